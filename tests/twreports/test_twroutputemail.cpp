// The report as PDF and as an e-mail: the message sent to a loopback SMTP
// server started by the test, its attachment decoded and compared with the
// PDF, the recipients passed as typed, and no PDF left behind.

#include "outputfixture.h"

#include "platform/os/paths.h"

#include "twreports/twremailproperties.h"
#include "twreports/twroutputemail.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"

#include "tests/platform/report/layoutbuilder.h"
#include "tests/platform/report/reportsupport.h"
#include "tests/support/smtpsink.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QDirIterator>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QTimer>

using twtest::Cols;
using twtest::LayoutBuilder;
using xb::Value;

namespace {

// Keys as the keyboard gives them: a press and a release per character,
// through the application (its filters see them as they see the user's).
void press(QWidget* w, int key, const QString& text = QString())
{
    // sendEvent delivers at once and leaves ownership with the caller, so the events can live on
    // the stack and a test can check the widget right after the call.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
}

// Builds the key code from the upper-case letter and passes the character itself as text: 'b'
// gives Key_A + ('B' - 'A') = Key_B with text "b". Other characters use their own code, which Qt's
// key codes match for ASCII, so '@' is 64. Letters outside A to Z would get a wrong key code.
void type(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.isLetter() ? int(Qt::Key_A) + (c.toUpper().unicode() - 'A') : int(c.unicode());
        press(w, key, QString(c));
    }
}

// A status object as the report run passes it: the texts it was asked to show.
class StatusRecorder : public QObject {
    Q_OBJECT

public:
    QStringList shown;
    // Q_INVOKABLE puts the method in the meta-object, so it can be found by name at run time by a
    // caller that does not know this class.
    Q_INVOKABLE QString ShowStatus(const QString& tcMessage)
    {
        shown << tcMessage;
        return QString();
    }
};

class EmailOutput : public twoutput::OutputTest {
protected:
    // Builds a two-row cursor and a layout whose single band prints NAME, saved in the fixture's
    // folder. "Ann" and "Bob" are the texts the tests look for in the finished PDF.
    QString makeReport()
    {
        makeCursor(QStringLiteral("Q_MAIL"), {{"NAME", 'C', 12, 0, "Name"}},
                   {{Value(QStringLiteral("Ann"))}, {Value(QStringLiteral("Bob"))}});
        LayoutBuilder b;
        const int det = b.band(4, 2000);
        b.field(det, 0, 0, 20000, 1800, QStringLiteral("NAME"));
        const QString path = dir.filePath(QStringLiteral("mail.frx"));
        b.save(path);
        return path;
    }

    // PDF files of the temporary folder whose name holds the text.
    static QStringList tempPdfs(const QString& name)
    {
        QStringList out;
        // Subfolders are searched because the writer puts its PDF in a folder of its own, which a
        // scan of the top level would miss. The name is matched against the whole path, so a
        // folder name can match too.
        QDirIterator it(QDir::tempPath(), {QStringLiteral("*.PDF")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.contains(name))
                out << f;
        }
        return out;
    }
};

} // namespace

