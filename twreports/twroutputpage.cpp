/*
 * Builds a wizard page for choosing where a report goes and keeps it in step with the form that
 * hosts it. The choice lives in the form's cOutput property, not in the page: a click on an option
 * runs choose, which writes cOutput and asks the form to refresh its steps. Refresh goes the other
 * way, reading cOutput to select the option and enable the controls that belong to it. The form is
 * reached by name at run time, so its methods are checked for or tried before use.
 */
#include "twreports/twroutputpage.h"

#include "twreports/twrcontrols.h"

#include "twcommon/twform.h"

#include "platform/runtime/object.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QVBoxLayout>

using xb::Value;

XB_REGISTER_CLASS(TWROutputOptionsPage, "TWReports");

namespace {

// Same order as the option captions, indexed by button number less one: button 2 gives FILE.
const char* const kOutputs[] = {"PRINTER", "FILE", "EMAIL"};

// Trimmed and upper-cased so that the comparisons in Refresh can be exact; empty without a form or
// a cOutput property.
QString outputOf(QObject* form)
{
    return form && xb::hasProperty(form, u"cOutput") ? xb::getProperty(form, u"cOutput").toString().trimmed().toUpper()
                                                     : QString();
}

} // namespace

TWROutputOptionsPage::TWROutputOptionsPage(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("TWROutputOptionsPage"));
    lblOutput = twreports::control<TWWizardLabel>(this, "lblOutput", "LBL_CAP_OUTPUT_TO", "Output to:");
    opgOutput = twreports::control<TWWizardOptionGroup>(this, "opgOutput");
    opgOutput->setAccessibleName(QStringLiteral("Output to"));
    twreports::optionButtons(opgOutput, QBoxLayout::TopToBottom, {"Printer", "File", "Email"},
                             [this](int i) { choose(i); });
    cmdPrintSetup = twreports::control<TWWizardCommandButton>(this, "cmdPrintSetup", "CMD_CAP_PRINT_SETUP", "Print \\<setup...");
    cmdType = twreports::control<TWWizardCommandButton>(this, "cmdType", "CMD_CAP_FILE", "F\\<ile...");
    txtOutputFileName = twreports::control<TWWizardTextBox>(this, "txtOutputFileName");
    txtOutputFileName->setAccessibleName(QStringLiteral("Output file"));
    txtOutputFileName->m_cControlSource = QStringLiteral("thisform.cOutputFileName");
    txtOutputFileName->setReadOnly(true);
    txtOutputFileName->m_lRefreshSteps = false;
    chkDisplayFile = twreports::control<TWWizardCheckBox>(this, "chkDisplayFile", "CHK_CAP_DISPLAY_FILE",
                                                          "\\<Display file after creating");
    chkDisplayFile->m_cControlSource = QStringLiteral("thisform.lShowFileAfterCreation");

    cmdPrintSetup->onClick = [this] {
        if (QObject* form = TWFormOf(this); form && xb::hasMethod(form, u"PrintSetup"))
            xb::callMethod(form, u"PrintSetup");
    };
    cmdType->onClick = [this] {
        QObject* form = TWFormOf(this);
        if (!form || !xb::hasMethod(form, u"GetFileName"))
            return;
        xb::callMethod(form, u"GetFileName");
        // Comes after GetFileName so that the steps refresh with the form's state as that call
        // left it.
        xb::tryCallMethod(form, u"RefreshSteps", {});
    };

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(lblOutput, 0, 0, 1, 3);
    grid->addWidget(opgOutput, 1, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(cmdPrintSetup, 1, 1, Qt::AlignLeft);
    grid->addWidget(cmdType, 2, 1);
    grid->addWidget(txtOutputFileName, 2, 2);
    grid->addWidget(chkDisplayFile, 3, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
}

void TWROutputOptionsPage::choose(int button)
{
    QObject* form = TWFormOf(this);
    // Buttons count from 1; the range check keeps the kOutputs index within 0 to 2.
    if (!form || button < 1 || button > 3)
        return;
    xb::setProperty(form, u"cOutput", Value(QString::fromLatin1(kOutputs[button - 1])));
    // The page refreshes itself only when the form's RefreshSteps could not be called.
    if (!xb::tryCallMethod(form, u"RefreshSteps", {}))
        Refresh();
}

void TWROutputOptionsPage::Refresh()
{
    QObject* form = TWFormOf(this);
    const QString output = outputOf(form);
    // Any other value, an empty one included, selects button 3, and the write-back below then
    // stores EMAIL in the form.
    const int button = output == u"PRINTER" || output == u"PREVIEW" ? 1 : output == u"FILE" ? 2 : 3;
    if (opgOutput->controlValue().toInt() != button)
        opgOutput->setControlValue(Value(button));
    // The group's value is the form's output: a preview is printed.
    if (form && output != QLatin1String(kOutputs[button - 1]))
        xb::setProperty(form, u"cOutput", Value(QString::fromLatin1(kOutputs[button - 1])));
    cmdPrintSetup->setEnabled(button == 1);
    cmdType->setEnabled(button == 2);
    chkDisplayFile->setEnabled(button == 2);
    twreports::showControlSource(txtOutputFileName);
    twreports::showControlSource(chkDisplayFile);
    const QString file = txtOutputFileName->text();
    // A path over 127 characters is cut in the middle to exactly 127 (60 + 3 + 64), keeping its
    // start and the file name's end.
    txtOutputFileName->setToolTip(file.size() > 127 ? file.left(60) + QStringLiteral("...") + file.right(64) : file);
}
