// The catalogue of saved reports: groups, report lists, who sees which
// report, unique names, new, copied, renamed and removed reports, group
// renames, and the wizards table.

#include "tests/twreports/reportfixture.h"

#include "tests/support/filesizelimit.h"

#include <QFileInfo>

#include "twcommon/twbase.h"
#include "twcommon/twlocalize.h"

using twtest::Columns;
using xb::Value;

namespace {

// The helpers read through the engine member, so after asUser has replaced it they show the new
// user's view without further change.
class Catalogue : public twtest::ReportFixture {
protected:
    QStringList groups()
    {
        // The array starts with one element and is filled by the engine. Indexes count from 1, and
        // reading stops at the returned count, so with a result of 0 the leftover element is never
        // taken for a group.
        const xb::ArrayPtr a = xb::Array::make(1);
        const int n = engine->GetGroups(a);
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << a->at(i).toString().trimmed();
        return out;
    }
    // A null group, the default, lists the reports of all groups. The report table is loaded again
    // on each call, so records added or changed since the last call are seen.
    QStringList reports(const Value& group = Value())
    {
        engine->LoadReportTable();
        const xb::ArrayPtr a = xb::Array::make(1);
        const int n = engine->GetReports(a, group);
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << a->at(i).toString();
        return out;
    }
    // Reopens the table as another user sees it.
    void asUser(const QString& user)
    {
        // The old engine is let go before the session's tables are closed, and the new one is made
        // after that, so nothing loaded for the previous user carries over. The user name is set
        // before any list is read, because the lists depend on it.
        release(engine);
        xb::currentSession().closeAll();
        engine = makeEngine();
        engine->m_cUserName = user;
    }
};

TEST_F(Catalogue, GroupsAndReportListsFollowTheGroupPaths)
{
    addRecord("Monthly 1", {{"REP_GROUP", Value("Sales\\Monthly")}});
    addRecord("Weekly 1", {{"REP_GROUP", Value("Sales\\Weekly")}});
    addRecord("Top", {{"REP_GROUP", Value("Sales")}});
    addRecord("Men", {{"REP_GROUP", Value("Salesmen")}});
    // Sales is listed because the report Top lies directly in it, and each deeper path is an entry
    // of its own. Salesmen merely shares the first letters and is not taken for a part of Sales.
    EXPECT_EQ(groups(), (QStringList{"Sales", "Sales\\Monthly", "Sales\\Weekly", "Salesmen"}));
    // Asking for Sales gives neither the reports of Sales\Monthly nor those of Salesmen, so the
    // whole path is compared. The next line shows that letter case and trailing spaces do not
    // count.
    EXPECT_EQ(reports(Value("Sales")), QStringList{"Top"});
    EXPECT_EQ(reports(Value("sales ")), QStringList{"Top"});
    EXPECT_EQ(reports(), (QStringList{"Men", "Monthly 1", "Top", "Weekly 1"}));
    const xb::ArrayPtr none = xb::Array::make(1);
    EXPECT_EQ(engine->GetReports(none, Value("Nobody")), 0);
    // A group without reports returns 0 and leaves the caller's array at its one element.
    EXPECT_EQ(none->count(), 1);
}

TEST_F(Catalogue, PrivateReportsAreSeenOnlyByTheirOwnerButTheirNamesAreTaken)
{
    // Records added without a REP_GROUP fall into the group Sales, which is why bob's expected
    // groups hold just that name although he sees two reports.
    addRecord("Everybody's");
    addRecord("Ann's", {{"USER", Value("ANN")}, {"REP_GROUP", Value("Private")}});
    addRecord("Ann's public", {{"USER", Value("ANN")}, {"PUBLIC", Value(true)}});
    addRecord("Quoted", {{"USER", Value("O'Hara\"")}, {"REP_GROUP", Value("Quoted")}});
    // A private report is listed for its owner alone, matched without regard to case: the stored
    // ANN is the user ann. The last two names would make a filter joined together as plain text
    // true for every record, so their short lists show that the name is compared as a value.
    const struct {
        const char* user;
        QStringList seen;
        QStringList groups;
    } cases[] = {
        {"bob", {"Ann's public", "Everybody's"}, {"Sales"}},
        {"ann", {"Ann's", "Ann's public", "Everybody's"}, {"Private", "Sales"}},
        // Quotes and apostrophes in a user name are only part of the name.
        {"o'hara\"", {"Ann's public", "Everybody's", "Quoted"}, {"Quoted", "Sales"}},
        {"x\" OR .T. OR \"", {"Ann's public", "Everybody's"}, {"Sales"}},
        {"x' OR .T. OR '", {"Ann's public", "Everybody's"}, {"Sales"}},
    };
    for (const auto& c : cases) {
        asUser(QString::fromLatin1(c.user));
        EXPECT_EQ(reports(), c.seen) << c.user;
        EXPECT_EQ(groups(), c.groups) << c.user;
    }
    asUser(QStringLiteral("bob"));
    // Bob cannot load Ann's private report and is told that it cannot be found. The name still
    // counts as taken for him in any letter case, since report names are unique across all users
    // and not just among the visible ones.
    EXPECT_FALSE(engine->LoadReport(QStringLiteral("Ann's")));
    EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("The report Ann's cannot be found."));
    EXPECT_FALSE(engine->CheckUniqueReportName(QStringLiteral("ann'S")));
    EXPECT_TRUE(engine->CheckUniqueReportName(QStringLiteral("Free name")));
    EXPECT_FALSE(engine->NewReport(QStringLiteral("ANN'S")));

