#pragma once
// Two small modal dialogs of the main reports window (class library
// TWReports): TWRShowSQL shows a report's SELECT, for reading (the keys
// that would change the text never reach it) or, in edit mode, for
// editing and handing back to the form that asked; TWRWizardTypes lets the
// user choose the type of a new report from the report-type rows of the
// wizards table, with each type's description.

#include "twcommon/twform.h"

#include "platform/runtime/array.h"

#include <QPointer>

class TWComboBox;
class TWEditBox;
class TWLabel;
class TWCommandButton;
class QHBoxLayout;

class TWRShowSQL : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cSQLSelect MEMBER m_cSQLSelect)
    Q_PROPERTY(bool lEditMode MEMBER m_lEditMode)
    Q_PROPERTY(xb::Value oWizardForm MEMBER m_oWizardForm)

public:
    explicit TWRShowSQL(QWidget* parent = nullptr);

    // Takes the mode and the text, then shows the dialog modally.
    void Show(int tnStyle = 1) override;
    // The keys of read-only mode: reading, scrolling, selecting and copying.
    static bool ReadOnlyKey(int tnKeyCode);
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;

    QString m_cSQLSelect;
    bool m_lEditMode = false;
    xb::Value m_oWizardForm = xb::Value::null();

    TWEditBox* edtSQLSelect;
    TWCommandButton* cmdOK;
    TWCommandButton* cmdCancel;

private:
    void accept();
};

class TWRWizardTypes : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(bool lOK MEMBER m_lOK)
    Q_PROPERTY(QString cRepType MEMBER m_cRepType)
    Q_PROPERTY(xb::ArrayPtr aWizards MEMBER m_aWizards)

public:
    explicit TWRWizardTypes(QWidget* parent = nullptr);

    bool Init() override;
    // Fills the type list from aWizards, the first type chosen, then shows
    // the dialog modally.
    void Show(int tnStyle = 1) override;

    bool m_lOK = false;
    QString m_cRepType;
    xb::ArrayPtr m_aWizards;

    TWLabel* lblReportType;
    TWComboBox* cboWizardTypes;
    TWLabel* lblComments;
    TWEditBox* edtDescription;
    TWCommandButton* cmdOK;
    TWCommandButton* cmdCancel;
    TWCommandButton* cmdHelp;

private:
    void chosen(int index);
};
