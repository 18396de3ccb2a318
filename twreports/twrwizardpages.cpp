/*
 * What the user enters is written at once into properties of the form that holds the controls, and
 * Refresh copies those properties back into the controls. The name box and the group combo reach
 * the form by property name, so they work on a wizard and on a plain dialog alike, while the
 * information page needs a TWRWizardNew. Refreshes from code are shielded by signal blockers or a
 * filling flag, or they would come back as user edits. Names are checked in two stages: characters
 * during input, the whole name in acceptName.
 */
#include "twreports/twrwizardpages.h"
#include "twreports/twrreportname.h"

#include "twreports/twrengine.h"
#include "twreports/twrwizardnew.h"
#include "twreports/twrcontrols.h"
#include "twreports/twrpages.h"

#include "twquery/twquery.h"

#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/object.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

using twreports::caption;
using twreports::named;
using xb::Value;

namespace {

// Null when the form around the widget is not a TWRWizardNew, so callers test the result before
// they use it.
TWRWizardNew* wizardOf(const QWidget* w)
{
    return qobject_cast<TWRWizardNew*>(TWWizardFormOf(w));
}

} // namespace

// A plain substring search, not a match by line: "SHOWTIME" is also found inside "XSHOWTIMEX".
bool TWRHasKeyword(const QString& tcReportProp, const QString& tcKeyword)
{
    return tcReportProp.contains(tcKeyword, Qt::CaseInsensitive);
}

// Adding does not look whether the keyword is already there, so a caller tests with TWRHasKeyword
// first, as setKeyword does. "SHOWTIME" with "showuser" switched on becomes "SHOWTIME", a carriage
// return and "SHOWUSER".
QString TWRWithKeyword(const QString& tcReportProp, const QString& tcKeyword, bool tlOn)
{
    // Written in capitals; taken out in any case wherever it stands, since
    // it counts as set wherever it stands. Other lines stay as they are.
    const QString keyword = tcKeyword.toUpper();
    QString out = tcReportProp;
    if (tlOn)
        return out.isEmpty() ? keyword : out + u'\r' + keyword;
    // The keyword with its carriage return goes first, so a later line takes its separator with
    // it: "A\rSHOWTIME\rB" becomes "A\rB". The second pass catches a keyword with no carriage
    // return before it, as on the first line.
    out.remove(u'\r' + keyword, Qt::CaseInsensitive);
    out.remove(keyword, Qt::CaseInsensitive);
    return out;
}

// ---- the name box ----

namespace {

// The form the name controls work on, and its properties by name.
QObject* hostOf(const QWidget* w)
{
    return TWFormOf(w);
}

// A missing form, a missing property and a blank value all give an empty string; callers cannot
// tell them apart.
QString hostText(const QObject* host, const char16_t* name)
{
    return host && xb::hasProperty(host, name) ? xb::getProperty(host, name).toString() : QString();
}

// Does nothing when the form lacks the property, so a control can be placed on a form that has
// only some of them.
void setHostValue(QObject* host, const char16_t* name, const Value& v)
{
    if (host && xb::hasProperty(host, name))
        xb::setProperty(host, name, v);
}

// A wizard refreshes its steps, a dialog its controls.
void refreshHost(QObject* host)
{
    if (!host)
        return;
    // A form that has both methods gets only RefreshSteps.
    if (xb::hasMethod(host, u"RefreshSteps"))
        xb::callMethod(host, u"RefreshSteps");
    else if (xb::hasMethod(host, u"RefreshForm"))
        xb::callMethod(host, u"RefreshForm");
}

// Only spaces at the end are cut; leading blanks and other white space stay.
QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// Wider than ValidChar: it also refuses control characters and DEL, which pasted text can carry,
// such as a tab or a line break.
bool refusedInName(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || TWRReportNameTextBox::kRefused.contains(c);
}

} // namespace

const QString TWRReportNameTextBox::kRefused = QStringLiteral("/\\:.*?\"<>|!");

TWRReportNameTextBox::TWRReportNameTextBox(QWidget* parent) : TWWizardTextBox(parent)
{
    setObjectName(QStringLiteral("txtDescName"));
    m_cControlSource = QStringLiteral("thisform.cReportName");
    // Qt emits textEdited for changes by the user but not for setText, so filling the box from
    // code does not run edited.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t); });
}

