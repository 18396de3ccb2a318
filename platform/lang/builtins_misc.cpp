// The platform's logical, numeric, array, table and error functions, and the
// functions that evaluate text.

#include "platform/lang/builtins.h"
#include "platform/lang/collation.h"
#include "platform/lang/datacontext.h"
#include "platform/lang/format.h"
#include "platform/lang/settings.h"
#include "platform/runtime/array.h"
#include "platform/runtime/object.h"

#include <cmath>

namespace xb::lang {

namespace {

using namespace builtins;

// An array passed as an argument stands for its first element here; other values are returned as
// they are.
const Value& first(const Value& v)
{
    if (v.type() == Type::ArrayRef && v.isArray())
        return v.toArray()->at(1);
    return v;
}

// One null argument makes the whole result null, typed after the first argument. Comparisons go
// through applyBinary, so MAX and MIN order values just as the > and < operators do.
Value maxMin(const Args& a, bool wantMax)
{
    if (anyNull(a))
        return Value::null(a[0].type());
    Value best = first(a[0]);
    for (int i = 1; i < a.size(); ++i) {
        const Value& v = first(a[i]);
        const bool greater = applyBinary(Op::Gt, v, best).toBool();
        const bool less = applyBinary(Op::Lt, v, best).toBool();
        // Both tests are strict, so of equal values the earliest stays, along with its own
        // decimals.
        if ((wantMax && greater) || (!wantMax && less))
            best = v;
    }
    return best;
}

Value rounded(double d, int dec)
{
    const double f = std::pow(10.0, dec);
    // Rounding works on the magnitude and the sign is put back afterwards, so halves go away from
    // zero: -2.5 with no decimals gives -3. A negative dec rounds left of the point: 1260 with -2
    // becomes 12.6, then 13, then 1300.
    double r = std::round(std::fabs(d) * f) / f;
    if (d < 0)
        r = -r;
    // The displayed decimals can't be negative, even when rounding to tens or hundreds.
    return num(r, std::max(0, dec));
}

// The work area a table function means: the optional alias or number, else
// the current one. 0 when the alias is not in use.
int areaArg(Env& env, const Args& a, int i, bool mustExist)
{
    if (!env.data)
        return 0;
    // With no argument the current area is meant, and so is the number 0 further down. Other
    // positive numbers are returned without checking that a table is open there.
    if (!a.has(i))
        return env.data->currentArea();
    const Value& v = a[i];
    if (v.isNumeric()) {
        const int n = int(v.toDouble());
        if (n < 0)
            invalidArgument();
        return n == 0 ? env.data->currentArea() : n;
    }
    if (!v.isText())
        invalidArgument();
    const QString alias = v.toString().trimmed();
    const int area = env.data->areaOf(alias);
    // mustExist decides what an unknown alias does: it raises the alias error, or gives 0 so that
    // the caller can answer false.
    if (area == 0 && mustExist)
        builtins::aliasNotFound(alias.toUpper());
    return area;
}

// Registers a function that resolves its work area before body runs. body therefore gets a live
// data context and a nonzero area; in other cases the caller sees neutral. areaIndex says which
// argument names the area. The lambda captures by copy because it is called long after this
// function has returned.
template <class F>
void tableFunction(const char* name, int maxArgs, int areaIndex, Value neutral, F body)
{
    registerBuiltin(QString::fromLatin1(name), 0, maxArgs, [=](Env& env, const Args& a) -> Value {
        const int area = areaArg(env, a, areaIndex, true);
        if (!env.data || area == 0)
            return neutral;
        return body(*env.data, area, a);
    });
}

// Registers the functions during static set-up, before any expression can be evaluated by code
// started from main. The helper lambda declared inside is gone afterwards, so what the functions
// need must be captured by copy.
const bool registered = [] {
    // IIF and ICASE evaluate only the branch they take: the evaluator runs
    // them itself; these entries give their names and argument counts.
    registerBuiltin(QStringLiteral("IIF"), 3, 3, [](Env&, const Args&) { return Value(); });
    registerBuiltin(QStringLiteral("ICASE"), 1, 200, [](Env&, const Args&) { return Value(); });
    registerBuiltin(QStringLiteral("ISNULL"), 1, 1, [](Env&, const Args& a) { return Value(first(a[0]).isNull()); });
    // Unlike ISNULL and EMPTY, this doesn't look inside an array: the argument itself is tested
    // and returned. The second argument is returned as it is, even when it is null too.
    registerBuiltin(QStringLiteral("NVL"), 2, 2, [](Env&, const Args& a) { return a[0].isNull() ? a[1] : a[0]; });
    // Null is tested as well as empty, so both fall back to the second argument.
    registerBuiltin(QStringLiteral("EVL"), 2, 2, [](Env&, const Args& a) {
        return a[0].isNull() || a[0].isEmpty() ? a[1] : a[0];
    });
    registerBuiltin(QStringLiteral("EMPTY"), 1, 1, [](Env&, const Args& a) { return Value(first(a[0]).isEmpty()); });
    registerBuiltin(QStringLiteral("ISBLANK"), 1, 1, [](Env&, const Args& a) {
        const Value& v = first(a[0]);
        // Logicals and numbers are never blank here, so .F. and 0 answer false although EMPTY may
        // treat them otherwise. Null isn't blank either.
        return Value(!v.isNull() && v.isEmpty() && v.type() != Type::Logical && !v.isNumeric());
    });
    registerBuiltin(QStringLiteral("BETWEEN"), 3, 3, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Logical);
        // Both ends belong to the range, and the second comparison is skipped when the first
        // fails.
        return Value(applyBinary(Op::Ge, a[0], a[1]).toBool() && applyBinary(Op::Le, a[0], a[2]).toBool());
    });
    registerBuiltin(QStringLiteral("INLIST"), 2, 25, [](Env&, const Args& a) {
        if (a[0].isNull())
            return Value::null(Type::Logical);
        bool sawNull = false;
        for (int i = 1; i < a.size(); ++i) {
            if (a[i].isNull()) {
                // A null in the list only matters if nothing matches, so the search goes on.
                // INLIST(2, 1, .NULL., 2) is true, while INLIST(3, 1, .NULL.) is null, because the
                // unknown value might have been 3.
                sawNull = true;
                continue;
            }
            if (valuesEqual(a[0], a[i], false))
                return Value(true);
        }
        return sawNull ? Value::null(Type::Logical) : Value(false);
    });
    registerBuiltin(QStringLiteral("EVALUATE"), 1, 1, [](Env& env, const Args& a) {
        // The text is evaluated in the caller's environment, so its names are looked up there.
        return evaluate(a.text(0), env);
    });
    // The "=" text rule; a function of the system, so never abbreviated.
    registerFunction(QStringLiteral("EVALEXPR"), 1, 1, [](Env& env, const Args& a) { return evalExprText(a[0], env); });
    // TYPE takes the text of an expression, while VARTYPE below takes a value that has already
    // been evaluated.
    registerBuiltin(QStringLiteral("TYPE"), 1, 2, [](Env& env, const Args& a) {
        return Value(typeOfExpression(a.text(0), env));
    });
    registerBuiltin(QStringLiteral("VARTYPE"), 1, 2, [](Env&, const Args& a) {
        const Value& v = first(a[0]);
        // A null value can still carry a type. With a true second argument its letter is returned,
        // and X only for a null without a type; otherwise varType decides.
        if (v.isNull() && a.has(1) && a.logical(1))
            return Value(v.type() == Type::Null ? QStringLiteral("X") : QString(QChar(QLatin1Char(v.typeLetter()))));
        return Value(QString(v.varType()));
    });
    registerBuiltin(QStringLiteral("MAX"), 2, -1, [](Env&, const Args& a) { return maxMin(a, true); });
    registerBuiltin(QStringLiteral("MIN"), 2, -1, [](Env&, const Args& a) { return maxMin(a, false); });
    registerBuiltin(QStringLiteral("ABS"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Numeric);
        // The result keeps the argument's own number of decimals.
        return num(std::fabs(a.number(0)), a[0].decimals());
    });
    registerBuiltin(QStringLiteral("ROUND"), 2, 2, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Numeric);
        // The limits keep the power of ten in rounded finite and above zero, whatever number is
        // asked for.
        return rounded(a.number(0), std::clamp(a.integer(1), -18, 18));
    });
    registerBuiltin(QStringLiteral("INT"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Numeric);
        // Cuts toward zero, so INT(-2.7) is -2 where FLOOR gives -3. CEILING also gives -2 there,
        // but differs from INT for 2.1, giving 3.
        return num(std::trunc(a.number(0)), 0);
    });
    registerBuiltin(QStringLiteral("CEILING"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Numeric);
        return num(std::ceil(a.number(0)), 0);
    });
    registerBuiltin(QStringLiteral("FLOOR"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Numeric);
        return num(std::floor(a.number(0)), 0);
    });
    registerBuiltin(QStringLiteral("SIGN"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Numeric);
        const double d = a.number(0);
        return integer(d > 0 ? 1 : d < 0 ? -1 : 0);
    });
    registerBuiltin(QStringLiteral("MOD"), 2, 2, [](Env&, const Args& a) {
        // Both arguments are read as numbers before the operator runs, and the results are
        // dropped. The remainder comes from applyBinary, so MOD and the % operator agree,
        // including on signs.
        a.number(0);
        a.number(1);
        return applyBinary(Op::Mod, a[0], a[1]);
    });
    registerBuiltin(QStringLiteral("SQRT"), 1, 1, [](Env&, const Args& a) {
        const double d = a.number(0);
        // A negative number is refused here, since std::sqrt would return NaN and carry it on into
        // later arithmetic.
        if (d < 0)
            invalidArgument();
        // Shows at least the decimals of the setting, and more when the argument itself has more.
        return num(std::sqrt(d), std::max(langSettings().decimals, a[0].decimals()));
    });
    registerBuiltin(QStringLiteral("EXP"), 1, 1, [](Env&, const Args& a) {
        return num(std::exp(a.number(0)), langSettings().decimals);
    });
    registerBuiltin(QStringLiteral("LOG"), 1, 1, [](Env&, const Args& a) {
        const double d = a.number(0);
        // Zero is refused along with negative numbers: std::log gives minus infinity for it. LOG10
        // keeps the same rule.
        if (d <= 0)
            invalidArgument();
        return num(std::log(d), langSettings().decimals);
    });
    registerBuiltin(QStringLiteral("LOG10"), 1, 1, [](Env&, const Args& a) {
        const double d = a.number(0);
        if (d <= 0)
            invalidArgument();
        return num(std::log10(d), langSettings().decimals);
    });
    registerBuiltin(QStringLiteral("PI"), 0, 0, [](Env&, const Args&) { return num(M_PI, langSettings().decimals); });

    registerBuiltin(QStringLiteral("ALEN"), 1, 2, [](Env&, const Args& a) {
        if (!a[0].isArray())
            throw Error(err::InvalidArray, QString(), QStringLiteral("'%1' is not an array.").arg(QString()));
        const ArrayPtr arr = a[0].toArray();
        const int which = a.has(1) ? a.integer(1) : 0;
        // 0 or no second argument counts all elements, 1 the rows, 2 the columns; other numbers
        // raise the error.
        if (which == 0)
            return integer(arr->count());
        if (which == 1)
            return integer(arr->rows());
        if (which == 2)
            return integer(arr->cols());
        invalidArgument();
    });
    // Arrays are references: these change the array they are given.
    const auto arrayArg = [](const Args& a, int i) {
        // Checks the type before toArray, so the functions below can use the pointer directly.
        // They capture this helper by copy because it goes out of scope once registration ends.
        if (!a[i].isArray())
            throw Error(err::InvalidArray, QString(), QStringLiteral("The argument is not an array."));
        return a[i].toArray();
    };
    registerBuiltin(QStringLiteral("ASCAN"), 2, 6, [arrayArg](Env&, const Args& a) {
        const ArrayPtr arr = arrayArg(a, 0);
        const int start = a.has(2) ? std::max(1, a.integer(2)) : 1;
        // A missing or negative count means up to the end of the array; the loop also stops at the
        // last element when the count reaches too far.
        const int count = a.has(3) && a.integer(3) >= 0 ? a.integer(3) : arr->count();
        const int column = a.has(4) ? a.integer(4) : -1;
        const int flags = a.has(5) ? a.integer(5) : 0;
        // The flags add up: 1 ignores case, 4 asks for exact equality, 8 returns the row instead
        // of the element number. So 5 means exact but without regard to case.
        const bool exact = flags & 4, noCase = flags & 1, rowNumber = flags & 8;
        for (int n = start; n < start + count && n <= arr->count(); ++n) {
            // Elements of other columns are skipped but still use up the count, which measures
            // elements and not rows. A one-dimensional array ignores the column.
            if (column > 0 && arr->isTwoDimensional() && arr->colOf(n) != column)
                continue;
            const Value& v = arr->at(n);
            // Elements of another type are passed over, so a mixed array can be searched. The
            // numeric types count as one kind, and so do the text types.
            if (v.type() != a[1].type() && !(v.isNumeric() && a[1].isNumeric()) && !(v.isText() && a[1].isText()))
                continue;
            bool hit;
            if (v.isText() && a[1].isText() && (noCase || exact)) {
                const QString x = noCase ? upperText(v.toString()) : v.toString();
                const QString y = noCase ? upperText(a[1].toString()) : a[1].toString();
                // Exact compares the whole strings, so a trailing blank makes a difference;
                // otherwise the text rule of compareText decides.
                hit = exact ? x == y : compareText(x, y, true) == 0;
            } else {
                hit = !v.isNull() && !a[1].isNull() && valuesEqual(v, a[1], false);
            }
            // In an array of two columns, element 5 is reported as 5, or as row 3 with flag 8. No
            // match gives 0, which is not a valid element number.
            if (hit)
                return integer(rowNumber ? arr->rowOf(n) : n);
        }
        return integer(0);
    });
    registerBuiltin(QStringLiteral("AINS"), 2, 3, [arrayArg](Env&, const Args& a) {
        arrayArg(a, 0)->insertRow(a.integer(1));
        return integer(1);
    });
    registerBuiltin(QStringLiteral("ADEL"), 2, 3, [arrayArg](Env&, const Args& a) {
        arrayArg(a, 0)->deleteRow(a.integer(1));
        return integer(1);
    });
    registerBuiltin(QStringLiteral("ALINES"), 2, 4, [arrayArg](Env&, const Args& a) {
        const ArrayPtr arr = arrayArg(a, 0);
        const QString text = a.text(1);
        // The flags are read only when the third argument is a number; other types count as no
        // flags.
        const int flags = a.has(2) && a[2].isNumeric() ? a.integer(2) : 0;
        QStringList lines;
        if (a.has(3)) {
            lines = text.split(a.text(3));
        } else {
            QString t = text;
            // The pair CR LF is replaced first. If lone CRs were replaced before it, each pair
            // would become two line ends and add an empty line.
            t.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n")).replace(u'\r', u'\n');
            lines = t.split(u'\n');
        }
        // Trimming comes before the removal of empty lines, so with flags 5 a line of blanks
        // disappears too. With 4 alone it stays, because it isn't empty.
        if (flags & 1)
            for (QString& l : lines)
                l = l.trimmed();
        if (flags & 4)
            lines.removeAll(QString());
        // Keeps at least one line, so the array is never redimensioned to zero; empty text gives
        // one empty element and the result 1.
        if (lines.isEmpty())
            lines.append(QString());
        // The limit is checked before the count is narrowed to int and the array is resized.
        checkLength(lines.size());
        arr->redimension(int(lines.size()));
        for (int i = 0; i < lines.size(); ++i)
            arr->set(i + 1, Value(lines[i]));
        return integer(lines.size());
    });
    registerBuiltin(QStringLiteral("ASORT"), 1, 5, [arrayArg](Env&, const Args& a) {
        const ArrayPtr arr = arrayArg(a, 0);
        const int width = arr->width();
        // The second argument is an element number, and the column holding that element becomes
        // the sort key. In an array of three columns, element 5 lies in row 2, column 2. A
        // one-dimensional array has only column 1.
        const int column = a.has(1) ? std::max(1, arr->isTwoDimensional() ? arr->colOf(a.integer(1)) : 1) : 1;
        const bool descending = a.has(3) && a.integer(3) == 1;
        QList<QList<Value>> rows;
        // Whole rows are copied out, sorted and written back, so the values of a row stay
        // together.
        for (int r = 1; r <= arr->rows(); ++r)
            rows.append(arr->row(r));
        std::stable_sort(rows.begin(), rows.end(), [&](const QList<Value>& x, const QList<Value>& y) {
            const Value& l = x[column - 1];
            const Value& r = y[column - 1];
            if (l.type() != r.type() && !(l.isNumeric() && r.isNumeric()) && !(l.isText() && r.isText()))
                return false;
            const bool less = applyBinary(Op::Lt, l, r).toBool();
            const bool greater = applyBinary(Op::Gt, l, r).toBool();
            // Descending order swaps the test instead of reversing the sorted list, so rows with
            // equal keys keep their earlier order both ways.
            return descending ? greater : less;
        });
        Q_UNUSED(width);
        for (int r = 1; r <= rows.size(); ++r)
            arr->setRow(r, rows[r - 1]);
        return integer(1);
    });
    registerBuiltin(QStringLiteral("TEXTMERGE"), 1, 4, [](Env& env, const Args& a) {
        return Value(mergeText(a.text(0), env));
    });
    registerBuiltin(QStringLiteral("PEMSTATUS"), 3, 3, [](Env&, const Args& a) {
        QObject* o = a[0].isObject() ? a[0].toObject() : nullptr;
        if (!o)
            invalidArgument();
        const QString name = a.text(1);
        // Only attribute 5, whether the name exists as a property or method, is answered; other
        // attributes give false. A first argument that isn't an object raises the error before
        // that.
        if (a.integer(2) != 5)
            return Value(false);
        return Value(hasProperty(o, name) || hasMethod(o, name));
    });

    // Table functions, through the data context.
    registerBuiltin(QStringLiteral("ALIAS"), 0, 1, [](Env& env, const Args& a) {
        if (!env.data)
            return Value(QString());
        // Looks the area up itself instead of using areaArg, so an alias that isn't in use gives
        // empty text, not an error. A given 0 isn't read as the current area here and also gives
        // empty text.
        int area = env.data->currentArea();
        if (a.has(0)) {
            if (a[0].isNumeric())
                area = int(a[0].toDouble());
            else
                area = env.data->areaOf(a.text(0));
        }
        return Value(area > 0 ? env.data->aliasOf(area).toUpper() : QString());
    });
    registerBuiltin(QStringLiteral("USED"), 0, 1, [](Env& env, const Args& a) {
        // Passing false lets an unknown alias answer false instead of raising an error. A numbered
        // area counts as used only if it has an alias.
        const int area = areaArg(env, a, 0, false);
        return Value(env.data && area > 0 && !env.data->aliasOf(area).isEmpty());
    });
    registerBuiltin(QStringLiteral("SELECT"), 0, 1, [](Env& env, const Args& a) {
        // Without a data context an alias can't be found, so text gives 0; other calls answer 1,
        // as if the first area were current.
        if (!env.data)
            return integer(a.has(0) && a[0].isText() ? 0 : 1);
        if (!a.has(0))
            return integer(env.data->currentArea());
        if (a[0].isNumeric()) {
            const int n = int(a[0].toDouble());
            // 0 asks for the current area; any other number asks for a free one, whatever its
            // value.
            return integer(n == 0 ? env.data->currentArea() : env.data->freeArea());
        }
        return integer(env.data->areaOf(a.text(0).trimmed()));
    });
    // For these functions the third argument is the position of the area argument and the fourth
    // is the answer when there is no area: 0, false or empty text, according to the function's
    // type.
    tableFunction("RECNO", 1, 0, integer(0), [](DataContext& d, int area, const Args&) { return integer(d.recNo(area)); });
    tableFunction("RECCOUNT", 1, 0, integer(0), [](DataContext& d, int area, const Args&) { return integer(d.recCount(area)); });
    tableFunction("EOF", 1, 0, Value(false), [](DataContext& d, int area, const Args&) { return Value(d.isEof(area)); });
    tableFunction("BOF", 1, 0, Value(false), [](DataContext& d, int area, const Args&) { return Value(d.isBof(area)); });
    tableFunction("DELETED", 1, 0, Value(false), [](DataContext& d, int area, const Args&) { return Value(d.isDeleted(area)); });
    tableFunction("FOUND", 1, 0, Value(false), [](DataContext& d, int area, const Args&) { return Value(d.found(area)); });
    tableFunction("FCOUNT", 1, 0, integer(0), [](DataContext& d, int area, const Args&) { return integer(d.fieldCount(area)); });
    tableFunction("DBF", 1, 0, Value(QString()), [](DataContext& d, int area, const Args&) { return Value(d.dbf(area)); });
    tableFunction("ORDER", 2, 0, Value(QString()), [](DataContext& d, int area, const Args&) { return Value(d.order(area)); });
    registerBuiltin(QStringLiteral("FIELD"), 1, 3, [](Env& env, const Args& a) {
        const int n = a.integer(0);
        // The field number comes first, so the work area is the second argument.
        const int area = areaArg(env, a, 1, true);
        if (!env.data || area == 0)
            return Value(QString());
        return Value(env.data->fieldName(area, n));
    });
    registerBuiltin(QStringLiteral("SEEK"), 1, 3, [](Env& env, const Args& a) {
        const int area = areaArg(env, a, 1, true);
        // A search can't give a neutral answer as the functions above do: false would look like a
        // key that wasn't found, so a missing area raises an error.
        if (!env.data || area == 0)
            throw Error(err::TableNotOpen, QString(), QStringLiteral("No table is open in the current work area."));
        QString tag;
        // A tag given by number is passed on as its digits, with any fraction cut off, so 2
        // becomes the text 2. Left out, the tag is empty text.
        if (a.has(2))
            tag = a[2].isText() ? a[2].toString() : QString::number(int(a[2].toDouble()));
        return Value(env.data->seek(a[0], area, tag));
    });

    // The error functions the global error command uses.
    registerBuiltin(QStringLiteral("ERROR"), 0, 0, [](Env&, const Args&) { return integer(lastError().number.toInt()); });
    registerBuiltin(QStringLiteral("MESSAGE"), 0, 1, [](Env&, const Args& a) {
        // MESSAGE(1) returns the source text kept with the last error; other calls return its
        // message.
        if (a.has(0) && a.number(0) == 1)
            return Value(lastErrorSource());
        return Value(lastError().message.toString());
    });
    registerBuiltin(QStringLiteral("LINENO"), 0, 1, [](Env&, const Args&) { return integer(lastErrorLine()); });
    registerBuiltin(QStringLiteral("PROGRAM"), 0, 1, [](Env&, const Args&) { return Value(currentProgram().toUpper()); });
    return true;
}();

} // namespace

} // namespace xb::lang
