// The sample GoldMine installation: its tables and INI files as the generator
// hands them out (the files on disk are read back in test_sampledbfiles).
#include "tools/sampledb.h"

#include "platform/os/inifile.h"
#include "platform/os/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace sampledb;

namespace {

// Generates sample installations and checks that their tables join, carry the awkward cases and
// follow the options given. The generator sends table rows to a MemorySink, which keeps them in
// memory by path, while the INI files go to a real temporary folder and are read back from there.
// A table arrives as begin, then its rows, then end, and the sink relies on that order. Generated
// ties folder, sink and the returned Installation together, so its paths stay usable as long as it
// lives.
struct MemTable {
    Table def;
    QList<Record> rows;
    // Looks the column up by name in the table's own definition; an unset value reads as empty
    // text.
    QString text(int row, const char* field) const
    {
        return rows[row][def.column(QLatin1String(field))].toString();
    }
    // Keeps the stored type, which the date comparisons need.
    QVariant value(int row, const char* field) const { return rows[row][def.column(QLatin1String(field))]; }
};

class MemorySink : public TableSink {
public:
    void begin(const QString& path, const Table& def) override
    {
        // end() clears m_current, so a path still set here means the previous table was not ended.
        ASSERT_TRUE(m_current.isEmpty()) << "a table is still open";
        m_current = path;
        // Replaces whatever an earlier run stored under the same path.
        tables[path] = MemTable{def, {}};
    }
    void append(const Record& r) override
    {
        // Rows are read by column position later, so a row of another length is reported and not
        // stored.
        ASSERT_EQ(r.size(), tables[m_current].def.fields.size());
        tables[m_current].rows << r;
    }
    void end() override { m_current.clear(); }
    const MemTable& at(const QString& dir, const char* name) const
    {
        // The folder must end in a slash, since the name is appended directly. Paths compare
        // exactly, upper-case extension included.
        const QString path = dir + QLatin1String(name) + QStringLiteral(".DBF");
        auto it = tables.find(path);
        if (it == tables.end())
            throw std::runtime_error("missing table " + path.toStdString());
        // The reference points into a std::map, so it stays valid while further tables are added.
        return it->second;
    }
    std::map<QString, MemTable> tables;

private:
    QString m_current;
};

// Read as the program reads them: through the platform's INI layer.
QString iniValue(const QString& path, const QString& section, const QString& key)
{
    return xb::ini::read(path, section, key, QString());
}

// The temporary folder is deleted with this object, so INI files can be read only while it is in
// scope.
struct Generated {
    QTemporaryDir dir;
    MemorySink sink;
    Installation in;
    explicit Generated(const Options& o = Options()) { in = writeInstallation(dir.path(), o, sink); }
};

} // namespace

TEST(SampleDbSchema, ColumnsFitTheFileFormat)
{
    for (const Table& t : allTables()) {
        QSet<QString> names;
        for (const Field& f : t.fields) {
            // A DBF header gives a field name 11 bytes, the last one a terminating zero.
            EXPECT_LE(f.name.size(), 10) << t.name.toStdString() << "." << f.name.toStdString();
            EXPECT_TRUE(QString("CNDLM").contains(QLatin1Char(f.type))) << f.name.toStdString();
            EXPECT_TRUE(f.width > 0 && f.width <= 254) << f.name.toStdString();
            EXPECT_FALSE(names.contains(f.name)) << "duplicate " << f.name.toStdString();
            names.insert(f.name);
        }
    }
    // The lookup by table name ignores case: both spellings must reach the same definition.
    EXPECT_EQ(table("contsupp").fields[table("CONTSUPP").column("CONTSUPREF")].width, 35);
    EXPECT_THROW(table("NOSUCH"), std::logic_error);
}

