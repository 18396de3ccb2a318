/*
 * Turns values into text for storage and back again, and supplies localized and proper-case texts.
 * TWValueToStoredText and TWStoredTextToValue are the two directions; both lean on the number and
 * date helpers above them. Dates are written in the date settings in force at that moment, so they
 * have to be read under the same ones.
 */
#include "twcommon/twvaluetext.h"

#include "platform/lang/settings.h"
#include "twcommon/twbase.h"

#include <QRegularExpression>

#include <cmath>

using xb::Type;
using xb::Value;

QString TWDateText(const QDate& d)
{
    return xb::dateToText(d);
}

QString TWDateTimeText(const QDateTime& dt)
{
    return xb::dateTimeToText(dt);
}

QDate TWDateFromText(const QString& text)
{
    // The scope must be created before strictDate is changed, as it keeps the change to this one
    // reading.
    xb::SettingsScope lenient;
    xb::langSettings().strictDate = 0;
    return xb::textToDate(text);
}

QDateTime TWDateTimeFromText(const QString& text)
{
    xb::SettingsScope lenient;
    xb::langSettings().strictDate = 0;
    return xb::textToDateTime(text);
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
    // Below 1e15 a double holds whole numbers exactly and they fit a qint64, so the cast loses
    // nothing.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    QString s = QString::number(d, 'f', 10);
    // Ten decimals are always present here, so the trimming stops at the point and can't eat zeros
    // of the whole part. A value such as 1e-12 ends as 0.
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

double TWLeadingNumber(const QString& text)
{
    // The exponent counts only with digits behind it: "1e3x" gives 1000, but "12em" gives 12.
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
    // A null or a value of another non-text type reads as empty text, which then gives 0, false or
    // an empty date.
    const QString s = text.isText() ? text.toString() : QString();
    switch (t.unicode()) {
    case 'N':
    // The cast relies on the values of Type being the type letters themselves.
    case 'F':
        *out = Value(TWLeadingNumber(s), Type(char(t.unicode())));
        return true;
    case 'B':
        *out = Value(TWLeadingNumber(s), Type::Double);
        return true;
    // Cuts towards zero: "7.9" gives 7 and "-7.9" gives -7.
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

QString TWLocalizedText(const QString& id, const QString& english)
{
    QObject* loc = TWPublicObject(QStringLiteral("oLocalizer"));
    if (loc && xb::hasMethod(loc, u"GetLocalizedString")) {
        const QString s = xb::callMethod(loc, u"GetLocalizedString", {Value(id)}).toString();
        // A localizer that answers with the id itself is taken not to know it.
        if (!s.isEmpty() && s != id)
            return s;
    }
    return english;
}

QString TWProperCase(const QString& text)
{
    QString out = text.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        // Only white space starts a new word, so "3rd o'neil" becomes "3rd O'neil".
        start = c.isSpace();
    }
    return out;
}
