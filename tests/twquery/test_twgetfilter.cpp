// The filter dialog and the condition dialog: connections chosen and
// rewritten when rows are dragged, rows added, deleted and cleared, the
// compare-to modes, the saved-filter area, Cancel putting the filter object
// back, and the failures the user is told about.

#include "twquery/twgetcondition.h"
#include "twquery/twgetfilter.h"
#include "twquery/twqpickers.h"
#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "twcommon/twmenu.h"
#include "twcommon/twmenuview.h"
#include "twcommon/twmessage.h"

#include "platform/lang/settings.h"
#include "platform/os/registry.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"
#include "tests/twquery/enginefixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using xb::Array;
using xb::Value;

namespace {

// The tests share one CUSTOMER cursor of four rows and the query object q of the base fixture.
// Message texts go to shown instead of to the screen, and the conditions and dialogs made by the
// helpers stay in held until TearDown, which is why the helpers can hand out plain pointers.
struct FilterDialogs : EngineFixture<TWQueryEngine> {
    void SetUp() override
    {
        EngineFixture::SetUp();
        messages = xb::createObject("TWMessageMgr", "twmessage");
        TWSetPublic("oMessage", Value(messages));
        // Answers 1 at once and opens no window, so a message cannot block a test; the text is
        // kept for the expectations.
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            shown << text;
            return 1;
        });
        TWSetStopMessageBox([this](const QString& text, const QString&) { shown << text; });
        // The captions are what the field lists and the display texts show: chooseByKeys looks for
        // "City", not for CUSTOMER.CITY.
        field("CUSTOMER.CITY", "C", 20)->m_cCaption = QStringLiteral("City");
        field("CUSTOMER.TOWN", "C", 20)->m_cCaption = QStringLiteral("Town");
        field("CUSTOMER.BAL", "N", 10)->m_cCaption = QStringLiteral("Balance");
        field("CUSTOMER.SINCE", "D", 8)->m_cCaption = QStringLiteral("Since");
        field("CUSTOMER.UNTIL", "D", 8)->m_cCaption = QStringLiteral("Until");
        field("CUSTOMER.REMARK", "C", 250)->m_cCaption = QStringLiteral("Remark");
        // REMARK is left out here and has no column in the cursor below; it serves just to build a
        // very long filter text.
        for (TWField* f : {item("CUSTOMER.CITY"), item("CUSTOMER.TOWN"), item("CUSTOMER.BAL"), item("CUSTOMER.SINCE"),
                           item("CUSTOMER.UNTIL")})
            f->m_cAliasCaption = QStringLiteral("Customer");
        xb::currentSession().createCursor("CUSTOMER", {{"CITY", 'C', 20}, {"TOWN", 'C', 20}, {"BAL", 'N', 10},
                                                       {"SINCE", 'D', 8}, {"UNTIL", 'D', 8}});
        xb::WorkArea& customer = *xb::currentSession().findAlias(u"CUSTOMER");
        // Bray comes twice and Aston once, which gives the count test its plural and its singular;
        // TOWN is Bray in all four rows.
        for (const char* city : {"Aston", "Bray", "Cobh", "Bray"})
            customer.appendValues({Value(QString::fromLatin1(city)), Value(QStringLiteral("Bray")), Value(1.0),
                                   Value(QDate(2008, 1, 1)), Value(QDate(2008, 2, 1))});
        q->m_cAlias = QStringLiteral("CUSTOMER");
        q->m_lSQL = true;
        q->m_cSavedFilterTable = dir.filePath("FILTERS.DBF");
        // With this off, m_lShowFull decides how the saved-filter area opens. The test that turns
        // it on sets a registry key of its own.
        q->m_lSavePosition = false;
    }
    void TearDown() override
    {
        // The order matters: the references go first, then the deferred deletes are delivered,
        // which would otherwise wait for an event loop. Any dialogs they destroy go while oMessage
        // and the base fixture's objects are still there.
        held.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both handlers capture this fixture, so they are taken out before it is destroyed.
        TWSetMessageBox(nullptr);
        TWSetStopMessageBox(nullptr);
        TWReleasePublic("oMessage");
        EngineFixture::TearDown();
    }
    TWField* item(const char* key) { return qobject_cast<TWField*>(fields->Item(Value(key)).toObject()); }
    // Builds a condition as if a dialog had filled it in: caption, type and length come from the
    // field, then the operator, values and connection are set. CalcCondition comes last because it
    // works from what was set before. The field name has to be one of the keys that SetUp
    // registers.
    TWCondition* condition(const QString& fieldName, const QString& op, const QList<Value>& values,
                           const QString& connection = QString())
    {
        auto c = xb::createObject("TWCondition", "twquery");
        held << c;
        auto* cond = qobject_cast<TWCondition*>(c.get());
        cond->m_cFieldName = fieldName;
        cond->m_cFieldDesc = qobject_cast<TWField*>(fields->Item(Value(fieldName)).toObject())->m_cCaption;
        cond->m_cFieldType = qobject_cast<TWField*>(fields->Item(Value(fieldName)).toObject())->m_cFieldType;
        cond->m_nFieldLen = qobject_cast<TWField*>(fields->Item(Value(fieldName)).toObject())->m_nFieldLen;
        cond->setOperatorClass(op);
        cond->setValues(values);
        cond->m_cConnection = connection;
        // A first condition has no connection and so no text for one; otherwise the text is looked
        // up by the id that belongs to the connection, such as " or ".
        cond->m_cDisplayConnection = connection.isEmpty() ? QString() : TWQueryText(TWConnectionTextId(connection));
        cond->CalcCondition();
        return cond;
    }
    // Appends an equality condition and rebuilds the filter from all rows. The connection belongs
    // to the row it precedes and carries the parentheses: " and (" opens a group before the row,
    // ") and " closes one. The first row of a filter is added without one.
    void addRow(const QString& city, const QString& connection = QString(), const char* field = "CUSTOMER.CITY")
    {
        q->SaveCondition(Value(condition(QString::fromLatin1(field), "twoperatorequals", {Value(city)}, connection)));
        q->CreateFilter();
    }
    TWGetFilter* filterDialog()
    {
        const xb::ObjectRef d = xb::createObject("TWGetFilter", "twquery", {Value(q.get())});
        held << d;
        return qobject_cast<TWGetFilter*>(d.get());
    }
    // The dialog works on the condition passed in, so tests read the outcome from that same
    // object: after OK it holds the new settings with m_lOK true, after Cancel its old values with
    // m_lOK false.
    TWGetCondition* conditionDialog(TWCondition* c)
    {
        const xb::ObjectRef d = xb::createObject("TWGetCondition", "twquery", {Value(q.get()), Value(fields.get()), Value(c)});
        held << d;
        return qobject_cast<TWGetCondition*>(d.get());
    }
    // Reads the condition objects behind the list, not the text drawn in it. Rows count from 1
    // here, as they do in conditionOfRow.
    static QStringList connections(TWGetFilter* d)
    {
        QStringList out;
        for (int r = 1; r <= d->lstQuery->count(); ++r)
            out << qobject_cast<TWCondition*>(d->conditionOfRow(r).toObject())->m_cConnection;
        return out;
    }
    // Takes the first value of each condition, which is enough to tell the rows apart and so shows
    // their order.
    static QStringList cities(TWGetFilter* d)
    {
        QStringList out;
        for (int r = 1; r <= d->lstQuery->count(); ++r)
            out << qobject_cast<TWCondition*>(d->conditionOfRow(r).toObject())->aValues()->get(1, 1).toString();
        return out;
    }
    // Every element of an array as text, row by row.
    static QStringList cells(const xb::ArrayPtr& a)
    {
        // The size goes in front so that arrays with equal elements but different shapes, say 2x3
        // and 3x2, compare as different.
        QStringList out{QString::number(a->rows()) + u'x' + QString::number(a->cols())};
        for (const Value& v : a->elements())
            out << v.toString();
        return out;
    }
    // Takes a row counted from 1, while item() counts from 0. The point is in viewport
    // coordinates, as the mouse calls in drag() need.
    static QPoint rowCentre(QListWidget* list, int row) { return list->visualItemRect(list->item(row - 1)).center(); }
    // Presses, moves 8 pixels, then goes to the target row and releases there. The short first
    // move lets the list see the drag begin near the row that was pressed before the pointer jumps
    // away.
    static void drag(QListWidget* list, int from, int to)
    {
        const QPoint start = rowCentre(list, from);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(list->viewport(), start + QPoint(0, 8));
        QTest::mouseMove(list->viewport(), rowCentre(list, to));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rowCentre(list, to));
    }
    // Chooses a row of a drop-down list with the arrow keys, as a user does.
    static void chooseByKeys(QComboBox* combo, const QString& text)
    {
        // A missing text gives -1 and fails here. A failed ASSERT leaves just this helper; the
        // calling test goes on.
        const int target = combo->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        combo->setFocus();
        // Going from one end of the list to the other takes count - 1 keys, so count turns are
        // enough: from index 0 to 3 in a list of four is three Downs. The bound also ends the loop
        // when the box ignores the keys, and the check below then fails.
        for (int i = 0; i < combo->count() && combo->currentIndex() != target; ++i)
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(combo->currentIndex(), target) << text.toStdString();
    }
    xb::ObjectRef messages;
    // Texts of both kinds of message box in the order they came. Tests clear it just before the
    // step they check, so earlier messages do not count.
    QStringList shown;
    QList<xb::ObjectRef> held;
};

} // namespace

