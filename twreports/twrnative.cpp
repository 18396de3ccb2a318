/*
 * Makes a layout table ready to print and, the other way round, rebuilds a report's columns from a
 * layout. CreateTempFRX copies the layout and its memo file to a work file and edits only that
 * copy: printer lines, band hooks, data environment, aliases and picture paths. The copy's name
 * stays in m_cTempFRXName, which SetOutputProperties hands to the output object, so the copy has
 * to be made first. GetFieldsCollection reads the layout itself, matching its expressions and the
 * directive lines in its comments with the data dictionary. The copy is erased on release and on
 * destruction.
 */
#include "twreports/twrnative.h"

#include "twreports/twrobjects.h"

#include "twcommon/twlogger.h"
#include "twcommon/twvaluetext.h"
#include "twcommon/twutility.h"

#include "platform/lang/variables.h"
#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

XB_REGISTER_CLASS(TWReportNative, "TWReports");

using xb::Value;

namespace {

// Values of the objtype column, which tell what a layout record describes.
constexpr int kHeader = 1, kField = 8, kBand = 9, kPicture = 17, kVariable = 18, kEnvironment = 25, kCursor = 26;
// Values of the objcode column, which tell one band from another; they mean this only on records
// of type kBand.
constexpr int kGroupHeader = 3, kDetail = 4, kSummary = 8;

// A record whose comment holds this marker is left out both when aliases are stripped and when
// columns are read. It is looked for in the upper-cased comment, so it must stay in upper case.
const QString kNoExpression = QStringLiteral("*:TWREPORTS NOEXPRESSION");

QString text(xb::Table& t, int r, QStringView field)
{
    return t.value(r, field).toString();
}

void setText(xb::Table& t, int r, QStringView field, const QString& v)
{
    // A layout without this column is left as it is, with no error.
    const int f = t.fieldIndex(field);
    if (f >= 0)
        t.setValue(r, f, Value(v));
}

int number(xb::Table& t, int r, QStringView field)
{
    return t.value(r, field).toInt();
}

// Live records of a kind (and band code when given), in file order.
QList<int> records(xb::Table& t, int type, int code = -1)
{
    // The record numbers are gathered before the caller changes anything, so a caller can mark
    // records deleted while it walks the list.
    QList<int> out;
    for (int r = 1; r <= t.recordCount(); ++r)
        if (!t.isDeleted(r) && number(t, r, u"objtype") == type && (code < 0 || number(t, r, u"objcode") == code))
            out << r;
    return out;
}

// An object of the running data engine (loDataEngine), or null.
QObject* dataEngineMember(const char* name)
{
    // The engine is found by variable name at run time. With no such variable, or one that holds
    // no object, the answer is null, which collectionItem takes as a collection without members.
    const Value* engine = xb::findDynamicVariable(u"loDataEngine");
    if (!engine || !engine->isObject())
        return nullptr;
    const Value v = xb::getProperty(engine->toObject(), QString::fromLatin1(name));
    return v.isObject() ? v.toObject() : nullptr;
}

// A member of a collection, held: a collection may make the member it hands
// out for the call (the dictionary's fields), so it lives as long as this.
struct HeldItem {
    Value held;
    operator QObject*() const { return held.isObject() ? held.toObject() : nullptr; }
};

// The member of a collection by key, or null when it has none.
HeldItem collectionItem(QObject* collection, const QString& key)
{
    if (!collection || key.isEmpty())
        return {};
    // The dictionary's collections answer Item by key without GetIndex.
    Value index;
    // Where the collection offers GetIndex it is asked first, and an index of 0 or less counts as
    // absent, so Item is not called for a key that is not there.
    if (xb::hasMethod(collection, u"GetIndex") && (!xb::tryCallMethod(collection, u"GetIndex", {Value(key)}, &index) ||
                                                   index.toInt() <= 0))
        return {};
    Value v;
    if (!xb::tryCallMethod(collection, u"Item", {Value(key)}, &v) || !v.isObject())
        return {};
    return {v};
}

// The text after marker up to the next carriage return (empty: none).
QString propertyLine(const QString& expr, const QString& marker, int* start = nullptr, int* length = nullptr)
{
    // For "Database = a.dbc" and the marker "Database = " the result is "a.dbc", start 11 and
    // length 5. When the marker is missing, start and length are not written, so the caller must
    // set them beforehand.
    const int at = int(expr.indexOf(marker));
    if (at < 0)
        return QString();
    const int from = at + int(marker.size());
    int end = int(expr.indexOf(u'\r', from));
    if (end < 0)
        end = int(expr.size());
    if (start)
        *start = from;
    if (length)
        *length = end - from;
    return expr.mid(from, end - from);
}

QString fullPath(const QString& name, const QString& folder)
{
    // Quotes go before the path is resolved. The name "../img/a.png" in folder /r/x gives
    // /r/img/a.png, an absolute name keeps its own folder, and an empty name stays empty instead
    // of turning into the folder.
    QString n = name.trimmed();
    n.remove(u'"');
    if (n.isEmpty())
        return n;
    return QDir::cleanPath(QDir(folder).absoluteFilePath(n));
}

} // namespace

