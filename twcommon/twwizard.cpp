/*
 * Runs a wizard as a form that shows one page of a tabless page frame at a time. An array with a
 * row per step holds its prompt, rule, result, enabled state and help id; Init creates it, so
 * nothing may read steps before that. RefreshSteps evaluates the rules in order, stores the
 * results and then refreshes the controls, while the buttons, the step list and SelectStep read
 * these results to decide where the user can go. The form works in its own data session, where
 * Cancel reverts buffered changes and which the destructor releases.
 */
#include "twcommon/twwizard.h"

#include "twcommon/twbutton.h"
#include "twcommon/twmessage.h"

#include "platform/lang/evaluator.h"
#include "platform/os/paths.h"
#include "platform/table/session.h"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QBoxLayout>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>

using xb::Value;

XB_REGISTER_CLASS(TWWizardLabel, "TWWizard");
XB_REGISTER_CLASS(TWWizardImage, "TWWizard");
XB_REGISTER_CLASS(TWWizardShape, "TWWizard");
XB_REGISTER_CLASS(TWWizardCommandButton, "TWWizard");
XB_REGISTER_CLASS(TWWizardContainer, "TWWizard");
XB_REGISTER_CLASS(TWWizardTextBox, "TWWizard");
XB_REGISTER_CLASS(TWWizardEditBox, "TWWizard");
XB_REGISTER_CLASS(TWWizardComboBox, "TWWizard");
XB_REGISTER_CLASS(TWWizardListBox, "TWWizard");
XB_REGISTER_CLASS(TWWizardSpinner, "TWWizard");
XB_REGISTER_CLASS(TWWizardCheckBox, "TWWizard");
XB_REGISTER_CLASS(TWWizardOptionGroup, "TWWizard");
XB_REGISTER_CLASS(TWWizardPageFrame, "TWWizard");

// The search begins at the parent, so a wizard form passed in doesn't find itself. The result is
// null for a null object or one outside a wizard.
TWWizardForm* TWWizardFormOf(const QObject* o)
{
    for (QObject* p = o ? o->parent() : nullptr; p; p = p->parent())
        if (auto* w = qobject_cast<TWWizardForm*>(p))
            return w;
    return nullptr;
}

void TWWizardControlRefreshSteps(QWidget* control, bool refreshSteps)
{
    if (!refreshSteps)
        return;
    // The control's source is updated before the rules run, so that a rule reading it sees the new
    // value.
    if (TWControl* c = TWControl::of(control))
        c->updateControlSource();
    if (TWWizardForm* form = TWWizardFormOf(control))
        form->RefreshSteps();
}

// --- the controls ------------------------------------------------------------------

namespace {
template <class T>
void wizardControl(T* c)
{
    c->m_lUseFormShortcutMenu = true;
}
} // namespace

TWWizardLabel::TWWizardLabel(QWidget* parent) : TWLabel(parent)
{
    wizardControl(this);
}
TWWizardImage::TWWizardImage(QWidget* parent) : TWImage(parent)
{
    wizardControl(this);
}
TWWizardShape::TWWizardShape(QWidget* parent) : TWShape(parent)
{
    wizardControl(this);
}
TWWizardContainer::TWWizardContainer(QWidget* parent) : TWContainer(parent)
{
    wizardControl(this);
}
TWWizardTextBox::TWWizardTextBox(QWidget* parent) : TWTextBox(parent)
{
    wizardControl(this);
}
TWWizardEditBox::TWWizardEditBox(QWidget* parent) : TWEditBox(parent)
{
    wizardControl(this);
}
TWWizardComboBox::TWWizardComboBox(QWidget* parent) : TWComboBox(parent)
{
    wizardControl(this);
}
TWWizardListBox::TWWizardListBox(QWidget* parent) : TWListBox(parent)
{
    wizardControl(this);
}
TWWizardSpinner::TWWizardSpinner(QWidget* parent) : TWSpinner(parent)
{
    wizardControl(this);
}
TWWizardCheckBox::TWWizardCheckBox(QWidget* parent) : TWCheckBox(parent)
{
    wizardControl(this);
}
TWWizardOptionGroup::TWWizardOptionGroup(QWidget* parent) : TWOptionGroup(parent)
{
    wizardControl(this);
}

