// TWDataEngine's per-table path: every table of a generated SELECT is
// selected by itself from its own database, with the fields the report, the
// conditions and the joins use and the conditions its source can evaluate;
// the rest (conditions on computed fields, OR filters over several tables,
// the joins, the final column order) runs in the local SQL engine over the
// per-table cursors.

#include "twreports/twrdataengine.h"
#include "twreports/twrsplitplan.h"

#include "twreports/twrcursorcopy.h"
#include "twreports/twrdatasource.h"
#include "twreports/twrfields.h"
#include "twreports/twrmeta.h"

#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "twcommon/twlogger.h"
#include "twcommon/twutility.h"

#include "platform/lang/settings.h"
#include "platform/runtime/error.h"
#include "platform/sql/localsql.h"
#include "platform/sql/sqlscanner.h"
#include "platform/table/session.h"

#include <algorithm>

using xb::Value;

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString TempCursor = QStringLiteral("_TEMPCURSOR");

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A filter with its parentheses balanced.
QString balanced(const QString& filter, int open, int close)
{
    if (filter.isEmpty())
        return filter;
    if (open > close)
        return filter + QString(open - close, u')');
    if (open < close)
        return QString(close - open, u'(') + filter;
    return open > 0 ? u'(' + filter + u')' : filter;
}

// Every qualifier `alias` + "." removed (outside literals).
QString unqualified(const QString& text, const QString& alias)
{
    const QList<xb::sql::ScanToken> tokens = xb::sql::scanSql(text);
    QString out;
    int copied = 0;
    for (int i = 0; i + 1 < tokens.size(); ++i) {
        const auto& t = tokens[i];
        const auto& n = tokens[i + 1];
        if (t.kind == xb::sql::ScanToken::Word && n.kind == xb::sql::ScanToken::Punct && text[n.pos] == u'.'
            && sameText(text.mid(t.pos, t.len), alias)
            && !(i > 0 && tokens[i - 1].kind == xb::sql::ScanToken::Punct && text[tokens[i - 1].pos] == u'.')) {
            out += QStringView(text).mid(copied, t.pos - copied);
            copied = n.pos + 1;
        }
    }
    return out + text.mid(copied);
}

QStringList items(const QString& list)
{
    QStringList out;
    int start = 0;
    for (const auto& t : xb::sql::scanSql(list))
        if (t.kind == xb::sql::ScanToken::Punct && list[t.pos] == u',') {
            out << list.mid(start, t.pos - start).trimmed();
            start = t.pos + 1;
        }
    out << list.mid(start).trimmed();
    out.removeAll(QString());
    return out;
}

// The fields a condition's values name (its first and second value) when
// its values are fields.
QStringList comparedFields(const TWCondition* c)
{
    QStringList out;
    if (!sameText(c->m_cValueType.trimmed(), TWQueryText(QStringLiteral("STR_VALUE_TYPE_FIELD")).trimmed()))
        return out;
    const xb::ArrayPtr values = c->aValues();
    for (int i = 1; values && i <= qMin(2, values->rows()); ++i) {
        const Value v = values->cols() > 0 ? values->get(i, 1) : values->get(i);
        if (v.isText() && !v.toString().trimmed().isEmpty())
            out << v.toString().trimmed();
    }
    return out;
}

// The lookup field of a field whose output expression is a
// GETRELATEDFIELD(lookup, ...) call, empty for any other field.
QString relatedLookup(const TWRField* f)
{
    static const QString call = QStringLiteral("GETRELATEDFIELD(");
    if (!f || !f->m_cOutputExpr.trimmed().startsWith(call, Qt::CaseInsensitive))
        return QString();
    const QString args = f->m_cOutputExpr.trimmed().mid(call.size());
    const int comma = args.indexOf(u',');
    return (comma >= 0 ? args.left(comma) : args.left(args.lastIndexOf(u')'))).trimmed();
}

