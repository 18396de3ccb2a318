/*
 * Checks the message functions at three levels. The box functions are tested through a replacement
 * installed with TWSetMessageBox, which records text, title and style and returns a chosen button
 * code. The size calculations run on fixed metrics, so they need no window or font. The real
 * dialog is modal, so each test that answers it queues a zero-delay timer first; the timer fires
 * inside the dialog's event loop, finds the visible form, checks it and clicks a button, which
 * lets MessageDialog return.
 */
#include "twcommon/twmessage.h"

#include "tests/support/testsupport.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/support/modalwatchdog.h"
#include <QScrollBar>
#include <QScreen>
#include <QTextEdit>
#include <cmath>

using xb::Value;

namespace {

// Searches the application's top-level windows for a message form and gives null when none is
// visible. Hidden forms are skipped, so a null result after a dialog returns means it has left the
// screen.
TWMessageForm* openMessageForm()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto f = qobject_cast<TWMessageForm*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

struct Box {
    QString text, title;
    int style = -1;
};

} // namespace

TEST(MessageBoxes, CodesTitlesAndDefaults)
{
    QList<Box> shown;
    int answer = 0;
    // An answer of 0 stands for the default button of the requested style. The lambda holds
    // references to locals, so it has to be uninstalled before the test ends.
    TWSetMessageBox([&](const QString& text, const QString& title, int style) {
        shown.append({text, title, style});
        return answer ? answer : TWMessageBoxDefaultResult(style);
    });
    TWMessageMgr m;
    m.Init(Value("Query"));
    EXPECT_EQ(m.m_nDefaultIcon, 48);

    EXPECT_EQ(m.Message(QStringLiteral("Saved.")), 1);
    EXPECT_EQ(shown.last().style, 48);
    EXPECT_EQ(shown.last().title, QStringLiteral("Query"));
    answer = 2;
    // Style 49 is the button set 1 added to the default icon 48. The result 2 is the Cancel code
    // passed straight through.
    EXPECT_EQ(m.Message(QStringLiteral("Go?"), Value("Title"), Value(1)), 2);
    EXPECT_EQ(shown.last().style, 49);
    EXPECT_EQ(shown.last().title, QStringLiteral("Title"));
    answer = 0;
    // A title that is not text gives an empty title, not the default "Query", and a button
    // argument that is not a number counts as 0, leaving only the icon 64.
    m.Message(QStringLiteral("x"), Value(5), Value("not a number"), Value(64));
    EXPECT_EQ(shown.last().style, 64);
    EXPECT_EQ(shown.last().title, QString());

    // YesNo: No is the default unless asked otherwise; Enter takes the default.
    EXPECT_FALSE(m.YesNo(QStringLiteral("Delete?")));
    // 36 is Yes/No (4) plus the question icon (32). Adding 256 makes the second button, No, the
    // default, so the recorder's default answer comes back as false.
    EXPECT_EQ(shown.last().style, 36 + 256);
    EXPECT_TRUE(m.YesNo(QStringLiteral("Delete?"), true));
    EXPECT_EQ(shown.last().style, 36);
    EXPECT_EQ(m.YesNoCancel(QStringLiteral("Save?"), true), 1);
    // YesNoCancel turns button codes into three values: Yes gives 1, No (7) gives 0 and Cancel
    // gives -1. Escape on style 35, which is 3 + 32, counts as Cancel.
    answer = TWMessageBoxEscapeResult(35);
    EXPECT_EQ(m.YesNoCancel(QStringLiteral("Save?")), -1);
    answer = 7;
    EXPECT_EQ(m.YesNoCancel(QStringLiteral("Save?")), 0);
    m.ErrorMessage(QStringLiteral("Failed"), Value("E"));
    EXPECT_EQ(shown.last().style, 16);
    EXPECT_EQ(shown.last().title, QStringLiteral("E"));
    TWSetMessageBox(nullptr);

    // Without a display the default button answers.
    EXPECT_FALSE(m.YesNo(QStringLiteral("Delete?")));
    EXPECT_EQ(TWMessageBoxResults(2), QList<int>({3, 4, 5}));
    // 512 makes the third button the default, and in the Yes/No/Cancel set that is Cancel, code 2.
    // A plain Yes/No box has no Cancel, so Escape has no result there and gives 0.
    EXPECT_EQ(TWMessageBoxDefaultResult(3 + 512), 2);
    EXPECT_EQ(TWMessageBoxEscapeResult(4), 0);
}

