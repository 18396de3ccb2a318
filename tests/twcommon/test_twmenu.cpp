/*
 * Checks the shortcut menu model without a real popup. AddMenuBar and AddMenuSeparator fill a list
 * of bars; visibleBars turns it into what would be shown, evaluating the conditions at that
 * moment; ShowMenu passes this view to a presenter and runs the command of the bar whose path
 * comes back. The script hooks, presenter and error box are set outside the menu, some with
 * references to a test's locals, so each test sets them back to null before it ends.
 */
#include "twcommon/twmenu.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using xb::Value;

namespace {
QStringList prompts(const QList<TWMenuBarView>& bars)
{
    QStringList p;
    for (const auto& b : bars)
        p.append(b.separator ? QStringLiteral("-") : b.prompt);
    return p;
}
} // namespace

TEST(ShortcutMenuModel, BarsAreAppendedOrInserted)
{
    TWShortcutMenu m;
    EXPECT_EQ(m.nBarCount(), 0);
    m.AddMenuBar(QStringLiteral("\\<Copy"), Value(QStringLiteral("loObject.Copy()")));
    m.AddMenuBar(QStringLiteral("Paste"));
    // The fourth argument is a position counted from 1: 1 goes in front, and 9 is past the end and
    // so is appended. The separator then goes in at 2, between Cut and Copy.
    m.AddMenuBar(QStringLiteral("Cut"), Value(), QString(), 1);
    m.AddMenuBar(QStringLiteral("Last"), Value(), QString(), 9);
    m.AddMenuSeparator(2);
    ASSERT_EQ(m.nBarCount(), 5);
    QStringList raw;
    for (const auto& b : m.bars())
        raw.append(b.cPrompt);
    EXPECT_EQ(raw, (QStringList{QStringLiteral("Cut"), QStringLiteral("\\-"), QStringLiteral("\\<Copy"),
                                QStringLiteral("Paste"), QStringLiteral("Last")}));
    EXPECT_EQ(m.bars()[2].cOnSelection, QStringLiteral("loObject.Copy()"));
    EXPECT_EQ(prompts(m.visibleBars())[2], QStringLiteral("&Copy"));
}

TEST(ShortcutMenuModel, BarCountIsReadOnly)
{
    auto m = xb::create<TWShortcutMenu>();
    m->AddMenuBar(QStringLiteral("One"));
    // Setting the property raises an error; this reply to its box lets the test run on, and the
    // error stays readable in lastError.
    TWSetErrorMessageBox([](const QString&, const QString&) { return 7; });
    xb::setProperty(m.get(), u"nBarCount", Value(5));
    TWSetErrorMessageBox(nullptr);
    EXPECT_EQ(m->nBarCount(), 1);
    EXPECT_EQ(xb::lastError().number.toInt(), 1743);
    EXPECT_EQ(xb::lastError().parameter.toString(), QStringLiteral("nBarCount"));
}

TEST(ShortcutMenuModel, ConditionsAreTextEvaluatedWhenShown)
{
    bool changed = false;
    TWSetMenuScriptHooks([&](const QString& expr) { return expr == QLatin1String("loObject.lChanged") && changed; },
                         nullptr);
    TWShortcutMenu m;
    // The condition is kept as text and evaluated by each visibleBars call. A logical value is
    // turned into text too: true becomes .T. in the next bar's mark.
    m.AddMenuBar(QStringLiteral("Save"), Value(), QString(), 0, Value(), Value(QStringLiteral("loObject.lChanged")));
    m.AddMenuBar(QStringLiteral("Bold"), Value(), QString(), 0, Value(true), Value(false), Value(true));
    m.AddMenuBar(QStringLiteral("Undo"), Value(), QStringLiteral("skip for loObject.lChanged"));
    // A leading backslash disables the bar and is left out of the prompt shown.
    m.AddMenuBar(QStringLiteral("\\Greyed"));
    EXPECT_EQ(m.bars()[0].cDisabled, QStringLiteral("loObject.lChanged"));
    EXPECT_EQ(m.bars()[1].cMark, QStringLiteral(".T."));
    auto bars = m.visibleBars();
    EXPECT_FALSE(bars[0].disabled);
    EXPECT_TRUE(bars[1].marked);
    EXPECT_TRUE(bars[1].bold);
    EXPECT_FALSE(bars[2].disabled);
    EXPECT_TRUE(bars[3].disabled);
    EXPECT_EQ(bars[3].prompt, QStringLiteral("Greyed"));
    changed = true; // the same menu follows the object's state
    bars = m.visibleBars();
    EXPECT_TRUE(bars[0].disabled);
    EXPECT_TRUE(bars[2].disabled);
    TWSetMenuScriptHooks(nullptr, nullptr);
}

