// The data-maintenance form over a real table: new records nobody touched
// are dropped, moving off a change asks when the form does not save by
// itself, a form that may not edit writes nothing, the duplicate-key texts,
// and two processes editing one record meeting the conflict rules.

#include "twcommon/twbase.h"
#include "twcommon/twctrls.h"
#include "twcommon/twmaintform.h"
#include "twcommon/twmessage.h"

#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// A form over the people table at a path.
class PeopleForm : public TWMaintForm {
public:
    explicit PeopleForm(const QString& path)
    {
        setObjectName(QStringLiteral("PEOPLE"));
        m_cMainTable = QStringLiteral("PEOPLE");
        {
            // Makes the form's own data session current for this block, so the table is opened in
            // the session the form works in and not in the caller's.
            xb::SessionScope scope(DataSessionId());
            xb::currentSession().use(path, QStringLiteral("PEOPLE"), 0, xb::OpenMode::Shared);
        }
        txtName = new TWTextBox(this);
        txtName->setObjectName(QStringLiteral("txtName"));
        txtCity = new TWTextBox(this);
        txtCity->setObjectName(QStringLiteral("txtCity"));
        txtCity->move(0, 30);
        bind(txtName, QStringLiteral("NAME"));
        bind(txtCity, QStringLiteral("CITY"));
    }
    TWTextBox* txtName;
    TWTextBox* txtCity;
};

// The rights the users collection gives the form.
class RightsGiver : public QObject {
    Q_OBJECT
public:
    QString rights = QStringLiteral("F");
    // The argument is not looked at, so every form gets the same rights. They take effect while a
    // form is being created, so a test sets them and publishes the object before open().
    Q_INVOKABLE QString CheckAccess(const Value&) { return rights; }
};

// Opens the table anew on each call, so it sees what is in the file and not what a form holds in
// its controls. Records count from 1 and fields from 0: stored(path, 4, 0) is NAME of the fourth
// record. A record past the end gives an empty string.
QString stored(const QString& path, int recno, int field)
{
    xb::TablePtr t = xb::Table::open(path, xb::OpenMode::ReadOnly);
    return recno <= t->recordCount() ? t->value(recno, field).toString().trimmed() : QString();
}

int recordCount(const QString& path)
{
    return xb::Table::open(path, xb::OpenMode::ReadOnly)->recordCount();
}

class MaintForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("people.dbf");
        xb::TablePtr t = xb::Table::create(path, {{"NAME", 'C', 10}, {"CITY", 'C', 10}});
        for (const char* name : {"bob", "alice", "carol"}) {
            const int r = t->appendBlank();
            t->setValue(r, 0, Value(name));
            t->setValue(r, 1, Value("Paris"));
        }
        t->close();
        // The low four bits of the style choose the reply: a style of 36 gives 36 & 15 = 4 and
        // returns answer, while any other remainder returns 1. Each box adds its text, so
        // asked.size() counts the boxes.
        TWSetMessageBox([this](const QString& text, const QString&, int style) {
            asked << text;
            return (style & 15) == 4 ? answer : 1;
        });
    }
    void TearDown() override
    {
        // The form goes while the replacement message box is still set, so a question asked during
        // its destruction cannot hold up the run.
        delete form.data();
        TWSetMessageBox(nullptr);
        TWSetPublic(QStringLiteral("oUser"), Value::null());
    }
    PeopleForm* open()
    {
        delete form.data();
        form = TWCreateForm<PeopleForm>(path);
        return form.data();
    }
    // Another copy of the program changes record 1 through the same form.
    void otherProcessSets(const char* field, const char* value)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The job travels as path|field|value. None of the three may contain a bar, because the
        // child splits at it and skips unless it finds exactly three parts.
        env.insert("TW_MAINT_CHILD", path + u'|' + QLatin1String(field) + u'|' + QLatin1String(value));
        p.setProcessEnvironment(env);
        // Starts this same test program again, limited to the child test. The form here stays open
        // meanwhile with its unsaved text, which sets up the conflict.
        p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MaintFormChild.*"});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
    QTemporaryDir dir;
    QString path;
    QPointer<PeopleForm> form;
    QStringList asked;
    int answer = 6;
};

} // namespace

