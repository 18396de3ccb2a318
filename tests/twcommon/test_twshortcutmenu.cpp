// Shortcut menus on a real form: built once from the form's and its hook's
// ShortcutMenu, shown by the right mouse button and by Shift+F10 (real Qt
// events), chosen in the Qt menu; the rows' look-ups and edits; failing
// conditions and commands.

#include "twcommon/twmenu.h"

#include "platform/ui/menusystem.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"
#include "twcommon/twform.h"
#include "twcommon/twmenuview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

using xb::Value;

// Adds its row after the form's own. tcObject is the text of an expression that leads to the hook,
// and the row's command is built by appending the call to it. Note is invokable so that this text
// can call it by name.
class MenuHook : public TWCustom {
    Q_OBJECT
public:
    Q_INVOKABLE void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject) override
    {
        ++asked;
        // The backslash and angle bracket mark the hot key, which Qt shows as "&". The plain "&"
        // in the prompt has to reach Qt doubled, or it would mark a key itself.
        xb::callMethod(toMenu.toObject(), u"AddMenuBar",
                       {Value(QStringLiteral("\\<Hook & more")), Value(tcObject + QStringLiteral(".Note('hook')"))});
    }
    Q_INVOKABLE void Note(const QString& what) { notes.append(what); }
    int asked = 0;
    QStringList notes;
};

// Supplies three rows: one that works, one whose command fails when chosen and one whose condition
// fails when the menu is about to be shown. Both Note methods write to the hook's list, so one
// list shows which rows ran and in what order.
class MenuForm : public TWForm {
    Q_OBJECT
public:
    MenuForm() { resize(300, 200); }
    void ShortcutMenu(const xb::Value& toMenu, const QString& tcObject) override
    {
        ++asked;
        QObject* m = toMenu.toObject();
        xb::callMethod(m, u"AddMenuBar", {Value(QStringLiteral("\\<Note")), Value(tcObject + QStringLiteral(".Note('form')"))});
        // Nothing is wrong with this row until its command runs, so it is enabled the first time
        // the menu opens.
        xb::callMethod(m, u"AddMenuBar",
                       {Value(QStringLiteral("\\<Broken")), Value(QStringLiteral("loForm.NoSuchMethod()"))});
        // The last argument is the condition that disables the row. It names a property that does
        // not exist, so evaluating it fails.
        xb::callMethod(m, u"AddMenuBar",
                       {Value(QStringLiteral("\\<Unknown")), Value(QString()), Value(QString()), Value(0), Value(),
                        Value(QStringLiteral("loForm.nNoSuchProperty > 1"))});
    }
    Q_INVOKABLE void Note(const QString& what) { hook->notes.append(what); }
    int asked = 0;
    // The form holds a reference to its hook, so the tests can read the hook's notes and counter
    // for as long as the form exists.
    xb::Ref<MenuHook> hook = xb::create<MenuHook>();
};

namespace {

class ShortcutMenuOnForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWInstallQtMenuPresenter();
        TWInstallMenuScriptHooks();
        TWSetUserCanAnswer(true); // a person at the offscreen display
        // Failures go into a list in place of the usual log. The function captures the fixture, so
        // TearDown has to remove it before the fixture is destroyed.
        xb::ui::setMenuFailureLog([this](const QString&, const QString& text, const QString&) { logged.append(text); });
        form = new MenuForm;
        form->m_oHook = Value(form->hook);
        form->show();
        form->activateWindow();
        // Keys are delivered to the active window. A failed assertion here also keeps the test
        // body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    void TearDown() override
    {
        // The form goes first, while the log function can still receive whatever its destruction
        // reports.
        delete form;
        TWSetUserCanAnswer(std::nullopt);
        xb::ui::setMenuFailureLog(nullptr);
    }
    // Once the menu is open: its prompts and enabled states, then the key.
    void answerWith(Qt::Key key)
    {
        // Has to be called before the event that opens the menu, because the answer is given from
        // inside the open menu. It records the rows first, since the key may close the menu.
        twtest::answerWhenShown<QMenu>([this, key](QMenu* menu) {
            seen.clear();
            // A leading "-" stands for a disabled row, so one list of strings checks order, text
            // and state together.
            for (QAction* a : menu->actions())
                seen.append((a->isEnabled() ? QString() : QStringLiteral("-")) + a->text());
            QTest::keyClick(menu, key);
        });
    }
    MenuForm* form = nullptr;
    QStringList seen;
    QStringList logged;
};

} // namespace

TEST_F(ShortcutMenuOnForm, TheRightButtonShowsTheMenuBuiltOnce)
{
    answerWith(Qt::Key_N);
    // Sent to the window and not to a widget, so that Qt finds the target itself as it does for
    // real input.
    QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, QPoint(40, 40));
    // The command need not have run by the time the click returns, so the notes are awaited and
    // not read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->hook->notes == QStringList{QStringLiteral("form")}; }, 30000));
    // The form's rows come first and the hook's last. Unknown is disabled already at the first
    // opening because its condition failed.
    EXPECT_EQ(seen, (QStringList{"&Note", "&Broken", "-&Unknown", "&Hook && more"}));

    answerWith(Qt::Key_H);
    QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, QPoint(60, 60));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->hook->notes.size() == 2; }, 30000));
    EXPECT_EQ(form->hook->notes.last(), QStringLiteral("hook"));
    // Two openings and one request each: the second showing reuses the rows.
    EXPECT_EQ(form->asked, 1); // built once
    EXPECT_EQ(form->hook->asked, 1);
}

