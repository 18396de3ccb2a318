/*
 * Keeps objects in a two-column array, the item in column 1 and its name in column 2, and finds
 * them by 1-based position or by name. Adds end in addObject, which gives back the item already
 * held under a name instead of storing a second one; addCreated makes the object first. Look-ups
 * go through GetIndex, and plain names from there to indexOfName, which works from a hash of names
 * to rows. Array, count and hash must agree: when m_namesOf or m_namesCount no longer fits, the
 * next name look-up builds the hash again.
 */
#include "twcommon/twcollection.h"

#include <atomic>

using xb::Value;

XB_REGISTER_CLASS(TWCollection, "twcollection");
XB_REGISTER_CLASS(TWCollectionOneClass, "twcollection");

namespace {
QString generatedName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("Item%1").arg(++counter);
}
} // namespace

TWCollection::TWCollection(QObject* parent) : TWCustom(parent)
{
    // Runs this class's own Clear(), as virtual calls in a constructor do. The other methods
    // dereference m_aItems, so the array has to exist from the start.
    Clear();
}

Value TWCollection::AddItem(const Value& tuFirst, const Value& tuSecond, const Value& tuThird)
{
    const Value name = tuFirst.isObject() ? tuSecond : tuThird;
    const QString tcName = name.isText() ? name.toString() : QString();
    if (tuFirst.isObject())
        return addObject(tuFirst, tcName);
    return addCreated(tuFirst.toString(), tuSecond.toString(), tcName);
}

// A plain name takes the quick path, where a name missing from the hash counts as absent; an empty
// key or one with a trailing "*" goes through Item() for its prefix rule. Null means no such item.
Value TWCollection::namedForAdd(const QString& tcName)
{
    QString key = tcName;
    key.remove(QChar(0));
    key = key.trimmed().toUpper();
    if (key.isEmpty() || key.endsWith(QLatin1Char('*')))
        return Item(Value(tcName));
    const int n = indexOfName(key, true);
    return n > 0 ? m_aItems->at(n, 1) : Value::null();
}

Value TWCollection::addCreated(const QString& tcClass, const QString& tcLibrary, const QString& tcName)
{
    if (!tcName.trimmed().isEmpty()) {
        // Looked up before the object is made, so that a name already in use creates nothing.
        const Value found = namedForAdd(tcName);
        if (found.isObject())
            return found;
    }
    const xb::ObjectRef made = xb::createObject(tcClass, tcLibrary);
    if (!made)
        return Value::null();
    return addObject(Value(made), tcName);
}

Value TWCollection::addObject(const Value& toItem, const QString& tcName)
{
    if (!tcName.trimmed().isEmpty()) {
        const Value found = namedForAdd(tcName);
        if (found.isObject())
            return found;
    }
    QObject* item = toItem.toObject();
    if (!item)
        return Value::null();
    xb::Array& items = *m_aItems;
    // An empty collection still has one row, with null in column 1; the first item takes that row
    // and later ones add a row.
    const int newCount = items.at(1, 1).isNull() ? 1 : items.rows() + 1;
    m_count = newCount;
    items.resizeRows(newCount);
    items.at(newCount, 1) = toItem;
    // The hash can follow this add only if it matched the array up to the previous row; otherwise
    // it stays stale until a name look-up rebuilds it.
    const bool hashInStep = m_namesOf == m_aItems.get() && m_namesCount == newCount - 1;
    if (!tcName.trimmed().isEmpty()) {
        items.at(newCount, 2) = Value(tcName);
        if (hashInStep) {
            const QString key = tcName.trimmed().toUpper();
            if (!m_names.contains(key))
                m_names.insert(key, newCount);
            m_namesCount = newCount;
        }
        if (xb::hasProperty(item, u"cName"))
            xb::setProperty(item, u"cName", Value(tcName));
        // An unfit name such as "A_1" or "1A" stays in column 2, while the object gets a generated
        // one like Item7.
        item->setObjectName(IsValidName(tcName) ? tcName : generatedName());
    } else {
        items.at(newCount, 2) = Value(QString());
        if (hashInStep)
            m_namesCount = newCount;
    }
    return toItem;
}

Value TWCollection::Item(const Value& tuIndex)
{
    const int n = GetIndex(tuIndex);
    return n > 0 ? m_aItems->at(n, 1) : Value::null();
}

