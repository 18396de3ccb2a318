#pragma once
// A report's name and its place in the report tree (class library
// TWReports): the rule a whole report name must pass, the composite of the
// name box and the group combo that the new-report wizards' information
// page and the Copy Report dialog share, and that dialog.
//
// The composite and its two controls work on properties of the form that
// holds them (the host), by name: cReportName, cGroupName, aGroups,
// cCaption and oWizardObject (the main reports window, whose oReportEngine
// checks names); a wizard host refreshes its steps, a dialog its controls.

#include "twreports/twrnamerule.h"
#include "twreports/twrwizardpages.h"

#include "twcommon/twform.h"

#include "platform/runtime/array.h"

class TWReportEngine;
class TWEditBox;
class TWLabel;
class TWCommandButton;

// The report engine that checks the names of the host's reports: the
// host's own when it has one, else its main window's (oWizardObject).
TWReportEngine* TWRHostReportEngine(const QObject* host);

// The name box with its label and the group combo with its label.
class TWReportName : public TWWizardContainer {
    Q_OBJECT
public:
    explicit TWReportName(QWidget* parent = nullptr);
    Q_INVOKABLE virtual void Refresh();
    // The labels' column is this wide, so that a page around the composite
    // lines its own labels up with it.
    void setLabelWidth(int width);
    int labelWidth() const;

    TWLabel* lblDesc;
    TWRReportNameTextBox* txtDescName;
    TWLabel* lblGroups;
    TWRGroupCombo* cboGroups;

protected:
    void showEvent(QShowEvent* e) override;
};

// The Copy Report dialog: a name no report has yet, a group (an existing
// one or a new path), comments. OK hides the dialog for the caller to read
// the values; Cancel releases it.
class TWRCopyReport : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cReportName MEMBER m_cReportName)
    Q_PROPERTY(QString cGroupName MEMBER m_cGroupName)
    Q_PROPERTY(QString cRepType MEMBER m_cRepType)
    Q_PROPERTY(QString cComments MEMBER m_cComments)
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)
    Q_PROPERTY(bool lOK MEMBER m_lOK)
    Q_PROPERTY(xb::Value oWizardObject MEMBER m_oWizardObject)
    Q_PROPERTY(xb::ArrayPtr aGroups MEMBER m_aGroups)

public:
    explicit TWRCopyReport(QWidget* parent = nullptr);
    bool Init() override;
    void Show(int tnStyle = 1) override;
    void RefreshForm() override;

    QString m_cReportName;
    QString m_cGroupName;
    QString m_cRepType;
    QString m_cComments;
    QString m_cCaption;
    bool m_lOK = false;
    xb::Value m_oWizardObject = xb::Value::null();
    xb::ArrayPtr m_aGroups;

    TWReportName* oReportName;
    TWLabel* lblComments;
    TWEditBox* edtComments;
    TWCommandButton* cmdOK;
    TWCommandButton* cmdCancel;
    TWCommandButton* cmdHelp;

private:
    void accept();
};
