#pragma once
// The operator and values of one condition: TWGetFieldValuesDialog (the
// field values dialog, also the prompt that asks a condition's values before
// a query runs), TWOperatorComboBox (the operators that serve the field's
// type) and TWGetFieldValues (the value boxes, the Values... button and
// Case sensitive; it reads the values into the condition and switches the
// operator by the number of values entered).

#include "twquery/twqform.h"

#include "twcommon/twbutton.h"
#include "twcommon/twcontainers.h"
#include "twcommon/twctrls.h"
#include "twcommon/twlists.h"

class TWGetFieldValuesDialog;

// The 24 rows of the operator list (operator object or the separator text
// "\-", display text, lower-case class name), as made for one dialog.
xb::ArrayPtr TWMakeOperatorList();
// The rows of an operator list that serve a field type: separators never
// first, last or twice in a row; rows of (display text, class).
xb::ArrayPtr TWOperatorRowsForType(const xb::ArrayPtr& operators, const QString& fieldType);

class TWOperatorComboBox : public TWComboBox {
    Q_OBJECT

public:
    explicit TWOperatorComboBox(QWidget* parent = nullptr);
    void Requery(bool tlNoAction = false) override;
    void AnyChange() override;
    void InteractiveChange() override;
};

class TWGetFieldValues : public TWContainer {
    Q_OBJECT

public:
    static constexpr int kBoxes = 10;
    explicit TWGetFieldValues(QWidget* parent = nullptr);

    Q_INVOKABLE virtual int GetValues();
    Q_INVOKABLE virtual void SetConditionProperties(const xb::Value& toCondition, const xb::Value& toField);
    Q_INVOKABLE virtual void Refresh();
    void setVisible(bool visible) override;

    // Box n (1-based) of a kind: "C", "N", "T" or "D".
    TWFilterValue* box(QChar kind, int n) const;
    // The row of box n, where custom controls of that number go too.
    QWidget* row(int n) const { return m_rows.value(n - 1); }
    // The custom controls oCustom01..10 that are there.
    QList<QWidget*> customControls() const;

    QList<TWFilterValue*> txtC, txtN, txtT, txtD;
    TWCommandButton* cmdValues;
    TWCheckBox* chkCase;

private:
    TWGetFieldValuesDialog* host() const;
    QChar kindForValues() const;
    QList<QWidget*> m_rows;
    bool m_showing = false;
};

class TWGetFieldValuesDialog : public TWQForm {
    Q_OBJECT
    Q_PROPERTY(xb::Value oFieldCollection MEMBER m_oFieldCollection)
    Q_PROPERTY(xb::Value oCondition MEMBER m_oCondition)
    Q_PROPERTY(xb::ArrayPtr aOperators MEMBER m_aOperators)
    Q_PROPERTY(xb::Value oOperator MEMBER m_oOperator)
    Q_PROPERTY(QString cFieldName MEMBER m_cFieldName)
    Q_PROPERTY(QString cFieldExpr MEMBER m_cFieldExpr)
    Q_PROPERTY(QString cFieldDesc MEMBER m_cFieldDesc)
    Q_PROPERTY(QString cFieldType MEMBER m_cFieldType)
    Q_PROPERTY(int nFieldLen MEMBER m_nFieldLen)
    Q_PROPERTY(int nFieldDec MEMBER m_nFieldDec)
    Q_PROPERTY(QString cKey MEMBER m_cKey)
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)
    Q_PROPERTY(bool lExact MEMBER m_lExact)
    Q_PROPERTY(bool lUpper MEMBER m_lUpper)
    Q_PROPERTY(QString cValuesMethod MEMBER m_cValuesMethod)
    Q_PROPERTY(bool lAllowValueSelection MEMBER m_lAllowValueSelection)
    Q_PROPERTY(QString cInputMask MEMBER m_cInputMask)
    Q_PROPERTY(QString cFormat MEMBER m_cFormat)
    Q_PROPERTY(QString cClass MEMBER m_cClass)
    Q_PROPERTY(QString cLibrary MEMBER m_cLibrary)
    Q_PROPERTY(QString cGetMethod MEMBER m_cGetMethod)
    Q_PROPERTY(QString cSetMethod MEMBER m_cSetMethod)
    Q_PROPERTY(bool lLocalData MEMBER m_lLocalData)
    Q_PROPERTY(bool lUseUpper MEMBER m_lUseUpper)
    Q_PROPERTY(bool lUseCustom MEMBER m_lUseCustom)
    Q_PROPERTY(bool lCase MEMBER m_lCase)
    Q_PROPERTY(bool lAskAtRuntime MEMBER m_lAskAtRuntime)
    Q_PROPERTY(bool lCanChangeOperator MEMBER m_lCanChangeOperator)

public:
    explicit TWGetFieldValuesDialog(QWidget* parent = nullptr);

    // Made with (toFilter, toFieldCollection, toCondition, tlResolve);
    // refused (MSG_BAD_FIELD) when the condition's field is not in the
    // collection.
    bool Init() override;
    void ReleaseMembers() override;
    void BeforeRefresh() override;
    void Show(int tnStyle = 1) override;

    Q_INVOKABLE virtual void SetConditionProperties();
    Q_INVOKABLE virtual void GetConditionProperties();
    Q_INVOKABLE virtual void SetConditionOperators();
    Q_INVOKABLE virtual void LoadOperators();
    Q_INVOKABLE virtual xb::Value GetOperator(const QString& tcOperator);
    Q_INVOKABLE virtual void CheckControls();
    Q_INVOKABLE virtual void GetFieldProperties(const QString& tcField);
    Q_INVOKABLE virtual void OK();

    // The chosen operator's values taken (1 without an operator).
    int neededValues() const;
    QObject* condition() const { return m_oCondition.toObject(); }

    TWGetFieldValues* oValues;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;
    TWHelpButton* cmdHelp;
    TWCheckBox* chkRemove;

    xb::Value m_oFieldCollection = xb::Value::null();
    xb::Value m_oCondition = xb::Value::null();
    xb::ArrayPtr m_aOperators;
    xb::Value m_oOperator = xb::Value::null();
    QString m_cFieldName, m_cFieldExpr, m_cFieldDesc, m_cFieldType;
    int m_nFieldLen = 0, m_nFieldDec = 0;
    QString m_cKey, m_cAlias;
    bool m_lExact = false, m_lUpper = false;
    QString m_cValuesMethod;
    bool m_lAllowValueSelection = false;
    QString m_cInputMask, m_cFormat, m_cClass, m_cLibrary, m_cGetMethod, m_cSetMethod;
    bool m_lLocalData = false, m_lUseUpper = false, m_lUseCustom = false;
    bool m_lCase = false, m_lAskAtRuntime = false, m_lCanChangeOperator = true;

protected:
    bool m_lResolve = false;
    // The control that takes value n: a custom control or a value box.
    QWidget* valueControl(int n) const;
};
