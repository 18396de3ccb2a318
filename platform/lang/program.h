#pragma once
// Program text stored in data: logical lines, statements and procedures.
// Statements hold parsed expressions; block statements hold their blocks.

#include "platform/lang/ast.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace xb::lang {

// Where program text came from, so that callers can refuse or ask before
// running text that came from outside.
enum class ScriptTrust {
    System,   // the program's own text (shipped tables, menus)
    UserData, // written by this installation's users (customisation scripts)
    Imported, // read from an exchange file or another installation
    Shared,   // a data folder shared with others
};
struct ScriptOrigin {
    QString source; // a file, a table and record, "console"...
    ScriptTrust trust = ScriptTrust::System;
};

enum class StmtKind {
    Expr, Assign, Store, Declare, Parameters, Dimension, Release,
    If, DoCase, For, ForEach, DoWhile, Scan, Exit, Loop, Return,
    Do, Text, With, Try, Throw, OnError, Set, SetProcedure, Print, Macro,
    Select, Table, Go, Skip, Seek, Replace, Delete, Recall, Sql, NoOp,
};

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct Decl {
    QString name;
    std::vector<NodePtr> dims; // DIMENSION a(r, c): zero to two
};

struct Clause {
    QString word;  // ALIAS, IN, FOR, ORDER, TAG...: upper case
    NodePtr value; // an expression, a name as a text literal, or none
    QString text;  // the clause's source text (FOR conditions for the engine)
};

struct Stmt {
    StmtKind kind = StmtKind::NoOp;
    int line = 0;  // 1-based, in the whole text
    QString text;  // the logical line, for error reports
    QString word;  // sub-kind: SET's setting, the table verb, LOCAL/PRIVATE/PUBLIC, the DO name...
    std::vector<NodePtr> exprs;
    std::vector<NodePtr> targets; // assignment targets
    std::vector<Decl> decls;
    std::vector<Clause> clauses;
    std::vector<Block> blocks;
    QStringList lines; // TEXT ... ENDTEXT
    bool flag = false; // If: has ELSE; DoCase: has OTHERWISE; Try: has CATCH...
    bool flag2 = false; // Try: has FINALLY; Print: "??"
};

struct Procedure {
    QString name; // upper case
    QStringList params; // PROCEDURE name(a, b)
    Block body;
    int line = 0;
};

struct Program {
    QString name;
    ScriptOrigin origin;
    Block main;
    std::vector<std::unique_ptr<Procedure>> procedures;
    QHash<QString, Procedure*> byName; // upper case
    const Procedure* find(const QString& upperName) const { return byName.value(upperName); }
};
using ProgramPtr = std::shared_ptr<const Program>;

// Parse program text; a syntax error throws xb::Error with the line number
// and the line's text (Error::line, Error::source).
ProgramPtr parseProgram(QStringView text, const QString& name = QString(), const ScriptOrigin& origin = {});
// Parsed programs are cached by text (and name): unchanged text is parsed once.
ProgramPtr cachedProgram(const QString& text, const QString& name = QString(), const ScriptOrigin& origin = {});
// One statement line (menu commands, the global error command, macros).
ProgramPtr parseStatementText(QStringView text);
// The syntax check without running.
void checkSyntax(QStringView text);

} // namespace xb::lang
