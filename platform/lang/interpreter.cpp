/*
 * Runs parsed programs by walking their statement trees. Each entry point such as run or
 * runProcedure moves to a large stack and goes through call, which checks the limits, pushes a
 * Frame and hands the body to execBlock; every statement then passes execGuarded, which counts a
 * step and applies ON ERROR, before exec dispatches on its kind. EXIT, LOOP and RETURN travel
 * upwards as Flow values, while errors travel as C++ exceptions. Expressions are evaluated through
 * an Env built from the top frame, and table work goes to the current DataContext. The installed
 * hooks and the program cache are shared by all interpreters, whereas frames, step counts and
 * procedure files belong to one.
 */
#include "platform/lang/interpreter.h"

#include "platform/lang/builtins.h"
#include "platform/lang/datacontext.h"
#include "platform/lang/format.h"
#include "platform/lang/functions.h"
#include "platform/lang/runstack.h"
#include "platform/lang/settings.h"
#include "platform/runtime/array.h"
#include "platform/runtime/object.h"

#include <QFileInfo>
#include <QFile>
#include <QHash>

#include <cmath>
#include <ctime>
#include <limits>

namespace xb::lang {

namespace {

using builtins::aliasNotFound;
using builtins::dataTypeMismatch;

// The number given to a THROW of a plain value. execTry compares against it to know that detail7
// holds that value and must be handed to the exception object.
constexpr int UserThrown = 2071;
constexpr int NotAvailable = 1001;

// The hooks the system installs, and SET TEXTMERGE.
struct Hooks {
    SqlRunner sql;
    OutputSink output;
    ProgramLoader loader;
    OnErrorHook onError;
    bool textMerge = false;
};

Hooks& hooks()
{
    // A function-local static is built on first use, so a setter called during static
    // initialisation elsewhere still finds a constructed object.
    static Hooks h;
    return h;
}

// The data context for statements that cannot work without one. It throws instead of returning
// null, so callers use the reference without a check.
DataContext& data()
{
    DataContext* d = dataContext();
    if (!d)
        throw Error(err::TableNotOpen, QString(), QStringLiteral("No table is open in the current work area."));
    return *d;
}

// Finds the first clause with the given word, or null when the statement has none. A clause that
// is present may still have no value, so callers that need the value test it as well where it is
// optional. The pointer refers into the statement and lives no longer than it.
const Clause* clause(const Stmt& s, const char* word)
{
    for (const Clause& c : s.clauses)
        if (c.word == QLatin1StringView(word))
            return &c;
    return nullptr;
}

// A clock cheap enough to read on every step (a few milliseconds fine).
qint64 coarseMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    // Whole milliseconds: 5 s and 250,000,000 ns give 5250. The clock is monotonic, so a change of
    // the system time cannot shorten or extend a deadline.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// The earliest deadline of the scripts running on this thread, and the
// limit that set it (for the message).
struct RunningLimit {
    // The largest value means that no script is running, so a comparison with the clock does not
    // report a timeout.
    qint64 deadline = std::numeric_limits<qint64>::max();
    qint64 milliseconds = 0;
};
thread_local RunningLimit t_limit;

[[noreturn]] void timeLimitExceeded(qint64 milliseconds)
{
    throw ScriptLimitExceeded(
        QStringLiteral("The script was stopped: it ran longer than %1 seconds.").arg(double(milliseconds) / 1000.0));
}

// Reads the value of an ON/OFF setting, ignoring case and surrounding blanks: " on " is true.
// Anything else, an empty text included, is a syntax error rather than a default.
bool onOff(const Value& v)
{
    const QString t = v.toString().trimmed().toUpper();
    if (t == u"ON")
        return true;
    if (t == u"OFF")
        return false;
    throw Error(err::SyntaxError, QString(), QStringLiteral("Syntax error."));
}

} // namespace

// Each setter replaces the hook installed before it. An empty hook is allowed, as every use tests
// for it: without a runner SQL raises NotAvailable, without a sink output is dropped, and without
// a loader a program file counts as not found.
void setSqlRunner(SqlRunner r) { hooks().sql = std::move(r); }
void setOutputSink(OutputSink s) { hooks().output = std::move(s); }
void setProgramLoader(ProgramLoader l) { hooks().loader = std::move(l); }
void setOnErrorHook(OnErrorHook h) { hooks().onError = std::move(h); }

// Parses a program file, or returns the program already parsed from it. The cache is keyed by
// absolute path, so different relative spellings of one path share an entry, and an entry counts
// only while both the modification time and the size still match the file.
ProgramPtr loadProgramFile(const QString& path, const ScriptOrigin& origin)
{
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        ProgramPtr program;
    };
    static QHash<QString, Entry> cache;
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(err::FileNotFound, path, QStringLiteral("File '%1' does not exist.").arg(path));
    // This creates an empty entry for a new path. Its null program makes the test below fail, so
    // an entry left behind by a failed open or parse is never returned as a result.
    Entry& e = cache[info.absoluteFilePath()];
    if (e.program && e.modified == info.lastModified() && e.size == info.size())
        return e.program;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(err::FileNotFound, path, QStringLiteral("File '%1' does not exist.").arg(path));
    // Program files of the platform are in the Windows code page.
    const QByteArray bytes = f.readAll();
    // Bytes that do not decode as UTF-8 produce replacement characters, and the file is then read
    // again as Latin-1, where each byte becomes one character: a lone E4 becomes U+00E4. Plain
    // ASCII reads the same either way.
    const QString text = QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes)
                                                                                        : QString::fromUtf8(bytes);
    // The time and size are stored only after the parse has succeeded. If it throws, the old stamp
    // stays in the entry, still differs from the file, and the next call parses again.
    e.program = parseProgram(text, info.completeBaseName().toUpper(), origin);
    e.modified = info.lastModified();
    e.size = info.size();
    return e.program;
}

