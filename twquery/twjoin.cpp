/*
 * Finds the tables a statement touches beyond its main table and writes the joins that reach them.
 * MakeJoin drives it: DetermineTables fills rows from the expressions, FindDirectJoins links rows
 * having a relation to a table already placed, and FindIndirectJoins searches chains of relations
 * for the rest. Both get their paths from GetJoin, which recurses through CheckChildren, and write
 * steps through UpdateJoinList into actualJoinList and actualFromList. These lists, rows and
 * nParent are shared state that one search leaves for the next, so the order of calls matters. The
 * object classes at the end copy the paths into arrays and collections.
 */
#include "twquery/twjoin.h"

#include "twquery/twcondition.h"

#include "platform/runtime/object.h"

#include <QRegularExpression>

#include <algorithm>

using xb::Value;

namespace {

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString tableOf(const QString& key)
{
    const int dot = key.indexOf(u'.');
    return dot < 0 ? key : key.left(dot);
}

QString afterFirstPeriod(const QString& expr)
{
    const int dot = expr.indexOf(u'.');
    return dot < 0 ? expr : expr.mid(dot + 1);
}

// Keeps an OR inside its own group when the text is combined with another condition by "and".
// Without the parentheses, "a=b or c=d and e=f" would bind the last two terms together.
QString parenthesizedIfOr(const QString& text)
{
    return text.toUpper().contains(QLatin1String(" OR ")) ? u'(' + text + u')' : text;
}

// Replaces every occurrence of what in text, found without regard to case.
QString replaceNoCase(QString text, const QString& what, const QString& with)
{
    // An empty search text matches at every position, so the loop below would never end.
    if (what.isEmpty())
        return text;
    int from = 0;
    while ((from = text.indexOf(what, from, Qt::CaseInsensitive)) >= 0) {
        text.replace(from, what.size(), with);
        // Continues behind the inserted text. A replacement that itself contains the searched text
        // would otherwise be found again without end.
        from += with.size();
    }
    return text;
}

} // namespace

// --- catalogs --------------------------------------------------------------

QString JoinCatalog::tableCaption(const QString& alias) const
{
    // The trailing asterisk asks for a prefix search, so a list-based catalog answers with its
    // first field whose key starts with the alias.
    if (const auto f = field(alias + u'*'); f && !f->aliasCaption.isEmpty())
        return f->aliasCaption;
    return alias;
}

// A key ending in "*" matches by prefix, any other key must match whole; case is ignored in both.
// The first hit in list order wins, so the order of fields matters for prefix searches.
std::optional<JoinField> JoinFieldList::field(const QString& key) const
{
    const bool prefix = key.endsWith(u'*');
    const QString stem = prefix ? key.chopped(1) : key;
    for (const JoinField& f : fields) {
        if (prefix ? f.key.startsWith(stem, Qt::CaseInsensitive) : same(f.key, stem))
            return f;
    }
    return std::nullopt;
}

QList<JoinField> JoinFieldList::tableFields(const QString& alias) const
{
    QList<JoinField> out;
    for (const JoinField& f : fields) {
        if (same(f.alias, alias))
            out << f;
    }
    return out;
}

// --- relations ---------------------------------------------------------------

QString JoinSearch::relationText(const JoinRelation& r, bool reversed)
{
    // A literal expression is returned unchanged in either direction. Only the pair form swaps its
    // sides: "a.id=b.id" becomes "b.id=a.id" when reversed.
    if (!r.expression.isEmpty())
        return r.expression;
    return reversed ? r.expression2 + u'=' + r.expression1 : r.expression1 + u'=' + r.expression2;
}

// The pointer refers into relations and is valid only while that list is not changed. If several
// relations link the same two tables, the first one is used.
const JoinRelation* JoinSearch::FindRelation(const QString& a, const QString& b) const
{
    for (const JoinRelation& r : relations) {
        if ((same(r.alias1, a) && same(r.alias2, b)) || (same(r.alias1, b) && same(r.alias2, a)))
            return &r;
    }
    return nullptr;
}

