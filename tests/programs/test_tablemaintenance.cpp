// The table toolkit's index-order picker: the user chooses a tag of a table
// open in a data session with real keys, Escape keeps the order, a table
// that is not open is refused with a reason, and the maintenance form's
// Sort reaches the picker through the data dictionary's manager.

#include "programs/tablemaintenance.h"

#include "twcommon/twbase.h"
#include "twcommon/twmaintform.h"

#include "platform/table/session.h"
#include "platform/table/table.h"
#include "platform/ui/tagpicker.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// A maintenance form with PEOPLE open in the form's own data session, apart from the session the
// fixture makes.
class PeopleForm : public TWMaintForm {
public:
    explicit PeopleForm(const QString& path)
    {
        m_cMainTable = QStringLiteral("PEOPLE");
        m_lCanSort = true;
        // Makes the form's session the current one until the constructor ends; without it the
        // table would open in whichever session was current before.
        xb::SessionScope scope(DataSessionId());
        openPeople(path);
    }
    // Works on the current session, so the caller must set a SessionScope first. The form and the
    // fixture both use it and so start from the same state.
    static void openPeople(const QString& path)
    {
        xb::DataSession& s = xb::currentSession();
        s.select(s.use(path, QStringLiteral("PEOPLE"), 0, xb::OpenMode::Shared));
        xb::WorkArea& a = s.current();
        // The picker lists the tags in the order they are made here: NAME, then CITY.
        a.indexOn(QStringLiteral("NAME"), QStringLiteral("NAME"));
        a.indexOn(QStringLiteral("CITY"), QStringLiteral("CITY"));
        // Puts record order back after the tags are made, so that the picker opens on its first
        // row and a later change of order can be seen.
        a.setOrder(QString());
        a.goTop();
    }
};

class TagPicking : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("people.dbf");
        xb::TablePtr t = xb::Table::create(path, {{"NAME", 'C', 10}, {"CITY", 'C', 10}});
        // Each order puts another record first: bob in record order, alice by NAME, carol by CITY
        // (Berlin). The first record therefore tells which order is in force.
        for (auto [name, city] : {std::pair{"bob", "Paris"}, {"alice", "Rome"}, {"carol", "Berlin"}}) {
            const int r = t->appendBlank();
            t->setValue(r, 0, Value(name));
            t->setValue(r, 1, Value(city));
        }
        t->close();
        session = xb::newDataSession();
        xb::SessionScope scope(session);
        PeopleForm::openPeople(path);
    }
    void TearDown() override
    {
        xb::releaseDataSession(session);
        // Drops the public object the Sort test sets, so that no later test finds its manager.
        TWSetPublic(QStringLiteral("oMeta"), Value::null());
    }
    // PEOPLE must be open in the fixture's session, since the result of the search is used without
    // a test.
    xb::WorkArea& area() { return *xb::dataSession(session).findAlias(u"PEOPLE"); }
    static QStringList rows(const xb::ui::TagPicker* d)
    {
        QStringList r;
        for (int i = 0; i < d->list->count(); ++i)
            r << d->list->item(i)->text();
        return r;
    }
    QTemporaryDir dir;
    QString path;
    int session = 0;
    TWTableMaintenance toolkit;
};

} // namespace

