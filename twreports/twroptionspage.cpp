/*
 * Builds the page of options for running a report and the quick report's extension of it. The
 * constructors create the controls, lay them out in one shared grid and name the form property
 * each bound control shows. Refresh then asks the form's report engine whether a check box may be
 * used and redisplays the bound values. The quick report page relies on the base constructor
 * having made the grid, and its Refresh runs the base one first.
 */
#include "twreports/twroptionspage.h"

#include "twreports/twrcontrols.h"
#include "twreports/twrpages.h"
#include "twreports/twrwizardpages.h"

#include "twcommon/twform.h"

#include "platform/runtime/object.h"

#include <QAbstractButton>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>

using xb::Value;

XB_REGISTER_CLASS(TWROptionsPage, "TWReports");
XB_REGISTER_CLASS(TWRQuickReportOptionsPage, "TWReports");

namespace {

// Null stands both for a control without a form and for a form without the property, so callers
// must test the result's type.
Value formProperty(const QObject* control, const char16_t* name)
{
    QObject* form = TWFormOf(control);
    return form && xb::hasProperty(form, name) ? xb::getProperty(form, name) : Value::null();
}

// A missing form, engine or property, or a value that is not logical, counts as false, so the
// dependent check box is disabled.
bool engineSays(const QObject* control, const char16_t* name)
{
    const Value engine = formProperty(control, u"oReportEngine");
    if (!engine.isObject() || !engine.toObject() || !xb::hasProperty(engine.toObject(), name))
        return false;
    const Value v = xb::getProperty(engine.toObject(), name);
    return v.isLogical() && v.toBool();
}

TWWizardLabel* labelFor(QWidget* parent, const char* name, const char* id, const char* english, QWidget* buddy)
{
    auto* l = twreports::control<TWWizardLabel>(parent, name, id, english);
    l->setBuddy(buddy);
    buddy->setAccessibleName(l->accessibleName());
    return l;
}

} // namespace

// --- the options page ----------------------------------------------------------------------

TWRReportDateBox::TWRReportDateBox(QWidget* parent) : TWWizardTextBox(parent)
{
    m_lRefreshStepsOnChange = false;
}

Value TWRReportDateBox::validationHook()
{
    // An empty or invalid date is replaced by today's, which is why validation can return true in
    // every case.
    if (!controlValue().toDate().isValid())
        setControlValue(Value(QDate::currentDate()));
    return Value(true);
}

TWROptionsPage::TWROptionsPage(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("TWROptionsPage"));
    oReportOptions = new TWRReportOptions(this);
    oReportOptions->setObjectName(QStringLiteral("oReportOptions"));
    txtReportDate = twreports::control<TWRReportDateBox>(this, "txtReportDate");
    txtReportDate->m_cControlSource = QStringLiteral("thisform.dReportDate");
    // The sample has eleven characters, one digit more than a date with a four-digit year, and 16
    // pixels are added for the margins.
    txtReportDate->setMaximumWidth(txtReportDate->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 16);
    lblReportDate = labelFor(this, "lblReportDate", "LBL_CAP_REPORT_DATE", "Report date", txtReportDate);
    chkLastOptions = twreports::control<TWWizardCheckBox>(this, "chkLastOptions", "CHK_CAP_SAME_OPTIONS",
                                                          "Use same options next time report is run");
    chkLastOptions->m_cControlSource = QStringLiteral("thisform.lStoreLastOptions");

    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->addWidget(oReportOptions, 0, 0, 1, 3);
    auto* date = new QHBoxLayout;
    date->addWidget(lblReportDate);
    date->addWidget(txtReportDate);
    date->addStretch(1);
    // Spanning only columns 0 and 1 here and in row 2 leaves column 2 free, where the quick report
    // page puts its page controls.
    m_grid->addLayout(date, 1, 0, 1, 2);
    m_grid->addWidget(chkLastOptions, 2, 0, 1, 2);
    m_grid->setColumnStretch(2, 1);
    // Row 10 lies below the rows in use, 0 to 3, and takes the spare height, keeping the controls
    // at the top.
    m_grid->setRowStretch(10, 1);
}

void TWROptionsPage::Refresh()
{
    chkLastOptions->setEnabled(engineSays(this, u"lReportsTableWritable"));
    twreports::showControlSource(chkLastOptions);
    twreports::showControlSource(txtReportDate);
}

// --- the quick report's options ------------------------------------------------------------

TWRSummaryCheckBox::TWRSummaryCheckBox(QWidget* parent) : TWWizardCheckBox(parent) {}

void TWRSummaryCheckBox::InteractiveChange()
{
    // The form's method is called before the inherited handling of the change; without a form only
    // the latter runs.
    if (QObject* form = TWFormOf(this))
        xb::tryCallMethod(form, u"ClearDataEnvironment", {});
    TWWizardCheckBox::InteractiveChange();
}

TWRQuickReportOptionsPage::TWRQuickReportOptionsPage(QWidget* parent) : TWROptionsPage(parent)
{
    setObjectName(QStringLiteral("TWRQuickReportOptionsPage"));
    oPages = new TWRPages(this);
    oPages->setObjectName(QStringLiteral("oPages"));
    chkSummary = twreports::control<TWRSummaryCheckBox>(this, "chkSummary", "CHK_CAP_SUMMARY", "Su\\<mmary report");
    chkSummary->m_cControlSource = QStringLiteral("thisform.lSummary");
    m_grid->addWidget(oPages, 1, 2, 2, 1, Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(chkSummary, 3, 0, 1, 2);
    // These two links put the page controls between the check boxes in the tab order.
    setTabOrder(chkLastOptions, oPages->spnStartPage);
    setTabOrder(oPages->spnEndPage, chkSummary);
}

void TWRQuickReportOptionsPage::Refresh()
{
    TWROptionsPage::Refresh();
    chkSummary->setEnabled(engineSays(this, u"lHaveGroupedFields"));
    twreports::showControlSource(chkSummary);
}
