// GoldMine groups filled from a report's rows and GoldMine File-menu
// entries, over the sample installation with a GoldMine link that answers
// from the test.
#include "tests/source/fakegoldmine.h"
#include "platform/os/paths.h"
#include "tests/source/goldminefixture.h"

#include "platform/table/table.h"
#include "programs/executesqlselect.h"
#include "programs/readini.h"
#include "source/goldminedataengine.h"
#include "source/goldminegroups.h"
#include "twreports/twrfields.h"

#include <QFile>

namespace {

// The main reports window as the group command uses it: its report's
// columns, the output and refresh settings, Finish and SelectReport.
class ReportsWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER oFieldsCollection)
    Q_PROPERTY(bool lRefreshData MEMBER lRefreshData)
    Q_PROPERTY(QString cOutput MEMBER cOutput)
    Q_PROPERTY(QString cReportName MEMBER cReportName)
    Q_PROPERTY(bool lSelectedGroup MEMBER lSelectedGroup)
public:
    xb::Value oFieldsCollection;
    bool lRefreshData = false, lSelectedGroup = false;
    QString cOutput = "PREVIEW", cReportName = "Hot list";
    QStringList calls;
    // Finish calls this without a test for empty, and an empty std::function throws, so a test
    // sets it before the group command runs.
    std::function<bool()> run;
    Q_INVOKABLE bool Finish()
    {
        // The note takes cOutput and lRefreshData as they stand during the call. Values changed
        // only for the run therefore stay visible in calls after they have been put back.
        calls << "Finish " + cOutput + (lRefreshData ? " refresh" : "");
        return run();
    }
    Q_INVOKABLE void SelectReport(const QString& name)
    {
        calls << "SelectReport " + name;
        // The report's own settings: its columns as stored.
        fresh();
    }
    // Replaces the collection with a new one instead of editing it, so a column added for a run is
    // gone after SelectReport.
    void fresh()
    {
        xb::Ref<TWRFieldCollection> c = xb::create<TWRFieldCollection>();
        c->AddItem(xb::Value("CONTACT1.COMPANY"));
        oFieldsCollection = xb::Value(c);
    }
};

} // namespace

using twtest::FakeGoldMine;
using twtest::FakeLink;
using twtest::GoldMineFixture;
using xb::Value;

// Fixture for the group and menu commands. The answers GoldMine gives are built from the members
// below at the moment of each request, so a test steers the next command by changing a member,
// without installing a new callback.
class GoldMineGroups : public GoldMineFixture {
protected:
    void SetUp() override
    {
        GoldMineFixture::SetUp();
        m = makeConnection();
        ASSERT_TRUE(m->SelectDataSource(Value(listedValue(m, gm.fullSetName)), Value(true)));
        // Each link made here points at the one goldmine member, so requests pile up over all
        // commands of a test. The lambda holds this, which is why TearDown takes the factory away
        // again.
        xb::setGoldMineLinkFactory([this] { return std::make_unique<FakeLink>(&goldmine); });
        // The two & items are matched whole, the bracketed commands by their beginning since
        // arguments follow. Anything else gets nullopt, which is distinct from the empty string of
        // a refused member.
        goldmine.answer = [this](const QString& item) -> std::optional<QString> {
            if (item == "&UserName")
                return user;
            if (item == "&SysDir")
                return gm.systemDir;
            if (item.startsWith("[NewGroup("))
                return newGroupAnswer;
            // The counter goes up before the comparison, so a refused request counts too. With
            // failMemberAfter = 1 the first request gives 1 > 1, false, and is answered "1"; the
            // second gives 2 > 1 and gets the empty string.
            if (item.startsWith("[NewMember("))
                return ++members > failMemberAfter ? QString() : QString("1");
            return std::nullopt;
        };
    }
    void TearDown() override
    {
        xb::setGoldMineLinkFactory(nullptr);
        GoldMineFixture::TearDown();
    }
    // Rows of CONTGRPS as the file holds them now: (USERID, ACCOUNTNO, REF, RECID).
    QList<QStringList> groupRows()
    {
        QList<QStringList> out;
        // The file is opened anew on each call, so the rows show what a command has written since
        // the last look. Rows marked as deleted are still in the file and are skipped below.
        xb::TablePtr t = xb::Table::open(xb::findFileNoCase(gm.fullSetDir, "CONTGRPS.DBF"), xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r))
                out << QStringList{t->value(r, u"USERID").toString().trimmed(), t->value(r, u"ACCOUNTNO").toString().trimmed(),
                                   t->value(r, u"REF").toString().trimmed(), t->value(r, u"RECID").toString().trimmed()};
        return out;
    }
    // A group's own row has "*M" as ACCOUNTNO, its owner in USERID and its name in REF; its RECID
    // is the id. The result is empty when no live row fits, which the tests read as the group
    // being gone.
    QString groupId(const QString& owner, const QString& name)
    {
        for (const QStringList& r : groupRows())
            if (r[0] == owner && r[1] == "*M" && r[2] == name)
                return r[3];
        return QString();
    }
    // Member rows carry the group's id in USERID, where the group's own row has the owner. The
    // comparison adds 0 or 1, so the group's own row is not counted.
    int memberCount(const QString& id)
    {
        int n = 0;
        for (const QStringList& r : groupRows())
            n += r[0] == id;
        return n;
    }
    // The report's run: the first three contacts of the sample.
    bool runReport()
    {
        // Counted before the query, so a run that fails still shows in runs.
        ++runs;
        return ExecuteSQLSelect(Value("select ACCOUNTNO from CONTACT1"),
                                Value("RESULT"))
            && keepFirst(3);
    }
    bool keepFirst(int n)
    {
        xb::WorkArea& a = xb::currentSession().current();
        // Works from the last record down to n + 1. With n or fewer records the loop does nothing
        // and the result is left as it was.
        for (int r = a.recordCount(); r > n; --r) {
            a.go(r);
            a.deleteRecord();
        }
        // deleteRecord leaves a mark on the record, and this filter is what hides the marked ones.
        // goTop then puts the record pointer on the first one still visible, ready for the command
        // to walk the rows.
        a.setFilter("!deleted()");
        a.goTop();
        return true;
    }
    // An accepted dialog. A default GoldMineGroupChoice is used in the tests for a cancelled one.
    GoldMineGroupChoice choose(const QString& group, const QString& code = QString())
    {
        GoldMineGroupChoice c;
        c.ok = true;
        c.group = group;
        c.code = code;
        return c;
    }

    MyConnectionMgr* m = nullptr;
    FakeGoldMine goldmine;
    QString user = "SALLY";
    // Comes back as the new group's id in the NewMember requests, so those start with
    // [NewMember("42". The answer "0" means that no group was made.
    QString newGroupAnswer = "42";
    int members = 0;
    // Far above the three rows of runReport, so no member is refused unless a test lowers it.
    int failMemberAfter = 1000;
    int runs = 0;
};

