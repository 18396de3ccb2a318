/*
 * Lets a user put an expression together from fields, functions and operators, and checks it by
 * parsing. A click on TWGetExpression gathers the fields of a work area into a request and passes
 * it to TWAskExpression, which asks either the replaceable builder hook or the modal window. The
 * window accepts text that parses and whose guessed type does not contradict the requested one.
 * When the window is cancelled or can't be shown, the preset comes back, so the caller can store
 * the result in any case. The click can change the selected work area and puts it back at the end.
 */
#include "twcommon/twexpression.h"

#include "twcommon/twbase.h"
#include "twcommon/twctrls.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/functions.h"
#include "platform/lang/parser.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QHash>
#include <QKeyEvent>

using xb::Value;

XB_REGISTER_CLASS(TWGetExpression, "TWButton");

namespace {

TWExpressionBuilder& builderHook()
{
    static TWExpressionBuilder b;
    return b;
}

// Guesses a type letter from the outermost node of the tree, going further down for plus and minus
// alone. An empty string means the type can't be told, not that it is wrong: a plain field name
// gives it, and so does a function the table below does not list.
QString shapeOf(const xb::lang::Node& n)
{
    using xb::lang::Op;
    switch (n.op) {
    case Op::Literal:
        if (n.value.isLogical())
            return QStringLiteral("L");
        if (n.value.isNumeric())
            return QStringLiteral("N");
        if (n.value.isText())
            return QStringLiteral("C");
        if (n.value.type() == xb::Type::Date)
            return QStringLiteral("D");
        if (n.value.type() == xb::Type::DateTime)
            return QStringLiteral("T");
        return QString();
    case Op::Not:
    case Op::Eq: case Op::EqEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
    case Op::Contains: case Op::And: case Op::Or:
        return QStringLiteral("L");
    case Op::Neg: case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow:
        return QStringLiteral("N");
    case Op::Add: case Op::Sub: {
        // Both sides of one kind say what the sum is; a date plus days too.
        const QString a = n.kids.size() > 0 ? shapeOf(*n.kids[0]) : QString();
        const QString b = n.kids.size() > 1 ? shapeOf(*n.kids[1]) : QString();
        if (a == b)
            return a;
        if (a == u"D" && b == u"N")
            return a;
        return QString();
    }
    case Op::Call: {
        // The functions the builder offers, by the type they return.
        static const QHash<QString, QString> returns = [] {
            QHash<QString, QString> h;
            for (const char* f : {"ALLTRIM", "UPPER", "LOWER", "PROPER", "LEFT", "RIGHT", "SUBSTR", "STRTRAN", "STR",
                                  "DTOC", "DTOS", "TRANSFORM"})
                h.insert(QString::fromLatin1(f), QStringLiteral("C"));
            for (const char* f : {"LEN", "AT", "VAL", "ROUND", "INT", "ABS", "YEAR", "MONTH", "DAY"})
                h.insert(QString::fromLatin1(f), QStringLiteral("N"));
            for (const char* f : {"EMPTY", "BETWEEN", "INLIST"})
                h.insert(QString::fromLatin1(f), QStringLiteral("L"));
            for (const char* f : {"DATE", "CTOD", "GOMONTH"})
                h.insert(QString::fromLatin1(f), QStringLiteral("D"));
            return h;
        }();
        return returns.value(n.key.isEmpty() ? n.name.toUpper() : n.key);
    }
    default: return QString();
    }
}

} // namespace

// Returns why the text can't be used, and an empty string when it parses. An error with no message
// of its own therefore gets a general one; passing its empty text on would read as success.
QString TWCheckExpression(const QString& expression)
{
    if (expression.trimmed().isEmpty())
        return QStringLiteral("The expression is empty.");
    try {
        xb::lang::Parser parser(expression);
        const xb::lang::NodePtr tree = parser.parseAll();
        Q_UNUSED(tree);
    } catch (const xb::Error& e) {
        return e.message().isEmpty() ? QStringLiteral("The expression is not valid.") : e.message();
    }
    return QString();
}

// A text that does not parse gives the same empty answer as an unknown type, so a caller that must
// tell the two apart calls TWCheckExpression first, as Verify does.
QString TWExpressionShapeType(const QString& expression)
{
    try {
        xb::lang::Parser parser(expression);
        const xb::lang::NodePtr tree = parser.parseAll();
        return tree ? shapeOf(*tree) : QString();
    } catch (const xb::Error&) {
        return QString();
    }
}

