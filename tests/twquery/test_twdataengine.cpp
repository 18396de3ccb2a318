// The data engine as the query engine reaches it: through oApp.oData, by name.

#include "twquery/twdataengine.h"

#include "twcommon/twbase.h"

#include <gtest/gtest.h>

using xb::Value;

namespace {

// The class is reached by name through the meta-object, so the property and the methods need
// Q_PROPERTY and Q_INVOKABLE; a renamed member would no longer be found.
class FakeEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cErrorMessage MEMBER m_cErrorMessage)
public:
    QString m_cErrorMessage;
    QString lastSelect;
    Q_INVOKABLE bool IsCursorLocal(const QString& alias) { return alias.compare(u"LOCAL", Qt::CaseInsensitive) == 0; }
    Q_INVOKABLE bool ExecuteSQLSelect(const QString& select, const QString&)
    {
        lastSelect = select;
        m_cErrorMessage = select.isEmpty() ? QStringLiteral("empty") : QString();
        return !select.isEmpty();
    }
};

class FakeApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value oData MEMBER m_oData)
public:
    xb::Value m_oData = Value::null();
};

} // namespace

TEST(DataEngine, ReachedThroughTheApplication)
{
    // With no oApp set there is no engine: a cursor then counts as local, and a select fails but
    // still gives a reason.
    EXPECT_EQ(TWDataEngine(), nullptr);
    EXPECT_TRUE(TWDataEngineIsCursorLocal("anything"));
    QString why;
    EXPECT_FALSE(TWDataEngineExecuteSQLSelect("SELECT 1", "c", &why));
    EXPECT_FALSE(why.isEmpty());

    auto app = xb::create<FakeApp>();
    auto engine = xb::create<FakeEngine>();
    app->m_oData = Value(engine);
    TWSetPublic("oApp", Value(app));
    EXPECT_TRUE(TWDataEngineIsCursorLocal("local"));
    EXPECT_FALSE(TWDataEngineIsCursorLocal("remote"));
    EXPECT_TRUE(TWDataEngineExecuteSQLSelect("SELECT * FROM T", "c", &why));
    EXPECT_EQ(engine->lastSelect, "SELECT * FROM T");
    // The fake refuses an empty select and leaves "empty" in cErrorMessage, which has to arrive
    // unchanged in why.
    EXPECT_FALSE(TWDataEngineExecuteSQLSelect("", "c", &why));
    EXPECT_EQ(why, "empty");
    // A public variable outlives the test body, so oApp is taken away again for the tests that
    // follow.
    TWReleasePublic("oApp");
}

#include "test_twdataengine.moc"
