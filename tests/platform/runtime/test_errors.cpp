/*
 * Runs failing statements under guard and checks what each answer of an object's Error event leads
 * to: another run, giving the statement up, ending execution or a call of the debug hook.
 * Answering plays the object, with its answers queued beforehand and its calls recorded. Further
 * tests cover the stored last error, errors raised without a statement, and return points, which
 * unwind the stack by an exception. The last error, the debug hook and the assertion messages are
 * reached through free functions and outlast a single call, so tests have to set or clear them
 * themselves.
 */
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"

#include <gtest/gtest.h>

using xb::Value;

namespace {

// An object whose Error event answers from a script of answers.
class Answering : public QObject {
    Q_OBJECT
public:
    // Taken from the front, one for each call. Once the list is empty the event answers with an
    // empty string, which guard treats as Continue.
    QStringList answers;
    QList<int> numbers;
    QStringList methods;
    // Q_INVOKABLE enters the method in the meta-object, which lets it be found by name at run
    // time. Without it the object would look like one with no Error event.
    Q_INVOKABLE QString Error(int tnError, const QString& tcMethod, int tnLine)
    {
        numbers.append(tnError);
        methods.append(tcMethod);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

} // namespace

TEST(Guard, AnswersRetryContinueCancel)
{
    Answering o;
    int runs = 0;
    o.answers = {QStringLiteral("Retry"), QStringLiteral("Retry")};
    // Runs 1 and 2 throw and are both answered with Retry. Run 3 passes, so guard returns true.
    EXPECT_TRUE(xb::guard(&o, QStringLiteral("Work"), 3, [&] {
        if (++runs < 3)
            throw xb::Error(xb::err::FileNotFound, QStringLiteral("a.dbf"));
    }));
    EXPECT_EQ(runs, 3);
    // Two entries for three runs, because the last run raised nothing.
    EXPECT_EQ(o.numbers, (QList<int>{1, 1}));

    bool after = false;
    o.answers = {QStringLiteral("Continue")};
    // False tells the caller that the statement was given up, though no exception leaves guard.
    EXPECT_FALSE(xb::guard(&o, QStringLiteral("Work"), 4, [&] { throw xb::Error(xb::err::DataTypeMismatch); }));
    after = true; // execution goes on after the failing statement
    EXPECT_TRUE(after);

    o.answers = {QStringLiteral("Cancel")};
    EXPECT_THROW(xb::guard(&o, QStringLiteral("Work"), 5, [] { throw xb::Error(xb::err::InvalidArgument); }),
                 xb::CancelExecution);
}

TEST(Guard, UnknownAnswersCountAsContinue)
{
    // The lower-case "retry" belongs here because answers are matched with their case. If it
    // counted as Retry, this statement would fail again and runs would pass 1.
    for (const QString& a : {QStringLiteral("Close Form"), QString(), QStringLiteral("retry"), QStringLiteral("x")}) {
        Answering o;
        o.answers = {a};
        int runs = 0;
        EXPECT_FALSE(xb::guard(&o, QStringLiteral("M"), 1, [&] {
            ++runs;
            throw xb::Error(xb::err::InvalidArgument);
        }));
        EXPECT_EQ(runs, 1) << a.toStdString();
    }
    EXPECT_EQ(xb::normalizeObjectAnswer(Value(3)), xb::answer::Continue);
    EXPECT_EQ(xb::normalizeObjectAnswer(Value(QStringLiteral("Debug"))), xb::answer::Debug);
}

TEST(Guard, LastErrorInformationIsSet)
{
    Answering o;
    xb::Error e(xb::err::AliasNotFound, QStringLiteral("CONTACT1"));
    e.source = QStringLiteral("SELECT CONTACT1");
    // No answer is queued, so guard returns normally and the stored error can be read afterwards.
    xb::guard(&o, QStringLiteral("M"), 9, [&] { throw e; });
    EXPECT_EQ(xb::lastError().number.toInt(), 13);
    EXPECT_EQ(xb::lastError().message.toString(), QStringLiteral("Alias 'CONTACT1' is not found."));
    EXPECT_EQ(xb::lastError().parameter.toString(), QStringLiteral("CONTACT1"));
    EXPECT_EQ(xb::lastErrorSource(), QStringLiteral("SELECT CONTACT1"));
    // The array form is a row of seven columns, and fromArray must find the parameter in it again.
    auto row = xb::lastError().toArray();
    EXPECT_EQ(row->cols(), 7);
    EXPECT_EQ(xb::ErrorInfo::fromArray(*row).parameter.toString(), QStringLiteral("CONTACT1"));
}

TEST(Guard, AnObjectWithoutErrorEventLetsTheErrorThrough)
{
    // A bare QObject has no Error method to ask, so the original error reaches the caller
    // unchanged.
    QObject plain;
    EXPECT_THROW(xb::guard(&plain, QStringLiteral("M"), 1, [] { throw xb::Error(xb::err::InvalidArgument); }),
                 xb::Error);
}

TEST(RaiseError, GoesThroughTheObjectAndReturns)
{
    Answering o;
    o.answers = {QStringLiteral("Retry")};
    // There is no statement to run again here, so even Retry just lets raiseError return.
    xb::raiseError(&o, QStringLiteral("GetIndex"), xb::err::InvalidSubscript);
    EXPECT_EQ(o.numbers, QList<int>{31});
    EXPECT_EQ(o.methods, QStringList{QStringLiteral("GetIndex")});
    o.answers = {QStringLiteral("Cancel")};
    EXPECT_THROW(xb::raiseError(&o, QStringLiteral("GetIndex"), xb::err::InvalidSubscript), xb::CancelExecution);
}

TEST(ReturnPoints, UnwindToANamedFrame)
{
    EXPECT_FALSE(xb::isReturnPointActive(QStringLiteral("STARTUP")));
    EXPECT_FALSE(xb::returnTo(QStringLiteral("STARTUP"))); // not on the stack: nothing happens
    bool reached = false;
    {
        xb::ReturnPointScope startup(QStringLiteral("STARTUP"));
        try {
            xb::ReturnPointScope loop(QStringLiteral("ReadEvents"));
            EXPECT_TRUE(xb::isReturnPointActive(QStringLiteral("readevents")));
            // With STARTUP active, returnTo leaves by throwing ReturnToPoint. The unwinding
            // destroys the inner scope before the handler runs, and the name is matched without
            // case.
            xb::returnTo(QStringLiteral("startup"));
            ADD_FAILURE() << "returnTo came back";
        } catch (const xb::ReturnToPoint& r) {
            EXPECT_TRUE(startup.matches(r));
            reached = true;
        }
        EXPECT_FALSE(xb::isReturnPointActive(QStringLiteral("ReadEvents")));
        EXPECT_TRUE(xb::isReturnPointActive(QStringLiteral("STARTUP")));
    }
    EXPECT_TRUE(reached);
}

TEST(Debug, HookReceivesTheFailingMethod)
{
    QString seen;
    // The hook holds a reference to the local variable seen, so it must be cleared before this
    // test returns.
    xb::setDebugHook([&](const QString& method, int line, const xb::ErrorInfo& info) {
        seen = QStringLiteral("%1:%2:%3").arg(method).arg(line).arg(info.number.toInt());
    });
    Answering o;
    o.answers = {QStringLiteral("Debug")};
    EXPECT_FALSE(xb::guard(&o, QStringLiteral("obj.Method"), 12, [] { throw xb::Error(xb::err::InvalidArgument); }));
    EXPECT_EQ(seen, QStringLiteral("obj.Method:12:11"));
    xb::setDebugHook(nullptr);
}

#ifdef TW_DEVELOPMENT
TEST(DevAssert, CollectsMessagesInDevelopmentBuilds)
{
    // Throws away messages left by earlier tests, since the check below expects exactly one.
    xb::takeAssertionMessages();
    xb::devAssert(true, QStringLiteral("never"));
    xb::devAssert(false, QStringLiteral("TWUtility.KeyFields: no table was specified"));
    EXPECT_EQ(xb::takeAssertionMessages(), QStringList{QStringLiteral("TWUtility.KeyFields: no table was specified")});
}
#endif

#include "test_errors.moc"
