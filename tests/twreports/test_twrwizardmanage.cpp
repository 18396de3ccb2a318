// Report management in the main reports window, driven with real keys and
// clicks offscreen: renaming reports and groups in the tree (a table of
// names), the rights that keep buttons, menu items and label editing out of
// reach, copying through the Copy Report dialog, deleting, exchange files
// out and back in (a bad file among good ones), the shortcut menu's Show
// SQL, and the close box while the report designer is open.

#include "tests/twreports/reportfixture.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"

#include "twreports/twrexchange.h"
#include "twreports/twrreportname.h"
#include "twreports/twrsqldialog.h"
#include "twreports/twrwizard.h"

#include "platform/os/registry.h"
#include "platform/table/savedarray.h"
#include "twcommon/twbutton.h"
#include "twcommon/tweditbox.h"
#include "twcommon/twmenu.h"
#include "twcommon/twmessage.h"
#include "twcommon/twtreeview.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using xb::Value;
using namespace twtest;

namespace {

// Drives the real reports window over the fixture's tables. Message boxes, file dialogs and the
// shortcut menu go through replaceable hooks, so no test waits for a person, and every text shown
// ends up in boxes for the test to check.
class ReportManagement : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        // Points the registry at files in the fixture's own folder, then reloads so that later
        // reads come from them. Without this the tests would share settings with whatever store
        // was active before.
        xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg"));
        xb::reg::reload();
        TWSetMessageBox([this](const QString& text, const QString&, int buttons) {
            boxes << text;
            // Questions are answered as the test says; messages are closed.
            return (buttons & 0x0F) == 4 ? (answerYes ? 6 : 7) : 1;
        });
    }
    void TearDown() override
    {
        // The hooks are global and their lambdas capture this or locals of a test, so they have to
        // be removed before those go away. A hook left behind would be called with dangling
        // references by the next test.
        TWSetMessageBox(nullptr);
        TWSetFileDialog(nullptr);
        TWSetMenuPresenter(nullptr);
        if (window) {
            // The window lets go of the engine before it is released, and the deferred deletes run
            // before the base class tears down, so the window is not destroyed after the things it
            // works on. A test may have closed the window already, hence the null check.
            window->m_oReportEngine = Value::null();
            window->Release();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ReportFixture::TearDown();
    }

    // An empty user makes a report without an owner, and others sets EDIT_DEL, the flag that lets
    // users other than the owner change it. PUBLIC is true for all of them, so reports of other
    // users show in the tree as well.
    void report(const QString& name, const QString& group, const QString& user = QString(), bool others = false)
    {
        addRecord(name, {{"REP_GROUP", Value(group)},
                         {"USER", Value(user)},
                         {"PUBLIC", Value(true)},
                         {"EDIT_DEL", Value(others)},
                         {"COMMENTS", Value(QStringLiteral("About ") + name, xb::Type::Memo)},
                         {"QUICKFLDS", bytes(fieldRows({{QStringLiteral("CONTACT1.COMPANY"), 1, 0}}))},
                         {"SORTARRAY", bytes(sortRows({{QStringLiteral("CONTACT1.COMPANY"), true}}))}});
    }

    TWRWizard* open(const QString& user = QStringLiteral("ANN"))
    {
        // The user name is set on both the engine and the window. Tables, registry key and the
        // expand flag are set before Show, because the tests look up nodes as soon as this
        // returns.
        engine->m_cUserName = user;
        window = TWCreateForm<TWRWizard>();
        EXPECT_TRUE(window);
        window->m_oReportEngine = Value(engine.get());
        window->m_cReportsTable = reportsTable;
        window->m_cWizardsTable = wizardsTable;
        window->m_cUserName = user;
        window->m_cRegistryKey = QStringLiteral("Software\\Tarnwell\\Test");
        window->m_lAutoExpandTree = true;
        window->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.data()));
        return window.data();
    }

    TWTreeViewControl* tree() const { return window->tree(); }
    // Keys are a letter and the name in capitals: R for a report, G for a group with its whole
    // path. "Contact list" is found as RCONTACT LIST and the group Sales\North as GSALES\NORTH.
    QTreeWidgetItem* node(const QString& key) const { return tree()->itemByKey(key); }
    // Selects the node with the mouse (a click on the node already
    // selected would start editing its label).
    void click(QTreeWidgetItem* item)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
        // old selection.
        ASSERT_TRUE(item);
        if (tree()->currentItem() == item)
            return;
        // The node has to be scrolled into view first, since the click goes to the viewport at the
        // centre of the node's rectangle, which may otherwise lie outside it.
        tree()->scrollToItem(item);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(item).center());
    }
    // F2 on the selected node, the new text typed over the old, Enter.
    // False when no label editor opened.
    bool renameInPlace(const QString& text)
    {
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // The focus must have moved to a line edit inside the tree. Anything else means that F2
        // was refused, which is how the rights test learns that a label cannot be edited.
        if (!editor || !tree()->isAncestorOf(editor))
            return false;
        ModalWatchdog watchdog;
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        // Typed as a user would; a name is pasted whole when it holds
        // characters a key press would not give.
        editor->insert(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The rename may finish through posted events or a short timer, so both get a chance to
        // run before the caller looks at nodes, keys and messages.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QTest::qWait(10);
        return true;
    }
    // The shortcut menu as the presenter gets it: each bar's prompt and
    // whether it is offered; choose (a prompt) picks that bar.
    QMap<QString, bool> menuBars(const QString& choose = QString())
    {
        QMap<QString, bool> offered;
        // The presenter stands in for the popup: it notes every bar that is not a separator and
        // returns the zero-based index of the chosen one. With no match the list is empty, as if
        // the menu had been dismissed. It captures locals by reference, so it is removed before
        // this method returns.
        TWSetMenuPresenter([&](const QList<TWMenuBarView>& bars, int, int) -> QList<int> {
            QList<int> chosen;
            for (int i = 0; i < bars.size(); ++i) {
                if (bars[i].separator)
                    continue;
                // Strips the access key mark and the dots, so a prompt written "&Show SQL..." is
                // looked up simply as "Show SQL".
                const QString prompt = QString(bars[i].prompt).remove(u'&').remove(QStringLiteral("..."));
                offered[prompt] = !bars[i].disabled;
                if (prompt == choose)
                    chosen = {i};
            }
            return chosen;
        });
        // The right button on the selected node opens the window's menu.
        QTreeWidgetItem* at = tree()->currentItem();
        // With an empty tree there is no current node, so the click falls on a point near the
        // corner of the viewport.
        const QPoint where = at ? tree()->visualItemRect(at).center() : QPoint(5, 5);
        QTest::mouseClick(tree()->viewport(), Qt::RightButton, {}, where);
        TWSetMenuPresenter(nullptr);
        return offered;
    }
    // Opens the table afresh on every call, so it reports what was really saved and not what the
    // window holds. Records count from 1, deleted ones are skipped, and the padding of the name
    // field is trimmed.
    QStringList storedNames()
    {
        QStringList names;
        const xb::TablePtr t = xb::Table::open(reportsTable, xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r))
                names << t->value(r, u"REPORTNAME").toString().trimmed();
        return names;
    }

    QPointer<TWRWizard> window;
    QStringList boxes;
    bool answerYes = true;
    TestAnswersTheWindows answering;
};

} // namespace

