#include "twcommon/twbase.h"
#include "twcommon/twmenu.h"

#include "tests/support/testsupport.h"

#include <QWidget>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Overrides the hooks of the base class and counts their runs, with one restricted property and
// one method that fails on demand.
class Member : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cInstanceName READ cInstanceName WRITE setCInstanceName)
public:
    using TWCustom::TWCustom;
    // Shared by all members because a count inside the object is lost when it is deleted. Tests
    // that use it set it to 0 first.
    static int releaseMembersRuns;
    int ownRuns = 0;
    QString m_name = QStringLiteral("start");

    void ReleaseMembers() override
    {
        ++releaseMembersRuns;
        ++ownRuns;
        // The base class still has to do its own releasing; the override only adds the counts.
        TWCustom::ReleaseMembers();
    }
    // A fixed text, so that the tests can recognise it in the last argument of SetError.
    QString GetProperties() override { return QStringLiteral("<state>ok</state>"); }
    void ShortcutMenu(const Value& toMenu, const QString& tcObject) override
    {
        ++menuAsks;
        auto menu = qobject_cast<TWShortcutMenu*>(toMenu.toObject());
        // tcObject is the name by which the command will reach this object: for a hook it is
        // "loHook", which gives "loHook.Refresh()".
        menu->AddMenuBar(QStringLiteral("Refresh"), Value(tcObject + QStringLiteral(".Refresh()")));
    }
    int menuAsks = 0;

    QString cInstanceName() const { return m_name; }
    void setCInstanceName(const QString& v)
    {
        // A refused assignment leaves the old value; the caller learns of it through
        // xb::lastError().
        if (mayAssignRestricted(QStringLiteral("cInstanceName")))
            m_name = v;
    }
    Q_INVOKABLE void RenameSelf(const QString& v)
    {
        // Marks the code as running inside this object until the scope ends. The assignment still
        // goes through the property, as one from outside would, so the permission check runs.
        xb::MethodScope scope(this);
        xb::setProperty(this, u"cInstanceName", Value(v));
    }
    // A statement of one of its methods fails.
    Q_INVOKABLE bool Work(int* runs)
    {
        return guard(QStringLiteral("Work"), 10, [runs] {
            if (++*runs < 2)
                throw xb::Error(xb::err::FileNotFound, QStringLiteral("x.dbf"));
        });
    }
};
int Member::releaseMembersRuns = 0;

