/*
 * Lets the user edit a report's SELECT and four pieces of code run around the report, one on each
 * page of a five-step wizard. Init fills the editors from the calling wizard and its report engine
 * and works out the default SELECT. Edits stay in the editors until Finish writes them back: the
 * SELECT goes to the wizard, which is then told to process it, and the code goes to the engine's
 * properties. One table supplies the texts and the property name for each step, with step n at
 * index n - 1.
 */
#include "twreports/twrwizardcustomize.h"

#include "twreports/twrcontrols.h"
#include "twreports/twrwizardnew.h"

#include "twcommon/tweditbox.h"
#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/program.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QVBoxLayout>

using xb::Value;

TW_REGISTER_FORM(TWRWizardCustomize, "TWReports");

namespace {

// Describes one step. The label texts also serve the code editor, and the prompt is both the
// step's name and the editor's accessible name.
struct StepText {
    const char* prompt;
    const char* promptText;
    const char* label;
    const char* labelText;
    const char16_t* engineProperty; // nullptr: the wizard's SELECT
};

// The order is the order of the steps. Loops over the engine's code start at step 2 and use
// engineProperty unchecked, so the entry without a property has to stay first. The count of five
// is repeated in the constructor and in the loops.
const StepText kSteps[5] = {
    {"STR_WIZARD_CUSTOM_STEP_1", "Step 1 - SQL SELECT", "LBL_CAP_SQLSELECT",
     "You can customize the SQL SELECT statement used for this report. For example, you can change a JOIN clause "
     "to use an OUTER JOIN or FULL JOIN rather than an INNER JOIN.",
     nullptr},
    {"STR_WIZARD_CUSTOM_STEP_2", "Step 2 - OnSelect", "LBL_CAP_ONSELECT",
     "Any code you specify here is executed when the report is selected. This code typically is used to set "
     "certain properties of the report engine, such as automatically specifying that the report be output to an "
     "HTML file.",
     u"cOnSelect"},
    {"STR_WIZARD_CUSTOM_STEP_3", "Step 3 - AfterRun", "LBL_CAP_AFTERRUN",
     "Any code you specify here is executed after the report has been run. This code can be used to do things "
     "such as notify another application that the report has been run, or log the date and time of the run to a "
     "file.",
     u"cAfterRun"},
    {"STR_WIZARD_CUSTOM_STEP_4", "Step 4 - BeforeData", "LBL_CAP_BEFOREDATA",
     "Any code you specify here is executed before the data set for the report is created. This code can be used "
     "for tasks such as pre-creating some data that the result set is obtained from.",
     u"cBeforeData"},
    {"STR_WIZARD_CUSTOM_STEP_5", "Step 5 - AfterData", "LBL_CAP_AFTERDATA",
     "Any code you specify here is executed after the data set for the report is created. This code is typically "
     "used to post-process the results to perform additional calculations or summarization.",
     u"cAfterData"},
};

QString title()
{
    return TWLocalizedText(QStringLiteral("FRM_CAP_CUSTOMIZE_WIZARD"), QStringLiteral("Customize Report"));
}

} // namespace

QString TWRSyntaxCheck(const QString& tcProgram)
{
    try {
        xb::lang::checkSyntax(tcProgram);
    } catch (const xb::Error& e) {
        QString message = e.message();
        // An error may carry just a number and a parameter; its text is then built from those.
        if (message.isEmpty())
            message = xb::errorMessageText(e.number(), e.parameter());
        return QStringLiteral("line %1: %2").arg(std::max(e.line, 1)).arg(message);
    }
    return QString();
}