TWWizardCommandButton::TWWizardCommandButton(QWidget* parent) : TWCommandButton(parent)
{
    wizardControl(this);
}

// The base class's Refresh isn't called. The handler that the form assigns decides the button's
// state, and without one nothing happens.
void TWWizardCommandButton::Refresh()
{
    if (onRefresh)
        onRefresh();
}

void TWWizardCommandButton::Click()
{
    if (onClick)
        onClick();
}

TWWizardPageFrame::TWWizardPageFrame(QWidget* parent) : TWPageFrame(parent)
{
    // With the tabs hidden, pages change through the form's step number and not by a click on a
    // tab.
    tabBar()->hide();
    setDocumentMode(true); // no frame around the pages
}

TWPage* TWWizardPageFrame::stepPage(int n) const
{
    // Step n is the page that stands n-th in display order.
    const QList<TWPage*> list = pages();
    for (TWPage* p : list)
        if (indexOf(p) + 1 == n)
            return p;
    return nullptr;
}

void TWWizardPageFrame::Refresh()
{
    // Step 0 means that no step was selected yet, and the page is then left as it is.
    if (TWWizardForm* form = TWWizardFormOf(this); form && form->m_nCurrentStep > 0)
        setActivePage(form->m_nCurrentStep);
}

void TWWizardPageFrame::RefreshSteps()
{
    // The active page is set first, since only the members of the page then in front are
    // refreshed.
    Refresh();
    if (QWidget* page = currentWidget())
        TWRefreshMembers(page);
}

// --- the form --------------------------------------------------------------------

namespace {

TWWizardCommandButton* wizardButton(QWidget* form, const char* name, const char* id, const char* english,
                                    int tabIndex)
{
    auto* b = new TWWizardCommandButton(form);
    b->setObjectName(QString::fromLatin1(name));
    const QString caption = TWLocalizedText(QString::fromLatin1(id), QString::fromUtf8(english));
    b->setText(TWCaptionForDisplay(caption));
    TWSetAccessibleName(b, caption);
    b->m_nTabIndex = tabIndex;
    return b;
}

// Numbers other than 0 count as true. Text, null and everything else count as false, so a rule
// that gives text fails its step.
bool isTrue(const Value& v)
{
    return v.isLogical() ? v.toBool() : (v.isNumeric() && v.toDouble() != 0);
}

} // namespace

