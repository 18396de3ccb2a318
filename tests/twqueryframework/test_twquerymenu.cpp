// The product's main menu: every pad and bar in its order, the rules that
// follow the active form, the user and the connection, the reason a bar
// gives while it is unavailable, and the bars' commands.
#include "twqueryframework/twquerymenu.h"

#include "twqueryframework/twqapplication.h"
#include "platform/ui/menusystem.h"
#include "tests/support/testsupport.h"
#include "twcommon/twbutton.h"
#include "twcommon/twform.h"
#include "twcommon/twformfile.h"
#include "twcommon/twmenuobjects.h"
#include "twqueryframework/twqconnectionmgr.h"
#include "twqueryframework/twqdbmanager.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "tests/support/modalwatchdog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using xb::Value;

// What the menu reads of oUser.
class MenuUser : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lSupervisor MEMBER m_lSupervisor)
    Q_PROPERTY(bool lCanEditUsers MEMBER m_lCanEditUsers)
public:
    // Both rights start as granted, so a test withdraws just the one it is about.
    bool m_lSupervisor = true;
    bool m_lCanEditUsers = true;
};

// The main reports window as the menu sees it: the buttons it names, the
// methods its bars call.
class ReportsWindow : public TWForm {
    Q_OBJECT
    Q_PROPERTY(QString cReportName MEMBER m_cReportName)
    Q_PROPERTY(bool lCanImport MEMBER m_lCanImport)
    Q_PROPERTY(bool lCanExport MEMBER m_lCanExport)
public:
    // The nesting matters as much as the names: New, Copy, Edit and Delete sit on TWPage1 inside
    // pgfWizard, Print and Preview on the window itself. Each button has a parent, so deleting the
    // window frees them.
    ReportsWindow()
    {
        setObjectName(QStringLiteral("frmReports"));
        auto* frame = new QWidget(this);
        frame->setObjectName(QStringLiteral("pgfWizard"));
        auto* page = new QWidget(frame);
        page->setObjectName(QStringLiteral("TWPage1"));
        for (const char* name : {"cmdNew", "cmdCopy", "cmdEdit", "cmdDelete"})
            (new QPushButton(page))->setObjectName(QString::fromLatin1(name));
        for (const char* name : {"cmdPrint", "cmdPreview"})
            (new QPushButton(this))->setObjectName(QString::fromLatin1(name));
    }
    // Of the methods the bars call, only this one and Finish record their call; the empty ones
    // just give a call by name something to find.
    Q_INVOKABLE void NewReport() { calls.append(QStringLiteral("NewReport")); }
    Q_INVOKABLE void CopyReport() {}
    Q_INVOKABLE void EditReport() {}
    Q_INVOKABLE void DeleteReport() {}
    Q_INVOKABLE void StartLabelEdit() {}
    Q_INVOKABLE void LoadTree() {}
    Q_INVOKABLE void ImportReports() {}
    Q_INVOKABLE void ExportReport() {}
    Q_INVOKABLE void PrintSetup() {}
    // A test withdraws the permission by clearing m_security.
    Q_INVOKABLE bool CheckSecurity() { return m_security; }
    // Print and Preview share this method, and the argument tells them apart: without it the call
    // is recorded as "Print", with true as "Preview".
    Q_INVOKABLE void Finish(bool preview = false) { calls.append(preview ? "Preview" : "Print"); }
    // The search goes through all levels below the window, so it finds cmdNew on the inner page as
    // well as cmdPrint. An unknown name gives null.
    QWidget* control(const char* name) { return findChild<QWidget*>(QString::fromLatin1(name)); }
    // Empty means that no report is selected.
    QString m_cReportName;
    bool m_lCanImport = true;
    bool m_lCanExport = true;
    bool m_security = true;
    QStringList calls;
};

// Stands in for a modal about box without waiting for a user: Show notes that it was reached and
// releases the form at once. The flag is static because the menu creates the form, and the test
// never holds a pointer to it.
class AboutBox : public TWModalDialog {
    Q_OBJECT
public:
    AboutBox() { setObjectName(QStringLiteral("frmAbout")); }
    void Show(int) override
    {
        shown = true;
        Release();
    }
    static inline bool shown = false;
};
TW_REGISTER_FORM(AboutBox, "testmenu");

