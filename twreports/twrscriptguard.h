#pragma once
// Program files the system runs from disk (customisation scripts, the
// start-up script, the user procedure file) are program text, so they run
// only from places ordinary users cannot change: a file whose file or folder
// can be written by the group or by others, or is owned by another user, is
// refused with an entry in the error log.

#include <QString>

// Why the file may not run; empty when it may.
QString TWScriptUnsafeReason(const QString& path);

// The same check; a refused file is written to the error log (the error
// manager's, else ERRORLOG.DBF in the program folder) under the method's
// name. The reason, empty when the file may run.
QString TWRefuseUnsafeScript(const QString& path, const QString& method);
