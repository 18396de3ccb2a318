/*
 * Turns the tokens of an expression into a tree of nodes by recursive descent, one method per
 * level of precedence, from parseOr() as the loosest down to parsePrimary() for single operands.
 * The methods share the read position m_pos and the nesting count m_depth; next() moves the
 * position forward and fail() leaves by throwing a syntax error. Left operands are wrapped in a
 * new node as operators are met, so equal operators group to the left. Date literals are evaluated
 * while parsing, and literalValue() reads those written in a user format again when the date
 * settings have changed.
 */
#include "platform/lang/parser.h"

#include "platform/lang/functions.h"
#include "platform/lang/settings.h"
#include "platform/runtime/error.h"

#include <QRegularExpression>

#include <cmath>

namespace xb::lang {

namespace {

constexpr int DateInvalid = 2034; // "Date/Datetime evaluated to an invalid value."

// Counts one level of recursion for as long as it lives, so that deeply nested text ends in a
// syntax error instead of exhausting the stack.
struct DepthGuard {
    DepthGuard(int& d, const Parser& p, const Token& t) : m_d(d)
    {
        if (++m_d > MaxNesting)
            p.fail(t, QStringLiteral("expression is nested too deeply"));
    }
    ~DepthGuard() { --m_d; }
    int& m_d;
};

// The decimals come from the way the number is written: "1.50" has 4 characters with the dot at 1,
// so 4 - 1 - 1 = 2. Numbers without a dot or with an exponent get 0, "1.5e3" included.
Value numberLiteral(const QString& text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    Value v(ok ? d : 0.0);
    const int dot = int(text.indexOf(u'.'));
    const int e = int(text.indexOf(u'e', 0, Qt::CaseInsensitive));
    if (dot >= 0 && e < 0)
        v.setDecimals(int(text.size()) - dot - 1);
    else
        v.setDecimals(0);
    return v;
}

} // namespace

namespace {

// {} {//} {/:} {//:} {:} and blanks: an empty date or date-time.
bool isEmptyDate(QStringView t)
{
    for (QChar c : t)
        if (c != u'/' && c != u'-' && c != u'.' && c != u':' && c != u' ')
            return false;
    return true;
}

} // namespace

// True for a literal such as {01/02/2024}, whose meaning depends on the date settings. Literals
// with "^" and empty ones mean the same under any settings.
bool isUserFormatDate(QStringView inner)
{
    const QStringView t = inner.trimmed();
    return !t.startsWith(u'^') && !isEmptyDate(t);
}

signed char dateLiteralSettings()
{
    const LangSettings& s = langSettings();
    // Packs the date order and the strict flag into one number that can be compared at once: order
    // 1 with strict checking gives 1 * 2 + 1 = 3. It has to stay at 0 or above, since
    // literalValue() takes a negative stamp to mean that the value does not depend on the
    // settings.
    return static_cast<signed char>(int(s.dateOrder()) * 2 + (s.strictDate > 0 ? 1 : 0));
}

const Value& literalValue(const Node& n)
{
    // The value is cached in the node together with the settings it was read under, and a change
    // of settings replaces both, although the node is const here.
    if (n.dateSettings >= 0) [[unlikely]] {
        const signed char now = dateLiteralSettings();
        if (n.dateSettings != now) {
            const QStringView written(n.name);
            // The name holds the literal with its braces, which are cut off here. If parsing
            // throws, as it does once strict checking is on, the old stamp stays and the next call
            // tries again.
            n.value = parseDateLiteral(written.mid(1, written.size() - 2));
            n.dateSettings = now;
        }
    }
    return n.value;
}

Value parseDateLiteral(QStringView inner)
{
    const QString t = inner.trimmed().toString();
    if (isEmptyDate(t))
        return t.contains(u':') ? Value::emptyDateTime() : Value::emptyDate();
    if (t.startsWith(u'^')) {
        static const QRegularExpression re(QStringLiteral(
            "^\\^\\s*(\\d{1,4})\\s*[-/.]\\s*(\\d{1,2})\\s*[-/.]\\s*(\\d{1,2})\\s*(?:[ ,T]\\s*(\\d{1,2})(?:\\s*:\\s*(\\d{1,2}))?"
            "(?:\\s*:\\s*(\\d{1,2}))?\\s*([AaPp][Mm]?)?)?\\s*$"));
        // Groups 1 to 3 are year, month and day, 4 to 6 the time, and 7 the AM or PM mark. The
        // time may be left out, or stop after the hour.
        const auto m = re.match(t);
        if (!m.hasMatch())
            throw Error(DateInvalid, QString(), QStringLiteral("Date/Datetime evaluated to an invalid value."));
        // The year is taken as written, with no century added: {^24-01-31} lies in the year 24.
        // QDate refuses days such as February 30.
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid())
            throw Error(DateInvalid, QString(), QStringLiteral("Date/Datetime evaluated to an invalid value."));
        // Without an hour the result is a plain date, not a date-time at midnight.
        if (!m.hasCaptured(4))
            return Value(d);
        int h = m.captured(4).toInt();
        // Parts that were not written convert to 0, so {^2024-01-31 10} is 10:00:00.
        const int mi = m.captured(5).toInt(), s = m.captured(6).toInt();
        const QString ap = m.captured(7).toUpper();
        if (!ap.isEmpty()) {
            // A 12-hour clock has no 0 and no 13. Below, 1 PM becomes 13, 12 PM stays 12 and 12 AM
            // becomes 0.
            if (h < 1 || h > 12)
                throw Error(DateInvalid, QString(), QStringLiteral("Date/Datetime evaluated to an invalid value."));
            if (ap.startsWith(u'P') && h < 12)
                h += 12;
            else if (ap.startsWith(u'A') && h == 12)
                h = 0;
        }
        // The pattern lets any two digits through, up to 99, so the ranges are checked here.
        if (h > 23 || mi > 59 || s > 59)
            throw Error(DateInvalid, QString(), QStringLiteral("Date/Datetime evaluated to an invalid value."));
        return Value(makeDateTime(d, h, mi, s));
    }
    // Older and user-format literals depend on the date settings: strict
    // date checking refuses them.
    if (langSettings().strictDate > 0)
        throw Error(2033, QString(), QStringLiteral("Ambiguous Date/DateTime constant."));
    bool ok = false;
    if (t.contains(u':') || t.contains(QLatin1StringView("AM"), Qt::CaseInsensitive)
        || t.contains(QLatin1StringView("PM"), Qt::CaseInsensitive)) {
        // A failed conversion in either branch falls through to the error at the end.
        const QDateTime dt = textToDateTime(t, &ok);
        if (ok)
            return Value(dt);
    } else {
        const QDate d = textToDate(t, &ok);
        if (ok)
            return Value(d);
    }
    throw Error(DateInvalid, QString(), QStringLiteral("Date/Datetime evaluated to an invalid value."));
}

