// The dialect's SELECT translated to SQLite's: names resolved against the
// loaded tables, literals as parameters, the dialect's operators and
// functions as the ones registered in the work database (localsqlvalues.cpp),
// and the result columns the statement asks for.
#include "platform/sql/localsqlparts.h"

#include "platform/os/paths.h"
#include "platform/lang/evaluator.h"
#include "platform/lang/functions.h"
#include "platform/lang/parser.h"
#include "platform/lang/settings.h"
#include "platform/sql/workcolumns.h"
#include "platform/table/tableerrors.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>

namespace xb::sql {

using lang::Node;
using lang::Op;
using namespace detail;

namespace {

// ---------------------------------------------------------------- translation

// Expressions the dictionary writes for its columns, evaluated on every row
// of a summary: where an expression has one of these shapes, X one and the
// same column throughout, SQLite answers it with a native function of the
// work database (localsqlvalues.cpp) instead of a call of the language per
// function in it.
struct NativeShape {
    const char16_t* expression;
    const char* function;
    char type; // X's field type
    lang::NodePtr tree;
};

const std::vector<NativeShape>& nativeShapes()
{
    static const std::vector<NativeShape> shapes = [] {
        std::vector<NativeShape> list;
        const struct {
            const char16_t* expression;
            const char* function;
            char type;
        } written[] = {
            // A month bucket of a date.
            {u"iif(empty(X), space(7), stuff(left(dtos(X), 6), 5, 0, '-'))", "xbmonth", 'D'},
            // Minutes from a duration typed as "hh:mm" or as hours.
            {u"iif(':' $ X, val(left(X, at(':', X) - 1)) * 60 + val(substr(X, at(':', X) + 1)), round(val(X) * 60, 0))",
             "xbminutes", 'C'},
        };
        for (const auto& w : written)
            list.push_back({w.expression, w.function, w.type, lang::Parser(QStringView(w.expression)).parseAll()});
        return list;
    }();
    return shapes;
}

bool sameLiteral(const Value& a, const Value& b)
{
    if (a.isText() || b.isText())
        return a.isText() && b.isText() && a.toString() == b.toString();
    if (a.isNumeric() || b.isNumeric())
        return a.isNumeric() && b.isNumeric() && a.toDouble() == b.toDouble();
    return false;
}

// Whether two expressions are written alike (names without letter case);
// a shape's X is a column or a call on one, so deeper trees count as unlike.
bool sameTree(const Node& a, const Node& b, int depth = 0)
{
    if (depth > 4 || a.op != b.op || a.key != b.key || a.kids.size() != b.kids.size())
        return false;
    if (a.op == Op::Literal) {
        const Value &va = lang::literalValue(a), &vb = lang::literalValue(b);
        if (va.isDate() || vb.isDate())
            return va.isDate() && vb.isDate() && va.toDate() == vb.toDate();
        return sameLiteral(va, vb);
    }
    for (size_t i = 0; i < a.kids.size(); ++i)
        if (!sameTree(*a.kids[i], *b.kids[i], depth + 1))
            return false;
    return true;
}

// Whether `n` has the shape of `pattern`, its X bound to one expression.
bool matchesShape(const Node& pattern, const Node& n, const Node*& bound)
{
    if (pattern.op == Op::Name && pattern.key == u"X") {
        if (!bound)
            bound = &n;
        return sameTree(*bound, n);
    }
    if (pattern.op != n.op || pattern.key != n.key || pattern.kids.size() != n.kids.size())
        return false;
    if (pattern.op == Op::Literal)
        return sameLiteral(pattern.value, lang::literalValue(n));
    for (size_t i = 0; i < pattern.kids.size(); ++i)
        if (!matchesShape(*pattern.kids[i], *n.kids[i], bound))
            return false;
    return true;
}

struct Translator {
    std::vector<Source>& sources;
    std::vector<Value> params;
    std::vector<int> scope; // the sources of the SELECT being translated

    struct Column {
        int source = -1;
        int field = -1;
    };

    const FieldDef* fieldOf(const Column& c) const { return &sources[size_t(c.source)].table->fields()[c.field]; }