// Run only as the other process of the conflict tests.
TEST(MaintFormChild, SavesOneFieldOfTheFirstRecord)
{
    // Without the variable the split gives one part and the test skips. A job of path|DELETE|
    // still gives three, the last one empty.
    const QStringList job = qEnvironmentVariable("TW_MAINT_CHILD").split(u'|');
    if (job.size() != 3)
        GTEST_SKIP() << "only run by the conflict tests";
    QPointer<PeopleForm> f = TWCreateForm<PeopleForm>(job[0]);
    ASSERT_TRUE(f);
    if (job[1] == u"DELETE") {
        EXPECT_TRUE(f->DeleteRecord(true));
    } else {
        (job[1] == u"NAME" ? f->txtName : f->txtCity)->setText(job[2]);
        EXPECT_TRUE(f->Save());
    }
    delete f.data();
}

TEST_F(MaintForm, ANewRecordNobodyTouchedIsDroppedWithoutAQuestion)
{
    ASSERT_TRUE(open());
    // With saving by itself off, a changed record would bring up a question, so an empty asked
    // shows that the new record did not count as changed.
    form->m_lAutoSave = false;
    ASSERT_TRUE(form->AddRecord());
    EXPECT_EQ(form->txtName->text(), "");
    EXPECT_TRUE(form->PreviousRecord());
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
    EXPECT_EQ(recordCount(path), 3);
    ASSERT_TRUE(form->AddRecord());
    EXPECT_TRUE(form->Save());
    EXPECT_EQ(recordCount(path), 3);

    // A new record that was typed into is saved.
    ASSERT_TRUE(form->AddRecord());
    form->txtName->setText("dave");
    EXPECT_TRUE(form->IsRecordChanged());
    EXPECT_TRUE(form->Save());
    EXPECT_EQ(recordCount(path), 4);
    EXPECT_EQ(stored(path, 4, 0), "dave");
}

TEST_F(MaintForm, MovingOffAChangeAsksWhenTheFormDoesNotSaveByItself)
{
    // The refusal comes first and leaves Paris in the file, so the second round starts from the
    // same data. Different cities are typed so that a value written in the wrong round would show.
    for (int reply : {7, 6}) {
        ASSERT_TRUE(open());
        form->m_lAutoSave = false;
        answer = reply;
        asked.clear();
        form->txtCity->setText(reply == 6 ? "Rome" : "Oslo");
        EXPECT_TRUE(form->NextRecord());
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(form->txtName->text(), "alice") << "the move happens either way";
        EXPECT_EQ(stored(path, 1, 1), reply == 6 ? "Rome" : "Paris");
    }
    // An explicit save never asks.
    asked.clear();
    form->txtCity->setText("Lyon");
    EXPECT_TRUE(form->Save());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(stored(path, 2, 1), "Lyon");
}

TEST_F(MaintForm, AFormThatMayNotEditWritesNothing)
{
    RightsGiver users;
    users.rights = QStringLiteral("V");
    TWSetPublic(QStringLiteral("oUser"), Value(static_cast<QObject*>(&users)));
    ASSERT_TRUE(open());
    EXPECT_FALSE(form->m_lCanEdit);
    EXPECT_FALSE(form->m_lCanAdd);
    EXPECT_FALSE(form->m_lCanDelete);
    EXPECT_TRUE(form->txtName->isReadOnly());
    EXPECT_TRUE(form->txtCity->isReadOnly());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    form->txtName->setFocus();
    QTest::keyClicks(form->txtName, "zed");
    EXPECT_EQ(form->txtName->text(), "bob");
    // Read-only stops typing only; setText still changes the box, so this reaches the check inside
    // Save.
    form->txtName->setText("zed"); // even when a value reaches the control
    EXPECT_FALSE(form->Save());
    EXPECT_FALSE(form->AddRecord());
    EXPECT_FALSE(form->DeleteRecord(true));
    EXPECT_TRUE(form->NextRecord()); // moving never saves
    form->close();
    EXPECT_EQ(stored(path, 1, 0), "bob");
    EXPECT_EQ(recordCount(path), 3);
}

