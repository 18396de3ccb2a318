/*
 * Checks the loaders that put controls on a form, the catalogue they search, and the behaviour of
 * the tree, list, status bar and file dialog controls. The test forms declare handlers such as
 * TreeNodeClick, which the controls call as events happen; most handlers append to a log, and the
 * tests compare that log to pin down the order of events. Nodes, items and panels are handled as
 * objects, through xb::callMethod and xb::getProperty. Tests with mouse or keyboard first show the
 * form and wait for its window. The catalogue and the file dialog are set for the whole program,
 * so a test that replaces one resets it before it ends.
 */
#include "twcommon/twactivex.h"
#include "twcommon/twbutton.h"
#include "twcommon/twctrls.h"
#include "twcommon/twform.h"
#include "twcommon/twlistview.h"
#include "twcommon/twtreeview.h"

#include "tests/support/testsupport.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// A form with the tree's and list's methods, recording each call.
class ViewForm : public TWForm {
    Q_OBJECT
public:
    // One entry per logged call, in order of arrival. Tests clear it between steps so that a
    // comparison covers one action only.
    QStringList log;
    // When set, TreeBeforeLabelEdit answers that the edit must not start.
    bool cancelEdit = false;
    // The name put in place of the typed one after an edit; while it is empty, the typed name
    // stands.
    QString renameTo;
    // When set, TreeKeyPress writes 0 over the key code, which makes the tree ignore the key.
    bool clearKeys = false;
    // Starts at a point no test drops on, so that a drop at 0,0 can be told from no drop.
    QPoint dropped{-1, -1};

    // Gives "-" where no node was passed, as for a click on empty space. It is static because the
    // list forms and the tests use it too.
    static QString key(const Value& node)
    {
        QObject* o = node.toObject();
        return o ? xb::getProperty(o, u"Key").toString() : QStringLiteral("-");
    }
    Q_INVOKABLE void TreeNodeClick(const Value& node, const Value&) { log << QStringLiteral("click ") + key(node); }
    // An argument the handler may change arrives as an array with its value in element 1, counted
    // from one. Writing that element passes the answer back to the tree; the log entry is made
    // whether or not the edit is cancelled.
    Q_INVOKABLE void TreeBeforeLabelEdit(const Value& cancel, const Value& node, const Value&)
    {
        log << QStringLiteral("before ") + key(node);
        if (cancelEdit)
            cancel.toArray()->set(1, Value(1));
    }
    Q_INVOKABLE void TreeAfterLabelEdit(const Value& cancel, const Value& name, const Value& node, const Value&)
    {
        // Logged before the replacement, so the log holds what the user typed and not renameTo.
        log << QStringLiteral("after ") + key(node) + u' ' + name.toArray()->at(1).toString();
        if (!renameTo.isEmpty())
            name.toArray()->set(1, Value(renameTo));
        Q_UNUSED(cancel);
    }
    Q_INVOKABLE void TreeKeyPress(const Value& keyCode, int, const Value&)
    {
        // Logs the code as it came in, before it may be cleared.
        log << QStringLiteral("key ") + QString::number(keyCode.toArray()->at(1).toInt());
        if (clearKeys)
            keyCode.toArray()->set(1, Value(0));
    }
    Q_INVOKABLE void TreeExpand(const Value& node, const Value&) { log << QStringLiteral("expand ") + key(node); }
    Q_INVOKABLE void TreeMouseDown(const Value& node, int button, int, int, int, const Value&)
    {
        log << QStringLiteral("down ") + key(node) + u' ' + QString::number(button);
    }
    // Keeps only the last point and writes nothing to the log.
    Q_INVOKABLE void TreeDragDrop(const Value&, int x, int y, const Value&) { dropped = QPoint(x, y); }
    // Overrides a virtual method of the form, unlike the Q_INVOKABLE handlers around it.
    void ShowMenu() override { log << QStringLiteral("menu"); }
    Q_INVOKABLE void ListViewItemClick(const Value& item, const Value&) { log << QStringLiteral("item ") + key(item); }
};

// Handles item clicks but has no ListViewShowMenu, which lets the list be tested on a form that
// offers no menu for it.
class ListOnlyForm : public TWForm {
    Q_OBJECT
public:
    QStringList log;
    Q_INVOKABLE void ListViewItemClick(const Value& item, const Value&) { log << QStringLiteral("item ") + ViewForm::key(item); }
};

