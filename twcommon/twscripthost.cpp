#include "twcommon/twscripthost.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/interpreter.h"
#include "platform/lang/variables.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/sql/localsql.h"
#include "platform/sql/sqlscanner.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twctrlbase.h"
#include "twcommon/twbase.h"
#include "twcommon/twutility.h"

namespace TWScriptHost {

xb::lang::Interpreter& interpreter()
{
    static xb::lang::Interpreter in;
    return in;
}

namespace {

// The open table's field a control source "alias.field" names, in the
// current data session; null when the alias is not in use or has no such
// field (then the source is a memory item).
xb::WorkArea* areaWithField(const QString& alias, const QString& field)
{
    xb::WorkArea* wa = xb::currentSession().findAlias(alias.trimmed());
    if (!wa || !wa->table() || wa->table()->fieldIndex(field.trimmed()) < 0)
        return nullptr;
    return wa;
}

// "m.name" and "name": a private or public variable.
xb::Value* variableOf(QString name)
{
    name = name.trimmed();
    if (name.startsWith(QLatin1String("m."), Qt::CaseInsensitive))
        name.remove(0, 2);
    if (name.isEmpty() || name.contains(u'.'))
        return nullptr;
    return xb::findDynamicVariable(name);
}

// A name given as "(expression)" after INTO CURSOR, TABLE, DBF or ARRAY,
// replaced by the name it evaluates to.
QString withIntoNames(QString sql, xb::lang::Env& env)
{
    int end = 0;
    const int into = xb::sql::findKeyword(sql, u"into", 0, &end);
    if (into < 0)
        return sql;
    const QList<xb::sql::ScanToken> tokens = xb::sql::scanSql(QStringView(sql).mid(end));
    int i = 0;
    auto skipSpace = [&] {
        while (i < tokens.size() && tokens[i].kind == xb::sql::ScanToken::Space)
            ++i;
    };
    skipSpace();
    if (i >= tokens.size() || tokens[i].kind != xb::sql::ScanToken::Word)
        return sql;
    ++i;
    skipSpace();
    if (i >= tokens.size() || sql.mid(end + tokens[i].pos, tokens[i].len) != u"(")
        return sql;
    const int open = end + tokens[i].pos;
    const int depth = tokens[i].depth;
    for (int j = i + 1; j < tokens.size(); ++j) {
        const xb::sql::ScanToken& t = tokens[j];
        if (t.depth == depth && sql.mid(end + t.pos, t.len) == u")") {
            const int close = end + t.pos;
            const QString name = xb::lang::evaluate(QStringView(sql).mid(open + 1, close - open - 1), env).toString();
            if (name.trimmed().isEmpty())
                throw xb::Error(11, QString(), QStringLiteral("The name after INTO is empty."));
            return sql.left(open) + name.trimmed() + sql.mid(close + 1);
        }
    }
    return sql;
}

// The data engine a report's script runs with, when it can run a SELECT.
QObject* scriptDataEngine()
{
    const xb::Value* v = xb::findDynamicVariable(u"loDataEngine");
    QObject* o = v && v->isObject() ? v->toObject() : nullptr;
    return o && xb::hasMethod(o, u"ExecuteSQLSelect") ? o : nullptr;
}

// SELECT in program text. While a data engine is bound (a report's query
// script and hooks), a SELECT INTO CURSOR that reads a table not open here
// goes to the engine's data over its connection, as the report's own SELECT
// does; a SELECT over open cursors and tables, and every SELECT without a
// data engine, runs in the local SQL engine.
void runScriptSql(const QString& statement, xb::lang::Env& env)
{
    const QString sql = withIntoNames(statement.trimmed(), env);
    if (xb::sql::findKeyword(sql, u"select") != 0)
        throw xb::Error(1001, QString(), QStringLiteral("Feature is not available."));
    int intoEnd = 0;
    const int into = xb::sql::findKeyword(sql, u"into", 0, &intoEnd);
    int cursorEnd = 0;
    const int cursorAt = into < 0 ? -1 : xb::sql::findKeyword(sql, u"cursor", intoEnd, &cursorEnd);
    const bool toCursor = into < 0 || (cursorAt >= 0 && sql.mid(intoEnd, cursorAt - intoEnd).trimmed().isEmpty());
    QObject* engine = toCursor ? scriptDataEngine() : nullptr;
    bool allLocal = true;
    for (const QString& table : xb::sql::tablesFromSelect(sql)) {
        const QString name = table.section(u' ', 0, 0).trimmed();
        if (!xb::currentSession().findAlias(name))
            allLocal = false;
    }
    if (!engine || allLocal || xb::sql::findKeyword(sql, u"union") >= 0) {
        const xb::sql::SelectResult r = xb::sql::executeSelect(sql);
        if (!r.arrayName.isEmpty()) {
            const xb::Value rows = r.array ? xb::Value(r.array) : xb::Value(false);
            if (xb::Value* v = env.locals ? env.locals->find(r.arrayName) : nullptr)
                *v = rows;
            else if (xb::Value* d = xb::findDynamicVariable(r.arrayName))
                *d = rows;
            else
                xb::innermostFrame().define(r.arrayName, rows);
        }
        return;
    }
    QString cursor = QStringLiteral("QUERY");
    QString select = sql;
    if (into >= 0) {
        const QList<xb::sql::ScanToken> tokens = xb::sql::scanSql(QStringView(sql).mid(cursorEnd));
        int nameEnd = cursorEnd;
        for (const xb::sql::ScanToken& t : tokens) {
            if (t.kind == xb::sql::ScanToken::Space)
                continue;
            cursor = sql.mid(cursorEnd + t.pos, t.len);
            nameEnd = cursorEnd + t.pos + t.len;
            break;
        }
        // The clause ends with the name and the words that belong to it.
        int clauseEnd = nameEnd;
        for (const char16_t* word : {u"readwrite", u"nofilter"}) {
            int e = 0;
            const int at = xb::sql::findKeyword(sql, word, clauseEnd, &e);
            if (at >= 0 && sql.mid(clauseEnd, at - clauseEnd).trimmed().isEmpty())
                clauseEnd = e;
        }
        select = (sql.left(into).trimmed() + u' ' + sql.mid(clauseEnd).trimmed()).trimmed();
    }
    const bool ok = xb::callMethod(engine, u"ExecuteSQLSelect", {xb::Value(select), xb::Value(cursor)}).toBool();
    // No records is an empty cursor, not a failure of the statement.
    if (ok || xb::currentSession().findAlias(cursor))
        return;
    QString reason = xb::hasProperty(engine, u"cErrorMessage") ? xb::getProperty(engine, u"cErrorMessage").toString()
                                                                : QString();
    throw xb::Error(1526, QString(), reason.isEmpty() ? QStringLiteral("The SELECT failed: %1").arg(select) : reason);
}

} // namespace

void install()
{
    // SELECT in program text (query scripts, hooks, the console).
    xb::lang::setSqlRunner(runScriptSql);
    // Controls bound to "alias.field" read and write the current record of
    // the table open under the alias; "m.name" a variable.
    TWSetFieldAccess(
        [](const QString& alias, const QString& field, xb::Value* value) {
            xb::WorkArea* wa = areaWithField(alias, field);
            if (!wa)
                return false;
            *value = wa->value(QStringView(field.trimmed()));
            return true;
        },
        [](const QString& alias, const QString& field, const xb::Value& value) {
            xb::WorkArea* wa = areaWithField(alias, field);
            if (!wa)
                return false;
            wa->replace(QStringView(field.trimmed()), value);
            return true;
        });
    TWSetVariableAccess(
        [](const QString& name, xb::Value* value) {
            const xb::Value* v = variableOf(name);
            if (v)
                *value = *v;
            return v != nullptr;
        },
        [](const QString& name, const xb::Value& value) {
            xb::Value* v = variableOf(name);
            if (v)
                *v = value;
            return v != nullptr;
        });
    // loObject, loHook and loForm while a menu is shown, then the public
    // objects (oApp, oUtility...).
    xb::setNameResolver([](const QString& name, xb::Value* out) {
        if (name == u"THISFORM") {
            QObject* form = TWFormOf(xb::currentSelf());
            if (!form)
                return false;
            *out = xb::Value(form);
            return true;
        }
        xb::Value v = TWBoundName(name);
        if (v.isNull())
            v = TWPublic(name);
        if (v.isNull())
            return false;
        *out = v;
        return true;
    });
    // The global error command answers an error: a failure in it must not
    // start another round of error handling.
    TWSetGlobalErrorRunner([](const QString& text, bool asStatement) -> xb::Value {
        try {
            return asStatement ? interpreter().runText(text) : interpreter().evaluateText(text);
        } catch (const xb::Error&) {
            return xb::Value();
        } catch (const xb::lang::ScriptLimitExceeded&) {
            return xb::Value();
        }
    });
    xb::lang::setOnErrorHook([](const QString& command) { TWSetGlobalErrorCommand(command); });
    // RunCode of the utility object: a program of its own, with the limits.
    TWSetCodeRunner([](const QString& code, const QList<xb::Value>& args) {
        xb::lang::Interpreter in;
        return in.run(xb::lang::cachedProgram(code), args);
    });
}

namespace {
const bool installed = [] {
    install();
    return true;
}();
} // namespace

} // namespace TWScriptHost
