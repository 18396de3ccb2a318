#pragma once
// The rule a whole report name must pass wherever a name comes in: the
// name box, a rename in the report tree, a copy, an import.

#include <QString>

// Why a report name cannot stand: the resource id of the message
// (ERR_REP_NAME_TOO_LONG, ERR_REPORT_NAME_BLANK, ERR_REP_NAME_INVALID), or
// empty when it can. The name is taken without the blanks around it; a
// maximum of 0 sets no length limit. Refused anywhere: / \ : * ? " < > | !,
// control characters and "..", and a single "." too unless dots are
// allowed (a rename in the tree allows them, the name box does not).
QString TWRReportNameError(const QString& tcName, int tnMaxSize, bool tlDotAllowed = true);
// The message of such a resource id (or of ERR_DUPLICATE_REP_NAME), in
// the user's language.
QString TWRReportNameMessage(const QString& tcErrorId);
