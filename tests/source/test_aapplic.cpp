// The GoldMine edition's application, connection manager and error manager
// over a real sample GoldMine installation.
#include "tests/source/goldminefixture.h"

#include "platform/sql/connection.h"
#include "platform/table/table.h"
#include "programs/readini.h"
#include "twcommon/twregistry.h"
#include "twqueryframework/twqerrormgr.h"

#include <QFile>

using twtest::GoldMineFixture;
using xb::Value;

namespace {

// Follows the contact sets from SPFILES into the list and on to a live connection, then checks the
// application's folder rules, its start-up moves in the registry and the texts the error manager
// builds. SetUp publishes oError, oMessage and oApp but not oConnection: the list is read while
// the manager is being made, so a test first shapes the files or oApp and then calls
// makeConnection. The list is an array counted from 1 with name and folder as its columns; the
// helper below copies it into a QList counted from 0, so rows[1] is array row 2. Message boxes end
// up as texts in boxes, answered with No unless a test changes that.
QList<std::pair<QString, QString>> listed(const MyConnectionMgr* m)
{
    QList<std::pair<QString, QString>> out;
    const xb::Array& a = *m->aDataSources();
    // An array without a second dimension has no folder column to read, so the folder is then
    // given as an empty text.
    for (int r = 1; r <= a.rows(); ++r)
        out.append({a.get(r, 1).toString(), a.isTwoDimensional() ? a.get(r, 2).toString() : QString()});
    return out;
}

QString onDisk(const QString& stored) { return xb::withTrailingSlash(xb::resolvePath(stored)); }

} // namespace

// For tests in which the listed value must differ from the path on disk, because the installation
// stores its folders with a drive letter.
class GoldMineWindowsPaths : public GoldMineFixture {
protected:
    GoldMineWindowsPaths() : GoldMineFixture(true) {}
};

TEST_F(GoldMineFixture, ContactSetsAreListedSortedAndTrimmedFromSpfiles)
{
    MyConnectionMgr* m = makeConnection();
    const auto rows = listed(m);
    // GoldMine keeps a row without a name for the folder of a named one:
    // that database is listed once, under its name.
    ASSERT_EQ(rows.size(), 2);
    // The order is part of the check: the small set's name comes before the full set's, and later
    // tests rely on index 1 being the full set.
    EXPECT_EQ(rows[0].first, gm.smallSetName);
    EXPECT_EQ(rows[1].first, gm.fullSetName);
    EXPECT_EQ(onDisk(rows[0].second), gm.smallSetDir);
    EXPECT_EQ(onDisk(rows[1].second), gm.fullSetDir);
    EXPECT_EQ(m->GetDataSourceDescription(Value(rows[1].second)), gm.fullSetName);
    EXPECT_EQ(xb::withTrailingSlash(m->m_cGoldMineCommon), gm.commonDir);
    EXPECT_TRUE(m->m_cErrorMessage.isEmpty());
    EXPECT_EQ(m->m_nHandle, 0) << "the common folder's connection is closed after listing";
    EXPECT_TRUE(boxes.texts.isEmpty());

    // A contact set connects by its folder.
    ASSERT_TRUE(m->SelectDataSource(Value(rows[0].second), Value(true)));
    EXPECT_GT(m->m_nHandle, 0);
    // Without a value the description is that of the set just connected, not of the first row or
    // of an empty text.
    EXPECT_EQ(m->GetDataSourceDescription(Value()), gm.smallSetName);
    // Names are looked up without regard to case, and the folder comes back in its listed
    // spelling. In the other direction, a value that is not in the list is returned unchanged.
    EXPECT_EQ(m->GetDataSourceFromName(Value(gm.fullSetName.toUpper())), rows[1].second);
    EXPECT_EQ(m->GetDataSourceDescription(Value("not listed")), "not listed");
}

