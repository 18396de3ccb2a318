#pragma once
// The parsed form of an expression: a tree of nodes. Function calls are
// bound to their definition when parsed; names keep their spelling and an
// upper-case key for look-up.

#include "platform/runtime/value.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace xb {
class DataContext;
}

namespace xb::lang {

struct FunctionDef;

enum class Op {
    Literal,
    Name,       // a variable or a field of the current work area
    MemVar,     // m.name: the variable only
    Field,      // alias.field, alias->field: kids[0] is the alias name node
    Member,     // kids[0].name (a property, or a field when kids[0] is an alias)
    SelfMember, // .name: a member of the current object (WITH, THIS)
    Call,       // name(args): a function, or an element of an array of that name
    Method,     // kids[0].name(args...): kids[1..] are the arguments
    Index,      // name[args] or member[args]: kids[0] is the array, then subscripts
    Macro,      // &name: the text of a variable, evaluated as an expression
    Neg,
    Plus1,      // unary +
    Not,
    Add, Sub, Mul, Div, Mod, Pow,
    Eq, EqEq, Ne, Lt, Le, Gt, Ge, Contains,
    And, Or,
    Empty,      // an omitted argument: f(a, , b)
};

struct Node {
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Without recursion: a chain of thousands of operators is as deep.
    ~Node();

    Op op = Op::Literal;
    int pos = 0;
    // Literal. Mutable for dates in the user's date format, which are read
    // again when the date settings they were read under change.
    mutable Value value;
    QString name;           // as written
    QString key;            // upper-case name for look-up
    std::vector<std::unique_ptr<Node>> kids;
    const FunctionDef* fn = nullptr; // Call: the function, when one of that name exists

    // Field look-up cache (Name, Field): valid while the data context and
    // its generation are unchanged.
    mutable DataContext* cacheContext = nullptr;
    mutable quint64 cacheGeneration = 0;
    mutable int cacheHandle = -2; // -2: not looked up
    // Eq and Ne: whether the comparison has the form upper(x) = 'TEXT'
    // (-1 not yet known, 0 no, 1 yes), which runs without building upper(x).
    mutable signed char upperLiteral = -1;
    // Comparisons and Contains: whether the comparison has the form
    // field = 'TEXT', 'TEXT' $ [upper(]field[)] with ASCII text or field >=
    // {^date} (the StoredForm values; -1 not yet known), which runs on the
    // field's stored bytes; the text's bytes.
    mutable signed char storedForm = -1;
    mutable QByteArray asciiLiteral;
    // A date literal in the user's date format: the settings its value was
    // read under, else -1.
    mutable signed char dateSettings = -1;
};
using NodePtr = std::unique_ptr<Node>;

// The two-operand operators (Add to Or).
inline bool isBinary(Op op) { return op >= Op::Add && op <= Op::Or; }

// The canonical text of an expression: names and function names in upper
// case, function names in full, "->" written as ".", operators in one form.
QString normalize(const Node& n);

} // namespace xb::lang
