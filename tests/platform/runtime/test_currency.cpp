// Currency values: the 64-bit range of ten-thousandths, and what lies past it.

#include "platform/runtime/error.h"
#include "platform/runtime/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using xb::Currency;
using xb::Error;
using xb::Type;
using xb::Value;

// A value that cannot be held must raise an error. Wrapping round in 64 bits would turn a huge
// amount into a plausible wrong one.
TEST(Currency, ValuesPastTheRangeAreNumericOverflowNotWrapped)
{
    // 922337203685477.6 * 2 is about 1.8e15, or 1.8e19 ten-thousandths, and a qint64 ends near
    // 9.22e18.
    const double tooBig[] = {1e300, -1e20, 922337203685477.6 * 2, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::nan("")};
    for (double d : tooBig) {
        SCOPED_TRACE(d);
        try {
            Currency::fromDouble(d);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), 39);
        }
        EXPECT_THROW(Value(d, Type::Currency), Error);
        EXPECT_THROW(Value(d).toCurrency(), Error);
    }
}

TEST(Currency, TheEdgesOfTheRangeAreKept)
{
    // 9e14 times 10000 is 9e18, just inside the limit of about 9.22e18.
    EXPECT_EQ(Currency::fromDouble(900000000000000.0).units, 9000000000000000000LL);
    EXPECT_EQ(Currency::fromDouble(-900000000000000.0).units, -9000000000000000000LL);
    EXPECT_EQ(Currency::fromDouble(-0.00005).units, -1); // rounds half away from zero
    EXPECT_EQ(Currency::fromDouble(0.0).units, 0);
}
