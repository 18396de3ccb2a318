/*
 * Parses a SELECT, or a lone SQL expression, into a SelectStatement or the language's own node
 * tree. The language's lexer supplies the tokens, adjusted by sqlTokens, and SqlParser reads them
 * by recursive descent, with one method per precedence level from OR down to single operands. Each
 * method leaves the position at the first token it cannot use, and the two public parse functions
 * refuse text that remains after that. Syntax errors found here leave through fail as a thrown
 * Error, so no partial result is returned. textLiteral works the other way, writing a text as a
 * literal.
 */
#include "platform/sql/sqlselect.h"

#include "platform/lang/functions.h"
#include "platform/lang/lexer.h"
#include "platform/lang/parser.h"
#include "platform/lang/evaluator.h"
#include "platform/runtime/error.h"

namespace xb::sql {

using lang::Node;
using lang::NodePtr;
using lang::Op;
using lang::Tok;
using lang::Token;

namespace {

// Counts the Depth guards alive at once, not parentheses. A parenthesis costs two, one in
// parsePrimary and one in parseOr, so a plain operand inside 99 pairs uses 2 + 2 * 99 = 200 and
// passes, while 100 pairs fail.
constexpr int kMaxDepth = 200;

// Words that cannot be an alias written without AS. A word missing here would be swallowed as the
// name of the column or table before it: without LEFT, "FROM a LEFT JOIN b" would give a the alias
// LEFT. After AS they are accepted, as name() takes whatever name follows.
const QStringList& clauseWords()
{
    static const QStringList w{QStringLiteral("FROM"),  QStringLiteral("WHERE"),   QStringLiteral("GROUP"),
                               QStringLiteral("HAVING"), QStringLiteral("ORDER"),  QStringLiteral("UNION"),
                               QStringLiteral("INTO"),  QStringLiteral("JOIN"),    QStringLiteral("INNER"),
                               QStringLiteral("LEFT"),  QStringLiteral("RIGHT"),   QStringLiteral("FULL"),
                               QStringLiteral("ON"),    QStringLiteral("AS"),      QStringLiteral("OUTER"),
                               QStringLiteral("NOFILTER"), QStringLiteral("READWRITE"), QStringLiteral("DESC"),
                               QStringLiteral("ASC")};
    return w;
}

// The tokens of a statement. After a word of the dialect that a value
// follows (LIKE, BETWEEN...), "[" opens a text as it does after an
// operator, where the language's lexer, seeing a name, reads an index.
QList<Token> sqlTokens(QStringView text)
{
    static const QStringList before = {QStringLiteral("LIKE"),  QStringLiteral("BETWEEN"), QStringLiteral("ESCAPE"),
                                       QStringLiteral("WHERE"), QStringLiteral("HAVING"),  QStringLiteral("ON"),
                                       QStringLiteral("SELECT"), QStringLiteral("WHEN"),   QStringLiteral("THEN"),
                                       QStringLiteral("ELSE"),  QStringLiteral("DISTINCT")};
    QList<Token> tokens = lang::tokenize(text);
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != Tok::Name || tokens[i + 1].kind != Tok::LBracket
            || !before.contains(tokens[i].text, Qt::CaseInsensitive))
            continue;
        // For "NAME LIKE [A%]" the bracket opens at 10 and closes at 13, so the token gets length
        // 4 and the text A%. The length covers both brackets, so that source slices taken by
        // position stay right.
        const int open = tokens[i + 1].pos;
        const int close = int(text.indexOf(u']', open + 1));
        if (close < 0)
            continue; // the parser reports the bracket
        Token t;
        t.kind = Tok::String;
        t.pos = open;
        t.len = close - open + 1;
        t.text = text.mid(open + 1, close - open - 1).toString();
        t.spaceBefore = tokens[i + 1].spaceBefore;
        // What follows the text is read again: inside it the quotes were
        // taken for the start of other texts.
        QList<Token> rest = lang::tokenize(text.mid(close + 1));
        // The second scan counted from the character after the bracket; its positions are moved
        // back to offsets in the whole text, which error messages and item texts rely on.
        for (Token& r : rest)
            r.pos += close + 1;
        // Cuts the list just after the word and puts the text and the new tokens in place of the
        // rest. The loop then goes on through the new tokens, so later brackets get the same
        // treatment.
        tokens.resize(i + 1);
        tokens.append(t);
        tokens.append(rest);
    }
    return tokens;
}

