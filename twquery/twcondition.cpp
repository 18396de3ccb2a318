/*
 * Builds filter conditions from a field, an operator and values, once as a local expression and
 * once as SQL text. Operator objects supply a pair of templates with markers such as {FIELD} and
 * {VALUE}, and TWCondition turns its values into typed literals and expands the templates with
 * them. A caller sets the field data, then the operator class and the values, then runs
 * CalcCondition, and moves the outcome to or from an array row with writeRow and readRow.
 * CalcCondition may replace the templates held in the condition with a blank test, so the operator
 * class must be set again before another kind of value is calculated.
 */
#include "twquery/twcondition.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/format.h"
#include "platform/lang/parser.h"
#include "platform/lang/settings.h"
#include "platform/runtime/object.h"
#include "platform/sql/sqlselect.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

// --- texts -------------------------------------------------------------------

namespace {

// English texts of the resource ids this library shows, for a program that
// runs without the localizer (tools, tests).
const QHash<QString, QString>& englishTexts()
{
    // Built once, on the first call, and handed out by reference, so repeated lookups cost no new
    // table. An id added to an operator definition needs an entry here too, or the bare id is
    // shown when there is no localizer.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("STR_EQUALS"), QStringLiteral("equals")},
        {QStringLiteral("STR_DOESNT_EQUAL"), QStringLiteral("does not equal")},
        {QStringLiteral("STR_BLANK"), QStringLiteral("is blank")},
        {QStringLiteral("STR_NOT_BLANK"), QStringLiteral("is not blank")},
        {QStringLiteral("STR_NULL"), QStringLiteral("is null")},
        {QStringLiteral("STR_NOT_NULL"), QStringLiteral("is not null")},
        {QStringLiteral("STR_GREATER"), QStringLiteral("is greater than")},
        {QStringLiteral("STR_GREATER_EQUAL"), QStringLiteral("is greater than or equal to")},
        {QStringLiteral("STR_LESSTHAN_EQUAL"), QStringLiteral("is less than or equal to")},
        {QStringLiteral("STR_LESSTHAN"), QStringLiteral("is less than")},
        {QStringLiteral("STR_BETWEEN"), QStringLiteral("is between")},
        {QStringLiteral("STR_NOT_BETWEEN"), QStringLiteral("is not between")},
        {QStringLiteral("STR_INLIST"), QStringLiteral("is one of")},
        {QStringLiteral("STR_NOT_INLIST"), QStringLiteral("is not one of")},
        {QStringLiteral("STR_BEGINS_WITH"), QStringLiteral("begins with")},
        {QStringLiteral("STR_NOT_BEGINS_WITH"), QStringLiteral("does not begin with")},
        {QStringLiteral("STR_CONTAINS"), QStringLiteral("contains")},
        {QStringLiteral("STR_DOESNT_CONTAIN"), QStringLiteral("does not contain")},
        {QStringLiteral("STR_IS_YES"), QStringLiteral("is Yes")},
        {QStringLiteral("STR_IS_NO"), QStringLiteral("is No")},
        {QStringLiteral("STR_AND"), QStringLiteral("and")},
        {QStringLiteral("STR_OR"), QStringLiteral("or")},
        {QStringLiteral("STR_AND_PAREN"), QStringLiteral("and (")},
        {QStringLiteral("STR_PAREN_AND"), QStringLiteral(") and")},
        {QStringLiteral("STR_PAREN_AND_PAREN"), QStringLiteral(") and (")},
        {QStringLiteral("STR_OR_PAREN"), QStringLiteral("or (")},
        {QStringLiteral("STR_PAREN_OR"), QStringLiteral(") or")},
        {QStringLiteral("STR_PAREN_OR_PAREN"), QStringLiteral(") or (")},
        {QStringLiteral("STR_VALUE_TYPE_VALUE"), QStringLiteral("Value")},
        {QStringLiteral("STR_VALUE_TYPE_EXPR"), QStringLiteral("Expression")},
        {QStringLiteral("STR_VALUE_TYPE_FIELD"), QStringLiteral("Field")},
        {QStringLiteral("STR_ASK_DISPLAY"), QStringLiteral("(ask at runtime)")},
        {QStringLiteral("MSG_FILTER_TOO_LONG"), QStringLiteral("The filter is too long.")},
        {QStringLiteral("MSG_NO_FIELDS"), QStringLiteral("There are no fields to filter on.")},
        {QStringLiteral("MSG_NO_TABLE_SELECTED"), QStringLiteral("No table has been selected.")},
        {QStringLiteral("MSG_TABLE_NOT_FOUND"), QStringLiteral("The table <Insert1> cannot be found.")},
        {QStringLiteral("MSG_ERROR_OPENING"), QStringLiteral("An error occurred while opening <Insert1>.")},
        {QStringLiteral("MSG_CANNOT_OPEN"), QStringLiteral("The saved filters table cannot be opened.")},
        {QStringLiteral("MSG_INVALID_FILTER"), QStringLiteral("The filter name is not valid.")},
        {QStringLiteral("MSG_FILTER_NOT_FOUND"), QStringLiteral("The saved filter cannot be found.")},
        {QStringLiteral("FRM_CAP_FIELD_VALUES"), QStringLiteral("Values of <Insert1>")},
        {QStringLiteral("MSG_PROCESSING"), QStringLiteral("Processing <Insert1>...")},
    };
    return texts;
}

} // namespace

// The localizer object wins when it exists and has the method; otherwise the English table
// answers. An id that the table lacks comes back unchanged, so the caller gets some text to show
// and "STR_XYZ" would appear as "STR_XYZ".
QString TWQueryText(const QString& id)
{
    if (QObject* loc = TWPublicObject(QStringLiteral("oLocalizer"))) {
        if (xb::hasMethod(loc, u"GetLocalizedString"))
            return xb::callMethod(loc, u"GetLocalizedString", {Value(id)}).toString();
    }
    return englishTexts().value(id, id);
}

// The keys are matched exactly, blanks included: " and " is found, "and" is not. A connection
// outside the table gives an empty id.
QString TWConnectionTextId(const QString& connection)
{
    static const QHash<QString, QString> ids = {
        {QStringLiteral(" and "), QStringLiteral("STR_AND")},
        {QStringLiteral(" or "), QStringLiteral("STR_OR")},
        {QStringLiteral(" and ("), QStringLiteral("STR_AND_PAREN")},
        {QStringLiteral(") and "), QStringLiteral("STR_PAREN_AND")},
        {QStringLiteral(") and ("), QStringLiteral("STR_PAREN_AND_PAREN")},
        {QStringLiteral(" or ("), QStringLiteral("STR_OR_PAREN")},
        {QStringLiteral(") or "), QStringLiteral("STR_PAREN_OR")},
        {QStringLiteral(") or ("), QStringLiteral("STR_PAREN_OR_PAREN")},
    };
    return ids.value(connection);
}