namespace {

// Functions that only program text may call: they make objects or run
// further program text.
const bool registered = [] {
    registerFunction(QStringLiteral("CREATEOBJECT"), 1, -1, [](Env&, const Args& a) {
        // The arguments after the class name go to the new object. The size test is needed because
        // &a[1] may be formed only when a second argument exists.
        const QList<Value> rest(a.size() > 1 ? QList<Value>(&a[1], &a[1] + (a.size() - 1)) : QList<Value>());
        const ObjectRef o = createObject(a.text(0), QString(), rest);
        if (!o)
            throw Error(err::ClassNotFound, a.text(0), QStringLiteral("Class definition %1 is not found.").arg(a.text(0).toUpper()));
        return Value(o);
    }, ProgramOnly);
    registerFunction(QStringLiteral("NEWOBJECT"), 1, -1, [](Env&, const Args& a) {
        const QString library = a.has(1) ? a.text(1) : QString();
        // Argument 0 is the class and 1 the library; argument 2 is accepted but not used, and the
        // constructor arguments start at 3. With five arguments, rest holds a[3] and a[4].
        const QList<Value> rest(a.size() > 3 ? QList<Value>(&a[3], &a[3] + (a.size() - 3)) : QList<Value>());
        const ObjectRef o = createObject(a.text(0), library, rest);
        if (!o)
            throw Error(err::ClassNotFound, a.text(0), QStringLiteral("Class definition %1 is not found.").arg(a.text(0).toUpper()));
        return Value(o);
    }, ProgramOnly);
    // Counts the arguments passed to the routine that is running, taken from the host's top frame.
    // Without a host the answer is 0.
    const auto pcount = [](Env& env, const Args&) {
        return Value(double(env.host ? env.host->argumentCount() : 0), Type::Numeric);
    };
    registerFunction(QStringLiteral("PCOUNT"), 0, 0, pcount, ProgramOnly);
    registerFunction(QStringLiteral("PARAMETERS"), 0, 0, pcount, ProgramOnly);
    registerFunction(QStringLiteral("EXECSCRIPT"), 1, -1, [](Env&, const Args& a) {
        const QList<Value> rest(a.size() > 1 ? QList<Value>(&a[1], &a[1] + (a.size() - 1)) : QList<Value>());
        // Each run has limits of its own: the nesting of runs is limited here.
        static int depth = 0;
        // The test comes before the increment, so sixteen runs can be open at once and the
        // seventeenth is refused. The guard lowers the count again when a run ends with an
        // exception.
        if (depth >= 16)
            throw ScriptLimitExceeded(QStringLiteral("The script was stopped: EXECSCRIPT is nested too deeply."));
        struct Depth {
            Depth() { ++depth; }
            ~Depth() { --depth; }
        } guard;
        // A new interpreter has no frames, so the script does not see the caller's local
        // variables, and its step count starts from zero.
        Interpreter in;
        return in.run(cachedProgram(a.text(0)), rest);
    }, ProgramOnly);
    return true;
}();

} // namespace

// The state of one running routine. Frames are held by pointer, so the addresses that env() hands
// out stay valid while deeper calls grow the frame list.
struct Interpreter::Frame {
    ProgramPtr program;
    const Procedure* proc = nullptr;
    VarTable locals;
    // The PRIVATE variables of the routine. They are linked into the chain that findDynamicUpper
    // searches, so routines called from here see them, unlike locals.
    std::unique_ptr<Bindings> privates;
    QObject* self = nullptr;
    QList<Value> with; // the objects of open WITH blocks
    QList<Value> args;
    // The number of leading arguments already bound to parameters declared with the procedure.
    // PARAMETERS and LPARAMETERS statements take theirs from this index on.
    int argsTaken = 0;
    // The result of a routine that ends without RETURN, and also of a bare RETURN.
    Value result = Value(true);
    QString name;
};

Interpreter::Interpreter() = default;
Interpreter::~Interpreter() = default;

// Tests the limit of the thread and not of one interpreter, so code with no interpreter at hand
// can ask during long work. Outside a run the deadline is the largest value and the answer is
// false.
bool scriptTimeExceeded() { return coarseMilliseconds() > t_limit.deadline; }

void checkScriptTime()
{
    if (scriptTimeExceeded())
        timeLimitExceeded(t_limit.milliseconds);
}

// Counts one unit of work and enforces both limits. With maxSteps at 1000, the 1001st step throws.
// Any new loop over records or statements must call this on each pass, or it could run on without
// reaching a limit.
void Interpreter::step()
{
    if (++m_steps > limits.maxSteps)
        throw ScriptLimitExceeded(QStringLiteral("The script was stopped: it ran more than %1 steps.").arg(limits.maxSteps));
    // Every step, and so every record of SCAN, REPLACE, DELETE and LOCATE.
    if (m_runDepth > 0 && coarseMilliseconds() > m_deadline)
        timeLimitExceeded(limits.maxMilliseconds);
}

// Builds the view of this interpreter that expression evaluation works with. It holds plain
// pointers into the top frame and to the interpreter, so an Env must not outlive the frame it was
// made for; it is made anew for each use.
Env Interpreter::env()
{
    Env e;
    e.host = this;
    e.program = true;
    e.tick = [this] { step(); };
    if (!m_frames.empty()) {
        Frame& f = *m_frames.back();
        e.locals = &f.locals;
        e.self = f.self;
        // The innermost open WITH block supplies the object for members written with a leading
        // dot.
        if (!f.with.isEmpty())
            e.withObject = f.with.last().toObject();
    }
    return e;
}

Value Interpreter::eval(const Node& n)
{
    Env e = env();
    return evalNode(n, e);
}

// Looks in the locals of the running routine first, then among private and public variables, so a
// local hides the others. The locals of callers are not searched. The key must already be in upper
// case. Returns null when nothing is found.
Value* Interpreter::findVar(const QString& key)
{
    if (!m_frames.empty())
        if (Value* v = m_frames.back()->locals.findUpper(key))
            return v;
    return findDynamicUpper(key);
}

void Interpreter::assignName(const QString& name, const Value& v)
{
    const QString key = name.toUpper();
    // With an array of three elements in x, x = 0 sets all three to 0, while assigning another
    // array replaces the value of x as a whole.
    if (Value* var = findVar(key)) {
        // A plain value given to an array fills every element.
        if (var->isArray() && !v.isArray())
            var->toArray()->fill(v);
        else
            *var = v;
        return;
    }
    // An undeclared variable is private to the running routine.
    innermostFrame().define(name, v);
}

namespace {
// Turns a subscript or a dimension into an integer, cutting off the fraction: 2.9 becomes 2. The
// range is not checked here; declare and dimension test their sizes themselves.
int subscript(const Value& v)
{
    if (!v.isNumeric())
        throw Error(err::InvalidSubscript, QString(), QStringLiteral("Invalid subscript reference."));
    return int(v.toDouble());
}
} // namespace