// Text that is not exactly one character long counts as valid, the empty string included; only
// single characters are looked up.
bool TWRReportNameTextBox::ValidChar(const QString& tcKey)
{
    return tcKey.size() != 1 || !kRefused.contains(tcKey);
}

void TWRReportNameTextBox::keyPressEvent(QKeyEvent* e)
{
    const QString typed = e->text();
    // Only a single printable character is tested. Backspace, Enter and keys without text must
    // reach the base class, or the box could not be edited.
    if (typed.size() == 1 && typed[0].isPrint() && !ValidChar(typed)) {
        if (m_lAudibleAlert)
            QApplication::beep();
        // Accepting the event keeps the refused key from being passed on to the parent widget.
        e->accept();
        return;
    }
    TWWizardTextBox::keyPressEvent(e);
}

void TWRReportNameTextBox::edited(const QString& text)
{
    // Typed keys were filtered already; what is pasted or dropped is
    // filtered here, as a whole.
    QString clean = text;
    // The loop runs from the end so that a removal does not shift the characters still to be
    // looked at. Each one removed before the cursor moves it left: "ab/c" with the cursor at 3
    // becomes "abc" with the cursor at 2.
    int cursor = cursorPosition();
    for (qsizetype i = clean.size() - 1; i >= 0; --i)
        if (refusedInName(clean[i])) {
            clean.remove(i, 1);
            if (i < cursor)
                --cursor;
        }
    if (clean != text) {
        if (m_lAudibleAlert)
            QApplication::beep();
        // setText would otherwise emit textChanged, and it puts the cursor at the end, which is
        // why the counted position is set again afterwards.
        const QSignalBlocker quiet(this);
        setText(clean);
        setCursorPosition(cursor);
    }
    QObject* host = hostOf(this);
    // The form gets the name on each edit and is refreshed after it, so whatever depends on
    // cReportName follows while the user types. Trailing blanks stay until acceptName.
    setHostValue(host, u"cReportName", Value(clean));
    refreshHost(host);
}

// The name is stored in the form before it is checked, so a refused name stands there too; the
// result alone tells whether it may be kept. The cheap checks come first and the engine's search
// for duplicates last.
bool TWRReportNameTextBox::acceptName()
{
    const QString name = withoutTrailingBlanks(text());
    if (name != text())
        setText(name);
    QObject* host = hostOf(this);
    setHostValue(host, u"cReportName", Value(name));
    if (name.trimmed().isEmpty())
        return true; // the host's own rule keeps a blank name from going on
    // The same name checked again before the timer set below has run is refused without a second
    // message. A different name gets the full check.
    if (!m_refusedNow.isEmpty() && m_refusedNow == name)
        return false;
    const auto refuse = [this, &name](const QString& id) {
        // The mark is set before ErrorMessage is called, so a repeated check in the meantime finds
        // it. The zero timer clears it from the event loop, and a later attempt with the same name
        // is then reported again. With the box as context object, the timer does nothing once the
        // box is gone.
        m_refusedNow = name;
        QTimer::singleShot(0, this, [this] { m_refusedNow.clear(); });
        TWMessageMgr messages;
        messages.ErrorMessage(TWRReportNameMessage(id));
        return false;
    };
    TWReportEngine* engine = TWRHostReportEngine(host);
    // Without an engine the size is passed as 0 and the search for duplicates is skipped; the
    // other name rules still run.
    if (const QString error = TWRReportNameError(name, engine ? engine->m_nReportNameSize : 0, false); !error.isEmpty())
        return refuse(error);
    if (!engine)
        return true;
    // A wizard that edits a report may keep the report's own name; a new
    // report and a copy need a name no report has.
    bool allowCurrent;
    if (auto* wizard = qobject_cast<TWRWizardNew*>(host)) {
        allowCurrent = !wizard->isNewMode();
    } else {
        // A plain dialog has no mode to ask, so its caption decides: one that starts with the
        // localized "Copy Report" or "New" stands for a report that needs an unused name. Any
        // other caption, an empty one included, lets the current name pass. A change to those
        // captions must keep these beginnings.
        const QString caption = hostText(host, u"cCaption");
        const QString copy = TWLocalizedText(QStringLiteral("FRM_CAP_COPY_REPORT"), QStringLiteral("Copy Report"));
        const QString fresh = TWLocalizedText(QStringLiteral("STR_NEW"), QStringLiteral("New"));
        allowCurrent = !caption.startsWith(copy) && !caption.startsWith(fresh);
    }
    if (!engine->CheckUniqueReportName(name, allowCurrent))
        return refuse(QStringLiteral("ERR_DUPLICATE_REP_NAME"));
    return true;
}

