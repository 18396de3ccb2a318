/*
 * Turns the summary cursor into a cross-tab cursor that also holds subtotals, row totals, column
 * totals and a grand total, then indexes it for the report. BeforeCreateCursor and
 * AfterCreateCursor bracket the making of the summary. CreateTempFRX later runs collectFields,
 * buildColumnList and buildCursor in that order, because the later steps use the widths,
 * expressions and texts the earlier ones leave in members. The new cursor takes over the summary's
 * alias and work area, and its _SORT field tells a later run that it is already built.
 */
#include "twreports/twrxtab.h"

#include "twreports/twrfields.h"

#include "twquery/twcondition.h"

#include "twcommon/twlogger.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/format.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/runtime/object.h"
#include "platform/sql/localsql.h"
#include "platform/table/index.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

XB_REGISTER_CLASS(TWReportXTab, "TWRXTab");

using xb::Value;
using twrxtab::iprop;
using twrxtab::prop;

namespace {

bool numericLetter(const QString& t)
{
    // The length test matters: contains() is true for an empty string, so without it a blank type
    // would count as numeric.
    return t.size() == 1 && QStringLiteral("NFIBY").contains(t);
}

// Reads one letter whose meaning depends on the field's role: for a column field it is the date
// grouping (Y, Q, M), for a row field anything but N asks for subtotals, and for a data field it
// picks the aggregate. Blank counts as N.
QString totalType(QObject* f)
{
    const QString t = prop(f, u"cTotalType").trimmed().toUpper();
    return t.isEmpty() ? QStringLiteral("N") : t;
}

// A "$" in a picture makes room for the symbol: its first "9" is doubled.
QString widenForDollar(QString picture)
{
    if (picture.contains(u'$')) {
        // "$999.99" becomes "$9999.99". A picture with no "9" is left alone.
        const int nine = int(picture.indexOf(u'9'));
        if (nine >= 0)
            picture.insert(nine, u'9');
    }
    return picture;
}

// The aggregate of a data field at every total level ("C" sums the counts).
QString aggregate(QObject* f)
{
    const QString name = prop(f, u"cCursorFieldName").trimmed().toUpper();
    const QString t = totalType(f);
    const QString fn = t == u"A" ? QStringLiteral("AVG") : t == u"L" ? QStringLiteral("MIN")
                       : t == u"H" ? QStringLiteral("MAX") : QStringLiteral("SUM");
    // The result keeps the source field's name, because appendFrom in buildCursor matches fields
    // by name and the grand total aggregates the same names again.
    return QStringLiteral("%1(%2) AS %2").arg(fn, name);
}

// Runs a select of the local engine into a cursor under a new alias.
QString selectInto(const QString& statement)
{
    const QString alias = xb::uniqueAlias();
    xb::sql::executeSelect(statement + QStringLiteral(" INTO CURSOR ") + alias);
    return alias;
}

} // namespace

TWReportXTab::TWReportXTab(QObject* parent) : TWReportQuick(parent)
{
    m_cReportOptionPageClass = QStringLiteral("TWRXTabReportOptionsPage");
    m_cReportOptionPageLibrary = QStringLiteral("TWRXTab");
    m_lSummaryBand = false;
    m_aColumnHeadings = xb::Array::make(1, 2);
    m_aColumns = xb::Array::make(1, 12);
}

// True for the roles that belong in the totals column: row totals (R), the subtotals of that
// column (U) and the grand total (G). The same letters are spelled out in mainKeyExpression, so
// change both together.
bool TWReportXTab::isTotalsRole(const QString& role)
{
    return role == u"R" || role == u"U" || role == u"G";
}

// Builds in memory the value that mainKeyExpression gives for a record. The row and column texts
// must come padded to their stored widths: sort "1", row "North   " and column "2024  " give
// "1North    2024  ", with the flag's blank between the two texts.
QString TWReportXTab::cellKey(const QString& sort, const QString& rowKey, bool totalsColumn, const QString& column)
{
    return sort + rowKey + (totalsColumn ? u'T' : u' ') + column;
}

