/*
 * Supplies the functions that expression texts call by name: value lists, conversions of codes to
 * texts, and extraction of parts from notes and mail. List builders fetch rows through
 * ExecuteSQLSelect or read an open table, refine them in cursors of fixed names and leave the
 * result selected. Converters cache tables in cursors, seek in them and put the caller's selection
 * back, since the caller's expression depends on it. Field properties come from the dictionary
 * reached through oApp's oData. A static initialiser at the end registers the functions with the
 * language.
 */
#include "programs/gmfunctions.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/format.h"
#include "platform/lang/functions.h"
#include "platform/lang/settings.h"
#include "platform/os/paths.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/sql/connection.h"
#include "platform/sql/localsql.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "programs/executesqlselect.h"
#include "twcommon/twbase.h"
#include "twquery/twcondition.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <set>

using xb::Value;

namespace {

const QString CrLf = QStringLiteral("\r\n");

QObject* publicObject(const char* name) { return TWPublicObject(QString::fromLatin1(name)); }

// A null object or an absent property gives an empty Value, so look-ups can be chained without a
// test at each step, as dataEngine() does when oApp is missing.
Value prop(QObject* o, const char* name)
{
    const QString n = QString::fromLatin1(name);
    return o && xb::hasProperty(o, n) ? xb::getProperty(o, n) : Value();
}

QObject* dataEngine()
{
    return prop(publicObject("oApp"), "oData").toObject();
}

xb::DataSession& session() { return xb::currentSession(); }

void closeAlias(const QString& alias)
{
    // Asking first lets callers close a cursor that may never have been made.
    if (session().findAlias(alias))
        session().closeAlias(alias);
}

bool isOpen(const QString& alias) { return session().findAlias(alias) != nullptr; }

// A SELECT of the local dialect into a cursor; false (nothing made) when it fails.
bool selectLocal(const QString& statement)
{
    try {
        xb::sql::executeSelect(statement);
        return true;
    } catch (const xb::Error&) {
        return false;
    }
}

// Runs with the general collation, restored afterwards.
struct GeneralCollation {
    // Initialised before the constructor's body runs, so it holds the collation from before the
    // switch.
    QString saved = xb::langSettings().collation;
    GeneralCollation() { xb::langSettings().collation = QStringLiteral("GENERAL"); }
    ~GeneralCollation() { xb::langSettings().collation = saved; }
};

// The first column's name of a cursor.
QString firstColumn(const QString& alias)
{
    xb::WorkArea* a = session().findAlias(alias);
    if (!a || a->table()->fields().isEmpty())
        return QString();
    return a->table()->fields().first().name;
}

// The separator of an enumeration line "code - text": its first "-", or its
// second when the line begins with "-"; -1 when there is none.
qsizetype enumSeparator(const QString& line)
{
    // Searching from index 1 skips a minus sign: "-5 - Low" is split at index 3 into "-5" and
    // "Low".
    if (line.startsWith(u'-'))
        return line.indexOf(u'-', 1);
    return line.indexOf(u'-');
}

QStringList lines(const QString& text)
{
    // The pair comes first in the pattern so that it counts as one break. Empty lines vanish, but
    // a line of blanks stays.
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
}

// The conversion expression of a dictionary field for values of the bare
// column: its output expression less the table prefix, padded for text.
QString conversionFor(QObject* field, const QString& prefix)
{
    const QString output = prop(field, "cOutputExpr").toString().trimmed();
    if (output.isEmpty())
        return QString();
    QString expr = output;
    // The bare column is all the value cursors hold, so the table name has to go wherever it
    // stands: "upper(CONTSUPP.TITLE)" becomes "upper(TITLE)".
    expr.replace(prefix, QString(), Qt::CaseInsensitive);
    const QString type = prop(field, "cFieldType").toString().trimmed().toUpper();
    const QString outType = prop(field, "cOutputType").toString().trimmed().toUpper();
    // Text gets a fixed width, the output length if there is one and else the field length: with
    // 20, TITLE becomes padr(TITLE, 20). With neither above zero the expression stays unpadded.
    if (type == u"C" || outType == u"C") {
        int len = prop(field, "nOutputLen").toInt();
        if (len <= 0)
            len = prop(field, "nFieldLen").toInt();
        if (len > 0)
            expr = QStringLiteral("padr(%1, %2)").arg(expr).arg(len);
    }
    return expr;
}

// Makes _VALUES3 from _VALUES2 through the conversion: non-empty converted
// values, distinct when asked.
void convertValues(const QString& column, const QString& conversion, bool distinct)
{
    if (conversion.isEmpty())
        return;
    GeneralCollation general;
    // All three texts go in by one arg() call, so a "%1" within a conversion is not taken for a
    // placeholder. _VALUES2 is closed only on success; a failed conversion leaves the unconverted
    // values open.
    if (selectLocal(QStringLiteral("select %1%2 as %3 from _VALUES2 where !empty(%2) into cursor _VALUES3")
                        .arg(distinct ? QStringLiteral("distinct ") : QString(), conversion, column)))
        closeAlias(QStringLiteral("_VALUES2"));
}

void selectList(const QString& alias)
{
    if (isOpen(alias))
        session().select(alias);
}

// Does the connection's table have that column? Identifiers that go into
// statements are checked against what the table really holds.
bool hasColumn(int handle, const QString& table, const QString& column)
{
    xb::sql::Connection* c = xb::sql::connectionOf(handle);
    // Column and table names cannot be passed as statement parameters, so they must look like
    // plain names before the connection is asked about them.
    if (!c || !TWIsPlainName(column) || !TWIsPlainName(table))
        return false;
    for (const xb::FieldDef& f : c->columns(table))
        if (f.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int contactSetHandle()
{
    QObject* connection = publicObject("oConnection");
    if (!connection)
        return 0;
    // Connects on first use and reads the handle again afterwards; when connecting fails the
    // callers get whatever nHandle then holds, which they have to test.
    if (prop(connection, "nHandle").toInt() <= 0)
        xb::callMethod(connection, u"SQLConnect");
    return prop(connection, "nHandle").toInt();
}

int commonFolderHandle()
{
    // Only reads the handle: unlike contactSetHandle() it never connects, so a value of 0 or less
    // means that this source cannot be used now.
    return prop(publicObject("oApp"), "nHandle").toInt();
}

Value evaluateText(const QString& expression)
{
    return xb::lang::evaluate(expression);
}

QString between(const QString& text, const QString& from, const QString& to)
{
    const qsizetype a = text.indexOf(from);
    if (a < 0)
        return QString();
    // The closing word is sought only behind the opening one, so an earlier copy of it does no
    // harm. If either is missing the result is empty.
    const qsizetype b = text.indexOf(to, a + from.size());
    if (b < 0)
        return QString();
    QString part = text.mid(a + from.size(), b - a - from.size());
    // Blanks trimmed, then the line break before the closing word.
    while (!part.isEmpty() && part.front() == u' ')
        part.remove(0, 1);
    while (!part.isEmpty() && part.back() == u' ')
        part.chop(1);
    // Takes off the two characters of the line break, so the closing word must start a line:
    // "DESCRIPTION: Lunch", a line break and "SUMMARY:" give "Lunch". Blanks before that break
    // stay, because the trimming above stops at the break.
    part.chop(2);
    return part;
}

bool isOccasion(const QString& recType)
{
    // Accepts the stored code, which begins with B, as well as the word it is shown as.
    const QString t = recType.trimmed();
    return t.startsWith(u'B', Qt::CaseInsensitive) || t.startsWith(QLatin1String("Occasion"), Qt::CaseInsensitive);
}

} // namespace

// Gives the item as a Value, not as a bare pointer, so that callers can hold it while they read
// its properties. A missing collection, an unknown name and an error all come back as null, so
// toObject() must be tested.
Value TWDictionaryField(const QString& name)
{
    // The collection is held too while it is asked.
    const Value collection = prop(dataEngine(), "oFieldsCollection");
    QObject* fields = collection.toObject();
    if (!fields || !xb::hasMethod(fields, u"Item"))
        return Value::null();
    try {
        const Value item = xb::callMethod(fields, u"Item", {Value(name)});
        return item.toObject() ? item : Value::null();
    } catch (const xb::Error&) {
        return Value::null();
    }
}

QString TWSqlText(const QString& text)
{
    QString t = text;
    // Inner quotes are doubled before the outer ones are added: O'Brien becomes 'O''Brien'.
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

bool TWIsPlainName(const QString& name)
{
    // CITY and _A1 pass; 1A, the empty text and CONTSUPP.CITY do not, so a table prefix has to be
    // removed before the test.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// --- value lists -------------------------------------------------------------

bool GetContSupp(const QString& tcField, const QString& tcFilter)
{
    // The nine characters of "CONTSUPP." are dropped, since both the column check and the
    // statement need the bare name.
    QString column = tcField.trimmed();
    if (column.startsWith(QLatin1String("CONTSUPP."), Qt::CaseInsensitive))
        column = column.mid(9);
    const int handle = contactSetHandle();
    // The result is true even when no list could be made, so callers cannot tell success by it.
    if (!hasColumn(handle, QStringLiteral("CONTSUPP"), column))
        return true;
    if (!ExecuteSQLSelect(Value(QStringLiteral("select distinct ") + column + QStringLiteral(" from CONTSUPP where ") + tcFilter),
                          Value(QStringLiteral("_VALUES1"))))
        return true;
    // The name is taken from the cursor that came back, because the local statements below address
    // its column.
    const QString col = firstColumn(QStringLiteral("_VALUES1"));
    {
        GeneralCollation general;
        selectLocal(QStringLiteral("select %1 from _VALUES1 where !isnull(%1) and !empty(%1) into cursor _VALUES2").arg(col));
    }
    const Value field = TWDictionaryField(QStringLiteral("CONTSUPP.") + column);
    // No distinct is asked for here: the stored values are distinct already, though two of them
    // that convert to the same text both stay.
    if (field.toObject())
        convertValues(col, conversionFor(field.toObject(), QStringLiteral("CONTSUPP.")), false);
    closeAlias(QStringLiteral("_VALUES1"));
    selectList(isOpen(QStringLiteral("_VALUES3")) ? QStringLiteral("_VALUES3") : QStringLiteral("_VALUES2"));
    return true;
}

bool GetDetailsValue(const QString& tcField, const QString& tcCode)
{
    // The part after the last dot: CONTSUPP.CITY gives CITY, and a name without a dot is taken
    // whole.
    const QString column = tcField.section(u'.', -1).trimmed();
    const int handle = contactSetHandle();
    if (!hasColumn(handle, QStringLiteral("CONTSUPP"), column))
        return true;
    const QString code = tcCode.trimmed();
    // The server only narrows the rows by prefix; the exact comparison follows locally. For the
    // code "Phone" this also fetches the rows of "Phone 2".
    if (!ExecuteSQLSelect(Value(QStringLiteral("select ") + column
                                + QStringLiteral(",CONTACT from CONTSUPP where RECTYPE = 'P' and CONTACT like ")
                                + TWSqlText(code + u'%')),
                          Value(QStringLiteral("_VALUES1"))))
        return true;
    {
        GeneralCollation general;
        // Both sides are padded to 20 characters and compared with "==", so "Phone 2" drops out
        // for the code "Phone". Grouping leaves each value once, and the having clause drops nulls
        // and blanks.
        selectLocal(QStringLiteral("select %1 from _VALUES1 where padr(left(CONTACT, 20), 20) == padr(%2, 20) "
                                   "group by %1 having !isnull(%1) and !empty(%1) into cursor _VALUES2")
                        .arg(column, TWTextLiteral(code)));
    }
    const Value item = TWDictionaryField(tcField);
    if (QObject* field = item.toObject()) {
        const QString table = prop(field, "cAlias").toString().trimmed();
        // The dictionary's own alias goes first; without one, all that stands before the last dot
        // of tcField serves as the table name.
        const QString prefix = (table.isEmpty() ? tcField.section(u'.', 0, -2) : table) + u'.';
        // Distinct is asked for because different stored values can convert to the same text.
        convertValues(column, conversionFor(field, prefix), true);
    }
    closeAlias(QStringLiteral("_VALUES1"));
    selectList(isOpen(QStringLiteral("_VALUES3")) ? QStringLiteral("_VALUES3") : QStringLiteral("_VALUES2"));
    return true;
}

bool GetContSuppDate(const QString& tcType, const QString& tcFilter)
{
    QString statement = QStringLiteral("select CITY from CONTSUPP where RECTYPE = ") + TWSqlText(tcType);
    if (!tcFilter.trimmed().isEmpty())
        statement += QStringLiteral(" and ") + tcFilter;
    if (!ExecuteSQLSelect(Value(statement), Value(QStringLiteral("_VALUES"))))
        return true;
    std::set<QDate> dates; // the empty date (null QDate) sorts first
    if (xb::WorkArea* a = session().findAlias(u"_VALUES")) {
        for (a->goTop(); !a->eof(); a->skip(1)) {
            const Value city = a->value(u"CITY");
            if (city.isNull() || city.isEmpty())
                continue;
            // The date stands as eight digits from the ninth character of CITY on: digits
            // "20240315" there give 15 March 2024.
            const QString digits = city.toString().mid(8, 8);
            static const QRegularExpression eight(QStringLiteral("^[0-9]{8}$"));
            QDate d;
            if (eight.match(digits).hasMatch())
                d = QDate(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
            // Text without eight digits, or with impossible ones such as 20241345, is not dropped:
            // it counts as the empty date. The set keeps each date once and in ascending order.
            dates.insert(d.isValid() ? d : QDate());
        }
    }
    closeAlias(QStringLiteral("_VALUES"));
    xb::FieldDef f;
    f.name = QStringLiteral("DETDATE");
    f.type = 'D';
    f.width = 8;
    session().createCursor(QStringLiteral("_VALUES1"), {f}, 0);
    // createCursor() leaves the new cursor selected, so the current area is the list.
    xb::WorkArea& list = session().current();
    for (const QDate& d : dates)
        list.appendValues({d.isNull() ? Value::emptyDate() : Value(d)});
    list.goTop();
    return true;
}

bool GetOPMgrField(const QString& tcField, const QString& tcAlias, const QString& tcFilter, const QString& tcExpr)
{
    const int handle = commonFolderHandle();
    // Failures give false here, unlike in the list functions above, which return true regardless.
    if (handle <= 0)
        return false;
    if (!hasColumn(handle, tcAlias.trimmed(), tcField.trimmed()))
        return false;
    QString statement = QStringLiteral("select distinct ") + tcField.trimmed() + QStringLiteral(" from ") + tcAlias.trimmed();
    if (!tcFilter.trimmed().isEmpty())
        statement += QStringLiteral(" where ") + tcFilter;
    // The handle has to be passed along: without it the statement would go to the contact-set
    // connection, not to the one whose columns were checked.
    if (!ExecuteSQLSelect(Value(statement), Value(QStringLiteral("_VALUES")), Value(handle)))
        return false;
    xb::WorkArea* a = session().findAlias(u"_VALUES");
    if (!a)
        return false;
    const QString column = firstColumn(QStringLiteral("_VALUES"));
    const bool expr = !tcExpr.trimmed().isEmpty();
    // Compiled once and then evaluated for each row.
    const xb::lang::Expression compiled = expr ? xb::lang::Expression(tcExpr) : xb::lang::Expression();
    for (a->goTop(); !a->eof(); a->skip(1)) {
        Value v = a->value(column);
        // Nulls are removed before the conversion, so the expression never meets one in this
        // column.
        if (v.isNull()) {
            a->deleteRecord();
            continue;
        }
        if (expr) {
            v = a->evaluate(compiled);
            a->replace(column, v);
        }
        // Tested after the conversion, so a stored value that converts to nothing is dropped too.
        // The row is only marked as deleted; the filter set below hides it.
        if (v.isEmpty())
            a->deleteRecord();
    }
    // Deleted rows stay out of the list.
    a->setFilter(QStringLiteral("!deleted()"));
    // Needed after the filter is set: the scan ended past the last row, and the move lands on the
    // first row the filter admits.
    a->goTop();
    return true;
}

bool EnumCursor(const QString& tcField)
{
    const Value item = TWDictionaryField(tcField);
    QObject* field = item.toObject();
    xb::FieldDef f;
    f.name = QStringLiteral("CHOICE");
    f.width = 100;
    closeAlias(QStringLiteral("_TEMP"));
    session().createCursor(QStringLiteral("_TEMP"), {f}, 0);
    xb::WorkArea& list = session().current();
    // For an unknown field the cursor is still made and stays empty.
    if (field) {
        for (const QString& line : lines(prop(field, "cUser").toString())) {
            const qsizetype sep = enumSeparator(line);
            // Only the text is listed: "H - High" gives "High". A line without a separator is kept
            // whole, whereas EnumValue() passes over such lines.
            list.appendValues({Value((sep < 0 ? line : line.mid(sep + 1)).trimmed())});
        }
    }
    list.goTop();
    return true;
}

bool GetUserGroupsCursor()
{
    xb::WorkArea* groups = session().findAlias(u"GROUPUSERS");
    // Without an open GROUPUSERS no list is made, yet the result is true.
    if (!groups)
        return true;
    // Distinct names in the general collation's order.
    QStringList names;
    for (groups->goTop(); !groups->eof(); groups->skip(1)) {
        const QString name = groups->value(u"GROUP").toString();
        // Names that differ only in case count as one, and the spelling met first is kept.
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    closeAlias(QStringLiteral("_VALUES"));
    xb::FieldDef f;
    f.name = QStringLiteral("GROUP");
    f.width = 30;
    session().createCursor(QStringLiteral("_VALUES"), {f}, 0);
    for (const QString& n : names)
        session().current().appendValues({Value(n)});
    session().current().goTop();
    return true;
}

// --- output conversions ----------------------------------------------------

QString EnumValue(const QString& tcAlias, const QString& tcField, int tnLen, const QString& tcExpression)
{
    // The selection is put back twice: before the value is evaluated, because the expression may
    // read the caller's current record, and once more at the end.
    const int saved = session().selected();
    // Padded or cut to the width of FIELD, so that in the index key the code starts at character
    // 61.
    const QString key = (tcAlias.trimmed() + u'.' + tcField.trimmed()).leftJustified(60, u' ', true);
    if (!isOpen(QStringLiteral("ENUMVALUES"))) {
        xb::FieldDef field, code, descrip;
        field.name = QStringLiteral("FIELD");
        field.width = 60;
        code.name = QStringLiteral("CODE");
        code.width = 6;
        descrip.name = QStringLiteral("DESCRIP");
        descrip.width = 60;
        session().createCursor(QStringLiteral("ENUMVALUES"), {field, code, descrip}, 0);
        session().current().indexOn(QStringLiteral("upper(FIELD) + CODE"), QStringLiteral("KEY"));
    }
    xb::SettingsScope scope;
    // Makes a seek match on the beginning of a key. The seek below passes only the 60 characters
    // of the field name and so finds any entry of that field, which shows that its lines were read
    // before.
    xb::langSettings().exact = false;
    xb::WorkArea& cache = *session().findAlias(u"ENUMVALUES");
    if (!cache.seek(Value(key.toUpper()))) {
        const Value item = TWDictionaryField(tcAlias.trimmed() + u'.' + tcField.trimmed());
        if (QObject* f = item.toObject()) {
            for (const QString& line : lines(prop(f, "cUser").toString())) {
                const qsizetype sep = enumSeparator(line);
                if (sep < 0)
                    continue;
                // A field that yields no usable line leaves nothing in the cache, so its
                // dictionary entry is read again at the next call.
                cache.appendValues({Value(key), Value(line.left(sep).trimmed()), Value(line.mid(sep + 1).trimmed())});
            }
        }
    }
    session().select(saved);

    Value value;
    if (!tcExpression.trimmed().isEmpty()) {
        value = evaluateText(tcExpression);
    } else {
        try {
            // The bare name is tried first, so it can be found in the current area even if that
            // has another alias; only when this fails is the name qualified. An error of the
            // second attempt goes to the caller.
            value = evaluateText(tcField.trimmed());
        } catch (const xb::Error&) {
            value = evaluateText(tcAlias.trimmed() + u'.' + tcField.trimmed());
        }
    }
    QString code = value.isNull() ? QString() : value.isText() ? value.toString().trimmed() : xb::valueText(value).trimmed();
    if (tcAlias.trimmed().compare(QLatin1String("CONTHIST"), Qt::CaseInsensitive) == 0
        && tcField.trimmed().compare(QLatin1String("RECTYPE"), Qt::CaseInsensitive) == 0)
        code = code.left(2).trimmed();
    QString result = code;
    // Padding to the full six characters forces a whole match although exact is off: "A" is sought
    // as A with five blanks and cannot hit "AB". An unknown code is shown as it is.
    if (!code.isEmpty() && cache.seek(Value(key.toUpper() + code.leftJustified(6, u' ', true))))
        result = cache.value(u"DESCRIP").toString().trimmed();
    session().select(saved);
    // Padded or cut to tnLen, so the result has the same width for each row.
    return result.leftJustified(tnLen, u' ', true);
}

namespace {

// GoldMine's LOOKUP table, read once into the cursor "LOOKUP".
bool openLookup()
{
    // Later calls use the cursor as it was first read, so changes to the table do not show until
    // it is closed.
    if (isOpen(QStringLiteral("LOOKUP")))
        return true;
    const int saved = session().selected();
    bool ok = false;
    const int contact = contactSetHandle();
    bool inContactSet = false;
    if (xb::sql::Connection* c = xb::sql::connectionOf(contact)) {
        for (const QString& t : c->tables())
            inContactSet = inContactSet || t.startsWith(QLatin1String("LOOKUP"), Qt::CaseInsensitive);
    }
    // The contact set goes first; the common folder is asked only when the contact set lists no
    // table whose name begins with LOOKUP.
    if (inContactSet)
        ok = ExecuteSQLSelect(Value(QStringLiteral("select * from LOOKUP")), Value(QStringLiteral("LOOKUP")));
    else if (const int common = commonFolderHandle(); common > 0)
        ok = ExecuteSQLSelect(Value(QStringLiteral("select * from LOOKUP")), Value(QStringLiteral("LOOKUP")), Value(common));
    if (ok) {
        session().select(u"LOOKUP");
        // Rows with a null in either part stay out of the index, as they cannot form a usable key.
        session().current().indexOn(QStringLiteral("FIELDNAME + ENTRY"), QStringLiteral("LOOKUP"),
                                     QStringLiteral("!isnull(FIELDNAME) and !isnull(ENTRY)"));
    }
    // Restored on failure too. With no cursor made, the next call tries again.
    session().select(saved);
    return ok;
}

} // namespace

Value GetLookup(const QString& tcField, const QString& tcFieldValue)
{
    // Evaluated before anything else is selected, so it reads the caller's record; if the table
    // cannot be had, this raw value is the result.
    const Value code = evaluateText(tcField);
    if (!openLookup())
        return code;
    xb::WorkArea& lookup = *session().findAlias(u"LOOKUP");
    int entryWidth = 0, nameWidth = 0;
    for (const xb::FieldDef& f : lookup.table()->fields()) {
        if (f.name == u"ENTRY")
            entryWidth = f.width;
        if (f.name == u"FIELDNAME")
            nameWidth = f.width;
    }
    if (code.isNull() || code.isEmpty())
        return Value(QString(entryWidth, u' '));
    const QString trimmed = code.isText() ? code.toString().trimmed() : xb::valueText(code).trimmed();
    // The name is padded to its column's width so that the code lines up with the start of ENTRY
    // in the index.
    const QString key = tcFieldValue.leftJustified(nameWidth, u' ', true) + trimmed;
    const int saved = session().selected();
    QString result = trimmed;
    {
        xb::SettingsScope scope;
        // An entry is stored as code, "//" and text, and the key holds only the code, so the seek
        // must match on the beginning. It takes the first entry in index order that begins with
        // the code.
        xb::langSettings().exact = false;
        lookup.setOrder(QStringLiteral("LOOKUP"));
        if (lookup.seek(Value(key))) {
            result = lookup.value(u"ENTRY").toString().trimmed();
            // "ABC//Follow up" gives "Follow up"; an entry without the slashes is returned whole.
            const qsizetype slashes = result.indexOf(QLatin1String("//"));
            if (slashes >= 0)
                result = result.mid(slashes + 2).trimmed();
        }
    }
    session().select(saved);
    return Value(result);
}

Value GetHistLookup(const QString& tcType, const QString& tcField)
{
    const QString type = tcType.trimmed().toUpper();
    const bool activity = tcField.trimmed().startsWith(QLatin1String("ACTVCODE"), Qt::CaseInsensitive);
    static const std::pair<const char*, const char*> words[] = {
        {"C", "MCALL"}, {"O", "MOTHR"}, {"S", "MSALE"}, {"T", "MACTN"}, {"A", "MAPPT"}, {"M", "MMAIL"},
        {"D", "MTODO"}, {"E", "MEVNT"}, {"B", "MOCCN"}, {"F", "MLIT"},
    };
    QString typeWord;
    // Types beginning with L stand apart: their word already tells activity from result, so no
    // second word is added to it below.
    if (type.startsWith(u'L')) {
        typeWord = activity ? QStringLiteral("U3") : QStringLiteral("U4");
    } else {
        // The first letters are all different, so one word at most is found, and only the first
        // letter of the type counts.
        for (const auto& [letter, word] : words)
            if (type.startsWith(QLatin1String(letter)))
                typeWord = QString::fromLatin1(word);
    }
    // For an unknown type the field part of the key is ten blanks, followed by the V that ends
    // each of these keys.
    if (typeWord.isEmpty())
        return GetLookup(tcField, QString(10, u' ') + u'V');
    const QString codeWord = type.startsWith(u'L') ? QString() : activity ? QStringLiteral("ACTCD") : QStringLiteral("RSTCD");
    // The V must stand at position 11, hence the padding: type C with ACTVCODE gives
    // "MCALLACTCDV", while F with another field gives "MLITRSTCD", one blank and V.
    return GetLookup(tcField, (typeWord + codeWord).leftJustified(10, u' ') + u'V');
}

QString GetAlerts(const QString& tcNotes, bool tlCreator)
{
    QString out;
    // Whether what is collected so far holds more than blanks, kept as the
    // parts come instead of looking at the whole text again for each line.
    bool written = false;
    for (const QString& line : tcNotes.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (line.isEmpty())
            continue;
        // Fixed columns: for a line "XABC JOHN" the creator form takes "JOHN" from the sixth
        // character on, the other form "ABC" from the second.
        const QString part = tlCreator ? line.mid(5, 8) : line.mid(1, 3);
        if (written)
            out += QStringLiteral(", ");
        out += part;
        written = written || std::any_of(part.cbegin(), part.cend(), [](QChar c) { return !c.isSpace(); });
    }
    return out;
}

Value GetReferral(const QString& tcAccount, const QString& tcField)
{
    const QString account = tcAccount.left(20);
    const int saved = session().selected();
    xb::WorkArea* cache = session().findAlias(u"_REFERRAL");
    // The cursor keeps the account asked for last, so reading several fields of one contact costs
    // a single query. An empty cursor is always filled anew.
    if (!cache || !cache->table()->recordCount()
        || !cache->value(u"ACCOUNTNO").toString().startsWith(account)) {
        closeAlias(QStringLiteral("_REFERRAL"));
        if (!ExecuteSQLSelect(Value(QStringLiteral("select * from CONTACT1 where ACCOUNTNO = ") + TWSqlText(account)),
                              Value(QStringLiteral("_REFERRAL")))) {
            // The selection goes back on this early way out as well; the old cursor is closed by
            // then, so the next call queries again.
            session().select(saved);
            return Value::null();
        }
        cache = session().findAlias(u"_REFERRAL");
    }
    Value result = Value::null();
    // A name that is not plain, or that the table does not have, gives null instead of an error.
    if (cache && TWIsPlainName(tcField.trimmed())) {
        cache->goTop();
        try {
            result = cache->value(tcField.trimmed());
        } catch (const xb::Error&) {
            result = Value::null();
        }
    }
    session().select(saved);
    return result;
}

QString GetContact(const QString& tcRef)
{
    const qsizetype at = tcRef.indexOf(QLatin1String("(OC:"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    // "Call back (oc: Ann Lee)" gives "Ann Lee". The bracket is taken off only when it ends the
    // text; anything behind it stays in the name, bracket included.
    QString name = tcRef.mid(at + 4).trimmed();
    if (name.endsWith(u')'))
        name.chop(1);
    return name;
}

QString StripHTMLCodes(const Value& tcText)
{
    QString text = tcText.isNull() ? QString() : tcText.toString();
    // The end tag of the head is the sign of HTML: text without it comes back untouched, even if
    // it holds other tags.
    if (!text.toUpper().contains(QLatin1String("</HEAD>")))
        return text;
    const qsizetype body = text.indexOf(QLatin1String("<BODY"), 0, Qt::CaseInsensitive);
    const qsizetype open = body < 0 ? -1 : text.indexOf(u'>', body);
    const qsizetype end = open < 0 ? -1 : text.indexOf(QLatin1String("</BODY>"), open, Qt::CaseInsensitive);
    // A head without a complete body leaves nothing to show, so the result is empty and not raw
    // markup.
    if (body < 0 || open < 0 || end < 0)
        return QString();
    text = text.mid(open + 1, end - open - 1);
    // The order matters. A BR tag with a line break behind it goes first; were the bare tag
    // replaced before it, such a place would end up with two breaks. The blank DIV must likewise
    // go before its end tag and its blank are replaced singly. Matching heeds case: a lower-case
    // br tag is left to the loop below, which removes it without a break.
    static const std::pair<const char*, const char*> replacements[] = {
        {"<DIV>&nbsp;</DIV>", ""}, {"<BR>\r\n", ""}, {"<BR>", "\r\n"}, {"</P>", ""},       {"</DIV>", ""},
        {"&amp;", "&"},            {"&nbsp;", " "},  {"&quot;", "\""}, {"&ldquo;", "\""}, {"&rdquo;", "\""},
        {"&#9;", "\t"},            {"&#8211;", "-"}, {"&#8216;", "'"}, {"&#8217;", "'"},  {"&#8220;", "\""},
        {"&#8221;", "\""},         {"&#8230;", " "},
    };
    for (const auto& [find, replace] : replacements)
        text.replace(QString::fromLatin1(find), QString::fromLatin1(replace));
    // Whatever precedes the first opening DIV tag is dropped along with the tag's five characters.
    const qsizetype div = text.indexOf(QLatin1String("<DIV>"));
    if (div >= 0)
        text = text.mid(div + 5);
    // Each pass removes every copy of the first tag, so the text shrinks
    // and the loop ends; a "<" that no ">" follows stays as text.
    qsizetype from = 0;
    for (;;) {
        const qsizetype lt = text.indexOf(u'<', from);
        if (lt < 0)
            break;
        const qsizetype gt = text.indexOf(u'>', lt);
        if (gt < 0)
            break;
        text.remove(text.mid(lt, gt - lt + 1));
        // No opening bracket is left before this position, so the search can go on here; the text
        // behind the removed tag has moved up to it.
        from = lt;
    }
    while (text.startsWith(CrLf))
        text.remove(0, 2);
    // Decoded last: brackets written as entities are text, and decoding them earlier would let the
    // loop above remove them as tags.
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    return text;
}

QString GetUserGroups(const Value& tcUser)
{
    xb::WorkArea* groups = session().findAlias(u"GROUPUSERS");
    if (!groups || tcUser.isNull() || tcUser.isEmpty())
        return QString();
    const QString user = tcUser.toString();
    QStringList found;
    const int saved = session().selected();
    for (groups->goTop(); !groups->eof(); groups->skip(1)) {
        const QString stored = groups->value(u"USER").toString();
        // The shorter of the two texts sets the length compared, so a stored "JOHN" padded with
        // blanks matches "JOHN". A shorter name also matches any longer one that begins with it;
        // case counts.
        const int n = int(std::min(stored.size(), user.size()));
        if (stored.left(n) == user.left(n)) {
            const QString group = groups->value(u"GROUP").toString();
            if (!group.trimmed().isEmpty())
                found << group;
        }
    }
    session().select(saved);
    return found.join(u',');
}

QString GetQWProductFolder(const QString& tcVendor, const QString& tcVendorPartNo, const QString& tcManufacturerPartNo)
{
    const QString vendor = tcVendor.trimmed();
    const QString database = vendor.isEmpty() ? QStringLiteral("Products") : vendor;
    // Blanks are taken out to make a usable alias: the vendor "North Side" has the database "North
    // Side.mdb" and the cursor "NorthSideProducts".
    const QString cacheName = vendor.isEmpty() ? QStringLiteral("Products") : QString(vendor).remove(u' ') + QStringLiteral("Products");
    // The manufacturer's number wins when both are given.
    const bool byMaker = !tcManufacturerPartNo.trimmed().isEmpty();
    const QString column = byMaker ? QStringLiteral("ManufacturerPartNumber") : QStringLiteral("VendorPartNumber");
    const QString sought = (byMaker ? tcManufacturerPartNo : tcVendorPartNo).trimmed();
    const int saved = session().selected();
    if (!isOpen(cacheName)) {
        const QString folder = prop(dataEngine(), "cQuoteWerksPath").toString();
        // Folder and file name are joined as they stand, so the configured path must end with its
        // separator. A vendor without a database of its own falls back to the general one.
        QString file = xb::resolvePath(folder + database + QStringLiteral(".mdb"));
        if (!QFileInfo::exists(file))
            file = xb::resolvePath(folder + QStringLiteral("Products.mdb"));
        if (!folder.isEmpty() && QFileInfo::exists(file)) {
            const int h = xb::sql::connect(QStringLiteral("driver={Microsoft Access Driver (*.mdb)};dbq=")
                                           + xb::sql::quoteConnectValue(file));
            if (h > 0) {
                if (ExecuteSQLSelect(Value(QStringLiteral("select ") + column
                                           + QStringLiteral(" as PartNumber, FolderName from Products inner join Folders "
                                                            "on Products.FolderID = Folders.ID")),
                                     Value(cacheName), Value(h))) {
                    session().select(cacheName);
                    session().current().indexOn(QStringLiteral("PARTNUMBER"), QStringLiteral("PARTNUMBER"));
                }
                // The connection serves only to fill the cursor and is given up at once, whether
                // or not the statement worked; later calls need only the cursor.
                xb::sql::disconnect(h);
            }
        }
    }
    QString result;
    // An empty number is not sought: with exact off an empty key would match any row.
    if (xb::WorkArea* cache = session().findAlias(cacheName); cache && !sought.isEmpty()) {
        xb::SettingsScope scope;
        xb::langSettings().exact = false;
        cache->setOrder(QStringLiteral("PARTNUMBER"));
        if (cache->seek(Value(sought)))
            result = cache->value(u"FOLDERNAME").toString().trimmed();
    }
    session().select(saved);
    return result;
}

QString GetFieldCaption(const QString& tcField)
{
    const Value item = TWDictionaryField(tcField);
    QObject* field = item.toObject();
    if (!field)
        return tcField;
    QString caption = prop(field, "cCaption").toString();
    if (prop(dataEngine(), "lAddAlias").toBool() && caption.startsWith(tcField + QStringLiteral(" ("))) {
        // With the alias added the caption reads like "CONTACT1.CITY (City)"; what stands between
        // the brackets is kept, here "City".
        caption = caption.mid(caption.indexOf(u'(') + 1);
        caption.chop(1);
    }
    return caption;
}

QString HandleCalNotes(const QString& tcNotes, const QString& tcRecType)
{
    // Notes of other record types are free text and pass unchanged; only occasions hold the
    // labelled lines between() looks for.
    if (!isOccasion(tcRecType))
        return tcNotes;
    return between(tcNotes, QStringLiteral("DESCRIPTION:"), QStringLiteral("SUMMARY:"));
}

QString GetCategory(const QString& tcNotes, const QString& tcRecType)
{
    if (!isOccasion(tcRecType))
        return QString();
    // "CATEGORIES:Party", a line break and "BEGIN:" give "Party". Without both words the result is
    // empty.
    return between(tcNotes, QStringLiteral("CATEGORIES:"), QStringLiteral("BEGIN:"));
}

// --- mailbox messages --------------------------------------------------------

namespace {

QString contentType(const QString& part)
{
    const qsizetype at = part.indexOf(QLatin1String("Content-Type:"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype end = part.indexOf(u'\r', at);
    // The value runs from behind the 13 characters of the header name to the end of that line, or
    // to the end of the text when no line break follows. Parameters on continuation lines are not
    // part of it.
    return part.mid(at + 13, end < 0 ? -1 : end - at - 13);
}

QString boundaryOf(const QString& part)
{
    // Searches the whole text and not just the Content-Type line, as the parameter often stands on
    // a continuation line. Only a quoted boundary is found.
    const qsizetype at = part.indexOf(QLatin1String("boundary=\""), 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype end = part.indexOf(u'"', at + 10);
    return end < 0 ? QString() : part.mid(at + 10, end - at - 10);
}

qsizetype nthIndex(const QString& text, const QString& what, int n, Qt::CaseSensitivity cs)
{
    // Starting at -1 makes the first search begin at 0; each later one begins one character behind
    // the previous hit.
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = text.indexOf(what, at + 1, cs);
        if (at < 0)
            return -1;
    }
    return at;
}

} // namespace

QString GetMessageBody(const QString& tcBody)
{
    const QString message = tcBody;
    QString type = contentType(message);
    // An empty boundary means that the message is treated as a single part.
    QString boundary = type.toUpper().contains(QLatin1String("MULTIPART")) ? boundaryOf(message) : QString();
    QString part = message;
    if (!boundary.isEmpty()) {
        // Descend into first parts; each level has its own boundary.
        for (int depth = 0; depth < 32 && type.toUpper().contains(QLatin1String("MULTIPART")) && !boundary.isEmpty();
             ++depth) {
            // The first copy of the boundary is its declaration in the header, the second opens
            // the first part. The search covers the whole message because a nested boundary is
            // declared there too.
            const qsizetype second = nthIndex(message, boundary, 2, Qt::CaseSensitive);
            if (second < 0)
                break;
            const qsizetype start = second + boundary.size();
            // The part ends at the next copy of the boundary, or at the end of the message when
            // there is none.
            const qsizetype next = message.indexOf(boundary, start);
            part = message.mid(start, next < 0 ? -1 : next - start);
            // The dashes that open the next boundary line are not the part's.
            if (next >= 0 && part.endsWith(QLatin1String("--")))
                part.chop(2);
            // Type and boundary now describe the part just cut out, and the loop goes on only if
            // it is itself multipart.
            type = contentType(part);
            boundary = type.toUpper().contains(QLatin1String("MULTIPART")) ? boundaryOf(part) : QString();
        }
    }
    // Judged before the headers are cut off, while the part is still complete.
    const bool html = type.toUpper().contains(QLatin1String("HTML")) || part.toUpper().contains(QLatin1String("</HEAD"));
    const int headers = int(part.count(QLatin1String("Content-")));
    if (headers > 0) {
        // The text begins behind the last of the part's Content- lines, so that line is looked for
        // by its count.
        const qsizetype last = nthIndex(part, QStringLiteral("Content-"), headers, Qt::CaseInsensitive);
        if (last >= 0) {
            const qsizetype end = part.indexOf(u'\r', last);
            // For "Content-Type: text/plain", an empty line and "Hi", this is "Type: text/plain".
            // The cut goes one character past it, over the carriage return; the line feed and the
            // empty line left in front of "Hi" are trimmed below.
            const QString rest = part.mid(last + 8, end < 0 ? -1 : end - last - 8);
            const qsizetype at = part.indexOf(rest);
            if (at >= 0)
                part = part.mid(at + rest.size() + 1);
        }
    }
    if (html)
        part = StripHTMLCodes(Value(part));
    // Only line breaks are trimmed; blanks that indent the first line stay.
    while (!part.isEmpty() && (part.front() == u'\r' || part.front() == u'\n'))
        part.remove(0, 1);
    while (!part.isEmpty() && (part.back() == u'\r' || part.back() == u'\n'))
        part.chop(1);
    return part;
}

QString GetMessageFolder(const QString& tcFolder)
{
    // The first five characters are a lead-in that is not compared. The rest need only begin with
    // a known code, in upper case.
    const QString code = tcFolder.mid(5);
    static const std::pair<const char*, const char*> names[] = {
        {"GROUPS", "Groups"},     {"HTMLTAB", "GM+View"},
        {"INBOX", "Inbox"},       {"OUTBOX", "Outbox"},
        {"TD-ITEMS", "MyGoldMine Items"}, {"TD-SETTINGS", "MyGoldMine Settings"},
        {"TRASH", "Trash"},
    };
    for (const auto& [prefix, name] : names)
        if (code.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(name);
    // An unknown folder is returned whole, lead-in included.
    return tcFolder;
}

QString GetMessageAddress(const QString& tcString)
{
    // A text with this beginning gives what stands between its angle brackets, or nothing when
    // they are incomplete. Any other text gives the display name before the bracket.
    if (tcString.startsWith(QLatin1String("--X-GM"))) {
        const qsizetype lt = tcString.indexOf(u'<');
        const qsizetype gt = lt < 0 ? -1 : tcString.indexOf(u'>', lt);
        return lt < 0 || gt < 0 ? QString() : tcString.mid(lt + 1, gt - lt - 1);
    }
    const qsizetype at = tcString.indexOf(QLatin1String(" <"));
    QString s = at < 0 ? tcString : tcString.left(at);
    // Without a bracketed address the whole text comes through here and loses only its quotes and
    // brackets.
    for (QChar c : {u'"', u'<', u'>', u'\''})
        s.remove(c);
    return s;
}

// --- registration with the language -----------------------------------------

namespace {

using xb::lang::Args;
using xb::lang::Env;

// Missing and null arguments both become empty text, which the functions take as "not given".
QString arg(const Args& a, int i) { return a.has(i) && !a[i].isNull() ? a[i].toString() : QString(); }

// The initialiser runs when the program loads, so the functions are known without a call from
// elsewhere; the variable exists only to trigger it. The two numbers of each entry are the fewest
// and the most arguments it takes.
const bool registered = [] {
    using xb::lang::registerFunction;
    registerFunction(QStringLiteral("GETCONTSUPP"), 1, 2,
                     [](Env&, const Args& a) { return Value(GetContSupp(arg(a, 0), arg(a, 1))); });
    registerFunction(QStringLiteral("GETDETAILSVALUE"), 2, 2,
                     [](Env&, const Args& a) { return Value(GetDetailsValue(arg(a, 0), arg(a, 1))); });
    registerFunction(QStringLiteral("GETCONTSUPPDATE"), 1, 2,
                     [](Env&, const Args& a) { return Value(GetContSuppDate(arg(a, 0), arg(a, 1))); });
    registerFunction(QStringLiteral("GETOPMGRFIELD"), 2, 4, [](Env&, const Args& a) {
        return Value(GetOPMgrField(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)));
    });
    registerFunction(QStringLiteral("ENUMCURSOR"), 1, 1, [](Env&, const Args& a) { return Value(EnumCursor(arg(a, 0))); });
    registerFunction(QStringLiteral("GETUSERGROUPSCURSOR"), 0, 0,
                     [](Env&, const Args&) { return Value(GetUserGroupsCursor()); });
    registerFunction(QStringLiteral("ENUMVALUE"), 2, 4, [](Env&, const Args& a) {
        return Value(EnumValue(arg(a, 0), arg(a, 1), a.has(2) ? a.integer(2) : 0, arg(a, 3)));
    });
    registerFunction(QStringLiteral("GETLOOKUP"), 2, 2, [](Env&, const Args& a) { return GetLookup(arg(a, 0), arg(a, 1)); });
    registerFunction(QStringLiteral("GETHISTLOOKUP"), 2, 2,
                     [](Env&, const Args& a) { return GetHistLookup(arg(a, 0), arg(a, 1)); });
    registerFunction(QStringLiteral("GETALERTS"), 1, 2, [](Env&, const Args& a) {
        // Without the second argument the three-character form is used.
        return Value(GetAlerts(arg(a, 0), a.has(1) && a[1].toBool()));
    });
    registerFunction(QStringLiteral("GETREFERRAL"), 2, 2,
                     [](Env&, const Args& a) { return GetReferral(arg(a, 0), arg(a, 1)); });
    registerFunction(QStringLiteral("GETCONTACT"), 1, 1, [](Env&, const Args& a) { return Value(GetContact(arg(a, 0))); });
    registerFunction(QStringLiteral("STRIPHTMLCODES"), 1, 1,
                     [](Env&, const Args& a) { return Value(StripHTMLCodes(a.has(0) ? a[0] : Value::null())); });
    registerFunction(QStringLiteral("GETUSERGROUPS"), 1, 1,
                     [](Env&, const Args& a) { return Value(GetUserGroups(a.has(0) ? a[0] : Value::null())); });
    registerFunction(QStringLiteral("GETQWPRODUCTFOLDER"), 3, 3, [](Env&, const Args& a) {
        return Value(GetQWProductFolder(arg(a, 0), arg(a, 1), arg(a, 2)));
    });
    registerFunction(QStringLiteral("GETFIELDCAPTION"), 1, 1,
                     [](Env&, const Args& a) { return Value(GetFieldCaption(arg(a, 0))); });
    registerFunction(QStringLiteral("HANDLECALNOTES"), 2, 2,
                     [](Env&, const Args& a) { return Value(HandleCalNotes(arg(a, 0), arg(a, 1))); });
    registerFunction(QStringLiteral("GETCATEGORY"), 2, 2,
                     [](Env&, const Args& a) { return Value(GetCategory(arg(a, 0), arg(a, 1))); });
    registerFunction(QStringLiteral("GETMESSAGEBODY"), 1, 1,
                     [](Env&, const Args& a) { return Value(GetMessageBody(arg(a, 0))); });
    registerFunction(QStringLiteral("GETMESSAGEFOLDER"), 1, 1,
                     [](Env&, const Args& a) { return Value(GetMessageFolder(arg(a, 0))); });
    registerFunction(QStringLiteral("GETMESSAGEADDRESS"), 1, 1,
                     [](Env&, const Args& a) { return Value(GetMessageAddress(arg(a, 0))); });
    return true;
}();

} // namespace
