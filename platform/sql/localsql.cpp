#include "platform/sql/localsql.h"
#include "platform/sql/localsqlparts.h"

#include "platform/lang/collation.h"
#include "platform/lang/evaluator.h"
#include "platform/runtime/array.h"
#include "platform/lang/functions.h"
#include "platform/lang/interpreter.h"
#include "platform/lang/parser.h"
#include "platform/lang/settings.h"
#include "platform/sql/servedtable.h"
#include "platform/sql/sqlselect.h"
#include "platform/sql/workcolumns.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>

namespace xb::sql {

using namespace detail;

SelectResult executeSelect(QStringView statement) { return executeSelect(statement, currentSession()); }

namespace {

// The local engine's work database keeps every table it loaded until the
// table changes or goes away, so that a series of selects over the same
// cursors loads each only once.
struct LocalCache {
    struct Entry {
        std::weak_ptr<Table> table;
        const Table* key = nullptr;
        quint64 changes = 0;
        int count = 0;
        bool skipDeleted = false;
        bool general = false;
        QString name;
        detail::ColumnNeed columns;
        QString served; // a table served in place: not loaded, never stale
        QString layout; // of a served table: its columns are the fields it had
    };
    static QString layoutOf(const Table& t)
    {
        QString out;
        for (const FieldDef& f : t.fields())
            out += f.name + u' ' + QLatin1Char(f.type) + QString::number(f.width) + u',';
        return out;
    }
    sqlite3* db = nullptr;
    std::vector<Entry> entries;
    int next = 1;

    ~LocalCache()
    {
        if (db)
            sqlite3_close(db);
    }
    void drop(const Entry& e)
    {
        if (!e.served.isEmpty())
            detail::dropServed(db, e.name, e.served);
        else
            exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteId(e.name)));
    }
    // `joined`: the statement reads more than one table.
    QString load(const TablePtr& t, bool skipDeleted, detail::ColumnNeed need, bool joined)
    {
        if (!db)
            db = detail::openDatabase();
        // Forget tables that are gone.
        for (size_t i = entries.size(); i-- > 0;)
            if (entries[i].table.expired()) {
                drop(entries[i]);
                entries.erase(entries.begin() + long(i));
            }
        if (!t->isCursor() && !t->isExclusive())
            t->refresh(); // other users' appends
        const bool general = langSettings().generalCollation();
        // Tables are served in place: a join's keys are looked up from them,
        // and a statement over one table reads the records once, with no
        // copy made first. A table that statements over it alone read again
        // unchanged is loaded on the second read, and the loaded rows serve
        // the reads after: SQLite reads its own rows at less cost than a
        // served table's, which pays for the load from the third read on.
        bool serve = detail::canServe(*t);
        for (const Entry& e : entries)
            if (serve && !joined && e.key == t.get() && e.skipDeleted == skipDeleted && e.general == general &&
                e.changes == t->changeCount() && e.count == t->recordCount())
                serve = false;
        for (size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            if (e.key != t.get() || e.skipDeleted != skipDeleted || e.general != general)
                continue;
            if (serve && !e.served.isEmpty() && e.layout == layoutOf(*t)) {
                e.changes = t->changeCount(); // what it was last read as
                e.count = t->recordCount();
                return e.name;
            }
            if (!serve && e.served.isEmpty() && e.changes == t->changeCount() && e.count == t->recordCount()) {
                if (e.columns.covers(need))
                    return e.name;
                need = e.columns.with(need); // what earlier statements used stays loaded
            }
            drop(e);
            entries.erase(entries.begin() + long(i));
            break;
        }
        Entry e{t, t.get(), t->changeCount(), t->recordCount(), skipDeleted, general,
                QStringLiteral("__xb_t%1").arg(next++), need, QString(), QString()};
        if (serve) {
            e.served = detail::serveTable(db, e.name, t, skipDeleted, false);
            e.layout = layoutOf(*t);
        } else {
            detail::loadTable(db, e.name, *t, skipDeleted, need);
        }
        entries.push_back(e);
        return e.name;
    }
};

LocalCache& localCache()
{
    static LocalCache c;
    return c;
}

} // namespace

SelectResult executeSelect(QStringView statement, DataSession& session)
{
    const auto s = parseSelect(statement);
    size_t tables = 0;
    for (const SelectStatement* part = s.get(); part; part = part->unionWith.get())
        tables += part->from.size();
    LocalCache& cache = localCache();
    if (!cache.db)
        cache.db = detail::openDatabase();
    const bool skipDeleted = session.settings.deleted;
    std::vector<QString> views;
    const auto dropViews = [&] {
        for (const QString& v : views)
            sqlite3_exec(cache.db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoteId(v)).toUtf8().constData(), nullptr,
                         nullptr, nullptr);
    };
    try {
        SelectResult r = detail::runSelect(*s, statement, cache.db, session, [&](const TableRef& ref, const QString& alias) {
            TablePtr t;
            if (WorkArea* a = session.findAlias(ref.table)) {
                t = a->table();
            } else {
                QString file = findTableFile(ref.table);
                if (file.isEmpty())
                    file = findTableFile(ref.table + QStringLiteral(".dbf"));
                if (file.isEmpty())
                    throw Error(err::FileNotFound, ref.table, QStringLiteral("File '%1' does not exist.").arg(ref.table));
                t = Table::open(file, OpenMode::ReadOnly);
            }
            const QString stored = cache.load(t, skipDeleted, detail::columnsUsed(statement, *t), tables > 1);
            exec(cache.db, QStringLiteral("CREATE TEMP VIEW %1 AS SELECT rowid, * FROM %2").arg(quoteId(alias), quoteId(stored)));
            views.push_back(alias);
            return t;
        });
        dropViews();
        return r;
    } catch (...) {
        dropViews();
        throw;
    }
}

} // namespace xb::sql
