/*
 * Converts dates and date-times to text and back under one shared set of language settings. A
 * table gives each SET DATE word its order of parts and its separator, and both directions read
 * the order through langSettings(), so a changed setting counts from the next call on. Writing
 * pads the parts to fixed widths, while reading takes any of three separators with blanks around
 * them. The date-time functions build on the date code. The readers report bad text through the
 * optional ok flag, because a null result alone can also mean empty text.
 */
#include "platform/lang/settings.h"

#include "platform/runtime/value.h"

#include <QDateTime>
#include <QRegularExpression>

namespace xb {

namespace {

struct FormatInfo {
    const char* word;
    DateOrder order;
    char mark;
};

// The first entry is also what formatOf() returns for an unknown word, so it has to stay first.
const FormatInfo formats[] = {
    {"AMERICAN", DateOrder::MDY, '/'}, {"ANSI", DateOrder::YMD, '.'},    {"BRITISH", DateOrder::DMY, '/'},
    {"FRENCH", DateOrder::DMY, '/'},   {"GERMAN", DateOrder::DMY, '.'},  {"ITALIAN", DateOrder::DMY, '-'},
    {"JAPAN", DateOrder::YMD, '/'},    {"TAIWAN", DateOrder::YMD, '/'},  {"USA", DateOrder::MDY, '-'},
    {"MDY", DateOrder::MDY, '/'},      {"DMY", DateOrder::DMY, '/'},     {"YMD", DateOrder::YMD, '/'},
};

const FormatInfo& formatOf(const QString& word)
{
    for (const auto& f : formats)
        if (word.compare(QLatin1StringView(f.word), Qt::CaseInsensitive) == 0)
            return f;
    return formats[0];
}

} // namespace

DateOrder LangSettings::dateOrder() const { return formatOf(dateFormat).order; }

QChar LangSettings::dateMark() const
{
    return mark.isNull() ? QChar(QLatin1Char(formatOf(dateFormat).mark)) : mark;
}

// formatOf() answers an unknown word with the first entry and gives no sign of it, so a word has
// to be tested here.
bool LangSettings::isDateFormat(const QString& word)
{
    for (const auto& f : formats)
        if (word.compare(QLatin1StringView(f.word), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Built on first use and returned by reference: SettingsScope restores the old values by assigning
// through it.
LangSettings& langSettings()
{
    static LangSettings s;
    return s;
}

QString dateToText(const QDate& d)
{
    const LangSettings& s = langSettings();
    const QChar m = s.dateMark();
    // An empty date keeps the width of a real one: AMERICAN without century gives "  /  /  ",
    // eight characters like "03/05/24".
    if (!d.isValid()) {
        const QString blank = s.century ? QStringLiteral("    ") : QStringLiteral("  ");
        switch (s.dateOrder()) {
        case DateOrder::YMD: return blank + m + QStringLiteral("  ") + m + QStringLiteral("  ");
        default: return QStringLiteral("  ") + m + QStringLiteral("  ") + m + blank;
        }
    }
    const QString y = s.century ? QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'))
                                : QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'));
    const QString mo = QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
    const QString da = QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
    switch (s.dateOrder()) {
    case DateOrder::MDY: return mo + m + da + m + y;
    case DateOrder::DMY: return da + m + mo + m + y;
    case DateOrder::YMD: return y + m + mo + m + da;
    }
    return QString();
}

QString dateTimeToText(const QDateTime& dt)
{
    const LangSettings& s = langSettings();
    if (!dt.isValid()) {
        return dateToText(QDate()) + QStringLiteral(" ") + (s.seconds ? QStringLiteral("  :  :  ") : QStringLiteral("  :  "))
               + (s.hours24 ? QString() : QStringLiteral("  "));
    }
    const QTime t = dt.time();
    int h = t.hour();
    QString suffix;
    // The suffix is chosen before the hour is reduced. 0:05 becomes 12:05 AM, 12:05 becomes 12:05
    // PM and 13:05 becomes 01:05 PM.
    if (!s.hours24) {
        suffix = h >= 12 ? QStringLiteral(" PM") : QStringLiteral(" AM");
        h = h % 12;
        if (h == 0)
            h = 12;
    }
    QString text = dateToText(dt.date()) + QLatin1Char(' ') + QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'))
                   + QLatin1Char(':') + QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
    if (s.seconds)
        text += QLatin1Char(':') + QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'));
    return text + suffix;
}

namespace {

// Two-digit years: the platform's rollover puts them in the 1900s unless
// SET CENTURY ROLLOVER is given; we keep the plain 19xx reading.
int fullYear(int y, int digits)
{
    // The number of digits typed decides, not the value: "24" gives 1924, but "0024" stays the
    // year 24.
    if (digits <= 2)
        return 1900 + y;
    return y;
}

// Writes *out only on success, so a caller may try a second piece of text with the same variable.
bool parseDatePart(QStringView text, QDate* out)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,4})\\s*[-/.]\\s*(\\d{1,2})\\s*[-/.]\\s*(\\d{1,4})\\s*$"));
    const auto m = re.match(text.toString());
    if (!m.hasMatch())
        return false;
    const QString a = m.captured(1), b = m.captured(2), c = m.captured(3);
    int y = 0, mo = 0, d = 0;
    int ydigits = 2;
    if (a.size() > 2) { // a year first is always Y-M-D
        y = a.toInt();
        ydigits = int(a.size());
        mo = b.toInt();
        d = c.toInt();
    } else {
        // With a short first part the setting decides: "03/05/24" is 5 March 1924 as MDY, 3 May
        // 1924 as DMY and 24 May 1903 as YMD.
        switch (langSettings().dateOrder()) {
        case DateOrder::MDY: mo = a.toInt(); d = b.toInt(); y = c.toInt(); ydigits = int(c.size()); break;
        case DateOrder::DMY: d = a.toInt(); mo = b.toInt(); y = c.toInt(); ydigits = int(c.size()); break;
        case DateOrder::YMD: y = a.toInt(); ydigits = int(a.size()); mo = b.toInt(); d = c.toInt(); break;
        }
    }
    // The pattern only counts digits; month 13 or 31 February is refused by the validity check.
    const QDate date(fullYear(y, ydigits), mo, d);
    if (!date.isValid())
        return false;
    *out = date;
    return true;
}

} // namespace

QDate textToDate(QStringView text, bool* ok)
{
    if (ok)
        *ok = true;
    QStringView t = text.trimmed();
    // Only marks and blanks: the empty date.
    bool blank = true;
    for (QChar c : t)
        if (c.isDigit())
            blank = false;
    if (blank)
        return QDate();
    // A date-time text gives its date.
    const int space = int(t.indexOf(u' '));
    QDate d;
    // The whole text goes first because blanks may surround the marks: "3 / 5 / 2024" cut at its
    // first blank would leave just "3". "03/05/2024 10:30" fails as a whole and is then cut.
    if (parseDatePart(t, &d))
        return d;
    if (space > 0 && parseDatePart(t.left(space), &d))
        return d;
    if (ok)
        *ok = false;
    return QDate();
}

QDateTime textToDateTime(QStringView text, bool* ok)
{
    if (ok)
        *ok = true;
    const QStringView t = text.trimmed();
    bool blank = true;
    for (QChar c : t)
        if (c.isDigit())
            blank = false;
    if (blank)
        return QDateTime();
    // The first group grows only until the rest fits as a time, so "2024-03-05T14:30" splits into
    // "2024-03-05", "14" and "30". The time is optional as a whole; minutes, seconds and an AM/PM
    // mark need an hour before them.
    static const QRegularExpression re(QStringLiteral(
        "^(.*?\\d)(?:[ T,]+(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?\\s*([AaPp][Mm]?)?)?\\s*$"));
    const auto m = re.match(t.toString());
    QDate d;
    if (!m.hasMatch() || !parseDatePart(m.capturedView(1), &d)) {
        if (ok)
            *ok = false;
        return QDateTime();
    }
    // Parts that are absent convert to 0, so a date alone means midnight.
    int h = m.capturedView(2).toInt(), mi = m.capturedView(3).toInt(), s = m.capturedView(4).toInt();
    const QString ap = m.captured(5).toUpper();
    if (!ap.isEmpty()) {
        if (h < 1 || h > 12) {
            if (ok)
                *ok = false;
            return QDateTime();
        }
        // 1 PM becomes 13 and 12 AM becomes 0, while 12 PM and 1 AM stay as they are.
        if (ap.startsWith(u'P') && h < 12)
            h += 12;
        if (ap.startsWith(u'A') && h == 12)
            h = 0;
    }
    if (h > 23 || mi > 59 || s > 59) {
        if (ok)
            *ok = false;
        return QDateTime();
    }
    return makeDateTime(d, h, mi, s);
}

} // namespace xb
