/*
 * Holds the report's columns and sort entries as items in 1-based collections. Tracked writes mark
 * a column changed, and that flag decides at release whether the column is saved through its
 * collection. A column added to the report's own collection first loses its link to the old one,
 * so its release saves nothing there. Sort entries are flattened into a plain array, ordered by a
 * short text key built for each entry.
 */
#include "twreports/twrfields.h"

#include "twcommon/twlogger.h"

#include "platform/lang/format.h"

#include <algorithm>

using xb::Array;
using xb::ArrayPtr;
using xb::Value;

XB_REGISTER_CLASS(TWRField, "twreports");
XB_REGISTER_CLASS(TWRFieldCollection, "twreports");
XB_REGISTER_CLASS(TWRSort, "twreports");
XB_REGISTER_CLASS(TWRSortCollection, "twreports");

// --- TWRField ----------------------------------------------------------------------------

TWRField::TWRField(QObject* parent) : TWField(parent), m_aCalcFields(Array::make(1))
{
    // One empty text stands for no source fields; calcFieldList skips it and returns an empty
    // list.
    m_aCalcFields->set(1, Value(QString()));
}

void TWRField::set_lReportable(const bool& v)
{
    // The members are written directly, so the change flag is set once below. Making the field
    // reportable again does not bring the two switches back.
    m_lReportable = v;
    if (!v) {
        m_lFilterable = false;
        m_lSortable = false;
    }
    m_lChanged = true;
}

void TWRField::set_aCalcFields(const ArrayPtr& v)
{
    // A null array becomes a one-element array, so readers always find an array here.
    m_aCalcFields = v ? v : Array::make(1);
    m_lChanged = true;
}

QStringList TWRField::calcFieldList() const
{
    QStringList out;
    if (!m_aCalcFields)
        return out;
    for (const Value& v : m_aCalcFields->elements()) {
        if (v.isText() && !v.toString().trimmed().isEmpty())
            out << v.toString().trimmed();
    }
    return out;
}

void TWRField::setCalcFieldList(const QStringList& names)
{
    // The array has at least one element even for an empty list, and then the empty text set next
    // is what remains. Unlike set_aCalcFields, this leaves the change flag as it is.
    ArrayPtr a = Array::make(int(qMax<qsizetype>(1, names.size())));
    a->set(1, Value(QString()));
    for (int i = 0; i < names.size(); ++i)
        a->set(i + 1, Value(names[i]));
    m_aCalcFields = a;
}

void TWRField::ReleaseMembers()
{
    // The save has to come before the link is cleared, because the collection is reached through
    // that link.
    if (QObject* collection = m_oCollection.toObject(); collection && m_lChanged)
        xb::tryCallMethod(collection, u"SaveItem", {Value(xb::ObjectRef(this))});
    m_oCollection = Value::null();
    TWField::ReleaseMembers();
}

// --- TWRFieldCollection ------------------------------------------------------------------

TWRFieldCollection::TWRFieldCollection(QObject* parent) : TWFieldCollection(parent)
{
    m_cItemClass = QStringLiteral("TWRField");
    m_cItemLibrary = QStringLiteral("TWReports");
    m_lSortAbsoluteOrder = true;
}

Value TWRFieldCollection::AddItem(const Value& tuFirst, const Value& tuSecond, const Value& tuThird)
{
    if (auto* f = qobject_cast<TWRField*>(tuFirst.toObject()))
        f->m_oCollection = Value::null();
    return TWFieldCollection::AddItem(tuFirst, tuSecond, tuThird);
}

QString TWRFieldCollection::GetCaption(const QString& tcCaption)
{
    return xb::valueText(EvalExpr(Value(tcCaption)));
}

int TWRFieldCollection::GetGroupCount()
{
    int n = 0;
    for (int i = 1; i <= Count(); ++i) {
        QObject* o = itemObject(i);
        // A level of 0, the default, means the column is not a group; items without the property
        // are passed over.
        if (o && xb::hasProperty(o, u"nGroup") && xb::getProperty(o, u"nGroup").toDouble() > 0)
            ++n;
    }
    return n;
}

// --- TWRSortCollection -------------------------------------------------------------------

TWRSortCollection::TWRSortCollection(QObject* parent) : TWCollectionOneClass(parent)
{
    m_cItemClass = QStringLiteral("TWRSort");
    m_cItemLibrary = QStringLiteral("TWReports");
}

int TWRSortCollection::GetArray(const Value& taArray)
{
    const ArrayPtr out = taArray.toArray();
    if (!out) {
        raise(QStringLiteral("GetArray"), 11);
        return 0;
    }
    struct Row {
        QString field;
        bool group;
        int order;
        bool ascending;
        QString key;
    };
    QList<Row> rows;
    for (int i = 1; i <= Count(); ++i) {
        QObject* o = itemObject(i);
        if (!o)
            continue;
        Row r;
        r.field = xb::getProperty(o, u"cFieldName").toString();
        r.group = xb::getProperty(o, u"lGroup").toBool();
        r.order = int(xb::getProperty(o, u"nOrder").toInt());
        r.ascending = xb::getProperty(o, u"lAscending").toBool();
        // The key is 0 for a group entry or 1 for another, then the order in two characters. Group
        // order 2 gives "0 2", plain order 2 gives "1 2" and plain order 12 gives "112"; the
        // padding space sorts before a digit, so 2 precedes 12. Two characters rank orders from 0
        // to 99.
        r.key = (r.group ? u'0' : u'1') + QString::number(r.order).rightJustified(2, u' ').right(2);
        rows << r;
    }
    if (rows.isEmpty()) {
        // The array still has one element here, so callers must go by the returned 0 and not by
        // its length.
        out->redimension(1);
        out->set(1, Value(QString()));
        return 0;
    }
    // The sort is stable: entries with equal keys keep their order in the collection.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    out->redimension(int(rows.size()), 5);
    for (int r = 0; r < rows.size(); ++r)
        out->setRow(r + 1, {Value(rows[r].field), Value(rows[r].group), Value(double(rows[r].order)),
                            Value(rows[r].ascending), Value(rows[r].key)});
    return int(rows.size());
}
