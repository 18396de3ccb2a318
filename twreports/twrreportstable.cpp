// The reports table of the report engine: its format, creation, opening
// with the upgrade of older layouts and the restore from the backup, the
// loading of the visible reports and the copy of one report's settings
// between its record and the engine.

#include "twreports/twrengine.h"

#include "twreports/twrexchange.h"
#include "twreports/twrfields.h"
#include "twreports/twrobjects.h"
#include "twreports/twrreport.h"

#include "libs/twapplic.h"
#include "twcommon/twbase.h"
#include "twcommon/twlogger.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/format.h"
#include "platform/lang/variables.h"
#include "platform/os/paths.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/savedarray.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include <algorithm>

using xb::Value;

namespace {

// The open reports table is found by this alias alone, so the first open, the re-open after an
// upgrade and reportsArea must all use the same one.
const QString kAlias = QStringLiteral("TWREPORTS");

// Layout of a newly made table, and through columnDef the source of the columns an upgrade adds. A
// column listed here but not in upgradeReportsTable would be missing from tables that already
// exist.
QList<xb::FieldDef> reportsColumns()
{
    // The binary memos hold saved arrays and layout files, which are read and written as raw bytes
    // and not as text.
    auto binary = [](const char* name) {
        xb::FieldDef f(QString::fromLatin1(name), 'M', 4);
        f.binary = true;
        return f;
    };
    return {{"REPORTNAME", 'C', 60}, {"REPORTFILE", 'M', 4}, {"REPORTCLS", 'C', 30}, {"REPORTLIB", 'M', 4},
            {"REP_GROUP", 'C', 60},  {"DATAGROUP", 'C', 60}, {"STDFILT", 'M', 4},    {"ALLOWFILT", 'L', 1},
            {"ALLOWSORT", 'L', 1},   binary("SORTARRAY"),    {"USER", 'C', 8},       {"EDIT_DEL", 'L', 1},
            {"PUBLIC", 'L', 1},      {"DATACLS", 'C', 30},   {"DATALIB", 'M', 4},    binary("QUICKFLDS"),
            {"COMMENTS", 'M', 4},    {"REP_TYPE", 'C', 1},   {"LASTSORT", 'L', 1},   {"FOOTER", 'M', 4},
            {"HEADER", 'M', 4},      {"LEFTMARGIN", 'N', 2}, {"LASTOPTION", 'L', 1}, {"DOQUERY", 'M', 4},
            {"USEPRINTER", 'L', 1},  binary("FILTER"),       {"REPORTPROP", 'M', 4}, {"ONSELECT", 'M', 4},
            {"AFTERRUN", 'M', 4},    {"ORIENTAT", 'N', 1},   {"SUMMARY", 'L', 1},    binary("FRXFILE"),
            binary("FRTFILE"),       {"FONTNAME", 'C', 30},  {"FONTSIZE", 'N', 2},   {"BEFOREDATA", 'M', 4},
            {"AFTERDATA", 'M', 4}};
}

// Finds a column by its exact name. A name that is not in the list gives a memo column instead of
// an error, so a misspelt name in the upgrade would quietly add a column.
xb::FieldDef columnDef(const QString& name)
{
    for (const xb::FieldDef& f : reportsColumns())
        if (f.name == name)
            return f;
    return xb::FieldDef(name, 'M', 4);
}

// Replaces the last suffix and keeps earlier dots: "a/b.c.dbf" with ".fpt" gives "a/b.c.fpt", and
// "reports" with ".dbf" gives "reports.dbf".
QString withExtension(const QString& file, const QString& ext)
{
    const QFileInfo fi(file.trimmed());
    // QFileInfo reports the path of a bare name as ".". The slash test leaves such a name bare for
    // later path resolution, while "./x.dbf" keeps its "./".
    const QString dir = fi.path() == u"." && !file.contains(u'/') ? QString() : xb::withTrailingSlash(fi.path());
    return dir + fi.completeBaseName() + ext;
}

// Tries the lower case suffix, then the upper case one. When neither file exists the lower case
// path is returned all the same, so a caller that needs the file must test for it.
QString companion(const QString& dbf, const QString& ext)
{
    const QFileInfo fi(dbf);
    const QDir dir = fi.dir();
    // The memo file beside the table, as the disk spells it.
    for (const QString& e : {ext.toLower(), ext.toUpper()}) {
        const QString p = dir.filePath(fi.completeBaseName() + e);
        if (QFile::exists(p))
            return p;
    }
    return dir.filePath(fi.completeBaseName() + ext.toLower());
}

// The backup copy still holds what the table holds when each of its files
// was written after the table's files last changed (through this copy of
// the program or another): a new copy would hold the same records. Times
// that are equal count as a change.
bool backupIsCurrent(const xb::Table& t, const QString& backup)
{
    const QString memo = t.memoPath();
    QStringList sources = {t.path()};
    QStringList copies = {backup};
    if (!memo.isEmpty()) {
        sources << memo;
        copies << companion(backup, u'.' + QFileInfo(memo).suffix());
    }
    // The index counts as a source but has no copy to compare, so a change to the index file alone
    // also makes the backup out of date.
    if (const QString index = companion(t.path(), QStringLiteral(".cdx")); QFile::exists(index))
        sources << index;
    QDateTime newest;
    for (const QString& f : std::as_const(sources)) {
        const QFileInfo fi(f);
        if (!fi.exists())
            return false;
        // The newest source time is the one to beat. With the table written at 10:00 and its memo
        // at 10:05, a copy written at 10:03 is out of date although it is newer than the table.
        if (!newest.isValid() || fi.lastModified() > newest)
            newest = fi.lastModified();
    }
    for (const QString& f : std::as_const(copies)) {
        const QFileInfo fi(f);
        if (!fi.exists() || !(fi.lastModified() > newest))
            return false;
    }
    return true;
}

QString trimmedText(xb::WorkArea& a, const char* name)
{
    return twr::columnText(a, name);
}

// Unlike trimmedText this keeps leading and trailing blanks, as program text must be loaded and
// compared exactly. A missing column and a value that is not text both read as empty.
QString storedText(xb::WorkArea& a, const char* name)
{
    const int f = a.table()->fieldIndex(QString::fromLatin1(name));
    if (f < 0)
        return QString();
    const Value v = a.value(f);
    return v.isText() ? v.toString() : QString();
}

// A missing column reads as false, so a table whose upgrade has not succeeded yet can still be
// loaded.
bool logicalCol(xb::WorkArea& a, const char* name)
{
    const int f = a.table()->fieldIndex(QString::fromLatin1(name));
    if (f < 0)
        return false;
    const Value v = a.value(f);
    return v.isLogical() && v.toBool();
}

// A missing column or a value that is not a number reads as 0.
int numberCol(xb::WorkArea& a, const char* name)
{
    const int f = a.table()->fieldIndex(QString::fromLatin1(name));
    if (f < 0)
        return 0;
    const Value v = a.value(f);
    return v.isNumeric() ? int(v.toInt()) : 0;
}

// Gives the bytes without any text conversion. No current record, a missing column and an empty
// memo all give an empty array, which the callers take as "nothing saved".
QByteArray memoBytes(xb::WorkArea& a, const char* name)
{
    const int f = a.table()->fieldIndex(QString::fromLatin1(name));
    if (f < 0 || a.eof() || a.recNo() <= 0)
        return QByteArray();
    return a.table()->memoBytes(a.recNo(), f);
}

// Writes to the current record at once, and skips a column the table does not have.
// SaveReportProperties hides this function behind a lambda of the same name that only collects the
// change.
void put(xb::WorkArea& a, const char* name, const Value& v)
{
    if (a.table()->fieldIndex(QString::fromLatin1(name)) >= 0)
        a.replace(QString::fromLatin1(name), v);
}

// Writes straight to the memo of the current record. The lambda of the same name in
// SaveReportProperties collects the change instead, so which of the two is called decides when the
// bytes reach the table.
void putBytes(xb::WorkArea& a, const char* name, const QByteArray& bytes)
{
    const int f = a.table()->fieldIndex(QString::fromLatin1(name));
    if (f >= 0)
        a.table()->setMemoBytes(a.recNo(), f, bytes, false);
}

using twr::obj;
using twr::prop;
using twr::setProp;

QStringList keywordLines(const QString& keywords)
{
    // A run of CR and LF characters counts as one break, so CR, LF and CR LF texts split alike and
    // blank lines disappear.
    return keywords.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
}

// The keyword must be followed by a space and something more. As the line is trimmed first, a
// keyword standing alone is not an approval.
bool isApprovalLine(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1String(twreportstable::kApprovedKeyword) + u' ', Qt::CaseInsensitive);
}

} // namespace

