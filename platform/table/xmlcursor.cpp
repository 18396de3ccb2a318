/*
 * Reads an XML document into a cursor in two stages: the stream is first collected as plain text
 * in Parsed, then the column types are settled and each text is converted to a typed value. Schema
 * columns are entered by position as they are declared, and a name first met in a row adds its
 * column on the spot, so rows are sparse maps keyed by position. Conversion waits for the end of
 * the document because an undeclared column's width depends on its longest value. Parse errors,
 * unfit values and table errors come back as a null result with the reason in error.
 */
#include "platform/table/xmlcursor.h"

#include "platform/runtime/error.h"

#include <QDateTime>
#include <QHash>
#include <QXmlStreamReader>

namespace xb {

namespace {

struct Column {
    QString name;      // as in the document
    char type = 'C';
    int width = 0;     // C: declared or longest; N: width
    int decimals = 0;
    bool declared = false; // from the schema
};

struct Parsed {
    QString tableName; // the row element's name
    QList<Column> columns;
    // Grows together with columns: each value is a position in that list, so the list may be
    // appended to but not reordered.
    QHash<QString, int> index; // column name (lower case) -> position
    // Sparse: a column the row did not carry has no key, which is how a missing value differs from
    // an empty one.
    QList<QHash<int, QString>> rows;
    // Parallel to rows, one entry per row; holds just the columns marked nil.
    QList<QHash<int, bool>> nulls;
};

// "xsd:string" gives "string". Without a colon indexOf gives -1, so the copy starts at 0 and takes
// the whole name.
QString localName(QStringView qualified) { return qualified.mid(qualified.indexOf(u':') + 1).toString(); }

// Types are compared without prefix and in lower case. A limit of 0 means that the schema did not
// give it, and an unknown type falls back to memo, which takes any text.
Column columnFromXsd(const QString& name, const QString& xsdType, int maxLength, int totalDigits, int fractionDigits)
{
    Column c;
    c.name = name;
    c.declared = true;
    const QString t = localName(xsdType).toLower();
    if (t == u"string" || t == u"normalizedstring" || t == u"token" || t.isEmpty()) {
        if (maxLength > 0 && maxLength <= 254) {
            c.type = 'C';
            c.width = maxLength;
        } else {
            c.type = 'M';
        }
    } else if (t == u"int" || t == u"short" || t == u"byte" || t == u"unsignedshort" || t == u"unsignedbyte") {
        c.type = 'I';
    } else if (t == u"integer" || t == u"long" || t == u"unsignedint" || t == u"unsignedlong"
               || t == u"nonnegativeinteger" || t == u"positiveinteger") {
        c.type = 'N';
        c.width = 20;
    } else if (t == u"decimal") {
        const int dec = qBound(0, fractionDigits, 18);
        c.type = 'N';
        c.decimals = dec;
        // totalDigits counts digits alone, so the width adds one place for the sign and one for
        // the decimal point: 10 digits with 2 decimals give 12. Without totalDigits the full 20 is
        // used.
        c.width = totalDigits > 0 ? qMin(20, totalDigits + 1 + (dec > 0 ? 1 : 0)) : 20;
        // Keeps room for a leading place and the point before the decimals: totalDigits 1 with 3
        // decimals gives 3 above and is raised to 5.
        if (c.width < dec + 2)
            c.width = qMin(20, dec + 2);
    } else if (t == u"double" || t == u"float") {
        c.type = 'B';
    } else if (t == u"boolean") {
        c.type = 'L';
    } else if (t == u"date") {
        c.type = 'D';
    } else if (t == u"datetime") {
        c.type = 'T';
    } else if (t == u"base64binary" || t == u"hexbinary") {
        c.type = 'W';
    } else {
        c.type = 'M';
    }
    return c;
}

// The inline schema: the first element declaration with a sequence of
// simple elements is the table.
void readSchema(QXmlStreamReader& r, Parsed& p)
{
    struct Pending {
        QString name, type;
        int maxLength = 0, totalDigits = 0, fractionDigits = 0;
    };
    QList<QString> elementStack; // names of open xsd:element declarations
    QList<int> sequenceDepth;
    bool inSequence = false;
    QString tableCandidate;
    Pending current;
    bool haveCurrent = false;
    // The caller has already consumed the schema's start tag, so one element is open. The loop
    // ends once its end tag has been consumed too.
    int depth = 1;
    while (!r.atEnd() && depth > 0) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            const QString n = r.name().toString();
            if (n == u"element") {
                const QString name = r.attributes().value(QLatin1String("name")).toString();
                // Once tableName is set no further columns are taken, so the elements of a second
                // table in the schema do not mix with the first.
                if (inSequence && p.tableName.isEmpty() && !tableCandidate.isEmpty()) {
                    current = Pending{name, r.attributes().value(QLatin1String("type")).toString()};
                    haveCurrent = true;
                } else if (!inSequence) {
                    // Overwritten by each element opened outside a sequence, so the last one
                    // before the sequence gives the table its name.
                    tableCandidate = name;
                }
                elementStack.append(name);
            } else if (n == u"sequence" || n == u"all") {
                inSequence = true;
            } else if (haveCurrent && n == u"restriction") {
                // An element with an inline simple type has no type attribute; the base of its
                // restriction stands in for it, and the limits inside follow.
                current.type = r.attributes().value(QLatin1String("base")).toString();
            } else if (haveCurrent && n == u"maxLength") {
                current.maxLength = r.attributes().value(QLatin1String("value")).toInt();
            } else if (haveCurrent && n == u"totalDigits") {
                current.totalDigits = r.attributes().value(QLatin1String("value")).toInt();
            } else if (haveCurrent && n == u"fractionDigits") {
                current.fractionDigits = r.attributes().value(QLatin1String("value")).toInt();
            }
        } else if (r.isEndElement()) {
            --depth;
            const QString n = r.name().toString();
            if (n == u"element" && !elementStack.isEmpty()) {
                elementStack.removeLast();
                // The column is built at the end tag, when the nested limits have been read. The
                // stack must still hold the enclosing table element.
                if (haveCurrent && elementStack.size() >= 1) {
                    const Column c = columnFromXsd(current.name, current.type, current.maxLength, current.totalDigits,
                                                   current.fractionDigits);
                    p.index.insert(c.name.toLower(), int(p.columns.size()));
                    p.columns.append(c);
                    haveCurrent = false;
                }
            } else if (n == u"sequence" || n == u"all") {
                inSequence = false;
                // The name is settled only by a sequence that yielded columns; an empty one leaves
                // the search open.
                if (!p.columns.isEmpty() && p.tableName.isEmpty())
                    p.tableName = tableCandidate;
            }
        }
    }
}