// Builds the controls, their handlers and the layout. The handlers that read the step array
// mustn't run before Init has made it.
TWWizardForm::TWWizardForm(int steps, QWidget* parent) : TWForm(parent), m_nMaxSteps(steps)
{
    setWindowTitle(QStringLiteral("Wizard"));
    // The session belongs to this form, and the destructor releases it.
    m_dataSessionId = xb::newDataSession();

    pgfWizard = new TWWizardPageFrame(this);
    pgfWizard->setObjectName(QStringLiteral("pgfWizard"));
    pgfWizard->setPageCount(steps);
    pgfWizard->m_nTabIndex = 1;

    shpSeparator = new TWWizardShape(this);
    shpSeparator->setObjectName(QStringLiteral("shpSeparator"));
    shpSeparator->setFrameShape(QFrame::HLine);
    shpSeparator->setFrameShadow(QFrame::Sunken);

    cmdBack = wizardButton(this, "cmdBack", "CMD_CAP_BACK", "< Back", 2);
    cmdNext = wizardButton(this, "cmdNext", "CMD_CAP_NEXT", "Next >", 3);
    cmdFinish = wizardButton(this, "cmdFinish", "CMD_CAP_FINISH", "Finish", 4);
    cmdCancel = wizardButton(this, "cmdCancel", "CMD_CAP_CANCEL", "Cancel", 5);
    cmdHelp = wizardButton(this, "cmdHelp", "CMD_CAP_HELP", "Help", 6);
    cmdCancel->m_lCancel = true;
    cmdCancel->m_lCancelButton = true;
    TWPressOnEscape(cmdCancel);

    cboSteps = new TWWizardStepsCombo(this);
    cboSteps->setObjectName(QStringLiteral("cboSteps"));
    cboSteps->m_nRowSourceType = twrow::None;
    cboSteps->m_nTabIndex = 7;
    cboSteps->setAccessibleName(TWLocalizedText(QStringLiteral("LBL_CAP_STEPS"), QStringLiteral("Steps")));
    cboSteps->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Qt emits activated only for a choice by the user, so filling the list or setting its index
    // from code doesn't start a change of step.
    connect(cboSteps, &QComboBox::activated, this, [this] { TWRunEvent(cboSteps, QStringLiteral("InteractiveChange"), [this] { stepsChosen(); }); });

    // Back shows from step 2 on, but is enabled only when at least one earlier step is enabled.
    cmdBack->onRefresh = [this] {
        cmdBack->setVisible(m_nCurrentStep > 1);
        cmdBack->setEnabled(m_nCurrentStep > 1 && anyOfferedBetween(1, m_nCurrentStep - 1));
    };
    // Next needs the current step's rule to hold and an enabled step ahead. At step 2 of 4 with
    // steps 3 and 4 disabled it stays visible but can't be pressed.
    cmdNext->onRefresh = [this] {
        if (m_nCurrentStep < 1)
            return;
        cmdNext->setVisible(m_nCurrentStep < m_nMaxSteps);
        cmdNext->setEnabled(m_nCurrentStep < m_nMaxSteps && stepResult(m_nCurrentStep)
                            && anyOfferedBetween(m_nCurrentStep + 1, m_nMaxSteps));
    };
    // A failed rule makes all later results false, so a true result for the last step means that
    // every rule holds. Finish can therefore be enabled before the last step is reached.
    cmdFinish->onRefresh = [this] { cmdFinish->setEnabled(m_nMaxSteps > 0 && stepResult(m_nMaxSteps)); };
    cmdHelp->onRefresh = [this] { cmdHelp->setVisible(!m_cHelpFile.trimmed().isEmpty()); };
    cmdBack->onClick = [this] { backClick(); };
    cmdNext->onClick = [this] { nextClick(); };
    cmdFinish->onClick = [this] { finishClick(); };
    // Buffered changes are reverted before the form is released. Cancel also sets m_lCancel, which
    // keeps the destructor from reverting again.
    cmdCancel->onClick = [this] {
        Cancel();
        Release();
    };
    cmdHelp->onClick = [this] { helpClick(); };

    // The buttons sit in one row under the pages and grow with their
    // captions' font.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cboSteps);
    buttons->addStretch(1);
    for (QWidget* b : {static_cast<QWidget*>(cmdHelp), static_cast<QWidget*>(cmdBack),
                       static_cast<QWidget*>(cmdNext), static_cast<QWidget*>(cmdFinish),
                       static_cast<QWidget*>(cmdCancel)})
        buttons->addWidget(b);
    auto* main = new QVBoxLayout(this);
    main->addWidget(pgfWizard, 1);
    main->addWidget(shpSeparator);
    main->addLayout(buttons);
}

// Also after Finish the tables are reverted here unless m_lCancel is set, so what Finish wants to
// keep must be out of the buffers by then.
TWWizardForm::~TWWizardForm()
{
    if (!m_lCancel)
        TWWizardForm::Cancel();
    TWWizardForm::RestoreHelp();
    const QList<int> ids = xb::dataSessionIds();
    // Session 1 is never released. If the wizard's session is still the current one, session 1
    // takes its place before the release.
    if (m_dataSessionId > 1 && ids.contains(m_dataSessionId)) {
        if (xb::currentSession().id() == m_dataSessionId)
            xb::setCurrentSession(1);
        xb::releaseDataSession(m_dataSessionId);
    }
}