// Builds the five pages in step order, each with an explanation and a code editor. m_code is
// filled in the same order, and the rest of the class relies on m_code[n - 1] belonging to step n.
TWRWizardCustomize::TWRWizardCustomize(QWidget* parent) : TWWizardForm(5, parent)
{
    setObjectName(QStringLiteral("TWRWizardCustomize"));
    setWindowTitle(title());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(500, 300);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int n = 1; n <= 5; ++n) {
        const StepText& s = kSteps[n - 1];
        TWPage* page = pgfWizard->stepPage(n);
        auto* box = new QVBoxLayout(page);
        auto* label = twreports::control<TWWizardLabel>(page, "lblExplain", s.label, s.labelText);
        label->setWordWrap(true);
        auto* code = twreports::control<TWEditBox>(page, "edtCode", s.label, s.labelText);
        code->setAccessibleName(TWLocalizedText(QLatin1String(s.prompt), QLatin1String(s.promptText)));
        // Pasted text loses its formatting, so the editor holds nothing but code.
        code->setAcceptRichText(false);
        code->setTabChangesFocus(false); // Tab inserts a tab
        code->setLineWrapMode(QTextEdit::NoWrap);
        code->setFont(mono);
        // Fires for typing and for setPlainText alike, so filling an editor also updates the
        // buttons.
        connect(code, &QTextEdit::textChanged, this, [this] { refreshCodeButtons(); });
        box->addWidget(label);
        box->addWidget(code, 1);
        m_code << code;
        // Reset exists on the first page alone, since the engine's code has no default to return
        // to.
        if (n == 1) {
            cmdReset = twreports::control<TWWizardCommandButton>(page, "cmdReset", "CMD_CAP_RESET", "\\<Reset");
            const QString tip = QStringLiteral("Resets the SQL SELECT statement to the default for the report");
            cmdReset->setToolTip(tip);
            cmdReset->setStatusTip(tip);
            cmdReset->onClick = [this] { Reset(); };
            auto* row = new QHBoxLayout;
            row->addWidget(cmdReset);
            row->addStretch(1);
            box->addLayout(row);
        }
    }
    // One button serves all the pages, so it belongs to the form and not to a page; TestSyntax
    // picks the editor by the current step.
    cmdTest = twreports::control<TWWizardCommandButton>(this, "cmdTest", "CMD_CAP_TEST_SYNTAX", "\\<Test Syntax");
    cmdTest->onClick = [this] { TestSyntax(); };
    fitButtons();
    // At the bottom right of the pages, above the wizard's own buttons.
    if (auto* main = qobject_cast<QBoxLayout*>(layout())) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(cmdTest);
        main->insertLayout(1, row);
    }
}

// Sets each minimum width to the caption's width in the current font plus 16 pixels, so a caption
// of 90 gives 106. Both buttons must exist, which is why the constructor calls this after creating
// the second one.
void TWRWizardCustomize::fitButtons()
{
    // The captions are longer than the wizard's buttons: they follow the font.
    for (QPushButton* b : {static_cast<QPushButton*>(cmdReset), static_cast<QPushButton*>(cmdTest)})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
}

void TWRWizardCustomize::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange || e->type() == QEvent::ApplicationFontChange)
        fitButtons();
    TWWizardForm::changeEvent(e);
}

QString TWRWizardCustomize::codeText(int n) const
{
    TWEditBox* e = edtCode(n);
    return e ? e->toPlainText() : QString();
}

// Finds the engine directly when the caller is a TWRWizardNew, and otherwise through the caller's
// oWizardObject and that object's oReportEngine. Returns null as soon as one link is missing;
// callers then skip the four code steps.
QObject* TWRWizardCustomize::reportEngine() const
{
    QObject* wizard = m_oWizardForm.toObject();
    if (auto* w = qobject_cast<TWRWizardNew*>(wizard))
        return w->reportEngine();
    QObject* owner = wizard && xb::hasProperty(wizard, u"oWizardObject")
                         ? xb::getProperty(wizard, u"oWizardObject").toObject()
                         : nullptr;
    return owner && xb::hasProperty(owner, u"oReportEngine") ? xb::getProperty(owner, u"oReportEngine").toObject()
                                                              : nullptr;
}

