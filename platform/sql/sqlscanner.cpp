/*
 * Cuts SQL text into tokens and answers searches and rewrites from those tokens, so that quoted
 * text is never taken for a keyword. scanSql does the cutting, private helpers find a phrase or a
 * name among the tokens, and the public functions combine them. Nothing is kept between calls, and
 * token offsets hold only for the very text that was scanned. Name rewrites copy the source in
 * slices between matches, which leaves everything outside the replaced parts as written.
 * holdsOneStatement makes its own pass under stricter rules, since the tokens know neither
 * comments nor dollar quoting.
 */
#include "platform/sql/sqlscanner.h"

namespace xb::sql {

namespace {

bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Only the words are compared later; the gap between them is matched as one Space token, so "group
// by" also finds the two words when a line break or several blanks separate them.
QStringList phraseWords(QStringView phrase)
{
    return phrase.toString().split(u' ', Qt::SkipEmptyParts);
}

// The view points into sql, so the token must come from a scan of that same text and the result
// must not outlive it.
QStringView textOf(QStringView sql, const ScanToken& t) { return sql.mid(t.pos, t.len); }

bool isDot(QStringView sql, const ScanToken& t) { return t.kind == ScanToken::Punct && sql[t.pos] == u'.'; }

// Index of the first token at or after offset `from`.
int tokenAt(const QList<ScanToken>& tokens, int from)
{
    // An offset inside a token gives the token after it. When no token qualifies the result is
    // tokens.size(), so callers test the index before using it.
    int i = 0;
    while (i < tokens.size() && tokens[i].pos < from)
        ++i;
    return i;
}

// The tokens of the phrase matched from token i (spaces between words
// only); the index after the last word, or -1.
int matchPhrase(QStringView sql, const QList<ScanToken>& tokens, int i, const QStringList& words)
{
    for (int w = 0; w < words.size(); ++w) {
        if (w > 0) {
            // A run of blanks is a single Space token, hence one step is enough. Anything else
            // between the words, such as a dot, breaks the phrase.
            if (i >= tokens.size() || tokens[i].kind != ScanToken::Space)
                return -1;
            ++i;
        }
        if (i >= tokens.size() || tokens[i].kind != ScanToken::Word || tokens[i].depth != 0
            || textOf(sql, tokens[i]).compare(words[w], Qt::CaseInsensitive) != 0)
            return -1;
        ++i;
    }
    return i;
}

int findIn(QStringView sql, const QList<ScanToken>& tokens, const QStringList& words, int from, int* end)
{
    // With no words matchPhrase would succeed at once and return i itself, and tokens[after - 1]
    // would then be the token before the match, or index -1 at the start.
    if (words.isEmpty())
        return -1;
    for (int i = tokenAt(tokens, from); i < tokens.size(); ++i) {
        const int after = matchPhrase(sql, tokens, i, words);
        if (after < 0)
            continue;
        // Written on a match only; after a failed search the caller's variable still holds its
        // former value.
        if (end)
            *end = tokens[after - 1].pos + tokens[after - 1].len;
        return tokens[i].pos;
    }
    return -1;
}

// The text from offset `pos` up to the next blank outside literals (or the end).
QString nameAt(QStringView sql, const QList<ScanToken>& tokens, int pos)
{
    int i = tokenAt(tokens, pos);
    while (i < tokens.size() && tokens[i].kind == ScanToken::Space)
        ++i;
    if (i >= tokens.size())
        return {};
    const int start = tokens[i].pos;
    int stop = start;
    // Joins every token up to the next blank, so a dotted name comes out whole. A quoted name is
    // one token whatever blanks it holds: from "My Table" T the result is "My Table" with its
    // marks.
    for (; i < tokens.size() && tokens[i].kind != ScanToken::Space; ++i)
        stop = tokens[i].pos + tokens[i].len;
    return sql.mid(start, stop - start).toString();
}

} // namespace

QList<ScanToken> scanSql(QStringView sql)
{
    QList<ScanToken> out;
    int depth = 0;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        ScanToken t;
        t.pos = i;
        const QChar c = sql[i];
        if (c.isSpace()) {
            t.kind = ScanToken::Space;
            while (i < n && sql[i].isSpace())
                ++i;
        } else if (c == u'\'' || c == u'"' || c == u'[') {
            t.kind = ScanToken::Quoted;
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    // Only the two quote marks can be doubled; in brackets the first "]" closes.
                    // In 'it''s' the middle pair is stepped over and the last mark ends the token.
                    if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (isWordStart(c)) {
            t.kind = ScanToken::Word;
            while (i < n && isWordChar(sql[i]))
                ++i;
        } else if (c.isDigit()) {
            t.kind = ScanToken::Number;
            // Taking the dot into the number keeps 1.5 a single token, so its dot is not seen by
            // isDot as one that joins names.
            while (i < n && (sql[i].isDigit() || sql[i] == u'.'))
                ++i;
        } else {
            t.kind = ScanToken::Punct;
            ++i;
            if (c == u'(') {
                // The opening parenthesis carries the depth outside it, as the closing one does
                // below: in "(a)" both marks have depth 0 and the word has 1. It is appended here
                // because the common end of the loop would store the raised depth.
                t.depth = depth++;
                t.len = 1;
                out.append(t);
                continue;
            }
            // A surplus ")" leaves the depth at 0. Below zero, the words after it would no longer
            // pass the depth 0 test of matchPhrase.
            if (c == u')' && depth > 0)
                --depth;
        }
        t.len = i - t.pos;
        t.depth = depth;
        out.append(t);
    }
    return out;
}

int findKeyword(QStringView sql, QStringView phrase, int from, int* end)
{
    return findIn(sql, scanSql(sql), phraseWords(phrase), from, end);
}

int clauseEnd(QStringView sql, const QStringList& phrases, int from)
{
    // One scan serves all the phrases; the smallest position wins, whatever order the phrases are
    // given in.
    const QList<ScanToken> tokens = scanSql(sql);
    int best = int(sql.size());
    for (const QString& p : phrases) {
        const int at = findIn(sql, tokens, phraseWords(p), from, nullptr);
        if (at >= 0 && at < best)
            best = at;
    }
    return best;
}

QString addToWhere(const QString& sql, const QString& condition)
{
    const QList<ScanToken> tokens = scanSql(sql);
    int whereEnd = 0;
    const int w = findIn(sql, tokens, {QStringLiteral("where")}, 0, &whereEnd);
    const int searchFrom = w >= 0 ? whereEnd : 0;
    int e = -1;
    for (const QStringList& words : {QStringList{QStringLiteral("group"), QStringLiteral("by")},
                                     QStringList{QStringLiteral("order"), QStringLiteral("by")}}) {
        const int at = findIn(sql, tokens, words, searchFrom, nullptr);
        if (at >= 0 && (e < 0 || at < e))
            e = at;
    }
    // "select * from t where a=1 or b=2 order by c" with the condition d=3 becomes "select * from
    // t where (a=1 or b=2) and d=3 order by c". Without the parentheses the "and" would bind to
    // b=2 alone. The condition itself goes in as given, without parentheses of its own.
    if (w >= 0 && e >= 0)
        return sql.left(whereEnd) + QStringLiteral(" (") + sql.mid(whereEnd, e - whereEnd).trimmed()
               + QStringLiteral(") and ") + condition + u' ' + sql.mid(e);
    if (w >= 0)
        return sql.left(whereEnd) + QStringLiteral(" (") + sql.mid(whereEnd).trimmed() + QStringLiteral(") and ")
               + condition;
    if (e >= 0) {
        QString head = sql.left(e);
        while (head.endsWith(u' '))
            head.chop(1);
        return head + QStringLiteral(" where ") + condition + u' ' + sql.mid(e);
    }
    return sql + QStringLiteral(" where ") + condition;
}

QStringList tablesFromSelect(const QString& sql, QChar openDelimiter)
{
    Q_UNUSED(openDelimiter); // a delimited name is one token of the scanner
    int fromEnd = 0;
    if (findKeyword(sql, u"from", 0, &fromEnd) < 0)
        return {};
    const int stop = clauseEnd(sql, {QStringLiteral("where"), QStringLiteral("order by"), QStringLiteral("group by")},
                               fromEnd);
    // The tokens below come from a scan of this shorter text, so their offsets count from its
    // start and must not be mixed with offsets in sql.
    const QString text = sql.mid(fromEnd, stop - fromEnd).trimmed();
    const QList<ScanToken> tokens = scanSql(text);
    QStringList names;
    const QStringList join = {QStringLiteral("join")};
    int joinEnd = 0;
    // For "A inner join B on A.X = B.X left join C on ..." the first name is read at offset 0 and
    // one more after each JOIN, giving A, B, C. Continuing from joinEnd makes each search start
    // past the JOIN just handled.
    if (findIn(text, tokens, join, 0, &joinEnd) >= 0) {
        names << nameAt(text, tokens, 0);
        int at = 0;
        while (findIn(text, tokens, join, at, &joinEnd) >= 0) {
            names << nameAt(text, tokens, joinEnd);
            at = joinEnd;
        }
        return names;
    }
    return splitList(text);
}

QString firstTableOfSelect(const QString& sql, QChar openDelimiter, QChar closeDelimiter)
{
    int fromEnd = 0;
    if (findKeyword(sql, u"from", 0, &fromEnd) < 0)
        return {};
    QString name = nameAt(sql, scanSql(sql), fromEnd);
    if (name.startsWith(openDelimiter)) {
        // The search starts at 1 because the opening and closing delimiters may be the same
        // character. With no closing one, the rest of the name is returned.
        const int close = name.indexOf(closeDelimiter, 1);
        return close < 0 ? name.mid(1) : name.mid(1, close - 1);
    }
    return name;
}

QString replaceIdentifier(const QString& sql, const QString& name, const QString& replacement, bool caseSensitive,
                          bool wholeChain)
{
    const QStringList parts = name.split(u'.');
    if (name.isEmpty())
        return sql;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QList<ScanToken> tokens = scanSql(sql);
    QString out;
    int copied = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        // parts matched as Word . Word . Word ...
        int j = i;
        bool ok = true;
        for (int p = 0; p < parts.size() && ok; ++p) {
            if (p > 0) {
                // The dot has to touch both words, as a blank would be a Space token in its place:
                // A.FIELD is found, "A . FIELD" is not.
                ok = j < tokens.size() && isDot(sql, tokens[j]);
                ++j;
            }
            ok = ok && j < tokens.size() && tokens[j].kind == ScanToken::Word
                 && QStringView(sql).mid(tokens[j].pos, tokens[j].len).compare(parts[p], cs) == 0;
            ++j;
        }
        if (!ok)
            continue;
        // A dot on either side means the match is part of a longer name. Looking for KEY1, this
        // passes over both X.KEY1 and KEY1.X.
        if (wholeChain) {
            const bool before = i > 0 && isDot(sql, tokens[i - 1]);
            const bool after = j < tokens.size() && isDot(sql, tokens[j]);
            if (before || after)
                continue;
        }
        // `copied` marks how far the source has been written out. The replacement goes straight to
        // the output and is not scanned again, so it may contain the name it replaces.
        out += QStringView(sql).mid(copied, tokens[i].pos - copied);
        out += replacement;
        copied = tokens[j - 1].pos + tokens[j - 1].len;
        i = j - 1;
    }
    out += QStringView(sql).mid(copied);
    return out;
}

