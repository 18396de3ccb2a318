/*
 * Checks how containers, lists and grids react to initialisation, resizing, enabling and
 * refilling. Tests that need a form parent the members to it, set geometry and properties, and
 * then call TWInitMembers, because inherited settings, header captions and the starting sizes for
 * anchoring are taken there. The form owns those members and deletes them, while the list tests
 * mostly keep their controls on the stack. Anchoring is covered first as a plain calculation and
 * then through real resizes. Control rows, columns and buttons count from 1, but the underlying Qt
 * calls count from 0, and both appear side by side.
 */
#include "twcommon/twanchor.h"
#include "twcommon/twcontainers.h"
#include "twcommon/twform.h"
#include "twcommon/twgrid.h"
#include "twcommon/twlists.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTest>

using xb::Value;

namespace {

// The member a page creates on its first activation.
class PageMember : public TWContainer {
    Q_OBJECT
public:
    // Counting in the constructor shows how often the page really made an object, whichever way it
    // was created. The counter is static, so a test has to reset it first.
    explicit PageMember(QWidget* parent = nullptr) : TWContainer(parent) { ++made; }
    static int made;
};
int PageMember::made = 0;
// The page test names this class and library as strings, so both must stay the same as
// m_cMemberClass and m_cMemberLibrary there.
XB_REGISTER_CLASS(PageMember, "testpages");

// The platform's plain collection: Count and Item(n).
class PlainCollection : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    QList<Value> items;
    int Count() const { return int(items.size()); }
    // Counts from 1. QList::value gives a default Value for a position outside the list, so
    // Item(0) or Item(Count + 1) does not stop the program.
    Q_INVOKABLE Value Item(int n) const { return items.value(n - 1); }
};

// Holds its text behind the property cText, so the combo can read it by the name given in
// m_cCollectionObjectProperty without knowing the class.
class Named : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cText MEMBER m_text)
public:
    explicit Named(const QString& t) : m_text(t) {}
    QString m_text;
};

// A combo box that counts its change events.
class CountingCombo : public TWComboBox {
    Q_OBJECT
public:
    Q_INVOKABLE void InteractiveChange() { ++changes; }
    int changes = 0;
};

// The order is container width and height, then left, top, width and height of the control.
TWAnchorBaseline baseline(int cw, int ch, int left, int top, int w, int h)
{
    TWAnchorBaseline b;
    b.containerWidth = cw;
    b.containerHeight = ch;
    b.left = left;
    b.top = top;
    b.width = w;
    b.height = h;
    return b;
}

} // namespace

TEST(Anchoring, LettersMoveAndSizeFromTheBaseline)
{
    const TWAnchorBaseline b = baseline(400, 300, 50, 20, 100, 30);
    // In the table the control still stands at its baseline, so every difference in a result comes
    // from the letters.
    const QRect now(50, 20, 100, 30);
    struct Case {
        const char* anchor;
        int newWidth, newHeight;
        QRect expected;
    };
    // The container grows from 400 to 440 wide, so by 40. "LR" holds both edges and adds all 40 to
    // the width, "V" alone moves by half, 20, and "RV" does both: left 70, width 120. Going from
    // 300 to 360 high works the same way with T, B and H: "BH" moves down 30 and grows by 30. Case
    // does not matter, L and R together outweigh V, and unknown letters change nothing.
    const Case cases[] = {
        {"LR", 440, 300, QRect(50, 20, 140, 30)},
        {"LR", 250, 300, QRect(50, 20, 0, 30)}, // never below 0
        {"LR", 400, 300, QRect(50, 20, 100, 30)},
        {"LV", 440, 300, QRect(50, 20, 120, 30)},
        {"RV", 440, 300, QRect(70, 20, 120, 30)},
        {"V", 440, 300, QRect(70, 20, 100, 30)},
        {"R", 300, 300, QRect(-50, 20, 100, 30)}, // positions may go negative
        {"lrv", 440, 300, QRect(50, 20, 140, 30)},
        {"TBH", 400, 360, QRect(50, 20, 100, 90)},
        {"BH", 400, 360, QRect(50, 50, 100, 60)},
        {"B", 400, 360, QRect(50, 80, 100, 30)},
        {"BV", 440, 360, QRect(70, 80, 100, 30)},
        {"XYZ", 440, 360, QRect(50, 20, 100, 30)},
        {"", 440, 360, QRect(50, 20, 100, 30)},
    };
    // The function takes the new height before the new width, the reverse of the order in the case
    // fields.
    for (const Case& c : cases)
        EXPECT_EQ(TWAnchorGeometry(QString::fromLatin1(c.anchor), b, now, c.newHeight, c.newWidth), c.expected)
            << c.anchor << " " << c.newWidth << "x" << c.newHeight;
    // What the letters do not touch stays where code put it.
    EXPECT_EQ(TWAnchorGeometry(QStringLiteral("LR"), b, QRect(5, 6, 7, 8), 300, 440), QRect(5, 6, 140, 8));
}