Value TWRReportNameTextBox::Validation()
{
    return Value(acceptName());
}

// ---- the group combo ----

TWRGroupCombo::TWRGroupCombo(QWidget* parent) : TWWizardComboBox(parent)
{
    setObjectName(QStringLiteral("cboGroups"));
    m_nRowSourceType = twrow::None;
    setStyle(0);
    // typed refreshes the form itself, after cGroupName has been written.
    m_lRefreshStepsOnChange = false;
    if (QLineEdit* line = lineEdit()) {
        // As a filter on the line edit, eventFilter sees each key before the line edit does and
        // can swallow it.
        line->installEventFilter(this);
        connect(line, &QLineEdit::textEdited, this, [this](const QString& t) { typed(t); });
    }
    // activated comes only from a choice by the user, not from setCurrentIndex, so picking an
    // entry takes the same path as typing its name.
    connect(this, &QComboBox::activated, this, [this](int) { typed(currentText()); });
}

void TWRGroupCombo::Refresh()
{
    QObject* host = hostOf(this);
    if (!host)
        return;
    const QString group = hostText(host, u"cGroupName");
    // The list is filled only while it is empty. Later refreshes leave the entries alone, the
    // typed extra one included, and only bring the shown text up to date.
    if (count() == 0) {
        const QSignalBlocker quiet(this);
        const xb::ArrayPtr groups = xb::hasProperty(host, u"aGroups") ? xb::getProperty(host, u"aGroups").toArray() : xb::ArrayPtr();
        if (groups)
            for (const Value& g : groups->elements())
                if (!g.toString().isEmpty())
                    addItem(g.toString());
        // The number of entries that came from the form; typed compares count() with it to see
        // whether the extra entry exists yet.
        m_groups = count();
        // A form without a group gets the first one, in the combo and in cGroupName, so that both
        // agree.
        if (group.isEmpty() && count() > 0) {
            setCurrentIndex(0);
            setHostValue(host, u"cGroupName", Value(itemText(0)));
        }
    }
    // Read again, because the default above may just have changed it.
    const QString now = hostText(host, u"cGroupName");
    if (!now.isEmpty() && currentText() != now) {
        const QSignalBlocker quiet(this);
        // MatchFixedString ignores case, so "sales" selects "Sales". A group that is not in the
        // list is only shown as text and adds no entry here.
        const int at = findText(now, Qt::MatchFixedString);
        if (at >= 0)
            setCurrentIndex(at);
        else
            setEditText(now);
    }
}

bool TWRGroupCombo::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->text() == u"/") {
        QApplication::beep();
        return true;
    }
    return TWWizardComboBox::eventFilter(watched, e);
}

void TWRGroupCombo::typed(const QString& text)
{
    QObject* host = hostOf(this);
    if (!host)
        return;
    QLineEdit* line = lineEdit();
    // Kept because selecting an entry and setting the edit text both move the cursor.
    const int cursor = line ? line->cursorPosition() : 0;
    // A pasted "/" goes the way of a typed one.
    QString shown = text;
    shown.remove(u'/');
    // The form gets the name without trailing blanks, but the box keeps them: in "North " the
    // blank may be the start of "North East" and must not vanish while typing.
    const QString value = withoutTrailingBlanks(shown);
    setHostValue(host, u"cGroupName", Value(value));
    if (!value.isEmpty()) {
        const QSignalBlocker quiet(this);
        const int at = findText(value, Qt::MatchFixedString);
        if (at >= 0 && at != currentIndex()) {
            setCurrentIndex(at);
        } else if (at < 0) {
            // With three groups, typing "N" adds a fourth entry; typing on to "No" finds count()
            // at 4 against m_groups at 3 and renames that entry. Without this, each key would
            // leave an entry behind.
            if (count() == m_groups)
                addItem(value);
            else
                setItemText(count() - 1, value);
            setCurrentIndex(count() - 1);
        }
        // Selecting an entry puts its own spelling in the box; this brings back what the user
        // typed, with its case and trailing blanks.
        setEditText(shown);
    } else if (shown != text) {
        const QSignalBlocker quiet(this);
        setEditText(shown);
    }
    refreshHost(host);
    // Removing a "/" can leave the text shorter than the old position: "ab/" with the cursor at 3
    // becomes "ab" with the cursor at 2.
    if (line)
        line->setCursorPosition(std::min(cursor, int(shown.size())));
}

