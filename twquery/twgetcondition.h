#pragma once
// TWGetCondition: the "Filter Condition" dialog. On top of the field values
// dialog it offers the connection to the condition above, the table and the
// field, the operator list, what the field is compared with (typed values,
// expressions evaluated when the query runs, or another field of the same
// table) and "Ask at runtime".

#include "twquery/twqfieldvalues.h"

#include "twcommon/tweditbox.h"

class TWGetCondition : public TWGetFieldValuesDialog {
    Q_OBJECT
    Q_PROPERTY(bool lShowAllFields MEMBER m_lShowAllFields)
    Q_PROPERTY(QString cSelectedAlias MEMBER m_cSelectedAlias)
    Q_PROPERTY(QString cValueType READ cValueType WRITE setValueType)
    Q_PROPERTY(bool lExpanded MEMBER m_lExpanded)
    Q_PROPERTY(QString cStringValue MEMBER m_cStringValue)
    Q_PROPERTY(QString cStringExpr MEMBER m_cStringExpr)
    Q_PROPERTY(QString cStringField MEMBER m_cStringField)

public:
    explicit TWGetCondition(QWidget* parent = nullptr);

    // Made with (toFilter, toFieldCollection, toCondition).
    bool Init() override;
    void Load() override;
    void Show(int tnStyle = 1) override;
    void BeforeRefresh() override;
    void SetConditionProperties() override;
    xb::Value GetOperator(const QString& tcOperator) override;
    void OK() override;

    Q_INVOKABLE virtual void FillFieldsCombo(bool tlNoValue = false);
    Q_INVOKABLE virtual bool FillTablesCombo();
    Q_INVOKABLE virtual void SelectTable(bool tlNoValue = false, bool tlForce = false);
    Q_INVOKABLE virtual void SelectField();
    Q_INVOKABLE virtual void SetOperatorList(const xb::ArrayPtr& taOperators);
    Q_INVOKABLE virtual void CenterButtons() {}
    Q_INVOKABLE virtual void ExpandForm(bool tlExpand);
    Q_INVOKABLE virtual void RefreshExpressions();
    Q_INVOKABLE virtual void FillCompareFieldsCombos(const QString& tcFieldName);

    QString cValueType() const { return m_cValueType; }
    // A change of the compare-to mode, by the user or by the dialog.
    void setValueType(const QString& mode);
    // The rows (connection stored, display text) of the connection list.
    static QList<std::pair<QString, QString>> connectionRows();
    // The "TABLE.FIELD" names of the current rows of the lists.
    QString chosenField() const;

    TWLabel* lblConnection;
    TWComboBox* cboConnection;
    TWLabel* lblTable;
    TWComboBox* cboTable;
    TWLabel* lblField;
    TWComboBox* cboField;
    TWLabel* lblOperator;
    TWOperatorComboBox* cboOperator;
    TWCheckBox* chkAllFields;
    TWCheckBox* chkAsk;
    TWCommandButton* cmdExpand;
    TWLabel* lblValueType;
    TWComboBox* cboValueType;
    TWEditBox* edtExpression1;
    TWEditBox* edtExpression2;
    TWComboBox* cboFieldExpr1;
    TWComboBox* cboFieldExpr2;

    bool m_lShowAllFields = false;
    QString m_cSelectedAlias;
    bool m_lExpanded = false;
    QString m_cStringValue, m_cStringExpr, m_cStringField;

private:
    QObject* fields() const { return m_oFieldCollection.toObject(); }
    bool showsTables() const;
    bool byCaption() const;
    // The field item of a key in the field collection (null when there is none).
    xb::Value item(const QString& key) const;
    // Field rows (caption, key) of the chosen table.
    xb::ArrayPtr tableFields() const;
    bool isSelectedField(const QString& key) const;
    QStringList selectedTableCaptions() const;
    void fillCombo(TWComboBox* combo, const QList<std::pair<QString, QString>>& rows);
    static int rowOf(TWComboBox* combo, const QString& value, int column);
    void refreshCompareTo();
    void refreshAsk();
    bool modeIs(const QString& mode) const;
    QString m_cValueType;
    QList<std::pair<QString, QString>> m_tables;       // (caption, alias)
    QList<std::pair<QString, QString>> m_fieldRows;    // (caption, key)
    QList<std::pair<QString, QString>> m_compareRows;  // (caption, key)
    QStringList m_offeredModes;
    bool m_arranging = false;
};