TEST(MessageDialogGeometry, SizesFollowTheMessageAndTheButtons)
{
    TWMessageMetrics m;
    m.averageCharWidth = 6;
    m.lineHeight = 15;
    m.margin = 2;
    m.mainWindowWidth = 900; // a third: 50 characters
    // Three buttons of 80 with two gaps of 5: 240 + 10 = 250.
    EXPECT_EQ(TWMessageButtonRowWidth(3, 80), 250);
    EXPECT_EQ(TWMessageWidthInChars(QStringLiteral("Short"), m), 10);
    // The longest line counts, not the whole text: "longer line" has 11 characters and the result
    // is 5 more. The 120-character text below is held to 50 (900 / 3 / 6) before the same 5 are
    // added.
    EXPECT_EQ(TWMessageWidthInChars(QStringLiteral("a\tb\r\nlonger line"), m), 16);
    EXPECT_EQ(TWMessageWidthInChars(QString(120, QLatin1Char('x')), m), 55);

    // One short line under three buttons: as wide as the row less the left edge.
    EXPECT_EQ(TWMessageEditSize(QStringLiteral("Short"), 250, 52, m), QSize(198, 19));
    // A long line wraps at a third of the main window.
    const QString words = QString(QStringLiteral("word ")).repeated(40).trimmed();
    const int chars = TWMessageWidthInChars(words, m);
    EXPECT_EQ(chars, 55);
    // Whole words wrap: eleven times "word" with spaces takes 54 of the 55 characters, so 40 words
    // need four lines.
    EXPECT_EQ(TWMessageLineCount(words, chars), 4);
    EXPECT_EQ(TWMessageEditSize(words, 100, 52, m), QSize(55 * 6 + 5, 4 * 15 + 4));
    // A lone carriage return and a lone line feed each end a line.
    EXPECT_EQ(TWMessageLineCount(QStringLiteral("a\rb\nc"), 10), 3);

    const TWMessageFormLayout l = TWMessageFormGeometry(60, 42, 300, 24, 250);
    EXPECT_EQ(l.buttonTop, 70);
    EXPECT_EQ(l.formHeight, 104);
    EXPECT_EQ(l.formWidth, 320);
    // The row is centred: (320 - 250) / 2 = 35. The height above is 70 + 24 + 10 = 104.
    EXPECT_EQ(l.firstButtonLeft, 35);
}

