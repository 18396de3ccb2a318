/*
 * Checks Value, the typed value of the runtime, and Array, its one- or two-dimensional table of
 * Values. The Value tests cover emptiness, type letters, nulls, rounding, comparison and
 * conversion to and from QVariant and whole numbers. The Array tests fill elements with their own
 * linear number, so each check after a resize or a row change shows where an element went.
 * Subscripts start at 1, and a new or cleared element holds a logical false, which is why
 * isLogical serves as the test for an unfilled place.
 */
#include "platform/runtime/array.h"
#include "platform/runtime/error.h"
#include "platform/runtime/value.h"

#include <gtest/gtest.h>

#include <limits>

using xb::Array;
using xb::Type;
using xb::Value;

TEST(Value, EmptyRulesFollowTheTypeLetter)
{
    struct Case {
        Value v;
        bool empty;
    };
    // Text of blanks, tabs and line ends alone is empty, and numbers are empty only at zero:
    // 0.0001 is one currency unit and so is not. A null is not empty. A blob goes by its length,
    // so a single zero byte counts as content.
    const Case cases[] = {
        {Value(QString()), true},
        {Value(QStringLiteral(" \t\r\n")), true},
        {Value(QStringLiteral("  x")), false},
        {Value(QStringLiteral(""), Type::Memo), true},
        {Value(0), true},
        {Value(0.0, Type::Currency), true},
        {Value(0.0001, Type::Currency), false},
        {Value(-1.5), false},
        {Value(0.0, Type::Integer), true},
        {Value::emptyDate(), true},
        {Value(QDate(2024, 2, 29)), false},
        {Value::emptyDateTime(), true},
        {Value(false), true},
        {Value(true), false},
        {Value::null(Type::Character), false},
        {Value::blob(QByteArray()), true},
        {Value::blob(QByteArray("\0", 1)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.v.isEmpty(), c.empty) << c.v.debugText().toStdString();
}

TEST(Value, VarTypeAndNulls)
{
    EXPECT_EQ(Value(QStringLiteral("a")).varType(), QLatin1Char('C'));
    EXPECT_EQ(Value(QStringLiteral("a"), Type::Memo).varType(), QLatin1Char('C'));
    EXPECT_EQ(Value(3).varType(), QLatin1Char('N'));
    EXPECT_EQ(Value(1.0, Type::Currency).varType(), QLatin1Char('Y'));
    EXPECT_EQ(Value(QDate(2020, 1, 1)).varType(), QLatin1Char('D'));
    // A null answers X whatever its type, while type() keeps the type it was made with.
    EXPECT_EQ(Value::null(Type::Date).varType(), QLatin1Char('X'));
    EXPECT_EQ(Value::null(Type::Date).type(), Type::Date); // TYPE() still sees the field's type
    EXPECT_EQ(Value(static_cast<QObject*>(nullptr)).varType(), QLatin1Char('X'));
}

TEST(Value, CurrencyKeepsFourDecimals)
{
    const Value v(12.34567, Type::Currency);
    // 12.34567 is 123456.7 ten-thousandths, which rounds to 123457.
    EXPECT_EQ(v.toCurrency().units, 123457);
    EXPECT_DOUBLE_EQ(v.toDouble(), 12.3457);
    // Here -5 is given directly in units, so it reads as -5 / 10000.
    EXPECT_EQ(Value(xb::Currency{-5}).toDouble(), -0.0005);
}

TEST(Value, DateTimesAreKeptToTheSecond)
{
    // The 999 milliseconds are cut off. Rounding would give 10:11:13.
    const QDateTime withMs(QDate(2026, 12, 27), QTime(10, 11, 12, 999), Qt::UTC);
    const Value v(withMs);
    EXPECT_EQ(v.toDateTime().time(), QTime(10, 11, 12));
    EXPECT_EQ(Value(QDate(2026, 1, 2)).toDateTime(), xb::makeDateTime(QDate(2026, 1, 2), 0, 0, 0));
}

TEST(Value, SameAsComparesTypeAndContent)
{
    EXPECT_TRUE(Value(QStringLiteral("ab")).sameAs(Value(QStringLiteral("ab"))));
    // The trailing blank counts in this comparison.
    EXPECT_FALSE(Value(QStringLiteral("ab ")).sameAs(Value(QStringLiteral("ab"))));
    EXPECT_FALSE(Value(1).sameAs(Value(true)));
    EXPECT_TRUE(Value(1).sameAs(Value(1.0, Type::Integer)));
    EXPECT_TRUE(Value::null(Type::Null).sameAs(Value::null(Type::Null)));
}

TEST(Value, VariantRoundTrip)
{
    const Value values[] = {Value(QStringLiteral("x")), Value(2.5), Value(true), Value(QDate(2001, 2, 3)),
                            Value(1.25, Type::Currency)};
    for (const Value& v : values) {
        EXPECT_TRUE(Value::fromVariant(v.toVariant()).sameAs(v)) << v.debugText().toStdString();
    }
    // A QVariant that did not come from toVariant must be understood as well.
    EXPECT_TRUE(Value::fromVariant(QVariant(QStringLiteral("s"))).sameAs(Value(QStringLiteral("s"))));
    EXPECT_EQ(Value::fromVariant(QVariant(7)).toInt(), 7);
}

TEST(Value, WholePartPastTheIntegerRangeIsHeldAtItsEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Converting a double outside the integer's range is undefined in C++, so the limits must be
    // applied first. 9223372036854775808.0 is 2^63, one more than the largest qint64. NaN gives 0,
    // and fractions are cut towards zero.
    const struct { double in; qint64 out; } cases[] = {
        {6.66667e31, std::numeric_limits<qint64>::max()},
        {-6.66667e31, std::numeric_limits<qint64>::min()},
        {9223372036854775808.0, std::numeric_limits<qint64>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<qint64>::max()},
        {nan, 0},
        {-2.9, -2},
        {2.9, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Value(c.in).toInt(), c.out) << c.in;
        EXPECT_EQ(Value(c.in, Type::Integer).toInt(), c.out) << c.in;
        // The expected int is the 64-bit result held to the int range: 6.66667e31 gives the
        // largest qint64 and from there INT_MAX, while -2 stays as it is.
        EXPECT_EQ(xb::wholeInt(c.in), int(std::clamp<qint64>(c.out, INT_MIN, INT_MAX))) << c.in;
    }
    EXPECT_EQ(xb::wholeInt(1.22222e36), INT_MAX);
    EXPECT_EQ(xb::wholeInt(-2147483649.0), INT_MIN);
    EXPECT_EQ(xb::wholeInt(2147483647.9), INT_MAX);
}

TEST(Array, DefaultIsOneFalseElement)
{
    Array a;
    EXPECT_EQ(a.count(), 1);
    EXPECT_TRUE(a.at(1).isLogical());
    EXPECT_TRUE(a.isEmptyArray());
}

TEST(Array, RedimensionKeepsElementsInLinearOrder)
{
    Array a(2, 3);
    for (int i = 1; i <= 6; ++i)
        a.at(i) = Value(i);
    // Two rows of three, 1 2 3 and 4 5 6, become three rows of two: 1 2, 3 4 and 5 6. Element (2,
    // 1) is therefore 3.
    a.redimension(3, 2);
    EXPECT_EQ(a.at(2, 1).toInt(), 3);
    EXPECT_EQ(a.at(3, 2).toInt(), 6);
    // Eight places for six values, so elements 7 and 8, the whole of row 4, are new and false.
    a.redimension(4, 2);
    EXPECT_TRUE(a.at(4, 1).isLogical());
    a.redimension(5); // one-dimensional
    EXPECT_FALSE(a.isTwoDimensional());
    EXPECT_EQ(a.count(), 5);
    EXPECT_EQ(a.at(5).toInt(), 5);
}

TEST(Array, InsertAndDeleteRowsKeepTheSize)
{
    Array a(3, 2);
    for (int i = 1; i <= 6; ++i)
        a.at(i) = Value(i);
    // The rows 1 2, 3 4 and 5 6 become 1 2, false false and 3 4.
    a.insertRow(2);
    EXPECT_EQ(a.rows(), 3);
    EXPECT_EQ(a.at(1, 2).toInt(), 2);
    EXPECT_TRUE(a.at(2, 1).isLogical());
    EXPECT_EQ(a.at(3, 1).toInt(), 3); // the old row 3 fell off
    // The rows below move up and a false row fills the end: false false, 3 4, false false.
    a.deleteRow(1);
    EXPECT_TRUE(a.at(1, 1).isLogical());
    EXPECT_EQ(a.at(2, 2).toInt(), 4);
    EXPECT_TRUE(a.at(3, 1).isLogical());
}

TEST(Array, RowsOfDataWidthAndBadSubscripts)
{
    for (int width : {21, 20, 19, 18, 17, 15, 13}) {
        Array a(1, width);
        a.appendRow();
        EXPECT_EQ(a.rows(), 2);
        EXPECT_EQ(a.row(2).size(), width);
        EXPECT_EQ(a.elementIndex(2, width), 2 * width);
        // Element width + 1 is the first one of row 2. With a width of 13 that is element 14, and
        // the last element is 26.
        EXPECT_EQ(a.rowOf(width + 1), 2);
        EXPECT_EQ(a.colOf(width + 1), 1);
    }
    Array b(2, 2);
    // Row 0, row 3 of 2 and column 3 of 2. The column must be checked by itself, since (1, 3)
    // would otherwise land on element 3, which is (2, 1).
    for (auto bad : {std::pair{0, 1}, {3, 1}, {1, 3}}) {
        try {
            b.at(bad.first, bad.second);
            FAIL() << "no error";
        } catch (const xb::Error& e) {
            EXPECT_EQ(e.number(), xb::err::InvalidSubscript);
        }
    }
    EXPECT_THROW(b.redimension(0), xb::Error);
}

TEST(Array, RemoveRowNeverGoesBelowOneRow)
{
    Array a(2, 2);
    a.at(1, 1) = Value(1);
    a.at(2, 1) = Value(2);
    // Unlike deleteRow, this makes the array shorter.
    a.removeRow(1);
    EXPECT_EQ(a.rows(), 1);
    EXPECT_EQ(a.at(1, 1).toInt(), 2);
    // The last row is cleared to false instead of being taken away, so the array keeps at least
    // one row.
    a.removeRow(1);
    EXPECT_EQ(a.rows(), 1);
    EXPECT_TRUE(a.at(1, 1).isLogical());
}
