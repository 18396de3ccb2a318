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
    // The connection handle of the data source of the table's database,
    // connected first; 0 with the reason in cErrorMessage when it cannot be
    // had.
    Q_INVOKABLE virtual int GetHandleForTable(const QString& tcAlias);
    // The statement by pass-through on the handle into the cursor.
    Q_INVOKABLE virtual bool GetDataFromODBC(const QString& tcSelect, const QString& tcCursor, int tnHandle);
    // A table whose database speaks ODBC is selected on that database's
    // handle; a table of another kind of source (local tables, text files,
    // SQL over HTTP) takes the data engine's own path.
    bool SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor) override;

    bool m_lCorrectBadData = false;
    xb::ArrayPtr m_aErrorInfo;

private:
    // The open data source of the table's database (the table's dictionary
    // item, kept alive, in `table`); null with the reason in cErrorMessage
    // when either is missing.
    QObject* sourceOfTable(const QString& tcAlias, xb::Value& table);
};

// The first words of the message for a SELECT the database would not run.
QString TWRSQLSelectProblemText(const QString& tcReason);

#include "twquery/twqueryengine.h"

// ODBCQueryEngine: a query engine whose statements run by pass-through on
// one connection handle; it lists a field's distinct values for the filter
// dialogs.
class ODBCQueryEngine : public TWQueryEngine {
    Q_OBJECT
    Q_PROPERTY(int nHandle MEMBER m_nHandle)

public:
    explicit ODBCQueryEngine(QObject* parent = nullptr) : TWQueryEngine(parent) {}

    // The cursor "_TEMP2" of the field's distinct values, blank ones left
    // out, each in its displayed form; true even when nothing was selected.
    Q_INVOKABLE bool GetValues(const QString& tcField, const QString& tcAlias);
    Q_INVOKABLE int GetHandle() const { return m_nHandle; }
    Q_INVOKABLE bool IsCursorLocal(const QString& tcAlias) const
    {
        Q_UNUSED(tcAlias);
        return false;
    }
    bool ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor) override;

    int m_nHandle = 0;
};
