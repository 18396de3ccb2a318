#pragma once
// TWRWizardExternalReport (class library TWReports): the two-step wizard in
// which a user registers a report whose layout was made outside the
// wizards: a report definition file, run as it stands or with a data set
// of the dictionary fields it uses, or turned into a quick report whose
// advanced layout is a copy of it. A layout file of another report program
// (".rpt"), which cannot run here, is refused when chosen.

#include "twreports/twrwizardnew.h"

#include "twcommon/twcctrls.h"

class TWReportInformationPage;
class TWRWizardExternalReport;

// The file picker of the wizard: its validation is the wizard's.
class TWRReportFilePicker : public TWFile {
    Q_OBJECT
public:
    explicit TWRReportFilePicker(TWRWizardExternalReport* wizard, QWidget* parent);
    xb::Value Validation() override;

private:
    TWRWizardExternalReport* m_wizard;
};

class TWRWizardExternalReport : public TWRWizardNew {
    Q_OBJECT
    Q_PROPERTY(xb::Value oReport MEMBER m_oReport)
    Q_PROPERTY(QString cSQLSelect MEMBER m_cSQLSelect)
    Q_PROPERTY(bool lCreateCursor MEMBER m_lCreateCursor)
    Q_PROPERTY(bool lUseQuickWiz MEMBER m_lUseQuickWiz)

public:
    explicit TWRWizardExternalReport(QWidget* parent = nullptr);

    void SetupSteps() override;
    bool StepDone(int tnStep) override;
    void StepSelected(int tnStep) override;
    void Show(int tnStyle = 1) override;
    void GetNewWizardProperties() override;
    void SetNewWizardProperties(const QString& tcMode, const xb::Value& toWizardForm) override;
    // An external report is made for every data group: the all-groups
    // entry when the database has groups, and never the data-group combo.
    void GetDataGroups() override;
    // The file picker's validation: the file exists and is a layout that
    // runs here; its fields are read. False with the message shown.
    Q_INVOKABLE bool ValidateReportFile();

    static const QString kNoCursor;

    TWReportInformationPage* oInformationPage;
    TWRReportFilePicker* oFile;
    TWWizardCheckBox* chkAllowFilter;
    TWWizardCheckBox* chkAllowSort;
    TWWizardCheckBox* chkCreateCursor;
    TWWizardCheckBox* chkCustomSQL;
    TWWizardCheckBox* chkQuickWiz;
    TWWizardEditBox* edtSQLSelect;

    xb::Value m_oReport = xb::Value::null();
    QString m_cSQLSelect;
    bool m_lCreateCursor = false;
    bool m_lUseQuickWiz = false;

private:
    void refreshOptions();
    QString m_remembered;
    bool m_fileIsLayout = false;
};
