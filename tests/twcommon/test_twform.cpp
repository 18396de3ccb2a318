/*
 * Checks how a form records and answers errors, and how it handles focus, keys, menus, release,
 * modal showing and printing. A failing statement runs inside xb::guard, which hands the error to
 * the object's form; the form writes a row to m_aErrorInfo and asks the public oError object what
 * to do. The answer comes back to the guard, which runs the statement again, goes on, or leaves by
 * an exception. The fixture publishes a fresh manager before each test and withdraws it
 * afterwards. Message box, menu presenter and report runner are set for the whole program, so a
 * test that replaces one puts it back before its own locals go.
 */
#include "twcommon/twcontainers.h"
#include "twcommon/twform.h"
#include "twcommon/twmenuview.h"
#include "twcommon/twprintdialog.h"

#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// The global error manager stand-in: records what it was asked and answers
// from a list.
class Manager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cReturnToOnCancel MEMBER m_point)
public:
    // Used up from the front, one for each error. With the list empty the answer is Continue, so a
    // test that sets nothing cannot get caught in retries.
    QStringList answers;
    // One entry for each call, as "number method line", for example "1
    // frmTest.cntBox.txtName.Valid 12".
    QStringList asked;
    // The form reads this by its property name when it has to return somewhere. It must equal the
    // name of the ReturnPointScope that a test opens.
    QString m_point = QStringLiteral("ReadEvents");
    Q_INVOKABLE QString ErrorHandler(int number, const QString& method, int line)
    {
        asked.append(QStringLiteral("%1 %2 %3").arg(number).arg(method).arg(line));
        return answers.isEmpty() ? QStringLiteral("Continue") : answers.takeFirst();
    }
};

// A form whose members fail on demand.
class TestForm : public TWForm {
    Q_OBJECT
public:
    // The object names matter: they make up the path in the error records. One text box lies in
    // the container and one directly on the form, to give a path with and without a middle part.
    TestForm()
    {
        setObjectName(QStringLiteral("frmTest"));
        container = new TWContainer(this);
        container->setObjectName(QStringLiteral("cntBox"));
        text = new TWTextBox(container);
        text->setObjectName(QStringLiteral("txtName"));
        direct = new TWTextBox(this);
        direct->setObjectName(QStringLiteral("txtDirect"));
    }
    bool failInit = false;
    int releaseMembersRuns = 0;
    bool Init() override
    {
        // The guard's result is dropped and the base Init still decides the return value, so a
        // refusal of the form has to come from the recorded error.
        if (failInit)
            xb::guard(this, QStringLiteral("Init"), 3, [] { throw xb::Error(xb::err::AliasNotFound, "CONTACT1"); });
        return TWForm::Init();
    }
    // Only counts, so the tests can tell one release from two.
    void ReleaseMembers() override { ++releaseMembersRuns; }
    // One statement of the form's own code that fails once.
    Q_INVOKABLE bool Work()
    {
        // The statement throws on each run, so an answer of Retry would lead straight to the next
        // error.
        return xb::guard(this, QStringLiteral("Work"), 7, [] { throw xb::Error(xb::err::FileNotFound, "a.dbf"); });
    }
    TWContainer* container;
    TWTextBox* text;
    TWTextBox* direct;
};

// A hook object that adds one bar.
class Hook : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void ShortcutMenu(const Value& toMenu, const QString& tcObject)
    {
        // Called by name on the menu object it is given, the same way the form's own code adds its
        // bars.
        xb::callMethod(toMenu.toObject(), u"AddMenuBar", {Value("Hooked"), Value(tcObject + ".Y()")});
    }
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made anew for each test, so answers and questions of one test do not reach the next.
        manager = new Manager;
        TWSetPublic(QStringLiteral("oError"), Value(static_cast<QObject*>(manager)));
    }
    void TearDown() override
    {
        // The public name goes first, so that it does not hold a pointer to the deleted manager.
        // The unwind is discarded last, to keep one left over here out of the next test.
        TWReleasePublic(QStringLiteral("oError"));
        delete manager;
        TWDiscardPendingUnwind();
    }
    // A statement of the text box's Valid fails.
    static bool failInMember(QObject* control, int number = xb::err::FileNotFound)
    {
        return xb::guard(control, QStringLiteral("Valid"), 12, [number] { throw xb::Error(number, "x.dbf"); });
    }
    Manager* manager = nullptr;
};

} // namespace