TEST_F(ShortcutMenuOnForm, ShiftF10ShowsItFromTheKeyboard)
{
    answerWith(Qt::Key_N);
    QTest::keyClick(form, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->hook->notes == QStringList{QStringLiteral("form")}; }, 30000));
}

TEST_F(ShortcutMenuOnForm, FailuresDisableTheirBarWithoutABox)
{
    int boxes = 0;
    // Stands in for the error box and counts the calls; the count has to stay 0, as failures in a
    // menu belong in the log only.
    TWSetErrorMessageBox([&](const QString&, const QString&) {
        ++boxes;
        return 7;
    });
    answerWith(Qt::Key_B); // the broken command
    QTest::keyClick(form, Qt::Key_F10, Qt::ShiftModifier);
    // The first entry comes from Unknown's condition as the menu opens, the second from Broken's
    // command once chosen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged.size() == 2; }, 30000));
    answerWith(Qt::Key_Escape);
    QTest::keyClick(form, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 30000));
    EXPECT_EQ(seen.value(1), QStringLiteral("-&Broken")); // unavailable from then on
    EXPECT_EQ(seen.value(2), QStringLiteral("-&Unknown"));
    EXPECT_EQ(boxes, 0);
    // The second opening adds nothing, so a condition that failed once is not reported again.
    EXPECT_EQ(logged.size(), 2) << logged.join(u'\n').toStdString(); // once each
    // The replacement refers to the local counter and must be gone before the test returns.
    TWSetErrorMessageBox(nullptr);
}

TEST(ShortcutMenuRows, FindEditAndAppendRows)
{
    TWShortcutMenu m;
    m.AddMenuBar(QStringLiteral("\\<Edit"), Value(QStringLiteral("a")));
    // The leading "^" is not part of the prompt: the row is found as "Filter" and shown as
    // "&Filter". The last argument marks it.
    m.AddMenuBar(QStringLiteral("^\\<Filter"), Value(QStringLiteral("b")), QStringLiteral("skip for .F."), 0,
                 Value(true));
    m.AddMenuBar(QStringLiteral("Sort"));
    const struct {
        const char* prompt;
        int bar;
    } finds[] = {{"edit", 1}, {" EDIT ", 1}, {"Filter", 2}, {"sort", 3}, {"Edi", 0}};
    // The whole prompt has to match, apart from case, outer spaces and hot key marks. Bars count
    // from 1, so 0 means not found, as for the incomplete "Edi".
    for (const auto& f : finds)
        EXPECT_EQ(m.FindBar(QString::fromLatin1(f.prompt)), f.bar) << f.prompt;

    // An empty argument leaves that part of the row alone; here only the command and the disabling
    // condition change. Bar 3 is index 2 in the lists.
    m.EditMenuBar(3, QString(), QStringLiteral("c"), QString(), QString(), QStringLiteral(".T."));
    EXPECT_EQ(m.bars()[2].cPrompt, QStringLiteral("Sort")); // kept
    EXPECT_EQ(m.bars()[2].cOnSelection, QStringLiteral("c"));
    EXPECT_TRUE(m.visibleBars()[2].disabled);
    EXPECT_TRUE(m.visibleBars()[1].marked);
    EXPECT_EQ(m.visibleBars()[1].prompt, QStringLiteral("&Filter"));

    TWShortcutMenu other;
    // Given a menu object in place of a prompt, AddMenuBar appends that menu's rows in their
    // present state, so row 3 brings the command it got from the edit.
    other.AddMenuBar(Value(static_cast<QObject*>(&m)));
    ASSERT_EQ(other.nBarCount(), 3);
    EXPECT_EQ(other.bars()[1].cClauses, QStringLiteral("skip for .F."));
    EXPECT_EQ(other.bars()[1].cMark, QStringLiteral(".F.")); // prompt, command and clauses only
    EXPECT_EQ(other.bars()[2].cOnSelection, QStringLiteral("c"));

    // A first row without a prompt: no bars to show.
    TWShortcutMenu empty;
    empty.AddMenuBar(QString());
    empty.AddMenuBar(QStringLiteral("Later"));
    // The count is 0 although a second row with a prompt follows: the empty first row ends the
    // menu.
    EXPECT_EQ(empty.nBarCount(), 0);
}

TEST(ShortcutMenuRows, TheMenusCommandServesBarsWithoutOne)
{
    QStringList ran;
    // Commands are collected as text and not run. The function refers to the local list, so the
    // standard hooks are put back at the end of the test.
    TWSetMenuScriptHooks(nullptr, [&](const QString& c) { ran.append(c); });
    TWShortcutMenu m;
    m.AddMenuBar(QStringLiteral("Own"), Value(QStringLiteral("own")));
    m.AddMenuBar(QStringLiteral("Shared"));
    m.m_cOnSelection = QStringLiteral("shared");
    m.runBar(1);
    // Bar 2 has no command of its own and falls back to the menu's, while bar 1 keeps its own.
    m.runBar(2);
    EXPECT_EQ(ran, (QStringList{"own", "shared"}));
    TWInstallMenuScriptHooks();
}

#include "test_twshortcutmenu.moc"