TEST_F(EmailOutput, PdfIsWrittenFromTheLayout)
{
    const QString layout = makeReport();
    auto w = writer<TWROutputPDF>(QStringLiteral("r.pdf"));
    w->m_cReportFile = layout;
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    EXPECT_TRUE(twtest::pdfText(dir.filePath(QStringLiteral("r.pdf"))).contains(QStringLiteral("Bob")));
    // With no report file set, CreateFile must fail with a message and leave no file under the
    // requested name.
    auto none = writer<TWROutputPDF>(QStringLiteral("none.pdf"));
    EXPECT_FALSE(none->CreateFile());
    EXPECT_FALSE(none->m_cErrorMessage.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.pdf"))));
}

TEST_F(EmailOutput, SentToTheServerWithThePdfAttachedAndThePdfRemoved)
{
    const QString layout = makeReport();
    twtest::SmtpSink sink;
    auto w = writer<TWROutputEmail>(QString());
    w->m_cReportFile = layout;
    w->m_cReportName = QStringLiteral("Weekly sales tw-mail-test");
    w->m_cMailServer = QStringLiteral("127.0.0.1:%1").arg(sink.port());
    w->m_cSenderEmail = QStringLiteral("reports@example.com");
    // One string with two addresses has to reach the server as two separate RCPT TO commands,
    // checked below.
    w->m_cRecipients = QStringLiteral("a@example.com; b@example.com");
    w->m_cEmailSubject = QStringLiteral("Sales");
    w->m_cEmailBody = QStringLiteral("Attached.");
    auto status = xb::create<StatusRecorder>();
    w->m_oStatus = Value(status);
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    // The comparison is exact, in order and count: one text for the sending, then an empty one. An
    // extra text or a missing empty one fails the test.
    EXPECT_EQ(status->shown, (QStringList{QStringLiteral("STR_SENDING_MESSAGE"), QString()}));
    sink.wait();
    EXPECT_TRUE(sink.commands.contains(QByteArray("RCPT TO:<a@example.com>")));
    EXPECT_TRUE(sink.commands.contains(QByteArray("RCPT TO:<b@example.com>")));
    // Latin-1 turns each byte into one character, so nothing is lost and positions in the string
    // equal positions in the received bytes.
    const QString data = QString::fromLatin1(sink.data);
    EXPECT_TRUE(data.contains(QStringLiteral("Weekly sales tw-mail-test.PDF"))) << "the attachment keeps the name";
    // The attachment, decoded, is a PDF of the report.
    const qsizetype start = data.indexOf(QStringLiteral("Content-Disposition: attachment"));
    ASSERT_GE(start, 0);
    // A blank line ends the headers of the attachment part. Adding 4 skips its "\r\n\r\n": found
    // at 500, the content starts at 504.
    const qsizetype body = data.indexOf(QStringLiteral("\r\n\r\n"), start) + 4;
    // The next boundary line starts with two hyphens. The base64 alphabet used here has no hyphen,
    // so this cannot match inside the content.
    const qsizetype end = data.indexOf(QStringLiteral("\r\n--"), body);
    const QByteArray pdf = QByteArray::fromBase64(data.mid(body, end - body).remove(QStringLiteral("\r\n")).toLatin1());
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    const QString copy = dir.filePath(QStringLiteral("attached.pdf"));
    ASSERT_TRUE(twtest::writeFile(copy, pdf));
    const QString text = twtest::pdfText(copy);
    EXPECT_TRUE(text.contains(QStringLiteral("Ann")) && text.contains(QStringLiteral("Bob"))) << text.toStdString();
    EXPECT_TRUE(tempPdfs(QStringLiteral("tw-mail-test")).isEmpty());
    // The writer keeps the path in m_cLastAttachment after deleting the file, which lets the test
    // check that both the PDF and the folder around it are gone.
    EXPECT_FALSE(QFileInfo::exists(w->m_cLastAttachment));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(w->m_cLastAttachment).path()));
}

TEST_F(EmailOutput, FailedSendReportsAndStillRemovesThePdf)
{
    const QString layout = makeReport();
    auto w = writer<TWROutputEmail>(QString());
    w->m_cReportFile = layout;
    w->m_cReportName = QStringLiteral("tw-mail-fail");
    w->m_cMailServer = QStringLiteral("127.0.0.1:1"); // nothing listens there
    w->m_cRecipients = QStringLiteral("a@example.com");
    EXPECT_FALSE(w->CreateFile());
    // Only the fixed opening is compared, up to the two carriage returns; the text that follows
    // depends on how the connection failed.
    EXPECT_TRUE(w->m_cErrorMessage.startsWith(QStringLiteral("The e-mail could not be sent.\r\r")))
        << w->m_cErrorMessage.toStdString();
    EXPECT_TRUE(tempPdfs(QStringLiteral("tw-mail-fail")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(w->m_cLastAttachment));

    // A report name with folder parts stays one file name inside the
    // writer's own temporary folder.
    auto odd = writer<TWROutputEmail>(QString());
    odd->m_cReportFile = layout;
    odd->m_cReportName = QStringLiteral("../../tw-mail-odd/x");
    odd->m_cMailServer = QStringLiteral("127.0.0.1:1");
    odd->m_cRecipients = QStringLiteral("a@example.com");
    EXPECT_FALSE(odd->CreateFile());
    const QFileInfo made(odd->m_cLastAttachment);
    // Each slash becomes an underscore and the dots stay, so "../../tw-mail-odd/x" turns into
    // ".._.._tw-mail-odd_x" before ".PDF" is added.
    EXPECT_EQ(made.fileName(), QStringLiteral(".._.._tw-mail-odd_x.PDF"));
    // The first path() drops the file name and the second drops the writer's own folder, leaving
    // the run's folder. The slash is added because runWorkFolder() returns its path with one at
    // the end.
    EXPECT_EQ(QFileInfo(made.path()).path() + u'/', xb::runWorkFolder()) << "in this run's private folder";
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("tw-mail-odd"))));

    // No recipients and nobody to ask (offscreen): a message, no waiting.
    ASSERT_FALSE(TWUserCanAnswer());
    twtest::ModalWatchdog watchdog;
    auto none = writer<TWROutputEmail>(QString());
    none->m_cReportFile = layout;
    EXPECT_FALSE(none->CreateFile());
    EXPECT_FALSE(none->m_cErrorMessage.isEmpty());
    EXPECT_FALSE(watchdog.fired);
}

