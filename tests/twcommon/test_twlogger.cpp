// The diagnostic logger and the "=" text rule.

#include "twcommon/twlogger.h"

#include "platform/lang/settings.h"
#include "platform/runtime/object.h"
#include "platform/runtime/array.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// The logger takes its time from a clock that the tests move by hand, so elapsed times are exact
// and nobody has to wait.
class Logger : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QDateTime clock = xb::makeDateTime(QDate(2026, 3, 15), 9, 0, 0);
    TWLogger logger;
    xb::SettingsScope settings;

    void SetUp() override
    {
        // Gives the header dates a four-digit year, which the expected texts contain.
        xb::langSettings().century = true;
        // The lambda reads the member at each call, so assigning to clock later moves the logger's
        // time too.
        logger.setClock([this] { return clock; });
    }
    // Logging is switched on by the presence of log.txt in the folder. The file may be empty, but
    // it has to exist before setUpIn looks for it.
    void enable()
    {
        QFile marker(dir.filePath(QStringLiteral("log.txt")));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.close();
        logger.setUpIn(dir.path());
    }
    QString log() const
    {
        QFile f(logger.m_cLogFile);
        // Read without text mode, so the \r\n line ends stay visible to the comparisons. The
        // placeholder tells a missing file from an empty one.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<no file>");
    }
};

TEST_F(Logger, WithoutMarkerNothingIsWritten)
{
    logger.setUpIn(dir.path());
    EXPECT_FALSE(logger.m_lLoggingEnabled);
    // The file name is set even with logging off, which is what lets the direct call below write.
    EXPECT_TRUE(logger.m_cLogFile.endsWith(QStringLiteral("DIAGNOSTIC.TXT")));
    logger.LogMilestone(QStringLiteral("start"));
    logger.StartProcess();
    logger.LogElapsedMilestone(QStringLiteral("done"));
    EXPECT_FALSE(QFile::exists(logger.m_cLogFile));
    // Called directly, LogToFile writes all the same.
    EXPECT_TRUE(logger.LogToFile(QStringLiteral("direct")));
    EXPECT_EQ(log(), QStringLiteral("direct\r\n\r\n"));
}

TEST_F(Logger, HeadersCountSecondsSincePreviousMilestone)
{
    enable();
    logger.LogMilestone(QStringLiteral("first"));
    clock = clock.addSecs(3);
    logger.LogMilestone(QStringLiteral("second\r\nline two"));
    clock = clock.addSecs(5);
    // With true the entry gets no header and doesn't count as the previous milestone: "third" at
    // 09:00:09 is 6 seconds after "second" at 09:00:03, not 1 second after this entry.
    logger.LogMilestone(QStringLiteral("no header"), true);
    clock = clock.addSecs(1);
    logger.LogMilestone(QStringLiteral("third"));
    EXPECT_EQ(log(), QStringLiteral("===> 03/15/2026 09:00:00 AM\r\nfirst\r\n\r\n"
                                    "===> 03/15/2026 09:00:03 AM (3 seconds since previous milestone)\r\n"
                                    "second\r\nline two\r\n\r\n"
                                    "no header\r\n\r\n"
                                    "===> 03/15/2026 09:00:09 AM (6 seconds since previous milestone)\r\nthird\r\n\r\n"));
}

TEST_F(Logger, NestedProcessesReportTheirOwnTimes)
{
    enable();
    logger.StartProcess();
    clock = clock.addMSecs(1500);
    logger.StartProcess();
    EXPECT_EQ(logger.aStartTime()->count(), 2);
    clock = clock.addMSecs(250);
    logger.LogElapsedMilestone(QStringLiteral("inner"));
    clock = clock.addMSecs(1000);
    // Here true asks for a header, the reverse of LogMilestone. The outer time is 1.5 + 0.25 + 1 =
    // 2.75 seconds; the header shows 09:00:02 because the fraction is dropped, and names no
    // previous milestone since "inner" had no header.
    logger.LogElapsedMilestone(QStringLiteral("outer"), true);
    EXPECT_EQ(log(), QStringLiteral("inner\r\nTime to run: 0.250 seconds\r\n\r\n"
                                    "===> 03/15/2026 09:00:02 AM\r\nouter\r\nTime to run: 2.750 seconds\r\n\r\n"));
    // The stack is empty again: one element holding 0.
    EXPECT_EQ(logger.aStartTime()->count(), 1);
    // The first StartProcess fills this element instead of adding one, hence the count of 2 after
    // two starts.
    EXPECT_EQ(logger.aStartTime()->at(1).toDouble(), 0.0);
}

TEST_F(Logger, ProcessAcrossMidnight)
{
    enable();
    clock = xb::makeDateTime(QDate(2026, 3, 15), 23, 59, 59);
    logger.StartProcess();
    // The clock goes to 00:00:01 on the next day. Seconds of the day alone would give 1 - 86399, a
    // negative time.
    clock = clock.addSecs(2);
    logger.LogElapsedMilestone(QStringLiteral("late"));
    EXPECT_TRUE(log().contains(QStringLiteral("Time to run: 2.000 seconds")));
}

TEST_F(Logger, ReachableByName)
{
    // The class name is found in any letter case, and the property is read without its m_ prefix.
    const xb::ObjectRef o = xb::createObject(QStringLiteral("twlogger"), QStringLiteral("TWLOGGER"));
    ASSERT_TRUE(o);
    EXPECT_FALSE(xb::getProperty(o.get(), u"lLoggingEnabled").toBool());
    EXPECT_TRUE(xb::hasMethod(o.get(), u"LogElapsedMilestone"));
}

TEST(EvalExpr, ReplacementRules)
{
    EXPECT_EQ(EvalExpr(Value(QStringLiteral("  Contacts  "))).toString(), QStringLiteral("Contacts"));
    // The result keeps the type of the expression: the number 2, not the text "2".
    const Value two = EvalExpr(Value(QStringLiteral("=1+1")));
    ASSERT_TRUE(two.isNumeric());
    EXPECT_EQ(two.toDouble(), 2.0);
    // The "=" has to be the very first character. After leading spaces the text is only trimmed.
    EXPECT_EQ(EvalExpr(Value(QStringLiteral("  =1+1"))).toString(), QStringLiteral("=1+1"));
    // An expression that can't be evaluated comes back as trimmed text, without an error.
    EXPECT_EQ(EvalExpr(Value(QStringLiteral("= no such thing ( "))).toString(), QStringLiteral("= no such thing ("));
    EXPECT_EQ(EvalExpr(Value(42.0)).toDouble(), 42.0);
    EXPECT_TRUE(EvalExpr(Value::null()).isNull());
}

} // namespace
