// TWDataEngine::ProcessCursor: the raw result cursor becomes the cursor the
// report prints. Output expressions, typed blanks for nulls, logicals stored
// as numbers, NUL characters in memos, the report's sorts, and for a summary
// the grouping by the group columns with totals, date buckets and a count of
// the rows of each group; all in at most two local selects and one pass.

#include "twreports/twrdataengine.h"

#include "twreports/twrcursorcopy.h"
#include "twreports/twrdatasource.h"
#include "twreports/twrfields.h"

#include "twcommon/twutility.h"

#include "platform/runtime/error.h"
#include "platform/lang/evaluator.h"
#include "platform/sql/localsql.h"
#include "platform/lang/settings.h"
#include "platform/table/session.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

using xb::Value;

namespace {

const QString CrLf = QStringLiteral("\r\n");

QObject* objectProperty(QObject* o, const char* name)
{
    if (!o || !xb::hasProperty(o, QString::fromLatin1(name)))
        return nullptr;
    const Value v = xb::getProperty(o, QString::fromLatin1(name));
    return v.isObject() ? v.toObject() : nullptr;
}

Value valueProperty(QObject* o, const char* name)
{
    if (!o || !xb::hasProperty(o, QString::fromLatin1(name)))
        return Value();
    return xb::getProperty(o, QString::fromLatin1(name));
}

QString text(QObject* o, const char* name)
{
    const Value v = valueProperty(o, name);
    return v.isText() ? v.toString() : QString();
}

int number(QObject* o, const char* name)
{
    const Value v = valueProperty(o, name);
    return v.isNull() ? 0 : int(v.toDouble());
}

bool flag(QObject* o, const char* name)
{
    const Value v = valueProperty(o, name);
    return !v.isNull() && v.toBool();
}

bool isDateType(const QString& t) { return t == u"D" || t == u"T"; }

// The expression of a month, year or quarter bucket over a date column.
QString bucketExpression(const QString& code, const QString& column)
{
    const QString year = QStringLiteral("str(year(%1),4)").arg(column);
    if (code == u"M")
        // "YYYYMMDD" cut to "YYYY-MM": the fewest calls per row.
        return QStringLiteral("iif(empty(%1),space(7),stuff(left(dtos(%1),6),5,0,'-'))").arg(column);
    if (code == u"Y")
        return QStringLiteral("iif(empty(%1),0000,year(%1))").arg(column);
    return QStringLiteral("iif(empty(%1),space(6),%2+'-'+str(int((month(%1)+2)/3),1))").arg(column, year);
}

// True when the expression can be evaluated on the current record.
bool evaluates(const QString& expression)
{
    xb::DataSession& s = xb::currentSession();
    const int area = s.selected();
    bool ok = true;
    try {
        xb::lang::evaluate(expression);
    } catch (const xb::Error&) {
        ok = false;
    }
    s.select(area);
    return ok;
}

struct Replacement {
    QString column;
    QString expression;
};

using Widths = QMap<QString, QPair<int, int>>; // column: length and decimals its blank fixes

// Each column gets at least the width its blank gives it.
void widen(QList<xb::FieldDef>& layout, const Widths& widths)
{
    for (xb::FieldDef& d : layout) {
        const auto w = widths.constFind(d.name.toUpper());
        if (w == widths.constEnd())
            continue;
        if (d.type == 'C')
            d.width = qMax(d.width, w->first);
        else if (d.type == 'N' && w->first > w->second) {
            d.width = w->first;
            d.decimals = w->second;
        }
    }
}

// The raw field a select item copies under its own name ("CITY as CITY"),
// or -1.
int rawColumn(xb::Table& raw, const QString& item)
{
    const QString column = item.section(QStringLiteral(" as "), 0, 0);
    return item.compare(column + QStringLiteral(" as ") + column, Qt::CaseInsensitive) == 0 ? raw.fieldIndex(column)
                                                                                            : -1;
}

// The raw rows as the first select ("select <items> from the raw cursor
// <order by>") and the widths give them, when every item is a raw column
// under its own name and the order is by such columns; empty otherwise, or
// when the rows hold what the copy does not take over as it stands.
xb::TablePtr plainColumnsInOrder(xb::Table& raw, const QStringList& items, const QStringList& orderItems,
                                 const Widths& widths, const QString& name)
{
    QList<xb::FieldDef> layout;
    for (const QString& item : items) {
        const int f = rawColumn(raw, item);
        if (f < 0)
            return {};
        layout << raw.fields()[f];
    }
    QList<TWCursorOrder> order;
    for (const QString& item : orderItems) {
        bool number = false;
        const int position = item.section(u' ', 0, 0).toInt(&number);
        if (!number || position < 1 || position > layout.size())
            return {};
        order << TWCursorOrder{raw.fieldIndex(layout[position - 1].name), item.endsWith(QStringLiteral(" desc"))};
    }
    widen(layout, widths);
    return TWCopyCursorInOrder(raw, name, layout, order);
}

// What ProcessCursor works out before it selects anything: the items of
// the first select (output expressions under the column names), the
// grouping select of a summary, the sorts, the memo columns converted
// afterwards and the widths the blanks give.
struct ProcessPlan {
    bool columnMode = false; // a statement of the user's own: its columns as they are
    bool summary = false;
    QList<QObject*> reportFields; // by nOrder
    QStringList first;
    QStringList grouping;
    // The grouping items over the raw cursor itself, each column's item of
    // the first select in place of its name; empty when a column's value
    // could depend on the first select's order or on its stored form.
    QStringList groupingOverRaw;
    bool groupsOverRaw = true;
    // Columns summed or averaged over the raw rows, and whether averaged:
    // over the first select's column they are 20 wide (an average with at
    // least four decimals), which the one pass keeps.
    QMap<QString, bool> totalsOverRaw;
    QString groupBy;
    QStringList orderItems;
    QString orderBy;
    QList<Replacement> replacements;
    Widths widths;

