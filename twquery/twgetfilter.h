#pragma once
// TWGetFilter: the "Filter" dialog. A list of conditions, each joined to the
// one above by its connection ("and", "or", with or without a parenthesis),
// which the user adds, edits, deletes, drags into another order, clears and
// counts; below a line, the saved-filter area stores the conditions under a
// name and retrieves or removes saved filters. The dialog works on the
// filter object directly and puts back what it held when it is cancelled.

#include "twquery/twqform.h"

#include "twcommon/twbutton.h"
#include "twcommon/twctrls.h"
#include "twcommon/twlists.h"

#include <QPointer>

class QFrame;
class TWPersistentForm;
class TWGetFilter;

// The condition list: a connection column and a condition column, a row id
// that stays with each row, a handle by which a row is dragged to another
// place; Del, Ins and a double click act on the dialog.
class TWFilterList : public TWListBox {
    Q_OBJECT

public:
    static constexpr int RowIdRole = Qt::UserRole + 1;
    static constexpr int ConnectionRole = Qt::UserRole + 2;
    explicit TWFilterList(QWidget* parent = nullptr);

    // Appends a row (connection text, condition text, row id).
    void appendRow(const QString& connection, const QString& display, int id);
    void setConnection(int row, const QString& connection);
    void setDisplay(int row, const QString& display);
    QString connection(int row) const;
    int rowId(int row) const;
    // The row (1-based) under a point of the viewport; 0 for none.
    int rowAt(const QPoint& at) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TWGetFilter* dialog() const;
    QPoint m_pressed;
    int m_dragRow = 0;
    bool m_dragging = false;
};

class TWGetFilter : public TWQForm {
    Q_OBJECT
    Q_PROPERTY(xb::ArrayPtr aSaved MEMBER m_aSaved)
    Q_PROPERTY(QString cSavedFilter MEMBER m_cSavedFilter)
    Q_PROPERTY(QString cSavedDisplay MEMBER m_cSavedDisplay)
    Q_PROPERTY(QString cSavedFilterName MEMBER m_cSavedFilterName)
    Q_PROPERTY(QString cSavedFilterDescrip MEMBER m_cSavedFilterDescrip)
    Q_PROPERTY(QString cFilter MEMBER m_cFilter)
    Q_PROPERTY(QString cDisplay MEMBER m_cDisplay)
    Q_PROPERTY(QString cFilterName MEMBER m_cFilterName)
    Q_PROPERTY(QString cFilterDescrip MEMBER m_cFilterDescrip)
    Q_PROPERTY(bool lFilters MEMBER m_lFilters)
    Q_PROPERTY(bool lExpanded MEMBER m_lExpanded)
    Q_PROPERTY(int nListBottom MEMBER m_nListBottom)
    Q_PROPERTY(bool lNoAdjust MEMBER m_lNoAdjust)
    Q_PROPERTY(bool lOK MEMBER m_lOK)
    Q_PROPERTY(QString cGetConditionClass MEMBER m_cGetConditionClass)
    Q_PROPERTY(QString cGetConditionClassLibrary MEMBER m_cGetConditionClassLibrary)
    Q_PROPERTY(QString cParametersClass MEMBER m_cParametersClass)
    Q_PROPERTY(QString cParametersClassLibrary MEMBER m_cParametersClassLibrary)
    Q_PROPERTY(QString cGetSavedNameClass MEMBER m_cGetSavedNameClass)
    Q_PROPERTY(QString cGetSavedNameClassLibrary MEMBER m_cGetSavedNameClassLibrary)
    Q_PROPERTY(QString cGetSavedFilterClass MEMBER m_cGetSavedFilterClass)
    Q_PROPERTY(QString cGetSavedFilterClassLibrary MEMBER m_cGetSavedFilterClassLibrary)
    // The buttons, for the shortcut menu's conditions.
    Q_PROPERTY(xb::Value cmdEdit READ editButton)
    Q_PROPERTY(xb::Value cmdDelete READ deleteButton)
    Q_PROPERTY(xb::Value cmdClear READ clearButton)
    Q_PROPERTY(xb::Value cmdCount READ countButton)
    Q_PROPERTY(xb::Value cmdStore READ storeButton)
    Q_PROPERTY(xb::Value cmdRetrieve READ retrieveButton)
    Q_PROPERTY(xb::Value cmdRemove READ removeButton)

public:
    static constexpr int kMaxRowsForAdd = 33;
    explicit TWGetFilter(QWidget* parent = nullptr);

