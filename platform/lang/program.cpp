#include "platform/lang/program.h"

#include "platform/lang/lexer.h"
#include "platform/lang/parser.h"
#include "platform/runtime/error.h"

#include <QHash>

namespace xb::lang {

namespace {

constexpr int UnrecognizedVerb = 16;
constexpr int MissingEnd = 1211; // structure nesting errors

struct Line {
    int number = 0;
    QString text;
    QStringList raw; // TEXT ... ENDTEXT
    bool rawClosed = false;
};

bool isNameCharAt(QStringView s, qsizetype i) { return i >= 0 && i < s.size() && isNameChar(s[i]); }

// The line without its "&&" comment; texts are kept whole.
QString stripComment(const QString& s)
{
    QChar quote;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'[' && bracketOpensText(s, i)) {
            quote = u']';
        } else if (c == u'&' && i + 1 < s.size() && s[i + 1] == u'&') {
            return s.left(i);
        }
    }
    return s;
}

QString firstWord(QStringView s)
{
    s = s.trimmed();
    qsizetype i = 0;
    while (i < s.size() && isNameChar(s[i]))
        ++i;
    return s.left(i).toString().toUpper();
}

// The platform's keywords may be shortened to four letters.
bool matches(const QString& upperWord, const char* keyword)
{
    const QLatin1StringView k(keyword);
    if (upperWord == k)
        return true;
    return upperWord.size() >= 4 && upperWord.size() <= k.size() && k.startsWith(upperWord);
}

bool isComment(const QString& trimmed)
{
    if (trimmed.startsWith(u'*'))
        return true;
    const QString w = firstWord(trimmed);
    return w == u"NOTE";
}

QList<Line> logicalLines(QStringView text)
{
    QStringList phys;
    {
        QString cur;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\r' || c == u'\n') {
                phys.append(cur);
                cur.clear();
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
            } else {
                cur += c;
            }
        }
        phys.append(cur);
    }
    QList<Line> out;
    for (int i = 0; i < phys.size(); ++i) {
        const int number = i + 1;
        QString t = phys[i].trimmed();
        if (t.isEmpty() || isComment(t))
            continue;
        t = stripComment(t).trimmed();
        while (t.endsWith(u';') && i + 1 < phys.size()) {
            t.chop(1);
            ++i;
            t = t.trimmed() + u' ' + stripComment(phys[i].trimmed()).trimmed();
        }
        if (t.endsWith(u';'))
            t.chop(1);
        if (t.isEmpty())
            continue;
        Line line;
        line.number = number;
        line.text = t;
        if (firstWord(t) == u"TEXT") {
            while (++i < phys.size()) {
                const QString w = firstWord(phys[i]);
                if (matches(w, "ENDTEXT") && w.startsWith(u"ENDT")) {
                    line.rawClosed = true;
                    break;
                }
                line.raw.append(phys[i]);
            }
        }
        out.append(line);
    }
    return out;
}

// The block markers a line may be.
enum class Mark {
    None, If, Else, EndIf, DoCase, Case, Otherwise, EndCase, For, EndFor, While, EndDo, Scan, EndScan,
    With, EndWith, Try, Catch, Finally, EndTry, Proc, EndProc,
};

struct Flat {
    Mark mark = Mark::None;
    std::unique_ptr<Stmt> stmt;
    QString procName;
    QStringList procParams;
};

class LineParser {
public:
    explicit LineParser(const Line& line) : m_line(line), m_p(line.text) {}

    Flat parse();

private:
    [[noreturn]] void fail(const QString& why, int number = err::SyntaxError)
    {
        Error e(number, QString(), number == UnrecognizedVerb ? QStringLiteral("Unrecognized command verb.")
                                                               : QStringLiteral("Syntax error."));
        e.info().detail6 = Value(why);
        throw e;
    }
    std::unique_ptr<Stmt> make(StmtKind k)
    {
        auto s = std::make_unique<Stmt>();
        s->kind = k;
        s->line = m_line.number;
        s->text = m_line.text;
        return s;
    }
    QString word() const
    {
        const Token& t = m_p.peek();
        return t.kind == Tok::Name ? t.text.toUpper() : QString();
    }
    bool atWord(const char* keyword) const { return m_p.peek().kind == Tok::Name && matches(word(), keyword); }
    bool acceptWord(const char* keyword)
    {
        if (!atWord(keyword))
            return false;
        m_p.next();
        return true;
    }
    void expectEnd()
    {
        if (!m_p.atEnd())
            fail(QStringLiteral("unexpected '%1'").arg(m_line.text.mid(m_p.peek().pos)));
    }
    QString rest() const { return m_line.text.mid(m_p.peek().pos).trimmed(); }
    NodePtr expression() { return m_p.parseExpression(); }
    // A name, written plainly (a text), or (expr).
    NodePtr nameOrExpr();
    QString plainName();
    void clauses(Stmt& s, std::initializer_list<const char*> words);
    // One clause of the words.
    void clause(Stmt& s, std::initializer_list<const char*> words);
    void declarations(Stmt& s, bool withDims);
    bool isClauseWord(std::initializer_list<const char*> words) const
    {
        for (const char* w : words)
            if (atWord(w))
                return true;
        return false;
    }
    std::unique_ptr<Stmt> tryAssignment();
    Flat setCommand();
    Flat selectCommand();