TEST_F(ReportManagement, RenamingInPlaceChecksTheWholeName)
{
    report("Contact list", "Sales", "ANN");
    report("Sales", "Sales");
    open();
    const int size = engine->m_nReportNameSize;
    ASSERT_GT(size, 5);
    // The cases run in order on one node, each starting from the name the previous one left. A
    // refused name must therefore show the last accepted one: after the exact-length case, that is
    // the row of x until "Sales 2.0" is taken.
    struct Case {
        const char* what;
        QString typed;
        QString shown;   // the node's text afterwards
        QString message; // part of the message shown, empty for none
    };
    // The limit comes from the engine, so the test follows a change of the field size. Blanks
    // around a name of exactly this length are accepted, which means trimming comes before the
    // length check.
    const QString exact = QString(size, u'x');
    const Case cases[] = {
        {"one character too long", QString(size + 1, u'y'), "Contact list", "too long"},
        {"exact length, blanks around it", QStringLiteral("  ") + exact + QStringLiteral(" "), exact, ""},
        {"blank", QStringLiteral("   "), exact, "blank"},
        {"exclamation mark", QStringLiteral("Hello!"), exact, "cannot contain"},
        {"vertical bar", QStringLiteral("A|B"), exact, "cannot contain"},
        {"control character", QStringLiteral("A\tB"), exact, "cannot contain"},
        {"two dots", QStringLiteral("up..down"), exact, "cannot contain"},
        {"a dot", QStringLiteral("Sales 2.0"), QStringLiteral("Sales 2.0"), ""},
        {"another report's name in other case", QStringLiteral("SALES"), QStringLiteral("Sales 2.0"), "already exists"},
        {"its own name in other case", QStringLiteral("SALES 2.0"), QStringLiteral("SALES 2.0"), ""},
    };
    // One click is enough for all cases, because the renamed node stays current. Its key changes
    // with every accepted name, so later checks go through currentItem and not through this key.
    click(node("RCONTACT LIST"));
    for (const Case& c : cases) {
        boxes.clear();
        ASSERT_TRUE(renameInPlace(c.typed)) << c.what;
        QTreeWidgetItem* current = tree()->currentItem();
        ASSERT_TRUE(current) << c.what;
        EXPECT_EQ(current->text(0), c.shown) << c.what;
        EXPECT_EQ(tree()->wrapper(current)->Key(), u'R' + c.shown.toUpper()) << c.what;
        EXPECT_EQ(window->m_cReportName, c.shown) << c.what;
        if (c.message.isEmpty())
            EXPECT_TRUE(boxes.isEmpty()) << c.what << ": " << boxes.join(u'|').toStdString();
        else
            EXPECT_TRUE(boxes.size() == 1 && boxes.first().contains(c.message, Qt::CaseInsensitive))
                << c.what << ": " << boxes.join(u'|').toStdString();
    }
    EXPECT_TRUE(storedNames().contains(QStringLiteral("SALES 2.0")));
    EXPECT_FALSE(storedNames().contains(QStringLiteral("Contact list")));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - SALES 2.0")));
}