// For rows REGION and CITY and column YEAR the key is _SORT, REGION, CITY, the flag, then YEAR.
// The flag is a blank for ordinary cells and "T" for totals; a blank sorts first, so the total of
// a row comes after its cells whatever the column texts are.
QString TWReportXTab::mainKeyExpression() const
{
    QStringList parts{QStringLiteral("_SORT")};
    for (const RoleField& r : m_rowFields)
        parts << r.name;
    parts << QStringLiteral("IIF(_ROLE $ \"RUG\", \"T\", \" \")") << m_columnField.name;
    return parts.join(u'+');
}

// Only the first column field is looked at. A format that already contains YS is left as it is,
// and a field grouped by year, quarter or month needs no change. The field pointer is kept for
// AfterCreateCursor, so the field must outlive the making of the cursor.
bool TWReportXTab::BeforeCreateCursor(const Value& toReportEngine)
{
    m_lSummary = true;
    // A date-time column keyed by its day: the summary groups by the date
    // part, so one cell holds every record of that day.
    m_formatChangedField = nullptr;
    for (QObject* f : columnsInOrder(m_oFieldsCollection)) {
        if (iprop(f, u"nGroup") != 3)
            continue;
        const QString format = prop(f, u"cFormat");
        if (prop(f, u"cFieldType").trimmed().toUpper() == u"T" && totalType(f) == u"N"
            && !format.toUpper().contains(u"YS")) {
            m_savedColumnFormat = format;
            m_formatChangedField = f;
            xb::setProperty(f, u"cFormat", Value(format + QStringLiteral("YS")));
        }
        break;
    }
    return TWReportQuick::BeforeCreateCursor(toReportEngine);
}

// Must follow each BeforeCreateCursor, as the altered format would otherwise stay in the field.
// The format goes back before the base method runs, and lChanged is cleared so that the temporary
// swap doesn't count as a change.
void TWReportXTab::AfterCreateCursor(const Value& toReportEngine, bool tlCursorCreated)
{
    if (m_formatChangedField) {
        xb::setProperty(m_formatChangedField, u"cFormat", Value(m_savedColumnFormat));
        xb::setProperty(m_formatChangedField, u"lChanged", Value(false));
        m_formatChangedField = nullptr;
    }
    TWReportQuick::AfterCreateCursor(toReportEngine, tlCursorCreated);
}

// Builds a select item that turns a value into text of fixed width, still named after the field.
// Numbers are padded on the left so that 9 sorts before 10 as text, and dates become yyyymmdd for
// the same reason. QTY of type N, length 6 and no picture gives PADL(ALLTRIM(TRANSFORM(QTY)), 6)
// AS QTY.
QString TWReportXTab::GetSelectField(const QString& tcField, const QString& tcType, int tnLen, const QString& tcPicture,
                                     bool tlColumn)
{
    Q_UNUSED(tlColumn);
    const QString type = tcType.trimmed().toUpper().left(1);
    const QString pic = tcPicture.isEmpty() ? QString() : QStringLiteral(", ") + TWTextLiteral(tcPicture);
    QString e;
    if (numericLetter(type))
        e = QStringLiteral("PADL(ALLTRIM(TRANSFORM(%1%2)), %3)").arg(tcField, pic).arg(tnLen);
    else if (type == u"D" || type == u"T")
        e = QStringLiteral("PADR(DTOS(%1), %2)").arg(tcField).arg(tnLen);
    else if (type == u"C" && tcPicture.isEmpty())
        e = QStringLiteral("PADR(%1, %2)").arg(tcField).arg(tnLen);
    else
        e = QStringLiteral("PADR(TRANSFORM(%1%2), %3)").arg(tcField, pic).arg(tnLen);
    return e + QStringLiteral(" AS ") + tcField;
}

