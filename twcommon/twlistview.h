#pragma once
// The list view control (class library TWListView): keyed rows with
// pictures and further columns, label editing, and its events passed to the
// form's ListView... methods when the form has them.

#include "twcommon/twtreeview.h"

class TWListViewControl;

// The list's ListItems and ColumnHeaders collections.
class TWListItems : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)

public:
    explicit TWListItems(TWListViewControl* list);
    // Add(index, key, text, icon, small icon): at the 1-based place, else last.
    Q_INVOKABLE xb::Value Add(const xb::Value& index = xb::Value(), const xb::Value& key = xb::Value(),
                              const xb::Value& text = xb::Value(), const xb::Value& icon = xb::Value(),
                              const xb::Value& smallIcon = xb::Value());
    Q_INVOKABLE xb::Value Item(const xb::Value& indexOrKey);
    Q_INVOKABLE bool Remove(const xb::Value& indexOrKey);
    Q_INVOKABLE void Clear();
    int Count() const;

private:
    TWListViewControl* m_list;
};

class TWColumnHeaders : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)

public:
    explicit TWColumnHeaders(TWListViewControl* list);
    // Add(index, key, text, width): a column (its width in pixels).
    Q_INVOKABLE int Add(const xb::Value& index = xb::Value(), const xb::Value& key = xb::Value(),
                        const xb::Value& text = xb::Value(), const xb::Value& width = xb::Value());
    Q_INVOKABLE void Clear();
    int Count() const { return int(m_keys.size()); }

private:
    TWListViewControl* m_list;
    QStringList m_keys;
};

class TWListViewControl : public TWItemViewControl {
    Q_OBJECT
    Q_PROPERTY(xb::Value ListItems READ ListItems)
    Q_PROPERTY(xb::Value ColumnHeaders READ ColumnHeaders)
    Q_PROPERTY(int View MEMBER m_nView)

public:
    explicit TWListViewControl(QWidget* parent = nullptr);
    xb::Value ListItems() const { return xb::Value(static_cast<QObject*>(m_items)); }
    xb::Value ColumnHeaders() const { return xb::Value(static_cast<QObject*>(m_headers)); }

    int m_nView = 3; // report: rows with their columns

protected:
    void itemClickEvent(QTreeWidgetItem* item) override;
    void rightButtonDown(QTreeWidgetItem* hit) override;

private:
    TWListItems* m_items;
    TWColumnHeaders* m_headers;
};