TEST(SampleDb, KeysJoin)
{
    Options o;
    Generated g(o);
    const MemTable& c1 = g.sink.at(g.in.fullSetDir, "CONTACT1");
    const MemTable& c2 = g.sink.at(g.in.fullSetDir, "CONTACT2");
    const MemTable& supp = g.sink.at(g.in.fullSetDir, "CONTSUPP");
    const MemTable& hist = g.sink.at(g.in.fullSetDir, "CONTHIST");
    // Both sizes are asserted, not just expected, because the loops below index the two tables
    // with the same row number.
    ASSERT_EQ(c1.rows.size(), o.contacts);
    ASSERT_EQ(c2.rows.size(), o.contacts);
    EXPECT_EQ(hist.rows.size(), o.contacts * o.historyPerContact);

    QSet<QString> accounts;
    for (int i = 0; i < c1.rows.size(); ++i) {
        EXPECT_EQ(c1.text(i, "ACCOUNTNO").size(), 20);
        accounts.insert(c1.text(i, "ACCOUNTNO"));
    }
    EXPECT_EQ(accounts.size(), o.contacts) << "account numbers are unique";
    // CONTACT2 runs parallel to CONTACT1: row i of both belongs to the same account.
    for (int i = 0; i < c2.rows.size(); ++i)
        EXPECT_EQ(c2.text(i, "ACCOUNTNO"), c1.text(i, "ACCOUNTNO"));
    for (int i = 0; i < hist.rows.size(); ++i)
        EXPECT_TRUE(accounts.contains(hist.text(i, "ACCOUNTNO")));

    // Supplementary rows belong to contacts; additional contacts' e-mail rows
    // point at their RECID; referrals name an existing contact.
    QHash<QString, QString> additional; // RECID -> account
    // A pass of its own, so that a link is resolved wherever its target row stands in the table.
    for (int i = 0; i < supp.rows.size(); ++i)
        if (supp.text(i, "RECTYPE") == "C")
            additional.insert(supp.text(i, "RECID"), supp.text(i, "ACCOUNTNO"));
    EXPECT_FALSE(additional.isEmpty());
    int linked = 0, referrals = 0;
    for (int i = 0; i < supp.rows.size(); ++i) {
        const QString type = supp.text(i, "RECTYPE");
        // H rows define details and are not tied to a contact, so the account check does not apply
        // to them.
        if (type == "H")
            continue;
        EXPECT_TRUE(accounts.contains(supp.text(i, "ACCOUNTNO"))) << type.toStdString();
        const QString link = supp.text(i, "LINKACCT");
        if (!link.isEmpty()) {
            ++linked;
            // An unknown RECID yields empty text here, which can't equal an account number, so a
            // dangling link fails as well as one to another contact's row.
            EXPECT_EQ(additional.value(link), supp.text(i, "ACCOUNTNO"));
        }
        if (type == "R") {
            ++referrals;
            // A referral row keeps the other contact's account number in TITLE.
            EXPECT_TRUE(accounts.contains(supp.text(i, "TITLE")));
            EXPECT_EQ(supp.text(i, "STATE").size(), 13);
        }
    }
    EXPECT_GT(linked, 0);
    EXPECT_GT(referrals, 0);

    // Record ids are unique over the whole installation.
    QSet<QString> recIds;
    int withRecId = 0;
    for (const auto& [path, t] : g.sink.tables) {
        // Not every table has a RECID column; indexOf gives a negative number for those that lack
        // it.
        const int col = t.def.indexOf("RECID");
        if (col < 0)
            continue;
        for (const Record& r : t.rows) {
            ++withRecId;
            recIds.insert(r[col].toString());
        }
    }
    // A repeated id is stored once in the set but counted twice: ids A, B, A would give 2 against
    // 3.
    EXPECT_EQ(recIds.size(), withRecId);

    // Calendar rows name contacts of either set, or a quota's user.
    const MemTable& cal = g.sink.at(g.in.commonDir, "CAL");
    // The small set holds one contact, so its row 0 is the only other account a calendar row may
    // name.
    const QString single = g.sink.at(g.in.smallSetDir, "CONTACT1").text(0, "ACCOUNTNO");
    for (int i = 0; i < cal.rows.size(); ++i) {
        const QString acc = cal.text(i, "ACCOUNTNO");
        if (cal.text(i, "RECTYPE") == "Q")
            EXPECT_TRUE(acc.startsWith("QS"));
        else
            EXPECT_TRUE(accounts.contains(acc) || acc == single) << acc.toStdString();
    }

    // Group members point at their group's RECID.
    const MemTable& groups = g.sink.at(g.in.fullSetDir, "CONTGRPS");
    // USERID has two meanings in CONTGRPS: in a row whose ACCOUNTNO starts with *M it is the
    // group's owner, in a member row it is the RECID of the group. The header rows are gathered
    // first so that the members can be checked against them.
    QSet<QString> groupIds, owners;
    for (int i = 0; i < groups.rows.size(); ++i)
        if (groups.text(i, "ACCOUNTNO").startsWith("*M")) {
            groupIds.insert(groups.text(i, "RECID"));
            owners.insert(groups.text(i, "USERID"));
        }
    EXPECT_EQ(owners.size(), 2);
    for (int i = 0; i < groups.rows.size(); ++i)
        if (!groups.text(i, "ACCOUNTNO").startsWith("*M")) {
            EXPECT_TRUE(groupIds.contains(groups.text(i, "USERID")));
            EXPECT_TRUE(accounts.contains(groups.text(i, "ACCOUNTNO")));
        }
}

