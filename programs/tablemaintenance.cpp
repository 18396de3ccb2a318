#include "programs/tablemaintenance.h"

#include "platform/runtime/error.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "platform/ui/tagpicker.h"

#include <QFile>
#include <QFileInfo>

void TWTableMaintenance::addTable(const QString& name, const QString& path, const QList<xb::FieldDef>& fields,
                                  int permissions)
{
    m_tables.append({name, path, fields, permissions});
}

QStringList TWTableMaintenance::tableNames() const
{
    QStringList names;
    for (const Entry& e : m_tables)
        names.append(e.name);
    return names;
}

// The pointers refer to entries inside m_tables, so the list must not be changed while a result is
// in use. An unknown name gives an empty result: Reindex and Repair then return true and
// NeedUpdate false, while Update treats it as an error.
QList<const TWTableMaintenance::Entry*> TWTableMaintenance::select(const QString& tables) const
{
    QList<const Entry*> chosen;
    const bool all = tables.compare(QStringLiteral("ALL!ALL"), Qt::CaseInsensitive) == 0;
    for (const Entry& e : m_tables)
        if (all || e.name.compare(tables, Qt::CaseInsensitive) == 0)
            chosen.append(&e);
    return chosen;
}

bool TWTableMaintenance::Reindex(const QString& tcTables)
{
    // Index tags are built from the records whenever a table opens, so
    // reindexing is opening each table whole and reading every record.
    m_cErrorText.clear();
    for (const Entry* e : select(tcTables)) {
        // A file that does not exist yet is no failure here; creating it is left to Update.
        if (!QFileInfo::exists(e->path))
            continue;
        try {
            xb::TablePtr t = xb::Table::open(e->path, xb::OpenMode::Exclusive);
            for (int r = 1; r <= t->recordCount(); ++r)
                t->recordData(r);
            t->close();
        } catch (const xb::Error& err) {
            m_cErrorText = e->name + QStringLiteral(": ") + err.message();
            return false;
        }
    }
    return true;
}

// Empty text means nothing to do. Columns are compared by name alone, so a different type or width
// is not noticed. If the entry needs A, B and C and the file has only A, the result is "add the
// columns B, C". A table that cannot be opened also gives text, so NeedUpdate answers true for it.
QString TWTableMaintenance::toDo(const Entry& e) const
{
    if (e.fields.isEmpty())
        return QString();
    if (!QFileInfo::exists(e.path))
        return QStringLiteral("create the table");
    try {
        xb::TablePtr t = xb::Table::open(e.path, xb::OpenMode::ReadOnly);
        QStringList missing;
        for (const xb::FieldDef& f : e.fields)
            if (t->fieldIndex(f.name) < 0)
                missing.append(f.name);
        return missing.isEmpty() ? QString() : QStringLiteral("add the columns ") + missing.join(QStringLiteral(", "));
    } catch (const xb::Error& err) {
        return QStringLiteral("cannot be checked: ") + err.message();
    }
}

bool TWTableMaintenance::NeedUpdate(const QString& tcTables)
{
    for (const Entry* e : select(tcTables))
        if (!toDo(*e).isEmpty())
            return true;
    return false;
}

bool TWTableMaintenance::Update(const QString& tcTable)
{
    m_cErrorText.clear();
    m_cToDo.clear();
    const QList<const Entry*> chosen = select(tcTable);
    if (chosen.isEmpty()) {
        m_cErrorText = QStringLiteral("%1 is not a table of the program.").arg(tcTable);
        return false;
    }
    for (const Entry* e : chosen) {
        m_cToDo = toDo(*e);
        if (m_cToDo.isEmpty())
            continue;
        try {
            if (!QFileInfo::exists(e->path)) {
                xb::Table::create(e->path, e->fields)->close();
                if (e->permissions)
                    QFile::setPermissions(e->path, QFile::Permissions(e->permissions));
                continue;
            }
            xb::TablePtr t = xb::Table::open(e->path, xb::OpenMode::Exclusive);
            // The new structure starts with the columns the file has, including those the program
            // does not list, and the missing ones follow. A file with A and X and an entry needing
            // A and B give A, X, B.
            QList<xb::FieldDef> fields = t->fields();
            for (const xb::FieldDef& f : e->fields)
                if (t->fieldIndex(f.name) < 0)
                    fields.append(xb::FieldDef(f.name, f.type, f.width, f.decimals, f.nullable));
            t->alterStructure(fields);
            t->close();
        } catch (const xb::Error& err) {
            m_cErrorText = err.message();
            return false;
        }
    }
    return true;
}

