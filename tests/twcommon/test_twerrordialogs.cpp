/*
 * Runs the plain error display, the error dialog and its e-mail variant against fakes for the
 * error manager, the message dialog, the registry and the mail server. The manager is passed in at
 * creation or through Init, while the others are found as publics or installed as functions, and
 * are released before the locals they refer to are destroyed. Show leaves the user's decision in
 * m_cChoice. Tests that click in a shown dialog queue the click on a zero-delay timer first, since
 * Show returns only once the dialog is answered, and they hold a TestAnswersTheWindows object so
 * that the display does wait.
 */
#include "twcommon/twerrordialogs.h"

#include "tests/support/smtpsink.h"
#include "tests/support/testsupport.h"
#include "twcommon/twutility.h"
#include "platform/os/registry.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/support/modalwatchdog.h"

#include <QPixmap>

using xb::Value;

namespace {

// The error manager as the displays see it.
class Manager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lCanCancel MEMBER m_canCancel)
    Q_PROPERTY(bool lShowDebug MEMBER m_showDebug)
    Q_PROPERTY(QString cAppName MEMBER m_appName)
    Q_PROPERTY(QString cVersion MEMBER m_version)
    Q_PROPERTY(QString cAppCompany MEMBER m_company)
    Q_PROPERTY(QString cRegistryKey MEMBER m_key)
    Q_PROPERTY(bool lLogToTable MEMBER m_toTable)
    Q_PROPERTY(QString cErrorLogFile MEMBER m_logFile)
public:
    // This flag and the next each add a button to the plain display: Cancel in front, Debug before
    // Quit.
    bool m_canCancel = false;
    bool m_showDebug = false;
    QString m_appName = QStringLiteral("Tarnwell Query");
    QString m_version = QStringLiteral("2.1");
    QString m_company = QStringLiteral("Tarnwell Systems Group Inc.");
    QString m_key;
    // The mail dialog changes this and m_logFile while it has the entry written, then restores
    // them; the mail test compares both with these starting values.
    bool m_toTable = true;
    QString m_logFile = QStringLiteral("ERRORLOG.DBF");
    // The file name in force at each LogError call. It is the only trace of the temporary name
    // once m_logFile has been set back.
    QStringList loggedTo;
    // What is written depends on m_toTable: the readable text appears only if the caller switched
    // the table off first. Finding that text in the mail therefore proves the switch was made.
    Q_INVOKABLE void LogError()
    {
        loggedTo.append(m_logFile);
        QFile f(m_logFile);
        if (f.open(QIODevice::WriteOnly))
            f.write(m_toTable ? "table" : "Error #: 12\r\nMessage: Variable not found\r\n");
    }
};

// Answers the message dialog with the button at a given place.
class MessageStandIn : public QObject {
    Q_OBJECT
public:
    // The list as received, with its hot key marks, so that order and marks can be compared.
    QString buttons;
    // Zero-based place in the comma-separated list. A place beyond the end gives an empty answer,
    // because value() returns a default string.
    int press = 0;
    Q_INVOKABLE QString MessageDialog(const QString&, const QString& tcButtons, const QString&, const QString&, double)
    {
        buttons = tcButtons;
        // The answer is the caption without its marks: with press at 2,
        // "C\<ontinue,\<Retry,\<Quit" yields "\<Quit" and so "Quit".
        return TWCaptionWithoutMarks(tcButtons.split(QLatin1Char(',')).value(press));
    }
};

class Registry : public QObject {
    Q_OBJECT
public:
    // Key and name joined by a bar, which cannot be mistaken for the backslashes inside a key.
    // Tests fill this directly, as there is no SetKey.
    QHash<QString, QString> values;
    Q_INVOKABLE QString GetKey(const QString& key, const QString& name, const QString& def)
    {
        return values.value(key + QLatin1Char('|') + name, def);
    }
};

// Finds only a visible dialog of the e-mail class, so dialogs that were created but not shown are
// passed over. Null when there is none.
TWErrorMessageDialogEmail* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto d = qobject_cast<TWErrorMessageDialogEmail*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

