// The menu object model on the platform's menu system: positions, skip
// conditions evaluated as data, the Click dispatch, visibility, the
// most-recently-used pad and the release; the menu bar driven with real
// key events.

#include "twcommon/twmenuobjects.h"

#include "platform/ui/menusystem.h"
#include "tests/support/modalwatchdog.h"
#include "twcommon/twform.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using xb::Value;

// A bar whose rules a test sets.
class RuleBar : public TWBar {
    Q_OBJECT
    Q_PROPERTY(bool lAllow MEMBER m_lAllow)
    Q_PROPERTY(bool lShown MEMBER m_lShown)
public:
    explicit RuleBar(QObject* parent = nullptr) : TWBar(parent) {}
    // Asked whenever the bar's enabled state is asked for, so changing m_lAllow takes effect
    // without a Refresh.
    bool Allow() override { return m_lAllow; }
    // Looked at when the menu is shown or refreshed; the tests call Refresh after changing
    // m_lShown.
    bool EvaluateVisible() override { return m_lShown; }
    // Bars are created by class name, so a test cannot pass the starting visibility to the
    // constructor. m_lShown copies this static as each bar is made; set it just before adding the
    // bar and put it back after.
    static inline bool shownAtCreation = true;
    bool m_lAllow = true;
    bool m_lShown = shownAtCreation;
};
// AddBar finds the class by this name and library, so addBar below has to pass the same pair.
XB_REGISTER_CLASS(RuleBar, "TestMenu");

// What the bars' commands call: a public object with methods.
class Recorder : public TWCustom {
    Q_OBJECT
public:
    Q_INVOKABLE void Note(const QString& what) { notes.append(what); }
    Q_INVOKABLE bool Touch()
    {
        notes.append(QStringLiteral("touched"));
        return false;
    }
    QStringList notes;
};

namespace {

// Each test gets a live menu and a recorder under the public names oMenu and oRecorder, because
// commands and skip conditions are text and reach objects by such names or through This.
class MenuObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWSetPublic(QStringLiteral("oRecorder"), Value(recorder));
        xb::ui::setMenuFailureLog([this](const QString&, const QString& text, const QString& message) {
            logged.append(text + QStringLiteral(": ") + message);
        });
        // The argument becomes cInstanceName. It has to equal the public name set next, since the
        // bars' paths, such as oMenu.FilePad.SideEffect, begin with it.
        menu = xb::createObject(QStringLiteral("TWMenu"), QStringLiteral("TWMenu"), {Value(QStringLiteral("oMenu"))});
        TWSetPublic(QStringLiteral("oMenu"), Value(menu));
    }
    void TearDown() override
    {
        // Skipped when the test has released the menu itself. Release runs while the public names
        // still exist, so text evaluated during it can still find the objects.
        if (menu)
            xb::callMethod(menu.get(), u"Release");
        TWReleasePublic(QStringLiteral("oMenu"));
        TWReleasePublic(QStringLiteral("oRecorder"));
        menu = xb::ObjectRef();
        // The log function captures the fixture, so it has to be taken out before the fixture is
        // destroyed.
        xb::ui::setMenuFailureLog(nullptr);
        xb::ui::releaseMainWindow();
        RuleBar::shownAtCreation = true;
    }
    TWMenu* m() const { return qobject_cast<TWMenu*>(menu.get()); }
    TWPad* addPad(const QString& name, const QString& caption = QString())
    {
        auto* p = qobject_cast<TWPad*>(m()->AddPad(QStringLiteral("TWPad"), QStringLiteral("TWMenu"), name).toObject());
        // Without a caption the name's first letter becomes the access key: A gives \<A.
        p->m_cCaption = caption.isEmpty() ? QStringLiteral("\\<") + name : caption;
        return p;
    }
    static RuleBar* addBar(TWMenuItemBase* pad, const QString& name, const QString& caption = QString())
    {
        auto* b = qobject_cast<RuleBar*>(pad->AddBar(QStringLiteral("RuleBar"), QStringLiteral("TestMenu"), name).toObject());
        b->m_cCaption = caption.isEmpty() ? name : caption;
        return b;
    }
    // The prompts of a popup in the order shown.
    static QStringList shown(const QString& popup)
    {
        QStringList out;
        for (int n : xb::ui::barNumbers(popup))
            out.append(xb::ui::barPrompt(popup, n));
        return out;
    }

    xb::Ref<Recorder> recorder = xb::create<Recorder>();
    xb::ObjectRef menu;
    QStringList logged;
};

} // namespace