// Returns one relation per neighbour, the first in the list, whichever side the table stands on.
// Seeding the processed list with the table itself also leaves out relations from a table to
// itself.
QList<const JoinRelation*> JoinSearch::GetRelated(const QString& table) const
{
    QString processed = u',' + table.toUpper() + u',';
    QList<const JoinRelation*> out;
    for (const JoinRelation& r : relations) {
        QString other;
        if (same(r.alias1, table))
            other = r.alias2;
        else if (same(r.alias2, table))
            other = r.alias1;
        else
            continue;
        other = other.trimmed().toUpper();
        // The commas on both sides make this a whole-name test: CUST is not found in ",CUSTOMER,".
        if (processed.contains(u',' + other + u','))
            continue;
        processed += other + u',';
        out << &r;
    }
    return out;
}

// --- tables to join -----------------------------------------------------------

bool JoinSearch::IsAliasInExpression(const QString& tcAlias, const QString& tcExpression)
{
    const QString name = tcAlias.trimmed().toUpper();
    if (name.isEmpty())
        return false;
    const QString text = tcExpression.trimmed().toUpper();
    // The text may be a table list or an SQL expression, so a name counts when followed by a comma
    // or a period. A plain word at the start, followed by a space, does not count here.
    if (text.startsWith(name + u',') || text.startsWith(name + u'.'))
        return true;
    if (text.contains(u',' + name + u','))
        return true;
    const QString dotted = name + u'.';
    // A dotted name inside the text counts only after one of the listed characters. For ORD, the
    // match in "WORD.ID=1" is preceded by W and is passed over, while "X=ORD.ID" is accepted.
    for (int at = text.indexOf(dotted); at >= 0; at = text.indexOf(dotted, at + 1)) {
        if (at > 0 && QStringLiteral(", =!(").contains(text.at(at - 1)))
            return true;
    }
    // The last item of a list. Compared without regard to case: a table named
    // in lower case last in a FROM list is still that table.
    const QString last = text.mid(text.lastIndexOf(u',') + 1).trimmed();
    return last == name || last.startsWith(dotted);
}

int JoinSearch::rowIndex(const QString& table) const
{
    for (int i = 0; i < rows.size(); ++i) {
        if (same(rows[i].table, table))
            return i;
    }
    return -1;
}

// Returns true only when a row was really added; blank names and tables already present are
// refused. Callers rely on this to avoid duplicates. Each new row gets its own JoinPaths, which
// later copies of the row share through the pointer.
bool JoinSearch::AddJoinTable(const QString& tcAlias)
{
    if (tcAlias.trimmed().isEmpty() || rowIndex(tcAlias) >= 0)
        return false;
    rows.append(JoinRow{tcAlias, std::make_shared<JoinPaths>(), false, 0});
    return true;
}

// Adds fields needed for sorting or grouping to the select list when they are not there yet.
// Without a catalog there is nothing to look up and the lists stay as they are.
void JoinSearch::AddToFieldList(const QString& tcAlias)
{
    if (!catalog)
        return;
    const QString sortUpper = sortExpr.toUpper();
    for (const JoinField& f : catalog->tableFields(tcAlias)) {
        const QString e = f.fieldExpr.toUpper();
        if (e.isEmpty())
            continue;
        // ORDER BY and GROUP BY fields are added only if the caller gave a select list; fields of
        // the sort expression are added in either case.
        const bool wanted = sortUpper.contains(e) ||
                            (selectFieldsGiven && (orderBy.toUpper().contains(e) || groupBy.toUpper().contains(e)));
        if (!wanted)
            continue;
        // The added comma lets the last item match like the others. An item followed by a space
        // also counts as present, as in "orders.id AS nr".
        const QString list = actualSelectFields.toUpper() + u',';
        if (list.startsWith(e + u',') || list.startsWith(e + u' ') || list.contains(u',' + e + u',') ||
            list.contains(u',' + e + u' '))
            continue;
        actualSelectFields += (actualSelectFields.isEmpty() ? QString() : QStringLiteral(",")) + f.fieldExpr;
        // The sort is applied to the result, whose columns bear the field names.
        actualSortExpr = replaceNoCase(actualSortExpr, f.fieldExpr, afterFirstPeriod(f.fieldExpr));
    }
}