bool TWWizardForm::Init()
{
    if (!TWForm::Init())
        return false;
    // One row is made even for a wizard without steps. The defaults go in before SetupSteps, which
    // then needs to set only what differs.
    m_aSteps = xb::Array::make(qMax(1, m_nMaxSteps), twstep::Columns);
    for (int n = 1; n <= m_nMaxSteps; ++n) {
        m_aSteps->set(n, twstep::Prompt, Value(QString()));
        m_aSteps->set(n, twstep::Rule, Value(QStringLiteral(".T.")));
        m_aSteps->set(n, twstep::Result, Value(false));
        m_aSteps->set(n, twstep::Enabled, Value(true));
        m_aSteps->set(n, twstep::HelpId, Value(0));
    }
    SetupSteps();
    resize(sizeHint().expandedTo(pgfWizard->sizeHint()));
    return true;
}

// Rule and enabled state may be plain values or text that is evaluated later. The stored result
// isn't touched, so it stays as it was until the next RefreshSteps. The step must exist in the
// array, as n isn't checked here.
void TWWizardForm::setStep(int n, const QString& prompt, const Value& rule, const Value& enabled, int helpId)
{
    m_aSteps->set(n, twstep::Prompt, Value(prompt));
    m_aSteps->set(n, twstep::Rule, rule);
    m_aSteps->set(n, twstep::Enabled, enabled);
    m_aSteps->set(n, twstep::HelpId, Value(helpId));
}

QString TWWizardForm::stepPrompt(int n) const
{
    return m_aSteps->get(n, twstep::Prompt).toString();
}

// Numbers outside the steps give false, which lets callers ask without a check of their own.
bool TWWizardForm::stepResult(int n) const
{
    return n >= 1 && n <= m_nMaxSteps && isTrue(m_aSteps->get(n, twstep::Result));
}

// Values that aren't text are the answer already. Text is evaluated with the given object as its
// WITH object, or the form when there is none; RefreshSteps passes the step's page, so a rule can
// name that page's members.
Value TWWizardForm::evaluateStepExpression(const Value& expr, QObject* withObject)
{
    if (!expr.isText())
        return expr;
    // THISFORM is the form of the running method's object: the page frame
    // stands for the form here, THIS is the form itself.
    xb::MethodScope scope(pgfWizard);
    xb::lang::Env env;
    env.self = this;
    env.withObject = withObject ? withObject : this;
    env.program = true; // the wizard's own code sets its rules
    return xb::lang::evaluate(expr.toString(), env);
}

// Unlike the rule, whose result is stored, the enabled expression is evaluated at each call. The
// answer can thus change between two calls without a RefreshSteps.
bool TWWizardForm::IsStepEnabled(int tnStep)
{
    if (tnStep < 1 || tnStep > m_nMaxSteps)
        return false;
    return isTrue(evaluateStepExpression(m_aSteps->get(tnStep, twstep::Enabled), this));
}

// An empty range, such as the one after the last step, gives false.
bool TWWizardForm::anyOfferedBetween(int from, int to)
{
    for (int k = from; k <= to; ++k)
        if (IsStepEnabled(k))
            return true;
    return false;
}

// SelectStep asks this about the step being left, and false keeps the user there. For the very
// first selection the number is 0.
bool TWWizardForm::StepDone(int tnStep)
{
    Q_UNUSED(tnStep);
    return true;
}

bool TWWizardForm::Finish()
{
    Release();
    return true;
}

