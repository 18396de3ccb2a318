/*
 * Drives the date pickers, the folder and file boxes and the password box with keys, clicks and
 * focus changes. Most of the controls are bound to a property of a form through m_cControlSource,
 * and the tests compare three places: what the control shows, what its accessor returns and what
 * the form holds. The file dialog and the pointer locator are functions shared by the whole
 * program, so a test that installs one clears it after use.
 */
#include "twcommon/twcctrls.h"
#include "twcommon/twform.h"

#include "platform/lang/settings.h"

#include "tests/support/testsupport.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// A form with the properties the boxes are bound to.
class BoundForm : public TWForm {
    Q_OBJECT
    Q_PROPERTY(QString cGoldMineDir MEMBER m_dir)
    Q_PROPERTY(QString cReportFile MEMBER m_file)
    Q_PROPERTY(xb::Value dBeginDate MEMBER m_date)
public:
    QString m_dir;
    QString m_file;
    // A fixed date in the past, so a picker that still shows its default of today cannot pass for
    // one that has read its source.
    Value m_date = Value(QDate(2024, 3, 9));
};

// Counts the two overridable calls of the folder box: AnyChange for each change and Validation
// after the focus leaves. It declares no constructor with a parent, so the tests call setParent
// afterwards.
class ChangeCounting : public TWDirectory {
    Q_OBJECT
public:
    int changes = 0;
    int validations = 0;
    void AnyChange() override { ++changes; }
    Value Validation() override
    {
        ++validations;
        return Value(true);
    }
};

} // namespace