TEST(SampleDb, CarriesTheCasesTheProgramHandles)
{
    Generated g;
    const MemTable& c1 = g.sink.at(g.in.fullSetDir, "CONTACT1");
    const MemTable& supp = g.sink.at(g.in.fullSetDir, "CONTSUPP");
    QStringList companies;
    for (int i = 0; i < c1.rows.size(); ++i)
        companies << c1.text(i, "COMPANY");
    // Joined into one text because the four characters may come from different companies. They are
    // the ones that need care in quoted strings and markup.
    const QString all = companies.join('|');
    EXPECT_TRUE(all.contains('\'') && all.contains('&') && all.contains('<') && all.contains('>'));

    QSet<QString> withSupp;
    QMap<QString, int> ownEmails;
    bool split = false, webInNotes = false, emptyCity = false, oddCity = false;
    int definitions = 0, emptyDefinitions = 0;
    QSet<QString> definedNames, detailRows;
    for (int i = 0; i < supp.rows.size(); ++i) {
        // Accounts of H rows go in too. Extra entries only make the set larger, so a size below
        // the number of contacts still proves that some contact has no rows.
        withSupp.insert(supp.text(i, "ACCOUNTNO"));
        const QString type = supp.text(i, "RECTYPE"), what = supp.text(i, "CONTACT");
        if (type == "P" && what == "E-mail Address") {
            // One e-mail row that also fills ADDRESS1 is enough; the flag stays set once found.
            split = split || !supp.text(i, "ADDRESS1").isEmpty();
            // A row with LINKACCT belongs to an additional contact and must not count as the main
            // contact's own address.
            if (supp.text(i, "LINKACCT").isEmpty())
                ownEmails[supp.text(i, "ACCOUNTNO")]++;
        }
        if (type == "P" && what == "Web Site" && supp.text(i, "CONTSUPREF").isEmpty())
            webInNotes = !supp.text(i, "NOTES").isEmpty();
        if (type == "P" && what == "Phones") {
            emptyCity = emptyCity || supp.text(i, "CITY").isEmpty();
            // Compares eight characters of CITY from position 8 on, so the column is more than a
            // plain city name in Phones rows.
            oddCity = oddCity || supp.text(i, "CITY").mid(8, 8) == "2008AB01";
        }
        if (type == "P")
            detailRows.insert(what);
        if (type == "H") {
            ++definitions;
            if (supp.text(i, "CONTSUPREF").isEmpty())
                ++emptyDefinitions;
            // Only the first 20 characters of CONTSUPREF name the detail. The definition with an
            // empty CONTSUPREF adds an empty name, which is why one appears in the difference
            // expected below.
            definedNames.insert(supp.text(i, "CONTSUPREF").left(20).trimmed());
        }
    }
    EXPECT_LT(withSupp.size(), c1.rows.size()) << "some contacts have no supplementary rows";
    EXPECT_TRUE(split);
    EXPECT_TRUE(webInNotes);
    EXPECT_TRUE(emptyCity && oddCity);
    EXPECT_EQ(emptyDefinitions, 1);
    // The set keeps a repeated name once, so fewer names than H rows means that at least one name
    // is defined twice.
    EXPECT_LT(definedNames.size(), definitions) << "a duplicate definition";
    // Every defined detail has rows but one; one detail has rows without a definition.
    EXPECT_EQ((definedNames - detailRows), (QSet<QString>{"", "Memberships"}));
    // The opposite difference: P rows carry these two names although no H row defines them.
    EXPECT_EQ((detailRows - definedNames), (QSet<QString>{"Web Site", "Spouse"}));
    // Row 0 and row 3 are fixed cases, so the generator must keep these contacts in their places:
    // the first has two addresses of its own, the fourth an apostrophe in its account number.
    EXPECT_EQ(ownEmails.value(c1.text(0, "ACCOUNTNO")), 2);
    EXPECT_TRUE(c1.text(3, "ACCOUNTNO").contains('\''));

    const MemTable& hist = g.sink.at(g.in.fullSetDir, "CONTHIST");
    QSet<QString> durations, kinds;
    bool otherContact = false;
    for (int i = 0; i < hist.rows.size(); ++i) {
        kinds.insert(hist.text(i, "SRECTYPE"));
        // Durations are collected from C rows alone, so the empty one expected below can't come
        // from another kind of row.
        if (hist.text(i, "SRECTYPE") == "C")
            durations.insert(hist.text(i, "DURATION"));
        otherContact = otherContact || hist.text(i, "REF").contains("(OC: ");
    }
    // DURATION is free text: hours with minutes, a bare number and nothing at all must each occur.
    EXPECT_TRUE(durations.contains("01:30") && durations.contains("2") && durations.contains(""));
    EXPECT_TRUE(kinds.contains("C") && kinds.contains("S"));
    EXPECT_TRUE(otherContact);

    const MemTable& cal = g.sink.at(g.in.commonDir, "CAL");
    QSet<QString> calTypes;
    for (int i = 0; i < cal.rows.size(); ++i) {
        calTypes.insert(cal.text(i, "RECTYPE"));
        if (cal.text(i, "RECTYPE") == "B") {
            const QString notes = cal.text(i, "NOTES");
            // SUMMARY has to begin a line after a CRLF, so it can't be the first line of the
            // notes; the other two labels may stand anywhere.
            EXPECT_TRUE(notes.contains("\r\nSUMMARY:") && notes.contains("CATEGORIES:")
                && notes.contains("DESCRIPTION:"));
        }
    }
    for (const char* t : {"A", "S", "Q", "B"})
        EXPECT_TRUE(calTypes.contains(t)) << t;

    const MemTable& mail = g.sink.at(g.in.commonDir, "MAILBOX");
    QString bodies;
    QSet<QString> folders;
    for (int i = 0; i < mail.rows.size(); ++i) {
        // Searched as one text, since the three kinds of body need not be in the same message.
        bodies += mail.text(i, "RFC822");
        folders.insert(mail.text(i, "FOLDER"));
    }
    EXPECT_TRUE(bodies.contains("multipart/alternative") && bodies.contains("multipart/mixed")
        && bodies.contains("</HEAD>"));
    EXPECT_TRUE(folders.contains("X-GM-FOLDER") && folders.contains("X-GM-INBOX"));

    // The single contact's set.
    EXPECT_EQ(g.sink.at(g.in.smallSetDir, "CONTACT1").rows.size(), 1);
    // The small set has no LOOKUP table, and at() throws for a path the generator did not send.
    EXPECT_THROW(g.sink.at(g.in.smallSetDir, "LOOKUP"), std::runtime_error);
}

