// The per-table path on the sample GoldMine database with 100,000 contacts:
// a three-table report (contacts of one state with their history and their
// additional contacts) that the data engine selects table by table from the
// native source, each table with the fields and the conditions it serves,
// and joins in the local SQL engine; next to the sqlite3 shell running the
// same SELECT whole on the same rows already in SQLite.
//
//   bench_datasplit [--benchmark_...]
//
// The installation, its dictionary and the SQLite copy are made once in the
// temporary folder and kept for later runs.
#include "twreports/twrdataengine.h"
#include "twreports/twrmeta.h"

#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "platform/table/session.h"
#include "tools/sampledb.h"

#include "bench/benchsupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

using xb::Value;
using benchsupport::addRecord;

// This and kHistory are read while the installation is being made. Once the marker file exists in
// the kept folder, a new value has no effect until that folder or its marker is removed.
constexpr int kContacts = 100000;
constexpr int kHistory = 3;

QString folder()
{
    static const QString d = benchsupport::keptFolder(QStringLiteral("tw_bench_datasplit"));
    return d;
}

// Set by makeData from the first CONTACT1 record, in a fresh folder and in a kept one alike.
// selectText and Report read it, so makeData must have run before either uses it.
QString gState;

// The columns each table delivers, in the SQLite copy as in the report.
const QList<std::pair<const char*, QStringList>> kTables = {
    {"CONTACT1", {"ACCOUNTNO", "COMPANY", "CITY", "STATE"}},
    {"CONTHIST", {"ACCOUNTNO", "REF", "ONDATE"}},
    {"CONTSUPP", {"ACCOUNTNO", "RECTYPE", "CONTACT"}},
};

// The joins multiply rows: a contact with 3 history records and 2 matching additional contacts
// yields 3 * 2 = 6 result rows. The two WHERE conditions are repeated as condition objects in
// Report, so a change here has to be made there too.
QString selectText()
{
    return QStringLiteral("select CONTACT1.COMPANY,CONTACT1.CITY,CONTHIST.REF,CONTHIST.ONDATE,CONTSUPP.CONTACT"
                          " from CONTACT1 join CONTHIST on CONTACT1.ACCOUNTNO=CONTHIST.ACCOUNTNO"
                          " join CONTSUPP on CONTACT1.ACCOUNTNO=CONTSUPP.ACCOUNTNO"
                          " where CONTACT1.STATE='%1' and CONTSUPP.RECTYPE='C'")
        .arg(gState);
}

