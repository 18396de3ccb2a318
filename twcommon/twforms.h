#pragma once
// The forms that serve the data-maintenance form (class library TWForms):
// the modal add/edit form of one record for a parent record, the lookup
// list form that reloads its caller's list when it closes, and the find
// dialogs, whose TWFindField container (TWCCtrls) seeks a value on an index
// tag where the field has one and reads the table in order otherwise,
// moving the calling form to each match in turn with "Find Next".

#include "twcommon/twbutton.h"
#include "twcommon/twcontainers.h"
#include "twcommon/twctrls.h"
#include "twcommon/twlists.h"
#include "twcommon/twmaintform.h"

class QGridLayout;

class TWAddEditForm : public TWMaintForm {
    Q_OBJECT
    Q_PROPERTY(QString cPrimaryKey MEMBER m_cPrimaryKey)
    Q_PROPERTY(bool lSaved MEMBER m_lSaved)

public:
    explicit TWAddEditForm(QWidget* parent = nullptr);

    // Adds a record (empty key) or edits the record of tuKey on the primary
    // key for the parent named tcParent.
    Q_INVOKABLE bool InitRecord(const xb::Value& tuKey, const xb::Value& tuInsertValues, const QString& tcParent);
    bool Init() override;
    bool AddRecord() override;
    bool Save(bool tlNoRefresh = false) override;
    bool Cancel(bool tlNoRefresh = false) override;
    bool FirstRecord() override { return true; }
    bool LastRecord() override { return true; }
    bool NextRecord() override { return true; }
    bool PreviousRecord() override { return true; }
    // Shows the form modally; the answer is lSaved.
    Q_INVOKABLE bool Run();

    QString m_cPrimaryKey;
    bool m_lSaved = false;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;

private:
    void ok();
};

class TWMaintFormLookup : public TWMaintForm {
    Q_OBJECT
    Q_PROPERTY(xb::Value oCaller MEMBER m_oCaller)

public:
    explicit TWMaintFormLookup(QWidget* parent = nullptr);
    ~TWMaintFormLookup() override;
    bool Init() override;
    void Destroy() override;
    void ReleaseMembers() override;

    xb::Value m_oCaller = xb::Value::null();

private:
    bool m_requeried = false;
};

class TWFindField : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(QString cExpression MEMBER m_cExpression)
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)
    Q_PROPERTY(QString cTag MEMBER m_cTag)
    Q_PROPERTY(xb::Value oForm MEMBER m_oForm)
    Q_PROPERTY(bool lFound MEMBER m_lFound)
    Q_PROPERTY(bool lWarningNoFind MEMBER m_lWarningNoFind)
    Q_PROPERTY(xb::Value uFindValue READ uFindValue WRITE setUFindValue)

public:
    explicit TWFindField(QWidget* parent = nullptr);

    Q_INVOKABLE void FindNext();
    Q_INVOKABLE void Warning();

    xb::Value uFindValue() const { return m_uFindValue; }
    void setUFindValue(const xb::Value& v);
    // "Find anywhere in field" is chosen.
    bool anywhere() const;

    QString m_cExpression;
    QString m_cAlias;
    QString m_cTag;
    xb::Value m_oForm = xb::Value::null();
    bool m_lFound = false;
    bool m_lWarningNoFind = true;

    TWLabel* lblValue;
    TWTextBox* txtValue;
    TWOptionGroup* opgWhere;

signals:
    // The value to look for changed (the dialog enables Find Next by it).
    void valueChanged();

private:
    void valueEdited();
    xb::Value m_uFindValue = xb::Value(QString());
};

class TWFindFieldForm : public TWForm {
    Q_OBJECT

public:
    explicit TWFindFieldForm(QWidget* parent = nullptr);
    // The parameter object comes as the first creation argument.
    bool Init() override;
    void RefreshForm() override;

    TWFindField* oFind;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;

protected:
    // Rows above the find container (the field list of the subclass).
    QGridLayout* m_grid;
    QObject* parameters() const;
};

class TWFindAnyFieldForm : public TWFindFieldForm {
    Q_OBJECT
    Q_PROPERTY(QString cFieldCollectionClass MEMBER m_cFieldCollectionClass)
    Q_PROPERTY(QString cFieldCollectionLibrary MEMBER m_cFieldCollectionLibrary)

public:
    explicit TWFindAnyFieldForm(QWidget* parent = nullptr);
    bool Init() override;

    // One row of the field list.
    struct FieldRow {
        QString caption;
        QString name;       // "ALIAS.FIELD"
        QString type;       // type letter
        QString expression; // what is searched
    };
    const QList<FieldRow>& fieldRows() const { return m_rows; }
    // The value to look for kept when it suits a field of the type, else a
    // blank of the field's kind.
    static xb::Value valueForFieldType(const xb::Value& value, const QString& type);

    QString m_cFieldCollectionClass = QStringLiteral("TWFieldCollection");
    QString m_cFieldCollectionLibrary = QStringLiteral("TWQuery");
    xb::ObjectRef m_oFieldCollection;
    TWLabel* lblField;
    TWComboBox* cboField;

private:
    void fillRows(const QString& alias);
    void fieldChosen(int row);
    QList<FieldRow> m_rows;
};