// The text is held as a view, not copied, so it must outlive the parser; error messages and the
// written form of literals are cut from it.
Parser::Parser(QStringView text) : m_text(text), m_tokens(tokenize(text)) {}

// Takes tokens that are already made. Their positions must be offsets into the given text.
Parser::Parser(QStringView text, QList<Token> tokens) : m_text(text), m_tokens(std::move(tokens))
{
    // peek() and next() rely on a last End token, so one is added when the list lacks it.
    if (m_tokens.isEmpty() || m_tokens.last().kind != Tok::End) {
        Token end;
        end.pos = int(text.size());
        m_tokens.append(end);
    }
}

const Token& Parser::peek(int ahead) const
{
    // Looking past the end gives the last token, End, however far ahead the caller asks.
    const int i = std::min<int>(m_pos + ahead, int(m_tokens.size()) - 1);
    return m_tokens[i];
}

const Token& Parser::next()
{
    const Token& t = peek();
    // The position never moves beyond End, so repeated calls there return End again. The callers
    // keep the returned reference while they parse on, which works because the token list is not
    // changed meanwhile.
    if (m_pos < m_tokens.size() - 1)
        ++m_pos;
    return t;
}

bool Parser::accept(Tok k)
{
    if (peek().kind != k)
        return false;
    next();
    return true;
}