TEST_F(GoldMineGroups, TheUsersOwnGroupIsReplacedAndAnotherOwnersKept)
{
    // Both ids are read beforehand: once the group's row is gone, its id can no longer be looked
    // up, yet the member rows are still to be counted by it.
    const QString sallys = groupId("SALLY", "Hot Prospects");
    const QString toms = groupId("TOM", "Hot Prospects");
    ASSERT_FALSE(sallys.isEmpty());
    ASSERT_FALSE(toms.isEmpty());
    const int tomsMembers = memberCount(toms);
    QStringList offered;
    QStringList statuses;
    TWCreateGoldMineGroup(
        [&](const QStringList& names) {
            offered = names;
            return choose("Hot Prospects", "HOT2");
        },
        [&] { return runReport(); }, [&](const QString& s) { statuses << s; });
    EXPECT_EQ(offered, (QStringList{"Hot Prospects", "Partners' Circle"})) << "only the user's own groups";
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(goldmine.requests.contains("[NewGroup(\"Hot Prospects\", \"HOT2\", \"SALLY\")]"));
    // One request for each of the three rows that keepFirst leaves.
    EXPECT_EQ(goldmine.requests.filter("[NewMember(\"42\", ").size(), 3);
    EXPECT_TRUE(groupId("SALLY", "Hot Prospects").isEmpty()) << "the user's old group is gone";
    // The answers above are only strings and put no rows into CONTGRPS, so the count shows the
    // removal of the old members and is not blurred by new ones.
    EXPECT_EQ(memberCount(sallys), 0);
    EXPECT_EQ(groupId("TOM", "Hot Prospects"), toms) << "another owner's group of that name stays";
    EXPECT_EQ(memberCount(toms), tomsMembers);
    // The empty text at the end clears the status line.
    EXPECT_EQ(statuses, (QStringList{"Updating group...", ""}));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("Another GoldMine user")) << boxes.texts[0].toStdString();
}

TEST_F(GoldMineGroups, NothingIsDeletedWhenGoldMineDoesNotMakeTheNewGroup)
{
    const QString sallys = groupId("SALLY", "Hot Prospects");
    // Taken before the command so that a partial deletion, members gone but the group's row left,
    // would show as well.
    const int before = memberCount(sallys);
    newGroupAnswer = "0";
    TWCreateGoldMineGroup([&](const QStringList&) { return choose("Hot Prospects"); }, [&] { return runReport(); });
    EXPECT_EQ(groupId("SALLY", "Hot Prospects"), sallys);
    EXPECT_EQ(memberCount(sallys), before);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Tarnwell Query could not create this group for some reason. Please try again later.");
    EXPECT_TRUE(goldmine.requests.filter("NewMember").isEmpty());
}