// The mark has to be the whole line, apart from outer blanks and letter case; the keyword inside a
// longer line does not count.
bool twreportstable::hasUntrustedMark(const QString& keywords)
{
    for (const QString& line : keywordLines(keywords))
        if (line.trimmed().compare(QLatin1String(kUntrustedKeyword), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first approval line decides. The digest comes back in lower case so that it can be compared
// as text, and is empty when no approval is recorded.
QString twreportstable::approvedDigest(const QString& keywords)
{
    // Skipping the keyword's length plus one passes the space that isApprovalLine has made sure
    // of.
    for (const QString& line : keywordLines(keywords))
        if (isApprovalLine(line))
            return line.trimmed().mid(int(qstrlen(kApprovedKeyword)) + 1).trimmed().toLower();
    return {};
}

// Takes out both kinds of mark before adding one, so the result holds at most one however often
// the state is switched. Other keyword lines keep their order. An untrusted report gets no digest,
// and a trusted one with an empty digest ends up with no mark at all.
QString twreportstable::withTrustMark(const QString& keywords, bool trusted, const QString& digest)
{
    QStringList lines = keywordLines(keywords);
    lines.removeIf([](const QString& l) {
        return l.trimmed().compare(QLatin1String(kUntrustedKeyword), Qt::CaseInsensitive) == 0 || isApprovalLine(l);
    });
    if (!trusted)
        lines << QLatin1String(kUntrustedKeyword);
    else if (!digest.isEmpty())
        lines << QLatin1String(kApprovedKeyword) + u' ' + digest;
    QString out;
    // Lines are joined by CR whatever break they had: "SHOWUSER" CR LF "SHOWTIME" comes out as
    // "SHOWUSER" CR "SHOWTIME" CR, with the mark, if there is one, as a further line.
    for (const QString& l : lines)
        out += l + u'\r';
    return out;
}

using twreportstable::hasUntrustedMark;

// Trims because character columns are padded to their width. A missing column gives the same empty
// text as a blank one; use hasColumn where the difference matters.
QString twr::columnText(xb::WorkArea& a, const char* name)
{
    const int f = a.table()->fieldIndex(QString::fromLatin1(name));
    if (f < 0)
        return QString();
    const Value v = a.value(f);
    return v.isText() ? v.toString().trimmed() : QString();
}

// --- format and opening ---------------------------------------------------

void TWReportEngine::CreateReportsTable(const QString& tcReportsTable)
{
    // The suffix is added only when the name has none, so "reports" becomes "reports.dbf" while
    // "reports.tbl" stays as given.
    const QString file = QFileInfo(tcReportsTable.trimmed()).suffix().isEmpty() ? tcReportsTable.trimmed() + QStringLiteral(".dbf")
                                                                               : tcReportsTable.trimmed();
    // The new table is closed at once, because OpenReportsTable opens the file itself, shared and
    // under the alias.
    xb::Table::create(xb::resolveForCreate(file), reportsColumns())->close();
}

// Looks in the current data session at each call and gives null while the table is not open. The
// pointer must be fetched again after anything that closes the table, such as the upgrade.
xb::WorkArea* TWReportEngine::reportsArea() const
{
    return xb::currentSession().findAlias(kAlias);
}

bool TWReportEngine::hasColumn(const char* name) const
{
    xb::WorkArea* a = reportsArea();
    return a && a->table()->fieldIndex(QString::fromLatin1(name)) >= 0;
}

namespace {

// Every memo of a record can be read (a memo past the memo file's end, or
// one of a wrong block size, cannot).
bool memosReadable(xb::Table& t, int recno)
{
    // The bytes are thrown away; what counts is whether reading them raises an error. One bad memo
    // makes the whole record unreadable.
    try {
        for (int f = 0; f < t.fieldCount(); ++f)
            if (t.fields().at(f).isMemo())
                t.memoBytes(recno, f);
        return true;
    } catch (const xb::Error&) {
        return false;
    }
}

// Why the open table is damaged as a whole, empty when it is not: a memo
// file cut short, or no record whose memos can be read. A single record
// that cannot be read is that report's damage only.
QString tableDamage(xb::Table& t)
{
    if (t.memoCutShort())
        return QStringLiteral("Memo file \"%1\" is cut short.").arg(QDir::toNativeSeparators(t.memoPath()));
    // With five records, five unreadable ones mean a damaged table, but one readable record among
    // them is enough to call the table usable. An empty table counts as sound. Records marked
    // deleted are counted too.
    int readable = 0, unreadable = 0;
    for (int r = 1; r <= t.recordCount(); ++r)
        (memosReadable(t, r) ? readable : unreadable) += 1;
    if (unreadable > 0 && readable == 0)
        return QStringLiteral("Memo file \"%1\" is invalid: no report's memos can be read.")
            .arg(QDir::toNativeSeparators(t.memoPath()));
    return QString();
}

} // namespace

// Opens the table on first use: makes it if it is missing, tests it for damage, restores it once
// from the backup if needed, then upgrades the layout and builds the indexes. When the table is
// already open only the flags at the end are worked out again, so other methods can call this
// freely. False leaves the reason in m_cErrorMessage.
bool TWReportEngine::OpenReportsTable()
{
    xb::DataSession& s = xb::currentSession();
    if (!reportsArea()) {
        CheckUtility();
        xb::SelectScope keep;
        const QString file = xb::resolvePath(withExtension(m_cReportsTable, QStringLiteral(".dbf")));
        // LoadReportProperties uses this folder as the second place to look for a report file.
        m_cPath = xb::withTrailingSlash(QFileInfo(file).absolutePath());
        QString reason;
        // Opening includes the damage test, so a table that opens but has unreadable memos takes
        // the same way into the restore as one that will not open at all.
        const auto open = [&]() {
            s.use(file, kAlias, 0, xb::OpenMode::Shared, true);
            const QString damage = tableDamage(*reportsArea()->table());
            if (!damage.isEmpty()) {
                // The area has to be closed before the error is thrown. Otherwise reportsArea
                // would still find it and the damaged table would be taken as open, and the
                // restore is about to rename its files.
                reportsArea()->close();
                throw xb::Error(xb::err::MemoFileInvalid, file, damage);
            }
        };
        // Puts the damaged files aside and copies the backup into their place. False means that no
        // complete restore took place, and the caller then keeps the error it already had.
        const auto restore = [&]() {
            const QString backup = m_cReportsTableBackup.trimmed().isEmpty()
                                       ? QString()
                                       : xb::resolvePath(withExtension(m_cReportsTableBackup, QStringLiteral(".dbf")));
            // Both backup files are checked before anything is moved, so without a complete backup
            // the damaged table stays where it is.
            if (backup.isEmpty() || !QFile::exists(backup) || !QFile::exists(companion(backup, QStringLiteral(".fpt"))))
                return false;
            // The damaged files are kept under a stamped name, never overwritten.
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
            const QFileInfo fi(file);
            const QString kept = fi.dir().filePath(fi.completeBaseName() + QStringLiteral("_damaged_") + stamp + QStringLiteral(".dbf"));
            const QString memo = companion(file, QStringLiteral(".fpt"));
            // QFile::copy does not overwrite, so the old files must be out of the way before the
            // backup is copied. A table file that does not exist counts as moved.
            bool moved = !QFile::exists(file) || QFile::rename(file, kept);
            // The memo gets the same stamped base name as its table, so the two that were put
            // aside still belong together.
            if (moved && QFile::exists(memo))
                moved = QFile::rename(memo, withExtension(kept, QStringLiteral(".fpt")));
            if (!moved || !QFile::copy(backup, file) || !QFile::copy(companion(backup, QStringLiteral(".fpt")), memo))
                return false;
            // The notice is kept in a member because LoadReportTable empties the error message
            // after opening; it picks the notice up from here.
            m_restoreNotice = twr::insertText(
                QStringLiteral("MSG_REPORTS_TABLE_RESTORED"),
                QStringLiteral("The reports table was damaged and has been restored from its backup. The damaged table was kept as <Insert1>."),
                QFileInfo(kept).fileName(), QString());
            TWLogNotice(QStringLiteral("TWReportEngine.OpenReportsTable"), m_restoreNotice);
            return true;
        };
        try {
            // A missing table is made anew, never over a memo file that is
            // still there (the saved reports are in it).
            if (!QFile::exists(file))
                CreateReportsTable(file);
            open();
        } catch (const xb::Error& e) {
            reason = e.message();
            // Only these two errors speak of damaged files. After any other error the files are
            // left alone, since replacing them would lose the reports saved after the last backup.
            const bool damaged = e.number() == xb::err::NotATable || e.number() == xb::err::MemoFileInvalid;
            if (damaged && restore()) {
                // The restored table is opened, and tested, just once more. If that fails too, its
                // own error replaces the first as the reason.
                try {
                    open();
                    reason.clear();
                } catch (const xb::Error& again) {
                    reason = again.message();
                }
            }
        }
        // Upgrade and indexes are done only on a table that did open.
        if (xb::WorkArea* a = reportsArea()) {
            upgradeReportsTable(file);
            // The upgrade may close the table and open it again, so the earlier pointer can be
            // stale, and the area is missing if the second open failed.
            a = reportsArea();
            if (a) {
                // GROUPS gives LoadReportTable its order by group. REPORTS serves seekReport,
                // which must build its key in the same way: upper case and padded to the column's
                // width.
                a->indexOn(QStringLiteral("UPPER(REP_GROUP)"), QStringLiteral("GROUPS"));
                a->indexOn(QStringLiteral("UPPER(REPORTNAME)"), QStringLiteral("REPORTS"));
                SetReportFilter();
            }
        }
        if (!reportsArea()) {
            m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_CANNOT_OPEN_TABLE"), QStringLiteral("The reports table cannot be opened."));
            // The reason names the file, so that it can be looked at.
            if (!reason.isEmpty())
                m_cErrorMessage += u' ' + reason;
            else
                m_cErrorMessage += u' ' + QDir::toNativeSeparators(file);
        }
    }
    xb::WorkArea* a = reportsArea();
    // Worked out at each call, also when the table was open before. SaveReportProperties,
    // SetReportTrusted and the renaming of duplicates depend on it, so OpenReportsTable has to run
    // before them.
    m_lReportsTableWritable = a && !a->table()->isReadOnly() && !a->table()->hasForeignIndex();
    if (a) {
        const int f = a->table()->fieldIndex(u"REPORTNAME");
        // The column width is needed to pad the search key in seekReport and to cut a new name for
        // a duplicate. It is 0 when the table has no such column.
        m_nReportNameSize = f >= 0 ? a->table()->fields().at(f).width : 0;
    }
    return a != nullptr;
}

// Brings an older layout up to date. It works on a copy of the column list, and the table is
// closed, altered exclusively and opened again only if that list changed. It needs the table open
// under its alias, and may leave it closed when the second open fails.
void TWReportEngine::upgradeReportsTable(const QString& file)
{
    xb::WorkArea* a = reportsArea();
    QList<xb::FieldDef> fields = a->table()->fields();
    // Looks in the working list and not in the table, so a column added by one step below is
    // already there for the next.
    auto has = [&](const char* n) {
        return std::any_of(fields.begin(), fields.end(), [&](const xb::FieldDef& f) { return f.name == QLatin1StringView(n); });
    };
    bool changed = false;
    auto add = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (!has(n)) {
                fields.append(columnDef(QString::fromLatin1(n)));
                changed = true;
            }
    };
    // Each test looks at one column that stands for a group added together. A table without
    // REPORTPROP gets ORIENTAT and SUMMARY in that step, and the two tests after it then find
    // nothing to do. Names already in the list are not added twice.
    if (!has("FRXFILE"))
        add({"FRXFILE", "FRTFILE"});
    if (!has("REPORTPROP"))
        add({"REPORTPROP", "ONSELECT", "ORIENTAT", "SUMMARY"});
    if (!has("ORIENTAT"))
        add({"ORIENTAT", "SUMMARY"});
    if (!has("SUMMARY"))
        add({"SUMMARY"});
    if (!has("AFTERRUN"))
        add({"AFTERRUN"});
    if (!has("FONTNAME"))
        add({"FONTNAME", "FONTSIZE"});
    if (!has("BEFOREDATA"))
        add({"BEFOREDATA", "AFTERDATA"});
    bool legacy = false;
    for (xb::FieldDef& f : fields) {
        // This does not set the changed flag, so columns that allow null are altered only along
        // with some other change.
        f.nullable = false;
        // A report name of width 30 marks the older layout, whose name columns are widened and
        // whose header and footer become memos.
        if (f.name == u"REPORTNAME" && f.width == 30)
            legacy = true;
    }
    if (legacy) {
        for (xb::FieldDef& f : fields) {
            if (f.name == u"REPORTNAME" || f.name == u"REP_GROUP" || f.name == u"DATAGROUP")
                f.width = 60;
            // The whole definition is replaced here, as the type changes and not just the width.
            if (f.name == u"HEADER" || f.name == u"FOOTER")
                f = columnDef(f.name);
        }
        changed = true;
    }
    if (!changed)
        return;
    CheckUtility();
    // The table cannot be opened exclusively while this program still has it open itself.
    utility()->CloseAllAliases(Value(file));
    try {
        const xb::TablePtr t = xb::Table::open(file, xb::OpenMode::Exclusive);
        t->alterStructure(fields);
        if (legacy) {
            const int h = t->fieldIndex(u"HEADER"), fo = t->fieldIndex(u"FOOTER");
            // A header or footer may carry trailing spaces over from its former column. Only
            // spaces at the end are cut, and only texts that really change are written.
            for (int r = 1; r <= t->recordCount(); ++r)
                for (int f : {h, fo})
                    if (f >= 0) {
                        const QString v = t->value(r, f).toString();
                        QString cut = v;
                        while (cut.endsWith(u' '))
                            cut.chop(1);
                        if (cut != v)
                            t->setValue(r, f, Value(cut, xb::Type::Memo));
                    }
            // Packing removes the records marked deleted for good, so record numbers from before
            // the upgrade must not be used after it.
            t->pack();
        }
        t->close();
    } catch (const xb::Error& e) {
        // Another copy of the program has the table: the step waits for the next open.
        xb::sendToErrorEvent(this, e, QStringLiteral("OpenReportsTable"), 0);
    }
    // The table is opened again whether or not the upgrade succeeded. Without the new columns the
    // reading helpers give empty values. If this open fails, the caller finds no area and reports
    // the error.
    try {
        xb::currentSession().use(file, kAlias, 0, xb::OpenMode::Shared, true);
    } catch (const xb::Error&) {
    }
}

// Makes the report's record the current one, which the callers rely on when they read or write
// columns afterwards. Letter case and outer blanks in the name do not matter.
bool TWReportEngine::seekReport(const QString& name)
{
    xb::WorkArea* a = reportsArea();
    if (!a)
        return false;
    const int width = std::max(m_nReportNameSize, 1);
    // The key must be as long as the index entry. With a width of 60, "Sales" becomes "SALES" and
    // 55 spaces, and a longer name is cut to 60.
    const QString key = name.trimmed().toUpper().leftJustified(width, u' ', true);
    // Deleted records are hidden during the search only, so that a deleted report of the same name
    // is not found; the session's own settings are put back afterwards.
    xb::TableSettings keep = a->session()->settings;
    a->session()->settings.deleted = true;
    const bool found = a->seek(Value(key), QStringLiteral("REPORTS"));
    a->session()->settings = keep;
    return found;
}

// --- loading ---------------------------------------------------------------

bool TWReportEngine::LoadReportTable()
{
    // Fills the report collection from the table. The record numbers are collected first, then
    // each record is checked and handed to LoadReport in setup mode, which makes the report object
    // without loading its settings. True means the table was read: records may still have been
    // left out, and m_cErrorMessage then tells of the last such case.
    if (!OpenReportsTable())
        return false;
    xb::SelectScope keep;
    if (QObject* c = obj(m_oReportCollection))
        xb::callMethod(c, u"Clear");
    m_cErrorMessage.clear();
    // The restore notice is shown once: it takes the place of the emptied message and is then
    // forgotten, so the next load does not repeat it.
    if (!m_restoreNotice.isEmpty()) {
        m_cErrorMessage = m_restoreNotice;
        m_restoreNotice.clear();
    }
    xb::WorkArea* a = reportsArea();
    a->setOrder(QStringLiteral("GROUPS"));
    // Records are visited by number first, as renaming a duplicate moves it in the order.
    QList<int> records;
    // With this setting the walk passes over deleted records. It stays on until all records have
    // been loaded.
    xb::TableSettings saved = a->session()->settings;
    a->session()->settings.deleted = true;
    a->goTop();
    while (!a->eof()) {
        records.append(a->recNo());
        a->skip();
    }
    for (int recno : records) {
        QString name;
        try {
            a->go(recno);
            name = trimmedText(*a, "REPORTNAME");
            // A name the collection already knows belongs to a second record. The one that comes
            // first in group order keeps its name.
            if (QObject* c = obj(m_oReportCollection); c && !name.isEmpty() && xb::callMethod(c, u"Item", {Value(name)}).isObject()) {
                // The new name must fit the column. With a width of 60, the 13 characters of
                // "Duplicate of " and a name of 55 make 68, so the last 8 are cut off.
                const QString renamed = (TWLocalizedText(QStringLiteral("STR_DUPLICATE_OF"), QStringLiteral("Duplicate of")) + u' ' + name)
                                            .left(std::max(m_nReportNameSize, 1));
                if (m_lReportsTableWritable)
                    a->replace(u"REPORTNAME", Value(renamed));
                m_cErrorMessage = twr::insertText(QStringLiteral("ERR_REPORT_EXISTS"),
                                                    QStringLiteral("A report named <Insert1> already exists. The second one has been renamed <Insert2>."),
                                                    name, renamed);
                LoadReport(renamed, true);
                continue;
            }
            // Every memo of the record must be readable (error 41 otherwise).
            if (!memosReadable(*a->table(), recno))
                throw xb::Error(xb::err::MemoFileInvalid, name);
            // Names never become file names, but a path separator, a double
            // quote or a control character in one is no report of this program.
            bool bad = name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(u'"')
                || name.contains(u"..") || std::any_of(name.begin(), name.end(), [](QChar ch) { return ch.unicode() < 32; });
            // A blank in any of these columns leaves the report out. As a missing column reads as
            // blank too, a table without one of them yields no reports.
            for (const char* col : {"REPORTLIB", "REPORTCLS", "DATACLS", "DATALIB", "REP_TYPE", "REP_GROUP"})
                bad = bad || trimmedText(*a, col).isEmpty();
            if (bad) {
                m_cErrorMessage = twr::insertText(QStringLiteral("ERR_BAD_REPORT_RECORD"),
                                                    QStringLiteral("The report <Insert1> is incomplete in the reports table and has been left out."),
                                                    name, QString());
                continue;
            }
            // A failed load that leaves the message empty must not wipe out what was said about an
            // earlier record; a message of its own does replace it.
            const QString before = m_cErrorMessage;
            if (!LoadReport(name, true) && before != m_cErrorMessage && m_cErrorMessage.isEmpty())
                m_cErrorMessage = before;
        } catch (const xb::Error&) {
            // A damaged record (a memo past the memo file's end) is left out; the others load.
            m_cErrorMessage = twr::insertText(QStringLiteral("ERR_BAD_REPORT_RECORD"),
                                                QStringLiteral("The report <Insert1> is incomplete in the reports table and has been left out."),
                                                name, QString());
        }
    }
    // The caller's settings come back only here, because the loading above moves about in the
    // table as well.
    a->session()->settings = saved;
    return true;
}

// Reads through the table by record number and not through the work area, so the current record,
// the order and the filter play no part. Names come in record order, without deleted or blank
// ones, and a name used twice is listed twice.
QStringList TWReportEngine::reportNames()
{
    QStringList names;
    if (!OpenReportsTable())
        return names;
    xb::WorkArea* a = reportsArea();
    const xb::TablePtr t = a->table();
    if (t->fieldIndex(u"REPORTNAME") < 0)
        return names;
    for (int r = 1; r <= t->recordCount(); ++r)
        if (!t->isDeleted(r))
            if (const QString n = t->value(r, u"REPORTNAME").toString().trimmed(); !n.isEmpty())
                names << n;
    return names;
}

// Adds only the opening of the table to SelectReport, which expects it to be open.
bool TWReportEngine::LoadReport(const QString& tcReportName, bool tlSetupReport)
{
    if (!OpenReportsTable())
        return false;
    return SelectReport(tcReportName, tlSetupReport);
}

// Finds the record and makes sure there is a report object for it in the collection. In setup mode
// it stops there; otherwise the report becomes the current one, its settings are loaded and its
// OnSelect code is run. The record found stays current, as LoadReportProperties reads from it.
bool TWReportEngine::SelectReport(const QString& tcReportName, bool tlSetupReport)
{
    xb::Bindings names;
    // The name is bound before any code of the report is run, so that the code can refer to the
    // engine by it.
    names.bind(QStringLiteral("loReportEngine"), Value(this));
    const QString name = tcReportName.trimmed();
    if (!seekReport(name)) {
        m_cErrorMessage = twr::insertText(QStringLiteral("ERR_REPORT_NOT_FOUND"), QStringLiteral("The report <Insert1> cannot be found."), name, QString());
        return false;
    }
    xb::WorkArea* a = reportsArea();
    if (!memosReadable(*a->table(), a->recNo())) {
        // A damaged record (a memo past the memo file's end) is that report's
        // loss only.
        m_cErrorMessage = twr::insertText(QStringLiteral("ERR_BAD_REPORT_RECORD"),
                                            QStringLiteral("The report <Insert1> is incomplete in the reports table and has been left out."),
                                            name, QString());
        return false;
    }
    QObject* collection = obj(m_oReportCollection);
    // An object made by an earlier load is used again, so selecting a report twice does not add it
    // to the collection twice.
    Value report = collection ? xb::callMethod(collection, u"Item", {Value(name)}) : Value::null();
    if (!report.isObject()) {
        // Report classes named in the table come only from the class factory.
        const QString cls = trimmedText(*a, "REPORTCLS");
        const xb::ObjectRef made = cls.isEmpty() ? xb::ObjectRef() : xb::createObject(cls, trimmedText(*a, "REPORTLIB"));
        // The class name comes from the record, so the object made must prove to be a TWReport
        // before it is used. A blank class name ends here as well.
        if (!made || !xb::inheritsClass(made.get(), u"TWReport")) {
            m_cErrorMessage = twr::insertText(QStringLiteral("ERR_CAN_NOT_LOAD_REPORT"), QStringLiteral("The report <Insert1> cannot be loaded."),
                                                name, QString());
            return false;
        }
        report = Value(made);
        if (collection)
            xb::callMethod(collection, u"AddItem", {report, Value(name)});
        setProp(report, u"cGroupName", Value(trimmedText(*a, "REP_GROUP")));
        setProp(report, u"cReportName", Value(name));
    }
    // Bound once the object exists and before LoadReportProperties and OnSelect, which may run
    // code that refers to the report.
    names.bind(QStringLiteral("loReport"), report);
    bool ok = true;
    if (!tlSetupReport) {
        m_oReport = report;
        ok = LoadReportProperties();
        if (ok && !m_cOnSelect.isEmpty()) {
            // OnSelect can change the message. For an untrusted report the earlier one is put
            // back. The outcome of OnSelect does not change the result of the selection.
            const QString keep = m_cErrorMessage;
            OnSelect();
            if (m_lUntrusted)
                m_cErrorMessage = keep; // the mark is shown when the report runs
        }
    }
    return ok;
}

// Copies the current record into the engine's members, then sets up the data engine, the fields
// and the sort order. The record must be current and m_oReport set beforehand. A missing report
// file gives false, but the remaining members are filled all the same; only the data setup is
// skipped.
bool TWReportEngine::LoadReportProperties()
{
    xb::WorkArea* a = reportsArea();
    if (!a || a->eof())
        return false;
    CheckQuery();
    m_cReportLibrary = trimmedText(*a, "REPORTLIB");
    m_cReportClass = trimmedText(*a, "REPORTCLS");
    m_cDataEngineClass = trimmedText(*a, "DATACLS");
    m_cDataEngineLibrary = trimmedText(*a, "DATALIB");
    m_cRepType = trimmedText(*a, "REP_TYPE");
    m_cReportName = trimmedText(*a, "REPORTNAME");
    m_cUser = trimmedText(*a, "USER");
    // Cleared first, so that the mark of the report selected before does not carry over.
    m_lUntrusted = false;
    if (hasColumn("REPORTPROP")) {
        m_cReportProp = trimmedText(*a, "REPORTPROP");
        m_cOnSelect = trimmedText(*a, "ONSELECT");
        // The keywords are looked for anywhere in the text and in any letter case. The report date
        // is set only when SHOWTIME is found; otherwise it keeps its value.
        const QString k = m_cReportProp.toUpper();
        m_lDisplayFilter = k.contains(u"SHOWFILTER");
        m_lShowUser = k.contains(u"SHOWUSER");
        if (k.contains(u"SHOWTIME"))
            m_dReportDate = Value(QDateTime::currentDateTime());
        m_lUntrusted = hasUntrustedMark(m_cReportProp);
    }
    // Without a font in the record, neither name nor size is touched and the report object keeps
    // its own.
    if (hasColumn("FONTNAME") && !trimmedText(*a, "FONTNAME").isEmpty()) {
        setProp(m_oReport, u"cFontName", Value(trimmedText(*a, "FONTNAME")));
        setProp(m_oReport, u"nFontSize", Value(numberCol(*a, "FONTSIZE")));
    }
    if (hasColumn("ORIENTAT"))
        m_nOrientation = numberCol(*a, "ORIENTAT");
    m_cAfterRun = storedText(*a, "AFTERRUN");
    m_cBeforeData = storedText(*a, "BEFOREDATA");
    m_cAfterData = storedText(*a, "AFTERDATA");

    m_lHaveAskAtRunTime = false;
    // When the filter is to be kept, the saved one is not read, and the query and m_lUseFilter
    // stay as they were for the report before.
    if (!m_lKeepFilter) {
        QObject* q = obj(m_oQuery);
        const QByteArray filter = memoBytes(*a, "FILTER");
        xb::ArrayPtr saved;
        if (!filter.isEmpty()) {
            try {
                saved = xb::restoreArrayBytes(filter);
            } catch (const xb::Error&) {
                saved.reset(); // an unreadable filter counts as none
            }
        }
        // Only a two-dimensional array is taken as a filter. The rows must be in the query before
        // CreateFilter runs, and the flag for questions at run time is read after that.
        if (saved && saved->isTwoDimensional() && q) {
            xb::setProperty(q, u"aQuery", Value(saved));
            xb::callMethod(q, u"CreateFilter");
            m_lHaveAskAtRunTime = xb::getProperty(q, u"lHaveAskAtRuntime").toBool();
            m_lUseFilter = true;
        } else {
            // The query is shared by all reports of this engine, so without a saved filter it has
            // to be emptied or the last report's conditions would apply here.
            if (q)
                xb::callMethod(q, u"Clear");
            m_lUseFilter = false;
        }
    }
    bool ok = true;
    // The column goes through EvalExpr, so it can hold an expression that yields the file name.
    m_cReportFileName = xb::valueText(EvalExpr(Value(storedText(*a, "REPORTFILE")))).trimmed();
    // A stored layout makes the report an advanced one. ReadInFRX does nothing without this flag,
    // and a full save clears the layout memos when it is off.
    m_lAdvance = !memoBytes(*a, "FRXFILE").isEmpty();
    if (!m_cReportFileName.isEmpty() && !QFile::exists(xb::resolvePath(m_cReportFileName))) {
        // A file not found at its stored path is looked for beside the reports table. Backslashes
        // are turned first, as QFileInfo splits only at "/" on Unix: "C:\reports\sales.frx" leaves
        // "sales.frx".
        const QString beside = m_cPath + QFileInfo(QString(m_cReportFileName).replace(u'\\', u'/')).fileName();
        if (QFile::exists(xb::resolvePath(beside))) {
            m_cReportFileName = beside;
        } else {
            m_cErrorMessage = twr::insertText(QStringLiteral("ERR_FILE_NOT_FOUND"), QStringLiteral("Cannot find <Insert1>."), m_cReportFileName, QString());
            ok = false;
        }
    }
    m_cGroupName = trimmedText(*a, "REP_GROUP");
    m_cDataGroup = trimmedText(*a, "DATAGROUP");
    m_cStdFilter = trimmedText(*a, "STDFILT");
    m_cComments = trimmedText(*a, "COMMENTS");
    m_cFooter = trimmedText(*a, "FOOTER");
    m_cHeader = trimmedText(*a, "HEADER");
    m_lAllowFilter = logicalCol(*a, "ALLOWFILT");
    m_lAllowSort = logicalCol(*a, "ALLOWSORT");
    m_lAllowEditOrDelete = logicalCol(*a, "EDIT_DEL");
    m_lPublic = logicalCol(*a, "PUBLIC");
    m_lStoreLastSort = logicalCol(*a, "LASTSORT");
    m_lStoreLastOptions = logicalCol(*a, "LASTOPTION");
    m_nMargin = numberCol(*a, "LEFTMARGIN");
    m_lUsePrinter = logicalCol(*a, "USEPRINTER");
    m_cSQLSelect = storedText(*a, "DOQUERY");
    // Scripts changed since they were approved wait for approval again.
    m_lUntrusted = scriptsNeedApproval();
    // Reset here and raised by SetupFieldCollections as soon as one field belongs to a group.
    m_lHaveGroupedFields = false;
    if (ok) {
        // The data engine comes first, because the field setup looks up output expressions in its
        // field collection.
        if (SetupDataEngine()) {
            if (QObject* d = obj(m_oData); d && xb::hasMethod(d, u"CloseCursor"))
                xb::callMethod(d, u"CloseCursor");
            if (!m_oSortCollection.isObject())
                m_oSortCollection = Value(xb::createObject(QStringLiteral("TWRSortCollection"), QStringLiteral("TWReports")));
            // Fields come before sorts: the sort setup reads each field's group and writes the new
            // group number back to it.
            SetupFieldCollections();
            SetupSortCollections();
            m_nStartPage = 1;
            m_nEndPage = 9999;
            // A summary makes sense only with groups, so the stored choice counts only once the
            // fields have shown that there are some.
            if (hasColumn("SUMMARY"))
                m_lSummary = logicalCol(*a, "SUMMARY") && m_lHaveGroupedFields;
        } else {
            ok = false;
            if (m_cErrorMessage.isEmpty())
                m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_CAN_NOT_SETUP_DATA_ENGINE"),
                                                  QStringLiteral("The data for this report cannot be set up."));
        }
    }
    return ok;
}

// --- columns and sort order ------------------------------------------------

namespace {

// The columns of a saved field row, 1-based, and the field property each holds.
const char16_t* const kFieldColumns[] = {
    u"cFieldName", u"cCaption",  u"nOrder",      u"nWidth",     u"lFontBold",   u"lFontItalic",   u"lFontUnderline",
    u"nFontAlign", u"cFormat",   u"cInputMask",  u"nHPosition", u"nVPosition",  u"nGroup",        u"cTotalType",
    u"nForeColor", u"nBackColor", u"lSuppress",  u"lGroupCount", u"cFontName",  u"nFontSize",     u"lAutoFit",
    u"lNewPage",   u"lIncludeAllFieldsInGroup",  u"cAliasCaption", u"lBookmark", u"nDataTrimming"};
// Must equal the number of names above. Their order is the stored format: inserting or moving one
// would shift the columns of the definitions already saved, so a new property belongs at the end.
constexpr int kFieldColumnCount = 26;

} // namespace

// Rebuilds the field collection from the saved rows. It is emptied first, so a report with no
// definition, or with one that cannot be read, ends up with no fields.
void TWReportEngine::SetupFieldCollections()
{
    QObject* fields = obj(m_oFieldsCollection);
    if (!fields)
        return;
    xb::callMethod(fields, u"Clear");
    xb::WorkArea* a = reportsArea();
    const QByteArray image = a ? memoBytes(*a, "QUICKFLDS") : QByteArray();
    if (image.isEmpty())
        return;
    xb::ArrayPtr def;
    try {
        def = xb::restoreArrayBytes(image);
    } catch (const xb::Error&) {
        return;
    }
    // Twenty columns, up to nFontSize, are the least a definition must have. The six after them
    // may be missing, and the fields then keep their defaults for those.
    if (!def || def->at(1).isEmpty() || !def->isTwoDimensional() || def->cols() < 20)
        return;
    const QString reportFont = prop(m_oReport, u"cFontName").toString();
    const Value reportSize = prop(m_oReport, u"nFontSize");
    for (int r = 1; r <= def->rows(); ++r) {
        const Value name = def->at(r, 1);
        if (!name.isText() || name.toString().trimmed().isEmpty())
            continue;
        const Value item = xb::callMethod(fields, u"AddItem", {Value(name.toString().trimmed())});
        QObject* f = obj(item);
        if (!f)
            continue;
        // The limit copes with narrower definitions as well as with wider ones, whose extra
        // columns are ignored.
        for (int c = 1; c <= std::min(def->cols(), kFieldColumnCount); ++c) {
            // The third column is nOrder, which is set from the row's position further down.
            if (c == 3)
                continue;
            const Value v = def->at(r, c);
            try {
                // Text is trimmed except in the caption, column 2, where blanks at the ends are
                // kept.
                xb::setProperty(f, kFieldColumns[c - 1], v.isText() && c != 2 ? Value(v.toString().trimmed()) : v);
            } catch (const xb::Error&) {
                // A cell of the wrong kind keeps the field's default.
            }
        }
        // Rows are saved in their order, so the row number serves as the order. Skipped rows leave
        // a gap: after a skipped row 3, row 4 still gets 4.
        xb::setProperty(f, u"nOrder", Value(r));
        // A field with no font of its own takes the report's name and size together, so a size
        // saved without a font name is not used.
        if (xb::getProperty(f, u"cFontName").toString().trimmed().isEmpty()) {
            xb::setProperty(f, u"cFontName", Value(reportFont));
            xb::setProperty(f, u"nFontSize", reportSize);
        }
        const QString format = xb::getProperty(f, u"cFormat").toString();
        // For this format the field's output is turned into a date by ttod. The source expression
        // comes from the data engine's dictionary; a field not found there keeps its output as it
        // is.
        if (format.toUpper().contains(u"YS")) {
            QObject* dictionary = obj(prop(m_oData, u"oFieldsCollection"));
            const Value source = dictionary ? xb::callMethod(dictionary, u"Item", {name}) : Value::null();
            if (QObject* d = obj(source)) {
                const QString output = xb::getProperty(d, u"cOutputExpr").toString().trimmed();
                QString expr;
                // An expression that already calls ttod is taken over unchanged, so that it is not
                // converted twice.
                if (output.contains(u"ttod(", Qt::CaseInsensitive))
                    expr = output;
                else if (xb::getProperty(d, u"lCalculated").toBool())
                    expr = QStringLiteral("ttod(") + output + u')';
                else {
                    const QString field = name.toString().trimmed();
                    // A plain field may be null, so that case gives an empty date. For a field
                    // ORDERED without an expression of its own the result is
                    // iif(isnull(ORDERED),{},ttod(ORDERED)).
                    expr = QStringLiteral("iif(isnull(%1),{},ttod(%2))").arg(field, output.isEmpty() ? field : output);
                }
                xb::setProperty(f, u"cOutputExpr", Value(expr));
            }
        }
        if (xb::getProperty(f, u"nGroup").toInt() > 0)
            m_lHaveGroupedFields = true;
    }
}

// Rebuilds the sort order from the saved rows with the group fields in front, and numbers the
// groups anew to match. It needs the field collection filled; without it every sort counts as
// ungrouped.
void TWReportEngine::SetupSortCollections()
{
    QObject* sorts = obj(m_oSortCollection);
    if (!sorts)
        return;
    xb::callMethod(sorts, u"Clear");
    xb::WorkArea* a = reportsArea();
    const QByteArray image = a ? memoBytes(*a, "SORTARRAY") : QByteArray();
    if (image.isEmpty())
        return;
    xb::ArrayPtr rows;
    try {
        rows = xb::restoreArrayBytes(image);
    } catch (const xb::Error&) {
        return;
    }
    struct Kept {
        QString name;
        bool ascending;
        int group;
        QString key;
    };
    QList<Kept> kept;
    QObject* fields = obj(m_oFieldsCollection);
    for (int r = 1; r <= rows->rows(); ++r) {
        // A one-dimensional array is a plain list of field names, and all of them then sort
        // ascending.
        const Value n = rows->isTwoDimensional() ? rows->at(r, 1) : rows->at(r);
        if (!n.isText() || n.toString().trimmed().isEmpty())
            continue;
        const QString field = n.toString().trimmed();
        const Value asc = rows->isTwoDimensional() && rows->cols() >= 2 ? rows->at(r, 2) : Value(true);
        int g = 0;
        if (fields)
            if (QObject* f = obj(xb::callMethod(fields, u"Item", {Value(field)})))
                g = int(xb::getProperty(f, u"nGroup").toInt());
        // Two padded numbers, compared as text: group 2 in row 1 gives " 2 1", and an ungrouped
        // field in row 3 gives "99 3". A space sorts before the digits, so group 2 comes before
        // group 10, and ungrouped fields follow in their saved order.
        const QString key = QStringLiteral("%1%2").arg(g > 0 ? g : 99, 2).arg(r, 2);
        // A direction that is not a logical value counts as ascending.
        kept.append({field, !asc.isLogical() || asc.toBool(), g, key});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& x, const Kept& y) { return x.key < y.key; });
    int j = 0;
    for (const Kept& k : kept) {
        ++j;
        QObject* s = obj(xb::callMethod(sorts, u"AddItem", {Value(k.name)}));
        if (!s)
            continue;
        xb::setProperty(s, u"cFieldName", Value(k.name));
        xb::setProperty(s, u"lAscending", Value(k.ascending));
        xb::setProperty(s, u"lGroup", Value(k.group > 0));
        xb::setProperty(s, u"nOrder", Value(j));
        // The group number becomes the position in the sort order, which closes gaps: groups 2 and
        // 5 become 1 and 2.
        if (k.group > 0 && fields)
            if (QObject* f = obj(xb::callMethod(fields, u"Item", {Value(k.name)})))
                xb::setProperty(f, u"nGroup", Value(j));
    }
}

