// The expression button and its builder: the literal presets and results as
// tables, the checks of the builder (parsed, never run), and the builder
// window composing an expression from a field, a function and an operator
// with real clicks and keys.
#include "twcommon/twexpression.h"

#include "twcommon/twform.h"

#include "platform/table/session.h"
#include "platform/table/table.h"

#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Plays the form around the button. The properties make its members reachable by name, so a target
// such as thisform.cFilter can be written from text, and Done can be called the same way.
class Holder : public TWForm {
    Q_OBJECT
    Q_PROPERTY(QString cFilter MEMBER m_cFilter)
    Q_PROPERTY(QString cFile MEMBER m_cFile)
public:
    QString m_cFilter;
    QString m_cFile;
    int afterDone = 0;
    Q_INVOKABLE void Done() { ++afterDone; }
};

} // namespace

TEST(ExpressionButton, LiteralPresetsAndResults)
{
    // A leading "=" marks an expression and is taken off. Other text becomes a literal in double
    // quotes, or in single quotes when it holds double quotes itself. Text already in quotes and
    // empty text stay as they are.
    const struct {
        const char* in;
        const char* out;
    } presets[] = {{"=UPPER(x)", "UPPER(x)"}, {"report", "\"report\""}, {"say \"hi\"", "'say \"hi\"'"},
                   {"'quoted'", "'quoted'"}, {"", ""}};
    for (const auto& p : presets)
        EXPECT_EQ(TWGetExpression::literalPreset(QString::fromUtf8(p.in)), QString::fromUtf8(p.out)) << p.in;
    // The way back: a plain quoted literal loses its quotes, and any other expression gets the "="
    // that marks it, so DATE() - 1 is stored as =DATE() - 1.
    const struct {
        const char* in;
        const char* out;
    } results[] = {{"\"report\"", "report"}, {"'x'", "x"}, {"DATE() - 1", "=DATE() - 1"}, {"", ""}};
    for (const auto& r : results)
        EXPECT_EQ(TWGetExpression::literalResult(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
}

TEST(ExpressionButton, TheBuilderParsesWithoutRunning)
{
    // The check returns the text of the problem, so an empty answer means that the expression
    // parsed. CONTACT1 need not be open for this.
    EXPECT_TRUE(TWCheckExpression("UPPER(CONTACT1.CITY) = 'BONN' AND .T.").isEmpty());
    EXPECT_FALSE(TWCheckExpression("UPPER(CITY").isEmpty());
    EXPECT_FALSE(TWCheckExpression("").isEmpty());
    // Nothing runs: a function with side effects is only parsed.
    EXPECT_TRUE(TWCheckExpression("MESSAGEBOX('never shown')").isEmpty());
    // The type letter comes from the form of the text alone. A comparison or NOT gives L whatever
    // its operands are, and 2 * x must be a number, but 1 + x stays unknown because + also works
    // on other types.
    const struct {
        const char* text;
        const char* type;
    } shapes[] = {{"a = 1", "L"}, {"NOT x", "L"}, {"1 + x", ""}, {"1 + 2 * x", "N"}, {"2 * x", "N"}, {"'a' + 'b'", "C"},
                  {"{^2008-06-30} + 1", "D"}, {"CITY", ""}, {"UPPER(CITY)", "C"}, {"EMPTY(CITY)", "L"}, {"MYFUNC(1)", ""}};
    for (const auto& s : shapes)
        EXPECT_EQ(TWExpressionShapeType(QString::fromLatin1(s.text)), QString::fromLatin1(s.type)) << s.text;
}

TEST(ExpressionButton, ClickStoresTheBuildersAnswerInItsTargetWithTheTablesFields)
{
    xb::DataSession& s = xb::currentSession();
    s.createCursor("PEOPLE", {{"NAME", 'C', 20}, {"CITY", 'C', 20}}, 0);
    // Moves the selection off PEOPLE, so the check after the click can tell a restored work area
    // from one the button left behind.
    s.select(0);
    const int other = s.selected();

    Holder form;
    auto* button = new TWGetExpression(&form);
    // Target, follow-up call, alias and default are all texts that the button evaluates on the
    // click, which is why the alias carries quotes of its own.
    button->m_cResult = QStringLiteral("thisform.cFilter");
    button->m_cAfterDone = QStringLiteral("This.Parent.Done()");
    button->m_cAlias = QStringLiteral("'PEOPLE'");
    // Evaluated, this gives =CITY = "Bonn". The literal rule then takes off the "=", so the
    // builder is offered CITY = "Bonn".
    button->m_cDefaultExpression = QStringLiteral("'=CITY = \"Bonn\"'");
    button->m_lLiteral = true;
    TWExpressionRequest seen;
    // Replaces the builder window for the whole program. The lambda writes to the local variable
    // seen, so it has to be withdrawn before the test ends.
    TWSetExpressionBuilder([&seen](const TWExpressionRequest& r) {
        seen = r;
        // The quotes are part of the answer. With m_lLiteral on, the target receives Bonn without
        // them.
        return QStringLiteral("\"Bonn\"");
    });
    button->Click();
    EXPECT_EQ(seen.preset, "CITY = \"Bonn\"");
    EXPECT_EQ(seen.fields, (QStringList{"PEOPLE.NAME", "PEOPLE.CITY"}));
    EXPECT_EQ(form.m_cFilter, "Bonn");
    EXPECT_EQ(form.afterDone, 1);
    EXPECT_EQ(s.selected(), other); // the work area before the click

    // Without a target nothing is asked.
    seen = {};
    button->m_cResult.clear();
    button->Click();
    EXPECT_TRUE(seen.caption.isEmpty() && seen.preset.isEmpty());
    TWSetExpressionBuilder(nullptr);
    s.closeAll();
}

TEST(ExpressionBuilder, AFieldAFunctionAndAnOperatorMakeAValidExpression)
{
    // The whole sequence runs once per font size with a window of its own, so nothing typed in one
    // pass is left for the next.
    twtest::atNormalAndLargerFont([](const char* scale) {
        TWExpressionRequest r;
        r.caption = QStringLiteral("Filter");
        r.fields = {QStringLiteral("CONTACT1.CITY"), QStringLiteral("CONTACT1.COMPANY")};
        r.errorMessage = QStringLiteral("The filter must be true or false.");
        QPointer<TWExpressionBuilderForm> f = TWCreateForm<TWExpressionBuilderForm>(r);
        ASSERT_TRUE(f);
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.data()));
        // UPPER( with the field inside, "=", then a typed text.
        const QList<QListWidgetItem*> upper = f->lstFunctions->findItems(QStringLiteral("UPPER("), Qt::MatchStartsWith);
        ASSERT_EQ(upper.size(), 1);
        // The item's rectangle is in viewport coordinates, so the clicks go to the viewport and
        // not to the list itself.
        const QPoint at = f->lstFunctions->visualItemRect(upper[0]).center();
        QTest::mouseClick(f->lstFunctions->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(f->lstFunctions->viewport(), Qt::LeftButton, {}, at);
        // The field from the keyboard: Enter on the list's row.
        f->lstFields->setFocus();
        f->lstFields->setCurrentRow(0);
        QTest::keyClick(f->lstFields, Qt::Key_Return);
        // The field was inserted between the parentheses. End moves the caret behind the closing
        // one, where the operator belongs.
        QTest::keyClick(f->edtExpression, Qt::Key_End);
        EXPECT_EQ(f->expression(), "UPPER(CONTACT1.CITY)");
        // Not of the type asked for: the builder says so and stays.
        QTest::mouseClick(f->cmdOK, Qt::LeftButton);
        EXPECT_FALSE(f->accepted());
        // UPPER(...) alone has the type C. The comparison turns it into L, which OK then accepts.
        QTest::mouseClick(f->operators[4], Qt::LeftButton); // "="
        QTest::keyClicks(f->edtExpression, " 'BONN'");
        EXPECT_EQ(f->expression(), "UPPER(CONTACT1.CITY)= 'BONN'");
        twtest::expectButtonsWhole(f, {f->cmdVerify, f->cmdOK, f->cmdCancel});
        EXPECT_TRUE(twtest::saveWindowPng(f, "expression-png", "builder", scale));
        QTest::mouseClick(f->cmdOK, Qt::LeftButton);
        EXPECT_TRUE(f->accepted());
        // An accepted window stays alive so that its answer can be read, and the caller deletes
        // it.
        delete f.data();
    });
}

#include "test_twexpression.moc"