QString replaceQualifier(const QString& sql, const QString& alias, const QString& replacement)
{
    const QList<ScanToken> tokens = scanSql(sql);
    QString out;
    int copied = 0;
    for (int i = 0; i + 1 < tokens.size(); ++i) {
        const ScanToken& t = tokens[i];
        if (t.kind != ScanToken::Word || !isDot(sql, tokens[i + 1])
            || QStringView(sql).mid(t.pos, t.len).compare(alias, Qt::CaseInsensitive) != 0)
            continue;
        // A word after a dot is in the middle of a chain: for the alias A, the A of X.A.F is not
        // the qualifier.
        if (i > 0 && isDot(sql, tokens[i - 1]))
            continue;
        out += QStringView(sql).mid(copied, t.pos - copied);
        out += replacement;
        // With a replacement the dot stays in the source and is copied with the next slice: A.F
        // becomes B.F. With an empty one the dot is skipped as well, leaving F.
        copied = replacement.isEmpty() ? tokens[i + 1].pos + tokens[i + 1].len : t.pos + t.len;
    }
    out += QStringView(sql).mid(copied);
    return out;
}

QStringList splitList(const QString& list)
{
    QStringList items;
    int start = 0;
    // Commas inside a call have depth 1 or more and do not split: "f(a, b), c" gives "f(a, b)" and
    // "c".
    for (const ScanToken& t : scanSql(list))
        if (t.kind == ScanToken::Punct && t.depth == 0 && list[t.pos] == u',') {
            items << list.mid(start, t.pos - start).trimmed();
            start = t.pos + 1;
        }
    items << list.mid(start).trimmed();
    items.removeAll(QString());
    return items;
}