// Finds a column regardless of case, or appends an undeclared one. The new column has width 0
// until xmlToCursor measures its values.
int columnOf(Parsed& p, const QString& name)
{
    const auto it = p.index.constFind(name.toLower());
    if (it != p.index.constEnd())
        return *it;
    Column c;
    c.name = name;
    p.index.insert(name.toLower(), int(p.columns.size()));
    p.columns.append(c);
    return int(p.columns.size()) - 1;
}

// Starts on the row's start tag and returns with its end tag consumed. A child element of the same
// name as an attribute replaces the attribute's value.
void readRow(QXmlStreamReader& r, Parsed& p)
{
    QHash<int, QString> row;
    QHash<int, bool> nulls;
    for (const QXmlStreamAttribute& a : r.attributes()) {
        if (a.prefix() == u"xmlns" || a.qualifiedName() == u"xmlns")
            continue;
        row.insert(columnOf(p, a.name().toString()), a.value().toString());
    }
    while (!r.atEnd()) {
        r.readNext();
        // readElementText below consumes each child's end tag, so an end tag seen here is the
        // row's own.
        if (r.isEndElement())
            break;
        if (!r.isStartElement())
            continue;
        const int col = columnOf(p, r.name().toString());
        // Must be read before readElementText, which moves the reader on and loses the attributes.
        const bool nil = r.attributes().value(QLatin1String("http://www.w3.org/2001/XMLSchema-instance"),
                                               QLatin1String("nil"))
                         == u"true";
        // Markup nested in a value is flattened to its text; the default mode would raise an error
        // instead.
        const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
        row.insert(col, text);
        if (nil)
            nulls.insert(col, true);
    }
    p.rows.append(row);
    p.nulls.append(nulls);
}

// Converts one text for its column's type and clears ok when it does not fit. Character and memo
// values keep their outer spaces; the other types use the trimmed text.
Value valueOf(const Column& c, const QString& text, bool* ok)
{
    *ok = true;
    const QString t = text.trimmed();
    switch (c.type) {
    case 'I':
        return Value(t.toInt(ok));
    case 'N':
    case 'B': {
        const double d = t.isEmpty() ? 0 : t.toDouble(ok);
        return Value(d, c.type == 'B' ? Type::Double : Type::Numeric);
    }
    case 'L':
        return Value(t == u"true" || t == u"1");
    case 'D': {
        if (t.isEmpty())
            return Value::emptyDate();
        // The first ten characters are the date, so a zone or time after it is ignored:
        // "2024-05-01Z" reads as 2024-05-01.
        const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
        *ok = d.isValid();
        return Value(d);
    }
    case 'T': {
        if (t.isEmpty())
            return Value::emptyDateTime();
        // Cuts off fractions and zone without shifting the clock: "2024-05-01T10:20:30.5+02:00"
        // becomes 10:20:30.
        QDateTime dt = QDateTime::fromString(t.left(19), Qt::ISODate);
        *ok = dt.isValid();
        return Value(dt);
    }
    case 'W':
        return Value::blob(QByteArray::fromBase64(t.toLatin1()));
    case 'M':
        return Value(text, Type::Memo);
    default:
        return Value(text);
    }
}

} // namespace