TEST_F(GoldMineWindowsPaths, ContactSetsAreFoundThroughStoredWindowsPaths)
{
    MyConnectionMgr* m = makeConnection();
    const auto rows = listed(m);
    ASSERT_EQ(rows.size(), 2);
    // The list keeps the stored Windows spelling. Only the comparison with the disk resolves it.
    EXPECT_TRUE(rows[1].second.startsWith("C:\\")) << rows[1].second.toStdString();
    EXPECT_EQ(onDisk(rows[1].second), gm.fullSetDir);
    ASSERT_TRUE(m->SelectDataSource(Value(rows[1].second.toLower()), Value(true)))
        << "values match without regard to case";
    // The data source keeps the spelling the caller passed, here all lower case, although it
    // matched a row written differently.
    EXPECT_EQ(m->cDataSource(), rows[1].second.toLower());
}

TEST_F(GoldMineFixture, ADatabaseWithoutANameIsListedAndDescribedByItsFolder)
{
    // A nameless row of a folder no other row names, and the named folder
    // once more in another spelling.
    const QString own = dir.filePath("Nameless") + u'/';
    QDir().mkpath(own);
    {
        xb::TablePtr t = xb::Table::open(gm.commonDir + "SPFILES.DBF");
        const int dirName = t->fieldIndex(u"DIRNAME"), dirPath = t->fieldIndex(u"DIRPATH");
        // The second pair is the full set's folder in upper case with two trailing blanks. It must
        // count as the folder already listed under a name, so only the first pair can add a row.
        for (const auto& [name, path] : {std::pair{QString(), own}, {QString(), gm.fullSetDir.toUpper() + "  "}}) {
            const int r = t->appendBlank();
            t->setValue(r, dirName, Value(name));
            t->setValue(r, dirPath, Value(path));
        }
        // The file is closed before makeConnection, which reads the same table.
        t->close();
    }
    MyConnectionMgr* m = makeConnection();
    const auto rows = listed(m);
    // Two named sets and the nameless folder make 3; the respelled copy of the full set's folder
    // adds nothing.
    ASSERT_EQ(rows.size(), 3);
    // An empty name sorts ahead of the others, which puts the nameless folder first.
    EXPECT_EQ(rows[0].first, "");
    EXPECT_EQ(onDisk(rows[0].second), own);
    EXPECT_EQ(m->GetDataSourceDescription(Value(rows[0].second)), rows[0].second) << "never an empty name";
    // The upper-case folder still finds the named row, so the nameless duplicate does not hide the
    // name.
    EXPECT_EQ(m->GetDataSourceDescription(Value(gm.fullSetDir.toUpper())), gm.fullSetName);
}

TEST_F(GoldMineFixture, CommonFolderFallsBackWhenTheIniChainLeadsNowhere)
{
    // RealINI names a file that is not there: GoldDir is read from GM.INI
    // itself, which names a folder that does not exist; GMBase is tried next.
    WriteINI(Value(gm.programDir + "GM.INI"), Value("GoldMine"), Value("RealINI"), Value(dir.filePath("missing.ini")));
    // The folder lookup is static and needs no manager, so it is checked by itself before the list
    // that is built from it.
    EXPECT_EQ(xb::withTrailingSlash(MyConnectionMgr::commonFolderFor(gm.programDir)),
              xb::withTrailingSlash(gm.programDir + "GMBase"));
    MyConnectionMgr* m = makeConnection();
    EXPECT_EQ(listed(m).size(), 2);
}

TEST_F(GoldMineFixture, NoSpfilesAnywhereLeavesTheReason)
{
    QDir(dir.path()).mkpath("empty");
    // The target has to change before the manager is made, because the search for SPFILES runs
    // during its creation.
    myApp()->SetTargetAppDir(Value(dir.filePath("empty")), Value(true));
    MyConnectionMgr* m = makeConnection();
    const QString target = xb::withTrailingSlash(dir.filePath("empty"));
    // Both places that were searched are named, each built from the target folder with its closing
    // slash.
    EXPECT_EQ(m->m_cErrorMessage, "The GoldMine SPFILES table could not be located in " + target + " or " + target + "GMBase.");
    EXPECT_FALSE(m->lHaveDataSources());
}

// Takes the place of the person who would locate GoldMine: an empty next declines, any other value
// becomes the new target folder. The counter shows how often the question led here.
class LocatingApplication : public MyApplication {
public:
    QString next;
    int asked = 0;
    bool LocateTargetAppDir() override
    {
        ++asked;
        if (next.isEmpty())
            return false;
        SetTargetAppDir(Value(next));
        return true;
    }
};