    QString log() const
    {
        QString log = QStringLiteral("TWDataEngine.ProcessCursor") + CrLf + QStringLiteral("Fields selected: ")
                      + first.join(u',');
        if (!orderBy.isEmpty())
            log += CrLf + QStringLiteral("ORDER BY: ") + orderBy;
        if (!groupBy.isEmpty())
            log += CrLf + QStringLiteral("Grouping select: ") + grouping.join(u',') + CrLf + QStringLiteral("GROUP BY: ")
                   + groupBy;
        return log;
    }
};

// One entry per column: the report field (or none) and the raw column.
struct PlanColumn {
    QObject* field = nullptr;
    int rawIndex = -1;
};

QList<QObject*> fieldsInOrder(TWRFieldCollection* fieldsCollection)
{
    QList<QObject*> reportFields;
    if (fieldsCollection) {
        for (int i = 1; i <= fieldsCollection->Count(); ++i)
            if (QObject* f = fieldsCollection->itemObject(i))
                reportFields << f;
        std::stable_sort(reportFields.begin(), reportFields.end(),
                         [](QObject* a, QObject* b) { return number(a, "nOrder") < number(b, "nOrder"); });
    }
    return reportFields;
}

// Group set-up: each group column's position in the grouping select, and
// what each field's column is in the processed cursor (nCursorStatus).
QString groupByClause(const ProcessPlan& plan, TWRFieldCollection* fieldsCollection)
{
    QMap<int, QStringList> levels;
    if (!plan.columnMode) {
        const int groupCount = fieldsCollection ? fieldsCollection->GetGroupCount() : 0;
        int removed = 0;
        for (QObject* f : plan.reportFields) {
            xb::setProperty(f, u"nCursorStatus", Value(1));
            const int group = number(f, "nGroup");
            if (group > 0) {
                levels[group] << QString::number(number(f, "nOrder") - removed);
                xb::setProperty(f, u"nCursorStatus", Value(plan.summary && group == groupCount ? 1 : 2));
            } else if (plan.summary && text(f, "cTotalType") == u"N") {
                ++removed;
                xb::setProperty(f, u"nCursorStatus", Value(0));
            }
        }
    }
    QStringList levelLists;
    for (const QStringList& l : std::as_const(levels))
        if (!l.isEmpty())
            levelLists << l.join(u',');
    return levelLists.isEmpty() ? QString() : QStringLiteral("group by ") + levelLists.join(u',');
}

// The raw columns with the report fields that show them: in column mode
// every raw column, else every report field.
QList<PlanColumn> planColumns(const ProcessPlan& plan, xb::Table& raw)
{
    QList<PlanColumn> columns;
    const QList<xb::FieldDef> rawFields = raw.fields();
    if (plan.columnMode) {
        for (int i = 0; i < rawFields.size(); ++i) {
            PlanColumn c{nullptr, i};
            const QString name = rawFields[i].name;
            for (QObject* f : plan.reportFields)
                if (text(f, "cCursorFieldName").trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                    c.field = f;
                    break;
                }
            if (!c.field)
                for (QObject* f : plan.reportFields) {
                    if (!flag(f, "lCalculated"))
                        continue;
                    const Value calc = valueProperty(f, "aCalcFields");
                    const xb::ArrayPtr a = calc.isArray() ? calc.toArray() : nullptr;
                    for (int k = 1; a && k <= a->count() && !c.field; ++k)
                        if (a->at(k).isText() && a->at(k).toString().trimmed().compare(name, Qt::CaseInsensitive) == 0)
                            c.field = f;
                    if (c.field)
                        break;
                }
            columns << c;
        }
    } else {
        for (QObject* f : plan.reportFields)
            columns << PlanColumn{f, raw.fieldIndex(text(f, "cCursorFieldName").trimmed())};
    }
    return columns;
}

// One column's item of the first select and of the grouping select; false
// (with the message in `error`) when neither its expression nor its raw
// column evaluates.
bool planColumn(ProcessPlan& plan, const PlanColumn& c, xb::WorkArea& raw, TWUtility* u, QString& error)
{
    const bool summary = plan.summary;
    const QList<xb::FieldDef> rawFields = raw.table()->fields();
    QObject* f = c.field;
    const xb::FieldDef* rf = c.rawIndex >= 0 ? &rawFields[c.rawIndex] : nullptr;
    QString column;
    QString expression;
    QString total = QStringLiteral("N");
    QString type;
    int length = 0;
    int decimals = 0;
    int group = 0;
    QString format;
    QString testExpression;
    if (!f) {
        column = rf ? rf->name : QString();
        expression = column;
        type = rf ? QString(QChar::fromLatin1(rf->type)) : QStringLiteral("C");
        length = rf ? rf->width : 0;
    } else {
        column = text(f, "cCursorFieldName").trimmed();
        total = text(f, "cTotalType");
        type = text(f, "cOutputType").trimmed().toUpper();
        if (type.isEmpty())
            type = text(f, "cFieldType").trimmed().toUpper();
        // A date column keeps its type although an earlier run set its
        // output type to the bucket's.
        if (rf && isDateType(QString(QChar::fromLatin1(rf->type))))
            type = QString(QChar::fromLatin1(rf->type));
        length = number(f, "nOutputLen");
        if (length == 0)
            length = number(f, "nFieldLen");
        decimals = number(f, "nFieldDec");
        group = number(f, "nGroup");
        format = text(f, "cFormat");
        const QString outputExpr = text(f, "cOutputExpr").trimmed();
        const QString rawExpr = outputExpr;
        const bool calculated = flag(f, "lCalculated");
        const bool ys = format.contains(u"YS");
        const bool ttod = outputExpr.contains(u"TTOD(", Qt::CaseInsensitive);
        const char rawType = rf ? rf->type : 'C';
        bool renames = false;
        if (type == u"T" && ys && !ttod && calculated)
            expression = QStringLiteral("ttod(") + rawExpr + u')';
        else if (type == u"T" && !ys && ttod && calculated)
            expression = rawExpr;
        else if (type == u"T" && ys && !ttod) {
            expression = QStringLiteral("iif(isnull(") + column + QStringLiteral("),{},ttod(")
                         + (rawExpr.isEmpty() ? column : rawExpr) + QStringLiteral("))");
            renames = true;
        } else if (type == u"T" && !ys && ttod) {
            expression = QStringLiteral("iif(isnull(") + column + QStringLiteral("),{/:},")
                         + (rawExpr.isEmpty() ? column : rawExpr) + u')';
            renames = true;
        } else if (type == u"L" && (rawType == 'N' || rawType == 'F' || rawType == 'I'))
            expression = QStringLiteral("iif(") + column + QStringLiteral("=1,'Y','N')");
        else if (outputExpr.isEmpty() && type != u"M")
            expression = column;
        else if (type == u"M" && summary)
            expression = column;
        else if (type == u"M" && outputExpr.isEmpty()) {
            expression = column;
            plan.replacements << Replacement{column, QStringLiteral("strtran(") + column + QStringLiteral(", chr(0))")};
        } else if (type == u"M") {
            expression = column;
            testExpression = u->StripAlias(Value(u->GetValidNamesInExpr(Value(outputExpr))));
            plan.replacements << Replacement{column, QStringLiteral("strtran(") + testExpression + QStringLiteral(", chr(0))")};
        } else {
            expression = outputExpr;
            renames = true;
        }
        const QString fieldName = text(f, "cFieldName");
        const QString afterDot = fieldName.mid(fieldName.indexOf(u'.') + 1);
        if (renames && column.compare(afterDot, Qt::CaseInsensitive) != 0)
            expression = u->WordStrTran(Value(expression), Value(fieldName),
                                        Value(text(f, "cAlias") + u'.' + column));
        expression = u->StripAlias(Value(expression));
        if (type == u"C" && !outputExpr.isEmpty())
            expression = QStringLiteral("padr(") + expression + QStringLiteral(", ") + QString::number(length) + u')';
    }
    const QString blankType = type == u"T" && format.contains(u"YS") ? QStringLiteral("D") : type;
    const QString blank = u->GetBlankValue(Value(blankType), Value(true), Value(length), Value(decimals)).toString();
    // A plain column that cannot hold nulls needs no blank for them (the
    // local engine's results and NOT NULL columns); its width is set
    // again below.
    const bool neverNull = rf && !rf->nullable && expression.compare(rf->name, Qt::CaseInsensitive) == 0;
    if (type != u"M" && !neverNull && !expression.contains(u"isnull(", Qt::CaseInsensitive)
        && !expression.contains(u"nvl(", Qt::CaseInsensitive))
        expression = QStringLiteral("nvl(") + expression + u',' + blank + u')';

    if (raw.recordCount() > 0 && !evaluates(testExpression.isEmpty() ? expression : testExpression)) {
        expression = QStringLiteral("nvl(") + column + u',' + blank + u')';
        if (!evaluates(expression)) {
            error = TWRText(QStringLiteral("ERR_INVALID_OUTPUT_EXPR"), {f ? text(f, "cCaption") : column});
            return false;
        }
    }

    QString groupItem = column;
    // The same item with the column's expression in place of its name, for
    // grouping the raw cursor in one pass.
    // A date column's output expression of the dictionary gives a date
    // field's own value, or the empty date for a null.
    const bool dateField = rf && rf->type == 'D'
                           && expression.compare(QStringLiteral("iif(isnull(%1), {}, iif(vartype(%1) = 'D', %1, ttod(%1)))")
                                                     .arg(rf->name),
                                                 Qt::CaseInsensitive)
                                  == 0;
    const QString inlined = dateField ? QStringLiteral("nvl(%1,{})").arg(rf->name) : u'(' + expression + u')';
    QString groupItemOverRaw = inlined + QStringLiteral(" as ") + column;
    // A group column groups the same values over the raw rows when it is a
    // raw column as it stands or a date; a column neither grouped nor
    // aggregated takes a value of one of its group's rows, which the first
    // select's order would choose.
    bool overRaw = group > 0 ? (rf && expression.compare(rf->name, Qt::CaseInsensitive) == 0) || (f && isDateType(type))
                             : false;
    if (summary && group == 0) {
        static const QMap<QString, QString> aggregates{{QStringLiteral("C"), QStringLiteral("count")},
                                                       {QStringLiteral("S"), QStringLiteral("sum")},
                                                       {QStringLiteral("A"), QStringLiteral("avg")},
                                                       {QStringLiteral("L"), QStringLiteral("min")},
                                                       {QStringLiteral("H"), QStringLiteral("max")}};
        if (total == u"N") {
            groupItem.clear();
            overRaw = true;
        } else if (aggregates.contains(total)) {
            groupItem = aggregates[total] + u'(' + column + QStringLiteral(") as ") + column;
            groupItemOverRaw = aggregates[total] + u'(' + inlined + QStringLiteral(") as ") + column;
            // The lowest and highest value take the first select's column
            // as it is: over the raw rows only a raw column does the same.
            overRaw = total == u"C" || total == u"S" || total == u"A"
                      || (rf && expression.compare(rf->name, Qt::CaseInsensitive) == 0);
            if (total == u"S" || total == u"A")
                plan.totalsOverRaw.insert(column.toUpper(), total == u"A");
        }
    }
    if (f && isDateType(type)) {
        if (total == u"M" || total == u"Y" || total == u"Q") {
            groupItem = bucketExpression(total, column) + QStringLiteral(" as ") + column;
            groupItemOverRaw = bucketExpression(total, inlined) + QStringLiteral(" as ") + column;
            xb::setProperty(f, u"cOutputType", Value(total == u"Y" ? QStringLiteral("N") : QStringLiteral("C")));
        } else {
            xb::setProperty(f, u"cOutputType", Value(type));
        }
    }
    // A column that is neither aggregated nor bucketed keeps its width.
    if (length > 0 && (groupItem == column || !summary) && !(f && isDateType(type)))
        plan.widths.insert(column.toUpper(), {length, decimals});
    const QString item = expression + QStringLiteral(" as ") + column;
    const bool already = std::any_of(plan.first.cbegin(), plan.first.cend(), [&](const QString& i) {
        return i.compare(item, Qt::CaseInsensitive) == 0;
    });
    if (!already) {
        plan.first << item;
        if (!groupItem.isEmpty()) {
            plan.grouping << groupItem;
            plan.groupingOverRaw << groupItemOverRaw;
        }
        plan.groupsOverRaw = plan.groupsOverRaw && overRaw;
    }
    return true;
}

// The components of calculated memo columns stay in the processed cursor.
void keepCalculatedMemoParts(ProcessPlan& plan, TWUtility* u)
{
    if (plan.columnMode || plan.replacements.isEmpty())
        return;
    {
        for (QObject* f : plan.reportFields) {
            if (!flag(f, "lCalculated") || text(f, "cFieldType").trimmed().toUpper() != u"M")
                continue;
            const Value calc = valueProperty(f, "aCalcFields");
            const xb::ArrayPtr a = calc.isArray() ? calc.toArray() : nullptr;
            for (int k = 1; a && k <= a->count(); ++k) {
                if (!a->at(k).isText())
                    continue;
                const QString part = u->StripAlias(Value(u->GetValidName(Value(a->at(k).toString().trimmed()))));
                const bool named = std::any_of(plan.first.cbegin(), plan.first.cend(), [&](const QString& i) {
                    return i.endsWith(QStringLiteral(" as ") + part, Qt::CaseInsensitive);
                });
                if (part.isEmpty() || named
                    || part.compare(text(f, "cCursorFieldName").trimmed(), Qt::CaseInsensitive) == 0)
                    continue;
                plan.first << part + QStringLiteral(" as ") + part;
            }
        }
    }
}

// ORDER BY: the sorts, by the position of their column.
QStringList sortItems(const ProcessPlan& plan, QObject* report)
{
    QStringList items;
    if (!plan.columnMode) {
        QObject* sorts = objectProperty(report, "oSortCollection");
        if (auto* sc = qobject_cast<TWRSortCollection*>(sorts)) {
            const xb::ArrayPtr rows = xb::Array::make(1);
            const int n = sc->GetArray(Value(rows));
            for (int i = 1; i <= n && rows->cols() >= 4; ++i) {
                const QString name = rows->at(i, 1).isText() ? rows->at(i, 1).toString().trimmed() : QString();
                if (name.isEmpty())
                    continue;
                for (int k = 0; k < plan.reportFields.size(); ++k) {
                    QObject* f = plan.reportFields[k];
                    if (text(f, "cFieldName").compare(name, Qt::CaseInsensitive) != 0)
                        continue;
                    const int order = number(f, "nOrder");
                    if (order <= plan.reportFields.size())
                        items << QString::number(order) + (rows->at(i, 4).toBool() ? QString() : QStringLiteral(" desc"));
                    break;
                }
            }
        }
    }
    return items;
}

// The plan of the selects over the raw cursor; empty, with the message in
// `error`, when a column cannot be evaluated.
std::optional<ProcessPlan> planProcessing(QObject* report, xb::WorkArea& raw, const QString& sqlSelect, TWUtility* u,
                                          QString& error)
{
    ProcessPlan plan;
    plan.columnMode = !sqlSelect.isEmpty() && !sqlSelect.startsWith(u"lcSQLSelect = [select")
                      && !sqlSelect.startsWith(u"text to lcSQLSelect");
    plan.summary = flag(report, "lSummary") && (!flag(report, "lAdvance") || text(report, "cOutput").toUpper() == u"FILE");
    auto* fieldsCollection = qobject_cast<TWRFieldCollection*>(objectProperty(report, "oFieldsCollection"));
    plan.reportFields = fieldsInOrder(fieldsCollection);
    plan.groupBy = groupByClause(plan, fieldsCollection);
    for (const PlanColumn& c : planColumns(plan, *raw.table()))
        if (!planColumn(plan, c, raw, u, error))
            return std::nullopt;
    keepCalculatedMemoParts(plan, u);
    // A run without report columns gives the raw columns as they are.
    if (plan.first.isEmpty())
        plan.first << QStringLiteral("*");
    plan.orderItems = sortItems(plan, report);
    plan.orderBy = plan.orderItems.isEmpty() ? QString() : QStringLiteral("order by ") + plan.orderItems.join(u',');
    return plan;
}

} // namespace

