// A script's time limit stops a long SELECT while SQLite runs it, and the
// engine stays usable afterwards.

#include "platform/lang/interpreter.h"
#include "platform/sql/localsql.h"

#include <gtest/gtest.h>

#include <limits>

using namespace xb;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

QString runScript(const QString& text, qint64 milliseconds)
{
    lang::Interpreter in;
    in.limits.maxSteps = std::numeric_limits<qint64>::max();
    in.limits.maxMilliseconds = milliseconds;
    try {
        const Value v = in.run(lang::parseProgram(text));
        return v.isLogical() ? QStringLiteral("done") : QString::number(v.toDouble());
    } catch (const lang::ScriptLimitExceeded&) {
        return QStringLiteral("limit");
    }
}

} // namespace

TEST(SqlTimeLimit, StopsTheStatementThatRuns)
{
    installTableEngine();
    DataSession& s = currentSession();
    s.closeAll();
    s.createCursor("nums", {{"N", 'N', 6}}, 0);
    for (int i = 0; i < 100; ++i)
        s.current().appendValues({Value(double(i))});
    lang::setSqlRunner([](const QString& statement, lang::Env&) { sql::executeSelect(statement); });

    // A hundred million rows: seconds of work, stopped at the limit. The
    // SELECT is the script's last statement, so only the engine can stop it.
    EXPECT_EQ(runScript(QStringLiteral("select count(*) from nums a, nums b, nums c, nums d into cursor q"), 100),
              QStringLiteral("limit"));
    EXPECT_EQ(s.findAlias(QStringLiteral("q")), nullptr);
    // TRY cannot catch the limit.
    EXPECT_EQ(runScript(QStringLiteral("try\n select count(*) from nums a, nums b, nums c, nums d into cursor q\n"
                                       "catch\nendtry\nreturn 1"),
                        100),
              QStringLiteral("limit"));
    // The next statement runs as usual.
    EXPECT_EQ(runScript(QStringLiteral("select count(*) as k from nums a, nums b into cursor q\nreturn q.k"), 60000),
              QStringLiteral("10000"));
    lang::setSqlRunner({});
    s.closeAll();
}
