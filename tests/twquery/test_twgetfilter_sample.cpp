// A filter built through the filter dialog and the condition dialog with
// keys and clicks over the sample contact set: a date range, an in-list, a
// value asked when the query runs, a comparison with another field and
// parentheses. Its rows are checked against the same table read by
// Debian's dbfread; then it is counted, stored, retrieved by a new filter
// object and removed.

#include "twquery/twcondition.h"
#include "twquery/twgetcondition.h"
#include "twquery/twgetfilter.h"
#include "twquery/twqpickers.h"
#include "twquery/twqueryengine.h"

#include "twcommon/twmessage.h"

#include "platform/lang/settings.h"
#include "platform/table/session.h"

#include "tests/support/errorrecorder.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"
#include "tools/sampledb.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Fixture that writes the sample installation once for the whole suite, because it is costly to
// share nothing, while each test gets its own filter table folder, message list and error
// recorder. Contacts are opened read-only, so tests can share the same tables without changing
// them for each other.
struct SampleFilter : ::testing::Test {
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        gm = new sampledb::Installation(sampledb::writeInstallation(root->filePath("gm")));
    }
    static void TearDownTestSuite()
    {
        // The installation goes first because its files live under root, and deleting the
        // QTemporaryDir removes that folder from disk.
        delete gm;
        delete root;
    }
    void SetUp() override
    {
        xb::installTableEngine();
        // Work areas belong to the session and not to the fixture, so areas left open by an
        // earlier test would otherwise still hold their aliases here.
        xb::currentSession().closeAll();
        messages = xb::createObject("TWMessageMgr", "twmessage");
        TWSetPublic("oMessage", Value(messages));
        TWSetPublic("oError", Value(static_cast<QObject*>(&errors)));
        // The replacement box records its text and returns 1 at once, so no message waits for a
        // click and the test can compare the texts in shown.
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            shown << text;
            return 1;
        });
        TWSetStopMessageBox([this](const QString& text, const QString&) { shown << text; });
        // The setting is global, so the old value is kept for TearDown. Four-digit years are
        // needed because the test types and expects dates such as 01/01/2005.
        century = xb::langSettings().century;
        xb::langSettings().century = true;
        openContacts();
    }
    void TearDown() override
    {
        // Objects released with deleteLater are destroyed only when their deferred delete event is
        // delivered. Delivering it here lets dialogs go while the messages, the error recorder and
        // the work areas still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        xb::langSettings().century = century;
        // Both hooks capture this, so they must be cleared before the fixture is destroyed or a
        // later message would write to a dead shown list.
        TWSetMessageBox(nullptr);
        TWSetStopMessageBox(nullptr);
        TWReleasePublic("oMessage");
        // oError points at the errors member, which dies with the fixture, so the public variable
        // must not keep that pointer.
        TWSetPublic("oError", Value::null());
        xb::currentSession().closeAll();
    }
    void openContacts()
    {
        xb::currentSession().use(gm->fullSetDir + QStringLiteral("CONTACT1.DBF"), QStringLiteral("CONTACT1"), 0,
                                 xb::OpenMode::ReadOnly);
    }
    xb::Ref<TWQueryEngine> engine()
    {
        auto q = xb::create<TWQueryEngine>();
        q->m_cAlias = QStringLiteral("CONTACT1");
        q->m_lSQL = true;
        q->m_lSavePosition = false;
        q->m_lShowFull = true;
        // The path is the same for every engine made in one test. That is how the second engine
        // finds the filter that the first one stored.
        q->m_cSavedFilterTable = dir.filePath("FILTERS.DBF");
        // resultRows reads this column from the result cursor, so the two must name the same
        // field.
        q->m_cSelectFields = QStringLiteral("CONTACT1.ACCOUNTNO");
        return q;
    }
    // Moves a drop-down list to a row with the arrow keys, as a user does.
    static void chooseRow(QComboBox* combo, int target)
    {
        // findText gives -1 for a text that is not in the list, which stops here. A failed ASSERT
        // leaves only this helper, and the calling dialog handler carries on.
        ASSERT_GE(target, 0);
        combo->setFocus();
        // The direction is worked out again before each key. At most count() + 1 keys are sent, so
        // a list that does not react ends in the check below instead of an endless loop.
        for (int i = 0; i <= combo->count() && combo->currentIndex() != target; ++i)
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(combo->currentIndex(), target);
    }
    static void chooseText(QComboBox* combo, const QString& text) { chooseRow(combo, combo->findText(text)); }
    // The field list's row of a "TABLE.FIELD" name.
    static void chooseField(QComboBox* combo, const QString& key)
    {
        // Column 2 of the item table holds the "TABLE.FIELD" key. Table rows count from 1 and
        // combo rows from 0, so a match in table row 1 selects combo row 0.
        const auto& rows = static_cast<TWComboBox*>(combo)->m_aItems;
        for (int r = 1; r <= rows->rows(); ++r)
            if (rows->get(r, 2).toString() == key)
                return chooseRow(combo, r - 1);
        FAIL() << key.toStdString();
    }
    static void type(QWidget* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClicks(box, text);
    }
    // Answers the ask-at-runtime prompt for the industry with a value.
    static void answerPrompt(const QString& value, QStringList* captions)
    {
        // The handler runs after this function has returned, so value is captured by copy. The
        // captions list is held by pointer and must outlive the prompt.
        twtest::answerWhenShown<TWGetFieldValuesDialog>([value, captions](TWGetFieldValuesDialog* p) {
            captions->append(p->windowTitle());
            p->activateWindow();
            type(p->oValues->box(u'C', 1), value);
            QTest::mouseClick(p->cmdOK, Qt::LeftButton);
        });
    }
    // The account numbers the same conditions select, read by dbfread.
    QStringList independentRows() const
    {
        QProcess p;
        // A separate process repeats the four conditions without any of the query code. Blank
        // dates are skipped before the range test, since Python cannot compare None with a date,
        // and both range ends are included. Owner and last user are compared without regard to
        // case.
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, json, datetime, dbfread\n"
                                "t = dbfread.DBF(sys.argv[1], encoding='cp1252')\n"
                                "lo, hi = datetime.date(2005, 1, 1), datetime.date(2007, 12, 31)\n"
                                "out = [r['ACCOUNTNO'] for r in t\n"
                                "       if r['CREATEON'] and lo <= r['CREATEON'] <= hi\n"
                                "       and (r['STATE'] in ('WM', 'NK') or r['KEY1'] == 'Education')\n"
                                "       and r['OWNER'].upper() != r['LASTUSER'].upper()]\n"
                                "print(json.dumps(sorted(out)))\n"),
                 gm->fullSetDir + QStringLiteral("CONTACT1.DBF")});
        // waitForFinished also returns false when python3 cannot be started. ADD_FAILURE is used
        // because a function with a return value cannot use the fatal macros; the empty list then
        // stops the test at its first check.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << p.readAllStandardError().toStdString();
            return {};
        }
        QStringList out;
        for (const QJsonValue& v : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
            out << v.toString();
        return out;
    }
    static QStringList resultRows(const QString& cursor)
    {
        QStringList out;
        xb::WorkArea* a = xb::currentSession().findAlias(cursor);
        // An unknown alias yields an empty list, which differs from the non-empty expected rows
        // and so shows up as a failed comparison.
        if (!a)
            return out;
        for (a->goTop(); !a->eof(); a->skip(1)) {
            // Character fields are padded with blanks to their full width, whereas dbfread strips
            // them, so the padding is cut before comparing.
            QString v = a->value(u"ACCOUNTNO").toString();
            while (v.endsWith(u' '))
                v.chop(1);
            out << v;
        }
        // Sorted like the script's output, so the comparison ignores row order but still notices a
        // missing or doubled account.
        out.sort();
        return out;
    }

    static inline QTemporaryDir* root = nullptr;
    static inline sampledb::Installation* gm = nullptr;
    QTemporaryDir dir;
    twtest::ErrorRecorder errors;
    xb::ObjectRef messages;
    QStringList shown;
    bool century = false;
};

} // namespace

