// The table commands of program text (USE, CREATE CURSOR, INSERT INTO,
// INDEX ON, SET FILTER/ORDER/DELETED/NEAR, ZAP, CLOSE...) as the interpreter
// hands them to the data context, run against the current data session.

#pragma once

#include "platform/lang/datacontext.h"
#include "platform/table/dbf.h"

#include <QStringList>

namespace xb {

void runTableCommand(const DataContext::Command& c);

// While one lives, tables that program text opens with USE open read-only
// unless they lie in one of the given folders: text the program runs on a
// user's behalf (a report's scripts) may read any table, and change only
// the files of its own working folder. Scopes nest; the innermost counts.
class ScriptTableFence {
public:
    explicit ScriptTableFence(const QStringList& writableFolders);
    ~ScriptTableFence();
    ScriptTableFence(const ScriptTableFence&) = delete;
    ScriptTableFence& operator=(const ScriptTableFence&) = delete;

    // Whether the fence that stands (if any) lets program text change the file.
    static bool allowsChanges(const QString& file);

private:
    QStringList m_folders;
    ScriptTableFence* m_outer;
};

// A field list of CREATE CURSOR: "C(10)", "N(10, 2) NULL", "Integer",
// "Character(20) NOT NULL"... Error 10 for a type or width it cannot take.
FieldDef fieldFromDefinition(const QString& name, const QString& definition);

} // namespace xb
