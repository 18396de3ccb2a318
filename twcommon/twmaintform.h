#pragma once
// TWMaintForm (class library TWForms): the base of forms that edit the rows
// of one table. The form has a data session of its own; its main table is
// buffered optimistically by rows, so edits stay in the record buffer until
// Save writes every pending change in one transaction, or Cancel reverts
// them. A save that meets another user's change of the same record merges
// the two field by field (the other user's change is never lost: where both
// changed a field differently the user is asked) and writes again. What the
// user may do comes from the users collection's rights; a form that may not
// edit shows its data controls read-only and refuses to save.

#include "twcommon/twform.h"

#include <QList>

#include <functional>

class QWidget;

namespace xb {
class WorkArea;
}

class TWMaintForm : public TWForm {
    Q_OBJECT
    // The shortcut menu's conditions ask whether anything is pending.
    Q_CLASSINFO("xbSideEffectFree", "IsRecordChanged")
    Q_PROPERTY(QString cMainTable MEMBER m_cMainTable)
    Q_PROPERTY(bool lCanAdd MEMBER m_lCanAdd)
    Q_PROPERTY(bool lCanDelete MEMBER m_lCanDelete)
    Q_PROPERTY(bool lCanEdit MEMBER m_lCanEdit)
    Q_PROPERTY(bool lCanFind MEMBER m_lCanFind)
    Q_PROPERTY(bool lCanFilter MEMBER m_lCanFilter)
    Q_PROPERTY(bool lCanSort MEMBER m_lCanSort)
    Q_PROPERTY(bool lCanNavigate MEMBER m_lCanNavigate)
    Q_PROPERTY(bool lCanTest MEMBER m_lCanTest)
    Q_PROPERTY(bool lAutoSave MEMBER m_lAutoSave)
    Q_PROPERTY(bool lFirst MEMBER m_lFirst)
    Q_PROPERTY(bool lLast MEMBER m_lLast)
    Q_PROPERTY(bool lFieldRuleFailed MEMBER m_lFieldRuleFailed)
    Q_PROPERTY(int DataSessionId READ DataSessionId)
    Q_PROPERTY(QString cFilter MEMBER m_cFilter)
    Q_PROPERTY(QString cQueryClass MEMBER m_cQueryClass)
    Q_PROPERTY(QString cQueryLibrary MEMBER m_cQueryLibrary)
    Q_PROPERTY(xb::Value oQuery MEMBER m_oQuery)
    Q_PROPERTY(QString cFindFieldClass MEMBER m_cFindFieldClass)
    Q_PROPERTY(QString cFindFieldLibrary MEMBER m_cFindFieldLibrary)
    Q_PROPERTY(xb::Value oFind MEMBER m_oFind)

public:
    explicit TWMaintForm(QWidget* parent = nullptr);
    ~TWMaintForm() override;

    bool Init() override;

    Q_INVOKABLE virtual bool AddRecord();
    Q_INVOKABLE virtual bool DeleteRecord(bool tlNoPrompt = false);
    Q_INVOKABLE virtual bool Save(bool tlNoRefresh = false);
    Q_INVOKABLE virtual bool Cancel(bool tlNoRefresh = false);
    Q_INVOKABLE virtual bool IsRecordChanged();
    Q_INVOKABLE virtual bool FirstRecord();
    Q_INVOKABLE virtual bool LastRecord();
    Q_INVOKABLE virtual bool NextRecord();
    Q_INVOKABLE virtual bool PreviousRecord();
    Q_INVOKABLE virtual bool SeekRecord(const xb::Value& tuValue, const QString& tcTag = QString());
    Q_INVOKABLE virtual bool DuplicateRecord();
    // The find dialog (modeless) over the main table.
    Q_INVOKABLE virtual void FindRecord();
    // Sets (true) or clears (false) the user's filter through the filter object.
    Q_INVOKABLE virtual void Filter(bool tlSetFilter);
    // The user picks the main table's order through the table toolkit.
    Q_INVOKABLE virtual void Sort();
    // A filter that is always joined to the user's (empty here).
    Q_INVOKABLE virtual QString GetStandardFilter() { return QString(); }
    Q_INVOKABLE virtual void AddStandardMenu(const xb::Value& toMenu, const QString& tcObject);
    void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject) override;
    Q_INVOKABLE virtual bool RemoveNewUnchangedRecords();
    Q_INVOKABLE virtual void HandleConflict(const QString& tcAlias);
    Q_INVOKABLE virtual bool PreSave() { return true; }
    Q_INVOKABLE virtual bool BeforeEndTransaction() { return true; }
    Q_INVOKABLE virtual void PostSave() {}
    Q_INVOKABLE virtual void RefreshOnChange() {}
    Q_INVOKABLE virtual void RefreshOnNavigate() {}
    // Controls are filled from the current record.
    Q_INVOKABLE virtual void RefreshForm();
    // The bound controls' values go into the record buffer; true when one differed.
    Q_INVOKABLE virtual bool WriteBuffer(bool tlNoReplace = false);

    // The duplicate-key message for a key of fields with these captions.
    static QString DuplicateKeyText(const QStringList& captions);

    int DataSessionId() const { return m_dataSessionId; }
    // The main table's work area in the form's session (nullptr when not open).
    xb::WorkArea* mainArea() const;
    // Appends a blank record to the main table, every field state "appended, unchanged".
    bool NewRec();
    // A control shows and edits a field of the main table.
    void bind(QWidget* control, const QString& field);
    // The field ("ALIAS.FIELD") a control is bound to; empty when none.
    QString boundField(QWidget* control) const;
    // The filter set on the main table: the user's and the standard one joined.
    static QString joinFilters(const QString& user, const QString& standard);

    QString m_cMainTable;
    bool m_lCanAdd = true;
    bool m_lCanDelete = true;
    bool m_lCanEdit = true;
    bool m_lCanFind = true;
    bool m_lCanFilter = true;
    bool m_lCanSort = false;
    bool m_lCanNavigate = true;
    bool m_lCanTest = true;
    bool m_lAutoSave = true;
    bool m_lFirst = false;
    bool m_lLast = false;
    bool m_lFieldRuleFailed = false;
    QString m_cFilter;
    QString m_cQueryClass = QStringLiteral("TWQuery");
    QString m_cQueryLibrary = QStringLiteral("TWQuery");
    xb::Value m_oQuery = xb::Value::null();
    QString m_cFindFieldClass = QStringLiteral("TWFindAnyFieldForm");
    QString m_cFindFieldLibrary = QStringLiteral("TWForms");
    xb::Value m_oFind = xb::Value::null();

protected:
    // Shows an error of the table engine met while saving or deleting.
    virtual void handleTableError(const xb::Error& e, const QString& method);
    // An update conflict while saving: merge every buffered record, then
    // write again, forced, in a transaction of its own.
    void errRecChangedByAnother();
    void closeEvent(QCloseEvent* e) override;

private:
    struct Binding {
        QWidget* control;
        QString field;
    };
    void applyRights();
    // Saves pending changes, moves the main table, shows the record.
    bool moveTo(const std::function<void(xb::WorkArea*)>& how);
    void updateFlags();
    // The flags, the controls and the toolbar follow the current record.
    void showRecord();
    // The buffered work areas of the form's session.
    QList<xb::WorkArea*> bufferedAreas() const;
    QList<Binding> m_bindings;
    int m_dataSessionId = 0;
};