QString cursorFieldName(const QString& column, int position, QStringList& used, const QString& prefix)
{
    QString n = column.left(10).toUpper();
    for (QChar& ch : n)
        if (!(ch.isLetterOrNumber() || ch == u'_'))
            ch = u'_';
    // A name such as "2nd qty" has become "2ND_QTY", which begins with a digit; at position 3 with
    // prefix "COL_" it turns into "COL_3".
    if (n.isEmpty() || !(n[0].isLetter() || n[0] == u'_'))
        n = prefix + QString::number(position);
    // Suffixes replace the end of the base, so the name stays within ten characters: a second
    // "CUSTOMERNA" becomes "CUSTOMER_A", a third "CUSTOMER_B".
    const QString base = n;
    for (char suffix = 'A'; used.contains(n) && suffix <= 'Z'; ++suffix)
        n = base.left(8) + u'_' + QLatin1Char(suffix);
    used.append(n);
    return n;
}

QString xmlEscape(const QString& text)
{
    // Built in one pass over the source, so the "&" of an entity just written is not escaped
    // again.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

TablePtr xmlToCursor(const QString& xml, const QString& cursorName, QString* error)
{
    QXmlStreamReader r(xml);
    Parsed p;
    // Open elements. readSchema, readRow and skipCurrentElement consume the end tag themselves, so
    // depth is lowered by hand after them.
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 1)
                continue; // the document element
            if (r.name() == u"schema") {
                readSchema(r, p);
                --depth;
                continue;
            }
            if (depth == 2) {
                const QString name = r.name().toString();
                // Without a schema the first element under the document element names the table;
                // elements of other names are then skipped.
                if (p.tableName.isEmpty())
                    p.tableName = name;
                if (name.compare(p.tableName, Qt::CaseInsensitive) == 0)
                    readRow(r, p);
                else
                    r.skipCurrentElement();
                --depth;
            }
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    // atEnd is also true after a parse error, so the loops here and in the readers stop on one and
    // it is sorted out here.
    if (r.hasError()) {
        *error = QStringLiteral("The XML is not well-formed (line %1): %2").arg(r.lineNumber()).arg(r.errorString());
        return nullptr;
    }
    if (p.columns.isEmpty()) {
        *error = QStringLiteral("The XML holds no rows and no schema.");
        return nullptr;
    }
    // Undeclared columns are text as wide as their longest value.
    for (int i = 0; i < p.columns.size(); ++i) {
        Column& c = p.columns[i];
        if (c.declared)
            continue;
        // Starting at 1 gives a column of empty values a usable width.
        int longest = 1;
        for (const auto& row : p.rows)
            longest = qMax(longest, int(row.value(i).size()));
        c.type = longest > 254 ? 'M' : 'C';
        c.width = qMin(254, longest);
    }
    QList<FieldDef> defs;
    QStringList used;
    for (int i = 0; i < p.columns.size(); ++i) {
        const Column& c = p.columns[i];
        const QString n = cursorFieldName(c.name, i + 1, used, QStringLiteral("COL_"));
        defs.append(FieldDef(n, c.type, c.type == 'C' || c.type == 'N' ? qMax(1, c.width) : 0, c.decimals, true));
    }
    TablePtr t;
    try {
        t = Table::createCursor(cursorName.toUpper(), defs);
        for (int r2 = 0; r2 < p.rows.size(); ++r2) {
            QList<Value> values;
            for (int i = 0; i < p.columns.size(); ++i) {
                // Tested before conversion, so the usually empty text of a nil element never
                // reaches valueOf.
                if (!p.rows[r2].contains(i) || p.nulls[r2].value(i)) {
                    values.append(Value::null(static_cast<Type>(p.columns[i].type)));
                    continue;
                }
                bool ok = true;
                const Value v = valueOf(p.columns[i], p.rows[r2].value(i), &ok);
                if (!ok) {
                    *error = QStringLiteral("Row %1: the value \"%2\" of %3 is not of its column's type.")
                                 .arg(r2 + 1)
                                 .arg(p.rows[r2].value(i).left(40), p.columns[i].name);
                    // One unfit value rejects the whole document; no partly filled cursor is
                    // returned.
                    return nullptr;
                }
                values.append(v);
            }
            t->append(values);
        }
    } catch (const Error& e) {
        *error = e.message();
        return nullptr;
    }
    return t;
}

} // namespace xb