void JoinSearch::DetermineTables(const QString& tcMainAlias)
{
    // Working copies that are already filled are kept, so a caller can preset them; only empty
    // ones are taken from the inputs.
    if (actualSelectFields.isEmpty())
        actualSelectFields = selectFields;
    if (actualWhere.isEmpty())
        actualWhere = filter;
    rows.clear();

    if (!sortExpr.isEmpty() || !orderBy.isEmpty() || !groupBy.isEmpty() || !actualWhere.isEmpty() ||
        !actualSelectFields.isEmpty()) {
        QStringList candidates;
        // A cursor collection that is set replaces the relations as the source of names, even when
        // it is empty. It then yields no candidates.
        if (cursors) {
            for (const JoinCursor& c : *cursors)
                candidates << c.alias;
        } else {
            for (const JoinRelation& r : relations)
                candidates << r.alias1.trimmed() << r.alias2.trimmed();
        }
        for (const QString& c : std::as_const(candidates)) {
            if (c.isEmpty() || same(c, tcMainAlias))
                continue;
            const bool inSort = IsAliasInExpression(c, sortExpr) || IsAliasInExpression(c, orderBy) ||
                                IsAliasInExpression(c, groupBy);
            if (inSort || IsAliasInExpression(c, actualWhere) || IsAliasInExpression(c, actualSelectFields)) {
                // AddJoinTable has to run first: its false result for a known table keeps the
                // fields from being handled twice.
                if (AddJoinTable(c) && inSort)
                    AddToFieldList(c);
            }
        }
    }

    // A condition on a calculated field needs the tables its source fields live in, though the
    // expressions tested above may not name them.
    if (checkCalculatedFields && catalog) {
        for (const JoinCondition& cond : std::as_const(conditions)) {
            if (cond.removed)
                continue;
            const auto f = catalog->field(cond.fieldKey);
            if (!f || !f->calculated)
                continue;
            for (const QString& source : f->calcFields) {
                if (!same(tableOf(source), tcMainAlias))
                    AddJoinTable(tableOf(source));
            }
        }
    }

    for (const QString& t : std::as_const(tables)) {
        if (!t.trimmed().isEmpty() && !same(t, tcMainAlias))
            AddJoinTable(t);
    }
}

// --- paths ---------------------------------------------------------------------

void JoinSearch::CreateJoinObject(JoinPaths& toJoin, const QString& text, const QString& table1,
                                  const QString& table2, int outerJoin)
{
    JoinPath p;
    p.steps << JoinStep{text, outerJoin, table1, table2};
    toJoin.paths << p;
}

// Appends one step to the paths from index firstPath on; earlier paths came from other branches
// and must not get this step. The overall minimum is then recomputed, which tightens the depth
// bound that GetJoin tests.
void JoinSearch::UpdateJoinObject(JoinPaths& toJoin, const QString& text, const QString& table1,
                                  const QString& table2, double weight, int outerJoin, int firstPath)
{
    for (int i = firstPath; i < toJoin.paths.size(); ++i) {
        JoinPath& p = toJoin.paths[i];
        p.steps << JoinStep{text, outerJoin, table1, table2};
        p.nJoins += 1;
        p.nWeight += weight;
    }
    for (const JoinPath& p : std::as_const(toJoin.paths))
        toJoin.nJoins = std::min(toJoin.nJoins, p.nJoins);
}