TEST(Anchoring, ControlsFollowTheirContainerAndPagesTheFrame)
{
    std::unique_ptr<TWForm> f(new TWForm);
    f->resize(400, 300);
    auto frame = new TWPageFrame(f.get());
    frame->setGeometry(0, 0, 400, 300);
    // The frame has no anchor of its own; with this flag alone it grows along with the form.
    frame->m_lHandleContainerResize = true;
    auto onPage = new TWTextBox(frame->pages()[0]);
    onPage->setGeometry(10, 10, 100, 20);
    onPage->m_lHandleContainerResize = true;
    onPage->m_cAnchor = QStringLiteral("LR");
    auto button = new TWCommandButton(f.get());
    button->setGeometry(150, 260, 80, 24);
    button->m_lHandleContainerResize = true;
    button->m_cAnchor = QStringLiteral("BV");
    auto shape = new TWShape(f.get());
    shape->setGeometry(0, 0, 50, 50);
    shape->m_lHandleContainerResize = true;
    shape->m_cAnchor = QStringLiteral("R");
    // Geometry and anchors are set before this call, so the first resize is measured from a form
    // of 400 by 300.
    TWInitMembers(f.get());
    f->show();

    f->resize(440, 340);
    EXPECT_EQ(frame->size(), QSize(440, 340));
    // The change arrives in steps: the form resizes the frame, the frame its page, and the page
    // the text box, which gains the same 40.
    EXPECT_EQ(onPage->width(), 140);
    // Half of the 40 in width and all of the 40 in height: 150 + 20 and 260 + 40.
    EXPECT_EQ(button->pos(), QPoint(170, 300));

    // A shape moved by code and re-baselined works from its new place;
    // the trigger reads false.
    shape->move(100, 0);
    // Takes position 100 in a form 440 wide as the new start, so 460 gives 120. From the old
    // start, 0 at a width of 400, the shape would land on 60.
    xb::setProperty(shape, u"lResetAnchoring", Value(true));
    EXPECT_FALSE(xb::getProperty(shape, u"lResetAnchoring").toBool());
    f->resize(460, 340);
    EXPECT_EQ(shape->x(), 120);
    // A button on a toolbar does not follow it.
    TWToolbar bar;
    bar.resize(200, 30);
    auto onBar = new TWCommandButton(&bar);
    onBar->setGeometry(100, 2, 50, 24);
    onBar->m_lHandleContainerResize = true;
    onBar->m_cAnchor = QStringLiteral("R");
    // There is no form to initialise the members here, so the button's Init is called directly.
    // With "R" honoured it would move to 200.
    onBar->Init();
    bar.show();
    bar.resize(300, 30);
    EXPECT_EQ(onBar->x(), 100);

    // On a text box the property is a plain one.
    xb::setProperty(onPage, u"lResetAnchoring", Value(true));
    EXPECT_TRUE(xb::getProperty(onPage, u"lResetAnchoring").toBool());
}

