#pragma once
// Tokens of xBase text. The lexer knows the dotted words (.T., .AND.),
// the three kinds of text quotes, brace literals and the operators; it
// reports the position of every token for error messages.

#include <QList>
#include <QString>
#include <QStringView>

namespace xb::lang {

enum class Tok {
    End,
    Number,
    String,
    Date,      // the text between braces, braces removed
    Name,
    True,      // .T. .Y.
    False,     // .F. .N.
    Null,      // .NULL.
    And,       // .AND. AND
    Or,        // .OR. OR
    Not,       // .NOT. NOT !
    Plus, Minus, Star, Slash, Percent, Power, // ^ **
    Eq, EqEq, Ne, Lt, Le, Gt, Ge, Dollar,
    LParen, RParen, LBracket, RBracket, Comma, Dot, Arrow, // ->
    Amp,       // & macro
    Assign,    // only when asked for: not produced by the expression lexer
    At,        // @
    Colon,
    Semicolon,
    Unknown,
};

struct Token {
    Tok kind = Tok::End;
    int pos = 0;      // offset in the text
    int len = 0;
    QString text;     // names (as written), string contents, number and date text
    bool spaceBefore = false;
};

// Splits text into tokens. Errors (an unterminated text or brace, a stray
// character) become Tok::Unknown tokens; the parser reports them.
QList<Token> tokenize(QStringView text);

bool isNameStart(QChar c);
bool isNameChar(QChar c);
// Whether the "[" at position i opens a text (and not an array subscript):
// it does unless a name, ")" or "]" stands before it.
bool bracketOpensText(QStringView s, qsizetype i);

} // namespace xb::lang
