#pragma once
// The expression builder and its picker button (TWGetExpression). The
// builder composes an expression from the fields of the selected table, the
// language's functions and its operators, and checks it with the language's
// parser without running it: nothing the user types is evaluated here.

#include "twcommon/twbutton.h"
#include "twcommon/twform.h"

#include <functional>

class QListWidget;
class QPlainTextEdit;
class TWLabel;

struct TWExpressionRequest {
    QString caption;
    QString type = QStringLiteral("L"); // the type the expression must have
    QString errorMessage;               // shown for a wrong one
    QString preset;
    QStringList fields; // "ALIAS.FIELD" of the selected work area
};

// The reason an expression does not parse, empty when it does; the text is
// only parsed, never evaluated.
QString TWCheckExpression(const QString& expression);
// The type letter an expression has as far as its shape tells without
// running it (a comparison or a logical operator: "L", a number or an
// arithmetic operator over numbers: "N", a text literal: "C", a date
// literal: "D"); empty when only running it would tell.
QString TWExpressionShapeType(const QString& expression);
// The functions the builder offers that the language knows, with their
// argument placeholders ("UPPER(cExpression)").
QStringList TWExpressionBuilderFunctions();

// The builder: the expression the user ended with (the preset when the
// builder was cancelled).
using TWExpressionBuilder = std::function<QString(const TWExpressionRequest&)>;
void TWSetExpressionBuilder(TWExpressionBuilder builder);
QString TWAskExpression(const TWExpressionRequest& request);

// The builder's window.
class TWExpressionBuilderForm : public TWModalDialog {
    Q_OBJECT
public:
    explicit TWExpressionBuilderForm(const TWExpressionRequest& request, QWidget* parent = nullptr);
    // Checks the text: false (and the reason shown in the window) when it
    // does not parse or has another type than the one asked for.
    Q_INVOKABLE bool Verify();
    Q_INVOKABLE void OKClick();
    QString expression() const;
    bool accepted() const { return m_accepted; }

    QPlainTextEdit* edtExpression;
    QListWidget* lstFields;
    QListWidget* lstFunctions;
    QList<TWCommandButton*> operators;
    TWLabel* lblStatus;
    TWCommandButton* cmdVerify;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void insert(const QString& text);
    TWExpressionRequest m_request;
    bool m_accepted = false;
};

class TWGetExpression : public TWPickerButton {
    Q_OBJECT
    Q_PROPERTY(QString cExpressionType MEMBER m_cExpressionType)
    Q_PROPERTY(QString cErrorMessage MEMBER m_cErrorMessage)
    Q_PROPERTY(QString cCaptionText MEMBER m_cCaptionText)
    Q_PROPERTY(QString cDefaultExpression MEMBER m_cDefaultExpression)
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)
    Q_PROPERTY(bool lLiteral MEMBER m_lLiteral)

public:
    explicit TWGetExpression(QWidget* parent = nullptr);
    void Click() override;

    // The preset offered to the builder, and the value stored for what the
    // builder returned, as lLiteral has them.
    static QString literalPreset(const QString& preset);
    static QString literalResult(const QString& result);

    QString m_cExpressionType = QStringLiteral("L");
    QString m_cErrorMessage;
    QString m_cCaptionText;
    QString m_cDefaultExpression;
    QString m_cAlias;
    bool m_lLiteral = false;
};
