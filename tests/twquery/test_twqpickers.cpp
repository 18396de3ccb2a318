// The saved-filter dialogs over a FILTERS table and the values list over the
// sample contact set, driven with keys and clicks; lists checked against the
// tables as Debian's dbfread reads them.

#include "twquery/twqpickers.h"
#include "twquery/twfieldcollection.h"
#include "twquery/twquery.h"

#include "twcommon/twmessage.h"

#include "platform/lang/settings.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "tests/platform/table/tablesupport.h"
#include "tests/support/errorrecorder.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"
#include "tools/sampledb.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// A filter object whose values method makes its list (a look-up, free of
// side effects), and one method that is not.
class ListingFilter : public TWQuery {
    Q_OBJECT
    Q_CLASSINFO("xbSideEffectFree", "MakeList")
public:
    // Serves the values list through a text such as "toFilter.MakeList(tcField, tcAlias)". The
    // returned true carries no values: the list is the cursor left behind, which the dialog then
    // shows row by row in the order appended here.
    Q_INVOKABLE bool MakeList(const QString& tcField, const QString& tcAlias)
    {
        // Kept as field|alias, so a test can see that both arguments arrived, for instance
        // "CONTACT1.KEY1|CONTACT1".
        asked = tcField + u'|' + tcAlias;
        xb::DataSession& s = xb::currentSession();
        // The dialog takes its list from this very cursor name, so renaming it breaks the test
        // that expects m_cCursor to be _TEMP2.
        s.createCursor(QStringLiteral("_TEMP2"), {{"VALUE", 'C', 10}}, 0);
        for (const char* v : {"Red", "Green", "Blue"})
            s.current().appendValues({Value(QString::fromLatin1(v))});
        return true;
    }
    // Not named in the xbSideEffectFree class info above, so a values method text that calls it is
    // refused before it runs. The flag it would set shows whether that held.
    Q_INVOKABLE bool Forget()
    {
        forgotten = true;
        return true;
    }
    QString asked;
    bool forgotten = false;
};

// 26 letters and 4 digits fill the 30 characters of the NAME field exactly. A longer typed name
// with the same start is therefore equal to it once cut to the field's width.
const QString kThirty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");