    const Line& m_line;
    Parser m_p;
};

NodePtr LineParser::nameOrExpr()
{
    const Token& t = m_p.peek();
    if (t.kind == Tok::LParen)
        return expression();
    if (t.kind == Tok::Number || t.kind == Tok::String)
        return expression();
    if (t.kind == Tok::Name) {
        // alias names and file names: a run of name characters, dots,
        // backslashes and colons, taken as text
        const int start = t.pos;
        int end = t.pos + t.len;
        m_p.next();
        while (!m_p.atEnd() && !m_p.peek().spaceBefore
               && (m_p.peek().kind == Tok::Dot || m_p.peek().kind == Tok::Name || m_p.peek().kind == Tok::Number
                   || m_p.peek().kind == Tok::Colon || m_p.peek().kind == Tok::Unknown)) {
            end = m_p.peek().pos + m_p.peek().len;
            m_p.next();
        }
        auto n = std::make_unique<Node>();
        n->op = Op::Literal;
        n->value = Value(m_line.text.mid(start, end - start));
        return n;
    }
    fail(QStringLiteral("name expected"));
}

QString LineParser::plainName()
{
    const Token& t = m_p.next();
    if (t.kind != Tok::Name)
        fail(QStringLiteral("name expected"));
    return t.text;
}

void LineParser::clauses(Stmt& s, std::initializer_list<const char*> words)
{
    while (!m_p.atEnd())
        clause(s, words);
}

void LineParser::clause(Stmt& s, std::initializer_list<const char*> words)
{
    const Token& t = m_p.peek();
    const char* found = nullptr;
    for (const char* w : words)
        if (t.kind == Tok::Name && matches(t.text.toUpper(), w)) {
            found = w;
            break;
        }
    if (!found)
        fail(QStringLiteral("unexpected '%1'").arg(m_line.text.mid(t.pos)));
    m_p.next();
    Clause c;
    c.word = QString::fromLatin1(found);
    const int start = m_p.peek().pos;
    static const char* expressionClauses[] = {"FOR", "WHILE", "NEXT", "RECORD", "WITH", "WHEN", "PRETEXT", "FLAGS"};
    static const char* nameClauses[] = {"ALIAS", "IN", "ORDER", "TAG", "OF", "TO", "INTO", "AS"};
    bool done = false;
    for (const char* w : expressionClauses)
        if (!done && c.word == QLatin1StringView(w)) {
            c.value = expression();
            done = true;
        }
    for (const char* w : nameClauses)
        if (!done && c.word == QLatin1StringView(w)) {
            if (c.word == u"ORDER" && atWord("TAG"))
                m_p.next();
            if (m_p.atEnd() || isClauseWord(words))
                fail(QStringLiteral("name expected after %1").arg(c.word));
            c.value = nameOrExpr();
            done = true;
        }
    c.text = m_line.text.mid(start, m_p.peek().pos - start).trimmed();
    s.clauses.push_back(std::move(c));
}

void LineParser::declarations(Stmt& s, bool withDims)
{
    do {
        Decl d;
        d.name = plainName();
        if (m_p.peek().kind == Tok::LBracket || m_p.peek().kind == Tok::LParen) {
            const Tok close = m_p.next().kind == Tok::LBracket ? Tok::RBracket : Tok::RParen;
            do {
                d.dims.push_back(expression());
            } while (m_p.accept(Tok::Comma));
            m_p.expect(close, close == Tok::RBracket ? "']'" : "')'");
            if (d.dims.size() > 2)
                fail(QStringLiteral("one or two dimensions expected"));
        } else if (withDims) {
            fail(QStringLiteral("dimensions expected"));
        }
        if (acceptWord("AS")) { // LOCAL x AS String [OF lib]: the type is not checked
            plainName();
            if (acceptWord("OF"))
                nameOrExpr();
        }
        s.decls.push_back(std::move(d));
    } while (m_p.accept(Tok::Comma));
    expectEnd();
}

bool isTarget(const Node& n)
{
    switch (n.op) {
    case Op::Name: case Op::MemVar: case Op::Member: case Op::SelfMember: case Op::Index: case Op::Field:
        return true;
    case Op::Call:
        return true; // an array element written with ( )
    default:
        return false;
    }
}

std::unique_ptr<Stmt> LineParser::tryAssignment()
{
    const Token& first = m_p.peek();
    if (first.kind != Tok::Name && first.kind != Tok::Dot)
        return nullptr;
    const int start = m_p.index();
    NodePtr target;
    try {
        target = m_p.parseOperand();
    } catch (const Error&) {
    }
    if (!target || m_p.peek().kind != Tok::Eq || !isTarget(*target)) {
        m_p.setIndex(start);
        return nullptr;
    }
    m_p.next();
    auto s = make(StmtKind::Assign);
    s->targets.push_back(std::move(target));
    s->exprs.push_back(expression());
    expectEnd();
    return s;
}

