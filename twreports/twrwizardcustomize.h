#pragma once
// TWRWizardCustomize (class library TWReports): the five editing pages in
// which a user replaces a quick report's SELECT with their own and writes
// the report's four script hooks (OnSelect, AfterRun, BeforeData,
// AfterData). Test Syntax parses the current page's text with the script
// language's parser in memory; the text is never run. Nothing reaches the
// wizard or the engine before Finish.

#include "twcommon/twwizard.h"

class TWEditBox;

// The outcome of a syntax check: empty when the text parses, else
// "line n: message" for the first error.
QString TWRSyntaxCheck(const QString& tcProgram);

class TWRWizardCustomize : public TWWizardForm {
    Q_OBJECT
    Q_PROPERTY(xb::Value oWizardForm MEMBER m_oWizardForm)
    Q_PROPERTY(bool lReset MEMBER m_lReset)
    Q_PROPERTY(QString cDefaultSQL MEMBER m_cDefaultSQL)

public:
    explicit TWRWizardCustomize(QWidget* parent = nullptr);

    // Creation arguments: the quick report wizard and the report's current
    // query script (empty when it has no custom SELECT).
    bool Init() override;
    void SetupSteps() override;
    void StepSelected(int tnStep) override;
    bool Finish() override;
    Q_INVOKABLE void Reset();
    // Checks the text of the page shown and tells the user the outcome.
    Q_INVOKABLE void TestSyntax();

    // The code box of step n (1 to 5).
    TWEditBox* edtCode(int n) const { return m_code.value(n - 1); }
    QString codeText(int n) const;

    TWWizardCommandButton* cmdReset;
    TWWizardCommandButton* cmdTest;

    xb::Value m_oWizardForm = xb::Value::null();
    bool m_lReset = false;
    QString m_cDefaultSQL;

protected:
    void changeEvent(QEvent* e) override;

private:
    void fitButtons();
    void refreshCodeButtons();
    QObject* reportEngine() const;
    QList<TWEditBox*> m_code;
};