TEST(ErrorDisplay, PlainDisplayOffersItsButtonsAndAnswersWithWords)
{
    // Must live as long as the displays are used: with nobody able to answer, Show would not offer
    // the buttons but go on by itself.
    const twtest::TestAnswersTheWindows user;
    Manager mgr;
    MessageStandIn messages;
    TWSetPublic(QStringLiteral("oMessage"), Value(static_cast<QObject*>(&messages)));
    TWErrorMessage display;
    display.Init(Value(static_cast<QObject*>(&mgr)));
    display.m_cErrorMessage = QStringLiteral("Error #: 12");

    messages.press = 2;
    display.Show();
    EXPECT_EQ(messages.buttons, QStringLiteral("C\\<ontinue,\\<Retry,\\<Quit"));
    EXPECT_EQ(display.m_cChoice, QStringLiteral("Quit"));

    mgr.m_canCancel = mgr.m_showDebug = true;
    // With five buttons the places shift: 3 was beyond the end of the first list and is now Debug,
    // after Cancel, Continue and Retry.
    messages.press = 3;
    display.Show();
    EXPECT_EQ(messages.buttons, QStringLiteral("\\<Cancel,C\\<ontinue,\\<Retry,\\<Debug,\\<Quit"));
    EXPECT_EQ(display.m_cChoice, QStringLiteral("Debug"));
    TWReleasePublic(QStringLiteral("oMessage"));
}