TEST(Containers, EnabledReachesEveryMemberAndIsNotRemembered)
{
    std::unique_ptr<TWForm> f(new TWForm);
    auto frame = new TWPageFrame(f.get());
    TWPage* page = frame->pages()[0];
    auto box = new TWContainer(page);
    auto text = new TWTextBox(box);
    // Disabled by itself before its container is switched off and on. Plain Qt would leave such a
    // child disabled; here enabling the container enables every member and its earlier state is
    // lost.
    text->setEnabled(false);
    box->setEnabled(false);
    box->setEnabled(true);
    EXPECT_TRUE(text->isEnabled());

    // Set by property name two levels above the text box, so the change has to pass through the
    // inner container as well.
    xb::setProperty(page, u"Enabled", Value(false));
    EXPECT_FALSE(text->isEnabled());
    EXPECT_FALSE(text->isEnabledTo(box)); // set on the member itself
    xb::setProperty(page, u"Enabled", Value(true));
    EXPECT_TRUE(text->isEnabled());
}

TEST(Containers, InitHandsTheFormMenuSettingToAllMembers)
{
    std::unique_ptr<TWForm> f(new TWForm);
    auto outer = new TWContainer(f.get());
    auto inner = new TWContainer(outer);
    auto text = new TWTextBox(inner);
    // The member's own true is overwritten, because the flag is off in the containers above it and
    // passes down from outer through inner.
    text->m_lUseFormShortcutMenu = true;
    TWInitMembers(f.get());
    EXPECT_FALSE(text->m_lUseFormShortcutMenu);

    std::unique_ptr<TWForm> g(new TWForm);
    auto on = new TWContainer(g.get());
    on->m_lUseFormShortcutMenu = true;
    auto t2 = new TWTextBox(on);
    // The option group shows that the setting also reaches members that are containers themselves.
    auto group = new TWOptionGroup(on);
    TWInitMembers(g.get());
    EXPECT_TRUE(t2->m_lUseFormShortcutMenu);
    EXPECT_TRUE(group->m_lUseFormShortcutMenu);
}

TEST(Containers, PageNumbersAndMembersMadeOnce)
{
    std::unique_ptr<TWForm> f(new TWForm);
    auto frame = new TWPageFrame(f.get());
    frame->setPageCount(3);
    QList<TWPage*> pages = frame->pages();
    pages[0]->setPageOrder(3);
    pages[1]->setPageOrder(1);
    pages[2]->setPageOrder(2);
    // Position 1 now belongs to the second page made, so the answer is 2. There is no position 4,
    // which gives 0.
    EXPECT_EQ(frame->GetPageNumber(1), 2);
    EXPECT_EQ(frame->GetPageNumber(4), 0);

    // Made before the member, so the member has to be put behind it on purpose; otherwise a later
    // child lies on top.
    auto later = new TWLabel(pages[0]);
    pages[0]->m_cMemberClass = QStringLiteral("PageMember");
    pages[0]->m_cMemberLibrary = QStringLiteral("testpages");
    PageMember::made = 0;
    pages[0]->Activate();
    // The second activation must find the existing member and not make another.
    pages[0]->Activate();
    EXPECT_EQ(PageMember::made, 1);
    auto member = pages[0]->findChild<PageMember*>(QStringLiteral("oMember"));
    ASSERT_TRUE(member);
    EXPECT_EQ(member->pos(), QPoint(10, 10));
    // Behind the page's other controls.
    EXPECT_LT(pages[0]->children().indexOf(member), pages[0]->children().indexOf(later));

    // A locked screen stays locked.
    f->setLockScreen(true);
    // Activate has to put back the lock state it found, not simply unlock the screen when it is
    // done.
    pages[0]->Activate();
    EXPECT_TRUE(f->LockScreen());
}

TEST(Containers, OptionGroupValueAndButtons)
{
    TWOptionGroup group;
    EXPECT_EQ(group.ButtonCount(), 2);
    EXPECT_EQ(xb::objectName(group.Buttons(2).toObject()), QStringLiteral("TWOptionButton2"));
    group.setControlValue(Value(2));
    EXPECT_EQ(group.controlValue().toInt(), 2);
    // 0 means that no button is chosen, and it must replace the 2 set before.
    group.setControlValue(Value(0));
    EXPECT_EQ(group.controlValue().toInt(), 0);
}

