#pragma once
// TWROutputOptionsPage (class library TWReports): the output step of the
// main reports window: printer, file or e-mail, Print setup, the file
// chooser, the chosen file and whether it opens once made. It keeps nothing
// of its own: the form that holds it has cOutput, cOutputFileName,
// lShowFileAfterCreation, PrintSetup, GetFileName and RefreshSteps.

#include "twcommon/twwizard.h"

class TWROutputOptionsPage : public TWWizardContainer {
    Q_OBJECT

public:
    explicit TWROutputOptionsPage(QWidget* parent = nullptr);

    // The group follows the form's output; a preview counts as the
    // printer, so the form's PREVIEW becomes PRINTER here.
    Q_INVOKABLE void Refresh();

    TWWizardLabel* lblOutput;
    TWWizardOptionGroup* opgOutput;
    TWWizardCommandButton* cmdPrintSetup;
    TWWizardCommandButton* cmdType;
    TWWizardTextBox* txtOutputFileName;
    TWWizardCheckBox* chkDisplayFile;

private:
    void choose(int button);
};
