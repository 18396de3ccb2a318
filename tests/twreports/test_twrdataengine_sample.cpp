// A two-table report over the sample GoldMine database, made into a cursor
// by the data engine through a native source on the contact set's folder
// and through the DBF-folder connection that answers the dBase driver.

#include "twreports/twrdataengine.h"

#include "twreports/twrfields.h"
#include "twreports/twrmeta.h"

#include "twquery/twqueryengine.h"

#include "tests/twreports/metafixture.h"
#include "tools/sampledb.h"

#include <QSet>

using xb::Value;
using namespace twtest;

namespace {

// One data source for the same report. The name becomes the last part of the test name, so it must
// be unique within the suite and hold only letters, digits or underscores.
struct SampleCase {
    const char* name;
    QList<std::pair<QString, Value>> database; // columns of the D record besides its name
};

struct SampleReport : MetaFixture, ::testing::WithParamInterface<SampleCase> {};

} // namespace

// The expected company list is worked out by walking the tables directly, then the engine must
// arrive at the same list from metadata alone. Both sources are held to the same expectation, so a
// difference between them shows up as a failure of one case.
TEST_P(SampleReport, TwoTableReportBecomesACursor)
{
    const sampledb::Installation gm = sampledb::writeInstallation(path(QStringLiteral("gm")));
    const QString folder = gm.fullSetDir;

    // What the report must give: contacts of one state that have a CONTACT2 row.
    const xb::TablePtr c1 = xb::Table::open(folder + QStringLiteral("CONTACT1.DBF"), xb::OpenMode::ReadOnly);
    const xb::TablePtr c2 = xb::Table::open(folder + QStringLiteral("CONTACT2.DBF"), xb::OpenMode::ReadOnly);
    QSet<QString> withDetails;
    // Record numbers start at 1, so the loop includes recordCount() itself. Deleted rows are still
    // counted and have to be skipped by hand.
    for (int r = 1; r <= c2->recordCount(); ++r)
        if (!c2->isDeleted(r))
            withDetails.insert(c2->value(r, u"ACCOUNTNO").toString());
    // Taking the state from a real record means the filter value occurs in the data. It is trimmed
    // here and in the comparison below, while ACCOUNTNO is matched exactly as both tables return
    // it.
    const QString state = c1->value(1, u"STATE").toString().trimmed();
    ASSERT_FALSE(state.isEmpty());
    QStringList companies;
    for (int r = 1; r <= c1->recordCount(); ++r)
        if (!c1->isDeleted(r) && c1->value(r, u"STATE").toString().trimmed() == state
            && withDetails.contains(c1->value(r, u"ACCOUNTNO").toString()))
            companies << c1->value(r, u"COMPANY").toString().trimmed();
    // The lists are later compared element by element, so this order has to agree with the one the
    // engine's sort gives, which is expected to ignore case.
    std::sort(companies.begin(), companies.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    c1->close();
    c2->close();
    // With fewer than two companies the comparison could not tell a sorted result from an unsorted
    // one.
    ASSERT_GT(companies.size(), 1);

    file = path(QStringLiteral("repmeta.dbf"));
    alias = TWCreateMetaData(file);
    // The D record describes the database: FIELDEXPR carries the folder, and the columns of the
    // current case are appended to it. The table records below refer to it by its OBJECTNAME, so
    // both strings must stay equal.
    Columns db = {{"RECTYPE", Value(QStringLiteral("D"))}, {"OBJECTNAME", Value(QStringLiteral("GoldMine"))},
                  {"FIELDEXPR", Value(folder, xb::Type::Memo)}};
    for (const auto& [column, value] : GetParam().database)
        db.append({column, value});
    add(alias, db);
    for (const char* t : {"CONTACT1", "CONTACT2"})
        table(alias, QString::fromLatin1(t), QString::fromLatin1(t), {{"DATABASE", Value(QStringLiteral("GoldMine"))}});
    field(alias, QStringLiteral("CONTACT1.COMPANY"), QStringLiteral("Company"), {{"FIELDLEN", Value(40.0)}});
    field(alias, QStringLiteral("CONTACT1.STATE"), QStringLiteral("State"), {{"FIELDLEN", Value(20.0)}});
    field(alias, QStringLiteral("CONTACT2.UINDUSTRY"), QStringLiteral("Industry"), {{"FIELDLEN", Value(25.0)}});
    // The R record relates the two tables by ACCOUNTNO. The expected list leaves out contacts
    // without a CONTACT2 row, so the join must drop them too.
    add(alias, {{"RECTYPE", Value(QStringLiteral("R"))},
                {"OBJECTNAME", Value(QStringLiteral("Details"))},
                {"ALIAS1", Value(QStringLiteral("CONTACT1"))},
                {"ALIAS2", Value(QStringLiteral("CONTACT2"))},
                {"EXPR1", Value(QStringLiteral("CONTACT1.ACCOUNTNO"))},
                {"EXPR2", Value(QStringLiteral("CONTACT2.ACCOUNTNO"))}});
    // The metadata is complete at this point; the engine receives the file name, not this alias.
    xb::currentSession().closeAlias(alias);

    xb::ObjectRef ref = xb::createObject(QStringLiteral("TWDataEngine"), QStringLiteral("TWReports"));
    // The pointer is borrowed from ref, which must stay in scope as long as engine is used.
    auto* engine = qobject_cast<TWDataEngine*>(ref.get());
    engine->m_oLogger = Value(xb::ObjectRef(logger));
    engine->m_cMetaDataTable = file;
    auto fields = xb::create<TWRFieldCollection>();
    int order = 0;
    // The pre-increment numbers the columns 1, 2 and 3 in the order listed.
    for (const char* n : {"CONTACT1.COMPANY", "CONTACT1.STATE", "CONTACT2.UINDUSTRY"})
        qobject_cast<TWRField*>(fields->AddItem(Value(QString::fromLatin1(n))).toObject())->m_nOrder = ++order;
    auto sorts = xb::create<TWRSortCollection>();
    qobject_cast<TWRSort*>(sorts->AddItem(Value(QStringLiteral("CONTACT1.COMPANY"))).toObject())->m_cFieldName =
        QStringLiteral("CONTACT1.COMPANY");
    ASSERT_TRUE(engine->SetupDataEnvironment(Value(xb::ObjectRef(fields)), Value(xb::ObjectRef(sorts))))
        << engine->m_cErrorMessage.toStdString();
    ASSERT_TRUE(engine->m_lConnected) << engine->m_cErrorMessage.toStdString();
    // For a state of CA this gives CONTACT1.STATE='CA'. It has to be set before CreateCursor,
    // which builds the result.
    engine->m_cStdFilter = QStringLiteral("CONTACT1.STATE='") + state + u'\'';

    // The report brings its columns and its sort: with the standard filter
    // applied locally the result is sorted while it is processed.
    auto report = xb::create<QObject>();
    xb::addProperty(report.get(), QStringLiteral("oFieldsCollection"), Value(xb::ObjectRef(fields)));
    xb::addProperty(report.get(), QStringLiteral("oSortCollection"), Value(xb::ObjectRef(sorts)));
    ASSERT_TRUE(engine->CreateCursor(Value(xb::ObjectRef(report)))) << engine->m_cErrorMessage.toStdString() << " / "
                                               << engine->query()->m_cSQLSelect.toStdString();
    // The result is found by the alias the engine stored in m_cCursor2.
    xb::WorkArea* result = xb::currentSession().findAlias(engine->m_cCursor2);
    ASSERT_TRUE(result);
    QStringList got;
    for (result->goTop(); !result->eof(); result->skip())
        got << result->value(u"COMPANY").toString().trimmed();
    EXPECT_EQ(got, companies);
    EXPECT_EQ(engine->m_cSortExpr, QStringLiteral("CONTACT1.COMPANY"));
    // An index of 0 or more means the column exists, so the field from the second table reached
    // the cursor.
    EXPECT_GE(result->table()->fieldIndex(u"UINDUSTRY"), 0);
    // Released last, after the final read through result, which is a plain pointer.
    engine->Release();
}

// The generator at the end turns each case name into a test such as
// Sources/SampleReport.TwoTableReportBecomesACursor/Native.
INSTANTIATE_TEST_SUITE_P(
    Sources, SampleReport,
    ::testing::Values(SampleCase{"Native", {{QStringLiteral("ALIASCAP"), Value(QStringLiteral("NATIVE"))}}},
                      SampleCase{"DbfFolder",
                                 {{QStringLiteral("ALIASCAP"), Value(QStringLiteral("ODBC"))},
                                  {QStringLiteral("INPUTMASK"),
                                   Value(QStringLiteral("Microsoft dBase Driver (*.dbf)"), xb::Type::Memo)}}}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });
