// The combos, the incremental search box and the memo dictionary box over
// real tables, driven by real keys; the key interval of the incremental
// search is the control's own setting, so no test waits for a pause.

#include "twcommon/twcombos.h"
#include "twcommon/twform.h"
#include "twcommon/twmessage.h"

#include "platform/runtime/array.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "../support/windowcheck.h"

#include <QApplication>
#include <QFormLayout>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Builds four small tables in a temporary directory for each test, opens them shared in the
// current data session and checks what the controls list, accept and write back. The table helper
// appends rows in the order given, so record numbers in the tests follow the lists in SetUp, and
// it closes the table before the session opens it again by path. Each test then parents its
// controls to a form, sets the public settings, and drives them by keys, focus changes or direct
// calls. A message box hook records each question and gives a preset reply. Control list rows and
// record numbers count from 1.
xb::TablePtr makeTable(const QString& path, const QList<xb::FieldDef>& fields, const QList<QStringList>& rows)
{
    xb::TablePtr t = xb::Table::create(path, fields);
    for (const QStringList& r : rows) {
        const int n = t->appendBlank();
        for (int f = 0; f < r.size(); ++f)
            t->setValue(n, f, fields[f].type == 'L' ? Value(r[f] == u"T") : Value(r[f]));
    }
    t->close();
    return t;
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The records are stored out of name order: carol is record 1, while the NAME tag starts
        // with ALBERT and ends with dave. A move that ignored the order would therefore land on a
        // different record.
        makeTable(dir.filePath("people.dbf"), {{"NAME", 'C', 10}},
                  {{"carol"}, {"Bob"}, {"alice"}, {"ALBERT"}, {"dave"}});
        makeTable(dir.filePath("memodict.dbf"), {{"CODE", 'C', 6}, {"DESCRIP", 'C', 40}},
                  {{"TQ", "thank you for your query"}, {"ASAP", "as soon as possible"}});
        // The blank third group is a record but not a list row, so the tests expect 3 records and
        // only 2 rows from this table.
        makeTable(dir.filePath("groups.dbf"), {{"GROUPNAME", 'C', 20}}, {{"Sales"}, {"Support"}, {""}});
        // Bern has the right field but is inactive, and Utah is active but belongs to STATE, so
        // each filter has a row that it alone must drop.
        makeTable(dir.filePath("lookups.dbf"),
                  {{"TABLE", 'C', 10}, {"FIELD", 'C', 10}, {"NAME", 'C', 20}, {"ID", 'C', 4}, {"ACTIVE", 'L', 1}},
                  {{"CONTACT", "CITY", "rome", "R1", "T"},
                   {"CONTACT", "CITY", "Oslo", "O1", "T"},
                   {"CONTACT", "CITY", "Bern", "B1", "F"},
                   {"CONTACT", "STATE", "Utah", "U1", "T"},
                   {"CONTACT", "CITY", "lyon", "L1", "T"}});
        xb::DataSession& s = xb::currentSession();
        for (const char* t : {"people", "memodict", "groups", "lookups"})
            s.use(dir.filePath(QLatin1String(t) + QStringLiteral(".dbf")), QString(), 0, xb::OpenMode::Shared);
        // The key keeps its case, so "AL" and "al" can reach different records. The dictionary key
        // on the next line is upper-cased.
        s.findAlias(u"PEOPLE")->indexOn(QStringLiteral("NAME"), QStringLiteral("NAME"));
        s.findAlias(u"MEMODICT")->indexOn(QStringLiteral("UPPER(CODE)"), QStringLiteral("CODE"));
        form = new TWForm;
        form->resize(400, 300);
        // The hook captures the fixture, so it must not outlive the test. It also keeps a modal
        // box from stopping the run.
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            asked << text;
            return answer;
        });
    }
    void TearDown() override
    {
        // The form goes first, because its controls work on the areas that closeAll closes. If
        // SetUp stopped before making a form, the pointer is null and the delete does nothing.
        delete form.data();
        xb::currentSession().closeAll();
        TWSetMessageBox(nullptr);
    }
    xb::WorkArea* people() { return xb::currentSession().findAlias(u"PEOPLE"); }
    // Trimmed because a character field has a fixed width: "carol" sits in a field of 10.
    QString currentName() { return people()->value(u"NAME").toString().trimmed(); }
    void show()
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    }
    // The destructor removes the files, after TearDown has closed the tables in them.
    QTemporaryDir dir;
    QPointer<TWForm> form;
    QStringList asked;
    // With reply 6 a typed value is added to the source table, with 7 it is not.
    int answer = 6;
};

} // namespace

