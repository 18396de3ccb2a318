#pragma once
// Evaluation of expressions: parse once, evaluate many times.

#include "platform/lang/ast.h"
#include "platform/runtime/value.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

class QObject;

namespace xb {
class DataContext;
class VarTable;
}

namespace xb::lang {

// Procedures of running program text, callable from expressions as
// functions (the interpreter installs itself here).
class ProcedureHost {
public:
    virtual ~ProcedureHost() = default;
    virtual bool hasProcedure(const QString& upperName) const = 0;
    virtual Value callProcedure(const QString& upperName, const QList<Value>& args) = 0;
    // PCOUNT(): the number of arguments the running routine received.
    virtual int argumentCount() const { return 0; }
};

// What one evaluation runs in.
struct Env {
    Env();
    DataContext* data;              // the installed data context unless given
    VarTable* locals = nullptr;     // LOCAL variables of the running procedure
    QObject* self = nullptr;        // THIS
    QObject* withObject = nullptr;  // the object of ".name" (WITH ... ENDWITH, else THIS)
    ProcedureHost* host = nullptr;
    bool program = false;           // program text: ProgramOnly functions allowed
    int depth = 0;                  // nesting of EVALUATE() and macros
    bool noCalls = false;           // method and procedure calls refused (types without side effects)
    // Called for each function or method call of program text; the
    // interpreter counts steps and checks its time limit here.
    std::function<void()> tick;
};

class Expression {
public:
    Expression() = default;
    // Parses; a syntax error throws xb::Error 10.
    explicit Expression(QStringView text);
    static Expression parse(QStringView text) { return Expression(text); }

    bool isNull() const { return !m_root; }
    const QString& text() const { return m_text; }
    const Node* root() const { return m_root.get(); }
    Value evaluate() const;
    Value evaluate(Env& env) const;
    QString normalized() const;

private:
    QString m_text;
    std::shared_ptr<Node> m_root;
    bool m_macro = false;
};

// Evaluate a text (parsed texts are cached).
Value evaluate(QStringView text);
Value evaluate(QStringView text, Env& env);
// Replace each &name (and &name.) outside texts by the text of the variable.
QString substituteMacros(QStringView text, Env& env);
// Text merging (TEXTMERGE(), TEXT ... ENDTEXT): each <<expression>> is
// replaced by the text of its value.
QString mergeText(QStringView text, Env& env);
// TYPE(): the type letter of the value, "U" when the text does not evaluate.
QString typeOfExpression(QStringView text, Env& env);
// The type letter without running methods or procedures of program text
// (they give "U"): for key expressions and calculated fields.
QString typeWithoutCalls(QStringView text, const Env& env);
// The canonical form of an expression text (error 10 when it does not parse).
QString normalizeExpression(QStringView text);
// The "=" text rule: text that begins with "=" is evaluated (the whole text
// trimmed when that fails); other text comes back trimmed; a value that is
// not text unchanged.
Value evalExprText(const Value& v);
Value evalExprText(const Value& v, Env& env);

Value evalNode(const Node& n, Env& env);

// Operators, shared with the interpreter and the SQL layer.
Value applyBinary(Op op, const Value& a, const Value& b);
// Text comparison under the settings: inexact = compares as far as the
// right side reaches (when exact is off); the collation decides case.
int compareText(const QString& a, const QString& b, bool inexact);
bool valuesEqual(const Value& a, const Value& b, bool exactOperator);

// Current moment for DATE(), TIME(), DATETIME(), SECONDS(): replaceable so
// tests can fix it.
QDateTime now();
QDateTime nowPrecise(); // to the millisecond (SECONDS())
void setClock(std::function<QDateTime()> clock);

// The name of the running program for PROGRAM() (the interpreter sets it).
void setCurrentProgram(const QString& name);
QString currentProgram();

} // namespace xb::lang