TEST_F(FilterDialogs, TheFirstConditionHasNoConnectionAndTheNextStartsOnAnd)
{
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(60000);
    TWGetFilter* d = filterDialog();
    ASSERT_TRUE(d);
    QStringList seen;
    // Show(1) below does not return until the dialog closes, so the whole session is laid out
    // beforehand. The outer callback drives the filter dialog, and for each city it registers the
    // answer to the condition dialog before the click on Add that opens it.
    twtest::answerWhenShown<TWGetFilter>([&](TWGetFilter* dlg) {
        dlg->activateWindow();
        for (const char* city : {"Aston", "Bray"}) {
            twtest::answerWhenShown<TWGetCondition>([&, city](TWGetCondition* c) {
                c->activateWindow();
                // Notes how the connection box starts out, before it is changed: hidden for the
                // first condition, on "and" for the second. The second condition then moves from
                // there to the form with both parentheses.
                seen << (c->cboConnection->isHidden() ? QStringLiteral("none") : c->cboConnection->currentText());
                if (!c->cboConnection->isHidden())
                    chooseByKeys(c->cboConnection, TWQueryText(QStringLiteral("STR_PAREN_AND_PAREN")));
                chooseByKeys(c->cboField, QStringLiteral("City"));
                TWFilterValue* box = c->oValues->box(u'C', 1);
                box->setFocus();
                QTest::keyClicks(box, QString::fromLatin1(city));
                QTest::mouseClick(c->cmdOK, Qt::LeftButton);
            });
            QTest::mouseClick(dlg->cmdAdd, Qt::LeftButton);
        }
        QTest::mouseClick(dlg->cmdOK, Qt::LeftButton);
    });
    d->Show(1);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(seen, QStringList({"none", "and"}));
    ASSERT_EQ(q->nConditions(), 2);
    // Column 1 of the query array holds the connection itself and column 12 the text shown for it.
    // The first row stays empty although the dialog was opened with the same Add button.
    EXPECT_EQ(q->aQuery()->get(1, 1).toString(), "");
    EXPECT_EQ(q->aQuery()->get(2, 1).toString(), ") and (");
    EXPECT_EQ(q->aQuery()->get(2, 12).toString(), TWQueryText(QStringLiteral("STR_PAREN_AND_PAREN")));
    EXPECT_TRUE(q->m_lSaved);
}

