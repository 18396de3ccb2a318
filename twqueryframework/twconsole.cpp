/*
 * Runs typed statements through the shared script interpreter and keeps a history of the blocks
 * run. Execute picks the text, parses it into a program and runs that; an error from either step
 * ends in a message box. m_nCode is the 1-based place in the history m_aCode, and it stands one
 * past the end while new text is being typed. The buttons move that place, GetCode brings it into
 * range and loads the block, and RefreshButtons derives what is enabled from the place and the
 * text. Enter reaches Execute through an event filter on the edit box.
 */
#include "twqueryframework/twconsole.h"

#include "platform/lang/interpreter.h"
#include "platform/lang/program.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "twcommon/twbase.h"
#include "twcommon/twformfile.h"
#include "twcommon/twmessage.h"
#include "twcommon/twscripthost.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTextBlock>

using xb::Value;

TW_REGISTER_FORM(TWConsoleForm, "TWConsole");
TW_REGISTER_FORM_FILE(Console, TWConsoleForm, "TWConsole");

namespace {

const QString title = QStringLiteral("Command Console");

TWCommandButton* button(QWidget* parent, const char* name, const QString& caption, const QString& accessible)
{
    auto* b = new TWCommandButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setAccessibleName(accessible);
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(caption) + 16);
    return b;
}

} // namespace

TWConsoleForm::TWConsoleForm(QWidget* parent) : TWForm(parent)
{
    setObjectName(QStringLiteral("TWConsoleForm"));
    setWindowTitle(title);
    edtCode = new TWEditBox(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setAccessibleName(QStringLiteral("Statements"));
    edtCode->setAcceptRichText(false);
    edtCode->setMinimumSize(edtCode->fontMetrics().averageCharWidth() * 60, edtCode->fontMetrics().height() * 10);
    edtCode->installEventFilter(this);
    cmdExecute = button(this, "cmdExecute", QStringLiteral("E&xecute"), QStringLiteral("Execute"));
    cmdClear = button(this, "cmdClear", QStringLiteral("C&lear"), QStringLiteral("Clear"));
    cmdPrevious = button(this, "cmdPrevious", QStringLiteral("<"), QStringLiteral("Previous"));
    cmdNext = button(this, "cmdNext", QStringLiteral(">"), QStringLiteral("Next"));
    chkImmediate = new TWCheckBox(this);
    chkImmediate->setObjectName(QStringLiteral("chkImmediate"));
    chkImmediate->setText(QStringLiteral("E&mulate Command Window"));
    chkImmediate->setAccessibleName(QStringLiteral("Emulate Command Window"));
    chkImmediate->setToolTip(QStringLiteral("If this is checked, the current line is executed upon pressing Enter"));
    // Set before the toggled handler is connected further down, so this first value does not move
    // the focus.
    chkImmediate->setChecked(m_lExecuteImmediately);

    auto* grid = new QGridLayout(this);
    grid->addWidget(edtCode, 0, 0, 1, 6);
    grid->addWidget(cmdPrevious, 1, 0);
    grid->addWidget(cmdNext, 1, 1);
    grid->addWidget(chkImmediate, 1, 2);
    // The empty column 3 takes the spare width, which keeps the history buttons at the left and
    // Clear and Execute at the right.
    grid->setColumnStretch(3, 1);
    grid->addWidget(cmdClear, 1, 4);
    grid->addWidget(cmdExecute, 1, 5);

    connect(edtCode, &QTextEdit::textChanged, this, [this] { RefreshButtons(); });
    connect(cmdExecute, &QPushButton::clicked, this, [this] { Execute(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { Clear(); });
    // The step may leave the range of the history; GetCode clamps it before use.
    connect(cmdPrevious, &QPushButton::clicked, this, [this] {
        --m_nCode;
        GetCode();
    });
    connect(cmdNext, &QPushButton::clicked, this, [this] {
        ++m_nCode;
        GetCode();
    });
    connect(chkImmediate, &QAbstractButton::toggled, this, [this](bool on) {
        m_lExecuteImmediately = on;
        edtCode->setFocus();
    });
}

bool TWConsoleForm::Init()
{
    // Program text runs with the program's rights: a supervisor's only,
    // whoever opens the console.
    QObject* users = TWPublicObject(QStringLiteral("oUser"));
    // A missing user object is refused like a user without the right, and the test comes before
    // the base Init, so a refusal does none of the form's setup.
    if (!users || !xb::getProperty(users, u"lSupervisor").toBool()) {
        TWShowMessageBox(QStringLiteral("Only a supervisor may use the command console."), title, 16);
        return false;
    }
    if (!TWForm::Init())
        return false;
    RefreshButtons();
    return true;
}

void TWConsoleForm::RefreshButtons()
{
    // Text of blanks and line breaks only counts as empty.
    const bool any = !edtCode->toPlainText().trimmed().isEmpty();
    cmdExecute->setEnabled(any);
    cmdClear->setEnabled(any);
    // With three blocks stored and m_nCode at 4, Previous is on and Next is off; at 1 it is the
    // other way round.
    cmdPrevious->setEnabled(m_nCode > 1);
    cmdNext->setEnabled(m_nCode < historyCount());
}

void TWConsoleForm::Clear()
{
    edtCode->clear();
    // The history itself stays. Its place goes one past the end, so that Previous brings back the
    // latest block.
    m_nCode = historyCount() + 1;
    RefreshButtons();
    edtCode->setFocus();
}

void TWConsoleForm::GetCode()
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With an empty history the place becomes 1, and value(0) gives an empty string
    // instead of failing.
    m_nCode = std::clamp(m_nCode, 1, std::max(1, historyCount()));
    edtCode->setPlainText(m_aCode.value(m_nCode - 1));
    RefreshButtons();
    edtCode->setFocus();
}

void TWConsoleForm::Execute()
{
    // Read once, because the statements run may change the property; the choice of text and the
    // history step below must follow the same mode.
    const bool immediate = m_lExecuteImmediately;
    // A block is a whole paragraph, so a line wrapped on screen still runs complete.
    const QString code = immediate ? edtCode->textCursor().block().text() : edtCode->toPlainText();
    if (!code.trimmed().isEmpty()) {
        try {
            const xb::lang::ProgramPtr program =
                xb::lang::parseProgram(code, QStringLiteral("console"), {QStringLiteral("console")});
            TWScriptHost::interpreter().run(program);
        } catch (const xb::Error& e) {
            TWShowMessageBox(QStringLiteral("Error #%1\r%2").arg(e.number()).arg(e.message()), title, 16);
        } catch (const xb::lang::ScriptLimitExceeded& e) {
            TWShowMessageBox(QStringLiteral("Error #%1\r%2").arg(xb::err::UserError).arg(e.message()), title, 16);
        }
    }
    // A block is stored even when it failed, so it can be recalled and corrected. In immediate
    // mode the text stays in the box and nothing is stored.
    if (!immediate) {
        m_aCode.append(code);
        m_nCode = historyCount() + 1;
        edtCode->clear();
    }
    RefreshButtons();
    edtCode->setFocus();
    // In immediate mode the Enter key is still to be handled by the edit box; with the cursor at
    // the end, its line break follows the text instead of splitting the line just run.
    edtCode->moveCursor(QTextCursor::End);
}

bool TWConsoleForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edtCode && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && m_lExecuteImmediately) {
            // Execute has to run before the key is passed on, while the cursor is still on the
            // line to run.
            Execute();
            // A text already ending in a line break gets no second one.
            if (edtCode->toPlainText().endsWith(u'\n'))
                return true;
        }
    }
    return TWForm::eventFilter(watched, e);
}
