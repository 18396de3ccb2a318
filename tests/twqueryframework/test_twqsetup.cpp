// The setup dialog with real keys: the folders proposed at first start, a
// target folder the edition refuses, the common-files folder that follows
// an accepted target folder, Finish storing both (and only then), and the
// first start whose setup is cancelled ending with a message and nothing
// stored. The locate dialog: OK only for a folder that exists and holds the
// program, asked for at a start whose stored program folder is wrong.
#include "twqueryframework/twqsetup.h"
#include "twqueryframework/twqapplication.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"
#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Drives the setup and locate dialogs with simulated keys and clicks, against a small application
// whose default folder and folder check are set here. The fixture keeps the registry in files of a
// temporary directory and publishes the application as oApp and a recorder of messages as
// oMessage. A test acts on the dialog, then compares the recorder, the buttons and the stored
// values with what it expects. Where the application itself runs the dialog, the answer must be
// arranged before the call, because the call returns only after the dialog has closed.
class Messages : public QObject {
    Q_OBJECT
public:
    // Both overloads append to the same list, so a check of the messages does not depend on
    // whether a second argument was passed.
    Q_INVOKABLE void ErrorMessage(const QString& text) { shown << text; }
    Q_INVOKABLE void ErrorMessage(const QString& text, const Value&) { shown << text; }
    QStringList shown;
};

// The edition's rules in small: a target folder holds "GMW.EXE"; the
// common-files folder is "Tarnwell Query" beside it.
class Application : public TWQApplication {
    Q_OBJECT
public:
    QString GetDefaultTargetAppDir() override { return proposed; }
    bool ValidateTargetAppDir(const QString& folder) override
    {
        // The slash comes before the name whether or not the folder ends in one: "x/GoldMine" and
        // "x/GoldMine/" both look for "x/GoldMine/GMW.EXE". A missing folder fails the same test.
        return QFile::exists(xb::withTrailingSlash(folder) + QStringLiteral("GMW.EXE"));
    }
    QString proposed;
};

class Setup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each test has registry files in its own new directory, set before the application is
        // created. What one test's Finish stores cannot meet the "(none)" checks of the next.
        xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg"));
        xb::reg::reload();
        gm = dir.filePath("GoldMine") + u'/';
        QDir().mkpath(gm);
        // An empty file is enough, as ValidateTargetAppDir asks only whether it exists.
        QFile exe(gm + "GMW.EXE");
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        // This folder exists but lacks GMW.EXE, so it is refused for its content and not because
        // it is missing.
        other = dir.filePath("Other") + u'/';
        QDir().mkpath(other);
        application = xb::create<Application>();
        application->m_cTargetAppName = QStringLiteral("GoldMine\u00AE");
        application->m_cInvalidTargetAppDirMessage = QStringLiteral("That directory does not contain any GoldMine program files.");
        application->Init(Value(QString()));
        application->proposed = gm;
        TWSetPublic("oApp", Value(application));
        // The recorder is a member of the fixture and is passed as a plain pointer; TearDown must
        // release the public name before the member is destroyed.
        TWSetPublic("oMessage", Value(static_cast<QObject*>(&messages)));
    }
    void TearDown() override
    {
        TWReleasePublic("oApp");
        TWReleasePublic("oMessage");
        // Events still posted are handled while the application, the recorder and the directory
        // exist.
        QApplication::processEvents();
    }
    QString stored(const QString& name)
    {
        // The default "(none)" tells a value that was never written from one written as an empty
        // string.
        return xb::reg::readString(xb::reg::HKEY_CURRENT_USER, application->m_cOptionsKey, name, QStringLiteral("(none)"));
    }
    // The text goes in as key presses, so whatever the dialog does on each change happens as it
    // would for a user. Select all and Delete empty the box first, which makes an empty text a way
    // to clear it. Taking the focus also makes another box lose it.
    static void typeInto(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    // Members are destroyed in reverse order, so the directory and its files go last, after the
    // application that uses them.
    QTemporaryDir dir;
    // Both end in a slash, because they are compared literally with box texts and stored values.
    QString gm, other;
    xb::Ref<Application> application;
    Messages messages;
};

} // namespace

