#pragma once
// ODBCDataEngine: the data engine for data behind ODBC. A failed SELECT gets
// exactly one message, chosen by the SQL state of the client's error rows:
// the connection text, the text for a report's own SQL, or HandleSQLError's
// text with the statement; values can be cut at their first NUL character.

#include "twreports/twrdataengine.h"

#include "platform/runtime/array.h"

class ODBCDataEngine : public TWDataEngine {
    Q_OBJECT
    Q_PROPERTY(bool lCorrectBadData MEMBER m_lCorrectBadData)
    Q_PROPERTY(xb::ArrayPtr aErrorInfo MEMBER m_aErrorInfo)

public:
    explicit ODBCDataEngine(QObject* parent = nullptr);

    // Cuts character and memo values of the current cursor at their first
    // NUL character; the time taken goes to the diagnostic log.
    Q_INVOKABLE virtual void CleanData();
    Q_INVOKABLE virtual void HandleSQLError(const QString& tcSelect, const QString& tcReason);
    bool ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor = QString()) override;

    bool m_lCorrectBadData = false;
    xb::ArrayPtr m_aErrorInfo;
};

// The first words of the message for a SELECT the database would not run.
QString TWRSQLSelectProblemText(const QString& tcReason);