TEST(DatePicker, CustomFormatFollowsTheDateSettingAndSeparator)
{
    // The setting picks the order of the parts, the separator joins them and the time is appended
    // after a blank. SHORT gives an empty format for a date alone, but falls back to month first
    // when a time is asked for.
    struct Case {
        const char* setting;
        char separator;
        bool time;
        const char* format;
    } cases[] = {
        {"AMERICAN", '/', false, "MM/dd/yyy"},
        {"MDY", '-', true, "MM-dd-yyy HH:mm:ss"},
        {"BRITISH", '.', true, "dd.MM.yyy HH:mm:ss"},
        {"DMY", '/', false, "dd/MM/yyy"},
        {"JAPAN", '/', false, "yyy/MM/dd"},
        {"YMD", '.', true, "yyy.MM.dd HH:mm:ss"},
        {"SHORT", '/', false, ""},
        {"SHORT", '/', true, "MM/dd/yyy HH:mm:ss"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWDatePickerFormat(QString::fromLatin1(c.setting), QLatin1Char(c.separator), c.time), c.format)
            << c.setting << " " << c.time;
    // Qt writes a four-digit year as yyyy, so the yyy of the control's format has to be converted
    // before Qt gets it.
    EXPECT_EQ(TWQtDateTimeFormat(QStringLiteral("dd.MM.yyy HH:mm:ss")), "dd.MM.yyyy HH:mm:ss");
}

TEST(DatePicker, ValueIsNeverEmptyAndIsADateUnlessTimeIsAsked)
{
    xb::SettingsScope keep;
    // Date order and mark are set before Init, after which the picker shows them: BRITISH with a
    // period gives dd.MM.yyyy.
    xb::langSettings().dateFormat = QStringLiteral("BRITISH");
    xb::langSettings().mark = QLatin1Char('.');
    TWDateTimePicker both;
    both.Init();
    EXPECT_EQ(both.picker()->displayFormat(), "dd.MM.yyyy HH:mm:ss");

    TWDatePicker p;
    p.Init();
    EXPECT_EQ(p.Value().toDate(), QDate::currentDate()) << "today after Init";
    // A date with a time is accepted, but the picker without a time part gives back the date
    // alone.
    p.setValue(Value(QDateTime(QDate(2024, 5, 6), QTime(14, 30))));
    EXPECT_TRUE(p.Value().isDate());
    EXPECT_EQ(p.Value().toDate(), QDate(2024, 5, 6));
    // An empty date shows as today, not as blank, so code reading the picker cannot tell the two
    // apart.
    p.setValue(Value::emptyDate());
    EXPECT_EQ(p.Value().toDate(), QDate::currentDate());
    p.setValue(Value(QDate(2023, 1, 2)));
    p.setValue(Value(QStringLiteral("not a date")));
    EXPECT_EQ(p.Value().toDate(), QDate(2023, 1, 2)) << "other types are ignored";
    // Asking for the time changes the type of the value. The date assigned last carried no time,
    // so the time part is midnight.
    p.setLDateTime(true);
    EXPECT_TRUE(p.Value().isDateTime());
    EXPECT_EQ(p.Value().toDateTime().time(), QTime(0, 0));
}

TEST(DatePicker, ReadsItsSourceWhenShownAndWritesItBackOnLeaving)
{
    BoundForm form;
    auto* picker = new TWDatePicker(&form);
    picker->m_cControlSource = QStringLiteral("Thisform.dBeginDate");
    auto* other = new TWTextBox(&form);
    other->move(0, 60);
    picker->Init();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(picker->Value().toDate(), QDate(2024, 3, 9));
    picker->picker()->setFocus();
    QTest::keyClick(picker->picker(), Qt::Key_Up); // the day under the caret, one up
    // Leaving the picker is what writes the new date to the form. It must arrive there as a date,
    // without a time.
    other->setFocus();
    EXPECT_TRUE(form.m_date.isDate());
    EXPECT_NE(form.m_date.toDate(), QDate(2024, 3, 9));
    EXPECT_EQ(form.m_date.toDate(), picker->Value().toDate());
}

TEST(FolderBox, TypingWritesTheSourceAsTypedAndReadsBackWithASeparator)
{
    BoundForm form;
    auto* dir = new ChangeCounting;
    dir->setParent(&form);
    dir->m_cControlSource = QStringLiteral("Thisform.cGoldMineDir");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Seven characters make seven changes. The form receives the text as typed, and only
    // cDirectory() adds the closing separator.
    QTest::keyClicks(dir->box(), QStringLiteral("/opt/gm"));
    EXPECT_EQ(form.m_dir, "/opt/gm");
    EXPECT_EQ(dir->cDirectory(), "/opt/gm/");
    EXPECT_EQ(dir->changes, 7) << "each keystroke writes the source";
    EXPECT_EQ(dir->box()->toolTip(), "/opt/gm");

    // The source changed elsewhere: Refresh shows it and writes nothing back.
    form.m_dir = QStringLiteral("C:\\GoldMine");
    // Reset so that the count below covers Refresh alone.
    dir->changes = 0;
    dir->Refresh();
    EXPECT_EQ(dir->box()->text(), "C:\\GoldMine");
    // The added separator follows the style of the path: a path with backslashes ends in a
    // backslash.
    EXPECT_EQ(dir->cDirectory(), "C:\\GoldMine\\");
    EXPECT_EQ(dir->changes, 0);
}

TEST(FolderBox, ASourceWithoutAPeriodIsNeverWritten)
{
    BoundForm form;
    auto* dir = new TWDirectory(&form);
    // Names a real property of the form but has no "Thisform." in front. Without a period the box
    // must not write to it, even though it would exist.
    dir->m_cControlSource = QStringLiteral("cGoldMineDir");
    dir->setCDirectory(QStringLiteral("/srv/data"));
    EXPECT_TRUE(form.m_dir.isEmpty());
    auto* file = new TWFile(&form);
    file->m_cControlSource = QStringLiteral("cReportFile");
    file->setCFileName(QStringLiteral("/srv/a.frx"));
    EXPECT_TRUE(form.m_file.isEmpty());
}

TEST(FolderBox, CancelUnderThePointerSkipsTheValidation)
{
    BoundForm form;
    auto* dir = new ChangeCounting;
    dir->setParent(&form);
    auto* cancel = new TWCommandButton(&form);
    cancel->m_lCancel = true;
    cancel->move(0, 80);
    auto* other = new TWTextBox(&form);
    other->move(0, 120);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Pretends that the pointer is over the Cancel button without moving the real one. A user on
    // the way to Cancel should not be held up by the validation.
    TWSetPointerLocator([&] { return cancel; });
    dir->box()->setFocus();
    other->setFocus();
    // Runs the event loop before the count is read, so a validation that is put off until after
    // the focus change is still noticed.
    QTest::qWait(1);
    EXPECT_EQ(dir->validations, 0);
    // Nothing is under the pointer now, so the same focus change validates. The empty function at
    // the end of the test removes the locator altogether.
    TWSetPointerLocator([] { return nullptr; });
    dir->box()->setFocus();
    other->setFocus();
    QTest::qWait(1);
    EXPECT_EQ(dir->validations, 1);
    TWSetPointerLocator({});
}

TEST(FileBox, PickingAFileAssignsItAndValidates)
{
    BoundForm form;
    auto* file = new TWFile(&form);
    file->m_cControlSource = QStringLiteral("Thisform.cReportFile");
    file->m_cExtensions = QStringLiteral("'Reports (*.frx),*.frx'");
    file->m_cCaption = QStringLiteral("Report file");
    TWFileRequest asked;
    TWSetFileDialog([&](const TWFileRequest& r) {
        asked = r;
        return QStringLiteral("/data/monthly.frx");
    });
    // The name already in the box becomes the preset of the dialog.
    file->setCFileName(QStringLiteral("/data/old.frx"));
    QTest::mouseClick(file->button(), Qt::LeftButton);
    TWSetFileDialog({});
    EXPECT_EQ(asked.caption, "Report file");
    EXPECT_EQ(asked.preset, "/data/old.frx");
    ASSERT_EQ(asked.types.size(), 1);
    EXPECT_EQ(form.m_file, "/data/monthly.frx");
    EXPECT_EQ(file->box()->text(), "/data/monthly.frx");
    // The width puts the button at the right edge, the box before it.
    xb::setProperty(file, u"Width", Value(400));
    // QRect::right() is the last column inside the rectangle, so a width of 400 ends at 399. The
    // same offset explains the + 1 below, which checks that box and button touch.
    EXPECT_EQ(file->button()->geometry().right(), 399);
    EXPECT_EQ(file->box()->geometry().right() + 1, file->button()->x());
}

TEST(Password, TypedLettersBecomeCapitalsShownAsStars)
{
    TWPassword box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Letters become capitals in the stored text, not just on screen; the digit stays as it is,
    // and seven characters show as seven stars.
    QTest::keyClicks(&box, QStringLiteral("se1cret"));
    EXPECT_EQ(box.text(), "SE1CRET");
    EXPECT_EQ(box.displayText(), "*******");
    EXPECT_EQ(box.echoMode(), QLineEdit::Password);
    // Screen readers are not told the value.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->text(QAccessible::Value).contains(QStringLiteral("SE1CRET")));
    // A password that keeps its case.
    box.clear();
    // The capitals come from the format, so clearing it lets typed letters keep their case.
    box.setFormat(QString());
    QTest::keyClicks(&box, QStringLiteral("MiXed"));
    EXPECT_EQ(box.text(), "MiXed");
}

#include "test_twcctrls.moc"