TEST_F(GoldMineFixture, AnEmptySpfilesAsksToLocateGoldMine)
{
    // A copy of the program folder whose SPFILES is empty.
    const QString copy = dir.filePath("emptycopy/");
    QDir().mkpath(copy + "GMBase");
    {
        xb::TablePtr source = xb::Table::open(gm.commonDir + "SPFILES.DBF");
        // The same fields but no records, so the query succeeds and finds nothing. That is a
        // different case from a missing table, which leaves an error message instead.
        xb::TablePtr empty = xb::Table::create(copy + "GMBase/SPFILES.DBF", source->fields(), xb::TableFormat::DBase3);
        empty->close();
    }
    auto owned = std::make_unique<LocatingApplication>();
    LocatingApplication* app2 = owned.get();
    // This application does not come from SetUp, so it needs the program folder handed over before
    // it is used.
    xb::setProperty(app2, u"cAppDir", xb::getProperty(app.get(), u"cAppDir"));
    app2->SetTargetAppDir(Value(copy), Value(true));
    // The manager reaches the application through the public oApp, so the replacement must stand
    // there before makeConnection.
    TWSetPublic("oApp", Value(xb::ObjectRef(app2)));

    // Declined: no list, and the start shows no further message about it.
    boxes.answer = 7;
    MyConnectionMgr* m = makeConnection();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("cannot find the list of GoldMine databases")) << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(xb::withTrailingSlash(copy)));
    EXPECT_FALSE(m->lHaveDataSources());
    // Declining switches the manager's own error display off, which is what keeps the start from
    // reporting the missing list a second time.
    EXPECT_FALSE(xb::getProperty(m, u"lDisplayError").toBool());
    EXPECT_TRUE(m->GetDataSources()) << "an empty list is still a query that worked";

    // Accepted and located: the next pass lists the real installation.
    boxes.texts.clear();
    // 6 is Yes. The manager then calls LocateTargetAppDir, which moves the target to next, and the
    // list is read again within the same GetDataSources call.
    boxes.answer = 6;
    app2->next = gm.programDir;
    EXPECT_TRUE(m->GetDataSources());
    EXPECT_EQ(app2->asked, 1);
    EXPECT_EQ(listed(m).size(), 2);
    // The replacement is destroyed when this body ends, before TearDown releases the publics, so
    // oApp must point to the fixture's application again by then.
    TWSetPublic("oApp", Value(app));
}

TEST_F(GoldMineFixture, ListingWhileConnectedAsksTheCommonFolderNotTheContactSet)
{
    MyConnectionMgr* m = makeConnection();
    // The open handle now belongs to the full set's folder. A listing sent over it would look for
    // SPFILES in the wrong place, so two rows and no message show that the common folder was
    // asked.
    ASSERT_TRUE(m->SelectDataSource(Value(listed(m)[1].second), Value(true)));
    ASSERT_TRUE(m->GetDataSources());
    EXPECT_EQ(listed(m).size(), 2);
    EXPECT_TRUE(m->m_cErrorMessage.isEmpty()) << m->m_cErrorMessage.toStdString();
}

TEST_F(GoldMineFixture, AContactSetWhoseFolderIsGoneFailsWithTheConnectionMessage)
{
    MyConnectionMgr* m = makeConnection();
    // Row 1 is overwritten so that the missing folder has a name; the message must speak of
    // "Gone", not of the path.
    m->aDataSources()->setRow(1, {Value("Gone"), Value(dir.filePath("gone"))});
    EXPECT_FALSE(m->SelectDataSource(Value(dir.filePath("gone")), Value(true)));
    // A failed connect leaves neither a handle nor a chosen data source behind.
    EXPECT_EQ(m->m_nHandle, 0);
    EXPECT_TRUE(m->cDataSource().isEmpty());
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith("Tarnwell Query could not connect to the Gone database."))
        << boxes.texts[0].toStdString();
}

