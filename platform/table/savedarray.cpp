/*
 * Turns an array into a self-contained byte string and back, and keeps that string in a field of a
 * work area's current record. The bytes are a signature, then a stream of name, row and column
 * counts and the elements in order. writeValue and readValue must mirror each other type by type,
 * since no element carries a length to skip by. Input that fails a check ends in the one error
 * that invalid() throws.
 */
#include "platform/table/savedarray.h"

#include "platform/runtime/error.h"
#include "platform/table/session.h"

#include <QDataStream>
#include <QIODevice>

namespace xb {

namespace {
constexpr char kMagic[] = "XBARRAY1";

[[noreturn]] void invalid()
{
    throw Error(err::InvalidArray, QString(), QStringLiteral("The memo does not hold a saved array."));
}

void writeValue(QDataStream& out, const Value& v)
{
    // These two bytes are all that a null takes, and the least any element takes; the size check
    // in restoreArrayBytes relies on that.
    out << qint8(v.typeLetter()) << bool(v.isNull());
    if (v.isNull())
        return;
    switch (v.type()) {
    case Type::Character: case Type::Memo: case Type::Varchar: out << v.toString(); break;
    case Type::Numeric: case Type::Float: case Type::Double:
        out << v.toDouble() << qint8(v.decimals());
        break;
    case Type::Integer: out << v.toInt(); break;
    // The raw units are stored, so the amount does not pass through a double.
    case Type::Currency: out << v.toCurrency().units; break;
    case Type::Date: out << v.toDate(); break;
    case Type::DateTime: out << v.toDateTime(); break;
    case Type::Logical: out << v.toBool(); break;
    case Type::General: case Type::Blob: out << v.toBytes(); break;
    default: break; // objects and the like are saved as their type only
    }
}

Value readValue(QDataStream& in)
{
    qint8 letter = 0;
    bool isNull = false;
    in >> letter >> isNull;
    const Type t = Type(letter);
    if (isNull)
        return Value::null(t);
    switch (t) {
    case Type::Character: case Type::Memo: case Type::Varchar: {
        QString s;
        in >> s;
        return Value(s, t);
    }
    case Type::Numeric: case Type::Float: case Type::Double: {
        double d = 0;
        qint8 dec = -1;
        in >> d >> dec;
        Value v(d, t);
        v.setDecimals(dec);
        return v;
    }
    case Type::Integer: {
        qint64 i = 0;
        in >> i;
        return Value(i);
    }
    case Type::Currency: {
        Currency c;
        in >> c.units;
        return Value(c);
    }
    case Type::Date: {
        QDate d;
        in >> d;
        // An empty date is not null, so it was streamed as an invalid QDate; it becomes an empty
        // date again here, not a null.
        return d.isValid() ? Value(d) : Value::emptyDate();
    }
    case Type::DateTime: {
        QDateTime dt;
        in >> dt;
        return dt.isValid() ? Value(dt) : Value::emptyDateTime();
    }
    case Type::Logical: {
        bool b = false;
        in >> b;
        return Value(b);
    }
    case Type::General: case Type::Blob: {
        QByteArray b;
        in >> b;
        return Value::blob(b, t);
    }
    case Type::Undefined: case Type::Null: case Type::Object: case Type::ArrayRef:
        return Value::null(t);
    default:
        invalid();
    }
}
} // namespace

QByteArray saveArrayBytes(const QString& name, const Array& a)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixes the encoding whatever Qt the program is built with; restoreArrayBytes must set the
    // same version.
    out.setVersion(QDataStream::Qt_6_0);
    // Eight characters, without the terminating zero.
    out.writeRawData(kMagic, 8);
    out << name.toUpper() << qint32(a.rows()) << qint32(a.cols());
    for (const Value& v : a.elements())
        writeValue(out, v);
    return bytes;
}

ArrayPtr restoreArrayBytes(const QByteArray& bytes, QString* name)
{
    if (bytes.size() < 8 || !bytes.startsWith(kMagic))
        invalid();
    QDataStream in(bytes.mid(8));
    in.setVersion(QDataStream::Qt_6_0);
    QString n;
    qint32 rows = 0, cols = 0;
    in >> n >> rows >> cols;
    // Every element takes at least two bytes: dimensions beyond that are damage.
    if (in.status() != QDataStream::Ok || rows < 1 || cols < 0 || qint64(rows) * qMax(1, cols) > bytes.size() / 2)
        invalid();
    ArrayPtr a = Array::make(rows, cols);
    for (int i = 1; i <= a->count(); ++i) {
        a->at(i) = readValue(in);
        // Checked after each element, because a read past the end only sets the status and yields
        // default values.
        if (in.status() != QDataStream::Ok)
            invalid();
    }
    // Set only once all elements are read, so a failure leaves the caller's string untouched.
    if (name)
        *name = n;
    return a;
}

void saveArrayToMemo(WorkArea& area, const QString& memoField, const QString& name, const Array& a)
{
    area.replace(memoField, Value::blob(saveArrayBytes(name, a)));
}

ArrayPtr restoreArrayFromMemo(WorkArea& area, const QString& memoField, QString* name)
{
    // An area without a table gives -1, which also keeps the calls below from using a null table.
    const int f = area.table() ? area.table()->fieldIndex(memoField) : -1;
    if (f < 0 || area.eof())
        invalid();
    return restoreArrayBytes(area.table()->memoBytes(area.recNo(), f), name);
}

} // namespace xb