// Looks at the last character alone, so " and (" and ") or (" open a group. The second also closes
// one, which TWConnectionCloses reports separately.
bool TWConnectionOpens(const QString& connection)
{
    return connection.endsWith(u'(');
}

// The parenthesis must be the very first character. " and (" starts with a blank and so does not
// count as closing.
bool TWConnectionCloses(const QString& connection)
{
    return connection.startsWith(u')');
}

// Quoting is left to the SQL layer, so that its rule for choosing delimiters lives in one place.
// The body is passed without quotes around it.
QString TWTextLiteral(const QString& body)
{
    return xb::sql::textLiteral(body);
}

// --- operators -----------------------------------------------------------------

void TWOperator::define(const char* textId, const char* local, const char* sql, const char* types, int values)
{
    // The operator's text is looked up when the object is made, so an object that already exists
    // keeps its wording if the language changes afterwards. The templates and type letters are
    // taken as Latin-1 and stored unexpanded.
    m_cOperator = TWQueryText(QString::fromLatin1(textId));
    m_cOperatorTemplate = QString::fromLatin1(local);
    m_cSQLTemplate = QString::fromLatin1(sql);
    m_cDataTypes = QString::fromLatin1(types);
    m_nNeedValues = values;
}

// Each use makes a constructor and registers the class by name, which is what lets
// setOperatorClass create an operator from a stored string. A new operator also needs its
// lower-case name in TWOperatorClasses, as that list is kept by hand.
#define TW_DEFINE_OPERATOR(Name, id, local, sql, types, values)                                              \
    Name::Name(QObject* parent) : TWOperator(parent) { define(id, local, sql, types, values); }              \
    XB_REGISTER_CLASS(Name, "twquery");

// {PAD}, {BLANK} and {%} are signals for CalcCondition and expand to nothing. {PAD} asks for
// values filled up to the field width, and in the local templates it is the sole difference
// between "equals" and "begins with". {%} asks for a wildcard inside the quotes of the SQL
// literal. The last argument is the number of values the operator takes, from 0 for the blank
// tests to 10 for the list tests.
TW_DEFINE_OPERATOR(TWOperatorEquals, "STR_EQUALS", "{FIELD}={PAD}{VALUE}", "{FIELD}={PAD}{VALUE}", "CNFIBYDT", 1)
TW_DEFINE_OPERATOR(TWOperatorNotEquals, "STR_DOESNT_EQUAL", "{FIELD}<>{PAD}{VALUE}", "{FIELD}<>{PAD}{VALUE}",
                   "CNFIBYDT", 1)
TW_DEFINE_OPERATOR(TWOperatorBlank, "STR_BLANK", "{FIELD}={BLANK}{VALUE}", "{FIELD}={BLANK}{VALUE}", "CMNFIBYDT", 0)
TW_DEFINE_OPERATOR(TWOperatorNotBlank, "STR_NOT_BLANK", "{FIELD}<>{BLANK}{VALUE}", "{FIELD}<>{BLANK}{VALUE}",
                   "CMNFIBYDT", 0)
TW_DEFINE_OPERATOR(TWOperatorNull, "STR_NULL", "isnull({FIELD})", "{FIELD} is null", "CMNFIBYDT", 0)
TW_DEFINE_OPERATOR(TWOperatorNotNull, "STR_NOT_NULL", "!isnull({FIELD})", "{FIELD} is not null", "CMNFIBYDT", 0)
TW_DEFINE_OPERATOR(TWOperatorGreater, "STR_GREATER", "{FIELD}>{VALUE}", "{FIELD}>{VALUE}", "CNFIBYDT", 1)
TW_DEFINE_OPERATOR(TWOperatorGreaterEqual, "STR_GREATER_EQUAL", "{FIELD}>={VALUE}", "{FIELD}>={VALUE}", "CNFIBYDT", 1)
TW_DEFINE_OPERATOR(TWOperatorLessEqual, "STR_LESSTHAN_EQUAL", "{FIELD}<={VALUE}", "{FIELD}<={VALUE}", "CNFIBYDT", 1)
TW_DEFINE_OPERATOR(TWOperatorLessThan, "STR_LESSTHAN", "{FIELD}<{VALUE}", "{FIELD}<{VALUE}", "CNFIBYDT", 1)
TW_DEFINE_OPERATOR(TWOperatorBetween, "STR_BETWEEN", "between({FIELD},{VALUE})",
                   "{FIELD} between {VALUE1} and {VALUE2}", "CNFIBYDT", 2)
TW_DEFINE_OPERATOR(TWOperatorNotBetween, "STR_NOT_BETWEEN", "!between({FIELD},{VALUE})",
                   "{FIELD} not between {VALUE1} and {VALUE2}", "CNFIBYDT", 2)
TW_DEFINE_OPERATOR(TWOperatorInlist, "STR_INLIST", "inlist({FIELD},{VALUE})", "{FIELD} in ({PAD}{VALUE})",
                   "CNFIBYDT", 10)
TW_DEFINE_OPERATOR(TWOperatorNotInlist, "STR_NOT_INLIST", "!inlist({FIELD},{VALUE})",
                   "{FIELD} not in ({PAD}{VALUE})", "CNFIBYDT", 10)
TW_DEFINE_OPERATOR(TWOperatorBegins, "STR_BEGINS_WITH", "{FIELD}={VALUE}", "{FIELD} like {VALUE}{%}", "CM", 1)
TW_DEFINE_OPERATOR(TWOperatorNotBegins, "STR_NOT_BEGINS_WITH", "{FIELD}<>{VALUE}", "{FIELD} not like {VALUE}{%}",
                   "CM", 1)
TW_DEFINE_OPERATOR(TWOperatorContains, "STR_CONTAINS", "{VALUE}${FIELD}", "{FIELD} like {%}{VALUE}{%}", "CM", 1)
TW_DEFINE_OPERATOR(TWOperatorNotContains, "STR_DOESNT_CONTAIN", "!{VALUE}${FIELD}",
                   "{FIELD} not like {%}{VALUE}{%}", "CM", 1)
TW_DEFINE_OPERATOR(TWOperatorIsYes, "STR_IS_YES", "{FIELD}", "{FIELD}{TRUE}", "L", 0)
TW_DEFINE_OPERATOR(TWOperatorIsNo, "STR_IS_NO", "!{FIELD}", "{FIELD}{FALSE}", "L", 0)

#undef TW_DEFINE_OPERATOR

