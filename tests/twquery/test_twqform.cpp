// The filter dialogs' form base (its modes and its close box) and the value
// boxes: masks, lengths and widths from the field and the font, and the
// date and date-time coercion.

#include "twquery/twqform.h"

#include "platform/lang/settings.h"
#include "platform/table/session.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// A dialog that holds the four kinds of value box, as the field values
// dialog does, with the field they read.
class Host : public TWQForm {
    Q_OBJECT
    Q_PROPERTY(QString cFieldType MEMBER cFieldType)
    Q_PROPERTY(int nFieldLen MEMBER nFieldLen)
    Q_PROPERTY(int nFieldDec MEMBER nFieldDec)
    Q_PROPERTY(QString cInputMask MEMBER cInputMask)
    Q_PROPERTY(QString cFormat MEMBER cFormat)
public:
    Host()
    {
        // The boxes sit in a panel of known width, 420, because a box may not grow wider than its
        // container.
        panel = new QWidget(this);
        panel->setGeometry(0, 0, 420, 120);
        character = new TWFilterValue(panel);
        // One box serves both character and memo fields, so it lists both type letters.
        character->m_cFieldType = QStringLiteral("CM");
        numeric = new TWFilterValueNumeric(panel);
        dateTime = new TWFilterValueDateTime(panel);
        dateTime->m_cFieldType = QStringLiteral("T");
        date = new TWFilterValueDateTime(panel);
        int y = 4;
        for (QWidget* w : {static_cast<QWidget*>(character), static_cast<QWidget*>(numeric),
                           static_cast<QWidget*>(dateTime), static_cast<QWidget*>(date)}) {
            // The boxes start at 4, 32, 60 and 88, which keeps all four inside the panel's height
            // of 120.
            w->move(4, y);
            y += 28;
        }
        resize(430, 130);
    }
    // Describes a field and lets the boxes adapt to it. Each box is shown first because
    // RefreshForm only hides the boxes that do not fit the type; a box hidden for the previous
    // field would stay hidden. Afterwards just the box for this type is left.
    void setField(const QString& type, int len, int dec, const QString& mask = QString(), const QString& format = QString())
    {
        cFieldType = type;
        nFieldLen = len;
        nFieldDec = dec;
        cInputMask = mask;
        cFormat = format;
        for (TWFilterValue* b : boxes())
            b->setVisible(true);
        RefreshForm();
    }
    QList<TWFilterValue*> boxes() const { return {character, numeric, dateTime, date}; }
    // These members are also Qt properties of the same names, so code that knows only a QObject
    // can read them by name. Rename both together.
    QString cFieldType;
    int nFieldLen = 0;
    int nFieldDec = 0;
    QString cInputMask;
    QString cFormat;
    QWidget* panel;
    TWFilterValue* character;
    TWFilterValueNumeric* numeric;
    TWFilterValueDateTime* dateTime;
    TWFilterValueDateTime* date;
};

struct FilterForm : ::testing::Test {
    void SetUp() override { saved = xb::langSettings(); }
    // The dialog goes first, because its destruction can switch exact and talk back on; restoring
    // the settings before that would let it overwrite them. Deleting is harmless when the test has
    // already removed the dialog, since the pointer is null then.
    void TearDown() override
    {
        delete host.data();
        xb::langSettings() = saved;
        xb::currentSession().settings.talk = false;
    }
    // Keeps just the latest dialog. A test that makes several deletes each one before the next, or
    // TearDown would not reach the earlier ones.
    Host* make()
    {
        host = TWCreateForm<Host>();
        return host.data();
    }
    // The width a box needs for a sample text: the text in its font, twice
    // the margin, the 3-D allowance and the 2 pixels of the box's edge.
    static int widthFor(TWFilterValue* box, const QString& sample, int edge = 2)
    {
        // The date boxes are checked with an edge of 0, so they come out 2 pixels narrower than
        // another box with the same text, font and margin.
        return QFontMetrics(box->font()).horizontalAdvance(sample) + 2 * box->m_nMargin + 6 + edge;
    }
    xb::LangSettings saved;
    // Becomes null by itself when the dialog is destroyed, which is how the tests see that a
    // deferred delete has happened.
    QPointer<Host> host;
};

} // namespace