// Sorts the report's fields by nGroup: 2 is a row field, 3 the column field and 0 a data field. It
// also fixes the text width and select expression of each row and column field. The label words
// must be set before the call, because they take part in the widths.
void TWReportXTab::collectFields(xb::WorkArea& summary)
{
    m_rowFields.clear();
    m_dataFields.clear();
    m_columnField = RoleField();
    m_cRowFields.clear();
    m_nDataFields = 0;
    xb::Table& t = *summary.table();
    // _SORT is the first field buildCursor defines, so finding it means the cursor is the result
    // of an earlier run.
    const bool crossTab = t.fieldIndex(u"_SORT") >= 0;
    // The dictionary's own field of a key (its format and mask picture the rows).
    QObject* dictionary = nullptr;
    if (const Value* de = xb::findDynamicVariable(u"loDataEngine"); de && de->isObject())
        dictionary = xb::getProperty(de->toObject(), u"oFieldsCollection").toObject();
    CheckUtility();

    auto describe = [&](QObject* f, bool row, bool afterFirst) {
        RoleField r;
        r.field = f;
        r.name = prop(f, u"cCursorFieldName").trimmed().toUpper();
        QString type = prop(f, u"cOutputType").trimmed().toUpper();
        if (type.isEmpty())
            type = prop(f, u"cFieldType").trimmed().toUpper();
        const int column = t.fieldIndex(r.name);
        if (column >= 0) // what the summary holds decides how it turns into text
            type = QString(QChar(t.fields().at(column).type));
        r.type = type.left(1);
        int len = iprop(f, u"nOutputLen");
        if (len <= 0)
            len = iprop(f, u"nFieldLen");
        // DTOS gives eight characters, so ten are enough for a date; the field's own length
        // doesn't count here.
        if (r.type == u"D" || r.type == u"T")
            len = 10;
        else if (r.type == u"I" || r.type == u"B" || r.type == u"Y")
            len = 20;
        if (column >= 0 && numericLetter(r.type))
            len = std::max(len, t.fields().at(column).width);
        // The longest text present decides, not the declared length: "Oslo" and "Bergen" in a
        // 40-character field give 6. Deleted records don't count.
        if (r.type == u"C" && column >= 0) {
            len = 0;
            for (int rec = 1; rec <= t.recordCount(); ++rec)
                if (!t.isDeleted(rec))
                    len = std::max(len, int(t.value(rec, column).toString().trimmed().size()));
        }
        if (row) {
            // The labels share the row fields with ordinary texts and must fit. With the default
            // words "Totals:" needs 8. A field after the first may also hold "Subtotal" behind its
            // CHR(255), which needs 9.
            len = std::max(len, int(m_cTotals.size()) + 1);
            if (afterFirst)
                len = std::max(len, int(m_cSubtotalWord.size()) + 1);
            const Value item = dictionary ? xb::callMethod(dictionary, u"Item", {xb::getProperty(f, u"cFieldName")}) : Value();
            if (QObject* d = item.isObject() ? item.toObject() : nullptr) {
                const QString format = prop(d, u"cFormat");
                r.picture = widenForDollar((format.isEmpty() ? QString() : u'@' + format + u' ') + prop(d, u"cInputMask"));
            }
        } else {
            len = std::max(len, int(m_cTotalsWord.size()));
            const QString format = prop(f, u"cFormat");
            const QString own = prop(f, u"cFieldType").trimmed().toUpper();
            // YS alone only marks a date without its time, so it makes no picture.
            const bool dateOnly = format.trimmed().compare(u"YS", Qt::CaseInsensitive) == 0;
            r.picture = (format.isEmpty() || dateOnly ? QString() : u'@' + format + u' ') + prop(f, u"cInputMask");
            // Years print as four digits. Month and quarter groups get no picture, as
            // buildColumnList words their headings from the stored text.
            if (own == u"D" || own == u"T") {
                const QString grouping = totalType(f);
                r.picture = grouping == u"Y" ? QStringLiteral("@Z 9999")
                            : (grouping == u"M" || grouping == u"Q") ? QString() : r.picture;
            } else {
                r.picture = widenForDollar(r.picture);
            }
        }
        // A pictured value can be as long as its picture, and a narrower field would cut it.
        len = std::max(len, int(r.picture.size()));
        r.width = len;
        r.expression = GetSelectField(r.name, r.type, len, r.type == u"D" || r.type == u"T" ? QString() : r.picture, !row);
        r.subtotals = totalType(f) != u"N";
        return r;
    };

    for (QObject* f : columnsInOrder(m_oFieldsCollection)) {
        const int role = iprop(f, u"nGroup");
        if (role == 2) {
            m_rowFields << describe(f, true, !m_rowFields.isEmpty());
            // Joins the row names into one expression, such as REGION+CITY, in the order of the
            // fields.
            m_cRowFields += (m_cRowFields.isEmpty() ? QString() : QStringLiteral("+")) + m_rowFields.last().name;
        } else if (role == 3 && !m_columnField.field) {
            m_columnField = describe(f, false, false);
            const QString font = prop(f, u"cFontName").trimmed();
            m_cColumnFont = font.isEmpty() ? m_cFontName : font;
            m_nColumnFontSize = iprop(f, u"nFontSize") > 0 ? iprop(f, u"nFontSize") : m_nFontSize;
        } else if (role == 0) {
            m_dataFields << f;
            ++m_nDataFields;
        }
    }
    // The texts must be padded to the widths of the existing cursor, or they would no longer match
    // its index key.
    if (crossTab) {
        // An earlier run's cursor: the texts are as it stores them.
        for (RoleField& r : m_rowFields)
            if (const int i = t.fieldIndex(r.name); i >= 0)
                r.width = t.fields().at(i).width;
        if (const int i = t.fieldIndex(m_columnField.name); i >= 0)
            m_columnField.width = t.fields().at(i).width;
    }
}

