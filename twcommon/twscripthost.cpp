#include "twcommon/twscripthost.h"

#include "platform/lang/interpreter.h"
#include "platform/lang/variables.h"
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

} // namespace

void install()
{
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