TEST(SampleDb, IniChainLeadsToTheContactSets)
{
    Generated g;
    const QString gmIni = g.in.programDir + "GM.INI";
    // Asked for in lower case on purpose or not, the key must be found: section and key names
    // match without regard to case, as the RealINI spelling in a later test shows.
    const QString real = iniValue(gmIni, "goldmine", "realini");
    EXPECT_EQ(real, g.in.realIni);
    const QString goldDir = iniValue(real, "GoldMine", "GoldDir");
    EXPECT_EQ(goldDir, g.in.commonDir);
    EXPECT_NE(iniValue(gmIni, "GoldMine", "GoldDir"), goldDir) << "GM.INI's own GoldDir is the stale one";
    // The stale folder must not exist, so a reader that skips the RealINI step ends up nowhere. An
    // empty value would fail too, because QDir takes it as the current folder.
    EXPECT_FALSE(QDir(iniValue(gmIni, "GoldMine", "GoldDir")).exists());

    const MemTable& sp = g.sink.at(goldDir, "SPFILES");
    // Three rows: the full set, the small set and one whose DIRNAME is empty.
    ASSERT_EQ(sp.rows.size(), 3);
    QStringList names;
    for (int i = 0; i < sp.rows.size(); ++i) {
        names << sp.text(i, "DIRNAME");
        // DIRPATH ends in a slash, so a file name can be appended as it is.
        EXPECT_TRUE(g.in.tables.contains(sp.text(i, "DIRPATH") + "CONTACT1.DBF"));
    }
    EXPECT_TRUE(names.contains(g.in.fullSetName) && names.contains(g.in.smallSetName) && names.contains(""));

    // The File menu of SALLY names the add-on with its INI after /s:.
    const QString opt2 = iniValue(iniValue(real, "GoldMine", "SysDir") + "SALLY.INI", "FileMenu", "opt2");
    EXPECT_TRUE(opt2.toUpper().contains("DUZUVOVODIZ.EXE"));
    // Takes what follows /s:, cuts it at the first comma and drops the quotes. A value such as
    // tool.exe /s:"/a/b.ini",x gives "/a/b.ini",x, then "/a/b.ini" and at last /a/b.ini.
    EXPECT_EQ(opt2.section("/s:", 1).section(',', 0, 0).remove('"'), g.in.addOnIni);
    EXPECT_TRUE(QFile::exists(g.in.addOnIni));
    EXPECT_EQ(iniValue(g.in.systemDir + "SALLY.INI", "FileMenu", "opt3"), "");
    // The two users' menus differ in reach: SALLY has nothing at opt3, while TOM has an entry as
    // far on as opt19.
    EXPECT_FALSE(iniValue(g.in.systemDir + "TOM.INI", "FileMenu", "opt19").isEmpty());
    EXPECT_TRUE(QFile::exists(g.in.programDir + "GMW6.EXE"));
}

