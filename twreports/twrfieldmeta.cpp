// TWRFieldMetaData: the dictionary's fields.
#include "twreports/twrmeta.h"
#include "twreports/twrmetaparts.h"

#include "twcommon/twlogger.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"
#include "twquery/twcondition.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/format.h"
#include "platform/table/index.h"
#include "platform/table/session.h"
#include "platform/table/tableerrors.h"
#include "platform/table/tablepath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using xb::Array;
using xb::ArrayPtr;
using xb::FieldDef;
using xb::Value;

XB_REGISTER_CLASS(TWRFieldMetaData, "twreports");

using namespace twrmeta;

// --- TWRFieldMetaData --------------------------------------------------------------------

TWRFieldMetaData::TWRFieldMetaData(QObject* parent) : TWRMetaData(parent)
{
    m_cRecType = QStringLiteral("F");
    m_cItemClass = QStringLiteral("TWRField");
    m_cItemLibrary = QStringLiteral("TWReports");
}

// Returns the object passed in, or for a text name a new item from the base class with that name
// in both cFieldName and cFieldExpr. Either way the item gets a new cID, replacing one it already
// had. A name in tcOther is used only for an object whose cFieldName is blank.
Value TWRFieldMetaData::AddItem(const Value& tcName, const Value& tcOther)
{
    Value item;
    if (tcName.isObject()) {
        // The caller's own object: named when it has no name, its tie to a
        // collection and its change mark left as they are.
        item = tcName;
        QObject* o = item.toObject();
        if (tcOther.isText() && xb::hasProperty(o, u"cFieldName")
            && xb::getProperty(o, u"cFieldName").toString().trimmed().isEmpty()) {
            // Setting the names may raise the change mark, so its value is read first and put back
            // afterwards; without a logical lChanged nothing is put back.
            const Value changed = xb::hasProperty(o, u"lChanged") ? xb::getProperty(o, u"lChanged") : Value();
            xb::setProperty(o, u"cFieldName", tcOther);
            xb::setProperty(o, u"cFieldExpr", tcOther);
            if (changed.isLogical())
                xb::setProperty(o, u"lChanged", changed);
        }
    } else {
        item = TWRMetaData::AddItem();
        if (QObject* o = item.toObject(); o && tcName.isText()) {
            xb::setProperty(o, u"cFieldName", tcName);
            xb::setProperty(o, u"cFieldExpr", tcName);
        }
    }
    if (QObject* o = item.toObject(); o && xb::hasProperty(o, u"cID"))
        xb::setProperty(o, u"cID", Value(newId()));
    return item;
}

