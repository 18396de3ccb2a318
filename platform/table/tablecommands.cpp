/*
 * Turns a parsed command (verb, target text and a list of named clauses) into calls on the current
 * data session and its work areas. runTableCommand is the entry: it normalizes the verb, sends SET
 * words to setting, and hands the larger commands to a function of their own. Those read their
 * options through clause and has, and pick their work area through areaFor. Failures are raised as
 * Error with a code from err, so a function that returns has carried out its command. The fence
 * class keeps a per-thread chain of scopes, which use consults before it opens a table.
 */
#include "platform/table/tablecommands.h"

#include "platform/table/session.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace xb {

namespace {

using Command = DataContext::Command;

[[noreturn]] void unrecognized(const QString& what)
{
    throw Error(err::SyntaxError, what, QStringLiteral("Command contains unrecognized phrase/keyword."));
}

// A keyword as written: in full or shortened to four letters or more.
bool isWord(QStringView given, QLatin1StringView keyword)
{
    // The full match comes first because it has no length limit: "IN", "ON" and "TAG" are only
    // ever matched here.
    if (given.compare(keyword, Qt::CaseInsensitive) == 0)
        return true;
    // For DESCENDING, "DESC" and "descend" pass, while "DES" is too short and "DESCENDINGS" is
    // longer than the keyword.
    return given.size() >= 4 && given.size() <= keyword.size()
           && keyword.startsWith(given, Qt::CaseInsensitive);
}

Value clause(const Command& c, const char* name, bool* present = nullptr)
{
    // The first matching clause in written order wins. The word from the command goes in as the
    // given text and the name as the keyword; swapped, shortened words would no longer match.
    for (const auto& [k, v] : c.clauses)
        if (isWord(k, QLatin1StringView(name))) {
            if (present)
                *present = true;
            return v;
        }
    if (present)
        *present = false;
    // An undefined value alone does not prove that the clause is absent, so callers that must know
    // pass present.
    return Value::undefined();
}

bool has(const Command& c, const char* name)
{
    bool present = false;
    clause(c, name, &present);
    return present;
}

WorkArea& usedOrError(int area)
{
    WorkArea* a = currentSession().areaIfUsed(area);
    if (!a)
        throw Error(err::TableNotOpen, QString::number(area), QStringLiteral("No table is open in work area %1.").arg(area));
    return *a;
}

// The area a clause names: a number (0 for a free one) or an alias.
int namedArea(const Value& v)
{
    DataSession& s = currentSession();
    // A number is returned without checking that a table is open there, since USE may name an
    // empty area; commands that need a table pass the result through usedOrError. An alias, by
    // contrast, must already be in use.
    if (v.isNumeric())
        return v.toInt() == 0 ? s.freeArea() : int(v.toInt());
    WorkArea* a = s.findAlias(v.toString().trimmed());
    if (!a)
        throw Error(err::AliasNotFound, v.toString(), QStringLiteral("Alias '%1' is not found.").arg(v.toString().trimmed()));
    return a->number();
}

// The area of an IN clause, else the selected one.
int areaFor(const Command& c)
{
    bool present = false;
    const Value in = clause(c, "IN", &present);
    return present ? namedArea(in) : currentSession().selected();
}

// SET RELATION TO expr INTO area|alias [IN area] [ADDITIVE]; no expression clears them.
void setRelation(const Command& c)
{
    WorkArea& parent = usedOrError(areaFor(c));
    const QString expression = c.target.trimmed();
    // A blank expression clears the relations before INTO is looked at, so the clearing form needs
    // no INTO clause.
    if (expression.isEmpty()) {
        parent.clearRelations();
        return;
    }
    bool present = false;
    const Value into = clause(c, "INTO", &present);
    if (!present)
        throw Error(err::SyntaxError, expression, QStringLiteral("Command is missing required clause."));
    // The child must have an open table, so INTO 0, which names a free area, ends in an error
    // here.
    const int child = usedOrError(namedArea(into)).number();
    // Area numbers are compared, not the words written, so naming the parent by alias or by number
    // is caught alike.
    if (child == parent.number())
        throw Error(err::SyntaxError, expression, QStringLiteral("A table cannot be related to itself."));
    parent.setRelation(expression, child, has(c, "ADDITIVE"));
}

// SET ORDER TO / USE ... ORDER: a tag name, a tag number (0: record order) or nothing.
void setOrder(WorkArea& a, const QString& order, bool descending)
{
    // Text that is not a whole number counts as a tag name, blank text included, which reaches the
    // work area as an empty order just as 0 does. A tag whose name is all digits can only be
    // chosen by its position.
    bool isNumber = false;
    const int n = order.trimmed().toInt(&isNumber);
    if (!isNumber) {
        a.setOrder(order.trimmed(), descending);
        return;
    }
    const QStringList tags = a.tagNames();
    // Tag numbers count from 1 in the order of tagNames. With three tags, 2 picks tags[1], 0 means
    // record order, and 4 or -1 raises the error.
    if (n < 0 || n > tags.size())
        throw Error(err::TagNotFound, order, QStringLiteral("Index tag %1 is not found.").arg(n));
    a.setOrder(n == 0 ? QString() : tags[n - 1], descending);
}

// ON or OFF of a setting: its own word, or the value after TO.
bool onOff(const Command& c)
{
    if (has(c, "ON"))
        return true;
    if (has(c, "OFF"))
        return false;
    const Value v = clause(c, "TO");
    if (v.isLogical())
        return v.toBool();
    // A value that is neither logical nor text becomes an empty string, matches neither word and
    // ends in the error below.
    const QString t = v.isText() ? v.toString().trimmed().toUpper() : QString();
    if (t == u"ON")
        return true;
    if (t == u"OFF")
        return false;
    throw Error(err::SyntaxError, t, QStringLiteral("Command contains unrecognized phrase/keyword."));
}

// SET REPROCESS TO n [SECONDS] | AUTOMATIC: n tries (or n seconds) for a
// lock another user holds; 0 and AUTOMATIC wait the default time.
void setReprocessFrom(const Command& c)
{
    const Value v = clause(c, "TO");
    LockWait w;
    if (v.isNumeric()) {
        const double n = v.toDouble();
        // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
        // The accepted -1 and -2 are raised to 0 below. TO 5 SECONDS fills seconds with 5, and TO
        // 5 alone fills attempts.
        if (!(n >= -2 && n <= 32000))
            throw Error(err::InvalidArgument, QString::number(n),
                        QStringLiteral("Function argument value, type, or count is invalid."));
        (has(c, "SECONDS") ? w.seconds : w.attempts) = qMax(0, int(n));
    } else if (!v.isText() || !isWord(v.toString().trimmed(), QLatin1StringView("AUTOMATIC"))) {
        throw Error(err::SyntaxError, c.target, QStringLiteral("Command contains unrecognized phrase/keyword."));
    }
    // Reached only after the value has passed its checks, so a bad command leaves the earlier
    // setting in force.
    setReprocess(w);
}

// SET of the engine's settings; false for a word that is not one.
bool setting(const Command& c, QStringView word)
{
    DataSession& s = currentSession();
    // The order of these tests does not matter while the keywords differ within their first four
    // letters. Keep that in mind when adding one: a word sharing those letters with an earlier
    // keyword could be taken for it when shortened.
    if (isWord(word, QLatin1StringView("DELETED")))
        s.settings.deleted = onOff(c);
    else if (isWord(word, QLatin1StringView("NEAR")))
        s.settings.near = onOff(c);
    else if (isWord(word, QLatin1StringView("TALK")))
        s.settings.talk = onOff(c);
    else if (isWord(word, QLatin1StringView("FILTER")))
        usedOrError(areaFor(c)).setFilter(c.target.trimmed());
    else if (isWord(word, QLatin1StringView("ORDER")))
        setOrder(usedOrError(areaFor(c)), c.target, has(c, "DESCENDING"));
    else if (isWord(word, QLatin1StringView("RELATION")))
        setRelation(c);
    else if (isWord(word, QLatin1StringView("INDEX")) && c.target.trimmed().isEmpty())
        return true; // no index files to close: tags live with the work area
    else if (isWord(word, QLatin1StringView("REPROCESS")))
        setReprocessFrom(c);
    else if (isWord(word, QLatin1StringView("MULTILOCKS")) || isWord(word, QLatin1StringView("SAFETY"))
             || isWord(word, QLatin1StringView("OPTIMIZE")))
        return true; // nothing here depends on them: records lock one by one, nothing asks
    else
        return false;
    return true;
}

void createCursor(const Command& c)
{
    if (c.target.trimmed().isEmpty())
        throw Error(err::SyntaxError, c.verb, QStringLiteral("Command is missing required clause."));
    // Here the clauses are the field list: the key is the field name and the value its type text.
    // The whole list is checked before the session is touched, so a bad field leaves an existing
    // cursor of the same name in place.
    QList<FieldDef> fields;
    QStringList names;
    for (const auto& [name, def] : c.clauses) {
        FieldDef f = fieldFromDefinition(name, def.isText() ? def.toString() : QString());
        // The name compared is the one in the finished FieldDef, made from the first ten
        // characters, so CUSTOMER_NAME and CUSTOMER_NAME2 both come out as CUSTOMER_N and clash.
        if (names.contains(f.name))
            throw Error(err::SyntaxError, f.name, QStringLiteral("Field name is a duplicate or invalid."));
        names.append(f.name);
        fields.append(f);
    }
    if (fields.isEmpty())
        throw Error(err::SyntaxError, c.target, QStringLiteral("Command is missing required clause."));
    // The lowest free area, selected afterwards; a cursor of that name is replaced.
    currentSession().createCursor(c.target.trimmed(), fields, 0);
}

void insertInto(const Command& c)
{
    DataSession& s = currentSession();
    const QString target = c.target.trimmed();
    WorkArea* a = s.findAlias(target);
    if (!a) // a table not in use is opened in a free area, which is not selected
        a = &s.area(s.use(target, QString(), 0));
    const TablePtr t = a->table();
    // One slot for each field of the table; fields the command does not mention stay undefined
    // when the row is handed over.
    QList<Value> values(t->fieldCount(), Value::undefined());
    int position = 0;
    for (const auto& [name, v] : c.clauses) {
        bool byPosition = false;
        // A clause key that is a number is a position counted from 1, used when the command lists
        // values without field names; other keys are field names.
        const int n = name.toInt(&byPosition);
        int field = byPosition ? n - 1 : t->fieldIndex(name);
        // Positions must run 1, 2, 3 without a gap: keys "1" and "3" fail at the second, where 2
        // is expected. The counter moves only for numeric keys because the test for one comes
        // first.
        if (byPosition && n != ++position)
            throw Error(err::SyntaxError, name, QStringLiteral("The number of fields and values differ."));
        if (byPosition && field >= t->fieldCount())
            throw Error(err::SyntaxError, name, QStringLiteral("There are more values than fields."));
        if (field < 0)
            throw Error(err::FieldNotFound, name, QStringLiteral("Variable '%1' is not found.").arg(name.toUpper()));
        values[field] = v;
    }
    // The record is added in one call after the whole list has been checked, so a wrong name or
    // position adds nothing.
    a->appendValues(values);
}

void close(const Command& c)
{
    DataSession& s = currentSession();
    if (has(c, "ALL") || has(c, "TABLES") || has(c, "DATABASES")) {
        s.closeAll();
        return;
    }
    // Only the order is dropped, back to record order; the table stays open, and an area without a
    // table is passed over silently.
    if (has(c, "INDEXES")) {
        if (WorkArea* a = s.areaIfUsed(areaFor(c)))
            a->setOrder(QString());
        return;
    }
    // An unknown word raises an error here; without this test it would be ignored and the selected
    // area closed. A bare CLOSE does close the selected area.
    if (!c.clauses.isEmpty() && !has(c, "IN"))
        unrecognized(c.clauses.first().first);
    s.closeArea(areaFor(c));
}

// Returns a reference to the pointer so that the constructor and destructor can replace it. Being
// thread_local, a fence affects only the thread that created it.
ScriptTableFence*& innermostFence()
{
    static thread_local ScriptTableFence* fence = nullptr;
    return fence;
}

void use(const Command& c)
{
    DataSession& s = currentSession();
    const int area = areaFor(c);
    // USE without a table name closes the area instead of opening something in it.
    if (c.target.trimmed().isEmpty()) {
        s.closeArea(area);
        return;
    }
    // SHARED overrides EXCLUSIVE when both are given, and NOUPDATE overrides both.
    const bool exclusive = has(c, "EXCLUSIVE") && !has(c, "SHARED");
    OpenMode mode = has(c, "NOUPDATE") ? OpenMode::ReadOnly : (exclusive ? OpenMode::Exclusive : OpenMode::Shared);
    // A table outside the fence's folders is still opened, with the mode lowered to read-only. The
    // name is tried as written first and then with .dbf added, because the check needs the actual
    // file.
    if (mode != OpenMode::ReadOnly && innermostFence()) {
        QString file = findTableFile(c.target.trimmed());
        if (file.isEmpty())
            file = findTableFile(c.target.trimmed() + QStringLiteral(".dbf"));
        if (!file.isEmpty() && !ScriptTableFence::allowsChanges(file))
            mode = OpenMode::ReadOnly;
    }
    const Value alias = clause(c, "ALIAS");
    const int n = s.use(c.target.trimmed(), alias.isText() ? alias.toString().trimmed() : QString(), area, mode,
                        has(c, "AGAIN"));
    // The order can be set only now, since the tags belong to the table just opened; if the tag is
    // wrong, the error comes with the table already open. ORDER is preferred to TAG, and a number
    // is passed on as text, so ORDER 2 reaches setOrder as "2".
    bool ordered = false;
    Value order = clause(c, "ORDER", &ordered);
    if (!ordered)
        order = clause(c, "TAG", &ordered);
    if (ordered)
        setOrder(s.area(n), order.isNumeric() ? QString::number(order.toInt()) : order.toString(), has(c, "DESCENDING"));
}

void indexOn(WorkArea& a, const Command& c)
{
    bool present = false;
    QString tag = clause(c, "TAG", &present).toString().trimmed();
    if (!present) {
        // INDEX ON ... TO file: the file's stem names the tag (no index files are written).
        const QString file = clause(c, "TO", &present).toString().trimmed();
        if (!present || file.isEmpty())
            throw Error(err::SyntaxError, c.verb, QStringLiteral("Command is missing required clause."));
        // The last part of the path up to its first dot: both data\names.idx and data/names.idx
        // give the tag "names".
        tag = file.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1).section(u'.', 0, 0);
    }
    const Value forExpr = clause(c, "FOR");
    a.indexOn(c.target, tag, forExpr.isText() ? forExpr.toString() : QString(), has(c, "DESCENDING"), has(c, "UNIQUE"));
}

