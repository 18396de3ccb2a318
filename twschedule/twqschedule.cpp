/*
 * Lets a user put a report on a timetable in four wizard steps and stores the result as a task of
 * the system scheduler, through an xb::sched::Agent. The choices live in the wizard's own members;
 * controls write to them as the user acts, and refreshControls shows them again. Init creates the
 * agent, loads its tasks and has GetTaskSettings fill the members from a task that fits. Finish
 * goes the other way: commandLine and trigger turn the members into a task, which the agent saves.
 * Change commandLine together with GetTaskSettings, and trigger together with readTrigger, since
 * one reads what the other writes.
 */
#include "twschedule/twqschedule.h"

#include "platform/os/registry.h"
#include "platform/os/system.h"
#include "platform/runtime/object.h"
#include "twcommon/twbase.h"
#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"
#include "twreports/twremailproperties.h"
#include "twreports/twrengine.h"
#include "twreports/twroutputfiledialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

using xb::Value;

TW_REGISTER_FORM(TWQScheduleWizard, "TWQSchedule");

namespace {

// The backslash at the end belongs to the key: subkey names such as Scheduler and Options are
// appended to it directly.
const QString defaultRegistryKey =
    QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query for GoldMine Business Contact Manager\\");

QString localized(const char* id, const char* english)
{
    return TWLocalizedText(QLatin1String(id), QLatin1String(english));
}

// The object name keeps the whole id, so LBL_CAP_DAYS gives lblLBL_CAP_DAYS; a search for the
// control by name must use that form.
TWWizardLabel* label(QWidget* parent, const char* id, const char* english)
{
    auto* l = new TWWizardLabel(parent);
    l->setText(TWCaptionForDisplay(localized(id, english)));
    l->setObjectName(QStringLiteral("lbl") + QLatin1String(id));
    return l;
}

// An option group with its buttons in a row (or a column) and their captions.
TWWizardOptionGroup* optionGroup(QWidget* parent, const char* name, const QString& source,
                                 std::initializer_list<std::pair<const char*, const char*>> captions, bool row = true)
{
    auto* g = new TWWizardOptionGroup(parent);
    g->setObjectName(QLatin1String(name));
    g->setFrameShape(QFrame::NoFrame);
    g->m_cControlSource = source;
    // The count must be set before the loop below, which fetches the buttons by number, starting
    // at 1. The order of the captions therefore fixes the value each button has in the wizard's
    // members: the third day type is 3, for example.
    g->setButtonCount(int(captions.size()));
    QBoxLayout* l = row ? static_cast<QBoxLayout*>(new QHBoxLayout(g)) : new QVBoxLayout(g);
    l->setContentsMargins(0, 0, 0, 0);
    int i = 1;
    for (const auto& [id, english] : captions) {
        auto* b = qobject_cast<QAbstractButton*>(g->Buttons(i).toObject());
        b->setText(TWCaptionForDisplay(localized(id, english)));
        b->setAccessibleName(TWCaptionWithoutMarks(localized(id, english)));
        l->addWidget(b);
        ++i;
    }
    // The stretch takes the spare room, so the buttons stay together at the start of the row or
    // column.
    l->addStretch();
    g->setAccessibleName(QLatin1String(name));
    return g;
}

// The limits are given twice, to the control's own low and high values and to its range; both
// pairs must stay equal, or the control would work with two different sets of limits.
TWWizardSpinner* spinner(QWidget* parent, const char* name, const QString& source, int low, int high)
{
    auto* s = new TWWizardSpinner(parent);
    s->setObjectName(QLatin1String(name));
    s->setDecimals(0);
    s->nLowValue_assign(low);
    s->nHighValue_assign(high);
    s->setRange(low, high);
    s->m_cControlSource = source;
    s->setAccessibleName(QLatin1String(name));
    return s;
}

// The cast yields nullptr when the form around the control is not this wizard, so callers test the
// result before they touch a member.
TWQScheduleWizard* wizardOf(const QObject* o)
{
    return qobject_cast<TWQScheduleWizard*>(TWWizardFormOf(o));
}

// The text after the keyword where it stands right after the given lead,
// up to the next double quote (case ignored).
QString quotedAfter(const QString& line, const QString& lead)
{
    // With the lead "report= (opening quote included), the line user=ADMIN "report=Sales" exit
    // gives Sales. A lead that is not found gives a null string; a missing closing quote gives the
    // rest of the line.
    const int at = int(line.indexOf(lead, 0, Qt::CaseInsensitive));
    if (at < 0)
        return QString();
    const int start = at + int(lead.size());
    const int end = int(line.indexOf(u'"', start));
    return line.mid(start, end < 0 ? -1 : end - start);
}

// Both quotes are part of the argument because GetTaskSettings searches command lines for this
// exact text. The closing quote keeps "report=Sales" from matching a task for "report=Sales 2".
// commandLine writes the argument through the same function, so the two forms cannot drift apart.
QString reportArgument(const QString& report)
{
    return QStringLiteral("\"report=") + report.trimmed() + u'"';
}

// The schedule name box asks the wizard for the task of a new name when it is
// left; the time box refuses a time the clock does not have.
class ScheduleNameBox : public TWWizardTextBox {
public:
    using TWWizardTextBox::TWWizardTextBox;
    // Looks up the task only when the name differs from the one held at focus-in, ignoring case
    // and outer blanks. The result is true even when the user declines the other task: the former
    // name has been put back by then, so there is nothing left to refuse.
    Value Valid() override
    {
        TWQScheduleWizard* w = wizardOf(this);
        const QString now = text().trimmed();
        if (!w || now.toUpper() == m_former)
            return Value(true);
        // Typing has already put each keystroke into the property.
        const QString before = m_formerText;
        // GetTaskSettings takes the name to look for from this member, so it has to be set before
        // the call.
        w->m_cScheduleName = now;
        if (!w->GetTaskSettings(true)) {
            // The user kept the other report's task: the former name stays.
            w->m_cScheduleName = before;
            setText(before);
        }
        // GetTaskSettings may have replaced the name with the task's own spelling, so the values
        // to compare with are taken from the member and not from the text typed.
        m_former = w->m_cScheduleName.trimmed().toUpper();
        m_formerText = w->m_cScheduleName;
        // A task that was found brings its own timetable, output and account, so the other steps
        // have to be shown anew too.
        w->refreshControls();
        return Value(true);
    }

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        // The name is remembered here because the property follows each keystroke; by the time
        // Valid runs, the member no longer holds the former name.
        m_formerText = text();
        m_former = m_formerText.trimmed().toUpper();
        TWWizardTextBox::focusInEvent(e);
    }

private:
    // m_former is the trimmed upper-case form used to compare, m_formerText the text to restore.
    QString m_former, m_formerText;
};

