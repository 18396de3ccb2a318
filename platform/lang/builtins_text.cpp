// The platform's text functions.

#include "platform/lang/builtins.h"
#include "platform/lang/collation.h"
#include "platform/lang/format.h"
#include "platform/lang/settings.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace xb::lang {

namespace {

using namespace builtins;

QString trimRight(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == u' ')
        --e;
    return s.left(e);
}

// Tabs go as well as blanks here, unlike the one-argument path of trimWith, so LTRIM called with
// one argument strips both while ALLTRIM stops at a leading tab.
QString trimLeft(const QString& s)
{
    qsizetype b = 0;
    while (b < s.size() && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    return s.mid(b);
}

// Trim functions: blanks, or (VFP 9) the given characters after the flag.
QString trimWith(const Args& a, bool left, bool right)
{
    // This copy must live to the end of the function, because r below is only a view into its
    // characters.
    const QString s = a.text(0);
    if (a.size() <= 1) {
        QString r = s;
        if (right)
            r = trimRight(r);
        if (left) {
            qsizetype b = 0;
            while (b < r.size() && r[b] == u' ')
                ++b;
            r = r.mid(b);
        }
        return r;
    }
    const bool noCase = a.has(1) && a.number(1) == 1;
    QStringList chars;
    for (int i = 2; i < a.size(); ++i)
        chars.append(a.text(i));
    // A flag without characters after it falls back to trimming blanks.
    if (chars.isEmpty())
        chars.append(QStringLiteral(" "));
    const Qt::CaseSensitivity cs = noCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QStringView r(s);
    bool changed = true;
    // Repeats until a whole pass removes nothing, since taking off one string can expose another
    // that was already tried. Trimming x and y from the left of "xyxabc" takes x then y in the
    // first pass, x in the second, and the third finds nothing and ends with "abc".
    while (changed) {
        changed = false;
        for (const QString& c : chars) {
            // An empty string matches at both ends without shortening r, so without this skip the
            // loop would never end.
            if (c.isEmpty())
                continue;
            if (left && r.startsWith(c, cs)) {
                r = r.mid(c.size());
                changed = true;
            }
            if (right && r.endsWith(c, cs)) {
                r.chop(c.size());
                changed = true;
            }
        }
    }
    return r.toString();
}

// Returns the zero-based position of the nth match, or -1 if there are fewer, if nth is below 1 or
// if needle is empty. Each search resumes one character past the last hit, not past the whole
// needle, so overlapping matches count: the second "aa" in "aaa" is at 1. From the right, the
// second "a" in "banana" is found at 5, then at 3.
qsizetype findNth(const QString& hay, const QString& needle, int nth, Qt::CaseSensitivity cs, bool fromRight)
{
    if (needle.isEmpty() || nth < 1)
        return -1;
    qsizetype pos = fromRight ? hay.size() : -1;
    for (int i = 0; i < nth; ++i) {
        // The test on pos - 1 is needed because lastIndexOf takes a negative start as counted from
        // the end, which would wrap the search round to the right edge again after a hit at 0.
        pos = fromRight ? (pos - 1 < 0 ? -1 : hay.lastIndexOf(needle, pos - 1, cs)) : hay.indexOf(needle, pos + 1, cs);
        if (pos < 0)
            return -1;
    }
    return pos;
}

// Lowers the whole text first, then raises the first letter of the text and each letter that
// directly follows white space. Other characters clear the start flag, so "o'NEIL 3RD" becomes
// "O'neil 3rd".
QString properCase(const QString& s)
{
    QString r = lowerText(s);
    bool start = true;
    for (qsizetype i = 0; i < r.size(); ++i) {
        if (r[i].isLetter()) {
            if (start)
                r[i] = QChar(upperChar(r[i].unicode()));
            start = false;
        } else {
            start = r[i] == u' ' || r[i] == u'\t' || r[i] == u'\n' || r[i] == u'\r';
        }
    }
    return r;
}

QString pad(const Args& a, int side) // 0 right, 1 left, 2 centre
{
    // Values that aren't text are padded in the form valueText gives them.
    QString s = a[0].isText() ? a[0].toString() : valueText(a[0]);
    const int n = a.integer(1);
    if (n < 0)
        invalidArgument();
    // The length is checked before a string of that size is built.
    checkLength(n);
    QString fill = a.has(2) ? a.text(2) : QStringLiteral(" ");
    // Only the first character of the fill is used; an empty fill means a blank, as it has no
    // first character to read.
    const QChar f = fill.isEmpty() ? QChar(u' ') : fill[0];
    // Text that is too long keeps its left part whatever the side, so PADL also cuts at the right.
    if (s.size() >= n)
        return s.left(n);
    const qsizetype extra = n - s.size();
    switch (side) {
    case 0: return s + QString(extra, f);
    case 1: return QString(extra, f) + s;
    // An odd remainder goes to the right: "ab" centred in 5 gets one fill character before it and
    // two after.
    default: return QString(extra / 2, f) + s + QString(extra - extra / 2, f);
    }
}

// Each character of delims separates words by itself. Runs of delimiters, and those at either end,
// yield no empty words: "a,,b" split at "," gives two words.
QStringList words(const QString& s, const QString& delims)
{
    QStringList out;
    QString cur;
    for (QChar c : s) {
        if (delims.contains(c)) {
            if (!cur.isEmpty())
                out.append(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        out.append(cur);
    return out;
}

// The caller passes the argument's index because GETWORDCOUNT has its delimiters second and
// GETWORDNUM third.
QString wordDelimiters(const Args& a, int i)
{
    return a.has(i) ? a.text(i) : QStringLiteral(" \t\n\r");
}

Value valOf(const QString& text)
{
    const QChar point = langSettings().point;
    QString s = text.trimmed();
    qsizetype i = 0;
    QString out;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        out += s[i++];
    bool digits = false, dot = false;
    int decimals = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit()) {
            out += c;
            digits = true;
            if (dot)
                ++decimals;
        } else if (c == point && !dot) {
            out += u'.';
            dot = true;
        } else if ((c == u'e' || c == u'E') && digits && i + 1 < s.size()
                   && (s[i + 1].isDigit() || ((s[i + 1] == u'-' || s[i + 1] == u'+') && i + 2 < s.size() && s[i + 2].isDigit()))) {
            // An exponent is accepted only after a digit and with a digit behind it, optionally
            // signed; otherwise the letter ends the number, so "12e" is 12 and "12e+3x" is 12000.
            out += u'e';
            // Takes the sign or the first exponent digit; the loop after it takes the remaining
            // digits.
            out += s[++i];
            while (i + 1 < s.size() && s[i + 1].isDigit())
                out += s[++i];
            break;
        } else {
            break;
        }
    }
    // Without a digit, as in "-" or an empty text, the result is 0.
    const double d = digits ? out.toDouble() : 0.0;
    // The decimals typed in the text can raise the configured number but not lower it.
    return num(d, std::max(decimals, langSettings().decimals));
}

// Initialising this constant runs the lambda, which registers the functions during static
// initialisation; the value itself carries nothing. The two numbers after a name bound its
// argument count, with -1 for the trim functions, which take a list of strings of open length.
const bool registered = [] {
    registerBuiltin(QStringLiteral("UPPER"), 1, 1, [](Env&, const Args& a) {
        return anyNull(a) ? Value::null(Type::Character) : Value(upperText(a.text(0)));
    });
    registerBuiltin(QStringLiteral("LOWER"), 1, 1, [](Env&, const Args& a) {
        return anyNull(a) ? Value::null(Type::Character) : Value(lowerText(a.text(0)));
    });
    registerBuiltin(QStringLiteral("PROPER"), 1, 1, [](Env&, const Args& a) {
        return anyNull(a) ? Value::null(Type::Character) : Value(properCase(a.text(0)));
    });
    registerBuiltin(QStringLiteral("ALLTRIM"), 1, -1, [](Env&, const Args& a) {
        return anyNull(a) ? Value::null(Type::Character) : Value(trimWith(a, true, true));
    });
    registerBuiltin(QStringLiteral("TRIM"), 1, -1, [](Env&, const Args& a) {
        return anyNull(a) ? Value::null(Type::Character) : Value(trimWith(a, false, true));
    });
    registerBuiltin(QStringLiteral("RTRIM"), 1, -1, [](Env&, const Args& a) {
        return anyNull(a) ? Value::null(Type::Character) : Value(trimWith(a, false, true));
    });
    registerBuiltin(QStringLiteral("LTRIM"), 1, -1, [](Env&, const Args& a) {
        return anyNull(a) ? Value::null(Type::Character) : Value(a.size() > 1 ? trimWith(a, true, false) : trimLeft(a.text(0)));
    });
    registerBuiltin(QStringLiteral("LEFT"), 2, 2, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Character);
        const QString s = a.text(0);
        // Negative counts are raised to 0 because QString::left returns the whole string for them;
        // RIGHT needs the same.
        return Value(s.left(std::max(0, a.integer(1))));
    });
    registerBuiltin(QStringLiteral("RIGHT"), 2, 2, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Character);
        const QString s = a.text(0);
        return Value(s.right(std::max(0, a.integer(1))));
    });
    registerBuiltin(QStringLiteral("SUBSTR"), 2, 3, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Character);
        const QString s = a.text(0);
        const int start = a.integer(1);
        if (start < 1)
            invalidArgument();
        // Without a length the whole text's size is used, which is at least what remains, and mid
        // stops at the end. SUBSTR of "abcdef" from 3 for 2 is mid(2, 2), "cd".
        const int len = a.has(2) ? a.integer(2) : int(s.size());
        if (len < 0)
            invalidArgument();
        if (start > s.size())
            return Value(QString());
        return Value(s.mid(start - 1, len));
    });
    // Builds the handler for the four search functions. The inner lambda captures the two switches
    // by value, since it outlives this call. Positions are 1-based and 0 means not found, hence
    // the shift of findNth's result.
    const auto at = [](bool noCase, bool fromRight) {
        return [noCase, fromRight](Env&, const Args& a) {
            if (anyNull(a))
                return Value::null(Type::Numeric);
            const QString needle = a.text(0), hay = a.text(1);
            const int nth = a.has(2) ? a.integer(2) : 1;
            if (nth < 1)
                invalidArgument();
            const qsizetype p = findNth(hay, needle, nth, noCase ? Qt::CaseInsensitive : Qt::CaseSensitive, fromRight);
            return integer(p < 0 ? 0 : p + 1);
        };
    };
    registerBuiltin(QStringLiteral("AT"), 2, 3, at(false, false));
    registerBuiltin(QStringLiteral("ATC"), 2, 3, at(true, false));
    registerBuiltin(QStringLiteral("RAT"), 2, 3, at(false, true));
    registerBuiltin(QStringLiteral("RATC"), 2, 3, at(true, true));
    registerBuiltin(QStringLiteral("OCCURS"), 2, 2, [](Env&, const Args& a) {
        const QString needle = a.text(0), hay = a.text(1);
        // indexOf finds an empty needle at each position, so it is answered with 0 beforehand.
        if (needle.isEmpty())
            return integer(0);
        int n = 0;
        for (qsizetype p = hay.indexOf(needle); p >= 0; p = hay.indexOf(needle, p + 1))
            ++n; // overlapping occurrences count, as in the platform
        return integer(n);
    });
    registerBuiltin(QStringLiteral("STRTRAN"), 2, 6, [](Env&, const Args& a) {
        if (anyNull(a, 3))
            return Value::null(Type::Character);
        const QString s = a.text(0), find = a.text(1);
        const QString repl = a.has(2) ? a.text(2) : QString();
        // start is the first occurrence to replace and count the number replaced from there,
        // negative for no limit. Replacing "X" by "-" in "aXbXcX" with start 2 and count 1 gives
        // "aXb-cX".
        const int start = a.has(3) ? a.integer(3) : 1;
        const int count = a.has(4) ? a.integer(4) : -1;
        const int flags = a.has(5) ? a.integer(5) : 0;
        if (find.isEmpty())
            return Value(s);
        const Qt::CaseSensitivity cs = (flags & 1) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        QString out;
        qsizetype pos = 0;
        int seen = 0, done = 0;
        while (true) {
            const qsizetype p = s.indexOf(find, pos, cs);
            if (p < 0 || (count >= 0 && done >= count)) {
                out += s.mid(pos);
                break;
            }
            ++seen;
            out += s.mid(pos, p - pos);
            if (seen >= start) {
                out += repl;
                ++done;
            } else {
                // A skipped occurrence is copied from the text, not from find, so its own case
                // survives a search that ignores case.
                out += s.mid(p, find.size());
            }
            checkLength(out.size());
            // The search goes on behind the whole match, so matches don't overlap here, unlike in
            // OCCURS.
            pos = p + find.size();
        }
        return Value(out);
    });
    registerBuiltin(QStringLiteral("CHRTRAN"), 3, 3, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Character);
        const QString s = a.text(0), from = a.text(1), to = a.text(2);
        QString out;
        out.reserve(s.size());
        for (QChar c : s) {
            // Position in from picks the character at the same position in to; without a partner
            // there it is dropped. "abc" with from "ab" and to "x" becomes "xc". If from repeats a
            // character, its first place counts.
            const qsizetype i = from.indexOf(c);
            if (i < 0)
                out += c;
            else if (i < to.size())
                out += to[i];
        }
        return Value(out);
    });
    registerBuiltin(QStringLiteral("STUFF"), 4, 4, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Character);
        const QString s = a.text(0);
        const int start = a.integer(1), len = a.integer(2);
        const QString repl = a.text(3);
        if (start < 1 || len < 0)
            invalidArgument();
        // A start beyond the end is held to the text's size, which makes the replacement an
        // append. Otherwise "abcdef" with start 3, length 2 and "X" gives "abXef".
        const qsizetype st = std::min<qsizetype>(start - 1, s.size());
        return Value(s.left(st) + repl + s.mid(st + len));
    });
    registerBuiltin(QStringLiteral("PADR"), 2, 3, [](Env&, const Args& a) { return Value(pad(a, 0)); });
    registerBuiltin(QStringLiteral("PADL"), 2, 3, [](Env&, const Args& a) { return Value(pad(a, 1)); });
    registerBuiltin(QStringLiteral("PADC"), 2, 3, [](Env&, const Args& a) { return Value(pad(a, 2)); });
    registerBuiltin(QStringLiteral("SPACE"), 1, 1, [](Env&, const Args& a) {
        const int n = a.integer(0);
        if (n < 0)
            invalidArgument();
        checkLength(n);
        return Value(QString(n, u' '));
    });
    registerBuiltin(QStringLiteral("REPLICATE"), 2, 2, [](Env&, const Args& a) {
        const QString s = a.text(0);
        const int n = a.integer(1);
        if (n < 0)
            invalidArgument();
        // The product is formed in 64 bits so that a large count can't overflow an int before the
        // check sees it.
        checkLength(qint64(n) * s.size());
        return Value(s.repeated(n));
    });
    registerBuiltin(QStringLiteral("LEN"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Numeric);
        // Binary values are measured in bytes, others in UTF-16 units.
        if (a[0].isBinary())
            return integer(a[0].toBytes().size());
        return integer(a.text(0).size());
    });
    registerBuiltin(QStringLiteral("CHR"), 1, 1, [](Env&, const Args& a) {
        const int n = a.integer(0);
        if (n < 0 || n > 255)
            invalidArgument();
        return Value(QString(QChar(ushort(n))));
    });
    registerBuiltin(QStringLiteral("ASC"), 1, 1, [](Env&, const Args& a) {
        const QString s = a.text(0);
        // Gives back the number CHR was called with; an empty text yields 0, the same as CHR(0).
        return integer(s.isEmpty() ? 0 : s[0].unicode());
    });
    registerBuiltin(QStringLiteral("VAL"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Numeric);
        return valOf(a.text(0));
    });
    registerBuiltin(QStringLiteral("STR"), 1, 3, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Character);
        const double d = a.number(0);
        return Value(strNumber(d, a.has(1) ? a.integer(1) : 10, a.has(2) ? a.integer(2) : 0));
    });
    registerBuiltin(QStringLiteral("TRANSFORM"), 1, 2, [](Env&, const Args& a) {
        return Value(transformValue(a[0], a.has(1) ? a.text(1) : QString()));
    });
    registerBuiltin(QStringLiteral("GETWORDCOUNT"), 1, 2, [](Env&, const Args& a) {
        return integer(words(a.text(0), wordDelimiters(a, 1)).size());
    });
    registerBuiltin(QStringLiteral("GETWORDNUM"), 2, 3, [](Env&, const Args& a) {
        const QStringList w = words(a.text(0), wordDelimiters(a, 2));
        const int n = a.integer(1);
        // A number outside 1 to the word count yields an empty text, not an error.
        return Value(n >= 1 && n <= w.size() ? w[n - 1] : QString());
    });
    registerBuiltin(QStringLiteral("ISALPHA"), 1, 1, [](Env&, const Args& a) {
        const QString s = a.text(0);
        // Only the first character decides, and the size test keeps an empty text from being
        // indexed; the next three functions work alike.
        return Value(!s.isEmpty() && s[0].isLetter());
    });
    registerBuiltin(QStringLiteral("ISDIGIT"), 1, 1, [](Env&, const Args& a) {
        const QString s = a.text(0);
        return Value(!s.isEmpty() && s[0].isDigit());
    });
    registerBuiltin(QStringLiteral("ISUPPER"), 1, 1, [](Env&, const Args& a) {
        const QString s = a.text(0);
        return Value(!s.isEmpty() && s[0].isUpper());
    });
    registerBuiltin(QStringLiteral("ISLOWER"), 1, 1, [](Env&, const Args& a) {
        const QString s = a.text(0);
        return Value(!s.isEmpty() && s[0].isLower());
    });
    registerBuiltin(QStringLiteral("LIKE"), 2, 2, [](Env&, const Args& a) {
        // * any run of characters, ? one character; the whole text must match.
        const QString pattern = a.text(0), s = a.text(1);
        QString re;
        // Characters other than the two wildcards are escaped, so a dot in the pattern matches
        // only a dot.
        for (QChar c : pattern)
            re += c == u'*' ? QStringLiteral(".*") : c == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
        // The anchors force a match of the whole text, and the option lets wildcards cross line
        // breaks. Trailing blanks are removed from the text but not from the pattern.
        return Value(QRegularExpression(QStringLiteral("\\A(?:") + re + QStringLiteral(")\\z"),
                                        QRegularExpression::DotMatchesEverythingOption)
                         .match(trimRight(s))
                         .hasMatch());
    });
    registerBuiltin(QStringLiteral("STREXTRACT"), 2, 5, [](Env&, const Args& a) {
        const QString s = a.text(0), begin = a.text(1);
        const QString end = a.has(2) ? a.text(2) : QString();
        const int nth = a.has(3) ? a.integer(3) : 1;
        const int flags = a.has(4) ? a.integer(4) : 0;
        const Qt::CaseSensitivity cs = (flags & 1) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // nth counts opening delimiters; with an empty one the extract starts at the text's
        // beginning and nth has no effect.
        qsizetype b = begin.isEmpty() ? 0 : findNth(s, begin, nth, cs, false);
        if (b < 0)
            return Value(QString());
        // Moves past the opening delimiter. For the second "<" to ">" in "<a><b>", b goes from 3
        // to 4, e is 5 and the result is "b".
        b += begin.size();
        qsizetype e = end.isEmpty() ? s.size() : s.indexOf(end, b, cs);
        if (e < 0) {
            // Flag 2 accepts a missing closing delimiter and takes the rest of the text; without
            // it the result is empty.
            if (!(flags & 2))
                return Value(QString());
            e = s.size();
        }
        QString r = s.mid(b, e - b);
        // Flag 4 puts the delimiters back as the caller spelled them, which can differ in case
        // from the text under flag 1. The closing one is added only if it was found, that is, if e
        // lies before the end.
        if (flags & 4)
            r = begin + r + (e < s.size() ? end : QString());
        return Value(r);
    });
    return true;
}();

} // namespace

} // namespace xb::lang