const QList<std::pair<QLatin1StringView, char>>& typeNames()
{
    // These words must match in full, without the four-letter shortening of keywords, which is why
    // CHAR and INT have entries of their own.
    static const QList<std::pair<QLatin1StringView, char>> names{
        {QLatin1StringView("CHARACTER"), 'C'}, {QLatin1StringView("CHAR"), 'C'}, {QLatin1StringView("NUMERIC"), 'N'},
        {QLatin1StringView("FLOAT"), 'F'},     {QLatin1StringView("DATE"), 'D'}, {QLatin1StringView("DATETIME"), 'T'},
        {QLatin1StringView("LOGICAL"), 'L'},   {QLatin1StringView("MEMO"), 'M'}, {QLatin1StringView("GENERAL"), 'G'},
        {QLatin1StringView("INTEGER"), 'I'},   {QLatin1StringView("INT"), 'I'}, {QLatin1StringView("DOUBLE"), 'B'},
        {QLatin1StringView("CURRENCY"), 'Y'},  {QLatin1StringView("VARCHAR"), 'V'},
        {QLatin1StringView("VARBINARY"), 'Q'}, {QLatin1StringView("BLOB"), 'W'},
    };
    return names;
}

} // namespace

FieldDef fieldFromDefinition(const QString& name, const QString& definition)
{
    // Groups: 1 type word, 2 width, 3 decimals, 4 NULL or NOT NULL, 5 NOCPTRANS. "N(10, 2) NULL"
    // gives N, 10, 2 and NULL. At least one letter is required, so an empty definition is refused.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*([A-Za-z]+)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*(NOT\s+NULL|NULL)?\s*(NOCPTRANS)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(definition);
    // Builds the error without throwing it; callers write throw bad(), which keeps the exit
    // visible where it happens.
    auto bad = [&] {
        return Error(err::SyntaxError, name + u' ' + definition,
                     QStringLiteral("Field %1: the type or width \"%2\" is not valid.").arg(name.toUpper(), definition.trimmed()));
    };
    // The name is checked at its full length, up to 128 characters, before it is cut to ten below.
    if (!m.hasMatch() || name.isEmpty() || name.size() > 128 || !(name[0].isLetter() || name[0] == u'_'))
        throw bad();
    const QString typeWord = m.captured(1).toUpper();
    char type = 0;
    if (typeWord.size() == 1 && QByteArrayView("CNFDTLMGIBYVQW").contains(typeWord[0].toLatin1()))
        type = typeWord[0].toLatin1();
    for (const auto& [word, letter] : typeNames())
        if (typeWord == word)
            type = letter;
    if (!type)
        throw bad();
    const bool hasWidth = m.hasCaptured(2);
    // A number too large for int reads as 0, which the character and numeric cases refuse as a
    // width.
    const int width = hasWidth ? m.captured(2).toInt() : 0;
    const int dec = m.hasCaptured(3) ? m.captured(3).toInt() : 0;
    FieldDef f(name.left(10), type);
    switch (type) {
    case 'C': case 'V': case 'Q':
        if (!hasWidth || width < 1 || width > 254 || m.hasCaptured(3))
            throw bad();
        f.width = width;
        break;
    case 'N': case 'F':
        // Decimals need two places besides their own, for the point and a digit before it: N(10,
        // 2) passes, N(3, 2) fails because 2 is more than 1, and N(1) passes because it has none.
        if (!hasWidth || width < 1 || width > 20 || dec > 19 || (dec > 0 && dec > width - 2))
            throw bad();
        f.width = width;
        f.decimals = dec;
        break;
    // B(4) gives 4 decimals, B(8, 2) gives 2 and a bare B gives 0.
    case 'B':
        // B(n): n decimals shown; the width is the type's own.
        f.decimals = m.hasCaptured(3) ? dec : width;
        if (f.decimals > 18)
            throw bad();
        break;
    default:
        break; // fixed widths
    }
    // NOT NULL and no clause at all both leave the field not nullable.
    f.nullable = m.captured(4).toUpper() == u"NULL";
    f.binary = !m.captured(5).isEmpty();
    return f;
}