TEST_F(MenuObjects, PadsArePlacedBeforeAndAfterEachOther)
{
    TWPad* a = addPad("A");
    TWPad* b = addPad("B");
    TWPad* c = addPad("C");
    // The first pad has no pad before it, so it is tied to the one that follows; the others are
    // tied to the one before.
    EXPECT_EQ(a->m_cPadPosition, QStringLiteral("before B"));
    EXPECT_EQ(b->m_cPadPosition, QStringLiteral("after A"));
    EXPECT_EQ(c->m_cPadPosition, QStringLiteral("after B"));
    m()->Show();
    EXPECT_EQ(xb::ui::padNames(), (QStringList{"A", "B", "C"}));
    b->Refresh(); // off the bar and back: in its place
    EXPECT_EQ(xb::ui::padNames(), (QStringList{"A", "B", "C"}));
    // The main window may not have been shown in this test, and then its menu bar cannot be
    // visible either; the check matters only when the window is up.
    EXPECT_TRUE(xb::ui::mainWindow()->menuBar()->isVisible() || !xb::ui::mainWindow()->isVisible());
}

TEST_F(MenuObjects, BarsTakeTheirPositionsByNumberOrName)
{
    TWPad* tools = addPad("ToolsPad");
    addBar(tools, "ChangePassword");
    addBar(tools, "Users");
    tools->AddBar(QStringLiteral("TWSeparatorBar"), QStringLiteral("TWMenu"), QStringLiteral("ToolsSeparator1"));
    addBar(tools, "Options");
    RuleBar* early = addBar(tools, "Early");
    early->m_cBarPosition = QStringLiteral("before Later"); // a bar added after it: no position
    addBar(tools, "Later");
    m()->Show();
    EXPECT_EQ(shown("ToolsPad"), (QStringList{"ChangePassword", "Users", "\\-", "Options", "Early", "Later"}));

    // Bars added to the shown pad, one after the other, before a separator.
    for (const char* name : {"GoldOne", "GoldTwo", "GoldThree"}) {
        RuleBar* b = addBar(tools, QString::fromLatin1(name));
        // All three name the same separator. Each goes in directly before it and so behind the one
        // added earlier: Users, GoldOne, \- and then Users, GoldOne, GoldTwo, \-.
        b->m_cBarPosition = QStringLiteral("before ToolsSeparator1");
    }
    tools->Show();
    EXPECT_EQ(shown("ToolsPad"), (QStringList{"ChangePassword", "Users", "GoldOne", "GoldTwo", "GoldThree", "\\-",
                                              "Options", "Early", "Later"}));
    // A refresh keeps the order.
    m()->Refresh();
    EXPECT_EQ(shown("ToolsPad"), (QStringList{"ChangePassword", "Users", "GoldOne", "GoldTwo", "GoldThree", "\\-",
                                              "Options", "Early", "Later"}));
}

TEST_F(MenuObjects, VisibilityFollowsRefreshAndBarsComeBackInPlace)
{
    TWPad* p = addPad("FilePad");
    addBar(p, "One");
    RuleBar* two = addBar(p, "Two");
    addBar(p, "Three");
    // Four starts hidden, so it is missing from the first Show and gets no position until it first
    // appears.
    RuleBar::shownAtCreation = false;
    RuleBar* four = addBar(p, "Four");
    RuleBar::shownAtCreation = true;
    m()->Show();
    EXPECT_EQ(shown("FilePad"), (QStringList{"One", "Two", "Three"}));
    two->m_lShown = false;
    m()->Refresh();
    EXPECT_EQ(shown("FilePad"), (QStringList{"One", "Three"}));
    two->m_lShown = true;
    m()->Refresh();
    EXPECT_EQ(shown("FilePad"), (QStringList{"One", "Two", "Three"}));
    // The position names a bar by number: One, Two and Three were added as 1, 2 and 3, so Two
    // comes back after 1.
    EXPECT_EQ(two->m_cBarPosition, QStringLiteral("after 1")); // the nearest visible bar before it
    // First shown late, without a position: after the nearest visible bar before it.
    four->m_lShown = true;
    m()->Refresh();
    EXPECT_EQ(shown("FilePad"), (QStringList{"One", "Two", "Three", "Four"}));
    EXPECT_EQ(four->m_cBarPosition, QStringLiteral("after 3"));
}