QStringList TWOperatorClasses()
{
    // Lower-case names in the order of the definitions above. readRow walks this list and takes
    // the first class whose local template matches, so two operators with an identical local
    // template could not be told apart there.
    static const QStringList classes = {
        QStringLiteral("twoperatorequals"),      QStringLiteral("twoperatornotequals"),
        QStringLiteral("twoperatorblank"),       QStringLiteral("twoperatornotblank"),
        QStringLiteral("twoperatornull"),        QStringLiteral("twoperatornotnull"),
        QStringLiteral("twoperatorgreater"),     QStringLiteral("twoperatorgreaterequal"),
        QStringLiteral("twoperatorlessequal"),   QStringLiteral("twoperatorlessthan"),
        QStringLiteral("twoperatorbetween"),     QStringLiteral("twoperatornotbetween"),
        QStringLiteral("twoperatorinlist"),      QStringLiteral("twoperatornotinlist"),
        QStringLiteral("twoperatorbegins"),      QStringLiteral("twoperatornotbegins"),
        QStringLiteral("twoperatorcontains"),    QStringLiteral("twoperatornotcontains"),
        QStringLiteral("twoperatorisyes"),       QStringLiteral("twoperatorisno"),
    };
    return classes;
}

// Maps the operator wording of a row without a class column to a class name. The text is trimmed
// and compared without regard to case, so "Is greater than or equal to" gives
// twoperatorgreaterequal. Wording that is not listed, such as "is null", gives an empty string,
// and readRow then tries the local template instead.
QString TWOperatorClassOfLegacyText(const QString& text)
{
    // The order matters: a text takes the first entry it begins with, so the
    // "or equal" forms come before their shorter forms.
    static const std::pair<const char*, const char*> legacy[] = {
        {"begins with", "twoperatorbegins"},
        {"is between", "twoperatorbetween"},
        {"contains", "twoperatorcontains"},
        {"equals", "twoperatorequals"},
        {"is greater than or equal", "twoperatorgreaterequal"},
        {"is greater than", "twoperatorgreater"},
        {"is one of", "twoperatorinlist"},
        {"is less than or equal", "twoperatorlessequal"},
        {"is less than", "twoperatorlessthan"},
        {"does not begin with", "twoperatornotbegins"},
        {"is not between", "twoperatornotbetween"},
        {"does not contain", "twoperatornotcontains"},
        {"does not equal", "twoperatornotequals"},
        {"is not one of", "twoperatornotinlist"},
        {"is blank", "twoperatorblank"},
        {"is not blank", "twoperatornotblank"},
        // Older rows said "known" for a value that is there: not null.
        {"is known", "twoperatornotnull"},
        {"is unknown", "twoperatornull"},
    };
    const QString t = text.trimmed();
    for (const auto& [words, cls] : legacy) {
        if (t.startsWith(QLatin1StringView(words), Qt::CaseInsensitive))
            return QString::fromLatin1(cls);
    }
    return QString();
}

// --- the condition -------------------------------------------------------------

XB_REGISTER_CLASS(TWCondition, "twquery");

namespace {

// The three helpers below expect an upper-case type letter; their callers convert it first.
bool isTextFieldType(QChar t)
{
    return t == u'C' || t == u'M' || t == u'V';
}
bool isNumberFieldType(QChar t)
{
    return t == u'N' || t == u'F' || t == u'I' || t == u'B' || t == u'Y';
}
bool isDateFieldType(QChar t)
{
    return t == u'D' || t == u'T';
}
// Types that count as one for "the value still differs from the field".
QChar typeFamily(QChar t)
{
    // Dates and datetimes keep separate families on purpose: CalcCondition aligns them beforehand,
    // and a text value for either still has to be converted. Logical stays on its own as well.
    if (isTextFieldType(t))
        return u'C';
    if (isNumberFieldType(t))
        return u'N';
    return t;
}

// Takes off trailing blanks only, where trimmed() would also take leading ones that belong to the
// value. A text of nothing but blanks becomes empty and so can count as a blank value.
QString rtrimmed(const QString& s)
{
    int n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return s.left(n);
}

// One literal while it is built: a text literal keeps its content apart from
// its delimiters, so case and width are applied to the content alone.
struct Literal {
    // Plain text is written as it stands. Local goes through TWTextLiteral, and SqlApostrophe
    // doubles the apostrophes inside, so O'Brien becomes 'O''Brien'. Apostrophe adds quotes
    // without escaping and is used here for contents that are empty or all blanks; other contents
    // need one of the escaping kinds.
    enum Kind { Plain, Local, Apostrophe, SqlApostrophe } kind = Plain;
    QString text;  // the content of a text literal, or the whole plain literal
    QString after; // follows the literal (the escape clause of a pattern)

    QString render() const { return quoted() + after; }
    QString quoted() const
    {
        switch (kind) {
        case Plain: return text;
        case Local: return TWTextLiteral(text);
        case Apostrophe: return u'\'' + text + u'\'';
        case SqlApostrophe: {
            // replace() changes a string in place, so it works on a copy and the stored content
            // stays unquoted for a later render.
            QString s = text;
            return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\'';
        }
        }
        return text;
    }
    // Case and padding are applied just to literals for which this is true, which leaves numbers
    // and date literals untouched.
    bool isText() const { return kind != Plain; }
};

// A negative field length, which a stored row could hold, is treated as zero.
QString blanks(int n)
{
    return QString(qMax(0, n), u' ');
}

// Throws, and is marked as not returning, so the conversions that call it need no result after the
// call. The three texts go in through one arg() call: a "%1" typed by the user is then not taken
// for a place marker, as it would be with chained calls.
[[noreturn]] void refuseValue(const Value& v, const QString& field, const char* what)
{
    const QString text = xb::valueText(v).trimmed();
    throw xb::Error(xb::err::DataTypeMismatch, text,
                    QStringLiteral("The value \"%1\" is not %2, as the field %3 needs.")
                        .arg(text, QLatin1String(what), field));
}

// The number a text writes (blank: 0), else the text itself.
Value numberOfText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Value(0.0, xb::Type::Numeric);
    if (!number.match(t).hasMatch())
        return Value(text);
    return Value(t.toDouble(), xb::Type::Numeric);
}

