// Condition rows come from saved filters and report definitions, and field
// names from expression texts: any row must read, calculate and write back,
// and any expression text must yield its names, without a crash. A value
// typed into a condition, whatever it holds, gives a local expression and
// an SQL condition that parse, and reads back whole from the row.
#include "twcommon/twutility.h"
#include "twquery/twcondition.h"

#include "platform/lang/parser.h"
#include "platform/sql/sqlselect.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkValue(const QString& value, uint8_t choice)
{
    static const QStringList textOps = {
        QStringLiteral("twoperatorequals"),   QStringLiteral("twoperatornotequals"), QStringLiteral("twoperatorgreater"),
        QStringLiteral("twoperatorbegins"),   QStringLiteral("twoperatorcontains"),  QStringLiteral("twoperatornotcontains"),
        QStringLiteral("twoperatorinlist"),   QStringLiteral("twoperatorbetween"),
    };
    const QString op = textOps.at((choice >> 1) % textOps.size());
    const bool local = choice & 1;
    TWCondition c;
    c.m_cFieldName = QStringLiteral("T.NAME");
    c.m_cFieldType = QStringLiteral("C");
    c.m_nFieldLen = 40;
    c.setOperatorClass(op);
    const bool two = op == u"twoperatorinlist" || op == u"twoperatorbetween";
    c.setValues(two ? QList<xb::Value>{xb::Value(value), xb::Value(value)} : QList<xb::Value>{xb::Value(value)});
    c.m_lLocalData = local;
    c.CalcCondition();
    try {
        xb::lang::Parser(c.m_cFilterCondition).parseAll();
        if (local)
            xb::sql::parseSqlExpression(c.m_cSQLCondition);
    } catch (const xb::Error&) {
        abort(); // a value broke the text it was put into
    }
    // Trailing blanks are the field's padding, and a row keeps one value a
    // line: other values must come back as they were.
    if (value.endsWith(u' ') || value.contains(u'\r') || value.contains(u'\n') || value.trimmed() != value)
        return;
    auto row = xb::Array::make(1, 21);
    c.writeRow(row, 1);
    TWCondition back;
    back.readRow(row, 1);
    QString read = back.aValues()->get(1, 1).toString();
    while (read.endsWith(u' '))
        read.chop(1); // a blank value reads back as the field's blanks
    if (read != value)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int widths[] = {21, 20, 19, 18, 17, 15};
    const int width = widths[data[0] % 6];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QStringList parts = text.split(QChar(u'\x1f'));

    auto row = xb::Array::make(1, width);
    for (int c = 1; c <= width; ++c) {
        const QString part = c <= parts.size() ? parts.at(c - 1) : QString();
        if (c == 8 || c == 9)
            row->set(1, c, xb::Value(part.toDouble()));
        else if (c == 11 || c == 17 || c == 21)
            row->set(1, c, xb::Value(part == QStringLiteral("T")));
        else
            row->set(1, c, xb::Value(part));
    }
    TWCondition cond;
    cond.readRow(row, 1);
    cond.m_nFieldLen = qBound(0, cond.m_nFieldLen, 300);
    cond.m_nFieldDec = qBound(0, cond.m_nFieldDec, 20);
    cond.m_cDisplay.clear();
    try {
        cond.CalcCondition();
    } catch (const xb::Error&) {
        // a value that is not of the field's type is refused
    }
    cond.writeRow(row, 1);
    if (!parts.isEmpty())
        checkValue(parts.last(), data[0]);

    TWUtility u;
    auto names = xb::Array::make(1);
    u.FieldsInExpr(xb::Value(names), xb::Value(text));
    (void)u.StripAlias(xb::Value(text));
    (void)u.GetValidNamesInExpr(xb::Value(text));
    if (!parts.isEmpty() && !parts.first().isEmpty())
        (void)u.WordStrTran(xb::Value(text), xb::Value(parts.first()), xb::Value(QStringLiteral("X")));
    return 0;
}