TEST(SampleDb, WindowsStylePathsResolveToTheFolders)
{
    Options o;
    o.windowsPaths = true;
    Generated g(o);
    const QString real = iniValue(g.in.programDir + "GM.INI", "GoldMine", "RealINI");
    // The stored path is wholly upper case and has a drive letter, so it names the real folder
    // only after resolvePath has translated it.
    EXPECT_TRUE(real.startsWith("C:\\") && real.contains('\\') && real == real.toUpper()) << real.toStdString();
    EXPECT_EQ(xb::resolvePath(real), g.in.realIni);
    // Two steps in this order: the INI's own path must be resolved before it can be read, and the
    // GoldDir found in it is again a Windows path.
    const QString goldDir = xb::resolvePath(iniValue(xb::resolvePath(real), "GoldMine", "GoldDir"));
    // The slash is added before comparing because the Installation's folders end in one.
    EXPECT_EQ(xb::withTrailingSlash(goldDir), g.in.commonDir);
    const MemTable& sp = g.sink.at(g.in.commonDir, "SPFILES");
    EXPECT_EQ(xb::withTrailingSlash(xb::resolvePath(sp.text(0, "DIRPATH"))), g.in.fullSetDir);
    const QString opt2 = iniValue(g.in.systemDir + "SALLY.INI", "FileMenu", "opt2");
    EXPECT_EQ(xb::resolvePath(opt2.section("/s:", 1).section(',', 0, 0).remove('"')), g.in.addOnIni);
}

TEST(SampleDb, SameSeedSameData)
{
    // Paths are part of the data (SPFILES), so all three go to one folder.
    QTemporaryDir dir;
    Options o;
    o.contacts = 30;
    o.historyPerContact = 3;
    MemorySink a, b, c;
    writeInstallation(dir.path(), o, a);
    writeInstallation(dir.path(), o, b);
    // Only the seed changes; folder and counts stay the same, so a difference in the rows can come
    // from nothing else.
    o.seed += 1;
    writeInstallation(dir.path(), o, c);
    ASSERT_EQ(a.tables.size(), b.tables.size());
    bool differs = false;
    for (const auto& [path, t] : a.tables) {
        EXPECT_EQ(t.rows, b.tables.at(path).rows) << path.toStdString();
        // One differing table is enough, as some tables may hold the same rows for any seed.
        differs = differs || t.rows != c.tables.at(path).rows;
    }
    EXPECT_TRUE(differs);
}

TEST(SampleDb, RejectsTooFewContacts)
{
    QTemporaryDir dir;
    MemorySink sink;
    Options o;
    // One below the limit is the largest count that must be refused; a later test runs with the
    // limit itself.
    o.contacts = minimumContacts() - 1;
    EXPECT_THROW(writeInstallation(dir.path(), o, sink), std::runtime_error);
}