namespace {

// Publishes an application, a user and a connection for the menu to read. The menu itself is built
// only by showMenu, so a test can change the user or the application first and see how the menu
// turns out.
class MainMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        app->m_cMenuClass = QStringLiteral("TWQueryMenu");
        app->m_cMenuLibrary = QStringLiteral("TWQueryMenu");
        TWSetPublic("oApp", Value(app));
        TWSetPublic("oUser", Value(user));
        connection->m_cDataSourceDescription = QStringLiteral("database");
        TWSetPublic("oConnection", Value(connection));
    }
    void TearDown() override
    {
        // The menu is released first, while the objects it reads are still published. A test that
        // built no menu has nothing to release here.
        if (QObject* m = TWPublicObject("oMenu"))
            xb::callMethod(m, u"Release");
        for (const char* name : {"oMenu", "oApp", "oUser", "oConnection"})
            TWReleasePublic(QString::fromLatin1(name));
        // Null unless the test opened the reports window, and deleting null does nothing.
        delete window;
        xb::ui::releaseMainWindow();
    }
    void showMenu() { app->ShowMenu(); }
    static QStringList shown(const QString& popup)
    {
        // The prompts come in the order of the bar numbers, separators included, so comparing the
        // list checks the order too.
        QStringList out;
        for (int n : xb::ui::barNumbers(popup))
            out.append(xb::ui::barPrompt(popup, n));
        return out;
    }
    // Goes from oMenu to the pad's property and from there to the bar's. The result is null when
    // that object is no TWBar, and the helpers below use it unchecked, so the names passed must
    // exist.
    static TWBar* bar(const char* pad, const char* name)
    {
        QObject* p = xb::getProperty(TWPublicObject("oMenu"), QString::fromLatin1(pad)).toObject();
        return qobject_cast<TWBar*>(xb::getProperty(p, QString::fromLatin1(name)).toObject());
    }
    static bool enabled(const char* pad, const char* name) { return bar(pad, name)->isAvailable(); }
    static QString reason(const char* pad, const char* name)
    {
        // The reason is asked of the menu system by popup and number, while enabled asks the bar
        // object itself.
        TWBar* b = bar(pad, name);
        return xb::ui::barDisabledReason(b->cPopupName(), b->menuId());
    }
    void activateReportsWindow()
    {
        // Stored in the member before the wait, so TearDown deletes the window even when it never
        // becomes active. A failed ASSERT here leaves only this helper.
        window = new ReportsWindow;
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    xb::Ref<TWQApplication> app = xb::create<TWQApplication>();
    xb::Ref<MenuUser> user = xb::create<MenuUser>();
    xb::Ref<TWQConnectionMgr> connection = xb::create<TWQConnectionMgr>();
    ReportsWindow* window = nullptr;
};

} // namespace

TEST_F(MainMenu, EveryPadAndBarInItsOrder)
{
    showMenu();
    // The lists are compared whole, so a bar added, dropped, renamed or moved fails the test.
    // Manage Databases is absent because the application names no form for it here.
    EXPECT_EQ(xb::ui::padNames(), (QStringList{"FilePad", "EditPad", "ToolsPad", "HelpPad"}));
    EXPECT_EQ(shown("FilePad"),
              (QStringList{"\\<New...", "\\<Copy...", "\\<Edit...", "Ren\\<ame", "\\<Delete...", "\\-",
                           "\\<Open Database...", "\\-", "Re\\<fresh Reports List", "\\-", "\\<Import Reports...",
                           "Expor\\<t Report...", "\\-", "Pre\\<view", "\\<Print", "P\\<rint Setup...", "\\-",
                           "E\\<xit"}));
    EXPECT_EQ(shown("ToolsPad"), (QStringList{"Change \\<Password...", "\\<Maintain Authorized Users...", "\\-",
                                              "\\<Schedule Report...", "\\-", "\\<Options..."}));
    EXPECT_EQ(shown("HelpPad"), (QStringList{"\\<Help Topics", "\\<Technical Support", "\\-", "\\<About Tarnwell Query..."}));
    EXPECT_EQ(shown("EditPad").size(), 9);
    EXPECT_EQ(bar("FilePad", "FileOpenDatabase")->m_cStatusBarText, QStringLiteral("Open a database"));
    EXPECT_EQ(bar("FilePad", "FileNew")->m_cKey, QStringLiteral("CTRL+N"));
}