bool TWDataEngine::ProcessCursor(const Value& toReport)
{
    CheckUtility();
    TWUtility* u = utility();
    xb::DataSession& s = xb::currentSession();
    ShowStatus(Value(TWRText(QStringLiteral("MSG_PROCESSING"), {TWRText(QStringLiteral("STR_RESULTS"))})));

    QObject* report = toReport.isObject() ? toReport.toObject() : nullptr;
    xb::WorkArea* raw = s.findAlias(m_cCursor);
    if (!raw || !raw->table()) {
        m_cErrorMessage = TWRText(QStringLiteral("ERR_QUERY_FAILED"));
        return false;
    }
    s.select(m_cCursor);
    if (raw->recNo() > raw->recordCount() && raw->recordCount() > 0)
        raw->go(1);

    QString error;
    const std::optional<ProcessPlan> planned = planProcessing(report, *raw, m_cSQLSelect, u, error);
    if (!planned) {
        m_cErrorMessage = error;
        return false;
    }
    const ProcessPlan& plan = *planned;
    const bool summary = plan.summary;
    const QStringList& first = plan.first;
    const QStringList& orderItems = plan.orderItems;
    const QString& orderBy = plan.orderBy;
    const QList<Replacement>& replacements = plan.replacements;
    QStringList grouping = plan.grouping;
    const QString& groupBy = plan.groupBy;
    logMilestone(plan.log());

    dumpRawCursor();

    // Text columns sort and group under the general collation while the
    // selects run; the caller's setting comes back afterwards.
    xb::SettingsScope collation;
    xb::langSettings().collation = QStringLiteral("GENERAL");
    // A summary whose first select would only copy raw columns, unsorted,
    // groups the raw cursor itself: the same rows, one pass fewer.
    const bool groupRaw = summary && !grouping.isEmpty() && orderBy.isEmpty()
                          && std::all_of(first.cbegin(), first.cend(), [&](const QString& item) {
                                 return rawColumn(*raw->table(), item) >= 0;
                             });
    // Otherwise a summary whose columns allow it groups the raw cursor in
    // one pass, each column's expression inside its grouping item: the
    // first select's sort and its cursor of every converted row would only
    // be grouped again.
    const bool onePass = !groupRaw && summary && !grouping.isEmpty() && plan.groupsOverRaw
                         && plan.groupingOverRaw.size() == grouping.size();
    if (onePass) {
        grouping = plan.groupingOverRaw;
        logMilestone(QStringLiteral("TWDataEngine.ProcessCursor: grouping the raw rows in one pass"));
    }
    const bool overRaw = groupRaw || onePass;
    const QString firstAlias = overRaw ? m_cCursor : u->CreateUniqueAlias();
    if (m_cCursor2.isEmpty() || m_cCursor2.compare(m_cCursor, Qt::CaseInsensitive) == 0)
        m_cCursor2 = u->CreateUniqueAlias();
    // A list of raw columns as they stand is the raw rows copied in the
    // report's order: the select would only load, sort and read them back.
    const xb::TablePtr direct = summary || !replacements.isEmpty()
                                    ? xb::TablePtr()
                                    : plainColumnsInOrder(*raw->table(), first, orderItems, plan.widths, m_cCursor2);
    int count = 0;
    bool selected = false;
    xb::captureError(m_cErrorMessage, [&] {
        if (overRaw) {
            count = raw->recordCount();
        } else if (direct) {
            count = direct->recordCount();
        } else {
            const auto r = xb::sql::executeSelect(QStringLiteral("select ") + first.join(u',') + QStringLiteral(" from ")
                                                  + m_cCursor + u' ' + orderBy + QStringLiteral(" into cursor ")
                                                  + firstAlias);
            count = r.count;
        }
        selected = true;
    });
    logElapsed(QStringLiteral("TWDataEngine.ProcessCursor: ") + QString::number(count) + QStringLiteral(" records selected"));
    if (!selected)
        return false;

    const auto finished = [&] {
        const int n = selectedRecordCount();
        ShowStatus(Value(TWRText(QStringLiteral("MSG_PROCESS_STATUS"),
                                 {QString::number(n) + u' '
                                  + TWRText(n == 1 ? QStringLiteral("STR_RECORD") : QStringLiteral("STR_RECORDS"))})));
        return isOpen(m_cCursor2);
    };
    if (direct) {
        if (isOpen(m_cCursor2))
            s.closeAlias(m_cCursor2);
        s.select(s.attach(direct, m_cCursor2, 0));
        return finished();
    }
    QString result = firstAlias;
    try {
        if (summary && !grouping.isEmpty()) {
            // Every summary row carries the number of records it stands
            // for: the layouts and writers total over records with it, and
            // show it where a group asks for its count.
            if (!std::any_of(grouping.cbegin(), grouping.cend(), [](const QString& item) {
                    return item.endsWith(QStringLiteral(" as GROUPCOUNT"), Qt::CaseInsensitive);
                }))
                grouping << QStringLiteral("count(*) as GROUPCOUNT");
            startTiming();
            const QString groupAlias = u->CreateUniqueAlias();
            const auto r = xb::sql::executeSelect(QStringLiteral("select ") + grouping.join(u',') + QStringLiteral(" from ")
                                                  + firstAlias + u' ' + groupBy + QStringLiteral(" into cursor ")
                                                  + groupAlias);
            if (!overRaw)
                s.closeAlias(firstAlias);
            result = groupAlias;
            logElapsed(QStringLiteral("TWDataEngine.ProcessCursor: ") + QString::number(r.count)
                       + QStringLiteral(" records selected for grouping"));
        }
        if (isOpen(m_cCursor2))
            s.closeAlias(m_cCursor2);
        xb::WorkArea* made = s.findAlias(result);
        // The local selects size text and numeric columns by their values;
        // each column gets at least the width its blank gives it.
        QList<xb::FieldDef> layout = made->table()->fields();
        widen(layout, plan.widths);
        if (onePass)
            for (xb::FieldDef& d : layout) {
                const auto total = plan.totalsOverRaw.constFind(d.name.toUpper());
                if (total == plan.totalsOverRaw.constEnd() || d.type != 'N')
                    continue;
                d.width = 20;
                if (*total)
                    d.decimals = qMax(d.decimals, 4);
            }
        const xb::TablePtr copy = xb::Table::createCursor(m_cCursor2, layout);
        copy->allowRecordsOnDisk();
        made->table()->copyRecordsTo(*copy, true);
        s.closeAlias(result);
        s.select(s.attach(copy, m_cCursor2, 0));
        if (!replacements.isEmpty()) {
            startTiming();
            xb::WorkArea* out = s.findAlias(m_cCursor2);
            for (int r = 1; r <= out->recordCount(); ++r) {
                out->go(r);
                for (const Replacement& rep : std::as_const(replacements))
                    if (out->table()->fieldIndex(rep.column) >= 0)
                        out->replace(rep.column, xb::lang::evaluate(rep.expression));
            }
            if (out->recordCount() > 0)
                out->go(1);
            logElapsed(QStringLiteral("TWDataEngine.ProcessCursor: ") + QString::number(out->recordCount())
                       + QStringLiteral(" records converted"));
        }
    } catch (const xb::Error& e) {
        m_cErrorMessage = e.message();
        if (!overRaw && isOpen(firstAlias))
            s.closeAlias(firstAlias);
        return false;
    }
    return finished();
}