// ---- the information page ----

TWReportInformationPage::TWReportInformationPage(QWidget* parent) : TWContainer(parent)
{
    setObjectName(QStringLiteral("oInformationPage"));
    auto* g = new QGridLayout(this);
    lblGroups = named<TWLabel>(this, "lblGroups", caption("LBL_CAP_DATA_GROUP", "\\<Data group"));
    cboDataGroups = named<TWWizardComboBox>(this, "cboDataGroups", caption("LBL_CAP_DATA_GROUP", "Data group"));
    cboDataGroups->setStyle(2);
    cboDataGroups->m_nRowSourceType = twrow::None;
    cboDataGroups->m_cControlSource = QStringLiteral("thisform.cDataGroup");
    oReportName = new TWReportName(this);
    txtDescName = oReportName->txtDescName;
    lblDesc = oReportName->lblDesc;
    lblReportGroups = oReportName->lblGroups;
    cboGroups = oReportName->cboGroups;
    lblComments = named<TWLabel>(this, "lblComments", caption("LBL_CAP_COMMENTS", "\\<Comments"));
    edtComments = named<TWWizardEditBox>(this, "edtComments", caption("LBL_CAP_COMMENTS", "Comments"));
    edtComments->m_cControlSource = QStringLiteral("thisform.cComments");
    lblGroups->setBuddy(cboDataGroups);
    lblComments->setBuddy(edtComments);
    g->addWidget(lblGroups, 0, 0);
    g->addWidget(cboDataGroups, 0, 1);
    g->addWidget(oReportName, 1, 0, 1, 2);
    g->addWidget(lblComments, 2, 0, Qt::AlignTop);
    g->addWidget(edtComments, 2, 1);
    g->setColumnStretch(1, 1);
    g->setRowStretch(2, 1);
    alignLabels();
    connect(cboDataGroups, &QComboBox::activated, this, [this](int i) {
        if (TWRWizardNew* h = host()) {
            // The choice must be stored before dataGroupLeft, whose Refresh selects the entry that
            // m_cDataGroup names; otherwise the combo would jump back.
            h->m_cDataGroup = cboDataGroups->itemText(i);
            dataGroupLeft();
        }
    });
    connect(edtComments, &QTextEdit::textChanged, this, [this] {
        if (TWRWizardNew* h = host())
            h->m_cComments = edtComments->toPlainText();
    });
}

void TWReportInformationPage::alignLabels()
{
    // The widest label sets the column for both grids: widths of 80, 95 and 70 give 95 in the page
    // and in the name composite, so their fields line up.
    const int labels = std::max({oReportName->labelWidth(), lblGroups->sizeHint().width(), lblComments->sizeHint().width()});
    oReportName->setLabelWidth(labels);
    if (auto* g = qobject_cast<QGridLayout*>(layout()))
        g->setColumnMinimumWidth(0, labels);
}

void TWReportInformationPage::changeEvent(QEvent* e)
{
    TWContainer::changeEvent(e);
    // A new font changes the size hints the column width was taken from.
    if (e->type() == QEvent::FontChange)
        alignLabels();
}

TWRWizardNew* TWReportInformationPage::host() const
{
    return wizardOf(this);
}

void TWReportInformationPage::dataGroupLeft()
{
    TWRWizardNew* h = host();
    if (!h)
        return;
    h->ChangeDataGroup();
    Refresh();
    h->RefreshSteps();
}

