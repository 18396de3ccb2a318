#pragma once
// The one registration point of functions the language can call: the
// platform's own functions and the system's (dictionary functions, EvalExpr)
// register here under their names.

#include "platform/runtime/value.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

namespace xb::lang {

struct Env;

// The arguments of a call. An omitted argument (f(a, , b)) is Undefined.
class Args {
public:
    Args(const Value* v, int n) : m_v(v), m_n(n) {}
    int size() const { return m_n; }
    bool has(int i) const { return i < m_n && !m_v[i].isUndefined(); }
    const Value& operator[](int i) const;
    // Checked accessors: error 11 when the argument has the wrong type.
    QString text(int i) const;
    double number(int i) const;
    int integer(int i) const;
    bool logical(int i) const;
    QDate date(int i) const; // a date, or the date part of a date-time

private:
    const Value* m_v;
    int m_n;
};

using Function = std::function<Value(Env& env, const Args& args)>;

enum FunctionFlag : unsigned {
    Abbreviable = 1,  // may be written with its first four letters or more
    ProgramOnly = 2,  // only in program text, never in expressions from data
};

struct FunctionDef {
    QString name; // upper case
    int minArgs = 0;
    int maxArgs = 0; // -1: any number
    unsigned flags = 0;
    Function fn;
};

// Register or replace a function. Names compare without case.
void registerFunction(const QString& name, int minArgs, int maxArgs, Function fn, unsigned flags = 0);
// The platform's own functions register through this one (abbreviable).
void registerBuiltin(const QString& name, int minArgs, int maxArgs, Function fn);
// The function written as name: the full name, else (four letters or more)
// the first abbreviable function that begins with it.
const FunctionDef* findFunction(QStringView name);

struct FunctionRegistrar {
    FunctionRegistrar(const char* name, int minArgs, int maxArgs, Function fn, unsigned flags = 0)
    {
        registerFunction(QString::fromLatin1(name), minArgs, maxArgs, std::move(fn), flags);
    }
};

} // namespace xb::lang
