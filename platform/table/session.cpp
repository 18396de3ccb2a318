// Data sessions: numbered sets of work areas, the current one, and the
// transactions that journal their writes.
#include "platform/table/session.h"

#include "platform/lang/datacontext.h"
#include "platform/table/currentsession.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace xb {

namespace detail {
int g_currentSession = 1;
} // namespace detail

using detail::g_currentSession;

namespace {

std::map<int, std::unique_ptr<DataSession>>& sessions()
{
    static std::map<int, std::unique_ptr<DataSession>> s;
    return s;
}
// The session of g_currentSession, kept so that finding it (on every field
// read of an expression) needs no look-up; cleared when it is released.
DataSession* g_current = nullptr;
// The last generation handed out (DataSession::generation).
quint64 g_generations = 0;

} // namespace

DataSession::DataSession(int id) : m_id(id), m_generation(++g_generations) {}

void DataSession::bumpGeneration() { m_generation = ++g_generations; }
DataSession::~DataSession() = default;

WorkArea& DataSession::area(int n)
{
    if (n < 1 || n > 32767)
        throw Error(err::InvalidTableNumber, QString::number(n), QStringLiteral("Table number is invalid."));
    auto& slot = m_areas[n];
    if (!slot)
        slot = std::make_unique<WorkArea>(this, n);
    return *slot;
}

WorkArea* DataSession::areaIfUsed(int n)
{
    const auto it = m_areas.find(n);
    return it != m_areas.end() && it->second->isUsed() ? it->second.get() : nullptr;
}

WorkArea* DataSession::findAlias(QStringView alias)
{
    const QString a = alias.trimmed().toString();
    if (a.isEmpty())
        return nullptr;
    for (auto& [n, wa] : m_areas)
        if (wa->isUsed() && wa->alias().compare(a, Qt::CaseInsensitive) == 0)
            return wa.get();
    // A single letter A..J names areas 1..10.
    if (a.size() == 1 && a[0].toUpper() >= u'A' && a[0].toUpper() <= u'J')
        return areaIfUsed(a[0].toUpper().unicode() - u'A' + 1);
    return nullptr;
}

void DataSession::select(int n)
{
    if (n == 0)
        n = freeArea();
    area(n);
    // The selected area is part of what field handles depend on; the data
    // context's generation carries it, so that selecting back and forth
    // (a filter on an area that is not selected) keeps the handles.
    m_selected = n;
}

void DataSession::select(QStringView alias)
{
    WorkArea* a = findAlias(alias);
    if (!a)
        throw Error(err::AliasNotFound, alias.toString(),
                    QStringLiteral("Alias '%1' is not found.").arg(alias.toString().toUpper()));
    select(a->number());
}

int DataSession::freeArea() const
{
    for (int n = 1; n <= 32767; ++n) {
        const auto it = m_areas.find(n);
        if (it == m_areas.end() || !it->second->isUsed())
            return n;
    }
    throw Error(err::InvalidTableNumber, QString(), QStringLiteral("No free work area."));
}

namespace {
QString aliasFromFile(const QString& path)
{
    QString stem = QFileInfo(path).completeBaseName().toUpper();
    for (QChar& c : stem)
        if (!(c.isLetterOrNumber() || c == u'_'))
            c = u'_';
    if (stem.isEmpty() || stem[0].isDigit())
        stem.prepend(u'_');
    return stem;
}
} // namespace

int DataSession::use(const QString& path, const QString& alias, int areaNo, OpenMode mode, bool again)
{
    QString file = findTableFile(path);
    if (file.isEmpty() && QFileInfo(path).suffix().isEmpty())
        file = findTableFile(path + QStringLiteral(".dbf"));
    if (file.isEmpty())
        throw Error(err::FileNotFound, path, QStringLiteral("File '%1' does not exist.").arg(path));
    file = QFileInfo(file).absoluteFilePath();
    const int target = areaNo < 0 ? m_selected : (areaNo == 0 ? freeArea() : areaNo);
    const QString a = (alias.trimmed().isEmpty() ? aliasFromFile(file) : alias.trimmed()).toUpper();
    WorkArea* holder = findAlias(a);
    if (holder && holder->number() != target)
        throw Error(err::AliasInUse, a, QStringLiteral("Alias name is already in use."));
    TablePtr existing;
    for (auto& [n, wa] : m_areas)
        if (n != target && wa->isUsed() && !wa->table()->isCursor() && wa->table()->path() == file)
            existing = wa->table();
    if (existing && !again)
        throw Error(err::FileInUse, file, QStringLiteral("File is in use."));
    // AGAIN opens the file once more with the mode of the first use.
    const OpenMode m = existing ? existing->mode() : mode;
    TablePtr t = Table::open(file, m);
    area(target).attach(t, a);
    return target;
}

