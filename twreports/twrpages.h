#pragma once
// TWRPages (class library TWReports): the start and end page controls, the
// report-options page of layout-file and Crystal Reports reports and a part
// of the quick report's options page. The spinners are the form's nStartPage
// and nEndPage (1 to 9999); the form's steps are refreshed when a spinner
// loses the focus, not on every change. An end page below the start page is
// taken as entered.

#include "twcommon/twwizard.h"

// TWRPortraitVLandscape (class library TWReports): the page orientation,
// Automatic, Portrait or Landscape, as the form's nOrientation 0, 1 or 2
// (automatic turns the page when the report is too wide for portrait).
class TWRPortraitVLandscape : public TWWizardContainer {
    Q_OBJECT
public:
    explicit TWRPortraitVLandscape(QWidget* parent = nullptr);
    // Shows the form's orientation.
    Q_INVOKABLE void Refresh();

    TWWizardLabel* lblOrientation;
    TWWizardOptionGroup* optLandscape;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_filling = false;
};

// A page spinner: the digits typed into it change its value step by step,
// and the steps are refreshed once, when it loses the focus with a page
// within its limits (a page outside them keeps the focus and never reaches
// the form).
class TWRPageSpinner : public TWWizardSpinner {
    Q_OBJECT
public:
    explicit TWRPageSpinner(QWidget* parent = nullptr);
    void ProgrammaticChange() override;
    void InteractiveChange() override;

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool m_typed = false;
};

class TWRPages : public TWWizardContainer {
    Q_OBJECT

public:
    explicit TWRPages(QWidget* parent = nullptr);
    // Shows the form's start and end page.
    Q_INVOKABLE void Refresh();

    TWWizardLabel* lblStartPage;
    TWRPageSpinner* spnStartPage;
    TWWizardLabel* lblEndPage;
    TWRPageSpinner* spnEndPage;
};