    // A supervisor's rule: everything.
    asUser(QStringLiteral("bob"));
    // The filter is set on a new engine before reports() loads the table. All four records then
    // show, the private ones of ANN and O'Hara" included.
    engine->m_cReportFilter = QStringLiteral("*");
    EXPECT_EQ(reports().size(), 4);
}

TEST_F(Catalogue, RenamingAGroupLeavesGroupsThatOnlyBeginWithItsName)
{
    // Added without a group, this record lies in Sales and is the one that the rename has to
    // reach.
    addRecord("One");
    addRecord("Two", {{"REP_GROUP", Value("Salesman")}});
    addRecord("Three", {{"REP_GROUP", Value("sales")}});
    ASSERT_TRUE(engine->OpenReportsTable());
    EXPECT_TRUE(engine->RenameGroup(QStringLiteral("Sales"), QStringLiteral("Revenue")));
    EXPECT_EQ(stored("One", "REP_GROUP").toString().trimmed(), QStringLiteral("Revenue"));
    EXPECT_EQ(stored("Two", "REP_GROUP").toString().trimmed(), QStringLiteral("Salesman"));
    // Renaming compares the group name with its letter case, so "sales" stays as it is. This is
    // stricter than GetReports, which finds the reports of Sales when asked for "sales ".
    EXPECT_EQ(stored("Three", "REP_GROUP").toString().trimmed(), QStringLiteral("sales"));
    // Revenue exists by now, so the refusal can come only from the slash in the new name.
    EXPECT_FALSE(engine->RenameGroup(QStringLiteral("Revenue"), QStringLiteral("Rev/enue")));
    EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("A group name cannot contain a slash (/)."));
}