class SqlParser {
public:
    // Keeps a view, not a copy, so the text must outlive the parser. The token list does not
    // change after this, which is why references from peek and next stay valid while the position
    // moves on.
    explicit SqlParser(QStringView text) : m_text(text), m_tokens(sqlTokens(text)) {}

    std::unique_ptr<SelectStatement> select();
    // One SELECT of a UNION; unionFollows: it ended at UNION [ALL].
    std::unique_ptr<SelectStatement> selectPart(bool* unionFollows);
    NodePtr expression() { return parseOr(); }
    bool atEnd() const { return peek().kind == Tok::End; }
    [[noreturn]] void fail(const Token& t, const QString& why) const
    {
        // The message quotes up to 40 characters from the token on. The clamp covers a token
        // placed past the end of the text, and an empty rest is reported as "end".
        const QString near = m_text.mid(qMin<qsizetype>(t.pos, m_text.size())).left(40).toString();
        Error e(err::SyntaxError, near,
                QStringLiteral("Syntax error in SQL: %1 at \"%2\".").arg(why, near.isEmpty() ? QStringLiteral("end") : near));
        e.source = m_text.toString();
        throw e;
    }
    const Token& peek(int ahead = 0) const
    {
        // Looking past the end gives the last token again, so a lookahead of two needs no check by
        // the caller. The list must hold at least one token.
        const int i = qMin<int>(m_pos + ahead, int(m_tokens.size()) - 1);
        return m_tokens[i];
    }

private:
    const Token& next()
    {
        const Token& t = peek();
        // The position never leaves the last token; reading on at the end returns that token again
        // instead of running out of the list.
        if (m_pos < m_tokens.size() - 1)
            ++m_pos;
        return t;
    }
    bool isWord(const Token& t, const char* w) const
    {
        // Only name tokens qualify, so a text such as 'FROM' is never read as a keyword.
        return t.kind == Tok::Name && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool acceptWord(const char* w)
    {
        if (!isWord(peek(), w))
            return false;
        next();
        return true;
    }
    void expectWord(const char* w)
    {
        if (!acceptWord(w))
            fail(peek(), QStringLiteral("%1 expected").arg(QLatin1String(w)));
    }
    bool accept(Tok k)
    {
        if (peek().kind != k)
            return false;
        next();
        return true;
    }
    void expect(Tok k, const char* what)
    {
        if (!accept(k))
            fail(peek(), QStringLiteral("%1 expected").arg(QLatin1String(what)));
    }
    QString name()
    {
        const Token& t = next();
        if (t.kind != Tok::Name)
            fail(t, QStringLiteral("a name expected"));
        return t.text;
    }
    NodePtr make(Op op, const Token& at)
    {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->pos = at.pos;
        return n;
    }
    // Predicates such as IN and LIKE become calls under special keys, with the tested value as
    // first argument. Unlike a call written in the text, no function is looked up for them here.
    NodePtr call(const QString& key, const Token& at, std::vector<NodePtr> kids)
    {
        NodePtr n = make(Op::Call, at);
        n->name = key;
        n->key = key;
        n->kids = std::move(kids);
        return n;
    }
    NodePtr binary(Op op, const Token& at, NodePtr a, NodePtr b)
    {
        NodePtr n = make(op, at);
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        return n;
    }
    // Held as a local by the methods that can re-enter themselves, so that hostile or generated
    // nesting ends in a syntax error and not in an exhausted stack. The destructor gives the level
    // back on every way out.
    struct Depth {
        SqlParser& p;
        explicit Depth(SqlParser& parser) : p(parser)
        {
            if (++p.m_depth > kMaxDepth)
                p.fail(p.peek(), QStringLiteral("too deeply nested"));
        }
        ~Depth() { --p.m_depth; }
    };

    NodePtr parseOr()
    {
        // Parentheses, call arguments and IN items all come back through this method, which is why
        // the guard sits here. AND is read one level below and binds tighter: "a or b and c" is a
        // or (b and c).
        Depth d(*this);
        NodePtr a = parseAnd();
        while (peek().kind == Tok::Or) {
            const Token t = next();
            a = binary(Op::Or, t, std::move(a), parseAnd());
        }
        return a;
    }
    NodePtr parseAnd()
    {
        NodePtr a = parseNot();
        while (peek().kind == Tok::And) {
            const Token t = next();
            a = binary(Op::And, t, std::move(a), parseNot());
        }
        return a;
    }
    NodePtr parseNot()
    {
        // NOT covers a whole predicate but stops before AND: "NOT a = 1 AND b" is (NOT (a = 1))
        // AND b.
        if (peek().kind == Tok::Not) {
            Depth d(*this);
            const Token t = next();
            NodePtr n = make(Op::Not, t);
            n->kids.push_back(parseNot());
            return n;
        }
        return parsePredicate();
    }
    NodePtr parsePredicate()
    {
        NodePtr a = parseSum();
        for (;;) {
            const Token t = peek();
            const Op op = lang::relationalOperator(t.kind);
            // Op::Empty stands for "not a comparison". Looping makes comparisons group from the
            // left, so "a = b = c" is (a = b) = c.
            if (op != Op::Empty) {
                next();
                a = binary(op, t, std::move(a), parseSum());
                continue;
            }
            bool negate = false;
            // NOT is consumed only when the next word shows that it belongs to the predicate;
            // otherwise it is left in place for the caller.
            if (t.kind == Tok::Not && (isWord(peek(1), "IN") || isWord(peek(1), "BETWEEN") || isWord(peek(1), "LIKE"))) {
                next();
                negate = true;
            }
            const Token w = peek();
            if (isWord(w, "IN")) {
                next();
                expect(Tok::LParen, "'('");
                std::vector<NodePtr> kids;
                kids.push_back(std::move(a));
                if (isWord(peek(), "SELECT"))
                    fail(peek(), QStringLiteral("a sub-query is not supported here"));
                // Items are full expressions and at least one is needed: for "IN ()" parsePrimary
                // meets the ")" and fails. NOT IN gets a key of its own, where BETWEEN and LIKE
                // are wrapped in a Not node.
                do
                    kids.push_back(parseOr());
                while (accept(Tok::Comma));
                expect(Tok::RParen, "')'");
                a = call(negate ? kNotIn : kIn, w, std::move(kids));
                continue;
            }
            if (isWord(w, "BETWEEN")) {
                next();
                std::vector<NodePtr> kids;
                kids.push_back(std::move(a));
                // The bounds are read as sums, below the level of AND, so the AND between them is
                // left to be checked here. In "x BETWEEN 1 AND 5 AND y" the second AND ends the
                // predicate and goes back to parseAnd.
                kids.push_back(parseSum());
                if (peek().kind != Tok::And)
                    fail(peek(), QStringLiteral("AND expected"));
                next();
                kids.push_back(parseSum());
                a = call(kBetween, w, std::move(kids));
                if (negate)
                    a = negated(std::move(a), w);
                continue;
            }
            if (isWord(w, "LIKE")) {
                next();
                std::vector<NodePtr> kids;
                kids.push_back(std::move(a));
                kids.push_back(parseSum());
                // The call has two arguments without ESCAPE and three with it.
                if (isWord(peek(), "ESCAPE")) {
                    next();
                    kids.push_back(parseSum());
                }
                a = call(kLike, w, std::move(kids));
                if (negate)
                    a = negated(std::move(a), w);
                continue;
            }
            if (isWord(w, "IS")) {
                next();
                const bool isNot = accept(Tok::Not);
                // The lexer gives ".NULL." as a constant but a bare NULL as a name.
                if (peek().kind != Tok::Null && !isWord(peek(), "NULL"))
                    fail(peek(), QStringLiteral("NULL expected"));
                next();
                std::vector<NodePtr> kids;
                kids.push_back(std::move(a));
                a = call(isNot ? kIsNotNull : kIsNull, w, std::move(kids));
                continue;
            }
            return a;
        }
    }
    NodePtr negated(NodePtr a, const Token& at)
    {
        NodePtr n = make(Op::Not, at);
        n->kids.push_back(std::move(a));
        return n;
    }
    NodePtr parseSum()
    {
        NodePtr a = parseProduct();
        // Folding into the left operand keeps the usual order: 10 - 3 - 2 is (10 - 3) - 2.
        // parseProduct does the same one level tighter.
        while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
            const Token t = next();
            a = binary(t.kind == Tok::Plus ? Op::Add : Op::Sub, t, std::move(a), parseProduct());
        }
        return a;
    }
    NodePtr parseProduct()
    {
        NodePtr a = parseUnary();
        while (peek().kind == Tok::Star || peek().kind == Tok::Slash || peek().kind == Tok::Percent) {
            const Token t = next();
            const Op op = t.kind == Tok::Star ? Op::Mul : (t.kind == Tok::Slash ? Op::Div : Op::Mod);
            a = binary(op, t, std::move(a), parseUnary());
        }
        return a;
    }
    NodePtr parseUnary() { return parseSigned(false); }
    // A signed operand; an exponent takes no exponent of its own, so that
    // exponents go left to right, as the language's: 2^3^2 is (2^3)^2.
    NodePtr parseSigned(bool exponent)
    {
        if (peek().kind == Tok::Minus || peek().kind == Tok::Plus) {
            Depth d(*this);
            const Token t = next();
            NodePtr n = make(t.kind == Tok::Minus ? Op::Neg : Op::Plus1, t);
            // The sign takes in the power after it, so -2^2 is -(2^2). Within an exponent the flag
            // is handed on, so that in 2^-3^2 the sign covers the 3 only.
            n->kids.push_back(parseSigned(exponent));
            return n;
        }
        NodePtr a = parsePostfix(parsePrimary());
        // For 2^3^2 the exponent call returns 3 and leaves the second "^" to this loop, which
        // builds (2^3)^2 = 64.
        while (!exponent && peek().kind == Tok::Power) {
            const Token t = next();
            a = binary(Op::Pow, t, std::move(a), parseSigned(true));
        }
        return a;
    }
    NodePtr parsePostfix(NodePtr base)
    {
        while (peek().kind == Tok::Dot || peek().kind == Tok::Arrow) {
            // A dot with no name after it is left unread for the caller to deal with.
            if (peek(1).kind != Tok::Name)
                break;
            const Token t = next();
            const Token nm = next();
            // The first step from a plain name is a Field, with either a dot or an arrow; later
            // steps are Members. A.B.C becomes Member(Field(A, B), C), each node holding what
            // stands to its left as its only child.
            NodePtr n = make(base->op == Op::Name && t.kind == Tok::Arrow ? Op::Field : Op::Member, nm);
            if (base->op == Op::Name)
                n->op = Op::Field;
            n->name = nm.text;
            n->key = nm.text.toUpper();
            n->kids.push_back(std::move(base));
            base = std::move(n);
        }
        return base;
    }
    NodePtr parsePrimary()
    {
        Depth d(*this);
        const Token t = next();
        switch (t.kind) {
        case Tok::Number: case Tok::String: case Tok::Date: case Tok::True: case Tok::False: case Tok::Null: {
            // The language's own literal rules (numbers' decimals, date forms).
            lang::Parser p(m_text, QList<Token>{t, Token{}});
            return p.parseExpression();
        }
        case Tok::LParen: {
            NodePtr n = parseOr();
            expect(Tok::RParen, "')'");
            return n;
        }
        case Tok::Name: {
            // Tested before the reserved words, and LEFT and RIGHT are not reserved at all, so
            // LEFT(x, 2) is an ordinary call even though LEFT also begins a join.
            if (peek().kind == Tok::LParen) {
                next();
                QString key = t.text.toUpper();
                NodePtr n = make(Op::Call, t);
                // Only the key changes; name keeps the word as written. The lookup further down
                // uses the changed key.
                if (key == u"COUNT" && acceptWord("DISTINCT"))
                    key = kCountDistinct;
                n->name = t.text;
                n->key = key;
                // The star stands for all rows only when ")" follows at once, as in COUNT(*); it
                // is kept as a name node with the key kStar.
                if (peek().kind == Tok::Star && peek(1).kind == Tok::RParen) {
                    const Token s = next();
                    NodePtr star = make(Op::Name, s);
                    star->name = star->key = kStar;
                    n->kids.push_back(std::move(star));
                } else if (peek().kind != Tok::RParen) {
                    do {
                        // A skipped argument gets an Empty node so that those after it keep their
                        // places: F(a,,b) has three arguments and F(,) has two, while F() has
                        // none.
                        if (peek().kind == Tok::Comma || peek().kind == Tok::RParen)
                            n->kids.push_back(make(Op::Empty, peek()));
                        else
                            n->kids.push_back(parseOr());
                    } while (accept(Tok::Comma));
                }
                expect(Tok::RParen, "')'");
                n->fn = lang::findFunction(key);
                return n;
            }
            static const QStringList reserved{QStringLiteral("FROM"), QStringLiteral("WHERE"), QStringLiteral("GROUP"),
                                              QStringLiteral("HAVING"), QStringLiteral("ORDER"), QStringLiteral("UNION"),
                                              QStringLiteral("INTO"), QStringLiteral("JOIN"), QStringLiteral("ON"),
                                              QStringLiteral("SELECT")};
            if (reserved.contains(t.text.toUpper()))
                fail(t, QStringLiteral("an expression expected"));
            NodePtr n = make(Op::Name, t);
            n->name = t.text;
            n->key = t.text.toUpper();
            return n;
        }
        default:
            fail(t, QStringLiteral("an expression expected"));
        }
    }