TEST_F(Controls, IncrementalSearchMatchingRules)
{
    const struct {
        double interval; // seconds between keys that still make one string
        const char* keys; // '<' is Backspace
        const char* search;
        const char* record;
    } cases[] = {
        {60, "ca", "ca", "carol"},      // typed quickly: one string
        {60, "b", "b", "Bob"},          // not found as typed: upper-cased
        {60, "AL", "AL", "ALBERT"},     // case as typed first
        {60, "al", "al", "alice"},
        {60, "cx", "cx", "carol"},      // no match: stays where the last key left it
        {60, "cx<", "c", "carol"},      // Backspace drops the last character
        {60, " ", " ", "dave"},         // a blank alone matches nothing
        {0, "ca", "a", "alice"},        // a pause before each key: a new string
    };
    auto* box = new TWIncSearchTextBox(form);
    box->m_cAlias = QStringLiteral("PEOPLE");
    show();
    for (const auto& c : cases) {
        // Each case starts on dave, so a result of dave means that no key moved the record. In
        // "cx" the "c" moves to carol, "cx" then finds nothing, and the record stays on carol.
        people()->setOrder(QStringLiteral("NAME"));
        people()->seek(Value("dave"));
        box->setNSearchInterval(c.interval);
        // A last key time far in the past makes the first key start a new string even at 60
        // seconds. Without it the "b" of the second case would be added to the "ca" of the first.
        box->setNKeyTime(-1e9);
        box->setFocus();
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '<')
                QTest::keyClick(box, Qt::Key_Backspace);
            else
                QTest::keyClicks(box, QString(QLatin1Char(*k)));
        }
        EXPECT_EQ(box->cSearchString(), QLatin1String(c.search)) << c.keys;
        EXPECT_EQ(currentName(), QLatin1String(c.record)) << c.keys;
        EXPECT_TRUE(box->text().isEmpty()) << "the keys are swallowed";
    }
    // Without an order a printable key does nothing; Home and End move.
    people()->setOrder(QString());
    // Record 2 is Bob. The same "a" that found alice under the NAME order must leave him current
    // here.
    people()->go(2);
    QTest::keyClicks(box, "a");
    EXPECT_EQ(currentName(), "Bob");
    people()->setOrder(QStringLiteral("NAME"));
    QTest::keyClick(box, Qt::Key_Home);
    EXPECT_EQ(currentName(), "ALBERT");
    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(currentName(), "dave");
}

TEST_F(Controls, TheAdHocComboKeepsTypedValuesAsItsSettingsSay)
{
    // The group dialog's way: typed values stay in the list, nothing is added to the table.
    auto* combo = new TWAdHocComboBox(form);
    combo->m_cSourceTable = QStringLiteral("GROUPS");
    combo->m_cSourceTableField = QStringLiteral("GROUPNAME");
    combo->m_lPersistentAdHocValues = true;
    // This second box only gives the focus somewhere to go, since the combo takes over its typed
    // text when it is left.
    auto* other = new TWAdHocComboBox(form);
    other->move(0, 40);
    combo->Init();
    EXPECT_EQ(combo->ListCount(), 2) << "blank values are not rows";
    show();
    combo->setFocus();
    combo->lineEdit()->clear();
    QTest::keyClicks(combo, "Marketing");
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(combo->ListCount(), 3);
    // Sales and Support are rows 1 and 2, so the typed value comes third.
    EXPECT_EQ(combo->List(3), "Marketing");
    combo->Refresh();
    // The second refresh would show a value that is kept once and then lost, or added again each
    // time.
    combo->Refresh();
    EXPECT_EQ(combo->ListCount(), 3) << "a persistent value survives refreshes";
    EXPECT_EQ(xb::currentSession().findAlias(u"GROUPS")->recordCount(), 3);

    // A bound value that is not a row shows as an extra row, replaced on each refresh.
    auto* bound = new TWAdHocComboBox(form);
    bound->m_cSourceTable = QStringLiteral("GROUPS");
    bound->m_cSourceTableField = QStringLiteral("GROUPNAME");
    bound->Init();
    // The property is added to the form at run time, and the control source below reaches it by
    // name through thisform.
    xb::addProperty(form, QStringLiteral("cGroupName"), Value("Board"));
    bound->m_cControlSource = QStringLiteral("thisform.cGroupName");
    bound->Refresh();
    EXPECT_EQ(bound->ListCount(), 3);
    EXPECT_EQ(bound->currentText(), "Board");
    xb::setProperty(form, u"cGroupName", Value("Audit"));
    bound->Refresh();
    // Still 3 rows: Audit took the place of Board. This combo does not set
    // m_lPersistentAdHocValues, so the earlier value is not kept.
    EXPECT_EQ(bound->ListCount(), 3);
    EXPECT_EQ(bound->List(3), "Audit");
}