void TWReportInformationPage::Refresh()
{
    TWRWizardNew* h = host();
    if (!h)
        return;
    if (h->m_cDataGroup.isEmpty() && h->m_lUseDataGroups) {
        // An empty data group is replaced by the localized "All" before the combo is filled. The
        // steps are refreshed because a step's condition can depend on the data group.
        h->m_cDataGroup = TWLocalizedText(QStringLiteral("STR_ALL"), QStringLiteral("All"));
        h->RefreshSteps();
    }
    lblGroups->setVisible(h->m_lUseDataGroups);
    cboDataGroups->setVisible(h->m_lUseDataGroups);
    if (h->m_lUseDataGroups) {
        const QSignalBlocker quiet(cboDataGroups);
        if (cboDataGroups->count() != h->m_aDataGroups->count()) {
            cboDataGroups->clear();
            for (const Value& g : h->m_aDataGroups->elements())
                cboDataGroups->addItem(g.toString());
        }
        // findText gives -1 for a name that is not in the list, which leaves the combo without a
        // selection.
        cboDataGroups->setCurrentIndex(cboDataGroups->findText(h->m_cDataGroup, Qt::MatchFixedString));
    }
    // setPlainText resets the cursor and the undo history, so it is called only when the text
    // really differs.
    if (edtComments->toPlainText() != h->m_cComments) {
        const QSignalBlocker quiet(edtComments);
        edtComments->setPlainText(h->m_cComments);
    }
    oReportName->Refresh();
}

void TWReportInformationPage::showEvent(QShowEvent* e)
{
    TWContainer::showEvent(e);
    Refresh();
}

// ---- the report options ----

TWRReportOptions::TWRReportOptions(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("oReportOptions"));
    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    cntOrientation = new TWRPortraitVLandscape(this);
    auto* lblMargin = named<TWLabel>(this, "lblLeftMargin", caption("LBL_CAP_LEFT_MARGIN", "Left \\<Margin"));
    spnLeftMargin = named<TWWizardSpinner>(this, "spnLeftMargin", caption("LBL_CAP_LEFT_MARGIN", "Left Margin"));
    spnLeftMargin->nLowValue_assign(0);
    spnLeftMargin->nHighValue_assign(99);
    spnLeftMargin->setDecimals(0);
    lblMargin->setBuddy(spnLeftMargin);
    auto* lblHeader = named<TWLabel>(this, "lblHeader", caption("LBL_CAP_HEADER", "\\<Header"));
    edtHeader = named<TWWizardEditBox>(this, "edtHeader", caption("LBL_CAP_HEADER", "Header"));
    auto* lblFooter = named<TWLabel>(this, "lblFooter", caption("LBL_CAP_FOOTER", "F\\<ooter"));
    edtFooter = named<TWWizardEditBox>(this, "edtFooter", caption("LBL_CAP_FOOTER", "Footer"));
    edtHeader->m_cControlSource = QStringLiteral("thisform.cHeader");
    edtFooter->m_cControlSource = QStringLiteral("thisform.cFooter");
    lblHeader->setBuddy(edtHeader);
    lblFooter->setBuddy(edtFooter);
    for (TWWizardEditBox* box : {edtHeader, edtFooter})
        box->setFixedHeight(box->fontMetrics().height() * 2 + 12);
    chkIncludeFilter = named<TWWizardCheckBox>(this, "chkIncludeFilter",
                                               caption("CHK_CAP_INCLUDE_FILTER", "Include filter in report header"));
    chkShowTime = named<TWWizardCheckBox>(this, "chkShowTime", caption("CHK_CAP_SHOW_TIME", "Show report time"));
    chkShowUser = named<TWWizardCheckBox>(this, "chkShowUser", caption("CHK_CAP_SHOW_USER", "Show report user"));
    chkDuplicates =
        named<TWWizardCheckBox>(this, "chkDuplicates", caption("CHK_CAP_INCLUDE_DUPES", "Include duplicate records"));
    g->addWidget(cntOrientation, 0, 0, 1, 4);
    g->addWidget(lblMargin, 1, 0);
    g->addWidget(spnLeftMargin, 1, 1);
    g->addWidget(lblHeader, 2, 0);
    g->addWidget(edtHeader, 2, 1, 1, 3);
    g->addWidget(lblFooter, 3, 0);
    g->addWidget(edtFooter, 3, 1, 1, 3);
    g->addWidget(chkIncludeFilter, 4, 1);
    g->addWidget(chkShowTime, 4, 2);
    g->addWidget(chkShowUser, 5, 1);
    g->addWidget(chkDuplicates, 5, 2);
    g->setColumnStretch(3, 1);
    connect(spnLeftMargin, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        // While Refresh fills the controls their signals still fire; the flag keeps the handlers
        // from writing to the form.
        if (!m_filling)
            if (QObject* h = TWWizardFormOf(this))
                xb::setProperty(h, u"nMargin", Value(int(v)));
    });
    connect(edtHeader, &QTextEdit::textChanged, this, [this] {
        if (!m_filling)
            if (QObject* h = TWWizardFormOf(this))
                xb::setProperty(h, u"cHeader", Value(edtHeader->toPlainText()));
    });
    connect(edtFooter, &QTextEdit::textChanged, this, [this] {
        if (!m_filling)
            if (QObject* h = TWWizardFormOf(this))
                xb::setProperty(h, u"cFooter", Value(edtFooter->toPlainText()));
    });
    // One handler serves four boxes. The keyword is captured as a QString of its own, since the
    // loop variables are gone when the box is toggled.
    for (auto [box, keyword] : {std::pair{chkIncludeFilter, "SHOWFILTER"},
                                {chkShowTime, "SHOWTIME"},
                                {chkShowUser, "SHOWUSER"},
                                {chkDuplicates, "ALLOWDUPE"}})
        connect(box, &QCheckBox::toggled, this, [this, k = QString::fromLatin1(keyword)](bool on) {
            if (!m_filling)
                setKeyword(k, on);
        });
}