// Collects paths from tcMain to tcTarget in toJoin and returns whether this call found one. A
// direct relation ends the search at once as step 1; longer paths gain their further steps as the
// recursion returns. For A-B-C the search from A first creates the step B-C, then appends A-B,
// giving two steps with the one nearest A last. With tlCheckChildOnly only a direct relation
// counts.
bool JoinSearch::GetJoin(const QString& tcMain, const QString& tcTarget, JoinPaths& toJoin, bool tlCheckChildOnly,
                         int tnLevel)
{
    const int level = tnLevel + 1;
    if (m_processed.size() < level + 1)
        m_processed.resize(level + 1);
    // Depth 1 starts with both end tables marked as visited. Deeper levels copy their parent's
    // list, so marks made further down do not leak back up.
    m_processed[level] = level == 1 ? u',' + tcMain.toUpper() + u',' + tcTarget.toUpper() + u','
                                    : m_processed[level - 1];

    if (const JoinRelation* r = FindRelation(tcMain, tcTarget)) {
        CreateJoinObject(toJoin, relationText(*r, false), r->alias1, r->alias2, r->outerJoin);
        m_processed[level] += tcMain.toUpper() + u',' + tcTarget.toUpper() + u',';
        return true;
    }
    // No path is searched deeper than the shortest one found so far.
    if (level >= toJoin.nJoins || tlCheckChildOnly)
        return false;
    // With a two-step path known, nJoins is 2 and a depth-2 call without a direct relation has
    // already given up, since it could only yield three steps or more. Paths of equal length are
    // still collected, for their weights to be compared.
    const QList<const JoinRelation*> related = GetRelated(tcMain);
    const QString before = m_processed[level];
    // The first pass only asks whether a neighbour touches the target directly. If one does, the
    // deeper and costlier pass is skipped.
    if (CheckChildren(related, tcMain, tcTarget, toJoin, true, level))
        return true;
    // The first pass marked the neighbours as visited. Without restoring the list, the second pass
    // would skip them all.
    m_processed[level] = before;
    return CheckChildren(related, tcMain, tcTarget, toJoin, false, level);
}

// Tries each unvisited neighbour of tcMain as the next table and goes on after a success, so
// several paths can be collected. tnLevel picks the visited list and must be the depth of the
// calling GetJoin. The parameter relations hides the member of the same name.
bool JoinSearch::CheckChildren(const QList<const JoinRelation*>& relations, const QString& tcMain,
                               const QString& tcTarget, JoinPaths& toJoin, bool tlCheckChildOnly, int tnLevel)
{
    bool found = false;
    for (const JoinRelation* r : relations) {
        // Paths from this index on are the ones the coming call adds, and only they receive the
        // current step.
        const int noted = int(toJoin.paths.size());
        auto visited = [&](const QString& t) {
            return m_processed[tnLevel].contains(u',' + t.trimmed().toUpper() + u',');
        };
        bool ok = false;
        QString text;
        if (same(r->alias1, tcMain) && !visited(r->alias2)) {
            m_processed[tnLevel] += r->alias2.trimmed().toUpper() + u',';
            ok = GetJoin(r->alias2.trimmed(), tcTarget, toJoin, tlCheckChildOnly, tnLevel);
            text = relationText(*r, false);
        } else if (same(r->alias2, tcMain) && !visited(r->alias1)) {
            m_processed[tnLevel] += r->alias1.trimmed().toUpper() + u',';
            ok = GetJoin(r->alias1.trimmed(), tcTarget, toJoin, tlCheckChildOnly, tnLevel);
            text = relationText(*r, true);
        }
        if (ok) {
            UpdateJoinObject(toJoin, text, r->alias1, r->alias2, r->weight, r->outerJoin, noted);
            found = true;
        }
    }
    return found;
}

// --- writing joins ----------------------------------------------------------------

bool JoinSearch::inFromList(const QString& table) const
{
    // Works only while the list has its outer commas, which MakeJoin adds at the start and removes
    // at the end.
    return actualFromList.contains(u',' + table.trimmed() + u',', Qt::CaseInsensitive);
}

