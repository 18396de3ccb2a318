// The maintenance form's find, filter, sort and shortcut menu, the find
// dialogs driven by real keys and clicks, the add/edit form and the lookup
// list form, over a real table.

#include "twcommon/twbase.h"
#include "twcommon/twforms.h"
#include "twcommon/twmenu.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"

#include "platform/runtime/object.h"
#include "platform/table/database.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "../support/windowcheck.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Opens its table in the constructor, because the creation protocol that follows already expects
// the main table to be there.
class PeopleForm : public TWMaintForm {
public:
    explicit PeopleForm(const QString& path, const QString& queryClass = QString())
    {
        setObjectName(QStringLiteral("PEOPLE"));
        setWindowTitle(QStringLiteral("People"));
        m_cMainTable = QStringLiteral("PEOPLE");
        m_cQueryClass = queryClass;
        m_cQueryLibrary = QStringLiteral("TESTS");
        {
            // Makes the form's own data session the current one for this block. Without it the
            // table would be opened in the session of whoever creates the form.
            xb::SessionScope scope(DataSessionId());
            xb::currentSession().use(path, QStringLiteral("PEOPLE"), 0, xb::OpenMode::Shared);
            xb::WorkArea& a = *xb::currentSession().findAlias(u"PEOPLE");
            a.indexOn(QStringLiteral("UPPER(NAME)"), QStringLiteral("NAME"));
            // Back to record order after the index is made. The form therefore starts on Bob,
            // record 1, and a search that wants the tag has to select it itself.
            a.setOrder(QString());
        }
        txtName = new TWTextBox(this);
        txtName->setObjectName(QStringLiteral("txtName"));
        txtCity = new TWTextBox(this);
        txtCity->setObjectName(QStringLiteral("txtCity"));
        txtCity->move(0, 30);
        bind(txtName, QStringLiteral("NAME"));
        bind(txtCity, QStringLiteral("CITY"));
    }
    QString name() const { return txtName->text(); }
    int recNo()
    {
        xb::SessionScope scope(DataSessionId());
        return mainArea()->recNo();
    }
    TWTextBox* txtName;
    TWTextBox* txtCity;
};

// The filter object the form is given: its dialog "chooses" the filter set here.
class TestQuery : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cFilter MEMBER m_cFilter)
    Q_PROPERTY(bool lSQL MEMBER m_lSQL)
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)
    Q_PROPERTY(QString cRegistryKey MEMBER m_cRegistryKey)
public:
    Q_INVOKABLE void Show() { m_cFilter = chosen; }
    Q_INVOKABLE void Clear() { m_cFilter.clear(); }
    // Static because the form creates the query object itself from the class name. The test has to
    // set the choice before there is an object to set it on.
    static inline QString chosen;
    QString m_cFilter;
    // Starts as true so that the test can see the form switch it off.
    bool m_lSQL = true;
    QString m_cAlias;
    QString m_cRegistryKey;
};
// The library name must equal m_cQueryLibrary in PeopleForm, or the form does not find the class
// by its name.
XB_REGISTER_CLASS(TestQuery, "TESTS");

class TestApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cRegistryKey MEMBER m_cRegistryKey)
public:
    // The form adds "\Query" to this key for its filter object.
    QString m_cRegistryKey = QStringLiteral("Software\\Tarnwell\\Query");
};

class Lister : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Requery() { ++requeries; }
    int requeries = 0;
};

// Opens the file afresh, so it sees what was really written and not what a form still holds in its
// buffer. A record number past the end gives an empty text. Field 0 is the name and field 1 the
// city.
QString stored(const QString& path, int recno, int field)
{
    xb::TablePtr t = xb::Table::open(path, xb::OpenMode::ReadOnly);
    return recno <= t->recordCount() ? t->value(recno, field).toString().trimmed() : QString();
}