TEST_F(ReportManagement, RenamingAGroupCarriesTheGroupsBelowIt)
{
    report("North one", "Sales\\North");
    report("Top", "Sales");
    report("Other", "Service");
    open();
    click(node("GSALES"));
    ASSERT_TRUE(renameInPlace(QStringLiteral("Revenue")));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_EQ(stored("Top", "REP_GROUP").toString().trimmed(), QStringLiteral("Revenue"));
    // Only the leading part of the path is replaced: Sales\North becomes Revenue\North, in the
    // table as well as in the keys of the tree.
    EXPECT_EQ(stored("North one", "REP_GROUP").toString().trimmed(), QStringLiteral("Revenue\\North"));
    ASSERT_TRUE(node("GREVENUE"));
    ASSERT_TRUE(node("GREVENUE\\NORTH"));
    // The key is in capitals, so the path has to be recovered in its original spelling, which is
    // what gets stored in REP_GROUP.
    EXPECT_EQ(TWRWizard::groupPathOf(node("GREVENUE\\NORTH")), QStringLiteral("Revenue\\North"));
    EXPECT_EQ(window->m_cGroupName, QStringLiteral("Revenue"));
    // After a reload the tree is the same.
    window->LoadTree();
    EXPECT_TRUE(node("RNORTH ONE") && node("RNORTH ONE")->parent() == node("GREVENUE\\NORTH"));
}