// A condition's value in the type of its field, so that it is written only
// as a literal of that type. Text is read as a number or a date literal
// and nothing else; a value that does not convert is refused.
Value valueOfFieldType(const Value& v, QChar ftype, const QString& field)
{
    if (isNumberFieldType(ftype)) {
        if (v.isNumeric())
            return v;
        if (!v.isText())
            refuseValue(v, field, "a number");
        // Blank text becomes 0 here. Text that is no number comes back as text, fails the type
        // test and is refused, so no raw text can reach a numeric condition as a literal.
        const Value n = numberOfText(v.toString());
        if (!n.isNumeric())
            refuseValue(v, field, "a number");
        return n;
    }
    if (isDateFieldType(ftype)) {
        const bool dateTime = ftype == u'T';
        Value d = v;
        if (v.isText()) {
            QString t = v.toString().trimmed();
            // An empty text means an empty date, not an error; it has to be caught before parsing.
            if (t.isEmpty())
                return dateTime ? Value::emptyDateTime() : Value::emptyDate();
            // Brings the accepted spellings to what the parser takes: "{^2024-03-05}" loses its
            // braces, and "2024-03-05" gains the caret that marks year-month-day order. The length
            // test comes before the look at the fifth character, which would otherwise be out of
            // range for a short text.
            if (t.startsWith(u'{') && t.endsWith(u'}'))
                t = t.mid(1, t.size() - 2);
            else if (!t.startsWith(u'^') && t.size() >= 8 && t.at(4) == u'-')
                t.prepend(u'^');
            try {
                d = xb::lang::parseDateLiteral(t);
            } catch (const xb::Error&) {
                refuseValue(v, field, "a date");
            }
        }
        // The result must match the field's own type. A date for a datetime field becomes midnight
        // of that day, an invalid date becomes an empty datetime, and a datetime for a date field
        // loses its time.
        if (d.isDate())
            return dateTime ? Value(d.toDate().isValid() ? xb::makeDateTime(d.toDate(), 0, 0, 0) : QDateTime()) : d;
        if (d.isDateTime())
            return dateTime ? d : Value(d.toDateTime().date());
        refuseValue(v, field, "a date");
    }
    return v;
}