    SelectItem item();
    TableRef tableRef();
    bool atClause() const
    {
        const Token& t = peek();
        return t.kind == Tok::End || (t.kind == Tok::Name && clauseWords().contains(t.text.toUpper()));
    }

    QStringView m_text;
    QList<Token> m_tokens;
    int m_pos = 0;
    int m_depth = 0;
};

SelectItem SqlParser::item()
{
    SelectItem it;
    const int start = peek().pos;
    // A bare star leaves both expr and starAlias unset, and T.* sets starAlias to T. The second
    // form needs two tokens of lookahead, since parseOr would stop at the dot.
    if (peek().kind == Tok::Star) {
        next();
    } else if (peek().kind == Tok::Name && peek(1).kind == Tok::Dot && peek(2).kind == Tok::Star) {
        it.starAlias = next().text;
        next();
        next();
    } else {
        it.expr = parseOr();
        if (acceptWord("AS"))
            it.name = name();
        else if (peek().kind == Tok::Name && !clauseWords().contains(peek().text.toUpper()))
            it.name = name(); // "expr name"
    }
    // The slice ends where the next token starts, so the text holds the alias too: "a+b AS c" is
    // kept whole.
    it.text = m_text.mid(start, peek().pos - start).trimmed().toString();
    return it;
}