const JoinCursor* JoinSearch::cursor(const QString& table) const
{
    if (!cursors)
        return nullptr;
    for (const JoinCursor& c : *cursors) {
        if (same(c.alias, table))
            return &c;
    }
    return nullptr;
}

// Turns the relation's outer type into the words before "join". A left or right outer join becomes
// inner when an active condition filters the side that may lack rows, unless an OR connection
// occurs once conditions on two or more tables have been seen.
QString JoinSearch::joinType(const QString& written, const JoinPath& path, int outerJoin) const
{
    bool filtered = false;
    bool orConnected = false;
    if (outerJoin == 1 || outerJoin == 2) {
        // Looks for the table opposite the one being written: the first table1 along the path that
        // differs from it.
        QString source = path.steps.first().table1;
        for (int i = 1; same(source, written) && i < path.steps.size(); ++i)
            source = path.steps[i].table1;
        // In a left outer join the written table is the side that may lack rows, in a right outer
        // join it is the other one.
        const QString sideTable = outerJoin == 1 ? written : source;
        QStringList seen;
        for (const JoinCondition& cond : conditions) {
            // A condition this run leaves out filters nothing.
            if (cond.fieldExpr.isEmpty() || cond.removed)
                continue;
            const auto f = catalog ? catalog->field(cond.fieldExpr) : std::nullopt;
            const QString table = tableOf(f ? f->key : cond.fieldKey);
            if (same(table, sideTable))
                filtered = true;
            // A calculated field also filters the tables of its source fields, not just the table
            // in its own key.
            if (f && f->calculated && !filtered) {
                for (const QString& source : f->calcFields) {
                    if (same(tableOf(source), sideTable))
                        filtered = true;
                }
            }
            if (!seen.contains(table.toUpper()))
                seen << table.toUpper();
            if (cond.connection.toUpper().contains(QLatin1String("OR")) && seen.size() >= 2)
                orConnected = true;
        }
    }
    if (filtered && !orConnected)
        return QStringLiteral(" inner");
    switch (outerJoin) {
    case 1:
        return QStringLiteral(" left outer");
    case 2:
        return QStringLiteral(" right outer");
    case 3:
        return QStringLiteral(" full");
    default:
        return QStringLiteral(" inner");
    }
}

// tnJoin counts from 1, so step 1 is steps[0]. Nothing is appended when the text is already in
// actualJoinList, which includes the caller's own joinList.
void JoinSearch::UpdateJoinList(const QString& tcTarget, JoinPath& toJoin, int tnJoin)
{
    const JoinStep& step = toJoin.steps[tnJoin - 1];
    const QString& text = step.text;
    // Text starting with "*" holds complete join clauses. The first line is only the marker; the
    // others are copied as they stand, with no join type or alias worked out.
    if (text.startsWith(u'*')) {
        const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")));
        for (int i = 1; i < lines.size(); ++i) {
            const QString clause = lines[i].trimmed();
            if (!clause.isEmpty() && !actualJoinList.contains(clause, Qt::CaseInsensitive))
                actualJoinList += u' ' + clause;
        }
        return;
    }
    if (actualJoinList.contains(text, Qt::CaseInsensitive))
        return;
    if (useJoinSyntax) {
        QString table = tcTarget;
        QString condition = text;
        // A table standing for another is written as "original alias". Its filter goes into the ON
        // condition, with parentheses where either part holds an OR.
        if (const JoinCursor* c = cursor(tcTarget); c && !c->originalTable.isEmpty() &&
                                                     !same(c->originalTable, tcTarget)) {
            table = c->originalTable + u' ' + tcTarget;
            if (!c->subTableFilter.isEmpty())
                condition = parenthesizedIfOr(condition) + QStringLiteral(" and ") +
                            parenthesizedIfOr(c->subTableFilter);
        }
        actualJoinList += joinType(tcTarget, toJoin, step.outerJoin) + QStringLiteral(" join ") + table +
                          QStringLiteral(" on ") + condition;
    } else {
        // Without join syntax the condition is meant for the WHERE part, so the table has to be
        // named in the FROM list separately.
        actualJoinList += (actualJoinList.isEmpty() ? QString() : QStringLiteral(" and ")) + text;
        if (!IsAliasInExpression(tcTarget, actualFromList))
            actualFromList += tcTarget + u',';
    }
}

