#pragma once
// ExecuteSQLSelect: the one path from the program to its ODBC data. A
// statement goes to a connection (the contact-set connection of
// oConnection unless a handle is given, connected on first use) and its
// result comes back as a cursor that is left selected. A failure is
// recorded and logged by oError without a dialog; each statement is written
// to DIAGNOSTIC.TXT while LOG.TXT stands in the program folder.
//
// Reports, scripts and look-ups read through the connection's read-only
// companion (xb::sql::readOnlyHandle), so a statement of theirs can never
// change GoldMine's tables; the program's own changes (its contact groups)
// go through ExecuteSQLStatement on the connection itself.

#include "platform/runtime/value.h"

#include <QString>

bool ExecuteSQLSelect(const xb::Value& tcSelect, const xb::Value& tcCursor = xb::Value::undefined(),
                      const xb::Value& tnHandle = xb::Value::undefined());
// A statement of the program's own that may change the data, on the same
// connection as ExecuteSQLSelect would take, with the same log and errors.
bool ExecuteSQLStatement(const xb::Value& tcStatement, const xb::Value& tcCursor = xb::Value::undefined(),
                         const xb::Value& tnHandle = xb::Value::undefined());

// An error recorded with oError and logged without a dialog; the display
// setting oError had is put back afterwards.
void TWRecordErrorQuietly(const QString& method, const QString& source, const xb::Value& rows, int number);