TEST_F(Controls, AddingATypedValueToTheTableAsksFirst)
{
    // The refusing reply comes first because the other one adds a record, and the first pass must
    // still find 3.
    for (int reply : {7, 6}) {
        answer = reply;
        asked.clear();
        auto* combo = new TWAdHocComboBox(form);
        combo->m_cSourceTable = QStringLiteral("GROUPS");
        combo->m_cSourceTableField = QStringLiteral("GROUPNAME");
        combo->m_lAddToSourceTable = true;
        combo->Init();
        // The blanks show where trimming applies: the question and the stored record have "Legal",
        // the box keeps the text as typed.
        combo->setEditText(QStringLiteral(" Legal "));
        // Valid answers true for both replies, so declining to extend the table does not reject
        // the value.
        EXPECT_TRUE(combo->Valid().toBool());
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0], "Do you want to add \"Legal\" to the permanent list of values for this field?");
        EXPECT_EQ(combo->currentText(), " Legal ") << "the value stays in the box";
        xb::WorkArea* groups = xb::currentSession().findAlias(u"GROUPS");
        EXPECT_EQ(groups->recordCount(), reply == 6 ? 4 : 3);
        if (reply == 6) {
            // The table had 3 records, the blank one included, so the appended one is record 4.
            groups->go(4);
            EXPECT_EQ(groups->value(u"GROUPNAME").toString().trimmed(), "Legal");
        }
        delete combo;
    }
}

TEST_F(Controls, TheMemoDictionaryExpandsCodesOnTheirEndingKeys)
{
    auto* memo = new TWMemoDictEditBox(form);
    memo->resize(380, 120);
    memo->Init();
    EXPECT_FALSE(memo->m_lOpened) << "the dictionary was open already";
    show();
    memo->setFocus();
    // The blank after "tq" ends the code and is itself kept, so the "x" follows the expansion and
    // one space.
    QTest::keyClicks(memo, "tq x");
    EXPECT_EQ(memo->toPlainText(), "thank you for your query x");
    memo->clear();
    // Only the word just before the ending key is replaced; "Dear" stays. The result is 30
    // characters long, and the caret must stand at 30, not where it was before the text grew.
    QTest::keyClicks(memo, "Dear tq");
    QTest::keyClick(memo, Qt::Key_Space);
    EXPECT_EQ(memo->toPlainText(), "Dear thank you for your query ");
    EXPECT_EQ(memo->textCursor().position(), memo->toPlainText().size()) << "the caret after the space";

    // An arrow key or Home ends no code; a word that is no code stays.
    memo->clear();
    QTest::keyClicks(memo, "asap");
    QTest::keyClick(memo, Qt::Key_Left);
    QTest::keyClick(memo, Qt::Key_Home);
    EXPECT_EQ(memo->toPlainText(), "asap");
    // End puts the caret back behind "asap", so the comma can end the code. The full stop then
    // ends "hello", which is not in the dictionary and stays.
    QTest::keyClick(memo, Qt::Key_End);
    QTest::keyClicks(memo, ", hello.");
    EXPECT_EQ(memo->toPlainText(), "as soon as possible, hello.");

    // With a code character the character goes too.
    memo->m_cDictCodeChar = QStringLiteral("#");
    memo->clear();
    QTest::keyClicks(memo, "see #asap;");
    EXPECT_EQ(memo->toPlainText(), "see as soon as possible;");
}