// --- the searches ------------------------------------------------------------------

bool JoinSearch::FindDirectJoins(const QString& tcMainAlias, bool tlMakeJoin)
{
    // Links rows that have a direct relation to the main table, then to each joined row in turn.
    // GetJoin is called with tlCheckChildOnly, so each path has exactly one step, and a depth
    // bound left in the row does no harm because the direct relation is tested first.
    nParent = 0;
    bool written = false;
    int sourcePos = -1; // -1: the main table
    for (;;) {
        const QString source = sourcePos < 0 ? tcMainAlias : rows[sourcePos].table;
        for (int i = sourcePos + 1; i < rows.size(); ++i) {
            JoinRow& target = rows[i];
            if (target.joined || target.table.isEmpty() || same(target.table, source))
                continue;
            target.paths->paths.clear();
            if (!GetJoin(source, target.table, *target.paths, true))
                continue;
            target.joined = true;
            JoinPath& path = target.paths->paths.first();
            const QString second = path.steps.first().table2;
            if (sourcePos < 0 && same(second, tcMainAlias))
                ++nParent;
            else if (same(second, target.table))
                ++target.parents;
            if (tlMakeJoin) {
                QString table = second;
                // The second table is already in the statement, so the first must be written and
                // left and right change places. With customers left outer to orders and orders in
                // FROM, this gives "right outer join customers", unless joinType makes it inner.
                // Inner and full joins read the same both ways.
                if (inFromList(second) || IsAliasInExpression(second, actualJoinList)) {
                    table = path.steps.first().table1;
                    int& outer = path.steps.first().outerJoin;
                    outer = outer == 1 ? 2 : outer == 2 ? 1 : outer;
                }
                UpdateJoinList(table, path, 1);
                written = true;
            }
        }
        // Joined rows move to the front in the order they were reached, so sourcePos can walk them
        // as the next sources. The walk ends at the first open row.
        if (written) {
            QList<JoinRow> joined, open;
            for (const JoinRow& r : std::as_const(rows))
                (r.joined ? joined : open) << r;
            std::reverse(open.begin(), open.end());
            rows = joined + open;
        }
        // Without tlMakeJoin the result is false even if all rows are joined. MakeJoin then runs
        // FindIndirectJoins, which skips the joined rows.
        if (std::all_of(rows.begin(), rows.end(), [](const JoinRow& r) { return r.joined; }))
            return tlMakeJoin;
        if (!tlMakeJoin)
            return false;
        ++sourcePos;
        if (sourcePos >= rows.size() || !rows[sourcePos].joined)
            return false;
    }
}