// Fills a blank item from record recno and hands it back with lChanged false. The table has to be
// open before the call, which GetObject makes sure of. Null comes back when the blank item is not
// a TWRField.
Value TWRFieldMetaData::fieldAt(int recno)
{
    const Value item = blankItem();
    auto* f = qobject_cast<TWRField*>(item.toObject());
    if (!f)
        return Value::null();
    xb::Table& t = *area()->table();
    f->m_cAlias = text(recno, "ALIAS");
    const QString name = text(recno, "OBJECTNAME");
    f->m_cAliasCaption = evaluated(text(recno, "ALIASCAP"), name);
    f->m_cCaption = evaluated(text(recno, "CAPTION"), name);
    f->m_cClass = text(recno, "CLASS");
    f->m_cCursorPath = text(recno, "PATH");
    f->m_cDatabase = text(recno, "DATABASE");
    f->m_cFieldExpr = text(recno, "FIELDEXPR");
    f->m_cFieldName = name;
    f->m_cFieldType = text(recno, "FIELDTYPE").toUpper();
    f->m_cFormat = text(recno, "FORMAT");
    f->m_cGetMethod = text(recno, "GETMETHOD");
    // An empty HEADING means that the heading follows the caption. saveItem stores it empty again
    // when the two are equal, so a later caption change carries over.
    const QString heading = text(recno, "HEADING");
    f->m_cHeading = heading.isEmpty() ? f->m_cCaption : evaluated(heading, name);
    f->m_cInputMask = m_lEvaluateExpressions ? evaluated(text(recno, "INPUTMASK"), name)
                                             : column(recno, "INPUTMASK").toString();
    f->m_cKey = text(recno, "KEY");
    f->m_cLibrary = text(recno, "LIBRARY");
    f->m_cOutputExpr = text(recno, "OUTPUTEXPR");
    f->m_cOutputType = text(recno, "OUTPUTTYPE");
    f->m_cSetMethod = text(recno, "SETMETHOD");
    f->m_cUser = text(recno, "USER");
    f->m_cValuesMethod = text(recno, "VALUESMETH");
    f->m_lCalculated = logical(recno, "CALCULATED");
    f->m_lExact = logical(recno, "EXACT");
    f->m_lFilterable = logical(recno, "FILTERABLE");
    f->set_lReportable(logical(recno, "REPORTABLE"));
    f->m_lSortable = logical(recno, "SORTABLE");
    // Fields with a values method and logical fields offer value selection whatever the column
    // says, and saveItem then stores the derived flag.
    f->m_lAllowValueSelection =
        logical(recno, "ALLOWVALUE") || !f->m_cValuesMethod.isEmpty() || f->m_cFieldType == u"L";
    f->m_lUpper = logical(recno, "UPPER");
    f->m_nFieldDec = int(number(recno, "FIELDDEC"));
    f->m_nFieldLen = int(number(recno, "FIELDLEN"));
    f->m_nOrder = int(number(recno, "ORDER"));
    f->m_nOutputLen = int(number(recno, "OUTPUTLEN"));
    f->m_cID = text(recno, "ID");
    if (f->m_cFieldType == u"L" && f->m_cInputMask.isEmpty())
        f->m_cInputMask = QStringLiteral("Y");
    // Date-only fields of type T lose their time part here. With the name T.D and no expression
    // the result is ttod(T.D); a calculated field with expression E gives
    // iif(isnull(T.D),{},ttod(E)). An expression that already has TTOD( is left alone, so one
    // saved in wrapped form is not wrapped twice. Callers that need the stored expression turn
    // lAdjustOutputExpr off first, as TWRWriteFieldFormat does.
    if (m_lAdjustOutputExpr && f->m_cFieldType == u"T" && f->m_cFormat.contains(QLatin1String("YS"))
        && !f->m_cOutputExpr.toUpper().contains(QLatin1String("TTOD("))) {
        const QString n = f->m_cFieldName;
        const QString e = f->m_cOutputExpr.isEmpty() ? n : f->m_cOutputExpr;
        f->m_cOutputExpr = f->m_lCalculated ? QStringLiteral("iif(isnull(%1),{},ttod(%2))").arg(n, e)
                                            : QStringLiteral("ttod(%1)").arg(e);
    }
    // Blank parts are dropped, so "A, ,B" gives A and B. A calculated field without a list gets
    // its own name as the one entry.
    QStringList calc;
    for (const QString& c : text(recno, "CALCFIELDS").split(u','))
        if (!c.trimmed().isEmpty())
            calc << c.trimmed();
    if (calc.isEmpty() && f->m_lCalculated)
        calc << f->m_cFieldName;
    f->setCalcFieldList(calc);
    // The COMMENTS column is optional, so it is looked for before it is read.
    if (t.fieldIndex(u"COMMENTS") >= 0)
        f->m_cComment = text(recno, "COMMENTS");
    f->m_lChanged = false;
    return item;
}

Value TWRFieldMetaData::GetObject()
{
    xb::WorkArea* a = area();
    return a && !a->eof() ? fieldAt(a->recNo()) : Value::null();
}