TEST_F(ReportManagement, TheRightsKeepButtonsMenuItemsAndLabelEditingOutOfReach)
{
    report("Mine", "Sales", "ANN");
    report("Bobs", "Sales", "BOB");
    report("Bobs shared", "Sales", "BOB", true);
    report("Nobodys", "Sales");
    open();
    struct Case {
        const char* report;
        bool edit, remove, rename;
    };
    // Another user's report may be changed only when he allows it; one
    // without owner by anybody, renamed only by its owner.
    for (const Case& c : {Case{"RMINE", true, true, true}, Case{"RBOBS", false, false, false},
                          Case{"RBOBS SHARED", true, true, true}, Case{"RNOBODYS", true, true, false}}) {
        // Every right is checked in three places, the button, the menu item and the label editor,
        // since each is a separate way to the same action.
        click(node(QString::fromLatin1(c.report)));
        EXPECT_EQ(window->cmdEdit->isEnabled(), c.edit) << c.report;
        EXPECT_EQ(window->cmdDelete->isEnabled(), c.remove) << c.report;
        EXPECT_TRUE(window->cmdCopy->isEnabled()) << c.report;
        const QMap<QString, bool> bars = menuBars();
        EXPECT_EQ(bars.value(QStringLiteral("Rename")), c.rename) << c.report;
        EXPECT_EQ(bars.value(QStringLiteral("Delete")), c.remove) << c.report;
        const QString before = tree()->currentItem()->text(0);
        boxes.clear();
        const bool editing = renameInPlace(QStringLiteral("Changed"));
        EXPECT_EQ(editing, c.rename) << c.report;
        if (!c.rename)
            EXPECT_EQ(tree()->currentItem()->text(0), before) << c.report;
        else
            ASSERT_TRUE(renameInPlace(before)) << c.report;
    }
    // A window without the rights.
    window->m_lCanEditReports = window->m_lCanDeleteReports = window->m_lCanRenameReports = false;
    window->m_lCanImport = window->m_lCanExport = false;
    // The loop ended on RNOBODYS, so this click really changes the selection and lets the buttons
    // take up the new rights. On the node already selected, click would return without doing
    // anything.
    click(node("RMINE"));
    for (QPushButton* b : {window->cmdNew, window->cmdCopy, window->cmdEdit, window->cmdDelete})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    const QMap<QString, bool> bars = menuBars();
    // The default of true makes an item that is absent from the menu fail the check, so the items
    // must be present and disabled. The two checks after the loop use the default of false for the
    // same reason.
    for (const char* item : {"New", "Copy", "Edit", "Rename", "Delete", "Import", "Export"})
        EXPECT_FALSE(bars.value(QString::fromLatin1(item), true)) << item;
    EXPECT_TRUE(bars.value(QStringLiteral("Refresh")));
    EXPECT_TRUE(bars.value(QStringLiteral("Show SQL")));
    EXPECT_FALSE(renameInPlace(QStringLiteral("Changed")));
}