TEST_F(FilterDialogs, DraggingARowRewritesTheConnections)
{
    // A and (B or C) and D.
    addRow("A");
    addRow("B", " and (");
    addRow("C", " or ");
    addRow("D", ") and ");
    struct Case {
        int from, to;
        QStringList order, connections;
        const char* filter;
    };
    // In the first case D moves to the front and loses its ") and ", while A, no longer first,
    // gets " and (" and so opens a group around what follows. In the second case B becomes the
    // first row and drops " and (", and A lands behind C with ") and ", which ends the group of B
    // and C. Two closing parentheses then have no opening one in any connection, so the filter
    // text begins with two.
    const Case cases[] = {
        {4, 1, {"D", "A", "B", "C"}, {"", " and (", " and (", " or "}, "D and (A and (B or C))"},
        {1, 3, {"B", "C", "A", "D"}, {"", " or ", ") and ", ") and "}, "((B or C) and A) and D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // A copy, because the drag rewrites the connections in the array that q holds. It is put
        // back at the end of the turn so that both cases start from the same four rows.
        const xb::ArrayPtr before = q->aQuery()->clone();
        TWGetFilter* d = filterDialog();
        ASSERT_TRUE(d);
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        drag(d->lstQuery, c.from, c.to);
        EXPECT_EQ(cities(d), c.order);
        EXPECT_EQ(connections(d), c.connections);
        // Cuts the filter down to its shape: a comparison such as UPPER(CUSTOMER.CITY)='B   '
        // becomes B, with or without UPPER and whatever the padding. Just one of the two groups
        // matches at a time and the other is empty, so writing both yields the one letter.
        QString shape = d->m_cFilter;
        shape.replace(QRegularExpression(QStringLiteral("UPPER\\(CUSTOMER\\.CITY\\)='(\\w) *'|CUSTOMER\\.CITY='(\\w) *'")),
                      QStringLiteral("\\1\\2"));
        EXPECT_EQ(shape, c.filter) << d->m_cFilter.toStdString();
        // The changed row shows its new connection's text.
        const int changed = c.from == 4 ? 2 : 3;
        // The row looked at is A's in both cases: row 2 once D stands before it, row 3 once it has
        // gone behind C. The expected list counts from 0, hence the - 1.
        EXPECT_EQ(d->lstQuery->connection(changed),
                  TWQueryText(TWConnectionTextId(c.connections.at(changed - 1))));
        d->Release();
        q->setAQuery(before);
        q->CreateFilter();
    }
}

TEST_F(FilterDialogs, DeletingRowsAndTheRowLimitOfAdd)
{
    addRow("A");
    addRow("B", " or ");
    TWGetFilter* d = filterDialog();
    ASSERT_TRUE(d);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    d->lstQuery->setFocus();
    d->lstQuery->setListIndex(1);
    // Deletes A, so B moves up to the first row and has to lose its " or ", both in the condition
    // and in the list.
    QTest::keyClick(d->lstQuery, Qt::Key_Delete);
    ASSERT_EQ(d->lstQuery->count(), 1);
    EXPECT_EQ(connections(d), QStringList({""}));
    EXPECT_EQ(d->lstQuery->connection(1), "");
    EXPECT_EQ(q->nConditions(), 1);
    // No row is chosen again before this key: after a delete the list keeps a current row, and the
    // loops further down that delete row after row rely on it.
    QTest::keyClick(d->lstQuery, Qt::Key_Delete);
    EXPECT_EQ(d->lstQuery->count(), 0);
    // Rows count from 1, so 0 means that no row is selected.
    EXPECT_EQ(d->lstQuery->ListIndex(), 0);
    // The buttons are cast to their common base because a braced list in a range-for needs one
    // element type.
    for (QPushButton* b : {static_cast<QPushButton*>(d->cmdEdit), static_cast<QPushButton*>(d->cmdDelete),
                           static_cast<QPushButton*>(d->cmdClear), static_cast<QPushButton*>(d->cmdStore)})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(q->nConditions(), 0);
    d->Release();

    // 33 rows: Add is disabled, Ins still adds a 34th at the end.
    q->Clear();
    for (int i = 1; i <= 33; ++i)
        addRow(QStringLiteral("C%1").arg(i), i == 1 ? QString() : QStringLiteral(" or "));
    d = filterDialog();
    ASSERT_TRUE(d);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    EXPECT_FALSE(d->cmdAdd->isEnabled());
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(30000);
    twtest::answerWhenShown<TWGetCondition>([](TWGetCondition* c) {
        c->oValues->box(u'C', 1)->setText(QStringLiteral("Last"));
        QTest::mouseClick(c->cmdOK, Qt::LeftButton);
    });
    d->lstQuery->setFocus();
    // Row 3 is current when Ins is pressed, which shows that the new row goes to the end and not
    // to the selection. It also starts on " and ", although the rows around it are joined by " or
    // ".
    d->lstQuery->setListIndex(3);
    QTest::keyClick(d->lstQuery, Qt::Key_Insert);
    EXPECT_FALSE(watchdog.fired);
    ASSERT_EQ(d->lstQuery->count(), 34);
    EXPECT_EQ(cities(d).last(), "Last");
    EXPECT_EQ(connections(d).last(), " and ");
    d->Release();
}

TEST_F(FilterDialogs, CancelPutsTheFilterObjectBackButStoredFiltersStay)
{
    addRow("Aston");
    q->m_cFilterName = QStringLiteral("Before");
    q->m_cFilterDescrip = QStringLiteral("As it was");
    // Copies taken before the dialog opens; the live array and texts change while it is in use.
    const xb::ArrayPtr rows = q->aQuery()->clone();
    const QString filter = q->m_cFilter, display = q->m_cDisplay;
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(60000);
    twtest::answerWhenShown<TWGetFilter>([&](TWGetFilter* dlg) {
        dlg->activateWindow();
        twtest::answerWhenShown<TWGetCondition>([](TWGetCondition* c) {
            c->oValues->box(u'C', 1)->setText(QStringLiteral("Bray"));
            QTest::mouseClick(c->cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(dlg->cmdAdd, Qt::LeftButton);
        // The Save button toggles the area, so it is clicked just when the area is closed; a click
        // on an open one would hide the Store button.
        if (!dlg->m_lExpanded)
            QTest::mouseClick(dlg->cmdSave, Qt::LeftButton);
        twtest::answerWhenShown<TWGetSavedFilterName>([](TWGetSavedFilterName* n) {
            n->txtName->setFocus();
            // Typing then replaces whatever name the box starts with instead of adding to it.
            n->txtName->selectAll();
            QTest::keyClicks(n->txtName, "Two towns");
            QTest::mouseClick(n->cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(dlg->cmdStore, Qt::LeftButton);
        EXPECT_EQ(dlg->txtFilterName->text(), "Two towns");
        // The name dialog had the activation, so the filter dialog is made the active window again
        // before Escape is sent to it.
        dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg));
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_FALSE(q->Show());
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(cells(q->aQuery()), cells(rows));
    EXPECT_EQ(q->m_cFilter, filter);
    EXPECT_EQ(q->m_cDisplay, display);
    EXPECT_EQ(q->m_cFilterName, "Before");
    EXPECT_EQ(q->m_cFilterDescrip, "As it was");
    // Store wrote to the saved-filter table, not just to the filter object, so Cancel does not
    // take it back.
    EXPECT_TRUE(q->LocateFilter(Value("Two towns")));
}

TEST_F(FilterDialogs, AFilterPastTheLimitKeepsOKBackUntilRowsAreRemoved)
{
    // Each condition adds some 160 characters; fifty of them pass 8000.
    const QString longText = QString(150, u'x');
    // The number at the end keeps the fifty values different. At 151 or 152 characters they still
    // fit the field length of 250.
    for (int i = 1; i <= 50; ++i)
        addRow(longText + QString::number(i), i == 1 ? QString() : QStringLiteral(" or "), "CUSTOMER.REMARK");
    TWGetFilter* d = filterDialog();
    ASSERT_TRUE(d);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    // The rows went straight into q without a dialog; clearing here leaves just the messages that
    // the next change causes.
    shown.clear();
    d->lstQuery->setFocus();
    d->lstQuery->setListIndex(50);
    QTest::keyClick(d->lstQuery, Qt::Key_Delete); // any change rebuilds the filter
    ASSERT_TRUE(d->filterTooLong());
    EXPECT_EQ(shown, QStringList({TWQueryText(QStringLiteral("MSG_FILTER_TOO_LONG"))}));
    EXPECT_FALSE(d->cmdOK->isEnabled());
    EXPECT_FALSE(d->cmdStore->isEnabled());
    // Return is tried as well as the button's state, since the keyboard is a second way to accept
    // the dialog.
    QTest::keyClick(d, Qt::Key_Return);
    EXPECT_FALSE(d->m_lOK);
    // The message comes once, not on every change.
    QTest::keyClick(d->lstQuery, Qt::Key_Delete);
    EXPECT_EQ(shown.size(), 1);
    // The second condition ends the loop on an empty list, where more deletes would change
    // nothing.
    while (d->filterTooLong() && d->lstQuery->count() > 0)
        QTest::keyClick(d->lstQuery, Qt::Key_Delete);
    EXPECT_TRUE(d->cmdOK->isEnabled());
    EXPECT_LE(d->m_cFilter.size(), TWQuery::kMaxFilterLength);
    // A loose lower bound: OK has to come back because the text got short enough, not because the
    // list was emptied.
    EXPECT_GE(d->lstQuery->count(), 20);
    d->Release();
}

TEST_F(FilterDialogs, FailedStoreAndRetrieveShowTheReasonAndAReadOnlyTableTakesNoStore)
{
    addRow("Aston");
    ASSERT_TRUE(q->StoreFilter(Value("Kept"), Value()));
    TWGetFilter* d = filterDialog();
    ASSERT_TRUE(d);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    if (!d->m_lExpanded)
        QTest::mouseClick(d->cmdSave, Qt::LeftButton);
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(30000);
    // Removed behind the dialog's back after the picker listed it.
    twtest::answerWhenShown<TWGetSavedFilter>([this](TWGetSavedFilter* p) {
        // By now the picker has read its list, so OK asks for a filter that was there when the
        // list was made and is gone when it is looked up.
        ASSERT_TRUE(q->DeleteFilter(Value("Kept")));
        QTest::mouseClick(p->cmdOK, Qt::LeftButton);
    });
    shown.clear();
    QTest::mouseClick(d->cmdRetrieve, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList({TWQueryText(QStringLiteral("MSG_FILTER_NOT_FOUND"))}));
    // A failed retrieve leaves the row that was in the dialog, and the reason, once shown, is
    // cleared from the filter object.
    EXPECT_EQ(d->lstQuery->count(), 1);
    EXPECT_TRUE(q->m_cErrorMessage.isEmpty());
    d->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The table turns read-only behind the dialog's back while the name is
    // asked: the store fails with the filter object's reason, once.
    d = filterDialog();
    ASSERT_TRUE(d);
    d->show();
    if (!d->m_lExpanded)
        d->ToggleSaved();
    d->RefreshForm();
    ASSERT_TRUE(d->cmdStore->isEnabled());
    // Store was enabled because the table could be written when the dialog was refreshed. Closing
    // the alias and opening it read-only while the name is typed moves the failure to the write
    // itself, past the button's check.
    twtest::answerWhenShown<TWGetSavedFilterName>([this](TWGetSavedFilterName* p) {
        xb::currentSession().closeAlias(u"FILTERS");
        xb::currentSession().use(dir.filePath("filters.dbf"), QStringLiteral("FILTERS"), 0, xb::OpenMode::ReadOnly);
        p->txtName->setFocus();
        QTest::keyClicks(p->txtName, "Other");
        QTest::mouseClick(p->cmdOK, Qt::LeftButton);
    });
    shown.clear();
    QTest::mouseClick(d->cmdStore, Qt::LeftButton);
    EXPECT_FALSE(watchdog.fired);
    // The wording is left open: what counts is that one message came and that it is not blank.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].trimmed().isEmpty());
    EXPECT_TRUE(q->m_cErrorMessage.isEmpty());
    {
        // Reads the file through a table object of its own, apart from the session's work area.
        // Character values come back padded to the field's width, hence the trim before the
        // comparison.
        xb::TablePtr t = xb::Table::open(dir.filePath("filters.dbf"), xb::OpenMode::ReadOnly);
        const int name = t->fieldIndex(QStringLiteral("NAME"));
        for (int r = 1; r <= t->recordCount(); ++r)
            EXPECT_NE(t->value(r, name).toString().trimmed(), "Other") << "nothing was stored";
    }
    d->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The read-only work area has to go before the next part, which stores a filter again and
    // needs to write to the table.
    xb::currentSession().closeAlias(u"FILTERS");

    // A table that cannot be written: Store is disabled, Retrieve is not.
    ASSERT_TRUE(q->StoreFilter(Value("Kept"), Value()));
    xb::currentSession().closeAlias(u"FILTERS");
    xb::currentSession().use(dir.filePath("filters.dbf"), QStringLiteral("FILTERS"), 0, xb::OpenMode::ReadOnly);
    d = filterDialog();
    ASSERT_TRUE(d);
    d->show();
    if (!d->m_lExpanded)
        d->ToggleSaved();
    d->RefreshForm();
    EXPECT_TRUE(d->lstQuery->count() > 0);
    EXPECT_FALSE(d->cmdStore->isEnabled());
    EXPECT_TRUE(d->cmdRetrieve->isEnabled());
    d->Release();
}

TEST_F(FilterDialogs, CountSaysHowManyRecordsMatch)
{
    struct Case {
        const char* city;
        int count;
        const char* word;
    };
    // One match takes the singular word; two matches and none both take the plural.
    for (const Case& c : {Case{"Aston", 1, "record"}, Case{"Bray", 2, "records"}, Case{"Zug", 0, "records"}}) {
        // Each turn starts from an empty filter, so its condition is the first row and rightly has
        // no connection.
        q->Clear();
        addRow(QString::fromLatin1(c.city));
        TWGetFilter* d = filterDialog();
        ASSERT_TRUE(d);
        d->show();
        shown.clear();
        QTest::mouseClick(d->cmdCount, Qt::LeftButton);
        ASSERT_EQ(shown.size(), 1);
        // Just the start is compared; what follows "found in " is left unchecked.
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("%1 %2 found in ").arg(c.count).arg(QLatin1String(c.word))))
            << shown[0].toStdString();
        d->Release();
    }
}

TEST_F(FilterDialogs, TheSavedFilterAreaOpensAsItWasLastClosed)
{
    addRow("Aston");
    q->m_lShowFull = true;
    TWGetFilter* d = filterDialog();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->m_lExpanded);
    d->Release();
    q->m_lShowFull = false;
    d = filterDialog();
    EXPECT_FALSE(d->m_lExpanded);
    d->Release();

    // The process id in the key keeps test programs that run at the same time apart. The key is
    // deleted before use as well as after, in case an earlier run with the same id left it behind.
    const QString key = QStringLiteral("Software\\Tarnwell Test\\FilterDialog%1").arg(QCoreApplication::applicationPid());
    xb::reg::deleteKey(xb::reg::HKEY_CURRENT_USER, key + QStringLiteral("\\Query"));
    q->m_lSavePosition = true;
    q->m_cRegistryKey = key;
    q->m_lShowFull = true;
    d = filterDialog();
    // Once the position is saved in the registry, m_lShowFull no longer decides: it is true here,
    // yet with no stored value the area starts closed.
    EXPECT_FALSE(d->m_lExpanded) << "collapsed the first time";
    d->show();
    QTest::mouseClick(d->cmdSave, Qt::LeftButton);
    EXPECT_TRUE(d->m_lExpanded);
    EXPECT_FALSE(d->savedArea->isHidden());
    // The state is written when the dialog is released, so the value is read after this and the
    // next dialog opens from it.
    d->Release();
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key + QStringLiteral("\\Query"), QStringLiteral("Expanded")),
              "Y");
    d = filterDialog();
    EXPECT_TRUE(d->m_lExpanded);
    d->Release();
    xb::reg::deleteKey(xb::reg::HKEY_CURRENT_USER, key + QStringLiteral("\\Query"));
}

TEST_F(FilterDialogs, TheShortcutMenuFollowsTheButtons)
{
    QStringList prompts;
    QList<bool> disabled;
    TWInstallMenuScriptHooks();
    // Stands in for the menu on screen: it records the lines of the latest menu and returns the
    // chosen position, counted from 0. The ampersands are taken out of a copy of the prompt, as
    // remove() changes the string it is called on.
    TWSetMenuPresenter([&](const QList<TWMenuBarView>& bars, int, int) {
        prompts.clear();
        disabled.clear();
        for (const auto& b : bars) {
            prompts << (b.separator ? QStringLiteral("-") : QString(b.prompt).remove(u'&'));
            disabled << b.disabled;
        }
        return QList<int>{0}; // Add Condition...
    });
    TWGetFilter* d = filterDialog();
    ASSERT_TRUE(d);
    d->show();
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(30000);
    bool asked = false;
    twtest::answerWhenShown<TWGetCondition>([&asked](TWGetCondition* c) {
        asked = true;
        QTest::mouseClick(c->cmdCancel, Qt::LeftButton);
    });
    d->ShowMenu();
    // The chosen command need not have run when ShowMenu returns, so the test waits until the
    // condition dialog has really been answered.
    EXPECT_TRUE(QTest::qWaitFor([&asked] { return asked; }, 30000));
    d->Release();
    addRow("Aston");
    d = filterDialog();
    d->show();
    const QStringList collapsed = {"Add Condition...", "Edit Condition...", "Delete Condition", "Clear Filter", "-",
                                   "Count Records", "-", "Help"};
    // These are still the lines recorded from the first dialog, since the second has not shown a
    // menu yet. That dialog had no rows, which is why Edit, Delete and Clear are disabled.
    EXPECT_EQ(prompts, collapsed);
    EXPECT_EQ(disabled, QList<bool>({false, true, true, true, false, false, false, false}));
    QTest::mouseClick(d->cmdSave, Qt::LeftButton);
    ASSERT_TRUE(d->m_lExpanded);
    // An empty list means that nothing was chosen, so this menu opens no dialog and just its lines
    // are recorded. With the area open, the three saved-filter commands join it as a group of
    // their own.
    TWSetMenuPresenter([&](const QList<TWMenuBarView>& bars, int, int) {
        prompts.clear();
        for (const auto& b : bars)
            prompts << (b.separator ? QStringLiteral("-") : QString(b.prompt).remove(u'&'));
        return QList<int>();
    });
    d->ShowMenu();
    EXPECT_EQ(prompts, QStringList({"Add Condition...", "Edit Condition...", "Delete Condition", "Clear Filter", "-",
                                    "Count Records", "-", "Store Filter...", "Retrieve Filter...", "Remove Filter...",
                                    "-", "Help"}));
    d->Release();
    // The presenter set above refers to local variables of this test, so it must be replaced
    // before they go out of scope.
    TWInstallQtMenuPresenter();
}

// --- the condition dialog ----------------------------------------------------------------

TEST_F(FilterDialogs, TheCompareToModesCompleteTheCondition)
{
    q->m_lShowTables = true;
    // The connection is given so that the test can see it come through the change of mode
    // untouched.
    TWCondition* c = condition("CUSTOMER.SINCE", "twoperatorgreater", {Value(QDate(2008, 1, 1))}, " and ");
    TWGetCondition* d = conditionDialog(c);
    ASSERT_TRUE(d);
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(30000);
    twtest::answerWhenShown<TWGetCondition>([](TWGetCondition* dlg) {
        EXPECT_FALSE(dlg->m_lExpanded) << "a condition on values opens collapsed";
        QTest::mouseClick(dlg->cmdExpand, Qt::LeftButton);
        // Date fields of the table: Until, not Since itself and not City.
        EXPECT_EQ(dlg->cboFieldExpr1->count(), 1);
        chooseByKeys(dlg->cboValueType, TWQueryText(QStringLiteral("STR_VALUE_TYPE_FIELD")));
        // A field takes the place of the typed values, so the value boxes and the ask check box
        // go. "Greater than" compares with one value, so the second field box stays hidden too.
        EXPECT_TRUE(dlg->oValues->isHidden());
        EXPECT_FALSE(dlg->cboFieldExpr1->isHidden());
        EXPECT_TRUE(dlg->cboFieldExpr2->isHidden());
        EXPECT_TRUE(dlg->chkAsk->isHidden());
        // No field was picked: with a single candidate the box already stands on Until, and OK
        // takes that.
        QTest::mouseClick(dlg->cmdOK, Qt::LeftButton);
    });
    d->Show(1);
    EXPECT_FALSE(watchdog.fired);
    ASSERT_TRUE(c->m_lOK);
    EXPECT_EQ(c->m_cValueType, TWQueryText(QStringLiteral("STR_VALUE_TYPE_FIELD")));
    EXPECT_EQ(c->aValues()->get(1, 1).toString(), "CUSTOMER.UNTIL");
    EXPECT_EQ(c->m_cDisplay, "Since is greater than Until");
    // The other field's name stands in the SQL bare, without quotes, so the two columns are
    // compared with each other.
    EXPECT_EQ(c->m_cSQLCondition, "CUSTOMER.SINCE>CUSTOMER.UNTIL");
    EXPECT_EQ(c->m_cConnection, " and ");

    // Opened again: expanded on the compare field; collapsing goes back to values.
    d = conditionDialog(c);
    ASSERT_TRUE(d);
    twtest::answerWhenShown<TWGetCondition>([](TWGetCondition* dlg) {
        EXPECT_TRUE(dlg->m_lExpanded);
        EXPECT_EQ(dlg->cboFieldExpr1->currentText(), "Until");
        // An expression for a two-value operator shows both boxes.
        chooseByKeys(dlg->cboOperator, TWQueryText(QStringLiteral("STR_BETWEEN")));
        chooseByKeys(dlg->cboValueType, TWQueryText(QStringLiteral("STR_VALUE_TYPE_EXPR")));
        EXPECT_FALSE(dlg->edtExpression2->isHidden());
        // No values at all: the mode goes back to Value.
        chooseByKeys(dlg->cboOperator, TWQueryText(QStringLiteral("STR_BLANK")));
        EXPECT_EQ(dlg->cValueType(), TWQueryText(QStringLiteral("STR_VALUE_TYPE_VALUE")));
        // The mode has to be chosen a second time, because the operator without values has just
        // set it back.
        chooseByKeys(dlg->cboOperator, TWQueryText(QStringLiteral("STR_BETWEEN")));
        chooseByKeys(dlg->cboValueType, TWQueryText(QStringLiteral("STR_VALUE_TYPE_EXPR")));
        dlg->edtExpression1->setFocus();
        QTest::keyClicks(dlg->edtExpression1, "DATE()-30");
        dlg->edtExpression2->setFocus();
        QTest::keyClicks(dlg->edtExpression2, "DATE()");
        QTest::mouseClick(dlg->cmdOK, Qt::LeftButton);
    });
    d->Show(1);
    EXPECT_FALSE(watchdog.fired);
    ASSERT_TRUE(c->m_lOK);
    EXPECT_EQ(c->m_cValueType, TWQueryText(QStringLiteral("STR_VALUE_TYPE_EXPR")));
    // Each expression has a row of its own, in column 1: the lower bound in row 1, the upper in
    // row 2.
    EXPECT_EQ(c->aValues()->get(1, 1).toString(), "DATE()-30");
    EXPECT_EQ(c->aValues()->get(2, 1).toString(), "DATE()");
    EXPECT_TRUE(c->m_cFilterCondition.contains(u"DATE()-30")) << c->m_cFilterCondition.toStdString();

    // Collapsing returns to values.
    d = conditionDialog(c);
    twtest::answerWhenShown<TWGetCondition>([](TWGetCondition* dlg) {
        QTest::mouseClick(dlg->cmdExpand, Qt::LeftButton);
        EXPECT_FALSE(dlg->m_lExpanded);
        EXPECT_EQ(dlg->cValueType(), TWQueryText(QStringLiteral("STR_VALUE_TYPE_VALUE")));
        EXPECT_FALSE(dlg->oValues->isHidden());
        QTest::mouseClick(dlg->cmdCancel, Qt::LeftButton);
    });
    d->Show(1);
    // m_lOK was still true from the run before, so false shows that Cancel sets it. The expression
    // is still there as well: collapsing changed the dialog, and the condition is written just on
    // OK.
    EXPECT_FALSE(c->m_lOK);
    EXPECT_EQ(c->aValues()->get(1, 1).toString(), "DATE()-30");
}

TEST_F(FilterDialogs, AskAtRuntimeAndAnotherFieldsValues)
{
    TWCondition* c = condition("CUSTOMER.CITY", "twoperatorequals", {Value(QStringLiteral("Aston"))});
    // The name is cleared after the condition has been built, which makes the dialog treat it as
    // new and start on City, the first field. The filter has no rows yet, so the connection box is
    // hidden.
    c->m_cFieldName.clear(); // a new condition
    TWGetCondition* d = conditionDialog(c);
    ASSERT_TRUE(d);
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(30000);
    twtest::answerWhenShown<TWGetCondition>([](TWGetCondition* dlg) {
        EXPECT_TRUE(dlg->cboConnection->isHidden());
        EXPECT_EQ(dlg->cboField->currentText(), "City");
        dlg->oValues->box(u'C', 1)->setText(QStringLiteral("Bray"));
        // Another field empties the boxes; the same field again keeps them.
        chooseByKeys(dlg->cboField, QStringLiteral("Town"));
        EXPECT_EQ(dlg->oValues->box(u'C', 1)->text(), "");
        dlg->oValues->box(u'C', 1)->setText(QStringLiteral("Bray"));
        // Picked again from the drop-down list.
        dlg->cboField->showPopup();
        QAbstractItemView* view = dlg->cboField->view();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        const QModelIndex town = view->model()->index(dlg->cboField->currentIndex(), 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(town).center());
        EXPECT_EQ(dlg->oValues->box(u'C', 1)->text(), "Bray");
        // An operator without values leaves nothing to ask for at runtime, so the check box goes
        // and comes back with "equals". The typed Bray outlasts the detour, as the display text
        // below shows.
        chooseByKeys(dlg->cboOperator, TWQueryText(QStringLiteral("STR_BLANK")));
        EXPECT_TRUE(dlg->chkAsk->isHidden());
        chooseByKeys(dlg->cboOperator, TWQueryText(QStringLiteral("STR_EQUALS")));
        ASSERT_FALSE(dlg->chkAsk->isHidden());
        dlg->chkAsk->setFocus();
        QTest::keyClick(dlg->chkAsk, Qt::Key_Space);
        QTest::mouseClick(dlg->cmdOK, Qt::LeftButton);
    });
    d->Show(1);
    EXPECT_FALSE(watchdog.fired);
    ASSERT_TRUE(c->m_lOK);
    EXPECT_EQ(c->m_cFieldName, "CUSTOMER.TOWN");
    EXPECT_TRUE(c->m_lAskAtRuntime);
    EXPECT_EQ(c->m_cOperatorClass, "twoperatorequals");
    EXPECT_EQ(c->m_cDisplay, "Town equals Bray (ask at runtime)");
    EXPECT_EQ(c->m_cConnection, "");
}

TEST_F(FilterDialogs, TheDialogsRendered)
{
    addRow("Aston");
    addRow("Bray", " or (");
    addRow("Cobh", ") and ");
    // The body runs once for each font size, and scale goes into the names of the saved pictures.
    // The settings of q are made inside it, so a run does not depend on what the one before left.
    twtest::atNormalAndLargerFont([&](const char* scale) {
        // The saved-filter area is opened so that Store, Retrieve and Remove are on screen for the
        // check of the buttons.
        q->m_lShowFull = true;
        TWGetFilter* d = filterDialog();
        ASSERT_TRUE(d);
        d->txtFilterName->setText(QStringLiteral("Three towns"));
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        twtest::expectButtonsWhole(d, {d->cmdAdd, d->cmdEdit, d->cmdDelete, d->cmdClear, d->cmdCount, d->cmdSave,
                                       d->cmdStore, d->cmdRetrieve, d->cmdRemove, d->cmdOK, d->cmdCancel});
        EXPECT_TRUE(twtest::saveWindowPng(d, "filter-png", "filter", scale));
        d->Release();
        TWCondition* c = condition("CUSTOMER.SINCE", "twoperatorbetween",
                                   {Value(QDate(2008, 1, 1)), Value(QDate(2008, 6, 30))}, " and ");
        q->m_lShowTables = true;
        TWGetCondition* g = conditionDialog(c);
        ASSERT_TRUE(g);
        twtest::TestAnswersTheWindows answering;
        // Registered before Show(1), which does not return until this callback has closed the
        // dialog with Cancel. The picture of the closed state has to be taken before the click on
        // Expand.
        twtest::answerWhenShown<TWGetCondition>([scale](TWGetCondition* dlg) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg));
            twtest::expectButtonsWhole(dlg, {dlg->cmdOK, dlg->cmdCancel, dlg->cmdExpand});
            EXPECT_TRUE(twtest::saveWindowPng(dlg, "filter-png", "condition", scale));
            QTest::mouseClick(dlg->cmdExpand, Qt::LeftButton);
            EXPECT_TRUE(twtest::saveWindowPng(dlg, "filter-png", "condition-expanded", scale));
            QTest::mouseClick(dlg->cmdCancel, Qt::LeftButton);
        });
        g->Show(1);
        q->m_lShowTables = false;
        // Deletes that are still pending are carried out here, before the body runs again at the
        // other font size.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}