// Plausible at every scale: history after the contact was created,
// opportunities that grow with the contacts, a group name two owners share.
TEST(SampleDb, DataStaysPlausibleAtEveryScale)
{
    // One count for each scale, compared after both runs.
    int opportunities[2] = {};
    for (int scale : {0, 1}) {
        Options o;
        // The small run has 60 × 6 = 360 history rows in the full set, the large one 600 × 2 =
        // 1200.
        o.contacts = scale == 0 ? 60 : 600;
        o.historyPerContact = scale == 0 ? 6 : 2;
        SCOPED_TRACE(o.contacts);
        Generated g(o);
        const MemTable& c1 = g.sink.at(g.in.fullSetDir, "CONTACT1");
        // Creation dates of the full set, for the opportunities below; since holds those of the
        // set being looped over.
        QHash<QString, QDate> created;
        for (int i = 0; i < c1.rows.size(); ++i)
            created.insert(c1.text(i, "ACCOUNTNO"), c1.value(i, "CREATEON").toDate());
        for (const QString& dir : {g.in.fullSetDir, g.in.smallSetDir}) {
            const MemTable& hist = g.sink.at(dir, "CONTHIST");
            const MemTable& contacts = g.sink.at(dir, "CONTACT1");
            QHash<QString, QDate> since;
            for (int i = 0; i < contacts.rows.size(); ++i)
                since.insert(contacts.text(i, "ACCOUNTNO"), contacts.value(i, "CREATEON").toDate());
            for (int i = 0; i < hist.rows.size(); ++i) {
                const QDate on = hist.value(i, "ONDATE").toDate();
                // An unknown account would give a null date, which sorts before real dates and
                // would let the next check pass.
                ASSERT_TRUE(since.contains(hist.text(i, "ACCOUNTNO")));
                EXPECT_GE(on, since.value(hist.text(i, "ACCOUNTNO"))) << hist.text(i, "ACCOUNTNO").toStdString();
                // The upper limit is the date in the options, not the clock, so the result does
                // not depend on the day of the run.
                EXPECT_LE(on, o.today);
            }
        }
        const MemTable& opp = g.sink.at(g.in.commonDir, "OPMGR");
        for (int i = 0; i < opp.rows.size(); ++i) {
            const QString type = opp.text(i, "RECTYPE");
            // The trailing blank is part of the code as the generator hands it over. Rows of other
            // types are not counted as opportunities.
            if (type == "O " || type == "P ") {
                ++opportunities[scale];
                EXPECT_TRUE(created.contains(opp.text(i, "ACCOUNTNO")));
            }
        }
        const MemTable& groups = g.sink.at(g.in.fullSetDir, "CONTGRPS");
        // Collects owners per group name, so a name used by two owners ends up with both in its
        // set.
        QHash<QString, QSet<QString>> owners; // group name -> owners
        for (int i = 0; i < groups.rows.size(); ++i)
            if (groups.text(i, "ACCOUNTNO") == "*M")
                owners[groups.text(i, "REF")].insert(groups.text(i, "USERID"));
        EXPECT_EQ(owners.value("Hot Prospects"), (QSet<QString>{"SALLY", "TOM"}));
    }
    // 12 from 60 contacts is one in five. The same share of 600 would be 120, so the bound of 100
    // leaves some room while still failing a count that does not grow.
    EXPECT_EQ(opportunities[0], 12);
    EXPECT_GE(opportunities[1], 100);
}

// A folder that Windows-1252 cannot spell is refused before anything is
// written; one it can spell is stored as it is.
TEST(SampleDb, PathsMustFitTheTablesCodePage)
{
    QTemporaryDir dir;
    MemorySink sink;
    Options o;
    o.contacts = minimumContacts();
    o.historyPerContact = 1;
    // Tried with both path styles, since the folder is refused in either case.
    for (const bool windows : {false, true}) {
        o.windowsPaths = windows;
        const QString greek = dir.filePath(QStringLiteral("Ωmega"));
        // Caught by hand, as EXPECT_THROW would check the type but not that the message names the
        // code page.
        try {
            writeInstallation(greek, o, sink);
            ADD_FAILURE() << "a folder outside Windows-1252 was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Windows-1252"))) << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(greek + QStringLiteral("/GoldMine")));
    }
    // The loop leaves this option set to true. The sink is used again as well: had a refused run
    // left a table open, its begin() would fail now.
    o.windowsPaths = false;
    const Installation in = writeInstallation(dir.filePath(QStringLiteral("Café")), o, sink);
    const MemTable& sp = sink.at(in.commonDir, "SPFILES");
    EXPECT_TRUE(sp.text(0, "DIRPATH").contains(QStringLiteral("Café")));
    // A question mark is the usual substitute for a character that a conversion could not spell.
    EXPECT_FALSE(sink.at(in.systemDir, "USERS").text(0, "HOMEDIR").contains(u'?'));
}
