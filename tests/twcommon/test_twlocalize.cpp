// The localizer: lookups in the resource table and their fallbacks, the
// language list, and the shipped resource source.

#include "twcommon/twlocalize.h"

#include "platform/runtime/array.h"
#include "platform/table/session.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using xb::Value;

namespace {

// Writes a small resource table to a temporary folder for each test. Its rows each stand for one
// case: a normal text, an inactive row with a blank translation, an empty text, an id as wide as
// the column, and a row of another type.
class Localize : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("Res.dbf");
        // RESOURCE is 12 wide, exactly the length of LBL_CAP_LONG. The rows below give six values
        // for seven columns, so FRENCH gets no text in any of them.
        xb::TablePtr t = xb::Table::create(path, {{"RESTYPE", 'C', 1}, {"RESOURCE", 'C', 12}, {"WHEREUSED", 'C', 20},
                                                  {"INACTIVE", 'L'}, {"ENGLISH", 'M'}, {"GERMAN", 'M'}, {"FRENCH", 'M'}});
        t->append({Value("S"), Value("STR_RECORDS"), Value(""), Value(false), Value("records"), Value("Datensätze")});
        // The trailing spaces in the English text show that lookups don't trim, and the German
        // text of spaces alone has to count as missing.
        t->append({Value("S"), Value("MSG_WAIT"), Value(""), Value(true), Value("Please wait <Insert1>  "), Value("   ")});
        t->append({Value("S"), Value("STR_EMPTY"), Value(""), Value(false), Value(""), Value("")});
        t->append({Value("S"), Value("LBL_CAP_LONG"), Value(""), Value(false), Value("long id"), Value("")});
        t->append({Value("M"), Value("MENU_ONLY"), Value(""), Value(false), Value("not a string row"), Value("")});
        t->close();
        // With nothing left open here, the localizer has to open the file itself.
        xb::currentSession().closeAll();
    }
    // Runs before the temporary folder is destroyed, so the table files are no longer open when
    // they are deleted.
    void TearDown() override { xb::currentSession().closeAll(); }
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(Localize, LookupsAndFallbacks)
{
    TWLocalize loc;
    loc.m_cResourceTable = path;
    // An area with no table in it is selected before the first lookup, so the checks at the end
    // can tell whether opening the resource table moved the selection or used this area.
    xb::currentSession().select(5);
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_RECORDS")), QStringLiteral("records"));
    EXPECT_EQ(loc.GetLocalizedString(Value("str_Records")), QStringLiteral("records")); // any letter case
    EXPECT_TRUE(loc.m_cAlias.startsWith(u'_'));
    EXPECT_EQ(loc.m_cAlias.size(), 10);
    // An id longer than the column is compared on its first 12 characters.
    EXPECT_EQ(loc.GetLocalizedString(Value("LBL_CAP_LONG_AND_MORE")), QStringLiteral("long id"));
    // A text that matches no row comes back as it was given, so callers can pass either an id or
    // finished text.
    EXPECT_EQ(loc.GetLocalizedString(Value("Not an id at all.")), QStringLiteral("Not an id at all."));
    EXPECT_EQ(loc.GetLocalizedString(Value("MENU_ONLY")), QStringLiteral("MENU_ONLY")); // not a string row
    // Inactive rows are found; texts come back untrimmed.
    EXPECT_EQ(loc.GetLocalizedString(Value("MSG_WAIT")), QStringLiteral("Please wait <Insert1>  "));
    // A row that is found but has no English text differs from a row that is not found: the first
    // gives an empty string, the second the id.
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_EMPTY")), QString()); // empty, not the id

    // The language is read at lookup time, so changing it needs no reopening of the table.
    loc.m_cLanguage = QStringLiteral("German");
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_RECORDS")), QStringLiteral("Datensätze"));
    EXPECT_EQ(loc.GetLocalizedString(Value("MSG_WAIT")), QStringLiteral("Please wait <Insert1>  ")); // blank: English
    // A language without a column of its own falls back to English, and so does a cleared language
    // name.
    loc.m_cLanguage = QStringLiteral("Klingon");
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_RECORDS")), QStringLiteral("records"));
    loc.m_cLanguage.clear();
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_RECORDS")), QStringLiteral("records"));

    // The table stays open under its alias; the selected area is untouched.
    EXPECT_EQ(xb::currentSession().selected(), 5);
    EXPECT_FALSE(xb::currentSession().areaIfUsed(5));
    // Released explicitly, so that the closing of the table can be checked while the localizer
    // still exists.
    loc.ReleaseMembers();
    EXPECT_FALSE(xb::currentSession().findAlias(loc.m_cAlias));
}