// Finds a chain for each row that is still open and not yet named in the join list. Returns false
// with errorMessage set at the first table that cannot be reached. Rows handled here keep joined
// at false.
bool JoinSearch::FindIndirectJoins(const QString& tcMainAlias, bool tlMakeJoin)
{
    // The count is fixed beforehand because tables in the middle of a chain are appended as rows.
    // They are placed by that chain and need no search of their own.
    const int present = int(rows.size());
    for (int i = 0; i < present; ++i) {
        if (rows[i].joined || rows[i].table.isEmpty() || same(rows[i].table, tcMainAlias) ||
            IsAliasInExpression(rows[i].table, actualJoinList))
            continue;
        const QString table = rows[i].table;
        JoinPaths& paths = *rows[i].paths;
        // A bound left from a search under another main table would cut off
        // paths that are longer from this one.
        paths.paths.clear();
        paths.nJoins = 9999;
        if (!GetJoin(tcMainAlias, table, paths)) {
            const QString main = catalog ? catalog->tableCaption(tcMainAlias) : tcMainAlias;
            const QString other = catalog ? catalog->tableCaption(table) : table;
            errorMessage = TWQueryText(QStringLiteral("MSG_NO_JOIN"))
                               .replace(QLatin1String("<Insert1>"), main)
                               .replace(QLatin1String("<Insert2>"), other);
            return false;
        }
        // The lowest weight wins, and the earlier path on a tie. Step 1 adds no weight: steps
        // weighing 5 (step 1) and 2 (step 2) make a path of weight 2.
        int best = 0;
        for (int p = 1; p < paths.paths.size(); ++p) {
            if (paths.paths[p].nWeight < paths.paths[best].nWeight)
                best = p;
        }
        // Rows may be appended below; work on a copy of the chosen path.
        JoinPath path = paths.paths[best];
        // The last step is nearest the main table, so counting down writes the joins from the main
        // table outwards, and each clause can refer to tables already placed.
        for (int s = int(path.steps.size()); s >= 1; --s) {
            const QString t1 = path.steps[s - 1].table1;
            const QString t2 = path.steps[s - 1].table2;
            if (same(t2, tcMainAlias)) {
                ++nParent;
            } else {
                AddJoinTable(t2);
                ++rows[rowIndex(t2)].parents;
            }
            AddJoinTable(t1);
            if (tlMakeJoin) {
                QString written = t1;
                if (inFromList(t1) || IsAliasInExpression(t1, actualJoinList)) {
                    written = t2;
                    int& outer = path.steps[s - 1].outerJoin;
                    outer = outer == 1 ? 2 : outer == 2 ? 1 : outer;
                }
                UpdateJoinList(written, path, s);
            }
        }
        // Stores the path back with its swapped outer types, so the row's paths agree with what
        // was written.
        paths.paths[best] = path;
        if (tlMakeJoin && !useJoinSyntax) {
            // The conditions name both tables of each step, so each must appear in the FROM list.
            for (const JoinStep& step : std::as_const(path.steps)) {
                for (const QString& t : {step.table1, step.table2}) {
                    if (!inFromList(t))
                        actualFromList += t + u',';
                }
            }
        }
    }
    return true;
}

// Fills the join and FROM lists and leaves the table to read first in alias. With join syntax
// nothing here adds the main table to actualFromList, so the caller must have named it there for
// it to be recognised as placed. When no other table is needed it returns true at once, with alias
// and the join list untouched.
bool JoinSearch::MakeJoin(const QString& tcAlias, bool tlMakeJoin)
{
    DetermineTables(tcAlias);
    if (rows.isEmpty())
        return true;
    if (!actualFromList.startsWith(u','))
        actualFromList.prepend(u',');
    if (!actualFromList.endsWith(u','))
        actualFromList.append(u',');

    QString main = tcAlias;
    bool ok = false;
    for (;;) {
        // Each round starts again from the caller's joins; clauses written for the previous main
        // table would otherwise remain.
        actualJoinList = joinList.trimmed();
        ok = FindDirectJoins(main, tlMakeJoin);
        if (!ok)
            ok = FindIndirectJoins(main, tlMakeJoin);
        // A positive nParent means the main table stood as the second table of some relation, so
        // another table may be a better start. A run without tlMakeJoin never changes the main
        // table.
        if (!ok || !tlMakeJoin || nParent <= 0)
            break;

        // Re-root: the table that stands least often as a parent reads first.
        auto byParents = [](const JoinRow& a, const JoinRow& b) { return a.parents < b.parents; };
        QList<JoinRow> sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(), byParents);
        const QString first = sorted.first().table;
        int mainRow = rowIndex(main);
        const bool wasRow = mainRow >= 0;
        if (!wasRow) {
            AddJoinTable(main);
            mainRow = int(rows.size()) - 1;
        }
        // The former main table becomes an ordinary row carrying its own parent count, so the next
        // round joins it like the others.
        rows[mainRow].parents = nParent;
        if (wasRow && same(first, main))
            break;
        // The new main table must not remain a row, or it would be a table to join to itself.
        // Parent counts carry over between rounds; only the joined flags are reset.
        rows.removeAt(rowIndex(first));
        std::stable_sort(rows.begin(), rows.end(), byParents);
        for (JoinRow& r : rows)
            r.joined = false;
        if (useJoinSyntax)
            actualFromList = replaceNoCase(actualFromList, u',' + main + u',', u',' + first + u',');
        main = first;
    }
    alias = main;
    if (actualFromList.startsWith(u','))
        actualFromList.remove(0, 1);
    if (actualFromList.endsWith(u','))
        actualFromList.chop(1);
    return ok;
}

