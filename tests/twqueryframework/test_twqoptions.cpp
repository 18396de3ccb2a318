// The Options dialog with real keys and clicks: what it shows from the
// settings store and the running program, what OK stores (the mail password
// only enciphered), Cancel storing nothing, the default mail account seeding
// the Email page, and the enabled states following the choices at once.
#include "twqueryframework/twqoptions.h"
#include "twqueryframework/twquser.h"

#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"
#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twcctrls.h"
#include "twcommon/twcontainers.h"
#include "twcommon/twctrls.h"
#include "twcommon/twlists.h"
#include "twcommon/twutility.h"

#include "platform/os/registry.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Opens the Options form on a private settings store and checks both places its choices go: the
// stored values and the objects of the running program. App and Engine expose the properties the
// form reads and updates, and App leads to Engine through oReportEngine. SetUp must switch the
// store to files in a temporary folder before a test writes settings or opens a form. Tests
// prepare values with write, call open, work the controls, and then compare stored values and
// object members.
const QString registration = QStringLiteral("Software\\Tarnwell\\TQ\\Registration\\");
const QString options = QStringLiteral("Software\\Tarnwell\\TQ\\Options\\");

class Engine : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cSenderName MEMBER senderName)
    Q_PROPERTY(QString cMailServer MEMBER mailServer)
    Q_PROPERTY(QString cMailUser MEMBER mailUser)
    Q_PROPERTY(QString cPassword MEMBER password)
    Q_PROPERTY(bool lUseMAPI MEMBER mapi)
public:
    QString senderName, mailServer, mailUser, password;
    // Starts as true, so the SMTP choice in the first test has a visible effect on it.
    bool mapi = true;
};

class App : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cRegistrationKey MEMBER registrationKey)
    Q_PROPERTY(QString cOptionsKey MEMBER optionsKey)
    Q_PROPERTY(bool lAddAlias MEMBER addAlias)
    Q_PROPERTY(bool lShowStatusInPanel MEMBER showStatus)
    Q_PROPERTY(QString cDateFormat MEMBER dateFormat)
    Q_PROPERTY(xb::Value oReportEngine MEMBER engine)
public:
    QString registrationKey = registration, optionsKey = options;
    bool addAlias = false, showStatus = true;
    // The form shows this value as "Use Windows Setting".
    QString dateFormat = QStringLiteral("SHORT");
    Value engine;
};

class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each test has its own new folder, so the settings start empty and the user's real ones
        // are not touched. reload comes after the switch so that the values are taken from the new
        // files.
        xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg"));
        xb::reg::reload();
        app.engine = Value(static_cast<QObject*>(&engine));
        TWSetPublic("oApp", Value(static_cast<QObject*>(&app)));
    }
    void TearDown() override
    {
        TWReleasePublic("oApp");
        QApplication::processEvents();
    }
    // Gives "(none)" for a value that does not exist, which the tests tell apart from a stored
    // empty string.
    QString stored(const QString& key, const QString& name)
    {
        return xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, name, QStringLiteral("(none)"));
    }
    void write(const QString& key, const QString& name, const QString& value)
    {
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, name, value);
    }
    // Returns null when the form could not be created, so callers assert the result before using
    // it. The form stays open and the test goes on, as it is shown without a modal loop.
    TWQOptionsForm* open()
    {
        form = TWCreateForm<TWQOptionsForm>();
        if (form) {
            form->show();
            // A form that is not exposed in time fails the checks that use it.
            (void)QTest::qWaitForWindowExposed(form.data());
        }
        return form.data();
    }
    // For tests that leave the form open. Deleting through the QPointer does nothing if the form
    // is already gone.
    void TearDownForm() { delete form.data(); }

    QTemporaryDir dir;
    App app;
    Engine engine;
    QPointer<TWQOptionsForm> form;
};

} // namespace

