/*
 * Drives the menu functions as a program would and checks the outcome on the Qt menus and through
 * the query functions. Pads, popups and bars are defined by name or number, then their order,
 * texts and enabled state are read back. Conditions and commands run through script hooks that a
 * test installs, and failures reach a log callback that the fixture collects in a list. Hooks, log
 * and main window are reached through free functions and outlive a single test, so the fixture has
 * to reset them after each one.
 */
#include "platform/ui/menusystem.h"

#include "platform/runtime/error.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace xb::ui;

namespace {

class MenuSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback writes to a member of this fixture object, so it must be removed before the
        // object is destroyed. The three parts are joined with "|" to let a test compare them as
        // one string.
        setMenuFailureLog([this](const QString& what, const QString& text, const QString& message) {
            logged.append(what + u'|' + text + u'|' + message);
        });
    }
    void TearDown() override
    {
        // The hooks of a test may hold references to its local variables, which are already gone
        // when TearDown runs. Clearing them first means that releasing the window cannot call into
        // them.
        setMenuScriptHooks(nullptr, nullptr);
        setMenuFailureLog(nullptr);
        releaseMainWindow();
    }
    // An empty position asks for no particular place, and such a bar follows those already
    // defined.
    static BarDefinition bar(const char* prompt, const char* position = "")
    {
        BarDefinition b;
        b.prompt = QString::fromUtf8(prompt);
        b.position = QString::fromLatin1(position);
        return b;
    }
    QStringList logged;
};

} // namespace

TEST_F(MenuSystem, PromptsShowAccessKeysOnlyWhereMarked)
{
    // A "&" of a text is a character; "\<" marks the access key.
    const struct {
        const char* prompt;
        const char* shown;
    } cases[] = {
        {"\\<File", "&File"},
        {"Save & Close", "Save && Close"},
        {"Q&\\<A", "Q&&&A"},
        {"\\Greyed", "Greyed"},
        {"E\\<xit", "E&xit"},
        {"Back\\slash", "Back\\slash"},
    };
    // Qt reads a single "&" as the access key mark and "&&" as a literal ampersand. So "Q&\<A"
    // gives "&&" for the character and then "&" before the A, three in a row. A leading backslash
    // disables the bar and is dropped from the text, while one inside a word is kept.
    for (const auto& c : cases)
        EXPECT_EQ(displayPrompt(QString::fromUtf8(c.prompt)), QString::fromUtf8(c.shown)) << c.prompt;

    definePopup("P");
    defineBar("P", 1, bar("Save & Close"));
    defineBar("P", 2, bar("\\Greyed"));
    // The same rules are now checked on the actions of a real popup, where the leading backslash
    // must also have switched bar 2 off.
    const QList<QAction*> actions = popupMenu("P")->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Save && Close"));
    EXPECT_FALSE(isBarEnabled("P", 2));
}

TEST_F(MenuSystem, PadsAndBarsTakeTheirPositions)
{
    PadDefinition a, b, c;
    a.prompt = QStringLiteral("\\<A");
    b.prompt = QStringLiteral("\\<B");
    c.prompt = QStringLiteral("\\<C");
    definePad("A", a);
    // C is defined before B, so the final order A, B, C can only come from the positions and not
    // from the order of the calls.
    c.position = QStringLiteral("after A");
    definePad("C", c);
    b.position = QStringLiteral("before C");
    definePad("B", b);
    EXPECT_EQ(padNames(), (QStringList{"A", "B", "C"}));
    // The count on the menu bar shows that the pads became real actions and are not just listed by
    // name.
    EXPECT_EQ(mainWindow()->menuBar()->actions().size(), 3);
    definePad("B", b); // defined again: stays in its place
    EXPECT_EQ(padNames(), (QStringList{"A", "B", "C"}));

    definePopup("P");
    // The list grows as 1, then 1 3, then 1 2 3, then 1 2 3 4, and the system bar finally goes in
    // front of 1.
    defineBar("P", 1, bar("one"));
    defineBar("P", 3, bar("three", "after 1"));
    defineBar("P", 2, bar("two", "before 3"));
    defineBar("P", 4, bar("four", "before 9")); // no such bar: at the end
    defineBar("P", systemBarNumber("_med_cut"), bar("Cu\\<t", "before 1"));
    EXPECT_EQ(barNumbers("P"), (QList<int>{systemBarNumber("_med_cut"), 1, 2, 3, 4}));
    // System bars have negative numbers, so they cannot clash with the positive numbers a program
    // gives its own bars.
    EXPECT_LT(systemBarNumber("_med_cut"), 0);
    releaseBar("P", 2);
    releaseBar("P", 2); // no longer there: nothing happens
    EXPECT_EQ(barNumbers("P"), (QList<int>{systemBarNumber("_med_cut"), 1, 3, 4}));
    releaseAllPads();
    EXPECT_TRUE(mainWindow()->menuBar()->actions().isEmpty());
}

