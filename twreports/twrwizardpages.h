#pragma once
// The small pages the new-report wizards place on their steps (class
// library TWReports): the report information page (data group, name,
// group, comments) with its name box and group combo, and the report
// options block. Each is bound to properties of the wizard that
// holds it and keeps no state of its own.

#include "twcommon/twwizard.h"

class TWRWizardNew;
class TWRPortraitVLandscape;
class TWSpinner;

// The report name box: typed characters that cannot stand in a report name
// are refused (a set of characters, not an expression), and so are pasted
// or dropped ones; leaving the box checks the whole name and refuses a name
// another report has. It works on its form's cReportName (twrreportname.h).
class TWRReportNameTextBox : public TWWizardTextBox {
    Q_OBJECT
    Q_PROPERTY(bool lAudibleAlert MEMBER m_lAudibleAlert)
public:
    explicit TWRReportNameTextBox(QWidget* parent = nullptr);
    // The characters refused anywhere in a name.
    static const QString kRefused;
    Q_INVOKABLE static bool ValidChar(const QString& tcKey);
    xb::Value Validation() override;
    // Whether the current name may be kept, with the message shown when not.
    bool acceptName();
    bool m_lAudibleAlert = true;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void edited(const QString& text);
    // The name refused a moment ago: leaving the box for OK checks it once.
    QString m_refusedNow;
};

// The report group combo: a typed path that is no group yet becomes the
// one extra entry; "/" cannot be typed.
class TWRGroupCombo : public TWWizardComboBox {
    Q_OBJECT
public:
    explicit TWRGroupCombo(QWidget* parent = nullptr);
    void Refresh() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void typed(const QString& text);
    int m_groups = 0;
};

class TWReportName;

class TWReportInformationPage : public TWContainer {
    Q_OBJECT
public:
    explicit TWReportInformationPage(QWidget* parent = nullptr);
    Q_INVOKABLE virtual void Refresh();

    TWLabel* lblGroups;
    TWWizardComboBox* cboDataGroups;
    TWReportName* oReportName;
    // The members of oReportName.
    TWLabel* lblDesc;
    TWRReportNameTextBox* txtDescName;
    TWLabel* lblReportGroups;
    TWRGroupCombo* cboGroups;
    TWLabel* lblComments;
    TWWizardEditBox* edtComments;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    TWRWizardNew* host() const;
    void dataGroupLeft();
    // One column for the page's labels and the name composite's, at the
    // font the page has now.
    void alignLabels();
};

// The common report options: orientation, left margin, header, footer and
// four report keywords.
class TWRReportOptions : public TWWizardContainer {
    Q_OBJECT
public:
    explicit TWRReportOptions(QWidget* parent = nullptr);
    Q_INVOKABLE virtual void Refresh();

    TWRPortraitVLandscape* cntOrientation;
    TWWizardSpinner* spnLeftMargin;
    TWWizardEditBox* edtHeader;
    TWWizardEditBox* edtFooter;
    TWWizardCheckBox* chkIncludeFilter;
    TWWizardCheckBox* chkShowTime;
    TWWizardCheckBox* chkShowUser;
    TWWizardCheckBox* chkDuplicates;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setKeyword(const QString& keyword, bool on);
    bool m_filling = false;
};

// True when a report keyword occurs in the keyword text (any case).
bool TWRHasKeyword(const QString& tcReportProp, const QString& tcKeyword);
// The keyword text with one keyword added (as a line of its own, after a
// carriage return unless the text is empty) or removed wherever it stands.
QString TWRWithKeyword(const QString& tcReportProp, const QString& tcKeyword, bool tlOn);
