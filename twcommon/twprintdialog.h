#pragma once
// TWPrintDialog (class library twdialog): runs one report or label
// definition from a dialog with Print, Preview and Cancel.

#include "twcommon/twctrls.h"
#include "twcommon/twform.h"

// Runs a report or label definition: to the preview window, or to a printer
// the user picks. The report layer installs it; without one nothing runs
// and the answer is false.
using TWReportRunner = std::function<bool(const QString& file, bool preview, bool labels)>;
void TWSetReportRunner(TWReportRunner runner);

class TWPrintDialog : public TWForm {
    Q_OBJECT
    Q_PROPERTY(QString cReportForm MEMBER m_cReportForm)
    Q_PROPERTY(bool lLabels MEMBER m_lLabels)
    Q_PROPERTY(bool lExitOnPrint MEMBER m_lExitOnPrint)

public:
    explicit TWPrintDialog(QWidget* parent = nullptr);

    Q_INVOKABLE virtual void PrintReport(bool tlPreview);
    Q_INVOKABLE virtual void PrepareCursors() {}
    Q_INVOKABLE virtual bool DoReport(bool tlPreview);
    // The definition file: cReportForm, else the dialog's own name, with the
    // extension of a report or a label definition.
    QString definitionFile() const;

    QString m_cReportForm;
    bool m_lLabels = false;
    bool m_lExitOnPrint = true;

    TWCommandButton* cmdPrint;
    TWCommandButton* cmdPreview;
    TWCommandButton* cmdCancel;
};