// An entry reads NAME(arguments), for example LEFT(cExpression, nCount), and goes into the
// expression as it is shown; insert then selects the arguments. Names that findFunction does not
// know are left out of the list.
QStringList TWExpressionBuilderFunctions()
{
    static const char* const offered[][2] = {
        {"ALLTRIM", "cExpression"}, {"UPPER", "cExpression"}, {"LOWER", "cExpression"}, {"PROPER", "cExpression"},
        {"LEFT", "cExpression, nCount"}, {"RIGHT", "cExpression, nCount"}, {"SUBSTR", "cExpression, nStart, nCount"},
        {"LEN", "cExpression"}, {"AT", "cSearch, cExpression"}, {"STRTRAN", "cExpression, cSearch, cReplace"},
        {"EMPTY", "eExpression"}, {"IIF", "lCondition, eTrue, eFalse"}, {"BETWEEN", "eValue, eLow, eHigh"},
        {"INLIST", "eValue, eFirst, eSecond"}, {"NVL", "eValue, eIfNull"}, {"STR", "nNumber, nLength, nDecimals"},
        {"VAL", "cExpression"}, {"ROUND", "nNumber, nDecimals"}, {"INT", "nNumber"}, {"ABS", "nNumber"},
        {"DATE", ""}, {"DTOC", "dDate"}, {"CTOD", "cDate"}, {"DTOS", "dDate"}, {"YEAR", "dDate"},
        {"MONTH", "dDate"}, {"DAY", "dDate"}, {"GOMONTH", "dDate, nMonths"}, {"TRANSFORM", "eValue, cPicture"},
    };
    QStringList out;
    for (const auto& f : offered)
        if (xb::lang::findFunction(QString::fromLatin1(f[0])))
            out << QString::fromLatin1(f[0]) + u'(' + QString::fromLatin1(f[1]) + u')';
    return out;
}

void TWSetExpressionBuilder(TWExpressionBuilder builder)
{
    builderHook() = std::move(builder);
}

// Three ways lead back without this window: the hook answers in its place, no dialogs can be
// shown, or the form can't be created. The last two return the preset unchanged, the same as
// Cancel does.
QString TWAskExpression(const TWExpressionRequest& request)
{
    if (builderHook())
        return builderHook()(request);
    if (!TWCanShowDialogs())
        return request.preset;
    // A QPointer turns null when the form is destroyed during Show, as after Cancel. The answer is
    // therefore read through a check, and the delete further down does nothing when the form is
    // gone already.
    QPointer<TWExpressionBuilderForm> form = TWCreateForm<TWExpressionBuilderForm>(request);
    if (!form)
        return request.preset;
    form->Show(1);
    // Cancel releases the window; OK only hides it.
    const QString answer = form && form->accepted() ? form->expression() : request.preset;
    delete form.data();
    return answer;
}

// --- builder window ------------------------------------------------------------------