TEST(ErrorDisplay, DialogTakesTheManagersTextsAndContinueAnswersCancel)
{
    const twtest::TestAnswersTheWindows user;
    Manager mgr;
    std::unique_ptr<TWErrorMessageDialog> d(
        TWCreateFormWith<TWErrorMessageDialog>({Value(static_cast<QObject*>(&mgr))}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->m_oErrorMgr.toObject(), &mgr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Error"));
    d->SetErrorMessage(QStringLiteral("The report could not run."));
    EXPECT_EQ(d->lblMessage1->text(), QStringLiteral("The report could not run."));

    QString printed;
    // Takes the place of the printer and keeps the text. Its true is what lets PrintError report
    // success; it refers to a local string, so it is removed again below.
    TWSetErrorReportPrinter([&](const QString&, const QString& text) {
        printed = text;
        return true;
    });
    d->m_cErrorMessage = QStringLiteral("Error #: 1");
    d->m_cContact = QStringLiteral("Ann Lee");
    d->edtComments->setPlainText(QStringLiteral("It happened on saving."));
    EXPECT_TRUE(d->PrintError());
    EXPECT_TRUE(printed.startsWith(QStringLiteral("Tarnwell Query 2.1")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Contact: Ann Lee")));
    EXPECT_TRUE(printed.contains(QStringLiteral("It happened on saving.")));
    TWSetErrorReportPrinter(nullptr);

    // The button named Continue answers "Cancel", unlike the plain display, whose answer is the
    // caption itself. Callers reading m_cChoice must expect both words.
    QTimer::singleShot(0, [&] { d->cmdContinue->click(); });
    d->Show();
    EXPECT_EQ(d->m_cChoice, QStringLiteral("Cancel"));
    // The same dialog is shown a second time: a click ends Show but leaves the object usable, and
    // the new answer replaces the old one.
    QTimer::singleShot(0, [&] { d->cmdQuit->click(); });
    d->Show();
    EXPECT_EQ(d->m_cChoice, QStringLiteral("Quit"));
}

TEST(ErrorDisplay, MailSettingsFromTheRegistryAndTheAccountManager)
{
    Manager mgr;
    mgr.m_key = QStringLiteral("Software\\Tarnwell\\Contact");
    Registry reg;
    TWSetPublic(QStringLiteral("oRegistry"), Value(static_cast<QObject*>(&reg)));
    const QString accounts = QStringLiteral("Software\\Microsoft\\Internet Account Manager");
    // The lookup takes two steps: this value names the default account, and that name is the
    // subkey of Accounts where server and sender address are read.
    reg.values.insert(accounts + QStringLiteral("|Default Mail Account"), QStringLiteral("00000001"));
    reg.values.insert(accounts + QStringLiteral("\\Accounts\\00000001|SMTP Server"), QStringLiteral("mail.example.com"));
    reg.values.insert(accounts + QStringLiteral("\\Accounts\\00000001|SMTP Email Address"), QStringLiteral("a@b.example"));
    // The settings are read while the form is being created, so the registry must be public and
    // filled before this call.
    std::unique_ptr<TWErrorMessageDialogEmail> d(
        TWCreateFormWith<TWErrorMessageDialogEmail>({Value(static_cast<QObject*>(&mgr))}));
    EXPECT_EQ(d->m_cMailServer, QStringLiteral("mail.example.com"));
    EXPECT_EQ(d->m_cSenderEmail, QStringLiteral("a@b.example"));
    EXPECT_TRUE(d->cmdEmail->isEnabled());

    // "UseMAPI" Yes skips the account manager; Email stays offered.
    reg.values.insert(mgr.m_key + QStringLiteral("|UseMAPI"), QStringLiteral("Yes"));
    reg.values.insert(mgr.m_key + QStringLiteral("|EmailPassword"), QStringLiteral("enciphered"));
    std::unique_ptr<TWErrorMessageDialogEmail> m(
        TWCreateFormWith<TWErrorMessageDialogEmail>({Value(static_cast<QObject*>(&mgr))}));
    EXPECT_TRUE(m->m_lMAPI);
    // The account values are still in the registry, so an empty server shows that they were not
    // consulted.
    EXPECT_TRUE(m->m_cMailServer.isEmpty());
    EXPECT_TRUE(m->cmdEmail->isEnabled());
    // Without the utility object the enciphered password is not used.
    EXPECT_TRUE(m->m_cPassword.isEmpty());
    TWReleasePublic(QStringLiteral("oRegistry"));

    // Created after the registry is released and without a manager, so there is neither a server
    // nor the system mail client to send with, and the Email button is off.
    std::unique_ptr<TWErrorMessageDialogEmail> none(TWCreateFormWith<TWErrorMessageDialogEmail>({}));
    EXPECT_FALSE(none->cmdEmail->isEnabled());
}

TEST(ErrorDisplay, ErrorReportIsMailedToTheSink)
{
    const twtest::TestAnswersTheWindows user;
    twtest::SmtpSink sink;
    Manager mgr;
    std::unique_ptr<TWErrorMessageDialogEmail> d(
        TWCreateFormWith<TWErrorMessageDialogEmail>({Value(static_cast<QObject*>(&mgr))}));
    d->m_cMailServer = QStringLiteral("127.0.0.1:%1").arg(sink.port());
    d->m_cSenderName = QStringLiteral("Ann Lee");
    d->m_cSenderEmail = QStringLiteral("ann@example.com");
    d->m_cRecipient = QStringLiteral("support@tarnwell.example");
    // The two spaces at the end are deliberate: mailBody() must drop them before it adds the blank
    // line and the comments.
    d->m_cMessage = QStringLiteral("Version: 2.1\r\nContact: Ann Lee  ");
    // Order matters inside the timer: comments are typed before the mail is built from them, and
    // Email is clicked before Continue, which ends Show.
    QTimer::singleShot(0, [&] {
        TWErrorMessageDialogEmail* open = openDialog();
        ASSERT_TRUE(open);
        open->edtComments->setPlainText(QStringLiteral("After the export."));
        open->cmdEmail->click();
        open->cmdContinue->click();
    });
    d->Show();
    EXPECT_EQ(d->m_cChoice, QStringLiteral("Cancel"));

    // The sink's data and commands are read only after this wait, when the exchange with it is
    // over.
    sink.wait();
    const QByteArray data = sink.data;
    EXPECT_TRUE(data.contains("Subject: Error in Tarnwell Query Version 2.1\r\n"));
    EXPECT_TRUE(data.contains("<ann@example.com>"));
    EXPECT_TRUE(sink.commands.contains("RCPT TO:<support@tarnwell.example>"));
    EXPECT_EQ(d->mailBody(), QStringLiteral("Version: 2.1\r\nContact: Ann Lee\r\n\r\nComments:\r\nAfter the export."));
    // The body as sent: the first base64 part, decoded.
    const qsizetype at = data.indexOf("Content-Transfer-Encoding: base64\r\n\r\n") + 37;
    // The offset 37 is the length of the searched header line with its line end and the blank line
    // (33 + 4), so the text starts at the first base64 character. It ends before the line break
    // that leads into the next boundary.
    const QByteArray body = QByteArray::fromBase64(data.mid(at, data.indexOf("\r\n--", at) - at).replace("\r\n", ""));
    EXPECT_EQ(body, QByteArray("Version: 2.1\r\nContact: Ann Lee\r\n\r\nComments:\r\nAfter the export."));
    // The log entry went in as the attachment, written as text, and the
    // manager's settings are back; the file is gone.
    ASSERT_EQ(mgr.loggedTo.size(), 1);
    // The entry is 42 bytes and so 56 base64 characters. That is below the 76 of a MIME line, so
    // it can be searched for in one unbroken piece.
    EXPECT_TRUE(data.contains(QByteArray("Error #: 12\r\nMessage: Variable not found\r\n").toBase64()));
    EXPECT_TRUE(mgr.m_toTable);
    EXPECT_EQ(mgr.m_logFile, QStringLiteral("ERRORLOG.DBF"));
    // Only the log file made for the mail is deleted; an attachment set by the caller is kept, as
    // the next test checks.
    EXPECT_FALSE(QFile::exists(mgr.loggedTo.first()));
    EXPECT_TRUE(mgr.loggedTo.first().endsWith(QStringLiteral(".TXT")));
}

TEST(ErrorDisplay, GivenAttachmentStaysAndFailuresAreShown)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.xml"));
    {
        // The inner block closes the file, so its content is on disk before it is attached.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<report/>");
    }
    std::unique_ptr<TWErrorMessageDialogEmail> d(TWCreateFormWith<TWErrorMessageDialogEmail>({}));
    d->m_cSenderEmail = QStringLiteral("ann@example.com");
    d->m_cAttachment = file;
    {
        twtest::SmtpSink sink;
        d->m_cMailServer = QStringLiteral("127.0.0.1:%1").arg(sink.port());
        EXPECT_TRUE(d->SendMessage());
        sink.wait();
        // The mail names the attachment by its file name alone, without the directory.
        EXPECT_TRUE(sink.data.contains("filename=\"report.xml\""));
    }
    EXPECT_TRUE(QFile::exists(file));

    QStringList boxes;
    QList<int> styles;
    // Collects the boxes instead of showing them, across both halves of the test: the failed
    // sending adds the first, the mail program route the second.
    TWSetMessageBox([&](const QString& text, const QString&, int style) {
        boxes.append(text);
        styles.append(style);
        return 1;
    });
    // Nobody listens on port 1: the failure and its reason are shown.
    d->m_cMailServer = QStringLiteral("127.0.0.1:1");
    // Bounds the wait for a server that does not answer, so the test cannot hang here.
    d->m_serverExtra.timeoutSeconds = 10;
    EXPECT_FALSE(d->SendMessage());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("could not be e-mailed")));
    // The phrase looked for above has 21 characters; a text of more than 45 must hold more than
    // that, which is where the reason goes.
    EXPECT_GT(boxes[0].size(), 45);
    EXPECT_EQ(styles[0], 16);

    // The system mail client does not exist: the message goes to the mail
    // program (none here) and the user is told.
    d->m_cMailServer.clear();
    d->m_lMAPI = true;
    // With no attachment given, the dialog has to make a file of its own, and that is the one
    // examined below.
    d->m_cAttachment.clear();
    QList<xb::MailMessage> handed;
    TWSetMailProgram([&](const xb::MailMessage& m) {
        handed.append(m);
        return true;
    });
    // True because the mail program took the message, even though the user is also shown a box.
    EXPECT_TRUE(d->SendMessage());
    ASSERT_EQ(handed.size(), 1);
    // The test sets no recipient, so this is the dialog's default.
    EXPECT_EQ(handed[0].recipients, QStringList{QStringLiteral("support@tarnwell.example")});
    ASSERT_EQ(boxes.size(), 2);
    // The user is told where the report lies; it stays for them to attach.
    EXPECT_TRUE(boxes[1].contains(handed[0].attachmentPath));
    EXPECT_TRUE(QFile::exists(handed[0].attachmentPath));
    // SendMessage leaves this file for the user, so the test has to remove it.
    QFile::remove(handed[0].attachmentPath);
    TWSetMailProgram(nullptr);
    TWSetMessageBox(nullptr);
}

TEST(ErrorDisplay, WithoutAUserEveryDisplayWritesTheErrorDownAndGoesOn)
{
    // Offscreen, as the program runs without a display: no modal loop.
    ASSERT_FALSE(TWUserCanAnswer());
    Manager mgr;
    // Notices a modal loop if one starts. Its flag is read at the very end, so it covers all three
    // displays.
    twtest::ModalWatchdog watchdog;

    TWErrorMessage plain;
    plain.Init(Value(static_cast<QObject*>(&mgr)));
    plain.m_cErrorMessage = QStringLiteral("Error #: 12 plain");
    plain.Show();
    EXPECT_EQ(plain.m_cChoice, xb::answer::Continue);

    std::unique_ptr<TWErrorMessageDialog> dialog(
        TWCreateFormWith<TWErrorMessageDialog>({Value(static_cast<QObject*>(&mgr))}));
    std::unique_ptr<TWErrorMessageDialogEmail> mail(
        TWCreateFormWith<TWErrorMessageDialogEmail>({Value(static_cast<QObject*>(&mgr))}));
    // The cast gives both entries the same pointer type, which the braced list needs to deduce its
    // element type.
    for (TWErrorMessageDialog* d : {dialog.get(), static_cast<TWErrorMessageDialog*>(mail.get())}) {
        d->m_cErrorMessage = QStringLiteral("Error #: 12 dialog");
        d->Show();
        // Here the answer is the Continue constant, not the "Cancel" that a click on the dialog's
        // Continue button gives.
        EXPECT_EQ(d->m_cChoice, xb::answer::Continue);
        EXPECT_FALSE(d->isVisible());
    }
    EXPECT_FALSE(watchdog.fired) << "a display waited for an answer nobody can give";
}

TEST(ErrorDisplay, EmailDialogShowsItsBullets)
{
    std::unique_ptr<TWErrorMessageDialogEmail> d(TWCreateFormWith<TWErrorMessageDialogEmail>({}));
    EXPECT_EQ(d->lblBullet1->text(), QString(QChar(0x00B7)));
    EXPECT_EQ(d->lblBullet2->text(), QString(QChar(0x00B7)));
    d->show();
    // Rendering the label into an image checks that it can be painted, beyond merely holding the
    // right character.
    EXPECT_FALSE(d->lblBullet1->grab().toImage().isNull());
    d->hide();
}

TEST(ErrorDisplay, MailPasswordIsDecipheredWithTheInstallationsKey)
{
    QTemporaryDir dir;
    // Both stores point into the temporary directory, so the test decides what the system store
    // holds and touches no settings outside it.
    xb::reg::setStoreFiles(dir.filePath(QStringLiteral("user.reg")), dir.filePath(QStringLiteral("system.reg")));
    Manager mgr;
    mgr.m_key = QStringLiteral("Software\\Tarnwell\\Registration");
    Registry reg;
    TWUtility utility;
    TWSetPublic(QStringLiteral("oRegistry"), Value(static_cast<QObject*>(&reg)));
    TWSetPublic(QStringLiteral("oUtility"), Value(static_cast<QObject*>(&utility)));
    // Builds a new dialog for each reading, because the password is deciphered at creation and an
    // existing dialog would keep its earlier value.
    const auto passwordRead = [&] {
        std::unique_ptr<TWErrorMessageDialogEmail> d(
            TWCreateFormWith<TWErrorMessageDialogEmail>({Value(static_cast<QObject*>(&mgr))}));
        return d->m_cPassword;
    };
    // Stored under the built-in default, as the options dialog stores it.
    reg.values.insert(mgr.m_key + QStringLiteral("|EmailPassword"), TWEncrypt(QStringLiteral("s3cret"), "CopperFinch"));
    EXPECT_EQ(passwordRead(), QStringLiteral("s3cret"));
    // An installation that sets its own key.
    QFile system(dir.filePath(QStringLiteral("system.reg")));
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.write("[HKEY_LOCAL_MACHINE\\Software\\Tarnwell Systems Group Inc.\\Settings]\n\"MailPasswordKey\"=\"Otherkey123\"\n");
    // Closing writes the buffered text out; the reload that follows reads the file from disk.
    system.close();
    // Without this the store would go on answering from what it had read before the file was
    // written.
    xb::reg::reload();
    EXPECT_EQ(TWMailPasswordKey(), QStringLiteral("Otherkey123"));
    // The password is enciphered again under the new key, since the entry stored earlier belongs
    // to the default one. Reading it back proves the dialog follows the changed setting.
    reg.values.insert(mgr.m_key + QStringLiteral("|EmailPassword"), TWEncrypt(QStringLiteral("s3cret"), "Otherkey123"));
    EXPECT_EQ(passwordRead(), QStringLiteral("s3cret"));
    TWReleasePublic(QStringLiteral("oUtility"));
    TWReleasePublic(QStringLiteral("oRegistry"));
    // Takes the store off the temporary paths before the directory is deleted, so that later tests
    // do not point into it.
    xb::reg::setStoreFiles(QString(), QString());
}

#include "test_twerrordialogs.moc"