// The outer fence is remembered before this one takes its place. Fences must therefore end in
// reverse order of creation and on the same thread, as local variables do, or the chain would
// point to one that is gone.
ScriptTableFence::ScriptTableFence(const QStringList& writableFolders) : m_outer(innermostFence())
{
    // Folders are made absolute now, so a later change of the current directory does not move
    // them. With no folder left in the list, allowsChanges refuses each file.
    for (const QString& f : writableFolders)
        if (!f.trimmed().isEmpty())
            m_folders << QDir::cleanPath(QFileInfo(f).absoluteFilePath());
    innermostFence() = this;
}

ScriptTableFence::~ScriptTableFence()
{
    innermostFence() = m_outer;
}

bool ScriptTableFence::allowsChanges(const QString& file)
{
    const ScriptTableFence* fence = innermostFence();
    if (!fence)
        return true;
    // The real place of the file: a link in the working folder to a table
    // elsewhere is the table elsewhere.
    const QString real = QFileInfo(file).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so the cleaned absolute path is
    // used then.
    const QString path = real.isEmpty() ? QDir::cleanPath(QFileInfo(file).absoluteFilePath()) : real;
    for (const QString& folder : fence->m_folders) {
        // The folder is resolved in the same way as the file; otherwise a working folder reached
        // through a link would not match its own files.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QString f = canonical.isEmpty() ? folder : canonical;
        // The added slash keeps /work/data from also admitting /work/database/x.dbf.
        if (path.startsWith(f + u'/'))
            return true;
    }
    return false;
}