void TWWizardForm::RefreshSteps()
{
    const bool wasEnabled = updatesEnabled();
    setUpdatesEnabled(false);
    // An empty first prompt means that the steps aren't set up. Each exit has to give back the
    // former update state, or the form would stop painting.
    if (m_nMaxSteps < 1 || stepPrompt(1).isEmpty()) {
        setUpdatesEnabled(wasEnabled);
        return;
    }
    bool running = true;
    // Rules that would give true, false, true are stored as true, false, false.
    for (int k = 1; k <= m_nMaxSteps; ++k) {
        // Once a rule fails, no later rule is evaluated.
        if (running)
            running = isTrue(evaluateStepExpression(m_aSteps->get(k, twstep::Rule), pgfWizard->stepPage(k)));
        m_aSteps->set(k, twstep::Result, Value(running));
    }
    // A leading backslash marks a step that can't be reached because the one before it failed.
    // With results true, false, false step 2 stays plain and step 3 is marked. Checking for an
    // existing mark keeps repeated calls from adding a second one, and step 1 is never marked.
    for (int k = 2; k <= m_nMaxSteps; ++k) {
        QString prompt = stepPrompt(k);
        const bool reachable = stepResult(k - 1);
        const bool marked = prompt.startsWith(QLatin1Char('\\'));
        if (reachable && marked)
            prompt.remove(0, 1);
        else if (!reachable && !marked)
            prompt.prepend(QLatin1Char('\\'));
        m_aSteps->set(k, twstep::Prompt, Value(prompt));
    }
    // The controls come after the results are stored, since the button handlers read them. Only
    // direct children are visited; the page frame refreshes its own page, and the step list is
    // filled separately below.
    for (QObject* c : children()) {
        if (auto* frame = qobject_cast<TWWizardPageFrame*>(c)) {
            frame->RefreshSteps();
        } else if (c != cboSteps && TWControl::of(c) && xb::hasMethod(c, u"Refresh")) {
            TWRunEvent(c, QStringLiteral("Refresh"), [c] { xb::callMethod(c, u"Refresh"); });
        }
    }
    LoadStepsCombo();
    setUpdatesEnabled(wasEnabled);
    if (wasEnabled)
        update();
}

void TWWizardForm::LoadStepsCombo()
{
    const QSignalBlocker block(cboSteps);
    cboSteps->Clear();
    QList<Value> steps;
    for (int k = 1; k <= m_nMaxSteps; ++k) {
        if (!IsStepEnabled(k))
            continue;
        cboSteps->AddItem(stepPrompt(k));
        steps.append(Value(k));
    }
    // Disabled steps are missing from the list, so its positions aren't step numbers. m_aItems
    // translates them: with step 2 of 4 disabled it holds 1, 3, 4, and the second entry means step
    // 3.
    cboSteps->m_aItems = xb::Array::make(qMax(1, int(steps.size())));
    for (int i = 0; i < steps.size(); ++i)
        cboSteps->m_aItems->set(i + 1, steps[i]);
    showCurrentStepInList();
}

void TWWizardForm::showCurrentStepInList()
{
    const int shown = m_nCurrentStep > 0 ? m_nCurrentStep : 1;
    const xb::ArrayPtr& items = cboSteps->m_aItems;
    // Both counts limit the loop, because the array has one element even when the list is empty. A
    // current step that isn't listed leaves the selection alone.
    for (int i = 1; items && i <= items->count() && i <= cboSteps->count(); ++i)
        if (items->get(i).toInt() == shown) {
            const QSignalBlocker block(cboSteps);
            cboSteps->setCurrentIndex(i - 1);
        }
}

void TWWizardStepsCombo::Refresh()
{
    TWComboBox::Refresh();
    if (TWWizardForm* form = TWWizardFormOf(this))
        form->showCurrentStepInList();
}

void TWWizardForm::stepsChosen()
{
    const int index = cboSteps->currentIndex() + 1;
    if (index < 1 || !cboSteps->m_aItems || index > cboSteps->m_aItems->count())
        return;
    const int step = int(cboSteps->m_aItems->get(index).toInt());
    // A marked step is refused without asking SelectStep. After a refusal the list is loaded
    // again, because the combo box already shows the user's choice.
    if (stepPrompt(step).startsWith(QLatin1Char('\\')) || !SelectStep(step))
        LoadStepsCombo(); // back to the current step
}

