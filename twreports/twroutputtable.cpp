/*
 * Copies the report's rows into a dBASE III table or an XML document. Both writers turn the field
 * list into cursor positions, keep a parallel list of field definitions, then scan the cursor and
 * convert each value by the type of its cursor column. The table is built in a work file, read
 * back and only then put in place of the old one, while the XML text goes through an encoder into
 * an output stream as the rows are read. A failure on either path ends in fileFailed, whose result
 * is returned.
 */
#include "twreports/twroutputtable.h"

#include "platform/lang/format.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QDateTime>
#include <QFileInfo>

using xb::FieldDef;
using xb::Value;

XB_REGISTER_CLASS(TWROutputTable, "twreports");
XB_REGISTER_CLASS(TWROutputXML, "twreports");

namespace {

// The cursor columns named in the list, in its order (names the cursor
// lacks are passed over).
QList<int> listedFields(const xb::WorkArea& a, const QStringList& names)
{
    // The result holds positions in the cursor, not in the list, so callers index the cursor with
    // its entries and their own output columns with the loop counter. A cursor not in use gives an
    // empty list.
    QList<int> out;
    if (!a.isUsed())
        return out;
    for (const QString& n : names)
        if (const int i = a.table()->fieldIndex(n.trimmed()); i >= 0)
            out.append(i);
    return out;
}

// The pattern has the same 19 characters as the text it makes, such as "2024-03-05 14:07:09", so
// tableField can take its size as the column width. Changing it changes the table's structure too.
const QString kDateTimeText = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace

// --- table ---------------------------------------------------------------------------------

FieldDef TWROutputTable::tableField(const FieldDef& f)
{
    // Starts as a plain copy; the cases then change the letter alone or replace the whole
    // definition. A replacement also discards the binary flag copied here, so the G and W case
    // sets it again.
    FieldDef out(f.name, f.type, f.width, f.decimals);
    out.binary = f.binary;
    switch (f.type) {
    case 'C': case 'N': case 'D': case 'L': case 'M': break;
    case 'F': out.type = 'N'; break;
    case 'V': out.type = 'C'; break;
    case 'Q': out.type = 'C'; out.binary = true; break;
    // Eleven characters hold the longest 32-bit integer, -2147483648, with its sign.
    case 'I': out = FieldDef(f.name, 'N', 11, 0); break;
    // The decimals are held to 18 so that a width of 20 still leaves room for one digit and the
    // decimal point.
    case 'B': out = FieldDef(f.name, 'N', 20, qBound(0, f.decimals, 18)); break;
    case 'Y': out = FieldDef(f.name, 'N', 20, 4); break;
    case 'T': out = FieldDef(f.name, 'C', int(kDateTimeText.size())); break;
    // A dBASE memo column stores a ten-character block number in the record; the content itself
    // goes to the memo file.
    case 'G': case 'W': out = FieldDef(f.name, 'M', 10); out.binary = true; break;
    default: out = FieldDef(f.name, 'C', qMax(1, f.width)); break;
    }
    return out;
}

bool TWROutputTable::PerformOutput()
{
    // With no listed column the table gets the single column EMPTY while the column list stays
    // empty, so each row is still appended, as a blank record, and the row count is kept.
    xb::WorkArea& a = source();
    const QList<int> columns = listedFields(a, fieldNames());
    QList<FieldDef> defs;
    for (int i : columns)
        defs.append(tableField(a.table()->fields().at(i)));
    if (defs.isEmpty())
        defs.append(FieldDef(QStringLiteral("EMPTY"), 'C', 1)); // a table needs one column
    // Declared outside the try block so that the handler can still close a table left half
    // written.
    xb::TablePtr target;
    int n = 0;
    // The table and its memo are written beside the old ones and take their
    // place only when complete.
    xb::FileReplacement file(m_cOutputFileName);
    if (!file.isValid())
        return fileFailed(file.errorString(), file.accessDenied());
    try {
        target = xb::Table::create(file.workPath(), defs, xb::TableFormat::DBase3, 1252);
        // Read now because the table object is released before the memo file has to be named.
        const QString memo = target->memoPath();
        a.scan([&] {
            const int recno = target->appendBlank();
            ++n;
            // Each value is paired with k, its place in the new table, while the cursor is read at
            // columns[k]. With columns 4 and 1, cursor field 4 goes to new field 0 and cursor
            // field 1 to new field 1.
            QList<std::pair<int, Value>> values;
            for (int k = 0; k < columns.size(); ++k) {
                Value v = a.value(columns[k]);
                if (v.isNull())
                    continue; // stays blank
                const char type = a.table()->fields().at(columns[k]).type;
                // The test uses the cursor's type, since the new column's letter no longer tells a
                // date-time from text. The conversions must agree with tableField: an invalid
                // date-time becomes empty text, the numeric types become doubles, and binary
                // content becomes one Latin-1 character per byte, which keeps every byte value.
                if (type == 'T')
                    v = Value(v.toDateTime().isValid() ? v.toDateTime().toString(kDateTimeText) : QString());
                else if (type == 'I' || type == 'B' || type == 'Y' || type == 'F')
                    v = Value(v.toDouble());
                else if (type == 'Q' || type == 'G' || type == 'W')
                    v = Value(QString::fromLatin1(v.toBytes()));
                values.append({k, v});
            }
            // A row of nulls has nothing to set and stays the blank record just appended.
            if (!values.isEmpty())
                target->setValues(recno, values);
            return true;
        });
        // The table is closed before it is opened again for the check, and the pointer is cleared
        // so that the handler below does not try to close it a second time.
        target->close();
        target.reset();
        // The table engine's own writes do not all report a full disk: the
        // file must read back with every row.
        const int written = n;
        const xb::TablePtr check = xb::Table::open(file.workPath(), xb::OpenMode::ReadOnly);
        const bool complete = check->recordCount() == written;
        // Closed before the commit, so that no handle of this check is on the work file when it
        // takes its final place.
        check->close();
        // Returning before the commit leaves the work file out of the target's place.
        if (!complete)
            return fileFailed(QStringLiteral("The table file is incomplete."), false);
        if (!memo.isEmpty()) {
            // The memo must carry the table's final base name, not that of the work file: for a
            // target sales.2024.dbf and a memo ending in dbt it becomes sales.2024.dbt in the same
            // folder. It is added before the commit so that both files are replaced together.
            const QFileInfo target(file.target());
            file.addCompanion(memo, target.path() + u'/' + target.completeBaseName() + u'.' + QFileInfo(memo).suffix());
        }
        if (!file.commit())
            return fileFailed(file.errorString(), file.accessDenied());
    } catch (const xb::Error& e) {
        // The pointer is null when the creation itself failed or the table was already closed. An
        // error from this close is dropped so that the first one, which explains the failure, is
        // the one passed on.
        if (target && target->isOpen()) {
            try {
                target->close();
            } catch (const xb::Error&) {
            }
        }
        return fileFailed(e.message(), false);
    }
    return true;
}

// --- XML -----------------------------------------------------------------------------------

namespace {

QString schemaType(const FieldDef& f)
{
    // The template leaves the quote of the base attribute open, so each body starts with the type
    // name and must close that quote itself. A C column 30 wide gives a string with a maximum
    // length of 30; an N column of width 10 with 2 decimals gives 10 total and 2 fraction digits.
    const auto restricted = [](const QString& body) {
        return QStringLiteral("<xsd:simpleType><xsd:restriction base=\"%1</xsd:restriction></xsd:simpleType>").arg(body);
    };
    switch (f.type) {
    case 'C': case 'V':
        return restricted(QStringLiteral("xsd:string\"><xsd:maxLength value=\"%1\"/>").arg(f.width));
    case 'N': case 'F':
        return restricted(QStringLiteral("xsd:decimal\"><xsd:totalDigits value=\"%1\"/><xsd:fractionDigits value=\"%2\"/>")
                              .arg(f.width)
                              .arg(f.decimals));
    case 'Y':
        return restricted(QStringLiteral("xsd:decimal\"><xsd:totalDigits value=\"19\"/><xsd:fractionDigits value=\"4\"/>"));
    case 'I': return QStringLiteral("<xsd:simpleType><xsd:restriction base=\"xsd:int\"/></xsd:simpleType>");
    case 'B': return QStringLiteral("<xsd:simpleType><xsd:restriction base=\"xsd:double\"/></xsd:simpleType>");
    case 'L': return QStringLiteral("<xsd:simpleType><xsd:restriction base=\"xsd:boolean\"/></xsd:simpleType>");
    case 'D': return QStringLiteral("<xsd:simpleType><xsd:restriction base=\"xsd:date\"/></xsd:simpleType>");
    case 'T': return QStringLiteral("<xsd:simpleType><xsd:restriction base=\"xsd:dateTime\"/></xsd:simpleType>");
    case 'Q': case 'G': case 'W':
        return QStringLiteral("<xsd:simpleType><xsd:restriction base=\"xsd:base64Binary\"/></xsd:simpleType>");
    // Memos come here as well: a string without a length limit.
    default: return QStringLiteral("<xsd:simpleType><xsd:restriction base=\"xsd:string\"/></xsd:simpleType>");
    }
}

// The value as element text; false for a value written as no element
// (null, an empty date).
bool elementText(const Value& v, const FieldDef& f, QString* out)
{
    // A false result leaves the output text untouched, so the caller must skip the element and not
    // use what the text held before. The schema allows the gap because it declares each column
    // with minOccurs 0.
    if (v.isNull())
        return false;
    switch (f.type) {
    case 'C': case 'V': {
        // Only trailing blanks, the padding of a fixed-width column, are cut; leading ones are
        // data. A value of blanks alone becomes an empty element, unlike a null, which has none.
        QString s = v.toString();
        qsizetype e = s.size();
        while (e > 0 && s[e - 1] == u' ')
            --e;
        s.truncate(e);
        *out = s;
        return true;
    }
    case 'M': *out = v.toString(); return true;
    case 'N': case 'F': *out = xb::formatNumber(v.toDouble(), f.decimals); return true;
    case 'Y': *out = xb::formatNumber(v.toDouble(), 4); return true;
    case 'I': *out = QString::number(v.toInt()); return true;
    // Seventeen significant digits are enough to read back the same double.
    case 'B': *out = QString::number(v.toDouble(), 'g', 17); return true;
    case 'L': *out = v.toBool() ? QStringLiteral("true") : QStringLiteral("false"); return true;
    case 'D':
        if (!v.toDate().isValid())
            return false;
        *out = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        return true;
    case 'T':
        if (!v.toDateTime().isValid())
            return false;
        *out = v.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        return true;
    case 'Q': case 'G': case 'W': *out = QString::fromLatin1(v.toBytes().toBase64()); return true;
    default: *out = v.toString(); return true;
    }
}

// Element text: the markup characters escaped, CR kept as a reference (a
// parser would make CR LF a LF), characters the encoding cannot hold as
// references, and the control characters XML cannot carry at all as "?".
void appendEscaped(QString& out, QStringView text, bool utf8, qint64* replaced)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The continue in each case goes on with the next character, so only characters without a
        // fixed replacement reach the tests below.
        switch (u) {
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        case u'\'': out += QLatin1String("&apos;"); continue;
        case u'\r': out += QLatin1String("&#13;"); continue;
        default: break;
        }
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF) {
            out += u'?';
            ++*replaced;
        } else if (!utf8 && u >= 0x80 && xb::cp1252Code(c) < 0 && !c.isSurrogate()) {
            // Greek alpha, U+03B1, becomes the decimal reference 945 in a windows-1252 file.
            // Surrogates are left to the encoder, as half of a pair is not a valid reference.
            out += QStringLiteral("&#%1;").arg(int(u));
        } else {
            out += c;
        }
    }
}

} // namespace