TEST_F(GoldMineGroups, QuotesInNamesAndFailuresOnTheWay)
{
    // An apostrophe goes into the statements doubled; the group is found.
    const QString circle = groupId("SALLY", "Partners' Circle");
    TWCreateGoldMineGroup([&](const QStringList&) { return choose("Partners' Circle"); }, [&] { return runReport(); });
    EXPECT_TRUE(groupId("SALLY", "Partners' Circle").isEmpty());
    EXPECT_EQ(memberCount(circle), 0);

    // A double quote is refused before the report runs.
    boxes.texts.clear();
    // The request list is not cleared between commands, so its length is kept and mid() looks only
    // at what came later.
    const int requests = int(goldmine.requests.size());
    TWCreateGoldMineGroup([&](const QStringList&) { return choose("Say \"hi\""); }, [&] { return runReport(); });
    // Still the one run of the first command; the refused name added none.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(goldmine.requests.mid(requests).filter("NewGroup").isEmpty());

    // Cancelled: nothing runs.
    TWCreateGoldMineGroup([&](const QStringList&) { return GoldMineGroupChoice{}; }, [&] { return runReport(); });
    EXPECT_EQ(runs, 1);

    // A member GoldMine refuses stops the adding with a message.
    boxes.texts.clear();
    // The first command left the counter at 3, which would have refused even the first new member.
    members = 0;
    failMemberAfter = 1;
    TWCreateGoldMineGroup([&](const QStringList&) { return choose("New one"); }, [&] { return runReport(); });
    // Three requests from the first command and two from this one. The report has three rows, so
    // the third was not sent after the refusal.
    EXPECT_EQ(goldmine.requests.filter("[NewMember(").size(), 3 + 2) << "the first new one, then the refused one";
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("trouble adding members"));

    // GoldMine not running.
    goldmine.running = false;
    boxes.texts.clear();
    TWCreateGoldMineGroup([&](const QStringList&) { return choose("x"); }, [&] { return runReport(); });
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "GoldMine does not appear to be running. Please start GoldMine, then try again.");
}

TEST_F(GoldMineGroups, MenuEntriesGoToTheFirstFreeOrTheirOwnKey)
{
    const QString ini = gm.systemDir + "SALLY.INI";
    // Reads the file at each call. The default is an empty string, so a missing key and an empty
    // one look the same, and both stand for a free place here.
    auto opt = [&](int n) {
        return ReadINI(Value(ini), Value("FileMenu"), Value(QString("opt%1").arg(n)), Value(QString())).toString();
    };
    const QString opt1 = opt(1), opt2 = opt(2);
    // Checks what the sample holds: opt2 taken and opt3 free make opt3 the first free key expected
    // below.
    ASSERT_FALSE(opt2.isEmpty());
    ASSERT_TRUE(opt(3).isEmpty());
    TWAddToGoldMineMenu("/opt/tq/tarnwellquery", "Sales By Rep");
    EXPECT_EQ(opt(3), "Run Sales By Rep Report,/opt/tq/tarnwellquery \"report=Sales By Rep\" preview exit, ,1");
    EXPECT_EQ(opt(1), opt1);
    EXPECT_EQ(opt(2), opt2);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Sales By Rep will appear in GoldMine's File menu the next time you start GoldMine.");
    // Again, letters in another case: the same key is written again.
    WriteINI(Value(ini), Value("FileMenu"), Value("opt3"), Value(opt(3).toUpper()));
    TWAddToGoldMineMenu("/opt/tq/tarnwellquery", "Sales By Rep");
    EXPECT_TRUE(opt(3).startsWith("Run Sales By Rep Report,"));
    EXPECT_TRUE(opt(4).isEmpty());
    // The program's own entry.
    TWAddToGoldMineMenu("/opt/tq/tarnwellquery", QString());
    EXPECT_EQ(opt(4), "Tarnwell Query,/opt/tq/tarnwellquery, ,1");

    // Names that would break the entry are refused before anything is written.
    boxes.texts.clear();
    // The report name stands inside a quoted argument, which a double quote would end early, and
    // commas separate the parts of an entry.
    for (const QString& bad : {QString("Sales \"X\""), QString("Sales, by rep")}) {
        TWAddToGoldMineMenu("/opt/tq/tarnwellquery", bad);
        EXPECT_TRUE(opt(5).isEmpty()) << bad.toStdString();
    }
    EXPECT_EQ(boxes.texts.size(), 2);

    // All 19 keys in use by other entries: nothing written, nothing said.
    for (int n = 1; n <= 19; ++n)
        WriteINI(Value(ini), Value("FileMenu"), Value(QString("opt%1").arg(n)), Value(QString("Other %1,x, ,1").arg(n)));
    boxes.texts.clear();
    TWAddToGoldMineMenu("/opt/tq/tarnwellquery", "Sales By Rep");
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(opt(3), "Other 3,x, ,1");

    // No INI file for the user.
    user = "NOBODY";
    TWAddToGoldMineMenu("/opt/tq/tarnwellquery", QString());
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Tarnwell Query cannot locate the INI file for the current GoldMine user.");
}