bool TWWizardForm::SelectStep(int tnStep)
{
    if (tnStep < 1 || tnStep > m_nMaxSteps)
        return false;
    // Going back is free, and so is the first selection. Any other target needs a true result for
    // the step just before it.
    const bool allowed = tnStep < m_nCurrentStep || m_nCurrentStep == 0 || (tnStep > 1 && stepResult(tnStep - 1));
    if (!allowed || !StepDone(m_nCurrentStep))
        return false;
    m_nFormerStep = m_nCurrentStep;
    int found = 0;
    if (IsStepEnabled(tnStep)) {
        found = tnStep;
    } else if (tnStep > m_nFormerStep) {
        // A disabled target is passed over in the direction of travel: from step 2, asking for a
        // disabled 3 tries 4 and then 5. Going back from 4 to a disabled 3 tries 2 and then 1.
        for (int k = tnStep + 1; k <= m_nMaxSteps && !found; ++k)
            if (IsStepEnabled(k))
                found = k;
    } else {
        for (int k = tnStep - 1; k >= 1 && !found; --k)
            if (IsStepEnabled(k))
                found = k;
    }
    if (!found)
        return false;
    // The number must be set before the page frame's Refresh, which takes the page to show from
    // it.
    m_nCurrentStep = found;
    pgfWizard->Refresh();
    // The first selection skips this part. Activate makes that selection and calls RefreshSteps
    // right after it.
    if (m_nFormerStep > 0) {
        StepSelected(m_nCurrentStep);
        RefreshForm();
        if (isVisible())
            SetFocusToFirstObject(Value(static_cast<QObject*>(pgfWizard->stepPage(m_nCurrentStep))));
    }
    return true;
}

void TWWizardForm::backClick()
{
    SelectStep(m_nCurrentStep - 1);
}

void TWWizardForm::nextClick()
{
    SelectStep(m_nCurrentStep + 1);
}

void TWWizardForm::finishClick()
{
    // Going to the last step first lets StepDone judge the step being left. The outcome of the
    // move isn't looked at.
    if (m_nCurrentStep != m_nMaxSteps)
        SelectStep(m_nMaxSteps);
    m_lFinish = Finish();
}

void TWWizardForm::helpClick()
{
    int topic = 0;
    // A step without a help id of its own falls back to the form's topic.
    if (m_nCurrentStep >= 1)
        topic = int(m_aSteps->get(m_nCurrentStep, twstep::HelpId).toInt());
    if (topic == 0)
        topic = m_nHelpContextID;
    TWShowHelp(topic);
}

// Reverts the buffered tables of the wizard's own session and leaves other sessions alone. The
// button, the closing of the window and the destructor can each get here, so the session is first
// checked to exist.
void TWWizardForm::Cancel()
{
    const QList<int> ids = xb::dataSessionIds();
    if (m_dataSessionId > 0 && ids.contains(m_dataSessionId)) {
        xb::SessionScope scope(m_dataSessionId);
        xb::DataSession& s = xb::currentSession();
        for (const auto& [alias, area] : s.usedAliases()) {
            Q_UNUSED(alias);
            xb::WorkArea* a = s.areaIfUsed(area);
            if (a && a->buffering() != xb::Buffering::None)
                a->tableRevert(true);
        }
    }
    m_lCancel = true;
}

// PageUp and PageDown leave a step while the focus stays in its control, so its Valid is called by
// hand. No focus or no Valid method passes; otherwise only a logical true does, and a number
// counts as a refusal.
bool TWWizardForm::ValidateCurrentControl()
{
    QWidget* focus = focusWidget();
    if (!focus || !TWControl::of(focus) || !xb::hasMethod(focus, u"Valid"))
        return true;
    const Value result = xb::callMethod(focus, u"Valid");
    return result.isLogical() && result.toBool();
}