// Stores a value in whatever the target node denotes: a variable, a property, a table field or an
// array element. The caller has already evaluated the value, so the subscripts and base objects of
// the target are evaluated after it.
void Interpreter::assign(const Node& t, const Value& v)
{
    switch (t.op) {
    case Op::Name:
    case Op::MemVar:
        assignName(t.name, v);
        return;
    case Op::SelfMember: {
        Env e = env();
        // Inside a WITH block its object takes the assignment, even within a method; only without
        // one does the running object receive it.
        QObject* o = e.withObject ? e.withObject : e.self;
        if (!o)
            throw Error(1924, QStringLiteral("THIS"), QStringLiteral("THIS is not an object."));
        setProperty(o, t.name, v);
        return;
    }
    case Op::Member: {
        const Node& base = *t.kids[0];
        // For a.b the name a is tried as a variable, then as THIS inside a method, then as a
        // system name, and only then as a table alias. The order matters: an object variable named
        // like an open table must win over the table.
        if (base.op == Op::Name && !findVar(base.key) && !(base.key == u"THIS" && !m_frames.empty() && m_frames.back()->self)) {
            Value sys;
            if (!resolveSystemName(base.key, &sys)) {
                DataContext& d = data();
                const int area = d.areaOf(base.name);
                if (area == 0)
                    aliasNotFound(base.key);
                d.setFieldValue(area, t.name, v);
                return;
            }
        }
        const Value obj = eval(base);
        if (!obj.isObject())
            throw Error(1924, base.name.toUpper(), QStringLiteral("%1 is not an object.").arg(base.name.toUpper()));
        setProperty(obj.toObject(), t.name, v);
        return;
    }
    case Op::Field: {
        DataContext& d = data();
        const int area = d.areaOf(t.kids[0]->name);
        if (area == 0)
            aliasNotFound(t.kids[0]->key);
        d.setFieldValue(area, t.name, v);
        return;
    }
    case Op::Index:
    case Op::Call: {
        // An Index node keeps its base in kids[0] and the subscripts after it. A Call node is a
        // name with parentheses on the left of an assignment; it has its name in key and its
        // subscripts start at kids[0].
        const bool index = t.op == Op::Index;
        const Node* base = index ? t.kids[0].get() : nullptr;
        Value arr;
        if (!index || base->op == Op::Name) {
            const QString key = index ? base->key : t.key;
            Value* var = findVar(key);
            if (!var || !var->isArray())
                throw Error(err::InvalidArray, key, QStringLiteral("'%1' is not an array.").arg(key));
            arr = *var;
        } else {
            arr = eval(*base);
            if (!arr.isArray())
                throw Error(err::InvalidArray, QString(), QStringLiteral("The value is not an array."));
        }
        const size_t first = index ? 1 : 0;
        const size_t subs = t.kids.size() - first;
        if (subs == 1)
            arr.toArray()->at(subscript(eval(*t.kids[first]))) = v;
        else if (subs == 2)
            arr.toArray()->at(subscript(eval(*t.kids[first])), subscript(eval(*t.kids[first + 1]))) = v;
        else
            throw Error(err::InvalidSubscript, QString(), QStringLiteral("Invalid subscript reference."));
        return;
    }
    default:
        throw Error(err::SyntaxError, QString(), QStringLiteral("Syntax error."));
    }
}

// Runs one body in a new frame and returns its result. All entries and nested calls come through
// here, so the limits and the cleanup are kept in one place. proc is null for the main body of a
// program.
Value Interpreter::call(const ProgramPtr& program, const Procedure* proc, const Block& body, const QStringList& params,
                        const QList<Value>& args, QObject* self)
{
    // Tested before the push: with a limit of 100, the call that would create the 101st frame is
    // refused.
    if (int(m_frames.size()) >= limits.maxCallDepth)
        throw ScriptLimitExceeded(QStringLiteral("The script was stopped: calls are nested more than %1 deep.")
                                      .arg(limits.maxCallDepth));
    // Scripts that start scripts each have their own call limit: the stack
    // bounds them all.
    if (stackNearlyFull(StackReserve))
        throw ScriptLimitExceeded(QStringLiteral("The script was stopped: calls are nested too deeply for the stack."));
    // Only the outermost call starts the counters. Nested calls share them, so a script cannot
    // gain steps or time by calling its own procedures.
    if (m_runDepth == 0) {
        m_steps = 0;
        m_deadline = coarseMilliseconds() + limits.maxMilliseconds;
    }
    struct Depth {
        explicit Depth(Interpreter& in) : in(in), saved(t_limit)
        {
            // A nested interpreter may bring the thread's deadline forward but cannot push it
            // back. If the outer script has 2 seconds left and the inner limit is 30, the outer
            // deadline stays in force.
            if (in.m_runDepth++ == 0 && in.m_deadline < t_limit.deadline)
                t_limit = {in.m_deadline, in.limits.maxMilliseconds};
        }
        ~Depth()
        {
            if (--in.m_runDepth == 0)
                t_limit = saved;
        }
        Interpreter& in;
        RunningLimit saved;
    } depth(*this);
    auto frame = std::make_unique<Frame>();
    frame->program = program;
    frame->proc = proc;
    frame->self = self;
    frame->args = args;
    frame->name = proc ? proc->name : program->name;
    // Missing arguments leave the parameter with a default Value. Surplus arguments are not bound
    // but stay in frame->args, where PCOUNT counts them and a PARAMETERS statement can take them.
    for (int i = 0; i < params.size(); ++i)
        frame->locals.define(params[i], i < args.size() ? args[i] : Value());
    frame->argsTaken = int(params.size());
    const QString callerProgram = currentProgram();
    setCurrentProgram(frame->name);
    m_frames.push_back(std::move(frame));
    m_frames.back()->privates = std::make_unique<Bindings>();
    // Undoes the push on every way out, exceptions included. Locals are destroyed in reverse
    // order, so the method scope ends first, then the private variables and the frame go, and the
    // run depth falls last.
    struct Pop {
        Interpreter* in;
        QString program;
        ~Pop()
        {
            in->m_frames.back()->privates.reset();
            in->m_frames.pop_back();
            setCurrentProgram(program);
        }
    } pop{this, callerProgram};
    std::unique_ptr<MethodScope> scope;
    if (self)
        scope = std::make_unique<MethodScope>(self);
    execBlock(body);
    // The result is copied into the return value before the destructors run, so the frame may be
    // popped afterwards.
    return m_frames.back()->result;
}

namespace {

// Carries a result out of runOnLargeStack. The lambda refers to variables of this function, so the
// work must be finished by the time that call returns.
Value onLargeStack(const std::function<Value()>& work)
{
    Value result;
    runOnLargeStack([&] { result = work(); });
    return result;
}

} // namespace

Value Interpreter::run(const ProgramPtr& program, const QList<Value>& args, QObject* self)
{
    // The main body has no declared parameters, so argsTaken is 0 and a PARAMETERS statement in
    // the program receives the arguments from the first one on.
    return onLargeStack([&] { return call(program, nullptr, program->main, {}, args, self); });
}

Value Interpreter::runProcedure(const ProgramPtr& program, const QString& name, const QList<Value>& args, QObject* self)
{
    const Procedure* p = program->find(name.toUpper());
    if (!p)
        throw Error(err::FileNotFound, name, QStringLiteral("Procedure '%1' is not found.").arg(name.toUpper()));
    return onLargeStack([&] { return call(program, p, p->body, p->params, args, self); });
}

Value Interpreter::runText(const QString& text)
{
    // The text runs in a frame of its own, so it does not see the locals of the routine that is
    // running. The Macro statement, in contrast, runs in the existing frame.
    return run(parseStatementText(text));
}