// Differs from its base only by the menu method, so a difference in the log comes from that method
// alone.
class ListMenuForm : public ListOnlyForm {
    Q_OBJECT
public:
    Q_INVOKABLE void ListViewShowMenu() { log << QStringLiteral("menu"); }
};

// Builds two top-level nodes, R with the children A and B, and S. R starts collapsed, so only R
// and S are showing. The form owns the tree.
TWTreeViewControl* makeTree(QWidget* form)
{
    auto* tree = new TWTreeViewControl(form);
    tree->setGeometry(10, 10, 300, 250);
    QObject* nodes = tree->Nodes().toObject();
    const Value root = xb::callMethod(nodes, u"Add", {Value(), Value(), Value("R"), Value("Reports")});
    // The 4 places the node below the relative one: in the tests A turns out to be the Child of R,
    // and B the Next of A.
    xb::callMethod(nodes, u"Add", {root, Value(4), Value("A"), Value("Alpha")});
    xb::callMethod(nodes, u"Add", {root, Value(4), Value("B"), Value("Beta")});
    xb::callMethod(nodes, u"Add", {Value(), Value(), Value("S"), Value("Samples")});
    return tree;
}

// The point is in viewport coordinates, so clicks must be sent to tree->viewport(). An unknown key
// gives -1,-1, which lies outside it.
QPoint nodeCentre(QTreeWidget* t, const QString& key)
{
    // Walks all nodes, also those below collapsed ones, and relies on the control keeping the key
    // in column 0 under Qt::UserRole + 1.
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if ((*it)->data(0, Qt::UserRole + 1).toString() == key)
            return t->visualItemRect(*it).center();
    return QPoint(-1, -1);
}

} // namespace

// An inch has 1440 twips, so 96 pixels per inch give 1440 / 96 = 15, and 120 and 144 give 12 and
// 10.
TEST(Twips, FactorsFollowThePixelsPerInch)
{
    EXPECT_EQ(TWTwipsPerPixel(96), 15);
    EXPECT_EQ(TWTwipsPerPixel(120), 12);
    EXPECT_EQ(TWTwipsPerPixel(144), 10);
}