void Parser::expect(Tok k, const char* what)
{
    if (!accept(k))
        fail(peek(), QStringLiteral("%1 expected").arg(QLatin1StringView(what)));
}

void Parser::fail(const Token& t, const QString& why) const
{
    // The error has a fixed message; the reason goes into detail6 with the position counted from
    // 1, so a token at offset 4 is reported at position 5. Callers rely on this method not
    // returning.
    Error e(err::SyntaxError, QString(), QStringLiteral("Syntax error."));
    e.source = m_text.toString();
    e.info().detail6 = Value(why + QStringLiteral(" at position %1").arg(t.pos + 1));
    throw e;
}

NodePtr Parser::makeNode(Op op, const Token& at)
{
    auto n = std::make_unique<Node>();
    n->op = op;
    n->pos = at.pos;
    return n;
}

NodePtr Parser::parseAll()
{
    if (atEnd())
        fail(peek(), QStringLiteral("expression expected"));
    NodePtr n = parseExpression();
    // An expression must use up the whole text: in "a b" the tree is complete after a, and b is
    // refused here.
    if (!atEnd())
        fail(peek(), QStringLiteral("operator expected"));
    return n;
}

NodePtr Parser::parseExpression()
{
    // Parentheses and arguments come back in through this method, so nesting is counted here as
    // well as in parsePrimary().
    DepthGuard g(m_depth, *this, peek());
    return parseOr();
}

NodePtr Parser::parseOr()
{
    // The operands are whole AND expressions, so AND binds tighter. The tree so far becomes the
    // left child: a OR b OR c gives Or(Or(a, b), c). The binary levels below work the same way.
    NodePtr left = parseAnd();
    while (peek().kind == Tok::Or) {
        const Token& t = next();
        NodePtr n = makeNode(Op::Or, t);
        n->kids.push_back(std::move(left));
        n->kids.push_back(parseAnd());
        left = std::move(n);
    }
    return left;
}

NodePtr Parser::parseAnd()
{
    NodePtr left = parseNot();
    while (peek().kind == Tok::And) {
        const Token& t = next();
        NodePtr n = makeNode(Op::And, t);
        n->kids.push_back(std::move(left));
        n->kids.push_back(parseNot());
        left = std::move(n);
    }
    return left;
}

NodePtr Parser::parseNot()
{
    // NOT stands above the relations, so NOT a = b negates the whole comparison. It calls itself
    // to allow NOT NOT a, and the guard bounds such a row.
    if (peek().kind == Tok::Not) {
        const Token& t = next();
        DepthGuard g(m_depth, *this, t);
        NodePtr n = makeNode(Op::Not, t);
        n->kids.push_back(parseNot());
        return n;
    }
    return parseRelation();
}

Op relationalOperator(Tok kind)
{
    switch (kind) {
    case Tok::Eq: return Op::Eq;
    case Tok::EqEq: return Op::EqEq;
    case Tok::Ne: return Op::Ne;
    case Tok::Lt: return Op::Lt;
    case Tok::Le: return Op::Le;
    case Tok::Gt: return Op::Gt;
    case Tok::Ge: return Op::Ge;
    case Tok::Dollar: return Op::Contains;
    // Empty stands for "no relational operator" and ends the loop in parseRelation().
    default: return Op::Empty;
    }
}

NodePtr Parser::parseRelation()
{
    NodePtr left = parseSum();
    while (true) {
        const Op op = relationalOperator(peek().kind);
        if (op == Op::Empty)
            return left;
        const Token& t = next();
        NodePtr n = makeNode(op, t);
        n->kids.push_back(std::move(left));
        // Both sides are sums, so a + 1 = b compares a + 1. A further relation takes the result as
        // its left side: a = b = c is (a = b) = c.
        n->kids.push_back(parseSum());
        left = std::move(n);
    }
}