void TWWizardForm::SetHelp()
{
    if (m_cHelpFile.trimmed().isEmpty() || !QFileInfo::exists(xb::resolvePath(m_cHelpFile)))
        return;
    // The help setting in force is kept for RestoreHelp before it is replaced. If the wizard has
    // no help file that exists, nothing is kept or changed.
    const TWHelpSetting before = TWCurrentHelp();
    m_cCurrHelpFile = before.file;
    m_cCurrHelp = before.on ? QStringLiteral("ON") : QStringLiteral("OFF");
    TWSetCurrentHelp({xb::resolvePath(m_cHelpFile), true});
}

void TWWizardForm::RestoreHelp()
{
    if (m_cCurrHelpFile.isEmpty() || !QFileInfo::exists(m_cCurrHelpFile))
        return;
    TWSetCurrentHelp({m_cCurrHelpFile, m_cCurrHelp == QLatin1String("ON")});
}

void TWWizardForm::Show(int tnStyle)
{
    SetHelp();
    TWForm::Show(tnStyle);
}

// Runs when the form is shown and whenever its window becomes active again. Only the first run
// selects a step; the later ones evaluate the rules anew, since data may have changed meanwhile.
void TWWizardForm::Activate()
{
    if (lRelease())
        return;
    if (m_nCurrentStep == 0)
        SelectStep(1);
    RefreshSteps();
}

void TWWizardForm::showEvent(QShowEvent* e)
{
    TWForm::showEvent(e);
    // Spontaneous show events come from the window system, for example after minimizing, and don't
    // count as an activation.
    if (!e->spontaneous())
        TWRunEvent(this, QStringLiteral("Activate"), [this] { Activate(); });
}

bool TWWizardForm::event(QEvent* e)
{
    // Before the first step is selected this event is passed over, which leaves the first Activate
    // to showEvent.
    if (e->type() == QEvent::WindowActivate && m_nCurrentStep > 0)
        TWRunEvent(this, QStringLiteral("Activate"), [this] { Activate(); });
    return TWForm::event(e);
}

void TWWizardForm::closeEvent(QCloseEvent* e)
{
    // The revert comes before the base class handles the closing, whichever way the window is
    // closed.
    Cancel();
    TWForm::closeEvent(e);
}

void TWWizardForm::GotFocus()
{
    // The base handling is held back until the user has left a first step.
    if (m_nFormerStep > 0)
        TWForm::GotFocus();
}

bool TWWizardForm::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    // The key counts as handled even when validation refuses the move, so it doesn't reach the
    // base class. At step 1 PageUp isn't caught here and goes on to it.
    if (tnShiftAltCtrl == 0 && tnKeyCode == twkey::PageUp && m_nCurrentStep > 1) {
        if (ValidateCurrentControl())
            backClick();
        return true;
    }
    if (tnShiftAltCtrl == 0 && tnKeyCode == twkey::PageDown && m_nCurrentStep < m_nMaxSteps) {
        if (ValidateCurrentControl())
            nextClick();
        return true;
    }
    if (tnShiftAltCtrl == 0 && tnKeyCode == twkey::Enter) {
        // Enter presses the button with the focus, else the default: Next
        // while it is offered, else Finish. An edit box keeps it for a line.
        QWidget* focus = focusWidget();
        if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
            return TWForm::KeyPress(tnKeyCode, tnShiftAltCtrl);
        // The label being edited in a tree or list takes its Enter.
        for (QWidget* up = focus ? focus->parentWidget() : nullptr; up && up != this; up = up->parentWidget())
            if (qobject_cast<QAbstractItemView*>(up))
                return false;
        if (auto* b = qobject_cast<QAbstractButton*>(focus); b && b->isEnabled()) {
            b->click();
            return true;
        }
        // Next is hidden on the last step, so Enter goes to Finish there. If the current step's
        // rule fails, both buttons are disabled and the key is used up without effect.
        if (cmdNext->isVisible() && cmdNext->isEnabled())
            cmdNext->click();
        else if (cmdFinish->isEnabled())
            cmdFinish->click();
        return true;
    }
    return TWForm::KeyPress(tnKeyCode, tnShiftAltCtrl);
}
