// The catalogue of saved reports (groups, lists, visibility, new, copied,
// renamed and removed reports) and the wizards table of the report engine.

#include "twreports/twrengine.h"
#include "twreports/twrnamerule.h"

#include "twreports/twrobjects.h"
#include "twreports/twrreport.h"

#include "twcommon/twlocalize.h"
#include "twcommon/twvaluetext.h"
#include "twquery/twcondition.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/format.h"
#include "platform/lang/variables.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "platform/table/tablepath.h"
#include "platform/os/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

using xb::Value;

namespace {

// The alias under which the wizards table is opened; finding it in the session means the table is
// already open.
const QString kWizards = QStringLiteral("TWWizards");

using twr::obj;

QString col(xb::WorkArea& a, const char* name)
{
    return twr::columnText(a, name);
}

// The sort is stable, so names that differ only in case keep their order: b, A, a becomes A, a, b.
void sortCaseless(QStringList& list)
{
    std::stable_sort(list.begin(), list.end(), [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
}

// Writes the list into a one-column array whose elements count from 1. The array keeps at least
// one element, so an empty list leaves a single empty string, and callers must go by the returned
// count rather than the array's size.
void fillColumn(const xb::ArrayPtr& target, const QStringList& items)
{
    target->redimension(std::max<int>(1, int(items.size())));
    if (items.isEmpty()) {
        target->set(1, Value(QString()));
        return;
    }
    for (int i = 0; i < items.size(); ++i)
        target->set(i + 1, Value(items[i]));
}

// Walks the visible, undeleted records of an area from the top.
template <typename F>
void eachVisible(xb::WorkArea& a, F body)
{
    // The walk changes the session's setting for deleted records, so the settings are saved here
    // and put back at the end. The record position is not put back.
    xb::TableSettings saved = a.session()->settings;
    a.session()->settings.deleted = true;
    // The record numbers are collected before body runs, so a body that changes the field a filter
    // or order depends on, as RenameGroup may, cannot make the walk skip or repeat records.
    QList<int> records;
    a.goTop();
    while (!a.eof()) {
        records.append(a.recNo());
        a.skip();
    }
    for (int r : records) {
        a.go(r);
        body();
    }
    a.session()->settings = saved;
}

} // namespace

// Returns an empty string for an acceptable name and otherwise the message to show. A length limit
// of 0 or less counts as 60. Whether the name is already taken is not tested here.
QString TWReportEngine::checkReportName(const QString& name) const
{
    const QString error = TWRReportNameError(name, m_nReportNameSize > 0 ? m_nReportNameSize : 60);
    return error.isEmpty() ? QString() : TWRReportNameMessage(error);
}

// Builds the rule that decides which reports the user sees. For user ann, a table with both fields
// and the extra filter X, it reads (EMPTY(USER) OR PUBLIC OR UPPER(ALLTRIM(USER)) == the literal
// ANN) AND (X).
void TWReportEngine::SetReportFilter()
{
    xb::WorkArea* a = reportsArea();
    if (!a)
        return;
    const QString extra = m_cReportFilter.trimmed();
    const xb::Table& t = *a->table();
    QString rule;
    // A leading asterisk makes the rest of the text the whole rule, in place of the test for owner
    // and public reports.
    if (extra.startsWith(u'*')) {
        rule = extra.mid(1).trimmed();
    } else if (t.fieldIndex(u"USER") >= 0) {
        // The user name is a literal, so no character of it changes the rule.
        rule = QStringLiteral("(EMPTY(USER)");
        if (t.fieldIndex(u"PUBLIC") >= 0)
            rule += QStringLiteral(" OR PUBLIC");
        // Without a user name this part is left out, and the reports without an owner and the
        // public ones remain.
        if (!m_cUserName.trimmed().isEmpty())
            rule += QStringLiteral(" OR UPPER(ALLTRIM(USER)) == ") + TWTextLiteral(m_cUserName.trimmed().toUpper());
        rule += u')';
        // The brackets hold the extra filter together: an OR inside it cannot let in reports that
        // the first part excludes.
        if (!extra.isEmpty())
            rule += QStringLiteral(" AND (") + extra + u')';
    } else {
        rule = extra;
    }
    try {
        a->setFilter(rule);
    } catch (const xb::Error& e) {
        // A rule that cannot be read hides every report rather than none.
        xb::sendToErrorEvent(this, e, QStringLiteral("SetReportFilter"), 0);
        a->setFilter(QStringLiteral(".F."));
    }
}

// Collects the distinct groups of the visible reports and adds the parent groups that no report
// names itself. The count includes those parents. With no group at all it returns 0 and leaves the
// array as it was.
int TWReportEngine::GetGroups(const xb::ArrayPtr& taGroups)
{
    if (!OpenReportsTable())
        return 0;
    xb::SelectScope keep;
    xb::WorkArea* a = reportsArea();
    QStringList groups;
    eachVisible(*a, [&] {
        const QString g = col(*a, "REP_GROUP");
        if (!g.isEmpty() && !groups.contains(g))
            groups.append(g);
    });
    if (groups.isEmpty())
        return 0;
    // The count is taken before the loop because the loop appends. Sales\East\Q1 adds Sales\East
    // and then Sales. The climb can stop at a parent already listed: either it is an original
    // entry with its own pass, or its own parents were handled when it was added.
    for (int i = 0, n = int(groups.size()); i < n; ++i) {
        QString path = groups[i];
        for (int cut = path.lastIndexOf(u'\\'); cut > 0; cut = path.lastIndexOf(u'\\')) {
            path = path.left(cut);
            if (groups.contains(path))
                break;
            groups.append(path);
        }
    }
    sortCaseless(groups);
    if (taGroups)
        fillColumn(taGroups, groups);
    return int(groups.size());
}

// Reads the names from the loaded collection, not from the table. A group that is not text or is
// blank selects the reports of all groups. When nothing matches it returns 0, and a given array
// then holds one empty string.
int TWReportEngine::GetReports(const xb::ArrayPtr& taReports, const Value& tcGroupName)
{
    const QString group = tcGroupName.isText() ? tcGroupName.toString().trimmed() : QString();
    QStringList names;
    if (QObject* c = obj(m_oReportCollection)) {
        const int n = int(xb::getProperty(c, u"Count").toInt());
        for (int i = 1; i <= n; ++i) {
            QObject* r = obj(xb::callMethod(c, u"Item", {Value(i)}));
            if (!r)
                continue;
            if (group.isEmpty() || xb::getProperty(r, u"cGroupName").toString().trimmed().compare(group, Qt::CaseInsensitive) == 0)
                names.append(xb::getProperty(r, u"cReportName").toString().trimmed());
        }
    }
    sortCaseless(names);
    if (taReports)
        fillColumn(taReports, names);
    return int(names.size());
}

// Checks the name before a record is added, so a refused name leaves the table unchanged and its
// reason in m_cErrorMessage.
bool TWReportEngine::NewReport(const QString& tcReportName)
{
    if (!OpenReportsTable() || !m_lReportsTableWritable)
        return false;
    if (const QString refused = checkReportName(tcReportName); !refused.isEmpty()) {
        m_cErrorMessage = refused;
        return false;
    }
    // This test looks past the report filter, so a name held by a report the user cannot see is
    // refused too.
    if (!CheckUniqueReportName(tcReportName)) {
        m_cErrorMessage = TWRReportNameMessage(QStringLiteral("ERR_DUPLICATE_REP_NAME"));
        return false;
    }
    xb::WorkArea* a = reportsArea();
    a->appendBlank();
    a->replace(u"REPORTNAME", Value(tcReportName.trimmed()));
    // Set before the save, and also the name by which the new record is found again if the save
    // fails.
    m_cReportName = tcReportName.trimmed();
    if (!SaveReportProperties(true)) {
        // A record holding only the name would take it from the next try
        // and show as an empty report: it goes again, the save's message
        // stays for the caller.
        if (seekReport(m_cReportName))
            a->deleteRecord();
        return false;
    }
    return SelectReport(tcReportName);
}

// Copies the fields of the old record into a new one, then gives the copy its own name, group,
// comments and user.
bool TWReportEngine::CopyReport(const QString& tcOldReportName, const QString& tcReportName)
{
    if (!OpenReportsTable() || !m_lReportsTableWritable)
        return false;
    if (const QString refused = checkReportName(tcReportName); !refused.isEmpty()) {
        m_cErrorMessage = refused;
        return false;
    }
    if (!seekReport(tcOldReportName))
        return false;
    xb::WorkArea* a = reportsArea();
    xb::Table& t = *a->table();
    const int from = a->recNo();
    // The source is read completely before the append, which moves the area to the new record.
    // Both lists have one entry per field, so the same index serves each; the list that does not
    // apply holds a placeholder.
    QList<Value> values;
    QList<QByteArray> memos;
    for (int f = 0; f < t.fieldCount(); ++f) {
        const bool memo = t.fields().at(f).isMemo();
        values.append(memo ? Value() : t.value(from, f));
        memos.append(memo ? t.memoBytes(from, f) : QByteArray());
    }
    a->appendBlank();
    const int to = a->recNo();
    for (int f = 0; f < t.fieldCount(); ++f) {
        if (t.fields().at(f).isMemo()) {
            // Memos travel as bytes, without a conversion to text and back. An empty one is
            // skipped because the new record's memo is already empty.
            if (!memos[f].isEmpty())
                t.setMemoBytes(to, f, memos[f], !t.fields().at(f).binary);
        } else {
            a->replace(f, values[f]);
        }
    }
    // These must follow the field loop, which would otherwise overwrite them with the old record's
    // values. Group, comments and user come from the engine's current properties, not from the
    // copied report.
    a->replace(u"REPORTNAME", Value(tcReportName.trimmed()));
    a->replace(u"REP_GROUP", Value(m_cGroupName));
    a->replace(u"COMMENTS", Value(m_cComments, xb::Type::Memo));
    a->replace(u"USER", Value(m_cUserName));
    return SelectReport(tcReportName);
}

bool TWReportEngine::RenameReport(const QString& tcOldName, const QString& tcNewName)
{
    if (!OpenReportsTable())
        return false;
    const QString newName = tcNewName.trimmed();
    if (newName.size() > m_nReportNameSize) {
        m_cErrorMessage = TWRReportNameMessage(QStringLiteral("ERR_REP_NAME_TOO_LONG"));
        return false;
    }
    if (const QString refused = checkReportName(newName); !refused.isEmpty()) {
        m_cErrorMessage = refused;
        return false;
    }
    // A change of case alone, such as sales to Sales, skips this search, because the report would
    // clash with itself.
    if (newName.compare(tcOldName.trimmed(), Qt::CaseInsensitive) != 0 && seekReport(newName)) {
        m_cErrorMessage = TWRReportNameMessage(QStringLiteral("ERR_DUPLICATE_REP_NAME"));
        return false;
    }
    // The search for the new name may have moved the record position, so the old record is found
    // again here; the replace below writes to the current record.
    if (!seekReport(tcOldName) || !m_lReportsTableWritable)
        return false;
    // The collection still knows the report by its old name, so the item is removed under that
    // name before the record changes.
    if (QObject* c = obj(m_oReportCollection))
        xb::callMethod(c, u"RemoveItem", {Value(tcOldName.trimmed())});
    reportsArea()->replace(u"REPORTNAME", Value(newName));
    return LoadReport(newName);
}

// Changes the group in the visible records whose whole group name matches, case included. Renaming
// Sales therefore leaves Sales\East alone. It returns true even when no record matched.
bool TWReportEngine::RenameGroup(const QString& tcOldName, const QString& tcNewName)
{
    if (tcNewName.contains(u'/')) {
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_INVALID_GROUP_NAME"), QStringLiteral("A group name cannot contain a slash (/)."));
        return false;
    }
    if (!OpenReportsTable() || !m_lReportsTableWritable)
        return false;
    xb::SelectScope keep;
    xb::WorkArea* a = reportsArea();
    QString old = tcOldName;
    // Only trailing blanks are cut, here and from the field, whose values may be padded to the
    // field's width. Leading blanks count in the comparison.
    while (old.endsWith(u' '))
        old.chop(1);
    eachVisible(*a, [&] {
        QString g = a->value(u"REP_GROUP").toString();
        while (g.endsWith(u' '))
            g.chop(1);
        if (g == old)
            a->replace(u"REP_GROUP", Value(tcNewName));
    });
    return true;
}

// Removes the report named in m_cReportName. If the collection does not hold it, the table is not
// touched.
bool TWReportEngine::RemoveReport()
{
    QObject* c = obj(m_oReportCollection);
    if (!c || !xb::callMethod(c, u"RemoveItem", {Value(m_cReportName.trimmed())}).toBool())
        return false;
    // The search also makes the report's record current, which is the one deleteRecord acts on.
    if (!seekReport(m_cReportName) || !m_lReportsTableWritable)
        return false;
    reportsArea()->deleteRecord();
    return true;
}

// Returns true when the name is free. With tlAllowCurrent the current record may hold it: if
// record 7 is current and named Sales, Sales is free with the flag and taken without it. With no
// reports table open, the name counts as free.
bool TWReportEngine::CheckUniqueReportName(const QString& tcReportName, bool tlAllowCurrent)
{
    xb::WorkArea* a = reportsArea();
    if (!a)
        return true;
    xb::SelectScope keep;
    const QString filter = a->filter();
    // Noted before the filter changes and the search moves the position. 0 stands for the end of
    // the table, from which there is no record to go back to.
    const int current = a->eof() ? 0 : a->recNo();
    // The filter is lifted so that hidden reports count as well; it is put back below, before the
    // position is.
    a->setFilter(QString());
    const bool found = seekReport(tcReportName);
    const bool free = !found || (tlAllowCurrent && a->recNo() == current);
    if (!filter.isEmpty())
        a->setFilter(filter);
    if (current > 0)
        a->go(current);
    return free;
}

// Opens the table once and leaves it open; later calls find the alias and return at once.
bool TWReportEngine::OpenWizardTable()
{
    xb::DataSession& s = xb::currentSession();
    if (!s.findAlias(kWizards)) {
        xb::SelectScope keep;
        const QFileInfo fi(m_cWizardsTable.trimmed());
        // The extension is replaced by .dbf, so reports/wiz.dat looks for reports/wiz.dbf. A name
        // without a folder has the path "." and is passed on without one.
        QString file = xb::findTableFile(fi.path() == u"." ? fi.completeBaseName() + QStringLiteral(".dbf")
                                                          : xb::withTrailingSlash(fi.path()) + fi.completeBaseName() + QStringLiteral(".dbf"));
        QString reason;
        try {
            if (!file.isEmpty())
                s.use(file, kWizards, 0, xb::OpenMode::Shared, true);
        } catch (const xb::Error& e) {
            reason = e.message(); // names the damaged file
        }
        // One test covers both failures: a file that was not found never reaches use, and one that
        // could not be opened leaves its message in reason.
        if (!s.findAlias(kWizards)) {
            m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_OPENING_WIZARD_TABLE"), QStringLiteral("The wizards table cannot be opened."));
            if (!reason.isEmpty())
                m_cErrorMessage += u' ' + reason;
            return false;
        }
    }
    return true;
}

// Fills the array with the wizards whose ID matches tcID, ignoring case, one row each with nine
// columns. When none match it returns 0 and leaves the array as it was.
int TWReportEngine::GetWizardsArray(const xb::ArrayPtr& taArray, const QString& tcID)
{
    if (!OpenWizardTable())
        return 0;
    xb::SelectScope keep;
    xb::WorkArea* a = xb::currentSession().findAlias(kWizards);
    struct Row {
        QList<Value> cells;
        double order;
    };
    QList<Row> rows;
    const QString id = tcID.trimmed().toUpper();
    const bool localized = id == u"NEWWIZ" || id == u"OUTPUT";
    eachVisible(*a, [&] {
        // The return leaves the lambda only, so the walk goes on with the next record.
        if (col(*a, "ID").toUpper() != id)
            return;
        const QString name = col(*a, "NAME");
        const QString caption = localized ? TWLocalizedText(name, name).left(60).trimmed() : name;
        QString descrip = col(*a, "DESCRIP");
        if (id == u"NEWWIZ")
            descrip = TWLocalizedText(descrip, descrip).trimmed();
        const QString filter = col(*a, "FILTER");
        if (!filter.isEmpty()) {
            // A data expression: no file, shell, SQL or program functions.
            // It may ask the engine about the current report (its type
            // chooses the cross-tab writers).
            try {
                // The binding makes the engine known to the filter by this name, and must exist
                // while the expression is evaluated. A filter that gives false or fails leaves its
                // wizard out.
                xb::Bindings names;
                names.bind(QStringLiteral("loReportEngine"), Value(this));
                xb::lang::Env env;
                if (!xb::lang::evaluate(filter, env).toBool())
                    return;
            } catch (const xb::Error&) {
                return;
            }
        }
        // The cells must stay in this order, since callers read the columns by position. An ORDER
        // that is not numeric sorts as 0.
        const Value help = a->value(u"HELPID"), order = a->value(u"ORDER");
        rows.append({{Value(caption), Value(col(*a, "TYPE")), Value(descrip), Value(col(*a, "CLASS").toUpper()),
                      Value(col(*a, "LIBRARY").toUpper()), Value(col(*a, "USER")), Value(filter), help, order},
                     order.isNumeric() ? order.toDouble() : 0});
    });
    if (rows.isEmpty())
        return 0;
    // Sorts by ORDER, then by caption with case counting, so at equal ORDER Zebra comes before
    // apple.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
        if (x.order != y.order)
            return x.order < y.order;
        return x.cells[0].toString() < y.cells[0].toString();
    });
    taArray->redimension(int(rows.size()), 9);
    for (int r = 0; r < rows.size(); ++r)
        taArray->setRow(r + 1, rows[r].cells);
    return int(rows.size());
}