void TWDataEngine::dumpRawCursor()
{
    // The raw data goes to the table QUERY in the program folder while the
    // marker file QUERY.TXT is there; the table is readable by its owner only.
    const QDir folder(utility()->GetAppDirectory());
    if (!QFile::exists(folder.filePath(QStringLiteral("QUERY.TXT"))))
        return;
    xb::WorkArea* raw = xb::currentSession().findAlias(m_cCursor);
    if (!raw || !raw->table())
        return;
    const QString path = folder.filePath(QStringLiteral("QUERY.dbf"));
    const QString memo = folder.filePath(QStringLiteral("QUERY.fpt"));
    try {
        // Written in a folder only the owner can enter, made private there
        // and then moved into place, so no one else ever sees its data.
        QTemporaryDir work(folder.filePath(QStringLiteral("QUERY-XXXXXX")));
        if (!work.isValid())
            return;
        const QString staged = work.filePath(QStringLiteral("QUERY.dbf"));
        const QString stagedMemo = work.filePath(QStringLiteral("QUERY.fpt"));
        const xb::TablePtr dump = xb::Table::create(staged, raw->table()->fields());
        raw->table()->copyRecordsTo(*dump, true);
        dump->close();
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
        QFile::setPermissions(staged, owner);
        QFile::remove(path);
        QFile::remove(memo);
        if (QFile::exists(stagedMemo)) {
            QFile::setPermissions(stagedMemo, owner);
            QFile::rename(stagedMemo, memo);
        }
        QFile::rename(staged, path);
    } catch (const xb::Error& e) {
        logMilestone(QStringLiteral("TWDataEngine.ProcessCursor: QUERY not written: ") + e.message());
    }
}