TableRef SqlParser::tableRef()
{
    TableRef r;
    // A table name may be a path: take the tokens up to the alias as written.
    const Token& first = peek();
    if (first.kind == Tok::String) {
        r.table = next().text;
    } else {
        if (first.kind == Tok::End || first.kind == Tok::Comma || first.kind == Tok::RParen
            || (first.kind == Tok::Name && clauseWords().contains(first.text.toUpper())))
            fail(first, QStringLiteral("a table name expected"));
        if (first.kind == Tok::LParen) {
            // (expression): a name held in a variable
            next();
            NodePtr n = parseOr();
            expect(Tok::RParen, "')'");
            // The expression is evaluated now, during parsing, in a fresh Env; the statement keeps
            // only the resulting name, not the expression.
            lang::Env env;
            r.table = lang::evalNode(*n, env).toString().trimmed();
        } else {
            const int start = first.pos;
            next();
            int end = first.pos + first.len;
            // Joined path parts: name!name, folder\file.dbf (no spaces between)
            while (!peek().spaceBefore && peek().kind != Tok::End && peek().kind != Tok::Comma
                   && peek().kind != Tok::RParen) {
                end = peek().pos + peek().len;
                next();
            }
            r.table = m_text.mid(start, end - start).toString();
        }
    }
    if (acceptWord("AS"))
        r.alias = name();
    else if (peek().kind == Tok::Name && !clauseWords().contains(peek().text.toUpper()))
        r.alias = name();
    return r;
}