// The installation, its dictionary and the SQLite copy; made once per folder.
QString makeData()
{
    // Remembers the data folder within the process; the marker file below does the same between
    // processes.
    static QString data;
    if (!data.isEmpty())
        return data;
    // The marker is written after the tables, the SQLite copy and the dictionary. If a run stops
    // halfway, the file is absent and the next run builds everything again. Its content is the
    // path of the data folder.
    const QString done = folder() + QStringLiteral("/complete");
    if (!QFile::exists(done)) {
        fprintf(stderr, "making the sample installation with %d contacts...\n", kContacts);
        sampledb::Options o;
        o.contacts = kContacts;
        o.historyPerContact = kHistory;
        const sampledb::Installation gm = sampledb::writeInstallation(folder() + QStringLiteral("/gm"), o);
        const QString db = folder() + QStringLiteral("/gm.sqlite");
        QFile::remove(db);
        sqlite3* s = nullptr;
        sqlite3_open(db.toUtf8().constData(), &s);
        // One transaction spans the creation and filling of the three tables, which spares a
        // commit per inserted row.
        sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& [table, columns] : kTables) {
            const QString name = QString::fromLatin1(table);
            // The separator supplies the type for all columns but the last, and the pattern
            // supplies that one: CONTSUPP becomes CONTSUPP(ACCOUNTNO TEXT,RECTYPE TEXT,CONTACT
            // TEXT).
            sqlite3_exec(s,
                         QStringLiteral("CREATE TABLE %1(%2 TEXT)").arg(name, columns.join(QStringLiteral(" TEXT,")))
                             .toUtf8()
                             .constData(),
                         nullptr, nullptr, nullptr);
            const xb::TablePtr t = xb::Table::open(gm.fullSetDir + name + QStringLiteral(".DBF"), xb::OpenMode::ReadOnly);
            const QStringList marks(columns.size(), QStringLiteral("?"));
            // Values are inserted by position. Table definition and bind loop both walk the same
            // list from kTables, so they stay in step when a column is added there.
            const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(name, marks.join(u',')).toUtf8();
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(s, sql.constData(), -1, &st, nullptr);
            for (int r = 1; r <= t->recordCount(); ++r) {
                // DBF records marked as deleted remain in the file and are counted by
                // recordCount(), so they have to be left out one by one.
                if (t->isDeleted(r))
                    continue;
                for (int c = 0; c < columns.size(); ++c) {
                    // Dates are stored as ISO text such as 2003-01-15. An empty date becomes an
                    // empty string rather than NULL, and other values lose their padding, which
                    // lets the SELECT compare STATE and RECTYPE with plain literals.
                    const Value v = t->value(r, columns[c]);
                    const QByteArray text = (v.isDate() ? (v.toDate().isValid() ? v.toDate().toString(Qt::ISODate)
                                                                                : QString())
                                                        : v.toString().trimmed())
                                                .toUtf8();
                    // text ends with this pass of the loop, before the statement is stepped, so
                    // SQLite must take its own copy.
                    sqlite3_bind_text(st, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                }
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(s);

        const QString alias = benchsupport::newDictionary(folder(), gm.fullSetDir);
        for (const auto& [table, columns] : kTables) {
            const QString name = QString::fromLatin1(table);
            // Each table gets one C record followed by an F record per column. Relation records
            // are not needed here because the SELECT text spells out its own joins.
            addRecord(alias, {{"RECTYPE", Value(QStringLiteral("C"))},
                              {"OBJECTNAME", Value(name)},
                              {"ALIAS", Value(name)},
                              {"DATABASE", Value(QStringLiteral("GoldMine"))}});
            for (const QString& column : columns)
                addRecord(alias, {{"RECTYPE", Value(QStringLiteral("F"))},
                                  {"OBJECTNAME", Value(name + u'.' + column)},
                                  {"ALIAS", Value(name)},
                                  {"CAPTION", Value(column)},
                                  {"FIELDEXPR", Value(name + u'.' + column)},
                                  {"FIELDTYPE", Value(column == u"ONDATE" ? QStringLiteral("D") : QStringLiteral("C"))},
                                  {"REPORTABLE", Value(true)},
                                  {"FILTERABLE", Value(true)}});
        }
        xb::currentSession().closeAlias(alias);
        // Reached once everything else has been written. The file is closed when f leaves this
        // block, so the read below finds the whole path.
        QFile f(done);
        f.open(QIODevice::WriteOnly);
        f.write(gm.fullSetDir.toUtf8());
    }
    // A fresh build and a kept folder both take the path from the marker, so the two cases go
    // through the same code from here on.
    QFile f(done);
    f.open(QIODevice::ReadOnly);
    data = QString::fromUtf8(f.readAll());
    const xb::TablePtr c1 = xb::Table::open(data + QStringLiteral("CONTACT1.DBF"), xb::OpenMode::ReadOnly);
    gState = c1->value(1, u"STATE").toString().trimmed();
    return data;
}

// An engine set up to run a given SELECT, without field or sort collections. engine points into
// engineRef and depends on it for its lifetime.
struct Report {
    xb::ObjectRef engineRef;
    TWDataEngine* engine = nullptr;

    // makeData comes first because the dictionary must exist and gState must be set. The
    // dictionary path is assigned before SetupDataEnvironment, and the conditions follow once the
    // engine has been set up.
    Report()
    {
        makeData();
        engineRef = xb::createObject(QStringLiteral("TWDataEngine"), QStringLiteral("TWReports"));
        engine = qobject_cast<TWDataEngine*>(engineRef.get());
        engine->m_cMetaDataTable = folder() + QStringLiteral("/repmeta.dbf");
        engine->SetupDataEnvironment();
        engine->m_lPerformJoins = true; // the joins are made here, table by table
        // The same two conditions as in the WHERE clause of selectText. The first has nothing
        // before it and so gets an empty connection; the second is attached with " and ".
        condition("CONTACT1.STATE", gState, QString());
        condition("CONTSUPP.RECTYPE", QStringLiteral("C"), QStringLiteral(" and "));
    }
    ~Report()
    {
        engine->Release();
        xb::currentSession().closeAll();
    }
    // Builds an equality condition on a character field and stores it in the engine's query.
    // CalcCondition takes no arguments and works from the object, so names, type, operator and
    // values are set before it is called.
    void condition(const char* field, const QString& value, const QString& connection)
    {
        auto c = xb::create<TWCondition>();
        c->m_cFieldName = c->m_cFieldExpr = c->m_cFieldDesc = QString::fromLatin1(field);
        c->m_cFieldType = QStringLiteral("C");
        c->m_nFieldLen = 20;
        c->m_cConnection = connection;
        c->setOperatorClass(QStringLiteral("TWOperatorEquals"));
        c->setValues({Value(value)});
        c->CalcCondition();
        engine->query()->SaveCondition(Value(xb::ObjectRef(c)));
    }
    // Runs the SELECT into the alias RESULT and returns its record count, or -1 if the query fails
    // or the alias is not there. A count of 0 is therefore a valid, empty result.
    int run()
    {
        if (!engine->PerformQuery(selectText(), QStringLiteral("RESULT")))
            return -1;
        xb::WorkArea* a = xb::currentSession().findAlias(QStringLiteral("RESULT"));
        const int rows = a ? a->recordCount() : -1;
        // Frees the alias, because the next run asks for the same name. The count has been taken
        // already, as the work area is not to be used after this.
        xb::currentSession().closeAlias(QStringLiteral("RESULT"));
        return rows;
    }
};

void SplitPath(benchmark::State& state)
{
    Report r;
    r.run(); // the tables are opened once, as for any later report
    int rows = 0;
    for (auto _ : state) {
        rows = r.run();
        // A negative count stands for failure, and the engine's own message is passed on to the
        // benchmark report.
        if (rows < 0)
            state.SkipWithError(r.engine->m_cErrorMessage.toStdString().c_str());
    }
    state.counters["rows"] = rows;
}
BENCHMARK(SplitPath)->Unit(benchmark::kMillisecond);

// Needs the data but no engine, so it calls makeData directly; that also sets gState before
// selectText puts it into the query.
void ShellWholeSelect(benchmark::State& state)
{
    makeData();
    const QString select = selectText() + u';';
    int rows = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {folder() + QStringLiteral("/gm.sqlite"), select});
        p.waitForFinished(-1);
        // The shell prints one line per row, so the number of line breaks is the row count as long
        // as no value contains one. Reading the output is part of the measured time. The count can
        // be compared with the one from SplitPath.
        rows = int(p.readAllStandardOutput().count('\n'));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(ShellWholeSelect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
