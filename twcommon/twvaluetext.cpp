#include "twcommon/twvaluetext.h"

#include <QRegularExpression>

#include <cmath>

using xb::Type;
using xb::Value;

QString TWDateText(const QDate& d)
{
    if (!d.isValid())
        return QStringLiteral("  /  /    ");
    return d.toString(QStringLiteral("MM/dd/yyyy"));
}

QString TWDateTimeText(const QDateTime& dt)
{
    if (!dt.isValid())
        return QStringLiteral("  /  /       :  :   AM");
    return TWDateText(dt.date()) + u' ' + dt.time().toString(QStringLiteral("hh:mm:ss AP"));
}

namespace {

struct DateTimeParts {
    QDate date;
    QTime time;
    bool hasTime = false;
};

DateTimeParts parseDateTime(const QString& text)
{
    DateTimeParts out;
    static const QRegularExpression iso(QStringLiteral(R"(^\s*\{?\^?\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2}))"));
    static const QRegularExpression us(QStringLiteral(R"(^\s*(\d{1,2})[-/.](\d{1,2})[-/.](\d{2,4}))"));
    static const QRegularExpression tm(
        QStringLiteral(R"(^[\sT,]*(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm])?)"));
    qsizetype end = 0;
    if (const auto m = iso.match(text); m.hasMatch()) {
        out.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        end = m.capturedEnd(0);
    } else if (const auto u = us.match(text); u.hasMatch()) {
        int year = u.captured(3).toInt();
        if (u.captured(3).size() <= 2)
            year += year >= 50 ? 1900 : 2000;
        out.date = QDate(year, u.captured(1).toInt(), u.captured(2).toInt());
        end = u.capturedEnd(0);
    } else {
        return out;
    }
    if (!out.date.isValid())
        return DateTimeParts();
    const QString rest = text.mid(end);
    if (const auto t = tm.match(rest); t.hasMatch()) {
        int h = t.captured(1).toInt();
        const QString ap = t.captured(4).toUpper();
        if (ap == u"PM" && h < 12)
            h += 12;
        if (ap == u"AM" && h == 12)
            h = 0;
        const QTime time(h, t.captured(2).toInt(), t.captured(3).toInt());
        if (time.isValid()) {
            out.time = time;
            out.hasTime = true;
        }
    }
    return out;
}

} // namespace

QDate TWDateFromText(const QString& text)
{
    return parseDateTime(text).date;
}

QDateTime TWDateTimeFromText(const QString& text)
{
    const DateTimeParts p = parseDateTime(text);
    if (!p.date.isValid())
        return QDateTime();
    return xb::makeDateTime(p.date, p.time.hour(), p.time.minute(), p.time.second());
}

QString TWNumberText(const Value& v)
{
    switch (v.type()) {
    case Type::Integer:
        return QString::number(v.toInt());
    case Type::Currency:
        return QString::number(v.toDouble(), 'f', 4);
    default:
        break;
    }
    const double d = v.toDouble();
    if (v.decimals() >= 0)
        return QString::number(d, 'f', v.decimals());
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    QString s = QString::number(d, 'f', 10);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

double TWLeadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
    const auto m = number.match(text.trimmed());
    return m.hasMatch() ? m.captured(0).toDouble() : 0.0;
}

bool TWValueToStoredText(const Value& v, QString* text)
{
    if (v.isNull())
        return false;
    if (v.isText())
        *text = v.toString();
    else if (v.isNumeric())
        *text = TWNumberText(v);
    else if (v.type() == Type::Date)
        *text = TWDateText(v.toDate());
    else if (v.type() == Type::DateTime)
        *text = TWDateTimeText(v.toDateTime());
    else if (v.isLogical())
        *text = v.toBool() ? QStringLiteral("Y") : QStringLiteral("N");
    else
        return false;
    return true;
}

bool TWStoredTextToValue(const Value& text, QChar type, Value* out)
{
    const QChar t = type.toUpper();
    if (!text.isNull() && QChar(QLatin1Char(text.typeLetter())) == t) {
        *out = text;
        return true;
    }
    const QString s = text.isText() ? text.toString() : QString();
    switch (t.unicode()) {
    case 'N':
    case 'F':
        *out = Value(TWLeadingNumber(s), Type(char(t.unicode())));
        return true;
    case 'B':
        *out = Value(TWLeadingNumber(s), Type::Double);
        return true;
    case 'I':
        *out = Value(std::trunc(TWLeadingNumber(s)), Type::Integer);
        return true;
    case 'Y':
        *out = Value(xb::Currency::fromDouble(TWLeadingNumber(s)));
        return true;
    case 'L':
        *out = Value(s.startsWith(u'Y', Qt::CaseInsensitive) || s.startsWith(QLatin1String(".T."), Qt::CaseInsensitive));
        return true;
    case 'D': {
        const QDate d = TWDateFromText(s);
        *out = d.isValid() ? Value(d) : Value::emptyDate();
        return true;
    }
    case 'T': {
        const QDateTime dt = TWDateTimeFromText(s);
        *out = dt.isValid() ? Value(dt) : Value::emptyDateTime();
        return true;
    }
    default:
        return false;
    }
}