class Forms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("people.dbf");
        xb::TablePtr t = xb::Table::create(path, {{"NAME", 'C', 12}, {"CITY", 'C', 10}, {"BORN", 'D', 8}});
        // Upper and lower case are mixed so that record order and tag order differ. By record the
        // names are Bob, alice, Carol, Alfred, ALBERT, dave; by UPPER(NAME) they are ALBERT,
        // Alfred, alice, Bob, Carol, dave.
        const char* rows[][2] = {{"Bob", "Paris"},      {"alice", "Rome"},   {"Carol", "Oslo"},
                                 {"Alfred", "Lyon"},    {"ALBERT", "Paris"}, {"dave", "Bern"}};
        for (const auto& r : rows) {
            const int n = t->appendBlank();
            t->setValue(n, 0, Value(r[0]));
            t->setValue(n, 1, Value(r[1]));
        }
        // Closed before a form opens the same file in shared mode.
        t->close();
        // Questions are recorded and answered at once, so no test waits for a real message box.
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            asked << text;
            return 6;
        });
        TWSetTransientMessagePresenter([this](const QString& text) {
            // Empty texts are not kept, so the list holds only what a user could have read.
            if (!text.isEmpty())
                shown << text;
        });
    }
    void TearDown() override
    {
        // The dialog goes before the form that opened it. Both are QPointers, so one that a test
        // has already deleted is null here and the delete does nothing.
        delete find.data();
        delete form.data();
        // The handlers set in SetUp capture this fixture, which is destroyed after each test, so
        // they have to be withdrawn here.
        TWSetMessageBox(nullptr);
        TWSetTransientMessagePresenter(nullptr);
        TWSetMenuPresenter(nullptr);
    }
    PeopleForm* open(const QString& queryClass = QString())
    {
        // Null when the form was refused. The tests therefore assert on the result before they use
        // the form.
        form = TWCreateForm<PeopleForm>(path, queryClass);
        return form.data();
    }
    // The find dialog the form opened, shown.
    TWFindAnyFieldForm* openFind()
    {
        form->FindRecord();
        // The form keeps its dialog in m_oFind. The cast gives null if nothing was opened, and
        // then this method returns null too.
        find = qobject_cast<TWFindAnyFieldForm*>(form->m_oFind.toObject());
        if (find && !QTest::qWaitForWindowExposed(find.data()))
            return nullptr;
        return find.data();
    }
    void findNext() { QTest::mouseClick(find->cmdOK, Qt::LeftButton); }
    void chooseField(const char* caption)
    {
        find->cboField->setCurrentIndex(find->cboField->findText(QLatin1String(caption)));
        // Qt sends activated only for a choice made by the user and not for setCurrentIndex, so
        // the signal is sent by hand for the dialog to react.
        emit find->cboField->activated(find->cboField->currentIndex());
    }
    QTemporaryDir dir;
    QString path;
    QPointer<PeopleForm> form;
    QPointer<TWFindAnyFieldForm> find;
    QStringList asked;
    QStringList shown;
};

} // namespace

TEST_F(Forms, FindNextSeeksEachMatchOnTheTagAndWarnsAfterTheLast)
{
    ASSERT_TRUE(open());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    // The dialog takes its field and first value from the control that has the focus when it
    // opens, so this has to come before openFind.
    form->txtName->setFocus();
    ASSERT_TRUE(openFind());
    EXPECT_EQ(find->cboField->currentText(), "Name") << "the field of the active control";
    EXPECT_EQ(find->oFind->txtValue->text(), "Bob") << "with the control's value";

    find->oFind->txtValue->selectAll();
    QTest::keyClicks(find->oFind->txtValue, "al");
    ASSERT_TRUE(find->cmdOK->isEnabled());
    // In the tag's order: ALBERT, Alfred, alice.
    for (const char* expected : {"ALBERT", "Alfred", "alice"}) {
        findNext();
        EXPECT_EQ(form->name(), expected);
    }
    EXPECT_TRUE(shown.isEmpty());
    findNext();
    EXPECT_EQ(form->name(), "alice") << "the form stays on the last match";
    EXPECT_TRUE(shown.contains("No matching record was found.")) << shown.join('|').toStdString();
    findNext();
    EXPECT_EQ(form->name(), "ALBERT") << "the next search starts again";

    // A changed value starts from the top again.
    findNext();
    EXPECT_EQ(form->name(), "Alfred");
    find->oFind->txtValue->clear();
    EXPECT_FALSE(find->cmdOK->isEnabled()) << "nothing to look for";
    // From Alfred, ALBERT lies behind in the tag's order, so the search reaches it only by
    // starting from the top.
    QTest::keyClicks(find->oFind->txtValue, "alb");
    findNext();
    EXPECT_EQ(form->name(), "ALBERT");
}