TEST_F(Setup, ProposesTheFoldersChecksThemAsTypedAndFinishStoresThem)
{
    // The pointer turns null if Finish gets the form deleted, which the last check of this test
    // relies on.
    QPointer<TWQSetupDialog> d = TWCreateForm<TWQSetupDialog>();
    ASSERT_TRUE(d);
    auto* page = qobject_cast<TWQSetupCommonTargetFiles*>(d->oContainer);
    ASSERT_TRUE(page);
    // Naming the class calls that Show itself and no override of it. It returns with the window
    // open, so the test can type and check step by step.
    d->TWWizardForm::Show(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.data()));
    d->Activate();
    // For gm "x/GoldMine/" the path "x/GoldMine/../Tarnwell Query" is cleaned to "x/Tarnwell
    // Query"; cleanPath leaves no slash at the end, so one is added.
    const QString beside = QDir::cleanPath(gm + "../Tarnwell Query") + u'/';
    EXPECT_EQ(page->oTargetAppDir->box()->text(), gm);
    EXPECT_EQ(page->oCommonDir->box()->text(), beside);
    EXPECT_EQ(d->windowTitle(), "Tarnwell Query Setup Information");
    EXPECT_TRUE(d->cmdFinish->isEnabled());

    // A folder without GoldMine's program is refused, the text stays and
    // Finish stays offered while both boxes hold text.
    typeInto(page->oTargetAppDir->box(), other);
    // Tab takes the focus out of the box as a user would. The events are processed twice so that
    // work posted during the first pass is done too.
    QTest::keyClick(page->oTargetAppDir->box(), Qt::Key_Tab);
    QApplication::processEvents();
    QApplication::processEvents();
    // Exactly one message: neither the single keys nor the box emptied in between may have raised
    // another.
    EXPECT_EQ(messages.shown, QStringList{"That directory does not contain any GoldMine program files."});
    EXPECT_EQ(page->oTargetAppDir->box()->text(), other);
    EXPECT_TRUE(d->cmdFinish->isEnabled());

    // A common-files folder typed, then a valid target folder: the typed one
    // gives way to the folder beside the target.
    typeInto(page->oCommonDir->box(), dir.filePath("Mine") + u'/');
    typeInto(page->oTargetAppDir->box(), gm);
    QTest::keyClick(page->oTargetAppDir->box(), Qt::Key_Tab);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(page->oCommonDir->box()->text(), beside);

    // An empty common-files box takes Finish away.
    typeInto(page->oCommonDir->box(), QString());
    QApplication::processEvents();
    EXPECT_FALSE(d->cmdFinish->isEnabled());
    typeInto(page->oCommonDir->box(), beside);
    QApplication::processEvents();
    // A click on a disabled button does nothing, so the test stops here and not at confusing
    // checks of the stored values.
    ASSERT_TRUE(d->cmdFinish->isEnabled());
    EXPECT_EQ(stored("TargetApp"), "(none)"); // nothing before Finish
    QTest::mouseClick(d->cmdFinish, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(stored("TargetApp"), gm);
    EXPECT_EQ(stored("CommonFiles"), beside);
    EXPECT_EQ(stored("NeedSetup"), "N");
    // The form may be deleted already or only marked for release; the null check comes first so
    // that a deleted form is not read.
    EXPECT_TRUE(!d || d->lRelease());
}

TEST_F(Setup, AFirstStartWhoseSetupIsCancelledEndsWithAMessageAndStoresNothing)
{
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog;
    twtest::answerWhenShown<TWQSetupDialog>([](TWQSetupDialog* d) {
        QTest::qWaitForWindowExposed(d);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // PostInit runs the setup dialog inside this call, and the Escape arranged above closes it.
    EXPECT_FALSE(application->PostInit());
    EXPECT_FALSE(watchdog.fired);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].startsWith("The setup was cancelled.")) << messages.shown[0].toStdString();
    EXPECT_TRUE(application->m_cStartError.startsWith("The setup was cancelled."));
    for (const char* name : {"TargetApp", "CommonFiles", "NeedSetup"})
        EXPECT_EQ(stored(QString::fromLatin1(name)), "(none)") << name;
    EXPECT_TRUE(application->m_cDataDir.isEmpty()); // no half-set-up state in the running program either

    // Finished on the next start, the program goes on with the folders.
    twtest::answerWhenShown<TWQSetupDialog>([](TWQSetupDialog* d) {
        QTest::qWaitForWindowExposed(d);
        d->Activate();
        QTest::mouseClick(d->cmdFinish, Qt::LeftButton);
    });
    // The same application object starts again, so the cancelled attempt must leave nothing that
    // blocks this one. Only Finish is clicked, so the proposed folder is what gets stored.
    EXPECT_TRUE(application->PostInit()) << application->m_cStartError.toStdString();
    EXPECT_EQ(stored("TargetApp"), gm);
    EXPECT_EQ(application->m_cTargetAppDir, gm);
}

