/*
 * Turns values into display text, either plain or shaped by a picture. transformValue splits the
 * picture into function codes and a mask, sends masked numbers through numberWithMask and masked
 * text through textWithMask, and then applies the codes that add, move or trim characters. Numbers
 * pass through roundTo before they become digits, so plain and masked output round alike. Decimal
 * point, separator, null display and default decimals are read from the shared langSettings() on
 * each call, so a settings change alters later results.
 */
#include "platform/lang/format.h"

#include "platform/lang/collation.h"
#include "platform/lang/settings.h"
#include "platform/runtime/error.h"

#include <cmath>

namespace xb {

namespace {

// Round half away from zero, as the platform does.
double roundTo(double d, int dec)
{
    // The small addend lifts products that binary fractions leave just under a half: 1.005 * 100
    // is 100.49999999999999, which then rounds to 101 and gives 1.01.
    const double f = std::pow(10.0, dec);
    const double r = std::round(std::fabs(d) * f + 1e-9) / f;
    return d < 0 ? -r : r;
}

// Integer and currency have fixed decimals; otherwise a count carried by the value wins. A
// negative count means none is carried, so whole numbers below 1e15 show no decimals and the rest
// take the setting.
int displayDecimals(const Value& v)
{
    if (v.type() == Type::Integer)
        return 0;
    if (v.type() == Type::Currency)
        return 4;
    if (v.decimals() >= 0)
        return v.decimals();
    const double d = v.toDouble();
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return 0;
    return langSettings().decimals;
}

} // namespace

QString formatNumber(double d, int decimals)
{
    decimals = std::clamp(decimals, 0, 18);
    if (!std::isfinite(d))
        return QStringLiteral("*");
    QString s = QString::number(roundTo(d, decimals), 'f', decimals);
    // The sign goes when only zeros and the point follow it: -0.001 at two decimals gives "-0.00",
    // where 3 zeros plus 1 point equal 5 - 1.
    if (s.startsWith(u'-') && s.mid(1).count(u'0') + (decimals > 0 ? 1 : 0) == s.size() - 1)
        s = s.mid(1); // no "-0.00"
    if (langSettings().point != u'.')
        s.replace(u'.', langSettings().point);
    return s;
}

QString strNumber(double d, int len, int dec)
{
    if (len < 1 || len > 255 || dec < 0)
        throw Error(err::InvalidArgument, QString(), QStringLiteral("Function argument value, type, or count is invalid."));
    // Decimals go first when the whole part needs the room.
    for (int dd = std::min(dec, len); dd >= 0; --dd) {
        // Each pass rounds the original number again, not the previous text: 123.456 with len 5
        // and dec 3 tries 123.456 and 123.46, then fits as 123.5.
        const QString s = formatNumber(d, dd);
        if (s.size() <= len)
            return s.rightJustified(len, u' ');
        if (dd == 0)
            break;
    }
    return QString(len, u'*');
}

QString valueText(const Value& v)
{
    if (v.isNull())
        return langSettings().nullDisplay;
    switch (v.type()) {
    case Type::Character: case Type::Memo: case Type::Varchar: return v.toString();
    case Type::Numeric: case Type::Float: case Type::Integer: case Type::Double: case Type::Currency:
        return formatNumber(v.toDouble(), displayDecimals(v));
    case Type::Date: return dateToText(v.toDate());
    case Type::DateTime: return dateTimeToText(v.toDateTime());
    case Type::Logical: return v.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    case Type::Object: return QStringLiteral("(Object)");
    case Type::General: case Type::Blob: return QString::fromLatin1(v.toBytes());
    default: return QString();
    }
}

namespace {

bool isDigitSlot(QChar c) { return c == u'9' || c == u'#' || c == u'*' || c == u'$'; }

// Fills the mask outwards from the decimal point. The result is as long as the mask, plus two when
// parentheses are added. With "999,999.99", -1234.5 gives " -1,234.50": the sign lands in the
// first free slot left of the digits.
QString numberWithMask(double d, const QString& mask, const QString& codes)
{
    const QChar point = langSettings().point;
    const QChar sep = langSettings().separator;
    const int dot = int(mask.indexOf(u'.'));
    int intSlots = 0, decSlots = 0;
    for (int i = 0; i < mask.size(); ++i) {
        if (!isDigitSlot(mask[i]))
            continue;
        if (dot >= 0 && i > dot)
            ++decSlots;
        else
            ++intSlots;
    }
    // The sign is taken after rounding, so -0.001 with two decimal slots counts as zero and shows
    // no minus.
    const bool negative = roundTo(d, decSlots) < 0;
    // Digits come from the rounded value so that a carry is counted: 99.995 in "99.99" becomes
    // 100.00, needs three whole slots and gives asterisks.
    const QString digits = QString::number(std::fabs(roundTo(d, decSlots)), 'f', decSlots);
    const int p = int(digits.indexOf(u'.'));
    QString whole = p >= 0 ? digits.left(p) : digits;
    const QString frac = p >= 0 ? digits.mid(p + 1) : QString();
    // A mask such as ".99" has no slot for a whole part; without this, 0.5 would overflow instead
    // of showing as ".50".
    if (whole == u"0" && intSlots == 0)
        whole.clear();
    const bool parens = codes.contains(u'(');
    // A minus uses up a digit slot; parentheses do not, because they are put around the finished
    // text.
    const int needed = int(whole.size()) + (negative && !parens ? 1 : 0);
    if (needed > intSlots)
        return QString(mask.size(), u'*');
    const bool leadingZeros = codes.contains(u'L');
    QString out(mask.size(), u' ');
    // The whole part, right to left from the decimal point.
    const int intEnd = dot >= 0 ? dot : int(mask.size());
    int wi = int(whole.size()) - 1;
    bool signPlaced = !negative || parens;
    bool dollarPlaced = false;
    QChar fill = u' ';
    for (QChar c : mask)
        if (c == u'*')
            fill = u'*';
    for (int i = intEnd - 1; i >= 0; --i) {
        const QChar m = mask[i];
        if (isDigitSlot(m)) {
            if (wi >= 0) {
                out[i] = whole[wi--];
            } else if (leadingZeros) {
                out[i] = u'0';
            } else if (!signPlaced) {
                out[i] = u'-';
                signPlaced = true;
            } else if (m == u'$' && !dollarPlaced) {
                // Only the first free '$' slot left of the digits shows the symbol, so 5 in
                // "$$$$9" gives "   $5".
                out[i] = u'$';
                dollarPlaced = true;
            } else {
                out[i] = m == u'*' ? QChar(u'*') : fill == u'*' ? QChar(u'*') : QChar(u' ');
            }
        } else if (m == u',') {
            // A separator shows only between digits; where the digits end
            // at one, the sign takes its place, right before the first digit.
            const bool digitLeft = wi >= 0 || leadingZeros;
            if (digitLeft) {
                out[i] = sep;
            } else if (!signPlaced) {
                out[i] = u'-';
                signPlaced = true;
            } else {
                out[i] = fill;
            }
        } else {
            out[i] = m;
        }
    }
    // Zeros have filled the free slots, so the minus overwrites the first position: -5 in "999"
    // with L goes from "005" to "-05".
    if (!signPlaced && leadingZeros)
        out[0] = u'-';
    if (dot >= 0) {
        out[dot] = point;
        int fi = 0;
        for (int i = dot + 1; i < mask.size(); ++i) {
            const QChar m = mask[i];
            if (isDigitSlot(m))
                out[i] = fi < frac.size() ? frac[fi++] : QChar(u'0');
            else if (m == u',')
                out[i] = sep;
            else
                out[i] = m;
        }
    }
    if (parens && negative)
        out = QLatin1Char('(') + out + QLatin1Char(')');
    return out;
}

// Text longer than the mask is cut and shorter text is padded with blanks. A literal also consumes
// a source character unless insertLiterals is set: with "99-99", "12-34" stays as it is, while
// "1234" needs insertLiterals to become "12-34".
QString textWithMask(const QString& s, const QString& mask, bool insertLiterals)
{
    QString out;
    int si = 0;
    for (QChar m : mask) {
        switch (m.unicode()) {
        case 'X': case '9': case '#': case 'A': case 'N': case 'Y': case 'L':
            out += si < s.size() ? s[si] : QChar(u' ');
            ++si;
            break;
        case '!':
            out += si < s.size() ? QChar(upperChar(s[si].unicode())) : QChar(u' ');
            ++si;
            break;
        default:
            out += m;
            if (!insertLiterals)
                ++si;
            break;
        }
    }
    return out;
}

} // namespace

QString transformValue(const Value& v, const QString& picture)
{
    QString codes, mask = picture;
    if (picture.startsWith(u'@')) {
        const int blank = int(picture.indexOf(u' '));
        // Without a blank the whole picture is codes and the mask stays empty; "@Z 999" gives
        // codes "Z" and mask "999".
        codes = (blank < 0 ? picture.mid(1) : picture.mid(1, blank - 1)).toUpper();
        mask = blank < 0 ? QString() : picture.mid(blank + 1);
    }
    if (v.isNull())
        return langSettings().nullDisplay;
    QString out;
    if (v.isNumeric()) {
        const double d = v.toDouble();
        // Zero returns at once, as wide as the mask or empty without one, so no other code adds
        // anything to it.
        if (codes.contains(u'Z') && d == 0)
            return QString(mask.isEmpty() ? 0 : mask.size(), u' ');
        if (mask.isEmpty()) {
            out = valueText(v);
            if (codes.contains(u'(') && d < 0)
                out = QLatin1Char('(') + out.mid(1) + QLatin1Char(')');
        } else {
            out = numberWithMask(d, mask, codes);
        }
        if (codes.contains(u'$'))
            out = QLatin1Char('$') + out.trimmed();
        if (codes.contains(u'C') && d > 0)
            out += QStringLiteral(" CR");
        if (codes.contains(u'X') && d < 0)
            out += QStringLiteral(" DB");
        if (codes.contains(u'B')) {
            // The width is taken before trimming, so the text moves left without getting shorter.
            const int w = int(out.size());
            out = out.trimmed().leftJustified(w, u' ');
        }
    } else if (v.isText()) {
        out = v.toString();
        if (!mask.isEmpty())
            out = textWithMask(out, mask, codes.contains(u'R'));
        // Upper-casing comes after masking, so letters that the mask inserted change too.
        if (codes.contains(u'!'))
            out = upperText(out);
    } else if (v.isLogical()) {
        const QString m = mask.trimmed().toUpper();
        if (m.startsWith(u'Y'))
            out = v.toBool() ? QStringLiteral("Y") : QStringLiteral("N");
        else if (m.startsWith(u'L'))
            out = v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
        else
            out = valueText(v);
    } else if (v.isDate() && codes.contains(u'E')) {
        const QDate d = v.toDate();
        SettingsScope scope;
        // dateToText takes no format argument, so the format is passed through the shared
        // settings. A datetime does not reach this branch, even with E.
        langSettings().dateFormat = QStringLiteral("BRITISH");
        out = dateToText(d);
    } else {
        out = valueText(v);
    }
    // Trimming comes last and therefore also removes the padding that a mask or B produced.
    if (codes.contains(u'T'))
        out = out.trimmed();
    return out;
}

} // namespace xb