TEST(Loader, PlacesTheControlInThePlaceholdersRectangleWithItsAnchor)
{
    TWForm form;
    auto* shape = new TWShape(&form);
    shape->setObjectName(QStringLiteral("oTreeShape"));
    shape->setGeometry(12, 34, 200, 150);
    shape->m_cAnchor = QStringLiteral("LRTH");
    TWTreeView loader(&form);
    // Names the placeholder that supplies rectangle and anchor; m_cNewObjectName below is the name
    // the created control is found by.
    loader.m_cObjectName = QStringLiteral("oTreeShape");
    loader.m_cNewObjectName = QStringLiteral("oTree");
    loader.m_cClass = QStringLiteral("TWTreeViewControl");
    loader.m_cLibrary = QStringLiteral("TWTreeview.prg");
    ASSERT_TRUE(loader.Init());
    auto* tree = form.findChild<TWTreeViewControl*>(QStringLiteral("oTree"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->geometry(), QRect(12, 34, 200, 150));
    EXPECT_EQ(tree->m_cAnchor, "LRTH");
    EXPECT_EQ(tree->m_cOleClass, "MSComctlLib.TreeCtrl.2");
    EXPECT_EQ(loader.m_cActualClassID, "{C74190B6-8589-11D1-B16A-00C0F0283628}");
    EXPECT_EQ(shape->parent(), nullptr) << "the placeholder leaves the form";
}

TEST(Loader, FallsBackToTheOlderGenerationAndFailsWithTheFileName)
{
    // Only the older tree view is known.
    QList<TWActiveXEntry> older;
    // Entries are copied into a list of their own before the catalogue is replaced, so the new one
    // does not depend on the old.
    for (const TWActiveXEntry& e : TWActiveXCatalogue())
        if (e.progId.startsWith(u"COMCTL."))
            older << e;
    TWSetActiveXCatalogue(older);
    TWForm form;
    TWTreeView loader(&form);
    loader.m_cNewObjectName = QStringLiteral("oTree");
    ASSERT_TRUE(loader.Init());
    // The loader was given no version to look for; the only tree view left in the catalogue is
    // accepted.
    EXPECT_EQ(loader.m_cActualProgID, "COMCTL.TreeCtrl.1");
    ASSERT_NE(form.findChild<TWTreeViewControl*>(QStringLiteral("oTree")), nullptr);

    // Without lLoad only the answer comes back; the list bar is nowhere.
    TWListBar bar(&form);
    // In this mode a failed search is answered with false. With m_lLoad set, further down, the
    // same search throws.
    bar.m_lLoad = false;
    bar.m_cNewObjectName = QStringLiteral("oBar");
    EXPECT_FALSE(bar.LoadActiveX().toBool());
    // The reduced catalogue holds for the whole program and would otherwise limit later tests as
    // well.
    TWSetActiveXCatalogue({});

    TWRichText text(&form);
    text.m_cClassID = QStringLiteral("00000000-0000-0000-0000-000000000001");
    text.m_cNewObjectName = QStringLiteral("oText");
    // Written out instead of EXPECT_THROW because the text of the error is checked. Without
    // ADD_FAILURE a load that threw nothing would pass unnoticed.
    try {
        text.LoadActiveX();
        ADD_FAILURE() << "no error";
    } catch (const xb::Error& e) {
        EXPECT_TRUE(e.message().contains(u"RICHTX32.OCX")) << e.message().toStdString();
    }
    // The same loader as before, now asked to create the control, so the missing entry becomes an
    // error.
    bar.m_lLoad = true;
    try {
        bar.LoadActiveX();
        ADD_FAILURE() << "no error";
    } catch (const xb::Error& e) {
        EXPECT_EQ(e.message(), "The control ListBar control is not registered.");
    }
}

TEST(Loader, MadeWithoutLoadingCreatesNothingUntilAsked)
{
    TWForm form;
    TWStatusBar loader(&form);
    loader.m_cNewObjectName = QStringLiteral("oStatusBar");
    // The argument true holds back the loading, yet Init still answers true.
    ASSERT_TRUE(loader.Init(true));
    // Searches by type alone, so a bar created under some other name would be noticed too.
    EXPECT_EQ(form.findChild<TWStatusBarControl*>(), nullptr);
    EXPECT_TRUE(loader.LoadActiveX().toBool());
    auto* bar = form.findChild<TWStatusBarControl*>(QStringLiteral("oStatusBar"));
    ASSERT_NE(bar, nullptr);
    // The returned panel is kept: its text is changed through this handle and then read back
    // through Panels(1), which shows that both reach the same panel.
    const Value panel = bar->AddPanel(Value(), QStringLiteral("status"), QStringLiteral("Ready"), 1);
    bar->AddPanel(Value(), QStringLiteral("count"), QStringLiteral("3 reports"));
    // The panel was added as "status", so keys are found regardless of case.
    EXPECT_EQ(xb::getProperty(bar->Panels(Value("STATUS")).toObject(), u"Text").toString(), "Ready");
    xb::setProperty(panel.toObject(), u"Text", Value("Running"));
    EXPECT_EQ(xb::getProperty(bar->Panels(Value(1)).toObject(), u"Text").toString(), "Running");
    // Panels count from one, so the second one added has index 2.
    EXPECT_EQ(xb::getProperty(bar->Panels(Value(2)).toObject(), u"Index").toInt(), 2);
}

// A function stands in for the file dialog, so no window opens and the request itself can be
// examined.
TEST(CommonDialog, OpensFilesWithItsFilterAndAnswersCancels)
{
    TWCommonDialogControl d;
    // Descriptions and patterns alternate between the bars: four parts make two types, the first
    // with the pattern *.frx.
    d.m_cFilter = QStringLiteral("Reports (*.frx)|*.frx|All files|*.*");
    // The control counts filters from one and the request counts from zero, so 2 arrives as
    // selectedType 1.
    d.m_nFilterIndex = 2;
    TWFileRequest asked;
    QString answer = QStringLiteral("/data/x.frx");
    // Holds asked and answer by reference, so it must be removed before this test returns.
    TWSetFileDialog([&](const TWFileRequest& r) {
        asked = r;
        return answer;
    });
    EXPECT_TRUE(d.ShowOpen());
    ASSERT_EQ(asked.types.size(), 2);
    EXPECT_EQ(asked.types[0].patterns, QStringList({"*.frx"}));
    EXPECT_EQ(asked.selectedType, 1);
    EXPECT_EQ(d.m_cFileName, "/data/x.frx");
    EXPECT_EQ(d.FileTitle(), "x.frx");
    // An empty file name means the user cancelled, which ShowSave reports as false.
    answer.clear();
    EXPECT_FALSE(d.ShowSave());
    EXPECT_TRUE(asked.save);
    d.m_lCancelError = true;
    // The answer is still empty, but with m_lCancelError set a cancel is thrown as an error
    // instead of returned.
    EXPECT_THROW(d.ShowOpen(), xb::Error);
    TWSetFileDialog({});
}

TEST(TreeView, NodesAreKeyedAndFindLastNodeFollowsTheExpandedTree)
{
    TWForm form;
    TWTreeViewControl* tree = makeTree(&form);
    QObject* nodes = tree->Nodes().toObject();
    EXPECT_EQ(xb::getProperty(nodes, u"Count").toInt(), 4);
    // Key A is taken by a child of R, and this node would go to the top level: keys are unique in
    // the whole tree, not only among siblings.
    EXPECT_THROW(xb::callMethod(nodes, u"Add", {Value(), Value(), Value("A"), Value("again")}), xb::Error);
    const Value root = tree->Item(Value("R"));
    // Only nodes that are unfolded count, so a collapsed R is its own last node; once expanded,
    // the answer is B.
    EXPECT_EQ(ViewForm::key(tree->FindLastNode(root)), "R") << "collapsed";
    xb::setProperty(root.toObject(), u"Expanded", Value(true));
    EXPECT_EQ(ViewForm::key(tree->FindLastNode(root)), "B");
    EXPECT_EQ(ViewForm::key(xb::getProperty(root.toObject(), u"Child")), "A");
    EXPECT_EQ(ViewForm::key(xb::getProperty(tree->Item(Value("A")).toObject(), u"Next")), "B");
    // Pictures come from the image list by key.
    TWImageListControl images(&form);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images.addIcon(QStringLiteral("folder"), QIcon(red));
    tree->setImageList(Value(static_cast<QObject*>(&images)));
    // Set after the tree has its image list, in which the key "folder" is looked up.
    xb::setProperty(root.toObject(), u"Image", Value("folder"));
    // R was added first, so it is top-level item 0.
    EXPECT_FALSE(tree->topLevelItem(0)->icon(0).isNull());
}

TEST(TreeView, RightClickSelectsOnceThenOpensTheFormsMenu)
{
    ViewForm form;
    form.resize(400, 300);
    TWTreeViewControl* tree = makeTree(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Taken after the form is shown, when the rows have their final places.
    const QPoint samples = nodeCentre(tree, QStringLiteral("S"));
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, samples);
    // A right click on another node selects it first, then opens the menu, and reports the mouse
    // button last, with 2 for the right one.
    EXPECT_EQ(form.log, QStringList({"click S", "menu", "down S 2"}));
    EXPECT_EQ(ViewForm::key(tree->SelectedItem()), "S");
    form.log.clear();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, samples);
    EXPECT_EQ(form.log, QStringList({"menu", "down S 2"})) << "no second node click";
    form.log.clear();
    // Lies below the two rows that show while R is collapsed, so no node is hit and the handler
    // gets none.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, QPoint(200, 230));
    EXPECT_EQ(form.log, QStringList({"menu", "down - 2"}));
    EXPECT_EQ(ViewForm::key(tree->SelectedItem()), "S") << "empty space selects nothing";
    form.log.clear();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, nodeCentre(tree, QStringLiteral("R")));
    // With the left button the order is different: the press is reported first and without a node,
    // then the click on R.
    EXPECT_EQ(form.log, QStringList({"down - 1", "click R"}));
}