class TimeBox : public TWWizardTextBox {
public:
    using TWWizardTextBox::TWWizardTextBox;
    // Accepts hours 0 to 12 and minutes 0 to 59, as the half of the day is chosen apart in
    // opgAMPM. A part that is blank or not a number counts as 0, so 9:5 becomes 09:05 and an empty
    // box 00:00, while 13:00 is refused with a message.
    Value Valid() override
    {
        int h = 0, m = 0;
        const QStringList parts = text().split(u':');
        h = parts.value(0).trimmed().toInt();
        m = parts.value(1).trimmed().toInt();
        if (h < 0 || h > 12 || m < 0 || m > 59) {
            TWShowMessageBox(localized("ERR_INVALID_TIME", "Please enter a valid time."), TWMainWindowCaption(), 16);
            return Value(false);
        }
        // The box is rewritten with two digits in each part before the member takes its text, so
        // m_cTime holds the same form that readTrigger produces.
        setText(QStringLiteral("%1:%2").arg(h, 2, 10, QChar(u'0')).arg(m, 2, 10, QChar(u'0')));
        if (TWQScheduleWizard* w = wizardOf(this))
            w->m_cTime = text();
        return Value(true);
    }
};

} // namespace

// --- day and month boxes --------------------------------------------------------------------

TWQScheduleBitBox::TWQScheduleBitBox(QWidget* parent, const QString& name, int bit) : TWWizardCheckBox(parent), m_bit(bit)
{
    // The English name serves both as object name and as the key of the caption: Monday gives
    // chkMonday and CHK_CAP_MONDAY. A translated name passed here would break both.
    setObjectName(QStringLiteral("chk") + name);
    // The caption's id is made from the English name.
    const QString caption = TWLocalizedText(QStringLiteral("CHK_CAP_") + name.toUpper(), name);
    setText(TWCaptionForDisplay(caption));
    setAccessibleName(TWCaptionWithoutMarks(caption));
}

// Sets or clears this box's bit alone and leaves the other bits of the mask as they are. With
// Monday (bit 1) and Wednesday (bit 3) ticked the mask is 2 + 8 = 10; unticking Monday leaves 8.
void TWQScheduleBitBox::InteractiveChange()
{
    if (TWQScheduleWizard* w = wizardOf(this)) {
        int* set = bits(w);
        *set = isChecked() ? (*set | (1 << m_bit)) : (*set & ~(1 << m_bit));
        // StepRule(2) depends on the mask being non-zero, so the first tick or the last untick can
        // change whether the step counts as done.
        w->RefreshSteps();
    }
}

void TWQScheduleBitBox::Refresh()
{
    if (TWQScheduleWizard* w = wizardOf(this))
        setChecked(*bits(w) & (1 << m_bit));
}

// The day and month boxes share all their code and differ only in the wizard member whose address
// they return here. The pointer leads into the wizard, so it is used at once and not kept.
int* TWQScheduleDay::bits(TWQScheduleWizard* w) const
{
    return &w->m_nDaysOfWeek;
}

int* TWQScheduleMonth::bits(TWQScheduleWizard* w) const
{
    return &w->m_nMonths;
}

// --- panels -----------------------------------------------------------------------------------

TWQScheduleDaily::TWQScheduleDaily(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("oDaily"));
    auto* grid = new QGridLayout(this);
    // The order gives m_nDayType its values: 1 every day, 2 weekdays, 3 every so many days.
    // trigger and readTrigger rely on these numbers.
    opgDayType = optionGroup(this, "opgDayType", QStringLiteral("thisform.nDayType"),
                             {{"OPG_CAP_EVERY_DAY", "\\<Every day"}, {"OPG_CAP_WEEKDAYS", "\\<Weekdays"}, {"OPG_CAP_EVERY", "E\\<very"}},
                             false);
    spnDays = spinner(this, "spnDays", QStringLiteral("thisform.nDaysInterval"), 1, 365);
    lblDays = label(this, "LBL_CAP_DAYS", "days");
    lblStartDate = label(this, "LBL_CAP_START_DATE", "\\<Start date:");
    dtpBeginDate = new TWDatePicker(this);
    dtpBeginDate->setObjectName(QStringLiteral("dtpBeginDate"));
    // The label's text is already in display form, with & as the access key mark, so that mark is
    // taken out before the text becomes the accessible name.
    dtpBeginDate->setAccessibleName(TWCaptionWithoutMarks(lblStartDate->text().remove(u'&')));
    lblStartDate->setBuddy(dtpBeginDate->picker());
    // The interval stands beside the third option, on its line.
    auto* interval = new QHBoxLayout;
    interval->addWidget(spnDays);
    interval->addWidget(lblDays);
    // The option group spans rows 0 to 2, and the interval is placed in row 2 to come level with
    // the third button. Another option in the group would need both numbers changed.
    grid->addWidget(opgDayType, 0, 0, 3, 1, Qt::AlignTop);
    grid->addLayout(interval, 2, 1, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(lblStartDate, 3, 0);
    grid->addWidget(dtpBeginDate, 3, 1, 1, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1);
    // QDateTimeEdit reports dateChanged for dates set by code as well as for those the user picks,
    // so this slot also runs when Refresh changes the date; it must do no more than store the
    // value.
    connect(dtpBeginDate->picker(), &QDateTimeEdit::dateChanged, this, [this](const QDate& d) {
        if (TWQScheduleWizard* w = wizardOf(this))
            w->m_dBeginDate = Value(d);
    });
}

void TWQScheduleDaily::Refresh()
{
    TWQScheduleWizard* w = wizardOf(this);
    if (!w)
        return;
    opgDayType->setControlValue(Value(w->m_nDayType));
    spnDays->setControlValue(Value(w->m_nDaysInterval));
    dtpBeginDate->setValue(w->m_dBeginDate);
    // The interval counts only for the third day type; trigger writes 1 for every day and leaves
    // the box out of account for weekdays.
    spnDays->setEnabled(w->m_nDayType == 3);
    lblDays->setEnabled(w->m_nDayType == 3);
}

TWQScheduleWeekly::TWQScheduleWeekly(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("oWeekly"));
    auto* grid = new QGridLayout(this);
    auto* every = label(this, "LBL_CAP_EVERY", "\\<Every");
    spnWeeks = spinner(this, "spnWeeks", QStringLiteral("thisform.nWeeksInterval"), 1, 52);
    every->setBuddy(spnWeeks);
    grid->addWidget(every, 0, 0);
    grid->addWidget(spnWeeks, 0, 1);
    grid->addWidget(label(this, "LBL_CAP_WEEKS", "weeks"), 0, 2);
    grid->addWidget(label(this, "LBL_CAP_SELECT_DAYS", "Select the days to run the report on:"), 1, 0, 1, 4);
    const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i) {
        // Bit 0 is Sunday, while the boxes start with Monday: i = 0 gives bit 1, i = 5 (Saturday)
        // bit 6, and i = 6 wraps to bit 0 for Sunday. Monday to Friday together make 2 + 4 + 8 +
        // 16 + 32 = 62, the value trigger and readTrigger use for weekdays.
        auto* box = new TWQScheduleDay(this, QLatin1String(names[i]), (i + 1) % 7);
        days << box;
        // Four boxes to a row, starting at row 2: Thursday (i = 3) ends the first row and Friday
        // (i = 4) opens the second.
        grid->addWidget(box, 2 + i / 4, i % 4);
    }
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(4, 1);
}