bool TWTableMaintenance::Repair(const QString& tcTables)
{
    m_cErrorText.clear();
    for (const Entry* e : select(tcTables)) {
        QFile f(e->path);
        if (!f.exists())
            continue;
        if (!f.open(QIODevice::ReadWrite)) {
            m_cErrorText = e->name + QStringLiteral(": ") + f.errorString();
            return false;
        }
        const QByteArray head = f.read(32);
        if (head.size() < 32) {
            m_cErrorText = e->name + QStringLiteral(": not a table");
            return false;
        }
        // Header numbers are stored low byte first. The quint8 casts keep a byte above 127 from
        // turning negative where char is signed. Bytes 0x61 and 0x01 give 97 + 256 = 353.
        auto u16 = [&](int at) { return int(quint8(head[at])) | (int(quint8(head[at + 1])) << 8); };
        const quint32 count = quint32(quint8(head[4])) | (quint32(quint8(head[5])) << 8)
                              | (quint32(quint8(head[6])) << 16) | (quint32(quint8(head[7])) << 24);
        const int headerLength = u16(8);
        const int recordLength = u16(10);
        // These limits also protect the arithmetic below: a record length of 0 would divide by
        // zero, and a file shorter than its header would give a negative size.
        if (headerLength < 33 || recordLength < 1 || f.size() < headerLength) {
            m_cErrorText = e->name + QStringLiteral(": the header cannot be repaired");
            return false;
        }
        // Records the file holds whole; an end-of-file mark does not count.
        const quint32 held = quint32((f.size() - headerLength) / recordLength);
        if (held != count) {
            char b[4] = {char(held & 0xFF), char((held >> 8) & 0xFF), char((held >> 16) & 0xFF),
                         char((held >> 24) & 0xFF)};
            // Reading the header left the position at 32, so it must go back to byte 4. Just the
            // four count bytes are overwritten.
            if (!f.seek(4) || f.write(b, 4) != 4) {
                m_cErrorText = e->name + QStringLiteral(": ") + f.errorString();
                return false;
            }
        }
        // Closing first writes out the buffered count, so the trial open below reads the repaired
        // header.
        f.close();
        try {
            xb::Table::open(e->path, xb::OpenMode::ReadOnly)->close();
        } catch (const xb::Error& err) {
            m_cErrorText = e->name + QStringLiteral(": ") + err.message();
            return false;
        }
    }
    return true;
}

bool TWTableMaintenance::OpenAllTables()
{
    m_cErrorText.clear();
    for (const Entry& e : m_tables) {
        if (!QFileInfo::exists(e.path))
            continue;
        try {
            xb::Table::open(e.path, xb::OpenMode::Shared)->close();
        } catch (const xb::Error& err) {
            m_cErrorText = e.name + QStringLiteral(": ") + err.message();
            return false;
        }
    }
    return true;
}

bool TWTableMaintenance::SelectTag(const QString& tcAlias, int tnDataSession)
{
    m_cErrorText.clear();
    // Zero and negative numbers both mean the current session. The number is checked against the
    // existing sessions before that session is asked for the alias.
    const int id = tnDataSession > 0 ? tnDataSession : xb::currentSession().id();
    if (!xb::dataSessionIds().contains(id)) {
        m_cErrorText = QStringLiteral("There is no data session %1.").arg(id);
        return false;
    }
    xb::WorkArea* area = xb::dataSession(id).findAlias(tcAlias);
    if (!area) {
        m_cErrorText = QStringLiteral("No table is open as %1.").arg(tcAlias);
        return false;
    }
    return xb::ui::pickIndexOrder(*area);
}
