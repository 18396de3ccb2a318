/*
 * Drives calculator-style number entry key by key, then the spinner control that uses it. The
 * first tests work on the entry alone: setCalcValues turns the high and low values into a mask and
 * effective limits, after which each key changes value, caret, sign and step together. The last
 * two put a spinner on a form, where TWInitMembers has to follow the setting of the properties so
 * that mask and limits are derived from them.
 */
#include "twcommon/twform.h"
#include "twcommon/twspinner.h"

#include "tests/support/testsupport.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// The values and the mask have to be set before setCalcValues, which derives everything else from
// them. With the mask left out, it is made from the high value.
TWCalculatorEntry entry(double high, double low, const QString& mask = QString())
{
    TWCalculatorEntry e;
    e.nHighValue = high;
    e.nLowValue = low;
    e.inputMask = mask;
    e.setCalcValues();
    return e;
}

void type(TWCalculatorEntry& e, const char* keys)
{
    // A backspace in the text is sent as key code 127, the code the entry takes for it; other
    // characters are sent as they are.
    for (const char* k = keys; *k; ++k)
        e.keyPress(*k == '\b' ? 127 : *k, 0);
}

} // namespace

TEST(Calculator, MasksAndLimitsFromTheValues)
{
    struct Case {
        double high, low;
        const char* mask;
        double highLimit, lowLimit;
        bool hasInteger, hasDecimal;
    };
    // The high value fixes the number of places: 199 needs three, giving "999". A minus sign uses
    // one of them, so with a high of 100 the low limit rises to -99. A high of 9999999999 is
    // capped at 2147483647, the largest signed 32-bit number. A high of 0 gives no mask and no
    // places at all.
    const Case cases[] = {
        {999999999, -99999999, "999999999", 999999999, -99999999, true, false},
        {199, 1, "999", 199, 1, true, false},
        {100, -99999999, "999", 100, -99, true, false},
        {1, -5, "9", 1, 0, true, false}, // one place: no room for a minus sign
        {99.5, 0, "99.9", 99.5, 0, true, true},
        {0.5, 0, ".9", 0.5, 0, false, true},
        {9999999999.0, -99999999, "9999999999", 2147483647, -99999999, true, false},
        {0, -5, "", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        const TWCalculatorEntry e = entry(c.high, c.low);
        EXPECT_EQ(e.inputMask, QString::fromLatin1(c.mask)) << c.high;
        EXPECT_EQ(e.highLimit, c.highLimit) << c.high;
        EXPECT_EQ(e.lowLimit, c.lowLimit) << c.high;
        EXPECT_EQ(e.lHasInteger, c.hasInteger) << c.high;
        EXPECT_EQ(e.lHasDecimal, c.hasDecimal) << c.high;
    }
    // A mask once made stays.
    TWCalculatorEntry e = entry(365, 0);
    // The existing mask "999" wins over the new high value, so the limit becomes 999 and not
    // 99999.
    e.nHighValue = 99999;
    e.setCalcValues();
    EXPECT_EQ(e.inputMask, QStringLiteral("999"));
    EXPECT_EQ(e.highLimit, 999);
    // cInputMask is the mask without its thousands separators.
    EXPECT_EQ(entry(1000, -99999999, QStringLiteral("9,999.99")).cInputMask, QStringLiteral("9999.99"));
}

TEST(Calculator, DisplayFollowsTheMask)
{
    const TWCalculatorEntry e = entry(999.99, -99, QStringLiteral("999.99"));
    // Text is filled with blanks on the left to the mask's length, 6 here, so that caret positions
    // mean the same digit for every value.
    EXPECT_EQ(e.format(0), QStringLiteral("  0.00"));
    EXPECT_EQ(e.format(42.5), QStringLiteral(" 42.50"));
    EXPECT_EQ(e.format(-5), QStringLiteral(" -5.00"));
    const TWCalculatorEntry s = entry(99999, 0, QStringLiteral("99,999"));
    EXPECT_EQ(s.format(12345), QStringLiteral("12,345"));
    // A separator with no digit before it turns into a blank as well.
    EXPECT_EQ(s.format(45), QStringLiteral("    45"));
}

TEST(Calculator, IntegerEntryAppendsDigits)
{
    TWCalculatorEntry e = entry(999, -99);
    e.gotFocus();
    // The caret stays at the right end and digits enter there, pushing the earlier ones left: 1,
    // 12, 123.
    EXPECT_EQ(e.caret, 3);
    type(e, "1");
    EXPECT_EQ(e.text(), QStringLiteral("  1"));
    type(e, "2");
    EXPECT_EQ(e.text(), QStringLiteral(" 12"));
    type(e, "3");
    EXPECT_EQ(e.text(), QStringLiteral("123"));
    EXPECT_EQ(e.caret, 3);
    EXPECT_EQ(e.step, 1);
    type(e, "4"); // every place used: ignored
    EXPECT_EQ(e.value, 123);
}

TEST(Calculator, DecimalEntryBackspaceAndSign)
{
    TWCalculatorEntry e = entry(999.99, -99.99, QStringLiteral("999.99"));
    e.gotFocus();
    // The caret rests after the point although the whole part is being entered, so the flag and
    // not the caret tells where the next digit goes.
    EXPECT_EQ(e.caret, 4); // right after the point
    EXPECT_FALSE(e.lInDecimalPart);
    type(e, "42");
    EXPECT_EQ(e.text(), QStringLiteral(" 42.00"));
    // The point switches to the decimals: the 5 becomes the tenths digit and the caret moves on to
    // 5.
    type(e, ".5");
    EXPECT_EQ(e.text(), QStringLiteral(" 42.50"));
    EXPECT_EQ(e.caret, 5);
    type(e, "\b");
    EXPECT_EQ(e.text(), QStringLiteral(" 42.00"));
    EXPECT_EQ(e.caret, 4);
    // With the decimals used up, the next backspace goes on into the whole part and takes the 2 of
    // 42.
    type(e, "\b");
    EXPECT_EQ(e.text(), QStringLiteral("  4.00"));

    // "C" clears; "-" at 0 makes the next digits negative; "+" turns back.
    type(e, "C");
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.cSign, QString());
    EXPECT_EQ(e.caret, 4);
    type(e, "-5");
    EXPECT_EQ(e.value, -5);
    type(e, "+");
    EXPECT_EQ(e.value, 5);

    // Ctrl+Up and Ctrl+Down go to the limits.
    e.keyPress(141, 2);
    EXPECT_EQ(e.value, 999.99);
    e.keyPress(145, 2);
    EXPECT_EQ(e.value, -99.99);
    // Jumping to a negative limit also sets the sign, so that digits typed next agree with the
    // value.
    EXPECT_EQ(e.cSign, QStringLiteral("-"));
}

