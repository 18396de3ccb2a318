// A reports table built from its reviewable text source: the saved reports
// the program ships. Each report is written by the engine's own save, so
// the records are exactly what the reports window would have stored.

#include "twreports/twrengine.h"

#include "twreports/twrfields.h"

#include "twcommon/twlocalize.h"

#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using xb::Value;

namespace {

// A text cell as a value of the kind the property already holds.
Value cellValue(const Value& current, const QString& cell)
{
    // For a logical, only "T" or "t" is true; "TRUE" and an empty cell both give false.
    if (current.isLogical())
        return Value(cell.compare(u"T", Qt::CaseInsensitive) == 0);
    if (current.isNumeric())
        return Value(cell.toDouble());
    QString text = cell;
    // A report is written one line at a time, so a line break inside a text is spelled as a
    // backslash and an r and becomes a real carriage return here.
    text.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    return Value(text);
}

// Sets NAME=VALUE cells on an object; a name it lacks is an error of the source.
void setCells(QObject* o, const QStringList& cells, const QString& where)
{
    for (const QString& cell : cells) {
        // Only the first equals sign divides the cell, so "cStdFilter=A=1" sets cStdFilter to
        // "A=1". The name is trimmed but the value keeps its spaces. The test for eq < 1 catches
        // both a missing sign (-1) and an empty name (0).
        const int eq = cell.indexOf(u'=');
        const QString name = cell.left(eq).trimmed();
        if (eq < 1 || !xb::hasProperty(o, name))
            throw xb::Error(xb::err::InvalidArgument, where,
                            QStringLiteral("%1: \"%2\" is not NAME=VALUE of a known property").arg(where, cell));
        xb::setProperty(o, name, cellValue(xb::getProperty(o, name), cell.mid(eq + 1)));
    }
}

// One REPORT line with the lines that follow it. Each field keeps its own NAME=VALUE cells; each
// sort keeps its direction, true for ascending.
struct SourceReport {
    QString name;
    QStringList cells;
    QList<std::pair<QString, QStringList>> fields;
    QList<std::pair<QString, bool>> sorts;
};

QList<SourceReport> readSource(const QString& sourcePath)
{
    QList<SourceReport> reports;
    for (auto [lineNo, cells] : TWReadTabbedSource(sourcePath)) {
        // File and line number go into every error raised below, so the faulty source line can be
        // found.
        const QString where = QStringLiteral("%1:%2").arg(sourcePath).arg(lineNo);
        const QString kind = cells.takeFirst().trimmed().toUpper();
        const QString name = cells.isEmpty() ? QString() : cells.takeFirst().trimmed();
        if (name.isEmpty())
            throw xb::Error(xb::err::InvalidArgument, where, where + QStringLiteral(": a line names its report"));
        if (kind == u"REPORT") {
            reports.append({name, cells, {}, {}});
            continue;
        }
        // Lines can join only the latest report, so the lines of two reports cannot be mixed. The
        // kind is read in either case, but this name must match the REPORT line exactly, letter
        // case included.
        if (reports.isEmpty() || reports.last().name != name)
            throw xb::Error(xb::err::InvalidArgument, where,
                            where + QStringLiteral(": fields and sorts follow the REPORT line of their report"));
        const QString field = cells.isEmpty() ? QString() : cells.takeFirst().trimmed();
        if (field.isEmpty() || (kind != u"FIELD" && kind != u"SORT"))
            throw xb::Error(xb::err::InvalidArgument, where,
                            where + QStringLiteral(": a line is REPORT, FIELD or SORT with its field name"));
        // A sort is ascending unless its next cell is F. value(0) gives an empty string when that
        // cell is absent, so leaving it out means ascending.
        if (kind == u"FIELD")
            reports.last().fields.append({field, cells});
        else
            reports.last().sorts.append({field, cells.value(0).trimmed().compare(u"F", Qt::CaseInsensitive) != 0});
    }
    return reports;
}

} // namespace