TEST(EmailProperties, RecipientsAreValidWhenEveryAddressIs)
{
    // The accepted rows cover both separators and spaces around an address. The refused ones show
    // that an empty list, an empty entry or one bad address makes the whole list invalid.
    const struct {
        const char* to;
        bool valid;
    } cases[] = {
        {"a@example.com", true},
        {"a@example.com; b@example.org", true},
        {" a@example.com ,b.c@sub.example.net ", true},
        {"", false},
        {"   ", false},
        {"a@example.com;", false},        // an empty address after the separator
        {"a@example.com,,b@example.org", false}, // an empty address between two commas
        {"a@example.com b@example.com", false},
        {"a@example.com;b@", false},
        {"<a@example.com>", false},
        {"a@example.com|b@example.com", false}, // only "," and ";" separate
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWREmailProperties::ValidRecipients(QString::fromLatin1(c.to)), c.valid) << c.to;
}

TEST(EmailProperties, OkFollowsTheTypedAddresses)
{
    const twtest::TestAnswersTheWindows user;
    TWREmailProperties* d = TWCreateForm<TWREmailProperties>();
    ASSERT_TRUE(d);
    d->show(); // the modeless view of the same window: the test types into it
    d->activateWindow();
    d->txtRecipients->setFocus();
    EXPECT_FALSE(d->cmdOK->isEnabled());
    type(d->txtRecipients, QStringLiteral("ann@example.com"));
    EXPECT_TRUE(d->cmdOK->isEnabled());
    // A valid first address is not enough: the unfinished "bob@" has to disable OK again, so the
    // whole list is checked as it is typed.
    type(d->txtRecipients, QStringLiteral("; bob@"));
    EXPECT_FALSE(d->cmdOK->isEnabled());
    type(d->txtRecipients, QStringLiteral("example.com"));
    EXPECT_TRUE(d->cmdOK->isEnabled());
    // Three backspaces cut the last address to "bob@example.", which ends in a dot and is no
    // longer valid.
    press(d->txtRecipients, Qt::Key_Backspace);
    press(d->txtRecipients, Qt::Key_Backspace);
    press(d->txtRecipients, Qt::Key_Backspace);
    EXPECT_FALSE(d->cmdOK->isEnabled());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Email"));
    EXPECT_EQ(d->lblRecipients->text(), QStringLiteral("To"));
    d->Release();
}