TEST_F(GoldMineGroups, TheWindowsReportRunsWithTheAccountNumberForTheRunOnly)
{
    ReportsWindow window;
    window.fresh();
    window.run = [&] {
        // The run sees the added column.
        QObject* fields = window.oFieldsCollection.toObject();
        const Value account = xb::callMethod(fields, u"Item", {Value("CONTACT1.ACCOUNTNO")});
        // An EXPECT because ASSERT returns without a value and cannot stand in a lambda that
        // returns bool. The if below keeps a missing column from being used.
        EXPECT_TRUE(account.toObject());
        if (account.toObject()) {
            EXPECT_EQ(xb::getProperty(account.toObject(), u"nOrder").toInt(), 9999);
        }
        return runReport();
    };
    // The answer follows lSelectedGroup, which is still false here.
    EXPECT_FALSE(TWCanCreateGoldMineGroup(&window));
    TWCreateGoldMineGroupInWindow(&window, [&](const QStringList&) { return choose("Window group"); });
    // During the run the output is NULL and refresh is on, though the window began with PREVIEW
    // and no refresh. Selecting the report again comes after the run.
    EXPECT_EQ(window.calls, (QStringList{"Finish NULL refresh", "SelectReport Hot list"}));
    EXPECT_EQ(window.cOutput, "PREVIEW");
    EXPECT_FALSE(window.lRefreshData) << "put back";
    // Gone because SelectReport rebuilt the collection from the stored columns.
    EXPECT_FALSE(xb::callMethod(window.oFieldsCollection.toObject(), u"Item", {Value("CONTACT1.ACCOUNTNO")}).toObject());
    EXPECT_EQ(goldmine.requests.filter("[NewMember(\"42\", ").size(), 3);

    // Cancelled in the dialog: nothing runs, nothing is selected again.
    window.calls.clear();
    TWCreateGoldMineGroupInWindow(&window, [&](const QStringList&) { return GoldMineGroupChoice{}; });
    EXPECT_TRUE(window.calls.isEmpty());

    window.lSelectedGroup = true;
    EXPECT_TRUE(TWCanCreateGoldMineGroup(&window));
    // Without a window there is nothing to hold the command back, so the answer is yes.
    EXPECT_TRUE(TWCanCreateGoldMineGroup(nullptr));
}

TEST_F(GoldMineGroups, TheDataEnginesToolsCommands)
{
    xb::ObjectRef engine = xb::createObject("GoldMineDataEngine", "GoldMine");
    ASSERT_TRUE(engine);
    ReportsWindow window;
    window.fresh();
    window.run = [&] { return runReport(); };
    // The engine's commands find the window through this property of the application, in place of
    // the pointer passed directly in the test before.
    xb::addProperty(app.get(), "oWizardForm", Value(xb::ObjectRef(&window)));
    EXPECT_FALSE(xb::callMethod(engine.get(), u"CanCreateGoldMineGroup").toBool());
    xb::callMethod(engine.get(), u"CreateGoldMineGroup", {Value("From the menu"), Value("MENU1234X")});
    // The nine characters of MENU1234X are cut to eight in the request.
    EXPECT_TRUE(goldmine.requests.contains("[NewGroup(\"From the menu\", \"MENU1234\", \"SALLY\")]"));
    xb::callMethod(engine.get(), u"AddToGoldMineMenu", {Value(true)});
    const QString entry = ReadINI(Value(gm.systemDir + "SALLY.INI"), Value("FileMenu"), Value("opt3"), Value(QString())).toString();
    // With true as argument the entry is for the report named in the window, Hot list.
    EXPECT_TRUE(entry.startsWith("Run Hot list Report,")) << entry.toStdString();
    EXPECT_TRUE(entry.endsWith(" \"report=Hot list\" preview exit, ,1"));
    // The window lives on this function's stack, so the application has to let go of it before the
    // function ends.
    xb::setProperty(app.get(), u"oWizardForm", Value::null());
}

#include "test_goldminegroups.moc"
