#pragma once
// TWRXTabFieldProperties (class library TWRXTab): the modal dialog in which
// the user sets how one field of a cross-tab report is shown: heading,
// width, alignment, font, colour, number format and the summary of its
// role (the total type of a data field, the subtotal switch of a row field,
// the date grouping of the column field). It works on an edit copy of the
// field; OK writes the copy back, Cancel and Escape leave the field as it
// was. The buttons, the colour button and the font picker are twcommon's.

#include "twcommon/twcontainers.h"
#include "twcommon/twctrls.h"
#include "twcommon/twform.h"
#include "twcommon/twlists.h"
#include "twcommon/twspinner.h"

class TWColorButton;
class TWSelectFont;
class TWRField;

class TWRXTabFieldProperties : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(xb::Value oStdField MEMBER m_oStdField)
    Q_PROPERTY(xb::Value oPickedField MEMBER m_oPickedField)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER m_oFieldsCollection)
    Q_PROPERTY(xb::Value oAllFieldsCollection MEMBER m_oAllFieldsCollection)
    Q_PROPERTY(QString cFieldType MEMBER m_cFieldType)
    Q_PROPERTY(QString cFieldCaption MEMBER m_cFieldCaption)
    Q_PROPERTY(QString cOldFieldCaption MEMBER m_cOldFieldCaption)
    Q_PROPERTY(int nDecimals MEMBER m_nDecimals)
    Q_PROPERTY(int nOriginalDecimals MEMBER m_nOriginalDecimals)
    Q_PROPERTY(bool lUseCommas MEMBER m_lUseCommas)
    Q_PROPERTY(bool lCurrentUseCommasValue MEMBER m_lCurrentUseCommasValue)
    Q_PROPERTY(bool lBlankZero MEMBER m_lBlankZero)
    Q_PROPERTY(bool lDollar MEMBER m_lDollar)
    Q_PROPERTY(bool lDateOnly MEMBER m_lDateOnly)

public:
    explicit TWRXTabFieldProperties(QWidget* parent = nullptr);

    Q_INVOKABLE void SetStdProperties();
    Q_INVOKABLE void SaveStdProperties();
    Q_INVOKABLE void Finish() { SaveStdProperties(); }
    void Load() override;
    // Creation arguments: the report's fields, the dictionary's fields, the
    // field, its heading and its role's resource id (STR_ROW, STR_COLUMN,
    // STR_DATA).
    bool Init() override;
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;
    void ReleaseMembers() override;
    // The visibility and enabled rules of the current choices.
    Q_INVOKABLE void RefreshControls();

    // Opens the dialog for a field and waits; true after OK.
    static bool Edit(const xb::Value& toFieldsCollection, const xb::Value& toAllFieldsCollection,
                     const xb::Value& toField, const QString& tcCaption, const QString& tcType);

    xb::Value m_oStdField = xb::Value::null();
    xb::Value m_oPickedField = xb::Value::null();
    xb::Value m_oFieldsCollection = xb::Value::null();
    xb::Value m_oAllFieldsCollection = xb::Value::null();
    QString m_cFieldType, m_cFieldCaption, m_cOldFieldCaption;
    int m_nDecimals = 0, m_nOriginalDecimals = 0;
    bool m_lUseCommas = false, m_lCurrentUseCommasValue = false;
    bool m_lBlankZero = false, m_lDollar = false, m_lDateOnly = false;
    bool m_lOK = false;

    TWPageFrame* pgfProps;
    TWPage* pageDisplay;
    TWPage* pageFormat;
    TWLabel* lblCaption;
    TWTextBox* txtCaption;
    TWLabel* lblWidth;
    TWSpinner* spnWidth;
    TWCheckBox* chkAutoFit;
    TWLabel* lblTotalType;
    TWComboBox* cboTotalType;
    TWLabel* lblDateType;
    TWComboBox* cboDateType;
    TWCheckBox* chkSubtotal;
    TWLabel* lblDecimals;
    TWSpinner* spnDecimals;
    TWCheckBox* chkUseCommas;
    TWCheckBox* chkFormatDollarSign;
    TWCheckBox* chkDateOnly;
    TWCheckBox* chkBlankZero;
    TWColorButton* cmdForecolor;
    TWLabel* lblAlign;
    TWOptionGroup* optAlign;
    TWSelectFont* cntFont;
    TWCommandButton* cmdOK;
    TWCommandButton* cmdCancel;
    TWCommandButton* cmdHelp;

private:
    TWRField* edited() const;
    TWRField* picked() const;
    int role() const;
    bool numeric() const;
    bool counted() const;
    void showFont();
    void buildDisplayPage();
    void buildFormatPage();
    bool m_filling = false;
};