Flat LineParser::setCommand()
{
    Flat f;
    auto s = make(StmtKind::Set);
    const QString w = plainName().toUpper();
    if (matches(w, "FILTER") || matches(w, "ORDER") || matches(w, "RELATION") || matches(w, "INDEX")
        || matches(w, "DELETED") || matches(w, "MULTILOCKS") || matches(w, "SAFETY") || matches(w, "TALK")
        || matches(w, "OPTIMIZE") || matches(w, "ENGINEBEHAVIOR") || matches(w, "NEAR") || matches(w, "DATASESSION")
        || matches(w, "REPROCESS")) {
        // Settings of the table engine: handed on with their text.
        s->kind = StmtKind::Table;
        s->word = QStringLiteral("SET ") + (matches(w, "FILTER") ? QStringLiteral("FILTER")
                                            : matches(w, "ORDER") ? QStringLiteral("ORDER")
                                            : matches(w, "RELATION") ? QStringLiteral("RELATION") : w);
        if (acceptWord("TO")) {
            Clause c;
            c.word = QStringLiteral("TO");
            const int start = m_p.peek().pos;
            if (!m_p.atEnd() && !atWord("IN")) {
                if (s->word == u"SET FILTER" || s->word == u"SET RELATION")
                    c.value = expression();
                else {
                    if (atWord("TAG"))
                        m_p.next();
                    c.value = nameOrExpr();
                }
            }
            c.text = m_line.text.mid(start, m_p.peek().pos - start).trimmed();
            s->clauses.push_back(std::move(c));
        } else if (!m_p.atEnd() && (atWord("ON") || atWord("OFF"))) {
            Clause c;
            c.word = word();
            m_p.next();
            s->clauses.push_back(std::move(c));
        }
        clauses(*s, {"IN", "INTO", "DESCENDING", "ASCENDING", "ADDITIVE", "OF", "TAG", "SECONDS"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "PROCEDURE")) {
        s->kind = StmtKind::SetProcedure;
        if (acceptWord("TO") && !m_p.atEnd()) {
            do {
                s->exprs.push_back(nameOrExpr());
            } while (m_p.accept(Tok::Comma));
        }
        s->flag = acceptWord("ADDITIVE");
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    s->word = w;
    // SET x ON|OFF, SET x TO value, SET DATE [TO] format
    if (acceptWord("TO")) {
        if (!m_p.atEnd())
            s->exprs.push_back(nameOrExpr());
    } else if (!m_p.atEnd()) {
        s->exprs.push_back(nameOrExpr());
    }
    while (!m_p.atEnd())
        m_p.next(); // SET CENTURY TO 19 ROLLOVER 50 and the like: the rest is not needed
    f.stmt = std::move(s);
    return f;
}

Flat LineParser::selectCommand()
{
    Flat f;
    // SELECT area|alias|(expr) or an SQL SELECT.
    const QString tail = rest();
    const bool sql = tail.contains(QLatin1StringView(" FROM "), Qt::CaseInsensitive) || tail.startsWith(u'*')
                     || tail.contains(u',') || tail.startsWith(QLatin1StringView("DISTINCT"), Qt::CaseInsensitive)
                     || tail.startsWith(QLatin1StringView("TOP "), Qt::CaseInsensitive);
    if (sql) {
        auto s = make(StmtKind::Sql);
        s->word = m_line.text;
        while (!m_p.atEnd())
            m_p.next();
        f.stmt = std::move(s);
        return f;
    }
    auto s = make(StmtKind::Select);
    s->exprs.push_back(nameOrExpr());
    expectEnd();
    f.stmt = std::move(s);
    return f;
}

Flat LineParser::parse()
{
    Flat f;
    const QString& text = m_line.text;
    if (text.startsWith(u'?')) {
        auto s = make(StmtKind::Print);
        s->flag2 = text.startsWith(QLatin1StringView("??"));
        Parser p(QStringView(text).mid(s->flag2 ? 2 : 1));
        if (!p.atEnd()) {
            do {
                s->exprs.push_back(p.parseExpression());
            } while (p.accept(Tok::Comma));
            if (!p.atEnd())
                p.fail(p.peek(), QStringLiteral("',' expected"));
        }
        f.stmt = std::move(s);
        return f;
    }
    if (text.startsWith(u'=')) {
        Parser p(QStringView(text).mid(1));
        auto s = make(StmtKind::Expr);
        s->exprs.push_back(p.parseAll());
        f.stmt = std::move(s);
        return f;
    }
    // Macro substitution in a command: the line is substituted when it runs.
    {
        const QString w = firstWord(text);
        bool macro = false;
        QChar quote;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'[' && bracketOpensText(text, i)) {
                quote = u']';
            } else if (c == u'&' && isNameCharAt(text, i + 1)) {
                macro = true;
            }
        }
        static const char* blockWords[] = {"IF", "CASE", "FOR", "DO", "SCAN", "WITH", "ELSE", "ENDIF", "ENDDO",
                                           "ENDFOR", "NEXT", "ENDCASE", "OTHERWISE", "ENDSCAN", "ENDWITH",
                                           "TRY", "CATCH", "FINALLY", "ENDTRY", "PROCEDURE", "FUNCTION",
                                           "ENDPROC", "ENDFUNC", "TEXT", "RETURN", "ON"};
        bool block = false;
        for (const char* b : blockWords)
            if (matches(w, b))
                block = true;
        if (macro && !block) {
            auto s = make(StmtKind::Macro);
            s->word = text;
            f.stmt = std::move(s);
            return f;
        }
    }
    if (auto s = tryAssignment()) {
        f.stmt = std::move(s);
        return f;
    }
    const QString w = word();
    if (w.isEmpty()) {
        // An expression statement: .Method(), a call.
        NodePtr e = m_p.parseAll();
        if (e->op != Op::Method && e->op != Op::Call)
            fail(QStringLiteral("command expected"), UnrecognizedVerb);
        auto s = make(StmtKind::Expr);
        s->exprs.push_back(std::move(e));
        f.stmt = std::move(s);
        return f;
    }
    // A call as a statement: name(...) or obj.method(...)
    if (m_p.peek(1).kind == Tok::LParen || m_p.peek(1).kind == Tok::Dot) {
        const int start = m_p.index();
        try {
            NodePtr e = m_p.parseAll();
            if (e->op == Op::Method || e->op == Op::Call) {
                auto s = make(StmtKind::Expr);
                s->exprs.push_back(std::move(e));
                f.stmt = std::move(s);
                return f;
            }
        } catch (const Error&) {
        }
        m_p.setIndex(start);
    }
    m_p.next();
    auto simple = [&](StmtKind k) {
        auto s = make(k);
        expectEnd();
        f.stmt = std::move(s);
        return std::move(f);
    };
    if (w == u"IF") {
        f.mark = Mark::If;
        auto s = make(StmtKind::If);
        s->exprs.push_back(expression());
        acceptWord("THEN");
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "ELSE")) {
        f.mark = Mark::Else;
        return simple(StmtKind::NoOp);
    }
    if (matches(w, "ENDIF")) {
        f.mark = Mark::EndIf;
        return simple(StmtKind::NoOp);
    }
    if (w == u"DO") {
        if (acceptWord("CASE")) {
            f.mark = Mark::DoCase;
            return simple(StmtKind::DoCase);
        }
        if (acceptWord("WHILE")) {
            f.mark = Mark::While;
            auto s = make(StmtKind::DoWhile);
            s->exprs.push_back(expression());
            expectEnd();
            f.stmt = std::move(s);
            return f;
        }
        if (atWord("FORM"))
            fail(QStringLiteral("DO FORM is not available in program text"));
        auto s = make(StmtKind::Do);
        s->exprs.push_back(nameOrExpr()); // exprs[0]: the routine, then the arguments
        // DO name WITH args IN file, or DO name IN file WITH args.
        bool withArgs = false;
        const auto arguments = [&] {
            withArgs = true;
            do {
                s->exprs.push_back(expression());
            } while (m_p.accept(Tok::Comma));
        };
        if (acceptWord("WITH"))
            arguments();
        if (!m_p.atEnd())
            clause(*s, {"IN"});
        if (!withArgs && acceptWord("WITH"))
            arguments();
        clauses(*s, {"IN"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "CASE")) {
        f.mark = Mark::Case;
        auto s = make(StmtKind::NoOp);
        s->exprs.push_back(expression());
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "OTHERWISE")) {
        f.mark = Mark::Otherwise;
        return simple(StmtKind::NoOp);
    }
    if (matches(w, "ENDCASE")) {
        f.mark = Mark::EndCase;
        return simple(StmtKind::NoOp);
    }
    if (w == u"FOR") {
        f.mark = Mark::For;
        if (acceptWord("EACH")) {
            auto s = make(StmtKind::ForEach);
            s->word = plainName();
            if (acceptWord("AS")) {
                plainName();
                if (acceptWord("OF"))
                    nameOrExpr();
            }
            if (!acceptWord("IN"))
                fail(QStringLiteral("IN expected"));
            s->exprs.push_back(expression());
            acceptWord("FOXOBJECT");
            expectEnd();
            f.stmt = std::move(s);
            return f;
        }
        auto s = make(StmtKind::For);
        s->targets.push_back(m_p.parseOperand());
        m_p.expect(Tok::Eq, "'='");
        s->exprs.push_back(expression());
        if (!acceptWord("TO"))
            fail(QStringLiteral("TO expected"));
        s->exprs.push_back(expression());
        if (acceptWord("STEP"))
            s->exprs.push_back(expression());
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "ENDFOR") || w == u"NEXT") {
        f.mark = Mark::EndFor;
        if (m_p.peek().kind == Tok::Name)
            m_p.next();
        return simple(StmtKind::NoOp);
    }
    if (matches(w, "ENDDO")) {
        f.mark = Mark::EndDo;
        return simple(StmtKind::NoOp);
    }
    if (w == u"SCAN") {
        f.mark = Mark::Scan;
        auto s = make(StmtKind::Scan);
        clauses(*s, {"FOR", "WHILE", "ALL", "REST", "NOOPTIMIZE"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "ENDSCAN")) {
        f.mark = Mark::EndScan;
        return simple(StmtKind::NoOp);
    }
    if (w == u"WITH") {
        f.mark = Mark::With;
        auto s = make(StmtKind::With);
        s->exprs.push_back(expression());
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "ENDWITH")) {
        f.mark = Mark::EndWith;
        return simple(StmtKind::NoOp);
    }
    if (w == u"TRY") {
        f.mark = Mark::Try;
        return simple(StmtKind::Try);
    }
    if (matches(w, "CATCH")) {
        f.mark = Mark::Catch;
        auto s = make(StmtKind::NoOp);
        if (acceptWord("TO"))
            s->word = plainName();
        if (acceptWord("WHEN"))
            s->exprs.push_back(expression());
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "FINALLY")) {
        f.mark = Mark::Finally;
        return simple(StmtKind::NoOp);
    }
    if (matches(w, "ENDTRY")) {
        f.mark = Mark::EndTry;
        return simple(StmtKind::NoOp);
    }
    if (matches(w, "PROCEDURE") || matches(w, "FUNCTION")) {
        f.mark = Mark::Proc;
        f.procName = plainName().toUpper();
        while (m_p.accept(Tok::Dot)) // PROCEDURE obj.Method
            f.procName += u'.' + plainName().toUpper();
        if (m_p.accept(Tok::LParen) && !m_p.accept(Tok::RParen)) {
            do {
                f.procParams.append(plainName());
                if (acceptWord("AS"))
                    plainName();
            } while (m_p.accept(Tok::Comma));
            m_p.expect(Tok::RParen, "')'");
        }
        if (acceptWord("AS"))
            plainName();
        expectEnd();
        f.stmt = make(StmtKind::NoOp);
        return f;
    }
    if (matches(w, "ENDPROC") || matches(w, "ENDFUNC")) {
        f.mark = Mark::EndProc;
        return simple(StmtKind::NoOp);
    }
    if (matches(w, "LOCAL") || matches(w, "PRIVATE") || matches(w, "PUBLIC")) {
        auto s = make(StmtKind::Declare);
        s->word = matches(w, "LOCAL") ? QStringLiteral("LOCAL") : matches(w, "PRIVATE") ? QStringLiteral("PRIVATE")
                                                                                           : QStringLiteral("PUBLIC");
        if (s->word == u"PRIVATE" && atWord("ALL")) {
            while (!m_p.atEnd())
                m_p.next();
            f.stmt = make(StmtKind::NoOp);
            return f;
        }
        if (acceptWord("ARRAY") || acceptWord("DIMENSION")) {
            s->kind = StmtKind::Dimension;
            declarations(*s, true);
        } else {
            declarations(*s, false);
        }
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "LPARAMETERS") || matches(w, "PARAMETERS")) {
        auto s = make(StmtKind::Parameters);
        s->word = w.startsWith(u'L') ? QStringLiteral("LPARAMETERS") : QStringLiteral("PARAMETERS");
        if (!m_p.atEnd())
            declarations(*s, false);
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "DIMENSION") || matches(w, "DECLARE")) {
        auto s = make(StmtKind::Dimension);
        declarations(*s, true);
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "RELEASE")) {
        auto s = make(StmtKind::Release);
        if (acceptWord("ALL")) {
            s->flag = true;
        } else {
            do {
                s->decls.push_back(Decl{plainName(), {}});
            } while (m_p.accept(Tok::Comma));
        }
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "STORE")) {
        auto s = make(StmtKind::Store);
        s->exprs.push_back(expression());
        if (!acceptWord("TO"))
            fail(QStringLiteral("TO expected"));
        do {
            s->targets.push_back(m_p.parseOperand());
        } while (m_p.accept(Tok::Comma));
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "EXIT"))
        return simple(StmtKind::Exit);
    if (matches(w, "LOOP"))
        return simple(StmtKind::Loop);
    if (matches(w, "RETURN")) {
        auto s = make(StmtKind::Return);
        if (!m_p.atEnd() && !atWord("TO"))
            s->exprs.push_back(expression());
        if (acceptWord("TO"))
            plainName(); // RETURN TO MASTER: ends the run like RETURN
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "THROW")) {
        auto s = make(StmtKind::Throw);
        if (!m_p.atEnd())
            s->exprs.push_back(expression());
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (w == u"ON") {
        if (!acceptWord("ERROR"))
            fail(QStringLiteral("only ON ERROR is available in program text"));
        auto s = make(StmtKind::OnError);
        s->word = rest();
        while (!m_p.atEnd())
            m_p.next();
        f.stmt = std::move(s);
        return f;
    }
    if (w == u"TEXT") {
        auto s = make(StmtKind::Text);
        if (!m_line.rawClosed)
            fail(QStringLiteral("ENDTEXT expected"), MissingEnd);
        s->lines = m_line.raw;
        clauses(*s, {"TO", "ADDITIVE", "TEXTMERGE", "NOSHOW", "FLAGS", "PRETEXT"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "SET"))
        return setCommand();
    if (matches(w, "SELECT"))
        return selectCommand();
    if (w == u"GO" || matches(w, "GOTO")) {
        auto s = make(StmtKind::Go);
        acceptWord("RECORD");
        if (acceptWord("TOP"))
            s->word = QStringLiteral("TOP");
        else if (acceptWord("BOTTOM"))
            s->word = QStringLiteral("BOTTOM");
        else
            s->exprs.push_back(expression());
        clauses(*s, {"IN"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "SKIP")) {
        auto s = make(StmtKind::Skip);
        if (!m_p.atEnd() && !atWord("IN"))
            s->exprs.push_back(expression());
        clauses(*s, {"IN"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "SEEK")) {
        auto s = make(StmtKind::Seek);
        s->exprs.push_back(expression());
        clauses(*s, {"ORDER", "TAG", "IN", "ASCENDING", "DESCENDING"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "REPLACE")) {
        auto s = make(StmtKind::Replace);
        while (atWord("ALL") || atWord("REST")) { // the scope may come first
            Clause c;
            c.word = atWord("ALL") ? QStringLiteral("ALL") : QStringLiteral("REST");
            m_p.next();
            s->clauses.push_back(std::move(c));
        }
        do {
            // a field, alias.field, or (expr) giving the field's name
            s->targets.push_back(m_p.peek().kind == Tok::LParen ? expression() : m_p.parseOperand());
            if (!acceptWord("WITH"))
                fail(QStringLiteral("WITH expected"));
            s->exprs.push_back(expression());
            acceptWord("ADDITIVE");
        } while (m_p.accept(Tok::Comma));
        clauses(*s, {"FOR", "WHILE", "ALL", "REST", "NEXT", "RECORD", "IN"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "DELETE") || matches(w, "RECALL")) {
        if (atWord("FROM") || atWord("TAG")) {
            auto s = make(w.startsWith(u'D') && atWord("FROM") ? StmtKind::Sql : StmtKind::Table);
            s->word = s->kind == StmtKind::Sql ? m_line.text : QStringLiteral("DELETE TAG");
            if (s->kind == StmtKind::Table) {
                m_p.next();
                Clause c;
                c.word = QStringLiteral("TAG");
                c.value = nameOrExpr();
                s->clauses.push_back(std::move(c));
            }
            while (!m_p.atEnd())
                m_p.next();
            f.stmt = std::move(s);
            return f;
        }
        auto s = make(matches(w, "DELETE") ? StmtKind::Delete : StmtKind::Recall);
        clauses(*s, {"FOR", "WHILE", "ALL", "REST", "NEXT", "RECORD", "IN"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "LOCATE") || matches(w, "CONTINUE")) {
        auto s = make(StmtKind::Table);
        s->word = matches(w, "LOCATE") ? QStringLiteral("LOCATE") : QStringLiteral("CONTINUE");
        clauses(*s, {"FOR", "WHILE", "ALL", "REST", "NEXT", "IN"});
        f.stmt = std::move(s);
        return f;
    }
    if (w == u"USE") {
        auto s = make(StmtKind::Table);
        s->word = QStringLiteral("USE");
        if (!m_p.atEnd() && !atWord("IN") && !atWord("ALIAS") && !atWord("AGAIN"))
            s->exprs.push_back(nameOrExpr());
        clauses(*s, {"AGAIN", "ALIAS", "IN", "SHARED", "EXCLUSIVE", "NOUPDATE", "ORDER", "TAG", "DESCENDING",
                     "NOREQUERY", "NODATA", "CONNSTRING"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "APPEND")) {
        if (!acceptWord("BLANK"))
            fail(QStringLiteral("only APPEND BLANK is available in program text"));
        auto s = make(StmtKind::Table);
        s->word = QStringLiteral("APPEND BLANK");
        clauses(*s, {"IN", "NOMENU"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "INSERT")) {
        if (!acceptWord("INTO"))
            fail(QStringLiteral("INTO expected"));
        auto s = make(StmtKind::Table);
        s->word = QStringLiteral("INSERT INTO");
        s->exprs.push_back(nameOrExpr()); // exprs[0]: the table; decls: the fields; the rest: values
        if (m_p.accept(Tok::LParen)) {
            do {
                s->decls.push_back(Decl{plainName(), {}});
            } while (m_p.accept(Tok::Comma));
            m_p.expect(Tok::RParen, "')'");
        }
        if (!acceptWord("VALUES"))
            fail(QStringLiteral("VALUES expected"));
        m_p.expect(Tok::LParen, "'('");
        do {
            s->exprs.push_back(expression());
        } while (m_p.accept(Tok::Comma));
        m_p.expect(Tok::RParen, "')'");
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "INDEX")) {
        if (!acceptWord("ON"))
            fail(QStringLiteral("ON expected"));
        auto s = make(StmtKind::Table);
        s->word = QStringLiteral("INDEX ON");
        const int start = m_p.peek().pos;
        s->exprs.push_back(expression());
        Clause key;
        key.word = QStringLiteral("KEY");
        key.text = m_line.text.mid(start, m_p.peek().pos - start).trimmed();
        key.value = std::make_unique<Node>();
        key.value->value = Value(key.text);
        s->clauses.push_back(std::move(key));
        clauses(*s, {"TAG", "TO", "OF", "FOR", "ASCENDING", "DESCENDING", "UNIQUE", "CANDIDATE", "ADDITIVE",
                     "COMPACT", "COLLATE"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "CREATE")) {
        if (!acceptWord("CURSOR"))
            fail(QStringLiteral("only CREATE CURSOR is available in program text"));
        auto s = make(StmtKind::Table);
        s->word = QStringLiteral("CREATE CURSOR");
        s->exprs.push_back(nameOrExpr());
        // (name type(width, decimals) [NULL|NOT NULL], ...): each field as a clause
        const int open = m_p.peek().pos;
        m_p.expect(Tok::LParen, "'('");
        int depth = 1;
        QString defs;
        int from = m_p.peek().pos;
        while (!m_p.atEnd() && depth > 0) {
            const Token& t = m_p.next();
            if (t.kind == Tok::LParen)
                ++depth;
            else if (t.kind == Tok::RParen && --depth == 0) {
                defs = m_line.text.mid(from, t.pos - from);
                break;
            }
        }
        if (depth != 0)
            fail(QStringLiteral("')' expected"));
        Q_UNUSED(open);
        QString cur;
        int level = 0;
        auto addField = [&](const QString& d) {
            const QString t = d.trimmed();
            if (t.isEmpty())
                fail(QStringLiteral("field definition expected"));
            const qsizetype sp = t.indexOf(u' ');
            Clause c;
            c.word = (sp < 0 ? t : t.left(sp)).toUpper();
            c.text = sp < 0 ? QString() : t.mid(sp + 1).trimmed().toUpper();
            c.value = std::make_unique<Node>();
            c.value->value = Value(c.text);
            s->clauses.push_back(std::move(c));
        };
        for (QChar c : defs) {
            if (c == u'(')
                ++level;
            if (c == u')')
                --level;
            if (c == u',' && level == 0) {
                addField(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        addField(cur);
        expectEnd();
        f.stmt = std::move(s);
        return f;
    }
    if (w == u"ZAP" || matches(w, "CLOSE") || matches(w, "PACK") || matches(w, "REINDEX")) {
        auto s = make(StmtKind::Table);
        s->word = w == u"ZAP" ? QStringLiteral("ZAP") : matches(w, "CLOSE") ? QStringLiteral("CLOSE")
                                : matches(w, "PACK") ? QStringLiteral("PACK") : QStringLiteral("REINDEX");
        if (s->word == u"CLOSE" && !m_p.atEnd()) {
            Clause c;
            c.word = plainName().toUpper();
            s->clauses.push_back(std::move(c));
        }
        clauses(*s, {"IN", "ALL"});
        f.stmt = std::move(s);
        return f;
    }
    if (matches(w, "NODEFAULT") || matches(w, "WAIT") || matches(w, "CLEAR") || matches(w, "READ")) {
        // Interface commands have no place in program text run here.
        auto s = make(StmtKind::NoOp);
        while (!m_p.atEnd())
            m_p.next();
        f.stmt = std::move(s);
        return f;
    }
    fail(QStringLiteral("unknown command '%1'").arg(w), UnrecognizedVerb);
}

// Builds the blocks from the flat lines.
class Assembler {
public:
    Assembler(std::vector<Flat>& flats) : m_flats(flats) {}

    void program(Program& prog)
    {
        prog.main = block({}, nullptr, true);
        while (m_i < m_flats.size()) {
            Flat& f = m_flats[m_i];
            if (f.mark != Mark::Proc)
                fail(f, QStringLiteral("statement outside a procedure"));
            ++m_i;
            auto proc = std::make_unique<Procedure>();
            proc->name = f.procName;
            proc->params = f.procParams;
            proc->line = f.stmt->line;
            Mark end;
            proc->body = block({Mark::EndProc, Mark::Proc}, &end, true);
            if (end == Mark::EndProc)
                ++m_i;
            if (!prog.byName.contains(proc->name))
                prog.byName.insert(proc->name, proc.get());
            prog.procedures.push_back(std::move(proc));
        }
    }

private:
    [[noreturn]] void fail(const Flat& f, const QString& why)
    {
        Error e(MissingEnd, QString(), QStringLiteral("Statement is not in a valid structure: %1.").arg(why));
        e.line = f.stmt ? f.stmt->line : 0;
        e.source = f.stmt ? f.stmt->text : QString();
        throw e;
    }
    [[noreturn]] void failEnd(const Stmt& opener, const char* what)
    {
        Error e(MissingEnd, QString(), QStringLiteral("%1 is missing.").arg(QLatin1StringView(what)));
        e.line = opener.line;
        e.source = opener.text;
        throw e;
    }

    // Statements up to one of the ending marks (left unconsumed); at the top
    // level a procedure or the end of text also ends the block.
    Block block(std::initializer_list<Mark> ends, Mark* found, bool topLevel = false)
    {
        Block b;
        while (m_i < m_flats.size()) {
            Flat& f = m_flats[m_i];
            for (Mark e : ends)
                if (f.mark == e) {
                    if (found)
                        *found = e;
                    return b;
                }
            if (topLevel && f.mark == Mark::Proc) {
                if (found)
                    *found = Mark::Proc;
                return b;
            }
            ++m_i;
            b.push_back(statement(f));
        }
        if (found)
            *found = Mark::None;
        return b;
    }

    Mark close(std::initializer_list<Mark> ends, Block& into, const Stmt& opener, const char* what)
    {
        Mark found;
        into = block(ends, &found);
        if (found == Mark::None)
            failEnd(opener, what);
        ++m_i;
        return found;
    }

    std::unique_ptr<Stmt> statement(Flat& f)
    {
        if (f.mark != Mark::None && m_depth >= MaxNesting) {
            Error e(err::SyntaxError, QString(), QStringLiteral("Structures are nested too deeply."));
            e.line = f.stmt->line;
            e.source = f.stmt->text;
            throw e;
        }
        struct Depth {
            int& d;
            explicit Depth(int& d) : d(d) { ++d; }
            ~Depth() { --d; }
        } depth(m_depth);
        std::unique_ptr<Stmt> s = std::move(f.stmt);
        switch (f.mark) {
        case Mark::None:
            return s;
        case Mark::If: {
            s->blocks.resize(2);
            if (close({Mark::Else, Mark::EndIf}, s->blocks[0], *s, "ENDIF") == Mark::Else) {
                s->flag = true;
                close({Mark::EndIf}, s->blocks[1], *s, "ENDIF");
            }
            return s;
        }
        case Mark::DoCase: {
            // Statements before the first CASE are never run.
            Block ignored;
            Mark m = close({Mark::Case, Mark::Otherwise, Mark::EndCase}, ignored, *s, "ENDCASE");
            while (m == Mark::Case) {
                Flat& c = m_flats[m_i - 1];
                s->exprs.push_back(std::move(c.stmt->exprs[0]));
                s->blocks.emplace_back();
                m = close({Mark::Case, Mark::Otherwise, Mark::EndCase}, s->blocks.back(), *s, "ENDCASE");
            }
            if (m == Mark::Otherwise) {
                s->flag = true;
                s->blocks.emplace_back();
                close({Mark::EndCase}, s->blocks.back(), *s, "ENDCASE");
            }
            return s;
        }
        case Mark::For:
            s->blocks.resize(1);
            close({Mark::EndFor}, s->blocks[0], *s, "ENDFOR");
            return s;
        case Mark::While:
            s->blocks.resize(1);
            close({Mark::EndDo}, s->blocks[0], *s, "ENDDO");
            return s;
        case Mark::Scan:
            s->blocks.resize(1);
            close({Mark::EndScan}, s->blocks[0], *s, "ENDSCAN");
            return s;
        case Mark::With:
            s->blocks.resize(1);
            close({Mark::EndWith}, s->blocks[0], *s, "ENDWITH");
            return s;
        case Mark::Try: {
            // blocks: try, catch, finally; word: the CATCH TO name; exprs: WHEN
            s->blocks.resize(3);
            Mark m = close({Mark::Catch, Mark::Finally, Mark::EndTry}, s->blocks[0], *s, "ENDTRY");
            if (m == Mark::Catch) {
                Flat& c = m_flats[m_i - 1];
                s->flag = true;
                s->word = c.stmt->word;
                if (!c.stmt->exprs.empty())
                    s->exprs.push_back(std::move(c.stmt->exprs[0]));
                m = close({Mark::Finally, Mark::EndTry}, s->blocks[1], *s, "ENDTRY");
            }
            if (m == Mark::Finally) {
                s->flag2 = true;
                close({Mark::EndTry}, s->blocks[2], *s, "ENDTRY");
            }
            return s;
        }
        default: {
            Error e(MissingEnd, QString(), QStringLiteral("Statement is not in a valid structure: unexpected '%1'.").arg(s->text));
            e.line = s->line;
            e.source = s->text;
            throw e;
        }
        }
    }

    std::vector<Flat>& m_flats;
    size_t m_i = 0;
    int m_depth = 0;
};

} // namespace

ProgramPtr parseProgram(QStringView text, const QString& name, const ScriptOrigin& origin)
{
    const QList<Line> lines = logicalLines(text);
    std::vector<Flat> flats;
    flats.reserve(lines.size());
    for (const Line& l : lines) {
        try {
            LineParser p(l);
            flats.push_back(p.parse());
        } catch (Error& e) {
            e.line = l.number;
            e.source = l.text;
            throw;
        }
    }
    auto prog = std::make_shared<Program>();
    prog->name = name;
    prog->origin = origin;
    Assembler a(flats);
    a.program(*prog);
    return prog;
}

ProgramPtr cachedProgram(const QString& text, const QString& name, const ScriptOrigin& origin)
{
    static QHash<QString, ProgramPtr> cache;
    const QString key = name + QChar(0) + text;
    auto it = cache.constFind(key);
    if (it != cache.cend() && it.value()->origin.trust == origin.trust && it.value()->origin.source == origin.source)
        return it.value();
    ProgramPtr p = parseProgram(text, name, origin);
    if (cache.size() > 500)
        cache.clear();
    if (text.size() < 1000000)
        cache.insert(key, p);
    return p;
}

ProgramPtr parseStatementText(QStringView text)
{
    return cachedProgram(text.toString());
}

void checkSyntax(QStringView text)
{
    (void)parseProgram(text);
}

} // namespace xb::lang