// The area that holds an alias gives it up for a new cursor of that name.
// A letter A..J only names an area: that area's own table is never closed
// for it.
void DataSession::replaceHolder(WorkArea& holder, const QString& alias)
{
    if (holder.alias().compare(alias.trimmed(), Qt::CaseInsensitive) != 0)
        throw Error(err::AliasInUse, alias, QStringLiteral("Alias name is already in use."));
    holder.close();
}

int DataSession::createCursor(const QString& alias, const QList<FieldDef>& fields, int areaNo)
{
    const int target = areaNo < 0 ? m_selected : (areaNo == 0 ? freeArea() : areaNo);
    WorkArea* holder = findAlias(alias);
    if (holder && holder->number() != target)
        replaceHolder(*holder, alias); // CREATE CURSOR replaces a cursor of that name
    TablePtr t = Table::createCursor(alias.toUpper(), fields);
    area(target).attach(t, alias);
    select(target);
    return target;
}

int DataSession::attach(const TablePtr& table, const QString& alias, int areaNo)
{
    const int target = areaNo < 0 ? m_selected : (areaNo == 0 ? freeArea() : areaNo);
    WorkArea* holder = findAlias(alias);
    if (holder && holder->number() != target)
        replaceHolder(*holder, alias);
    area(target).attach(table, alias);
    return target;
}

void DataSession::closeArea(int n)
{
    if (WorkArea* a = areaIfUsed(n))
        a->close();
}

void DataSession::closeAlias(QStringView alias)
{
    if (WorkArea* a = findAlias(alias))
        a->close();
}

