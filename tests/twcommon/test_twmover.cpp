/*
 * Exercises a mover, a pair of lists between which rows travel, first through its methods and then
 * with simulated mouse input. Each test gets a new mover from the fixture, fills it with load()
 * and compares the rows of both lists, the current row and the recorded hook calls. Two modes are
 * covered: chosen rows either leave the available list or stay there, disabled and flagged in
 * m_aItems. Tests that use the mouse call show() first, because row positions are taken from the
 * laid-out lists. List methods count rows from 1.
 */
#include "twcommon/twmover.h"

#include "tests/support/testsupport.h"

#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// An owner that records the hooks.
class RecordingMover : public TWMoverList {
    Q_OBJECT
public:
    QStringList log;
    // The base version runs before the entry is logged, so its own work on a change still happens.
    // The booleans are written as 1 or 0, so "change 1 0" means rows were added, but not by an
    // add-all.
    void HandleChange(bool tlAdd, bool tlAll) override
    {
        TWMoverList::HandleChange(tlAdd, tlAll);
        log << QStringLiteral("change %1 %2").arg(tlAdd).arg(tlAll);
    }
    void AfterAddItem(int tnAvailableItem, int tnNewSelectedIndex) override
    {
        log << QStringLiteral("added %1 -> %2").arg(tnAvailableItem).arg(tnNewSelectedIndex);
    }
    void BeforeRemoveItem(int tnSelectedItem, int tnNewAvailableIndex) override
    {
        log << QStringLiteral("removing %1 -> %2").arg(tnSelectedItem).arg(tnNewAvailableIndex);
    }
};

QStringList rows(TWListBox* l)
{
    QStringList out;
    for (int i = 1; i <= l->ListCount(); ++i)
        out << l->List(i);
    return out;
}

// QListWidget counts items from 0, hence n - 1; the row must exist, since the item is used
// unchecked.
bool rowEnabled(TWListBox* l, int n)
{
    return l->item(n - 1)->flags() & Qt::ItemIsEnabled;
}

class Mover : public ::testing::Test {
protected:
    // The mode is set before the rows go in, and Refresh() comes last because rows added directly
    // to a list do not go through the mover's own add methods.
    void load(bool removeFromAvailable)
    {
        m.m_lRemoveFromAvailable = removeFromAvailable;
        for (const char* t : {"Company", "Contact", "City", "State", "Phone"})
            m.available()->AddItem(QString::fromLatin1(t));
        m.Refresh();
    }
    void show()
    {
        m.resize(420, 220);
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    }
    // The point is in viewport coordinates, so the mouse events built from it must be sent to the
    // list's viewport, not to the list itself.
    QPoint rowCentre(TWListBox* l, int n) { return l->visualItemRect(l->item(n - 1)).center(); }
    // Clicks a row of a list as the user does.
    void click(TWListBox* l, int n) { QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rowCentre(l, n)); }
    RecordingMover m;
};

} // namespace

TEST_F(Mover, AddingThreeOfFiveKeepsListOrderAndTheCurrentRowInRange)
{
    load(true);
    for (int n : {1, 3, 5})
        m.available()->SetSelected(n, true);
    // Puts the current row on 5, which no longer exists once three rows have left; the index must
    // then land on one of the two remaining rows.
    m.available()->setListIndex(5);
    m.AddSelected();
    EXPECT_EQ(rows(m.chosen()), QStringList({"Company", "City", "Phone"}));
    EXPECT_EQ(rows(m.available()), QStringList({"Contact", "State"}));
    EXPECT_GE(m.available()->ListIndex(), 1);
    EXPECT_LE(m.available()->ListIndex(), 2);
    EXPECT_EQ(m.chosen()->ListIndex(), 3);
    // The first number is the row's position at the moment it moves. City was row 3 but is row 2
    // after Company has gone, and Phone drops from 5 to 3 after two removals. The change hook runs
    // once, after all the rows.
    EXPECT_EQ(m.log, QStringList({"added 1 -> 1", "added 2 -> 2", "added 3 -> 3", "change 1 0"}));
    EXPECT_TRUE(m.m_lChanged);
    EXPECT_TRUE(m.m_lSelected);
}