TEST_F(Localize, MissingTableGivesTheIdsAndRetries)
{
    // One localizer goes through all three stages, a missing file, a damaged one and a good one,
    // so a failure that was remembered would spoil the last lookup.
    TWLocalize loc;
    loc.m_cResourceTable = dir.filePath("nothere.dbf");
    EXPECT_FALSE(loc.OpenResourceTable());
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_RECORDS")), QStringLiteral("STR_RECORDS"));
    // A failed open leaves no alias behind.
    EXPECT_TRUE(loc.m_cAlias.isEmpty());
    // A damaged file: swallowed, the ids come back.
    QFile bad(dir.filePath("bad.dbf"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a table at all, not even close to one");
    bad.close();
    loc.m_cResourceTable = bad.fileName();
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_RECORDS")), QStringLiteral("STR_RECORDS"));
    // Once the file is there the next lookup opens it.
    loc.m_cResourceTable = path;
    // Only the table path has changed since the failures; the lookup opens the table without a
    // call to OpenResourceTable.
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_RECORDS")), QStringLiteral("records"));
}

TEST_F(Localize, PrivateSessionsUseTheLocalizersSession)
{
    TWLocalize loc;
    loc.m_cResourceTable = path;
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_RECORDS")), QStringLiteral("records"));
    const QString alias = loc.m_cAlias;
    const int priv = xb::newDataSession();
    xb::setCurrentSession(priv);
    // The table was opened in the first session. The lookup has to reach it from the private one
    // and must not open a second copy there, which the unchanged alias and the failed search below
    // confirm.
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_RECORDS")), QStringLiteral("records"));
    EXPECT_EQ(loc.m_cAlias, alias); // opened once
    EXPECT_FALSE(xb::currentSession().findAlias(alias));
    // The first session becomes current again before the private one is released, so the current
    // session is never a released one.
    xb::setCurrentSession(1);
    xb::releaseDataSession(priv);
    EXPECT_EQ(loc.GetLocalizedString(Value("STR_RECORDS")), QStringLiteral("records"));
}

TEST_F(Localize, Languages)
{
    TWLocalize loc;
    loc.m_cResourceTable = path;
    // The array starts with one element and is resized to the number of languages; its elements
    // count from 1.
    xb::ArrayPtr a = xb::Array::make(1);
    EXPECT_EQ(loc.GetLanguages(Value(a), Value(false)), 2);
    EXPECT_EQ(a->count(), 2);
    EXPECT_EQ(a->get(1).toString(), QStringLiteral("English"));
    EXPECT_EQ(a->get(2).toString(), QStringLiteral("German"));
    // With true, French is listed although no row has a French text. With false, only English and
    // German are, German having a text in a single row.
    EXPECT_EQ(loc.GetLanguages(Value(a), Value(true)), 3);
    EXPECT_EQ(a->get(3).toString(), QStringLiteral("French"));
    TWLocalize none;
    none.m_cResourceTable = dir.filePath("nothere.dbf");
    xb::ArrayPtr b = xb::Array::make(1);
    b->set(1, Value("kept"));
    // Without a table the result is 0 and the caller's array keeps its content.
    EXPECT_EQ(none.GetLanguages(Value(b), Value(true)), 0);
    EXPECT_EQ(b->get(1).toString(), QStringLiteral("kept"));
}

TEST_F(Localize, ShippedResourceSource)
{
    const QString target = dir.filePath("TQResource.dbf");
    buildResourceTable(twtest::sourceDir() + QStringLiteral("/data/resources.tsv"), target);
    TWLocalize loc;
    loc.m_cResourceTable = target;
    // The C++ literal stands for Cu\<t, where \< marks the next letter as the hot key.
    EXPECT_EQ(loc.GetLocalizedString(Value("MENU_CUT")), QStringLiteral("Cu\\<t"));
    EXPECT_EQ(loc.GetLocalizedString(Value("CMD_CAP_OK")), QStringLiteral("OK"));
    EXPECT_EQ(loc.GetLocalizedString(Value("OPG_CAP_DAILY")), QStringLiteral("\\<Daily"));
    // The error manager knows the Cancel and Quit answers only by these words.
    EXPECT_EQ(loc.GetLocalizedString(Value("MSG_CANCELHOT")).remove(QStringLiteral("\\<")), QStringLiteral("Cancel"));
    EXPECT_EQ(loc.GetLocalizedString(Value("MSG_QUITHOT")).remove(QStringLiteral("\\<")), QStringLiteral("Quit"));
    // The scheduler's day and month boxes make their ids from the English names.
    for (const char* name : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "January",
                             "February", "March", "April", "May", "June", "July", "August", "September", "October",
                             "November", "December"}) {
        // The ids come out in mixed case, such as CHK_CAP_Sunday, and are found because lookups
        // ignore letter case.
        const QString id = QStringLiteral("CHK_CAP_") + QLatin1String(name);
        EXPECT_EQ(loc.GetLocalizedString(Value(id)).remove(QStringLiteral("\\<")), QLatin1String(name));
    }
    xb::WorkArea* a = xb::currentSession().findAlias(loc.m_cAlias);
    ASSERT_TRUE(a);
    // Keeps the row checks below from passing on an empty or nearly empty table.
    EXPECT_GT(a->recordCount(), 300);
    // Every row is a string row with an English text, and no id is there twice.
    QSet<QString> ids;
    a->setOrder(QString());
    // Returning true carries the scan on to the next row.
    a->scan([&] {
        EXPECT_EQ(a->value(u"RESTYPE").toString(), QStringLiteral("S"));
        EXPECT_FALSE(a->value(u"ENGLISH").toString().trimmed().isEmpty()) << a->value(u"RESOURCE").toString().toStdString();
        ids.insert(a->value(u"RESOURCE").toString().trimmed());
        return true;
    });
    // A set drops duplicates, so with 301 rows and one repeated id it would hold 300 and the sizes
    // would differ.
    EXPECT_EQ(ids.size(), a->recordCount());
}
