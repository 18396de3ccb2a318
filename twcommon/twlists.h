#pragma once
// The list box and combo box bases of twctrls: rows from the control's own
// array aItems (or a value list, or rows added one by one), filled through
// the hook Requery; the combo box's drop-down shows as many rows as fit
// below it.

#include "twcommon/twctrlbase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>

// Rows the drop-down shows: the space between the combo box and the bottom
// of the reference height, in combo heights rounded up, at least 7.
int TWComboDropDownRows(int referenceHeight, int formTop, int comboTop, int comboHeight);

// Row sources of lists.
namespace twrow {
constexpr int None = 0;
constexpr int ValueList = 1;
constexpr int Array = 5;
} // namespace twrow

// What lists and combo boxes share: the rows as texts, the row source, the
// bound column.
class TWListRows {
public:
    xb::ArrayPtr m_aItems;
    bool m_lRequeryOnInit = true;
    int m_nRowSourceType = twrow::Array;
    QString m_cRowSource;
    int m_nBoundColumn = 1;
    bool m_lBoundTo = false;

    TWListRows();
    // The texts of the rows the source holds now; "\-" is a separator and a
    // leading "\" marks a disabled row.
    QStringList sourceTexts(const QStringList& addedRows) const;
    // AddItem: a row added one by one, or appended to the value list; the
    // platform's invalid-argument error for any other row source.
    void addRow(QStringList& addedRows, const QString& text);
    // The content of the bound column of row n (1-based).
    xb::Value boundValue(int n) const;
    // Column 1 of each row of aItems (the element itself when one-dimensional).
    QStringList itemTexts() const;
    bool firstItemIsText() const;
    void clearItemsToEmptyText();
};

class TWListBox : public QListWidget, public TWControl, public TWListRows {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_EVENTS(QListWidget)
    Q_PROPERTY(xb::ArrayPtr aItems MEMBER m_aItems)
    Q_PROPERTY(bool lRequeryOnInit MEMBER m_lRequeryOnInit)
    Q_PROPERTY(int RowSourceType MEMBER m_nRowSourceType)
    Q_PROPERTY(QString RowSource MEMBER m_cRowSource)
    Q_PROPERTY(int BoundColumn MEMBER m_nBoundColumn)
    Q_PROPERTY(bool BoundTo MEMBER m_lBoundTo)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE setMultiSelect)
    Q_PROPERTY(int ListIndex READ ListIndex WRITE setListIndex)
    Q_PROPERTY(int ListCount READ ListCount)
    Q_PROPERTY(xb::Value Value READ controlValue WRITE setControlValue)

public:
    explicit TWListBox(QWidget* parent = nullptr);

    Q_INVOKABLE virtual void Requery(bool tlNoAction = false);
    Q_INVOKABLE virtual void AnyChange() {}
    Q_INVOKABLE virtual void InteractiveChange();
    Q_INVOKABLE virtual void ProgrammaticChange() { AnyChange(); }
    Q_INVOKABLE void AddItem(const QString& tcText);
    Q_INVOKABLE void Clear();
    Q_INVOKABLE QString List(int n) const;
    Q_INVOKABLE bool Selected(int n) const;
    Q_INVOKABLE void SetSelected(int n, bool tlSelected);
    // Rows added one by one: removed, replaced (a leading backslash shows the row
    // unavailable) and moved in place, keeping the other rows' selection.
    Q_INVOKABLE void RemoveItem(int n);
    Q_INVOKABLE void SetList(int n, const QString& tcText);
    void moveRow(int from, int to);

    bool MultiSelect() const { return selectionMode() == QAbstractItemView::MultiSelection; }
    void setMultiSelect(bool on);
    int ListIndex() const { return currentRow() + 1; }
    void setListIndex(int n);
    int ListCount() const { return count(); }
    xb::Value controlValue() const override;
    void setControlValue(const xb::Value& v) override;
    void initHook() override;

protected:
    void reread();
    void showRow(QListWidgetItem* item, const QString& text);

private:
    QStringList m_addedRows;
    bool m_programmatic = false;
    QPointer<QLineEdit> m_editLine; // the line edit whose typing is connected
};

class TWComboBox : public QComboBox, public TWControl, public TWListRows {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_EVENTS(QComboBox)
    Q_PROPERTY(bool lHandleContainerResize MEMBER m_lHandleContainerResize)
    Q_PROPERTY(QString cAnchor MEMBER m_cAnchor)
    Q_PROPERTY(int nContainerHeight MEMBER m_nContainerHeight)
    Q_PROPERTY(int nContainerWidth MEMBER m_nContainerWidth)
    Q_PROPERTY(int nHeight MEMBER m_nHeight)
    Q_PROPERTY(int nWidth MEMBER m_nWidth)
    Q_PROPERTY(int nTop MEMBER m_nTop)
    Q_PROPERTY(int nLeft MEMBER m_nLeft)
    TW_CONTROL_DATA
    Q_PROPERTY(xb::ArrayPtr aItems MEMBER m_aItems)
    Q_PROPERTY(bool lRequeryOnInit MEMBER m_lRequeryOnInit)
    Q_PROPERTY(int RowSourceType MEMBER m_nRowSourceType)
    Q_PROPERTY(QString RowSource MEMBER m_cRowSource)
    Q_PROPERTY(int BoundColumn MEMBER m_nBoundColumn)
    Q_PROPERTY(bool BoundTo MEMBER m_lBoundTo)
    Q_PROPERTY(xb::Value oRowSourceCollection MEMBER m_oRowSourceCollection)
    Q_PROPERTY(QString cCollectionObjectProperty MEMBER m_cCollectionObjectProperty)
    Q_PROPERTY(int Style READ Style WRITE setStyle)
    Q_PROPERTY(bool ReadOnly MEMBER m_lReadOnly)
    Q_PROPERTY(int ListIndex READ ListIndex WRITE setListIndex)
    Q_PROPERTY(int ListCount READ ListCount)
    Q_PROPERTY(int DisplayCount READ maxVisibleItems WRITE setMaxVisibleItems)

public:
    explicit TWComboBox(QWidget* parent = nullptr);

    Q_INVOKABLE virtual void Requery(bool tlNoAction = false);
    Q_INVOKABLE virtual void Refresh();
    Q_INVOKABLE void HandleContainerResize() { handleContainerResize(); }
    Q_INVOKABLE void ResetAnchoring(const xb::Value& toParent = xb::Value()) { resetAnchoring(toParent.toObject()); }
    Q_INVOKABLE void AddItem(const QString& tcText);
    Q_INVOKABLE void Clear();
    Q_INVOKABLE QString List(int n) const;

    // 2: drop-down list (pick a row only); 0: editable drop-down combo.
    int Style() const { return isEditable() ? 0 : 2; }
    void setStyle(int style);
    int ListIndex() const { return currentIndex() + 1; }
    void setListIndex(int n);
    int ListCount() const { return count(); }
    xb::Value controlValue() const override;
    void setControlValue(const xb::Value& v) override;
    void initHook() override;
    void shortcutMenuBars(const xb::Value& toMenu, const QString& tcObject) override;
    void destroyHook() override;

    xb::Value m_oRowSourceCollection = xb::Value::null();
    QString m_cCollectionObjectProperty;
    bool m_lReadOnly = false;

protected:
    void reread();
    bool eventFilter(QObject* watched, QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    QStringList m_addedRows;
    bool m_programmatic = false;
    QPointer<QLineEdit> m_editLine; // the line edit whose typing is connected
};

// The application's main window (the first visible main window), if any.
QWidget* TWMainWindow();