// Lists the distinct column texts in index order and gives each a heading and a position. Row i of
// m_aColumnHeadings holds the stored text and its heading, and the last row is the totals column:
// three values give four rows, with the totals in row 4.
void TWReportXTab::buildColumnList(xb::WorkArea& cursor, bool crossTab)
{
    QStringList values;
    if (m_columnField.field) {
        xb::Table& t = *cursor.table();
        const QString from = cursor.alias();
        // In a finished cross-tab only the D records are read; the others would bring in the
        // totals label as if it were a column value.
        const QString alias =
            crossTab ? selectInto(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE _ROLE = \"D\"").arg(m_columnField.name, from))
                     : selectInto(QStringLiteral("SELECT DISTINCT %1 FROM %2").arg(m_columnField.expression, from));
        xb::DataSession& s = xb::currentSession();
        xb::WorkArea* list = s.findAlias(alias);
        for (int r = 1; r <= list->table()->recordCount(); ++r)
            values << list->table()->value(r, 0).toString().leftJustified(m_columnField.width, u' ', true);
        s.closeAlias(alias);
        // In the order of the index: the stored bytes of the texts.
        const xb::Codec& codec = t.codec();
        std::sort(values.begin(), values.end(), [&](const QString& a, const QString& b) {
            return xb::indexKey(Value(a), codec, xb::Collation::Machine) < xb::indexKey(Value(b), codec, xb::Collation::Machine);
        });
        // Cutting can make two texts equal. unique() only drops neighbours, so the sort has to
        // come first.
        values.erase(std::unique(values.begin(), values.end()), values.end());
    }
    const QString own = m_columnField.field ? prop(m_columnField.field, u"cFieldType").trimmed().toUpper() : QString();
    const QString grouping = m_columnField.field ? totalType(m_columnField.field) : QString();
    m_aColumnHeadings = xb::Array::make(int(values.size()) + 1, 2);
    m_columnIndex.clear();
    for (int i = 0; i < values.size(); ++i) {
        const QString& v = values[i];
        QString heading = v;
        if (own == u"D" || own == u"T") {
            const QString text = v.trimmed();
            // The year is the first four characters and the part starts after one separator:
            // "2024/03" gives "March 2024" under M, and "2024/2" gives "Quarter 2 2024" under Q. A
            // blank text reads as zero and gets an empty heading.
            if (grouping == u"M" || grouping == u"Q") {
                const int year = text.left(4).toInt();
                const int part = text.mid(5).toInt();
                if (year <= 0 || part <= 0)
                    heading.clear();
                else if (grouping == u"M")
                    heading = QLocale::c().monthName(part) + u' ' + QString::number(year);
                else
                    heading = m_cQuarterWord + u' ' + QString::number(part) + u' ' + QString::number(year);
            } else if (grouping == u"N") {
                // An ungrouped date is stored as yyyymmdd. An empty date doesn't parse and gets an
                // empty heading, but it keeps its column.
                const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
                if (!d.isValid()) {
                    heading.clear();
                } else {
                    // The four-digit year applies to this one conversion; the user's setting comes
                    // back at the end of the block.
                    xb::SettingsScope keep;
                    xb::langSettings().century = true;
                    heading = xb::dateToText(d);
                }
            }
        }
        m_aColumnHeadings->set(i + 1, 1, Value(v));
        m_aColumnHeadings->set(i + 1, 2, Value(heading));
        m_columnIndex.insert(v, i + 1);
    }
    m_nTotColumns = int(values.size()) + 1;
    // As the totals records store it.
    m_aColumnHeadings->set(m_nTotColumns, 1, Value(m_cTotalsWord.leftJustified(m_columnField.width, u' ', true)));
    m_aColumnHeadings->set(m_nTotColumns, 2, Value(m_cTotalsWord));
}

