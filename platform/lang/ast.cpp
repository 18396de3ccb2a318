/*
 * Writes an expression tree back as canonical text, and frees a tree without deep recursion.
 * normalize picks the form by node kind: names and calls are written directly, while two-operand
 * operators go to normalizeChain, which walks down the left side in a loop and calls normalize
 * again for the operands it meets. Parentheses come from operator precedence alone, so those typed
 * in the source survive only where the tree needs them. No state is kept between calls.
 */
#include "platform/lang/ast.h"

#include "platform/lang/functions.h"

#include <vector>

namespace xb::lang {

namespace {

// A higher number binds tighter. Leaves and calls fall to 9, above the operators, so they are
// never wrapped in parentheses.
int precedence(Op op)
{
    switch (op) {
    case Op::Or: return 1;
    case Op::And: return 2;
    case Op::Not: return 3;
    case Op::Eq: case Op::EqEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
    case Op::Contains: return 4;
    case Op::Add: case Op::Sub: return 5;
    case Op::Mul: case Op::Div: case Op::Mod: return 6;
    case Op::Neg: case Op::Plus1: return 7;
    case Op::Pow: return 8;
    default: return 9;
    }
}

const char* opText(Op op)
{
    switch (op) {
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Pow: return "^";
    case Op::Eq: return "=";
    case Op::EqEq: return "==";
    case Op::Ne: return "<>";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Contains: return "$";
    case Op::And: return " AND ";
    case Op::Or: return " OR ";
    default: return "?";
    }
}

QString literalText(const Node& n)
{
    const Value& v = n.value;
    if (!n.name.isEmpty())
        return n.name; // texts and dates as written
    if (v.isNull())
        return QStringLiteral(".NULL.");
    if (v.type() == Type::Logical)
        return v.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    if (v.isNumeric()) {
        // A negative count of decimals is written as none; 2.5 with two decimals becomes 2.50.
        const int dec = std::max(0, v.decimals());
        return QString::number(v.toDouble(), 'f', dec);
    }
    return v.toString();
}

// from skips kids[0] where it holds the object or array rather than an argument. An omitted
// argument gives empty text but keeps its comma, so F(A,,B) still shows three arguments.
QString args(const Node& n, size_t from)
{
    QString s;
    for (size_t i = from; i < n.kids.size(); ++i) {
        if (i > from)
            s += QLatin1Char(',');
        s += normalize(*n.kids[i]);
    }
    return s;
}

bool needsParentheses(const Node& kid, int parent, bool rightSide)
{
    // With equal precedence only the right side needs parentheses: A-(B-C) keeps them, while
    // (A-B)-C becomes A-B-C.
    const int p = precedence(kid.op);
    return p < parent || (p == parent && rightSide && p != 7); // binary operators go left to right
}

QString wrapped(const Node& kid, int parent, bool rightSide)
{
    const QString s = normalize(kid);
    if (needsParentheses(kid, parent, rightSide))
        return QLatin1Char('(') + s + QLatin1Char(')');
    return s;
}

// A chain of operators (a + b + c ..., a AND b AND ...) is a tree as deep
// as it is long on its left side: written from the bottom up in a loop.
QString normalizeChain(const Node& top)
{
    std::vector<const Node*> spine;
    const Node* n = &top;
    while (isBinary(n->op)) {
        spine.push_back(n);
        n = n->kids[0].get();
    }
    QString s = normalize(*n);
    // At each turn s is the text of the left operand. For (A+B)*C the spine holds * then +, so s
    // goes A, A+B, then (A+B) since 5 is below 6, then (A+B)*C.
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        const Node& parent = **it;
        const int p = precedence(parent.op);
        if (needsParentheses(*parent.kids[0], p, false))
            s = QLatin1Char('(') + s + QLatin1Char(')');
        s += QLatin1StringView(opText(parent.op));
        s += wrapped(*parent.kids[1], p, true);
    }
    return s;
}

} // namespace

Node::~Node()
{
    // The kids' kids are taken over one node at a time, so that no
    // destructor runs deeper than one level.
    bool deep = false;
    for (const auto& k : kids)
        if (k && !k->kids.empty())
            deep = true;
    if (!deep)
        return;
    std::vector<NodePtr> pending = std::move(kids);
    while (!pending.empty()) {
        NodePtr last = std::move(pending.back());
        pending.pop_back();
        if (!last)
            continue;
        // Moving the children out first leaves last with none of its own, so its destructor at the
        // end of this turn returns at once.
        for (auto& k : last->kids)
            pending.push_back(std::move(k));
        last->kids.clear();
    }
}

QString normalize(const Node& n)
{
    switch (n.op) {
    case Op::Literal: return literalText(n);
    case Op::Empty: return QString();
    case Op::Name: return n.key;
    case Op::MemVar: return QStringLiteral("M.") + n.key;
    case Op::Field: return n.kids[0]->key + QLatin1Char('.') + n.key;
    case Op::Member: return normalize(*n.kids[0]) + QLatin1Char('.') + n.key;
    case Op::SelfMember: return n.key.isEmpty() ? QString() : QLatin1Char('.') + n.key;
    case Op::Method: {
        const QString base = normalize(*n.kids[0]);
        return (base.isEmpty() ? QString() : base) + QLatin1Char('.') + n.key + QLatin1Char('(') + args(n, 1) + QLatin1Char(')');
    }
    case Op::Call:
        return (n.fn ? n.fn->name : n.key) + QLatin1Char('(') + args(n, 0) + QLatin1Char(')');
    case Op::Index: return normalize(*n.kids[0]) + QLatin1Char('[') + args(n, 1) + QLatin1Char(']');
    case Op::Macro: return QLatin1Char('&') + n.key;
    case Op::Neg: return QLatin1Char('-') + wrapped(*n.kids[0], precedence(n.op), false);
    case Op::Plus1: return QLatin1Char('+') + wrapped(*n.kids[0], precedence(n.op), false);
    case Op::Not: return QStringLiteral("NOT ") + wrapped(*n.kids[0], precedence(n.op), false);
    // Only two-operand operators may get here. For another kind the spine would be empty and
    // normalizeChain would call normalize on the same node without end, so a new one-operand kind
    // needs its own case.
    default:
        return normalizeChain(n);
    }
}

} // namespace xb::lang