// Gives each test a fresh filter, an empty directory for its FILTERS table and CONTACT1 open in
// the session. The sample installation is shared by the whole suite, so tests must leave its files
// unchanged.
struct Pickers : ::testing::Test {
    // Written once for the suite, not once a test. Sharing works because SetUp opens CONTACT1
    // read-only and the saved filters go to each test's own directory.
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        gm = new sampledb::Installation(sampledb::writeInstallation(root->filePath("gm")));
    }
    // The installation goes before the directory that holds its files, since deleting a
    // QTemporaryDir removes everything in it.
    static void TearDownTestSuite()
    {
        delete gm;
        delete root;
    }
    void SetUp() override
    {
        messages = xb::createObject("TWMessageMgr", "twmessage");
        TWSetPublic("oMessage", Value(messages));
        TWSetPublic("oError", Value(static_cast<QObject*>(&errors)));
        // Replaces the real message box, which would wait for a user. Each text is collected in
        // shown and the answer is 1 at once, so tests can count the messages and read them.
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            shown << text;
            return 1;
        });
        // StoreFilter files a filter under this alias, and the dialogs list just the filters of
        // this alias. storeFilters switches it for a moment to file one elsewhere.
        filter.m_cAlias = QStringLiteral("CONTACT1");
        filter.m_cSavedFilterTable = dir.filePath("FILTERS.DBF");
        xb::currentSession().use(gm->fullSetDir + QStringLiteral("CONTACT1.DBF"), QStringLiteral("CONTACT1"), 0,
                                 xb::OpenMode::ReadOnly);
    }
    // The order matters. Dialogs go first, while the filter, the publics and the open tables they
    // may use still exist, and only then are the message hook, the publics and the session's
    // tables taken down.
    void TearDown() override
    {
        held.clear();
        // Without a running event loop, deferred deletions stay queued. Sending them here destroys
        // released dialogs now and not in the middle of a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TWSetMessageBox(nullptr);
        TWReleasePublic("oMessage");
        // The recorder is a member of the fixture and dies with it, so the public must stop
        // pointing at it.
        TWSetPublic("oError", Value::null());
        xb::currentSession().closeAll();
    }
    // Saved filters of two main tables, one of them removed.
    void storeFilters()
    {
        // An ASSERT in this helper returns from the helper alone. The calling test goes on, with
        // the failure recorded, and may then meet a table that is only partly filled.
        ASSERT_TRUE(filter.StoreFilter(Value("Texas customers"), Value("Contacts in Texas")));
        ASSERT_TRUE(filter.StoreFilter(Value("Loaded"), Value("The one the dialog has")));
        ASSERT_TRUE(filter.StoreFilter(Value(kThirty), Value("Thirty characters")));
        ASSERT_TRUE(filter.StoreFilter(Value("Removed"), Value()));
        ASSERT_TRUE(filter.DeleteFilter(Value("Removed")));
        // The alias is changed just for this one store, so "Calls only" belongs to another main
        // table, and is set back before the filter table is opened again.
        filter.m_cAlias = QStringLiteral("CONTHIST");
        ASSERT_TRUE(filter.StoreFilter(Value("Calls only"), Value()));
        filter.m_cAlias = QStringLiteral("CONTACT1");
        ASSERT_TRUE(filter.OpenFilterTable());
        // Makes "Loaded" the filter in use. The save dialog accepts that name again, because
        // saving under it replaces the filter's own record and nobody else's.
        filter.m_cFilterName = QStringLiteral("Loaded");
    }
    // The parameter object of a dialog: Store's four entries or three.
    static xb::ObjectRef parameters(int entries)
    {
        auto p = xb::createObject("TWParameters", "twquery");
        auto* params = qobject_cast<TWParameters*>(p.get());
        params->m_aParameters = xb::Array::make(entries);
        // Entry 1 is the outcome: it starts false and turns true only when the user confirms.
        // Entry 2 is the name and entry 3 the description, both starting as empty strings.
        params->m_aParameters->set(1, Value(false));
        for (int i = 2; i <= entries; ++i)
            params->m_aParameters->set(i, Value(QString()));
        return p;
    }
    static Value entry(const xb::ObjectRef& p, int n) { return TWParameterEntry(Value(p), n); }

    template <class T>
    T* open(const QList<Value>& args)
    {
        // The class name comes from T's meta object, so it cannot drift from the type used in the
        // cast below. The arguments are passed on to the dialog in the order given.
        const xb::ObjectRef made = xb::createObject(T::staticMetaObject.className(), "twquery", args);
        T* d = qobject_cast<T*>(made.get());
        // The reference is stored before the cast is checked. It is what keeps the returned raw
        // pointer usable after this function ends, until TearDown clears the list or the dialog is
        // released.
        held << made;
        // A dialog that could not be made, or is of another class, yields null. Callers must
        // assert on the result before using it.
        if (d) {
            d->show();
            d->activateWindow();
            // Focus checks and key presses depend on the dialog being the active window, so wait
            // for that before handing it out.
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        }
        return d;
    }
    // The rows as shown, trailing blanks of padded values dropped.
    static QStringList rows(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            QString t = list->item(i)->text();
            // Only the end is trimmed. Leading blanks stay, so an unwanted indent in the list
            // would still show up in a comparison.
            while (t.endsWith(u' '))
                t.chop(1);
            out << t;
        }
        return out;
    }
    // The general collation's key of a value: letters without accents, in
    // upper case, trailing blanks dropped.
    static QString generalKey(const QString& s)
    {
        // Decomposition splits a letter such as é into e and a combining accent. The accent is a
        // non-spacing mark and is skipped, so "é " and "E" both give the key "E".
        QString out;
        for (QChar c : s.normalized(QString::NormalizationForm_KD))
            if (c.category() != QChar::Mark_NonSpacing)
                out += c.toUpper();
        while (out.endsWith(u' '))
            out.chop(1);
        return out;
    }
    // The distinct non-empty values of a column of a DBF file (cut to width
    // characters when width is above 0), each by its general key, sorted;
    // read by dbfread, not by our engine.
    static QStringList independentValues(const QString& dbf, const QString& column, int width = 0)
    {
        // The script skips nulls, writes dates in ISO form and cuts to the width before testing
        // for blanks. Because the cut comes before the keys are compared, "Santa Fe" and "Santa
        // Rosa" at width 4 become the single key "SANT".
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, json, dbfread\n"
                                "t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='replace')\n"
                                "w = int(sys.argv[3])\n"
                                "out = []\n"
                                "for r in t:\n"
                                "    v = r[sys.argv[2]]\n"
                                "    if v is None: continue\n"
                                "    v = v.isoformat() if hasattr(v, 'isoformat') else str(v)\n"
                                "    if w > 0: v = v[:w]\n"
                                "    if v.strip(): out.append(v)\n"
                                "print(json.dumps(out))\n"),
                 dbf, column, QString::number(width)});
        // A missing interpreter, a timeout or a script error is recorded as a failure and gives an
        // empty list. The caller carries on, so it should not take an empty result for an empty
        // column.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << p.readAllStandardError().toStdString();
            return {};
        }
        QStringList keys;
        for (const QJsonValue& v : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
            if (!keys.contains(generalKey(v.toString())))
                keys << generalKey(v.toString());
        // Sorted by plain string order and not by the table's collation. keysOf does the same,
        // which lets the two lists be compared without regard to the order of display.
        keys.sort();
        return keys;
    }
    // Duplicates are deliberately kept, unlike in independentValues. If the dialog listed both
    // "Paris" and "PARIS", two equal keys would remain and the comparison would fail.
    static QStringList keysOf(const QStringList& texts)
    {
        QStringList keys;
        for (const QString& t : texts)
            keys << generalKey(t);
        keys.sort();
        return keys;
    }

    static inline QTemporaryDir* root = nullptr;
    static inline sampledb::Installation* gm = nullptr;
    QTemporaryDir dir;
    // Handed to dialogs by address, so it must outlive them. That holds because TearDown drops the
    // dialogs before the fixture's members are destroyed.
    ListingFilter filter;
    xb::ObjectRef messages;
    twtest::ErrorRecorder errors;
    // Message texts in the order they appeared. Loops clear it for each case, so a count of 1
    // means one message for that case.
    QStringList shown;
    QList<xb::ObjectRef> held; // the dialogs a test made, alive until it ends
};

} // namespace

