/*
 * Holds a value as a type letter, a null flag and a variant store, and converts it to and from C++
 * and Qt types. The getters look at what the store holds and give an empty default when it is of
 * another kind, so they do not raise errors for a mismatch. Objects are held through shared tokens
 * that see when the object dies and, for adopted objects, delete it with the last reference.
 * Values cross into Qt wrapped whole by toVariant() and come back through fromVariant().
 */
#include "platform/runtime/value.h"

#include "platform/runtime/array.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace xb {

bool isTextType(Type t)
{
    return t == Type::Character || t == Type::Memo || t == Type::Varchar;
}

bool isNumericType(Type t)
{
    return t == Type::Numeric || t == Type::Float || t == Type::Integer || t == Type::Double
        || t == Type::Currency;
}

// Drops the fraction towards zero, so -2.7 gives -2, and limits what does not fit. The range is
// tested first because casting a double outside it is undefined in C++.
qint64 wholeInt64(double d)
{
    if (std::isnan(d))
        return 0;
    // This is 2 to the power 63, one more than the largest qint64, which a double cannot hold
    // exactly. Hence the test includes equality.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(d));
}

// Limits instead of wrapping: 3000000000 gives 2147483647.
int wholeInt(double d)
{
    return int(std::clamp<qint64>(wholeInt64(d), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

Currency Currency::fromDouble(double d)
{
    // Past the 64-bit range (or not a number) the value would wrap.
    constexpr int numericOverflow = 39;
    // Amounts are counted in ten-thousandths: 12.34567 becomes 123456.7 and rounds to 123457
    // units.
    const double units = std::round(d * 10000.0);
    // Written as a negated range test so that NaN, for which each comparison is false, raises the
    // overflow as well.
    if (!(units > -9223372036854775808.0 && units < 9223372036854775808.0))
        throw Error(numericOverflow, QString(), QStringLiteral("Numeric overflow."));
    return Currency{qint64(units)};
}

// --- object references ----------------------------------------------------

// One token per referenced object; every ObjectRef of that object shares it.
struct ObjectRef::Token {
    // Turns null when the object is deleted by other code, such as its parent, so that all
    // references to it then read null.
    QPointer<QObject> ptr;
    QObject* raw = nullptr;
    // Set by adopt(). Without it the token only watches the object and never deletes it.
    bool owned = false;
    ~Token();
};

namespace {
// Weak pointers, since an entry must not keep its token alive: the token's end is what deletes an
// owned object.
QHash<QObject*, std::weak_ptr<ObjectRef::Token>>& tokens()
{
    static QHash<QObject*, std::weak_ptr<ObjectRef::Token>> t;
    return t;
}

std::shared_ptr<ObjectRef::Token> tokenFor(QObject* o)
{
    auto& map = tokens();
    auto it = map.find(o);
    if (it != map.end()) {
        // An entry may outlast its token, when all references were dropped but the object lives
        // on. Such an entry, or one whose token no longer points at this object, gets a new token.
        if (auto t = it->lock(); t && t->ptr == o)
            return t;
    }
    auto t = std::make_shared<ObjectRef::Token>();
    t->ptr = o;
    t->raw = o;
    // A known entry means the destroyed signal is already connected, and that connection lasts as
    // long as the object. Connecting on each new token would pile up handlers.
    const bool known = map.contains(o);
    map.insert(o, t);
    if (!known)
        QObject::connect(o, &QObject::destroyed, [o] { tokens().remove(o); });
    return t;
}
} // namespace

ObjectRef::Token::~Token()
{
    QObject* o = ptr.data();
    // An object with a parent is left for the parent to delete. A reference made while Destroy
    // runs gets a new token that is not owned, as this one has already expired, so dropping it
    // does not delete the object again.
    if (o && owned && !o->parent())
        destroyObject(o);
}

ObjectRef::ObjectRef(QObject* o)
{
    if (o)
        m_token = tokenFor(o);
}

QObject* ObjectRef::get() const
{
    return m_token ? m_token->ptr.data() : nullptr;
}

ObjectRef adopt(QObject* o)
{
    // This reference must exist before the token is marked. It keeps the token alive, so
    // tokenFor() returns the same one; marked without a holder, the token would end at once and
    // delete the object.
    ObjectRef r(o);
    if (o)
        tokenFor(o)->owned = true;
    return r;
}

bool isOwnedByReferences(const QObject* o)
{
    auto& map = tokens();
    auto it = map.find(const_cast<QObject*>(o));
    if (it == map.end())
        return false;
    auto t = it->lock();
    return t && t->owned && t->ptr == o;
}

// --- values -----------------------------------------------------------------

Value::Value() : m_type(Type::Logical), m_store(false) {}
Value::Value(const QString& s, Type t) : m_type(t), m_store(s) {}
Value::Value(QString&& s, Type t) : m_type(t), m_store(std::move(s)) {}
Value::Value(const char* s) : m_type(Type::Character), m_store(QString::fromUtf8(s)) {}
Value::Value(QLatin1StringView s) : m_type(Type::Character), m_store(QString(s)) {}
// The type decides the store: Integer is kept as a whole 64-bit number, Currency as
// ten-thousandths and the rest as double. Currency raises the overflow error when the amount does
// not fit.
Value::Value(double d, Type t) : m_type(t)
{
    if (t == Type::Integer)
        m_store = wholeInt64(d);
    else if (t == Type::Currency)
        m_store = Currency::fromDouble(d).units;
    else
        m_store = d;
}
Value::Value(int i) : m_type(Type::Numeric), m_decimals(0), m_store(double(i)) {}
Value::Value(qint64 i) : m_type(Type::Numeric), m_decimals(0), m_store(double(i)) {}
Value::Value(bool b) : m_type(Type::Logical), m_store(b) {}
Value::Value(Currency c) : m_type(Type::Currency), m_decimals(4), m_store(c.units) {}
Value::Value(const QDate& d) : m_type(Type::Date), m_store(d) {}
// Fractions of a second are dropped on entry, so two times within the same second compare equal.
Value::Value(const QDateTime& dt) : m_type(Type::DateTime), m_store(truncateToSecond(dt)) {}
Value::Value(const ObjectRef& o) : m_type(Type::Object), m_store(o) {}
Value::Value(QObject* o) : m_type(Type::Object), m_store(ObjectRef(o)) {}
Value::Value(const ArrayPtr& a) : m_type(Type::ArrayRef), m_store(a) {}

// A null keeps its type, but its store is empty, so each getter falls back to its default.
Value Value::null(Type t)
{
    Value v;
    v.m_type = t;
    v.m_null = true;
    v.m_store = std::monostate{};
    return v;
}

Value Value::emptyDate()
{
    return Value(QDate());
}

Value Value::emptyDateTime()
{
    Value v;
    v.m_type = Type::DateTime;
    v.m_store = QDateTime();
    return v;
}

Value Value::blob(const QByteArray& b, Type t)
{
    Value v;
    v.m_type = t;
    v.m_store = b;
    return v;
}

Value Value::undefined()
{
    Value v;
    v.m_type = Type::Undefined;
    v.m_store = std::monostate{};
    return v;
}

// Several types share one letter: the text types answer C and the floating and integer types N. A
// reference whose object is gone answers X, the same as a null.
QChar Value::varType() const
{
    if (m_null)
        return QLatin1Char('X');
    switch (m_type) {
    case Type::Memo:
    case Type::Varchar:
        return QLatin1Char('C');
    case Type::Float:
    case Type::Double:
        return QLatin1Char('N');
    case Type::Integer:
        return QLatin1Char('N');
    case Type::Object:
        return toObject() ? QLatin1Char('O') : QLatin1Char('X');
    case Type::Blob:
        return QLatin1Char('Q');
    default:
        return QLatin1Char(char(m_type));
    }
}

static bool isBlankText(const QString& s)
{
    for (QChar c : s) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r')
            && c != QLatin1Char('\n'))
            return false;
    }
    return true;
}

// Null is not empty. Blank text, zero, an invalid date, .F. and zero bytes are, while objects and
// arrays never are, even when the object is gone.
bool Value::isEmpty() const
{
    if (m_null)
        return false;
    switch (m_type) {
    case Type::Character:
    case Type::Memo:
    case Type::Varchar:
        return isBlankText(toString());
    case Type::Numeric:
    case Type::Float:
    case Type::Double:
    case Type::Integer:
    case Type::Currency:
        return toDouble() == 0.0;
    case Type::Date:
        return !toDate().isValid();
    case Type::DateTime:
        return !toDateTime().isValid();
    case Type::Logical:
        return !toBool();
    case Type::General:
    case Type::Blob:
        return toBytes().isEmpty();
    case Type::Undefined:
        return true;
    default:
        return false;
    }
}

// Does not format: a number, date or logical gives an empty string. Bytes become one character
// each.
QString Value::toString() const
{
    if (auto s = std::get_if<QString>(&m_store))
        return *s;
    if (auto b = std::get_if<QByteArray>(&m_store))
        return QString::fromLatin1(*b);
    return QString();
}

double Value::toDouble() const
{
    if (auto d = std::get_if<double>(&m_store))
        return *d;
    // The store holds units for Currency, so 123457 reads as 12.3457.
    if (auto i = std::get_if<qint64>(&m_store))
        return m_type == Type::Currency ? double(*i) / 10000.0 : double(*i);
    return 0.0;
}

qint64 Value::toInt() const
{
    // Whole-number division drops the fraction towards zero: -15000 units, or -1.5, gives -1.
    if (auto i = std::get_if<qint64>(&m_store))
        return m_type == Type::Currency ? *i / 10000 : *i;
    if (auto d = std::get_if<double>(&m_store))
        return wholeInt64(*d);
    return 0;
}

bool Value::toBool() const
{
    if (auto b = std::get_if<bool>(&m_store))
        return *b;
    return false;
}

Currency Value::toCurrency() const
{
    // Currency hands over its units directly, because a detour through double would lose digits in
    // large amounts.
    if (m_type == Type::Currency)
        if (auto i = std::get_if<qint64>(&m_store))
            return Currency{*i};
    return Currency::fromDouble(toDouble());
}

QDate Value::toDate() const
{
    if (auto d = std::get_if<QDate>(&m_store))
        return *d;
    if (auto dt = std::get_if<QDateTime>(&m_store))
        return dt->date();
    return QDate();
}

QDateTime Value::toDateTime() const
{
    if (auto dt = std::get_if<QDateTime>(&m_store))
        return *dt;
    // A date becomes midnight of that day, and an empty date becomes an empty time instead of a
    // real moment.
    if (auto d = std::get_if<QDate>(&m_store))
        return d->isValid() ? makeDateTime(*d, 0, 0, 0) : QDateTime();
    return QDateTime();
}

QByteArray Value::toBytes() const
{
    if (auto b = std::get_if<QByteArray>(&m_store))
        return *b;
    if (auto s = std::get_if<QString>(&m_store))
        return s->toUtf8();
    return QByteArray();
}

QObject* Value::toObject() const
{
    if (auto o = std::get_if<ObjectRef>(&m_store))
        return o->get();
    return nullptr;
}

ObjectRef Value::toObjectRef() const
{
    if (auto o = std::get_if<ObjectRef>(&m_store))
        return *o;
    return ObjectRef();
}

ArrayPtr Value::toArray() const
{
    if (auto a = std::get_if<ArrayPtr>(&m_store))
        return *a;
    return nullptr;
}

bool Value::sameAs(const Value& other) const
{
    // Two nulls are the same only when their types match, and a null never equals a real value.
    if (m_null || other.m_null)
        return m_null == other.m_null && m_type == other.m_type;
    // Compares the letters and not the exact types, so Character matches Memo and Integer matches
    // Numeric when the contents agree.
    if (varType() != other.varType())
        return false;
    switch (m_type) {
    case Type::Character:
    case Type::Memo:
    case Type::Varchar:
        return toString() == other.toString();
    case Type::Date:
        return toDate() == other.toDate();
    case Type::DateTime:
        return toDateTime() == other.toDateTime();
    case Type::Logical:
        return toBool() == other.toBool();
    case Type::Object:
        // Identity counts and not content. Two references whose objects are gone are the same,
        // since both read null.
        return toObject() == other.toObject();
    case Type::ArrayRef:
        return toArray() == other.toArray();
    case Type::General:
    case Type::Blob:
        return toBytes() == other.toBytes();
    case Type::Currency:
        return toCurrency() == other.toCurrency();
    default:
        return toDouble() == other.toDouble();
    }
}

QVariant Value::toVariant() const
{
    return QVariant::fromValue(*this);
}

// A wrapped Value is unpacked first, so what toVariant() made comes back unchanged. An invalid
// variant becomes null.
Value Value::fromVariant(const QVariant& v)
{
    if (!v.isValid())
        return Value::null();
    const QMetaType t = v.metaType();
    if (t == QMetaType::fromType<Value>())
        return v.value<Value>();
    if (t == QMetaType::fromType<ArrayPtr>())
        return Value(v.value<ArrayPtr>());
    if (t == QMetaType::fromType<ObjectRef>())
        return Value(v.value<ObjectRef>());
    // A bare pointer becomes a reference that does not take ownership. An object adopted earlier
    // stays owned, since its token is shared.
    if (t.flags() & QMetaType::PointerToQObject)
        return Value(v.value<QObject*>());
    switch (t.id()) {
    case QMetaType::Bool:
        return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Value(qint64(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(v.toDouble());
    case QMetaType::QString:
        return Value(v.toString());
    case QMetaType::QByteArray:
        return Value::blob(v.toByteArray());
    case QMetaType::QDate:
        return Value(v.toDate());
    case QMetaType::QDateTime:
        return Value(v.toDateTime());
    case QMetaType::Nullptr:
        return Value::null();
    default:
        break;
    }
    // Other types are kept as text where Qt can convert them; what cannot be shown as text becomes
    // null.
    if (v.canConvert<QString>())
        return Value(v.toString());
    return Value::null();
}

// The type letter comes first, so values that look alike but differ in type can be told apart.
QString Value::debugText() const
{
    const QString letter = QString(QLatin1Char(char(m_type)));
    if (m_null)
        return letter + QStringLiteral(":.NULL.");
    switch (m_type) {
    case Type::Character:
    case Type::Memo:
    case Type::Varchar:
        return letter + QStringLiteral(":'") + toString() + QLatin1Char('\'');
    case Type::Logical:
        return letter + (toBool() ? QStringLiteral(":.T.") : QStringLiteral(":.F."));
    case Type::Date:
        return letter + QLatin1Char(':') + toDate().toString(Qt::ISODate);
    case Type::DateTime:
        return letter + QLatin1Char(':') + toDateTime().toString(Qt::ISODate);
    case Type::Object:
        return letter + QLatin1Char(':')
            + (toObject() ? QString::fromLatin1(toObject()->metaObject()->className()) : QStringLiteral("(gone)"));
    case Type::ArrayRef:
        return letter + QStringLiteral(":array");
    case Type::General:
    case Type::Blob:
        return letter + QStringLiteral(":%1 bytes").arg(toBytes().size());
    case Type::Undefined:
        return letter;
    default:
        return letter + QLatin1Char(':') + QString::number(toDouble(), 'g', 15);
    }
}

// UTC has no daylight-saving changes, so each clock time exists and keeps the hour it was given.
QDateTime makeDateTime(const QDate& d, int h, int m, int s)
{
    return QDateTime(d, QTime(h, m, s), Qt::UTC);
}

QDateTime truncateToSecond(const QDateTime& dt)
{
    if (!dt.isValid())
        return QDateTime();
    const QTime t = dt.time();
    // The clock reading is relabelled as UTC, not converted: 14:30:15.750 in local time becomes
    // 14:30:15 UTC.
    return QDateTime(dt.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
}

} // namespace xb

namespace {
// The static object below registers the types during static initialisation, so Qt can find them by
// name at run time.
struct MetaTypes {
    MetaTypes()
    {
        qRegisterMetaType<xb::Value>();
        qRegisterMetaType<xb::ArrayPtr>();
        qRegisterMetaType<xb::ObjectRef>();
    }
} registerMetaTypes;
} // namespace
