#include "twreports/twroptionspage.h"

#include "twreports/twrcontrols.h"
#include "twreports/twrpages.h"

#include "twcommon/twform.h"

#include "platform/runtime/object.h"

#include <QAbstractButton>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>

using xb::Value;

XB_REGISTER_CLASS(TWRPortraitVLandscape, "TWReports");
XB_REGISTER_CLASS(TWRReportOptions, "TWReports");
XB_REGISTER_CLASS(TWROptionsPage, "TWReports");
XB_REGISTER_CLASS(TWRQuickReportOptionsPage, "TWReports");

namespace {

Value formProperty(const QObject* control, const char16_t* name)
{
    QObject* form = TWFormOf(control);
    return form && xb::hasProperty(form, name) ? xb::getProperty(form, name) : Value::null();
}

bool engineSays(const QObject* control, const char16_t* name)
{
    const Value engine = formProperty(control, u"oReportEngine");
    if (!engine.isObject() || !engine.toObject() || !xb::hasProperty(engine.toObject(), name))
        return false;
    const Value v = xb::getProperty(engine.toObject(), name);
    return v.isLogical() && v.toBool();
}

// The margin, report time and report user: only for a report whose layout
// this program makes.
bool layoutIsOurs(const QObject* control)
{
    const Value advance = formProperty(control, u"lAdvance");
    return !(advance.isLogical() && advance.toBool())
        && formProperty(control, u"cRepType").toString().trimmed().compare(u"E", Qt::CaseInsensitive) != 0;
}

TWWizardEditBox* textBox(QWidget* parent, const char* name, const char* source)
{
    auto* e = twreports::control<TWWizardEditBox>(parent, name);
    e->m_cControlSource = QLatin1String(source);
    e->m_lRefreshStepsOnChange = false;
    e->setTabChangesFocus(true);
    return e;
}

TWWizardLabel* labelFor(QWidget* parent, const char* name, const char* id, const char* english, QWidget* buddy)
{
    auto* l = twreports::control<TWWizardLabel>(parent, name, id, english);
    l->setBuddy(buddy);
    buddy->setAccessibleName(l->accessibleName());
    return l;
}

} // namespace

// --- orientation ---------------------------------------------------------------------------

TWRPortraitVLandscape::TWRPortraitVLandscape(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("TWRPortraitVLandscape"));
    lblOrientation = twreports::control<TWWizardLabel>(this, "lblOrientation", "LBL_CAP_ORIENTATION", "Orientation:");
    optLandscape = twreports::control<TWWizardOptionGroup>(this, "optLandscape");
    optLandscape->setAccessibleName(QStringLiteral("Orientation"));
    twreports::optionButtons(optLandscape, QBoxLayout::LeftToRight, {"Automatic", "Portrait", "Landscape"},
                             [this](int i) { choose(i); });
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(lblOrientation);
    v->addWidget(optLandscape);
}

void TWRPortraitVLandscape::choose(int button)
{
    QObject* form = TWFormOf(this);
    if (!form || !xb::hasProperty(form, u"nOrientation"))
        return;
    xb::setProperty(form, u"nOrientation", Value(double(button - 1)));
    xb::tryCallMethod(form, u"RefreshSteps", {});
}

void TWRPortraitVLandscape::Refresh()
{
    const int orientation = int(formProperty(this, u"nOrientation").toDouble());
    const int button = qBound(0, orientation, 2) + 1;
    if (optLandscape->controlValue().toInt() != button)
        optLandscape->setControlValue(Value(button));
    if (orientation != button - 1)
        choose(button);
}

// --- keyword boxes -------------------------------------------------------------------------

TWRKeywordCheckBox::TWRKeywordCheckBox(QWidget* parent) : TWWizardCheckBox(parent) {}

void TWRKeywordCheckBox::Refresh()
{
    if (m_followsLayout)
        setEnabled(layoutIsOurs(this));
    if (m_followsLayout && !isEnabled())
        return;
    const bool present = formProperty(this, u"cReportProp").toString().contains(m_keyword, Qt::CaseInsensitive);
    if (isChecked() != present)
        setControlValue(Value(present));
}

void TWRKeywordCheckBox::apply()
{
    QObject* form = TWFormOf(this);
    if (!form || !xb::hasProperty(form, u"cReportProp"))
        return;
    QString prop = xb::getProperty(form, u"cReportProp").toString();
    const bool present = prop.contains(m_keyword, Qt::CaseInsensitive);
    if (isChecked() == present)
        return;
    if (isChecked()) {
        prop += prop.isEmpty() ? m_keyword : u'\r' + m_keyword;
    } else {
        // Found without regard to case, so taken out the same way: a
        // keyword typed in small letters would otherwise turn its box on
        // again at the next refresh.
        prop.remove(u'\r' + m_keyword, Qt::CaseInsensitive);
        prop.remove(m_keyword, Qt::CaseInsensitive);
    }
    xb::setProperty(form, u"cReportProp", Value(prop));
}

void TWRKeywordCheckBox::InteractiveChange()
{
    apply();
    TWWizardCheckBox::InteractiveChange();
}

