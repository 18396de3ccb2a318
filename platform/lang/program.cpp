/*
 * Turns program text into a Program of nested statements in three passes. The text is first cut
 * into logical lines, with comments dropped, continued lines joined and the bodies of TEXT
 * collected. Each line is then parsed on its own into a Flat, a statement with the block marker it
 * stands for. The Assembler last nests the flats into blocks and procedures, so an ENDIF without
 * its IF is noticed only after every line has parsed. Errors are thrown as Error: parseProgram
 * adds line and source to those of a single line, while the Assembler sets them itself. Finished
 * programs are cached by name and text.
 */
#include "platform/lang/program.h"

#include "platform/lang/lexer.h"
#include "platform/lang/parser.h"
#include "platform/runtime/error.h"

#include <QHash>

namespace xb::lang {

namespace {

constexpr int UnrecognizedVerb = 16;
constexpr int MissingEnd = 1211; // structure nesting errors

// One logical line. Its number is that of its first physical line, counted from 1, however many
// lines were joined to it.
struct Line {
    int number = 0;
    // Token positions count from the start of this string, which is why the parser can cut pieces
    // out of it with mid().
    QString text;
    QStringList raw; // TEXT ... ENDTEXT
    // Stays false when the text ran out before ENDTEXT. logicalLines does not raise that error;
    // textCommand does, so that it carries the line of the TEXT.
    bool rawClosed = false;
};

// The bounds are checked here, so a caller may ask about i + 1 at the last character.
bool isNameCharAt(QStringView s, qsizetype i) { return i >= 0 && i < s.size() && isNameChar(s[i]); }

// The line without its "&&" comment; texts are kept whole.
QString stripComment(const QString& s)
{
    // Null outside a text, otherwise the character that closes it. The opening and closing
    // characters differ only for [ ].
    QChar quote;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            // There is no escape character: a doubled quote closes the text and opens it again at
            // once, which comes to the same result.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'[' && bracketOpensText(s, i)) {
            // A [ can open a text or a subscript. Only in a text does it hide a && up to the
            // closing bracket.
            quote = u']';
        } else if (c == u'&' && i + 1 < s.size() && s[i + 1] == u'&') {
            // For x = "a && b" && note the first && is inside the text and is passed over; the
            // result is x = "a && b" with a trailing blank that the caller trims. A single & is
            // left alone, as it may begin a macro.
            return s.left(i);
        }
    }
    // Also reached when a quote is never closed; the line then stays whole and the expression
    // parser deals with it.
    return s;
}

// Empty when the line begins with anything but a name character, such as ? or =. The result is in
// upper case, as matches() needs it.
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
    // REPL and REPLA match REPLACE, while REP is too short and REPLACED too long. A keyword of up
    // to four letters matches only when written in full. Two keywords can share a short form, so
    // the order in which callers try them matters.
    const QLatin1StringView k(keyword);
    if (upperWord == k)
        return true;
    return upperWord.size() >= 4 && upperWord.size() <= k.size() && k.startsWith(upperWord);
}

bool isComment(const QString& trimmed)
{
    if (trimmed.startsWith(u'*'))
        return true;
    // Only the whole word counts: NOTES = 1 is an ordinary line. A line with nothing but a &&
    // comment is not caught here; it becomes empty in stripComment and is dropped then.
    const QString w = firstWord(trimmed);
    return w == u"NOTE";
}