TEST_F(FormTest, ErrorInContainerKeepsOneRecordWithThePath)
{
    std::unique_ptr<TestForm> f(TWCreateForm<TestForm>());
    ASSERT_TRUE(f);
    EXPECT_FALSE(failInMember(f->text));

    // One record: the path below the form in column 8, the form's name in
    // front of it for the manager, the properties text empty.
    EXPECT_EQ(f->m_nLastError, 1);
    const xb::Array& info = *f->m_aErrorInfo;
    EXPECT_EQ(info.rows(), 1);
    EXPECT_EQ(info.at(1, twerr::Number).toInt(), xb::err::FileNotFound);
    EXPECT_EQ(info.at(1, twerr::Method).toString(), QStringLiteral("cntBox.txtName.Valid"));
    EXPECT_EQ(info.at(1, twerr::Line).toInt(), 12);
    EXPECT_EQ(info.at(1, twerr::Properties).toString(), QString());
    EXPECT_EQ(info.at(1, twerr::User).toString(), QString());
    EXPECT_TRUE(info.at(1, twerr::DateTime).isDateTime());
    ASSERT_EQ(manager->asked.size(), 1);
    EXPECT_EQ(manager->asked[0], QStringLiteral("1 frmTest.cntBox.txtName.Valid 12"));
    EXPECT_FALSE(f->m_lErrorInfoSaved);
    EXPECT_TRUE(f->m_lErrorOccurred);

    // A second error gets a row of its own; after ResetError row 1 again.
    failInMember(f->direct);
    EXPECT_EQ(f->m_nLastError, 2);
    EXPECT_EQ(f->m_aErrorInfo->at(2, twerr::Method).toString(), QStringLiteral("txtDirect.Valid"));
    f->ResetError();
    EXPECT_FALSE(f->m_lErrorOccurred);
    // The row number is 1 after a reset as well as after a first error, so it does not tell
    // whether there was an error. m_lErrorOccurred does.
    EXPECT_EQ(f->m_nLastError, 1);
    failInMember(f->direct);
    EXPECT_EQ(f->m_nLastError, 1);
    // The earlier second row is gone too: the first error after a reset starts the array over.
    EXPECT_EQ(f->m_aErrorInfo->rows(), 1);
}

TEST_F(FormTest, AnswersComeBackToTheMemberThatActs)
{
    std::unique_ptr<TestForm> f(TWCreateForm<TestForm>());
    ASSERT_TRUE(f);
    // Retry runs the member's statement again, then Continue goes on.
    manager->answers = {QStringLiteral("retry"), QStringLiteral("Continue")};
    int runs = 0;
    EXPECT_FALSE(xb::guard(f->text, QStringLiteral("Valid"), 1, [&] {
        ++runs;
        throw xb::Error(xb::err::FileNotFound, "x");
    }));
    // The first run throws and is answered with Retry. The second throws and is answered with
    // Continue, which ends the guard with false.
    EXPECT_EQ(runs, 2);
    // Cancel for a member's error cancels execution in the member.
    manager->answers = {QStringLiteral("Cancel")};
    // The exception stops at the member's level. Compare the form's own method, where Cancel
    // returns to a named point instead.
    EXPECT_THROW(failInMember(f->text), xb::CancelExecution);
}