// --- shipped tables from their text sources -------------------------------

void TWBuildShippedTable(const QString& sourcePath, const QString& tablePath)
{
    // The first line of the source defines the columns and the others are rows. The source is read
    // and checked completely before a file is written, so a malformed one leaves an existing table
    // as it is.
    QList<xb::FieldDef> fields;
    QList<QStringList> rows;
    for (const auto& [lineNo, cells] : TWReadTabbedSource(sourcePath)) {
        if (fields.isEmpty()) {
            for (const QString& c : cells) {
                const QStringList p = c.trimmed().split(u':');
                // The length test is needed besides the letter test, because contains would also
                // accept an empty type or a run such as CN.
                if (p.size() < 2 || p[1].size() != 1 || !QStringLiteral("CNLM").contains(p[1].toUpper()))
                    throw xb::Error(xb::err::InvalidArgument, sourcePath,
                                    QStringLiteral("%1:%2: a column is NAME:TYPE:WIDTH").arg(sourcePath).arg(lineNo));
                const char type = char(p[1].toUpper().at(0).unicode());
                // NAME:C:40 gives a text column of 40, and QTY:N:8:2 a number of width 8 with 2
                // decimals. For L and M the width is fixed and one in the source is ignored.
                const int width = type == 'L' ? 1 : type == 'M' ? 4 : p.value(2).toInt();
                fields.append(xb::FieldDef(p[0], type, width, p.value(3).toInt()));
            }
            continue;
        }
        if (cells.size() > fields.size())
            throw xb::Error(xb::err::InvalidArgument, sourcePath,
                            QStringLiteral("%1:%2: more cells than columns").arg(sourcePath).arg(lineNo));
        rows.append(cells);
    }
    // The table is built under temporary names beside the target, so an error while writing leaves
    // the existing table in place.
    const QString tmp = tablePath + QStringLiteral(".new.dbf");
    const QString tmpMemo = tablePath + QStringLiteral(".new.fpt");
    {
        xb::TablePtr t = xb::Table::create(tmp, fields, xb::TableFormat::VisualFoxPro);
        for (const QStringList& r : rows) {
            QList<xb::Value> values;
            for (int c = 0; c < fields.size(); ++c) {
                // A row may have fewer cells than there are columns; value then gives an empty
                // string, which becomes 0, false or empty text by type.
                const QString cell = r.value(c).trimmed();
                switch (fields[c].type) {
                case 'N':
                    values.append(xb::Value(cell.toDouble()));
                    break;
                case 'L':
                    values.append(xb::Value(cell.compare(u"T", Qt::CaseInsensitive) == 0));
                    break;
                case 'M':
                    values.append(xb::Value(cell, xb::Type::Memo));
                    break;
                default:
                    values.append(xb::Value(cell));
                }
            }
            t->append(values);
        }
        // Closed before the renames below, since Windows may refuse to rename a file that is still
        // open.
        t->close();
    }
    // Cuts four characters, so tablePath must end in a dot and three letters: wiz.dbf gives
    // wiz.fpt.
    const QString memo = tablePath.left(tablePath.size() - 4) + QStringLiteral(".fpt");
    // The old files go first because QFile::rename does not overwrite. The old memo file goes even
    // when the new table has none, so no stale one stays beside it.
    QFile::remove(tablePath);
    QFile::remove(memo);
    if (!QFile::rename(tmp, tablePath))
        throw xb::Error(xb::err::FileNotFound, tablePath);
    // The memo file is moved only if it exists, as a table without memo columns need not have one.
    if (QFile::exists(tmpMemo) && !QFile::rename(tmpMemo, memo))
        throw xb::Error(xb::err::FileNotFound, memo);
}