QString replaceTableAfterFrom(const QString& sql, const QString& table, const QString& replacement)
{
    int fromEnd = 0;
    if (findKeyword(sql, u"from", 0, &fromEnd) < 0)
        return sql;
    const QList<ScanToken> tokens = scanSql(sql);
    int i = tokenAt(tokens, fromEnd);
    while (i < tokens.size() && tokens[i].kind == ScanToken::Space)
        ++i;
    // The statement comes back unchanged unless the table is a bare word right after FROM; a
    // quoted name or the first part of a dotted name does not count.
    if (i >= tokens.size() || tokens[i].kind != ScanToken::Word
        || QStringView(sql).mid(tokens[i].pos, tokens[i].len).compare(table, Qt::CaseInsensitive) != 0
        || (i + 1 < tokens.size() && isDot(sql, tokens[i + 1])))
        return sql;
    return sql.left(tokens[i].pos) + replacement + sql.mid(tokens[i].pos + tokens[i].len);
}

bool holdsOneStatement(QStringView sql)
{
    const auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    const qsizetype n = sql.size();
    bool ended = false; // a ";" was met: only blanks and comments may follow
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(u"*/", i + 2);
            if (close < 0)
                return false;
            i = close + 2;
            continue;
        }
        // Blanks and comments were consumed above, so whatever gets here after a ";" is refused, a
        // second ";" included.
        if (ended)
            return false;
        if (c == u';') {
            ended = true;
            ++i;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            // A doubled mark stays inside; the first single one closes.
            qsizetype j = i + 1;
            for (;;) {
                const qsizetype close = sql.indexOf(c, j);
                if (close < 0)
                    return false;
                if (close + 1 < n && sql[close + 1] == c) {
                    j = close + 2;
                    continue;
                }
                i = close + 1;
                break;
            }
            continue;
        }
        // A "$" that follows a word character belongs to that word and opens nothing. For "$$" the
        // loop below takes no step and the tag is the two signs; for "$1" the digit is not
        // accepted in first place, so no tag is found.
        if (c == u'$' && (i == 0 || !wordChar(sql[i - 1]))) {
            // $tag$ opens text that runs to the same $tag$ ($1 is a parameter).
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetter() || sql[j] == u'_' || (j > i + 1 && sql[j].isDigit())))
                ++j;
            if (j < n && sql[j] == u'$') {
                const QStringView tag = sql.mid(i, j - i + 1);
                const qsizetype close = sql.indexOf(tag, j + 1);
                if (close < 0)
                    return false;
                i = close + tag.size();
                continue;
            }
        }
        ++i;
    }
    return true;
}

} // namespace xb::sql