// --- saving ----------------------------------------------------------------

bool TWReportEngine::SaveReportProperties(bool tlSaveAll, const Value& tcReportName)
{
    // Saving collects the changed columns first and hands them to writeChanges at the end. Without
    // tlSaveAll the field definitions and the layout are left alone, and sort order and options
    // are stored only if the report asks for it. A table that cannot be written gives false with
    // no message.
    if (!m_lReportsTableWritable)
        return false;
    xb::SelectScope keep;
    CheckQuery();
    // The name passed in wins; without one the report loaded last is meant.
    const QString name = tcReportName.isText() && !tcReportName.toString().trimmed().isEmpty() ? tcReportName.toString().trimmed()
                                                                                                : m_cReportName.trimmed();
    xb::WorkArea* a = reportsArea();
    if (!a)
        return false;
    // The current record may have moved since the report was loaded, so its name is checked, and
    // searched for only if it differs.
    if (a->eof() || a->recNo() <= 0 || trimmedText(*a, "REPORTNAME").compare(name, Qt::CaseInsensitive) != 0) {
        if (!seekReport(name)) {
            // A save has nowhere to go until the report's record is there
            // (NewReport adds it): the caller learns why nothing was saved.
            m_cErrorMessage = twr::insertText(QStringLiteral("ERR_REPORT_NOT_FOUND"), QStringLiteral("The report <Insert1> cannot be found."), name, QString());
            return false;
        }
    }
    // Only what differs from the record is written, in one write under one
    // record lock: a save after a run that changed nothing writes nothing,
    // and copies of the program saving at once wait for each other.
    QList<std::pair<int, Value>> changes;
    // The record as it stands before any change; the lambda below encodes new values into a copy
    // of it to see whether they differ.
    const QByteArray record = a->table()->record(a->recNo());
    const auto put = [&](xb::WorkArea& area, const char* column, const Value& v) {
        const int f = area.table()->fieldIndex(QString::fromLatin1(column));
        if (f < 0)
            return;
        if (area.table()->fields().at(f).isMemo()) {
            if (area.value(f).toString() == v.toString())
                return;
        } else {
            // Comparing the encoded bytes takes the column's width and format into account:
            // "Sales" equals the stored "Sales" with its padding and is not counted as a change.
            QByteArray scratch = record;
            area.table()->encodeValue(scratch.data(), f, v);
            if (scratch == record)
                return;
        }
        changes.append({f, v});
    };
    const auto putBytes = [&](xb::WorkArea& area, const char* column, const QByteArray& bytes) {
        const int f = area.table()->fieldIndex(QString::fromLatin1(column));
        // Compared with the stored bytes, so an unchanged image is not written again.
        if (f >= 0 && area.table()->memoBytes(area.recNo(), f) != bytes)
            changes.append({f, Value::blob(bytes)});
    };
    auto text = [](const QString& s) { return Value(s, xb::Type::Memo); };
    const std::pair<const char*, QString> scripts[] = {
        {"REPORTLIB", m_cReportLibrary}, {"DATAGROUP", m_cDataGroup}, {"STDFILT", m_cStdFilter},
        {"DATALIB", m_cDataEngineLibrary}, {"ONSELECT", m_cOnSelect}, {"AFTERRUN", m_cAfterRun},
        {"BEFOREDATA", m_cBeforeData},     {"AFTERDATA", m_cAfterData}, {"COMMENTS", m_cComments}};
    // Differences in outer blanks alone are ignored unless everything is to be saved. DATAGROUP is
    // the one character column in this list, the others are memos, hence the two kinds of value.
    for (const auto& [col, value] : scripts)
        if (tlSaveAll || trimmedText(*a, col) != value.trimmed())
            put(*a, col, col == QLatin1StringView("DATAGROUP") ? Value(value) : text(value));
    put(*a, "REPORTFILE", text(m_cReportFileName));
    put(*a, "REPORTCLS", Value(m_cReportClass));
    put(*a, "REP_TYPE", Value(m_cRepType));
    put(*a, "REP_GROUP", Value(m_cGroupName));
    put(*a, "ALLOWFILT", Value(m_lAllowFilter));
    put(*a, "ALLOWSORT", Value(m_lAllowSort));
    put(*a, "LASTSORT", Value(m_lStoreLastSort));
    put(*a, "USEPRINTER", Value(m_lUsePrinter));

    // A filter that was merely kept from another report is not this report's own and must not be
    // stored with it.
    if (m_lUseFilter && !m_lKeepFilter) {
        QObject* q = obj(m_oQuery);
        // A query without conditions empties the memo, so the next load finds no filter.
        if (!q || !xb::getProperty(q, u"lHaveQuery").toBool()) {
            putBytes(*a, "FILTER", QByteArray());
        } else {
            const Value rows = xb::getProperty(q, u"aQuery");
            if (rows.isArray()) {
                const QByteArray image = xb::saveArrayBytes(QStringLiteral("laSave"), *rows.toArray());
                if (tlSaveAll || image != memoBytes(*a, "FILTER"))
                    putBytes(*a, "FILTER", image);
            }
        }
    }
    if ((m_lStoreLastSort || tlSaveAll) && obj(m_oSortCollection)) {
        const xb::ArrayPtr rows = xb::Array::make(1);
        const int n = xb::callMethod(obj(m_oSortCollection), u"GetArray", {Value(rows)}).toInt();
        // An empty sort collection clears the stored order.
        if (n <= 0) {
            putBytes(*a, "SORTARRAY", QByteArray());
        } else {
            // Rows of the sort collection: (field name, group, order, ascending, key).
            xb::Array sort(n, 2);
            for (int r = 1; r <= n; ++r) {
                // Only the field name and the direction are stored, the two columns
                // SetupSortCollections reads. The group is part of the field definition.
                sort.set(r, 1, rows->at(r, 1));
                sort.set(r, 2, rows->at(r, 4));
            }
            const QByteArray image = xb::saveArrayBytes(QStringLiteral("laSortExpr"), sort);
            if (tlSaveAll || image != memoBytes(*a, "SORTARRAY"))
                putBytes(*a, "SORTARRAY", image);
        }
    }
    put(*a, "LASTOPTION", Value(m_lStoreLastOptions));
    if (m_lStoreLastOptions || tlSaveAll) {
        put(*a, "FOOTER", text(m_cFooter));
        put(*a, "HEADER", text(m_cHeader));
        put(*a, "LEFTMARGIN", Value(double(m_nMargin)));
        put(*a, "ORIENTAT", Value(double(m_nOrientation)));
        put(*a, "SUMMARY", Value(m_lSummary));
        if (trimmedText(*a, "REPORTPROP") != m_cReportProp.trimmed())
            put(*a, "REPORTPROP", text(m_cReportProp.trimmed()));
    }
    put(*a, "FONTNAME", Value(prop(m_oReport, u"cFontName").toString()));
    if (prop(m_oReport, u"nFontSize").isNumeric())
        put(*a, "FONTSIZE", Value(prop(m_oReport, u"nFontSize").toDouble()));
    // The user is filled in once and not replaced by later saves.
    if (trimmedText(*a, "USER").isEmpty())
        put(*a, "USER", Value(m_cUser));
    put(*a, "EDIT_DEL", Value(m_lAllowEditOrDelete));
    put(*a, "PUBLIC", Value(m_lPublic));
    put(*a, "DATACLS", Value(m_cDataEngineClass));

    // A collection made here is empty, so the count below is 0 and the stored definitions are not
    // touched.
    if (!m_oFieldsCollection.isObject()) {
        const xb::ObjectRef fields = xb::createObject(m_cFieldCollectionClass.trimmed(), m_cFieldCollectionLibrary.trimmed());
        m_oFieldsCollection = fields ? Value(fields) : Value::null();
        setProp(m_oFieldsCollection, u"lSortAbsoluteOrder", Value(true));
    }
    QObject* fields = obj(m_oFieldsCollection);
    const int count = fields ? int(xb::getProperty(fields, u"Count").toInt()) : 0;
    // With no fields loaded nothing is written, so a full save cannot wipe out the stored
    // definitions.
    if (tlSaveAll && count > 0) {
        QList<QList<Value>> rows;
        for (int i = 1; i <= count; ++i) {
            QObject* f = obj(xb::callMethod(fields, u"Item", {Value(i)}));
            QList<Value> row;
            // A property the field does not have leaves an empty cell, so that the columns after
            // it keep their places.
            for (const char16_t* p : kFieldColumns)
                row.append(f && xb::hasProperty(f, p) ? xb::getProperty(f, p) : Value());
            rows.append(row);
        }
        // Index 2 is nOrder. The rows must be written in this order, since loading goes by the
        // row's position and ignores the stored number. Fields with equal numbers keep their
        // sequence.
        std::stable_sort(rows.begin(), rows.end(), [](const QList<Value>& x, const QList<Value>& y) { return x[2].toDouble() < y[2].toDouble(); });
        xb::Array def(int(rows.size()), kFieldColumnCount);
        for (int r = 0; r < rows.size(); ++r)
            def.setRow(r + 1, rows[r]);
        putBytes(*a, "QUICKFLDS", xb::saveArrayBytes(QStringLiteral("laFieldDef"), def));
    }
    if (tlSaveAll) {
        if (m_lAdvance) {
            // The edited layout is the working copy this engine made, in its
            // private folder; files in the current folder are never touched.
            const QString copy = workingCopyOf(m_cReportName);
            // The working copy is deleted only after it has been read into the record; if the
            // reading fails, the edited layout is still on disk.
            if (!copy.isEmpty() && ReadInFRX(copy)) {
                QFile::remove(copy);
                QFile::remove(withExtension(copy, QStringLiteral(".FRT")));
                m_workingCopies.remove(m_cReportName.trimmed().toUpper());
            }
        } else {
            // A report that is not an advanced one must not keep a layout, as its mere presence
            // would make it advanced at the next load.
            if (!memoBytes(*a, "FRXFILE").isEmpty())
                putBytes(*a, "FRXFILE", QByteArray());
            if (!memoBytes(*a, "FRTFILE").isEmpty())
                putBytes(*a, "FRTFILE", QByteArray());
        }
    }
    // Program text: any change counts, letter case inside literals included.
    if (storedText(*a, "DOQUERY") != m_cSQLSelect)
        put(*a, "DOQUERY", text(m_cSQLSelect));
    return writeChanges(*a, changes);
}