// Splits the text into physical lines first, then walks over them with one index that continuation
// and TEXT bodies move forward as well.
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
                // A CR followed by LF ends one line, not two; otherwise the numbers in error
                // messages would run ahead of the text.
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
            } else {
                cur += c;
            }
        }
        // The last line needs no line end. After a final line end this adds an empty line, which
        // is dropped below.
        phys.append(cur);
    }
    QList<Line> out;
    for (int i = 0; i < phys.size(); ++i) {
        // Taken before the joining below moves i, so that the statement is reported where it
        // begins.
        const int number = i + 1;
        QString t = phys[i].trimmed();
        // Tested before continuation is looked at, so a comment line ending in ; does not draw in
        // the line after it.
        if (t.isEmpty() || isComment(t))
            continue;
        // The comment goes first, so that x = 1 + ; && note is still seen to end in a semicolon.
        t = stripComment(t).trimmed();
        // Each round removes the semicolon and adds the next line after one blank, which keeps the
        // words apart: "REPLACE a WITH 1, ;" and "b WITH 2" become "REPLACE a WITH 1, b WITH 2".
        while (t.endsWith(u';') && i + 1 < phys.size()) {
            t.chop(1);
            ++i;
            t = t.trimmed() + u' ' + stripComment(phys[i].trimmed()).trimmed();
        }
        // A semicolon on the very last line has nothing to join and is dropped.
        if (t.endsWith(u';'))
            t.chop(1);
        if (t.isEmpty())
            continue;
        Line line;
        line.number = number;
        line.text = t;
        // The body is taken from the physical lines as they stand, so indentation, && and ; in it
        // survive. When ENDTEXT is found, i rests on its line and the outer loop steps past it;
        // without one, the whole rest of the text becomes the body.
        if (firstWord(t) == u"TEXT") {
            while (++i < phys.size()) {
                const QString w = firstWord(phys[i]);
                // ENDT up to ENDTEXT closes the body. ENDTRY is not a short form of ENDTEXT and
                // stays part of the text.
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
    // None is an ordinary statement. An opening mark makes Assembler::statement() read on to its
    // closing one; a middle or closing mark is only valid where the structure around it waits for
    // it.
    None, If, Else, EndIf, DoCase, Case, Otherwise, EndCase, For, EndFor, While, EndDo, Scan, EndScan,
    With, EndWith, Try, Catch, Finally, EndTry, Proc, EndProc,
};

// What one line parses to. The stmt is set for markers too, because the Assembler takes the line
// number and text for its errors from it; it becomes null once the Assembler has moved it into a
// block.
struct Flat {
    Mark mark = Mark::None;
    std::unique_ptr<Stmt> stmt;
    // Set only with Mark::Proc. The name is in upper case and is the key in Program::byName.
    QString procName;
    QStringList procParams;
};

class LineParser;
struct Command;
using CommandParser = Flat (LineParser::*)(const Command& command);

// A command verb of program text and the parser of its family. The verbs
// are tried in this order; all but the short ones may be written with four
// letters or more.
struct Command {
    // Several parsers copy this spelling into Stmt::word, so that PRIV and PRIVATE both arrive
    // there as PRIVATE.
    const char* keyword;
    bool whole;          // only the whole word (IF, DO, FOR...)
    CommandParser parse;
    Mark mark = Mark::None;             // of a block marker (marker())
    StmtKind kind = StmtKind::NoOp;     // of a marker or a simple command
    bool is(const QString& upperWord) const
    {
        return whole ? upperWord == QLatin1StringView(keyword) : matches(upperWord, keyword);
    }
};

// Parses one logical line and is then thrown away. parse() decides what form the line has, and the
// parser of the verb's family reads the tokens up to the end or throws.
class LineParser {
public:
    // Both members refer to the caller's Line, so it must outlive the parser.
    explicit LineParser(const Line& line) : m_line(line), m_p(line.text) {}

    Flat parse();

private:
    static const Command s_commands[];

    // The message depends only on the number, and the precise reason goes into detail6. Line and
    // source are left open here, as parseProgram fills them in.
    [[noreturn]] void fail(const QString& why, int number = err::SyntaxError)
    {
        Error e(number, QString(), number == UnrecognizedVerb ? QStringLiteral("Unrecognized command verb.")
                                                               : QStringLiteral("Syntax error."));
        e.info().detail6 = Value(why);
        throw e;
    }
    // Every statement takes along the number and the full text of its line, also when it spans
    // several physical lines.
    std::unique_ptr<Stmt> make(StmtKind k)
    {
        auto s = std::make_unique<Stmt>();
        s->kind = k;
        s->line = m_line.number;
        s->text = m_line.text;
        return s;
    }
    static Flat done(std::unique_ptr<Stmt> s, Mark mark = Mark::None)
    {
        Flat f;
        f.mark = mark;
        f.stmt = std::move(s);
        return f;
    }
    // Empty when the token is not a name. parse() uses that to tell a line such as .Method() from
    // one with a verb.
    QString word() const
    {
        const Token& t = m_p.peek();
        return t.kind == Tok::Name ? t.text.toUpper() : QString();
    }
    // Keywords arrive as ordinary names and are recognized only where a command asks for them. The
    // short forms of matches() hold here too, so DESC is accepted for DESCENDING.
    bool atWord(const char* keyword) const { return m_p.peek().kind == Tok::Name && matches(word(), keyword); }
    // Consumes nothing when it returns false, so optional words can be tried one after another.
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
    void skipRest()
    {
        while (!m_p.atEnd())
            m_p.next();
    }
    // Only looks: the tokens stay unread, and the caller that keeps this text still has to skip
    // them.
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

    // Lines that begin without a command verb.
    Flat printCommand();
    Flat expressionLine();
    bool hasMacro() const;
    std::unique_ptr<Stmt> tryAssignment();
    std::unique_ptr<Stmt> tryCall();

    // Blocks and the flow of control.
    Flat marker(const Command& c);
    Flat ifCommand(const Command& c);
    Flat doCommand(const Command& c);
    Flat caseCommand(const Command& c);
    Flat forCommand(const Command& c);
    Flat endForCommand(const Command& c);
    Flat scanCommand(const Command& c);
    Flat withCommand(const Command& c);
    Flat catchCommand(const Command& c);
    Flat procedureCommand(const Command& c);
    Flat returnCommand(const Command& c);
    Flat throwCommand(const Command& c);
    Flat onCommand(const Command& c);
    // Variables.
    Flat declareCommand(const Command& c);
    Flat parametersCommand(const Command& c);
    Flat dimensionCommand(const Command& c);
    Flat releaseCommand(const Command& c);
    Flat storeCommand(const Command& c);
    // Text and settings.
    Flat textCommand(const Command& c);
    Flat setCommand(const Command& c);
    // Tables, cursors and SQL.
    Flat selectCommand(const Command& c);
    Flat goCommand(const Command& c);
    Flat skipCommand(const Command& c);
    Flat seekCommand(const Command& c);
    Flat replaceCommand(const Command& c);
    Flat deleteCommand(const Command& c);
    Flat locateCommand(const Command& c);
    Flat useCommand(const Command& c);
    Flat appendCommand(const Command& c);
    Flat insertCommand(const Command& c);
    Flat indexCommand(const Command& c);
    Flat createCommand(const Command& c);
    Flat maintenanceCommand(const Command& c);
    // Interface commands have no place in program text run here.
    Flat interfaceCommand(const Command& c);

    const Line& m_line;
    Parser m_p;
};

using L = LineParser;
// The first row that matches wins, so shared short forms are settled by this order: ENDF is ENDFOR
// and not ENDFUNC, LOCA is LOCAL and not LOCATE. Mark and kind are filled in only for the rows
// served by marker(); the other parsers set their own.
const Command LineParser::s_commands[] = {
    {"IF", true, &L::ifCommand},
    {"ELSE", false, &L::marker, Mark::Else},
    {"ENDIF", false, &L::marker, Mark::EndIf},
    {"DO", true, &L::doCommand},
    {"CASE", false, &L::caseCommand},
    {"OTHERWISE", false, &L::marker, Mark::Otherwise},
    {"ENDCASE", false, &L::marker, Mark::EndCase},
    {"FOR", true, &L::forCommand},
    {"ENDFOR", false, &L::endForCommand},
    {"NEXT", true, &L::endForCommand},
    {"ENDDO", false, &L::marker, Mark::EndDo},
    {"SCAN", true, &L::scanCommand},
    {"ENDSCAN", false, &L::marker, Mark::EndScan},
    {"WITH", true, &L::withCommand},
    {"ENDWITH", false, &L::marker, Mark::EndWith},
    {"TRY", true, &L::marker, Mark::Try, StmtKind::Try},
    {"CATCH", false, &L::catchCommand},
    {"FINALLY", false, &L::marker, Mark::Finally},
    {"ENDTRY", false, &L::marker, Mark::EndTry},
    {"PROCEDURE", false, &L::procedureCommand},
    {"FUNCTION", false, &L::procedureCommand},
    {"ENDPROC", false, &L::marker, Mark::EndProc},
    {"ENDFUNC", false, &L::marker, Mark::EndProc},
    {"LOCAL", false, &L::declareCommand},
    {"PRIVATE", false, &L::declareCommand},
    {"PUBLIC", false, &L::declareCommand},
    {"LPARAMETERS", false, &L::parametersCommand},
    {"PARAMETERS", false, &L::parametersCommand},
    {"DIMENSION", false, &L::dimensionCommand},
    {"DECLARE", false, &L::dimensionCommand},
    {"RELEASE", false, &L::releaseCommand},
    {"STORE", false, &L::storeCommand},
    {"EXIT", false, &L::marker, Mark::None, StmtKind::Exit},
    {"LOOP", false, &L::marker, Mark::None, StmtKind::Loop},
    {"RETURN", false, &L::returnCommand},
    {"THROW", false, &L::throwCommand},
    {"ON", true, &L::onCommand},
    {"TEXT", true, &L::textCommand},
    {"SET", false, &L::setCommand},
    {"SELECT", false, &L::selectCommand},
    {"GO", true, &L::goCommand},
    {"GOTO", false, &L::goCommand},
    {"SKIP", false, &L::skipCommand},
    {"SEEK", false, &L::seekCommand},
    {"REPLACE", false, &L::replaceCommand},
    {"DELETE", false, &L::deleteCommand},
    {"RECALL", false, &L::deleteCommand},
    {"LOCATE", false, &L::locateCommand},
    {"CONTINUE", false, &L::locateCommand},
    {"USE", true, &L::useCommand},
    {"APPEND", false, &L::appendCommand},
    {"INSERT", false, &L::insertCommand},
    {"INDEX", false, &L::indexCommand},
    {"CREATE", false, &L::createCommand},
    {"ZAP", true, &L::maintenanceCommand},
    {"CLOSE", false, &L::maintenanceCommand},
    {"PACK", false, &L::maintenanceCommand},
    {"REINDEX", false, &L::maintenanceCommand},
    {"NODEFAULT", false, &L::interfaceCommand},
    {"WAIT", false, &L::interfaceCommand},
    {"CLEAR", false, &L::interfaceCommand},
    {"READ", false, &L::interfaceCommand},
};

// Accepts cust, "cust", 3 and (expr) alike and returns a node for each. A plain name is not looked
// up as a variable: it becomes a text literal. To use a variable's value the program must write it
// in parentheses.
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
        // A blank ends the name, so in cust.dbf IN 0 the text is cust.dbf and IN is left as a
        // clause. A comma or parenthesis ends it as well.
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

// The name keeps its case; callers that compare it turn it to upper case themselves. It also
// serves to read past type names that are not kept.
QString LineParser::plainName()
{
    const Token& t = m_p.next();
    if (t.kind != Tok::Name)
        fail(QStringLiteral("name expected"));
    return t.text;
}

// Reads to the end of the line and fails on a word that is not in the list, so callers need no
// expectEnd() after it. Clauses may come in any order.
void LineParser::clauses(Stmt& s, std::initializer_list<const char*> words)
{
    while (!m_p.atEnd())
        clause(s, words);
}

// The clause is stored under the full keyword of the list, not as written, so later code need not
// know the short forms.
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
    // Where the argument begins. The source between here and the next unread token is kept beside
    // the parsed value: FOR x > 1 ALL gives the text "x > 1".
    const int start = m_p.peek().pos;
    // The word decides how its argument is read: as an expression, or as a name taken literally. A
    // word in neither list, such as ALL or SHARED, is a bare switch whose value stays null and
    // whose text stays empty.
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
            // ORDER TAG name means the same as ORDER name; the extra word is passed over.
            if (c.word == u"ORDER" && atWord("TAG"))
                m_p.next();
            // In USE t ALIAS IN 0 the IN must not be taken for the alias. A name that equals a
            // clause word of this command has to be quoted or put in parentheses.
            if (m_p.atEnd() || isClauseWord(words))
                fail(QStringLiteral("name expected after %1").arg(c.word));
            c.value = nameOrExpr();
            done = true;
        }
    c.text = m_line.text.mid(start, m_p.peek().pos - start).trimmed();
    s.clauses.push_back(std::move(c));
}

