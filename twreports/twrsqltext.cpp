/*
 * Finds and replaces table names in SELECT text without a full parser. A small scanner cuts the
 * text into words, quoted names, commas and other signs, each with its position; the public
 * functions look for keywords and names among these pieces. Text inside single quotes is never
 * taken for a keyword or a name.
 */
#include "twreports/twrsqltext.h"

#include <algorithm>

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'@'; }

// The words and quoted names of the text, skipping single-quoted literals.
struct Piece {
    enum Kind { WordPiece, QuotedName, Comma, Other } kind;
    qsizetype start, end; // end: one past
};

QList<Piece> pieces(const QString& s)
{
    QList<Piece> out;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < s.size()) {
                if (s[j] == u'\'') {
                    // A doubled quote is part of the literal: in 'it''s' the scan steps over
                    // positions 3 and 4 and ends at the quote at 6. An unclosed literal runs to
                    // the end of the text.
                    if (j + 1 < s.size() && s[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.append({Piece::Other, i, qMin(j + 1, s.size())});
            i = j + 1;
        } else if (c == u'"' || c == u'[') {
            const QChar close = c == u'"' ? u'"' : u']';
            const qsizetype j = s.indexOf(close, i + 1);
            const qsizetype end = j < 0 ? s.size() : j + 1;
            out.append({Piece::QuotedName, i, end});
            i = end;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            // These signs join a name but cannot start one, so a qualified name such as dbo.Orders
            // or a path stays one piece.
            while (j < s.size() && (isWordChar(s[j]) || s[j] == u'.' || s[j] == u'!' || s[j] == u'\\' || s[j] == u'/'
                                    || s[j] == u':'))
                ++j;
            out.append({Piece::WordPiece, i, j});
            i = j;
        } else if (c == u',') {
            out.append({Piece::Comma, i, i + 1});
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else {
            out.append({Piece::Other, i, i + 1});
            ++i;
        }
    }
    return out;
}

bool isKeyword(const QString& s, const Piece& p, const char* word)
{
    return p.kind == Piece::WordPiece && QStringView(s).mid(p.start, p.end - p.start).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool endsFromList(const QString& s, const Piece& p)
{
    for (const char* w : {"where", "group", "order", "having", "union", "join", "on", "inner", "left", "right", "full",
                          "outer", "cross", "into", "limit", "natural"})
        if (isKeyword(s, p, w))
            return true;
    return p.kind == Piece::Other && s[p.start] == u')';
}

TWRTableRef refOf(const QString& s, const Piece& t, bool afterKeyword)
{
    TWRTableRef r;
    r.start = t.start;
    r.length = t.end - t.start;
    r.quoted = t.kind == Piece::QuotedName;
    // The name loses its quotes, while start and length still cover them, so a replacement takes
    // the quotes away too. The qMax keeps a lone quote from giving a negative length.
    r.name = r.quoted ? s.mid(t.start + 1, qMax<qsizetype>(0, t.end - t.start - 2)) : s.mid(t.start, r.length);
    r.afterKeyword = afterKeyword;
    return r;
}

} // namespace

QList<TWRTableRef> TWRTableRefs(const QString& s)
{
    QList<TWRTableRef> out;
    const QList<Piece> ps = pieces(s);
    bool inFromList = false;
    for (qsizetype i = 0; i < ps.size(); ++i) {
        const Piece& p = ps[i];
        const bool from = isKeyword(s, p, "from");
        const bool join = isKeyword(s, p, "join");
        if (from || join) {
            // Commas separate tables only in a FROM list. JOIN ends the list, so commas in its
            // condition are not read as table separators.
            inFromList = from;
            if (i + 1 < ps.size() && ps[i + 1].kind != Piece::Other && ps[i + 1].kind != Piece::Comma) {
                out.append(refOf(s, ps[i + 1], true));
                // The name is already recorded, so the scan skips it.
                ++i;
            }
            continue;
        }
        if (inFromList && endsFromList(s, p)) {
            inFromList = false;
            continue;
        }
        if (inFromList && p.kind == Piece::Comma && i + 1 < ps.size()
            && (ps[i + 1].kind == Piece::WordPiece || ps[i + 1].kind == Piece::QuotedName)) {
            out.append(refOf(s, ps[i + 1], false));
            ++i;
        }
    }
    return out;
}

qsizetype TWRFromPosition(const QString& s)
{
    for (const Piece& p : pieces(s))
        if (isKeyword(s, p, "from"))
            return p.start;
    return -1;
}

QString TWRReplaceName(const QString& s, const QString& name, const QString& replacement)
{
    QList<std::pair<TWRTableRef, QString>> spans;
    for (const Piece& p : pieces(s)) {
        if (p.kind != Piece::WordPiece)
            continue;
        const QStringView word = QStringView(s).mid(p.start, p.end - p.start);
        // Matches the whole word or the part before its first dot, and replaces just that part:
        // with Orders becoming T1, Orders.id turns into T1.id while Orders2.id stays.
        if (word.compare(name, Qt::CaseInsensitive) == 0
            || (word.size() > name.size() && word.startsWith(name, Qt::CaseInsensitive) && word[name.size()] == u'.')) {
            TWRTableRef r;
            r.start = p.start;
            r.length = name.size();
            spans.append({r, replacement});
        }
    }
    return TWRReplaceSpans(s, spans);
}

QString TWRReplaceSpans(const QString& text, QList<std::pair<TWRTableRef, QString>> spans)
{
    // Replacing from the end backwards keeps the earlier positions valid, even when a replacement
    // has another length. The spans must not overlap.
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first.start > b.first.start; });
    QString out = text;
    for (const auto& [r, replacement] : spans)
        out.replace(r.start, r.length, replacement);
    return out;
}