TEST_F(Mover, ItemsStayModeMarksTakenRowsAndGivesThemBack)
{
    load(false);
    m.available()->SetSelected(2, true);
    m.AddSelected();
    EXPECT_EQ(rows(m.available()).size(), 5);
    EXPECT_FALSE(rowEnabled(m.available(), 2)) << "a chosen row is shown unavailable";
    EXPECT_EQ(m.available()->m_aItems->at(2).toBool(), true);
    // It cannot be chosen twice.
    m.available()->SetSelected(2, true);
    m.AddSelected();
    EXPECT_EQ(rows(m.chosen()), QStringList({"Contact"}));

    m.chosen()->SetSelected(1, true);
    m.RemoveSelected();
    EXPECT_TRUE(rows(m.chosen()).isEmpty());
    EXPECT_TRUE(rowEnabled(m.available(), 2));
    // A row given back becomes selectable again and is also left selected, so it can be added
    // again at once.
    EXPECT_TRUE(m.available()->Selected(2));
    EXPECT_FALSE(m.available()->m_aItems->at(2).toBool());
}

TEST_F(Mover, AddAllTakesOnlyFreeRowsThenDisablesItself)
{
    load(false);
    m.available()->SetSelected(4, true);
    m.AddSelected();
    m.log.clear();
    m.AddAll();
    // State was taken earlier and keeps first place; the four free rows follow in list order, and
    // State is not added twice.
    EXPECT_EQ(rows(m.chosen()), QStringList({"State", "Company", "Contact", "City", "Phone"}));
    EXPECT_EQ(m.log.last(), "change 1 1");
    EXPECT_FALSE(m.m_lAnyAvailable);
    EXPECT_FALSE(m.addAllButton()->isEnabled());
}

TEST_F(Mover, RowsChosenWhenTheOwnerLoadsBothListsAreTaken)
{
    m.m_lRemoveFromAvailable = false;
    m.chosen()->AddItem(QStringLiteral("City"));
    for (const char* t : {"Company", "City", "Phone"})
        m.available()->AddItem(QString::fromLatin1(t));
    // Refresh() finds the taken rows by comparing the two lists. City is row 2 of the available
    // list and also in the chosen list, so only its flag is checked as set, while Company stays
    // free.
    m.Refresh();
    EXPECT_TRUE(m.available()->m_aItems->at(2).toBool());
    EXPECT_FALSE(m.available()->m_aItems->at(1).toBool());
    EXPECT_TRUE(m.m_lAnyAvailable);
    EXPECT_TRUE(m.addAllButton()->isEnabled());
}

TEST_F(Mover, RemovingTheLastChosenRowKeepsTheCurrentRowOnTheNewLast)
{
    load(true);
    m.AddAll();
    m.chosen()->setListIndex(5);
    // Sets every row explicitly, so that only row 5 is selected whatever AddAll() left
    // highlighted.
    for (int n = 1; n <= 5; ++n)
        m.chosen()->SetSelected(n, n == 5);
    m.log.clear();
    m.RemoveSelected();
    EXPECT_EQ(m.chosen()->ListCount(), 4);
    EXPECT_EQ(m.chosen()->ListIndex(), 4);
    EXPECT_EQ(rows(m.available()), QStringList({"Phone"}));
    // Row 5 goes to position 1 because the available list is empty at that point. The removal hook
    // comes before the change hook.
    EXPECT_EQ(m.log, QStringList({"removing 5 -> 1", "change 0 0"}));
    m.log.clear();
    m.RemoveAll();
    EXPECT_EQ(m.log.last(), "change 0 1");
    EXPECT_EQ(rows(m.available()).size(), 5);
}

