/*
 * Opens the real About window against small substitute application objects and checks what it
 * lists, opens, copies and remembers. The fixture publishes those objects under the global names
 * the window looks up, and a test that needs other values changes them before it calls open(). The
 * tests then read the list through rows() or send real clicks and keys. Effects outside the window
 * land in the recording objects, the clipboard or a settings store in a temporary folder.
 */
#include "twqueryframework/twqabout.h"

#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twformfile.h"
#include "twcommon/twhyperlink.h"
#include "twcommon/twlistview.h"
#include "twcommon/twregistry.h"

#include "platform/os/registry.h"

#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/openedfiles.h"

using xb::Value;

namespace {

// The data source the window describes. The property supplies the words in parentheses and the
// method the value, so "contact SET" and "Sample contacts" give the row "Current data source
// (Contact Set)|Sample contacts", with the capitals evened out.
class Connection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cDataSourceDescription MEMBER m_cDataSourceDescription)
public:
    Q_INVOKABLE QString GetDataSourceDescription() { return source; }
    QString m_cDataSourceDescription = QStringLiteral("contact SET");
    QString source;
};

using Utility = twtest::OpenedFiles;

// Records message texts instead of showing them. Message() returns at once, so a click that leads
// to a message does not wait for an answer.
class Messages : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE int Message(const QString& text)
    {
        shown << text;
        return 1;
    }
    QStringList shown;
};

// The public variables hold plain pointers to this fixture's members, so they must be released
// before the members are destroyed. GoogleTest builds a new fixture for each test, so property
// changes and stored settings do not carry over from one test to the next.
class About : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both store files lie in the temporary folder, which keeps the tests away from the user's
        // own settings.
        xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg"));
        app.setProperty("cAppName", QStringLiteral("Tarnwell Query"));
        app.setProperty("cShortAppName", QStringLiteral("TQ"));
        app.setProperty("cRegistryKey", QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query\\"));
        app.setProperty("cAppDir", QStringLiteral("/opt/tq/"));
        app.setProperty("cDataDir", QStringLiteral("/srv/tq/data/"));
        app.setProperty("cTargetAppName", QStringLiteral("GoldMine\u00AE"));
        app.setProperty("cTargetAppDir", QStringLiteral("/srv/gm/"));
        app.setProperty("cVersion", QStringLiteral("6.1"));
        app.setProperty("cCopyright", QStringLiteral("Copyright Tarnwell Systems Group Inc."));
        app.setProperty("cSupportEmail", QStringLiteral("support@example.com"));
        app.setProperty("cURL", QStringLiteral("https://example.com/"));
        user.setProperty("cUserName", QStringLiteral("DEMO"));
        connection.source = QStringLiteral("Sample contacts");
        TWSetPublic(QStringLiteral("oApp"), Value(static_cast<QObject*>(&app)));
        TWSetPublic(QStringLiteral("oUser"), Value(static_cast<QObject*>(&user)));
        TWSetPublic(QStringLiteral("oConnection"), Value(static_cast<QObject*>(&connection)));
        TWSetPublic(QStringLiteral("oUtility"), Value(static_cast<QObject*>(&utility)));
        TWSetPublic(QStringLiteral("oMessage"), Value(static_cast<QObject*>(&messages)));
        TWSetPublic(QStringLiteral("oRegistry"), Value(static_cast<QObject*>(&registry)));
    }
    void TearDown() override
    {
        // The window goes first, while the objects it uses are still published. After a test that
        // closed the window the pointer is null and the delete does nothing.
        delete box.data();
        for (const char* n : {"oApp", "oUser", "oConnection", "oUtility", "oMessage", "oRegistry"})
            TWReleasePublic(QString::fromLatin1(n));
    }
    // Shows a new window and waits until it is exposed, so that clicks and item rectangles are
    // usable. An earlier window must be closed or deleted first: box is overwritten here, and
    // TearDown deletes only the window it points to.
    TWQAbout* open()
    {
        // Through the form file the Help menu's About bar runs.
        EXPECT_TRUE(TWFormFileExists(QStringLiteral("About")));
        box = TWCreateForm<TWQAbout>();
        box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.data()));
        return box.data();
    }
    // Each row as "description|value", in list order, for example "User name|DEMO".
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < box->oList->topLevelItemCount(); ++i)
            out << box->oList->topLevelItem(i)->text(0) + u'|' + box->oList->topLevelItem(i)->text(1);
        return out;
    }
    QTemporaryDir dir;
    QObject app, user;
    Connection connection;
    Utility utility;
    Messages messages;
    TWRegistry registry;
    // Becomes null when the window is destroyed, which is how the tests see that it has closed.
    QPointer<TWQAbout> box;
};

} // namespace

TEST_F(About, ListsTheUserTheFoldersAndTheDataSource)
{
    open();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Tarnwell Query"));
    // The target name is set with a registered sign. The location row drops it, while the logo
    // label checked below keeps it.
    EXPECT_EQ(rows(), QStringList({"User name|DEMO", "TQ program folder|/opt/tq/", "TQ data files|/srv/tq/data/",
                                   "GoldMine location|/srv/gm/", "Current data source (Contact Set)|Sample contacts"}));
    EXPECT_EQ(box->oLogo->lblProduct->text(), QStringLiteral("for GoldMine\u00AE"));
    EXPECT_EQ(box->oLogo->lblVersion->text(), QStringLiteral("Version 6.1"));
    EXPECT_EQ(box->lblEmailAddress->text(), QStringLiteral("support@example.com"));
    EXPECT_EQ(box->lblWebSite->m_cURL, QStringLiteral("https://example.com/"));

    // Without a GoldMine folder there is no location row.
    delete box.data();
    app.setProperty("cTargetAppDir", QString());
    open();
    EXPECT_EQ(rows().size(), 4);
    EXPECT_FALSE(rows().join(u';').contains(QStringLiteral("location")));
}

