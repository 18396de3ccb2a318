#pragma once
// Values as text: STR(), TRANSFORM() with its pictures, and the plain text
// form that ? and TRANSFORM without a picture give.

#include "platform/runtime/value.h"

#include <QString>

namespace xb {

// STR(n, len, dec): right-aligned in len characters; decimals are given up
// before the whole part; a whole part that does not fit gives asterisks.
QString strNumber(double d, int len = 10, int dec = 0);
// The number with the given decimals and the current decimal point.
QString formatNumber(double d, int decimals);
// The plain text of any value: numbers with their decimals, dates in the
// date format, .T./.F., the null display for null.
QString valueText(const Value& v);
// TRANSFORM(v, picture): function codes after "@" (! B C D E L R T X Z ( $ ^
// YL YS), a blank, then the input mask (9 # X ! A N L Y $ * . ,); a number
// too wide for its mask shows as asterisks.
QString transformValue(const Value& v, const QString& picture = QString());

} // namespace xb
