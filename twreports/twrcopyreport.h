#pragma once
// TWRCopyReport (class library TWReports): the Copy Report dialog. The
// main reports window sets oWizardObject, HelpContextID, cRepType,
// cGroupName (preselected) and aGroups, and shows it modally. OK, enabled
// while the name and the group are both given, sets lOK and hides the
// dialog for the caller to read the trimmed name, group and comments;
// Cancel releases it. The name must be one no report has, the copied one
// included.

#include "twreports/twrreportname.h"

#include "twcommon/twbutton.h"
#include "twcommon/tweditbox.h"
#include "twcommon/twform.h"

#include "platform/runtime/array.h"

class TWRCopyReport : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cReportName MEMBER m_cReportName)
    Q_PROPERTY(QString cGroupName MEMBER m_cGroupName)
    Q_PROPERTY(QString cRepType MEMBER m_cRepType)
    Q_PROPERTY(QString cComments MEMBER m_cComments)
    Q_PROPERTY(bool lOK MEMBER m_lOK)
    Q_PROPERTY(xb::Value oWizardObject MEMBER m_oWizardObject)
    Q_PROPERTY(xb::ArrayPtr aGroups MEMBER m_aGroups)
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)
    Q_PROPERTY(int HelpContextID MEMBER m_nHelpContextID)

public:
    explicit TWRCopyReport(QWidget* parent = nullptr);

    // The controls show the dialog's values; OK follows them.
    void RefreshForm() override;
    void Show(int tnStyle = 1) override;

    QString m_cReportName;
    QString m_cGroupName;
    QString m_cRepType;
    QString m_cComments;
    bool m_lOK = false;
    xb::Value m_oWizardObject = xb::Value::null();
    xb::ArrayPtr m_aGroups = xb::Array::make(1);
    QString m_cCaption;
    int m_nHelpContextID = 0;

    TWReportName* oReportName;
    TWLabel* lblComments;
    TWEditBox* edtComments;
    TWOKButton* cmdOK;
    TWCancelButton* cmdCancel;
    TWHelpButton* cmdHelp;

private:
    void updateOK();
};
