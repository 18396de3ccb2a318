// Condition rows come from saved filters and report definitions, and field
// names from expression texts: any row must read, calculate and write back,
// and any expression text must yield its names, without a crash.
#include "twcommon/twutility.h"
#include "twquery/twcondition.h"

#include <cstddef>
#include <cstdint>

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
    cond.CalcCondition();
    cond.writeRow(row, 1);

    TWUtility u;
    auto names = xb::Array::make(1);
    u.FieldsInExpr(xb::Value(names), xb::Value(text));
    (void)u.StripAlias(xb::Value(text));
    (void)u.GetValidNamesInExpr(xb::Value(text));
    if (!parts.isEmpty() && !parts.first().isEmpty())
        (void)u.WordStrTran(xb::Value(text), xb::Value(parts.first()), xb::Value(QStringLiteral("X")));
    return 0;
}