// Writes the collected columns in one go under a record lock. On failure the reason goes into
// m_cErrorMessage and false is returned; with no changes there is no lock and the result is true.
bool TWReportEngine::writeChanges(xb::WorkArea& a, const QList<std::pair<int, Value>>& changes)
{
    if (changes.isEmpty())
        return true;
    const xb::TablePtr t = a.table();
    const int recno = a.recNo();
    // A lock the caller already holds is used and left in place; only one taken here is released
    // again.
    const bool held = t->isRecordLocked(recno) || t->isTableLocked();
    try {
        if (!held && !t->lockRecordWaiting(recno))
            throw xb::Error(xb::err::RecordInUseByAnother, QString::number(recno));
        a.replaceValues(changes);
    } catch (const xb::Error& e) {
        // The lock must be given back on this way out too, or other copies of the program would
        // keep waiting for the record.
        if (!held)
            t->unlockRecord(recno);
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_CANNOT_OPEN_TABLE"), QStringLiteral("The reports table cannot be opened."))
                          + u' ' + xb::errorMessageText(e.number(), e.parameter());
        return false;
    }
    if (!held)
        t->unlockRecord(recno);
    return true;
}

// --- layout memos and working copies --------------------------------------

QString TWReportEngine::workingFolder()
{
    return xb::runWorkFolder();
}