TEST_F(MainMenu, WithoutTheReportsWindowOnlyTheBarsThatNeedNoneAreAvailable)
{
    showMenu();
    for (const char* name : {"FileNew", "FileCopy", "FileEdit", "FileRename", "FileDelete", "FileOpenDatabase",
                             "FileRefreshReports", "FileImportReports", "FileExportReport", "FilePreview",
                             "FilePrint", "FilePrintSetup"}) {
        // Being unavailable is not enough: each of these bars must also give a reason.
        EXPECT_FALSE(enabled("FilePad", name)) << name;
        EXPECT_FALSE(reason("FilePad", name).isEmpty()) << name;
    }
    EXPECT_TRUE(enabled("FilePad", "FileExit"));
    // Windows that are not in the program yet: unavailable, with the reason.
    EXPECT_FALSE(enabled("ToolsPad", "ToolsScheduleReport"));
    // The users forms are in the program; they check the user themselves.
    EXPECT_TRUE(enabled("ToolsPad", "ToolsChangePassword"));
    EXPECT_TRUE(enabled("ToolsPad", "ToolsMaintainUsers"));
    EXPECT_TRUE(enabled("ToolsPad", "ToolsOptions")); // the options dialog is in the program
    EXPECT_TRUE(enabled("HelpPad", "HelpAbout")); // the about box is in the program
    EXPECT_FALSE(enabled("HelpPad", "HelpHelpTopics"));
    EXPECT_FALSE(reason("HelpPad", "HelpTechSupport").isEmpty());
}

TEST_F(MainMenu, FileBarsFollowTheReportsWindow)
{
    showMenu();
    activateReportsWindow();
    EXPECT_TRUE(enabled("FilePad", "FileNew"));
    // The bar follows the button of the same purpose: with cmdNew disabled, New is unavailable
    // although the window is active.
    window->control("cmdNew")->setEnabled(false);
    EXPECT_FALSE(enabled("FilePad", "FileNew"));
    // Rename has no button in this window; the next lines show that it follows CheckSecurity.
    EXPECT_TRUE(enabled("FilePad", "FileRename"));
    window->m_security = false;
    EXPECT_FALSE(enabled("FilePad", "FileRename"));
    // m_security is still false here, so these two bars do not depend on it.
    EXPECT_TRUE(enabled("FilePad", "FilePrintSetup"));
    EXPECT_TRUE(enabled("FilePad", "FileRefreshReports"));
    // Export needs a selected report even when exporting is allowed.
    EXPECT_FALSE(enabled("FilePad", "FileExportReport"));
    EXPECT_EQ(reason("FilePad", "FileExportReport"), twqmenu::needsSelectedReport());
    window->m_cReportName = QStringLiteral("Contact list");
    EXPECT_TRUE(enabled("FilePad", "FileExportReport"));
    // Open Database: only with more than one data source.
    EXPECT_FALSE(enabled("FilePad", "FileOpenDatabase"));
    // Two rows are enough to make the bar available; the test puts no data source into them.
    connection->aDataSources()->redimension(2, 2);
    EXPECT_TRUE(enabled("FilePad", "FileOpenDatabase"));

    // The bars call the window's methods.
    window->control("cmdNew")->setEnabled(true);
    // The bar's number is looked up by its name, so the test holds no menu numbers of its own.
    EXPECT_TRUE(xb::ui::chooseBar("FilePad", bar("FilePad", "FileNew")->menuId()));
    EXPECT_TRUE(xb::ui::chooseBar("FilePad", bar("FilePad", "FilePreview")->menuId()));
    EXPECT_TRUE(xb::ui::chooseBar("FilePad", bar("FilePad", "FilePrint")->menuId()));
    EXPECT_EQ(window->calls, (QStringList{"NewReport", "Preview", "Print"}));
    // Scheduling needs the selected report.
    EXPECT_TRUE(enabled("ToolsPad", "ToolsScheduleReport"));
    window->m_cReportName.clear();
    EXPECT_FALSE(enabled("ToolsPad", "ToolsScheduleReport"));
    EXPECT_EQ(reason("ToolsPad", "ToolsScheduleReport"), twqmenu::needsSelectedReport());
}

TEST_F(MainMenu, FileBarsActOnTheReportsWindowWhileTheMenuHasTheActivation)
{
    // The reports window is a window of its own in front of the main
    // window; using the menu bar activates the main window, and the File
    // bars still act on the reports window.
    showMenu();
    activateReportsWindow();
    QMainWindow* main = xb::ui::mainWindow();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    ASSERT_EQ(QApplication::activeWindow(), main);
    // The main window is active for Qt, yet the active form is still the reports window; the two
    // answers differ on purpose.
    EXPECT_EQ(TWActiveForm(), window);
    EXPECT_TRUE(enabled("FilePad", "FileNew"));
    EXPECT_TRUE(xb::ui::chooseBar("FilePad", bar("FilePad", "FileNew")->menuId()));
    EXPECT_EQ(window->calls, QStringList{"NewReport"});
    // Closed, the window is no longer what the bars act on.
    window->hide();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_EQ(TWActiveForm(), nullptr);
    EXPECT_FALSE(enabled("FilePad", "FileNew"));
    EXPECT_EQ(reason("FilePad", "FileNew"), twqmenu::needsReportsWindow());
}