Value Interpreter::evaluateText(const QString& text)
{
    return onLargeStack([&] {
        Env e = env();
        return evaluate(text, e);
    });
}

// Searches the programs of the open frames from the innermost outwards, then the procedure files
// in the order of their list; the first match wins. The procedure belongs to its program, so the
// caller must hold the returned owner as long as it uses the pointer. owner is left alone when
// nothing is found.
const Procedure* Interpreter::findProcedure(const QString& key, ProgramPtr* owner) const
{
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
        if (const Procedure* p = (*it)->program->find(key)) {
            *owner = (*it)->program;
            return p;
        }
    for (const ProgramPtr& file : m_procedureFiles)
        if (const Procedure* p = file->find(key)) {
            *owner = file;
            return p;
        }
    return nullptr;
}

void Interpreter::addProcedureFile(const ProgramPtr& program)
{
    if (!program)
        return;
    // A file added again replaces the earlier one of the same name and moves to the end of the
    // list, so files that were there before it win when two define the same procedure.
    m_procedureFiles.removeIf([&](const ProgramPtr& p) { return p->name == program->name; });
    m_procedureFiles.append(program);
}

bool Interpreter::hasProcedure(const QString& key) const
{
    ProgramPtr owner;
    return findProcedure(key, &owner) != nullptr;
}

Value Interpreter::callProcedure(const QString& key, const QList<Value>& args)
{
    ProgramPtr owner;
    const Procedure* p = findProcedure(key, &owner);
    if (!p)
        throw Error(err::FileNotFound, key, QStringLiteral("File '%1.prg' does not exist.").arg(key.toLower()));
    return call(owner, p, p->body, p->params, args, nullptr);
}

int Interpreter::argumentCount() const
{
    return m_frames.empty() ? 0 : int(m_frames.back()->args.size());
}

// Evaluates a node that stands for a name, such as a table, file or variable, and returns it
// trimmed. A value that is not text raises a data type mismatch.
QString Interpreter::nameText(const Node& n)
{
    const Value v = eval(n);
    if (!v.isText())
        dataTypeMismatch();
    return v.toString().trimmed();
}