TEST_F(ReportManagement, CopyGivesTheReportANameOfItsOwnInTheGroupTyped)
{
    report("Contact list", "Sales", "ANN");
    report("Other", "Service");
    open();
    click(node("RCONTACT LIST"));
    // Both start as true so that the checks at the end also fail when the dialog never appeared
    // and the code inside did not run.
    bool okWithoutName = true, okWithoutGroup = true;
    // Has to be set up before Copy is clicked, because that click does not return until the dialog
    // has been closed by the code in here.
    answerWhenShown<TWRCopyReport>([&](TWRCopyReport* d) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        EXPECT_EQ(d->oReportName->cboGroups->currentText(), QStringLiteral("Sales"));
        QLineEdit* name = d->oReportName->txtDescName;
        okWithoutName = d->cmdOK->isEnabled();
        // The copied report's own name and a taken name in other case,
        // each typed and confirmed with Enter, are refused.
        name->setFocus();
        for (const QString& taken : {QStringLiteral("Contact list"), QStringLiteral("OTHER")}) {
            name->clear();
            QTest::keyClicks(name, taken);
            QTest::keyClick(name, Qt::Key_Return);
            EXPECT_TRUE(d->isVisible()) << taken.toStdString();
        }
        // One message for each refused name. The dialog stayed open both times, so the user can
        // correct the name without starting again.
        EXPECT_EQ(boxes.size(), 2);
        // Characters a name cannot hold: typed, they are dropped; pasted,
        // they are taken out.
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Leeds/ list."));
        // The slash and the dot are both dropped. This box is stricter than renaming in the tree,
        // where "Sales 2.0" is accepted.
        EXPECT_EQ(name->text(), QStringLiteral("Leeds list"));
        name->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("Leeds: \"list\"?"));
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(name->text(), QStringLiteral("Leeds list"));
        // Quotes, brackets and operators the name may hold are kept as
        // typed: the rule is a set of characters, nothing is evaluated.
        name->clear();
        QTest::keyClicks(name, QStringLiteral("O'Brien [x]') or .t. or ('"));
        // Only the two dots around the t are missing; the quotes, brackets and parentheses stay.
        EXPECT_EQ(name->text(), QStringLiteral("O'Brien [x]') or t or ('"));
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Leeds list"));
        // No group: OK waits for one; a new nested path is typed.
        QLineEdit* group = d->oReportName->cboGroups->lineEdit();
        group->setFocus();
        group->selectAll();
        QTest::keyClick(group, Qt::Key_Delete);
        okWithoutGroup = d->cmdOK->isEnabled();
        QTest::keyClicks(group, QStringLiteral("Sales/\\Leeds"));
        // In the group box the slash is dropped but the backslash stays, since it separates the
        // levels. The result names a group Leeds below Sales, which does not exist yet and has to
        // appear in the tree.
        EXPECT_EQ(group->text(), QStringLiteral("Sales\\Leeds"));
        d->edtComments->setFocus();
        QTest::keyClicks(d->edtComments, QStringLiteral("Copied"));
        EXPECT_TRUE(d->cmdOK->isEnabled());
        EXPECT_TRUE(saveWindowPng(d, "management-png", "copy-report", "normal"));
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    ModalWatchdog watchdog;
    QTest::mouseClick(window->cmdCopy, Qt::LeftButton);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_FALSE(okWithoutName);
    EXPECT_FALSE(okWithoutGroup);
    ASSERT_EQ(boxes.size(), 2) << boxes.join(u'|').toStdString();
    for (const QString& box : boxes)
        EXPECT_TRUE(box.contains(QStringLiteral("exists"), Qt::CaseInsensitive)) << box.toStdString();
    EXPECT_EQ(stored("Leeds list", "REP_GROUP").toString().trimmed(), QStringLiteral("Sales\\Leeds"));
    EXPECT_EQ(stored("Leeds list", "COMMENTS").toString(), QStringLiteral("Copied"));
    // Apart from name, group and comments the copy takes over the report's contents, here checked
    // byte for byte on the field list.
    EXPECT_EQ(stored("Leeds list", "QUICKFLDS").toBytes(), stored("Contact list", "QUICKFLDS").toBytes());
    ASSERT_TRUE(node("RLEEDS LIST"));
    EXPECT_EQ(node("RLEEDS LIST")->parent(), node("GSALES\\LEEDS"));
    EXPECT_EQ(tree()->currentItem(), node("RLEEDS LIST"));
    EXPECT_EQ(window->m_cReportName, QStringLiteral("Leeds list"));
}