TEST_F(MainMenu, TheUsersBarsFollowTheUser)
{
    // Set before the menu is built, because this right decides whether the bar is there at all.
    // The other right is withdrawn after building and still changes the reason, which is worked
    // out when asked for.
    user->m_lSupervisor = false;
    showMenu();
    EXPECT_FALSE(shown("ToolsPad").contains(QStringLiteral("\\<Maintain Authorized Users...")));
    EXPECT_TRUE(shown("ToolsPad").contains(QStringLiteral("Change \\<Password...")));
    // With a supervisor, index 1 holds Maintain Authorized Users. Should the list be too short,
    // value gives an empty string and the check fails without a crash.
    EXPECT_EQ(shown("ToolsPad").value(1), QStringLiteral("\\-")); // the separator closes up
    user->m_lCanEditUsers = false;
    EXPECT_EQ(reason("ToolsPad", "ToolsChangePassword"), QStringLiteral("The users table cannot be changed."));
}

TEST_F(MainMenu, ABarWhoseWindowExistsRunsItsFormFile)
{
    // The registration holds beyond this test, so the last line points About back to TWQAbout for
    // the tests that follow.
    TWRegisterFormFile(QStringLiteral("About"), QStringLiteral("AboutBox"), QStringLiteral("testmenu"));
    showMenu();
    ASSERT_TRUE(enabled("HelpPad", "HelpAbout"));
    // The flag is static and would keep a true from an earlier run.
    AboutBox::shown = false;
    EXPECT_TRUE(xb::ui::chooseBar("HelpPad", bar("HelpPad", "HelpAbout")->menuId()));
    EXPECT_TRUE(AboutBox::shown);
    TWRegisterFormFile(QStringLiteral("About"), QStringLiteral("TWQAbout"), QStringLiteral("TWQFramework"));
}

TEST_F(MainMenu, ManageDatabasesIsOfferedOnlyWhenTheApplicationNamesItsForm)
{
    showMenu();
    EXPECT_FALSE(shown("ToolsPad").contains(QStringLiteral("Manage \\<Databases...")));
    // The first menu and its public name go before the second is built, so that what is checked
    // next comes from a menu made with the form's name set.
    xb::callMethod(TWPublicObject("oMenu"), u"Release");
    TWReleasePublic(QStringLiteral("oMenu"));

    app->m_cDBManagerForm = QStringLiteral("DBManager");
    showMenu();
    EXPECT_TRUE(shown("ToolsPad").contains(QStringLiteral("Manage \\<Databases...")));
    // The list of data sources must be open for changes.
    EXPECT_EQ(reason("ToolsPad", "ToolsManageDatabases"), QStringLiteral("The list of data sources cannot be changed."));
    QTemporaryDir dir;
    // Created and closed first, then opened under the alias DSN; until then the bar gives the
    // reason checked above.
    xb::Table::create(dir.filePath("DSN.dbf"), {xb::FieldDef(QStringLiteral("DSN"), 'C', 32)})->close();
    xb::currentSession().use(dir.filePath("DSN.dbf"), QStringLiteral("DSN"), 0);
    EXPECT_TRUE(enabled("ToolsPad", "ToolsManageDatabases"));
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(20000);
    QString caption;
    // Arranged before the bar is chosen, because the dialog runs inside chooseBar. The caption is
    // copied out, as the form may be gone when it is compared.
    twtest::answerWhenShown<TWQDBManagerForm>([&](TWQDBManagerForm* d) {
        caption = d->windowTitle();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        QTest::mouseClick(d->cmdClose, Qt::LeftButton);
    });
    EXPECT_TRUE(xb::ui::chooseBar("ToolsPad", bar("ToolsPad", "ToolsManageDatabases")->menuId()));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(caption, QStringLiteral("Manage Databases"));
    // The table is closed before the temporary directory goes out of scope and removes its files.
    xb::currentSession().closeAlias(u"DSN");
}

TEST_F(MainMenu, ExitEndsTheEventLoop)
{
    showMenu();
    // A timer of zero fires only once events are processed, so Exit is chosen inside ReadEvents,
    // when there is a loop to end.
    QTimer::singleShot(0, [] { xb::ui::chooseBar("FilePad", bar("FilePad", "FileExit")->menuId()); });
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    // If Exit fails to end the loop, this ends it after ten seconds, and the test fails on
    // timedOut where it would otherwise hang.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        app->EndEvents();
    });
    guard.start(10000);
    app->ReadEvents();
    EXPECT_FALSE(timedOut);
}

#include "test_twquerymenu.moc"