TEST(Calculator, NoNegativeEntryWithoutRoomForIt)
{
    TWCalculatorEntry e = entry(199, 1);
    e.gotFocus();
    // The low limit is 1, so the minus is ignored and the 5 after it still enters as a positive
    // digit.
    type(e, "-5");
    EXPECT_EQ(e.value, 5);
    EXPECT_EQ(e.cSign, QString());
}

TEST(Calculator, StepFollowsTheCaret)
{
    TWCalculatorEntry e = entry(999.99, 0, QStringLiteral("999.99"));
    e.value = 123.45;
    const struct {
        int caret;
        // In "123.45" the step is that of the digit left of the caret: 6 stands after the
        // hundredths, 5 after the tenths. Position 4, after the point, belongs to the units, and
        // 0, before the first digit, gives one place more, 1000.
        double step;
    } cases[] = {{6, 0.01}, {5, 0.1}, {4, 1}, {2, 10}, {1, 100}, {0, 1000}};
    for (const auto& c : cases) {
        e.caret = c.caret;
        e.adjustSelStart(0);
        EXPECT_DOUBLE_EQ(e.step, c.step) << c.caret;
    }
    // The caret only rests on digit places: after the units digit it skips
    // to after the point.
    e.caret = 3;
    e.adjustSelStart(0);
    EXPECT_EQ(e.caret, 4);
    // Moving left from 4 skips 3, the place before the point, and lands after the tens digit.
    e.adjustSelStart(-1);
    EXPECT_EQ(e.caret, 2);
}

TEST(Calculator, SelectedTextIsClearedBeforeADigit)
{
    TWCalculatorEntry e = entry(999.99, 0, QStringLiteral("999.99"));
    e.value = 42.5;
    e.caret = 0;
    // The selection covers the whole text, so the 7 replaces 42.50 and is not added to it.
    e.selLength = 6;
    e.lInDecimalPart = false;
    type(e, "7");
    EXPECT_EQ(e.value, 7);
    e.caret = 0;
    e.selLength = 6;
    e.keyPress(7, 0); // Delete clears only
    EXPECT_EQ(e.value, 0);
}

TEST(Spinner, LimitsHoldTheFocusAndKeysReachTheEntry)
{
    std::unique_ptr<TWForm> f(new TWForm);
    auto spin = new TWSpinner(f.get());
    // Set by property name, as program text would do it, and before TWInitMembers derives the mask
    // "999" from 199.
    xb::setProperty(spin, u"nHighValue", Value(199));
    xb::setProperty(spin, u"nLowValue", Value(1));
    TWInitMembers(f.get());
    EXPECT_EQ(spin->SpinnerHighValue(), 199);
    EXPECT_EQ(spin->SpinnerLowValue(), 1);
    EXPECT_EQ(spin->cInputMask(), QStringLiteral("999"));
    spin->GotFocus();
    for (char k : {'2', '5', '0'})
        spin->KeyPress(k, 0);
    // Typing is limited only by the number of places, so 250 can stand above the limit of 199
    // until Valid is asked.
    EXPECT_EQ(spin->value(), 250);
    EXPECT_EQ(spin->text(), QStringLiteral("250"));
    const Value refused = spin->Valid();
    // The refusal is the number 0 and not a logical false, so the type is checked as well as the
    // value.
    EXPECT_TRUE(refused.isNumeric());
    EXPECT_EQ(refused.toInt(), 0);
    spin->KeyPress(127, 0);
    EXPECT_EQ(spin->value(), 25);
    EXPECT_TRUE(spin->Valid().toBool());
    // The arrows stay within the limits.
    spin->setControlValue(Value(198));
    // 198 + 5 would be 203; stepping stops at the high value, unlike typing.
    spin->stepBy(5);
    EXPECT_EQ(spin->value(), 199);
    EXPECT_TRUE(spin->KeyPress('0', twkey::Ctrl));
}

TEST(Spinner, AClickSetsTheStepOfTheDigitLeftOfIt)
{
    std::unique_ptr<TWForm> f(new TWForm);
    auto spin = new TWSpinner(f.get());
    TWInitMembers(f.get());
    spin->setControlValue(Value(12345));
    f->show();
    // Between the hundreds and the tens digit of "    12345".
    QLineEdit* line = spin->findChild<QLineEdit*>();
    // Four blanks and "123" lie to the left of position 7, so the digit before the caret is the
    // hundreds digit, and one step turns 12345 into 12445. The position has to be set before
    // Click, which reads it.
    line->setCursorPosition(7);
    spin->Click();
    EXPECT_EQ(spin->Increment(), 100);
    spin->stepBy(1);
    EXPECT_EQ(spin->value(), 12445);
}