void TWQScheduleWeekly::Refresh()
{
    if (TWQScheduleWizard* w = wizardOf(this))
        spnWeeks->setControlValue(Value(w->m_nWeeksInterval));
    for (TWQScheduleDay* d : days)
        d->Refresh();
}

TWQScheduleMonthly::TWQScheduleMonthly(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("oMonthly"));
    auto* grid = new QGridLayout(this);
    // The order gives m_nMonthType its values: 1 a fixed day of the month, 2 a weekday in a given
    // week, as trigger reads them.
    opgMonthType = optionGroup(this, "opgMonthType", QStringLiteral("thisform.nMonthType"),
                               {{"OPG_CAP_DAY", "Day"}, {"OPG_CAP_THE", "The"}}, false);
    spnDay = spinner(this, "spnDay", QStringLiteral("thisform.nDay"), 1, 31);
    cboWeek = new TWWizardComboBox(this);
    cboWeek->setObjectName(QStringLiteral("cboWeek"));
    cboWeek->m_nRowSourceType = 0;
    // id + 4 skips the STR_ prefix, so STR_FIRST has the English text first. The position in the
    // list plus one is the week number stored, which makes the last entry week 5.
    for (const char* id : {"STR_FIRST", "STR_SECOND", "STR_THIRD", "STR_FOURTH", "STR_LAST"})
        cboWeek->AddItem(TWLocalizedText(QLatin1String(id), QString::fromLatin1(id + 4).toLower()));
    cboWeek->setAccessibleName(QStringLiteral("Week"));
    cboDays = new TWWizardComboBox(this);
    cboDays->setObjectName(QStringLiteral("cboDays"));
    cboDays->m_nRowSourceType = 0;
    // The list starts with Sunday so that an entry's index is its bit number in the weekday mask,
    // unlike the weekly panel, where Monday comes first.
    for (const char* day : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        cboDays->AddItem(TWCaptionWithoutMarks(
            TWLocalizedText(QStringLiteral("CHK_CAP_") + QString::fromLatin1(day).toUpper(), QLatin1String(day))));
    cboDays->setCurrentIndex(0);
    cboDays->setAccessibleName(QStringLiteral("Weekday"));
    lblDayOfMonth = label(this, "LBL_CAP_DAY_OF_MONTH", "of the month");
    auto* dayRow = new QHBoxLayout;
    dayRow->addWidget(spnDay);
    dayRow->addStretch();
    auto* theRow = new QHBoxLayout;
    theRow->addWidget(cboWeek);
    theRow->addWidget(cboDays);
    theRow->addWidget(lblDayOfMonth);
    theRow->addStretch();
    auto* choice = new QVBoxLayout;
    choice->addLayout(dayRow);
    choice->addLayout(theRow);
    grid->addWidget(opgMonthType, 0, 0, Qt::AlignTop);
    grid->addLayout(choice, 0, 1, 1, 4);
    grid->addWidget(label(this, "LBL_CAP_OF_THE_MONTHS", "of the month(s):"), 1, 0, 1, 4);
    const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                           "July",    "August",   "September", "October", "November", "December"};
    for (int i = 0; i < 12; ++i) {
        // Here the index is the bit itself: January is bit 0 and December bit 11.
        auto* box = new TWQScheduleMonth(this, QLatin1String(names[i]), i);
        months << box;
        grid->addWidget(box, 2 + i / 4, i % 4);
    }
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(5, 1);
    // QComboBox emits activated only when the user chooses an entry, so Refresh can set the index
    // without writing back to the wizard.
    connect(cboWeek, &QComboBox::activated, this, [this](int index) {
        if (TWQScheduleWizard* w = wizardOf(this))
            w->m_nWeek = index + 1;
    });
    connect(cboDays, &QComboBox::activated, this, [this](int index) {
        if (TWQScheduleWizard* w = wizardOf(this)) {
            // The whole mask is replaced by the one day chosen; Tuesday, index 2, gives 4. The
            // weekly panel works on the same member, so its ticks follow this choice too.
            w->m_nDaysOfWeek = 1 << index;
            w->RefreshSteps();
        }
    });
}

void TWQScheduleMonthly::Refresh()
{
    TWQScheduleWizard* w = wizardOf(this);
    if (!w)
        return;
    opgMonthType->setControlValue(Value(w->m_nMonthType));
    spnDay->setControlValue(Value(w->m_nDay));
    // The week is clamped to 1 to 5 before it becomes an index, since readTrigger limits a stored
    // week only at its lower end.
    cboWeek->setCurrentIndex(std::clamp(w->m_nWeek, 1, 5) - 1);
    // The lowest weekday set; none set keeps the former choice. Nothing is stored.
    for (int bit = 0; bit < 7; ++bit)
        if (w->m_nDaysOfWeek & (1 << bit)) {
            cboDays->setCurrentIndex(bit);
            break;
        }
    // Each half of the choice is enabled only with its own option; the months below apply to both
    // and stay enabled.
    const bool onDay = w->m_nMonthType == 1;
    spnDay->setEnabled(onDay);
    cboWeek->setEnabled(!onDay);
    cboDays->setEnabled(!onDay);
    lblDayOfMonth->setEnabled(!onDay);
    for (TWQScheduleMonth* m : months)
        m->Refresh();
}

// --- the wizard -------------------------------------------------------------------------------

