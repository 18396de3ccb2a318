// The table commands of program text (USE, CREATE CURSOR, INSERT INTO,
// INDEX ON, SET FILTER/ORDER/DELETED/NEAR, ZAP, CLOSE...) as the interpreter
// hands them to the data context, run against the current data session.

#pragma once

#include "platform/lang/datacontext.h"
#include "platform/table/dbf.h"

namespace xb {

void runTableCommand(const DataContext::Command& c);

// A field list of CREATE CURSOR: "C(10)", "N(10, 2) NULL", "Integer",
// "Character(20) NOT NULL"... Error 10 for a type or width it cannot take.
FieldDef fieldFromDefinition(const QString& name, const QString& definition);

} // namespace xb