// Every window is modal, so the code that answers it is registered before the click or call that
// opens it. The handlers therefore nest: Show runs the filter dialog's handler, whose clicks run
// the condition dialogs' handlers.
TEST_F(SampleFilter, AFilterBuiltInTheDialogsSelectsWhatAnIndependentReadingSelects)
{
    const QStringList expected = independentRows();
    // Without this check two empty results would agree and prove nothing.
    ASSERT_FALSE(expected.isEmpty());
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(120000);
    auto q = engine();
    QStringList displays, prompts;
    twtest::answerWhenShown<TWGetFilter>([&](TWGetFilter* d) {
        d->activateWindow();
        // 1. Created between two dates.
        twtest::answerWhenShown<TWGetCondition>([](TWGetCondition* c) {
            c->activateWindow();
            chooseField(c->cboField, QStringLiteral("CONTACT1.CREATEON"));
            chooseText(c->cboOperator, TWQueryText(QStringLiteral("STR_BETWEEN")));
            type(c->oValues->box(u'D', 1), QStringLiteral("01/01/2005"));
            type(c->oValues->box(u'D', 2), QStringLiteral("12/31/2007"));
            QTest::mouseClick(c->cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
        // 2. "and (" the state is one of two.
        twtest::answerWhenShown<TWGetCondition>([](TWGetCondition* c) {
            c->activateWindow();
            // This parenthesis is closed by the fourth condition, giving date and (state or
            // industry) and owner, the same grouping as in the Python script.
            chooseText(c->cboConnection, TWQueryText(QStringLiteral("STR_AND_PAREN")));
            chooseField(c->cboField, QStringLiteral("CONTACT1.STATE"));
            chooseText(c->cboOperator, TWQueryText(QStringLiteral("STR_INLIST")));
            type(c->oValues->box(u'C', 1), QStringLiteral("WM"));
            type(c->oValues->box(u'C', 2), QStringLiteral("NK"));
            QTest::mouseClick(c->cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
        // 3. "or" the industry, asked when the query runs.
        twtest::answerWhenShown<TWGetCondition>([](TWGetCondition* c) {
            c->activateWindow();
            chooseText(c->cboConnection, TWQueryText(QStringLiteral("STR_OR")));
            chooseField(c->cboField, QStringLiteral("CONTACT1.KEY1"));
            chooseText(c->cboOperator, TWQueryText(QStringLiteral("STR_EQUALS")));
            // No value is typed for this condition; it is supplied by answerPrompt, once for the
            // count and once for the query.
            c->chkAsk->setFocus();
            QTest::keyClick(c->chkAsk, Qt::Key_Space);
            QTest::mouseClick(c->cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
        // 4. ") and" the owner is not the last user.
        twtest::answerWhenShown<TWGetCondition>([](TWGetCondition* c) {
            c->activateWindow();
            chooseText(c->cboConnection, TWQueryText(QStringLiteral("STR_PAREN_AND")));
            chooseField(c->cboField, QStringLiteral("CONTACT1.OWNER"));
            chooseText(c->cboOperator, TWQueryText(QStringLiteral("STR_DOESNT_EQUAL")));
            QTest::mouseClick(c->cmdExpand, Qt::LeftButton);
            // With a field as the value type, the comparison takes its right side from a second
            // field list, so no value box is filled.
            chooseText(c->cboValueType, TWQueryText(QStringLiteral("STR_VALUE_TYPE_FIELD")));
            chooseField(c->cboFieldExpr1, QStringLiteral("CONTACT1.LASTUSER"));
            QTest::mouseClick(c->cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(d->cmdAdd, Qt::LeftButton);
        // connection counts from 1 and item from 0, so r = 1 pairs connection(1) with item(0). The
        // first condition has no connection, and its text starts with the bar.
        for (int r = 1; r <= d->lstQuery->count(); ++r)
            displays << d->lstQuery->connection(r) + u'|' + d->lstQuery->item(r - 1)->text();
        // Count asks for the industry too.
        answerPrompt(QStringLiteral("Education"), &prompts);
        shown.clear();
        QTest::mouseClick(d->cmdCount, Qt::LeftButton);
        // The elapsed time cannot be predicted, so everything from the fifth word on is copied
        // from the message itself. The count, the wording and the fact that exactly one message
        // appeared are still checked.
        EXPECT_EQ(shown, QStringList({QStringLiteral("%1 records found in ").arg(expected.size())
                                      + shown.value(0).section(u' ', 4)}));
        // Stored under a name.
        twtest::answerWhenShown<TWGetSavedFilterName>([](TWGetSavedFilterName* n) {
            n->activateWindow();
            type(n->txtName, QStringLiteral("Sample run"));
            QTest::mouseClick(n->cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(d->cmdStore, Qt::LeftButton);
        EXPECT_EQ(d->txtFilterName->text(), "Sample run");
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    // Show returns only after the dialog is closed, so displays and prompts are filled from here
    // on.
    ASSERT_TRUE(q->Show());
    ASSERT_FALSE(watchdog.fired);
    // One prompt so far, from Count: adding and storing the condition did not ask for its value.
    EXPECT_EQ(prompts, QStringList({"Key1 equals"}));
    ASSERT_EQ(q->nConditions(), 4);
    EXPECT_EQ(displays, QStringList({"|Createon is between 01/01/2005 and 12/31/2007", "and (|State is one of WM, NK",
                                     "or|Key1 equals (ask at runtime)", ") and|Owner does not equal Lastuser"}));

    // The query runs with the industry asked again.
    answerPrompt(QStringLiteral("Education"), &prompts);
    ASSERT_TRUE(q->DoQuery()) << q->m_cErrorMessage.toStdString();
    EXPECT_EQ(resultRows(q->m_cCursorAlias), expected) << q->m_cSQLSelect.toStdString();

    // A new filter object after a restart retrieves the stored filter; Cancel
    // leaves it as it was, and the filter is removed.
    const QStringList storedDisplays = displays;
    // Dropping the engine and closing all areas leaves only the file on disk to carry the filter
    // over. The contact table is closed as well and must be opened again for the new engine.
    q.reset();
    xb::currentSession().closeAll();
    openContacts();
    auto again = engine();
    displays.clear();
    twtest::answerWhenShown<TWGetFilter>([&](TWGetFilter* d) {
        d->activateWindow();
        EXPECT_EQ(d->lstQuery->count(), 0);
        EXPECT_TRUE(d->cmdRetrieve->isEnabled());
        twtest::answerWhenShown<TWGetSavedFilter>([](TWGetSavedFilter* p) {
            p->activateWindow();
            EXPECT_EQ(p->lstFilters->count(), 1);
            QTest::mouseClick(p->cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(d->cmdRetrieve, Qt::LeftButton);
        for (int r = 1; r <= d->lstQuery->count(); ++r)
            displays << d->lstQuery->connection(r) + u'|' + d->lstQuery->item(r - 1)->text();
        EXPECT_EQ(d->txtFilterName->text().trimmed(), "Sample run");
        twtest::answerWhenShown<TWGetSavedFilter>([](TWGetSavedFilter* p) {
            p->activateWindow();
            QTest::mouseClick(p->cmdOK, Qt::LeftButton);
        });
        // This was the only stored filter, so removing it also disables Retrieve. Only the stored
        // copy goes; the four retrieved conditions remain in the list.
        QTest::mouseClick(d->cmdRemove, Qt::LeftButton);
        EXPECT_EQ(d->txtFilterName->text(), "");
        EXPECT_FALSE(d->cmdRetrieve->isEnabled());
        EXPECT_EQ(d->lstQuery->count(), 4) << "the listed conditions stay";
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    });
    // Cancel makes Show return false, and the engine keeps no conditions, filter or name although
    // the dialog listed four conditions.
    EXPECT_FALSE(again->Show());
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(displays, storedDisplays);
    EXPECT_EQ(again->nConditions(), 0);
    EXPECT_EQ(again->m_cFilter, "");
    EXPECT_EQ(again->m_cFilterName, "");
    EXPECT_FALSE(again->LocateFilter(Value("Sample run")));
}