TEST_F(Catalogue, RenamingChecksTheNewName)
{
    addRecord("Old");
    addRecord("Taken");
    ASSERT_TRUE(engine->LoadReportTable());
    // The order matters, because each accepted name becomes the report's name for the next case:
    // Old becomes OLD, then Renamed. OLD must pass although a record of that name is found when
    // case is ignored, since that record is the report being renamed.
    const struct {
        QString name;
        bool ok;
        const char* message;
    } cases[] = {
        {QStringLiteral("taken"), false, "A report with this name already exists."},
        {QString(61, u'x'), false, "The report name is too long."},
        {QString(255, u'x'), false, "The report name is too long."},
        {QStringLiteral("a/b"), false, "A report name cannot contain any of these characters: / \\ : * ? \" < > | !"},
        {QStringLiteral("..\\up"), false, "A report name cannot contain any of these characters: / \\ : * ? \" < > | !"},
        {QStringLiteral("say \"hi\""), false, "A report name cannot contain any of these characters: / \\ : * ? \" < > | !"},
        {QStringLiteral("OLD"), true, ""}, // only the letter case changes
        {QStringLiteral("Renamed"), true, ""},
    };
    QString current = QStringLiteral("Old");
    for (const auto& c : cases) {
        // Clearing the message first means that a success is checked against an empty text and not
        // against what an earlier refusal left behind.
        engine->m_cErrorMessage.clear();
        EXPECT_EQ(engine->RenameReport(current, c.name), c.ok) << c.name.toStdString();
        EXPECT_EQ(engine->m_cErrorMessage, QString::fromLatin1(c.message)) << c.name.toStdString();
        if (c.ok) {
            // stored gives null for a name without a record, so a text value proves that the
            // record is now found under the new name.
            EXPECT_TRUE(stored(c.name, "REPORTNAME").isText());
            EXPECT_EQ(engine->m_cReportName, c.name);
            current = c.name;
        }
    }
    // Two reports are left, so the renames changed the record in place and the refused ones added
    // nothing.
    EXPECT_EQ(reports(), (QStringList{"Renamed", "Taken"}));
}

TEST_F(Catalogue, NewCopiedAndRemovedReports)
{
    // The report belongs to ANN but is public, so BOB can copy it.
    addRecord("Original", {{"USER", Value("ANN")},
                           {"PUBLIC", Value(true)},
                           {"AFTERRUN", Value("RETURN .T.", xb::Type::Memo)},
                           {"COMMENTS", Value("old", xb::Type::Memo)}});
    engine->m_cUserName = QStringLiteral("BOB");
    ASSERT_TRUE(engine->LoadReportTable());
    // The copy takes its owner, group and comments from the engine and the rest from the source
    // record. So USER is BOB, REP_GROUP is Mine and COMMENTS is the new text, while AFTERRUN and
    // PUBLIC are those of Original.
    engine->m_cGroupName = QStringLiteral("Mine");
    engine->m_cComments = QStringLiteral("my copy");
    ASSERT_TRUE(engine->CopyReport(QStringLiteral("Original"), QStringLiteral("Copy")));
    EXPECT_EQ(stored("Copy", "USER").toString().trimmed(), QStringLiteral("BOB"));
    EXPECT_EQ(stored("Copy", "REP_GROUP").toString().trimmed(), QStringLiteral("Mine"));
    EXPECT_EQ(stored("Copy", "COMMENTS").toString(), QStringLiteral("my copy"));
    EXPECT_EQ(stored("Copy", "AFTERRUN").toString(), QStringLiteral("RETURN .T."));
    EXPECT_TRUE(stored("Copy", "PUBLIC").toBool());
    EXPECT_EQ(engine->m_cReportName, QStringLiteral("Copy"));
    EXPECT_FALSE(engine->CopyReport(QStringLiteral("Nowhere"), QStringLiteral("Copy 2")));

    // A new report takes the engine's settings.
    engine->m_cReportClass = QStringLiteral("RecordingReport");
    engine->m_cReportLibrary = QStringLiteral("TWTest");
    engine->m_cDataEngineClass = QStringLiteral("RecordingDataEngine");
    engine->m_cDataEngineLibrary = QStringLiteral("TWTest");
    engine->m_cRepType = QStringLiteral("Q");
    engine->m_cUser = QStringLiteral("BOB");
    engine->m_cGroupName = QStringLiteral("Fresh");
    ASSERT_TRUE(engine->NewReport(QStringLiteral("Brand new"))) << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(stored("Brand new", "REP_GROUP").toString().trimmed(), QStringLiteral("Fresh"));
    EXPECT_EQ(stored("Brand new", "USER").toString().trimmed(), QStringLiteral("BOB"));
    EXPECT_TRUE(engine->m_oReport.isObject());

    // RemoveReport takes no name and works on the current report, which NewReport has just made
    // "Brand new". The second call must fail and not fall on another record, so Copy and Original
    // both remain.
    ASSERT_TRUE(engine->RemoveReport());
    EXPECT_EQ(stored("Brand new", "REPORTNAME"), Value::null());
    EXPECT_FALSE(engine->RemoveReport()); // gone from the collection
    EXPECT_EQ(reports(), (QStringList{"Copy", "Original"}));
}