TWExpressionBuilderForm::TWExpressionBuilderForm(const TWExpressionRequest& request, QWidget* parent)
    : TWModalDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("frmExpressionBuilder"));
    setWindowTitle(request.caption.trimmed().isEmpty() ? QStringLiteral("Expression Builder") : request.caption);
    setBorderStyle(3);

    edtExpression = new QPlainTextEdit(this);
    edtExpression->setObjectName(QStringLiteral("edtExpression"));
    edtExpression->setPlainText(request.preset);
    edtExpression->setTabChangesFocus(true);
    auto* lblExpression = new TWLabel(this);
    lblExpression->setText(TWCaptionForDisplay(QStringLiteral("\\<Expression:")));
    lblExpression->setBuddy(edtExpression);
    TWSetAccessibleName(edtExpression, QStringLiteral("Expression"));
    edtExpression->setMinimumHeight(edtExpression->fontMetrics().height() * 4);

    lstFields = new QListWidget(this);
    lstFields->setObjectName(QStringLiteral("lstFields"));
    lstFields->addItems(request.fields);
    auto* lblFields = new TWLabel(this);
    lblFields->setText(TWCaptionForDisplay(QStringLiteral("\\<Fields:")));
    lblFields->setBuddy(lstFields);
    TWSetAccessibleName(lstFields, QStringLiteral("Fields"));

    lstFunctions = new QListWidget(this);
    lstFunctions->setObjectName(QStringLiteral("lstFunctions"));
    lstFunctions->addItems(TWExpressionBuilderFunctions());
    auto* lblFunctions = new TWLabel(this);
    lblFunctions->setText(TWCaptionForDisplay(QStringLiteral("F\\<unctions:")));
    lblFunctions->setBuddy(lstFunctions);
    TWSetAccessibleName(lstFunctions, QStringLiteral("Functions"));
    for (QListWidget* l : {lstFields, lstFunctions}) {
        // Room for the longest entry and several rows in the list's font.
        l->setMinimumWidth(qMax(l->fontMetrics().averageCharWidth() * 28, l->sizeHintForColumn(0) + 24));
        l->setMinimumHeight(l->fontMetrics().height() * 7);
        // A double click or Enter on a row inserts it.
        connect(l, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) { insert(it->text()); });
        l->installEventFilter(this);
    }

    auto* ops = new QGridLayout;
    const QStringList symbols = {QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("*"), QStringLiteral("/"),
                                 QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"), QStringLiteral(">"),
                                 QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("$"), QStringLiteral("( )"),
                                 QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT")};
    int i = 0;
    for (const QString& s : symbols) {
        auto* b = new TWCommandButton(this);
        b->setObjectName(QStringLiteral("cmdOperator%1").arg(i + 1));
        b->setText(s);
        TWSetAccessibleName(b, s);
        // A click does not take the focus, which stays where it was; the Tab key still reaches the
        // button.
        b->setFocusPolicy(Qt::TabFocus);
        const QString piece = s == u"( )" ? QStringLiteral("()") : s;
        connect(b, &QPushButton::clicked, this, [this, piece] { insert(piece); });
        // Five to a row: the 15 operators fill three rows, and $, with index 10, starts the third
        // at row 2, column 0.
        ops->addWidget(b, i / 5, i % 5);
        operators << b;
        ++i;
    }

    lblStatus = new TWLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    cmdVerify = new TWCommandButton(this);
    cmdVerify->setObjectName(QStringLiteral("cmdVerify"));
    cmdVerify->setText(TWCaptionForDisplay(QStringLiteral("\\<Verify")));
    TWSetAccessibleName(cmdVerify, QStringLiteral("Verify"));
    connect(cmdVerify, &QPushButton::clicked, this, [this] { Verify(); });
    cmdOK = new TWOKButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    connect(cmdOK, &QPushButton::clicked, this, [this] { OKClick(); });
    cmdCancel = new TWCancelButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* lists = new QGridLayout;
    lists->addWidget(lblFields, 0, 0);
    lists->addWidget(lblFunctions, 0, 1);
    lists->addWidget(lstFields, 1, 0);
    lists->addWidget(lstFunctions, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdVerify);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblExpression);
    main->addWidget(edtExpression);
    main->addLayout(ops);
    main->addLayout(lists, 1);
    main->addWidget(lblStatus);
    main->addLayout(buttons);
}

// Enter or Return on a current row inserts it, and returning true ends the event there, so the
// dialog does not take the same key as OK. With no current row the key goes on as usual.
bool TWExpressionBuilderForm::eventFilter(QObject* watched, QEvent* e)
{
    if ((watched == lstFields || watched == lstFunctions) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        auto* list = static_cast<QListWidget*>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list->currentItem()) {
            insert(list->currentItem()->text());
            return true;
        }
    }
    return TWModalDialog::eventFilter(watched, e);
}

void TWExpressionBuilderForm::insert(const QString& text)
{
    // The text replaces a selection in the box, so a field picked right after a function takes the
    // place of the arguments that were left selected.
    edtExpression->insertPlainText(text);
    if (text.endsWith(u')')) {
        // The caret between the parentheses of a function just inserted.
        QTextCursor c = edtExpression->textCursor();
        // Selects what stands between the parentheses. For LEFT(cExpression, nCount) the size is
        // 25 and open is 4: the caret steps left over the closing parenthesis, then 25 - 4 - 2 =
        // 19 characters are selected, the whole argument text. For () and DATE() the count is 0
        // and the caret just sits inside.
        const qsizetype open = text.indexOf(u'(');
        c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 1);
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(text.size() - open - 2));
        edtExpression->setTextCursor(c);
    }
    edtExpression->setFocus();
}

QString TWExpressionBuilderForm::expression() const
{
    return edtExpression->toPlainText().trimmed();
}