bool TWROutputXML::PerformOutput()
{
    xb::WorkArea& a = source();
    const QList<int> columns = listedFields(a, fieldNames());
    QList<FieldDef> defs;
    QStringList tags;
    for (int i : columns) {
        defs.append(a.table()->fields().at(i));
        tags.append(defs.last().name.toLower());
    }
    qint64 replaced = 0;
    QString xml;
    // The declared encoding and the encoder created below both depend on m_lUTF8; if they
    // disagreed, a parser would misread the characters above ASCII.
    xml += m_lUTF8 ? QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n")
                   : QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>\r\n");
    xml += QStringLiteral("<QueryData>\r\n"
                          "\t<xsd:schema id=\"QueryData\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n"
                          "\t\t<xsd:element name=\"QueryData\">\r\n"
                          "\t\t\t<xsd:complexType>\r\n"
                          "\t\t\t\t<xsd:choice maxOccurs=\"unbounded\">\r\n"
                          "\t\t\t\t\t<xsd:element name=\"resultset\" minOccurs=\"0\" maxOccurs=\"unbounded\">\r\n"
                          "\t\t\t\t\t\t<xsd:complexType>\r\n"
                          "\t\t\t\t\t\t\t<xsd:sequence>\r\n");
    for (int k = 0; k < defs.size(); ++k)
        xml += QStringLiteral("\t\t\t\t\t\t\t\t<xsd:element name=\"%1\" minOccurs=\"0\">%2</xsd:element>\r\n")
                   .arg(tags[k], schemaType(defs[k]));
    xml += QStringLiteral("\t\t\t\t\t\t\t</xsd:sequence>\r\n"
                          "\t\t\t\t\t\t</xsd:complexType>\r\n"
                          "\t\t\t\t\t</xsd:element>\r\n"
                          "\t\t\t\t</xsd:choice>\r\n"
                          "\t\t\t</xsd:complexType>\r\n"
                          "\t\t</xsd:element>\r\n"
                          "\t</xsd:schema>\r\n");
    TWROutputEncoder encoder(m_lUTF8);
    TWROutputStream out;
    if (!out.open(m_cOutputFileName))
        return fileFailed(out);
    encoder.append(out.buffer(), xml);
    QString row, text;
    a.scan([&] {
        row = QStringLiteral("\t<resultset>\r\n");
        for (int k = 0; k < defs.size(); ++k) {
            if (!elementText(a.value(columns[k]), defs[k], &text))
                continue;
            row += QStringLiteral("\t\t<") + tags[k] + u'>';
            appendEscaped(row, text, m_lUTF8, &replaced);
            row += QStringLiteral("</") + tags[k] + QStringLiteral(">\r\n");
        }
        row += QStringLiteral("\t</resultset>\r\n");
        // Each row is encoded into the stream's buffer, which is flushed as it fills, so the whole
        // document is never held in memory. A failed stream ends the scan early, and close then
        // reports it.
        encoder.append(out.buffer(), row);
        out.flushIfFull();
        return !out.failed();
    });
    encoder.append(out.buffer(), u"</QueryData>\r\n");
    if (!out.close())
        return fileFailed(out);
    // Two separate counts are added: control characters turned into "?" while escaping, and
    // characters the encoder had to replace.
    noteReplaced(replaced + encoder.replaced());
    return true;
}