// Copies are kept under the trimmed, upper case report name, so letter case does not matter. An
// empty result means there is no copy.
QString TWReportEngine::workingCopyOf(const QString& reportName) const
{
    return m_workingCopies.value(reportName.trimmed().toUpper());
}

// The entry is taken out first, so the copy is forgotten even if its files cannot be deleted.
// False means there was none.
bool TWReportEngine::dropWorkingCopy(const QString& reportName)
{
    const QString copy = m_workingCopies.take(reportName.trimmed().toUpper());
    if (copy.isEmpty())
        return false;
    QFile::remove(copy);
    QFile::remove(withExtension(copy, QStringLiteral(".FRT")));
    return true;
}

// An empty path only removes the entry and leaves the files on disk; dropWorkingCopy deletes them
// as well.
void TWReportEngine::setWorkingCopy(const QString& reportName, const QString& path)
{
    const QString key = reportName.trimmed().toUpper();
    if (path.isEmpty())
        m_workingCopies.remove(key);
    else
        m_workingCopies.insert(key, path);
}

bool TWReportEngine::WriteOutFRX(const QString& tcReportName)
{
    // Writes the two layout memos of the current record to a file pair and notes it as the
    // report's working copy. ReadInFRX goes the other way. The memos are checked before any file
    // is made.
    xb::WorkArea* a = reportsArea();
    if (!a || a->eof())
        return false;
    const QByteArray frx = memoBytes(*a, "FRXFILE"), frt = memoBytes(*a, "FRTFILE");
    // A layout memo must hold a report definition table.
    try {
        // Anything shorter than 32 bytes cannot hold even the fixed header of a table. The error
        // thrown is caught just below and gives the same message as a failed parse.
        if (frx.size() < 32)
            throw xb::Error(15);
        quint32 count = 0;
        xb::TableStructure::parse(frx, frx.size(), &count, QStringLiteral("layout"));
    } catch (const xb::Error&) {
        m_cErrorMessage = twr::insertText(QStringLiteral("ERR_BAD_REPORT_RECORD"),
                                            QStringLiteral("The report <Insert1> is incomplete in the reports table and has been left out."),
                                            trimmedText(*a, "REPORTNAME"), QString());
        return false;
    }
    QString target = tcReportName.trimmed();
    // Only an absolute path is used as given. For an empty or relative name a new pair of files is
    // made in the working folder, so nothing is written to the current folder.
    if (target.isEmpty() || !QFileInfo(target).isAbsolute()) {
        const QString folder = workingFolder();
        if (folder.isEmpty())
            return false;
        target = xb::createTempFilePair(QStringLiteral("R"), QStringLiteral("FRX"), QStringLiteral("FRT"), folder);
        if (target.isEmpty())
            return false;
    }
    target = withExtension(target, QStringLiteral(".FRX"));
    QFile out(target), memo(withExtension(target, QStringLiteral(".FRT")));
    // A write that fails (a full temporary folder) shows at the flush; the
    // reason is told here, not later as a layout that is "not a table".
    const auto written = [](QFile& f, const QByteArray& bytes) {
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
    };
    for (auto [file, bytes] : {std::pair<QFile*, const QByteArray*>{&out, &frx}, {&memo, &frt}}) {
        // When either file fails both are removed, so no layout is left behind without its memo.
        if (!written(*file, *bytes)) {
            m_cErrorMessage = QStringLiteral("The working copy %1 of the report's layout cannot be written: %2")
                                  .arg(file->fileName(), file->errorString());
            out.remove();
            memo.remove();
            return false;
        }
        // The copy can then be read and written by its owner alone.
        file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // From here on the copy can be found by the report's name: a full save reads it back, and
    // ReleaseMembers deletes it.
    m_workingCopies.insert(trimmedText(*a, "REPORTNAME").toUpper(), target);
    return true;
}

// Reads an edited layout back into the current record. It works only for a report that already has
// a stored layout, and gives false, with the memos unchanged, when the file cannot be opened.
bool TWReportEngine::ReadInFRX(const QString& tcReportFile)
{
    if (!m_lAdvance)
        return false;
    xb::WorkArea* a = reportsArea();
    if (!a || a->eof())
        return false;
    QString file = withExtension(tcReportFile, QStringLiteral(".FRX"));
    // A file not found at the given path is looked for under the same name in the working folder.
    if (!QFile::exists(file))
        file = workingFolder() + QFileInfo(file).fileName();
    QFile in(file), memo(withExtension(file, QStringLiteral(".FRT")));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // These go to the record at once through the function at file level, and are not part of the
    // changes SaveReportProperties collects.
    putBytes(*a, "FRXFILE", in.readAll());
    // A memo file that cannot be opened stores an empty memo beside the new layout.
    putBytes(*a, "FRTFILE", memo.open(QIODevice::ReadOnly) ? memo.readAll() : QByteArray());
    return true;
}

// Stores the trust mark in the report's keywords. The report's record becomes the current one, and
// false means that nothing was written: the table is not open or not writable, or the name is
// unknown.
bool TWReportEngine::SetReportTrusted(const QString& tcReportName, bool tlTrusted)
{
    if (!OpenReportsTable() || !m_lReportsTableWritable || !seekReport(tcReportName))
        return false;
    xb::WorkArea* a = reportsArea();
    const bool current = m_cReportName.trimmed().compare(tcReportName.trimmed(), Qt::CaseInsensitive) == 0;
    // The approval keeps the digest of the scripts approved: those of the
    // report as loaded here, else as stored.
    const QString digest = current ? scriptsDigest()
                                   : scriptsDigest({storedText(*a, "ONSELECT"), storedText(*a, "BEFOREDATA"),
                                                    storedText(*a, "AFTERDATA"), storedText(*a, "AFTERRUN"),
                                                    storedText(*a, "DOQUERY")});
    // Starts from the keywords in the record, not from those in the engine, so unsaved changes to
    // the properties are not written along with the mark.
    const QString keywords = twreportstable::withTrustMark(trimmedText(*a, "REPORTPROP"), tlTrusted, digest);
    put(*a, "REPORTPROP", Value(keywords, xb::Type::Memo));
    if (current) {
        // The loaded report must follow, or its next save would put the old keywords back and undo
        // the mark.
        m_cReportProp = keywords;
        m_lUntrusted = !tlTrusted;
    }
    return true;
}

// Lets go of the objects first, then deletes the working copies, then makes the backup and closes
// the table. The backup needs the table still open, so it must come before the close.
void TWReportEngine::ReleaseMembers()
{
    m_oFieldsCollection = Value::null();
    m_oSortCollection = Value::null();
    m_oQuery = Value::null();
    m_oReport = Value::null();
    if (QObject* c = obj(m_oReportCollection))
        if (xb::hasMethod(c, u"Release"))
            xb::callMethod(c, u"Release");
    m_oReportCollection = Value::null();
    m_oData = Value::null();
    // Each data engine is held in the first column of its row; the false put in its place lets go
    // of it while the rows stay.
    if (m_aDataEngines)
        for (int r = 1; r <= m_aDataEngines->rows(); ++r)
            m_aDataEngines->set(r, 1, Value(false));
    for (const QString& copy : std::as_const(m_workingCopies)) {
        QFile::remove(copy);
        QFile::remove(withExtension(copy, QStringLiteral(".FRT")));
    }
    m_workingCopies.clear();
    if (xb::WorkArea* a = reportsArea()) {
        if (m_lBackupReportsTable && !m_cReportsTableBackup.trimmed().isEmpty()) {
            try {
                const QString backup = xb::resolveForCreate(withExtension(m_cReportsTableBackup, QStringLiteral(".dbf")));
                // Copying is left out when the backup is newer than all the table's files, so
                // closing a program that changed nothing does not copy the table again.
                if (!backupIsCurrent(*a->table(), backup))
                    a->table()->copyTo(backup, true);
            } catch (const xb::Error&) {
                // A failed backup leaves the last good one in place.
            }
        }
        a->close();
    }
    if (xb::WorkArea* w = xb::currentSession().findAlias(u"TWWizards"))
        w->close();
    // The base class comes last, after this class has finished with the table and its own objects.
    TWRCustom::ReleaseMembers();
}