TEST_F(Forms, FindAnywhereReadsTheTableInOrder)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(openFind());
    // The form is not shown and no control has the focus. The list is sorted by caption, which
    // puts Born before City and Name.
    EXPECT_EQ(find->cboField->currentText(), "Born") << "no active field: the first of the list";
    EXPECT_TRUE(find->oFind->uFindValue().isDate());
    chooseField("Name");
    // The second button of the group looks anywhere in the field, the first only at its start.
    QTest::mouseClick(qobject_cast<QWidget*>(find->oFind->opgWhere->Buttons(2).toObject()), Qt::LeftButton);
    ASSERT_TRUE(find->oFind->anywhere());
    find->oFind->txtValue->clear();
    QTest::keyClicks(find->oFind->txtValue, "AR");
    // Drops earlier messages, so the two checks below concern this search only.
    shown.clear();
    findNext();
    // The letters "ar" occur in no other name, and here they are in the middle, where the tag is
    // of no help.
    EXPECT_EQ(form->name(), "Carol") << "record order, not the tag's";
    EXPECT_TRUE(shown.contains("Searching...")) << "a sequential search, with its wait message";
    findNext();
    EXPECT_EQ(form->name(), "Carol") << "no further match";
    EXPECT_TRUE(shown.contains("No matching record was found."));

    // The city has no tag: the start of the field, without case.
    chooseField("City");
    QTest::mouseClick(qobject_cast<QWidget*>(find->oFind->opgWhere->Buttons(1).toObject()), Qt::LeftButton);
    find->oFind->txtValue->clear();
    QTest::keyClicks(find->oFind->txtValue, "par");
    findNext();
    // The form stood on Carol, record 3. The changed field makes the search start at the top
    // again, so it finds Paris in record 1 and then in record 5.
    EXPECT_EQ(form->name(), "Bob");
    findNext();
    EXPECT_EQ(form->name(), "ALBERT");
}

TEST_F(Forms, ChoosingAFieldKeepsOnlyAValueThatSuitsIt)
{
    // The type is that of the newly chosen field, and kept is the type letter of the resulting
    // value. A text stays for C and M fields and a number for I, while a value that does not suit
    // gives way to one of the field's type.
    const struct {
        Value value;
        const char* type;
        const char* kept; // type letter of the answer
        bool same; // the value is kept as it was
    } cases[] = {
        {Value("al"), "C", "C", true},     {Value("al"), "M", "C", true},  {Value("al"), "D", "D", false},
        {Value("al"), "N", "N", false},    {Value(3.0), "I", "N", true},   {Value(3.0), "C", "C", false},
        {Value::emptyDate(), "D", "D", true}, {Value(true), "L", "L", true},
    };
    for (const auto& c : cases) {
        const Value v = TWFindAnyFieldForm::valueForFieldType(c.value, QLatin1String(c.type));
        EXPECT_EQ(v.typeLetter(), c.kept[0]) << c.type;
        EXPECT_EQ(v == c.value, c.same) << c.type;
    }

    ASSERT_TRUE(open());
    ASSERT_TRUE(openFind());
    chooseField("Name");
    // The typed text shows what happens on each change of field: it stays for City and is dropped
    // for Born, where a date is expected.
    QTest::keyClicks(find->oFind->txtValue, "xy");
    chooseField("City");
    EXPECT_EQ(find->oFind->txtValue->text(), "xy") << "a text suits another text field";
    chooseField("Born");
    EXPECT_TRUE(find->oFind->uFindValue().isDate());
    EXPECT_FALSE(find->oFind->opgWhere->isEnabled()) << "where to look applies to text only";
}

