#pragma once
// TWQEnumComboBox (class library TWQFramework): the value control of fields
// that take one of a fixed set of codes. The field's choice lines ("code -
// text", one a line) become a drop-down of texts; the condition compares the
// field with the code behind the chosen text (the text itself for a
// calculated field), and the operator list shrinks to what suits codes.

#include "twcommon/twlists.h"

// One choice of a choice line: the code (a number for numeric fields) and
// its text. False for a line without a separating dash.
struct TWQEnumChoice {
    QString text;
    xb::Value code;
};
bool TWQEnumParseChoice(const QString& line, bool numericField, TWQEnumChoice* choice);

class TWQEnumComboBox : public TWComboBox {
    Q_OBJECT
    Q_PROPERTY(QString cField MEMBER m_cField)
    Q_PROPERTY(bool lCalculated MEMBER m_lCalculated)
    Q_PROPERTY(QString cStyle MEMBER m_cStyle)
    Q_PROPERTY(int Margin MEMBER m_nMargin)

public:
    explicit TWQEnumComboBox(QWidget* parent = nullptr);

    Q_INVOKABLE virtual void SetupCombo();
    Q_INVOKABLE virtual xb::Value GetValue();
    Q_INVOKABLE virtual void SetOperatorList(const xb::ArrayPtr& taOperators);
    void Refresh() override;
    void initHook() override;

    QString m_cField;
    bool m_lCalculated = false;
    QString m_cStyle;
    int m_nMargin = 2;

private:
    bool m_numeric = false;
};