bool TWExpressionBuilderForm::Verify()
{
    const QString why = TWCheckExpression(expression());
    if (!why.isEmpty()) {
        lblStatus->setText(why);
        return false;
    }
    const QString wanted = m_request.type.trimmed().toUpper();
    const QString shape = TWExpressionShapeType(expression());
    // The types are compared when both letters are known. With N wanted, UPPER(name) has shape C
    // and is refused, while a bare field or an IIF call has no shape and passes.
    if (!wanted.isEmpty() && !shape.isEmpty() && shape != wanted && !(wanted == u"C" && shape == u"M")) {
        lblStatus->setText(m_request.errorMessage.trimmed().isEmpty()
                               ? QStringLiteral("The expression does not have the type it needs (%1).").arg(wanted)
                               : m_request.errorMessage);
        return false;
    }
    lblStatus->setText(QStringLiteral("The expression is valid."));
    return true;
}

// OK verifies again because the text can have changed since the last check. Hiding keeps the form
// and its text alive for TWAskExpression, which reads the text and then deletes the form.
void TWExpressionBuilderForm::OKClick()
{
    if (!Verify())
        return;
    m_accepted = true;
    Hide();
}

// --- picker button -------------------------------------------------------------------

TWGetExpression::TWGetExpression(QWidget* parent) : TWPickerButton(parent)
{
    const QString tip = QStringLiteral("Display Expression Builder");
    setToolTip(tip);
    TWSetAccessibleName(this, tip);
}

// Turns a stored property text into an expression: =price*2 becomes price*2, Total becomes
// "Total", and a text holding a double quote is wrapped in single ones, as 5" pipe becomes '5"
// pipe'. A text that already opens with a quote or bracket stays as it is.
QString TWGetExpression::literalPreset(const QString& preset)
{
    QString p = preset;
    if (p.isEmpty())
        return p;
    if (p.startsWith(u'='))
        return p.mid(1);
    if (p.startsWith(u'"') || p.startsWith(u'\'') || p.startsWith(u'['))
        return p;
    return p.contains(u'"') ? u'\'' + p + u'\'' : u'"' + p + u'"';
}

// The way back: "Total" becomes Total and price*2 becomes =price*2. The size test keeps a lone
// quote character from counting as both its opening and its closing mark.
QString TWGetExpression::literalResult(const QString& result)
{
    if (result.isEmpty())
        return result;
    const QChar first = result.front();
    const QChar last = result.back();
    const bool quoted = result.size() >= 2
                        && ((first == u'"' && last == u'"') || (first == u'\'' && last == u'\'')
                            || (first == u'[' && last == u']'));
    return quoted ? result.mid(1, result.size() - 2) : u'=' + result;
}

void TWGetExpression::Click()
{
    if (m_cResult.trimmed().isEmpty()) {
        TWShowTransientMessage(QStringLiteral("The result container was not defined."));
        return;
    }
    xb::DataSession& session = xb::currentSession();
    const int saved = session.selected();
    TWExpressionRequest request;
    request.caption = m_cCaptionText;
    request.type = m_cExpressionType;
    request.errorMessage = m_cErrorMessage;
    // An alias that is not found leaves the current work area selected, and the fields of that one
    // are offered.
    if (!m_cAlias.trimmed().isEmpty()) {
        const QString alias = evaluateOrText(m_cAlias).toString().trimmed();
        if (xb::WorkArea* a = session.findAlias(alias))
            session.select(a->number());
    }
    // Fields are offered with their alias, such as customer.name, so the name still points to the
    // same table when another area is selected. With no table in the area the list stays empty.
    if (xb::WorkArea* a = session.areaIfUsed(session.selected()); a && a->table())
        for (const xb::FieldDef& f : a->table()->fields())
            request.fields << a->alias() + u'.' + f.name;
    QString preset = m_cDefaultExpression.trimmed().isEmpty() ? QString()
                                                               : evaluateOrText(m_cDefaultExpression).toString().trimmed();
    if (m_lLiteral)
        preset = literalPreset(preset);
    request.preset = preset;
    QString result = TWAskExpression(request);
    // Runs after Cancel as well: a preset Total went in as "Total" and comes out as Total again,
    // so storing it changes nothing.
    if (m_lLiteral)
        result = literalResult(result);
    storeResult(Value(result));
    afterDone();
    if (saved >= 1)
        session.select(saved);
}
