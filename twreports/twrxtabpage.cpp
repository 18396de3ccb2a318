/*
 * Builds the options page for a cross-tab report and keeps its controls and the host form's
 * properties in step in both directions. A change in a control goes through a connected lambda to
 * set or setKeyword and on to the host, which is looked up at each access. Refresh goes the other
 * way and reads the host through get. The flag m_filling separates the two paths, so that filling
 * the controls does not write back to the host. The constructor only builds and connects, so
 * Refresh has to run before the page shows the host's values.
 */
#include "twreports/twrxtabpage.h"

#include "twreports/twrxtabcontrols.h"

#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/format.h"
#include "platform/lang/settings.h"
#include "platform/runtime/object.h"

#include <QGridLayout>
#include <QHBoxLayout>

using twrxtab::control;
using xb::Value;

XB_REGISTER_CLASS(TWRXTabReportOptionsPage, "TWRXTab");

namespace {


// Both page spinners take whole numbers from 1 to 99999, the same range the constructor's take
// lambda checks before it writes to the host.
TWSpinner* pages(QWidget* parent, const char* name, const char* id, const char* english)
{
    auto* s = control<TWSpinner>(parent, name, id, english);
    s->nLowValue_assign(1);
    s->nHighValue_assign(99999);
    s->setDecimals(0);
    return s;
}

} // namespace