TEST(TreeView, LabelEditingAsksTheFormBeforeAndAfter)
{
    ViewForm form;
    form.resize(400, 300);
    TWTreeViewControl* tree = makeTree(&form);
    form.show();
    // Waits for an active window, not merely an exposed one, because the keys need the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    tree->setFocus();
    tree->setSelectedItem(Value("S"));
    QTest::keyClick(tree, Qt::Key_F2);
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Selects the old text so that typing replaces "Samples" instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Examples"));
    // Must be set before Return, since the handler reads it while the edit is being committed.
    form.renameTo = QStringLiteral("Examples (2)");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(1); // the editor commits through a queued call
    // Looks for single entries and not the whole log, since F2 also leaves a key entry.
    EXPECT_TRUE(form.log.contains("before S"));
    EXPECT_TRUE(form.log.contains("after S Examples"));
    EXPECT_EQ(xb::getProperty(tree->Item(Value("S")).toObject(), u"Text").toString(), "Examples (2)");

    // Without this the search for a QLineEdit at the end could still find the first editor and
    // report an edit that never started.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
    form.cancelEdit = true;
    form.log.clear();
    QTest::keyClick(tree, Qt::Key_F2);
    // The key handler sees F2 first, as code 113; because it leaves the code alone, the tree goes
    // on to ask about the edit.
    EXPECT_EQ(form.log, QStringList({"key 113", "before S"}));
    EXPECT_EQ(tree->findChild<QLineEdit*>(), nullptr) << "the form cancelled the edit";
}