TEST_F(FilterForm, ExactComparisonAndEchoAreOffWhileTheDialogLives)
{
    xb::langSettings().exact = true;
    xb::currentSession().settings.talk = true;
    make();
    EXPECT_FALSE(xb::langSettings().exact);
    EXPECT_FALSE(xb::currentSession().settings.talk);
    // The dialog remembers the modes it found as "ON", and that is what it goes by when it puts
    // them back.
    EXPECT_EQ(host->m_cExact, "ON");
    EXPECT_EQ(host->m_cTalk, "ON");
    delete host.data();
    EXPECT_TRUE(xb::langSettings().exact);
    EXPECT_TRUE(xb::currentSession().settings.talk);

    // A mode that was off at load stays as the dialog leaves it.
    xb::langSettings().exact = false;
    xb::currentSession().settings.talk = false;
    make();
    // Switched on while the dialog lives, to show that closing does not force a mode off: only one
    // remembered as "ON" is set again.
    xb::langSettings().exact = true;
    // Ends the dialog through Release this time, where the first half used delete. The object
    // survives until the deferred deletes are run on the next line.
    host->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host.isNull());
    EXPECT_TRUE(xb::langSettings().exact);
    EXPECT_FALSE(xb::currentSession().settings.talk);
}

TEST_F(FilterForm, TheCloseBoxReleasesTheDialogAsCancelDoes)
{
    xb::langSettings().exact = true;
    make();
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(20000);
    // Registered before Show(1), which returns only once the dialog has been closed.
    twtest::answerWhenShown<Host>([](Host* h) { h->close(); });
    host->Show(1);
    EXPECT_FALSE(watchdog.fired);
    ASSERT_FALSE(host.isNull()); // the release is deferred to the event loop
    // After the close the dialog is marked for release and hidden, but its members can still be
    // read until the deferred delete runs.
    EXPECT_TRUE(host->lRelease());
    EXPECT_FALSE(host->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host.isNull());
    // The mode comes back with the destruction, so this is tested after the deferred delete.
    EXPECT_TRUE(xb::langSettings().exact);
}

TEST_F(FilterForm, StyleLettersNameTheFontsAttributes)
{
    QFont f = QApplication::font();
    EXPECT_EQ(TWFontStyleLetters(f), "N");
    f.setBold(true);
    f.setItalic(true);
    f.setUnderline(true);
    f.setStrikeOut(true);
    // The order of the letters is fixed and not that of the calls: strikeout is set last, yet its
    // "-" stands before the "U".
    EXPECT_EQ(TWFontStyleLetters(f), "BI-U");
    f = QApplication::font();
    f.setStretch(QFont::Condensed);
    EXPECT_EQ(TWFontStyleLetters(f), "C");
}