TWQScheduleWizard::TWQScheduleWizard(QWidget* parent) : TWWizardForm(4, parent)
{
    setObjectName(QStringLiteral("TWQScheduleWizard"));
    setWindowTitle(localized("FRM_CAP_SCHEDULE_REPORT", "Schedule Report"));
    m_dBeginDate = Value(QDate::currentDate());

    // 1: name, frequency and time.
    TWPage* page = pgfWizard->stepPage(1);
    auto* grid = new QGridLayout(page);
    grid->addWidget(label(page, "LBL_CAP_REPORT_TO_SCHEDULE", "Report to schedule:"), 0, 0);
    lblReportName = new TWWizardLabel(page);
    lblReportName->setObjectName(QStringLiteral("lblReportName"));
    grid->addWidget(lblReportName, 0, 1, 1, 3);
    auto* nameLabel = label(page, "LBL_CAP_SCHEDULE_NAME", "Schedule name:");
    txtScheduleName = new ScheduleNameBox(page);
    txtScheduleName->setObjectName(QStringLiteral("txtScheduleName"));
    txtScheduleName->m_cControlSource = QStringLiteral("thisform.cScheduleName");
    txtScheduleName->setAccessibleName(TWCaptionWithoutMarks(localized("LBL_CAP_SCHEDULE_NAME", "Schedule name:")));
    nameLabel->setBuddy(txtScheduleName);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(txtScheduleName, 1, 1, 1, 3);
    grid->addWidget(label(page, "LBL_CAP_RUN_REPORT", "Run this report:"), 2, 0, Qt::AlignTop);
    // The order gives m_nSchedule its values: 1 daily, 2 weekly, 3 monthly. showPanels, StepRule
    // and trigger decide by them.
    opgSchedule = optionGroup(page, "opgSchedule", QStringLiteral("thisform.nSchedule"),
                              {{"OPG_CAP_DAILY", "\\<Daily"}, {"OPG_CAP_WEEKLY", "\\<Weekly"}, {"OPG_CAP_MONTHLY", "\\<Monthly"}});
    grid->addWidget(opgSchedule, 2, 1, 1, 3);
    auto* atLabel = label(page, "LBL_CAP_AT", "a\\<t:");
    txtTime = new TimeBox(page);
    txtTime->setObjectName(QStringLiteral("txtTime"));
    txtTime->setInputMask(QStringLiteral("99:99"));
    txtTime->m_cControlSource = QStringLiteral("thisform.cTime");
    txtTime->setAccessibleName(QStringLiteral("Start time"));
    txtTime->setMaximumWidth(txtTime->fontMetrics().horizontalAdvance(QStringLiteral("000:000")) + 16);
    atLabel->setBuddy(txtTime);
    opgAMPM = optionGroup(page, "opgAMPM", QStringLiteral("thisform.nAMPM"), {{"OPG_CAP_AM", "\\<AM"}, {"OPG_CAP_PM", "\\<PM"}});
    grid->addWidget(atLabel, 3, 0);
    grid->addWidget(txtTime, 3, 1);
    grid->addWidget(opgAMPM, 3, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1);

    // 2: the days.
    page = pgfWizard->stepPage(2);
    auto* column = new QVBoxLayout(page);
    // All three panels are built into the same page, and showPanels makes at most one of them
    // visible. The hidden ones keep working on the wizard's members.
    oDaily = new TWQScheduleDaily(page);
    oWeekly = new TWQScheduleWeekly(page);
    oMonthly = new TWQScheduleMonthly(page);
    column->addWidget(oDaily);
    column->addWidget(oWeekly);
    column->addWidget(oMonthly);
    column->addStretch();

    // 3: the output.
    page = pgfWizard->stepPage(3);
    grid = new QGridLayout(page);
    // No control source is given because the member behind this group, m_cOutput, holds a keyword
    // and not a button number. The click handlers below and refreshControls translate between the
    // two.
    opgOutput = optionGroup(page, "opgOutput", QString(),
                            {{"OPG_CAP_OUTPUT_PRINTER", "\\<Printer"}, {"OPG_CAP_OUTPUT_FILE", "\\<File"},
                             {"OPG_CAP_OUTPUT_EMAIL", "\\<E-mail"}},
                            false);
    grid->addWidget(opgOutput, 0, 0, 3, 1, Qt::AlignTop);
    txtFileName = new TWWizardTextBox(page);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    txtFileName->m_cControlSource = QStringLiteral("thisform.cOutputFileName");
    txtFileName->setAccessibleName(QStringLiteral("Output file"));
    txtFileName->setMinimumWidth(txtFileName->fontMetrics().averageCharWidth() * 36);
    cmdFile = new TWWizardCommandButton(page);
    cmdFile->setObjectName(QStringLiteral("cmdFile"));
    cmdFile->setText(TWCaptionForDisplay(localized("CMD_CAP_FILE", "F\\<ile...")));
    cmdFile->setAccessibleName(QStringLiteral("File..."));
    cmdEmail = new TWWizardCommandButton(page);
    cmdEmail->setObjectName(QStringLiteral("cmdEmail"));
    cmdEmail->setText(QStringLiteral("Email To..."));
    cmdEmail->setAccessibleName(QStringLiteral("Email To..."));
    lblEmail = new TWWizardLabel(page);
    lblEmail->setObjectName(QStringLiteral("lblEmail"));
    grid->addWidget(txtFileName, 1, 1);
    grid->addWidget(cmdFile, 1, 2);
    grid->addWidget(lblEmail, 2, 1);
    grid->addWidget(cmdEmail, 2, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    const char* outputs[] = {"PRINTER", "FILE", "EMAIL"};
    for (int i = 1; i <= 3; ++i) {
        auto* b = qobject_cast<QAbstractButton*>(opgOutput->Buttons(i).toObject());
        // The array is captured by value, since the local one is gone when the constructor
        // returns; the strings it points to are literals and live on.
        connect(b, &QAbstractButton::clicked, this, [this, i, outputs] {
            m_cOutput = QLatin1String(outputs[i - 1]);
            refreshControls();
            RefreshSteps();
        });
    }
    cmdFile->onClick = [this] { GetFileName(); };
    cmdEmail->onClick = [this] { EditEmail(); };

    // 4: the account. The task runs as the user who makes it, so there is
    // no other account to choose and no password to give.
    page = pgfWizard->stepPage(4);
    grid = new QGridLayout(page);
    auto* about = label(page, "LBL_CAP_SCHEDULE_ACCOUNT_USER",
                        "A scheduled report runs under your own account on this computer. No password is asked "
                        "for or stored: the schedule holds a key of its own that only its run can use.");
    about->setWordWrap(true);
    grid->addWidget(about, 0, 0, 1, 2);
    auto* loginLabel = label(page, "LBL_CAP_LOGIN_NAME", "Login name");
    txtAccount = new TWWizardTextBox(page);
    // The box only shows the account. StepRule(4) still needs it to be filled, which Init sees to
    // before the form is shown.
    txtAccount->setObjectName(QStringLiteral("txtAccount"));
    txtAccount->setReadOnly(true);
    txtAccount->setAccessibleName(localized("LBL_CAP_LOGIN_NAME", "Login name"));
    loginLabel->setBuddy(txtAccount);
    grid->addWidget(loginLabel, 1, 0);
    grid->addWidget(txtAccount, 1, 1);
    chkShowAdvanced = new TWWizardCheckBox(page);
    chkShowAdvanced->setObjectName(QStringLiteral("chkShowAdvanced"));
    chkShowAdvanced->m_cControlSource = QStringLiteral("thisform.lShowAdvanced");
    chkShowAdvanced->setText(localized("CHK_CAP_DISPLAY_SCHEDULE_PROP", "Display Advanced Properties dialog after saving schedule"));
    chkShowAdvanced->setAccessibleName(chkShowAdvanced->text());
    grid->addWidget(chkShowAdvanced, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    // The option groups of the panels refresh them at once.
    for (TWWizardOptionGroup* g : {opgSchedule, oDaily->opgDayType, oMonthly->opgMonthType})
        for (int i = 1; i <= g->ButtonCount(); ++i)
            connect(qobject_cast<QAbstractButton*>(g->Buttons(i).toObject()), &QAbstractButton::clicked, this, [this, g, i] {
                if (g == opgSchedule)
                    m_nSchedule = i;
                else if (g == oDaily->opgDayType)
                    m_nDayType = i;
                else
                    m_nMonthType = i;
                refreshControls();
                RefreshSteps();
            });
}

TWQScheduleWizard::~TWQScheduleWizard() = default;

// An application object that is absent or has an empty key leads to the default key. The result
// must end in a backslash, as agentSettings and GetFileName append their subkey to it.
QString TWQScheduleWizard::registryKey() const
{
    QObject* window = TWPublicObject(QStringLiteral("oApp"));
    const QString key = window ? xb::getProperty(window, u"cRegistryKey").toString() : QString();
    return key.isEmpty() ? defaultRegistryKey : key;
}

// Reads the Scheduler subkey of the current user. A backend other than systemd or cron, or none,
// means automatic choice, and an empty Crontab or Systemctl entry keeps what AgentSettings starts
// with. program may be nullptr; otherwise it gets the program a task will start, by default the
// one now running.
xb::sched::AgentSettings TWQScheduleWizard::agentSettings(const QString& registryKey, QString* program)
{
    const QString key = registryKey + QStringLiteral("Scheduler");
    const auto value = [&](const char* name) {
        return xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, QLatin1String(name)).trimmed();
    };
    xb::sched::AgentSettings s;
    const QString backend = value("Backend").toLower();
    s.backend = backend == u"systemd" ? xb::sched::AgentSettings::Backend::Systemd
                : backend == u"cron"  ? xb::sched::AgentSettings::Backend::Cron
                                      : xb::sched::AgentSettings::Backend::Automatic;
    if (const QString v = value("Crontab"); !v.isEmpty())
        s.crontab = v;
    if (const QString v = value("Systemctl"); !v.isEmpty())
        s.systemctl = v;
    s.taskProgram = value("TaskProgram");
    if (program) {
        *program = value("Program");
        if (program->isEmpty())
            *program = QCoreApplication::applicationFilePath();
    }
    return s;
}

// Expects the report name as the first creation argument. The order matters: the name, user and
// database come first, then the agent, whose tasks must be loaded before GetTaskSettings can
// search them, and last the controls, which show what was found. Each failure on the way returns
// false.
bool TWQScheduleWizard::Init()
{
    const QList<Value>& args = creationArguments();
    m_cReportName = args.isEmpty() ? QString() : args.first().toString().trimmed();
    // The name proposed is also the first thing GetTaskSettings looks for, so a schedule saved
    // under this default name is found again.
    m_cScheduleName = QStringLiteral("Run Report ") + m_cReportName;
    lblReportName->setText(m_cReportName);
    if (QObject* users = TWPublicObject(QStringLiteral("oUser")))
        m_cUserName = xb::getProperty(users, u"cUserName").toString().trimmed().toUpper();
    // With several contact sets an unattended run must be told which one.
    if (QObject* connection = TWPublicObject(QStringLiteral("oConnection")); connection && xb::hasMethod(connection, u"GetDataSourceDescription"))
        m_cDatabase = xb::callMethod(connection, u"GetDataSourceDescription").toString().trimmed();
    if (QObject* app = TWPublicObject(QStringLiteral("oApp")))
        if (QObject* main = xb::getProperty(app, u"oWizardForm").toObject())
            m_cHelpFile = xb::getProperty(main, u"cHelpFile").toString();

    // The call also fills m_program, which Finish needs as the program of the task.
    m_agent = std::make_unique<xb::sched::Agent>(agentSettings(registryKey(), &m_program));
    if (!m_agent->available()) {
        QObject* app = TWPublicObject(QStringLiteral("oApp"));
        const QString company = app ? xb::getProperty(app, u"cOEMCompany").toString() : QStringLiteral("Tarnwell Software Inc.");
        const QString address = app ? xb::getProperty(app, u"cSupportEmail").toString() : QStringLiteral("support@tarnwell.example");
        const QString support = localized("ERR_CONTACT_SUPPORT", "Please contact <Insert1> technical support at <Insert2>.")
                                    .replace(QStringLiteral("<Insert1>"), company)
                                    .replace(QStringLiteral("<Insert2>"), address);
        TWShowMessageBox(localized("ERR_SCHEDULER_DLL_NOT_INSTALLED", "The task scheduler component is not installed.")
                             + QStringLiteral(" ") + support,
                         TWMainWindowCaption(), 16);
        return false;
    }
    if (!m_agent->refresh())
        return false;
    // With false the search may also settle for a task that runs this report under another name;
    // its name then replaces the proposed one.
    GetTaskSettings(false);
    // A task that was found may have set the account already, so the system user is only the value
    // for a new task or one without an account.
    if (m_cAccount.isEmpty())
        m_cAccount = xb::systemUserName();
    if (!TWWizardForm::Init())
        return false;
    refreshControls();
    return true;
}

// The rules are handed over as text that names StepRule, so the compiler will not notice when that
// method is renamed or the steps are renumbered; these strings must be changed by hand.
void TWQScheduleWizard::SetupSteps()
{
    setStep(1, localized("STR_SCHEDULE_STEP_1", "Schedule"), Value(QStringLiteral("thisform.StepRule(1)")));
    setStep(2, localized("STR_SCHEDULE_STEP_2", "Days"), Value(QStringLiteral("thisform.StepRule(2)")));
    setStep(3, localized("STR_SCHEDULE_STEP_3", "Output"), Value(QStringLiteral("thisform.StepRule(3)")));
    setStep(4, localized("STR_SCHEDULE_STEP_4", "Account"), Value(QStringLiteral("thisform.StepRule(4)")));
}

// Tells whether step n holds all it needs. Daily needs nothing more in step 2, weekly at least one
// day and monthly at least one month. In step 3 the printer needs nothing, a file its name and
// e-mail its recipients; subject and text may stay empty. A number outside 1 to 4 gives true.
bool TWQScheduleWizard::StepRule(int n) const
{
    switch (n) {
    case 1: return !m_cTime.trimmed().isEmpty() && !m_cScheduleName.trimmed().isEmpty();
    case 2: return m_nSchedule == 2 ? m_nDaysOfWeek != 0 : m_nSchedule == 3 ? m_nMonths != 0 : true;
    case 3:
        if (m_cOutput == u"PRINTER")
            return true;
        return m_cOutput == u"FILE" ? !m_cOutputFileName.trimmed().isEmpty() : !m_cEmailAddress.trimmed().isEmpty();
    case 4: return !m_cAccount.trimmed().isEmpty();
    default: return true;
    }
}

// Whatever the step entered, all controls are refreshed, since a choice in one step decides what
// another shows: the frequency in step 1 selects the panel of step 2.
void TWQScheduleWizard::StepSelected(int tnStep)
{
    Q_UNUSED(tnStep);
    refreshControls();
}

// A schedule type outside 1 to 3, which readTrigger can leave in m_nSchedule, hides all three
// panels.
void TWQScheduleWizard::showPanels()
{
    oDaily->setVisible(m_nSchedule == 1);
    oWeekly->setVisible(m_nSchedule == 2);
    oMonthly->setVisible(m_nSchedule == 3);
}

// Works in one direction only, from the members to the controls, so a value must be stored in its
// member before this is called or the control falls back to the old one.
void TWQScheduleWizard::refreshControls()
{
    txtScheduleName->setText(m_cScheduleName);
    // A type outside 1 to 3 is passed on as 0, which is the number of none of the buttons.
    opgSchedule->setControlValue(Value(m_nSchedule >= 1 && m_nSchedule <= 3 ? m_nSchedule : 0));
    txtTime->setText(m_cTime);
    opgAMPM->setControlValue(Value(m_nAMPM));
    showPanels();
    oDaily->Refresh();
    oWeekly->Refresh();
    oMonthly->Refresh();
    // Anything but FILE and EMAIL counts as the printer, the same fallback commandLine takes.
    const int output = m_cOutput == u"FILE" ? 2 : m_cOutput == u"EMAIL" ? 3 : 1;
    opgOutput->setControlValue(Value(output));
    txtFileName->setText(m_cOutputFileName);
    txtFileName->setEnabled(output == 2);
    cmdFile->setEnabled(output == 2);
    cmdEmail->setEnabled(output == 3);
    lblEmail->setText(m_cEmailAddress);
    lblEmail->setEnabled(output == 3);
    txtAccount->setText(m_cAccount);
    chkShowAdvanced->setChecked(m_lShowAdvanced);
}

// Turns a twelve-hour time into hours 0 to 23; ampm is 2 for the afternoon. 12:15 AM gives 12 % 12
// + 0 = 0, 12:15 PM gives 0 + 12 = 12, and 03:30 PM gives 15. The results are written only when
// the time is valid, so on false the caller keeps what it had.
bool TWQScheduleWizard::startTime(const QString& time, int ampm, int* hour, int* minute)
{
    const QStringList parts = time.split(u':');
    const int h = parts.value(0).trimmed().toInt(), m = parts.value(1).trimmed().toInt();
    if (h < 0 || h > 12 || m < 0 || m > 59)
        return false;
    // 12 AM is midnight, 12 PM noon.
    *hour = h % 12 + (ampm == 2 ? 12 : 0);
    *minute = m;
    return true;
}

// Builds the arguments for the unattended run, for example user=ADMIN "report=Sales" exit print.
// On refusal the result is empty and why holds the text to show, so why must point to a string.
// Values are checked for quotes because each one ends at the next quote when quotedAfter reads it
// back.
QString TWQScheduleWizard::commandLine(QString* why) const
{
    const auto refuse = [why](const QString& what) {
        *why = TWLocalizedText(QStringLiteral("ERR_SCHEDULE_VALUE"),
                               QStringLiteral("A scheduled report's <Insert1> cannot hold double quotes or line breaks."))
                   .replace(QStringLiteral("<Insert1>"), what);
        return QString();
    };
    // The quotes enclose the name as well as the value, giving "database=Main". GetTaskSettings
    // searches for the opening quote followed by the name, so this form must stay.
    const auto quoted = [](const QString& name, const QString& value) { return u'"' + name + u'=' + value + u'"'; };
    QString user = m_cUserName.trimmed().toUpper();
    if (user.isEmpty()) {
        *why = QStringLiteral("No program user is logged in, so the schedule has nobody to run the report as.");
        return QString();
    }
    if (!xb::sched::fitsCommandLine(user))
        return refuse(QStringLiteral("user name"));
    if (!xb::sched::fitsCommandLine(m_cReportName))
        return refuse(QStringLiteral("report name"));
    if (!xb::sched::fitsCommandLine(m_cDatabase))
        return refuse(QStringLiteral("database name"));
    // The user name gets quotes only when it contains a blank: user=ADMIN, but "user=NIGHT SHIFT".
    QStringList args{user.contains(u' ') ? quoted(QStringLiteral("user"), user) : QStringLiteral("user=") + user};
    if (!m_cDatabase.trimmed().isEmpty())
        args << quoted(QStringLiteral("database"), m_cDatabase.trimmed());
    args << reportArgument(m_cReportName) << QStringLiteral("exit");
    if (m_cOutput == u"FILE") {
        const QString file = m_cOutputFileName.trimmed();
        if (!xb::sched::fitsCommandLine(file))
            return refuse(QStringLiteral("file name"));
        args << quoted(QStringLiteral("filename"), file);
        if (!m_cOutputType.trimmed().isEmpty())
            args << QStringLiteral("type=") + m_cOutputType.trimmed();
        // Nobody is there to look at the file when the run makes it.
        args << QStringLiteral("noshow");
    } else if (m_cOutput == u"EMAIL") {
        const QString to = m_cEmailAddress.trimmed(), subject = m_cEmailSubject.trimmed(), body = m_cEmailBody.trimmed();
        if (!xb::sched::fitsCommandLine(to))
            return refuse(QStringLiteral("recipients"));
        if (!xb::sched::fitsCommandLine(subject))
            return refuse(QStringLiteral("subject"));
        if (!xb::sched::fitsCommandLine(body))
            return refuse(QStringLiteral("message"));
        // The subject and message follow another argument and so have a blank before their quote;
        // GetTaskSettings includes that blank in its search text. Empty ones are left out and read
        // back as empty.
        args << quoted(QStringLiteral("mailto"), to);
        if (!subject.isEmpty())
            args << quoted(QStringLiteral("subject"), subject);
        if (!body.isEmpty())
            args << quoted(QStringLiteral("body"), body);
    } else {
        args << QStringLiteral("print");
    }
    return args.join(u' ');
}

// Starts from the former trigger so that fields this wizard does not handle keep their values. If
// the time is not valid, startTime leaves the former hour and minute in place.
xb::sched::Trigger TWQScheduleWizard::trigger(const xb::sched::Trigger& former) const
{
    xb::sched::Trigger t = former;
    startTime(m_cTime, m_nAMPM, &t.startHour, &t.startMinute);
    switch (m_nSchedule) {
    case 1:
        // Weekdays have no daily form of their own: they are written as a weekly trigger for each
        // week with mask 62, Monday to Friday. readTrigger recognizes that combination and turns
        // it back.
        if (m_nDayType == 2) {
            t.type = 2;
            t.weeksInterval = 1;
            t.daysOfWeek = 62;
        } else {
            t.type = 1;
            t.beginDay = m_dBeginDate.toDate();
            // The interval in the box is used only for the third day type; every day is an
            // interval of 1.
            t.daysInterval = m_nDayType == 3 ? m_nDaysInterval : 1;
        }
        break;
    case 2:
        t.type = 2;
        t.weeksInterval = m_nWeeksInterval;
        t.daysOfWeek = m_nDaysOfWeek;
        break;
    case 3:
        // One monthly choice becomes two trigger types: 3 for a day of the month and 4 for a
        // weekday in a given week. The months apply to both.
        if (m_nMonthType == 1) {
            t.type = 3;
            t.day = m_nDay;
        } else {
            t.type = 4;
            t.week = m_nWeek;
            t.daysOfWeek = m_nDaysOfWeek;
        }
        t.months = m_nMonths;
        break;
    default:
        // A type the wizard has no panel for is written back as it was read, so changing only the
        // output of such a task does not change its kind of timetable.
        t.type = m_nSchedule;
        break;
    }
    return t;
}

// The reverse of trigger. The type is taken over first as the schedule number, and the branches
// below correct it where the two differ.
void TWQScheduleWizard::readTrigger(const xb::sched::Trigger& t)
{
    m_nSchedule = t.type;
    const int h = t.startHour;
    // Hour 15 becomes 03 with PM and hour 0 becomes 00 with AM. Noon is kept as 12 because 12 % 12
    // would show it as 00. startTime turns each of these back into the same hour.
    m_cTime = QStringLiteral("%1:%2").arg(h == 12 ? 12 : h % 12, 2, 10, QChar(u'0')).arg(t.startMinute, 2, 10, QChar(u'0'));
    m_nAMPM = h >= 12 ? 2 : 1;
    // This test has to come before the general one for type 2. It also catches Monday to Friday
    // chosen in the weekly panel with an interval of one week, so such a schedule opens again as
    // daily, weekdays; the days it runs on are the same.
    if (t.type == 2 && t.daysOfWeek == 62 && t.weeksInterval == 1) {
        m_nSchedule = 1;
        m_nDayType = 2;
    } else if (t.type == 1) {
        m_nDaysInterval = std::max(t.daysInterval, 1);
        // An interval of 1 is shown as every day, even if it was entered through the third option;
        // a larger one selects the third option.
        m_nDayType = m_nDaysInterval == 1 ? 1 : 3;
        if (t.beginDay.isValid())
            m_dBeginDate = Value(t.beginDay);
    } else if (t.type == 2) {
        m_nWeeksInterval = std::max(t.weeksInterval, 1);
        m_nDaysOfWeek = t.daysOfWeek;
    } else if (t.type == 3) {
        // The day is kept as the day of the month, as it was written.
        m_nDay = std::clamp(t.day, 1, 31);
        m_nMonths = t.months;
    } else if (t.type == 4) {
        // Type 4 has no button of its own; it is the monthly schedule with its second option.
        m_nSchedule = 3;
        m_nMonthType = 2;
        m_nWeek = std::max(t.week, 1);
        m_nDaysOfWeek = t.daysOfWeek;
        m_nMonths = t.months;
    }
}

// Looks for a task and loads its settings into the wizard. With true only the schedule name
// counts; with false a task that runs this report will do when no name matches. True means the
// wizard can go on, whether or not a task was found; false means there is no agent or the user
// declined.
bool TWQScheduleWizard::GetTaskSettings(bool tlFindTaskByNameOnly)
{
    if (!m_agent)
        return false;
    const QString wanted = m_cScheduleName.trimmed();
    const xb::sched::Task* byName = nullptr;
    const xb::sched::Task* candidate = nullptr;
    const QString report = reportArgument(m_cReportName);
    // A task with the wanted name ends the search at once and wins over one that merely runs the
    // report. Without a name match the loop runs to the end, so the last task for the report is
    // taken.
    for (const xb::sched::Task& t : m_agent->tasks()) {
        if (t.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            byName = &t;
            break;
        }
        if (t.commandLine.contains(report, Qt::CaseInsensitive))
            candidate = &t;
    }
    const xb::sched::Task* found = byName ? byName : tlFindTaskByNameOnly ? nullptr : candidate;
    if (!found) {
        // Forgetting the task held before makes Finish create a new one. The other members stay,
        // so the user can give a schedule a new name and keep the timetable and output already
        // chosen.
        m_haveTask = false;
        m_task = xb::sched::Task();
        return true;
    }
    // Another report's task is rewritten only when the user says so.
    if (tlFindTaskByNameOnly && !found->commandLine.contains(report, Qt::CaseInsensitive)) {
        const QStringList args = xb::sched::splitCommandLine(found->commandLine);
        QString other;
        for (const QString& a : args)
            if (a.startsWith(QStringLiteral("report="), Qt::CaseInsensitive))
                other = a.mid(7);
        const QString question =
            TWLocalizedText(QStringLiteral("MSG_SCHEDULE_REPLACE"),
                            QStringLiteral("The schedule <Insert1> runs the report <Insert2>. Do you want it to run "
                                           "<Insert3> instead?"))
                .replace(QStringLiteral("<Insert1>"), found->name)
                .replace(QStringLiteral("<Insert2>"), other)
                .replace(QStringLiteral("<Insert3>"), m_cReportName);
        // Only the answer 6 goes on. Nothing has been stored in the members up to here, so on any
        // other answer the caller has just the name to restore.
        if (TWShowMessageBox(question, TWMainWindowCaption(), 4 + 32 + 256) != 6)
            return false;
    }
    // This is a copy, so the refresh of the agent in Finish cannot change it. It carries the
    // further triggers and other fields the wizard does not show through to the next save.
    m_task = *found;
    m_haveTask = true;
    // The stored spelling replaces what was typed, as the names were compared without regard to
    // case and outer blanks.
    m_cScheduleName = found->name;
    if (!found->triggers.isEmpty())
        readTrigger(found->triggers.first());
    m_cAccount = found->accountName;

    const QString line = found->commandLine;
    // The output is recognized by its argument: filename= means a file, mailto= an e-mail, and
    // neither means the printer. Only the members of the kind found are filled; the others keep
    // their values.
    if (line.contains(QStringLiteral("FILENAME="), Qt::CaseInsensitive)) {
        m_cOutput = QStringLiteral("FILE");
        m_cOutputFileName = quotedAfter(line, QStringLiteral("\"filename="));
        // The type goes back into the line through commandLine as type=full or type=data. Where
        // neither is present it stays empty, and commandLine writes no type argument.
        m_cOutputType = line.contains(QStringLiteral("TYPE=FULL"), Qt::CaseInsensitive)   ? QStringLiteral("full")
                        : line.contains(QStringLiteral("TYPE=DATA"), Qt::CaseInsensitive) ? QStringLiteral("data")
                                                                                            : QString();
    } else if (line.contains(QStringLiteral("MAILTO="), Qt::CaseInsensitive)) {
        m_cOutput = QStringLiteral("EMAIL");
        m_cEmailAddress = quotedAfter(line, QStringLiteral("\"mailto="));
        m_cEmailSubject = quotedAfter(line, QStringLiteral(" \"subject="));
        m_cEmailBody = quotedAfter(line, QStringLiteral(" \"body="));
    } else {
        m_cOutput = QStringLiteral("PRINTER");
    }
    return true;
}

// The dialog works on copies, so the address, subject and text change together when it is
// confirmed and not at all when it is left.
void TWQScheduleWizard::EditEmail()
{
    if (m_cOutput != u"EMAIL")
        return;
    QString to = m_cEmailAddress, subject = m_cEmailSubject, body = m_cEmailBody;
    if (TWREmailProperties::Ask(&to, &subject, &body)) {
        m_cEmailAddress = to;
        m_cEmailSubject = subject;
        m_cEmailBody = body;
    }
    refreshControls();
    RefreshSteps();
}

// Asks for the output file and stores its name and type. The result is the name chosen, or an
// empty string with nothing changed when the dialog is cancelled or there is nobody to answer it.
QString TWQScheduleWizard::GetFileName()
{
    if (!TWUserCanAnswer())
        return QString();
    // The output types of the wizards table, when the report engine is there.
    xb::ArrayPtr rows = xb::Array::make(1, 6);
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    auto* engine = app ? qobject_cast<TWReportEngine*>(xb::getProperty(app, u"oReportEngine").toObject()) : nullptr;
    // Without an engine or output types the array is dropped; the loops below test the pointer and
    // are skipped, and the dialog gets no types to offer.
    if (!engine || engine->GetWizardsArray(rows, QStringLiteral("OUTPUT")) <= 0)
        rows = xb::ArrayPtr();
    QString preselect, folder, name;
    // A file already chosen decides what the dialog starts with: /data/sales.east.xls gives the
    // extension XLS, the folder /data and the name sales.east. Otherwise the user's saved output
    // type and directory are used, with the report name as file name.
    if (!m_cOutputFileName.trimmed().isEmpty()) {
        const QFileInfo fi(m_cOutputFileName.trimmed());
        preselect = fi.suffix().toUpper();
        folder = fi.path();
        name = fi.completeBaseName();
    } else {
        const QString key = registryKey() + QStringLiteral("Options");
        const QString type = xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, QStringLiteral("Output Type")).toUpper();
        // The saved setting is compared with column 4 and replaced by the extension in column 3,
        // so that both ways arrive at the same kind of value for the search below.
        for (int r = 1; rows && r <= rows->rows(); ++r)
            if (rows->at(r, 4).toString().trimmed().compare(type, Qt::CaseInsensitive) == 0)
                preselect = rows->at(r, 3).toString().trimmed().toUpper();
        folder = xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, QStringLiteral("Output Directory"));
        if (folder.isEmpty())
            folder = QCoreApplication::applicationDirPath();
        name = m_cReportName;
    }
    int selected = 0;
    // Takes the first row that fits, and 0 means none. Several rows may share an extension, so a
    // known output type must match column 6 as well: of two XLS rows with full and data, the type
    // data selects the second.
    for (int r = 1; rows && r <= rows->rows() && selected == 0; ++r) {
        const QString ext = rows->at(r, 3).toString().trimmed();
        const bool matches = ext.toUpper() == preselect || rows->at(r, 4).toString().compare(preselect, Qt::CaseInsensitive) == 0;
        if (matches
            && (m_cOutputType.isEmpty() || rows->at(r, 6).toString().trimmed().compare(m_cOutputType, Qt::CaseInsensitive) == 0))
            selected = r;
    }
    int row = 0;
    const QString file = TWAskOutputFile(this, rows, selected, folder, name, &row);
    if (file.isEmpty())
        return QString();
    m_cOutputFileName = file;
    // The row number comes from the dialog and is checked against the array before use. Without a
    // valid row the type is cleared, so a type from an earlier choice is not written with the new
    // file.
    m_cOutputType = rows && row >= 1 && row <= rows->rows() ? rows->at(row, 6).toString().trimmed() : QString();
    refreshControls();
    RefreshSteps();
    return file;
}