// The name is checked when the focus leaves the field. Each case gets a new dialog, so neither a
// refusal nor a typed text carries over to the next one.
TEST_F(Pickers, SaveFilterRefusesTheNameOfAnotherSavedFilterOnly)
{
    storeFilters();
    struct Case {
        QString typed;
        bool refused;
    };
    const Case cases[] = {
        {QStringLiteral("Texas customers"), true},
        {QStringLiteral("TEXAS Customers"), true},
        // The loaded filter's own name, in any case and with blanks around it.
        {QStringLiteral("  loaded  "), false},
        {QStringLiteral("LOADED"), false},
        // Another main table's filter and a removed one are not seen.
        {QStringLiteral("Calls only"), false},
        {QStringLiteral("Removed"), false},
        // Names compare by the 30 characters of the NAME field.
        {kThirty + QStringLiteral("XYZ"), true},
        {kThirty.left(29), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        shown.clear();
        const xb::ObjectRef params = parameters(4);
        auto* d = open<TWGetSavedFilterName>({Value(&filter), Value(params), Value::null()});
        ASSERT_TRUE(d);
        d->txtName->setFocus();
        // Empties the field whatever name the dialog started with. This also gives the moment at
        // which OK must be disabled, before anything is typed.
        d->txtName->selectAll();
        QTest::keyClick(d->txtName, Qt::Key_Delete);
        EXPECT_FALSE(d->cmdOK->isEnabled());
        QTest::keyClicks(d->txtName, c.typed);
        // OK follows the trimmed text: "  loaded  " enables it, while the empty case leaves it
        // disabled.
        EXPECT_EQ(d->cmdOK->isEnabled(), !c.typed.trimmed().isEmpty());
        // Tab takes the focus away, which sets off the name check. Events are then processed so
        // that the focus has settled before it is examined.
        QTest::keyClick(d->txtName, Qt::Key_Tab);
        QCoreApplication::processEvents();
        if (c.refused) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith(u"A saved filter with this name already exists")) << shown[0].toStdString();
            // A refusal puts the focus back and leaves the text as typed, blanks and extra
            // characters included, so the user can correct it.
            EXPECT_EQ(QApplication::focusWidget(), d->txtName);
            EXPECT_EQ(d->txtName->text(), c.typed);
        } else {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_NE(QApplication::focusWidget(), d->txtName);
        }
        d->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Pickers, SaveFilterHandsBackTheNameAndDescriptionOnOK)
{
    storeFilters();
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(30000);
    const xb::ObjectRef params = parameters(4);
    // The padded form is how a name comes out of the fixed-width NAME field. The dialog must show
    // it without the blanks, as checked below.
    TWSetParameterEntry(Value(params), 2, Value(QStringLiteral("Loaded                        ")));
    TWSetParameterEntry(Value(params), 3, Value(QStringLiteral("The one the dialog has")));
    const xb::ObjectRef made =
        xb::createObject("TWGetSavedFilterName", "twquery", {Value(&filter), Value(params), Value::null()});
    auto* d = qobject_cast<TWGetSavedFilterName*>(made.get());
    ASSERT_TRUE(d);
    // Turns null when the dialog is destroyed, which makes it possible to ask about its lifetime
    // without touching a dangling pointer.
    QPointer<TWGetSavedFilterName> guard(d);
    EXPECT_EQ(d->txtName->text(), "Loaded");
    EXPECT_EQ(d->edtDescrip->toPlainText(), "The one the dialog has");
    // Must be arranged before Show(1), which does not return until the dialog closes. The steps in
    // the lambda run while that call is waiting.
    twtest::answerWhenShown<TWGetSavedFilterName>([this](TWGetSavedFilterName* dlg) {
        dlg->activateWindow();
        dlg->txtName->setFocus();
        dlg->txtName->selectAll();
        // Enter with a taken name: told, and the dialog stays.
        QTest::keyClicks(dlg->txtName, "Texas customers");
        // Return would normally confirm through OK, but the name check comes first: one message
        // appears, the dialog stays open and the same window goes on to accept another name.
        QTest::keyClick(dlg->txtName, Qt::Key_Return);
        EXPECT_EQ(shown.size(), 1);
        EXPECT_TRUE(dlg->isVisible());
        dlg->txtName->selectAll();
        QTest::keyClicks(dlg->txtName, "Large accounts");
        dlg->edtDescrip->setFocus();
        dlg->edtDescrip->selectAll();
        QTest::keyClicks(dlg->edtDescrip, "Over a million");
        QTest::mouseClick(dlg->cmdOK, Qt::LeftButton);
    });
    d->Show(1);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(entry(params, 1).toBool());
    EXPECT_EQ(entry(params, 2).toString(), "Large accounts");
    EXPECT_EQ(entry(params, 3).toString(), "Over a million");
    // made still holds its reference here. A null guard therefore proves that closing the dialog
    // destroyed it, and not that the last reference was dropped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    // Escape cancels and leaves entry 1 false.
    const xb::ObjectRef again = parameters(4);
    const xb::ObjectRef second =
        xb::createObject("TWGetSavedFilterName", "twquery", {Value(&filter), Value(again), Value::null()});
    auto* c = qobject_cast<TWGetSavedFilterName*>(second.get());
    ASSERT_TRUE(c);
    twtest::answerWhenShown<TWGetSavedFilterName>([](TWGetSavedFilterName* dlg) {
        dlg->activateWindow();
        QTest::keyClicks(dlg->txtName, "Something");
        QTest::keyClick(dlg->txtName, Qt::Key_Escape);
    });
    c->Show(1);
    EXPECT_FALSE(watchdog.fired);
    // A name was typed before Escape, so this shows that entry 1 follows the way the dialog was
    // closed and not the contents of its fields.
    EXPECT_FALSE(entry(again, 1).toBool());
}