TEST_F(TagPicking, TheUserChoosesATagWithTheKeysAndTheRecordsFollowIt)
{
    twtest::ModalWatchdog watchdog;
    QStringList shown;
    QString current;
    // The answer is set up before SelectTag is called, because that call returns only after the
    // dialog has closed. The watchdog covers the case that it stays open.
    twtest::answerWhenShown<xb::ui::TagPicker>([&](xb::ui::TagPicker* d) {
        shown = rows(d);
        current = d->list->currentItem()->text();
        // One step down from the record order row lands on NAME, and Return accepts it.
        QTest::keyClick(d->list, Qt::Key_Down);
        QTest::keyClick(d->list, Qt::Key_Return);
    });
    // The alias is given in lower case and still finds PEOPLE.
    EXPECT_TRUE(toolkit.SelectTag(QStringLiteral("people"), session));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(shown, QStringList({"(Record order)", "NAME", "CITY"}));
    EXPECT_EQ(current, "(Record order)");
    EXPECT_EQ(area().order(), "NAME");
    area().goTop();
    // Record order would give bob here. The value is trimmed because the field is padded to its 10
    // characters.
    EXPECT_EQ(area().value(u"NAME").toString().trimmed(), "alice");

    // Opened again, the order in force is the row chosen; Escape keeps it.
    twtest::answerWhenShown<xb::ui::TagPicker>([&](xb::ui::TagPicker* d) {
        current = d->list->currentItem()->text();
        // Moves to CITY before Escape, so the check shows that a row merely highlighted is not
        // applied.
        QTest::keyClick(d->list, Qt::Key_Down);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(toolkit.SelectTag(QStringLiteral("PEOPLE"), session));
    EXPECT_EQ(current, "NAME");
    EXPECT_EQ(area().order(), "NAME");
}

TEST_F(TagPicking, ATableThatIsNotOpenIsRefusedWithItsReason)
{
    // Two kinds of refusal: the first two sessions exist but have no such table, while 32000 is no
    // session at all and gets its own text.
    const struct {
        const char* alias;
        int session;
        const char* reason;
    } cases[] = {
        {"NOBODY", session, "No table is open as NOBODY."},
        {"PEOPLE", 1, "No table is open as PEOPLE."},
        {"PEOPLE", 32000, "There is no data session 32000."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(toolkit.SelectTag(QString::fromLatin1(c.alias), c.session)) << c.alias;
        EXPECT_EQ(toolkit.m_cErrorText, c.reason);
    }
    EXPECT_EQ(area().order(), "");
}

TEST_F(TagPicking, TheMaintenanceFormsSortOpensThePickerOnItsOwnSession)
{
    auto* meta = new QObject;
    meta->setObjectName(QStringLiteral("oMeta"));
    // The form finds the manager by name, as oTDTMgr below the public oMeta, so both object names
    // and the parent are needed.
    auto* tdt = new TWTableMaintenance(meta);
    tdt->setObjectName(QStringLiteral("oTDTMgr"));
    TWSetPublic(QStringLiteral("oMeta"), Value(xb::adopt(meta)));
    QPointer<PeopleForm> form = TWCreateForm<PeopleForm>(path);
    ASSERT_TRUE(form);
    twtest::ModalWatchdog watchdog;
    twtest::answerWhenShown<xb::ui::TagPicker>([](xb::ui::TagPicker* d) {
        // End goes to the last row, CITY; this time the OK button confirms instead of the Return
        // key.
        QTest::keyClick(d->list, Qt::Key_End);
        QTest::mouseClick(d->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    form->Sort();
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(xb::dataSession(form->DataSessionId()).findAlias(u"PEOPLE")->order(), "CITY");
    // Both sessions have the same file open under the same alias, but the order belongs to the
    // session, so this one stays in record order.
    EXPECT_EQ(area().order(), "") << "the test's own session is another one";
    delete form.data();
}

TEST_F(TagPicking, ThePickerRendered)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        xb::ui::TagPicker d(QStringLiteral("PEOPLE"), {QStringLiteral("NAME"), QStringLiteral("CITY"), QStringLiteral("CREATEDON")},
                            QStringLiteral("CITY"));
        d.show();
        // Sizes are measured below, so the window must really be on the screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        twtest::expectButtonsWhole(&d, {d.buttons->button(QDialogButtonBox::Ok), d.buttons->button(QDialogButtonBox::Cancel)});
        // Every row's text must fit the visible width, at the larger font too, or tag names would
        // be cut off.
        for (int i = 0; i < d.list->count(); ++i)
            EXPECT_GE(d.list->viewport()->width(), d.list->fontMetrics().horizontalAdvance(d.list->item(i)->text()));
        // No key was pressed: the order passed to the constructor is already the chosen row.
        EXPECT_EQ(d.chosen(), "CITY");
        EXPECT_TRUE(twtest::saveWindowPng(&d, "tagpicker-png", "tag-picker", scale));
    });
}
