/*
 * Appends milestones and run times to a log file, each entry followed by a blank line. The
 * milestone and process methods do nothing while logging is off, whereas LogToFile writes in
 * either case. StartProcess pushes a start time and LogElapsedMilestone pops the latest one, so
 * the calls must come in pairs, the inner process ending first. All times come from one clock,
 * which can be replaced.
 */
#include "twcommon/twlogger.h"

#include "platform/os/logfile.h"
#include "platform/os/paths.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using xb::Value;

XB_REGISTER_CLASS(TWLogger, "twlogger");

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The file of that name in the folder whatever its letter case; the name as
// given when there is none.
QString fileIn(const QString& folder, const QString& name, bool* exists)
{
    // An empty folder means the current directory.
    const QString dir = folder.isEmpty() ? QStringLiteral(".") : folder;
    const QString found = xb::findFileNoCase(dir, name);
    *exists = !found.isEmpty();
    return found.isEmpty() ? QDir(dir).filePath(name) : found;
}

} // namespace

TWLogger::TWLogger(QObject* parent) : TWCustom(parent), m_aStartTime(xb::Array::make(1))
{
    // A single element of 0 stands for an empty stack, since the array keeps at least one row.
    m_aStartTime->set(1, Value(0.0));
}

void TWLogger::setUpIn(const QString& folder)
{
    bool marker = false, logExists = false;
    fileIn(folder, QStringLiteral("LOG.TXT"), &marker);
    m_cLogFile = fileIn(folder, QStringLiteral("DIAGNOSTIC.TXT"), &logExists);
    // Only the presence of the marker counts; its contents are not read.
    m_lLoggingEnabled = marker;
}

QDateTime TWLogger::current() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

double TWLogger::secondsSinceMidnight() const
{
    return current().time().msecsSinceStartOfDay() / 1000.0;
}

void TWLogger::LogMilestone(const QString& tcMilestone, bool tlExcludeHeader)
{
    if (!m_lLoggingEnabled)
        return;
    // Without the header the time of the previous milestone also stays as it was, because
    // GetHeaderMessage is what updates it.
    const QString header = tlExcludeHeader ? QString() : GetHeaderMessage() + CrLf;
    LogToFile(header + tcMilestone);
}

bool TWLogger::LogToFile(const QString& tcMessage)
{
    // Opened and closed for each entry, so the other writers of the file
    // interleave whole entries.
    return xb::appendToPrivateFile(m_cLogFile, (tcMessage + CrLf + CrLf).toUtf8());
}

void TWLogger::StartProcess()
{
    if (!m_lLoggingEnabled)
        return;
    const Value now(secondsSinceMidnight(), xb::Type::Numeric);
    xb::Array& stack = *m_aStartTime;
    // The first start time takes the place of the 0; further ones are added behind it.
    if (stack.count() == 1 && stack.at(1).toDouble() == 0)
        stack.set(1, now);
    else
        stack.appendRow({now});
}

void TWLogger::LogElapsedMilestone(const QString& tcMilestone, bool tlIncludeHeader)
{
    if (!m_lLoggingEnabled)
        return;
    const double end = secondsSinceMidnight();
    xb::Array& stack = *m_aStartTime;
    const int last = stack.rows();
    const double start = stack.at(last).toDouble();
    // The last remaining row is set back to 0 instead of being removed.
    if (last > 1)
        stack.resizeRows(last - 1);
    else
        stack.set(1, Value(0.0));
    double elapsed = end - start;
    // A start at 86399.5 and an end at 1.0 give -86398.5, corrected to 1.5 seconds. This covers
    // one midnight only.
    if (elapsed < 0) // the process ran past midnight
        elapsed += 86400.0;
    const QString header = tlIncludeHeader ? GetHeaderMessage() + CrLf : QString();
    LogToFile(header + tcMilestone + CrLf + QStringLiteral("Time to run: ") + QString::number(elapsed, 'f', 3)
              + QStringLiteral(" seconds"));
}

QString TWLogger::GetHeaderMessage()
{
    // Cut to whole seconds, so the difference printed agrees with the times shown in the headers.
    const QDateTime now = xb::truncateToSecond(current());
    QString text = QStringLiteral("===> ") + xb::dateTimeToText(now);
    const QDateTime last = m_tLastMilestone.toDateTime();
    if (m_tLastMilestone.isDateTime() && last.isValid())
        text += QStringLiteral(" (%1 seconds since previous milestone)").arg(last.secsTo(now));
    // Each call restarts the count, so asking for a header without logging it shortens the next
    // interval.
    m_tLastMilestone = Value(now);
    return text;
}

Value EvalExpr(const Value& tcExpression)
{
    return xb::lang::evalExprText(tcExpression);
}