TEST_F(Options, OKStoresTheSettingsWithThePasswordEncipheredAndTellsTheRunningProgram)
{
    TWQOptionsForm* f = open();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->chkStatus->isChecked());
    EXPECT_EQ(f->cboDateFormat->currentText(), "Use Windows Setting");
    // General: names beside captions, day first.
    QTest::mouseClick(f->chkAddAlias, Qt::LeftButton);
    f->cboDateFormat->setFocus();
    // Home goes to the first entry whatever was selected, so Down always ends on the second, which
    // is stored as DMY.
    QTest::keyClick(f->cboDateFormat, Qt::Key_Home);
    QTest::keyClick(f->cboDateFormat, Qt::Key_Down); // DD/MM/YYYY
    // Email: SMTP with authentication.
    f->pgfOptions->setCurrentIndex(1);
    // The Email page has to be laid out before its controls can be clicked.
    QApplication::processEvents();
    QTest::mouseClick(f->optSMTP, Qt::LeftButton);
    QTest::keyClicks(f->txtContact, "Pat Lee");
    QTest::keyClicks(f->txtMailServer, "mail.example:2525");
    // Choosing SMTP is not enough; the name box opens only once authentication is ticked.
    EXPECT_FALSE(f->txtUserName->isEnabled());
    QTest::mouseClick(f->chkAuthenticate, Qt::LeftButton);
    EXPECT_TRUE(f->txtUserName->isEnabled()); // at once
    EXPECT_TRUE(f->lblPassword->isEnabled());
    QTest::keyClicks(f->txtUserName, "pat");
    QTest::keyClicks(f->txtPassword, "MixedCase9");
    EXPECT_EQ(f->txtPassword->text(), "MixedCase9"); // the account's password keeps its case
    QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_EQ(stored(options, "AddAlias"), "Yes");
    EXPECT_EQ(stored(options, "DateFormat"), "DMY");
    EXPECT_EQ(stored(options, "ShowStatus"), "Yes");
    EXPECT_EQ(stored(registration, "UseMAPI"), "No");
    EXPECT_EQ(stored(registration, "Contact"), "Pat Lee");
    EXPECT_EQ(stored(registration, "MailServer"), "mail.example:2525");
    EXPECT_EQ(stored(registration, "EmailUser"), "pat");
    // The stored text must neither equal nor contain the password, and deciphering it with the
    // form's key must give back the exact text, including case.
    const QString cipher = stored(registration, "EmailPassword");
    EXPECT_NE(cipher, "MixedCase9");
    EXPECT_FALSE(cipher.contains("MixedCase9"));
    EXPECT_EQ(TWDecrypt(cipher, TWQMailPasswordKey()), "MixedCase9");
    // The running program is told as well, so the new settings apply without a restart.
    EXPECT_TRUE(app.addAlias);
    EXPECT_EQ(app.dateFormat, "DMY");
    EXPECT_EQ(engine.senderName, "Pat Lee");
    EXPECT_EQ(engine.mailUser, "pat");
    // The engine receives the password as typed; only the stored copy is enciphered.
    EXPECT_EQ(engine.password, "MixedCase9");
    EXPECT_FALSE(engine.mapi);
    // OK may already have destroyed the form, which clears the pointer; if it still exists, it
    // must be marked as released.
    EXPECT_TRUE(!form || form->lRelease());

    // Opened again: authentication shown ticked with the password deciphered;
    // unticking it and OK clears both stored values.
    f = open();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->chkAuthenticate->isChecked());
    EXPECT_EQ(f->txtPassword->text(), "MixedCase9");
    // The deciphered password is in the box, but only masked characters are displayed.
    EXPECT_EQ(f->txtPassword->echoMode(), QLineEdit::Password);
    f->pgfOptions->setCurrentIndex(1);
    QTest::mouseClick(f->chkAuthenticate, Qt::LeftButton);
    QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    QApplication::processEvents();
    // The expected value is an empty string and not "(none)": the entries stay in the store with
    // nothing in them.
    EXPECT_EQ(stored(registration, "EmailUser"), "");
    EXPECT_EQ(stored(registration, "EmailPassword"), "");
}

TEST_F(Options, CancelLeavesEverythingAsItWas)
{
    // The store and the running program get the same format, so the form shows YYYY/MM/DD
    // whichever of the two it reads.
    write(options, "DateFormat", "YMD");
    app.dateFormat = QStringLiteral("YMD");
    TWQOptionsForm* f = open();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->cboDateFormat->currentText(), "YYYY/MM/DD");
    QTest::mouseClick(f->chkStatus, Qt::LeftButton);
    QTest::keyClicks(f->txtContact, "Somebody");
    QTest::keyClick(f, Qt::Key_Escape);
    QApplication::processEvents();
    // "(none)" proves that Cancel wrote nothing at all, which is stricter than finding the old
    // value again.
    EXPECT_EQ(stored(options, "ShowStatus"), "(none)");
    EXPECT_EQ(stored(registration, "Contact"), "(none)");
    EXPECT_TRUE(app.showStatus);
}

TEST_F(Options, TheDefaultMailAccountSeedsAnEmptyServer)
{
    const QString manager = QStringLiteral("Software\\Microsoft\\Internet Account Manager");
    // The account number is also the name of the subkey under Accounts that holds the server, name
    // and address written below.
    write(manager, "Default Mail Account", "00000001");
    write(manager + "\\Accounts\\00000001", "SMTP Server", "smtp.example");
    write(manager + "\\Accounts\\00000001", "SMTP Display Name", "Account Name");
    write(manager + "\\Accounts\\00000001", "SMTP Email Address", "account@example");
    // The stored choice is MAPI, yet SMTP is expected to be selected: taking over a server from
    // the account also switches the method.
    write(registration, "UseMAPI", "Yes");
    write(registration, "Email", "kept@example");
    TWQOptionsForm* f = open();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->optSMTP->isChecked());
    EXPECT_EQ(f->txtMailServer->text(), "smtp.example");
    // No contact was stored, so the account's display name fills the box.
    EXPECT_EQ(f->txtContact->text(), "Account Name");
    EXPECT_EQ(f->txtEmail->text(), "kept@example"); // a stored one stays
    EXPECT_TRUE(f->txtMailServer->isEnabled());
    TearDownForm();
}

TEST_F(Options, RenderedAtTheNormalAndTheLargerFont)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        // A new form for each font size, deleted at the end of the round, so that its layout is
        // worked out with that font.
        TWQOptionsForm* f = open();
        ASSERT_TRUE(f);
        // Page 0 is General and page 1 is Email; the buttons below the pages must be whole on
        // both.
        for (int page = 0; page < 2; ++page) {
            f->pgfOptions->setCurrentIndex(page);
            QApplication::processEvents();
            twtest::expectButtonsWhole(f, {f->cmdOK, f->cmdCancel, f->cmdHelp});
            for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{f->chkAddAlias, f->chkStatus, f->optMAPI, f->optSMTP, f->chkAuthenticate}) {
                // The list mixes controls of both pages, and only those on the current page are
                // visible and worth measuring.
                if (b->isVisible()) {
                    EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
                }
            }
            EXPECT_TRUE(twtest::saveWindowPng(f, "options-png", page ? "options-email" : "options-general", scale));
        }
        TearDownForm();
    });
}

#include "test_twqoptions.moc"