// Gives the 1-based row in m_aColumnHeadings, or 0 for an unknown text. The totals flag is tested
// first, so a real column value that reads like the totals label still finds its own column.
int TWReportXTab::columnPosition(const QString& stored, bool totalsColumn) const
{
    if (totalsColumn)
        return m_nTotColumns;
    return m_columnIndex.value(stored, 0);
}

// Runs a series of selects over the summary, one or more per kind of record, and appends each
// result with its _SORT and _ROLE. D is a cell, R a row total, C a column total, S and U are
// subtotals, G is the grand total and B the blank line. _SORT "1" is the body, "8" the blank line
// and "9" the totals at the foot.
void TWReportXTab::buildCursor(xb::WorkArea& summary)
{
    xb::DataSession& s = xb::currentSession();
    const QString from = summary.alias();
    xb::Table& source = *summary.table();

    // The new cursor's layout: role, row texts, column text, data fields.
    QList<xb::FieldDef> defs{xb::FieldDef(QStringLiteral("_SORT"), 'C', 1), xb::FieldDef(QStringLiteral("_ROLE"), 'C', 1)};
    for (const RoleField& r : m_rowFields)
        defs << xb::FieldDef(r.name, 'C', std::max(1, r.width));
    if (m_columnField.field)
        defs << xb::FieldDef(m_columnField.name, 'C', std::max(1, m_columnField.width));
    for (QObject* f : m_dataFields) {
        const QString name = prop(f, u"cCursorFieldName").trimmed().toUpper();
        const int i = source.fieldIndex(name);
        // A data field the summary lacks still gets a column, numeric and null in the cells.
        xb::FieldDef d = i >= 0 ? source.fields().at(i) : xb::FieldDef(name, 'N', 20, 0, true);
        // Totals of many cells need more digits than one cell.
        if (d.type == 'N' || d.type == 'F' || d.type == 'I') {
            d.decimals = d.type == 'I' ? 0 : d.decimals;
            d.type = 'N';
            d.width = 20;
        }
        // Must accept null, as the blank line has no figures and a missing source field is stored
        // as null.
        d.nullable = true;
        // The copied definition still carries the summary's record offset and bit numbers, which
        // don't fit the new layout.
        d.offset = 0;
        d.nullBit = d.varBit = -1;
        defs << d;
    }
    const xb::TablePtr cross = xb::Table::createCursor(from, defs);
    // As large as its rows times its columns: past the cursor limit it goes
    // on in a file, as the summary it replaces does.
    cross->allowRecordsOnDisk();

    QStringList rowExprs, aggregates;
    for (const RoleField& r : m_rowFields)
        rowExprs << r.expression;
    for (QObject* f : m_dataFields)
        aggregates << aggregate(f);
    // Without a column field these stay empty, and list() drops empty parts so that no stray comma
    // reaches the select.
    const QString col = m_columnField.field ? m_columnField.expression : QString();
    const QString colName = m_columnField.name;
    const QString totalsColumn = m_columnField.field ? TWTextLiteral(m_cTotalsWord) + QStringLiteral(" AS ") + colName : QString();
    auto list = [](const QStringList& items) {
        QStringList kept;
        for (const QString& i : items)
            if (!i.isEmpty())
                kept << i;
        return kept.join(QStringLiteral(", "));
    };
    // GROUP BY refers to select items by number: positions(1, 2) gives "1, 2", the first two row
    // texts.
    auto positions = [](int from, int count) {
        QStringList p;
        for (int i = 0; i < count; ++i)
            p << QString::number(from + i);
        return p.join(QStringLiteral(", "));
    };

    // Appends an intermediate cursor's records by field name, with a role.
    auto appendFrom = [&](const QString& alias, const QString& sort, const QString& role) {
        xb::WorkArea* a = s.findAlias(alias);
        xb::Table& t = *a->table();
        QList<int> map;
        // A field the intermediate cursor lacks maps to a negative index and becomes an empty text
        // or a null.
        for (const xb::FieldDef& d : cross->fields())
            map << t.fieldIndex(d.name);
        cross->reserveRecords(cross->recordCount() + t.recordCount());
        for (int r = 1; r <= t.recordCount(); ++r) {
            QList<Value> values;
            for (int i = 0; i < map.size(); ++i) {
                const xb::FieldDef& d = cross->fields().at(i);
                if (i == 0)
                    values << Value(sort);
                else if (i == 1)
                    values << Value(role);
                else if (map[i] < 0)
                    values << (d.type == 'C' ? Value(QString()) : Value::null());
                else if (d.type == 'C')
                    values << Value(t.value(r, map[i]).toString().leftJustified(d.width, u' ', true));
                else
                    values << t.value(r, map[i]);
            }
            cross->append(values);
        }
        s.closeAlias(alias);
    };

    const int rows = int(m_rowFields.size());
    QStringList dataNames;
    for (QObject* f : m_dataFields)
        dataNames << prop(f, u"cCursorFieldName").trimmed().toUpper();
    // Detail cells: one per summary record.
    appendFrom(selectInto(QStringLiteral("SELECT %1 FROM %2").arg(list({list(rowExprs), col, list(dataNames)}), from)),
               QStringLiteral("1"), QStringLiteral("D"));
    // With no column field there is nothing to add up across, so no row totals are made.
    if (rows > 0 && m_columnField.field)
        appendFrom(selectInto(QStringLiteral("SELECT %1 FROM %2 GROUP BY %3")
                                  .arg(list({list(rowExprs), totalsColumn, list(aggregates)}), from, positions(1, rows))),
                   QStringLiteral("1"), QStringLiteral("R"));
    // The row texts of the column totals: the label, then blanks.
    QStringList totalsRow;
    for (int i = 0; i < rows; ++i)
        totalsRow << (i == 0 ? TWTextLiteral(m_cTotals) : QStringLiteral("\" \"")) + QStringLiteral(" AS ") + m_rowFields[i].name;
    if (m_columnField.field) {
        // Item rows + 1 is the column text: with two row fields the grouping is by item 3, giving
        // one total per column.
        appendFrom(selectInto(QStringLiteral("SELECT %1 FROM %2 GROUP BY %3")
                                  .arg(list({list(totalsRow), col, list(aggregates)}), from, QString::number(rows + 1))),
                   QStringLiteral("9"), QStringLiteral("C"));
    }
    // Subtotal rows after each group of a row field with subtotals (never
    // after the innermost one).
    for (int k = 1; k < rows; ++k) {
        if (!m_rowFields[k - 1].subtotals)
            continue;
        QStringList levels;
        for (int i = 0; i < rows; ++i) {
            if (i < k)
                levels << rowExprs[i];
            else if (i == k)
                levels << QStringLiteral("CHR(255) + %1 AS %2").arg(TWTextLiteral(m_cSubtotalWord), m_rowFields[i].name);
            else
                levels << QStringLiteral("CHR(255) AS %1").arg(m_rowFields[i].name);
        }
        // S holds one subtotal per column and U the subtotal for the totals column. With three row
        // fields and k = 1, S groups by "1, 4" and U by "1".
        if (m_columnField.field) {
            appendFrom(selectInto(QStringLiteral("SELECT %1 FROM %2 GROUP BY %3")
                                      .arg(list({list(levels), col, list(aggregates)}), from,
                                           positions(1, k) + QStringLiteral(", ") + QString::number(rows + 1))),
                       QStringLiteral("1"), QStringLiteral("S"));
            appendFrom(selectInto(QStringLiteral("SELECT %1 FROM %2 GROUP BY %3")
                                      .arg(list({list(levels), totalsColumn, list(aggregates)}), from, positions(1, k))),
                       QStringLiteral("1"), QStringLiteral("U"));
        }
    }

    // The new cursor takes the summary's alias and work area.
    const int area = summary.number();
    // The selects on the summary must all be finished by now. Closing the area frees the alias for
    // the new cursor, and neither summary nor source may be used afterwards; the alias and area
    // number were copied for this.
    s.closeArea(area);
    s.attach(cross, from, area);
    s.select(area);
    // The grand total, over the column totals.
    if (m_columnField.field) {
        int columnTotals = 0;
        for (int r = 1; r <= cross->recordCount(); ++r)
            if (cross->value(r, 1).toString() == u"C")
                ++columnTotals;
        // The alias now means the new cursor, so this select aggregates its C records. The result
        // goes to a cursor of its own before it is appended, so the select never reads the record
        // it adds. With no column totals there is no grand total.
        if (columnTotals > 0) {
            appendFrom(selectInto(QStringLiteral("SELECT %1 FROM %2 WHERE _ROLE = \"C\"")
                                      .arg(list({list(totalsRow), totalsColumn, list(aggregates)}), from)),
                       QStringLiteral("9"), QStringLiteral("G"));
            // The select may have moved the current work area, so the cross-tab's own is chosen
            // again.
            s.select(area);
        }
    }
    // The blank line between the body and the column totals.
    QList<Value> blank{Value(QStringLiteral("8")), Value(QStringLiteral("B"))};
    // Appended last, but the index places it by its "8". The fields after the first two are given
    // no values.
    cross->append(blank);
}

