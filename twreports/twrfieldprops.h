#pragma once
// TWFieldProperties (class library TWReports): the modal dialog in which
// the user sets how one column of a quick report prints: heading, width,
// auto-fit, overflow, alignment, number format, summary, colour, font and
// grouping. It edits a working copy and writes it back on OK; only the
// "Group on this field" switch changes the column at once (so the grouping
// list can show it), and Cancel, Escape or the close box put that back.

#include "twcommon/twcontainers.h"
#include "twcommon/twctrls.h"
#include "twcommon/twform.h"
#include "twcommon/twlists.h"
#include "twcommon/twspinner.h"

#include "twreports/twrfieldformat.h"

#include "platform/runtime/array.h"

class TWColorButton;
class TWSelectFont;
class TWRField;

class TWFieldProperties : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(xb::Value oStdField MEMBER m_oStdField)
    Q_PROPERTY(xb::Value oPickedField MEMBER m_oPickedField)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER m_oFieldsCollection)
    Q_PROPERTY(xb::Value oAllFieldsCollection MEMBER m_oAllFieldsCollection)
    Q_PROPERTY(int nGroup MEMBER m_nGroup)
    Q_PROPERTY(bool lOK MEMBER m_lOK)

public:
    explicit TWFieldProperties(QWidget* parent = nullptr);

    Q_INVOKABLE void SetStdProperties();
    Q_INVOKABLE void SaveStdProperties();
    Q_INVOKABLE void FillGroupListBox();
    Q_INVOKABLE void Finish() { SaveStdProperties(); }
    Q_INVOKABLE void CancelProperties();
    void Load() override;
    // Creation arguments: the report's columns, the dictionary's fields,
    // the column and the caption for the title.
    bool Init() override;
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;
    void ReleaseMembers() override;
    Q_INVOKABLE void RefreshControls();

    TWRField* edited() const;
    TWRField* picked() const;
    // The group switch, as a click on it does.
    void setGrouped(bool on);

    xb::Value m_oStdField = xb::Value::null();
    xb::Value m_oPickedField = xb::Value::null();
    xb::Value m_oFieldsCollection = xb::Value::null();
    xb::Value m_oAllFieldsCollection = xb::Value::null();
    int m_nGroup = 0;
    bool m_lOK = false;
    TWRFieldFormat m_format;

    TWPageFrame* pgfProps;
    TWPage* pageDisplay;
    TWPage* pageFormat;
    TWPage* pageGrouping;
    TWTextBox* txtCaption;
    TWSpinner* spnWidth;
    TWCheckBox* chkAutoFit;
    TWCheckBox* chkSuppress;
    TWCheckBox* chkBookmark;
    TWLabel* lblDataTrimming;
    TWComboBox* cboDataTrimming;
    TWOptionGroup* optAlign;
    TWLabel* lblDecimals;
    TWSpinner* spnDecimals;
    TWColorButton* cmdForecolor;
    TWCheckBox* chkFormatDollarSign;
    TWCheckBox* chkDateOnly;
    TWSelectFont* cntFont;
    TWCheckBox* chkBlankZero;
    TWCheckBox* chkUseCommas;
    TWLabel* lblTotalType;
    TWComboBox* cboTotalType;
    TWCheckBox* chkGroup;
    TWListBox* lstGroups;
    TWCheckBox* chkShowCount;
    TWCheckBox* chkNewPage;
    TWCheckBox* chkIncludeAll;
    TWCommandButton* cmdOK;
    TWCommandButton* cmdCancel;
    TWCommandButton* cmdHelp;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildDisplayPage();
    void buildFormatPage();
    void buildGroupingPage();
    void showFont();
    bool m_filling = false;
};
