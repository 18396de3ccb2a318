// One million rows of a generated history table fetched from a PostgreSQL
// server (started here on a Unix socket) through the ODBC client into a
// cursor, next to psql running the same SELECT with its output sent to
// /dev/null, in the same run.
#include "platform/odbc/odbc.h"
#include "platform/table/session.h"

#include "tests/support/pgserver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

namespace {

// Fetches the same million rows by two routes, through OdbcConnection into a cursor and through a
// psql process. Both benchmarks get their server from server(), which starts it and fills conthist
// on the first call, and both run kSelect, so the rows compared are the same. The ODBC side
// connects once before its timed loop, while each psql pass starts a process and connects anew.
// main deletes the server after the run.
const char* kSelect = "SELECT accountno, ondate, ontime, rectype, userid, ref, duration FROM conthist";

twtest::PgServer* server()
{
    // The initializer runs once per process. A server that failed to start is returned as well, so
    // callers must test ok() before they connect.
    static twtest::PgServer* s = [] {
        auto* p = new twtest::PgServer;
        if (!p->ok()) {
            std::fprintf(stderr, "PostgreSQL did not start: %s\n", qPrintable(p->error()));
            return p;
        }
        QList<xb::sql::ErrorRow> errors;
        auto c = xb::odbc::OdbcConnection::open(p->serverAttributes() + QStringLiteral(";Database=twtest;UID=tw;PWD=")
                                                    + xb::odbc::quoteValue(twtest::PgServer::password()),
                                                &errors);
        // The rows are generated inside the server from x alone, so every run has the same data,
        // with ten rows per account. For x = 100001 the row is A000000001, 2002-09-28, 17:41, type
        // F, USER1 and duration 00:01:00. VACUUM ANALYZE comes last so that this upkeep and the
        // planner statistics are done before timing starts.
        for (const char* sql :
             {"CREATE TABLE conthist (accountno varchar(20), ondate date, ontime char(5), rectype char(1), "
              "userid char(8), ref varchar(80), duration char(8))",
              "INSERT INTO conthist SELECT 'A' || lpad((x % 100000)::text, 9, '0'), DATE '2000-01-01' + (x % 9000), "
              "lpad((x % 24)::text, 2, '0') || ':' || lpad((x % 60)::text, 2, '0'), chr(65 + x % 6), 'USER' || (x % 50), "
              "'Call about order ' || x, '00:0' || (x % 10) || ':00' FROM generate_series(1, 1000000) x",
              "VACUUM ANALYZE conthist"})
            c->execute(QString::fromLatin1(sql), QStringLiteral("X"), xb::currentSession());
        return p;
    }();
    return s;
}

void OdbcToCursor(benchmark::State& state)
{
    twtest::PgServer* s = server();
    if (!s->ok()) {
        state.SkipWithError("no server");
        return;
    }
    QList<xb::sql::ErrorRow> errors;
    auto c = xb::odbc::OdbcConnection::open(s->serverAttributes() + QStringLiteral(";Database=twtest;UID=tw;PWD=")
                                                + xb::odbc::quoteValue(twtest::PgServer::password()),
                                            &errors);
    for (auto _ : state) {
        if (!c->execute(QString::fromLatin1(kSelect), QStringLiteral("HIST"), xb::currentSession()))
            state.SkipWithError("select failed");
        benchmark::DoNotOptimize(xb::currentSession().findAlias(u"HIST")->recordCount());
        // Frees the alias for the next pass; the closing is part of the measured time.
        xb::currentSession().closeAlias(u"HIST");
    }
}

void PsqlToDevNull(benchmark::State& state)
{
    twtest::PgServer* s = server();
    if (!s->ok()) {
        state.SkipWithError("no server");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // psql takes the password from the environment and so does not stop to prompt for it.
    env.insert(QStringLiteral("PGPASSWORD"), twtest::PgServer::password());
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(s->binFolder() + QStringLiteral("/psql"),
                {QStringLiteral("-h"), s->socketDir(), QStringLiteral("-p"), QString::number(s->port()),
                 QStringLiteral("-U"), twtest::PgServer::user(), QStringLiteral("-d"), twtest::PgServer::database(),
                 QStringLiteral("-c"), QString::fromLatin1(kSelect)});
        // False from waitForFinished covers a psql that did not start as well as one still running
        // after ten minutes.
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            state.SkipWithError("psql failed");
    }
}

} // namespace

BENCHMARK(OdbcToCursor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PsqlToDevNull)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The static holds a plain pointer, so nothing else would run the server's destructor.
    delete server();
    return 0;
}
