/*
 * Converts both ways through one table for codes 0x80 to 0x9F; all other codes equal their Unicode
 * value.
 */
#include "platform/runtime/cp1252.h"

#include <algorithm>
#include <iterator>

namespace xb {

namespace {
// Indexed by code minus 0x80; both directions rely on this order.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

QChar cp1252Char(unsigned char code)
{
    return (code >= 0x80 && code < 0xA0) ? QChar(kHigh[code - 0x80]) : QChar(code);
}

int cp1252Code(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    const char16_t* hit = std::find(std::begin(kHigh), std::end(kHigh), u);
    // U+20AC is at index 0 and gives 0x80; U+0080 itself is not in the table and gives -1.
    return hit == std::end(kHigh) ? -1 : int(0x80 + (hit - std::begin(kHigh)));
}

} // namespace xb
