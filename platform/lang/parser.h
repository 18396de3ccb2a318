#pragma once
// The expression parser. It reads tokens from a position and stops at the
// first token that cannot continue the expression, so that the statement
// parser of program text can use it for the expressions inside statements.

#include "platform/lang/ast.h"
#include "platform/lang/lexer.h"

#include <QList>
#include <QString>

namespace xb::lang {

// Deeper nesting than this is an error, not a stack overflow.
constexpr int MaxNesting = 200;

// The comparison operator a token stands for (= == <> < <= > >= $), or
// Op::Empty; the SQL dialect's parser shares it.
Op relationalOperator(Tok kind);

class Parser {
public:
    explicit Parser(QStringView text);
    Parser(QStringView text, QList<Token> tokens);

    // The whole text as one expression (error 10 when anything is left).
    NodePtr parseAll();
    // One expression from the current token on.
    NodePtr parseExpression();
    // One operand with its members, subscripts and calls (an assignment's
    // target).
    NodePtr parseOperand() { return parsePostfix(parsePrimary()); }

    const Token& peek(int ahead = 0) const;
    const Token& next();
    bool accept(Tok k);
    void expect(Tok k, const char* what);
    bool atEnd() const { return peek().kind == Tok::End; }
    int index() const { return m_pos; }
    void setIndex(int i) { m_pos = i; }
    QStringView text() const { return m_text; }
    // Raise a syntax error at the token.
    [[noreturn]] void fail(const Token& t, const QString& why) const;

private:
    NodePtr parseOr();
    NodePtr parseAnd();
    NodePtr parseNot();
    NodePtr parseRelation();
    NodePtr parseSum();
    NodePtr parseProduct();
    NodePtr parseUnary();
    NodePtr parsePower();
    NodePtr parsePowerOperand(); // an exponent: a primary with its sign
    NodePtr withSign(const Token& sign, NodePtr operand);
    NodePtr parsePostfix(NodePtr base);
    NodePtr parsePrimary();
    void parseArguments(Node* call, Tok close);
    NodePtr makeNode(Op op, const Token& at);

    QStringView m_text;
    QList<Token> m_tokens;
    int m_pos = 0;
    int m_depth = 0;
};

// A date or date-time literal from the text between its braces, read with
// strict date checking off for the forms in the user's date format.
Value parseDateLiteral(QStringView inner);
// Whether the literal is in the user's date format (neither {^...} nor
// empty), so that its value depends on the date settings.
bool isUserFormatDate(QStringView inner);
// The settings such a literal is read under (SET DATE's order, SET
// STRICTDATE) as one number, to tell when it must be read again.
signed char dateLiteralSettings();
// A literal node's value under the current settings.
const Value& literalValue(const Node& n);

} // namespace xb::lang