void TWRReportOptions::setKeyword(const QString& keyword, bool on)
{
    QObject* h = TWWizardFormOf(this);
    if (!h)
        return;
    const QString props = xb::getProperty(h, u"cReportProp").toString();
    // Written only when the state really changes, so a keyword is not added twice.
    if (TWRHasKeyword(props, keyword) != on)
        xb::setProperty(h, u"cReportProp", Value(TWRWithKeyword(props, keyword, on)));
}

void TWRReportOptions::Refresh()
{
    QObject* h = TWWizardFormOf(this);
    if (!h)
        return;
    // Must be set before the first control is filled and cleared after the last; an early return
    // in between would leave the controls cut off from the form.
    m_filling = true;
    cntOrientation->Refresh();
    spnLeftMargin->setValue(xb::getProperty(h, u"nMargin").toInt());
    if (edtHeader->toPlainText() != xb::getProperty(h, u"cHeader").toString())
        edtHeader->setPlainText(xb::getProperty(h, u"cHeader").toString());
    if (edtFooter->toPlainText() != xb::getProperty(h, u"cFooter").toString())
        edtFooter->setPlainText(xb::getProperty(h, u"cFooter").toString());
    const QString props = xb::getProperty(h, u"cReportProp").toString();
    // An advanced layout or report type "E" locks the time and user boxes. They then keep the
    // check marks they had, while the filter and duplicates boxes still follow the keywords.
    const bool layoutFree =
        !xb::getProperty(h, u"lAdvance").toBool() && xb::getProperty(h, u"cRepType").toString() != u"E";
    chkShowTime->setEnabled(layoutFree);
    chkShowUser->setEnabled(layoutFree);
    chkIncludeFilter->setChecked(TWRHasKeyword(props, QStringLiteral("SHOWFILTER")));
    chkDuplicates->setChecked(TWRHasKeyword(props, QStringLiteral("ALLOWDUPE")));
    if (layoutFree) {
        chkShowTime->setChecked(TWRHasKeyword(props, QStringLiteral("SHOWTIME")));
        chkShowUser->setChecked(TWRHasKeyword(props, QStringLiteral("SHOWUSER")));
    }
    m_filling = false;
}

void TWRReportOptions::showEvent(QShowEvent* e)
{
    TWWizardContainer::showEvent(e);
    Refresh();
}