namespace twreports {

QStringList splitLines(const QString& text)
{
    // The pair CR LF is replaced first, as otherwise it would count as two line ends. Lines lose
    // their indentation, and a closing line end yields a last empty line: "a\r\nb\r" gives "a",
    // "b" and "".
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    for (QString& l : lines)
        l = l.trimmed();
    return lines;
}

QString keptPrinterLines(const QString& expr, int orientation)
{
    // Four settings pass unchanged, ORIENTATION is rewritten from the argument (2 gives 1, any
    // other value 0) and the other lines are dropped. With orientation 2, the lines ORIENTATION=0,
    // PAPERSIZE=9 and COLOR=1 become ORIENTATION=1 and PAPERSIZE=9. An ORIENTATION line that is
    // not there is not added.
    QString out;
    for (const QString& line : splitLines(expr)) {
        const QString name = line.section(u'=', 0, 0).trimmed().toUpper();
        if (name == u"PAPERSIZE" || name == u"COPIES" || name == u"DEFAULTSOURCE" || name == u"DUPLEX")
            out += line + u'\r';
        else if (name == u"ORIENTATION")
            out += QStringLiteral("ORIENTATION=") + (orientation == 2 ? u'1' : u'0') + u'\r';
    }
    return out;
}

QString withHook(const QString& expr, const QString& hook)
{
    // The old expression goes in parentheses so that an "or" inside it cannot split the condition:
    // "a or b" becomes "hook and (a or b)". An expression that already holds the hook, in whatever
    // case, comes back unchanged, so applying this twice adds nothing.
    if (expr.trimmed().isEmpty())
        return hook;
    if (expr.contains(hook, Qt::CaseInsensitive))
        return expr;
    return hook + QStringLiteral(" and (") + expr + u')';
}

QString selectCursorInInit(const QString& program)
{
    const QString select = QStringLiteral("select (loReport.cCursor)");
    QString out;
    bool inInit = false, closed = false;
    for (const QString& line : splitLines(program)) {
        if (line.startsWith(u"PROCEDURE Init"))
            inInit = true;
        else if (inInit && line.startsWith(u"ENDPROC")) {
            // The select goes right before the ENDPROC of Init, so it takes effect after whatever
            // work area the procedure's own lines have selected.
            out += select + u'\r';
            inInit = false;
            closed = true;
        }
        out += line + u'\r';
    }
    // When no ENDPROC closed Init, the procedure runs to the end of the text, so the select is
    // appended there.
    if (!closed)
        out += u'\r' + select + u'\r';
    return out;
}

QString columnPicture(const QString& format, const QString& inputMask, const QString& type, bool* widened)
{
    // Format "$" with mask "999.99" and type "N" gives "@$ 9999.99": the functions follow the @,
    // then a blank and the mask. The first 9 is doubled because the currency sign takes up a
    // place, and widened tells the caller that this happened.
    QString f = format;
    f.remove(QStringLiteral("YS"));
    QString picture = f.isEmpty() ? inputMask : u'@' + f + u' ' + inputMask;
    // An empty string counts as contained in any string, so a blank type needs its own test or it
    // would pass as numeric.
    const bool numeric = QStringLiteral("NFIBY").contains(type.trimmed().left(1).toUpper()) && !type.trimmed().isEmpty();
    bool wider = false;
    if (numeric && f.contains(u'$')) {
        const int nine = int(picture.indexOf(u'9'));
        if (nine >= 0) {
            picture.insert(nine, u'9');
            wider = true;
        }
    }
    if (widened)
        *widened = wider;
    return picture;
}

QString cursorColumnOf(QObject* column)
{
    // The column's own cursor name wins. Without one, the name is derived from the field name and
    // turned into a valid name. Both ways end in upper case, so results can be compared directly.
    QString name = xb::getProperty(column, u"cCursorFieldName").toString().remove(u' ').toUpper();
    if (name.isEmpty()) {
        xb::Ref<TWUtility> u = xb::create<TWUtility>();
        name = u->GetValidName(Value(u->GetFieldName(xb::getProperty(column, u"cFieldName")))).toUpper();
        u->Release();
    }
    return name;
}

QString memoFileOf(const QString& tablePath)
{
    // Only the last extension is cut off, so "a.b.frx" looks for "a.b.fpt". Both cases are tried
    // because file names may be case-sensitive. When no candidate exists the .fpt name is returned
    // all the same, so a caller that needs the file must check for it.
    const QFileInfo fi(tablePath);
    const QString stem = fi.path() + u'/' + fi.completeBaseName();
    for (const char* ext : {".fpt", ".FPT", ".frt", ".FRT", ".lbt", ".LBT", ".dbt", ".DBT"})
        if (QFileInfo::exists(stem + QLatin1String(ext)))
            return stem + QLatin1String(ext);
    return stem + QStringLiteral(".fpt");
}

} // namespace twreports