TEST_F(GoldMineWindowsPaths, AContactSetOnAnotherDriveIsTriedOnTheCommonFoldersDrive)
{
    MyConnectionMgr* m = makeConnection();
    const QString listedPath = listed(m)[1].second; // C:\...\DEMO\ .
    const QString onD = "D" + listedPath.mid(1);
    QDir(dir.path()).mkpath("d");
    // Drive D gets a real but empty root, so the first attempt finds no such folder and the retry
    // on the common folder's drive has to succeed.
    xb::setDriveRoot(u'D', dir.filePath("d"));
    m->aDataSources()->setRow(2, {Value("Moved"), Value(onD)});
    ASSERT_TRUE(m->SelectDataSource(Value(onD), Value(true)));
    EXPECT_GT(m->m_nHandle, 0);
    EXPECT_EQ(m->cDataSource(), onD) << "the value stays as listed";
    EXPECT_TRUE(boxes.texts.isEmpty());
    // The drive mapping is not a member of the fixture, so the test takes it back itself.
    xb::setDriveRoot(u'D', QString());
}

TEST_F(GoldMineFixture, ConnectStringsBraceAValueThatCouldAddAnAttribute)
{
    MyConnectionMgr* m = makeConnection();
    // The name holds both characters that matter in a connect string: ";" ends an attribute, and
    // "}" ends a braced value.
    const QString folder = dir.filePath("a;dbq=elsewhere}x");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString s = m->connectString(folder);
    // Braces keep the ";" inside the value, and a "}" within it is doubled: a;dbq=elsewhere}x ends
    // the string's dbq part as a;dbq=elsewhere}}x}.
    EXPECT_EQ(s, "driver=Microsoft dBase Driver (*.dbf);dbq={" + QString(folder).replace("}", "}}")
                     + "};trusted_connection=yes;");
    const auto pairs = xb::sql::parseConnectString(s);
    // Driver, dbq and trusted_connection make 3. A fourth pair would mean that the folder's own
    // "dbq=" had been read as an attribute; parsing also turns the doubled brace back into one.
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[1].second, folder);
    // A folder holding ";" connects to that folder and nothing else.
    m->aDataSources()->setRow(1, {Value("Odd"), Value(folder)});
    ASSERT_TRUE(m->SelectDataSource(Value(folder), Value(true)));
    // The folder was just made and is empty, so an empty table list shows that the connection went
    // there.
    EXPECT_EQ(xb::sql::connectionOf(m->m_nHandle)->tables(), QStringList());
}

// The handle carries three states: 0 is not tried yet, a negative value is a failed attempt that
// is remembered, and a positive value is an open connection. Reading it connects only from 0.
TEST_F(GoldMineFixture, TheCommonFolderConnectionIsTriedOnce)
{
    MyConnectionMgr* m = makeConnection();
    MyApplication* a = myApp();
    m->m_cGoldMineCommon = dir.filePath("no such folder");
    EXPECT_LT(a->nHandle(), 0);
    // The folder is valid again from here on, so the negative results that follow come from the
    // remembered failure and not from a new attempt.
    m->m_cGoldMineCommon = gm.commonDir;
    EXPECT_LT(a->nHandle(), 0) << "a failed attempt is not repeated";
    a->SetTargetAppDir(Value(gm.programDir), Value(true));
    EXPECT_LT(a->nHandle(), 0) << "also not after the target folder changed";

    // Setting 0 clears the remembered failure and lets the next read connect.
    a->setNHandle(0);
    const int h = a->nHandle();
    ASSERT_GT(h, 0);
    EXPECT_EQ(a->nHandle(), h);
    EXPECT_TRUE(xb::sql::connectionOf(h)->tables().contains("SPFILES", Qt::CaseInsensitive));
    a->SetTargetAppDir(Value(gm.programDir), Value(true));
    // A change of target closes an open handle and starts over, whereas a remembered failure
    // stayed as it was above.
    EXPECT_EQ(xb::sql::connectionOf(h), nullptr) << "closed when the target folder changes";
    EXPECT_GT(a->nHandle(), 0) << "and opened again on the next read";
}