NodePtr Parser::parseSum()
{
    NodePtr left = parseProduct();
    while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
        const Token& t = next();
        NodePtr n = makeNode(t.kind == Tok::Plus ? Op::Add : Op::Sub, t);
        n->kids.push_back(std::move(left));
        n->kids.push_back(parseProduct());
        left = std::move(n);
    }
    return left;
}

NodePtr Parser::parseProduct()
{
    NodePtr left = parseUnary();
    while (peek().kind == Tok::Star || peek().kind == Tok::Slash || peek().kind == Tok::Percent) {
        const Token& t = next();
        NodePtr n = makeNode(t.kind == Tok::Star ? Op::Mul : t.kind == Tok::Slash ? Op::Div : Op::Mod, t);
        n->kids.push_back(std::move(left));
        n->kids.push_back(parseUnary());
        left = std::move(n);
    }
    return left;
}

NodePtr Parser::parseUnary()
{
    if (peek().kind == Tok::Minus || peek().kind == Tok::Plus) {
        const Token& t = next();
        DepthGuard g(m_depth, *this, t);
        // The sign covers a whole power: -2^2 becomes Neg(Pow(2, 2)), which is -4. In -a * b it
        // covers only a.
        return withSign(t, parseUnary());
    }
    if (peek().kind == Tok::Not) { // "!" binds to the operand in a relation: a = !b
        const Token& t = next();
        DepthGuard g(m_depth, *this, t);
        NodePtr n = makeNode(Op::Not, t);
        n->kids.push_back(parseUnary());
        return n;
    }
    return parsePower();
}

NodePtr Parser::parsePower()
{
    // Operators of one precedence go left to right, exponents too: 2^3^2
    // is (2^3)^2. The exponent may carry its own sign (2^-1).
    NodePtr left = parsePostfix(parsePrimary());
    while (peek().kind == Tok::Power) {
        const Token& t = next();
        NodePtr n = makeNode(Op::Pow, t);
        n->kids.push_back(std::move(left));
        n->kids.push_back(parsePowerOperand());
        left = std::move(n);
    }
    return left;
}

NodePtr Parser::parsePowerOperand()
{
    // Takes the signs itself instead of calling parseUnary(), which would pull the following
    // powers under the sign: 2^-3^2 has to be (2^-3)^2, not 2^(-(3^2)).
    if (peek().kind == Tok::Minus || peek().kind == Tok::Plus) {
        const Token& t = next();
        DepthGuard g(m_depth, *this, t);
        return withSign(t, parsePowerOperand());
    }
    return parsePostfix(parsePrimary());
}

NodePtr Parser::withSign(const Token& t, NodePtr operand)
{
    // Fold the sign into a number literal so that -1 keeps its decimals.
    if (t.kind == Tok::Minus && operand->op == Op::Literal && operand->value.isNumeric()) {
        // The decimals are saved first because the value is replaced by a new one: -1.50 must
        // still have 2. A plus is not folded and gets its own node.
        const int dec = operand->value.decimals();
        operand->value = Value(-operand->value.toDouble());
        operand->value.setDecimals(dec);
        return operand;
    }
    NodePtr n = makeNode(t.kind == Tok::Minus ? Op::Neg : Op::Plus1, t);
    n->kids.push_back(std::move(operand));
    return n;
}

// Expects the opening bracket to be consumed already and consumes the closing one. The arguments
// are added behind the children the node already has, such as the object of a method call.
void Parser::parseArguments(Node* call, Tok close)
{
    if (accept(close))
        return;
    while (true) {
        if (peek().kind == Tok::Comma || peek().kind == close) {
            // An omitted argument keeps its place as an Empty node: f(,2) has two arguments and so
            // has f(1,), while f() has none.
            call->kids.push_back(makeNode(Op::Empty, peek()));
        } else {
            call->kids.push_back(parseExpression());
        }
        if (accept(close))
            return;
        if (!accept(Tok::Comma))
            fail(peek(), close == Tok::RParen ? QStringLiteral("')' expected") : QStringLiteral("']' expected"));
    }
}