// The global error manager stand-in.
class ErrorManager : public QObject {
    Q_OBJECT
public:
    // Taken from the front, one for each call of ErrorHandler; once the list is used up the answer
    // is empty.
    QStringList answers;
    QStringList calls;
    Q_INVOKABLE void SetError(const QString& method, int line, const QString& source, const xb::ArrayPtr& info,
                              const QString& props)
    {
        // Element 1,1 of the error information is the error number, with rows and columns counted
        // from one.
        calls.append(QStringLiteral("SetError %1 %2 %3 %4").arg(method).arg(line).arg(info->at(1, 1).toInt()).arg(props));
    }
    Q_INVOKABLE QString ErrorHandler(int number, const QString& method, int line)
    {
        calls.append(QStringLiteral("ErrorHandler %1 %2").arg(number).arg(method));
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// A form with error handling of its own.
class FormStandIn : public QWidget {
    Q_OBJECT
public:
    QStringList calls;
    QString answer;
    // The form names itself as the handler, so the error comes back to its own SetError and Error.
    Q_INVOKABLE QObject* FindErrorHandler(QObject*) { return this; }
    Q_INVOKABLE void SetError(const QString& method, int, const QString&, const xb::ArrayPtr& info, const QString&)
    {
        calls.append(QStringLiteral("SetError %1 %2").arg(method).arg(info->at(1, 1).toInt()));
    }
    Q_INVOKABLE QString Error(int number, const QString& method, int)
    {
        calls.append(QStringLiteral("Error %1 %2").arg(number).arg(method));
        // Returned on every call and not used up, unlike the answers of ErrorManager.
        return answer;
    }
};

// Registers the manager as oError for as long as the variable lives. The destructor removes it
// even when an ASSERT leaves the test early, so later tests do not meet it.
struct PublicErrorManager {
    xb::Ref<ErrorManager> manager = xb::create<ErrorManager>();
    PublicErrorManager() { TWSetPublic(QStringLiteral("oError"), manager); }
    ~PublicErrorManager() { TWReleasePublic(QStringLiteral("oError")); }
};

} // namespace

TEST(ReleaseProtocol, ReleaseTwiceRunsReleaseMembersOnce)
{
    Member::releaseMembersRuns = 0;
    auto o = xb::create<Member>();
    // Turns null when the object is deleted, which is how the test sees the deletion without
    // touching the object.
    QPointer<Member> watch = o.get();
    Value hook = Value(xb::createObject(QStringLiteral("TWCollection"), QStringLiteral("twcollection")));
    o->setOHook(hook);
    // This deletes the object although o still refers to it, so no call through o follows.
    EXPECT_TRUE(o->Release());
    EXPECT_TRUE(watch.isNull()); // an object that belongs to its references goes away
    EXPECT_EQ(Member::releaseMembersRuns, 1);

    // A local object is not deleted by Release, so the calls after the first can be observed: they
    // answer false and ownRuns stays at 1.
    Member local;
    EXPECT_TRUE(local.Release());
    EXPECT_FALSE(local.Release());
    EXPECT_FALSE(local.Cleanup());
    EXPECT_TRUE(local.lRelease());
    EXPECT_EQ(local.ownRuns, 1);
    EXPECT_TRUE(local.oHook().isNull());
}

TEST(ReleaseProtocol, DroppingTheLastReferenceRunsTheWholeProtocol)
{
    Member::releaseMembersRuns = 0;
    QPointer<Member> watch;
    {
        auto o = xb::create<Member>();
        watch = o.get();
        // Nothing else refers to this hook, so it is released when its owner lets go of it and
        // adds the second run to the count.
        o->setOHook(Value(xb::create<Member>()));
        o->setOMenu(Value(xb::createObject(QStringLiteral("TWShortcutMenu"), QStringLiteral("TWMenu"))));
    }
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(Member::releaseMembersRuns, 2); // the object and, once dropped, its hook
}

TEST(FullMethodName, OwnAndPassedOnMethods)
{
    struct Case {
        QString method;
        QString full;
        bool passedOn;
    };
    // The object's own name is matched without regard to case, and whatever stands before it is
    // dropped. Any other name in front is taken for a child whose error was passed on, and the
    // object's name is put before it. Names match as a whole, so oQueryX is not oQuery.
    const Case cases[] = {
        {QStringLiteral("GetCondition"), QStringLiteral("oQuery.GetCondition"), false},
        {QStringLiteral("oQuery.GetCondition"), QStringLiteral("oQuery.GetCondition"), false},
        {QStringLiteral("OQUERY.GetCondition"), QStringLiteral("oQuery.GetCondition"), false},
        {QStringLiteral("frmMain.oQuery.GetCondition"), QStringLiteral("oQuery.GetCondition"), false},
        {QStringLiteral("Child.Method"), QStringLiteral("oQuery.Child.Method"), true},
        {QStringLiteral("oQueryX.Method"), QStringLiteral("oQuery.oQueryX.Method"), true},
    };
    for (const Case& c : cases) {
        // Reset in each round, so a true left over from the case before cannot hide a missing
        // answer.
        bool passed = false;
        EXPECT_EQ(TWFullMethodName(QStringLiteral("oQuery"), c.method, &passed), c.full) << c.method.toStdString();
        EXPECT_EQ(passed, c.passedOn) << c.method.toStdString();
    }
}

TEST(ErrorChain, ErrorManagerRecordsAndAnswers)
{
    PublicErrorManager pub;
    Member o;
    o.setObjectName(QStringLiteral("oQuery"));
    pub.manager->answers = {QStringLiteral("Retry")};
    int runs = 0;
    EXPECT_TRUE(o.Work(&runs));
    // The first run failed, Retry was answered, and the second run went through.
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(pub.manager->calls.size(), 2);
    // The 10 is the line given to guard, and the 1 after it the number of the file error thrown in
    // Work.
    EXPECT_EQ(pub.manager->calls[0], QStringLiteral("SetError oQuery.Work 10 1 <state>ok</state>"));
    EXPECT_EQ(pub.manager->calls[1], QStringLiteral("ErrorHandler 1 oQuery.Work"));

    // passed on by another object's handler: the answer goes back unchanged
    pub.manager->answers = {QStringLiteral("Cancel")};
    EXPECT_EQ(o.Error(9, QStringLiteral("Child.Method"), 3), QStringLiteral("Cancel"));
    EXPECT_EQ(pub.manager->calls.last(), QStringLiteral("ErrorHandler 9 oQuery.Child.Method"));

    // None of these is an answer the object's own method acts on, so each becomes Continue.
    // "CANCEL" is among them, which shows that answers are compared with their case.
    for (const QString& a : {QStringLiteral("Close Form"), QString(), QStringLiteral("CANCEL")}) {
        pub.manager->answers = {a};
        EXPECT_EQ(o.Error(9, QStringLiteral("GetCondition"), 1), QStringLiteral("Continue")) << a.toStdString();
    }
    pub.manager->answers = {QStringLiteral("Cancel")};
    // Sets runs back to 0 in the argument itself, so that Work fails again; Cancel then leaves the
    // method by an exception instead of a result.
    EXPECT_THROW(o.Work(&(runs = 0)), xb::CancelExecution);
}

TEST(ErrorChain, ExceptionObjectTakesThePlaceOfTheError)
{
    PublicErrorManager pub;
    Member o;
    o.setObjectName(QStringLiteral("oData"));
    // A plain object with added properties is enough, since the values are read by name.
    auto ex = xb::create<QObject>();
    xb::addProperty(ex.get(), QStringLiteral("ErrorNo"), Value(1429));
    xb::addProperty(ex.get(), QStringLiteral("Message"), Value(QStringLiteral("OLE error")));
    xb::addProperty(ex.get(), QStringLiteral("Details"), Value(QStringLiteral("server")));
    xb::addProperty(ex.get(), QStringLiteral("LineNo"), Value(77));
    xb::addProperty(ex.get(), QStringLiteral("LineContents"), Value(QStringLiteral("o.Run()")));
    o.m_oException = Value(ex);
    o.Error(1, QStringLiteral("Run"), 5);
    // The exception object is used for one error only and does not colour the next.
    EXPECT_TRUE(o.m_oException.isNull());
    EXPECT_TRUE(pub.manager->calls.first().startsWith(QStringLiteral("SetError oData.Run 77 1429")));
    EXPECT_EQ(pub.manager->calls.last(), QStringLiteral("ErrorHandler 1429 oData.Run"));
}

TEST(ErrorChain, GlobalErrorCommandAndMessageBox)
{
    Member o;
    o.setObjectName(QStringLiteral("oUtil"));
    QStringList ran;
    // The second argument tells a command that is run from an expression that is evaluated. The
    // function answers Retry both times, so the tests can see when its answer counts.
    TWSetGlobalErrorRunner([&](const QString& text, bool statement) {
        ran.append((statement ? QStringLiteral("run ") : QStringLiteral("eval ")) + text);
        return Value(QStringLiteral("Retry"));
    });
    TWSetGlobalErrorCommand(QStringLiteral("llError = .t."));
    // The command was run as a statement, so the Retry from the runner is not used.
    EXPECT_EQ(o.Error(11, QStringLiteral("Go"), 4), QStringLiteral("Continue"));
    TWSetGlobalErrorCommand(QStringLiteral("do errhand with error(), message(), program(), lineno()"));
    o.Error(11, QStringLiteral("Go"), 4);
    TWSetGlobalErrorCommand(QStringLiteral("MyHandler(ERROR(),PROGRAM(), LINENO(), MESSAGE())"));
    // A function call is evaluated instead, and its value becomes the answer.
    EXPECT_EQ(o.Error(11, QStringLiteral("Go"), 4), QStringLiteral("Retry"));
    ASSERT_EQ(ran.size(), 3);
    EXPECT_EQ(ran[0], QStringLiteral("run LLERROR = .T."));
    // The calls in the command have become values, 11 for error() and 4 for lineno(). The command
    // itself is in capitals, while the texts put in keep their case.
    EXPECT_EQ(ran[1], QStringLiteral("run DO ERRHAND WITH 11, \"Function argument value, type, or count is "
                                     "invalid.\", \"oUtil.Go\", 4"));
    EXPECT_EQ(ran[2], QStringLiteral("eval MYHANDLER(ERROR(),\"oUtil.Go\", 4, \"Function argument value, type, or count is "
                                     "invalid.\")"));
    // With the command and its runner gone, the next errors reach the message box.
    TWSetGlobalErrorCommand(QString());
    TWSetGlobalErrorRunner(nullptr);

    QString shown;
    TWSetMainWindowCaption(QStringLiteral("Main"));
    // The number the box returns decides the answer: 6 gives Debug, 2 gives Cancel and 7 gives
    // Continue. The box reads this variable by reference, so changing it is enough.
    int button = 6;
    TWSetErrorMessageBox([&](const QString& text, const QString& title) {
        shown = title + QLatin1Char('|') + text;
        return button;
    });
    EXPECT_EQ(o.Error(11, QStringLiteral("Go"), 4), QStringLiteral("Debug"));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Main|Error #: 11\rMessage: ")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\rLine #: 4\rMethod: oUtil.Go\r\rChoose Yes")));
    button = 2;
    EXPECT_EQ(o.Error(11, QStringLiteral("Go"), 0), QStringLiteral("Cancel"));
    EXPECT_FALSE(shown.contains(QStringLiteral("Line #:")));
    button = 7;
    EXPECT_EQ(o.Error(11, QStringLiteral("Go"), 0), QStringLiteral("Continue"));
    // The function refers to local variables, so it must not stay in place after the test.
    TWSetErrorMessageBox(nullptr);
}

TEST(ErrorChain, ObjectOnAFormAsksTheFormsHandler)
{
    PublicErrorManager pub;
    FormStandIn form;
    // Owned by the form through its parent, which is also how the error finds its way there.
    auto member = new Member(&form);
    member->setObjectName(QStringLiteral("oChild"));
    form.answer = QStringLiteral("Retry");
    // The form's Retry comes back unchanged, and the global manager hears nothing of the error.
    EXPECT_EQ(member->Error(9, QStringLiteral("Go"), 1), QStringLiteral("Retry"));
    EXPECT_EQ(form.calls, (QStringList{QStringLiteral("SetError oChild.Go 9"), QStringLiteral("Error 9 oChild.Go")}));
    EXPECT_TRUE(pub.manager->calls.isEmpty());

    // A plain window has neither method: the error goes to oError.
    QWidget window;
    auto other = new Member(&window);
    other->setObjectName(QStringLiteral("oOther"));
    other->Error(9, QStringLiteral("Go"), 1);
    EXPECT_EQ(pub.manager->calls.last(), QStringLiteral("ErrorHandler 9 oOther.Go"));
    // A window counts as the object's form even when it has no error methods.
    EXPECT_EQ(TWFormOf(other), &window);
}

TEST(RestrictedProperties, OnlyTheObjectsOwnCodeMayAssign)
{
    PublicErrorManager pub;
    Member o;
    o.setObjectName(QStringLiteral("oMenu"));
    o.RenameSelf(QStringLiteral("inside"));
    EXPECT_EQ(o.cInstanceName(), QStringLiteral("inside"));
    xb::setProperty(&o, u"cInstanceName", Value(QStringLiteral("outside")));
    EXPECT_EQ(o.cInstanceName(), QStringLiteral("inside"));
    // The refused assignment throws nothing; it is recorded as error 1743 with the property name
    // as parameter.
    EXPECT_EQ(xb::lastError().number.toInt(), 1743);
    EXPECT_EQ(xb::lastError().parameter.toString(), QStringLiteral("cInstanceName"));
    Member other;
    {
        // Running inside some method is not enough: the scope must belong to the object whose
        // property is assigned.
        xb::MethodScope inOther(&other);
        xb::setProperty(&o, u"cInstanceName", Value(QStringLiteral("other")));
    }
    EXPECT_EQ(o.cInstanceName(), QStringLiteral("inside"));
}

TEST(ShortcutMenu, BuiltOnceAndAskedAgainAfterClear)
{
    QStringList ran;
    // Records the command together with the object bound to loObject at that moment, which proves
    // that the name is in place while the command runs.
    TWSetMenuScriptHooks(nullptr, [&](const QString& command) {
        ran.append(command + QLatin1Char(':') + TWBoundName(QStringLiteral("loObject")).toObject()->objectName());
    });
    // Stands in for the user and picks the last bar at once. The hook adds its bar after the
    // object's, so the hook's command is the one that runs.
    TWSetMenuPresenter([](const QList<TWMenuBarView>& bars, int, int) { return QList<int>{int(bars.size()) - 1}; });
    Member o;
    o.setObjectName(QStringLiteral("oThing"));
    auto hook = xb::create<Member>();
    o.setOHook(hook);
    o.ShowMenu();
    o.ShowMenu();
    // The menu was shown twice but filled once; the second call used the menu already built.
    EXPECT_EQ(o.menuAsks, 1);
    EXPECT_EQ(hook->menuAsks, 1);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("loHook.Refresh():oThing"), QStringLiteral("loHook.Refresh():oThing")}));
    EXPECT_TRUE(TWBoundName(QStringLiteral("loObject")).isNull()); // bound only while shown
    // Emptying the menu makes the next ShowMenu ask the object for its bars again.
    qobject_cast<TWShortcutMenu*>(o.oMenu().toObject())->ClearMenu();
    o.ShowMenu();
    EXPECT_EQ(o.menuAsks, 2);

    // a hook without ShortcutMenu, and a form without one, are skipped
    Member lone;
    // A plain QObject has no ShortcutMenu, and lone has no form although it asks to use the form's
    // menu; its own bar is still added.
    lone.setOHook(Value(xb::create<QObject>()));
    lone.m_lUseFormShortcutMenu = true;
    lone.ShowMenu();
    EXPECT_EQ(lone.menuAsks, 1);
    // The presenter and the script hooks are shared by the whole program, and the latter refer to
    // the local list ran.
    TWSetMenuPresenter(nullptr);
    TWSetMenuScriptHooks(nullptr, nullptr);
}

#include "test_twbase.moc"