TEST_F(Forms, TheShortcutMenuFollowsTheFormsRightsAndState)
{
    // Has to be set before the filter object is shown, since its Show only copies this text.
    TestQuery::chosen = QStringLiteral("CITY = 'Rome' or CITY = 'Lyon'");
    TestApp app;
    TWSetPublic(QStringLiteral("oApp"), Value(static_cast<QObject*>(&app)));
    const bool opened = open(QStringLiteral("TestQuery"));
    // The application object is needed only while the form is created. It is a local, so its
    // public name is cleared at once, before an assertion can leave the test.
    TWSetPublic(QStringLiteral("oApp"), Value::null());
    ASSERT_TRUE(opened);
    ASSERT_TRUE(form->m_lCanFilter);
    auto* query = qobject_cast<TestQuery*>(form->m_oQuery.toObject());
    ASSERT_TRUE(query);
    EXPECT_EQ(query->m_cAlias, "PEOPLE");
    EXPECT_EQ(query->m_cRegistryKey, "Software\\Tarnwell\\Query\\Query");
    QList<TWMenuBarView> seen;
    QString choose;
    // Stands in for the user: it keeps the bars it was shown and returns the index of the one
    // named in choose. With choose empty nothing is picked.
    TWSetMenuPresenter([&](const QList<TWMenuBarView>& bars, int, int) -> QList<int> {
        seen = bars;
        for (int i = 0; i < bars.size(); ++i)
            if (!choose.isEmpty() && bars[i].prompt == choose)
                return {i};
        return {};
    });
    const auto prompts = [&] {
        // Writes the menu as one line, with [off] for a disabled bar and [on] for a marked one, so
        // that a single comparison covers order and state.
        QStringList out;
        for (const TWMenuBarView& b : seen)
            out << (b.separator ? QStringLiteral("-") : b.prompt + (b.disabled ? QStringLiteral("[off]") : QString())
                                                          + (b.marked ? QStringLiteral("[on]") : QString()));
        return out.join(u'|');
    };
    // A right-click on the form.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    // Near the lower left corner, away from the text boxes at the top, so the click belongs to the
    // form itself.
    const QPoint at(5, form->height() - 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, form->mapToGlobal(at));
    QApplication::sendEvent(form.data(), &click);
    // Bob is record 1, so First and Previous are off. Nothing has been edited yet, so Save and
    // Revert are off as well.
    EXPECT_EQ(prompts(), "&New Record|D&uplicate Record|&Delete|&Save[off]|Re&vert[off]|-|&Find...|F&ilter|-|"
                         "Fi&rst Record[off]|&Last Record|&Previous Record[off]|Ne&xt Record");

    // Choosing Filter sets the filter; a current record outside it is left
    // for the first one that meets it.
    choose = QStringLiteral("F&ilter");
    QApplication::sendEvent(form.data(), &click);
    EXPECT_EQ(form->m_cFilter, "CITY = 'Rome' or CITY = 'Lyon'");
    EXPECT_FALSE(query->m_lSQL);
    // Bob lives in Paris and falls outside the filter. The first record that meets it is alice
    // from Rome, and the next is Alfred from Lyon.
    EXPECT_EQ(form->name(), "alice");
    EXPECT_TRUE(form->NextRecord());
    EXPECT_EQ(form->name(), "Alfred");
    // On the last record the move still returns true and stays where it is, so the result alone
    // does not show the end. m_lLast does.
    EXPECT_TRUE(form->NextRecord());
    EXPECT_EQ(form->name(), "Alfred") << "the last record in the filter";
    EXPECT_TRUE(form->m_lLast);

    // Marked while set; choosing it again clears it.
    choose.clear();
    form->ShowMenu();
    EXPECT_TRUE(prompts().contains("F&ilter[on]")) << prompts().toStdString();
    choose = QStringLiteral("F&ilter");
    form->ShowMenu();
    EXPECT_TRUE(form->m_cFilter.isEmpty());
    EXPECT_TRUE(form->PreviousRecord());
    // Carol from Oslo was outside the filter, so reaching her from Alfred shows that the filter is
    // really gone.
    EXPECT_EQ(form->name(), "Carol");
}