TWReportNative::TWReportNative(QObject* parent) : TWReport(parent) {}

TWReportNative::~TWReportNative()
{
    eraseWorkingCopy();
}

void TWReportNative::ReleaseMembers()
{
    eraseWorkingCopy();
    TWReport::ReleaseMembers();
}

// Runs on release, on destruction and before each new copy. Repeating it does no harm, since
// removing a file that is gone merely fails. The name is kept, so CreateTempFRX can fill the same
// one again.
void TWReportNative::eraseWorkingCopy()
{
    if (m_cTempFRXName.isEmpty())
        return;
    QFile::remove(twreports::memoFileOf(m_cTempFRXName));
    QFile::remove(m_cTempFRXName);
}

QString TWReportNative::newWorkingCopyName(const QString& extension)
{
    // The layout and its memo file are made exclusively together in this
    // run's private folder (mode 0700), never under a name derived from the
    // report name: no other run or user can have either name first, and the
    // copies of a run that dies go at the next start.
    const QString folder = xb::runWorkFolder();
    if (folder.isEmpty())
        return QString();
    // The memo extension is the table's with its last letter turned into a T of the same case:
    // "FRX" gives "FRT", "lbx" gives "lbt".
    QString memo = extension;
    if (!memo.isEmpty())
        memo[memo.size() - 1] = memo.back().isUpper() ? u'T' : u't';
    return xb::createTempFilePair(QStringLiteral("R"), extension, memo, folder);
}

void TWReportNative::SetOutputProperties(const Value& toOutput)
{
    // The base class goes first, so the working copy's name replaces whatever report file it may
    // have set.
    TWReport::SetOutputProperties(toOutput);
    if (toOutput.isObject())
        xb::setProperty(toOutput.toObject(), u"cReportFile", Value(m_cTempFRXName));
}