// Reads a comma-separated list of names, each with optional dimensions and type, up to the end of
// the line. With withDims set, a name without dimensions is an error.
void LineParser::declarations(Stmt& s, bool withDims)
{
    do {
        Decl d;
        d.name = plainName();
        if (m_p.peek().kind == Tok::LBracket || m_p.peek().kind == Tok::LParen) {
            // The bracket that opens decides which one must close, so a[3) is refused.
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
    // Op::Method falls to the default, so a line whose operand ends in a method call is not taken
    // for an assignment.
    switch (n.op) {
    case Op::Name: case Op::MemVar: case Op::Member: case Op::SelfMember: case Op::Index: case Op::Field:
        return true;
    case Op::Call:
        return true; // an array element written with ( )
    default:
        return false;
    }
}

// Reads the left side with parseOperand, because parseExpression would take the = as a comparison
// and swallow the whole line. Returns null with the position restored when the line is something
// else.
std::unique_ptr<Stmt> LineParser::tryAssignment()
{
    const Token& first = m_p.peek();
    // A leading dot is a property of the object of an enclosing WITH, as in .Caption = "x".
    if (first.kind != Tok::Name && first.kind != Tok::Dot)
        return nullptr;
    const int start = m_p.index();
    NodePtr target;
    // Any command line comes through here, so an operand that does not parse only means "not an
    // assignment". The error worth reporting comes from the verb's own parser later.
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
    // From here on the line counts as an assignment, and errors on the right side are no longer
    // caught.
    s->exprs.push_back(expression());
    expectEnd();
    return s;
}

// Sorts settings into three kinds: those of the table engine become Table statements with clauses,
// SET PROCEDURE becomes a list of files, and the remaining ones keep their word and at most one
// value.
Flat LineParser::setCommand(const Command&)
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
        // FILTER, ORDER and RELATION are spelled out, so that the comparison below also holds for
        // SET FILT TO.
        s->word = QStringLiteral("SET ") + (matches(w, "FILTER") ? QStringLiteral("FILTER")
                                            : matches(w, "ORDER") ? QStringLiteral("ORDER")
                                            : matches(w, "RELATION") ? QStringLiteral("RELATION") : w);
        if (acceptWord("TO")) {
            Clause c;
            c.word = QStringLiteral("TO");
            const int start = m_p.peek().pos;
            // SET FILTER TO with nothing after it, or with only IN alias, still adds a TO clause,
            // with a null value. That keeps it apart from a line that has no TO.
            if (!m_p.atEnd() && !atWord("IN")) {
                // A filter and a relation are expressions over the record and go on both parsed
                // and as text. The other settings take a name, so SET ORDER TO name does not read
                // a variable.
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
        // One entry in exprs for each file; SET PROCEDURE TO alone leaves the list empty.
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
        // The value is read as a name, so SET EXACT ON stores the text ON and not a variable
        // called ON.
        s->exprs.push_back(nameOrExpr());
    }
    while (!m_p.atEnd())
        m_p.next(); // SET CENTURY TO 19 ROLLOVER 50 and the like: the rest is not needed
    f.stmt = std::move(s);
    return f;
}

// The order of the tests is part of the grammar. Lines starting with ? or = are known by their
// first character, macros must be set aside before anything is parsed, and assignments and calls
// are tried before the verbs. Each failed try puts the position back to the start of the line.
Flat LineParser::parse()
{
    const QString& text = m_line.text;
    if (text.startsWith(u'?'))
        return printCommand();
    if (text.startsWith(u'='))
        return expressionLine();
    // Macro substitution in a command: the line is substituted when it runs.
    if (hasMacro()) {
        auto s = make(StmtKind::Macro);
        s->word = text;
        return done(std::move(s));
    }
    // Before the verbs, so that a variable may bear the name of a command: store = 1 assigns.
    if (auto s = tryAssignment())
        return done(std::move(s));
    const QString w = word();
    if (w.isEmpty()) {
        // An expression statement: .Method(), a call.
        NodePtr e = m_p.parseAll();
        // A value by itself, such as (1 + 2), is not a command; only a call may stand alone
        // without a leading =.
        if (e->op != Op::Method && e->op != Op::Call)
            fail(QStringLiteral("command expected"), UnrecognizedVerb);
        auto s = make(StmtKind::Expr);
        s->exprs.push_back(std::move(e));
        return done(std::move(s));
    }
    if (auto s = tryCall())
        return done(std::move(s));
    // The verb is consumed here, so every family parser starts at the word after it.
    m_p.next();
    for (const Command& c : s_commands)
        if (c.is(w))
            return (this->*c.parse)(c);
    fail(QStringLiteral("unknown command '%1'").arg(w), UnrecognizedVerb);
}

// ---- lines without a command verb

Flat LineParser::printCommand()
{
    const QString& text = m_line.text;
    auto s = make(StmtKind::Print);
    s->flag2 = text.startsWith(QLatin1StringView("??"));
    Parser p(QStringView(text).mid(s->flag2 ? 2 : 1));
    // A bare ? is valid and leaves exprs empty.
    if (!p.atEnd()) {
        do {
            s->exprs.push_back(p.parseExpression());
        } while (p.accept(Tok::Comma));
        if (!p.atEnd())
            p.fail(p.peek(), QStringLiteral("',' expected"));
    }
    return done(std::move(s));
}

Flat LineParser::expressionLine()
{
    // After = any expression is allowed, while a line without it must be a call.
    Parser p(QStringView(m_line.text).mid(1));
    auto s = make(StmtKind::Expr);
    s->exprs.push_back(p.parseAll());
    return done(std::move(s));
}

// A "&name" outside quotes, on a line that is not a block's.
bool LineParser::hasMacro() const
{
    const QString& text = m_line.text;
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
            // In && the next character is no name character, so it does not count, and neither
            // does an & inside a text.
            macro = true;
        }
    }
    // Lines with these words are parsed now in spite of a macro. A Macro statement carries no
    // mark, so an IF kept as one would leave its ENDIF without an opening line and the Assembler
    // would refuse the program.
    static const char* blockWords[] = {"IF", "CASE", "FOR", "DO", "SCAN", "WITH", "ELSE", "ENDIF", "ENDDO",
                                       "ENDFOR", "NEXT", "ENDCASE", "OTHERWISE", "ENDSCAN", "ENDWITH",
                                       "TRY", "CATCH", "FINALLY", "ENDTRY", "PROCEDURE", "FUNCTION",
                                       "ENDPROC", "ENDFUNC", "TEXT", "RETURN", "ON"};
    bool block = false;
    for (const char* b : blockWords)
        if (matches(w, b))
            block = true;
    return macro && !block;
}