// --- path objects --------------------------------------------------------------------

TWJoin::TWJoin(QObject* parent)
    : TWCustom(parent), m_aJoinExpr(xb::Array::make(1, 2)), m_aJoinTables(xb::Array::make(2))
{
}

// The arrays count from 1. Step 2 of a two-step path fills row 2 of aJoinExpr and entries 3 and 4
// of aJoinTables. A path without steps still gets arrays of one row and two entries.
void TWJoin::setPath(const JoinPath& path)
{
    m_nJoins = path.nJoins;
    m_nWeight = path.nWeight;
    const int n = std::max(1, int(path.steps.size()));
    m_aJoinExpr = xb::Array::make(n, 2);
    m_aJoinTables = xb::Array::make(2 * n);
    for (int i = 0; i < path.steps.size(); ++i) {
        const JoinStep& s = path.steps[i];
        m_aJoinExpr->set(i + 1, 1, Value(s.text));
        m_aJoinExpr->set(i + 1, 2, Value(s.outerJoin));
        m_aJoinTables->set(2 * i + 1, Value(s.table1));
        m_aJoinTables->set(2 * i + 2, Value(s.table2));
    }
}

TWJoinCollection::TWJoinCollection(QObject* parent) : TWCollectionOneClass(parent)
{
    // The class name has to match the one registered at the end of the code, and setPaths fills
    // only items that are TWJoin objects.
    m_cItemClass = QStringLiteral("TWJoin");
    m_cItemLibrary = QStringLiteral("twquery");
}

// Replaces the previous content, so the collection mirrors one JoinPaths at the time of the call
// and does not follow later changes.
void TWJoinCollection::setPaths(const JoinPaths& paths)
{
    Clear();
    for (const JoinPath& p : paths.paths) {
        const Value item = AddItem(Value());
        if (auto* j = qobject_cast<TWJoin*>(item.toObject()))
            j->setPath(p);
    }
    m_nJoins = paths.nJoins;
}

xb::ArrayPtr joinTablesArray(const QList<JoinRow>& rows)
{
    // With no table to join, the array still has one row: a blank table, a blank text in place of
    // the path collection, joined as true and no parents. Readers must not expect an object in
    // column 2 here.
    if (rows.isEmpty()) {
        auto a = xb::Array::make(1, 4);
        a->setRow(1, {Value(QString()), Value(QString()), Value(true), Value(0)});
        return a;
    }
    auto a = xb::Array::make(int(rows.size()), 4);
    for (int i = 0; i < rows.size(); ++i) {
        auto paths = xb::create<TWJoinCollection>();
        paths->setPaths(*rows[i].paths);
        a->setRow(i + 1, {Value(rows[i].table), Value(paths), Value(rows[i].joined), Value(rows[i].parents)});
    }
    return a;
}

XB_REGISTER_CLASS(TWJoin, "twquery");
XB_REGISTER_CLASS(TWJoinCollection, "twquery");
