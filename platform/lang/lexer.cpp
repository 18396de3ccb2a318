/*
 * Cuts expression text into a flat token list in one pass from left to right. tokenize() skips
 * blanks, picks a branch by the first character and appends one token per round, until it appends
 * the closing End token. A "[" and a "." are ambiguous: the token before decides whether "[" opens
 * a text, and dottedWord() looks ahead to tell .T. or .AND. from a member dot. Errors do not stop
 * the pass; they become Unknown tokens carrying their message or the stray character.
 */
#include "platform/lang/lexer.h"

namespace xb::lang {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Looks back from the "[" over spaces: in "x = [a]" the "=" stands before it and a text opens, in
// "arr [1]" the "r" makes it a subscript. At the start of the text it opens a text.
bool bracketOpensText(QStringView s, qsizetype i)
{
    qsizetype j = i - 1;
    while (j >= 0 && s[j] == u' ')
        --j;
    return j < 0 || !(isNameChar(s[j]) || s[j] == u')' || s[j] == u']');
}

namespace {

// ".T." style words: returns the token kind and length, or End.
Tok dottedWord(QStringView s, int i, int* len)
{
    static const struct {
        const char* word;
        Tok kind;
    } words[] = {{"T", Tok::True}, {"F", Tok::False}, {"Y", Tok::True}, {"N", Tok::False},
                 {"NULL", Tok::Null}, {"AND", Tok::And}, {"OR", Tok::Or}, {"NOT", Tok::Not}};
    int j = i + 1;
    while (j < s.size() && s[j].isLetter())
        ++j;
    // Without letters or without the closing dot this is no dotted word, as in ".Caption = 1".
    // *len is written only on a match, here and below.
    if (j == i + 1 || j >= s.size() || s[j] != u'.')
        return Tok::End;
    const QStringView w = s.mid(i + 1, j - i - 1);
    for (const auto& e : words) {
        if (w.compare(QLatin1StringView(e.word), Qt::CaseInsensitive) == 0) {
            *len = j - i + 1;
            return e.kind;
        }
    }
    return Tok::End;
}

bool valueEnds(Tok k)
{
    // After these, "[" opens an index rather than a text.
    return k == Tok::Name || k == Tok::RParen || k == Tok::RBracket;
}

} // namespace

QList<Token> tokenize(QStringView s)
{
    // The list ends with an End token at position n, even for empty text, so the parser has
    // something to stop at.
    QList<Token> out;
    int i = 0;
    const int n = int(s.size());
    bool space = false;
    while (true) {
        while (i < n && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n')) {
            ++i;
            space = true;
        }
        Token t;
        t.pos = i;
        // The parser needs this to tell "f(x)", a call, from "f (x)", and "a.b" from "a .b".
        t.spaceBefore = space;
        space = false;
        if (i >= n) {
            t.kind = Tok::End;
            out.append(t);
            return out;
        }
        const QChar c = s[i];
        auto single = [&](Tok k, int len = 1) {
            t.kind = k;
            t.len = len;
            i += len;
        };
        // A null character at the end of the text, so the two-character tests below fail there
        // without reading past it.
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c.isDigit() || (c == u'.' && next.isDigit())) {
            int j = i;
            while (j < n && s[j].isDigit())
                ++j;
            // The dot belongs to the number unless it starts a dotted word: "1.5" and "1." keep
            // it, but "1.AND.2" must give 1, And, 2. The length written to t.len here is scratch
            // and is overwritten below.
            if (j < n && s[j] == u'.' && !(j + 1 < n && s[j + 1].isLetter() && dottedWord(s, j, &t.len) != Tok::End)) {
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                // An exponent needs at least one digit. "1e+5" is one number, while "2e" gives the
                // number 2 and then the name e, because j has not moved.
                if (k < n && s[k].isDigit()) {
                    while (k < n && s[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            t.kind = Tok::Number;
            t.text = s.mid(i, j - i).toString();
            t.len = j - i;
            i = j;
        } else if (isNameStart(c)) {
            int j = i + 1;
            while (j < n && isNameChar(s[j]))
                ++j;
            t.text = s.mid(i, j - i).toString();
            t.len = j - i;
            i = j;
            // AND, OR and NOT are operators without their dots too, in any case.
            if (t.text.compare(u"AND", Qt::CaseInsensitive) == 0)
                t.kind = Tok::And;
            else if (t.text.compare(u"OR", Qt::CaseInsensitive) == 0)
                t.kind = Tok::Or;
            else if (t.text.compare(u"NOT", Qt::CaseInsensitive) == 0)
                t.kind = Tok::Not;
            else
                t.kind = Tok::Name;
        } else if (c == u'\'' || c == u'"' || (c == u'[' && (out.isEmpty() || !valueEnds(out.last().kind)))) {
            const QChar close = c == u'[' ? QChar(u']') : c;
            // There are no escapes: the first closing quote ends the text, so 'a''b' gives two
            // String tokens. Another kind of quote inside is plain content.
            const int j = int(s.indexOf(close, i + 1));
            if (j < 0) {
                t.kind = Tok::Unknown;
                // The message travels in the token's text and the rest of the input is swallowed,
                // so End follows directly.
                t.text = QStringLiteral("unterminated text");
                t.len = n - i;
                i = n;
            } else {
                t.kind = Tok::String;
                t.text = s.mid(i + 1, j - i - 1).toString();
                // The length includes the quotes though the text does not; the parser cuts the
                // written form out of the source by pos and len.
                t.len = j - i + 1;
                i = j + 1;
            }
        } else if (c == u'{') {
            const int j = int(s.indexOf(u'}', i + 1));
            if (j < 0) {
                t.kind = Tok::Unknown;
                t.text = QStringLiteral("unterminated date");
                t.len = n - i;
                i = n;
            } else {
                // What stands between the braces is not checked here; parseDateLiteral() does that
                // later.
                t.kind = Tok::Date;
                t.text = s.mid(i + 1, j - i - 1).toString();
                t.len = j - i + 1;
                i = j + 1;
            }
        } else if (c == u'.') {
            int len = 0;
            const Tok k = dottedWord(s, i, &len);
            if (k != Tok::End)
                single(k, len);
            else
                single(Tok::Dot);
        } else {
            switch (c.unicode()) {
            case '+': single(Tok::Plus); break;
            case '-': if (next == u'>') single(Tok::Arrow, 2); else single(Tok::Minus); break;
            case '*': if (next == u'*') single(Tok::Power, 2); else single(Tok::Star); break;
            case '/': single(Tok::Slash); break;
            case '%': single(Tok::Percent); break;
            case '^': single(Tok::Power); break;
            case '=': if (next == u'=') single(Tok::EqEq, 2); else single(Tok::Eq); break;
            case '<':
                if (next == u'=') single(Tok::Le, 2);
                else if (next == u'>') single(Tok::Ne, 2);
                else single(Tok::Lt);
                break;
            case '>': if (next == u'=') single(Tok::Ge, 2); else single(Tok::Gt); break;
            case '!': if (next == u'=') single(Tok::Ne, 2); else single(Tok::Not); break;
            case '#': single(Tok::Ne); break;
            case '$': single(Tok::Dollar); break;
            case '(': single(Tok::LParen); break;
            case ')': single(Tok::RParen); break;
            // Reached only after a name, ")" or "]"; any other "[" was read as a text above.
            case '[': single(Tok::LBracket); break;
            case ']': single(Tok::RBracket); break;
            case ',': single(Tok::Comma); break;
            case '&': single(Tok::Amp); break;
            case '@': single(Tok::At); break;
            case ':': single(Tok::Colon); break;
            case ';': single(Tok::Semicolon); break;
            default:
                t.kind = Tok::Unknown;
                t.text = QString(c);
                // Moves past the character, without which the loop would never end.
                single(Tok::Unknown);
                break;
            }
        }
        out.append(t);
    }
}

} // namespace xb::lang
