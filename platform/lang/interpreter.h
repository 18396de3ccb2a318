#pragma once
// The interpreter of program text: runs parsed programs with locals,
// private and public variables, procedures, the table commands through the
// data context, SQL through the SQL runner, and limits on steps and time.

#include "platform/lang/evaluator.h"
#include "platform/lang/program.h"
#include "platform/lang/variables.h"
#include "platform/runtime/error.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace xb::lang {

// A runaway script was stopped. Not an xb::Error, so that no TRY of the
// script and no ON ERROR can catch it.
class ScriptLimitExceeded : public std::exception {
public:
    explicit ScriptLimitExceeded(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The exception object of TRY ... CATCH TO.
class ScriptException : public QObject {
    Q_OBJECT
    Q_PROPERTY(int ErrorNo MEMBER m_errorNo)
    Q_PROPERTY(QString Message MEMBER m_message)
    Q_PROPERTY(int LineNo MEMBER m_lineNo)
    Q_PROPERTY(QString LineContents MEMBER m_lineContents)
    Q_PROPERTY(QString Procedure MEMBER m_procedure)
    Q_PROPERTY(QString Details MEMBER m_details)
    Q_PROPERTY(xb::Value UserValue MEMBER m_userValue)

public:
    int m_errorNo = 0;
    QString m_message;
    int m_lineNo = 0;
    QString m_lineContents;
    QString m_procedure;
    QString m_details;
    Value m_userValue = Value(QString());
};

struct RunLimits {
    qint64 maxSteps = 10'000'000; // statements and calls
    qint64 maxMilliseconds = 60'000;
    int maxCallDepth = 128;
};

// Hooks the system installs.
// SQL SELECT ... INTO CURSOR and the like: handed to the local SQL engine.
using SqlRunner = std::function<void(const QString& statement, Env& env)>;
void setSqlRunner(SqlRunner r);
// ? and ??: the console or another sink.
using OutputSink = std::function<void(const QString& text, bool newLine)>;
void setOutputSink(OutputSink s);
// DO name IN file, SET PROCEDURE TO file: the program of a file.
using ProgramLoader = std::function<ProgramPtr(const QString& file)>;
void setProgramLoader(ProgramLoader l);
// ON ERROR in program text also sets the system's global error command.
using OnErrorHook = std::function<void(const QString& command)>;
void setOnErrorHook(OnErrorHook h);

// The time limit of the running scripts, for work that runs outside their
// statements: the SQL engine asks while a statement runs. True when a
// running script is past its limit.
bool scriptTimeExceeded();
// Throws ScriptLimitExceeded when scriptTimeExceeded().
void checkScriptTime();

// A program file read from disk, parsed again only when the file changed.
ProgramPtr loadProgramFile(const QString& path, const ScriptOrigin& origin);

class Interpreter : public ProcedureHost {
public:
    Interpreter();
    ~Interpreter() override;

    RunLimits limits;

    // Run a program's main body (its LPARAMETERS/PARAMETERS take the
    // arguments); the value of RETURN, .T. when it has none.
    Value run(const ProgramPtr& program, const QList<Value>& args = {}, QObject* self = nullptr);
    // Run one procedure of a program (a method stored in data: THIS is self).
    Value runProcedure(const ProgramPtr& program, const QString& name, const QList<Value>& args = {},
                       QObject* self = nullptr);
    // One statement line, or an expression's value (the global error
    // command, menu commands and conditions, the console).
    Value runText(const QString& text);
    Value evaluateText(const QString& text);

    // An additional procedure library, as SET PROCEDURE TO ... ADDITIVE
    // makes one: its procedures can be called by name from then on. One of
    // the same name is replaced.
    void addProcedureFile(const ProgramPtr& program);

    // ProcedureHost
    bool hasProcedure(const QString& upperName) const override;
    Value callProcedure(const QString& upperName, const QList<Value>& args) override;
    int argumentCount() const override;

    qint64 steps() const { return m_steps; }
    void step();

private:
    struct Frame;
    enum class Flow { Normal, Exit, Loop, Return };

    Value call(const ProgramPtr& program, const Procedure* proc, const Block& body, const QStringList& params,
               const QList<Value>& args, QObject* self);
    Flow execBlock(const Block& b);
    Flow exec(const Stmt& s);
    Flow execGuarded(const Stmt& s);
    Env env();
    Value eval(const Node& n);
    void assign(const Node& target, const Value& v);
    void assignName(const QString& name, const Value& v);
    Value* findVar(const QString& upperName);
    void declare(const Stmt& s);
    void dimension(const Stmt& s);
    void params(const Stmt& s);
    bool condition(const Node& n); // a logical (or .NULL.), else error 9
    // A loop's body: false when the loop ends (EXIT, or RETURN: *returned).
    bool loopBody(const Block& b, bool* returned);
    Flow execFor(const Stmt& s);
    Flow execForEach(const Stmt& s);
    Flow execScan(const Stmt& s);
    Flow execTry(const Stmt& s);
    void execDo(const Stmt& s);
    void execText(const Stmt& s);
    void execSet(const Stmt& s);
    void execTable(const Stmt& s);
    void execRecords(const Stmt& s);
    int areaOf(const Stmt& s, const char* clause = "IN");
    const Procedure* findProcedure(const QString& upperName, ProgramPtr* owner) const;
    QString nameText(const Node& n);

    std::vector<std::unique_ptr<Frame>> m_frames;
    QHash<int, std::pair<ProgramPtr, const Node*>> m_locate; // the LOCATE condition of each work area
    QList<ProgramPtr> m_procedureFiles;
    QString m_onError;
    qint64 m_steps = 0;
    qint64 m_deadline = 0; // on the coarse monotonic clock, in milliseconds
    int m_runDepth = 0;
    int m_macroDepth = 0;
};

} // namespace xb::lang