// Writes the field's values through saveRecord, under its name and ID. It returns quietly for
// anything that is not a TWRField, a table that does not open or a refused name. lChanged is
// cleared only when saveRecord reports success, so a failed save leaves the mark as it was.
void TWRFieldMetaData::saveItem(const Value& toField)
{
    auto* f = qobject_cast<TWRField*>(toField.toObject());
    if (!f || !OpenMetaDataTable() || refuseSave(f->m_cFieldName))
        return;
    const QString name = f->m_cFieldName.trimmed();
    // A missing alias is taken from the name and kept on the item too: "ORDERS.TOTAL" gives
    // "ORDERS", a name without a point gives none.
    if (f->m_cAlias.isEmpty())
        f->m_cAlias = name.contains(u'.') ? name.left(name.indexOf(u'.')) : QString();
    // The field's own list counts only when its first element is text that is not blank. Otherwise
    // a calculated field gets the names that FieldsInExpr finds in its output expression; failing
    // that, CALCFIELDS is stored empty.
    QString calc;
    if (const QStringList list = f->calcFieldList(); !list.isEmpty() && f->m_aCalcFields
        && f->m_aCalcFields->at(1).isText() && !f->m_aCalcFields->at(1).toString().trimmed().isEmpty())
        calc = list.join(u',');
    else if (f->m_lCalculated && !f->m_cOutputExpr.trimmed().isEmpty()) {
        const ArrayPtr names = Array::make(1);
        if (utility()->FieldsInExpr(Value(names), Value(f->m_cOutputExpr)) > 0) {
            QStringList found;
            for (const Value& v : names->elements())
                if (!v.toString().trimmed().isEmpty())
                    found << v.toString().trimmed();
            calc = found.join(u',');
        }
    }
    const QList<std::pair<QString, Value>> values = {
        {"ALIAS", Value(f->m_cAlias)},
        {"ALIASCAP", Value(f->m_cAliasCaption)},
        {"DATABASE", Value(f->m_cDatabase)},
        {"CALCFIELDS", Value(calc)},
        {"CAPTION", Value(f->m_cCaption)},
        {"HEADING", Value(f->m_cHeading == f->m_cCaption ? QString() : f->m_cHeading)},
        {"CLASS", Value(f->m_cClass)},
        {"PATH", Value(f->m_cCursorPath)},
        {"FIELDEXPR", Value(f->m_cFieldExpr)},
        {"FIELDTYPE", Value(f->m_cFieldType)},
        {"FORMAT", Value(f->m_cFormat)},
        {"GETMETHOD", Value(f->m_cGetMethod)},
        {"INPUTMASK", Value(f->m_cInputMask)},
        {"KEY", Value(f->m_cKey)},
        {"LIBRARY", Value(f->m_cLibrary)},
        {"OUTPUTEXPR", Value(f->m_cOutputExpr)},
        {"OUTPUTTYPE", Value(f->m_cOutputType)},
        {"SETMETHOD", Value(f->m_cSetMethod)},
        {"USER", Value(f->m_cUser)},
        {"VALUESMETH", Value(f->m_cValuesMethod)},
        {"CALCULATED", Value(f->m_lCalculated)},
        {"EXACT", Value(f->m_lExact)},
        {"FILTERABLE", Value(f->m_lFilterable)},
        {"REPORTABLE", Value(f->m_lReportable)},
        {"SORTABLE", Value(f->m_lSortable)},
        {"ALLOWVALUE", Value(f->m_lAllowValueSelection)},
        {"UPPER", Value(f->m_lUpper)},
        {"FIELDDEC", Value(double(f->m_nFieldDec))},
        {"FIELDLEN", Value(double(f->m_nFieldLen))},
        {"ORDER", Value(f->m_nOrder)},
        {"OUTPUTLEN", Value(double(f->m_nOutputLen))},
    };
    if (saveRecord(name, f->m_cID, values))
        f->m_lChanged = false;
}

// Fills taArray with a caption and a field name per matching record, sorted, and returns the
// number of rows. Without an array or an open table it returns 0 and leaves the array as it was.
int TWRFieldMetaData::fillArray(const Value& taArray, const Value& tcFilter)
{
    const ArrayPtr out = taArray.toArray();
    if (!out || !OpenMetaDataTable())
        return 0;
    xb::SelectScope keep;
    QString filter = tcFilter.isText() ? tcFilter.toString().trimmed() : QString();
    const std::vector<int> records = matchingRecords(filter, true);
    // The point belongs to the prefix, so that the alias ORD matches ORD.ID but not ORDERS.ID.
    const QString prefix = m_cAliasFilter.trimmed().toUpper() + u'.';
    const bool general = same(m_cCollate.trimmed(), QStringLiteral("GENERAL"));
    struct Row {
        QString caption, name;
        QByteArray key1, key2;
        int order;
        int recno;
    };
    std::vector<Row> rows;
    rows.reserve(records.size());
    for (int r : records) {
        const QString name = text(r, "OBJECTNAME");
        if (!m_cAliasFilter.trimmed().isEmpty() && !name.toUpper().startsWith(prefix))
            continue;
        Row row;
        row.name = name;
        row.caption = evaluated(text(r, "CAPTION"), name);
        row.order = int(number(r, "ORDER"));
        row.recno = r;
        // In alphabetical order, the fields of one filtered alias are sorted by caption alone;
        // without an alias filter they are grouped by alias first and then sorted by caption
        // through key2. Otherwise the alias and then ORDER decide.
        if (m_lSortAlpha && !m_cAliasFilter.trimmed().isEmpty())
            row.key1 = sortKey(row.caption, general);
        else
            row.key1 = sortKey(text(r, "ALIAS"), general);
        if (m_lSortAlpha && m_cAliasFilter.trimmed().isEmpty())
            row.key2 = sortKey(row.caption, general);
        rows.push_back(std::move(row));
    }
    const bool byOrder = !m_lSortAlpha;
    // The sort is stable, so ties keep the order in which matchingRecords returned them. With an
    // alias filter and alphabetical order key2 stays empty, so equal captions are such ties.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        if (a.key1 != b.key1)
            return a.key1 < b.key1;
        if (byOrder)
            return a.order < b.order;
        return a.key2 < b.key2;
    });
    QList<QList<Value>> list;
    list.reserve(qsizetype(rows.size()));
    for (const Row& r : rows)
        list.append({Value(r.caption), Value(r.name)});
    fillRows(out, list, 2);
    return int(list.size());
}