TEST(ShortcutMenuModel, SeparatorsAtTheEdgesAreNotShown)
{
    TWShortcutMenu m;
    m.AddMenuSeparator();
    m.AddMenuBar(QStringLiteral("A"));
    m.AddMenuSeparator();
    m.AddMenuSeparator();
    m.AddMenuBar(QStringLiteral("B"));
    m.AddMenuSeparator();
    QList<int> map;
    EXPECT_EQ(prompts(m.visibleBars(&map)), (QStringList{QStringLiteral("A"), QStringLiteral("-"), QStringLiteral("B")}));
    // Bars 1 to 6 are -, A, -, -, B, -. The edges go and the last separator of the middle run
    // stays, so the shown bars are 2, 4 and 5.
    EXPECT_EQ(map, (QList<int>{2, 4, 5}));
}

TEST(ShortcutMenuModel, RunsOfSeparatorsAnywhereShowAsOneBetweenBars)
{
    // "-" a separator, a letter a bar; what is shown and which bars they are.
    const struct {
        const char* bars;
        const char* shown;
        // Numbers of the shown bars, counted from 1. In --A---B--- A is 3, the separators 4 to 6
        // show as 6, and B is 7.
        QList<int> map;
    } cases[] = {
        {"--A", "A", {3}},
        {"---A-B", "A-B", {4, 5, 6}},
        {"A--", "A", {1}},
        {"--A---B---", "A-B", {3, 6, 7}},
        {"---", "", {}},
        {"A-B--C", "A-B-C", {1, 2, 3, 5, 6}},
    };
    for (const auto& c : cases) {
        TWShortcutMenu m;
        for (const char* b = c.bars; *b; ++b) {
            if (*b == '-')
                m.AddMenuSeparator();
            else
                m.AddMenuBar(QString(QLatin1Char(*b)));
        }
        QList<int> map;
        EXPECT_EQ(prompts(m.visibleBars(&map)).join(QString()), QString::fromLatin1(c.shown)) << c.bars;
        EXPECT_EQ(map, c.map) << c.bars;
    }
}

TEST(ShortcutMenuModel, ShowRunsTheChosenBarAndSubmenus)
{
    QStringList ran;
    TWSetMenuScriptHooks(nullptr, [&](const QString& c) { ran.append(c); });
    auto sub = xb::create<TWShortcutMenu>();
    sub->AddMenuBar(QStringLiteral("Inner"), Value(QStringLiteral("do inner")));
    TWShortcutMenu m;
    m.ShowMenu(); // no bars: nothing happens
    m.AddMenuSeparator();
    m.AddMenuBar(QStringLiteral("Outer"), Value(QStringLiteral("do outer")));
    m.AddMenuBar(QStringLiteral("More"), Value(sub));
    // One reply for each ShowMenu: indexes from 0 into the bars shown, outer menu first. The
    // leading separator is not shown, so {0} is Outer and {1, 0} is Inner under More; an empty
    // path runs nothing.
    QList<QList<int>> answers = {{0}, {1, 0}, {}};
    TWSetMenuPresenter([&](const QList<TWMenuBarView>& bars, int, int) {
        EXPECT_EQ(bars.size(), 2);
        EXPECT_EQ(bars[1].subBars.size(), 1);
        return answers.takeFirst();
    });
    m.ShowMenu();
    m.ShowMenu();
    m.ShowMenu(); // cancelled
    EXPECT_EQ(ran, (QStringList{QStringLiteral("do outer"), QStringLiteral("do inner")}));
    m.ClearMenu();
    EXPECT_EQ(m.nBarCount(), 0);
    TWSetMenuPresenter(nullptr);
    TWSetMenuScriptHooks(nullptr, nullptr);
}