// A call as a statement: name(...) or obj.method(...)
std::unique_ptr<Stmt> LineParser::tryCall()
{
    // A quick test before the costly one: the first name of a call is followed by ( or a dot,
    // which most command lines lack.
    if (m_p.peek(1).kind != Tok::LParen && m_p.peek(1).kind != Tok::Dot)
        return nullptr;
    const int start = m_p.index();
    try {
        // parseAll insists that the call fills the line. If anything follows it, the error is
        // swallowed and the verbs get their turn.
        NodePtr e = m_p.parseAll();
        if (e->op == Op::Method || e->op == Op::Call) {
            auto s = make(StmtKind::Expr);
            s->exprs.push_back(std::move(e));
            return s;
        }
    } catch (const Error&) {
    }
    // Reached after an error and also after a valid expression that is no call, such as obj.prop.
    m_p.setIndex(start);
    return nullptr;
}

// ---- blocks and the flow of control

// A line that only marks a block (ELSE, ENDIF...) or a command without
// arguments (EXIT, LOOP, TRY).
Flat LineParser::marker(const Command& c)
{
    // For ELSE, ENDIF and their like the kind is NoOp and only the mark counts. EXIT and LOOP are
    // the reverse: a real kind without a mark.
    auto s = make(c.kind);
    expectEnd();
    return done(std::move(s), c.mark);
}