NodePtr Parser::parsePostfix(NodePtr base)
{
    int chain = 0;
    while (true) {
        // This loop does not recurse, but every step puts the tree built so far one level deeper,
        // so a long chain like a.b.c.d needs its own limit.
        if (++chain > MaxNesting)
            fail(peek(), QStringLiteral("expression is nested too deeply"));
        const Token& t = peek();
        // The dot must touch what stands before it: in "a .b" the operand ends at a.
        if ((t.kind == Tok::Dot || t.kind == Tok::Arrow) && !t.spaceBefore) {
            const Token& nameTok = peek(1);
            if (nameTok.kind != Tok::Name && nameTok.kind != Tok::Amp)
                fail(nameTok, QStringLiteral("name expected"));
            next();
            const Token& nm = next();
            if (nm.kind == Tok::Amp) {
                fail(nm, QStringLiteral("macro member names are not supported in expressions"));
            }
            // An arrow, or "m." in front of a name, is settled here as a variable or field. Any
            // other dot, as in cust.name, gives a Member or Method node below. A "(" after the
            // name keeps "m." out of this branch.
            if (t.kind == Tok::Arrow || (base->op == Op::Name && base->key == u"M" && t.kind == Tok::Dot
                                         && peek().kind != Tok::LParen)) {
                if (base->op != Op::Name)
                    fail(t, QStringLiteral("alias expected before '->'"));
                // m.x and m->x give a MemVar without children; cust->name gives a Field with the
                // alias node as its child.
                NodePtr n = makeNode(base->key == u"M" ? Op::MemVar : Op::Field, t);
                n->name = nm.text;
                n->key = nm.text.toUpper();
                if (n->op == Op::Field)
                    n->kids.push_back(std::move(base));
                base = std::move(n);
                continue;
            }
            if (peek().kind == Tok::LParen && !peek().spaceBefore) {
                next();
                NodePtr n = makeNode(Op::Method, nm);
                n->name = nm.text;
                n->key = nm.text.toUpper();
                // The object is child 0 and the arguments follow from child 1.
                n->kids.push_back(std::move(base));
                parseArguments(n.get(), Tok::RParen);
                base = std::move(n);
                continue;
            }
            NodePtr n = makeNode(Op::Member, nm);
            n->name = nm.text;
            n->key = nm.text.toUpper();
            n->kids.push_back(std::move(base));
            base = std::move(n);
            continue;
        }
        if (t.kind == Tok::LBracket) {
            next();
            NodePtr n = makeNode(Op::Index, t);
            n->kids.push_back(std::move(base));
            parseArguments(n.get(), Tok::RBracket);
            // The array itself is child 0, so 2 or 3 children mean one or two subscripts. a[] has
            // 1 and is refused.
            if (n->kids.size() < 2 || n->kids.size() > 3)
                fail(t, QStringLiteral("one or two subscripts expected"));
            base = std::move(n);
            continue;
        }
        if (t.kind == Tok::LParen && (base->op == Op::Member || base->op == Op::SelfMember) && !t.spaceBefore) {
            // obj.arr(1): an array property's element
            next();
            NodePtr n = makeNode(Op::Index, t);
            n->kids.push_back(std::move(base));
            parseArguments(n.get(), Tok::RParen);
            base = std::move(n);
            continue;
        }
        return base;
    }
}