// Builds the whole table under a temporary name and replaces the target only after the last report
// is saved, so an error in the source leaves the existing table untouched. Errors reach the caller
// as xb::Error.
void TWBuildReportsTable(const QString& sourcePath, const QString& tablePath)
{
    const QList<SourceReport> reports = readSource(sourcePath);
    // For "data/reports.dbf" the base is "data/reports" and the work files are
    // "data/reports_new.dbf" and "data/reports_new.fpt". Leftovers of an interrupted run are
    // deleted first so that their records cannot get into this one.
    const QString base = tablePath.left(tablePath.lastIndexOf(u'.'));
    const QString tmp = base + QStringLiteral("_new.dbf");
    for (const QString& f : {tmp, base + QStringLiteral("_new.fpt")})
        QFile::remove(f);

    xb::Ref<TWReportEngine> engine = xb::create<TWReportEngine>();
    // Every report starts from the settings of a new engine.
    QList<std::pair<QString, Value>> defaults;
    // The values are taken before any report touches the engine. A property that source lines may
    // set belongs in this list, since one that is not listed carries its value over into the next
    // report.
    for (const char* p : {"cReportFileName", "cReportClass", "cReportLibrary", "cGroupName", "cDataGroup", "cStdFilter",
                          "lAllowFilter", "lAllowSort", "cUser", "lAllowEditOrDelete", "lPublic", "cDataEngineClass",
                          "cDataEngineLibrary", "cComments", "cRepType", "lStoreLastSort", "cFooter", "cHeader",
                          "nMargin", "lStoreLastOptions", "cSQLSelect", "lUsePrinter", "cReportProp", "cOnSelect",
                          "cAfterRun", "nOrientation", "lSummary", "cBeforeData", "cAfterData"})
        defaults.append({QString::fromLatin1(p), xb::getProperty(engine.get(), QString::fromLatin1(p))});
    engine->m_cReportsTable = tmp;
    QString failure;
    try {
        if (!engine->OpenReportsTable())
            throw xb::Error(xb::err::FileNotFound, tmp, engine->m_cErrorMessage);
        for (const SourceReport& r : reports) {
            const QString where = QStringLiteral("%1: report %2").arg(sourcePath, r.name);
            for (const auto& [name, value] : defaults)
                xb::setProperty(engine.get(), name, value);
            setCells(engine.get(), r.cells, where);
            engine->m_cReportName = r.name;

            auto fields = xb::create<TWRFieldCollection>();
            int order = 0;
            for (const auto& [name, cells] : r.fields) {
                QObject* f = fields->AddItem(Value(name)).toObject();
                xb::setProperty(f, u"cFieldName", Value(name));
                xb::setProperty(f, u"nOrder", Value(++order));
                // The source's cells are applied last, so a cell such as nOrder=5 replaces the
                // running number given above.
                setCells(f, cells, where + u' ' + name);
            }
            auto sorts = xb::create<TWRSortCollection>();
            // Sorts are numbered from 1 again, separately from the fields, in the order of their
            // source lines.
            order = 0;
            for (const auto& [name, ascending] : r.sorts) {
                QObject* s = sorts->AddItem(Value(name)).toObject();
                xb::setProperty(s, u"cFieldName", Value(name));
                xb::setProperty(s, u"lAscending", Value(ascending));
                xb::setProperty(s, u"nOrder", Value(++order));
            }
            engine->m_oFieldsCollection = Value(xb::ObjectRef(fields));
            engine->m_oSortCollection = Value(xb::ObjectRef(sorts));

            // Asked before the record is added; afterwards the name could be found in the report's
            // own new record.
            if (!engine->CheckUniqueReportName(r.name))
                throw xb::Error(xb::err::InvalidArgument, where, where + QStringLiteral(" is named twice"));
            xb::WorkArea* a = xb::currentSession().findAlias(u"TWREPORTS");
            // The new blank record becomes the current one. It gets its name first and
            // SaveReportProperties then stores the rest under that name.
            a->appendBlank();
            a->replace(u"REPORTNAME", Value(r.name));
            if (!engine->SaveReportProperties(true, Value(r.name)))
                throw xb::Error(xb::err::InvalidArgument, where, where + QStringLiteral(" cannot be saved"));
            // The collections belong to this report alone. Clearing the engine's references keeps
            // it from holding released objects when the next report begins.
            fields->Release();
            sorts->Release();
            engine->m_oFieldsCollection = Value::null();
            engine->m_oSortCollection = Value::null();
        }
    } catch (const xb::Error& e) {
        // Only the message is kept for now, because the engine must be released and the table
        // closed before the work files can be deleted. The error is raised again after that.
        failure = e.message();
    }
    engine->Release();
    engine.reset();
    // Closed on success as well as on failure: Windows does not normally let an open file be
    // renamed or deleted.
    xb::currentSession().closeAlias(u"TWREPORTS");
    if (!failure.isEmpty()) {
        for (const QString& f : {tmp, base + QStringLiteral("_new.fpt")})
            QFile::remove(f);
        throw xb::Error(xb::err::InvalidArgument, sourcePath, failure);
    }

    // The memo file holds the long texts of the table, so the two must be replaced together.
    // QFile::rename does not overwrite, which is why the old pair is removed first.
    const QString memo = base + QStringLiteral(".fpt");
    QFile::remove(tablePath);
    QFile::remove(memo);
    if (!QFile::rename(tmp, tablePath))
        throw xb::Error(xb::err::FileNotFound, tablePath);
    if (!QFile::rename(base + QStringLiteral("_new.fpt"), memo))
        throw xb::Error(xb::err::FileNotFound, memo);
}