TEST(EmailProperties, RendersWholeAtBothFonts)
{
    const twtest::TestAnswersTheWindows user;
    twtest::atNormalAndLargerFont([](const char* scale) {
        TWREmailProperties* d = TWCreateForm<TWREmailProperties>();
        ASSERT_TRUE(d);
        d->txtRecipients->setText(QStringLiteral("ann@example.com; bob@example.com"));
        d->txtSubject->setText(QStringLiteral("Weekly contacts"));
        d->edtBody->setPlainText(QStringLiteral("The report of this week."));
        d->show();
        // Sizes are measured only once the window is exposed, when its layout has been applied.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        twtest::expectButtonsWhole(d, {d->cmdOK, d->cmdCancel});
        // A label at least as wide as its text in the current font shows that text uncut.
        for (QLabel* l : {static_cast<QLabel*>(d->lblRecipients), static_cast<QLabel*>(d->lblSubject)})
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
        EXPECT_TRUE(twtest::saveWindowPng(d, "email-png", "email-properties", scale));
        d->Release();
        // Delivers pending deferred deletions now, since control does not return to an event loop
        // between the two passes; a form queued for deletion is gone before the next one is built.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The run without recipients asks for them: typed into the dialog with
// real keys, OK sends to what was typed, trimmed and as typed; Cancel
// ends the run without a message or a message sent.
TEST_F(EmailOutput, DialogAsksForTheRecipientsWhenNoneAreGiven)
{
    const QString layout = makeReport();
    // Has to exist before CreateFile and live through it: without it, as the failed-send test
    // shows, a run with no recipients ends in a message and no dialog.
    const twtest::TestAnswersTheWindows user;
    twtest::SmtpSink sink;
    auto w = writer<TWROutputEmail>(QString());
    w->m_cReportFile = layout;
    w->m_cReportName = QStringLiteral("tw-mail-asked");
    w->m_cMailServer = QStringLiteral("127.0.0.1:%1").arg(sink.port());
    w->m_cSenderEmail = QStringLiteral("reports@example.com");
    // A failed ASSERT inside the lambda leaves only the lambda, so this flag tells the test
    // whether the typing got as far as pressing OK.
    bool typed = false;
    // Queued before CreateFile because that call blocks in the dialog. The dialog's own event loop
    // then runs the timer, when the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TWREmailProperties*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        type(d->txtRecipients, QStringLiteral("  ann@example.com; bob@example.com "));
        type(d->txtSubject, QStringLiteral(" Weekly "));
        type(d->edtBody, QStringLiteral("See the report."));
        ASSERT_TRUE(d->cmdOK->isEnabled());
        typed = true;
        // A button clicks when Space is released, so the press and release pair closes the dialog
        // with OK.
        press(d->cmdOK, Qt::Key_Space, QStringLiteral(" "));
    });
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    EXPECT_TRUE(typed);
    // The outer spaces are gone but the "; " between the addresses is kept as typed, and the
    // results are written back to the writer's own fields.
    EXPECT_EQ(w->m_cRecipients, QStringLiteral("ann@example.com; bob@example.com"));
    EXPECT_EQ(w->m_cEmailSubject, QStringLiteral("Weekly"));
    EXPECT_EQ(w->m_cEmailBody, QStringLiteral("See the report."));
    sink.wait();
    EXPECT_TRUE(sink.commands.contains(QByteArray("RCPT TO:<ann@example.com>")));
    EXPECT_TRUE(sink.commands.contains(QByteArray("RCPT TO:<bob@example.com>")));
    EXPECT_TRUE(QString::fromLatin1(sink.data).contains(QStringLiteral("Subject: Weekly")));

    // Escape cancels: false, nothing to show, no PDF made.
    auto cancelled = writer<TWROutputEmail>(QString());
    cancelled->m_cReportFile = layout;
    cancelled->m_cReportName = QStringLiteral("tw-mail-cancelled");
    // The server address is a usable one, so the false result comes from the cancel and not from a
    // failed connection.
    cancelled->m_cMailServer = QStringLiteral("127.0.0.1:%1").arg(sink.port());
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TWREmailProperties*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        type(d->txtRecipients, QStringLiteral("ann@example.com"));
        press(d->txtRecipients, Qt::Key_Escape);
    });
    twtest::ModalWatchdog watchdog;
    EXPECT_FALSE(cancelled->CreateFile());
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(cancelled->m_cErrorMessage.isEmpty());
    // The address typed before Escape must not reach the writer.
    EXPECT_TRUE(cancelled->m_cRecipients.isEmpty());
    // An empty path means no attachment was ever made, unlike after a send, where the path stays
    // set although the file is deleted.
    EXPECT_TRUE(cancelled->m_cLastAttachment.isEmpty());
    EXPECT_TRUE(tempPdfs(QStringLiteral("tw-mail-cancelled")).isEmpty());
}

#include "test_twroutputemail.moc"
