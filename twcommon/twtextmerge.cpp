/*
 * Merges a template line by line. Output evens out the line ends, trims the lines and hands each
 * one either to ExecuteScript, as part of a block, or to mergeLine for its inline expressions.
 * Both paths check the parsed code for refused statements first, then run it on one shared
 * interpreter. Merged lines and text that scripts send through Write are appended to the same
 * m_result, so the output keeps the order of the template. A non-empty m_cErrorMessage ends the
 * loop, so Output has to clear it before it starts.
 */
#include "twcommon/twtextmerge.h"

#include "platform/lang/format.h"
#include "platform/lang/interpreter.h"
#include "platform/lang/program.h"
#include "platform/lang/variables.h"
#include "platform/runtime/error.h"

#include <QRegularExpression>

namespace {

const QString CrLf = QStringLiteral("\r\n");
// Values that hold delimited pieces are merged again, this deep at most.
constexpr int MaxMergeDepth = 16;

// The text outside string literals has a macro ("&name", "&(expr)").
bool hasMacro(const QString& text)
{
    // Holds the closing character being waited for, null outside a literal. In x = "a & b" the
    // ampersand is skipped; in x = &name it is found.
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
        } else if (c == u'&') {
            return true;
        }
    }
    return false;
}

// Walks the statements and their nested blocks depth first and returns a message for the first one
// refused, or an empty string.
QString refusalOf(const xb::lang::Block& block)
{
    using xb::lang::StmtKind;
    static const QRegularExpression fileTarget(QStringLiteral("\\b(INTO\\s+(TABLE|DBF)|TO\\s+FILE)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Needs the opening bracket, so a plain variable of that name passes. Unlike hasMacro it also
    // looks inside string literals.
    static const QRegularExpression loaders(QStringLiteral("\\b(EXECSCRIPT|NEWOBJECT)\\s*\\("),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const auto& s : block) {
        bool refused = false;
        switch (s->kind) {
        case StmtKind::SetProcedure:
        case StmtKind::Macro:
            refused = true;
            break;
        case StmtKind::Do:
            for (const auto& c : s->clauses)
                refused = refused || c.word == u"IN";
            break;
        case StmtKind::Table:
            refused = s->word == u"USE" || s->word == u"INDEX ON" || s->word == u"ZAP" || s->word == u"PACK"
                      || s->word == u"REINDEX";
            break;
        case StmtKind::Sql:
            refused = fileTarget.match(s->word).hasMatch();
            break;
        default:
            break;
        }
        // These two tests apply to every kind of statement, also those the switch lets through.
        if (refused || hasMacro(s->text) || loaders.match(s->text).hasMatch())
            return QStringLiteral("Statement not allowed in a template script: %1").arg(s->text.trimmed());
        for (const auto& b : s->blocks) {
            const QString r = refusalOf(b);
            if (!r.isEmpty())
                return r;
        }
    }
    return QString();
}

QString errorText(int number, int line, const QString& where, const QString& message)
{
    // The last two values are filled in by one call, so a percent sign with a digit inside the
    // message isn't taken for another placeholder.
    return QStringLiteral("Error #%1 in line %2 of %3: %4").arg(number).arg(line).arg(where, message);
}

} // namespace

QString TWTemplateScriptRefusal(const QString& code)
{
    const xb::lang::ProgramPtr program = xb::lang::cachedProgram(code);
    QString r = refusalOf(program->main);
    // Procedures defined in the script are checked even if nothing calls them, since the main part
    // could.
    for (const auto& p : program->procedures)
        if (r.isEmpty())
            r = refusalOf(p->body);
    return r;
}

TWTextMergeProcessor::TWTextMergeProcessor(QObject* parent)
    : TWCustom(parent), m_maxSteps(xb::lang::RunLimits().maxSteps),
      m_maxMilliseconds(xb::lang::RunLimits().maxMilliseconds)
{
}

TWTextMergeProcessor::~TWTextMergeProcessor()
{
    delete m_interpreter;
}

xb::lang::Interpreter& TWTextMergeProcessor::interpreter()
{
    if (!m_interpreter)
        m_interpreter = new xb::lang::Interpreter;
    // Copied on each call, so a limit changed between two runs holds from the next one.
    m_interpreter->limits.maxSteps = m_maxSteps;
    m_interpreter->limits.maxMilliseconds = m_maxMilliseconds;
    return *m_interpreter;
}

void TWTextMergeProcessor::Write(const QString& tcString)
{
    // Goes in unencoded: lUseHTMLEncoding touches merged lines only, so a script can write tags.
    m_result += tcString;
}

xb::Value TWTextMergeProcessor::ExecuteScript(const QString& tcCode)
{
    try {
        const QString refusal = TWTemplateScriptRefusal(tcCode);
        if (!refusal.isEmpty()) {
            m_cErrorMessage = errorText(0, 0, QStringLiteral("script"), refusal);
            return xb::Value::null();
        }
        return interpreter().run(xb::lang::cachedProgram(tcCode));
    } catch (const xb::Error& e) {
        m_cErrorMessage = errorText(e.number(), e.line, QStringLiteral("script"), e.message());
    } catch (const xb::lang::ScriptLimitExceeded& e) {
        m_cErrorMessage = errorText(0, 0, QStringLiteral("script"), e.message());
    }
    return xb::Value::null();
}

// One text line with its merge expressions replaced by their values.
QString TWTextMergeProcessor::mergeLine(const QString& text, int lineNo, int depth, bool* ok)
{
    const QString& left = m_cLeftDelimiter;
    const QString& right = m_cRightDelimiter;
    QString line = text;
    // Both spellings become one, so a single search finds them. "a<%=b%>c" turns into "a<%b%>c":
    // open is 1, close is 4, the expression is "b" and the search goes on at 6.
    line.replace(left + u'=', left);
    QString out;
    qsizetype pos = 0;
    while (pos < line.size()) {
        const qsizetype open = line.indexOf(left, pos);
        const qsizetype close = open < 0 ? -1 : line.indexOf(right, open + left.size());
        // Without a complete pair the rest of the line is plain text.
        if (open < 0 || close < 0) {
            out += QStringView(line).mid(pos);
            break;
        }
        out += QStringView(line).mid(pos, open - pos);
        const QString expression = line.mid(open + left.size(), close - open - left.size()).trimmed();
        QString value;
        try {
            // The check parses statements, so the bare expression is wrapped in one.
            const QString refusal = TWTemplateScriptRefusal(QStringLiteral("RETURN ") + expression);
            if (!refusal.isEmpty())
                throw xb::Error(0, QString(), refusal);
            value = xb::valueText(interpreter().evaluateText(expression));
        } catch (const xb::Error& e) {
            m_cErrorMessage = errorText(e.number(), e.line > 0 ? e.line : lineNo, QStringLiteral("Output"),
                                        e.message());
        } catch (const xb::lang::ScriptLimitExceeded& e) {
            m_cErrorMessage = errorText(0, lineNo, QStringLiteral("Output"), e.message());
        }
        // Tested after the try rather than in the handlers, to catch failures that only set the
        // message, such as an ExecuteScript call made by the expression.
        if (!m_cErrorMessage.isEmpty()) {
            *ok = false;
            return QString();
        }
        // Without the depth limit a value that yields its own expression again would recurse
        // forever. At the limit the value is inserted with its delimiters still in it.
        if (value.contains(left) && depth < MaxMergeDepth) {
            value = mergeLine(value, lineNo, depth + 1, ok);
            if (!*ok)
                return QString();
        }
        out += value;
        pos = close + right.size();
    }
    return out;
}

QString TWTextMergeProcessor::Output(const QString& tcString)
{
    m_result.clear();
    m_cErrorMessage.clear();
    xb::Bindings names;
    names.bind(QStringLiteral("Response"), xb::Value(this));

    QString text = tcString;
    // The pair has to go first: replacing the lone carriage return first would turn one line break
    // into two.
    text.replace(CrLf, QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A closing line break leaves an empty last piece, which would add a blank line to the output.
    // An empty template ends up with no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& l : lines)
        l = l.trimmed();

    const QString left = m_cLeftDelimiter;
    const QString right = m_cRightDelimiter;
    const QString leftEquals = left + u'=';
    for (qsizetype i = 0; i < lines.size() && m_cErrorMessage.isEmpty(); ++i) {
        const QString& line = lines.at(i);
        // An empty delimiter would match every line, so it switches merging off instead.
        if (!left.isEmpty() && line.startsWith(left) && !line.startsWith(leftEquals)) {
            // A script block, up to the line that holds the right delimiter
            // (a block that never closes runs to the end of the template).
            QString script;
            // Moves the outer loop's own index, which is left on the closing line; the outer
            // increment then steps past it.
            for (; i < lines.size(); ++i) {
                const bool last = lines.at(i).contains(right);
                QString code = lines.at(i);
                code.remove(left).remove(right);
                code = code.trimmed();
                if (!code.isEmpty() && !code.startsWith(u'*') && !code.startsWith(QLatin1StringView("&&")))
                    script += code + CrLf;
                if (last)
                    break;
            }
            // The null returned on failure needs no test here, because the loop condition sees the
            // error message.
            if (!script.isEmpty())
                ExecuteScript(script);
            continue;
        }
        QString merged = line;
        if (!left.isEmpty() && merged.contains(left)) {
            bool ok = true;
            merged = mergeLine(merged, int(i) + 1, 0, &ok);
            if (!ok)
                break;
        }
        // Runs on the whole merged line, so markup in the template's own text is encoded along
        // with the values. Ampersands stay as they are.
        if (m_lUseHTMLEncoding)
            merged.replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
        m_result += merged + CrLf;
    }
    QString result;
    result.swap(m_result);
    return result;
}