int TWCollection::GetIndex(const Value& tuIndex)
{
    xb::MethodScope scope(this);
    if (tuIndex.isText()) {
        QString key = tuIndex.toString();
        key.remove(QChar(0));
        key = key.trimmed().toUpper();
        const bool prefix = key.endsWith(QLatin1Char('*'));
        // "AB*" becomes AB and finds the first name that starts with it; "*" alone leaves an empty
        // prefix, which the first item matches.
        if (prefix)
            key.chop(1);
        if (key.isEmpty() && !prefix)
            return 0;
        if (!prefix)
            return indexOfName(key, false);
        for (int i = 1; i <= m_count; ++i)
            if (nameKey(i).startsWith(key))
                return i;
        return 0;
    }
    if (tuIndex.isNumeric()) {
        const qint64 n = tuIndex.toInt();
        if (n < 1 || n > m_count) {
            raise(QStringLiteral("GetIndex"), xb::err::InvalidSubscript);
            return 0;
        }
        return int(n);
    }
    raise(QStringLiteral("GetIndex"), xb::err::DataTypeMismatch);
    return 0;
}

QString TWCollection::nameKey(int row) const { return m_aItems->at(row, 2).toString().trimmed().toUpper(); }

// The first row named key. A row the hash names is checked against the items
// themselves; the hash is made again when the array or the count changed
// other than by an add here.
int TWCollection::indexOfName(const QString& key, bool trustMisses)
{
    if (m_namesOf != m_aItems.get() || m_namesCount != m_count || m_count > m_aItems->rows()) {
        m_names.clear();
        m_namesOf = m_aItems.get();
        m_namesCount = m_count;
        const int rows = qMin(m_count, m_aItems->rows());
        // Goes from the last row to the first, as a later insert overwrites: with one name in rows
        // 2 and 5 the hash ends on 2.
        for (int i = rows; i >= 1; --i)
            m_names.insert(nameKey(i), i);
    }
    const int i = m_names.value(key, 0);
    if (i > 0 && i <= m_count && nameKey(i) == key)
        return i;
    if (i == 0 && trustMisses)
        return 0;
    // A name the hash does not know, or the items changed under it: look
    // through them (adds trust the hash: that keeps adding linear).
    if (i > 0)
        m_namesCount = -1;
    for (int r = 1; r <= m_count; ++r)
        if (nameKey(r) == key)
            return r;
    return 0;
}

bool TWCollection::RemoveItem(const Value& tuIndex)
{
    const int n = GetIndex(tuIndex);
    if (n == 0)
        return false;
    // The last item goes through Clear(), which leaves the single null row that addObject takes
    // for empty.
    if (m_count == 1) {
        Clear();
        return true;
    }
    m_aItems->deleteRow(n);
    --m_count;
    m_namesCount = -1;
    m_aItems->resizeRows(m_count);
    return true;
}

void TWCollection::Clear()
{
    m_aItems = xb::Array::make(1, 2);
    m_aItems->at(1, 1) = Value::null();
    m_aItems->at(1, 2) = Value(QString());
    m_count = 0;
    m_namesCount = -1;
}

bool TWCollection::IsValidName(const QString& tcName)
{
    if (tcName.isEmpty())
        return false;
    for (int i = 0; i < tcName.size(); ++i) {
        const QChar c = tcName.at(i);
        if (c.isLetter())
            continue;
        if (c.isDigit() && i > 0)
            continue;
        return false;
    }
    return true;
}

int TWCollection::GetArray(const xb::ArrayPtr& taArray)
{
    if (taArray) {
        // An empty collection gives one element with an empty text, so callers must go by the
        // returned 0 and not by the array's size.
        if (m_count == 0) {
            taArray->redimension(1);
            taArray->at(1) = Value(QString());
        } else {
            taArray->redimension(m_count);
            for (int i = 1; i <= m_count; ++i)
                taArray->at(i) = m_aItems->at(i, 2);
        }
    }
    return m_count;
}

void TWCollection::ReleaseMembers()
{
    m_aItems->fill(Value::null());
    TWCustom::ReleaseMembers();
}

void TWCollection::Init()
{
    Clear();
}

QObject* TWCollection::itemObject(int n) const
{
    return n >= 1 && n <= m_count ? m_aItems->at(n, 1).toObject() : nullptr;
}

QString TWCollection::itemName(int n) const
{
    return n >= 1 && n <= m_count ? m_aItems->at(n, 2).toString() : QString();
}

TWCollectionOneClass::TWCollectionOneClass(QObject* parent) : TWCollection(parent) {}

Value TWCollectionOneClass::AddItem(const Value& tuFirst, const Value& tuSecond, const Value&)
{
    if (tuFirst.isObject())
        return addObject(tuFirst, tuSecond.isText() ? tuSecond.toString() : QString());
    return addCreated(m_cItemClass, m_cItemLibrary, tuFirst.isText() ? tuFirst.toString() : QString());
}