TEST_F(FilterForm, NumericBoxesTakeTheirMaskAndWidthFromTheField)
{
    struct Case {
        const char* type;
        int len, dec;
        const char* fieldMask;
        const char* format;
        QString mask;
    };
    const QString twenty(20, u'9');
    // For N and F the length counts the decimal point, so 8 with 2 decimals leaves 8 - 2 - 1 = 5
    // digits before it, and 10 with 3 leaves 6. For I, B and Y the length is not used: they get
    // twenty digits plus the field's decimals. A mask of the field's own is taken as it stands,
    // and the "$" format leaves the mask unchanged.
    const Case cases[] = {
        {"N", 8, 2, "", "", QStringLiteral("99999.99")},
        {"N", 5, 0, "", "", QStringLiteral("99999")},
        {"F", 10, 3, "", "", QStringLiteral("999999.999")},
        {"I", 4, 0, "", "", twenty},
        {"B", 8, 2, "", "", twenty + QStringLiteral(".99")},
        {"Y", 8, 4, "", "", twenty + QStringLiteral(".9999")},
        {"N", 8, 2, "999,999.99", "", QStringLiteral("999,999.99")},
        {"N", 8, 2, "", "$", QStringLiteral("99999.99")},
    };
    twtest::atNormalAndLargerFont([&](const char* scale) {
        make();
        for (const Case& c : cases) {
            host->setField(QString::fromLatin1(c.type), c.len, c.dec, QString::fromLatin1(c.fieldMask),
                           QString::fromLatin1(c.format));
            SCOPED_TRACE(std::string(scale) + " " + c.type + QString::number(c.len).toStdString() + c.format);
            EXPECT_EQ(host->numeric->InputMask(), c.mask);
            const QString dollar = QString::fromLatin1(c.format) == u"$" ? QStringLiteral("$") : QString();
            // The width leaves room for a minus sign and, with the "$" format, for the dollar
            // sign, though neither is in the mask.
            EXPECT_EQ(host->numeric->width(), widthFor(host->numeric, u'-' + dollar + c.mask));
            EXPECT_FALSE(host->numeric->isHidden());
            EXPECT_TRUE(host->character->isHidden());
        }
        // The "$" format makes the box wider by the width of "$".
        host->setField("N", 8, 2);
        const int plain = host->numeric->width();
        host->setField("N", 8, 2, QString(), "$");
        // One pixel of tolerance, because the width of a whole text can differ slightly from the
        // sum of its parts.
        EXPECT_NEAR(host->numeric->width() - plain, QFontMetrics(host->numeric->font()).horizontalAdvance(u'$'), 1);
        // Deleted within the loop so that the next font size starts with new boxes measured in
        // that font.
        delete host.data();
    });
}

TEST_F(FilterForm, CharacterBoxesTakeTheFieldLengthAndStayInsideTheirContainer)
{
    twtest::atNormalAndLargerFont([&](const char*) {
        make();
        host->setField("C", 10, 0);
        EXPECT_EQ(host->character->maxLength(), 10);
        EXPECT_EQ(host->character->width(), widthFor(host->character, QString(10, u'W')));
        host->setField("M", 10, 0);
        // A memo field takes 200 characters whatever its length says; here the 10 is passed and
        // not used.
        EXPECT_EQ(host->character->maxLength(), 200);
        EXPECT_EQ(host->character->width(), host->panel->width());
        // Shows that the panel's width is really the limit: 200 wide letters would need more room
        // than the box got.
        EXPECT_LT(host->character->width(), widthFor(host->character, QString(200, u'W')));
        delete host.data();
    });
}

TEST_F(FilterForm, DateBoxesAreMeasuredByTheDateAndTimeSettings)
{
    struct Case {
        bool century, seconds, hours24;
        const char* type;
        const char* sample;
    };
    // A date sample follows the century setting alone, so the second row turns seconds on to no
    // effect. In a date-time, seconds adds ":00" and the 24-hour clock drops the " PM".
    const Case cases[] = {
        {false, false, false, "D", "00/00/00"},
        {true, true, false, "D", "00/00/0000"},
        {false, true, false, "T", "00/00/00 00:00:00 PM"},
        {true, false, true, "T", "00/00/0000 00:00"},
    };
    make();
    for (const Case& c : cases) {
        // The settings are changed before setField, since the box is measured during the refresh
        // that it starts.
        xb::langSettings().century = c.century;
        xb::langSettings().seconds = c.seconds;
        xb::langSettings().hours24 = c.hours24;
        EXPECT_EQ(TWDateSampleText(QString::fromLatin1(c.type)), c.sample);
        host->setField(QString::fromLatin1(c.type), 8, 0);
        TWFilterValueDateTime* box = QString::fromLatin1(c.type) == u"T" ? host->dateTime : host->date;
        EXPECT_FALSE(box->isHidden());
        EXPECT_EQ(box->width(), widthFor(box, QString::fromLatin1(c.sample), 0)) << c.sample;
    }
}