TEST_F(Controls, TheLookupComboListsTheActiveEntriesOfItsField)
{
    auto* combo = new TWLookupComboBox(form);
    combo->m_cLookupAlias = QStringLiteral("LOOKUPS");
    // The source is in lower case while the rows hold CONTACT and CITY, so the match must ignore
    // case. Init splits the name at the point into table and field.
    combo->m_cControlSource = QStringLiteral("contact.city");
    combo->Init();
    EXPECT_EQ(combo->m_cTable, "contact");
    EXPECT_EQ(combo->m_cField, "city");
    QStringList rows;
    for (int i = 1; i <= combo->ListCount(); ++i)
        rows << combo->List(i);
    // Compared as LYON, OSLO, ROME. An order that respected case would put Oslo before lyon.
    EXPECT_EQ(rows.join(u','), "lyon,Oslo,rome") << "active ones of the field, by upper-cased name";
    combo->setListIndex(2);
    EXPECT_EQ(combo->controlValue().toString().trimmed(), "O1") << "the id is the value";
}

TEST_F(Controls, TheAutoFillComboCompletesWhatIsTyped)
{
    auto* combo = new TWAutoFillComboBox(form);
    for (const char* r : {"Oslo", "Ottawa", "Rome"})
        combo->AddItem(QLatin1String(r));
    show();
    combo->setFocus();
    // After "O" the first match is Oslo, with "slo" selected. The "t" overwrites that selection,
    // and "Ot" then completes to Ottawa.
    QTest::keyClicks(combo, "Ot");
    EXPECT_EQ(combo->currentText(), "Ottawa");
    EXPECT_EQ(combo->lineEdit()->selectedText(), "tawa");
    EXPECT_TRUE(combo->m_lFoundMatch);
    // Backspace takes the completion and the letter before it; what is left is completed again.
    QTest::keyClick(combo, Qt::Key_Backspace);
    // Only "O" is left, and Oslo was added before Ottawa, so it is the first match again.
    EXPECT_EQ(combo->currentText(), "Oslo");
    EXPECT_EQ(combo->lineEdit()->selectedText(), "slo");
    // The "x" replaces the selected "slo". No row starts with "Ox", so the text stays as typed and
    // the match flag goes off.
    QTest::keyClicks(combo, "x");
    EXPECT_EQ(combo->currentText(), "Ox");
    EXPECT_FALSE(combo->m_lFoundMatch);
}

TEST_F(Controls, TheControlsAtBothFonts)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        // Each call builds its own form instead of using the fixture's, so no size worked out at
        // one font is carried into the other.
        auto* w = new TWForm;
        w->setWindowTitle(QStringLiteral("Controls"));
        auto* layout = new QFormLayout(w);
        auto* group = new TWAdHocComboBox(w);
        group->m_cSourceTable = QStringLiteral("GROUPS");
        group->m_cSourceTableField = QStringLiteral("GROUPNAME");
        group->Init();
        group->setEditText(QStringLiteral("Support"));
        auto* city = new TWLookupComboBox(w);
        city->m_cLookupAlias = QStringLiteral("LOOKUPS");
        city->m_cControlSource = QStringLiteral("contact.city");
        city->Init();
        city->setListIndex(1);
        auto* memo = new TWMemoDictEditBox(w);
        memo->setPlainText(QStringLiteral("Dear customer, thank you for your query"));
        layout->addRow(QStringLiteral("Group:"), group);
        layout->addRow(QStringLiteral("City:"), city);
        layout->addRow(QStringLiteral("Notes:"), memo);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        w->adjustSize();
        // Pending layout work is done first, so the width below is the final one. It must be
        // enough for "Support" not to be cut off.
        QApplication::processEvents();
        EXPECT_GE(group->width(), group->fontMetrics().horizontalAdvance(QStringLiteral("Support")));
        EXPECT_TRUE(twtest::saveWindowPng(w, "combos-png", "controls", scale));
        delete w;
    });
}
