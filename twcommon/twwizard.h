#pragma once
// The wizard form (class library TWWizard): a tab-less page frame with one
// page per step, a table of steps (prompt, completion rule, rule result,
// offered, help topic), and the Back, Next, Finish, Cancel and Help buttons
// and the steps list kept in line with that table. The wizard controls ask
// the form to re-evaluate the steps when their value changes, so that the
// buttons follow the user's typing.

#include "twcommon/twcontainers.h"
#include "twcommon/tweditbox.h"
#include "twcommon/twform.h"
#include "twcommon/twlists.h"
#include "twcommon/twspinner.h"

class TWWizardForm;

// Columns of aSteps.
namespace twstep {
constexpr int Prompt = 1;
constexpr int Rule = 2;
constexpr int Result = 3;
constexpr int Enabled = 4;
constexpr int HelpId = 5;
constexpr int Columns = 5;
} // namespace twstep

// The wizard form that holds a control, if any.
TWWizardForm* TWWizardFormOf(const QObject* o);

// What every wizard control adds: its right-click menu offers the form's
// bars too, and lRefreshSteps says whether the form's RefreshSteps
// refreshes it.
#define TW_WIZARD_CONTROL(refreshes)                                                                                 \
    Q_PROPERTY(bool lRefreshSteps MEMBER m_lRefreshSteps)                                                            \
                                                                                                                     \
public:                                                                                                              \
    bool m_lRefreshSteps = refreshes;                                                                                \
                                                                                                                     \
private:

// The data controls: the steps are re-evaluated on a programmatic change,
// and on an interactive change either at once (lRefreshStepsOnChange) or
// when the control loses the focus.
#define TW_WIZARD_DATA_CONTROL(Base, everyChange)                                                                    \
    TW_WIZARD_CONTROL(true)                                                                                          \
    Q_PROPERTY(bool lRefreshStepsOnChange MEMBER m_lRefreshStepsOnChange)                                            \
                                                                                                                     \
public:                                                                                                              \
    bool m_lRefreshStepsOnChange = true;                                                                             \
    void InteractiveChange() override                                                                                \
    {                                                                                                                \
        Base::InteractiveChange();                                                                                   \
        if ((everyChange) || m_lRefreshStepsOnChange)                                                                \
            RefreshSteps();                                                                                          \
        else                                                                                                         \
            m_changedSinceFocus = true;                                                                              \
    }                                                                                                                \
    void ProgrammaticChange() override                                                                               \
    {                                                                                                                \
        Base::ProgrammaticChange();                                                                                  \
        RefreshSteps();                                                                                              \
    }                                                                                                                \
    Q_INVOKABLE virtual void RefreshSteps() { TWWizardControlRefreshSteps(this, m_lRefreshSteps); }                  \
                                                                                                                     \
protected:                                                                                                           \
    void focusOutEvent(QFocusEvent* e) override                                                                      \
    {                                                                                                                \
        Base::focusOutEvent(e);                                                                                      \
        if (m_changedSinceFocus) {                                                                                   \
            m_changedSinceFocus = false;                                                                             \
            RefreshSteps();                                                                                          \
        }                                                                                                            \
    }                                                                                                                \
                                                                                                                     \
private:                                                                                                             \
    bool m_changedSinceFocus = false;

// A wizard data control's RefreshSteps: the value being edited goes to the
// control source, then the form re-evaluates the steps.
void TWWizardControlRefreshSteps(QWidget* control, bool refreshSteps);

class TWWizardLabel : public TWLabel {
    Q_OBJECT
    TW_WIZARD_CONTROL(false)
public:
    explicit TWWizardLabel(QWidget* parent = nullptr);
};

class TWWizardImage : public TWImage {
    Q_OBJECT
    TW_WIZARD_CONTROL(false)
public:
    explicit TWWizardImage(QWidget* parent = nullptr);
};

class TWWizardShape : public TWShape {
    Q_OBJECT
    TW_WIZARD_CONTROL(false)
public:
    explicit TWWizardShape(QWidget* parent = nullptr);
};

class TWWizardCommandButton : public TWCommandButton {
    Q_OBJECT
    TW_WIZARD_CONTROL(true)
public:
    explicit TWWizardCommandButton(QWidget* parent = nullptr);
    // The form's handlers of Refresh and Click (the buttons of the form).
    std::function<void()> onRefresh;
    std::function<void()> onClick;
    Q_INVOKABLE virtual void Refresh();
    void Click() override;
};

class TWWizardContainer : public TWContainer {
    Q_OBJECT
    TW_WIZARD_CONTROL(true)
public:
    explicit TWWizardContainer(QWidget* parent = nullptr);
};

class TWWizardTextBox : public TWTextBox {
    Q_OBJECT
    TW_WIZARD_DATA_CONTROL(TWTextBox, false)
public:
    explicit TWWizardTextBox(QWidget* parent = nullptr);
};

class TWWizardEditBox : public TWEditBox {
    Q_OBJECT
    TW_WIZARD_DATA_CONTROL(TWEditBox, false)
public:
    explicit TWWizardEditBox(QWidget* parent = nullptr);
};

class TWWizardComboBox : public TWComboBox {
    Q_OBJECT
    TW_WIZARD_DATA_CONTROL(TWComboBox, false)
public:
    explicit TWWizardComboBox(QWidget* parent = nullptr);
};