TEST_F(Pickers, SelectFilterListsTheTablesSavedFiltersAndPicksOne)
{
    storeFilters();
    // The table's own records, read by dbfread: those of this main table
    // that are not deleted, by their upper-cased names.
    QStringList expected;
    for (const QJsonValue& r : tabletest::dbfreadRecords(dir.filePath("filters.dbf"))) {
        // In each record the name comes first and the alias second. Requiring four columns keeps a
        // differently built table from matching by chance.
        const QJsonArray a = r.toArray();
        if (a.size() == 4 && a[1].toString().trimmed() == u"CONTACT1")
            expected << a[0].toString().trimmed();
    }
    std::sort(expected.begin(), expected.end(),
              [](const QString& l, const QString& r) { return l.toUpper() < r.toUpper(); });
    // Guards against an expectation that is wrong in the same way as the dialog. Five filters were
    // stored; one was deleted and one belongs to CONTHIST, which leaves three.
    ASSERT_EQ(expected, QStringList({kThirty, "Loaded", "Texas customers"}));

    const xb::ObjectRef params = parameters(3);
    auto* d = open<TWGetSavedFilter>({Value(&filter), Value(params)});
    ASSERT_TRUE(d);
    EXPECT_EQ(rows(d->lstFilters), expected);
    EXPECT_EQ(d->lstFilters->currentRow(), 0);
    EXPECT_EQ(d->edtDescrip->toPlainText(), "Thirty characters");
    EXPECT_EQ(d->edtDescrip->focusPolicy(), Qt::NoFocus);
    // A click on a row shows its description; a double click takes it.
    const QRect third = d->lstFilters->visualItemRect(d->lstFilters->item(2));
    QTest::mouseClick(d->lstFilters->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(d->edtDescrip->toPlainText(), "Contacts in Texas");
    QTest::mouseDClick(d->lstFilters->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_TRUE(entry(params, 1).toBool());
    // The name comes back at the full field width: 15 characters and 15 blanks. The last check of
    // this test shows that RetrieveFilter accepts it in that padded form.
    EXPECT_EQ(entry(params, 2).toString(), QStringLiteral("Texas customers").leftJustified(30));
    EXPECT_EQ(entry(params, 3).toString(), "Contacts in Texas");
    EXPECT_TRUE(d->lRelease());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The picked name retrieves the filter.
    EXPECT_TRUE(filter.RetrieveFilter(entry(params, 2)));
}

TEST_F(Pickers, AnOlderTableWithoutDescriptionsHidesThem)
{
    QDir(dir.path()).mkdir("old");
    const QString old = dir.filePath("old/filters.dbf");
    // This layout has no description column. The reset lets go of the new table at once, so the
    // filter can open the file by itself.
    xb::Table::create(old, {{"NAME", 'C', 30}, {"ALIAS", 'C', 90}, {"FILTEXPR", 'M', 4}}).reset();
    filter.m_cSavedFilterTable = old;
    // Storing succeeds although there is nowhere to put the description, which is simply dropped.
    ASSERT_TRUE(filter.StoreFilter(Value("Texas customers"), Value("not kept")));
    const xb::ObjectRef p3 = parameters(3);
    auto* pick = open<TWGetSavedFilter>({Value(&filter), Value(p3)});
    ASSERT_TRUE(pick);
    EXPECT_EQ(rows(pick->lstFilters), QStringList({"Texas customers"}));
    EXPECT_TRUE(pick->edtDescrip->isHidden());
    pick->Release();
    const xb::ObjectRef p4 = parameters(4);
    auto* name = open<TWGetSavedFilterName>({Value(&filter), Value(p4), Value::null()});
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->edtDescrip->isHidden());
    EXPECT_TRUE(name->lblDescrip->isHidden());
    // Hiding the fields is not enough, the layout must close up too. The gap between the name
    // field and OK has to be less than twice the height of that field.
    EXPECT_LT(name->cmdOK->geometry().top() - name->txtName->geometry().bottom(), name->txtName->height() * 2);
    name->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Pickers, ValuesListsEqualAnIndependentReadingOfTheTable)
{
    // Describes the fields of the open tables to the filter before the dialogs ask for their
    // values.
    ASSERT_TRUE(filter.SetupFieldCollection());
    const QString contact1 = gm->fullSetDir + QStringLiteral("CONTACT1.DBF");
    struct Case {
        const char* field;
        int length;
        const char* column;
    };
    // A length of 0 lists whole values. A length of 4 cuts them first, so cities that share their
    // first four letters count once.
    const Case cases[] = {
        {"CONTACT1.CITY", 0, "CITY"},
        {"CONTACT1.CITY", 4, "CITY"},
        {"CONTACT1.STATE", 0, "STATE"},
        {"CONTACT1.CREATEON", 0, "CREATEON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.length));
        // The fourth argument is the place for a values method, the fifth the length to cut to,
        // and the last tells whether the dialog survives OK so that its choice can be read.
        const xb::ObjectRef made = xb::createObject(
            "TWGetValues", "twquery",
            {Value(QString::fromLatin1(c.field)), Value("CONTACT1"), Value(&filter), Value(QString()), Value(c.length),
             Value(QString()), Value(false)});
        auto* d = qobject_cast<TWGetValues*>(made.get());
        // The list is filled while the dialog is being created, so it can be read without showing
        // the window. On failure the object is null and the collected messages explain why.
        ASSERT_TRUE(d) << shown.join(u'\n').toStdString();
        QStringList expected = independentValues(contact1, QString::fromLatin1(c.column), c.length);
        QStringList got = keysOf(rows(d->lstValues));
        // The text on display depends on the date format in force. The cursor's own values are
        // read instead and written as ISO dates, the form the Python script gives.
        if (QString::fromLatin1(c.column) == u"CREATEON") {
            // Dates: compared as days.
            got.clear();
            xb::WorkArea* values = xb::currentSession().findAlias(d->m_cCursor);
            for (int r = 1; r <= values->recordCount(); ++r) {
                values->go(r);
                got << values->value(0).toDate().toString(Qt::ISODate);
            }
            got.sort();
        }
        // Two empty lists would also be equal, for example after a failed reading, so more than
        // one value is required before the comparison means anything.
        EXPECT_GT(got.size(), 1);
        EXPECT_EQ(got, expected);
        if (c.length > 0) {
            xb::WorkArea* values = xb::currentSession().findAlias(d->m_cCursor);
            EXPECT_EQ(values->table()->fields().first().width, c.length);
            EXPECT_EQ(values->table()->fields().first().name, "VALUES");
        }
        // Copied before the release, because the dialog and its m_cCursor no longer exist when the
        // session is searched for the cursor.
        const QString cursor = d->m_cCursor;
        d->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(xb::currentSession().findAlias(cursor)) << "the values cursor is closed";
    }
}

TEST_F(Pickers, ValuesOfSmallTablesByTheFieldsKind)
{
    // Letter case and trailing blanks make no second row; empty values and
    // deleted records are left out; a logical field lists N and Y.
    xb::DataSession& s = xb::currentSession();
    s.createCursor("PEOPLE", {{"NAME", 'C', 12}, {"BLANK", 'C', 5}, {"ACTIVE", 'L', 1}}, 0);
    xb::WorkArea& people = s.current();
    for (const char* n : {"acme", "ACME", "Acme  ", "", "Bolt", "zeta"})
        people.appendValues({Value(QString::fromLatin1(n)), Value(QString()), Value(true)});
    // Record 6 is "zeta". Once it is deleted and the empty name is left out, the three spellings
    // of acme and "Bolt" make two rows.
    people.go(6);
    people.deleteRecord();
    auto* fields = qobject_cast<TWFieldCollection*>(filter.m_oFieldCollection.toObject());
    // This test does not call SetupFieldCollection, so the logical field is described by hand. Its
    // type "L" is what selects the N and Y list.
    auto* active = qobject_cast<TWField*>(fields->AddItem(Value("PEOPLE.ACTIVE")).toObject());
    ASSERT_TRUE(active);
    active->m_cFieldName = QStringLiteral("PEOPLE.ACTIVE");
    active->m_cFieldType = QStringLiteral("L");
    struct Case {
        const char* field;
        int length;
        QStringList rows;
    };
    // ACTIVE is true in every record, yet N is expected as well: the pair is fixed and not
    // gathered from the data. BLANK has only empty values and gives an empty list.
    const Case cases[] = {
        {"PEOPLE.NAME", 0, {"acme", "Bolt"}},
        {"PEOPLE.NAME", 10, {"acme", "Bolt"}},
        {"PEOPLE.BLANK", 0, {}},
        {"PEOPLE.ACTIVE", 0, {"N", "Y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.length));
        const xb::ObjectRef made = xb::createObject(
            "TWGetValues", "twquery",
            {Value(QString::fromLatin1(c.field)), Value("PEOPLE"), Value(&filter), Value(QString()), Value(c.length),
             Value(QString()), Value(false)});
        auto* d = qobject_cast<TWGetValues*>(made.get());
        ASSERT_TRUE(d) << shown.join(u'\n').toStdString();
        QStringList got;
        for (const QString& r : rows(d->lstValues))
            got << r.trimmed();
        ASSERT_EQ(got.size(), c.rows.size()) << got.join(u',').toStdString();
        EXPECT_EQ(keysOf(got), keysOf(c.rows));
        // Having nothing to list is not an error. The BLANK case must still make a dialog and must
        // not show a message.
        EXPECT_TRUE(shown.isEmpty());
        d->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Pickers, AValuesMethodMakesTheListAndAKeptDialogHandsBackTheChoice)
{
    // The text is evaluated with toFilter, tcField and tcAlias standing for this dialog's filter,
    // field and alias. The last argument is true, so the dialog outlives OK.
    const xb::ObjectRef made = xb::createObject(
        "TWGetValues", "twquery",
        {Value("CONTACT1.KEY1"), Value("CONTACT1"), Value(&filter), Value("toFilter.MakeList(tcField, tcAlias)"),
         Value(0), Value(QString()), Value(true)});
    auto* d = qobject_cast<TWGetValues*>(made.get());
    ASSERT_TRUE(d) << shown.join(u'\n').toStdString();
    QPointer<TWGetValues> guard(d);
    EXPECT_EQ(filter.asked, "CONTACT1.KEY1|CONTACT1");
    EXPECT_EQ(d->m_cCursor, "_TEMP2");
    EXPECT_EQ(rows(d->lstValues), QStringList({"Red", "Green", "Blue"}));
    twtest::TestAnswersTheWindows answering;
    twtest::ModalWatchdog watchdog(30000);
    twtest::answerWhenShown<TWGetValues>([](TWGetValues* dlg) {
        QListWidget* l = dlg->lstValues;
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(0)).center());
        // Ctrl adds the third row to the selection; a plain click would replace the first row with
        // it.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::ControlModifier, l->visualItemRect(l->item(2)).center());
        QTest::mouseClick(dlg->cmdOK, Qt::LeftButton);
    });
    d->Show(1);
    EXPECT_FALSE(watchdog.fired);
    // Kept alive: hidden, not released, so the choice can be read.
    ASSERT_FALSE(guard.isNull());
    // Any deletion queued by closing would take effect here, so the second check of guard shows
    // that the dialog was really kept and not just awaiting its end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(d->m_lOK);
    EXPECT_FALSE(d->isVisible());
    // Rows count from 1 like records do, so list items 0 and 2 are reported as 1 and 3.
    EXPECT_EQ(d->selectedRows(), QList<int>({1, 3}));
    // The cursor stays open as long as the dialog, since the row numbers mean nothing without it.
    // Release closes both.
    ASSERT_TRUE(xb::currentSession().findAlias(u"_TEMP2"));
    d->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(xb::currentSession().findAlias(u"_TEMP2"));

    // A method may answer with XML rows instead.
    auto xml = xb::createObject(
        "TWGetValues", "twquery",
        {Value("CONTACT1.KEY1"), Value("CONTACT1"), Value(&filter),
         Value("'<rows><row><v>North</v></row><row><v>South</v></row></rows>'"), Value(0), Value(QString()),
         Value(false)});
    auto* x = qobject_cast<TWGetValues*>(xml.get());
    ASSERT_TRUE(x) << shown.join(u'\n').toStdString();
    EXPECT_EQ(rows(x->lstValues), QStringList({"North", "South"}));
    x->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Pickers, AFailingValuesMethodIsLoggedAndTheUserIsTold)
{
    struct Case {
        const char* method;
        int error; // 0: no error raised, the method just made no list
    };
    // The first two raise an error. The last two evaluate normally, to a logical value and to a
    // plain text, but neither leaves a list. In an expression the equals sign compares, so cAlias
    // is not assigned.
    const Case cases[] = {
        // A method with side effects is refused in a text from data.
        {"toFilter.Forget()", 1},
        {"NoSuchFunction(tcField)", 1},
        {"toFilter.cAlias = 'x' and .T.", 0},
        {"'not a list'", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        shown.clear();
        errors.numbers.clear();
        const xb::ObjectRef made = xb::createObject(
            "TWGetValues", "twquery",
            {Value("CONTACT1.KEY1"), Value("CONTACT1"), Value(&filter), Value(QString::fromLatin1(c.method)), Value(0),
             Value(QString()), Value(false)});
        // Creation gives no object at all, so a caller has to test the result before showing it.
        EXPECT_FALSE(made);
        EXPECT_FALSE(filter.forgotten);
        // One message for the user in every case, whether or not an error was also recorded.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(u"The values of CONTACT1.KEY1 could not be listed")) << shown[0].toStdString();
        if (c.error)
            EXPECT_EQ(errors.numbers, QList<int>({c.error}));
        else
            EXPECT_TRUE(errors.numbers.isEmpty());
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<TWGetValues*>(w) && w->isVisible());
    }
    // Confirms that the text with "cAlias = 'x'" only compared and left the filter's alias as it
    // was.
    EXPECT_EQ(filter.m_cAlias, "CONTACT1");
}

TEST_F(Pickers, DialogsRendered)
{
    storeFilters();
    ASSERT_TRUE(filter.SetupFieldCollection());
    // The dialogs are made anew inside the lambda, so each is laid out with the font in force for
    // that run. An ASSERT here leaves the lambda alone, not the whole test.
    twtest::atNormalAndLargerFont([&](const char* scale) {
        const xb::ObjectRef p4 = parameters(4);
        TWSetParameterEntry(Value(p4), 2, Value("Loaded"));
        TWSetParameterEntry(Value(p4), 3, Value("The one the dialog has"));
        auto* name = open<TWGetSavedFilterName>({Value(&filter), Value(p4), Value::null()});
        ASSERT_TRUE(name);
        twtest::expectButtonsWhole(name, {name->cmdOK, name->cmdCancel});
        EXPECT_TRUE(twtest::saveWindowPng(name, "filter-png", "save-filter", scale));
        name->Release();
        const xb::ObjectRef p3 = parameters(3);
        auto* pick = open<TWGetSavedFilter>({Value(&filter), Value(p3)});
        ASSERT_TRUE(pick);
        twtest::expectButtonsWhole(pick, {pick->cmdOK, pick->cmdCancel});
        EXPECT_TRUE(twtest::saveWindowPng(pick, "filter-png", "select-filter", scale));
        pick->Release();
        auto* values = open<TWGetValues>({Value("CONTACT1.CITY"), Value("CONTACT1"), Value(&filter), Value(QString()),
                                          Value(0), Value(QString()), Value(true)});
        ASSERT_TRUE(values);
        // Selects two rows that are not adjacent, so the picture shows a multiple choice. CITY
        // must list at least four values for item 3 to exist.
        values->lstValues->item(1)->setSelected(true);
        values->lstValues->item(3)->setSelected(true);
        twtest::expectButtonsWhole(values, {values->cmdOK, values->cmdCancel});
        EXPECT_TRUE(twtest::saveWindowPng(values, "filter-png", "select-values", scale));
        values->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

#include "test_twqpickers.moc"
