#pragma once
// Values of the xBase run time: every field, variable, property and
// expression result is one of these, tagged with the platform's type letter.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <variant>

class QObject;

namespace xb {

class Array;
using ArrayPtr = std::shared_ptr<Array>;
class ObjectRef;

// The platform's type letters. Null is a flag on a value, not a type: a null
// value keeps the letter of the type it stands for ('X' for a plain .NULL.).
enum class Type : char {
    Undefined = 'U',
    Character = 'C',
    Memo = 'M',
    Varchar = 'V',
    Numeric = 'N',
    Float = 'F',
    Integer = 'I',
    Double = 'B',
    Currency = 'Y',
    Date = 'D',
    DateTime = 'T',
    Logical = 'L',
    General = 'G',
    Blob = 'W',
    Null = 'X',
    Object = 'O',
    ArrayRef = 'A',
};

bool isTextType(Type t);    // C M V
bool isNumericType(Type t); // N F I B Y

// A number's whole part as a 64-bit integer: truncated toward zero, held
// at the nearest end of the range past it, 0 for not-a-number.
qint64 wholeInt64(double d);
// The same held at the ends of the int range (counts and positions read
// from text).
int wholeInt(double d);

// A currency amount: a 64-bit count of ten-thousandths.
struct Currency {
    qint64 units = 0; // value * 10000
    static Currency fromDouble(double d); // Error 39 (numeric overflow) past the range
    double toDouble() const { return double(units) / 10000.0; }
    friend bool operator==(Currency a, Currency b) { return a.units == b.units; }
};

// Object references. An object made through xb::create() (or handed to
// xb::adopt()) belongs to its references: when the last one goes, its
// Destroy event runs and it is deleted. Any other object (on the stack, owned
// by a parent widget or by C++ code) is only followed: the reference turns
// empty when the object is deleted.
class ObjectRef {
public:
    ObjectRef() = default;
    explicit ObjectRef(QObject* o);
    QObject* get() const;
    explicit operator bool() const { return get() != nullptr; }
    QObject* operator->() const { return get(); }
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.get() == b.get(); }
    struct Token;

private:
    std::shared_ptr<Token> m_token;
};

class Value {
public:
    Value(); // .F. is the platform's default for a fresh variable
    Value(const QString& s, Type t = Type::Character);
    Value(QString&& s, Type t = Type::Character); // takes the text over (decoded fields)
    Value(const char* s);
    Value(QLatin1StringView s);
    Value(double d, Type t = Type::Numeric);
    Value(int i);
    Value(qint64 i);
    Value(bool b);
    Value(Currency c);
    Value(const QDate& d);
    Value(const QDateTime& dt);
    Value(const ObjectRef& o);
    Value(QObject* o);
    Value(const ArrayPtr& a);
    static Value null(Type t = Type::Null);
    static Value emptyDate();
    static Value emptyDateTime();
    static Value blob(const QByteArray& b, Type t = Type::Blob);
    static Value undefined();

    Type type() const { return m_type; }
    char typeLetter() const { return char(m_type); }
    bool isNull() const { return m_null; }
    bool isUndefined() const { return m_type == Type::Undefined; }
    bool isText() const { return !m_null && isTextType(m_type); }
    bool isNumeric() const { return !m_null && isNumericType(m_type); }
    bool isDate() const { return !m_null && m_type == Type::Date; }
    bool isDateTime() const { return !m_null && m_type == Type::DateTime; }
    bool isLogical() const { return !m_null && m_type == Type::Logical; }
    bool isObject() const { return !m_null && m_type == Type::Object && toObject(); }
    bool isArray() const { return !m_null && m_type == Type::ArrayRef && toArray(); }
    bool isBinary() const { return !m_null && (m_type == Type::General || m_type == Type::Blob); }

    // VARTYPE(): the letter a script sees ('X' for null, 'O' for a live
    // object, 'X' for an object reference whose object is gone).
    QChar varType() const;

    // The "empty" rules: blanks-only text, zero, empty dates, .F., no bytes.
    // Null is not empty; an object is not empty.
    bool isEmpty() const;

    // Accessors convert where the platform converts and otherwise give the
    // neutral value of the asked type.
    QString toString() const; // text value; numbers and dates are not formatted here
    double toDouble() const;
    qint64 toInt() const;
    bool toBool() const;
    Currency toCurrency() const;
    QDate toDate() const;         // an empty date is a null QDate
    QDateTime toDateTime() const; // an empty date-time is a null QDateTime
    QByteArray toBytes() const;
    QObject* toObject() const;
    ObjectRef toObjectRef() const;
    ArrayPtr toArray() const;

    // Numbers keep their display decimals from literals and fields (-1: none).
    int decimals() const { return m_decimals; }
    void setDecimals(int d) { m_decimals = d; }

    // Same type and same content (text exact, trailing blanks count).
    bool sameAs(const Value& other) const;
    friend bool operator==(const Value& a, const Value& b) { return a.sameAs(b); }

    QVariant toVariant() const;
    static Value fromVariant(const QVariant& v);

    // Debugging and error-log text: "C:'abc'", "N:12.5", "L:.T."...
    QString debugText() const;

private:
    using Store = std::variant<std::monostate, bool, double, qint64, QString, QByteArray, QDate,
                               QDateTime, ObjectRef, ArrayPtr>;
    Type m_type = Type::Logical;
    bool m_null = false;
    qint8 m_decimals = -1;
    Store m_store = false;
};

// Date-times are kept as local wall-clock values to the second, with no time
// zone: stored and compared as given.
QDateTime makeDateTime(const QDate& d, int h, int m, int s);
QDateTime truncateToSecond(const QDateTime& dt);

} // namespace xb

Q_DECLARE_METATYPE(xb::Value)
Q_DECLARE_METATYPE(xb::ArrayPtr)
Q_DECLARE_METATYPE(xb::ObjectRef)