TEST_F(MenuSystem, FailingConditionsAndCommandsDisableTheirBarAndAreLoggedOnce)
{
    QStringList ran;
    // The first hook answers whether a bar is to be skipped, and the second runs a command and
    // notes it in "ran". Each throws for one chosen text, to play a script that fails.
    setMenuScriptHooks(
        [](const QString& condition) {
            if (condition == u"broken")
                throw xb::Error(xb::err::VariableNotFound, QStringLiteral("X"), QStringLiteral("Variable 'X' is not found."));
            return condition == u"skip";
        },
        [&](const QString& command) {
            ran.append(command);
            if (command == u"fails")
                throw xb::Error(xb::err::FileNotFound, QString(), QStringLiteral("File 'nothing.prg' does not exist."));
        });
    definePopup("P");
    BarDefinition ok = bar("ok"), skipped = bar("skipped"), broken = bar("broken"), failing = bar("failing");
    skipped.skip = QStringLiteral("skip");
    broken.skip = QStringLiteral("broken");
    defineBar("P", 1, ok);
    defineBar("P", 2, skipped);
    defineBar("P", 3, broken);
    defineBar("P", 4, failing);
    // Bars 2 and 3 get the command "never", which would appear in "ran" if a disabled bar were run
    // after all.
    onSelectionBar("P", 1, "works");
    onSelectionBar("P", 2, "never");
    onSelectionBar("P", 3, "never");
    onSelectionBar("P", 4, "fails");

    for (int open = 0; open < 3; ++open) { // the menu opened three times
        // Emitting the signal by hand makes the popup evaluate its skip conditions without showing
        // a window. The broken condition is met on three openings, yet it may add one log entry.
        emit popupMenu("P")->aboutToShow();
        EXPECT_TRUE(isBarEnabled("P", 1));
        EXPECT_FALSE(isBarEnabled("P", 2));
        EXPECT_FALSE(isBarEnabled("P", 3));
    }
    // The result tells whether the command ran to its end: it is false for a skipped bar and also
    // for one whose command throws.
    EXPECT_TRUE(chooseBar("P", 1));
    EXPECT_FALSE(chooseBar("P", 2));
    EXPECT_FALSE(chooseBar("P", 4)); // fails once
    EXPECT_FALSE(isBarEnabled("P", 4));
    EXPECT_FALSE(chooseBar("P", 4)); // and is not run again
    // "fails" appears once although bar 4 was chosen twice, because the first failure disabled the
    // bar.
    EXPECT_EQ(ran, (QStringList{"works", "fails"}));
    EXPECT_EQ(barDisabledReason("P", 4), QStringLiteral("This command failed; see the error log."));
    // One entry is for the broken condition and one for the failed command. The assertion stops
    // the test here if the number differs, so the indexing below stays in range.
    ASSERT_EQ(logged.size(), 2) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("Menu skip condition|broken|Variable 'X'")));
    EXPECT_TRUE(logged[1].startsWith(QStringLiteral("Menu command|fails|File 'nothing.prg'")));
}