TEST_F(About, ShowsNamesThatBeginWithAnEqualsSignAsText)
{
    // Values come from users, folders and data sources: none is evaluated.
    user.setProperty("cUserName", QStringLiteral("=2+2"));
    app.setProperty("cDataDir", QStringLiteral("=oApp.cAppDir"));
    connection.source = QStringLiteral("=FILE('x')");
    app.setProperty("cTargetAppName", QStringLiteral("=1+1"));
    open();
    const QStringList r = rows();
    // Evaluated, "=2+2" would read 4 and the data folder's "=oApp.cAppDir" would read /opt/tq/.
    // The row captions and the logo are checked too, since the target name is part of both.
    EXPECT_EQ(r[0], QStringLiteral("User name|=2+2"));
    EXPECT_EQ(r[2], QStringLiteral("TQ data files|=oApp.cAppDir"));
    EXPECT_EQ(r[3], QStringLiteral("=1+1 location|/srv/gm/"));
    EXPECT_EQ(r[4], QStringLiteral("Current data source (Contact Set)|=FILE('x')"));
    EXPECT_EQ(box->oLogo->lblProduct->text(), QStringLiteral("for =1+1"));
}

// The limits are inclusive: a description of 100 characters and a value of 255 are listed, one
// more of either is refused, and so is an empty description or value.
TEST_F(About, AddSettingToListKeepsToItsLimitsAndUpdatesARowByItsDescription)
{
    open();
    struct Case {
        QString description;
        QString value;
        bool listed;
    } cases[] = {
        {QString(100, u'd'), QStringLiteral("v"), true},
        {QString(101, u'e'), QStringLiteral("v"), false},
        {QStringLiteral("Long value"), QString(255, u'v'), true},
        {QStringLiteral("Too long value"), QString(256, u'v'), false},
        {QStringLiteral("Empty value"), QString(), false},
        {QString(), QStringLiteral("v"), false},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, because accepted rows stay in the list. A failure prints the
        // description's length, which identifies the case.
        const int before = box->oList->topLevelItemCount();
        box->AddSettingToList(Value(c.description), Value(c.value));
        EXPECT_EQ(box->oList->topLevelItemCount(), before + (c.listed ? 1 : 0)) << c.description.size();
    }
    // A description that begins a listed one updates that row.
    box->AddSettingToList(Value(QStringLiteral("user")), Value(QStringLiteral("MASTER")));
    // "user" matches "User name" whatever the case, and the row keeps its full caption; only the
    // value changes.
    EXPECT_EQ(rows()[0], QStringLiteral("User name|MASTER"));
    box->AddSettingToList(Value(QStringLiteral("Count")), Value(12));
    EXPECT_EQ(rows().last(), QStringLiteral("Count|12"));
}

TEST_F(About, ClickingAFolderRowOpensItAndTheUserRowDoesNothing)
{
    open();
    // Row 0 is the user and row 2 the data folder. One check after both clicks is enough, as
    // anything opened by the first would appear in the list as well.
    for (int row : {0, 2}) {
        QTreeWidgetItem* it = box->oList->topLevelItem(row);
        // Item rectangles are in viewport coordinates, so the click has to go to the viewport and
        // not to the list itself.
        QTest::mouseClick(box->oList->viewport(), Qt::LeftButton, {}, box->oList->visualItemRect(it).center());
    }
    EXPECT_EQ(utility.opened, QStringList({"/srv/tq/data/"}));
    EXPECT_EQ(box->oList->topLevelItem(2)->foreground(1).color(), QColor(0, 0, 255));
}

// A lone carriage return ends every line, the last included, with no line feed.
TEST_F(About, CopySettingsPutsOneLinePerRowEndedByACarriageReturn)
{
    open();
    QTest::mouseClick(box->cmdCopy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("User name = DEMO\rTQ program folder = /opt/tq/\rTQ data files = /srv/tq/data/\r"
                             "GoldMine location = /srv/gm/\rCurrent data source (Contact Set) = Sample contacts\r"));
    EXPECT_EQ(messages.shown, QStringList({"The settings have been copied to the clipboard."}));
}

TEST_F(About, EscapeClosesLikeOkAndTheColumnWidthIsKept)
{
    open();
    box->oList->header()->resizeSection(0, 137);
    QTest::keyClick(box->oList, Qt::Key_Escape);
    // A deleteLater() request waits for the event loop, which does not run here by itself.
    // Delivering the pending deletions now lets the null check see the result.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
    open();
    // The width set in the first window has to reappear in a newly created one.
    EXPECT_EQ(box->oList->header()->sectionSize(0), 137);
    // The key goes to the copy button, yet the window must close as if OK had been pressed.
    QTest::keyClick(box->cmdCopy, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()) << "Enter presses OK";
}

TEST_F(About, ShowsWholeAtTheNormalAndTheLargerFont)
{
    twtest::atNormalAndLargerFont([this](const char* scale) {
        open();
        twtest::expectButtonsWhole(box.data(), {box->cmdOK, box->cmdCopy});
        EXPECT_FALSE(box->lblEmailAddress->accessibleName().isEmpty());
        EXPECT_TRUE(twtest::saveWindowPng(box.data(), QStringLiteral("about-png"), QStringLiteral("about"), scale));
        // The next pass opens its own window, so this one must be gone before box is overwritten.
        delete box.data();
    });
}

#include "test_twqabout.moc"