TEST_F(ReportManagement, ExportedReportsComeBackWithTheirSettingsAndUntrusted)
{
    report("Contact list", "Sales", "ANN");
    report("Other", "Service");
    open();
    click(node("RCONTACT LIST"));
    const QString folder = dir.filePath("exchange");
    QDir().mkpath(folder);
    // Sets the folder of the last exchange beforehand, so that the path Export proposes can be
    // predicted.
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, QStringLiteral("Software\\Tarnwell\\Test\\Options"),
                         QStringLiteral("Import Directory"), folder + u'/');
    TWFileRequest asked;
    // Keeps the request for the checks below and accepts the proposed file name, as a user would
    // by pressing Enter.
    TWSetFileDialog([&](const TWFileRequest& r) {
        asked = r;
        return r.preset;
    });
    // Export proposes the report's name in the folder of the last exchange.
    ASSERT_TRUE(window->ExportReport());
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(QFileInfo(asked.preset).absoluteFilePath(), QDir(folder).filePath("Contact list.twq"));
    const QString file = QDir(folder).filePath("Contact list.twq");
    ASSERT_TRUE(QFileInfo::exists(file));
    // A column as the user knows it: text, or the rows of a saved array.
    const auto setting = [this](const char* column) {
        const Value v = stored("Contact list", column);
        if (!v.isBinary())
            return v.toString().trimmed();
        QStringList cells;
        if (const xb::ArrayPtr a = xb::restoreArrayBytes(v.toBytes()))
            for (const Value& e : a->elements())
                cells << (e.isNumeric() ? QString::number(e.toDouble()) : e.toString().trimmed());
        return cells.join(u'|');
    };
    // REPORTPROP is left out on purpose: the import adds the untrusted mark there, so that column
    // cannot come back unchanged.
    const QStringList columns{"REP_GROUP", "COMMENTS", "QUICKFLDS", "SORTARRAY", "REPORTCLS", "DATACLS", "REP_TYPE"};
    std::map<QString, QString> before;
    for (const QString& c : columns)
        before[c] = setting(c.toLatin1().constData());

    // Deleted through the button, after the question.
    answerYes = true;
    QTest::mouseClick(window->cmdDelete, Qt::LeftButton);
    EXPECT_FALSE(storedNames().contains(QStringLiteral("Contact list")));
    EXPECT_FALSE(node("RCONTACT LIST"));
    EXPECT_FALSE(node("GSALES")) << "the emptied group goes too";
    ASSERT_TRUE(tree()->currentItem()) << "the next node is clicked";
    EXPECT_NE(window->m_cReportName, QStringLiteral("Contact list"));

    // Three files, the second no exchange file: the good ones come in, the
    // bad one is named, the tree is reloaded with the last one selected.
    const QString bad = QDir(folder).filePath("notes.twq");
    QFile notes(bad);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("just some notes\n");
    notes.close();
    ASSERT_TRUE(window->m_oImport.isObject());
    // The second good file is written by the window's own exchange object directly, without the
    // file dialog. Other is not deleted afterwards, so importing it meets a report of the same
    // name.
    auto* exchange = qobject_cast<TWRImport*>(window->m_oImport.toObject());
    exchange->m_cReportName = QStringLiteral("Other");
    const QString other = QDir(folder).filePath("Other.twq");
    ASSERT_TRUE(exchange->Export(other, QStringLiteral("Other")));
    TWSetFileDialog([&](const TWFileRequest& r) {
        asked = r;
        // Several chosen files travel as one string separated by line feeds. The bad file stands
        // in the middle to show that the import goes on after it.
        return QStringList{file, bad, other}.join(u'\n');
    });
    boxes.clear();
    // False means that at least one file failed, not that nothing came in: the checks below find
    // both good reports in the table.
    EXPECT_FALSE(window->ImportReports());
    EXPECT_TRUE(asked.multiple);
    EXPECT_FALSE(asked.save);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("notes.twq")));
    EXPECT_TRUE(storedNames().contains(QStringLiteral("Contact list")));
    // The three are the Other that was never deleted, Contact list brought back, and the copy of
    // Other under a name of its own.
    EXPECT_EQ(storedNames().count(), 3) << storedNames().join(u',').toStdString(); // Other came in as a copy
    ASSERT_TRUE(node("RCONTACT LIST")) << "the tree was reloaded";
    for (const QString& c : columns)
        EXPECT_EQ(setting(c.toLatin1().constData()), before[c]) << c.toStdString();
    // Imported reports stay untrusted until approved.
    for (const QString& name : storedNames())
        if (name != u"Other")
            EXPECT_TRUE(stored(name, "REPORTPROP").toString().contains(QStringLiteral("UNTRUSTED"))) << name.toStdString();
    // The import stores the folder again in native form with a closing backslash, although the
    // test had written it with a slash.
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, QStringLiteral("Software\\Tarnwell\\Test\\Options"),
                                  QStringLiteral("Import Directory")),
              QDir::toNativeSeparators(folder) + u'\\');
}