class TWWizardListBox : public TWListBox {
    Q_OBJECT
    TW_WIZARD_DATA_CONTROL(TWListBox, false)
public:
    explicit TWWizardListBox(QWidget* parent = nullptr);
};

class TWWizardSpinner : public TWSpinner {
    Q_OBJECT
    TW_WIZARD_DATA_CONTROL(TWSpinner, false)
public:
    explicit TWWizardSpinner(QWidget* parent = nullptr);
};

class TWWizardCheckBox : public TWCheckBox {
    Q_OBJECT
    TW_WIZARD_DATA_CONTROL(TWCheckBox, true)
public:
    explicit TWWizardCheckBox(QWidget* parent = nullptr);
};

class TWWizardOptionGroup : public TWOptionGroup {
    Q_OBJECT
    TW_WIZARD_DATA_CONTROL(TWOptionGroup, true)
public:
    explicit TWWizardOptionGroup(QWidget* parent = nullptr);
};

// The page frame of the steps: no tabs, no border; its Refresh shows the
// page of the current step.
class TWWizardPageFrame : public TWPageFrame {
    Q_OBJECT
public:
    explicit TWWizardPageFrame(QWidget* parent = nullptr);
    Q_INVOKABLE virtual void Refresh();
    // Refresh every control of the active page.
    Q_INVOKABLE virtual void RefreshSteps();
    // The page of step n (n-th in display order).
    TWPage* stepPage(int n) const;
};

// The steps list: its refresh shows the entry of the current step.
class TWWizardStepsCombo : public TWComboBox {
public:
    using TWComboBox::TWComboBox;
    void Refresh() override;
};

class TWWizardForm : public TWForm {
    Q_OBJECT
    Q_PROPERTY(int nMaxSteps MEMBER m_nMaxSteps)
    Q_PROPERTY(int nCurrentStep MEMBER m_nCurrentStep)
    Q_PROPERTY(int nFormerStep MEMBER m_nFormerStep)
    Q_PROPERTY(xb::ArrayPtr aSteps MEMBER m_aSteps)
    Q_PROPERTY(bool lFinish MEMBER m_lFinish)
    Q_PROPERTY(bool lCancel MEMBER m_lCancel)
    Q_PROPERTY(QString cHelpFile MEMBER m_cHelpFile)
    Q_PROPERTY(QString cCurrHelpFile MEMBER m_cCurrHelpFile)
    Q_PROPERTY(QString cCurrHelp MEMBER m_cCurrHelp)
    Q_PROPERTY(int HelpContextID MEMBER m_nHelpContextID)
    Q_PROPERTY(int DataSessionId READ DataSessionId)

public:
    // A subclass gives the number of steps; the page frame gets one page
    // per step, which the subclass fills.
    explicit TWWizardForm(int steps, QWidget* parent = nullptr);
    ~TWWizardForm() override;

    bool Init() override;
    Q_INVOKABLE virtual void SetupSteps() {}
    Q_INVOKABLE virtual bool StepDone(int tnStep);
    Q_INVOKABLE virtual void StepSelected(int tnStep) { Q_UNUSED(tnStep); }
    Q_INVOKABLE virtual bool Finish();
    Q_INVOKABLE virtual bool SelectStep(int tnStep);
    Q_INVOKABLE virtual void RefreshSteps();
    Q_INVOKABLE virtual bool IsStepEnabled(int tnStep);
    Q_INVOKABLE virtual void LoadStepsCombo();
    Q_INVOKABLE virtual void Cancel();
    Q_INVOKABLE virtual bool ValidateCurrentControl();
    Q_INVOKABLE virtual void SetHelp();
    Q_INVOKABLE virtual void RestoreHelp();
    Q_INVOKABLE virtual void Activate();
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;
    void GotFocus() override;
    void Show(int tnStyle = 0) override;

    int DataSessionId() const { return m_dataSessionId; }
    // The steps table as a subclass fills it.
    void setStep(int n, const QString& prompt, const xb::Value& rule = xb::Value(QStringLiteral(".T.")),
                 const xb::Value& enabled = xb::Value(true), int helpId = 0);
    QString stepPrompt(int n) const;
    bool stepResult(int n) const;
    // The list entry of the current step (of step 1 before any is current).
    void showCurrentStepInList();

    TWWizardPageFrame* pgfWizard;
    TWWizardCommandButton* cmdBack;
    TWWizardCommandButton* cmdNext;
    TWWizardCommandButton* cmdFinish;
    TWWizardCommandButton* cmdCancel;
    TWWizardCommandButton* cmdHelp;
    TWWizardStepsCombo* cboSteps;
    TWWizardShape* shpSeparator;

    int m_nMaxSteps = 0;
    int m_nCurrentStep = 0;
    int m_nFormerStep = 0;
    xb::ArrayPtr m_aSteps;
    bool m_lFinish = false;
    bool m_lCancel = false;
    QString m_cHelpFile;
    QString m_cCurrHelpFile;
    QString m_cCurrHelp;
    int m_nHelpContextID = 0;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    xb::Value evaluateStepExpression(const xb::Value& expr, QObject* withObject);
    void refreshButtons();
    void backClick();
    void nextClick();
    void finishClick();
    void helpClick();
    void stepsChosen();
    bool anyOfferedBetween(int from, int to);

    int m_dataSessionId = 0;
};