void DataSession::closeAll()
{
    // Every area is closed; the first failure is reported afterwards.
    std::exception_ptr failure;
    for (auto& [n, wa] : m_areas) {
        try {
            wa->close();
        } catch (const Error&) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    select(1);
    if (failure)
        std::rethrow_exception(failure);
}

QList<std::pair<QString, int>> DataSession::usedAliases() const
{
    QList<std::pair<QString, int>> out;
    for (auto it = m_areas.rbegin(); it != m_areas.rend(); ++it)
        if (it->second->isUsed())
            out.append({it->second->alias(), it->first});
    return out;
}

bool DataSession::isJournaled(int level, const Table* table, int recno)
{
    if (!m_journaledValid) {
        m_journaled.clear();
        m_journaledCount = 0;
        m_journaledValid = true;
    }
    for (; m_journaledCount < m_journal.size(); ++m_journaledCount) {
        const JournalEntry& j = m_journal[m_journaledCount];
        m_journaled.insert({j.level, j.table.get(), j.recno});
    }
    return m_journaled.count({level, table, recno}) > 0;
}

void DataSession::beginTransaction()
{
    if (m_txLevel == 0) {
        m_journal.clear();
        m_journaledValid = false;
    }
    ++m_txLevel;
}

void DataSession::endTransaction()
{
    if (m_txLevel == 0)
        throw Error(err::InvalidArgument, QString(), QStringLiteral("END TRANSACTION without BEGIN TRANSACTION."));
    m_journaledValid = false;
    if (--m_txLevel == 0) {
        m_journal.clear();
        return;
    }
    // The inner level's changes now belong to the outer one, whose own
    // before-image of a record (when it has one) is the older.
    const int inner = m_txLevel + 1;
    std::set<std::pair<const Table*, int>> outerImages;
    for (const auto& o : m_journal)
        if (o.level == m_txLevel && !o.before.isEmpty())
            outerImages.insert({o.table.get(), o.recno});
    std::vector<JournalEntry> kept;
    for (auto& j : m_journal) {
        if (j.level == inner) {
            const bool outerHasIt = !j.before.isEmpty() && outerImages.count({j.table.get(), j.recno}) > 0;
            if (outerHasIt)
                continue;
            j.level = m_txLevel;
        }
        kept.push_back(std::move(j));
    }
    m_journal.swap(kept);
}

void DataSession::rollback()
{
    if (m_txLevel == 0)
        throw Error(err::InvalidArgument, QString(), QStringLiteral("ROLLBACK without BEGIN TRANSACTION."));
    // The innermost level is undone, in reverse order: changed records get
    // their bytes back; appended ones are removed from the table's end, or
    // marked deleted when another user appended after them.
    std::vector<JournalEntry> undo;
    m_journaledValid = false;
    while (!m_journal.empty() && m_journal.back().level == m_txLevel) {
        undo.push_back(std::move(m_journal.back()));
        m_journal.pop_back();
    }
    --m_txLevel;
    std::map<Table*, int> firstAppended;
    for (const auto& j : undo) {
        if (!j.table->isOpen())
            continue;
        if (j.before.isEmpty()) {
            auto [it, added] = firstAppended.emplace(j.table.get(), j.recno);
            if (!added)
                it->second = qMin(it->second, j.recno);
        } else {
            j.table->writeRecord(j.recno, j.before);
        }
    }
    for (const auto& [table, first] : firstAppended) {
        if (table->removeLastRecords(first))
            continue;
        for (const auto& j : undo)
            if (j.table.get() == table && j.before.isEmpty() && j.recno <= table->recordCount())
                table->setDeleted(j.recno, true);
    }
    // Areas that stood on a removed record go to the end of the file.
    for (auto& [n, area] : m_areas)
        if (area->m_table && firstAppended.count(area->m_table.get()) && area->m_recno > area->m_table->recordCount())
            area->atEof();
}

DataSession& currentSession()
{
    if (g_current && g_current->id() == g_currentSession) [[likely]]
        return *g_current;
    g_current = &dataSession(g_currentSession);
    return *g_current;
}

DataSession& dataSession(int id)
{
    auto& all = sessions();
    auto it = all.find(id);
    if (it == all.end()) {
        if (id != 1)
            throw Error(err::InvalidArgument, QString::number(id), QStringLiteral("Data session %1 does not exist.").arg(id));
        it = all.emplace(1, std::make_unique<DataSession>(1)).first;
    }
    return *it->second;
}

QList<int> dataSessionIds()
{
    dataSession(1);
    QList<int> ids;
    for (const auto& [id, session] : sessions())
        ids.append(id);
    return ids;
}

int newDataSession()
{
    auto& all = sessions();
    dataSession(1);
    const int id = all.rbegin()->first + 1;
    all.emplace(id, std::make_unique<DataSession>(id));
    return id;
}

void setCurrentSession(int id)
{
    dataSession(id);
    g_currentSession = id;
}

void releaseDataSession(int id)
{
    if (id == 1)
        return;
    auto& all = sessions();
    auto it = all.find(id);
    if (it == all.end())
        return;
    it->second->closeAll();
    if (g_current == it->second.get())
        g_current = nullptr;
    all.erase(it);
    if (g_currentSession == id)
        g_currentSession = 1;
}

SelectScope::SelectScope() : m_session(g_currentSession), m_area(currentSession().selected()) {}

SelectScope::~SelectScope()
{
    if (sessions().count(m_session)) {
        g_currentSession = m_session;
        try {
            currentSession().select(m_area);
        } catch (const Error&) {
        }
    }
}

namespace {
QString base36(quint64 v, int width)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString out(width, u'0');
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QLatin1Char(digits[v % 36]);
        v /= 36;
    }
    return out;
}
quint64 clockTicks()
{
    // Milliseconds of the clock, never the same twice in this process.
    static quint64 last = 0;
    quint64 now = quint64(QDateTime::currentMSecsSinceEpoch()) * 8;
    if (now <= last)
        now = last + 1;
    last = now;
    return now;
}
} // namespace

QString uniqueAlias()
{
    constexpr quint64 range = 101559956668416ull; // 36^9
    return u'_' + base36(clockTicks() % range, 9);
}

QString tempFileStem()
{
    constexpr quint64 range = 2821109907456ull; // 36^8
    return base36(clockTicks() % range, 8);
}

} // namespace xb