// Prepares the cursor, headings and columns, then hands over to the base method. If no open cursor
// is found, under the given alias or in the current area, the base runs alone.
bool TWReportXTab::CreateTempFRX()
{
    // The words are loaded first because collectFields measures them and buildCursor writes them
    // into records.
    m_cTotalsWord = TWLocalizedText(QStringLiteral("STR_TOTALS"), QStringLiteral("Totals"));
    m_cSubtotalWord = TWLocalizedText(QStringLiteral("STR_SUBTOTAL"), QStringLiteral("Subtotal"));
    m_cQuarterWord = TWLocalizedText(QStringLiteral("STR_QUARTER_HEADING"), QStringLiteral("Quarter"));
    m_cTotals = m_cTotalsWord + u':';
    m_nReportVPos = 0;
    m_lAdvance = false;

    xb::DataSession& s = xb::currentSession();
    xb::WorkArea* summary = m_cCursor.trimmed().isEmpty() ? s.areaIfUsed(s.selected()) : s.findAlias(m_cCursor.trimmed());
    if (!summary || !summary->isUsed())
        return TWReportQuick::CreateTempFRX();
    s.select(summary->number());
    // Texts compare by their codes, as the index does.
    {
        xb::SettingsScope keep;
        xb::langSettings().collation = QStringLiteral("MACHINE");
        const bool crossTab = summary->table()->fieldIndex(u"_SORT") >= 0;
        collectFields(*summary);
        buildColumnList(*summary, crossTab);
        if (!crossTab) {
            const int area = summary->number();
            buildCursor(*summary);
            // buildCursor has closed the old area, so the pointer is fetched again by number.
            summary = s.areaIfUsed(area);
            // The whole texts are the key: cells never merge however long
            // their rows' texts are.
            summary->indexOn(mainKeyExpression(), QStringLiteral("MAINKEY"), QString(), false, false, 0);
        } else {
            // A finished cross-tab is not built twice, since its totals would then be counted as
            // cells; only its order is set again.
            summary->setOrder(QStringLiteral("MAINKEY"));
        }
        // A leftover filter could hide cells or totals. goTop comes after the order is set, so it
        // lands on the first record of the key.
        summary->setFilter(QString());
        summary->goTop();
    }
    measureHeadings();
    buildColumns(*summary);
    return TWReportQuick::CreateTempFRX();
}