TWRXTabReportOptionsPage::TWRXTabReportOptionsPage(QWidget* parent) : TWContainer(parent)
{
    setObjectName(QStringLiteral("TWRXTabReportOptionsPage"));
    lblOrientation = control<TWLabel>(this, "lblOrientation", "LBL_CAP_ORIENTATION", "Orientation:");
    optOrientation = control<TWOptionGroup>(this, "optOrientation", "LBL_CAP_ORIENTATION", "Orientation:");
    optOrientation->setButtonCount(3);
    auto* row = new QHBoxLayout(optOrientation);
    row->setContentsMargins(4, 2, 4, 2);
    const char* names[] = {"Automatic", "Portrait", "Landscape"};
    // Buttons are counted from 1, while names and nOrientation are counted from 0. Landscape is
    // button 3, names[2] and nOrientation 2; Refresh adds the 1 back.
    for (int i = 1; i <= 3; ++i) {
        auto* b = qobject_cast<QAbstractButton*>(optOrientation->Buttons(i).toObject());
        b->setText(QString::fromLatin1(names[i - 1]));
        b->setAccessibleName(b->text());
        row->addWidget(b);
        connect(b, &QAbstractButton::toggled, this, [this, i](bool on) {
            // Choosing another button also fires toggled for the one going off. Only the button
            // going on writes, so the host gets one value per change.
            if (on)
                set(u"nOrientation", Value(i - 1));
        });
    }
    lblMargin = control<TWLabel>(this, "lblMargin", "LBL_CAP_LEFT_MARGIN", "Left Margin");
    spnMargin = control<TWSpinner>(this, "spnMargin", "LBL_CAP_LEFT_MARGIN", "Left Margin");
    spnMargin->nLowValue_assign(0);
    spnMargin->nHighValue_assign(99);
    spnMargin->setDecimals(0);
    lblHeader = control<TWLabel>(this, "lblHeader", "LBL_CAP_HEADER", "Header");
    edtHeader = control<TWEditBox>(this, "edtHeader", "LBL_CAP_HEADER", "Header");
    lblFooter = control<TWLabel>(this, "lblFooter", "LBL_CAP_FOOTER", "Footer");
    edtFooter = control<TWEditBox>(this, "edtFooter", "LBL_CAP_FOOTER", "Footer");
    chkIncludeFilter = control<TWCheckBox>(this, "chkIncludeFilter", "CHK_CAP_INCLUDE_FILTER", "Include filter in report header");
    chkShowTime = control<TWCheckBox>(this, "chkShowTime", "CHK_CAP_SHOW_TIME", "Show report time");
    chkShowUser = control<TWCheckBox>(this, "chkShowUser", "CHK_CAP_SHOW_USER", "Show report user");
    chkIncludeDuplicates = control<TWCheckBox>(this, "chkIncludeDuplicates", "CHK_CAP_INCLUDE_DUPES", "Include duplicate records");
    chkSameOptions = control<TWCheckBox>(this, "chkSameOptions", "CHK_CAP_SAME_OPTIONS", "Use same options next time report is run");
    lblStartPage = control<TWLabel>(this, "lblStartPage", "LBL_CAP_START_PAGE", "Start Page");
    spnStartPage = pages(this, "spnStartPage", "LBL_CAP_START_PAGE", "Start Page");
    lblEndPage = control<TWLabel>(this, "lblEndPage", "LBL_CAP_END_PAGE", "End page");
    spnEndPage = pages(this, "spnEndPage", "LBL_CAP_END_PAGE", "End page");
    lblReportDate = control<TWLabel>(this, "lblReportDate", "LBL_CAP_REPORT_DATE", "Report date");
    txtReportDate = control<TWTextBox>(this, "txtReportDate", "LBL_CAP_REPORT_DATE", "Report date");
    for (auto [l, c] : {std::pair<QLabel*, QWidget*>{lblOrientation, optOrientation}, {lblMargin, spnMargin},
                        {lblHeader, edtHeader}, {lblFooter, edtFooter}, {lblStartPage, spnStartPage},
                        {lblEndPage, spnEndPage}, {lblReportDate, txtReportDate}})
        l->setBuddy(c);
    // Room for a few lines each; the page's spare room stays above the report date.
    const int line = edtHeader->fontMetrics().lineSpacing();
    edtHeader->setFixedHeight(line * 4);
    edtFooter->setFixedHeight(line * 3);

    auto* g = new QGridLayout(this);
    g->addWidget(lblOrientation, 0, 0);
    g->addWidget(optOrientation, 0, 1, 1, 3);
    g->addWidget(lblMargin, 1, 0);
    g->addWidget(spnMargin, 1, 1);
    g->addWidget(lblHeader, 2, 0, Qt::AlignTop);
    g->addWidget(edtHeader, 2, 1, 1, 3);
    g->addWidget(lblFooter, 3, 0, Qt::AlignTop);
    g->addWidget(edtFooter, 3, 1, 1, 3);
    g->addWidget(chkIncludeFilter, 4, 1, 1, 3);
    g->addWidget(chkShowTime, 5, 1);
    g->addWidget(chkShowUser, 5, 2, 1, 2);
    g->addWidget(chkIncludeDuplicates, 6, 1, 1, 3);
    g->addWidget(chkSameOptions, 7, 1, 1, 3);
    g->addWidget(lblStartPage, 8, 0);
    g->addWidget(spnStartPage, 8, 1);
    g->addWidget(lblEndPage, 8, 2);
    g->addWidget(spnEndPage, 8, 3);
    g->setRowStretch(9, 1);
    // The report date stays at the page's bottom edge.
    g->addWidget(lblReportDate, 10, 0);
    g->addWidget(txtReportDate, 10, 1);
    g->setColumnStretch(3, 1);

    // The spinner works in doubles and the host gets an int; with no decimals the conversion loses
    // nothing.
    connect(spnMargin, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (v >= 0 && v <= 99)
            set(u"nMargin", Value(int(v)));
    });
    // The edit box separates lines with a line feed and the host with a carriage return, so "A\nB"
    // is stored as "A\rB". Refresh swaps them back, and both directions must change together.
    connect(edtHeader, &QTextEdit::textChanged, this, [this] { set(u"cHeader", Value(edtHeader->toPlainText().replace(u'\n', u'\r'))); });
    connect(edtFooter, &QTextEdit::textChanged, this, [this] { set(u"cFooter", Value(edtFooter->toPlainText().replace(u'\n', u'\r'))); });
    connect(chkIncludeFilter, &QCheckBox::toggled, this, [this](bool on) { set(u"lDisplayFilter", Value(on)); });
    connect(chkShowTime, &QCheckBox::toggled, this, [this](bool on) { setKeyword(QStringLiteral("SHOWTIME"), on); });
    connect(chkShowUser, &QCheckBox::toggled, this, [this](bool on) { setKeyword(QStringLiteral("SHOWUSER"), on); });
    connect(chkIncludeDuplicates, &QCheckBox::toggled, this, [this](bool on) { setKeyword(QStringLiteral("ALLOWDUPE"), on); });
    connect(chkSameOptions, &QCheckBox::toggled, this, [this](bool on) { set(u"lStoreLastOptions", Value(on)); });
    // A spinner's value is the host's as soon as it changes or its typed text is taken.
    for (auto [spinner, property] : {std::pair{spnStartPage, u"nStartPage"}, std::pair{spnEndPage, u"nEndPage"}}) {
        // One slot serves both signals because it parses the spinner's text itself and ignores the
        // signal's argument. The property name is a string literal, so the captured pointer stays
        // valid after the loop.
        const auto take = [this, spinner = spinner, property = property] {
            const double v = spinner->valueFromText(spinner->text());
            if (v >= 1 && v <= 99999)
                set(property, Value(int(v)));
        };
        connect(spinner, &QDoubleSpinBox::valueChanged, this, take);
        connect(spinner, &QAbstractSpinBox::editingFinished, this, take);
    }
    // The date is taken when editing ends, not at each keystroke. Text that does not parse to a
    // valid date leaves the host's date as it was.
    connect(txtReportDate, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const QDate d = xb::textToDate(txtReportDate->text(), &ok);
        if (ok && d.isValid())
            set(u"dReportDate", Value(d));
    });
}

