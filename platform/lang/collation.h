#pragma once
// Letter case and the GENERAL collation: one rule for the language's
// comparisons, the SQL engine's XBGENERAL collation, index keys and anyone
// who must compare texts the way rows were sorted (group breaks).

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace xb {

// UPPER and LOWER of one character: its one-to-one mapping (never two
// characters, so a text keeps its length), and a character of Windows-1252
// only to another character of Windows-1252 (chr(181) and chr(223) keep
// their case; characters of other code pages take their own mapping).
char16_t upperChar(char16_t c);
char16_t lowerChar(char16_t c);
// Whole texts by that rule; ASCII text takes a fast path and a text that
// needs no change is returned without a copy.
QString upperText(const QString& s);
QString lowerText(const QString& s);

// The GENERAL collation folds each character to its base letter in upper
// case ("á", "Á" and "a" are all "A"; "ß" is "S", "ø" is "O"), one character
// for one, so that accented letters sort beside their base letters and
// letter case is ignored.
inline char16_t generalFoldChar(char16_t c);
QString generalFold(QStringView s);

// -1, 0 or 1: the two texts compared under the GENERAL collation, the
// shorter one counting as padded with blanks (so trailing blanks never
// matter). This is the comparison of SET COLLATE TO "GENERAL" everywhere.
int generalCompare(QStringView a, QStringView b);
// The SQL engine's form of that order (its texts are kept without trailing
// blanks): as SQLite's own collations, a text that another begins with sorts
// first, so trailing blanks count here. For UTF-8 bytes (ASCII without
// decoding) and for texts.
int generalCompareUtf8(const char* a, int na, const char* b, int nb);
int generalCompareSql(QStringView a, QStringView b);
// Index key bytes of a text under the GENERAL collation: byte order of the
// key is the order of generalCompare (for texts without characters below
// the blank).
QByteArray generalKey(QStringView s);

namespace detail {
const char16_t* generalFoldTable();
}

inline char16_t generalFoldChar(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    return detail::generalFoldTable()[c];
}

} // namespace xb
