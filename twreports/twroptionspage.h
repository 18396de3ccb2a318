#pragma once
// The report options pages (class library TWReports). They keep nothing of
// their own: every value is a property of the form that holds them.
// - TWRPortraitVLandscape: the page orientation, the form's nOrientation
//   (0 automatic, 1 portrait, 2 landscape).
// - TWRReportOptions: the orientation, the left margin (nMargin), header
//   and footer (cHeader, cFooter) and four report keywords kept one a line
//   in cReportProp. The margin, report time and report user follow the
//   form's layout: not for an advanced layout (lAdvance) or an external
//   report file (cRepType "E").
// - TWROptionsPage: that block, the report date (dReportDate; left empty
//   it becomes today) and "Use same options next time report is run"
//   (lStoreLastOptions, only while the report engine may write the reports
//   table).
// - TWRQuickReportOptionsPage: the quick report's options: the above, the
//   page range and "Summary report" (lSummary, only for a report with
//   grouped fields; a change clears the form's data environment).

#include "twcommon/twwizard.h"

class TWRPages;
class TWRPageSpinner;

class TWRPortraitVLandscape : public TWWizardContainer {
    Q_OBJECT
public:
    explicit TWRPortraitVLandscape(QWidget* parent = nullptr);
    Q_INVOKABLE void Refresh();

    TWWizardLabel* lblOrientation;
    TWWizardOptionGroup* optLandscape;

private:
    void choose(int button);
};

// A check box that stands for one keyword of the form's cReportProp: on
// appends the keyword on a line of its own, off takes every occurrence out.
class TWRKeywordCheckBox : public TWWizardCheckBox {
    Q_OBJECT
public:
    explicit TWRKeywordCheckBox(QWidget* parent = nullptr);
    Q_INVOKABLE void Refresh();
    void InteractiveChange() override;
    void ProgrammaticChange() override;

    QString m_keyword;
    // Only for a report whose layout this program makes.
    bool m_followsLayout = false;

private:
    void apply();
};

class TWRReportOptions : public TWWizardContainer {
    Q_OBJECT
public:
    explicit TWRReportOptions(QWidget* parent = nullptr);
    Q_INVOKABLE void Refresh();

    TWRPortraitVLandscape* cntOrientation;
    TWWizardLabel* lblLeftMargin;
    TWRPageSpinner* spnLeftMargin;
    TWWizardLabel* lblHeader;
    TWWizardEditBox* edtHeader;
    TWWizardLabel* lblFooter;
    TWWizardEditBox* edtFooter;
    TWRKeywordCheckBox* chkIncludeFilter;
    TWRKeywordCheckBox* chkShowTime;
    TWRKeywordCheckBox* chkShowUser;
    TWRKeywordCheckBox* chkDuplicates;
};

// The report date: left empty, it is today.
class TWRReportDateBox : public TWWizardTextBox {
    Q_OBJECT
public:
    explicit TWRReportDateBox(QWidget* parent = nullptr);
    xb::Value validationHook() override;
};

class TWROptionsPage : public TWWizardContainer {
    Q_OBJECT
public:
    explicit TWROptionsPage(QWidget* parent = nullptr);
    Q_INVOKABLE void Refresh();

    TWRReportOptions* oReportOptions;
    TWWizardCheckBox* chkLastOptions;
    TWWizardLabel* lblReportDate;
    TWRReportDateBox* txtReportDate;

protected:
    // The grid the page's own controls sit in, for the pages built on it.
    class QGridLayout* m_grid;
};

// "Summary report": a change by the user first makes the data set stale.
class TWRSummaryCheckBox : public TWWizardCheckBox {
    Q_OBJECT
public:
    explicit TWRSummaryCheckBox(QWidget* parent = nullptr);
    void InteractiveChange() override;
};

class TWRQuickReportOptionsPage : public TWROptionsPage {
    Q_OBJECT
public:
    explicit TWRQuickReportOptionsPage(QWidget* parent = nullptr);
    Q_INVOKABLE void Refresh();

    TWRPages* oPages;
    TWRSummaryCheckBox* chkSummary;
};
