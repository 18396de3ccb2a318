// The query engine working from the dictionary's collections: it reads them
// by member name, so fields, tables and relations come from the dictionary
// file, and running a query writes nothing into it.

#include "metafixture.h"

#include "twquery/twqueryengine.h"

#include "tests/support/errorrecorder.h"

using xb::Value;

namespace {

// Fixture for running a query engine on a dictionary built by the test itself. It adds an error
// recorder to the base fixture and publishes it as oError while a test runs, so code that looks up
// that public name finds the recorder.
struct DictionaryQuery : twtest::MetaFixture {
    xb::Ref<twtest::ErrorRecorder> recorder = xb::create<twtest::ErrorRecorder>();

    void SetUp() override
    {
        // The base fixture is set up before the name is published, and TearDown undoes the two
        // steps in reverse.
        MetaFixture::SetUp();
        TWSetPublic(QStringLiteral("oError"), recorder);
    }
    void TearDown() override
    {
        TWReleasePublic(QStringLiteral("oError"));
        MetaFixture::TearDown();
    }
};

TEST_F(DictionaryQuery, JoinsComeFromTheDictionaryRelations)
{
    file = path(QStringLiteral("repmeta.dbf"));
    alias = TWCreateMetaData(file);
    table(alias, QStringLiteral("CUSTOMER"), QStringLiteral("Customers"));
    table(alias, QStringLiteral("ORDERS"), QStringLiteral("Orders"));
    for (const char* f : {"CUSTOMER.CUSTNO", "CUSTOMER.NAME", "ORDERS.CUSTNO", "ORDERS.TOTAL"})
        field(alias, QString::fromLatin1(f), QString::fromLatin1(f));
    add(alias, {{"RECTYPE", Value(QStringLiteral("R"))}, {"OBJECTNAME", Value(QStringLiteral("Orders"))},
                {"ALIAS1", Value(QStringLiteral("ORDERS"))}, {"ALIAS2", Value(QStringLiteral("CUSTOMER"))},
                {"RELEXPR", Value(QStringLiteral("ORDERS.CUSTNO=CUSTOMER.CUSTNO"))}, {"JOINWEIGHT", Value(1.0)}});
    // Closing the work areas here makes the engine start from the dictionary as it stands on disk,
    // reopened by TWOpenMetaData.
    xb::currentSession().closeAll();
    const QString opened = TWOpenMetaData(file);
    // Taken after the reopening, so a difference found later can come only from the query and its
    // collections.
    const QByteArray before = fingerprint(file);

    auto q = xb::create<TWQueryEngine>();
    q->m_lQuiet = true;
    q->m_lDoSelect = false;
    q->m_oFieldCollection = Value(collection<TWRFieldMetaData>(opened));
    q->m_oRelationCollection = Value(collection<TWRRelationMetaData>(opened));
    q->m_oCursorCollection = Value(collection<TWRCursorMetaData>(opened));
    q->m_cAlias = QStringLiteral("CUSTOMER");
    q->m_cSelectFields = QStringLiteral("CUSTOMER.NAME,ORDERS.TOTAL");
    q->m_cFilter = QStringLiteral("ORDERS.TOTAL>100");
    ASSERT_TRUE(q->DoQuery()) << q->m_cErrorMessage.toStdString();
    // The FROM clause begins with ORDERS, the relation's ALIAS1, although m_cAlias names CUSTOMER.
    EXPECT_EQ(q->m_cSQLSelect, QStringLiteral("select CUSTOMER.NAME,ORDERS.TOTAL from ORDERS inner join CUSTOMER on "
                                              "ORDERS.CUSTNO=CUSTOMER.CUSTNO where ORDERS.TOTAL>100"));
    // The engine goes and the tables are closed before the second fingerprint, so a write held
    // back until then would show too.
    q.reset();
    xb::currentSession().closeAll();
    EXPECT_EQ(fingerprint(file), before);
}

} // namespace