TEST_F(MenuObjects, SkipConditionsAreDataOverTheBarsPath)
{
    TWPad* p = addPad("FilePad");
    RuleBar* fileNew = addBar(p, "FileNew");
    RuleBar* sideEffect = addBar(p, "SideEffect");
    sideEffect->m_cSkipFor = QStringLiteral("oRecorder.Touch()"); // a method with effects: refused as data
    RuleBar* parentRule = addBar(p, "ParentRule");
    // This is the bar and Parent its pad, so the condition follows the pad's lMRU.
    parentRule->m_cSkipFor = QStringLiteral("This.Parent.lMRU");
    m()->Show();
    const int id = fileNew->menuId();
    EXPECT_TRUE(xb::ui::isBarEnabled("FilePad", id));
    fileNew->m_lAllow = false;
    EXPECT_FALSE(xb::ui::isBarEnabled("FilePad", id));
    fileNew->m_lAllow = true;
    fileNew->m_lEnabled = false;
    EXPECT_FALSE(xb::ui::isBarEnabled("FilePad", id));

    EXPECT_TRUE(xb::ui::isBarEnabled("FilePad", parentRule->menuId()));
    p->m_lMRU = true; // read through the pad's path
    EXPECT_FALSE(xb::ui::isBarEnabled("FilePad", parentRule->menuId()));

    // Asking several times shows that a refused condition keeps the bar disabled and is logged
    // once, not at each evaluation.
    for (int open = 0; open < 3; ++open)
        EXPECT_FALSE(xb::ui::isBarEnabled("FilePad", sideEffect->menuId()));
    EXPECT_TRUE(recorder->notes.isEmpty()); // never called
    ASSERT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
    // The whole condition joins the bar's own lEnabled, reached by its path, with the text of
    // m_cSkipFor.
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("not oMenu.FilePad.SideEffect.lEnabled or oRecorder.Touch()")));
}

TEST_F(MenuObjects, ClickRunsTheFirstActionGiven)
{
    TWPad* p = addPad("FilePad");
    RuleBar* both = addBar(p, "Both");
    both->m_cAppObjectName = QStringLiteral("oRecorder");
    // An object and method given on the bar win over m_cOnClickCommand, even when the method does
    // not exist, so the note 'command' must not appear.
    both->m_cAppObjectMethod = QStringLiteral("Missing('x')"); // the object lacks it: nothing at all
    both->m_cOnClickCommand = QStringLiteral("oRecorder.Note('command')");
    RuleBar* app = addBar(p, "App");
    app->m_cAppObjectName = QStringLiteral("oRecorder");
    app->m_cAppObjectMethod = QStringLiteral("Note('app')");
    RuleBar* line = addBar(p, "Line");
    line->m_cOnClickCommand = QStringLiteral("oRecorder.Note(This.Parent.Name)");
    RuleBar* script = addBar(p, "Script");
    // Several lines run as one script, and lcWhat lasts from the first to the second: 'script' + '
    // ' + 'Script' gives "script Script".
    script->m_cOnClickCommand = QStringLiteral("lcWhat = 'script'\r\noRecorder.Note(lcWhat + ' ' + This.Name)");
    RuleBar* failing = addBar(p, "Failing");
    failing->m_cOnClickCommand = QStringLiteral("oRecorder.NoSuchMethod()");
    m()->Show();

    for (RuleBar* b : {both, app, line, script})
        EXPECT_TRUE(xb::ui::chooseBar("FilePad", b->menuId())) << b->objectName().toStdString();
    EXPECT_EQ(recorder->notes, (QStringList{"app", "FilePad", "script Script"}));

    // A failing command: the bar is unavailable from then on, logged once.
    logged.clear();
    xb::ui::chooseBar("FilePad", failing->menuId());
    EXPECT_FALSE(failing->m_lEnabled);
    EXPECT_FALSE(xb::ui::isBarEnabled("FilePad", failing->menuId()));
    // The failed command set m_lEnabled to false, so choosing again is refused, the command does
    // not run and the log stays at one entry.
    EXPECT_FALSE(xb::ui::chooseBar("FilePad", failing->menuId()));
    EXPECT_EQ(logged.size(), 1);
}

TEST_F(MenuObjects, InvertedBarsWaitForTheMoreBar)
{
    TWPad* p = addPad("ReportsPad");
    p->m_lMRU = true;
    addBar(p, "Often");
    RuleBar* rare = addBar(p, "Rare");
    // In a pad with m_lMRU set, an inverted bar is left out of the short popup and a More bar is
    // added at the end.
    rare->m_lInvert = true;
    m()->Show();
    EXPECT_EQ(shown("ReportsPad"), (QStringList{"Often", "More"}));
    // Choosing the More bar shows the whole popup again; close it from
    // inside and look at what it held.
    QStringList whileOpen;
    // Has to be set before chooseBar: whileOpen is read as soon as that call returns, so the popup
    // must be seen and closed during it.
    twtest::answerWhenShown<QMenu>([&](QMenu* popup) {
        whileOpen = shown("ReportsPad");
        popup->close();
    });
    auto* more = qobject_cast<TWBar*>(xb::getProperty(p, u"MRUBar").toObject());
    ASSERT_TRUE(more);
    xb::ui::chooseBar("ReportsPad", more->menuId());
    EXPECT_EQ(whileOpen, (QStringList{"Often", "Rare"}));
    EXPECT_EQ(shown("ReportsPad"), (QStringList{"Often", "More"}));
}