// The final join's result when it would only copy one per-table cursor:
// one table, no DISTINCT or TOP, no condition or order, and columns of
// its fields under their own names, each once. Empty otherwise (the select
// runs).
xb::TablePtr plainCopy(const QString& cursor, const QString& clause, const QString& selectList, const QString& join,
                       const QString& into)
{
    if (cursor.isEmpty() || !clause.trimmed().isEmpty())
        return {};
    if (join.simplified().compare(QStringLiteral("from ") + cursor, Qt::CaseInsensitive) != 0)
        return {};
    xb::WorkArea* a = xb::currentSession().findAlias(cursor);
    if (!a || !a->table())
        return {};
    const QList<xb::FieldDef>& fields = a->table()->fields();
    QList<xb::FieldDef> layout;
    QList<int> taken;
    for (const QString& column : selectList.split(u',')) {
        const QString item = column.trimmed();
        if (!item.startsWith(cursor + u'.', Qt::CaseInsensitive))
            return {};
        const int f = a->table()->fieldIndex(QStringView(item).mid(cursor.size() + 1));
        if (f < 0 || taken.contains(f))
            return {};
        taken << f;
        layout << fields[f];
    }
    if (layout.size() == fields.size() && std::is_sorted(taken.cbegin(), taken.cend()))
        return TWTakeCursorAsCopy(a->table(), into.toUpper());
    return TWCopyCursorInOrder(*a->table(), into.toUpper(), layout, {});
}

} // namespace

bool TWDataEngine::PerformQueryByTable(const QString& tcSelect, const QString& tcCursor)
{
    std::shared_ptr<SplitPlan> plan = m_plan && m_plan->select == tcSelect ? m_plan : planSplit(tcSelect);
    m_plan.reset();
    if (!plan)
        return false;
    return runByTable(*plan, tcCursor);
}