TEST_F(FilterForm, DateValuesFollowTheFieldType)
{
    xb::langSettings().century = true;
    make();
    const QDate day(2008, 6, 30);
    struct Case {
        const char* fieldType;
        Value in;
        Value out;
    };
    // A date-time in a date field loses its time, and a date in a date-time field becomes
    // midnight. An empty value stays empty but changes to the field's type, and a value already of
    // that type is left alone.
    const Case cases[] = {
        {"D", Value(QDateTime(day, QTime(14, 30))), Value(day)},
        {"T", Value(day), Value(QDateTime(day, QTime(0, 0)))},
        {"T", Value::emptyDate(), Value::emptyDateTime()},
        {"D", Value::emptyDateTime(), Value::emptyDate()},
        {"D", Value(day), Value(day)},
    };
    for (const Case& c : cases) {
        const QString type = QString::fromLatin1(c.fieldType);
        TWFilterValueDateTime* box = type == u"T" ? host->dateTime : host->date;
        // The value is set before the field type on purpose: the refresh in setField is what
        // converts a value the box already holds.
        box->setControlValue(c.in);
        host->setField(type, 8, 0);
        const Value shown = box->controlValue();
        // The type is compared apart from the value, because a box that showed the right day but
        // returned the wrong kind of value would also be an error.
        EXPECT_EQ(shown.type(), c.out.type()) << c.fieldType;
        EXPECT_TRUE(shown.sameAs(c.out)) << c.fieldType << " " << box->text().toStdString();
    }
    // What the box shows for them: the date only, and midnight.
    host->date->setControlValue(Value(QDateTime(day, QTime(14, 30))));
    host->setField("D", 8, 0);
    EXPECT_EQ(host->date->text(), xb::dateToText(day));
    host->dateTime->setControlValue(Value(day));
    host->setField("T", 8, 0);
    EXPECT_EQ(host->dateTime->text(), xb::dateTimeToText(QDateTime(day, QTime(0, 0))));
}

TEST_F(FilterForm, ABoxShowsOnlyForItsOwnFieldTypesAndNeverShowsItself)
{
    make();
    // isVisible is true only if the parents are shown as well, so the dialog has to be on screen
    // here. The other tests use isHidden, which looks at the box's own state.
    host->show();
    host->setField("D", 8, 0);
    EXPECT_TRUE(host->date->isVisible());
    EXPECT_FALSE(host->dateTime->isVisible());
    EXPECT_FALSE(host->character->isVisible());
    EXPECT_FALSE(host->numeric->isVisible());
    // A refresh on a field of its type does not bring a hidden box back.
    host->cFieldType = QStringLiteral("C");
    // Calls RefreshForm directly, since setField would first show all four boxes and hide what is
    // tested here.
    host->RefreshForm();
    EXPECT_FALSE(host->character->isVisible());
    EXPECT_FALSE(host->date->isVisible());
}

TEST_F(FilterForm, NumericBoxesReadAndShowNumbers)
{
    make();
    host->setField("N", 8, 2);
    host->numeric->show();
    host->numeric->setControlValue(Value(QStringLiteral("42")));
    EXPECT_EQ(host->numeric->text(), "42.00");
    EXPECT_DOUBLE_EQ(host->numeric->controlValue().toDouble(), 42);
    // Typing keeps to the digits the mask allows.
    host->numeric->clear();
    // The mask is 99999.99, so the letter is dropped and the 8 finds no third decimal place. The
    // minus sign is accepted in addition to the five digits.
    QTest::keyClicks(host->numeric, "-12a345.678");
    EXPECT_EQ(host->numeric->text(), "-12345.67");
}

TEST_F(FilterForm, ValueBoxesRendered)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        make();
        host->setField("N", 8, 2, QString(), "$");
        // The refresh in setField has hidden this box, so it is shown again by hand.
        host->character->setVisible(true);
        host->cFieldType = QStringLiteral("C");
        host->nFieldLen = 20;
        // Only this box is measured for the new type. A RefreshForm would hide the numeric box,
        // and the picture is meant to hold number, text and date together.
        host->character->CalcWidth();
        host->character->setText(QStringLiteral("Millhaven"));
        host->date->setVisible(true);
        host->date->setControlValue(Value(QDate(2008, 6, 30)));
        host->numeric->setControlValue(Value(1234.5));
        host->show();
        // The picture is taken only after the window is exposed, so that there is something
        // painted to save.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.data()));
        EXPECT_TRUE(twtest::saveWindowPng(host.data(), "filter-png", "value-boxes", scale));
        delete host.data();
    });
}

#include "test_twqform.moc"