TEST_F(ReportManagement, DeletingTheLastReportLeavesAnEmptyTreeAndTheCaption)
{
    report("Only", "Sales", "ANN");
    open();
    click(node("RONLY"));
    answerYes = false;
    QTest::mouseClick(window->cmdDelete, Qt::LeftButton);
    EXPECT_TRUE(node("RONLY")) << "answered no";
    answerYes = true;
    QTest::mouseClick(window->cmdDelete, Qt::LeftButton);
    // The group goes along with its last report, so no top-level node is left and the caption
    // returns to the plain text without a report name.
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_EQ(window->windowTitle(), window->m_cCaption);
    EXPECT_TRUE(window->m_cReportName.isEmpty());
    for (QPushButton* b : {window->cmdCopy, window->cmdEdit, window->cmdDelete, window->cmdPreview})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(ReportManagement, TheShortcutMenuShowsTheReportsSQL)
{
    report("Contact list", "Sales", "ANN");
    // The stored script wraps the SELECT in TEXT and ENDTEXT and breaks it over two lines. The
    // dialog is expected to show the bare statement on a single line.
    addRecord("Scripted", {{"REP_GROUP", Value("Sales")},
                           {"DOQUERY", Value(QStringLiteral("TEXT TO lcSQLSelect NOSHOW\r\nSELECT company FROM contact1 "
                                                            "WHERE city = 'Leeds'\r\nENDTEXT"),
                                             xb::Type::Memo)}});
    open();
    click(node("RSCRIPTED"));
    QString shown;
    bool readOnly = false;
    // Set up before the menu is opened, since choosing the bar shows the dialog while menuBars is
    // still running. Escape closes it and lets that call return.
    answerWhenShown<TWRShowSQL>([&](TWRShowSQL* d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        shown = d->edtSQLSelect->toPlainText();
        readOnly = !d->m_lEditMode && !d->cmdCancel->isVisible();
        QTest::keyClick(d->edtSQLSelect, Qt::Key_Escape);
    });
    ModalWatchdog watchdog;
    const QMap<QString, bool> bars = menuBars(QStringLiteral("Show SQL"));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(bars.value(QStringLiteral("Show SQL")));
    EXPECT_EQ(shown, QStringLiteral("SELECT company FROM contact1 WHERE city = 'Leeds'"));
    EXPECT_TRUE(readOnly);
}

TEST_F(ReportManagement, TheCloseBoxIsRefusedWhileTheReportDesignerIsOpen)
{
    report("Contact list", "Sales");
    open();
    // A bare widget with this title is enough to make the window refuse to close, so the title and
    // its being visible are all that the check can go by.
    QWidget designer;
    designer.setWindowTitle(QStringLiteral("Report Designer"));
    designer.show();
    window->close();
    EXPECT_TRUE(window && window->isVisible());
    designer.hide();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing may delete the window or merely hide it; the QPointer lets both pass.
    EXPECT_TRUE(!window || !window->isVisible());
}

#include "moc_reportfixture.cpp"

TEST_F(ReportManagement, TheCopyDialogRendersWholeAtBothFonts)
{
    report("Contact list", "Sales", "ANN");
    open();
    atNormalAndLargerFont([&](const char* scale) {
        QPointer<TWRCopyReport> d = TWCreateForm<TWRCopyReport>();
        // The dialog is opened without the Copy button here, so the owner window, the group and
        // the list of groups are filled in by hand. The array counts from 1.
        ASSERT_TRUE(d);
        d->m_oWizardObject = Value(static_cast<QObject*>(window.data()));
        d->m_cGroupName = QStringLiteral("Sales");
        d->m_aGroups = xb::Array::make(2);
        d->m_aGroups->set(1, Value(QStringLiteral("Sales")));
        d->m_aGroups->set(2, Value(QStringLiteral("Sales\\North")));
        answerWhenShown<TWRCopyReport>([&](TWRCopyReport* shown) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            expectButtonsWhole(shown, {shown->cmdOK, shown->cmdCancel, shown->cmdHelp});
            EXPECT_FALSE(shown->cmdOK->isEnabled()) << "no name yet";
            EXPECT_TRUE(saveWindowPng(shown, "management-png", "copy-report-empty", scale));
            QTest::mouseClick(shown->cmdCancel, Qt::LeftButton);
        });
        d->Show(1);
        // The dialog may be gone once Show returns, hence the test of the pointer before m_lOK is
        // read. The deferred deletes are flushed so that the next font starts with a new dialog.
        EXPECT_TRUE(!d || !d->m_lOK);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

TEST_F(ReportManagement, TheExternalTypeIsOfferedOnlyWithItsRight)
{
    report("Contact list", "Sales", "ANN");
    open();
    window->CreateWizardsArray();
    EXPECT_GT(window->FindWizard(QStringLiteral("E")), 0);
    // Counted with the right in place, so that taking it away must remove exactly one row whatever
    // the number of wizards.
    const int all = window->m_aWizards->rows();
    window->m_lAllowExternalWizard = false;
    window->CreateWizardsArray();
    // FindWizard gives 0 for a type that is not in the array. The lower-case q found below shows
    // that a small letter is not the reason for the 0 here.
    EXPECT_EQ(window->FindWizard(QStringLiteral("e")), 0);
    EXPECT_EQ(window->m_aWizards->rows(), all - 1);
    EXPECT_GT(window->FindWizard(QStringLiteral("q")), 0);
}