TEST_F(MaintForm, DuplicateKeyMessages)
{
    // Several captions are joined by commas with "and" before the last, a single one stands alone,
    // and an empty list falls back to "record".
    const struct {
        QStringList captions;
        const char* text;
    } cases[] = {
        {{"A", "B", "C"}, "This combination of A, B and C is the same as one that already exists.\r\rPlease enter a different combination."},
        {{"Cust No"}, "This Cust No already exists.\r\rPlease enter a different value."},
        {{}, "This record already exists.\r\rPlease enter a different value."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWMaintForm::DuplicateKeyText(c.captions), QLatin1String(c.text));
}

TEST_F(MaintForm, AnotherProcessesChangeOfAnotherFieldIsTakenWithoutAQuestion)
{
    ASSERT_TRUE(open());
    form->txtCity->setText("Rome");
    otherProcessSets("NAME", "robert");
    EXPECT_EQ(stored(path, 1, 0), "robert");
    asked.clear();
    // False does not mean that nothing was written: Rome goes to the file and robert comes into
    // the form, because the two changes touch different fields.
    EXPECT_FALSE(form->Save()) << "the save that met the conflict answers false";
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
    EXPECT_EQ(stored(path, 1, 0), "robert");
    EXPECT_EQ(stored(path, 1, 1), "Rome");
    EXPECT_EQ(form->txtName->text(), "robert");
    EXPECT_FALSE(form->IsRecordChanged());
}

TEST_F(MaintForm, BothChangingOneFieldAskWhoseValueStays)
{
    for (int reply : {7, 6}) {
        // Writes the table afresh, because the first round leaves Oslo in record 1 and the second
        // has to start from Paris.
        SetUp();
        ASSERT_TRUE(open());
        answer = reply;
        asked.clear();
        form->txtCity->setText("Rome");
        otherProcessSets("CITY", "Oslo");
        EXPECT_FALSE(form->Save());
        ASSERT_EQ(asked.size(), 1);
        // Answering 7 leaves the other process's Oslo in both file and box; 6 overwrites it with
        // Rome. Save answers false in both cases.
        EXPECT_EQ(stored(path, 1, 1), reply == 6 ? "Rome" : "Oslo") << reply;
        EXPECT_EQ(form->txtCity->text(), reply == 6 ? "Rome" : "Oslo");
    }
}

TEST_F(MaintForm, DeletingARecordAnotherUserChangedLeavesIt)
{
    ASSERT_TRUE(open());
    {
        // The work area belongs to the form's session, so that session has to be current while the
        // record pointer is moved.
        xb::SessionScope scope(form->DataSessionId());
        form->mainArea()->go(1);
    }
    form->txtCity->setText("Rome"); // buffered first, so the other write is a change since reading
    form->WriteBuffer();
    otherProcessSets("NAME", "robert");
    asked.clear();
    EXPECT_FALSE(form->DeleteRecord(true));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(recordCount(path), 3);
    EXPECT_FALSE(xb::Table::open(path, xb::OpenMode::ReadOnly)->isDeleted(1));
    EXPECT_EQ(stored(path, 1, 0), "robert");
}

TEST_F(MaintForm, DeletingARecordAnotherUserDeletedMovesOnWithoutAMessage)
{
    ASSERT_TRUE(open());
    ASSERT_EQ(form->txtName->text(), "bob");
    // The word DELETE in place of a field name makes the child delete record 1; the value is not
    // used.
    otherProcessSets("DELETE", "");
    ASSERT_TRUE(xb::Table::open(path, xb::OpenMode::ReadOnly)->isDeleted(1));
    asked.clear();
    EXPECT_TRUE(form->DeleteRecord(true)) << "the record is deleted, by whoever";
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
    EXPECT_EQ(form->txtName->text(), "alice");
}

#include "test_twmaintform.moc"