TEST_F(Catalogue, ASaveThatCannotBeMadeSaysWhyAndANewReportItFailsLeavesNoRecord)
{
    // The 70000-character comment makes the memo file much larger than the table. The size limit
    // used below depends on that difference.
    addRecord("Stored", {{"COMMENTS", Value(QString(70000, u'x'), xb::Type::Memo)}});
    ASSERT_TRUE(engine->LoadReportTable());

    // A name with no record yet: nothing is saved, and the message says so.
    engine->m_cErrorMessage.clear();
    EXPECT_FALSE(engine->SaveReportProperties(true, Value("Not there yet")));
    EXPECT_TRUE(engine->m_cErrorMessage.contains("Not there yet")) << engine->m_cErrorMessage.toStdString();

    // A full disk as the new report's settings reach the memo file: the new
    // report fails with the save's message and its name stays free.
    engine->m_cReportClass = QStringLiteral("RecordingReport");
    engine->m_cReportLibrary = QStringLiteral("TWTest");
    engine->m_cDataEngineClass = QStringLiteral("RecordingDataEngine");
    engine->m_cDataEngineLibrary = QStringLiteral("TWTest");
    engine->m_cRepType = QStringLiteral("Q");
    engine->m_cGroupName = QStringLiteral("Fresh");
    // The comment must not be empty, so that saving the new report has a memo to write and runs
    // into the limit.
    engine->m_cComments = QStringLiteral("written to the memo file");
    engine->m_cErrorMessage.clear();
    {
        const qint64 table = QFileInfo(reportsTable).size();
        // This checks the premise of the next step: if the memo file were not already past the
        // limit, the new memos could fit and the save would not fail.
        ASSERT_GT(QFileInfo(dir.filePath("data/Reports.fpt")).size(), table + 8192);
        // The limit applies to each file by itself. The table may still grow by 8192 bytes, enough
        // for the new record, while the memo file is already beyond the limit and cannot be
        // extended. The block keeps the limit away from the later NewReport, which has to succeed.
        twtest::FileSizeLimit full(rlim_t(table + 8192)); // room for the record, none for its memos
        EXPECT_FALSE(engine->NewReport(QStringLiteral("Brand new")));
    }
    EXPECT_FALSE(engine->m_cErrorMessage.isEmpty());
    EXPECT_EQ(stored("Brand new", "REPORTNAME"), Value::null());
    engine->m_cErrorMessage.clear();
    // Using the same name again shows that the failed attempt left nothing that counts as taken.
    // The message was cleared just before, so any text printed here belongs to this call.
    ASSERT_TRUE(engine->NewReport(QStringLiteral("Brand new"))) << engine->m_cErrorMessage.toStdString();
    EXPECT_EQ(stored("Brand new", "COMMENTS").toString(), QStringLiteral("written to the memo file"));
    EXPECT_EQ(reports(), (QStringList{"Brand new", "Stored"}));
}