Flat LineParser::ifCommand(const Command&)
{
    auto s = make(StmtKind::If);
    s->exprs.push_back(expression());
    // THEN is optional and means nothing; the expression before it ends there because THEN cannot
    // continue it.
    acceptWord("THEN");
    expectEnd();
    return done(std::move(s), Mark::If);
}

Flat LineParser::doCommand(const Command&)
{
    // CASE and WHILE are tried before a routine's name, so a routine so named cannot be called by
    // its plain name here.
    if (acceptWord("CASE")) {
        auto s = make(StmtKind::DoCase);
        expectEnd();
        return done(std::move(s), Mark::DoCase);
    }
    if (acceptWord("WHILE")) {
        auto s = make(StmtKind::DoWhile);
        s->exprs.push_back(expression());
        expectEnd();
        return done(std::move(s), Mark::While);
    }
    if (atWord("FORM"))
        fail(QStringLiteral("DO FORM is not available in program text"));
    auto s = make(StmtKind::Do);
    s->exprs.push_back(nameOrExpr()); // exprs[0]: the routine, then the arguments
    // DO name WITH args IN file, or DO name IN file WITH args.
    bool withArgs = false;
    // Used at two places because WITH may stand before or after IN. For DO calc WITH 1, 2 exprs
    // becomes {calc, 1, 2}.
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
    // A second WITH is not accepted; it falls to clauses(), which allows only IN, and fails there.
    if (!withArgs && acceptWord("WITH"))
        arguments();
    clauses(*s, {"IN"});
    return done(std::move(s));
}

Flat LineParser::caseCommand(const Command&)
{
    // Only a carrier: the Assembler moves this one condition into the DO CASE statement and relies
    // on it being there.
    auto s = make(StmtKind::NoOp);
    s->exprs.push_back(expression());
    expectEnd();
    return done(std::move(s), Mark::Case);
}

Flat LineParser::forCommand(const Command&)
{
    if (acceptWord("EACH")) {
        auto s = make(StmtKind::ForEach);
        // The loop variable is a plain name kept in word, whereas a counting FOR keeps an operand
        // in targets.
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
        return done(std::move(s), Mark::For);
    }
    auto s = make(StmtKind::For);
    // Read as an operand for the same reason as in an assignment: the = has to be left over.
    s->targets.push_back(m_p.parseOperand());
    m_p.expect(Tok::Eq, "'='");
    s->exprs.push_back(expression());
    if (!acceptWord("TO"))
        fail(QStringLiteral("TO expected"));
    s->exprs.push_back(expression());
    // FOR i = 1 TO 10 STEP 2 gives exprs {1, 10, 2}; without STEP there are two entries, and their
    // number tells the difference.
    if (acceptWord("STEP"))
        s->exprs.push_back(expression());
    expectEnd();
    return done(std::move(s), Mark::For);
}

Flat LineParser::endForCommand(const Command&)
{
    // The name is not compared with the loop's variable.
    if (m_p.peek().kind == Tok::Name)
        m_p.next(); // ENDFOR lnI
    auto s = make(StmtKind::NoOp);
    expectEnd();
    return done(std::move(s), Mark::EndFor);
}

Flat LineParser::scanCommand(const Command&)
{
    auto s = make(StmtKind::Scan);
    clauses(*s, {"FOR", "WHILE", "ALL", "REST", "NOOPTIMIZE"});
    return done(std::move(s), Mark::Scan);
}

Flat LineParser::withCommand(const Command&)
{
    auto s = make(StmtKind::With);
    s->exprs.push_back(expression());
    expectEnd();
    return done(std::move(s), Mark::With);
}

Flat LineParser::catchCommand(const Command&)
{
    // Another carrier: the Assembler copies the name and moves the WHEN condition into the TRY
    // statement. Without TO the word is empty, without WHEN exprs is.
    auto s = make(StmtKind::NoOp);
    if (acceptWord("TO"))
        s->word = plainName();
    if (acceptWord("WHEN"))
        s->exprs.push_back(expression());
    expectEnd();
    return done(std::move(s), Mark::Catch);
}