TEST(Lists, DropDownRowsFitBelowTheCombo)
{
    // 768 less 100 and 200 leaves 468, or 21.3 rows of 22, and the answer is 22. In the next case
    // only 68 are left, about 3 rows, and the answer is the minimum of 7. 1200 over 20 is exactly
    // 60, and a row height of 0 also gives 7 instead of a division by zero.
    EXPECT_EQ(TWComboDropDownRows(768, 100, 200, 22), 22);
    EXPECT_EQ(TWComboDropDownRows(768, 500, 200, 22), 7);
    EXPECT_EQ(TWComboDropDownRows(1200, 0, 0, 20), 60);
    EXPECT_EQ(TWComboDropDownRows(768, 0, 0, 0), 7);
}

TEST(Lists, RequeryFillsFromTheArrayValueListOrCollection)
{
    // Not filled on Init: one empty text.
    TWComboBox idle;
    idle.m_lRequeryOnInit = false;
    idle.Init();
    EXPECT_TRUE(idle.m_aItems->at(1).isText());
    EXPECT_EQ(idle.m_aItems->at(1).toString(), QString());

    // A value-list combo of a two-column array shows column 1; "\-" is a
    // separator and "\" disables a row.
    TWComboBox list;
    list.m_nRowSourceType = twrow::ValueList;
    list.m_aItems = xb::Array::make(4, 2);
    const char* rows[] = {"One", "\\-", "\\Two", "Three"};
    for (int r = 1; r <= 4; ++r) {
        list.m_aItems->set(r, 1, Value(rows[r - 1]));
        list.m_aItems->set(r, 2, Value(r));
    }
    list.Requery();
    // The numbers in column 2 are left out. The marks stay in the row source and are taken off
    // only when the rows are made, which is why row 3 reads "Two".
    EXPECT_EQ(list.m_cRowSource, QStringLiteral("One,\\-,\\Two,Three"));
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.List(3), QStringLiteral("Two"));
    // Qt's model counts from 0, so index 2 is the disabled third row.
    EXPECT_FALSE(list.model()->flags(list.model()->index(2, 0)) & Qt::ItemIsEnabled);

    // Numbers in aItems keep the value list the subclass set.
    TWComboBox steps;
    steps.m_nRowSourceType = twrow::ValueList;
    steps.m_cRowSource = QStringLiteral("Step A,Step B");
    steps.m_aItems = xb::Array::make(2);
    steps.m_aItems->set(1, Value(1));
    steps.m_aItems->set(2, Value(2));
    steps.Requery();
    EXPECT_EQ(steps.m_cRowSource, QStringLiteral("Step A,Step B"));
    EXPECT_EQ(steps.count(), 2);

    // Without a row source, Requery twice leaves each row once.
    TWComboBox plain;
    plain.m_nRowSourceType = twrow::None;
    plain.m_aItems = xb::Array::make(2);
    plain.m_aItems->set(1, Value("a"));
    plain.m_aItems->set(2, Value("b"));
    plain.Requery();
    plain.Requery();
    EXPECT_EQ(plain.count(), 2);

    // aItems still .F.: rows from the collection, object items through the
    // named property; an empty first text adds nothing to a value list.
    PlainCollection coll;
    // These objects stay on the stack and belong to no one, so they have to outlive the combo that
    // reads them.
    Named a{QString()}, b{QStringLiteral("Second")}, c{QStringLiteral("Third")};
    coll.items = {Value(static_cast<QObject*>(&a)), Value(static_cast<QObject*>(&b)), Value(static_cast<QObject*>(&c))};
    TWComboBox fromColl;
    fromColl.m_nRowSourceType = twrow::ValueList;
    fromColl.m_oRowSourceCollection = Value(static_cast<QObject*>(&coll));
    fromColl.m_cCollectionObjectProperty = QStringLiteral("cText");
    fromColl.Requery();
    EXPECT_EQ(fromColl.m_cRowSource, QStringLiteral("Second,Third"));
    // The first object's empty text made no row, so the second object becomes row 1.
    EXPECT_EQ(fromColl.List(1), QStringLiteral("Second"));

    // A list box with tlNoAction keeps its value list.
    TWListBox box;
    box.m_nRowSourceType = twrow::ValueList;
    box.m_cRowSource = QStringLiteral("x,y");
    box.m_aItems->set(1, Value("z"));
    box.Requery(true);
    EXPECT_EQ(box.m_cRowSource, QStringLiteral("x,y"));
    // The array has held "z" all along; only the argument kept the previous call from using it.
    box.Requery();
    EXPECT_EQ(box.m_cRowSource, QStringLiteral("z"));
}

