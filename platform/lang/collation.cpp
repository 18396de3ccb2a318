#include "platform/lang/collation.h"

#include "platform/runtime/cp1252.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <memory>

namespace xb {

namespace {

bool inCp1252(char16_t c) { return cp1252Code(QChar(c)) >= 0; }

char16_t caseOf(char16_t c, bool upper)
{
    const char32_t m = upper ? QChar::toUpper(char32_t(c)) : QChar::toLower(char32_t(c));
    if (m == c || m > 0xFFFF || QChar::isSurrogate(m))
        return c;
    // Within the code page: a character the program's code page holds never
    // becomes one it cannot store.
    if (inCp1252(c) && !inCp1252(char16_t(m)))
        return c;
    return char16_t(m);
}

template <bool Upper>
QString changeCase(const QString& s)
{
    const char16_t* in = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    constexpr char16_t from = Upper ? u'a' : u'A', to = Upper ? u'z' : u'Z';
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = in[i];
        if (c >= 0x80 ? caseOf(c, Upper) != c : (c >= from && c <= to))
            break;
    }
    if (i == n)
        return s;
    QString r(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(r.data());
    std::copy(in, in + i, out);
    for (; i < n; ++i) {
        const char16_t c = in[i];
        out[i] = c >= 0x80 ? caseOf(c, Upper) : (c >= from && c <= to ? char16_t(c ^ 0x20) : c);
    }
    return r;
}

// Letters without a canonical decomposition that still have a base letter.
char16_t baseLetter(char16_t c)
{
    switch (c) {
    case 0x00DF: return u's';                 // ß
    case 0x00D8: case 0x00F8: return u'O';    // Ø ø
    case 0x00C6: case 0x00E6: return u'A';    // Æ æ
    case 0x0152: case 0x0153: return u'O';    // Œ œ
    case 0x00D0: case 0x00F0: return u'D';    // Ð ð
    case 0x0110: case 0x0111: return u'D';    // Đ đ
    case 0x0141: case 0x0142: return u'L';    // Ł ł
    case 0x0131: return u'I';                 // ı
    default: break;
    }
    // The first character of the canonical decomposition, as often as it
    // decomposes further (ǘ is ü and an accent, ü is u and a diaeresis).
    for (int i = 0; i < 4; ++i) {
        const QChar q(c);
        if (q.decompositionTag() != QChar::Canonical)
            break;
        const QString d = q.decomposition();
        if (d.isEmpty() || d[0].isSurrogate())
            break;
        c = d[0].unicode();
    }
    return c;
}

} // namespace

char16_t upperChar(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    return caseOf(c, true);
}

char16_t lowerChar(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return caseOf(c, false);
}

QString upperText(const QString& s) { return changeCase<true>(s); }
QString lowerText(const QString& s) { return changeCase<false>(s); }

namespace detail {

const char16_t* generalFoldTable()
{
    static const std::unique_ptr<char16_t[]> table = [] {
        auto t = std::make_unique<char16_t[]>(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c)) {
                t[c] = char16_t(c);
                continue;
            }
            const char16_t base = baseLetter(char16_t(c));
            const char32_t up = QChar::toUpper(char32_t(base));
            t[c] = up > 0xFFFF || QChar::isSurrogate(up) ? base : char16_t(up);
        }
        return t;
    }();
    return table.get();
}

} // namespace detail

QString generalFold(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < s.size(); ++i)
        o[i] = generalFoldChar(s[i].unicode());
    return out;
}

namespace {

// Folded characters compared; padded: the shorter text counts as padded with
// blanks, else it sorts first.
int compareFolded(QStringView a, QStringView b, bool padded)
{
    const qsizetype n = padded ? std::max(a.size(), b.size()) : std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = i < a.size() ? generalFoldChar(a[i].unicode()) : u' ';
        const char16_t cb = i < b.size() ? generalFoldChar(b[i].unicode()) : u' ';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (padded || a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

int generalCompare(QStringView a, QStringView b) { return compareFolded(a, b, true); }
int generalCompareSql(QStringView a, QStringView b) { return compareFolded(a, b, false); }

int generalCompareUtf8(const char* a, int na, const char* b, int nb)
{
    // ASCII (most keys) byte by byte: groupings and sorts call this for
    // every comparison.
    // Equal bytes first: a grouping's sort compares mostly keys of one
    // group.
    if (na == nb && std::memcmp(a, b, size_t(na)) == 0)
        return 0;
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    const int n = std::min(na, nb);
    int i = 0;
    for (; i < n; ++i) {
        unsigned char ca = pa[i], cb = pb[i];
        if ((ca | cb) & 0x80)
            break;
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i == n)
        return na == nb ? 0 : (na < nb ? -1 : 1);
    // The bytes before i are ASCII, so i is where a character starts.
    return generalCompareSql(QString::fromUtf8(a + i, na - i), QString::fromUtf8(b + i, nb - i));
}

QByteArray generalKey(QStringView s)
{
    // UTF-8 keeps the characters' order in its bytes; folded Latin text is
    // ASCII, one byte a character.
    QByteArray out(s.size(), Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t f = generalFoldChar(s[i].unicode());
        if (f >= 0x80)
            return generalFold(s).toUtf8();
        o[i] = char(f);
    }
    return out;
}

} // namespace xb