void TWRKeywordCheckBox::ProgrammaticChange()
{
    apply();
    TWWizardCheckBox::ProgrammaticChange();
}

// --- the options block ---------------------------------------------------------------------

TWRReportOptions::TWRReportOptions(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("TWRReportOptions"));
    cntOrientation = new TWRPortraitVLandscape(this);
    cntOrientation->setObjectName(QStringLiteral("cntOrientation"));
    spnLeftMargin = twreports::control<TWRPageSpinner>(this, "spnLeftMargin");
    spnLeftMargin->m_cControlSource = QStringLiteral("thisform.nMargin");
    spnLeftMargin->nLowValue_assign(0);
    spnLeftMargin->nHighValue_assign(99);
    spnLeftMargin->setDecimals(0);
    lblLeftMargin = labelFor(this, "lblLeftMargin", "LBL_CAP_LEFT_MARGIN", "Left Margin", spnLeftMargin);
    edtHeader = textBox(this, "edtHeader", "thisform.cHeader");
    lblHeader = labelFor(this, "lblHeader", "LBL_CAP_HEADER", "Header", edtHeader);
    edtFooter = textBox(this, "edtFooter", "thisform.cFooter");
    lblFooter = labelFor(this, "lblFooter", "LBL_CAP_FOOTER", "Footer", edtFooter);

    auto keyword = [this](const char* name, const char* id, const char* english, const char* word, bool layout) {
        auto* c = twreports::control<TWRKeywordCheckBox>(this, name, id, english);
        c->m_keyword = QLatin1String(word);
        c->m_followsLayout = layout;
        return c;
    };
    chkIncludeFilter = keyword("chkIncludeFilter", "CHK_CAP_INCLUDE_FILTER", "Include \\<filter in report header",
                               "SHOWFILTER", false);
    chkShowTime = keyword("chkShowTime", "CHK_CAP_SHOW_TIME", "Show report \\<time", "SHOWTIME", true);
    chkShowUser = keyword("chkShowUser", "CHK_CAP_SHOW_USER", "Show report \\<user", "SHOWUSER", true);
    chkDuplicates = keyword("chkDuplicates", "CHK_CAP_INCLUDE_DUPES", "Include d\\<uplicate records", "ALLOWDUPE",
                            false);

    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(cntOrientation, 0, 0, 1, 2);
    g->addWidget(lblLeftMargin, 0, 2, Qt::AlignBottom);
    g->addWidget(spnLeftMargin, 0, 3, Qt::AlignBottom | Qt::AlignLeft);
    g->addWidget(lblHeader, 1, 0, Qt::AlignTop);
    g->addWidget(edtHeader, 1, 1, 1, 3);
    g->addWidget(lblFooter, 2, 0, Qt::AlignTop);
    g->addWidget(edtFooter, 2, 1, 1, 3);
    g->addWidget(chkIncludeFilter, 3, 0, 1, 2);
    g->addWidget(chkShowTime, 3, 2, 1, 2);
    g->addWidget(chkDuplicates, 4, 0, 1, 2);
    g->addWidget(chkShowUser, 4, 2, 1, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    for (TWWizardEditBox* e : {edtHeader, edtFooter}) {
        e->setMinimumHeight(e->fontMetrics().lineSpacing() * 2 + 8);
        e->setMaximumHeight(e->fontMetrics().lineSpacing() * 4 + 8);
    }
    setTabOrder(cntOrientation->optLandscape, spnLeftMargin);
    setTabOrder(spnLeftMargin, edtHeader);
    setTabOrder(edtHeader, edtFooter);
    setTabOrder(edtFooter, chkIncludeFilter);
    setTabOrder(chkIncludeFilter, chkShowTime);
    setTabOrder(chkShowTime, chkDuplicates);
    setTabOrder(chkDuplicates, chkShowUser);
}

void TWRReportOptions::Refresh()
{
    lower();
    const bool ours = layoutIsOurs(this);
    spnLeftMargin->setEnabled(ours);
    lblLeftMargin->setEnabled(ours);
    twreports::showControlSource(spnLeftMargin);
    twreports::showControlSource(edtHeader);
    twreports::showControlSource(edtFooter);
}

// --- the options page ----------------------------------------------------------------------

TWRReportDateBox::TWRReportDateBox(QWidget* parent) : TWWizardTextBox(parent)
{
    m_lRefreshStepsOnChange = false;
}

Value TWRReportDateBox::validationHook()
{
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
    m_grid->addLayout(date, 1, 0, 1, 2);
    m_grid->addWidget(chkLastOptions, 2, 0, 1, 2);
    m_grid->setColumnStretch(2, 1);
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
    setTabOrder(chkLastOptions, oPages->spnStartPage);
    setTabOrder(oPages->spnEndPage, chkSummary);
}

void TWRQuickReportOptionsPage::Refresh()
{
    TWROptionsPage::Refresh();
    chkSummary->setEnabled(engineSays(this, u"lHaveGroupedFields"));
    twreports::showControlSource(chkSummary);
}
