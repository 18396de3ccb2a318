/*
 * Looks up texts by resource id in a table that is opened on first need, and builds that table
 * from a tab-separated source. A lookup opens the table in the data session the object was made
 * in, seeks the id through an index tag and picks the language column, with English as the
 * fallback. Both public lookups go through OpenResourceTable, so no earlier call is needed, and
 * the alias kept in the object is what tells whether the table is open. The builder stands apart
 * from the class and shares only the column names with it.
 */
#include "twcommon/twlocalize.h"

#include "platform/runtime/array.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/tablepath.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using xb::Value;

XB_REGISTER_CLASS(TWLocalize, "twlocalize");

namespace {
const QString kTag = QStringLiteral("RESOURCE");

// "GERMAN" becomes "German". GetLanguages compares its list of fixed columns in this form, so
// those names must be spelled the same way.
QString properCase(const QString& name)
{
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

// Null means "not open": no alias yet, or an error while the session or the alias is looked up,
// for example when the session has gone.
xb::WorkArea* resourceArea(int session, const QString& alias)
{
    if (alias.isEmpty())
        return nullptr;
    try {
        return xb::dataSession(session).findAlias(alias);
    } catch (const xb::Error&) {
        return nullptr;
    }
}
} // namespace

// The session is noted here because a later call may come while another one is current.
TWLocalize::TWLocalize(QObject* parent) : TWCustom(parent), m_dataSession(xb::currentSession().id()) {}

// May be called again at will: an area that is still open is reused, and one that was closed
// meanwhile is opened anew under a fresh alias.
bool TWLocalize::OpenResourceTable()
{
    if (resourceArea(m_dataSession, m_cAlias))
        return true;
    // The texts reach messages and captions: only the program's own table.
    QString file = xb::findProgramTable(m_cResourceTable);
    // A name without a suffix gets a second try, so "Texts" also finds "Texts.dbf".
    if (file.isEmpty() && QFileInfo(m_cResourceTable).suffix().isEmpty())
        file = xb::findProgramTable(m_cResourceTable + QStringLiteral(".dbf"));
    if (file.isEmpty())
        return false;
    m_cAlias = xb::uniqueAlias();
    try {
        xb::DataSession& s = xb::dataSession(m_dataSession);
        // A further shared use in a free area; the selected area stays.
        const int area = s.use(file, m_cAlias, 0, xb::OpenMode::Shared, true);
        try {
            // The key is the one-letter type followed by the id in capitals; GetLocalizedString
            // must build its seek key in just this shape.
            s.area(area).indexOn(QStringLiteral("RESTYPE+UPPER(RESOURCE)"), kTag);
        } catch (const xb::Error&) {
            // Without the tag no seek can work, so the area is closed again and the check at the
            // end reports failure.
            s.closeArea(area);
            throw;
        }
    } catch (const xb::Error&) {
        // Nothing is reported: lookups give the ids, the next one tries again.
    }
    return resourceArea(m_dataSession, m_cAlias) != nullptr;
}

// Every failure on the way, from a table that does not open to an error in the seek, gives back
// the id as passed.
QString TWLocalize::GetLocalizedString(const Value& tcID)
{
    const QString id = tcID.toString();
    if (!OpenResourceTable())
        return id;
    xb::WorkArea* a = resourceArea(m_dataSession, m_cAlias);
    const xb::TablePtr t = a->table();
    const int resource = t->fieldIndex(u"RESOURCE");
    const int english = t->fieldIndex(u"ENGLISH");
    if (resource < 0 || english < 0)
        return id;
    const int width = t->fields()[resource].width;
    // The id is padded or cut to the width of the field to match the index key. With a width of
    // 10, "ok" becomes "SOK" and eight spaces.
    const QString key = u'S' + id.toUpper().leftJustified(width, u' ', true);
    try {
        if (!a->seek(Value(key), kTag))
            return id;
        // A blank language or one without a column leaves -1, and the English text is taken below.
        const int column = m_cLanguage.trimmed().isEmpty() ? -1 : t->fieldIndex(m_cLanguage);
        QString text = column >= 0 ? a->value(column).toString() : QString();
        // A translation that is still blank also falls back to English.
        if (text.trimmed().isEmpty())
            text = a->value(english).toString();
        return text;
    } catch (const xb::Error&) {
        return id;
    }
}

int TWLocalize::GetLanguages(const Value& taLanguages, const Value& tlAll)
{
    if (!OpenResourceTable())
        return 0;
    xb::WorkArea* a = resourceArea(m_dataSession, m_cAlias);
    const xb::TablePtr t = a->table();
    const bool all = tlAll.toBool();
    static const QStringList fixed{QStringLiteral("Restype"), QStringLiteral("Resource"), QStringLiteral("Whereused"),
                                   QStringLiteral("Inactive")};
    QStringList names;
    for (const auto& f : t->fields()) {
        const QString name = properCase(f.name);
        if (fixed.contains(name))
            continue;
        // Unless all are wanted, a language counts only when at least one record has a text in its
        // column. The search moves the record pointer, which does no harm as each lookup seeks
        // afresh.
        if (all || a->locate(QStringLiteral("!EMPTY(%1)").arg(f.name)))
            names.append(name);
    }
    const xb::ArrayPtr array = taLanguages.toArray();
    // With no names found the caller's array keeps its old size and contents; the count of 0 tells
    // the difference.
    if (!names.isEmpty() && array) {
        array->redimension(int(names.size()));
        for (int i = 0; i < names.size(); ++i)
            array->set(i + 1, Value(names[i]));
    }
    return int(names.size());
}

void TWLocalize::ReleaseMembers()
{
    if (xb::WorkArea* a = resourceArea(m_dataSession, m_cAlias))
        a->close();
    TWCustom::ReleaseMembers();
}

QList<std::pair<int, QStringList>> TWReadTabbedSource(const QString& sourcePath)
{
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        throw xb::Error(xb::err::FileNotFound, sourcePath);
    QTextStream ts(&in);
    ts.setEncoding(QStringConverter::Utf8);
    QList<std::pair<int, QStringList>> lines;
    int lineNo = 0;
    while (!ts.atEnd()) {
        const QString line = ts.readLine();
        // Skipped lines are counted too, so that the number in an error message is the one an
        // editor shows.
        ++lineNo;
        // The "#" must be the very first character. A line of nothing but tabs and spaces counts
        // as blank.
        if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
            lines.append({lineNo, line.split(u'\t')});
    }
    return lines;
}

// All rows are read and checked before anything is written, and the table is built under a
// temporary name, so a bad source leaves the existing table as it was.
void buildResourceTable(const QString& sourcePath, const QString& tablePath)
{
    QStringList header;
    QList<QStringList> rows;
    for (auto [lineNo, cells] : TWReadTabbedSource(sourcePath)) {
        // The first line that is kept is the header; the names are put in capitals for the
        // comparisons below.
        if (header.isEmpty()) {
            header = cells;
            for (QString& h : header)
                h = h.trimmed().toUpper();
            if (!header.contains(u"RESOURCE") || !header.contains(u"ENGLISH"))
                throw xb::Error(xb::err::InvalidArgument, sourcePath,
                                QStringLiteral("%1: the header needs RESOURCE and ENGLISH").arg(sourcePath));
            continue;
        }
        if (cells.size() > header.size())
            throw xb::Error(xb::err::InvalidArgument, sourcePath,
                            QStringLiteral("%1:%2: more cells than columns").arg(sourcePath).arg(lineNo));
        // Short lines are filled up so that each header column has a cell to read.
        while (cells.size() < header.size())
            cells.append(QString());
        rows.append(cells);
    }
    // The id field is as wide as the longest id, but at least 10.
    int idWidth = 10;
    const int idCol = int(header.indexOf(u"RESOURCE"));
    for (const auto& r : rows)
        idWidth = qMax(idWidth, int(r[idCol].trimmed().size()));
    // RESTYPE must stay at place 0 and INACTIVE at place 3, as the rows below set these two by
    // number.
    QList<xb::FieldDef> fields{{"RESTYPE", 'C', 1}, {"RESOURCE", 'C', idWidth}, {"WHEREUSED", 'C', 60},
                               {"INACTIVE", 'L'}, {"ENGLISH", 'M'}};
    for (const QString& h : header)
        if (h != u"RESOURCE" && h != u"ENGLISH" && h != u"WHEREUSED" && h != u"INACTIVE")
            fields.append({h, 'M'});
    const QString tmp = tablePath + QStringLiteral(".new.dbf");
    {
        xb::TablePtr t = xb::Table::create(tmp, fields, xb::TableFormat::VisualFoxPro);
        for (const auto& r : rows) {
            QList<Value> values(fields.size(), Value::undefined());
            values[0] = Value("S");
            values[3] = Value(false);
            for (int c = 0; c < header.size(); ++c) {
                const int f = t->fieldIndex(header[c]);
                QString text = r[c];
                if (header[c] == u"RESOURCE") {
                    values[f] = Value(text.trimmed().toUpper());
                } else if (header[c] == u"INACTIVE") {
                    // "T" or "true" in either case marks the row inactive; an empty cell does not.
                    values[f] = Value(text.trimmed().startsWith(u'T', Qt::CaseInsensitive));
                } else {
                    text.replace(QStringLiteral("\\n"), QStringLiteral("\r"));
                    values[f] = Value(text);
                }
            }
            t->append(values);
        }
        // Closed before the renaming below, which needs both files finished.
        t->close();
    }
    // Put the new table and its memo in place.
    const QFileInfo target(tablePath);
    const QString memo = target.path() + u'/' + target.completeBaseName() + QStringLiteral(".fpt");
    // QFile::rename does not replace an existing file, so each old file is removed first.
    QFile::remove(memo);
    QFile::rename(tablePath + QStringLiteral(".new.fpt"), memo);
    QFile::remove(tablePath);
    if (!QFile::rename(tmp, tablePath))
        throw xb::Error(xb::err::InvalidArgument, tablePath, QStringLiteral("Cannot write %1").arg(tablePath));
}