// Expects the calling wizard as first creation argument and the script in force as an optional
// second. Returns false without a wizard, as there would be nothing to edit or to write back to.
bool TWRWizardCustomize::Init()
{
    const QList<Value>& args = creationArguments();
    m_oWizardForm = args.value(0, Value::null());
    const QString currentSQL = args.size() > 1 && args[1].isText() ? args[1].toString() : QString();
    QObject* wizard = m_oWizardForm.toObject();
    if (!wizard)
        return false;
    const QString select = xb::getProperty(wizard, u"cSQLSelectCommand").toString();
    m_code[0]->setPlainText(select);
    if (QObject* engine = reportEngine())
        for (int n = 2; n <= 5; ++n)
            m_code[n - 1]->setPlainText(xb::getProperty(engine, kSteps[n - 1].engineProperty).toString());
    setWindowTitle(title());
    QObject* owner = xb::hasProperty(wizard, u"oWizardObject") ? xb::getProperty(wizard, u"oWizardObject").toObject()
                                                                : nullptr;
    // The help settings come from the owner when it offers them. SetupSteps passes the id to every
    // step, so it has to be known by then.
    if (owner) {
        Value id;
        if (xb::tryCallMethod(owner, u"GetContextHelpID", {Value(QStringLiteral("CUSTOMIZING WIZARD"))}, &id))
            m_nHelpContextID = id.toInt();
        if (xb::hasProperty(owner, u"cHelpFile"))
            m_cHelpFile = xb::getProperty(owner, u"cHelpFile").toString();
    }
    // With no script in force, the SELECT shown is the generated one and becomes the default.
    // Otherwise it is a custom text, and the owner is asked for the generated SELECT by passing an
    // empty string. Finish compares against this value.
    if (currentSQL.trimmed().isEmpty()) {
        m_cDefaultSQL = select;
    } else {
        Value generated;
        if (owner && xb::tryCallMethod(owner, u"GetSQLSelect", {Value(QString())}, &generated))
            m_cDefaultSQL = generated.toString();
    }
    if (!TWWizardForm::Init())
        return false;
    refreshCodeButtons();
    return true;
}

void TWRWizardCustomize::SetupSteps()
{
    for (int n = 1; n <= 5; ++n)
        setStep(n, TWLocalizedText(QLatin1String(kSteps[n - 1].prompt), QLatin1String(kSteps[n - 1].promptText)),
                Value(true), Value(true), m_nHelpContextID);
}

// The step changes first, because the Test button's state depends on the editor of the new step.
void TWRWizardCustomize::StepSelected(int tnStep)
{
    TWWizardForm::StepSelected(tnStep);
    refreshCodeButtons();
}

void TWRWizardCustomize::refreshCodeButtons()
{
    // Text signals can arrive while the pages are still being built; the buttons are touched only
    // once all five editors are in the list.
    if (m_code.size() < 5)
        return;
    cmdReset->setEnabled(!codeText(1).isEmpty());
    // Falls back to step 1 when no valid step is current, so that codeText gets a number from 1 to
    // 5.
    const int step = m_nCurrentStep >= 1 && m_nCurrentStep <= 5 ? m_nCurrentStep : 1;
    cmdTest->setEnabled(!codeText(step).isEmpty());
}

void TWRWizardCustomize::Reset()
{
    m_code[0]->setPlainText(m_cDefaultSQL);
    m_lReset = true;
    refreshCodeButtons();
}

// Checks the editor of the current step alone and shows the result. It is a help to the user:
// Finish does not call it and accepts code that was not tested.
void TWRWizardCustomize::TestSyntax()
{
    const int step = m_nCurrentStep >= 1 && m_nCurrentStep <= 5 ? m_nCurrentStep : 1;
    const QString listing = TWRSyntaxCheck(codeText(step));
    TWMessageMgr messages;
    if (!listing.isEmpty())
        messages.ErrorMessage(listing, Value(windowTitle()));
    else
        messages.Message(TWLocalizedText(QStringLiteral("MSG_CODE_COMPILED_OK"), QStringLiteral("The code compiled without errors.")),
                         Value(windowTitle()));
}

bool TWRWizardCustomize::Finish()
{
    QObject* wizard = m_oWizardForm.toObject();
    if (wizard) {
        // A SELECT equal to the default is handed over as an empty string, meaning no custom
        // SELECT, so the report goes on using the generated one.
        const QString select = codeText(1);
        xb::setProperty(wizard, u"cSQLSelectCommand",
                        Value(m_lReset || select == m_cDefaultSQL ? QString() : select));
        // Called after the property is set, because the method takes no arguments and works on the
        // wizard's stored text.
        xb::tryCallMethod(wizard, u"SetSQLSelectCommand", {});
        // The four code texts are written even when empty, so clearing an editor removes that code
        // from the engine.
        if (QObject* engine = reportEngine())
            for (int n = 2; n <= 5; ++n)
                xb::setProperty(engine, kSteps[n - 1].engineProperty, Value(codeText(n)));
    }
    return TWWizardForm::Finish();
}