void TWQScheduleWizard::showProperties(const xb::sched::Task& task)
{
    // value(0) gives a default trigger when the list is empty, where first() would need at least
    // one entry.
    const xb::sched::Trigger t = task.triggers.value(0);
    const QString how = m_agent->backend() == u"systemd"
                            ? QStringLiteral("the systemd timer %1.timer of your session").arg(xb::sched::Agent::unitName(task.id))
                            : QStringLiteral("a line of your crontab");
    TWShowMessageBox(QStringLiteral("%1\n\nRuns every day at %2:%3 through %4, when the day is due:\n%5 %6")
                         .arg(task.name)
                         .arg(t.startHour, 2, 10, QChar(u'0'))
                         .arg(t.startMinute, 2, 10, QChar(u'0'))
                         .arg(how, task.applicationName, task.commandLine),
                     TWMainWindowCaption(), 64);
}

// Saves the schedule and then lets the base class finish. The command line is built first, so a
// value it refuses is reported before a task is created or changed. Needs the agent, and so must
// run after a successful Init and before ReleaseMembers.
bool TWQScheduleWizard::Finish()
{
    const QString cantSave = localized("ERR_CANT_SAVE_SCHEDULE", "The schedule cannot be saved.");
    QString why;
    const QString line = commandLine(&why);
    if (line.isEmpty()) {
        TWShowMessageBox(why, TWMainWindowCaption(), 16);
        return false;
    }
    // A task that was found is changed in place with its other fields kept; only without one is a
    // new task created under the schedule name.
    xb::sched::Task task = m_haveTask ? m_task : m_agent->createTask(m_cScheduleName.trimmed());
    const QString program = QFileInfo(m_program).absoluteFilePath();
    // The quotes keep a program path with blanks together as one word; the working directory below
    // is quoted for the same reason and ends in a slash.
    task.applicationName = u'"' + program + u'"';
    task.commandLine = line;
    task.comment = localized("STR_SCHEDULE_COMMENT", "Runs the report <Insert1>.").replace(QStringLiteral("<Insert1>"), m_cReportName);
    task.workingDirectory = u'"' + QFileInfo(program).absolutePath() + u'/' + u'"';
    task.creator = m_cUserName.trimmed().toUpper();
    task.user = task.creator;
    task.accountName = m_cAccount.trimmed();
    // Only the first trigger is written; further ones stay as they are.
    if (task.triggers.isEmpty())
        task.triggers << xb::sched::Trigger{};
    // The former first trigger is passed in so that trigger can build on it; the entry added above
    // makes sure there is one.
    task.triggers.first() = trigger(task.triggers.first());
    // The refresh after saving reloads the agent's tasks; if either call fails, the agent's own
    // error text is shown and the base class does not finish.
    if (!m_agent->save(task) || !m_agent->refresh()) {
        TWShowMessageBox(cantSave + u'\n' + m_agent->errorString(), TWMainWindowCaption(), 16);
        return false;
    }
    // From here on the saved task counts as found, so another Finish changes it and does not
    // create a second one.
    m_task = task;
    m_haveTask = true;
    if (m_lShowAdvanced)
        showProperties(task);
    return TWWizardForm::Finish();
}

// Once the agent is gone, GetTaskSettings returns false at its first test, and the task copy no
// longer counts as one to change.
void TWQScheduleWizard::ReleaseMembers()
{
    m_agent.reset();
    m_haveTask = false;
}
