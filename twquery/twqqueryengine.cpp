/*
 * Connects the general query engine to the running product: SELECTs go to the data engine object
 * found through oApp, looked up by name on each use, and fall back to the local engine when it
 * cannot be called. GetValues takes the longest path: it checks the field, selects the raw data
 * into _TEMP with the current filter set aside, evaluates the output expression and groups the
 * result into _TEMP2, which it leaves selected for the caller. Enumerated fields skip the SELECTs
 * and leave their list in _TEMP. The other overrides narrow what the filter dialogs offer.
 */
#include "twquery/twqqueryengine.h"

#include "twcommon/twutility.h"
#include "twquery/twcondition.h"

#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

namespace {

// A null object and an absent property both give an empty text, so callers can simply test for
// empty.
QString prop(QObject* o, QStringView name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

// The search resumes at the place of the removal, so repeats are found too: removing "CUST." from
// "cust.First+Cust.Last" gives "First+Last". An empty search text ends the loop at once; it would
// otherwise match at 0 forever.
QString removeNoCase(QString text, const QString& what)
{
    for (int at = text.indexOf(what, 0, Qt::CaseInsensitive); at >= 0 && !what.isEmpty();
         at = text.indexOf(what, at, Qt::CaseInsensitive))
        text.remove(at, what.size());
    return text;
}

} // namespace

TWQQueryEngine::TWQQueryEngine(QObject* parent) : TWQueryEngine(parent)
{
    m_lUseUpper = false;
}

QObject* TWQQueryEngine::dataEngine() const
{
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    return app && xb::hasProperty(app, u"oData") ? xb::getProperty(app, u"oData").toObject() : nullptr;
}

bool TWQQueryEngine::IsCursorLocal(const QString& tcAlias)
{
    Value local;
    QObject* data = dataEngine();
    return data && xb::tryCallMethod(data, u"IsCursorLocal", {Value(tcAlias)}, &local) && local.toBool();
}

bool TWQQueryEngine::ExecuteSQLSelect(const QString& tcSelect, const QString& tcCursor)
{
    QObject* data = dataEngine();
    Value ok;
    // Without the product's data engine (stand-alone tools, tests) the local engine runs it.
    if (!data || !xb::tryCallMethod(data, u"ExecuteSQLSelect", {Value(tcSelect), Value(tcCursor)}, &ok))
        return TWQueryEngine::ExecuteSQLSelect(tcSelect, tcCursor);
    // A data engine that ran the SELECT and reported failure gives false here; the local engine is
    // not tried after it.
    return ok.toBool();
}

bool TWQQueryEngine::CanCompareToField(const Value& toField)
{
    if (!TWQueryEngine::CanCompareToField(toField))
        return false;
    const QString cls = prop(toField.toObject(), u"cClass").toLower();
    return cls != u"twqenumcombobox" && cls != u"twqforeignkeycombobox";
}

void TWQQueryEngine::SetOperatorList(const QString& tcFieldName, const QString& tcFieldType,
                                     const ArrayPtr& taOperators)
{
    Q_UNUSED(tcFieldName);
    const QString type = tcFieldType.toUpper();
    if (!taOperators || (type != u"D" && type != u"T"))
        return;
    // Backwards, since removing row r moves the rows below it up and a forward loop would step
    // over one.
    for (int r = taOperators->rows(); r >= 1; --r) {
        const QString t = taOperators->at(r, 1).toString().trimmed();
        if (t.compare(u"is known", Qt::CaseInsensitive) == 0 || t.compare(u"is unknown", Qt::CaseInsensitive) == 0)
            taOperators->removeRow(r);
    }
}

// With lAddAlias the alias is taken from the parentheses: "Customers (cust)" gives "CUST".
// Otherwise, when cDataGroup begins with "All", the part up to the first " - " is dropped: "Sales
// - Orders" gives "ORDERS". A caption without the mark is used whole.
QString TWQQueryEngine::GetFieldsFilter(const QString& tcAlias)
{
    QObject* data = dataEngine();
    QString caption = tcAlias;
    if (data && xb::hasProperty(data, u"lAddAlias") && xb::getProperty(data, u"lAddAlias").toBool()) {
        const int open = caption.indexOf(u'(');
        caption = open < 0 ? caption : caption.mid(open + 1).chopped(1);
    } else if (prop(data, u"cDataGroup").startsWith(u"All")) {
        const int dash = caption.indexOf(QLatin1String(" - "));
        if (dash >= 0)
            caption = caption.mid(dash + 3);
    }
    caption = caption.toUpper();
    return QStringLiteral("upper(EvalExpr(AliasCap)) == ") + TWTextLiteral(caption) + QStringLiteral(" and Filterable");
}

// The search for the dash starts after a leading minus sign, so "-1 - None" gives "None" just as
// "2 - Open" gives "Open". A line without a dash counts as text from its start.
QString TWQQueryEngine::choiceText(const QString& line)
{
    const int from = line.startsWith(u'-') ? 1 : 0;
    const int dash = line.indexOf(u'-', from);
    return (dash < 0 ? line : line.mid(dash + 1)).trimmed();
}

void TWQQueryEngine::GetValues(const QString& tcField, const QString& tcAlias)
{
    // Both names reach SQL: each must be one the field collection knows.
    const Value itemRef = fieldItem(tcField);
    QObject* item = itemRef.toObject();
    if (!item || !fieldItem(tcAlias + QStringLiteral(".*")).toObject())
        return;
    xb::DataSession& session = xb::currentSession();
    const QString user = prop(item, u"cUser");
    if (!user.isEmpty()) {
        session.select(0);
        session.createCursor(QStringLiteral("_TEMP"), {{"CHOICE", 'C', 100}});
        xb::WorkArea& temp = session.current();
        for (const QString& line : user.split(u'\n')) {
            QString l = line;
            l.remove(u'\r');
            if (!l.trimmed().isEmpty())
                temp.appendValues({Value(choiceText(l))});
        }
        xb::SettingsScope collation;
        xb::langSettings().collation = QStringLiteral("GENERAL");
        // The list is shown in GENERAL order of the texts, not in the order of the lines in cUser.
        temp.indexOn(QStringLiteral("CHOICE"), QStringLiteral("CHOICE"));
        temp.goTop();
        return;
    }

    const int width = int(xb::getProperty(item, u"nFieldLen").toInt());
    const int decimals = int(xb::getProperty(item, u"nFieldDec").toInt());
    const QString outputExpr = prop(item, u"cOutputExpr");
    QString type = prop(item, u"cOutputType");
    if (type.isEmpty())
        type = prop(item, u"cFieldType");
    type = type.toUpper();

    // No join and no condition of the current filter takes part.
    const QString alias = m_cAlias;
    const ArrayPtr joinTables = m_aJoinTables;
    const ArrayPtr query = aQuery()->clone();
    // The members describe just this one table while the source data is selected.
    m_cAlias = tcAlias;
    m_aJoinTables = Array::make(1);
    setAQuery(Array::make(1));
    aQuery()->set(1, Value(QString()));

    // A calculated field: its source fields are selected through the query
    // engine (which joins their tables) and the expression is evaluated over
    // their columns.
    const bool calculated =
        xb::hasProperty(item, u"lCalculated") && xb::getProperty(item, u"lCalculated").toBool();
    const bool textType = type == u"C" || type == u"M" || type == u"V";
    QString calcExpr = outputExpr;
    bool ok = false;
    if (calculated) {
        ok = selectCalcSources(item, tcAlias, QStringLiteral("_TEMP"), calcExpr);
    } else {
        ok = ExecuteSQLSelect(QStringLiteral("select ") + tcField + QStringLiteral(" from ") + tcAlias,
                              QStringLiteral("_TEMP"));
    }
    // Put back before ok is looked at, so that a failed select leaves the user's filter as it was.
    m_cAlias = alias;
    m_aJoinTables = joinTables;
    setAQuery(query);
    xb::WorkArea* temp = session.findAlias(u"_TEMP");
    if (!ok || !temp)
        return;

    // expr is the text of an expression evaluated over _TEMP. NVL replaces null by a blank of the
    // field's type and PADR gives text a fixed width: a calculated text of width 10 becomes
    // PADR(NVL(expression,''),10).
    QString expr;
    if (calculated && textType) {
        expr = QStringLiteral("PADR(NVL(%1,''),%2)").arg(calcExpr).arg(width);
    } else {
        TWUtility utility;
        const Value blank = utility.GetBlankValue(Value(type), Value(true), Value(width), Value(decimals));
        expr = calculated ? calcExpr : (outputExpr.isEmpty() ? temp->table()->fields().first().name : outputExpr);
        // The expression now runs over _TEMP, so column names must lose the prefix of the table
        // they came from.
        expr = removeNoCase(expr, tcAlias + u'.');
        expr = QStringLiteral("NVL(") + expr + u',' + blank.toString() + u')';
        if (type == u"M")
            expr = QStringLiteral("PADR(") + expr + QStringLiteral(",255)");
    }
    const QString format = prop(item, u"cFormat");
    const QString mask = prop(item, u"cInputMask");
    if (!format.isEmpty() || !mask.isEmpty()) {
        // Format "!" with mask "AAA" gives the picture "@! AAA". Single quotes are taken out
        // because the picture itself is set in single quotes in the expression.
        QString picture = format.isEmpty() ? mask : u'@' + format + (mask.isEmpty() ? QString() : u' ' + mask);
        picture.remove(u'\'');
        expr = QStringLiteral("TRANSFORM(") + expr + QStringLiteral(",'") + picture + QStringLiteral("')");
    }

    xb::Bindings names;
    // Expressions from the dictionary can refer to this object as loQuery, so the name is bound
    // before they are evaluated.
    names.bind(QStringLiteral("loQuery"), Value(this));
    QString source = QStringLiteral("_TEMP");
    if (calculated || !outputExpr.isEmpty()) {
        // The base class is named here and below because _TEMP and _TEMP1 are cursors of this
        // session, not tables for the data engine. Evaluating into the column VALUE first lets the
        // grouping work on a plain column.
        ok = TWQueryEngine::ExecuteSQLSelect(QStringLiteral("select ") + expr + QStringLiteral(" as VALUE from _TEMP"),
                                             QStringLiteral("_TEMP1"));
        session.closeAlias(u"_TEMP");
        source = QStringLiteral("_TEMP1");
        expr = QStringLiteral("VALUE");
        if (!ok) {
            session.closeAlias(u"_TEMP1");
            return;
        }
    }
    // Zero and false are real values to pick, so the other types keep their empty values unless a
    // format or mask turns them into text.
    const bool dropEmpty = type == u"C" || type == u"M" || type == u"V" || type == u"D" || type == u"T" ||
                           !format.isEmpty() || !mask.isEmpty();
    xb::SettingsScope collation;
    xb::langSettings().collation = QStringLiteral("GENERAL");
    // Values that differ only in letter case make one row.
    const QString key = dropEmpty ? QStringLiteral("UPPER(") + expr + u')' : expr;
    // MIN picks the one spelling that stands for a group, so "Paris" and "PARIS" give a single
    // row.
    TWQueryEngine::ExecuteSQLSelect(QStringLiteral("select MIN(") + expr + QStringLiteral(") as VALUE from ") + source +
                                        (dropEmpty ? QStringLiteral(" where !EMPTY(") + expr + u')' : QString()) +
                                        QStringLiteral(" group by ") + key + QStringLiteral(" order by 1"),
                                    QStringLiteral("_TEMP2"));
    session.closeAlias(source);
    if (xb::WorkArea* values = session.findAlias(u"_TEMP2"))
        session.select(values->number());
}

XB_REGISTER_CLASS(TWQQueryEngine, "TWQFramework");