NodePtr Parser::parsePrimary()
{
    const Token t = next();
    // A parenthesis costs two levels, one here and one in parseExpression(), because this guard
    // lives on while the inside is parsed.
    DepthGuard g(m_depth, *this, t);
    switch (t.kind) {
    case Tok::Number: {
        NodePtr n = makeNode(Op::Literal, t);
        n->value = numberLiteral(t.text);
        return n;
    }
    case Tok::String: {
        NodePtr n = makeNode(Op::Literal, t);
        n->value = Value(t.text);
        n->name = m_text.mid(t.pos, t.len).toString(); // the quotes as written, for normalize()
        return n;
    }
    case Tok::Date: {
        NodePtr n = makeNode(Op::Literal, t);
        try {
            n->value = parseDateLiteral(t.text);
        } catch (Error& e) {
            // parseDateLiteral() sees only the text between the braces, so the whole expression is
            // added to its error on the way out.
            e.source = m_text.toString();
            throw;
        }
        n->name = m_text.mid(t.pos, t.len).toString();
        if (isUserFormatDate(t.text))
            n->dateSettings = dateLiteralSettings();
        return n;
    }
    case Tok::True:
    case Tok::False: {
        NodePtr n = makeNode(Op::Literal, t);
        n->value = Value(t.kind == Tok::True);
        return n;
    }
    case Tok::Null: {
        NodePtr n = makeNode(Op::Literal, t);
        n->value = Value::null();
        return n;
    }
    case Tok::LParen: {
        // Parentheses leave no node of their own; the shape of the tree keeps the grouping, so (1
        // + 2) * 3 is Mul(Add(1, 2), 3).
        NodePtr n = parseExpression();
        expect(Tok::RParen, "')'");
        return n;
    }
    case Tok::Dot: {
        const Token& nm = next();
        if (nm.kind != Tok::Name)
            fail(nm, QStringLiteral("name expected after '.'"));
        if (peek().kind == Tok::LParen && !peek().spaceBefore) {
            next();
            NodePtr n = makeNode(Op::Method, nm);
            n->name = nm.text;
            n->key = nm.text.toUpper();
            n->kids.push_back(makeNode(Op::SelfMember, t)); // the object itself: a SelfMember without a name
            parseArguments(n.get(), Tok::RParen);
            return n;
        }
        NodePtr n = makeNode(Op::SelfMember, nm);
        n->name = nm.text;
        n->key = nm.text.toUpper();
        return n;
    }
    case Tok::Amp: {
        const Token& nm = next();
        if (nm.kind != Tok::Name || nm.spaceBefore)
            fail(nm, QStringLiteral("name expected after '&'"));
        // The dot is dropped only when no name follows: in "&x. + 1" it ends the macro name, while
        // in "&x.y" it is left for parsePostfix(), which reads y as a member.
        if (peek().kind == Tok::Dot && !peek().spaceBefore && peek(1).kind != Tok::Name)
            next(); // &name. ends the macro name
        NodePtr n = makeNode(Op::Macro, t);
        n->name = nm.text;
        n->key = nm.text.toUpper();
        return n;
    }
    case Tok::Name: {
        // Only a "(" that touches the name makes a call. "f (x)" leaves f as a plain name, and
        // parseAll() then stops at the "(".
        if (peek().kind == Tok::LParen && !peek().spaceBefore) {
            next();
            NodePtr n = makeNode(Op::Call, t);
            n->name = t.text;
            n->key = t.text.toUpper();
            parseArguments(n.get(), Tok::RParen);
            // Looked up by the upper-case name while parsing, so f() and F() find the same
            // function.
            n->fn = findFunction(n->key);
            return n;
        }
        NodePtr n = makeNode(Op::Name, t);
        n->name = t.text;
        n->key = t.text.toUpper();
        return n;
    }
    case Tok::Unknown:
        // Errors found by the lexer come out here, with the message it put into the token. fail()
        // throws, so these cases do not run into one another.
        fail(t, t.text.isEmpty() ? QStringLiteral("unexpected character") : t.text);
    case Tok::End:
        fail(t, QStringLiteral("unexpected end of expression"));
    default:
        fail(t, QStringLiteral("unexpected '%1'").arg(m_text.mid(t.pos, t.len)));
    }
}

} // namespace xb::lang