TEST(TreeView, KeysGoToTheFormWhichMayClearThem)
{
    ViewForm form;
    TWTreeViewControl* tree = makeTree(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    tree->setFocus();
    tree->setSelectedItem(Value("R"));
    form.clearKeys = true;
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(ViewForm::key(tree->SelectedItem()), "R") << "the cleared key did nothing";
    form.clearKeys = false;
    form.log.clear();
    QTest::keyClick(tree, Qt::Key_Down);
    // R is collapsed, so the next node down is S and not A.
    EXPECT_EQ(ViewForm::key(tree->SelectedItem()), "S");
    // Selecting by keyboard also reports a node click, after the key itself.
    EXPECT_EQ(form.log, QStringList({"key 40", "click S"}));

    // Without TreeKeyPress the tree handles its keys itself.
    TWForm plain;
    TWTreeViewControl* other = makeTree(&plain);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&plain));
    other->setFocus();
    other->setSelectedItem(Value("R"));
    QTest::keyClick(other, Qt::Key_Down);
    EXPECT_EQ(ViewForm::key(other->SelectedItem()), "S");
}

TEST(TreeView, ADropAtTheTopLeftCornerIsThePointZeroZero)
{
    ViewForm form;
    TWTreeViewControl* tree = makeTree(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QMimeData data;
    data.setText(QStringLiteral("report"));
    // As a drag arrives: it enters, then it is dropped.
    QDragEnterEvent enter(QPoint(0, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the result can be checked without waiting.
    QApplication::sendEvent(tree, &enter);
    QDropEvent drop(QPointF(0, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree, &drop);
    // A drop sent to the tree itself is reported with its coordinates unchanged.
    EXPECT_EQ(form.dropped, QPoint(0, 0));
    QDragEnterEvent enterInside(QPoint(5, 7), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enterInside);
    QDropEvent inside(QPointF(5, 7), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &inside);
    // A drop on the viewport is shifted to the tree's coordinates: with a frame one pixel wide,
    // 5,7 would become 6,8.
    EXPECT_EQ(form.dropped, QPoint(5, 7) + tree->viewport()->pos());
}

TEST(ListView, RightClickSelectsTheItemAndAsksForTheMenuOnlyWhenThereIsOne)
{
    for (bool withMenu : {true, false}) {
        // The form owns the list, so each round ends with both deleted and the next starts with an
        // empty log.
        std::unique_ptr<ListOnlyForm> form(withMenu ? new ListMenuForm : new ListOnlyForm);
        form->resize(300, 200);
        auto* list = new TWListViewControl(form.get());
        list->setGeometry(0, 0, 300, 200);
        QObject* headers = list->ColumnHeaders().toObject();
        xb::callMethod(headers, u"Add", {Value(), Value("name"), Value("Setting"), Value(120)});
        xb::callMethod(headers, u"Add", {Value(), Value("value"), Value("Value"), Value(120)});
        QObject* items = list->ListItems().toObject();
        const Value first = xb::callMethod(items, u"Add", {Value(), Value("db"), Value("Database")});
        xb::callMethod(first.toObject(), u"SetSubItem", {Value(1), Value("GoldMine")});
        xb::callMethod(items, u"Add", {Value(), Value("user"), Value("User")});
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Item 1 counts from zero in Qt, so this is the second one added, "user".
        const QPoint at = list->visualItemRect(list->topLevelItem(1)).center();
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
        // The selection is reported either way, and before the menu; a missing menu method just
        // leaves the second entry out.
        EXPECT_EQ(form->log, withMenu ? QStringList({"item user", "menu"}) : QStringList({"item user"}));
        EXPECT_EQ(ViewForm::key(list->SelectedItem()), "user");
        EXPECT_EQ(xb::callMethod(first.toObject(), u"SubItems", {Value(1)}).toString(), "GoldMine");
    }
}

#include "test_twactivex.moc"