TEST(Lists, ComboMenuOnlyWhenEditable)
{
    QStringList prompts;
    // Stands in for the popup. The empty answer means that nothing was chosen, so no menu command
    // runs.
    TWSetMenuPresenter([&](const QList<TWMenuBarView>& bars, int, int) {
        for (const auto& b : bars)
            prompts.append(b.prompt);
        return QList<int>();
    });
    TWComboBox dropDown;
    dropDown.RightClick();
    EXPECT_TRUE(prompts.isEmpty());
    TWComboBox editable;
    editable.setStyle(0);
    editable.RightClick();
    EXPECT_EQ(prompts.size(), 6);
    // The presenter refers to the local list of prompts, so it has to be removed before that goes
    // out of scope.
    TWSetMenuPresenter(nullptr);
}

TEST(Lists, TypingIntoAnEditableComboRaisesItsChangeEventOncePerKey)
{
    CountingCombo combo;
    combo.setStyle(0);
    combo.setStyle(0); // set again: still one connection
    combo.show();
    ASSERT_NE(combo.lineEdit(), nullptr);
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("abc"));
    EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("abc"));
    EXPECT_EQ(combo.changes, 3);
    // Made a drop-down list and editable again: the new line edit counts.
    combo.setStyle(2);
    combo.setStyle(0);
    ASSERT_NE(combo.lineEdit(), nullptr);
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("d"));
    EXPECT_EQ(combo.changes, 4);
}

TEST(Lists, AddItemShowsTheRowOrSaysWhyNot)
{
    TWListBox list;
    TWComboBox combo;
    // The default row source is the control's array: an added row could never show.
    const std::function<void()> adds[] = {[&] { list.AddItem(QStringLiteral("lost")); },
                                          [&] { combo.AddItem(QStringLiteral("lost")); }};
    for (const auto& add : adds) {
        try {
            add();
            ADD_FAILURE() << "no error for a row that cannot show";
        } catch (const xb::Error& e) {
            EXPECT_EQ(e.number(), xb::err::InvalidArgument);
        }
    }
    // A refused row must not stay behind in the control.
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(combo.count(), 0);

    // With both of these sources an added row shows at once. A value list must also get it into
    // m_cRowSource, or the next refill would lose it.
    for (const int source : {twrow::None, twrow::ValueList}) {
        TWListBox l;
        TWComboBox c;
        l.m_nRowSourceType = c.m_nRowSourceType = source;
        for (const char* t : {"Alpha", "Beta"}) {
            l.AddItem(QString::fromLatin1(t));
            c.AddItem(QString::fromLatin1(t));
        }
        // Stops the test here when rows are missing, because item(1) would then be null and is
        // used on the next line.
        ASSERT_EQ(l.count(), 2) << source;
        EXPECT_EQ(l.item(1)->text(), QStringLiteral("Beta"));
        ASSERT_EQ(c.count(), 2) << source;
        EXPECT_EQ(c.itemText(1), QStringLiteral("Beta"));
        if (source == twrow::ValueList) {
            EXPECT_EQ(l.m_cRowSource, QStringLiteral("Alpha,Beta"));
        }
    }
}

TEST(Lists, ArrowKeysCarryOneSelectedRowInMultiSelectLists)
{
    TWListBox list;
    list.m_nRowSourceType = twrow::None;
    for (const char* t : {"r1", "r2", "r3", "r4", "r5"})
        list.AddItem(QString::fromLatin1(t));
    list.setMultiSelect(true);
    list.SetSelected(1, true);
    list.SetSelected(3, true);
    // The state after pressing Down on row 3 is set up by hand: the current row is 4 and the last
    // key is Down. InteractiveChange then drops row 3, which was just left, selects row 4 and
    // leaves the separate selection of row 1 alone.
    list.setListIndex(4);
    list.m_lastKey = twkey::Down;
    list.InteractiveChange();
    EXPECT_TRUE(list.Selected(1));
    EXPECT_FALSE(list.Selected(3));
    EXPECT_TRUE(list.Selected(4));
    EXPECT_EQ(list.ListIndex(), 4);
}