TEST_F(Setup, TheLocateDialogOffersOKOnlyForAProgramFolderAndStoresIt)
{
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog;
    // The callback records and the checks follow once the dialog has closed. Each flag starts as
    // the opposite of what is expected, so a callback that never ran fails the test.
    struct Seen {
        QString caption, label;
        bool okMissing = true, okOther = true, okStart = true, okGoldMine = false;
    } seen;
    twtest::answerWhenShown<TWQLocateTargetAppDir>([&](TWQLocateTargetAppDir* d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        seen.caption = d->windowTitle();
        seen.label = d->oDirectory->label()->text();
        seen.okStart = d->cmdOK->isEnabled();
        typeInto(d->oDirectory->box(), dir.filePath("missing"));
        seen.okMissing = d->cmdOK->isEnabled();
        typeInto(d->oDirectory->box(), other);
        seen.okOther = d->cmdOK->isEnabled();
        QTest::keyClick(d->oDirectory->box(), Qt::Key_Return); // refused: the dialog stays
        // Two leading blanks and no final slash: "  x/GoldMine" must be accepted and come out as
        // "x/GoldMine/", the form compared below.
        typeInto(d->oDirectory->box(), "  " + gm.chopped(1));
        seen.okGoldMine = d->cmdOK->isEnabled();
        QTest::keyClick(d->oDirectory->box(), Qt::Key_Return);
    });
    application->m_cTargetAppDir = other; // the current folder is offered and refused
    EXPECT_TRUE(application->LocateTargetAppDir());
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(seen.caption, "Locate GoldMine\u00AE Directory");
    EXPECT_EQ(seen.label, "GoldMine\u00AE location:");
    EXPECT_FALSE(seen.okStart);
    EXPECT_FALSE(seen.okMissing);
    EXPECT_FALSE(seen.okOther);
    EXPECT_TRUE(seen.okGoldMine);
    EXPECT_EQ(application->m_cTargetAppDir, gm);
    EXPECT_EQ(stored("TargetApp"), gm);

    // Cancelled: nothing located, nothing stored.
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, application->m_cOptionsKey, "TargetApp", "kept");
    twtest::answerWhenShown<TWQLocateTargetAppDir>([&](TWQLocateTargetAppDir* d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(application->LocateTargetAppDir());
    EXPECT_EQ(stored("TargetApp"), "kept");
    EXPECT_EQ(application->m_cTargetAppDir, gm);
}

TEST_F(Setup, AStartWhoseStoredProgramFolderIsWrongAsksOnlyForThatFolder)
{
    const QString common = dir.filePath("Tarnwell Query") + u'/';
    // NeedSetup is left out on purpose. Finish in the setup dialog stores "N" there, so "(none)"
    // at the end shows that this dialog was not finished.
    for (const auto& [name, value] : {std::pair{"TargetApp", other}, {"CommonFiles", common}})
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, application->m_cOptionsKey, QString::fromLatin1(name), value);
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog;
    // The starting text differs from the expected empty one, so a dialog that never opened is not
    // taken for one with an empty box.
    QString starting = "(not shown)";
    twtest::answerWhenShown<TWQLocateTargetAppDir>([&](TWQLocateTargetAppDir* d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        starting = d->oDirectory->box()->text();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(application->PostInit());
    EXPECT_EQ(starting, "");
    EXPECT_EQ(stored("TargetApp"), other);
    EXPECT_TRUE(messages.shown.isEmpty()) << "a cancelled locate dialog ends the start without a further message";

    // The second start uses the same object, so the folders are cleared to make it begin like a
    // newly started program.
    application->m_cTargetAppDir.clear();
    application->m_cDataDir.clear();
    twtest::answerWhenShown<TWQLocateTargetAppDir>([&](TWQLocateTargetAppDir* d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        typeInto(d->oDirectory->box(), gm);
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    EXPECT_TRUE(application->PostInit()) << application->m_cStartError.toStdString();
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(application->m_cTargetAppDir, gm);
    EXPECT_EQ(stored("TargetApp"), gm);
    EXPECT_EQ(application->m_cDataDir, common);
    EXPECT_EQ(stored("NeedSetup"), "(none)") << "the setup dialog was not asked for";
}

TEST_F(Setup, RenderedAtTheNormalAndTheLargerFont)
{
    // The body runs once for each font size. An ASSERT inside it leaves only that run of the
    // lambda, not the whole test.
    twtest::atNormalAndLargerFont([&](const char* scale) {
        QPointer<TWQSetupDialog> d = TWCreateForm<TWQSetupDialog>();
        ASSERT_TRUE(d);
        d->TWWizardForm::Show(0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.data()));
        d->Activate();
        twtest::expectButtonsWhole(d, {d->cmdBack, d->cmdNext, d->cmdFinish, d->cmdCancel, d->cmdHelp});
        EXPECT_TRUE(twtest::saveWindowPng(d, "setup-png", "setup", scale));
        // Deleted at once, so the locate dialog is measured and pictured alone and the next font
        // size builds a new form.
        delete d.data();

        QPointer<TWQLocateTargetAppDir> l = TWCreateFormWith<TWQLocateTargetAppDir>({Value(gm)});
        ASSERT_TRUE(l);
        l->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(l.data()));
        twtest::expectButtonsWhole(l, {l->cmdOK, l->cmdCancel});
        EXPECT_TRUE(l->rect().contains(l->oDirectory->geometry()));
        // A label narrower than its size hint would cut off its text.
        EXPECT_GE(l->oDirectory->label()->width(), l->oDirectory->label()->sizeHint().width());
        EXPECT_TRUE(twtest::saveWindowPng(l, "setup-png", "locate", scale));
        delete l.data();
    });
}

#include "test_twqsetup.moc"