TEST_F(GoldMineFixture, TargetAndCommonFoldersAreValidated)
{
    MyApplication* a = myApp();
    QDir(dir.path()).mkpath("users");
    twtest::writeFile(dir.filePath("users/users.dbt"), "x");
    // The two files are spelled in different case on purpose, as the check must find them either
    // way. Both are needed: the folder with users.dbt alone still passes as a common folder.
    twtest::writeFile(dir.filePath("users/USERS.MDX"), "x");
    QDir(dir.path()).mkpath("half");
    twtest::writeFile(dir.filePath("half/users.dbt"), "x");
    struct Case {
        QString folder;
        bool target, common;
    } cases[] = {
        // GoldMine's own folders never hold the program's tables.
        {gm.programDir, true, false},
        {"  " + gm.programDir + "  ", true, false},
        {gm.programDir + "System", false, false},
        {dir.filePath("users"), false, false},
        {dir.filePath("half"), false, true},
        {dir.filePath("not yet made"), false, true},
        {"", false, true},
    };
    // The two checks are not opposites. The System subfolder and the folder with both user files
    // fail each of them, while an empty text or a folder not yet made is refused as target but
    // accepted as common folder.
    for (const Case& c : cases) {
        EXPECT_EQ(a->ValidateTargetAppDir(c.folder), c.target) << c.folder.toStdString();
        EXPECT_EQ(a->ValidateCommonDir(c.folder), c.common) << c.folder.toStdString();
    }
}

TEST_F(GoldMineFixture, DefaultTargetFolderFromTheApplicationPaths)
{
    MyApplication* a = myApp();
    const QString key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    EXPECT_EQ(a->GetDefaultTargetAppDir(), "");
    // The stored text is a path list: "nowhere;x" yields the part before the semicolon, with the
    // closing slash added. The folder does not exist, yet it is still returned as the best answer
    // so far.
    xb::reg::writeString(xb::reg::HKEY_LOCAL_MACHINE, key + "GMW5.exe", "Path", dir.filePath("nowhere") + ";x");
    EXPECT_EQ(a->GetDefaultTargetAppDir(), dir.filePath("nowhere") + "/") << "kept when nothing proves better";
    xb::reg::writeString(xb::reg::HKEY_LOCAL_MACHINE, key + "GMW6.exe", "Path", gm.programDir + ";" + dir.path());
    EXPECT_EQ(a->GetDefaultTargetAppDir(), gm.programDir) << "GMW6 first, the part before ';'";
}

TEST_F(GoldMineFixture, OlderVersionSettingsMoveOnce)
{
    TWRegistry r;
    const QString old = MyApplication::oldRegistryKey();
    r.SetKey(Value(old + "Options"), Value("TargetApp"), Value("C:\\GM\\"));
    r.SetKey(Value(old + "Options"), Value("DateFormat"), Value("DMY"));
    r.SetKey(Value(old + "Data"), Value("DataSource"), Value("C:\\GM\\DEMO\\"));
    // This value lies directly under the old key and not in one of its subkeys, which decides
    // whether it moves.
    r.SetKey(Value(old), Value("TopLevel"), Value("stays behind"));
    {
        // A number is written through the lower-level calls, so that the move is also tried on a
        // value that is not text. It reads back as "42".
        xb::reg::Handle h;
        ASSERT_EQ(xb::reg::openKey(xb::reg::HKEY_CURRENT_USER, old + "Options", true, &h), 0);
        xb::reg::setValue(h, "Count", xb::reg::Value::dword(42));
        xb::reg::closeKey(h);
    }
    // The order matters: Init comes first, and the settings have moved once PostInit is done.
    ASSERT_TRUE(myApp()->Init(Value()));
    ASSERT_TRUE(myApp()->PostInit());
    const QString key = xb::getProperty(app.get(), u"cRegistryKey").toString();
    EXPECT_FALSE(key.contains(QChar(0x00AE)));
    EXPECT_EQ(r.GetKey(Value(key + "Options"), Value("DateFormat")), "DMY");
    EXPECT_EQ(r.GetKey(Value(key + "Options\\"), Value("Count")), "42");
    EXPECT_EQ(r.GetKey(Value(key + "Data"), Value("DataSource")), "C:\\GM\\DEMO\\");
    // The old Options key is gone after the move, so nothing in it is left to overwrite later
    // changes on another start.
    EXPECT_FALSE(r.IsKey(Value(old + "Options")));
    EXPECT_FALSE(r.IsKeyValue(Value(key), Value("TopLevel")));
}