Flat LineParser::procedureCommand(const Command&)
{
    Flat f;
    f.mark = Mark::Proc;
    // PROCEDURE obj.Method gives OBJ.METHOD, one key for the lookup by name.
    f.procName = plainName().toUpper();
    while (m_p.accept(Tok::Dot)) // PROCEDURE obj.Method
        f.procName += u'.' + plainName().toUpper();
    // Empty parentheses and none at all both leave the parameter list empty. Types after AS are
    // read and dropped.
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

Flat LineParser::returnCommand(const Command&)
{
    auto s = make(StmtKind::Return);
    // Without a value exprs stays empty. TO is tested first, or the expression parser would read
    // it as a variable.
    if (!m_p.atEnd() && !atWord("TO"))
        s->exprs.push_back(expression());
    if (acceptWord("TO"))
        plainName(); // RETURN TO MASTER: ends the run like RETURN
    expectEnd();
    return done(std::move(s));
}

Flat LineParser::throwCommand(const Command&)
{
    auto s = make(StmtKind::Throw);
    if (!m_p.atEnd())
        s->exprs.push_back(expression());
    expectEnd();
    return done(std::move(s));
}

Flat LineParser::onCommand(const Command&)
{
    if (!acceptWord("ERROR"))
        fail(QStringLiteral("only ON ERROR is available in program text"));
    auto s = make(StmtKind::OnError);
    // The handler is kept as text and not parsed, so a mistake in it is not found at this point.
    s->word = rest();
    skipRest();
    return done(std::move(s));
}

// ---- variables

Flat LineParser::declareCommand(const Command& c)
{
    auto s = make(StmtKind::Declare);
    s->word = QString::fromLatin1(c.keyword); // LOCAL, PRIVATE or PUBLIC
    if (s->word == u"PRIVATE" && atWord("ALL")) {
        skipRest();
        return done(make(StmtKind::NoOp));
    }
    if (acceptWord("ARRAY") || acceptWord("DIMENSION")) {
        // LOCAL ARRAY a[3] becomes a Dimension, but word still says LOCAL, which keeps the scope;
        // DIMENSION itself leaves word empty.
        s->kind = StmtKind::Dimension;
        declarations(*s, true);
    } else {
        declarations(*s, false);
    }
    return done(std::move(s));
}

Flat LineParser::parametersCommand(const Command& c)
{
    auto s = make(StmtKind::Parameters);
    s->word = QString::fromLatin1(c.keyword); // LPARAMETERS or PARAMETERS
    if (!m_p.atEnd())
        declarations(*s, false);
    return done(std::move(s));
}

Flat LineParser::dimensionCommand(const Command&)
{
    auto s = make(StmtKind::Dimension);
    declarations(*s, true);
    return done(std::move(s));
}

Flat LineParser::releaseCommand(const Command&)
{
    auto s = make(StmtKind::Release);
    if (acceptWord("ALL")) {
        // With ALL the list of names stays empty. Nothing may follow ALL, since expectEnd() comes
        // next.
        s->flag = true;
    } else {
        do {
            s->decls.push_back(Decl{plainName(), {}});
        } while (m_p.accept(Tok::Comma));
    }
    expectEnd();
    return done(std::move(s));
}

Flat LineParser::storeCommand(const Command&)
{
    auto s = make(StmtKind::Store);
    // One value for many targets: STORE 0 TO a, b gives one entry in exprs and two in targets.
    s->exprs.push_back(expression());
    if (!acceptWord("TO"))
        fail(QStringLiteral("TO expected"));
    do {
        s->targets.push_back(m_p.parseOperand());
    } while (m_p.accept(Tok::Comma));
    expectEnd();
    return done(std::move(s));
}

// ---- text and settings

Flat LineParser::textCommand(const Command&)
{
    auto s = make(StmtKind::Text);
    if (!m_line.rawClosed)
        fail(QStringLiteral("ENDTEXT expected"), MissingEnd);
    s->lines = m_line.raw;
    clauses(*s, {"TO", "ADDITIVE", "TEXTMERGE", "NOSHOW", "FLAGS", "PRETEXT"});
    return done(std::move(s));
}

// ---- tables, cursors and SQL

Flat LineParser::selectCommand(const Command&)
{
    Flat f;
    // SELECT area|alias|(expr) or an SQL SELECT.
    const QString tail = rest();
    // Decided from the text alone. FROM between blanks, a comma, or a leading *, DISTINCT or TOP
    // makes it a query; SELECT cust has none of these and selects a work area. A FROM on a
    // continued line is found too, because joined lines are separated by a blank.
    const bool sql = tail.contains(QLatin1StringView(" FROM "), Qt::CaseInsensitive) || tail.startsWith(u'*')
                     || tail.contains(u',') || tail.startsWith(QLatin1StringView("DISTINCT"), Qt::CaseInsensitive)
                     || tail.startsWith(QLatin1StringView("TOP "), Qt::CaseInsensitive);
    if (sql) {
        auto s = make(StmtKind::Sql);
        // The query is not parsed here; the whole line, with the verb, goes on as text.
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

Flat LineParser::goCommand(const Command&)
{
    auto s = make(StmtKind::Go);
    acceptWord("RECORD");
    // Either word holds TOP or BOTTOM and exprs is empty, or exprs holds the record number and
    // word is empty.
    if (acceptWord("TOP"))
        s->word = QStringLiteral("TOP");
    else if (acceptWord("BOTTOM"))
        s->word = QStringLiteral("BOTTOM");
    else
        s->exprs.push_back(expression());
    clauses(*s, {"IN"});
    return done(std::move(s));
}

Flat LineParser::skipCommand(const Command&)
{
    auto s = make(StmtKind::Skip);
    // IN is tested first, as the expression parser would take it for a name. A bare SKIP leaves
    // exprs empty.
    if (!m_p.atEnd() && !atWord("IN"))
        s->exprs.push_back(expression());
    clauses(*s, {"IN"});
    return done(std::move(s));
}

Flat LineParser::seekCommand(const Command&)
{
    auto s = make(StmtKind::Seek);
    s->exprs.push_back(expression());
    clauses(*s, {"ORDER", "TAG", "IN", "ASCENDING", "DESCENDING"});
    return done(std::move(s));
}

Flat LineParser::replaceCommand(const Command&)
{
    auto s = make(StmtKind::Replace);
    // Stored as the same clauses that clauses() would make at the end of the line, so the position
    // of the scope leaves no trace.
    while (atWord("ALL") || atWord("REST")) { // the scope may come first
        Clause c;
        c.word = atWord("ALL") ? QStringLiteral("ALL") : QStringLiteral("REST");
        m_p.next();
        s->clauses.push_back(std::move(c));
    }
    // Targets and values run in parallel: REPLACE a WITH 1, b WITH 2 gives targets {a, b} and
    // exprs {1, 2}. WITH is required for each field, which keeps the two lists equally long.
    do {
        // a field, alias.field, or (expr) giving the field's name
        s->targets.push_back(m_p.peek().kind == Tok::LParen ? expression() : m_p.parseOperand());
        if (!acceptWord("WITH"))
            fail(QStringLiteral("WITH expected"));
        s->exprs.push_back(expression());
        acceptWord("ADDITIVE");
    } while (m_p.accept(Tok::Comma));
    clauses(*s, {"FOR", "WHILE", "ALL", "REST", "NEXT", "RECORD", "IN"});
    return done(std::move(s));
}

// DELETE and RECALL of records; DELETE FROM (SQL) and DELETE TAG.
Flat LineParser::deleteCommand(const Command& c)
{
    // RECALL shares this parser, and the first letter of the table's keyword tells the two apart.
    const bool isDelete = c.keyword[0] == 'D';
    if (atWord("FROM") || atWord("TAG")) {
        auto s = make(isDelete && atWord("FROM") ? StmtKind::Sql : StmtKind::Table);
        s->word = s->kind == StmtKind::Sql ? m_line.text : QStringLiteral("DELETE TAG");
        if (s->kind == StmtKind::Table) {
            m_p.next();
            Clause tag;
            tag.word = QStringLiteral("TAG");
            tag.value = nameOrExpr();
            s->clauses.push_back(std::move(tag));
        }
        skipRest();
        return done(std::move(s));
    }
    auto s = make(isDelete ? StmtKind::Delete : StmtKind::Recall);
    clauses(*s, {"FOR", "WHILE", "ALL", "REST", "NEXT", "RECORD", "IN"});
    return done(std::move(s));
}

Flat LineParser::locateCommand(const Command& c)
{
    auto s = make(StmtKind::Table);
    s->word = QString::fromLatin1(c.keyword); // LOCATE or CONTINUE
    clauses(*s, {"FOR", "WHILE", "ALL", "REST", "NEXT", "IN"});
    return done(std::move(s));
}

Flat LineParser::useCommand(const Command&)
{
    auto s = make(StmtKind::Table);
    s->word = QStringLiteral("USE");
    // A bare USE, or USE IN cust, names no table and leaves exprs empty; without this test IN
    // would be read as a table name.
    if (!m_p.atEnd() && !atWord("IN") && !atWord("ALIAS") && !atWord("AGAIN"))
        s->exprs.push_back(nameOrExpr());
    clauses(*s, {"AGAIN", "ALIAS", "IN", "SHARED", "EXCLUSIVE", "NOUPDATE", "ORDER", "TAG", "DESCENDING",
                 "NOREQUERY", "NODATA", "CONNSTRING"});
    return done(std::move(s));
}

Flat LineParser::appendCommand(const Command&)
{
    if (!acceptWord("BLANK"))
        fail(QStringLiteral("only APPEND BLANK is available in program text"));
    auto s = make(StmtKind::Table);
    s->word = QStringLiteral("APPEND BLANK");
    clauses(*s, {"IN", "NOMENU"});
    return done(std::move(s));
}

Flat LineParser::insertCommand(const Command&)
{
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
    // INSERT INTO t (a, b) VALUES (1, 2) gives decls {a, b} and exprs {t, 1, 2}, so decls[i]
    // belongs to exprs[i + 1]. The two counts are not compared here, and without a field list
    // decls is empty.
    do {
        s->exprs.push_back(expression());
    } while (m_p.accept(Tok::Comma));
    m_p.expect(Tok::RParen, "')'");
    expectEnd();
    return done(std::move(s));
}

Flat LineParser::indexCommand(const Command&)
{
    if (!acceptWord("ON"))
        fail(QStringLiteral("ON expected"));
    auto s = make(StmtKind::Table);
    s->word = QStringLiteral("INDEX ON");
    const int start = m_p.peek().pos;
    // Parsing the key checks it and finds where it ends. INDEX ON UPPER(name) TAG n stops before
    // TAG, and the source UPPER(name) is kept as the KEY clause as well.
    s->exprs.push_back(expression());
    Clause key;
    key.word = QStringLiteral("KEY");
    key.text = m_line.text.mid(start, m_p.peek().pos - start).trimmed();
    key.value = std::make_unique<Node>();
    key.value->value = Value(key.text);
    s->clauses.push_back(std::move(key));
    clauses(*s, {"TAG", "TO", "OF", "FOR", "ASCENDING", "DESCENDING", "UNIQUE", "CANDIDATE", "ADDITIVE",
                 "COMPACT", "COLLATE"});
    return done(std::move(s));
}

Flat LineParser::createCommand(const Command&)
{
    if (!acceptWord("CURSOR"))
        fail(QStringLiteral("only CREATE CURSOR is available in program text"));
    auto s = make(StmtKind::Table);
    s->word = QStringLiteral("CREATE CURSOR");
    s->exprs.push_back(nameOrExpr());
    // (name type(width, decimals) [NULL|NOT NULL], ...): each field as a clause
    m_p.expect(Tok::LParen, "'('");
    // Counts the open parentheses, the first being consumed already. In (id I, price N(10,2)) it
    // goes 1, 2, 1, 0, and the definitions end before the parenthesis that brings it to 0.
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
    QString cur;
    int level = 0;
    // The field's name becomes the clause word, and its type with all that follows the text, both
    // in upper case: price N(10,2) gives PRICE and N(10,2). An empty definition, as between two
    // commas, is an error.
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
        // Only a comma outside parentheses separates fields; the one in N(10,2) is at level 1 and
        // stays in the text.
        if (c == u',' && level == 0) {
            addField(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // No comma follows the last field, so it is added here. An empty list also ends up here and
    // fails.
    addField(cur);
    expectEnd();
    return done(std::move(s));
}

// ZAP, CLOSE, PACK and REINDEX.
Flat LineParser::maintenanceCommand(const Command& c)
{
    auto s = make(StmtKind::Table);
    s->word = QString::fromLatin1(c.keyword);
    // CLOSE takes one word for what is closed, stored as a clause. In CLOSE DATABASES ALL the ALL
    // is then read as a clause of its own.
    if (s->word == u"CLOSE" && !m_p.atEnd()) {
        Clause what;
        what.word = plainName().toUpper();
        s->clauses.push_back(std::move(what));
    }
    clauses(*s, {"IN", "ALL"});
    return done(std::move(s));
}

Flat LineParser::interfaceCommand(const Command&)
{
    // The line is accepted whatever its arguments are and does nothing when run.
    skipRest();
    return done(make(StmtKind::NoOp));
}


// Builds the blocks from the flat lines.
class Assembler {
public:
    // The statements are moved out of the vector, so the flats can be assembled only once.
    Assembler(std::vector<Flat>& flats) : m_flats(flats) {}

    void program(Program& prog)
    {
        // The main part reaches to the first PROCEDURE or the end of the text, so the loop below
        // begins at a procedure if anything is left.
        prog.main = block({}, nullptr, true);
        while (m_i < m_flats.size()) {
            Flat& f = m_flats[m_i];
            // Happens only after an ENDPROC, when the next line does not begin another procedure.
            if (f.mark != Mark::Proc)
                fail(f, QStringLiteral("statement outside a procedure"));
            ++m_i;
            auto proc = std::make_unique<Procedure>();
            proc->name = f.procName;
            proc->params = f.procParams;
            proc->line = f.stmt->line;
            Mark end;
            // ENDPROC is optional: the next PROCEDURE or the end of the text closes the body too.
            // Only ENDPROC is consumed, since a PROCEDURE line is still needed by the next round.
            proc->body = block({Mark::EndProc, Mark::Proc}, &end, true);
            if (end == Mark::EndProc)
                ++m_i;
            // Of two procedures with the same name the first is found by name. The map holds a
            // plain pointer, which stays good when the unique_ptr moves into the list that owns
            // the procedure.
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
    // Points at the line that opened the structure, because the end of the text, where the lack is
    // noticed, says nothing about the place.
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
            // Only at the top level. Inside an open IF a PROCEDURE line goes to statement() and is
            // refused there.
            if (topLevel && f.mark == Mark::Proc) {
                if (found)
                    *found = Mark::Proc;
                return b;
            }
            // Moved on before the call, because a structure reads its own lines from m_i. The
            // reference f stays valid, as the vector does not grow.
            ++m_i;
            b.push_back(statement(f));
        }
        // None tells close() that the text ran out before an ending mark.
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
        // The ending line is consumed, so right after this call it is m_flats[m_i - 1]; DO CASE
        // and TRY depend on that to reach the CASE and CATCH lines.
        ++m_i;
        return found;
    }

    std::unique_ptr<Stmt> statement(Flat& f)
    {
        // Each level of structure recurses through close() and block(), so the depth must be
        // bounded. Simple statements do not recurse and are let through: 200 structures may be
        // nested, and the next one fails.
        if (f.mark != Mark::None && m_depth >= MaxNesting) {
            Error e(err::SyntaxError, QString(), QStringLiteral("Structures are nested too deeply."));
            e.line = f.stmt->line;
            e.source = f.stmt->text;
            throw e;
        }
        // Restores the depth on every way out, also when an error is thrown.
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
            // There are two blocks even without ELSE; the flag, not an empty second block, says
            // whether ELSE was written.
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
                // The CASE line just consumed by close(). Conditions and blocks are added in step,
                // so exprs[i] guards blocks[i]; with two CASE lines and an OTHERWISE there are two
                // conditions and three blocks.
                Flat& c = m_flats[m_i - 1];
                s->exprs.push_back(std::move(c.stmt->exprs[0]));
                s->blocks.emplace_back();
                m = close({Mark::Case, Mark::Otherwise, Mark::EndCase}, s->blocks.back(), *s, "ENDCASE");
            }
            if (m == Mark::Otherwise) {
                s->flag = true;
                s->blocks.emplace_back();
                // OTHERWISE has to be last: a CASE after it is no ending mark here and is refused
                // as unexpected.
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
            // CATCH and FINALLY are both optional but must come in this order and at most once.
            // flag and flag2 record which were written, and the blocks of those that were not stay
            // empty.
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
        // Closing and middle marks without their opening line end here, as does a PROCEDURE inside
        // a structure. The error is built from s, since f.stmt has been moved.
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
            // Set for any error of this line, including those of the expression parser. The
            // Assembler runs outside this try, as its errors name their own lines.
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
    // Shared by all callers and without a lock, so it relies on one thread at a time.
    static QHash<QString, ProgramPtr> cache;
    // The zero character keeps name and text apart: "ab" with "c" and "a" with "bc" get different
    // keys.
    const QString key = name + QChar(0) + text;
    auto it = cache.constFind(key);
    // The origin is not part of the key. The same text with another trust or source is parsed anew
    // and replaces the entry, so that no caller gets a Program that carries a different origin.
    if (it != cache.cend() && it.value()->origin.trust == origin.trust && it.value()->origin.source == origin.source)
        return it.value();
    // Throws on an error before anything is stored, so faulty text is parsed again at each call.
    ProgramPtr p = parseProgram(text, name, origin);
    // At 501 entries the whole cache is emptied, with no regard to age. Programs still in use live
    // on through their shared pointers.
    if (cache.size() > 500)
        cache.clear();
    // The key holds a full copy of the text, so very long ones are not kept.
    if (text.size() < 1000000)
        cache.insert(key, p);
    return p;
}

ProgramPtr parseStatementText(QStringView text)
{
    return cachedProgram(text.toString());
}

// Throws the first error found and returns normally otherwise. It goes past the cache, so text
// that is only checked takes up no entry.
void checkSyntax(QStringView text)
{
    (void)parseProgram(text);
}

} // namespace xb::lang