TEST_F(Forms, AFormThatMayNotChangeOffersOnlyFindingAndMoving)
{
    ASSERT_TRUE(open());
    // Changed after creation, which works because the menu reads these rights when it is shown.
    form->m_lCanAdd = form->m_lCanDelete = form->m_lCanEdit = false;
    form->m_lCanSort = true;
    QStringList prompts;
    TWSetMenuPresenter([&](const QList<TWMenuBarView>& bars, int, int) -> QList<int> {
        for (const TWMenuBarView& b : bars)
            prompts << (b.separator ? QStringLiteral("-") : b.prompt);
        return {};
    });
    form->ShowMenu();
    // Without the rights, the bars for adding, deleting and saving are left out altogether instead
    // of being disabled, and the separator in front of them goes too.
    EXPECT_EQ(prompts.join(u'|'), "&Find...|S&ort...|-|Fi&rst Record|&Last Record|&Previous Record|Ne&xt Record")
        << "no filter without a filter object";
}

TEST_F(Forms, DuplicateRecordCopiesTheCurrentOne)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(form->DuplicateRecord());
    // The copy is the current record now and the form shows it, but it has the same values as the
    // original. Only record 7 in the file proves that a new one was made.
    EXPECT_EQ(form->name(), "Bob");
    EXPECT_EQ(form->txtCity->text(), "Paris");
    EXPECT_TRUE(form->Save());
    // SetUp writes six records, so the copy is the seventh.
    EXPECT_EQ(stored(path, 7, 0), "Bob");
    EXPECT_EQ(stored(path, 7, 1), "Paris");
}

TEST_F(Forms, ADuplicateOfATableOfTheCurrentDatabaseGetsItsOwnKey)
{
    // The database names NAME's tag as the primary key: the copy keeps the
    // key its appending gave it (blank), everything else is copied.
    QFile definition(dir.filePath("people.tdb"));
    ASSERT_TRUE(definition.open(QIODevice::WriteOnly));
    // The key is given by the name of the tag, which must match the one that PeopleForm creates.
    definition.write(R"({ "tables": { "PEOPLE": { "file": "people.dbf", "primaryKey": "NAME" } } })");
    definition.close();
    xb::openDatabase(definition.fileName());
    xb::setCurrentDatabase(QStringLiteral("PEOPLE"));
    // Runs on every way out, also when an assertion ends the test early. Otherwise the database
    // would stay current for the tests that follow.
    const auto closeDatabase = qScopeGuard([] {
        xb::setCurrentDatabase(QString());
        xb::closeDatabases();
    });
    // Opened only now, because the database has to be current when the form duplicates a record.
    ASSERT_TRUE(open());
    ASSERT_TRUE(form->DuplicateRecord());
    EXPECT_EQ(form->name(), "");
    EXPECT_EQ(form->txtCity->text(), "Paris");
}