// The QPointer turns null when the set host is destroyed, and the page then falls back to its
// window. A page without a parent is its own window and has no host, so the answer can be null and
// callers must test it.
QObject* TWRXTabReportOptionsPage::host() const
{
    if (m_host)
        return m_host.data();
    return window() != this ? window() : nullptr;
}

void TWRXTabReportOptionsPage::set(const char16_t* property, const Value& v)
{
    // The controls signal while Refresh fills them. Without this test a corrected display value
    // would reach the host, such as the 1 shown for a start page of 0.
    if (m_filling)
        return;
    // A host that lacks the property is skipped silently, so one page can serve forms with
    // different sets of options.
    if (QObject* h = host(); h && xb::hasProperty(h, property))
        xb::setProperty(h, property, v);
}

Value TWRXTabReportOptionsPage::get(const char16_t* property) const
{
    QObject* h = host();
    return h && xb::hasProperty(h, property) ? xb::getProperty(h, property) : Value();
}

// Rewrites the whole keyword list and keeps the other lines. With "SHOWUSER\rALLOWDUPE" in the
// host, turning SHOWTIME on stores "SHOWUSER\rALLOWDUPE\rSHOWTIME".
void TWRXTabReportOptionsPage::setKeyword(const QString& keyword, bool on)
{
    if (m_filling)
        return;
    QStringList lines = get(u"cReportProp").toString().split(u'\r', Qt::SkipEmptyParts);
    // Earlier copies go first, whatever their case or surrounding blanks, so turning a keyword on
    // twice still leaves one line.
    lines.removeIf([&](const QString& l) { return l.trimmed().compare(keyword, Qt::CaseInsensitive) == 0; });
    if (on)
        lines << keyword;
    set(u"cReportProp", Value(lines.join(u'\r')));
}

void TWRXTabReportOptionsPage::Refresh()
{
    // Must be up before the first control changes and down again at the end; while it is up, set
    // and setKeyword ignore the user's edits too.
    m_filling = true;
    // A value outside 0 to 2 is pulled to the nearest end, so 7 selects button 3 and a button
    // number past the group is never asked for.
    const int orientation = std::clamp(int(get(u"nOrientation").toInt()), 0, 2);
    if (auto* b = qobject_cast<QAbstractButton*>(optOrientation->Buttons(orientation + 1).toObject()))
        b->setChecked(true);
    spnMargin->setValue(double(get(u"nMargin").toInt()));
    edtHeader->setPlainText(get(u"cHeader").toString().replace(u'\r', u'\n'));
    edtFooter->setPlainText(get(u"cFooter").toString().replace(u'\r', u'\n'));
    chkIncludeFilter->setChecked(get(u"lDisplayFilter").toBool());
    const QString keywords = get(u"cReportProp").toString().toUpper();
    chkShowTime->setChecked(keywords.contains(u"SHOWTIME"));
    chkShowUser->setChecked(keywords.contains(u"SHOWUSER"));
    chkIncludeDuplicates->setChecked(keywords.contains(u"ALLOWDUPE"));
    chkSameOptions->setChecked(get(u"lStoreLastOptions").toBool());
    // Page numbers below 1 are shown as 1, but the host keeps its own value until the user changes
    // the spinner.
    spnStartPage->setValue(std::max(1, int(get(u"nStartPage").toInt())));
    spnEndPage->setValue(std::max(1, int(get(u"nEndPage").toInt())));
    const Value date = get(u"dReportDate");
    // A host value that is not a date empties the box, so no date from an earlier fill stays
    // visible.
    txtReportDate->setText(date.isDate() ? xb::dateToText(date.toDate()) : QString());
    m_filling = false;
}