TEST_F(FormTest, CloseFormReleasesTheFormAndReturnsToThePoint)
{
    // A QPointer and not a unique_ptr, because the form deletes itself here and the test has to
    // see that happen.
    QPointer<TestForm> f(TWCreateForm<TestForm>());
    ASSERT_TRUE(f);
    manager->answers = {QStringLiteral("Close Form")};
    // Has the name that the manager gives in cReturnToOnCancel, so the exception finds its match
    // here.
    xb::ReturnPointScope point(QStringLiteral("ReadEvents"));
    bool returned = false;
    try {
        failInMember(f->text);
    } catch (const xb::ReturnToPoint& r) {
        returned = point.matches(r);
    }
    EXPECT_TRUE(returned);
    // The form is still there after the exception because releasing it only schedules the
    // deletion. The members can therefore still be checked.
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->lRelease());
    EXPECT_EQ(f->releaseMembersRuns, 1);
    EXPECT_EQ(f->m_nLastError, 1);
    // No event loop runs in the test, so the scheduled deletion has to be carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f);
}

TEST_F(FormTest, CancelInTheFormsOwnMethodReturnsToMasterWithoutManager)
{
    // With no public manager the form asks the user itself, through the message box replaced
    // below.
    TWReleasePublic(QStringLiteral("oError"));
    int boxes = 0;
    TWSetErrorMessageBox([&](const QString& text, const QString&) {
        ++boxes;
        EXPECT_TRUE(text.contains(QStringLiteral("Method: frmTest.Work")));
        return 2; // Cancel
    });
    std::unique_ptr<TestForm> f(TWCreateForm<TestForm>());
    ASSERT_TRUE(f);
    // Stands in for the main program. Without a manager there is no cReturnToOnCancel to name
    // another point, so the return goes to MASTER.
    xb::ReturnPointScope master(QStringLiteral("MASTER"));
    bool returned = false;
    try {
        f->Work();
    } catch (const xb::ReturnToPoint& r) {
        returned = master.matches(r);
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(boxes, 1);
    // The box handler refers to the local counter, so it must be gone before the test returns.
    TWSetErrorMessageBox(nullptr);
}

TEST_F(FormTest, FormRefusedWhenInitRecordedAnError)
{
    struct Failing : TestForm {
        // Set in the constructor because TWCreateForm runs Init before the test gets hold of the
        // form.
        Failing() { failInit = true; }
    };
    // The creation function returns null for a refused form, so callers have to check the pointer
    // before they use it.
    EXPECT_EQ(TWCreateForm<Failing>(), nullptr);
    ASSERT_EQ(manager->asked.size(), 1);
    EXPECT_TRUE(manager->asked[0].startsWith(QStringLiteral("13 frmTest.Init")));
}

TEST_F(FormTest, ErrorsTheFormAnswersItselfAndSourceText)
{
    std::unique_ptr<TestForm> f(TWCreateForm<TestForm>());
    ASSERT_TRUE(f);
    // 2012 and 1967 are recorded but not passed to the manager.
    failInMember(f->direct, 1967);
    EXPECT_TRUE(manager->asked.isEmpty());
    EXPECT_EQ(f->m_aErrorInfo->at(1, twerr::Number).toInt(), 1967);

    // A source text that begins with the message is not kept.
    auto info = xb::Array::make(1, 7);
    info->set(1, 1, Value(5));
    info->set(1, 2, Value("Bad thing"));
    f->SetError(QStringLiteral("x.y"), 4, QStringLiteral("Bad thing happened"), Value(info));
    EXPECT_EQ(f->m_aErrorInfo->at(2, twerr::Source).toString(), QString());
    // Cleared by hand because SetError is called directly here. The second call is meant to add a
    // row of its own, row 3 after the 1967 error and the call above.
    f->m_lErrorInfoSaved = false;
    f->SetError(QStringLiteral("x.y"), 4, QStringLiteral("USE contact1"), Value(info), Value("<p/>"));
    EXPECT_EQ(f->m_aErrorInfo->at(3, twerr::Source).toString(), QStringLiteral("USE contact1"));
    EXPECT_EQ(f->m_aErrorInfo->at(3, twerr::Properties).toString(), QStringLiteral("<p/>"));
}

TEST_F(FormTest, AnswerWordsOfTheForm)
{
    struct Case {
        Value answer;
        QString expected;
    };
    // Known words are matched without regard to case and come back in one fixed spelling. An
    // unknown word, a number and an empty text all become Continue.
    const Case cases[] = {
        {Value("close form"), xb::answer::CloseForm}, {Value("RETRY"), xb::answer::Retry},
        {Value("Quit"), xb::answer::Continue},        {Value(3), xb::answer::Continue},
        {Value(""), xb::answer::Continue},            {Value("debug"), xb::answer::Debug},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWNormalizeFormAnswer(c.answer), c.expected) << c.answer.debugText().toStdString();
}

TEST_F(FormTest, FocusToTheFirstObjectThroughAPageFrame)
{
    std::unique_ptr<TWForm> f(TWCreateForm<TWForm>());
    auto label = new TWLabel(f.get());
    // First in the tab order, but a label cannot take the focus, so the search has to pass it and
    // go into the page frame.
    label->m_nTabIndex = 1;
    auto frame = new TWPageFrame(f.get());
    frame->m_nTabIndex = 2;
    frame->setPageCount(3);
    auto later = new TWTextBox(f.get());
    // Would be reached only if the page frame had nothing to offer.
    later->m_nTabIndex = 3;
    // Page orders 3, 1, 2: the second page in creation order comes first.
    frame->pages()[1]->setPageOrder(1);
    TWPage* first = frame->pages()[1];
    auto disabled = new TWTextBox(first);
    disabled->m_nTabIndex = 1;
    // This box and the hidden one after it come before the target in the tab order, and both must
    // be skipped.
    disabled->setEnabled(false);
    auto hidden = new TWTextBox(first);
    hidden->m_nTabIndex = 2;
    hidden->hide();
    auto target = new TWTextBox(first);
    target->m_nTabIndex = 3;
    f->show();

    EXPECT_TRUE(f->SetFocusToFirstObject());
    // Finding a control on a page also brings that page to the front.
    EXPECT_EQ(frame->currentWidget(), first);
    EXPECT_EQ(f->focusWidget(), target);
    EXPECT_EQ(f->FindActiveControl().toObject(), target);

    std::unique_ptr<TWForm> empty(TWCreateForm<TWForm>());
    new TWLabel(empty.get());
    EXPECT_FALSE(empty->SetFocusToFirstObject());

    // ActivateObjectPage brings the page of a control to the front.
    frame->setCurrentIndex(2);
    f->ActivateObjectPage(Value(static_cast<QObject*>(target)));
    EXPECT_EQ(frame->currentWidget(), first);
}

TEST_F(FormTest, ShiftF10ShowsTheFormsMenuAndCtrl0IsSwallowed)
{
    struct MenuForm : TWForm {
        int asks = 0;
        void ShortcutMenu(const Value& toMenu, const QString& tcObject) override
        {
            ++asks;
            xb::callMethod(toMenu.toObject(), u"AddMenuBar", {Value("Own"), Value(tcObject + ".X()")});
        }
    };
    QStringList shown;
    TWSetMenuPresenter([&](const QList<TWMenuBarView>& bars, int, int) {
        for (const auto& b : bars)
            shown.append(b.prompt);
        // An empty list means that nothing was chosen, so no bar's command runs.
        return QList<int>();
    });
    std::unique_ptr<MenuForm> f(TWCreateForm<MenuForm>());
    Hook hook;
    f->m_oHook = Value(static_cast<QObject*>(&hook));
    EXPECT_TRUE(f->KeyPress(twkey::ShiftF10, twkey::Shift));
    EXPECT_TRUE(f->KeyPress(twkey::ShiftF10, twkey::Shift));
    // The form is asked for its own bars only on the first key press, and the second showing uses
    // them again. An override of ShortcutMenu therefore must not count on running each time.
    EXPECT_EQ(f->asks, 1);
    EXPECT_EQ(shown, QStringList({"Own", "Hooked", "Own", "Hooked"}));
    // True means that the key is used up. The same character without Ctrl goes on to the control,
    // and so does the Shift+F10 code without the Shift state.
    EXPECT_TRUE(f->KeyPress('0', twkey::Ctrl));
    EXPECT_FALSE(f->KeyPress('0', 0));
    EXPECT_FALSE(f->KeyPress(twkey::ShiftF10, 0));
    TWInstallQtMenuPresenter();
}

TEST_F(FormTest, ReleaseRunsOnceAlsoThroughTheCloseBox)
{
    QPointer<TestForm> f(TWCreateForm<TestForm>());
    EXPECT_TRUE(f->Release());
    // The second call reports false and leaves the members alone, so their cleanup runs once.
    EXPECT_FALSE(f->Release());
    EXPECT_EQ(f->releaseMembersRuns, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f);

    QPointer<TestForm> g(TWCreateForm<TestForm>());
    g->show();
    // The close box takes the same way as Release. The object outlives the call until its deferred
    // deletion is processed.
    g->close();
    EXPECT_EQ(g->releaseMembersRuns, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(g);
}

TEST_F(FormTest, ModalShowReturnsWhenHiddenAndTakesServices)
{
    struct Utility : QObject {};
    Utility u;
    // Published before the dialog is created, because the dialog picks up its services while it is
    // being made.
    TWSetPublic(QStringLiteral("oUtility"), Value(static_cast<QObject*>(&u)));
    std::unique_ptr<TWModalDialog> d(TWCreateForm<TWModalDialog>());
    EXPECT_EQ(d->m_oUtility.toObject(), &u);
    // Without a public message manager the form makes its own, titled with
    // its caption.
    ASSERT_TRUE(d->m_oMessage.isObject());
    EXPECT_EQ(xb::getProperty(d->m_oMessage.toObject(), u"cDefaultTitle").toString(), d->windowTitle());
    TWReleasePublic(QStringLiteral("oUtility"));
    // Has to be set up before Show, which does not return while the dialog is up. The timer fires
    // in the dialog's own event loop, and Hide ends that loop.
    QTimer::singleShot(0, d.get(), [&] {
        EXPECT_TRUE(d->isModalShown());
        d->Hide();
    });
    d->Show();
    EXPECT_FALSE(d->isModalShown());
    EXPECT_FALSE(d->isVisible());
}

TEST_F(FormTest, PrintDialogRunsItsDefinitionOrNamesTheMissingFile)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("contacts.frx"));
    // An empty file is enough: the dialog only needs to find it, since the runner is replaced
    // below.
    QFile(report).open(QIODevice::WriteOnly);
    QStringList runs;
    TWSetReportRunner([&](const QString& file, bool preview, bool labels) {
        runs.append(QStringLiteral("%1 %2 %3").arg(QFileInfo(file).fileName()).arg(preview).arg(labels));
        return true;
    });
    QPointer<TWPrintDialog> d(TWCreateForm<TWPrintDialog>());
    // Given without an extension. The dialog adds .frx for a report and .lbx for labels.
    d->m_cReportForm = dir.filePath(QStringLiteral("contacts"));
    d->PrintReport(true);
    EXPECT_FALSE(d->lRelease()); // a preview leaves the dialog open
    d->PrintReport(false);
    EXPECT_TRUE(d->lRelease());
    EXPECT_EQ(runs, QStringList({"contacts.frx 1 0", "contacts.frx 0 0"}));

    QPointer<TWPrintDialog> l(TWCreateForm<TWPrintDialog>());
    l->m_cReportForm = dir.filePath(QStringLiteral("contacts"));
    l->m_lLabels = true;
    manager->answers = {QStringLiteral("Continue")};
    // Only contacts.frx exists, so the labels run finds no contacts.lbx. That is recorded as error
    // 1, with the file name in the Parameter column.
    EXPECT_FALSE(l->DoReport(false));
    ASSERT_FALSE(manager->asked.isEmpty());
    EXPECT_TRUE(manager->asked.last().startsWith(QStringLiteral("1 TWPrintDialog.DoReport")));
    EXPECT_TRUE(l->m_aErrorInfo->at(l->m_nLastError, twerr::Parameter).toString().endsWith(QStringLiteral("contacts.lbx")));
    TWSetReportRunner(nullptr);
    delete l;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

#include "test_twform.moc"