TEST_F(Forms, TheAddEditFormSavesOnOkAndRevertsOnCancel)
{
    // Builds its own layout around cmdOK and cmdCancel, which come from the base class.
    class PersonForm : public TWAddEditForm {
    public:
        explicit PersonForm(const QString& path)
        {
            setWindowTitle(QStringLiteral("Person"));
            m_cMainTable = QStringLiteral("PEOPLE");
            m_cPrimaryKey = QStringLiteral("NAME");
            {
                xb::SessionScope scope(DataSessionId());
                xb::currentSession().use(path, QStringLiteral("PEOPLE"), 0, xb::OpenMode::Shared);
                xb::currentSession().findAlias(u"PEOPLE")->indexOn(QStringLiteral("UPPER(NAME)"), QStringLiteral("NAME"));
            }
            txtName = new TWTextBox(this);
            txtName->setObjectName(QStringLiteral("txtName"));
            bind(txtName, QStringLiteral("NAME"));
            auto* rows = new QVBoxLayout(this);
            rows->addWidget(txtName);
            auto* buttons = new QHBoxLayout;
            buttons->addStretch();
            buttons->addWidget(cmdOK);
            buttons->addWidget(cmdCancel);
            rows->addLayout(buttons);
        }
        TWTextBox* txtName;
    };
    // A new record for a parent: OK saves it.
    QPointer<PersonForm> add = new PersonForm(path);
    // The arguments are the key of the record, a value left empty here, and the name of the parent
    // for the caption. An empty key asks for a new record.
    add->setCreationArguments({Value(QString()), Value(), Value("Acme")});
    // The form is made with new and not with TWCreateForm, since the arguments have to be set
    // between the constructor and the creation protocol.
    ASSERT_TRUE(add->runCreation());
    EXPECT_EQ(add->windowTitle(), "New Person for Acme");
    EXPECT_FALSE(add->m_lCanAdd);
    add->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(add.data()));
    add->txtName->setFocus();
    QTest::keyClicks(add->txtName, "Eve");
    QTest::mouseClick(add->cmdOK, Qt::LeftButton);
    // OK ends the editing but the object remains, so the caller can read m_lSaved and then delete
    // it.
    EXPECT_TRUE(add->m_lSaved);
    EXPECT_EQ(stored(path, 7, 0), "Eve");
    EXPECT_TRUE(asked.isEmpty()) << "the OK button never asks";
    delete add.data();

    // Editing a record by its key: Cancel writes nothing.
    QPointer<PersonForm> edit = new PersonForm(path);
    // Written in capitals because the tag holds UPPER(NAME). It finds the record stored as Carol.
    edit->setCreationArguments({Value("CAROL"), Value(), Value("Acme")});
    ASSERT_TRUE(edit->runCreation());
    EXPECT_EQ(edit->windowTitle(), "Edit Person for Acme");
    EXPECT_EQ(edit->txtName->text(), "Carol");
    edit->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit.data()));
    twtest::atNormalAndLargerFont([&](const char* scale) {
        QApplication::processEvents();
        edit->adjustSize();
        EXPECT_TRUE(twtest::saveWindowPng(edit.data(), "forms-png", "addedit", scale));
    });
    edit->txtName->setText("Caroline");
    QTest::mouseClick(edit->cmdCancel, Qt::LeftButton);
    EXPECT_FALSE(edit->m_lSaved);
    // Read from the file: Carol is record 3, and the changed text in the box did not get there.
    EXPECT_EQ(stored(path, 3, 0), "Carol");
    delete edit.data();
}

TEST_F(Forms, TheLookupListFormReloadsItsCallerOnce)
{
    class LookupList : public TWMaintFormLookup {
    public:
        explicit LookupList(const QString& path)
        {
            m_cMainTable = QStringLiteral("PEOPLE");
            // Holds to the end of the constructor, so the table is opened in the form's own
            // session.
            xb::SessionScope scope(DataSessionId());
            xb::currentSession().use(path, QStringLiteral("PEOPLE"), 0, xb::OpenMode::Shared);
        }
    };
    Lister caller;
    auto* list = new LookupList(path);
    list->setCreationArguments({Value(static_cast<QObject*>(&caller))});
    ASSERT_TRUE(list->runCreation());
    EXPECT_EQ(list->m_oCaller.toObject(), &caller);
    // The release is run by hand and the object deleted afterwards. Both ways lead to the end of
    // the form, yet the caller's list may be reloaded only once.
    list->ReleaseMembers();
    delete list;
    EXPECT_EQ(caller.requeries, 1);
}

TEST_F(Forms, TheFindDialogAtBothFonts)
{
    ASSERT_TRUE(open());
    twtest::atNormalAndLargerFont([&](const char* scale) {
        // The form keeps its dialog between calls, so it is deleted here to have a new one laid
        // out for the current font. On the first pass the pointer is null.
        delete find.data();
        ASSERT_TRUE(openFind());
        find->adjustSize();
        QApplication::processEvents();
        twtest::expectButtonsWhole(find.data(), {find->cmdOK, find->cmdCancel});
        EXPECT_TRUE(find->oFind->txtValue->isVisible());
        EXPECT_TRUE(twtest::saveWindowPng(find.data(), "forms-png", "find", scale));
    });
    // Escape closes it.
    find->oFind->txtValue->setFocus();
    QTest::keyClick(find->oFind->txtValue, Qt::Key_Escape);
    QApplication::processEvents();
    // Accepts both outcomes: the pointer is null if closing deleted the dialog, and otherwise the
    // dialog must be hidden.
    EXPECT_TRUE(!find || !find->isVisible());
}

#include "test_twforms.moc"
