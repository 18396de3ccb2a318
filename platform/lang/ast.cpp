#include "platform/lang/ast.h"

#include "platform/lang/functions.h"

namespace xb::lang {

namespace {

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
        const int dec = std::max(0, v.decimals());
        return QString::number(v.toDouble(), 'f', dec);
    }
    return v.toString();
}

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

QString wrapped(const Node& kid, int parent, bool rightSide)
{
    const QString s = normalize(kid);
    const int p = precedence(kid.op);
    if (p < parent || (p == parent && (parent == 8 ? !rightSide : (rightSide && p < 7))))
        return QLatin1Char('(') + s + QLatin1Char(')');
    return s;
}

} // namespace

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
    default: {
        const int p = precedence(n.op);
        return wrapped(*n.kids[0], p, false) + QLatin1StringView(opText(n.op)) + wrapped(*n.kids[1], p, true);
    }
    }
}

} // namespace xb::lang