TEST_F(Mover, ButtonsFollowTheListsAndTheContainer)
{
    load(true);
    show();
    EXPECT_TRUE(m.addAllButton()->isEnabled());
    EXPECT_FALSE(m.removeButton()->isEnabled());
    click(m.available(), 2);
    EXPECT_TRUE(m.addButton()->isEnabled());
    QTest::mouseClick(m.addButton(), Qt::LeftButton);
    EXPECT_EQ(rows(m.chosen()), QStringList({"Contact"}));
    // The row just added can be removed without a click in the chosen list first.
    EXPECT_TRUE(m.removeButton()->isEnabled());
    EXPECT_TRUE(m.removeAllButton()->isEnabled());

    m.setEnabled(false);
    m.Refresh();
    // The casts bring the four buttons to one pointer type, which the braced list in the loop
    // requires.
    for (QPushButton* b : {static_cast<QPushButton*>(m.addButton()), static_cast<QPushButton*>(m.addAllButton()),
                           static_cast<QPushButton*>(m.removeButton()), static_cast<QPushButton*>(m.removeAllButton())})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(Mover, DoubleClickMovesARowEachWay)
{
    load(true);
    show();
    click(m.available(), 3);
    QTest::mouseDClick(m.available()->viewport(), Qt::LeftButton, {}, rowCentre(m.available(), 3));
    EXPECT_EQ(rows(m.chosen()), QStringList({"City"}));
    QTest::mouseDClick(m.chosen()->viewport(), Qt::LeftButton, {}, rowCentre(m.chosen(), 1));
    EXPECT_TRUE(rows(m.chosen()).isEmpty());
    // A returned row is appended: City was third at the start and now comes after Phone.
    EXPECT_EQ(rows(m.available()).last(), "City");
}

TEST_F(Mover, DragStartsPastTheThresholdAndDropsOnTheOtherList)
{
    load(true);
    show();
    TWListBox* from = m.available();
    const QPoint start = rowCentre(from, 1);
    QTest::mousePress(from->viewport(), Qt::LeftButton, {}, start);
    // The press stores its position in the mover, and the distance for starting a drag is measured
    // from there.
    EXPECT_EQ(m.m_nMouseX, start.x());
    EXPECT_EQ(m.m_nMouseY, start.y());
    // Exactly the threshold starts nothing; one pixel more does.
    QTest::mouseMove(from->viewport(), start + QPoint(4, 0));
    EXPECT_FALSE(static_cast<TWMoverListBox*>(from)->dragging());
    QTest::mouseMove(from->viewport(), start + QPoint(5, 0));
    EXPECT_TRUE(static_cast<TWMoverListBox*>(from)->dragging());
    // Released over the chosen list: the row is added.
    const QPoint over = from->viewport()->mapFrom(&m, m.chosen()->geometry().center());
    QTest::mouseMove(from->viewport(), over);
    QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, over);
    EXPECT_EQ(rows(m.chosen()), QStringList({"Company"}));
    EXPECT_EQ(rows(m.available()).size(), 4);
}

TEST_F(Mover, DragWithinTheChosenListReordersIt)
{
    load(true);
    m.AddAll();
    show();
    TWListBox* list = m.chosen();
    click(list, 1);
    const QPoint start = rowCentre(list, 1);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(list->viewport(), rowCentre(list, 3));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 3));
    // Dropping row 1 on row 3 puts Company in third place and moves Contact and City up by one.
    // The current row follows the moved row to 3.
    EXPECT_EQ(rows(list), QStringList({"Contact", "City", "Company", "State", "Phone"}));
    EXPECT_EQ(list->ListIndex(), 3);
}

TEST_F(Mover, WithoutTheDragPointerFileNoDragStarts)
{
    load(true);
    // The pointer name is replaced before the press. The 40-pixel move is far beyond the 5 that
    // start a drag elsewhere, so only the absent file can hold the drag back.
    m.m_cDragIcon = QStringLiteral("no-such-pointer.cur");
    show();
    TWListBox* from = m.available();
    const QPoint start = rowCentre(from, 1);
    QTest::mousePress(from->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(from->viewport(), start + QPoint(40, 0));
    EXPECT_FALSE(static_cast<TWMoverListBox*>(from)->dragging());
    QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, start + QPoint(40, 0));
}

#include "test_twmover.moc"

TEST_F(Mover, RemovingTheOneChosenRowOfASingleChoiceListRemovesOnlyThatRow)
{
    // A list that takes one row at a time highlights the next row when the
    // chosen one goes; that row is not removed with it.
    load(true);
    m.AddAll();
    // Switched after AddAll(), so all five rows are already chosen. When Contact leaves row 2,
    // City moves into its place; a loop that asked for the selection again would take City too.
    m.chosen()->setMultiSelect(false);
    m.chosen()->setListIndex(2);
    m.chosen()->SetSelected(2, true);
    m.RemoveSelected();
    EXPECT_EQ(rows(m.chosen()), QStringList({"Company", "City", "State", "Phone"}));
    EXPECT_EQ(rows(m.available()), QStringList({"Contact"}));
}
