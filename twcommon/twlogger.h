#pragma once
// TWLogger (class library twlogger): the diagnostic log. Milestones with a
// time-stamped header and the elapsed times of processes that may nest,
// appended to DIAGNOSTIC.TXT while the marker file LOG.TXT exists.

#include "twcommon/twbase.h"

#include <QDateTime>

#include <functional>

class TWLogger : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cLogFile MEMBER m_cLogFile)
    Q_PROPERTY(bool lLoggingEnabled MEMBER m_lLoggingEnabled)
    Q_PROPERTY(xb::Value tLastMilestone MEMBER m_tLastMilestone)
    Q_PROPERTY(xb::ArrayPtr aStartTime READ aStartTime)

public:
    explicit TWLogger(QObject* parent = nullptr);

    Q_INVOKABLE void LogMilestone(const QString& tcMilestone, bool tlExcludeHeader = false);
    Q_INVOKABLE bool LogToFile(const QString& tcMessage);
    Q_INVOKABLE void LogElapsedMilestone(const QString& tcMilestone, bool tlIncludeHeader = false);
    Q_INVOKABLE void StartProcess();
    Q_INVOKABLE QString GetHeaderMessage();

    // The creator's set-up: the log file in the folder and logging on when
    // the marker file stands there (names compared without case).
    void setUpIn(const QString& folder);

    // The clock the logger reads (tests give their own).
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    xb::ArrayPtr aStartTime() const { return m_aStartTime; }

    QString m_cLogFile;
    bool m_lLoggingEnabled = false;
    xb::Value m_tLastMilestone = xb::Value::emptyDateTime();

private:
    QDateTime current() const;
    double secondsSinceMidnight() const;

    xb::ArrayPtr m_aStartTime;
    Clock m_clock;
};

// The "=" text rule (routine evalexpr): a text that begins with "=" is
// evaluated, the whole text trimmed when that fails; other text comes back
// trimmed; a value that is not text unchanged.
xb::Value EvalExpr(const xb::Value& tcExpression);