std::shared_ptr<TWDataEngine::SplitPlan> TWDataEngine::planSplit(const QString& tcSelect)
{
    TWQueryEngine* q = query();
    TWUtility* u = utility();
    TWRMetaData* fs = fields();
    if (!u) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_NO_DATABASE_SELECTED"));
        return {};
    }
    auto plan = std::make_shared<SplitPlan>();
    plan->select = tcSelect;
    QString& statement = plan->statement;
    statement = tcSelect;
    QString& selectList = plan->selectList;
    plan->clause = SelectClause(statement, &selectList);
    QString main = q ? q->m_cAlias.trimmed() : QString();
    const QChar open = m_cNameDelimiters.isEmpty() ? QChar(u'"') : m_cNameDelimiters.at(0);
    const QStringList fromTables = xb::sql::tablesFromSelect(statement, open);
    if (main.isEmpty() && !fromTables.isEmpty())
        main = fromTables.first().section(u' ', 0, 0);
    // The dictionary field of a name; the value keeps the item alive.
    auto fieldOf = [&](const QString& name) { return fs && !name.isEmpty() ? fs->Item(Value(name)) : Value::null(); };
    auto asField = [](const Value& v) { return qobject_cast<TWRField*>(v.toObject()); };
    // A field looked up for the plan stays alive as long as the plan is made.
    QList<Value> held;
    auto fieldFor = [&](const QString& name) {
        held << fieldOf(name);
        return asField(held.back());
    };

    // The table list: the main table, then the joined tables in their order,
    // each join's ON expression adding the fields it uses.
    auto list = xb::Array::make(1);
    AddFieldsToList(main, selectList, QString(), Value(list));
    const int fromAt = xb::sql::findKeyword(statement, u"from");
    const QStringList stops{QStringLiteral("join"), QStringLiteral("left"), QStringLiteral("right"),
                            QStringLiteral("inner"), QStringLiteral("full"), QStringLiteral("where"),
                            QStringLiteral("order by"), QStringLiteral("group by")};
    for (int end = 0, at = xb::sql::findKeyword(statement, u"join", fromAt, &end); at >= 0;
         at = xb::sql::findKeyword(statement, u"join", end, &end)) {
        const QString table = statement.mid(end).trimmed().section(u' ', 0, 0);
        int onEnd = 0;
        const int on = xb::sql::findKeyword(statement, u"on", end, &onEnd);
        const int next = xb::sql::clauseEnd(statement, stops, end);
        const QString expr = on >= 0 && on < next ? statement.mid(onEnd, next - onEnd).trimmed() : QString();
        AddFieldsToList(table, selectList, expr, Value(list));
    }
    auto rowIndex = [&](const QString& alias) {
        for (int r = 1; r <= list->rows(); ++r)
            if (sameText(list->get(r, 1).toString().trimmed(), alias.trimmed()))
                return r;
        return 0;
    };
    QList<SplitPlan::Row>& rows = plan->rows;
    for (int r = 1; r <= list->rows(); ++r)
        rows.append({list->get(r, 1).toString(), list->get(r, 2).toString(), {}, {}, 0, 0, 0, 0, {}});
    auto addField = [&](int r, const QString& name) {
        if (r <= 0 || name.isEmpty())
            return;
        QString& f = rows[r - 1].fields;
        if (f.trimmed() == u"*")
            return;
        for (const QString& it : items(f))
            if (sameText(it, name) || sameText(it.section(u' ', 0, 0), name))
                return;
        f = f.isEmpty() ? name : f + u',' + name;
    };
    // A computed field: calculated or with an output expression, and no
    // custom value control (whose conditions compare the stored value).
    auto computed = [](TWRField* f) {
        return f && f->get_cClass().trimmed().isEmpty() && (f->m_lCalculated || !f->m_cOutputExpr.trimmed().isEmpty());
    };
    // A field whose stored value a source can compare: no output expression,
    // or a custom value control.
    auto storedValue = [](TWRField* f) {
        return !f || f->m_cOutputExpr.trimmed().isEmpty() || !f->get_cClass().trimmed().isEmpty();
    };
    const QString exprType = TWQueryText(QStringLiteral("STR_VALUE_TYPE_EXPR")).trimmed();

    // Distributing the conditions.
    bool& deferred = plan->deferred;
    if (q && xb::sql::findKeyword(statement, u"where") >= 0) {
        QList<TWCondition*> live;
        QList<Value> keep;
        for (int i = 1; i <= q->nConditions(); ++i) {
            const Value cv = q->GetCondition(i);
            auto* c = qobject_cast<TWCondition*>(cv.toObject());
            if (c && !c->m_lRemove) {
                live << c;
                keep << cv;
            }
        }
        bool hasOr = false;
        QStringList named;
        for (TWCondition* c : live) {
            hasOr = hasOr || c->m_cConnection.toUpper().contains(u"OR");
            const QString a = c->m_cFieldName.section(u'.', 0, 0).trimmed().toUpper();
            if (!named.contains(a))
                named << a;
        }
        // With an OR, a table whose condition needs a computed value (its
        // own field's or, for values that name fields, a compared field's)
        // applies all its conditions locally: a server filter would drop
        // rows the OR keeps.
        QSet<int> localOnly;
        if (hasOr)
            for (TWCondition* c : live) {
                bool mark = computed(fieldFor(c->m_cFieldName.trimmed()));
                for (const QString& cmp : comparedFields(c))
                    mark = mark || computed(fieldFor(cmp));
                if (mark)
                    localOnly.insert(rowIndex(c->m_cFieldName.section(u'.', 0, 0)));
            }
        // Every live condition as it was placed, for the filter and display
        // texts that show the evaluated values.
        auto placed = xb::Array::make(1);
        const int evaluationsBefore = m_evaluations;
        for (int n = 0; n < live.size(); ++n) {
            TWCondition* c = live[n];
            QString name = c->m_cFieldName.trimmed();
            Value fv = fieldOf(name);
            TWRField* f = asField(fv);
            // A field that looks its value up in another field: the
            // condition and the statement name the lookup field instead.
            if (const QString lookup = relatedLookup(f); !lookup.isEmpty()) {
                c->m_cSQLCondition = xb::sql::replaceIdentifier(c->m_cSQLCondition, name, lookup);
                statement = xb::sql::replaceIdentifier(statement, name, lookup);
                c->m_cFieldName = c->m_cFieldExpr = name = lookup;
                fv = fieldOf(name);
                f = asField(fv);
            }
            const bool exprValues = sameText(c->m_cValueType.trimmed(), exprType);
            // A custom value control compares the stored value unless the
            // values are expressions.
            const bool calculated = f && f->m_lCalculated && !f->calcFieldList().isEmpty()
                                    && (f->get_cClass().trimmed().isEmpty() || exprValues);
            QStringList sources = f && f->m_lCalculated ? f->calcFieldList() : QStringList();
            int r = rowIndex(name.section(u'.', 0, 0));
            if (!sources.isEmpty()) {
                const QString first = sources.first().section(u'.', 0, 0);
                bool one = true;
                for (const QString& s : sources)
                    one = one && sameText(s.section(u'.', 0, 0), first);
                if (one)
                    r = rowIndex(first);
                else
                    deferred = true;
            }
            if (r == 0) {
                q->SaveCondition(keep[n], Value(n + 1), Value(placed));
                continue;
            }
            QString text = c->m_cSQLCondition;
            SplitPlan::Row& row = rows[r - 1];
            // The source evaluates what names stored values only.
            const QStringList compared = comparedFields(c);
            bool toServer = !calculated && !localOnly.contains(r) && storedValue(f);
            for (const QString& cmp : compared) {
                TWRField* cf = fieldFor(cmp);
                toServer = toServer && !(cf && cf->m_lCalculated) && storedValue(cf);
            }
            if (toServer) {
                c->m_lLocalData = IsCursorLocal(name.section(u'.', 0, 0));
            } else {
                if (!c->m_cOperator.trimmed().isEmpty() || !c->m_cOperatorClass.isEmpty())
                    text = ConvertToLocalFilter(name, keep[n]);
                for (const QString& cmp : compared) {
                    if (TWRField* cf = fieldFor(cmp); cf && cf->m_lCalculated && !cf->m_cOutputExpr.trimmed().isEmpty())
                        text = xb::sql::replaceIdentifier(text, cmp, u'(' + cf->m_cOutputExpr.trimmed() + u')');
                }
            }
            // Values that are expressions are evaluated now; the statement
            // carries the evaluated condition from here on.
            if (sameText(c->m_cValueType.trimmed(), exprType)) {
                const QString old = c->m_cSQLCondition;
                if (HandleExpressionCondition(keep[n])) {
                    text = c->m_cSQLCondition;
                    if (!old.isEmpty())
                        statement.replace(old, text);
                }
            }
            QString& filter = toServer ? row.server : row.local;
            if (!filter.isEmpty()) {
                (toServer ? row.serverOpen : row.localOpen) += c->m_cConnection.contains(u'(');
                (toServer ? row.serverClose : row.localClose) += c->m_cConnection.contains(u')');
                filter += u' ' + c->m_cConnection.trimmed() + u' ' + text;
            } else {
                filter = text;
            }
            // The fields the condition needs, compared fields too.
            int last = r;
            auto addNeeded = [&](TWRField* nf, const QString& needed) {
                const QStringList from = nf && nf->m_lCalculated ? nf->calcFieldList() : QStringList();
                if (from.isEmpty()) {
                    addField(last, needed);
                    return;
                }
                for (const QString& s : from)
                    if (const int sr = rowIndex(s.section(u'.', 0, 0))) {
                        addField(sr, s);
                        last = sr;
                    }
            };
            addNeeded(sources.isEmpty() ? nullptr : f, name);
            for (const QString& cmp : compared)
                addNeeded(fieldFor(cmp), cmp);
            q->SaveCondition(keep[n], Value(n + 1), Value(placed));
        }
        // The stored condition rows keep their expressions.
        if (m_evaluations > evaluationsBefore && m_lastEvaluationOk)
            q->CreateFilter(Value(placed));
        if (!deferred && hasOr && named.size() > 1)
            deferred = true;
    }
    // The standard filter goes whole to the first table it names.
    if (!m_cStdFilter.trimmed().isEmpty()) {
        const QString std = EvalExpr(Value(m_cStdFilter)).toString().trimmed();
        for (int r = 1; !std.isEmpty() && r <= rows.size(); ++r) {
            SplitPlan::Row& row = rows[r - 1];
            if (!std.contains(row.alias + u'.', Qt::CaseInsensitive))
                continue;
            const QString local = unqualified(std, row.alias);
            row.local = row.local.isEmpty() ? local : u'(' + row.local + QStringLiteral(") and (") + local + u')';
            if (SourceTakesLocalFilter(row.alias, local))
                row.sourceFilter = local;
            auto names = xb::Array::make(1);
            const int k = u->FieldsInExpr(Value(names), Value(std));
            for (int i = 1; i <= k; ++i)
                if (sameText(names->get(i).toString().section(u'.', 0, 0), row.alias))
                    addField(r, names->get(i).toString());
            break;
        }
    }

    return plan;
}