    // Made with the filter object.
    bool Init() override;
    void Show(int tnStyle = 1) override;
    void BeforeRefresh() override;
    void ReleaseMembers() override;
    void Resize() override;
    void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject) override;

    Q_INVOKABLE virtual bool EditLine(bool tlAdd = false);
    Q_INVOKABLE virtual void CreateFilter();
    Q_INVOKABLE virtual void CreateQueryFromArray(const xb::Value& taArray = xb::Value());
    Q_INVOKABLE virtual void DeleteLine();
    Q_INVOKABLE virtual int Count();
    Q_INVOKABLE virtual void Store();
    Q_INVOKABLE virtual void Retrieve();
    Q_INVOKABLE virtual void DeleteFilter();
    Q_INVOKABLE virtual void ClearFilter();
    Q_INVOKABLE virtual bool RetrieveFilter(const xb::Value& tcName, const xb::Value& toParameters);
    Q_INVOKABLE virtual bool StoreFilter(const xb::Value& tcName, const xb::Value& tcDescrip,
                                         const xb::Value& toParameters);
    Q_INVOKABLE virtual void OK();
    Q_INVOKABLE virtual void ToggleSaved();
    Q_INVOKABLE virtual void Help();
    // The user changed the list (dragged a row, or chose another one).
    Q_INVOKABLE virtual void ListChanged();

    // The condition object of a list row (1-based).
    xb::Value conditionOfRow(int row) const;
    // The filter text is past the longest one the filter object keeps.
    bool filterTooLong() const { return m_tooLong; }
    // The message shown for a failure, the last one (for callers that check).
    QString lastMessage() const { return m_lastMessage; }

    TWFilterList* lstQuery;
    TWCommandButton* cmdAdd;
    TWCommandButton* cmdEdit;
    TWCommandButton* cmdDelete;
    TWCommandButton* cmdClear;
    TWCommandButton* cmdCount;
    TWHelpButton* cmdHelp;
    TWCommandButton* cmdSave;
    TWCommandButton* cmdStore;
    TWCommandButton* cmdRetrieve;
    TWCommandButton* cmdRemove;
    TWLabel* lblName;
    TWTextBox* txtFilterName;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;
    QFrame* shpBorder;
    QWidget* savedArea;

    QList<xb::Value> m_aQuery; // condition objects by row id (index id - 1)
    xb::ArrayPtr m_aSaved;
    QString m_cSavedFilter, m_cSavedDisplay, m_cSavedFilterName, m_cSavedFilterDescrip;
    QString m_cFilter, m_cDisplay, m_cFilterName, m_cFilterDescrip;
    bool m_lFilters = false;
    bool m_lExpanded = true;
    int m_nListBottom = 0;
    bool m_lNoAdjust = false;
    bool m_lOK = false;
    QString m_cGetConditionClass = QStringLiteral("TWGetCondition");
    QString m_cGetConditionClassLibrary = QStringLiteral("TWQuery");
    QString m_cParametersClass = QStringLiteral("TWParameters");
    QString m_cParametersClassLibrary = QStringLiteral("TWQuery");
    QString m_cGetSavedNameClass = QStringLiteral("TWGetSavedFilterName");
    QString m_cGetSavedNameClassLibrary = QStringLiteral("TWQuery");
    QString m_cGetSavedFilterClass = QStringLiteral("TWGetSavedFilter");
    QString m_cGetSavedFilterClassLibrary = QStringLiteral("TWQuery");

private:
    xb::Value editButton() const { return xb::Value(static_cast<QObject*>(cmdEdit)); }
    xb::Value deleteButton() const { return xb::Value(static_cast<QObject*>(cmdDelete)); }
    xb::Value clearButton() const { return xb::Value(static_cast<QObject*>(cmdClear)); }
    xb::Value countButton() const { return xb::Value(static_cast<QObject*>(cmdCount)); }
    xb::Value storeButton() const { return xb::Value(static_cast<QObject*>(cmdStore)); }
    xb::Value retrieveButton() const { return xb::Value(static_cast<QObject*>(cmdRetrieve)); }
    xb::Value removeButton() const { return xb::Value(static_cast<QObject*>(cmdRemove)); }
    // Whether the saved-filters table shows a saved filter to the filter object.
    bool savedFiltersShown();
    // Whether the saved-filters table is open for writing.
    bool filterTableWritable() const;
    xb::Value makeParameters(int entries);
    // The Select Filter dialog over the saved filters: its confirmed
    // parameter object, or null (cancelled, or the table did not open).
    xb::Value pickSavedFilter();
    void showFailure();
    void applyExpanded();
    QPointer<TWPersistentForm> m_persist;
    QString m_expandedKey;
    bool m_tooLong = false;
    bool m_canWrite = true;
    QString m_lastMessage;
};