TEST(MessageDialog, ButtonsAnswerWithoutMarksAndTheTimeoutAnswersNothing)
{
    // Needed before a dialog is expected to wait for a click; the test that makes no such object
    // requires TWUserCanAnswer() to be false.
    const twtest::TestAnswersTheWindows user;
    TWMessageMgr m;
    m.Init(Value("Tarnwell Query"));
    QTimer::singleShot(0, [] {
        TWMessageForm* f = openMessageForm();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Tarnwell Query"));
        const auto buttons = f->buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->text(), QStringLiteral("&Retry"));
        EXPECT_EQ(buttons[0]->width(), buttons[1]->width());
        EXPECT_EQ(buttons[1]->x() - buttons[0]->x(), buttons[0]->width() + 5);
        const int row = 2 * buttons[0]->width() + 5;
        // The row is centred but never starts left of 10; the tolerance of one pixel absorbs
        // integer rounding.
        EXPECT_NEAR(buttons[0]->x(), std::max(10, (f->width() - row) / 2), 1);
        EXPECT_GE(f->edtMessage()->width(), row - f->edtMessage()->x());
        buttons[1]->click();
    });
    // Captions are split at the comma. The mark \< shows as & on the button, while the answer has
    // neither the mark nor the space after the comma.
    EXPECT_EQ(m.MessageDialog(QStringLiteral("The table is locked."), QStringLiteral("\\<Retry, Can\\<cel")),
              QStringLiteral("Cancel"));
    EXPECT_EQ(openMessageForm(), nullptr);

    // Closed by its time-out: an empty answer.
    EXPECT_EQ(m.MessageDialog(QStringLiteral("Working..."), QStringLiteral("OK"), QString(), QString(), 0.2),
              QString());

    // A class that cannot be made answers nothing as well.
    m.m_cMessageFormClass = QStringLiteral("NoSuchForm");
    EXPECT_EQ(m.MessageDialog(QStringLiteral("x"), QStringLiteral("OK")), QString());
}

TEST(MessageDialog, LongTextsAreMeasuredAndScroll)
{
    const twtest::TestAnswersTheWindows user;
    TWMessageMgr m;
    m.Init(Value("Tarnwell Query"));
    // Wide letters wrap into more lines than a count of average characters
    // expects; a very long text is taller than the screen.
    const QString wide = QStringLiteral("WWWW MMMM WWWW MMMM ").repeated(30);
    QString tall;
    for (int i = 1; i <= 120; ++i)
        tall += QStringLiteral("Line %1 of the error details.\r").arg(i);
    for (const QString& text : {wide, tall}) {
        bool checked = false;
        QTimer::singleShot(0, [&] {
            TWMessageForm* f = openMessageForm();
            ASSERT_TRUE(f);
            QTextEdit* edit = f->edtMessage();
            // The document height is fractional, so it is rounded up to keep a partly hidden last
            // line from passing as visible.
            const int docHeight = int(std::ceil(edit->document()->size().height()));
            const bool scrolls = edit->verticalScrollBar()->maximum() > 0;
            // Every line can be seen: it fits, or the box scrolls to it.
            EXPECT_TRUE(docHeight <= edit->viewport()->height() || scrolls) << docHeight;
            EXPECT_EQ(scrolls, text == tall);
            if (scrolls) {
                EXPECT_NE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
                EXPECT_LE(f->height(), f->screen()->availableGeometry().height());
            }
            // Reached only if the assertion on the form held, because a failed ASSERT merely
            // leaves the lambda. The outer check therefore proves that the timer's checks really
            // ran.
            checked = true;
            f->buttons().first()->click();
        });
        EXPECT_EQ(m.MessageDialog(text, QStringLiteral("OK")), QStringLiteral("OK"));
        EXPECT_TRUE(checked);
    }
}

// With nobody to answer, the call must return by itself with the same empty text as a time-out,
// not with the first or default caption.
TEST(MessageDialog, WithoutAUserItAnswersAsTheTimeOut)
{
    ASSERT_FALSE(TWUserCanAnswer());
    TWMessageMgr m;
    m.Init(Value("Tarnwell Query"));
    twtest::ModalWatchdog watchdog;
    EXPECT_EQ(m.MessageDialog(QStringLiteral("Nobody reads this."), QStringLiteral("OK,Cancel")), QString());
    EXPECT_FALSE(watchdog.fired);
}

TEST(MessageDialog, CaptionsWithMarks)
{
    EXPECT_EQ(TWCaptionWithoutMarks(QStringLiteral("\\<Save \\!now\\?")), QStringLiteral("Save now"));
    // The mark \< becomes one & and the literal & is doubled to stay visible, which makes three in
    // a row.
    EXPECT_EQ(TWCaptionForDisplay(QStringLiteral("Fish \\<& Chips")), QStringLiteral("Fish &&& Chips"));
}