bool TWDataEngine::runByTable(SplitPlan& plan, const QString& tcCursor)
{
    TWQueryEngine* q = query();
    TWUtility* u = utility();
    TWRMetaData* fs = fields();
    if (!u)
        return false;
    auto valid = [&](const QString& s) { return u->GetValidName(Value(s)); };
    auto fieldOf = [&](const QString& name) { return fs && !name.isEmpty() ? fs->Item(Value(name)) : Value::null(); };
    auto asField = [](const Value& v) { return qobject_cast<TWRField*>(v.toObject()); };
    QList<SplitPlan::Row>& rows = plan.rows;
    QString& selectList = plan.selectList;
    const int fromAt = xb::sql::findKeyword(plan.statement, u"from");
    QString join = fromAt >= 0 ? plan.statement.mid(fromAt) : QString();
    if (plan.deferred) {
        for (SplitPlan::Row& row : rows) {
            join = CreateLocalFiltersForTable(join, row.alias, row.alias);
            row.server.clear();
            row.local.clear();
            row.sourceFilter.clear();
        }
    }
    if (!plan.deferred && (!q || q->m_lUseJoinSyntax)) {
        const int where = xb::sql::findKeyword(join, u"where");
        if (where >= 0)
            join = join.left(where) + join.mid(xb::sql::clauseEnd(join, {QStringLiteral("order by"), QStringLiteral("group by")}, where));
    }
    if (const int order = xb::sql::findKeyword(join, u"order by"); order >= 0)
        join = join.left(order);
    join = join.trimmed();

    // Each table by itself, the main table last.
    bool ok = true;
    xb::DataSession& session = xb::currentSession();
    for (int r = int(rows.size()); r >= 1 && ok; --r) {
        SplitPlan::Row& row = rows[r - 1];
        const QString validAlias = valid(row.alias);
        QStringList fieldItems = items(row.fields);
        for (const QString& item : fieldItems) {
            const QString aliasPart = valid(item.contains(u'.') ? item.section(u'.', 0, 0) : row.alias);
            QString fieldPart = item.contains(u'.') ? item.section(u'.', 1) : item;
            const int as = xb::sql::findKeyword(fieldPart, u"as");
            if (as >= 0) {
                const QString result = aliasPart + u'.' + fieldPart.mid(as + 2).trimmed();
                selectList = xb::sql::replaceIdentifier(selectList, item, result);
                join = xb::sql::replaceIdentifier(join, item.left(item.size() - (fieldPart.size() - as)).trimmed(), result);
                continue;
            }
            if (!fieldPart.startsWith(u'*'))
                fieldPart = valid(fieldPart);
            const QString localName = aliasPart + u'.' + fieldPart;
            if (item != localName) {
                selectList = xb::sql::replaceIdentifier(selectList, item, localName);
                join = xb::sql::replaceIdentifier(join, item, localName);
            }
        }
        row.cursor = validAlias;
        if (IsCursorLocal(row.alias) || row.alias == tcCursor)
            row.cursor += QStringLiteral("CURSOR");
        QString server = unqualified(balanced(row.server, row.serverOpen, row.serverClose), row.alias);
        if (!row.sourceFilter.isEmpty())
            server = server.isEmpty() ? row.sourceFilter
                                      : u'(' + server + QStringLiteral(") and (") + row.sourceFilter + u')';
        const QString local = balanced(row.local, row.localOpen, row.localClose);
        QString select = QStringLiteral("select ") + unqualified(row.fields, row.alias) + QStringLiteral(" from ")
                         + row.alias;
        if (!server.isEmpty())
            select += QStringLiteral(" where ") + server;
        const QString into = local.isEmpty() ? row.cursor : TempCursor;
        ok = SelectFromSingleTable(select, row.alias, into);
        if (ok && !local.isEmpty()) {
            try {
                // A table's own filter compares whole values.
                const xb::SettingsScope whole;
                xb::langSettings().ansi = true;
                xb::sql::executeSelect(QStringLiteral("select * from ") + TempCursor + QStringLiteral(" where ")
                                           + unqualified(unqualified(local, row.cursor), row.alias)
                                           + QStringLiteral(" into cursor ") + row.cursor + QStringLiteral(" readwrite"),
                                       session);
            } catch (const xb::Error& e) {
                m_cErrorMessage = e.message();
                ok = false;
            }
            if (isOpen(TempCursor))
                session.closeAlias(TempCursor);
        }
        // Character fields a source returns as memos get their dictionary width back.
        xb::WorkArea* a = ok ? session.findAlias(row.cursor) : nullptr;
        if (a && row.fields.trimmed() != u"*") {
            for (int j = 0; j < fieldItems.size() && j < a->table()->fieldCount(); ++j) {
                const Value fv = fieldOf(fieldItems[j].section(u' ', 0, 0));
                TWRField* f = asField(fv);
                if (!f || f->get_cFieldType().trimmed().toUpper() != u"C" || a->table()->fields()[j].type != 'M')
                    continue;
                const QString part = valid(a->table()->fields()[j].name);
                const QString name = validAlias + u'.' + part;
                selectList = xb::sql::replaceIdentifier(selectList, name,
                                                        QStringLiteral("padr(") + name + u',' + QString::number(f->get_nFieldLen())
                                                            + QStringLiteral(") as ") + part);
            }
        }
        join = xb::sql::replaceIdentifier(join, row.alias, validAlias);
    }

    // The final join over the per-table cursors.
    if (ok) {
        for (QChar d : m_cNameDelimiters)
            selectList.remove(d);
        for (const SplitPlan::Row& row : rows) {
            const QString validAlias = valid(row.alias);
            if (row.cursor == validAlias)
                continue;
            selectList = xb::sql::replaceQualifier(selectList, validAlias, row.cursor);
            join = xb::sql::replaceQualifier(join, validAlias, row.cursor);
            join = xb::sql::replaceIdentifier(join, validAlias, row.cursor, false, true);
        }
        if (isOpen(tcCursor))
            session.closeAlias(tcCursor);
        logMilestone(QStringLiteral("TWDataEngine.PerformQuery") + CrLf + QStringLiteral("Performing main join"));
        const QString final = QStringLiteral("select ") + (plan.clause.isEmpty() ? QString() : plan.clause + u' ') + selectList
                              + u' ' + join + QStringLiteral(" into cursor ") + tcCursor + QStringLiteral(" readwrite");
        xb::captureError(m_cErrorMessage, [&] {
            // A single table's columns as they stand, without a condition:
            // its cursor's rows are the result.
            const xb::TablePtr copy =
                plainCopy(rows.size() == 1 ? rows.first().cursor : QString(), plan.clause, selectList, join, tcCursor);
            if (copy) {
                session.select(session.attach(copy, tcCursor, 0));
            } else {
                // Join keys, distinct rows and the deferred filter compare text
                // under the general collation: letter case does not count.
                const xb::SettingsScope general;
                xb::langSettings().collation = QStringLiteral("GENERAL");
                xb::sql::executeSelect(final, session);
            }
        });
        logElapsed(QString::number(selectedRecordCount()) + QStringLiteral(" final records") + CrLf
                   + QStringLiteral("lcSelectFields = ") + selectList + CrLf + QStringLiteral("lcJoin = ") + join);
    }

    // No per-table cursor stays behind.
    for (const SplitPlan::Row& row : rows)
        if (!row.cursor.isEmpty() && !sameText(row.cursor, tcCursor) && isOpen(row.cursor))
            session.closeAlias(row.cursor);
    if (isOpen(TempCursor))
        session.closeAlias(TempCursor);
    xb::WorkArea* result = session.findAlias(tcCursor);
    return result && session.selected() == result->number();
}