    int sourceOf(const QString& alias) const
    {
        for (int i : scope)
            if (sources[size_t(i)].alias.compare(alias, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // A node that names a column of a source, or {-1, -1}.
    Column column(const Node& n) const
    {
        if (n.op == Op::Name) {
            for (int i : scope) {
                const int f = sources[size_t(i)].table->fieldIndex(n.key);
                if (f >= 0)
                    return {i, f};
            }
        } else if ((n.op == Op::Field || n.op == Op::Member) && n.kids.size() == 1 && n.kids[0]->op == Op::Name) {
            const int s = sourceOf(n.kids[0]->key);
            if (s >= 0) {
                const int f = sources[size_t(s)].table->fieldIndex(n.key);
                if (f < 0)
                    throw Error(err::VariableNotFound, n.kids[0]->name + u'.' + n.name,
                                QStringLiteral("SQL: Column '%1' is not found.").arg(n.name.toUpper()));
                return {s, f};
            }
        }
        return {};
    }

    QString columnSql(const Column& c) const
    {
        return quoteId(sources[size_t(c.source)].alias) + u'.' + quoteId(fieldOf(c)->name);
    }

    QString param(const Value& v)
    {
        params.push_back(v);
        return QStringLiteral("?%1").arg(params.size());
    }

    // The letter of a node's type where the translation can tell it.
    char staticType(const Node& n) const
    {
        const Column c = column(n);
        if (c.source >= 0)
            return fieldOf(c)->type == 'M' || fieldOf(c)->type == 'V' ? 'C' : fieldOf(c)->type;
        if (n.op == Op::Literal)
            return n.value.isText() ? 'C' : (n.value.isNumeric() ? 'N' : n.value.typeLetter());
        switch (n.op) {
        case Op::Sub: case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow: case Op::Neg:
            return 'N';
        case Op::Add:
            return chainType(n);
        case Op::Not: case Op::And: case Op::Or: case Op::Contains:
        case Op::Eq: case Op::EqEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
            return 'L';
        case Op::Call: {
            const QString& k = n.key;
            if (k == kIn || k == kNotIn || k == kBetween || k == kLike || k == kIsNull || k == kIsNotNull)
                return 'L';
            if (k == u"IIF" && n.kids.size() == 3) {
                const char a = staticType(*n.kids[1]), b = staticType(*n.kids[2]);
                return a == b ? a : 'U';
            }
            // Functions whose value is a number (or null) whatever their
            // arguments: sums and differences of them need no operator of
            // the language.
            if (k == u"AT" || k == u"VAL" || k == u"ROUND" || k == u"LEN")
                return 'N';
            return 'U';
        }
        default:
            return 'U';
        }
    }

    // A column as the argument of a function or operator that needs its
    // full value (padding, logical type).
    QString typedArg(const Node& n)
    {
        const Column c = column(n);
        if (c.source >= 0) {
            const FieldDef* f = fieldOf(c);
            if (f->type == 'L')
                return QStringLiteral("xbtype(%1,%2,0)").arg(columnSql(c)).arg(int('L'));
            if (f->type == 'C')
                return QStringLiteral("xbtype(%1,%2,%3)").arg(columnSql(c)).arg(int('C')).arg(f->width);
        }
        return sql(n);
    }

    Value evaluateHere(const Node& n)
    {
        lang::Env env;
        return lang::evalNode(n, env);
    }

    // A date-time literal against a date column (ODBC's {ts ...} on a dBase
    // date) compares as its date, and a date literal against a date-time
    // column as that day's midnight: the stored forms differ otherwise.
    QString operand(const Node& side, const Node& other)
    {
        if (side.op == Op::Literal && !side.value.isNull()) {
            const char t = staticType(other);
            if (t == 'D' && side.value.isDateTime())
                return param(Value(side.value.toDateTime().date()));
            if (t == 'T' && side.value.isDate())
                return param(side.value.toDate().isValid() ? Value(makeDateTime(side.value.toDate(), 0, 0, 0))
                                                           : Value::emptyDateTime());
        }
        return sql(side);
    }

    // A text literal keeps its blanks when it is joined to another text
    // ('a' + ' ' + 'b'); only comparisons ignore trailing blanks.
    QString concatArg(const Node& n)
    {
        if (n.op == Op::Literal && n.value.isText())
            return param(n.value);
        return typedArg(n);
    }

    QString binary(const char* op, const Node& n)
    {
        return u'(' + operand(*n.kids[0], *n.kids[1]) + u' ' + QLatin1String(op) + u' ' + operand(*n.kids[1], *n.kids[0])
               + u')';
    }

    // One side of a comparison. Under ODBC's rules text compares without
    // trailing blanks on both sides; columns and literals are kept without
    // them, anything else (a function of a padded column) loses them here.
    QString compared(const Node& side, const Node& other)
    {
        const QString s = operand(side, other);
        if (!langSettings().ansi || column(side).source >= 0 || side.op == Op::Literal)
            return s;
        const char t = staticType(side);
        return t == 'N' || t == 'D' || t == 'T' || t == 'L' ? s : QStringLiteral("xbrtrim(") + s + u')';
    }

    // The tested side of IN and BETWEEN, whose lists and bounds are
    // columns and literals kept without trailing blanks: a function of a
    // padded column loses them too, whatever SET ANSI says.
    QString listed(const Node& side)
    {
        const QString s = operand(side, side);
        if (column(side).source >= 0 || side.op == Op::Literal)
            return s;
        const char t = staticType(side);
        return t == 'N' || t == 'D' || t == 'T' || t == 'L' ? s : QStringLiteral("xbrtrim(") + s + u')';
    }

    QString comparison(const char* op, const Node& n)
    {
        return u'(' + compared(*n.kids[0], *n.kids[1]) + u' ' + QLatin1String(op) + u' ' + compared(*n.kids[1], *n.kids[0])
               + u')';
    }

    // The inexact "=" against a text literal, the field side first.
    QString inexactEquals(const Node& n)
    {
        const bool rightLiteral = textConstant(*n.kids[1]);
        const Node& field = rightLiteral ? *n.kids[0] : *n.kids[1];
        const Node& literal = rightLiteral ? *n.kids[1] : *n.kids[0];
        QString text;
        textConstant(literal, &text);
        return QStringLiteral("xbeq(%1,%2)").arg(sql(field), param(Value(text))); // the literal keeps its blanks
    }

    bool inexactText(const Node& n) const
    {
        return !langSettings().ansi && (textConstant(*n.kids[0]) || textConstant(*n.kids[1]));
    }

    // A text literal, or text literals joined with "+" (as a text that holds
    // every kind of quote is written); its text in `out`.
    bool textConstant(const Node& n, QString* out = nullptr) const
    {
        if (n.op == Op::Literal) {
            if (out && n.value.isText())
                *out = n.value.toString();
            return n.value.isText();
        }
        if (n.op != Op::Add)
            return false;
        QString text;
        for (const Node* t : chainTerms(n)) {
            if (t->op != Op::Literal || !t->value.isText())
                return false;
            text += t->value.toString();
        }
        if (out)
            *out = text;
        return true;
    }

    // The terms of a chain of one associative operator (a OR b OR c...),
    // found without recursion: the parser builds such chains as deep trees.
    std::vector<const Node*> chainTerms(const Node& n) const
    {
        std::vector<const Node*> terms, stack{&n};
        while (!stack.empty()) {
            const Node* x = stack.back();
            stack.pop_back();
            if (x->op == n.op && x->kids.size() == 2 && column(*x).source < 0) {
                stack.push_back(x->kids[1].get());
                stack.push_back(x->kids[0].get());
            } else {
                terms.push_back(x);
            }
        }
        return terms;
    }

    // A chain written flat in short runs, the runs grouped as a balanced
    // tree, so that neither SQLite's parser nor its expression depth limit
    // meets thousands of terms in a row.
    static QString joinChain(const QStringList& parts, qsizetype from, qsizetype to, const QString& op)
    {
        constexpr qsizetype kRun = 32;
        if (to - from <= kRun)
            return u'(' + parts.mid(from, to - from).join(op) + u')';
        const qsizetype mid = from + (to - from) / 2;
        return u'(' + joinChain(parts, from, mid, op) + op + joinChain(parts, mid, to, op) + u')';
    }

    template <typename F>
    QString chain(const Node& n, const char* op, F term)
    {
        QStringList parts;
        for (const Node* t : chainTerms(n))
            parts.append(term(*t));
        return joinChain(parts, 0, parts.size(), u' ' + QLatin1String(op) + u' ');
    }

    // The type shared by every term of a chain of "+", else 'U'.
    char chainType(const Node& n) const
    {
        char type = 0;
        for (const Node* t : chainTerms(n)) {
            const char x = staticType(*t);
            if (type && x != type)
                return 'U';
            type = x;
        }
        return type == 'L' ? 'U' : type;
    }

    // Decimals of a numeric expression as the language gives them (a sum
    // keeps the larger count, a product the sum of both); -1 where the
    // translation cannot tell.
    int staticDecimals(const Node& n) const
    {
        const Column c = column(n);
        if (c.source >= 0) {
            const FieldDef* f = fieldOf(c);
            switch (f->type) {
            case 'N': case 'F': case 'B': return f->decimals;
            case 'Y': return 4;
            case 'I': return 0;
            default: return -1;
            }
        }
        switch (n.op) {
        case Op::Literal:
            return n.value.isNumeric() ? qMax(0, int(n.value.decimals())) : -1;
        case Op::Neg: case Op::Plus1:
            return staticDecimals(*n.kids[0]);
        case Op::Add: case Op::Mul: {
            int d = 0;
            for (const Node* t : chainTerms(n)) {
                const int x = staticDecimals(*t);
                if (x < 0)
                    return -1;
                d = n.op == Op::Mul ? d + x : qMax(d, x);
            }
            return d;
        }
        case Op::Sub: {
            const int a = staticDecimals(*n.kids[0]), b = staticDecimals(*n.kids[1]);
            return a < 0 || b < 0 ? -1 : qMax(a, b);
        }
        case Op::Div: {
            const int a = staticDecimals(*n.kids[0]);
            return a < 0 ? -1 : qMax(langSettings().decimals, a);
        }
        default:
            return -1;
        }
    }

    int depth = 0;
    struct Nesting {
        explicit Nesting(int& d) : m_d(d)
        {
            // Deeper trees only come from long chains of mixed operators.
            if (++m_d > lang::MaxNesting)
                throw Error(err::SyntaxError, QString(), QStringLiteral("SQL: the expression is nested too deeply."));
        }
        ~Nesting() { --m_d; }
        int& m_d;
    };

    // Output columns by their AS names, for HAVING and ORDER BY.
    std::map<QString, const Node*> outputs;
    std::vector<QString> expanding;

    QString outputSql(const Node& n)
    {
        const auto it = outputs.find(n.key);
        if (it == outputs.end() || std::find(expanding.begin(), expanding.end(), n.key) != expanding.end())
            return QString();
        expanding.push_back(n.key);
        const QString out = u'(' + sql(*it->second) + u')';
        expanding.pop_back();
        return out;
    }

    QString sql(const Node& n)
    {
        const Column c = column(n);
        if (c.source >= 0)
            return columnSql(c);
        const Nesting nesting(depth);
        switch (n.op) {
        case Op::Literal:
            return param(n.value.isText() ? Value(rtrimmed(n.value.toString())) : n.value);
        case Op::Name: {
            if (n.key == kStar)
                return QStringLiteral("*");
            const QString output = outputSql(n);
            if (!output.isEmpty())
                return output;
            return param(evaluateHere(n)); // a variable
        }
        case Op::MemVar: case Op::Field: case Op::Member: case Op::SelfMember: case Op::Index: case Op::Method:
        case Op::Macro:
            return param(evaluateHere(n)); // host values: read once, bound as a value
        case Op::Not:
            return QStringLiteral("(NOT ") + sql(*n.kids[0]) + u')';
        case Op::Neg:
            return QStringLiteral("(-") + sql(*n.kids[0]) + u')';
        case Op::Plus1:
            return sql(*n.kids[0]);
        case Op::And: return chain(n, "AND", [this](const Node& t) { return sql(t); });
        case Op::Or: return chain(n, "OR", [this](const Node& t) { return sql(t); });
        case Op::Lt: return comparison("<", n);
        case Op::Le: return comparison("<=", n);
        case Op::Gt: return comparison(">", n);
        case Op::Ge: return comparison(">=", n);
        case Op::EqEq: return comparison("=", n);
        case Op::Ne:
            // The negation of the inexact "=", so that x <> 'a' and !(x = 'a') agree.
            if (inexactText(n))
                return QStringLiteral("(NOT ") + inexactEquals(n) + u')';
            return comparison("<>", n);
        case Op::Eq:
            if (inexactText(n))
                return inexactEquals(n);
            return comparison("=", n); // columns: stored without trailing blanks
        case Op::Contains:
            return QStringLiteral("(instr(%1,%2) > 0)").arg(sql(*n.kids[1]), sql(*n.kids[0]));
        case Op::Add: {
            QString constant;
            if (textConstant(n, &constant))
                return param(Value(constant));
            const char all = chainType(n);
            if (all == 'N')
                return chain(n, "+", [this](const Node& t) { return sql(t); });
            if (all == 'C')
                return chain(n, "||", [this](const Node& t) { return concatArg(t); });
            return QStringLiteral("xbop(%1,%2,%3)").arg(int(Op::Add)).arg(concatArg(*n.kids[0]), concatArg(*n.kids[1]));
        }
        case Op::Sub:
            if (staticType(*n.kids[0]) == 'N' && staticType(*n.kids[1]) == 'N')
                return binary("-", n);
            return QStringLiteral("xbop(%1,%2,%3)").arg(int(Op::Sub)).arg(concatArg(*n.kids[0]), concatArg(*n.kids[1]));
        case Op::Mul: return chain(n, "*", [this](const Node& t) { return sql(t); });
        case Op::Div: return u'(' + sql(*n.kids[0]) + QStringLiteral(" * 1.0 / ") + sql(*n.kids[1]) + u')';
        case Op::Mod: case Op::Pow:
            return QStringLiteral("xbop(%1,%2,%3)").arg(int(n.op)).arg(sql(*n.kids[0]), sql(*n.kids[1]));
        case Op::Call: {
            const QString native = shapeSql(n);
            return native.isEmpty() ? callSql(n) : native;
        }
        default:
            throw Error(err::SyntaxError, n.name, QStringLiteral("SQL: this expression cannot be used here."));
        }
    }

    QString list(const Node& n, size_t from, bool typed = false)
    {
        QStringList parts;
        for (size_t i = from; i < n.kids.size(); ++i)
            parts.append(typed ? typedArg(*n.kids[i]) : sql(*n.kids[i]));
        return parts.join(u',');
    }

    // The column an expression of a shape stands on: the column itself of
    // the shape's field type, or for a date the column under nvl(d, {}).
    Column shapeColumn(const Node& n, char type) const
    {
        const Column c = column(n);
        if (c.source >= 0)
            return fieldOf(c)->type == type ? c : Column{};
        if (type == 'D' && n.op == Op::Call && n.key == u"NVL" && n.kids.size() == 2 && n.kids[1]->op == Op::Literal
            && lang::literalValue(*n.kids[1]).isDate() && !lang::literalValue(*n.kids[1]).toDate().isValid())
            return shapeColumn(*n.kids[0], type);
        return {};
    }

    // A call of one of the native shapes' functions, with the general
    // translation behind it for the values the function leaves to it; empty
    // when the expression has none of their shapes.
    QString shapeSql(const Node& n)
    {
        for (const NativeShape& shape : nativeShapes()) {
            if (shape.tree->key != n.key)
                continue;
            const Node* bound = nullptr;
            if (!matchesShape(*shape.tree, n, bound) || !bound)
                continue;
            const Column c = shapeColumn(*bound, shape.type);
            if (c.source < 0)
                continue;
            return QStringLiteral("coalesce(%1(%2),%3)").arg(QLatin1String(shape.function), columnSql(c), callSql(n));
        }
        return QString();
    }

    QString callSql(const Node& n)
    {
        const QString& k = n.key;
        const size_t argc = n.kids.size();
        if (k == kIn || k == kNotIn)
            return QStringLiteral("(%1 %2 (%3))").arg(listed(*n.kids[0]), k == kIn ? QStringLiteral("IN") : QStringLiteral("NOT IN"), list(n, 1));
        if (k == kBetween)
            return QStringLiteral("(%1 BETWEEN %2 AND %3)").arg(listed(*n.kids[0]), sql(*n.kids[1]), sql(*n.kids[2]));
        if (k == kLike)
            return QStringLiteral("xblike(%1,%2,%3)")
                .arg(sql(*n.kids[0]), sql(*n.kids[1]), argc > 2 ? sql(*n.kids[2]) : QStringLiteral("NULL"));
        if (k == kIsNull)
            return QStringLiteral("(%1 IS NULL)").arg(sql(*n.kids[0]));
        if (k == kIsNotNull)
            return QStringLiteral("(%1 IS NOT NULL)").arg(sql(*n.kids[0]));
        if (k == kCountDistinct)
            return QStringLiteral("COUNT(DISTINCT %1)").arg(sql(*n.kids[0]));
        if (argc == 1 && (k == u"COUNT" || k == u"SUM" || k == u"AVG" || k == u"MIN" || k == u"MAX"))
            return QStringLiteral("%1(%2)").arg(k, sql(*n.kids[0]));
        if (k == u"CNT" && argc == 1)
            return QStringLiteral("COUNT(%1)").arg(sql(*n.kids[0]));
        if (k == u"IIF" && argc == 3)
            return QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(sql(*n.kids[0]), sql(*n.kids[1]), sql(*n.kids[2]));
        const lang::FunctionDef* fn = lang::findFunction(k);
        if (!fn)
            throw Error(err::VariableNotFound, n.name, QStringLiteral("SQL: Function '%1' is not known.").arg(n.name.toUpper()));
        // Statements are data: functions with effects of program text are not theirs.
        if (fn->flags & lang::ProgramOnly)
            throw Error(err::SyntaxError, n.name, QStringLiteral("SQL: Function '%1' cannot be used here.").arg(n.name.toUpper()));
        QString args = list(n, 0, true);
        return QStringLiteral("xbcall(%1%2%3)").arg(param(Value(k)), args.isEmpty() ? QString() : QStringLiteral(","), args);
    }
};

bool isAggregate(const Node& n)
{
    if (n.op == Op::Call && n.kids.size() == 1
        && (n.key == u"COUNT" || n.key == u"SUM" || n.key == u"AVG" || n.key == u"MIN" || n.key == u"MAX"
            || n.key == kCountDistinct || n.key == u"CNT"))
        return true;
    return false;
}
QString derivedName(const SelectItem& it, const Translator& tr, int index)
{
    if (!it.name.isEmpty())
        return it.name.toUpper();
    if (it.expr) {
        const Translator::Column c = tr.column(*it.expr);
        if (c.source >= 0)
            return tr.fieldOf(c)->name;
        if (isAggregate(*it.expr)) {
            const Node& arg = *it.expr->kids[0];
            const QString fn = it.expr->key == kCountDistinct ? QStringLiteral("CNT") : it.expr->key.left(3);
            const Translator::Column ac = tr.column(arg);
            return ac.source >= 0 ? fn + u'_' + tr.fieldOf(ac)->name : fn;
        }
    }
    return QStringLiteral("EXP_%1").arg(index);
}
// The output columns named with AS, by name: HAVING and ORDER BY may use them.
std::map<QString, const Node*> outputNames(const SelectStatement& s)
{
    std::map<QString, const Node*> names;
    for (const SelectItem& it : s.items)
        if (it.expr && !it.name.isEmpty())
            names.emplace(it.name.toUpper(), it.expr.get());
    return names;
}

void compileSelect(const SelectStatement& s, std::vector<Source>& sources, Translator& tr, Compiled& out, bool first)
{
    tr.scope.clear();
    for (const TableRef& r : s.from)
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i].alias == refAlias(r))
                tr.scope.push_back(int(i));
    QStringList items;
    int index = 0;
    for (const SelectItem& it : s.items) {
        if (!it.expr) {
            for (int scoped : tr.scope) {
                const size_t si = size_t(scoped);
                if (!it.starAlias.isEmpty() && sources[si].alias.compare(it.starAlias, Qt::CaseInsensitive) != 0)
                    continue;
                for (int f = 0; f < sources[si].table->fieldCount(); ++f) {
                    const Translator::Column c{int(si), f};
                    items.append(tr.columnSql(c));
                    if (first) {
                        OutColumn oc;
                        oc.def = *tr.fieldOf(c);
                        oc.name = oc.def.name;
                        oc.fixed = true;
                        out.columns.push_back(oc);
                    }
                }
            }
            continue;
        }
        ++index;
        if (it.expr->op == Op::Call && tr.column(*it.expr).source < 0 && !isAggregate(*it.expr)
            && tr.staticType(*it.expr) == 'U')
            items.append(QStringLiteral("xbout(%1)").arg(tr.sql(*it.expr)));
        else
            items.append(tr.sql(*it.expr));
        if (!first)
            continue;
        OutColumn oc;
        oc.name = derivedName(it, tr, index);
        const Translator::Column c = tr.column(*it.expr);
        if (c.source >= 0) {
            oc.def = *tr.fieldOf(c);
            oc.fixed = true;
        } else if (isAggregate(*it.expr)) {
            const QString& k = it.expr->key;
            const Translator::Column ac = tr.column(*it.expr->kids[0]);
            if (k == u"COUNT" || k == u"CNT" || k == kCountDistinct) {
                oc.def = FieldDef(oc.name, 'N', 10, 0);
                oc.fixed = true;
            } else if ((k == u"MIN" || k == u"MAX") && ac.source >= 0) {
                oc.def = *tr.fieldOf(ac);
                oc.fixed = true;
            } else if (ac.source >= 0 && (k == u"SUM" || k == u"AVG")) {
                const FieldDef* f = tr.fieldOf(ac);
                const int dec = k == u"AVG" ? qMax(f->decimals, 4) : f->decimals;
                oc.def = FieldDef(oc.name, 'N', 20, qMin(dec, 18));
                oc.fixed = true;
            } else {
                oc.def.type = 'U';
            }
        } else if (tr.staticType(*it.expr) == 'L') {
            // SQLite gives 0/1; the column is a logical.
            oc.def = FieldDef(oc.name, 'L');
            oc.fixed = true;
        } else {
            oc.def.type = 'U';
            oc.decimals = tr.staticDecimals(*it.expr);
        }
        out.columns.push_back(oc);
    }
    QString sql = QStringLiteral("SELECT ");
    if (s.distinct)
        sql += QStringLiteral("DISTINCT ");
    sql += items.join(QStringLiteral(", "));
    if (!s.from.empty()) {
        sql += QStringLiteral(" FROM ");
        for (size_t i = 0; i < s.from.size(); ++i) {
            const TableRef& r = s.from[i];
            const QString alias = quoteId(refAlias(r));
            if (i == 0)
                sql += alias;
            else if (!r.on)
                sql += QStringLiteral(", ") + alias;
            else
                sql += QStringLiteral(" %1 JOIN %2 ON %3").arg(r.joinType == u"INNER" ? QStringLiteral("INNER") : r.joinType + QStringLiteral(" OUTER"), alias, tr.sql(*r.on));
        }
    }
    if (s.where)
        sql += QStringLiteral(" WHERE ") + tr.sql(*s.where);
    if (!s.groupBy.empty()) {
        // A text column under the general collation groups by the
        // collation's key (xbgroupkey): the same groups in the same order,
        // sorted as bytes. The column in the select list takes its value
        // from a row of its group, as SQLite's bare columns do.
        const bool general = langSettings().generalCollation();
        const auto keyed = [&](const Node& e) -> QString {
            const Translator::Column c = tr.column(e);
            if (c.source < 0 || !collatedGenerally(*tr.fieldOf(c), general))
                return QString();
            return QStringLiteral("xbgroupkey(%1)").arg(tr.columnSql(c));
        };
        const bool starred = std::any_of(s.items.begin(), s.items.end(), [](const SelectItem& it) { return !it.expr; });
        QStringList g;
        for (const auto& e : s.groupBy) {
            if (e->op == Op::Literal && e->value.isNumeric()) {
                const int position = e->value.toInt();
                const QString key = !starred && position >= 1 && position <= int(s.items.size())
                                        ? keyed(*s.items[size_t(position - 1)].expr)
                                        : QString();
                g.append(key.isEmpty() ? QString::number(position) : key);
            } else {
                const QString key = keyed(*e);
                g.append(key.isEmpty() ? tr.sql(*e) : key);
            }
        }
        sql += QStringLiteral(" GROUP BY ") + g.join(u',');
    }
    if (s.having) {
        tr.outputs = outputNames(s);
        sql += QStringLiteral(" HAVING ") + tr.sql(*s.having);
        tr.outputs.clear();
    }
    if (s.unionWith) {
        const std::vector<int> mine = tr.scope;
        Compiled rest;
        compileSelect(*s.unionWith, sources, tr, rest, false);
        sql += (s.unionAll ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ")) + rest.sql;
        tr.scope = mine; // ORDER BY belongs to the first part's names
    }
    out.sql = sql;
}

} // namespace

namespace detail {

QString refAlias(const TableRef& r)
{
    return (r.alias.isEmpty() ? fileStem(r.table) : r.alias).toUpper();
}

Compiled compileStatement(const SelectStatement& statement, std::vector<Source>& sources)
{
    const SelectStatement* s = &statement;
    Translator tr{sources, {}, {}, 0, {}, {}};
    Compiled c;
    compileSelect(*s, sources, tr, c, true);
    if (!s->orderBy.empty()) {
        QStringList o;
        for (const auto& item : s->orderBy) {
            QString e;
            if (item.position > 0) {
                if (item.position > int(c.columns.size()))
                    throw Error(err::SyntaxError, QString::number(item.position),
                                QStringLiteral("SQL: ORDER BY position %1 is out of range.").arg(item.position));
                e = QString::number(item.position);
            } else {
                // A result column's AS name sorts by that column, before any
                // field or variable of that name; after a UNION any result
                // column's name does.
                int found = -1;
                if (item.expr->op == Op::Name) {
                    for (size_t i = 0, k = 0; i < s->items.size(); ++i) {
                        if (!s->items[i].expr)
                            break; // "*" expands to a number of columns
                        if (s->items[i].name.compare(item.expr->key, Qt::CaseInsensitive) == 0) {
                            found = int(k);
                            break;
                        }
                        ++k;
                    }
                    if (found < 0 && s->unionWith)
                        for (size_t i = 0; i < c.columns.size(); ++i)
                            if (c.columns[i].name == item.expr->key)
                                found = int(i);
                }
                tr.outputs = outputNames(*s);
                e = found >= 0 ? QString::number(found + 1) : tr.sql(*item.expr);
                tr.outputs.clear();
            }
            o.append(e + (item.descending ? QStringLiteral(" DESC") : QString()));
        }
        c.sql += QStringLiteral(" ORDER BY ") + o.join(u',');
    }
    if (s->top >= 0 && !s->topPercent)
        c.sql += QStringLiteral(" LIMIT %1").arg(qint64(std::ceil(s->top)));

    c.params = std::move(tr.params);
    return c;
}

QString translateCondition(std::vector<Source>& sources, const lang::Node& where, std::vector<Value>& params)
{
    Translator tr{sources, {}, {0}, 0, {}, {}};
    const QString sql = tr.sql(where);
    params = std::move(tr.params);
    return sql;
}

} // namespace detail

} // namespace xb::sql