TEST(Grid, HeadersAndColoursFollowTheRules)
{
    std::unique_ptr<TWForm> f(new TWForm);
    auto grid = new TWGrid(f.get());
    grid->setColumnCount(3);
    // The three columns cover the caption rule: column 1 has a default caption and a source, so it
    // becomes Company; column 2 has a caption of its own, which stays; column 3 has a default
    // caption but no source to take a name from.
    grid->column(1)->m_cControlSource = QStringLiteral("contact1.company");
    grid->column(2)->m_cControlSource = QStringLiteral("contact1.city");
    grid->column(2)->header()->setCaption(QStringLiteral("Town"));
    grid->column(3)->header()->setCaption(QStringLiteral("Header1"));
    grid->setFontSize(11);
    // Set on the grid, this passes to the columns and on to the check box in column 3, whose When
    // then refuses the focus.
    grid->m_lReadOnly = true;
    auto cell = new TWCheckBox(grid);
    grid->column(3)->AddControl(Value(static_cast<QObject*>(cell)));
    TWInitMembers(f.get());

    EXPECT_EQ(grid->column(1)->header()->Caption(), QStringLiteral("Company"));
    EXPECT_EQ(grid->column(2)->header()->Caption(), QStringLiteral("Town"));
    EXPECT_EQ(grid->column(3)->header()->Caption(), QStringLiteral("Header1")); // no control source
    EXPECT_EQ(grid->column(2)->header()->FontSize(), 11);
    // The Qt header item must match the column's header object, and it counts from 0.
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Company"));
    EXPECT_TRUE(grid->column(3)->m_lReadOnly);
    EXPECT_TRUE(cell->m_lReadOnly);
    EXPECT_FALSE(cell->When());

    // "Header1..." counts as the default caption.
    grid->column(2)->header()->setCaption(QStringLiteral("Header12"));
    grid->SetupColumns();
    EXPECT_EQ(grid->column(2)->header()->Caption(), QStringLiteral("City"));

    // Disabled in the parent's colour, the own colour back when enabled;
    // black counts as none saved.
    const qint64 own = TWColorToRgb(QColor(10, 20, 30));
    grid->setBackColor(own);
    grid->setEnabled(false);
    // Disabling keeps the grid's own colour in m_nBackColor, and enabling takes it from there.
    EXPECT_EQ(grid->m_nBackColor, own);
    EXPECT_EQ(grid->BackColor(), TWColorToRgb(f->palette().color(f->backgroundRole())));
    grid->setEnabled(true);
    EXPECT_EQ(grid->BackColor(), own);

    grid->setBackColor(0);
    grid->setEnabled(false);
    grid->setEnabled(true);
    EXPECT_EQ(grid->BackColor(), TWColorToRgb(f->palette().color(f->backgroundRole())));
}

TEST(Grid, HeadersAreVisibleWhenColumnsComeLater)
{
    std::unique_ptr<TWForm> f(new TWForm);
    f->resize(420, 200);
    // The grid starts with no columns or with two and then gets three, so columns added later must
    // have working headers in both cases.
    for (const int columnsAtFirst : {0, 2}) {
        auto grid = new TWGrid(f.get()); // as a form's member: made before its columns are set
        grid->setGeometry(10, 10, 400, 180);
        grid->setColumnCount(columnsAtFirst);
        grid->setColumnCount(3);
        grid->setRowCount(2);
        grid->column(1)->m_cControlSource = QStringLiteral("contact1.company");
        grid->column(2)->m_cControlSource = QStringLiteral("contact1.city");
        grid->column(3)->header()->setFontSize(14); // a larger header font needs a higher header
        TWInitMembers(f.get());
        f->show();
        // The form is already visible in the second pass, and Qt does not show a child added to a
        // visible parent until it is asked to.
        grid->show();
        QApplication::processEvents();
        const int textHeight = QFontMetrics(grid->column(3)->header()->font()).height();
        EXPECT_GE(grid->horizontalHeader()->height(), textHeight) << columnsAtFirst;
        EXPECT_TRUE(grid->horizontalHeader()->isVisible());
        // Both passes share one form, so the first grid is removed before the next is made in the
        // same place.
        delete grid;
    }
}

#include "test_twcontainers.moc"
