#pragma once
// The error log: one entry per logged error, written to the log table
// "ERRORLOG.DBF" (with its memo file) or as labelled lines to a text file.

#include "platform/runtime/value.h"

#include <QDateTime>
#include <QString>

#include <memory>

// One logged error, as the error manager derives it from its error record.
struct TWErrorLogEntry {
    QDateTime dateTime;
    QString user;
    int number = 0;
    QString message;
    int line = 0;
    QString method;
    QString source;
    xb::Value parameter;  // record column 3
    xb::Value workArea;   // record column 4: work area number or server name
    xb::Value trigger;    // record column 5
    QString alias;        // the table involved (derived from column 4)
    QString triggerText;  // "Insert", "Update", "Delete" for a failed trigger
    QString other1;
    QString other2;
    QString memvars;      // the variable listing
};

class TWErrorLogWriter {
public:
    virtual ~TWErrorLogWriter() = default;
    // False when the entry could not be written (the caller goes on).
    virtual bool write(const TWErrorLogEntry& entry) = 0;
};

// The log table. A missing table is created with its 12 columns; a table
// whose memo file is missing, and a log that cannot be read or is of
// another structure, is renamed aside first (never overwritten). Opened
// shared for the moment of one insert; a read-only log is skipped. A
// message longer than its column is kept whole at the head of the memo.
class TWTableErrorLog : public TWErrorLogWriter {
public:
    explicit TWTableErrorLog(const QString& path) : m_path(path) {}
    bool write(const TWErrorLogEntry& entry) override;
    // Creates the table and its memo file, readable by their owner only.
    static bool create(const QString& path);

private:
    bool writeEntry(const TWErrorLogEntry& entry);
    static void moveAside(const QString& path);
    QString m_path;
};

// The text log: labelled lines appended to the file.
class TWTextErrorLog : public TWErrorLogWriter {
public:
    explicit TWTextErrorLog(const QString& path) : m_path(path) {}
    bool write(const TWErrorLogEntry& entry) override;
    static QString entryText(const TWErrorLogEntry& entry);

private:
    QString m_path;
};