// Returns false with m_cErrorMessage filled when the layout is missing or cannot be copied. The
// layout itself is only read; the edits below go to the copy.
bool TWReportNative::CreateTempFRX()
{
    const QString layout = m_cReportFileName.trimmed();
    if (layout.isEmpty() || !QFileInfo(layout).isFile()) {
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_FILE_NOT_FOUND"), QStringLiteral("Cannot find <Insert1>."))
                              .replace(QStringLiteral("<Insert1>"), layout);
        return false;
    }
    // The name is made once per object and used again by later runs. If none could be made it
    // stays empty, and the copy below then fails and is reported.
    if (m_cTempFRXName.isEmpty())
        m_cTempFRXName = newWorkingCopyName(QFileInfo(layout).suffix().isEmpty() ? QStringLiteral("FRX")
                                                                                  : QFileInfo(layout).suffix());
    xb::SelectScope keep;
    // QFile::copy does not overwrite, so the files that reserved the name, or those of the run
    // before, have to go first.
    eraseWorkingCopy();
    if (!QFile::copy(layout, m_cTempFRXName)) {
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_FILE_NOT_FOUND"), QStringLiteral("Cannot find <Insert1>."))
                              .replace(QStringLiteral("<Insert1>"), m_cTempFRXName);
        return false;
    }
    // QFile::copy carries the source's permissions over, so the copy of a read-only layout could
    // not be opened for the edits without this.
    QFile::setPermissions(m_cTempFRXName, QFile::ReadOwner | QFile::WriteOwner);
    const QString memo = twreports::memoFileOf(layout);
    if (QFileInfo::exists(memo)) {
        // The memo copy takes the working copy's base name but keeps the extension of the source
        // memo, so the two files still belong together by name.
        const QString target = QFileInfo(m_cTempFRXName).path() + u'/' + QFileInfo(m_cTempFRXName).completeBaseName()
                               + u'.' + QFileInfo(memo).suffix();
        QFile::copy(memo, target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }

    xb::TablePtr t = xb::Table::open(m_cTempFRXName, xb::OpenMode::Exclusive);
    // With m_lUsePrinter set, the printer settings stored in the layout stay whole.
    if (!m_lUsePrinter)
        adjustPrinterLines(*t);
    insertHooks(*t);
    pointDataEnvironment(*t);
    stripAliases(*t);
    fullPicturePaths(*t);
    t->close();
    return true;
}

void TWReportNative::adjustPrinterLines(xb::Table& t)
{
    const QList<int> header = records(t, kHeader);
    if (header.isEmpty())
        return;
    // The printer setup sits in the header record: readable lines in expr, binary device data in
    // tag and tag2. The binary part is emptied too, since it could bring back settings that were
    // just dropped from expr.
    const int r = header.first();
    setText(t, r, u"expr", twreports::keptPrinterLines(text(t, r, u"expr"), m_nOrientation));
    setText(t, r, u"tag", QString());
    setText(t, r, u"tag2", QString());
}

void TWReportNative::insertHooks(xb::Table& t)
{
    // A band keeps its on-entry expression in tag and its on-exit expression in tag2. The first
    // detail band and the first summary band get a hook; a layout without one of these bands goes
    // without that call.
    const QList<int> detail = records(t, kBand, kDetail);
    if (!detail.isEmpty()) {
        const QString old = text(t, detail.first(), u"tag");
        const QString now = twreports::withHook(old, QStringLiteral("loReport.OnEntryDetail()"));
        if (now != old)
            setText(t, detail.first(), u"tag", now);
    }
    const QList<int> summary = records(t, kBand, kSummary);
    if (!summary.isEmpty()) {
        const QString old = text(t, summary.first(), u"tag2");
        const QString now = twreports::withHook(old, QStringLiteral("loReport.OnExitSummary()"));
        if (now != old)
            setText(t, summary.first(), u"tag2", now);
    }
}

void TWReportNative::pointDataEnvironment(xb::Table& t)
{
    const QList<int> de = records(t, kEnvironment);
    if (!de.isEmpty()) {
        const int f = t.fieldIndex(u"environ");
        if (f >= 0)
            t.setValue(de.first(), f, Value(false));
    }
    xb::DataSession& s = xb::currentSession();
    // Naming a cursor is not enough: it must be open in the current session, otherwise the
    // layout's own tables are used and their paths are completed below.
    const bool cursorOpen = !m_cCursor.trimmed().isEmpty() && s.findAlias(m_cCursor.trimmed()) != nullptr;
    if (cursorOpen) {
        // The layout prints the run's cursor, never its own tables.
        if (!de.isEmpty()) {
            const QString program = text(t, de.first(), u"tag");
            if (program.contains(u"PROCEDURE Init"))
                setText(t, de.first(), u"tag", twreports::selectCursorInInit(program));
        }
        for (int r : records(t, kCursor))
            t.setDeleted(r, true);
        return;
    }
    // The copy lies in another folder than the layout, so relative names have to be resolved
    // against the layout's own folder.
    const QString folder = QFileInfo(m_cReportFileName.trimmed()).absolutePath();
    QObject* tables = dataEngineMember("oCursorCollection");
    QObject* databases = dataEngineMember("oDatabaseCollection");
    for (int r : records(t, kCursor)) {
        QString expr = text(t, r, u"expr");
        int srcAt = 0, srcLen = 0, dbAt = 0, dbLen = 0;
        const QString source = propertyLine(expr, QStringLiteral("CursorSource = "), &srcAt, &srcLen);
        const QString database = propertyLine(expr, QStringLiteral("Database = "), &dbAt, &dbLen);
        if (source.trimmed().isEmpty())
            continue;
        // The dictionary is asked by bare table name: "../data/orders.dbf" is looked up as
        // "orders".
        const HeldItem table = collectionItem(tables, QFileInfo(QString(source).remove(u'"')).completeBaseName());
        // A table the dictionary does not know gets its path completed from the layout's folder,
        // in Database if it names one and in CursorSource if not. A known table takes the path
        // from the dictionary instead. At most one of the two spans is replaced per record, so the
        // positions measured above still hold.
        if (!table && database.isEmpty())
            expr.replace(srcAt, srcLen, fullPath(source, folder));
        else if (!table)
            expr.replace(dbAt, dbLen, fullPath(database, folder));
        else if (database.isEmpty())
            expr.replace(srcAt, srcLen, xb::getProperty(table, u"cCursorPath").toString());
        else if (const HeldItem db = collectionItem(databases, xb::getProperty(table, u"cDatabase").toString())) {
            const Value ds = xb::getProperty(db, u"oDataSource");
            if (ds.isObject())
                expr.replace(dbAt, dbLen, xb::getProperty(ds.toObject(), u"cDatabase").toString());
        }
        setText(t, r, u"expr", expr);
    }
}

// Removes the alias prefix of tables the dictionary knows, so that "orders.total" becomes "total",
// in fields, variables, group headers and pictures that have no file. Aliases of other tables
// stay.
void TWReportNative::stripAliases(xb::Table& t)
{
    QObject* tables = dataEngineMember("oCursorCollection");
    QObject* fields = dataEngineMember("oFieldsCollection");
    for (int r = 1; r <= t.recordCount(); ++r) {
        if (t.isDeleted(r))
            continue;
        const int type = number(t, r, u"objtype");
        const bool picture = type == kPicture && text(t, r, u"picture").trimmed().isEmpty();
        const bool group = type == kBand && number(t, r, u"objcode") == kGroupHeader;
        if (type != kField && type != kVariable && !picture && !group)
            continue;
        const QString comment = text(t, r, u"comment");
        if (comment.toUpper().contains(kNoExpression))
            continue;
        // A picture's expression is taken from the name column if that is filled, where it may
        // stand in parentheses: "(orders.photo)" is handled as "orders.photo". The result goes
        // back to the column it came from.
        const bool fromName = picture && !text(t, r, u"name").trimmed().isEmpty();
        QString stored = text(t, r, fromName ? u"name" : u"expr");
        QString expr = stored.trimmed();
        const bool parenthesised = fromName && expr.startsWith(u'(');
        if (parenthesised)
            expr = expr.mid(1, expr.size() - 2);
        const QString before = expr;
        if (!expr.isEmpty() && tables) {
            auto names = xb::Array::make(1);
            utility()->FieldsInExpr(Value(names), Value(expr));
            QStringList done;
            for (const Value& n : names->elements()) {
                const QString name = n.toString();
                // The last dot separates the field, so the alias may contain dots itself:
                // "sales.orders.total" has the alias "sales.orders". A name without a dot, or with
                // nothing before it, has no alias to remove.
                const int dot = int(name.lastIndexOf(u'.'));
                if (dot <= 0)
                    continue;
                const QString alias = name.left(dot);
                if (done.contains(alias) || !collectionItem(tables, alias))
                    continue;
                // The removal below takes out all occurrences of the prefix at once, so an alias
                // shared by several fields is handled a single time.
                done << alias;
                expr.remove(alias + u'.');
            }
        }
        if (type == kField && comment.toUpper().contains(QStringLiteral("*:TWREPORTS DEFAULT FORMAT"))) {
            const int at = int(comment.indexOf(QStringLiteral("*:TWREPORTS EXPRESSION"), 0, Qt::CaseInsensitive));
            if (at >= 0) {
                // The marker is 22 characters long; what follows it on the same line is the
                // dictionary name of the field.
                QString name = comment.mid(at + 22);
                name = name.section(u'\r', 0, 0).section(u'\n', 0, 0).trimmed();
                if (const HeldItem field = collectionItem(fields, name)) {
                    // The type of the field's output, if it has one, goes before its stored type,
                    // because it decides whether the picture is treated as numeric.
                    QString type = xb::getProperty(field, u"cOutputType").toString().trimmed();
                    if (type.isEmpty())
                        type = xb::getProperty(field, u"cFieldType").toString();
                    const QString pic = twreports::columnPicture(xb::getProperty(field, u"cFormat").toString(),
                                                                 xb::getProperty(field, u"cInputMask").toString(), type);
                    setText(t, r, u"picture", u'"' + pic + u'"');
                }
            }
        }
        // Parentheses that were taken off count as a change too, even when no alias was removed.
        if (expr != before || parenthesised)
            setText(t, r, fromName ? u"name" : u"expr", expr);
    }
}

void TWReportNative::fullPicturePaths(xb::Table& t)
{
    const QString folder = QFileInfo(m_cReportFileName.trimmed()).absolutePath();
    for (int r : records(t, kPicture)) {
        const QString file = text(t, r, u"picture");
        // fullPath takes off the quotes already there, so the new pair does not double them.
        // Records without a file name are skipped, as they print from an expression.
        if (!file.trimmed().isEmpty())
            setText(t, r, u"picture", u'"' + fullPath(file, folder) + u'"');
    }
}

namespace {

// What is kept of a layout record for matching and sorting. Pen and fill hold red, green and blue;
// -1 for red means no colour is set, and the column then keeps its own.
struct LayoutRecord {
    int kind = 0, vpos = 0, hpos = 0, fontsize = 0, offset = 0;
    QString expr, comment, fontface;
    int pen[3] = {-1, -1, -1}, fill[3] = {-1, -1, -1};
    bool pagebreak = false;
};

// The argument of the first comment line that begins with the directive.
bool directive(const QStringList& lines, const QString& name, QString* argument = nullptr)
{
    // Matches at the start of a line and with exact case. Lines from splitLines are already
    // trimmed, so indentation in the comment does not matter.
    for (const QString& l : lines)
        if (l.startsWith(name)) {
            if (argument)
                *argument = l.mid(name.size()).trimmed();
            return true;
        }
    return false;
}

} // namespace

void TWReportNative::GetFieldsCollection(const Value& toReportEngine)
{
    const QString layout = m_cReportFileName.trimmed();
    if (layout.isEmpty() || !QFileInfo(layout).isFile())
        return;
    xb::SelectScope keep;
    xb::DataSession& s = xb::currentSession();
    // The alias is built from the object's address, so that reports reading layouts at the same
    // time tend to get different ones: address 1234567 gives TWRLAYOUT34567.
    const QString alias = QStringLiteral("TWRLAYOUT%1").arg(quintptr(this) % 100000);
    s.use(layout, alias, 0, xb::OpenMode::ReadOnly, true);
    GetFieldsCollectionFromCursor(toReportEngine, alias);
    // The area is looked up again by alias, so it is closed even when the reading turned back
    // early.
    if (xb::WorkArea* a = s.findAlias(alias))
        s.closeArea(a->number());
}

// Works in three passes: collect and sort the usable records, carry each one's settings to the
// columns its expression names, then remove the columns no record has used. Columns missing from
// the collection are created from the dictionary on the way.
void TWReportNative::GetFieldsCollectionFromCursor(const Value& toReportEngine, const QString& tcAlias)
{
    QObject* engine = toReportEngine.isObject() ? toReportEngine.toObject() : nullptr;
    QObject* columns = m_oFieldsCollection.isObject() ? m_oFieldsCollection.toObject() : nullptr;
    if (!engine || !columns)
        return;
    const Value query = xb::getProperty(engine, u"oQuery");
    if (query.isObject() && xb::hasProperty(query.toObject(), u"cSelectFields"))
        xb::setProperty(query.toObject(), u"cSelectFields", Value(QString()));
    QObject* dictionary = nullptr;
    const Value data = xb::getProperty(engine, u"oData");
    if (data.isObject() && xb::hasProperty(data.toObject(), u"oFieldsCollection")) {
        const Value d = xb::getProperty(data.toObject(), u"oFieldsCollection");
        dictionary = d.isObject() ? d.toObject() : nullptr;
    }

    xb::DataSession& s = xb::currentSession();
    // A blank alias means the work area that is selected now.
    xb::WorkArea* area = tcAlias.trimmed().isEmpty() ? s.areaIfUsed(s.selected()) : s.findAlias(tcAlias.trimmed());
    if (!area)
        return;
    xb::Table& t = *area->table();
    QList<LayoutRecord> recs;
    for (int r = 1; r <= t.recordCount(); ++r) {
        if (t.isDeleted(r))
            continue;
        const int type = number(t, r, u"objtype");
        // Pictures are read from the name column here, so one without a name has no expression to
        // offer and is skipped.
        const bool picture = type == kPicture && !text(t, r, u"name").trimmed().isEmpty();
        const bool group = type == kBand && number(t, r, u"objcode") == kGroupHeader;
        if (type != kField && type != kVariable && !picture && !group)
            continue;
        LayoutRecord rec;
        rec.comment = text(t, r, u"comment");
        if (rec.comment.toUpper().contains(kNoExpression))
            continue;
        // Ranked by stored type: fields, group bands, pictures, variables.
        rec.kind = type;
        rec.expr = picture ? text(t, r, u"name").trimmed() : text(t, r, u"expr");
        if (picture && rec.expr.startsWith(u'('))
            rec.expr = rec.expr.mid(1, rec.expr.size() - 2);
        rec.expr = rec.expr.trimmed().toUpper();
        rec.vpos = number(t, r, u"vpos");
        rec.hpos = number(t, r, u"hpos");
        rec.fontface = text(t, r, u"fontface").trimmed();
        rec.fontsize = number(t, r, u"fontsize");
        rec.offset = number(t, r, u"offset");
        const char16_t* pens[] = {u"penred", u"pengreen", u"penblue"};
        const char16_t* fills[] = {u"fillred", u"fillgreen", u"fillblue"};
        for (int i = 0; i < 3; ++i) {
            rec.pen[i] = number(t, r, pens[i]);
            rec.fill[i] = number(t, r, fills[i]);
        }
        rec.pagebreak = t.value(r, u"pagebreak").toBool();
        recs << rec;
    }
    // Within a kind, records run from top to bottom and then from left to right, which is what
    // gives columns and groups their numbers. Records at the same place keep their file order.
    std::stable_sort(recs.begin(), recs.end(), [](const LayoutRecord& a, const LayoutRecord& b) {
        return std::tie(a.kind, a.vpos, a.hpos) < std::tie(b.kind, b.vpos, b.hpos);
    });

    const int count = xb::getProperty(columns, u"Count").toInt();
    // Columns start out as unused and leave this list when a record refers to them; those still in
    // it at the end are removed.
    QList<QObject*> unseen;
    for (int i = 1; i <= count; ++i)
        if (QObject* c = xb::callMethod(columns, u"Item", {Value(i)}).toObject()) {
            unseen << c;
            xb::setProperty(c, u"nGroup", Value(0));
            xb::setProperty(c, u"nOrder", Value(0));
        }
    int order = 0, groupLevel = 0;
    for (const LayoutRecord& rec : recs) {
        QString expr = rec.expr;
        const QStringList lines = twreports::splitLines(rec.comment);
        QString field, width, caption, mask, format, total;
        const bool hasField = directive(lines, QStringLiteral("*:TWREPORTS EXPRESSION"), &field);
        if (hasField && dictionary) {
            if (const HeldItem d = collectionItem(dictionary, field.toUpper())) {
                QString out = xb::getProperty(d, u"cOutputExpr").toString().trimmed();
                if (out.isEmpty())
                    out = xb::getProperty(d, u"cFieldExpr").toString().trimmed();
                out = out.toUpper();
                // If the record still prints the field's output expression, with or without
                // aliases, the field's name takes its place. Otherwise the fields inside that
                // expression would be taken for columns of their own.
                if (expr == out || expr == utility()->StripAlias(Value(out)).toUpper())
                    expr = xb::getProperty(d, u"cFieldName").toString();
            }
        }
        int level = 0;
        bool newPage = directive(lines, QStringLiteral("*:TWREPORTS FIELD NEWPAGE"));
        if (rec.kind == kBand) {
            // Group bands are numbered 1, 2, 3 in sorted order, and a band uses up its number even
            // if no field is recognised in it. For bands the page break column replaces the
            // directive.
            level = ++groupLevel;
            newPage = rec.pagebreak;
        }
        auto names = xb::Array::make(1);
        if (!expr.isEmpty())
            utility()->FieldsInExpr(Value(names), Value(expr));
        QStringList list;
        for (const Value& n : names->elements())
            if (!n.toString().isEmpty())
                list << n.toString();
        // The field named by the directive is tried as well, in case the expression does not yield
        // it. Meeting the same column twice sets the same values again.
        if (hasField && !field.isEmpty())
            list << field;
        for (const QString& rawName : list) {
            const QString name = rawName.toUpper();
            HeldItem dict = collectionItem(dictionary, name);
            if (!dict) {
                // A name the dictionary does not know may be a cursor column or a bare field name.
                // The column that answers to it supplies the full field name for a second lookup;
                // if that fails too, the name is passed over.
                for (int i = 1; i <= xb::getProperty(columns, u"Count").toInt() && !dict; ++i) {
                    QObject* c = xb::callMethod(columns, u"Item", {Value(i)}).toObject();
                    if (c && (xb::getProperty(c, u"cCursorFieldName").toString().trimmed().toUpper() == name
                              || utility()->GetFieldName(xb::getProperty(c, u"cFieldName")).toUpper() == name))
                        dict = collectionItem(dictionary, xb::getProperty(c, u"cFieldName").toString());
                }
            }
            if (!dict)
                continue;
            const QString key = xb::getProperty(dict, u"cFieldName").toString();
            HeldItem column = collectionItem(columns, key);
            if (!column) {
                column = {xb::callMethod(columns, u"AddItem", {Value(key)})};
                if (!column)
                    continue;
                utility()->CopyProperties(Value(dict), Value(column));
                // CopyProperties may have brought along the dictionary item's link to its
                // collection, which does not fit a column of the report.
                if (xb::hasProperty(column, u"oCollection"))
                    xb::setProperty(column, u"oCollection", Value::null());
                xb::setProperty(column, u"nOrder", Value(xb::getProperty(columns, u"Count").toInt()));
            }
            unseen.removeAll(column);
            // Colours are handled in here too, so a record without a font, as a band may be,
            // leaves both font and colours of the column alone.
            if (!rec.fontface.isEmpty()) {
                xb::setProperty(column, u"cFontName", Value(rec.fontface));
                xb::setProperty(column, u"nFontSize", Value(rec.fontsize));
                xb::setProperty(column, u"nFontAlign", Value(rec.offset));
                if (rec.pen[0] != -1)
                    xb::setProperty(column, u"nForeColor", Value(double(rec.pen[0] + rec.pen[1] * 256 + rec.pen[2] * 65536)));
                if (rec.fill[0] != -1)
                    xb::setProperty(column, u"nBackColor", Value(double(rec.fill[0] + rec.fill[1] * 256 + rec.fill[2] * 65536)));
            }
            if (directive(lines, QStringLiteral("*:TWREPORTS FIELD CAPTION"), &caption))
                xb::setProperty(column, u"cCaption", Value(caption));
            if (directive(lines, QStringLiteral("*:TWREPORTS FIELD FORMAT"), &format))
                xb::setProperty(column, u"cFormat", Value(format));
            if (directive(lines, QStringLiteral("*:TWREPORTS INPUTMASK"), &mask))
                xb::setProperty(column, u"cInputMask", Value(mask));
            // Fractions are cut off, so "12.5" gives 12; text that is no number gives 0.
            if (directive(lines, QStringLiteral("*:TWREPORTS FIELD WIDTH"), &width))
                xb::setProperty(column, u"nWidth", Value(int(width.toDouble())));
            if (directive(lines, QStringLiteral("*:TWREPORTS FIELD TOTAL TYPE"), &total))
                xb::setProperty(column, u"cTotalType", Value(total.toUpper()));
            if (level > 0)
                xb::setProperty(column, u"nGroup", Value(level));
            // A number already given is kept, so the first record that uses a column settles its
            // place.
            if (xb::getProperty(column, u"nOrder").toInt() == 0)
                xb::setProperty(column, u"nOrder", Value(++order));
            // The options below apply only to a column that belongs to a group. Fields are sorted
            // before bands, so a column whose group was reset to 0 above gets its level from the
            // band's record and takes the options from there or from a later record.
            if (xb::getProperty(column, u"nGroup").toInt() > 0) {
                if (directive(lines, QStringLiteral("*:TWREPORTS FIELD COUNT IN FOOTER")))
                    xb::setProperty(column, u"lGroupCount", Value(true));
                if (newPage)
                    xb::setProperty(column, u"lNewPage", Value(true));
                if (directive(lines, QStringLiteral("*:TWREPORTS FIELD INCLUDE ALL")))
                    xb::setProperty(column, u"lIncludeAllFieldsInGroup", Value(true));
            }
            if (directive(lines, QStringLiteral("*:TWREPORTS SUPPRESS")))
                xb::setProperty(column, u"lSuppress", Value(true));
        }
    }
    // Runs backwards because removing an item moves up those behind it; the positions still to be
    // visited stay right.
    for (int i = xb::getProperty(columns, u"Count").toInt(); i >= 1; --i) {
        QObject* c = xb::callMethod(columns, u"Item", {Value(i)}).toObject();
        if (c && unseen.contains(c))
            xb::callMethod(columns, u"RemoveItem", {Value(i)});
    }
}