// Runs statements until one returns something other than Normal and passes that on. IF and CASE
// hand it further up, so an EXIT deep inside them reaches the enclosing loop.
Interpreter::Flow Interpreter::execBlock(const Block& b)
{
    for (const auto& s : b) {
        const Flow f = execGuarded(*s);
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execGuarded(const Stmt& s)
{
    // Outside the try block, so a limit reached here is not turned into an ON ERROR command for
    // this same statement.
    step();
    try {
        return exec(s);
    } catch (Error& e) {
        // The error passes through the guard of every enclosing statement on its way out. Only the
        // innermost one fills in the line, so the error points at the statement that failed and
        // not at the loop around it.
        if (e.line == 0) {
            e.line = s.line;
            e.source = s.text;
        }
        if (m_onError.isEmpty())
            throw;
        // ON ERROR: the command runs and the program goes on after the
        // failing statement.
        setLastError(e.info(), e.source, e.line);
        const QString command = m_onError;
        // Cleared while the command runs, so an error inside the handler propagates and does not
        // start the handler again without end. The copy in command is needed because the member is
        // emptied.
        m_onError.clear();
        struct Restore {
            QString& target;
            QString value;
            ~Restore()
            {
                // If the command installed another handler, that one stays; the old one returns
                // only when the member is still empty.
                if (target.isEmpty())
                    target = value;
            }
        } restore{m_onError, command};
        runText(command);
        return Flow::Normal;
    }
}

void Interpreter::declare(const Stmt& s)
{
    for (const Decl& d : s.decls) {
        Value v;
        if (!d.dims.empty()) {
            const int rows = subscript(eval(*d.dims[0]));
            const int cols = d.dims.size() > 1 ? subscript(eval(*d.dims[1])) : 0;
            // The product is taken in 64 bits so that large sizes cannot overflow the test. 300 by
            // 200 is 60,000 elements and passes; 300 by 300 is 90,000 and is refused. Zero columns
            // stands for a one-dimensional array and counts as one.
            if (rows < 1 || cols < 0 || qint64(rows) * std::max(cols, 1) > 65000)
                throw Error(err::InvalidSubscript, QString(), QStringLiteral("Invalid subscript reference."));
            v = Value(Array::make(rows, cols));
        }
        if (s.word == u"LOCAL")
            m_frames.back()->locals.define(d.name, v);
        else if (s.word == u"PRIVATE")
            m_frames.back()->privates->table().define(d.name, v);
        else if (!publicVariables().contains(d.name))
            publicVariables().define(d.name, v);
    }
}

void Interpreter::dimension(const Stmt& s)
{
    if (s.word == u"LOCAL" || s.word == u"PUBLIC" || s.word == u"PRIVATE") { // LOCAL ARRAY a(3)
        declare(s);
        return;
    }
    for (const Decl& d : s.decls) {
        const int rows = subscript(eval(*d.dims[0]));
        const int cols = d.dims.size() > 1 ? subscript(eval(*d.dims[1])) : 0;
        if (rows < 1 || cols < 0 || qint64(rows) * std::max(cols, 1) > 65000)
            throw Error(err::InvalidSubscript, QString(), QStringLiteral("Invalid subscript reference."));
        // An existing array is resized in place, a plain variable is turned into an array where it
        // lives, and an unknown name becomes a private variable of the running routine.
        Value* var = findVar(d.name.toUpper());
        if (var && var->isArray())
            var->toArray()->redimension(rows, cols);
        else if (var)
            *var = Value(Array::make(rows, cols));
        else
            innermostFrame().define(d.name, Value(Array::make(rows, cols)));
    }
}

void Interpreter::params(const Stmt& s)
{
    Frame& f = *m_frames.back();
    for (size_t i = 0; i < s.decls.size(); ++i) {
        // If the procedure declares one parameter and is called with three arguments, argsTaken is
        // 1 and PARAMETERS b, c receives arguments 1 and 2. Beyond the end the variable gets a
        // default Value.
        const int n = f.argsTaken + int(i);
        const Value v = n < f.args.size() ? f.args[n] : Value();
        if (s.word == u"LPARAMETERS")
            f.locals.define(s.decls[i].name, v);
        else
            f.privates->table().define(s.decls[i].name, v);
    }
}

// The condition of IF, CASE and DO WHILE. Null is let through to toBool, while a number or a text
// is a type error and not a truth value.
bool Interpreter::condition(const Node& n)
{
    const Value c = eval(n);
    if (!c.isLogical() && !c.isNull())
        dataTypeMismatch();
    return c.toBool();
}

// Runs one pass of a loop and tells whether to go on. LOOP counts as a normal end of the pass;
// EXIT and RETURN stop the loop. returned is only ever set to true, so the caller must start it as
// false.
bool Interpreter::loopBody(const Block& b, bool* returned)
{
    const Flow f = execBlock(b);
    if (f == Flow::Return)
        *returned = true;
    if (f == Flow::Return || f == Flow::Exit)
        return false;
    // An empty body runs no statement and so takes no step of its own. This one makes sure that DO
    // WHILE .T. with nothing inside still reaches a limit.
    step();
    return true;
}

// The bounds and the step are evaluated once, before the first pass. The variable is read again on
// each pass, so the body may change it. FOR i = 1 TO 3 runs with 1, 2 and 3 and leaves i at 4.
Interpreter::Flow Interpreter::execFor(const Stmt& s)
{
    const Node& var = *s.targets[0];
    const Value from = eval(*s.exprs[0]);
    const Value to = eval(*s.exprs[1]);
    const Value by = s.exprs.size() > 2 ? eval(*s.exprs[2]) : Value(1.0);
    if (!from.isNumeric() || !to.isNumeric() || !by.isNumeric())
        dataTypeMismatch();
    const double end = to.toDouble(), inc = by.toDouble();
    assign(var, from);
    while (true) {
        const Value cur = eval(var);
        if (!cur.isNumeric())
            dataTypeMismatch();
        const double c = cur.toDouble();
        // The sign of the step chooses the comparison: 3 TO 1 with step -1 runs three times, with
        // step 1 not at all. A step of 0 counts as upwards.
        if (inc >= 0 ? c > end : c < end)
            break;
        bool returned = false;
        if (!loopBody(s.blocks[0], &returned))
            return returned ? Flow::Return : Flow::Normal;
        assign(var, Value(eval(var).toDouble() + inc));
    }
    return Flow::Normal;
}

// Collects the elements before the first pass, so items that the body adds to the collection or
// removes from it do not change the number of passes. An object qualifies when it has a Count
// property and an Item method, which is called with 1 up to Count.
Interpreter::Flow Interpreter::execForEach(const Stmt& s)
{
    const Value coll = eval(*s.exprs[0]);
    QList<Value> items;
    if (coll.isArray()) {
        items = coll.toArray()->elements();
    } else if (coll.isObject() && hasProperty(coll.toObject(), u"Count") && hasMethod(coll.toObject(), u"Item")) {
        QObject* o = coll.toObject();
        const int n = int(getProperty(o, u"Count").toDouble());
        for (int i = 1; i <= n; ++i)
            items.append(callMethod(o, u"Item", {Value(i)}));
    } else {
        dataTypeMismatch();
    }
    for (const Value& v : items) {
        assignName(s.word, v);
        bool returned = false;
        if (!loopBody(s.blocks[0], &returned))
            return returned ? Flow::Return : Flow::Normal;
    }
    return Flow::Normal;
}

// The work area is fixed at the start. The body may select another one, so the area is selected
// again before each condition is evaluated, before the move to the next record, and when the loop
// ends.
Interpreter::Flow Interpreter::execScan(const Stmt& s)
{
    DataContext& d = data();
    const int area = d.currentArea();
    const Clause* forC = clause(s, "FOR");
    const Clause* whileC = clause(s, "WHILE");
    // A plain scan, with or without FOR, starts at the first record. REST and WHILE start at the
    // current one.
    if (!clause(s, "REST") && !whileC)
        d.go(area, 0);
    while (!d.isEof(area)) {
        d.select(area);
        // A failed WHILE ends the scan, whereas a failed FOR only passes over this record.
        if (whileC && !eval(*whileC->value).toBool())
            break;
        if (!forC || eval(*forC->value).toBool()) {
            const Flow f = execBlock(s.blocks[0]);
            if (f == Flow::Exit)
                break;
            if (f == Flow::Return) {
                d.select(area);
                return f;
            }
        }
        step();
        d.select(area);
        d.skip(area, 1);
    }
    d.select(area);
    return Flow::Normal;
}

// flag says that there is a CATCH and flag2 that there is a FINALLY; their blocks are numbers 1
// and 2. Where an error goes on to the caller, FINALLY is run by hand before the rethrow.
Interpreter::Flow Interpreter::execTry(const Stmt& s)
{
    Flow flow = Flow::Normal;
    auto runFinally = [&] {
        if (s.flag2) {
            const Flow f = execBlock(s.blocks[2]);
            // An EXIT, LOOP or RETURN inside FINALLY replaces the one from the TRY or CATCH block;
            // otherwise the earlier flow is kept.
            if (f != Flow::Normal)
                flow = f;
        }
    };
    try {
        flow = execBlock(s.blocks[0]);
    } catch (Error& e) {
        if (!s.flag) {
            runFinally();
            throw;
        }
        setLastError(e.info(), e.source, e.line);
        auto ex = create<ScriptException>();
        ex->m_errorNo = e.number();
        ex->m_message = e.message();
        ex->m_lineNo = e.line;
        ex->m_lineContents = e.source;
        ex->m_procedure = m_frames.back()->name;
        ex->m_details = e.parameter();
        if (e.number() == UserThrown)
            ex->m_userValue = e.info().detail7;
        // The variable is set before the WHEN condition is evaluated, because the condition may
        // examine the exception. If it is false, the error goes on as if there were no CATCH, but
        // the variable keeps the exception.
        if (!s.word.isEmpty())
            assignName(s.word, Value(ObjectRef(ex)));
        if (!s.exprs.empty() && !eval(*s.exprs[0]).toBool()) {
            runFinally();
            throw;
        }
        try {
            flow = execBlock(s.blocks[1]);
        } catch (Error&) {
            runFinally();
            throw;
        }
    }
    runFinally();
    return flow;
}

// Resolves the name in a fixed order: the file of the IN clause, a procedure in reach, a
// registered function, and last a program file from the loader. A procedure in reach therefore
// hides a program file of the same name. Arguments are evaluated before the search and passed as
// values.
void Interpreter::execDo(const Stmt& s)
{
    const QString name = nameText(*s.exprs[0]);
    QList<Value> args;
    for (size_t i = 1; i < s.exprs.size(); ++i)
        args.append(eval(*s.exprs[i]));
    QString key = name.toUpper();
    if (const Clause* in = clause(s, "IN")) {
        if (!hooks().loader)
            throw Error(err::FileNotFound, nameText(*in->value), QStringLiteral("File '%1' does not exist.").arg(nameText(*in->value)));
        const ProgramPtr file = hooks().loader(nameText(*in->value));
        if (const Procedure* p = file->find(key)) {
            call(file, p, p->body, p->params, args, nullptr);
            return;
        }
        // Without a matching procedure, IN still accepts the name of the file itself and runs its
        // main body.
        if (file->name.compare(key, Qt::CaseInsensitive) == 0) {
            call(file, nullptr, file->main, {}, args, nullptr);
            return;
        }
        throw Error(err::FileNotFound, name, QStringLiteral("Procedure '%1' is not found.").arg(key));
    }
    // A name with an extension is a program file.
    if (key.endsWith(QLatin1StringView(".PRG")))
        key.chop(4);
    ProgramPtr owner;
    if (const Procedure* p = findProcedure(key, &owner)) {
        call(owner, p, p->body, p->params, args, nullptr);
        return;
    }
    // The system's own routines (EXIT_APP...) are registered functions.
    if (const FunctionDef* fn = findFunction(key); fn && !(fn->flags & Abbreviable)) {
        Env e = env();
        step();
        fn->fn(e, Args(args.constData(), int(args.size())));
        return;
    }
    if (hooks().loader) {
        const ProgramPtr file = hooks().loader(name);
        call(file, nullptr, file->main, {}, args, nullptr);
        return;
    }
    throw Error(err::FileNotFound, name, QStringLiteral("File '%1.prg' does not exist.").arg(name.toLower()));
}

void Interpreter::execText(const Stmt& s)
{
    const Clause* to = clause(s, "TO");
    const bool merge = clause(s, "TEXTMERGE") || hooks().textMerge;
    const Clause* pretext = clause(s, "PRETEXT");
    int pre = 0;
    // The number is a set of bits: 1 strips leading spaces, 2 strips leading tabs, 4 joins the
    // lines without line ends. With 7, two lines "  a" and "  b" become "ab".
    if (pretext && pretext->value)
        pre = int(eval(*pretext->value).toDouble());
    QStringList lines;
    for (QString line : s.lines) {
        if (pre & 1)
            while (line.startsWith(u' '))
                line.remove(0, 1);
        if (pre & 2)
            while (line.startsWith(u'\t'))
                line.remove(0, 1);
        // Merging follows the stripping, so blanks at the start of a merged value are kept.
        if (merge) {
            Env e = env();
            line = mergeText(line, e);
        }
        lines.append(line);
    }
    const QString text = lines.join((pre & 4) ? QString() : QStringLiteral("\r\n"));
    if (to) {
        const QString var = nameText(*to->value);
        QString value = text;
        // ADDITIVE appends only to a variable that already holds text; with any other value, or no
        // such variable, the new text is simply assigned.
        if (clause(s, "ADDITIVE"))
            if (Value* old = findVar(var.toUpper()); old && old->isText())
                value = old->toString() + text;
        assignName(var, Value(value));
    }
    if (!to && !clause(s, "NOSHOW") && hooks().output)
        hooks().output(text, true);
}

void Interpreter::execSet(const Stmt& s)
{
    LangSettings& st = langSettings();
    const QString& w = s.word;
    const Value v = s.exprs.empty() ? Value() : eval(*s.exprs[0]);
    auto text = [&] { return v.isText() ? v.toString().trimmed() : valueText(v); };
    // Accepts the full word or a beginning of at least four letters: CENT matches CENTURY, CEN
    // does not. The chain below is tried from the top, so where a short form fits two settings the
    // earlier one wins.
    auto isWord = [&](const char* k) { return w == QLatin1StringView(k) || (w.size() >= 4 && QLatin1StringView(k).startsWith(w)); };
    if (isWord("EXACT"))
        st.exact = onOff(v);
    else if (isWord("ANSI"))
        st.ansi = onOff(v);
    else if (isWord("CENTURY"))
        st.century = text().toUpper() == u"ON" || (text().toUpper() != u"OFF" && v.isNumeric());
    else if (isWord("DATE")) {
        if (!LangSettings::isDateFormat(text()))
            throw Error(err::InvalidArgument, QString(), QStringLiteral("Function argument value, type, or count is invalid."));
        st.dateFormat = text().toUpper();
    } else if (isWord("MARK"))
        st.mark = text().isEmpty() ? QChar() : text()[0];
    else if (isWord("POINT"))
        st.point = text().isEmpty() ? QChar(u'.') : text()[0];
    else if (isWord("SEPARATOR"))
        st.separator = text().isEmpty() ? QChar(u',') : text()[0];
    else if (isWord("STRICTDATE"))
        st.strictDate = int(v.toDouble());
    else if (isWord("NULLDISPLAY"))
        st.nullDisplay = v.isText() ? v.toString() : QStringLiteral(".NULL.");
    else if (isWord("COLLATE"))
        st.collation = text().toUpper();
    else if (isWord("DECIMALS"))
        st.decimals = std::clamp(int(v.toDouble()), 0, 18);
    else if (isWord("HOURS"))
        st.hours24 = int(v.toDouble()) == 24;
    else if (isWord("SECONDS"))
        st.seconds = onOff(v);
    else if (isWord("TEXTMERGE"))
        hooks().textMerge = onOff(v);
    else if (DataContext* d = dataContext()) {
        DataContext::Command c;
        c.verb = QStringLiteral("SET ") + w;
        c.clauses.append({QStringLiteral("TO"), v});
        d->command(c);
    }
}

// The work area that a clause such as IN names, or the current one without it. The number 0 also
// means the current area here, while the SELECT statement takes 0 as a free area. An unknown alias
// raises an error.
int Interpreter::areaOf(const Stmt& s, const char* word)
{
    DataContext& d = data();
    const Clause* in = clause(s, word);
    if (!in || !in->value)
        return d.currentArea();
    const Value v = eval(*in->value);
    if (v.isNumeric())
        return int(v.toDouble()) == 0 ? d.currentArea() : int(v.toDouble());
    const QString alias = v.toString().trimmed();
    const int area = d.areaOf(alias);
    if (area == 0)
        aliasNotFound(alias.toUpper());
    return area;
}

// REPLACE, DELETE and RECALL over their scope: the current record, or the
// records that FOR, WHILE, ALL, REST and NEXT choose.
void Interpreter::execRecords(const Stmt& s)
{
    DataContext& d = data();
    const int area = areaOf(s);
    const Clause* forC = clause(s, "FOR");
    const Clause* whileC = clause(s, "WHILE");
    const Clause* nextC = clause(s, "NEXT");
    const Clause* recordC = clause(s, "RECORD");
    const bool all = clause(s, "ALL") != nullptr;
    const bool rest = clause(s, "REST") != nullptr;
    auto act = [&] {
        if (s.kind == StmtKind::Replace) {
            // The fields are written one after another, so the expression of a later field is
            // evaluated when the earlier ones have already been stored.
            for (size_t i = 0; i < s.targets.size(); ++i) {
                const Node& t = *s.targets[i];
                int fieldArea = area;
                QString field;
                if (t.op == Op::Name) {
                    field = t.name;
                } else if ((t.op == Op::Member || t.op == Op::Field) && t.kids[0]->op == Op::Name) {
                    fieldArea = d.areaOf(t.kids[0]->name);
                    if (fieldArea == 0)
                        throw Error(err::AliasNotFound, t.kids[0]->key,
                                    QStringLiteral("Alias '%1' is not found.").arg(t.kids[0]->key));
                    field = t.name;
                } else {
                    field = nameText(t);
                    const qsizetype dot = field.indexOf(u'.');
                    // A target given as text may carry its alias: "cust.name" gives the area of
                    // cust and the field name.
                    if (dot > 0) {
                        fieldArea = d.areaOf(field.left(dot));
                        field = field.mid(dot + 1);
                    }
                }
                d.setFieldValue(fieldArea, field, eval(*s.exprs[i]));
            }
        } else {
            DataContext::Command c;
            c.verb = s.kind == StmtKind::Delete ? QStringLiteral("DELETE") : QStringLiteral("RECALL");
            c.clauses.append({QStringLiteral("IN"), Value(area)});
            d.command(c);
        }
    };
    // RECORD moves to that record, acts once and takes precedence over the other scope clauses.
    if (recordC) {
        d.goRecord(area, eval(*recordC->value));
        act();
        return;
    }
    // Without any scope only the current record is treated, and at the end of the table nothing
    // happens.
    if (!forC && !whileC && !all && !rest && !nextC) {
        if (!d.isEof(area))
            act();
        return;
    }
    // ALL, or FOR on its own, starts at the top. REST, NEXT and WHILE work from the current record
    // onwards, even when FOR accompanies them.
    if (all || (forC && !rest && !nextC && !whileC))
        d.go(area, 0);
    const qint64 limit = nextC ? qint64(eval(*nextC->value).toDouble()) : -1;
    qint64 done = 0;
    while (!d.isEof(area)) {
        if (limit >= 0 && done >= limit)
            break;
        if (whileC && !eval(*whileC->value).toBool())
            break;
        if (!forC || eval(*forC->value).toBool())
            act();
        // NEXT counts the records visited, not those changed: NEXT 3 with a FOR that fits one of
        // them looks at three records and changes one.
        ++done;
        step();
        d.skip(area, 1);
    }
}

// LOCATE and CONTINUE are carried out here, record by record. Other table statements are packed
// into a Command with a verb, a target and clauses, and left to the engine.
void Interpreter::execTable(const Stmt& s)
{
    DataContext& d = data();
    if (s.word == u"LOCATE" || s.word == u"CONTINUE") {
        const int area = areaOf(s);
        const Clause* forC = clause(s, "FOR");
        if (s.word == u"LOCATE") {
            m_locate[area] = {m_frames.back()->program, forC ? forC->value.get() : nullptr};
            d.go(area, 0);
        } else {
            if (!m_locate.contains(area))
                throw Error(42, QString(), QStringLiteral("CONTINUE without LOCATE."));
            // CONTINUE leaves the record found last before it searches; otherwise it would find
            // the same one again.
            d.skip(area, 1);
        }
        const Node* cond = m_locate.value(area).second;
        while (!d.isEof(area)) {
            step();
            // LOCATE without FOR has no condition and accepts the first record it meets.
            if (!cond || eval(*cond).toBool()) {
                d.setFound(area, true);
                return;
            }
            d.skip(area, 1);
        }
        d.setFound(area, false);
        return;
    }
    DataContext::Command c;
    c.verb = s.word;
    if (!s.exprs.empty() && s.word != u"INSERT INTO" && s.word != u"INDEX ON")
        c.target = nameText(*s.exprs[0]);
    for (const Clause& cl : s.clauses) {
        // A clause that is a bare word reaches the engine as true.
        Value v(true);
        if (cl.word == u"FOR" || cl.word == u"WHILE" || cl.word == u"KEY"
            || ((c.verb == u"SET FILTER" || c.verb == u"SET RELATION") && cl.word == u"TO"))
            v = Value(cl.text); // evaluated by the engine, record by record
        else if (cl.value)
            v = c.verb == u"CREATE CURSOR" ? cl.value->value : eval(*cl.value);
        else if (cl.word == u"TO")
            v = Value(QString()); // SET ORDER TO: no order
        c.clauses.append({cl.word, v});
        // The key of INDEX ON, the tag of SET ORDER and the condition of SET
        // FILTER are the command's target as well.
        if ((cl.word == u"KEY" && c.verb == u"INDEX ON") || (cl.word == u"TO" && c.verb.startsWith(QLatin1StringView("SET "))))
            c.target = v.isText() ? v.toString() : valueText(v);
    }
    if (s.word == u"INSERT INTO") {
        c.target = nameText(*s.exprs[0]);
        for (size_t i = 1; i < s.exprs.size(); ++i) {
            // Without a list of fields the values are named by position, counted from 1, so the
            // engine receives clauses "1", "2" and so on. exprs[0] is the table, which is why the
            // values start at index 1.
            const QString field = i - 1 < s.decls.size() ? s.decls[i - 1].name.toUpper() : QString::number(i);
            c.clauses.append({field, eval(*s.exprs[i])});
        }
    }
    d.command(c);
}

Interpreter::Flow Interpreter::exec(const Stmt& s)
{
    switch (s.kind) {
    case StmtKind::NoOp:
        return Flow::Normal;
    case StmtKind::Expr:
        eval(*s.exprs[0]);
        return Flow::Normal;
    case StmtKind::Assign:
        assign(*s.targets[0], eval(*s.exprs[0]));
        return Flow::Normal;
    case StmtKind::Store: {
        // The expression is evaluated once, and every target gets that same value.
        const Value v = eval(*s.exprs[0]);
        for (const auto& t : s.targets)
            assign(*t, v);
        return Flow::Normal;
    }
    case StmtKind::Declare:
        declare(s);
        return Flow::Normal;
    case StmtKind::Parameters:
        params(s);
        return Flow::Normal;
    case StmtKind::Dimension:
        dimension(s);
        return Flow::Normal;
    case StmtKind::Release:
        // With flag set, all locals and privates of this routine go, but not the variables of its
        // callers or public ones.
        if (s.flag) {
            m_frames.back()->locals.clear();
            m_frames.back()->privates->table().clear();
        }
        for (const Decl& d : s.decls) {
            if (!m_frames.back()->locals.remove(d.name)) {
                // A name that is not local is removed from the first table in the chain that has
                // it; variables of the same name further along stay.
                for (const VarTable* t : dynamicFrames())
                    if (const_cast<VarTable*>(t)->remove(d.name))
                        break;
            }
        }
        return Flow::Normal;
    case StmtKind::If: {
        if (condition(*s.exprs[0]))
            return execBlock(s.blocks[0]);
        return s.flag ? execBlock(s.blocks[1]) : Flow::Normal;
    }
    case StmtKind::DoCase: {
        for (size_t i = 0; i < s.exprs.size(); ++i) {
            if (condition(*s.exprs[i]))
                return execBlock(s.blocks[i]);
        }
        // The OTHERWISE block is the last one and has no condition in exprs.
        return s.flag ? execBlock(s.blocks.back()) : Flow::Normal;
    }
    case StmtKind::For:
        return execFor(s);
    case StmtKind::ForEach:
        return execForEach(s);
    case StmtKind::DoWhile:
        while (condition(*s.exprs[0])) {
            bool returned = false;
            if (!loopBody(s.blocks[0], &returned))
                return returned ? Flow::Return : Flow::Normal;
        }
        return Flow::Normal;
    case StmtKind::Scan:
        return execScan(s);
    case StmtKind::Exit:
        return Flow::Exit;
    case StmtKind::Loop:
        return Flow::Loop;
    case StmtKind::Return:
        // The value is kept in the frame, from where call picks it up once the Return flow has
        // unwound the open blocks.
        m_frames.back()->result = s.exprs.empty() ? Value(true) : eval(*s.exprs[0]);
        return Flow::Return;
    case StmtKind::Do:
        execDo(s);
        return Flow::Normal;
    case StmtKind::Text:
        execText(s);
        return Flow::Normal;
    case StmtKind::With: {
        const Value o = eval(*s.exprs[0]);
        if (!o.isObject())
            throw Error(1924, QString(), QStringLiteral("The WITH expression is not an object."));
        Frame& f = *m_frames.back();
        f.with.append(o);
        // Closes the WITH block even when its body ends with an error, so the next member with a
        // leading dot refers to the outer object again.
        struct Pop {
            QList<Value>& w;
            ~Pop() { w.removeLast(); }
        } pop{f.with};
        return execBlock(s.blocks[0]);
    }
    case StmtKind::Try:
        return execTry(s);
    case StmtKind::Throw: {
        if (!s.exprs.empty()) {
            const Value v = eval(*s.exprs[0]);
            if (auto* ex = qobject_cast<ScriptException*>(v.toObject())) {
                // Throwing a caught exception object again keeps its number, message and user
                // value. Any other value is wrapped in an error numbered UserThrown and carried in
                // detail7.
                Error e(ex->m_errorNo, ex->m_details, ex->m_message);
                e.info().detail7 = ex->m_userValue;
                throw e;
            }
            Error e(UserThrown, QString(), QStringLiteral("User Thrown Error."));
            e.info().detail7 = v;
            throw e;
        }
        // THROW alone inside CATCH passes the error on.
        const ErrorInfo& last = lastError();
        // Only the number and message of the last error are taken over; if its number is 0,
        // UserThrown is used.
        Error e(last.number.toInt() ? int(last.number.toInt()) : UserThrown, QString(), last.message.toString());
        throw e;
    }
    case StmtKind::OnError:
        m_onError = s.word;
        if (hooks().onError)
            hooks().onError(s.word);
        return Flow::Normal;
    case StmtKind::Set:
        execSet(s);
        return Flow::Normal;
    case StmtKind::SetProcedure:
        // Without flag the new list replaces the old one; with it the files are added behind those
        // already open.
        if (!s.flag)
            m_procedureFiles.clear();
        for (const auto& e : s.exprs) {
            if (!hooks().loader)
                throw Error(err::FileNotFound, nameText(*e), QStringLiteral("File '%1' does not exist.").arg(nameText(*e)));
            m_procedureFiles.append(hooks().loader(nameText(*e)));
        }
        return Flow::Normal;
    case StmtKind::Print: {
        QStringList parts;
        for (const auto& e : s.exprs)
            parts.append(valueText(eval(*e)));
        if (hooks().output)
            hooks().output(parts.join(u' '), !s.flag2);
        return Flow::Normal;
    }
    case StmtKind::Macro: {
        // A macro may expand to a line that holds a macro again. The limit stops one that keeps
        // expanding to itself.
        if (m_macroDepth >= 16)
            throw Error(err::SyntaxError, QString(), QStringLiteral("Macros are nested too deeply."));
        struct Depth {
            int& d;
            explicit Depth(int& d) : d(d) { ++d; }
            ~Depth() { --d; }
        } depth(m_macroDepth);
        Env e = env();
        // The line is expanded and parsed on every execution, since the variables it uses may have
        // changed. p keeps the parsed statements alive while they run.
        const QString expanded = substituteMacros(s.word, e);
        const ProgramPtr p = parseStatementText(expanded);
        if (!p->procedures.empty())
            throw Error(err::SyntaxError, QString(), QStringLiteral("Syntax error."));
        return execBlock(p->main); // in this frame: the substituted line sees its variables
    }
    case StmtKind::Select: {
        DataContext& d = data();
        const Value v = eval(*s.exprs[0]);
        int area = 0;
        if (v.isNumeric())
            area = int(v.toDouble()) == 0 ? d.freeArea() : int(v.toDouble());
        else {
            area = d.areaOf(v.toString().trimmed());
            if (area == 0)
                throw Error(err::AliasNotFound, v.toString().trimmed().toUpper(),
                            QStringLiteral("Alias '%1' is not found.").arg(v.toString().trimmed().toUpper()));
        }
        d.select(area);
        return Flow::Normal;
    }
    case StmtKind::Go: {
        DataContext& d = data();
        const int area = areaOf(s);
        if (s.word == u"TOP")
            d.go(area, 0);
        else if (s.word == u"BOTTOM")
            d.go(area, -1);
        else
            d.goRecord(area, eval(*s.exprs[0]));
        return Flow::Normal;
    }
    case StmtKind::Skip: {
        DataContext& d = data();
        d.skip(areaOf(s), s.exprs.empty() ? 1 : int(eval(*s.exprs[0]).toDouble()));
        return Flow::Normal;
    }
    case StmtKind::Seek: {
        DataContext& d = data();
        const Clause* tag = clause(s, "ORDER");
        if (!tag)
            tag = clause(s, "TAG");
        d.seek(eval(*s.exprs[0]), areaOf(s), tag && tag->value ? nameText(*tag->value) : QString());
        return Flow::Normal;
    }
    case StmtKind::Replace:
    case StmtKind::Delete:
    case StmtKind::Recall:
        execRecords(s);
        return Flow::Normal;
    case StmtKind::Table:
        if (s.word.startsWith(QLatin1StringView("SET ")) && !dataContext())
            return Flow::Normal; // engine settings without an engine
        execTable(s);
        return Flow::Normal;
    case StmtKind::Sql: {
        if (!hooks().sql)
            throw Error(NotAvailable, QString(), QStringLiteral("Feature is not available."));
        Env e = env();
        step();
        hooks().sql(s.word, e);
        return Flow::Normal;
    }
    }
    return Flow::Normal;
}

} // namespace xb::lang