std::unique_ptr<SelectStatement> SqlParser::select()
{
    // The parts of a UNION in a loop: a statement of thousands of parts
    // needs no more stack than one.
    bool more = false;
    // Plain pointers into the chain that `first` owns. They stay valid as parts are added, because
    // linking a part moves its owner and not the statement itself.
    std::vector<SelectStatement*> parts;
    std::unique_ptr<SelectStatement> first = selectPart(&more);
    parts.push_back(first.get());
    while (more) {
        parts.back()->unionWith = selectPart(&more);
        parts.push_back(parts.back()->unionWith.get());
    }
    // The INTO and ORDER BY of the last part belong to the whole.
    for (size_t i = parts.size() - 1; i > 0; --i) {
        SelectStatement& s = *parts[i - 1];
        SelectStatement& next = *parts[i];
        if (!next.intoCursor.isEmpty() && s.intoCursor.isEmpty()) {
            s.intoCursor = next.intoCursor;
            s.readWrite = next.readWrite;
        }
        if (!next.orderBy.empty() && s.orderBy.empty())
            s.orderBy = std::move(next.orderBy);
    }
    return first;
}

std::unique_ptr<SelectStatement> SqlParser::selectPart(bool* unionFollows)
{
    *unionFollows = false;
    auto s = std::make_unique<SelectStatement>();
    expectWord("SELECT");
    // DISTINCT, ALL and TOP are taken in whatever order they come.
    for (;;) {
        if (acceptWord("DISTINCT")) {
            s->distinct = true;
            continue;
        }
        if (acceptWord("ALL"))
            continue;
        if (acceptWord("TOP")) {
            const Token& n = next();
            if (n.kind != Tok::Number)
                fail(n, QStringLiteral("a number expected after TOP"));
            s->top = n.text.toDouble();
            s->topPercent = acceptWord("PERCENT");
            continue;
        }
        break;
    }
    do
        s->items.push_back(item());
    while (accept(Tok::Comma));
    if (acceptWord("FROM")) {
        s->from.push_back(tableRef());
        for (;;) {
            if (accept(Tok::Comma)) {
                s->from.push_back(tableRef());
                continue;
            }
            QString type;
            if (acceptWord("INNER"))
                type = QStringLiteral("INNER");
            else if (acceptWord("LEFT"))
                type = QStringLiteral("LEFT");
            else if (acceptWord("RIGHT"))
                type = QStringLiteral("RIGHT");
            else if (acceptWord("FULL"))
                type = QStringLiteral("FULL");
            if (!type.isEmpty())
                acceptWord("OUTER");
            // Without a join word and without JOIN the FROM list is over. Once a join word was
            // read there is no way back, so a missing JOIN is an error. A plain JOIN counts as
            // INNER, and ON is required for each.
            if (!acceptWord("JOIN")) {
                if (!type.isEmpty())
                    fail(peek(), QStringLiteral("JOIN expected"));
                break;
            }
            TableRef r = tableRef();
            r.joinType = type.isEmpty() ? QStringLiteral("INNER") : type;
            expectWord("ON");
            r.on = parseOr();
            s->from.push_back(std::move(r));
        }
    }
    // The clauses may come in any order, so INTO can stand before WHERE or after ORDER BY.
    for (;;) {
        if (acceptWord("WHERE")) {
            s->where = parseOr();
        } else if (acceptWord("GROUP")) {
            expectWord("BY");
            do
                s->groupBy.push_back(parseOr());
            while (accept(Tok::Comma));
        } else if (acceptWord("HAVING")) {
            s->having = parseOr();
        } else if (acceptWord("ORDER")) {
            expectWord("BY");
            do {
                OrderItem o;
                // A number is a column position only when it stands alone: "ORDER BY 2 DESC" sorts
                // by column 2, while "ORDER BY 2 * x" goes to parseOr as an expression.
                if (peek().kind == Tok::Number && (peek(1).kind == Tok::Comma || peek(1).kind == Tok::End
                                                   || peek(1).kind == Tok::Name)) {
                    const Token& pos = next();
                    o.position = pos.text.toInt();
                    // toInt gives 0 for text that is not a whole number, so such a number is
                    // refused here together with 0.
                    if (o.position < 1)
                        fail(pos, QStringLiteral("a column number from 1 expected"));
                } else {
                    o.expr = parseOr();
                }
                if (acceptWord("DESC"))
                    o.descending = true;
                else
                    acceptWord("ASC");
                s->orderBy.push_back(std::move(o));
            } while (accept(Tok::Comma));
        } else if (acceptWord("INTO")) {
            if (acceptWord("CURSOR")) {
                s->intoCursor = name();
                for (;;) {
                    if (acceptWord("READWRITE"))
                        s->readWrite = true;
                    else if (acceptWord("NOFILTER"))
                        s->noFilter = true;
                    else
                        break;
                }
            } else if (acceptWord("TABLE") || acceptWord("DBF")) {
                s->intoTable = tableRef().table;
            } else if (acceptWord("ARRAY")) {
                s->intoArray = name();
            } else {
                fail(peek(), QStringLiteral("CURSOR, TABLE or ARRAY expected"));
            }
        } else if (acceptWord("UNION")) {
            // The flag is set on the part before the UNION and tells how it joins its unionWith.
            // Returning at once makes the clauses that follow belong to the next part.
            s->unionAll = acceptWord("ALL");
            *unionFollows = true;
            return s;
        } else if (acceptWord("NOFILTER") || acceptWord("READWRITE")) {
            // Apart from INTO CURSOR these words are read past and set no flag.
            continue;
        } else {
            // Unknown text is no error at this point; parseSelect reports it when it finds that
            // the end was not reached.
            break;
        }
    }
    return s;
}

} // namespace

