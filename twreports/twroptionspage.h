#pragma once
// The report options pages (class library TWReports). They keep nothing of
// their own: every value is a property of the form that holds them.
// - TWROptionsPage: the common report options block (TWRReportOptions), the report date (dReportDate; left empty
//   it becomes today) and "Use same options next time report is run"
//   (lStoreLastOptions, only while the report engine may write the reports
//   table).
// - TWRQuickReportOptionsPage: the quick report's options: the above, the
//   page range and "Summary report" (lSummary, only for a report with
//   grouped fields; a change clears the form's data environment).

#include "twcommon/twwizard.h"

class TWRPages;
class TWRReportOptions;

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