// A LIKE pattern's own "%" and "_" (and the escape character) as literal
// characters; empty when the text has none.
QString escapedPattern(const QString& text)
{
    // The escape clause is needed just when a wildcard character occurs, so a text with a lone
    // backslash is also reported as needing none. Once escaping is in use the backslash itself
    // must be doubled: "5%\a" becomes "5\%\\a".
    if (!text.contains(u'%') && !text.contains(u'_'))
        return QString();
    QString out;
    for (QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// A template with its markers put in place in one pass: what a marker
// brings in (a value) is never read for markers again.
QString expandMarkers(const QString& t, const QHash<QString, QString>& markers)
{
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size();) {
        if (t.at(i) == u'{') {
            // A brace starts a marker only if the text up to the next closing brace is in the
            // table. Otherwise the brace is copied and the scan moves on by one character, which
            // is how an empty date literal {} inside a template comes through unchanged.
            const qsizetype close = t.indexOf(u'}', i);
            if (close > i) {
                const auto it = markers.constFind(t.mid(i, close - i + 1));
                if (it != markers.constEnd()) {
                    out += *it;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += t.at(i++);
    }
    return out;
}

} // namespace

// Starts with one row, so the loops over values have something to work on. In m_aValues column 1
// holds the value and column 2 its display text; m_acValues is one-dimensional and holds the
// literals that are stored in a row.
TWCondition::TWCondition(QObject* parent)
    : TWCustom(parent), m_aValues(Array::make(1, 2)), m_acValues(Array::make(1))
{
    m_cValueType = TWQueryText(QStringLiteral("STR_VALUE_TYPE_VALUE"));
    m_aValues->fill(Value(QString()));
    m_acValues->fill(Value(QString()));
}

// Gives "2024-03-05", or "2024-03-05 14:07:09" for a datetime, in a fixed form that does not
// depend on date settings. An empty or invalid date gives an empty string. CalcCondition and
// readValues put the braces or quotes around it.
QString TWCondition::DateToString(const Value& tuDate) const
{
    QDate d;
    QTime t;
    const bool withTime = tuDate.isDateTime();
    if (withTime) {
        const QDateTime dt = tuDate.toDateTime();
        if (!dt.isValid())
            return QString();
        d = dt.date();
        t = dt.time();
    } else {
        d = tuDate.toDate();
    }
    if (!d.isValid())
        return QString();
    QString s = QStringLiteral("%1-%2-%3")
                    .arg(d.year(), 4, 10, QChar(u' '))
                    .arg(d.month(), 2, 10, QChar(u'0'))
                    .arg(d.day(), 2, 10, QChar(u'0'));
    if (withTime)
        s += QStringLiteral(" %1:%2:%3")
                 .arg(t.hour(), 2, 10, QChar(u'0'))
                 .arg(t.minute(), 2, 10, QChar(u'0'))
                 .arg(t.second(), 2, 10, QChar(u'0'));
    return s;
}

// Works out both condition texts, the stored literals and, if none is set yet, the display text.
// Each value is converted and made into a local literal, an SQL literal and a stored literal, and
// the lists of literals then go into the templates. A value that does not fit the field's type
// ends the calculation with an error.
void TWCondition::CalcCondition()
{
    // The scope object has to exist before the setting is changed, and it stays alive for the
    // whole calculation. Inside it the decimal point is a full stop, since a comma would be read
    // as a separator between values.
    xb::SettingsScope settings;
    xb::langSettings().point = u'.';

    // A condition without a field type is treated as character. The count is at least 1, so an
    // operator that takes no value still passes through the loop once and gets its template
    // adjusted.
    const QChar ftype = m_cFieldType.isEmpty() ? QChar(u'C') : m_cFieldType.at(0).toUpper();
    const bool textField = isTextFieldType(ftype);
    const int n = qMax(1, m_aValues->rows());
    m_acValues = Array::make(n);

    QString display = m_cFieldDesc + u' ' + m_cOperatorDesc + u' ';
    const QString andText = TWQueryText(QStringLiteral("STR_AND"));
    QStringList localList, sqlList;
    QString kept[2];

    const QString valueType = m_cValueType.trimmed();
    // The value type is held as display text, so it is compared with the texts of the current
    // language. An expression or a field name goes into the condition unquoted, unlike a value.
    const bool exprOrField =
        valueType.compare(TWQueryText(QStringLiteral("STR_VALUE_TYPE_EXPR")).trimmed(), Qt::CaseInsensitive) == 0
        || valueType.compare(TWQueryText(QStringLiteral("STR_VALUE_TYPE_FIELD")).trimmed(), Qt::CaseInsensitive)
               == 0;

    // Covers both shapes of the array: two-dimensional with the value in column 1, or
    // one-dimensional.
    auto value = [&](int i) -> Value {
        return m_aValues->cols() > 0 ? m_aValues->get(i, 1) : m_aValues->get(i);
    };

    if (exprOrField) {
        // A text field compared without regard to case is compared in upper
        // case: so is the field or expression on the other side.
        const bool foldCase = textField && !m_lCase && !m_lUpper;
        QStringList shown;
        for (int i = 1; i <= n; ++i) {
            const QString v = value(i).toString();
            // The expression is stored as entered. The upper() wrapper goes into the condition
            // only, so that reading the row back and calculating again does not build on a wrapped
            // text.
            m_acValues->set(i, Value(v));
            // For a field "name" and an expression "alias" the two sides become upper(name) and
            // upper(alias). An expression that already begins with "upper(" is not wrapped a
            // second time, and a blank one is left alone because upper() of nothing would not be a
            // valid expression.
            const QString compared = foldCase && !v.trimmed().isEmpty() && !v.startsWith(u"upper(", Qt::CaseInsensitive)
                                         ? QStringLiteral("upper(") + v + u')'
                                         : v;
            localList << compared;
            sqlList << compared;
            if (i <= 2)
                kept[i - 1] = compared;
            shown << v;
        }
        display += shown.join(u' ' + andText + u' ');
    } else {
        for (int i = 1; i <= n; ++i) {
            Value v = value(i);
            // Align the value's type with the field's.
            if (ftype == u'D' && v.isDateTime())
                v = Value(v.toDateTime().date());
            else if (ftype == u'T' && v.isDate())
                v = Value(v.toDate().isValid() ? xb::makeDateTime(v.toDate(), 0, 0, 0) : QDateTime());
            // This is a reference to the member, so it shows a new template as soon as a branch
            // below assigns one. Whether the test is negative is therefore worked out before the
            // branches start.
            const QString& local = m_cOperator;
            // Blank and null tests do not look at the value, so a value of the wrong type is not
            // refused for them. For a text field no conversion is made either: a number is simply
            // written out as text further down.
            const bool converted = typeFamily(QChar(v.typeLetter())) != typeFamily(ftype)
                                   && !local.contains(u"{BLANK}") && !local.contains(u"null");
            if (converted && !textField)
                v = valueOfFieldType(v, ftype, m_cFieldName);
            if (v.isText())
                v = Value(rtrimmed(v.toString()));
            // Recognizes both negative forms of the templates, "<>" as in "does not equal" and "!"
            // as in "!between(". The rewritten blank tests keep one of the two, so a second
            // calculation still finds the same sense.
            const bool negative = local.contains(u"<>") || local.contains(u'!');
            const bool empty = v.isEmpty();
            // An empty value turns a comparison on a text field into a blank test, unless the
            // value is to be asked for at runtime, when being empty just means that it is not
            // known yet.
            const bool blank = textField && (local.contains(u"{BLANK}") || (empty && !m_lAskAtRuntime));

            Literal L, S;
            QString K;
            // Sets both literals from one body. Local data takes the same quoting on both sides,
            // while remote SQL gets apostrophes with inner ones doubled.
            auto textLits = [&](const QString& body) {
                L.text = S.text = body;
                L.kind = Literal::Local;
                S.kind = m_lLocalData ? Literal::Local : Literal::SqlApostrophe;
            };
            auto withNot = [&](const QString& t) { return negative ? u'!' + t : t; };

            if (textField && blank && m_lLocalData && m_cKey.isEmpty()) {
                textLits(QString());
                K = QStringLiteral("''");
                // The whole template is replaced only for a single value. With several, the list
                // or range template has to stay, as the other values still need their {VALUE}.
                // Setting m_lCase keeps upper() away from the field, which an empty() test has no
                // use for.
                if (n == 1) {
                    m_cOperator = m_cSQLOperator = withNot(QStringLiteral("(empty({FIELD}) or isnull({FIELD}))"));
                    m_lCase = true;
                }
            } else if (textField && blank && ftype != u'M') {
                // Compares with a literal of blanks as wide as the field and counts null as blank.
                // With a width of 3 the positive test is ({FIELD}='   ' or {FIELD} is null). The
                // negative one joins its parts with "and", since a value must then be neither
                // blank nor null.
                const QString b = blanks(m_nFieldLen);
                textLits(b);
                L.kind = S.kind = Literal::Apostrophe;
                K = u'\'' + b + u'\'';
                if (n == 1) {
                    const QString lit = u'\'' + b + u'\'';
                    m_cSQLOperator = negative ? QStringLiteral("({FIELD}<>") + lit + QStringLiteral(" and {FIELD} is not null)")
                                              : QStringLiteral("({FIELD}=") + lit + QStringLiteral(" or {FIELD} is null)");
                    m_cOperator = negative ? QStringLiteral("({FIELD}<>") + lit + QStringLiteral(" and not isnull({FIELD}))")
                                           : QStringLiteral("({FIELD}=") + lit + QStringLiteral(" or isnull({FIELD}))");
                }
            } else if (textField && blank) {
                textLits(QString());
                L.kind = S.kind = Literal::Apostrophe;
                K = QStringLiteral("''");
                // A memo has no fixed width to fill with blanks. The pattern '%_%' matches a text
                // of at least one character, so "not like" finds the empty ones, and null is
                // tested separately because a comparison with null is not true.
                m_cSQLOperator = negative ? QStringLiteral("({FIELD} like '%_%' and {FIELD} is not null)")
                                          : QStringLiteral("({FIELD} not like '%_%' or {FIELD} is null)");
                m_cOperator = withNot(QStringLiteral("(empty({FIELD}) or isnull({FIELD}))"));
                m_lCase = true;
            } else if (local.contains(u"null")) {
                // no literal
            } else if (textField) {
                // The value may still have another type here, as text fields skip the conversion,
                // so it is turned into text first.
                const QString t = v.isText() ? v.toString() : xb::valueText(v);
                textLits(t);
                // The pattern with wildcards on both sides is tested first, because it also
                // contains the shorter one. The wildcards have to be inside the quotes, so they
                // are added to the literal's content and the {%} markers themselves later expand
                // to nothing.
                QString pre, post;
                if (m_cSQLOperator.contains(u"{%}{VALUE}{%}"))
                    pre = post = QStringLiteral("%");
                else if (m_cSQLOperator.contains(u"{VALUE}{%}"))
                    post = QStringLiteral("%");
                const QString escaped = pre.isEmpty() && post.isEmpty() ? QString() : escapedPattern(t);
                // For "begins with" and the value 10% on remote data, the content becomes 10\%%
                // and the literal is rendered as '10\%%' {escape '\'}. The first percent sign is
                // then a character and the last one the wildcard. The escape clause is kept apart
                // from the content, so that it stays outside the quotes. The local literal takes
                // the value without wildcards.
                S.text = pre + (escaped.isEmpty() ? t : escaped) + post;
                if (!escaped.isEmpty())
                    S.after = m_lLocalData ? QStringLiteral(" escape '\\'") : QStringLiteral(" {escape '\\'}");
                // The stored literal keeps the value whole between delimiters
                // that reading takes off again.
                if (m_lLocalData && t.contains(u'\'') && t.contains(u'"'))
                    K = u'[' + t + u']';
                else if (m_lLocalData && t.contains(u'\''))
                    K = u'"' + t + u'"';
                else
                    K = u'\'' + t + u'\'';
            } else if (isDateFieldType(ftype) && (local.contains(u"{BLANK}") || empty)) {
                // Local data has an empty date, written {}, so the blank test covers both that and
                // null. The remote test is for null alone. As with text, the template is replaced
                // for a single value only.
                L.text = S.text = K = QStringLiteral("{}");
                if (n == 1) {
                    if (m_lLocalData) {
                        m_cSQLOperator = negative ? QStringLiteral("({FIELD}<>{} and {FIELD} is not null)")
                                                  : QStringLiteral("({FIELD}={} or {FIELD} is null)");
                        m_cOperator = withNot(QStringLiteral("({FIELD}={} or isnull({FIELD}))"));
                    } else {
                        m_cSQLOperator =
                            negative ? QStringLiteral("{FIELD} is not null") : QStringLiteral("{FIELD} is null");
                        m_cOperator = withNot(QStringLiteral("isnull({FIELD})"));
                    }
                }
            } else if (isDateFieldType(ftype)) {
                const QString s = DateToString(v);
                // The stored literal has the same form for local and remote data, for example
                // {^2024-03-05}, which readValues can parse. A remote condition itself uses the
                // ODBC forms {d '2024-03-05'} and {ts '2024-03-05 14:07:09'}.
                K = QStringLiteral("{^") + s + u'}';
                if (m_lLocalData)
                    L.text = S.text = K;
                else
                    L.text = S.text = (ftype == u'D' ? QStringLiteral("{d '") : QStringLiteral("{ts '")) + s
                                      + QStringLiteral("'}");
            } else if (ftype == u'L') {
                // no literal
            } else if (isNumberFieldType(ftype) && local.contains(u"{BLANK}")) {
                // For a number, blank means zero or null. The rewritten templates hold the zero
                // themselves and have no {VALUE} marker.
                L.text = S.text = K = QStringLiteral("0");
                m_cSQLOperator = negative ? QStringLiteral("({FIELD}<>0 and {FIELD} is not null)")
                                          : QStringLiteral("({FIELD}=0 or {FIELD} is null)");
                m_cOperator = negative ? QStringLiteral("({FIELD}<>0 and not isnull({FIELD}))")
                                       : QStringLiteral("({FIELD}=0 or isnull({FIELD}))");
            } else if (isNumberFieldType(ftype)) {
                // Rounds to the field's decimals before writing: with 2 decimals 3.14159 becomes
                // 314.159, then 314, then "3.14". A negative decimal count is taken as 0.
                const int dec = qMax(0, m_nFieldDec);
                const double scale = std::pow(10.0, dec);
                double d = std::round(v.toDouble() * scale) / scale;
                // -0.001 with 2 decimals rounds to negative zero, which compares equal to 0 and
                // would be written as "-0.00" without this assignment.
                if (d == 0)
                    d = 0; // no "-0"
                L.text = S.text = K = QString::number(d, 'f', dec);
            }

            // The stored literal is taken before upper case and padding, so a row keeps the value
            // as the user typed it and shows it that way when it is read back.
            m_acValues->set(i, Value(K));
            // The first two literals are set aside for {VALUE1} and {VALUE2} of the SQL range
            // templates, which need the bounds one by one and not as a joined list.
            if (i <= 2)
                kept[i - 1] = S.render();
            if (textField) {
                // Case and width apply to the value itself, before it is
                // quoted, so quoting can never be cut in half.
                for (Literal* lit : {&L, &S}) {
                    if (!lit->isText())
                        continue;
                    if (!m_lCase || m_lUpper)
                        lit->text = lit->text.toUpper();
                }
                // Padding needs the {PAD} marker and m_lExact, and does not apply to a memo. The
                // templates are looked at again at this point because a blank test may have
                // replaced them. With a width of 5 the value ab, compared without regard to case,
                // becomes AB followed by three blanks; a longer value is cut to the width.
                const bool padLocal = m_cOperator.contains(u"{PAD}") && ftype != u'M' && m_lExact;
                const bool padSql = m_cSQLOperator.contains(u"{PAD}") && ftype != u'M' && m_lExact;
                if (padLocal && L.isText())
                    L.text = L.text.leftJustified(m_nFieldLen, u' ', true);
                if (padSql && S.isText())
                    S.text = S.text.leftJustified(m_nFieldLen, u' ', true);
            }

            // In a list of more than two values the empty entries are unused slots and are left
            // out. With one or two values they stay, since a range needs both of its bounds.
            if (!(n > 2 && empty)) {
                localList << L.render();
                sqlList << S.render();
            }

            // A display text that is already set is kept, so it has to be cleared first if new
            // values are to show in it.
            if (m_cDisplay.isEmpty()) {
                // The bounds of a range are joined with the localized "and", other values with a
                // comma, as in "Price is between 5 and 9" and "Price is one of 5, 7, 9". Empty
                // entries that were left out of the lists get no separator either.
                if (i > 1 && !(n > 2 && empty))
                    display += m_cSQLOperator.contains(u"between", Qt::CaseInsensitive) ? u' ' + andText + u' '
                                                                                         : QStringLiteral(", ");
                if (!empty) {
                    if (v.isText()) {
                        display += v.toString().trimmed();
                    } else if (v.isDate()) {
                        display += xb::dateToText(v.toDate());
                    } else if (v.isDateTime()) {
                        display += xb::dateTimeToText(v.toDateTime());
                    } else if (v.isNumeric() && !m_cInputMask.isEmpty()) {
                        // The format goes before the mask as an "@" function, separated by a
                        // blank, which is the form of a picture.
                        const QString picture =
                            m_cFormat.isEmpty() ? m_cInputMask : u'@' + m_cFormat + u' ' + m_cInputMask;
                        display += xb::transformValue(v, picture).trimmed();
                    } else if (v.isNumeric()) {
                        display += QString::number(v.toDouble(), 'f', qMax(0, m_nFieldDec));
                    } else {
                        display += xb::valueText(v).trimmed();
                    }
                }
            }
        }
    }

    if (m_cDisplay.isEmpty()) {
        m_cDisplay = display;
        if (m_lAskAtRuntime)
            m_cDisplay += u' ' + TWQueryText(QStringLiteral("STR_ASK_DISPLAY"));
    }

    // The field name is the default expression, and it is kept in the member, so writeRow stores
    // it too.
    if (m_cFieldExpr.isEmpty())
        m_cFieldExpr = m_cFieldName;
    QString field = m_cFieldExpr;
    // The other half of comparing in upper case: the values were converted above, and the field is
    // wrapped here. Nothing is added if case matters, if m_lUpper is set, or if the expression
    // already begins with "upper(".
    if (textField && !m_lCase && !m_lUpper && !field.startsWith(u"upper(", Qt::CaseInsensitive))
        field = QStringLiteral("upper(") + field + u')';

    // Markers of the template first, each value put in once as a finished
    // literal; nothing inside a value is ever read as a marker.
    QHash<QString, QString> markers = {
        {QStringLiteral("{FIELD}"), field},
        {QStringLiteral("{PAD}"), QString()},
        {QStringLiteral("{BLANK}"), QString()},
        {QStringLiteral("{%}"), QString()},
        {QStringLiteral("{TRUE}"), m_lLocalData ? QString() : QStringLiteral("=1")},
        {QStringLiteral("{FALSE}"), m_lLocalData ? QString() : QStringLiteral("=0")},
    };
    // A condition read from a row that names no operator keeps its stored
    // texts: there is no template to build them again from.
    if (!m_cOperator.isEmpty()) {
        // For a field qty without decimals and the values 1, 2 and 5, the list becomes 1,2,5 and
        // the local condition inlist(qty,1,2,5).
        markers.insert(QStringLiteral("{VALUE}"), localList.join(u','));
        m_cFilterCondition = expandMarkers(m_cOperator, markers);
    }
    if (!m_cSQLOperator.isEmpty()) {
        // Replaces the local list in the table, so this must come after the local template is
        // expanded. The same example gives qty in (1,2,5).
        markers.insert(QStringLiteral("{VALUE}"), sqlList.join(u','));
        // The bounds of the range test; only text changes with case.
        auto bound = [&](const QString& s) { return textField && !m_lCase ? s.toUpper() : s; };
        markers.insert(QStringLiteral("{VALUE1}"), bound(kept[0]));
        if (n >= 2)
            markers.insert(QStringLiteral("{VALUE2}"), bound(kept[1]));
        m_cSQLCondition = expandMarkers(m_cSQLOperator, markers);
        // For local data {FALSE} expands to nothing and the "is No" template would leave the bare
        // field, which means yes. The leading "!" turns it round; remote data has "=0" in its
        // place.
        if (m_cSQLOperator.contains(u"{FALSE}") && m_lLocalData)
            m_cSQLCondition.prepend(u'!');
    }
}

// --- condition rows ----------------------------------------------------------------

namespace {

// A carriage return separates the values within one column; readValues also accepts a line feed or
// both together.
QString joinLines(const QStringList& lines)
{
    return lines.join(u'\r');
}

} // namespace

// Gives the text for column 10 from the literals that CalcCondition or readValues left behind.
// After setValues alone it still shows the former ones.
QString TWCondition::storedValues() const
{
    QStringList lines;
    for (int i = 1; i <= m_acValues->count(); ++i) {
        const Value& k = m_acValues->at(i);
        if (k.isText())
            lines << k.toString();
    }
    return joinLines(lines);
}

QString TWCondition::storedValueDisplays() const
{
    // One line per stored value, in step with column 10, so that a later
    // value's display never moves up to an earlier value.
    QStringList lines;
    for (int i = 1; i <= m_acValues->count(); ++i) {
        // Skips the same entries as storedValues, which keeps the two columns line by line in
        // step.
        if (!m_acValues->at(i).isText())
            continue;
        QString shown;
        if (m_aValues->cols() >= 2 && i <= m_aValues->rows())
            shown = m_aValues->get(i, 2).toString();
        lines << shown;
    }
    // Empty lines at the end carry nothing, as readValues takes a line that is not there as an
    // empty display. Empty lines before a filled one stay: displays of "", "B" and "" are stored
    // as two lines.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return joinLines(lines);
}

// Copies the description and both templates from a temporary operator object, which also undoes a
// blank test that CalcCondition put in their place. If no object can be created, the name is still
// recorded and the description and templates stay as they were.
void TWCondition::setOperatorClass(const QString& className)
{
    const xb::ObjectRef op = xb::createObject(className, QStringLiteral("twquery"));
    m_cOperatorClass = className.toLower();
    if (!op)
        return;
    m_cOperatorDesc = xb::getProperty(op.get(), u"cOperator").toString();
    m_cOperator = xb::getProperty(op.get(), u"cOperatorTemplate").toString();
    m_cSQLOperator = xb::getProperty(op.get(), u"cSQLTemplate").toString();
}

// Replaces the values and clears their display texts. An empty list still gives one row, holding
// an empty string. The condition texts and stored literals do not change until CalcCondition runs.
void TWCondition::setValues(const QList<Value>& values)
{
    m_aValues = Array::make(qMax<int>(1, int(values.size())), 2);
    m_aValues->fill(Value(QString()));
    for (int i = 0; i < values.size(); ++i)
        m_aValues->set(i + 1, 1, values.at(i));
}

// Takes a condition from one row of a two-dimensional array, with rows and columns counted from 1.
// Older rows have fewer columns, and what they lack is worked out from the rest. If there is no
// array or no such row, the condition stays unchanged.
void TWCondition::readRow(const ArrayPtr& array, int row)
{
    if (!array || array->cols() == 0 || row < 1 || row > array->rows())
        return;
    const int width = array->cols();
    // A column beyond the row's width reads as an empty string, and the text helper also turns a
    // value of another type into one, so narrow or oddly filled rows need no special handling
    // below.
    auto col = [&](int c) { return c <= width ? array->get(row, c) : Value(QString()); };
    auto text = [&](int c) { return col(c).isText() ? col(c).toString() : QString(); };

    m_cConnection = text(1);
    m_cDisplay = text(2);
    m_cFieldName = text(3);
    m_cFieldType = text(4);
    m_cFilterCondition = text(5);
    m_cOperator = text(6);
    m_cSQLCondition = text(7);
    m_nFieldLen = int(col(8).toInt());
    m_nFieldDec = int(col(9).toInt());
    // A row that does not say whether case matters is read as case-sensitive, so no upper() is
    // added to it.
    m_lCase = col(11).isLogical() ? col(11).toBool() : true;
    m_cDisplayConnection = text(12);
    m_cFieldDesc = text(14);
    m_cFieldExpr = text(15);
    m_cOperatorDesc = width >= 16 ? text(16) : QString();
    m_lAskAtRuntime = width >= 17 && col(17).toBool();

    // The class has to be settled before the SQL template, because a row without column 19 gets
    // its template from the class.
    if (width >= 18) {
        m_cOperatorClass = text(18).trimmed().toLower();
    } else {
        m_cOperatorClass = width >= 16 ? TWOperatorClassOfLegacyText(m_cOperatorDesc) : QString();
        if (m_cOperatorClass.isEmpty()) {
            // An operator text in another language, or no text at all: the
            // local template in use still names the operator when it is not
            // a rewritten blank test.
            for (const QString& cls : TWOperatorClasses()) {
                const xb::ObjectRef op = xb::createObject(cls, QStringLiteral("twquery"));
                if (op && xb::getProperty(op.get(), u"cOperatorTemplate").toString() == m_cOperator) {
                    m_cOperatorClass = cls;
                    break;
                }
            }
        }
    }
    if (width >= 19) {
        m_cSQLOperator = text(19);
    } else {
        // Without a known class the template stays empty, and CalcCondition then leaves the stored
        // SQL condition as it was read.
        m_cSQLOperator.clear();
        if (!m_cOperatorClass.isEmpty()) {
            const xb::ObjectRef op = xb::createObject(m_cOperatorClass, QStringLiteral("twquery"));
            if (op)
                m_cSQLOperator = xb::getProperty(op.get(), u"cSQLTemplate").toString();
        }
    }
    m_cValueType = width >= 20 ? text(20) : TWQueryText(QStringLiteral("STR_VALUE_TYPE_VALUE"));
    m_lRemove = width >= 21 && col(21).toBool();

    // Comes last because it depends on the field type and value type read above, and because it
    // may correct date literals inside the two condition texts.
    readValues(text(10), text(13));
}

// Rebuilds typed values from the stored literals, one per line, with the display texts beside
// them. It is the counterpart of storedValues and storedValueDisplays.
void TWCondition::readValues(const QString& literals, const QString& displays)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = literals.isEmpty() ? QStringList() : literals.split(lineBreak);
    QStringList shown = displays.isEmpty() ? QStringList() : displays.split(lineBreak);
    // Keeps at least one value, even for an operator that stores no literal.
    if (lines.isEmpty())
        lines << QString();
    const int n = int(lines.size());
    m_aValues = Array::make(n, 2);
    m_acValues = Array::make(n);

    const QChar ftype = m_cFieldType.isEmpty() ? QChar(u'C') : m_cFieldType.at(0).toUpper();
    const bool plain = m_cValueType.trimmed().compare(
                           TWQueryText(QStringLiteral("STR_VALUE_TYPE_VALUE")).trimmed(), Qt::CaseInsensitive)
                       == 0;

    // The date setting is changed inside a scope object, and the change has to be in place before
    // the first literal is parsed.
    xb::SettingsScope settings;
    xb::langSettings().strictDate = 0;

    for (int i = 1; i <= n; ++i) {
        const QString line = lines.at(i - 1).trimmed();
        const QString display = i <= shown.size() ? shown.at(i - 1).trimmed() : QString();
        m_acValues->set(i, Value(line));
        m_aValues->set(i, 2, Value(display));
        Value v;
        if (!plain) {
            // An expression or a field name is stored without delimiters, so nothing is taken off.
            v = Value(line);
        } else if (ftype == u'L') {
            v = Value(false);
        } else if (isTextFieldType(ftype)) {
            // Also with a display text: the literal as it stands would be
            // quoted a second time when the condition is calculated again.
            v = Value(line.size() >= 2 ? line.mid(1, line.size() - 2) : QString());
        } else if (isDateFieldType(ftype)) {
            const bool dateTime = ftype == u'T';
            // Stays as the value when the line is empty or cannot be read as a date.
            v = dateTime ? Value::emptyDateTime() : Value::emptyDate();
            if (!line.isEmpty()) {
                QString literal = line;
                // A year-month-day literal without the caret, such as {2024-03-05}, becomes
                // {^2024-03-05} before it is parsed, so its parts are read in that order.
                if (line.contains(u'-') && line.size() > 1 && line.at(1) != u'^')
                    literal = QStringLiteral("{^") + line.mid(1);
                // Only a literal in braces is read, and as a literal: a row
                // is outside input, never evaluated.
                Value parsed;
                if (literal.startsWith(u'{') && literal.endsWith(u'}')) {
                    try {
                        parsed = xb::lang::parseDateLiteral(QStringView(literal).mid(1, literal.size() - 2));
                    } catch (const xb::Error&) {
                        parsed = Value();
                    }
                }
                if (parsed.isDate() || parsed.isDateTime()) {
                    // Brings the parsed value to the field's type: midnight is added for a
                    // datetime field, and the time is dropped for a date field.
                    if (dateTime)
                        v = parsed.isDate() ? Value(parsed.toDate().isValid()
                                                        ? xb::makeDateTime(parsed.toDate(), 0, 0, 0)
                                                        : QDateTime())
                                            : parsed;
                    else
                        v = parsed.isDateTime() ? Value(parsed.toDateTime().date()) : parsed;
                    const bool isEmptyValue = v.isEmpty();
                    // The literal is written in one form, so {2024-3-5} becomes {^2024-03-05}. The
                    // condition texts that were read contain the old spelling and are changed with
                    // it, which keeps the row consistent even if nobody calculates it again. An
                    // empty date keeps its line as it is.
                    const QString canonical =
                        isEmptyValue ? line : QStringLiteral("{^") + DateToString(v) + u'}';
                    m_acValues->set(i, Value(canonical));
                    if (canonical != line) {
                        m_cFilterCondition.replace(line, canonical);
                        m_cSQLCondition.replace(line, canonical);
                    }
                }
            }
        } else if (isNumberFieldType(ftype)) {
            v = numberOfText(line); // a line that is no number is refused when calculated
        } else {
            v = Value(line);
        }
        m_aValues->set(i, 1, v);
    }
}

// Writes the columns in the order that readRow expects, so a change to one must be made in the
// other. Without an array or with a row out of range nothing is written.
void TWCondition::writeRow(const ArrayPtr& array, int row) const
{
    if (!array || array->cols() == 0 || row < 1 || row > array->rows())
        return;
    const int width = array->cols();
    // Columns past the array's width are skipped, so an array of the older, narrower layout can
    // still be filled.
    auto put = [&](int c, const Value& v) {
        if (c <= width)
            array->set(row, c, v);
    };
    put(1, Value(m_cConnection));
    put(2, Value(m_cDisplay));
    put(3, Value(m_cFieldName));
    put(4, Value(m_cFieldType));
    put(5, Value(m_cFilterCondition));
    // The template goes out as it is now, which may be a blank test that CalcCondition put in;
    // column 18 still names the operator it came from.
    put(6, Value(m_cOperator));
    put(7, Value(m_cSQLCondition));
    put(8, Value(double(m_nFieldLen)));
    put(9, Value(double(m_nFieldDec)));
    put(10, Value(storedValues()));
    put(11, Value(m_lCase));
    put(12, Value(m_cDisplayConnection));
    put(13, Value(storedValueDisplays()));
    put(14, Value(m_cFieldDesc));
    put(15, Value(m_cFieldExpr));
    put(16, Value(m_cOperatorDesc));
    put(17, Value(m_lAskAtRuntime));
    put(18, Value(m_cOperatorClass));
    put(19, Value(m_cSQLOperator));
    put(20, Value(m_cValueType));
    put(21, Value(m_lRemove));
}