TEST_F(Catalogue, WizardsTableRowsByKind)
{
    // Captions and descriptions come from the shipped resource texts.
    buildResourceTable(twtest::sourceDir() + QStringLiteral("/data/resources.tsv"), dir.filePath("TQResource.dbf"));
    const xb::ObjectRef localizer = xb::createObject(QStringLiteral("TWLocalize"));
    xb::setProperty(localizer.get(), u"cResourceTable", Value(dir.filePath("TQResource.dbf")));
    TWSetPublic(QStringLiteral("oLocalizer"), Value(localizer));
    // The destructor empties the public oLocalizer however the test ends, also when an ASSERT
    // returns early. Otherwise the localizer would stay set for the tests that run after this one
    // in the same process.
    struct Reset {
        ~Reset() { TWSetPublic(QStringLiteral("oLocalizer"), Value()); }
    } reset;
    // GetWizardsArray reshapes the one-element array into a row for each wizard and nine columns.
    // The first three columns hold the caption, the type and the description.
    const xb::ArrayPtr rows = xb::Array::make(1);
    ASSERT_EQ(engine->GetWizardsArray(rows, QStringLiteral("NEWWIZ")), 3);
    EXPECT_EQ(rows->cols(), 9);
    EXPECT_EQ(rows->at(1, 1), Value("Quick Report"));
    EXPECT_EQ(rows->at(1, 2), Value("Q"));
    EXPECT_TRUE(rows->at(1, 3).toString().startsWith(u"A columnar report"));
    EXPECT_EQ(rows->at(1, 4), Value("TWRWIZARDQUICK"));
    EXPECT_EQ(rows->at(1, 5), Value("TWREPORTS"));
    // The array of the previous call is passed again, and its three rows are replaced, not added
    // to: row 1 is now the first help entry.
    ASSERT_GT(engine->GetWizardsArray(rows, QStringLiteral("HELP")), 20);
    EXPECT_EQ(rows->at(1, 1), Value("COPY REPORT"));

    // A kind without rows leaves the caller's array alone.
    const xb::ArrayPtr untouched = xb::Array::make(2);
    untouched->set(1, Value("kept"));
    EXPECT_EQ(engine->GetWizardsArray(untouched, QStringLiteral("NOSUCH")), 0);
    EXPECT_EQ(untouched->at(1), Value("kept"));
    EXPECT_EQ(untouched->count(), 2);
}

TEST_F(Catalogue, WizardRowsWhoseFilterIsFalseAreNotOffered)
{
    {
        // The table is opened exclusively for the edit, and the inner block drops the handle
        // before the engine reads the same file.
        const xb::TablePtr t = xb::Table::open(wizardsTable, xb::OpenMode::Exclusive);
        for (int r = 1; r <= t->recordCount(); ++r) {
            // The type is trimmed because character fields are padded with spaces to their full
            // width.
            const QString type = t->value(r, u"TYPE").toString().trimmed();
            if (type == u"7")
                t->setValue(r, t->fieldIndex(u"FILTER"), Value("1 = 2", xb::Type::Memo));
            // This text cannot be evaluated at all. Such a row is left out just like type 7, whose
            // filter is plainly false, while type 1 stays because 2 > 1 is true.
            if (type == u"8")
                t->setValue(r, t->fieldIndex(u"FILTER"), Value("no such function()", xb::Type::Memo));
            if (type == u"1")
                t->setValue(r, t->fieldIndex(u"FILTER"), Value("2 > 1", xb::Type::Memo));
        }
    }
    const xb::ArrayPtr rows = xb::Array::make(1);
    const int n = engine->GetWizardsArray(rows, QStringLiteral("OUTPUT"));
    QStringList types;
    for (int i = 1; i <= n; ++i)
        types << rows->at(i, 2).toString();
    EXPECT_TRUE(types.contains(u"1"));
    EXPECT_FALSE(types.contains(u"7"));
    EXPECT_FALSE(types.contains(u"8"));
    EXPECT_EQ(types.first(), QStringLiteral("1")); // by order
}

TEST_F(Catalogue, AMissingWizardsTableIsReported)
{
    // The path is changed after the fixture has made the engine and still takes effect, so the
    // table's name is read when GetWizardsArray runs. The directory does not exist, so the open
    // must fail, giving a count of 0 and a message.
    engine->m_cWizardsTable = dir.filePath("nowhere/TWRWizard.dbf");
    const xb::ArrayPtr rows = xb::Array::make(1);
    EXPECT_EQ(engine->GetWizardsArray(rows, QStringLiteral("OUTPUT")), 0);
    EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("The wizards table cannot be opened."));
}

} // namespace

#include "moc_reportfixture.cpp"