// A text literal of the local expression language for any text. Apostrophes,
// double quotes or brackets as the text allows; a text holding all three is
// joined from pieces so that it still reads back as itself.
QString textLiteral(const QString& body)
{
    const bool apos = body.contains(u'\'');
    const bool quote = body.contains(u'"');
    const bool bracket = body.contains(u']');
    if (!apos)
        return u'\'' + body + u'\'';
    if (!quote)
        return u'"' + body + u'"';
    if (!bracket)
        return u'[' + body + u']';
    QStringList pieces;
    QString piece;
    // Tell which delimiters the current piece can still use, that is, which closing marks it does
    // not contain yet.
    bool canApos = true, canQuote = true, canBracket = true;
    auto close = [&] {
        if (canApos)
            pieces << u'\'' + piece + u'\'';
        else if (canQuote)
            pieces << u'"' + piece + u'"';
        else
            pieces << u'[' + piece + u']';
        piece.clear();
        canApos = canQuote = canBracket = true;
    };
    for (QChar c : body) {
        const bool a = canApos && c != u'\'';
        const bool q = canQuote && c != u'"';
        const bool b = canBracket && c != u']';
        // The character would rule out the last usable delimiter, so the piece ends before it and
        // the character starts a new one. The text a'b"c]d gives ([a'b"c]+']d'): the "]" does not
        // fit into the bracketed piece and opens the next, which can use apostrophes.
        if (!a && !q && !b) {
            close();
            canApos = c != u'\'';
            canQuote = c != u'"';
            canBracket = c != u']';
        } else {
            canApos = a;
            canQuote = q;
            canBracket = b;
        }
        piece += c;
    }
    close();
    // The parentheses keep the joined pieces one operand wherever the literal is inserted.
    return u'(' + pieces.join(u'+') + u')';
}

SelectStatement::~SelectStatement()
{
    // Takes the chain of UNION parts apart in a loop. Each part is deleted after its successor was
    // moved out of it, so its own destructor finds nothing to follow; otherwise a chain of
    // thousands of parts would nest as many destructor calls.
    std::unique_ptr<SelectStatement> next = std::move(unionWith);
    while (next)
        next = std::move(next->unionWith);
}

std::unique_ptr<SelectStatement> parseSelect(QStringView text)
{
    SqlParser p(text);
    auto s = p.select();
    // select stops quietly at the first token it has no use for, so without this test "SELECT a
    // FROM t )" would pass with its end ignored.
    if (!p.atEnd())
        p.fail(p.peek(), QStringLiteral("unexpected text"));
    return s;
}

lang::NodePtr parseSqlExpression(QStringView text)
{
    SqlParser p(text);
    // Starts at the OR level, the same entry that WHERE and HAVING use, so a condition parsed
    // alone gives the same tree as within a statement.
    NodePtr n = p.expression();
    if (!p.atEnd())
        p.fail(p.peek(), QStringLiteral("unexpected text"));
    return n;
}

} // namespace xb::sql