TEST_F(MenuObjects, TheEditPadsBarsAreTheBuiltInEditCommands)
{
    m()->AddPad(QStringLiteral("TWEditPad"), QStringLiteral("TWMenu"), QStringLiteral("EditPad"));
    m()->Show();
    EXPECT_EQ(shown("EditPad"), (QStringList{"\\<Undo", "\\<Redo", "\\-", "Cu\\<t", "\\<Copy", "\\<Paste",
                                             "Cle\\<ar", "\\-", "Se\\<lect All"}));
    // Clear needs a window on top; Copy a selection in the focus widget.
    auto* form = new TWForm;
    form->setObjectName(QStringLiteral("frmEdit"));
    auto* edit = new QLineEdit(QStringLiteral("some text"), form);
    form->show();
    form->activateWindow();
    // The edit commands look at the focus widget, and focus needs an active window, so the test
    // waits for activation before setFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    edit->setFocus();
    edit->selectAll();
    const int copy = xb::ui::systemBarNumber(QStringLiteral("_med_copy"));
    const int clear = xb::ui::systemBarNumber(QStringLiteral("_med_clear"));
    EXPECT_TRUE(xb::ui::isBarEnabled("EditPad", copy));
    EXPECT_TRUE(xb::ui::isBarEnabled("EditPad", clear));
    EXPECT_TRUE(xb::ui::chooseBar("EditPad", clear));
    EXPECT_EQ(edit->text(), QString());
    EXPECT_FALSE(xb::ui::isBarEnabled("EditPad", copy)); // nothing selected now
    delete form;
    EXPECT_FALSE(xb::ui::isBarEnabled("EditPad", clear));
}

TEST_F(MenuObjects, TheMenuBarAnswersRealKeys)
{
    TWPad* p = addPad("FilePad", QStringLiteral("\\<File"));
    RuleBar* open = addBar(p, "FileOpen", QStringLiteral("\\<Open & Close"));
    open->m_cOnClickCommand = QStringLiteral("oRecorder.Note('opened')");
    RuleBar* keyed = addBar(p, "FileKeyed", QStringLiteral("\\<Keyed"));
    keyed->m_cKey = QStringLiteral("CTRL+K");
    keyed->m_cKeyText = QStringLiteral("Ctrl+K");
    keyed->m_cOnClickCommand = QStringLiteral("oRecorder.Note('keyed')");
    m()->Show();
    QMainWindow* w = xb::ui::mainWindow();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));

    QMenu* popup = xb::ui::popupMenu("FilePad");
    // The \< mark becomes & for Qt, and the plain & of the caption is doubled so that Qt shows it
    // rather than taking it for an access key.
    EXPECT_EQ(popup->actions().first()->text(), QStringLiteral("&Open && Close"));
    QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
    // Polls instead of checking at once, since the popup may open after keyClick has returned; the
    // 30 seconds are only an upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 30000));
    QTest::keyClick(popup, Qt::Key_O); // the access key of the bar
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder->notes == QStringList{QStringLiteral("opened")}; }, 30000));

    QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder->notes.size() == 2; }, 30000));
    EXPECT_EQ(recorder->notes.last(), QStringLiteral("keyed"));
    keyed->m_lAllow = false; // the shortcut asks the skip condition too
    QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier);
    // There is no event to wait for when nothing should happen, so events run for 50 ms before the
    // count is checked to be still 2.
    QTest::qWait(50);
    EXPECT_EQ(recorder->notes.size(), 2);
}

TEST_F(MenuObjects, ReleasingTheMenuLeavesTheDefaultMenuBar)
{
    addPad("A");
    addPad("B");
    m()->Show();
    EXPECT_EQ(xb::ui::padNames().size(), 2);
    xb::callMethod(menu.get(), u"Release");
    // Drops the reference so that TearDown does not call Release a second time.
    menu = xb::ObjectRef();
    EXPECT_TRUE(xb::ui::padNames().isEmpty());
    EXPECT_FALSE(xb::ui::popupExists("A"));
}

TEST_F(MenuObjects, TheInstanceNameIsSetOnce)
{
    // The name was given when the menu was created; a later assignment raises error 1743 and
    // leaves it alone. This reply keeps the error box from stopping the test.
    TWSetErrorMessageBox([](const QString&, const QString&) { return 7; });
    xb::setProperty(menu.get(), u"cInstanceName", Value(QStringLiteral("oOther")));
    TWSetErrorMessageBox(nullptr);
    EXPECT_EQ(m()->cInstanceName(), QStringLiteral("oMenu"));
    EXPECT_EQ(xb::lastError().number.toInt(), 1743);
}

#include "test_twmenuobjects.moc"