TEST_F(GoldMineFixture, FirstRunOfANewVersionDropsTheSavedDictionary)
{
    // Only the file's presence counts here, so one character is enough content.
    const QString copy = dir.filePath("data/gmmeta.DBF");
    ASSERT_TRUE(twtest::writeFile(copy, "x"));
    ASSERT_TRUE(myApp()->Init(Value()));
    TWRegistry r;
    const QString key = xb::getProperty(app.get(), u"cRegistryKey").toString();
    // This is the running version, the same one the error dialog shows. PostInit therefore sees no
    // change and keeps the file.
    r.SetKey(Value(key), Value("Version"), Value("2.40.2285"));
    r.SetKey(Value(key + "Options\\"), Value("SaveMetaData"), Value("Yes"));
    ASSERT_TRUE(myApp()->PostInit());
    EXPECT_TRUE(myApp()->m_lPersistMetaData);
    EXPECT_TRUE(QFile::exists(copy)) << "same version: kept";
    // A stored version that differs from the running one makes the next PostInit delete the saved
    // dictionary, even though saving it is switched on.
    r.SetKey(Value(key), Value("Version"), Value("2.30"));
    ASSERT_TRUE(myApp()->PostInit());
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(GoldMineFixture, ErrorListingNamesTheFoldersAndTheCommonFolder)
{
    auto* e = qobject_cast<MyErrorMgr*>(error.get());
    ASSERT_NE(e, nullptr);
    const QString before = e->GetMemVars();
    // The listing must also work before a connection manager exists; its lines are then left out.
    EXPECT_FALSE(before.contains("oConnection."));
    EXPECT_TRUE(before.contains("oApp.cTargetAppDir " + gm.programDir + "\r\n")) << before.toStdString();
    EXPECT_TRUE(before.contains("oApp.cDataDir " + xb::withTrailingSlash(dir.filePath("data")) + "\r\n"));
    makeConnection();
    const QString after = e->GetMemVars();
    // No set has been selected, so the line holds the name, a blank and nothing more.
    EXPECT_TRUE(after.contains("oConnection.cDataSource \r\n")) << after.toStdString();
    // The listing ends in \r alone, while the lines inside it end in \r\n.
    EXPECT_TRUE(after.endsWith("oConnection.cGoldMineCommon " + xb::getProperty(connection.get(), u"cGoldMineCommon").toString()
                               + "\r"))
        << after.toStdString();
}

TEST_F(GoldMineFixture, ErrorDialogCarriesVersionAndContactDetails)
{
    ASSERT_TRUE(myApp()->Init(Value()));
    TWRegistry r;
    const QString key = xb::getProperty(app.get(), u"cRegistrationKey").toString();
    xb::ObjectRef dialog = xb::createObject("TWErrorMessageDialogEmail", "twerrormgr");
    ASSERT_TRUE(dialog);
    auto* e = qobject_cast<TWQErrorMgr*>(error.get());
    e->SetDialogProperties(Value(dialog));
    // No registration values are stored yet, so the message is the version line with no empty
    // Company or Contact lines after it.
    EXPECT_EQ(xb::getProperty(dialog.get(), u"cMessage").toString(), "Version: 2.40.2285");
    EXPECT_EQ(xb::getProperty(dialog.get(), u"cRecipient").toString(),
              xb::getProperty(app.get(), u"cSupportEmail").toString());
    r.SetKey(Value(key), Value("Company"), Value("Acme"));
    r.SetKey(Value(key), Value("Contact"), Value("Ann"));
    r.SetKey(Value(key), Value("Phone"), Value("555"));
    e->SetDialogProperties(Value(dialog));
    // Lines that have a value are joined by \r\n with none after the last. The phone number is
    // left out of the text and goes to a property of its own.
    EXPECT_EQ(xb::getProperty(dialog.get(), u"cMessage").toString(), "Version: 2.40.2285\r\nCompany: Acme\r\nContact: Ann");
    EXPECT_EQ(xb::getProperty(dialog.get(), u"cPhone").toString(), "555");
    QObject* label = dialog->findChild<QObject*>("lblMessage1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(xb::getProperty(label, u"Caption").toString(), "An unexpected error has occurred.");
    xb::callMethod(dialog.get(), u"Release");
}