void runTableCommand(const Command& c)
{
    DataSession& s = currentSession();
    // Case and runs of spaces are evened out first, so "set   order" is compared as "SET ORDER".
    const QString verb = c.verb.toUpper().simplified();
    if (verb.startsWith(QLatin1StringView("SET "))) {
        if (!setting(c, QStringView(verb).mid(4)))
            unrecognized(c.verb);
        return;
    }
    if (verb == u"USE")
        return use(c);
    // A target starting with a digit is an area number and other text is an alias; blank and "0"
    // both go to select(0).
    if (verb == u"SELECT") {
        const QString t = c.target.trimmed();
        if (t.isEmpty() || t == u"0")
            s.select(0);
        else if (t[0].isDigit())
            s.select(t.toInt());
        else
            s.select(t);
        return;
    }
    if (verb == u"CREATE CURSOR")
        return createCursor(c);
    if (verb == u"INSERT INTO")
        return insertInto(c);
    if (verb == u"CLOSE")
        return close(c);
    // Commands handled above can run without an open table; those below cannot. An unknown verb
    // also passes here first, so with no table open it reports that instead of the unrecognized
    // word.
    WorkArea& a = usedOrError(areaFor(c));
    // ZAP and PACK change the table beneath the work area, so each is followed by goTop to place
    // the area on a valid position again.
    if (verb == u"APPEND BLANK")
        a.appendBlank();
    else if (verb == u"DELETE")
        a.deleteRecord();
    else if (verb == u"RECALL")
        a.recall();
    else if (verb == u"ZAP")
        a.table()->zap(), a.goTop();
    else if (verb == u"PACK")
        a.table()->pack(), a.goTop();
    else if (verb == u"INDEX ON")
        indexOn(a, c);
    else if (verb == u"DELETE TAG")
        a.deleteTag(clause(c, "TAG").toString().trimmed());
    else if (verb == u"REINDEX")
        return; // tags are kept in step with the records
    else if (verb == u"GO TOP")
        a.goTop();
    else if (verb == u"GO BOTTOM")
        a.goBottom();
    else
        unrecognized(c.verb);
}

} // namespace xb
