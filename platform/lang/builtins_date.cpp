// The platform's date and time functions.

#include "platform/lang/builtins.h"
#include "platform/lang/settings.h"

#include <QRegularExpression>

namespace xb::lang {

namespace {

using namespace builtins;

// Lets the time functions take a date as well: it counts as midnight of that day. An empty date
// gives an invalid QDateTime, which callers must test for; other types raise the argument error.
QDateTime dateTimeArg(const Args& a, int i)
{
    const Value& v = a[i];
    if (v.isDateTime())
        return v.toDateTime();
    if (v.isDate()) {
        const QDate d = v.toDate();
        return d.isValid() ? makeDateTime(d, 0, 0, 0) : QDateTime();
    }
    invalidArgument();
}

// Shared by YEAR, MONTH and DAY, with which choosing the part (0, 1, 2). Null is answered before
// the argument is read as a date, and an empty date gives 0 rather than an error.
Value datePart(const Args& a, int which)
{
    if (anyNull(a))
        return Value::null(Type::Numeric);
    const QDate d = a.date(0);
    if (!d.isValid())
        return integer(0);
    switch (which) {
    case 0: return integer(d.year());
    case 1: return integer(d.month());
    default: return integer(d.day());
    }
}

// The same scheme for HOUR, MINUTE and SEC. Since dateTimeArg accepts a date, HOUR of a plain date
// is 0, the same answer as for an empty one.
Value timePart(const Args& a, int which)
{
    if (anyNull(a))
        return Value::null(Type::Numeric);
    const QDateTime t = dateTimeArg(a, 0);
    if (!t.isValid())
        return integer(0);
    switch (which) {
    case 0: return integer(t.time().hour());
    case 1: return integer(t.time().minute());
    default: return integer(t.time().second());
    }
}

// The names are fixed English text, so CDOW doesn't change with the system's language.
QString englishDay(int dow) // 1 Sunday
{
    static const char* names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return QString::fromLatin1(names[(dow - 1) % 7]);
}

QString englishMonth(int m)
{
    static const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    return QString::fromLatin1(names[(m - 1) % 12]);
}

// Qt counts Monday 1 to Sunday 7. Sunday gives 7 % 7 + 1 = 1 and Saturday 6 % 7 + 1 = 7.
int platformDow(const QDate& d) { return d.dayOfWeek() % 7 + 1; } // Sunday 1 ... Saturday 7

// An empty date becomes eight blanks, so the text keeps its width and sorts before real dates.
QString dtos(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("        ");
}

// The lambda runs once while the program's static objects are set up; the constant exists only to
// give it a place to run.
const bool registered = [] {
    registerBuiltin(QStringLiteral("DATE"), 0, 3, [](Env&, const Args& a) {
        if (a.size() == 0)
            return Value(now().date());
        // The registered range of 0 to 3 also lets one or two arguments through, so they are
        // refused here.
        if (a.size() != 3)
            invalidArgument();
        // QDate doesn't roll over: DATE(2023, 2, 29) is invalid and raises the error instead of
        // giving 1 March.
        const QDate d(a.integer(0), a.integer(1), a.integer(2));
        if (!d.isValid())
            invalidArgument();
        return Value(d);
    });
    registerBuiltin(QStringLiteral("DATETIME"), 0, 6, [](Env&, const Args& a) {
        if (a.size() == 0)
            return Value(now());
        if (a.size() < 3)
            invalidArgument();
        const QDate d(a.integer(0), a.integer(1), a.integer(2));
        const int h = a.has(3) ? a.integer(3) : 0, m = a.has(4) ? a.integer(4) : 0, s = a.has(5) ? a.integer(5) : 0;
        // Omitted time parts count as 0. Parts out of range are refused, not carried into the next
        // minute, hour or day.
        if (!d.isValid() || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
            invalidArgument();
        return Value(makeDateTime(d, h, m, s));
    });
    registerBuiltin(QStringLiteral("TIME"), 0, 1, [](Env&, const Args&) {
        return Value(now().time().toString(QStringLiteral("HH:mm:ss")));
    });
    registerBuiltin(QStringLiteral("SECONDS"), 0, 0, [](Env&, const Args&) {
        const QDateTime t = nowPrecise();
        // Milliseconds since midnight as seconds with three decimals: half a second past one
        // o'clock gives 3600.500.
        return num(t.time().msecsSinceStartOfDay() / 1000.0, 3);
    });
    registerBuiltin(QStringLiteral("YEAR"), 1, 1, [](Env&, const Args& a) { return datePart(a, 0); });
    registerBuiltin(QStringLiteral("MONTH"), 1, 1, [](Env&, const Args& a) { return datePart(a, 1); });
    registerBuiltin(QStringLiteral("DAY"), 1, 1, [](Env&, const Args& a) { return datePart(a, 2); });
    registerBuiltin(QStringLiteral("HOUR"), 1, 1, [](Env&, const Args& a) { return timePart(a, 0); });
    registerBuiltin(QStringLiteral("MINUTE"), 1, 1, [](Env&, const Args& a) { return timePart(a, 1); });
    registerBuiltin(QStringLiteral("SEC"), 1, 1, [](Env&, const Args& a) { return timePart(a, 2); });
    registerBuiltin(QStringLiteral("DOW"), 1, 2, [](Env&, const Args& a) {
        // Only the date is tested for null here; the optional second argument is left out of the
        // test.
        if (anyNull(a, 1))
            return Value::null(Type::Numeric);
        const QDate d = a.date(0);
        if (!d.isValid())
            return integer(0);
        const int first = a.has(1) ? a.integer(1) : 1; // 1 Sunday ... 7 Saturday; 0 the system's (Sunday)
        const int f = first == 0 ? 1 : first;
        if (f < 1 || f > 7)
            invalidArgument();
        // Counts days from the chosen first day, with + 7 keeping the left side of % from going
        // negative. With Monday first (f = 2), Monday gives (2 - 2 + 7) % 7 + 1 = 1 and Sunday (1
        // - 2 + 7) % 7 + 1 = 7.
        return integer((platformDow(d) - f + 7) % 7 + 1);
    });
    registerBuiltin(QStringLiteral("CDOW"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Character);
        const QDate d = a.date(0);
        return Value(d.isValid() ? englishDay(platformDow(d)) : QString());
    });
    registerBuiltin(QStringLiteral("CMONTH"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Character);
        const QDate d = a.date(0);
        return Value(d.isValid() ? englishMonth(d.month()) : QString());
    });
    registerBuiltin(QStringLiteral("QUARTER"), 1, 2, [](Env&, const Args& a) {
        if (anyNull(a, 1))
            return Value::null(Type::Numeric);
        const QDate d = a.date(0);
        if (!d.isValid())
            return integer(0);
        const int startMonth = a.has(1) ? a.integer(1) : 1;
        if (startMonth < 1 || startMonth > 12)
            invalidArgument();
        // Months since the start of the year, in groups of three. With a year starting in April,
        // April gives 0 / 3 + 1 = 1 and March gives (3 - 4 + 12) % 12 = 11, so 11 / 3 + 1 = 4.
        return integer(((d.month() - startMonth + 12) % 12) / 3 + 1);
    });
    registerBuiltin(QStringLiteral("GOMONTH"), 2, 2, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Date);
        const int n = a.integer(1);
        if (a[0].isDateTime()) {
            const QDateTime t = a[0].toDateTime();
            // An empty value is handed back unchanged, so it keeps its own type.
            if (!t.isValid())
                return a[0];
            // Only the date moves; the time of day is put back from whole seconds, so any
            // milliseconds are dropped.
            return Value(makeDateTime(t.date().addMonths(n), t.time().hour(), t.time().minute(), t.time().second()));
        }
        const QDate d = a.date(0);
        if (!d.isValid())
            return a[0];
        return Value(d.addMonths(n)); // the last day of a shorter month, as the platform does
    });
    registerBuiltin(QStringLiteral("DTOC"), 1, 2, [](Env&, const Args& a) {
        if (anyNull(a, 1))
            return Value::null(Type::Character);
        const QDate d = a.date(0);
        // A second argument of 1 asks for the sortable yyyymmdd form. Other numbers are not
        // refused but give the user's date format.
        if (a.has(1) && a.number(1) == 1)
            return Value(dtos(d));
        return Value(dateToText(d));
    });
    registerBuiltin(QStringLiteral("DTOS"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Character);
        return Value(dtos(a.date(0)));
    });
    registerBuiltin(QStringLiteral("CTOD"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Date);
        const QDate d = textToDate(a.text(0));
        // An invalid result from textToDate is turned into an empty date, so the answer still has
        // the date type.
        return d.isValid() ? Value(d) : Value::emptyDate();
    });
    registerBuiltin(QStringLiteral("CTOT"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::DateTime);
        const QString s = a.text(0).trimmed();
        QDateTime t;
        // A leading caret marks the fixed year-month-day form, which is read here without the
        // user's date format. If the pattern or the date doesn't fit, t stays invalid and the
        // result is an empty datetime.
        if (s.startsWith(u'^')) {
            static const QRegularExpression iso(QStringLiteral("^\\^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
            const auto m = iso.match(s);
            if (m.hasMatch()) {
                const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
                // Groups the text left out are captured as empty and convert to 0, so ^2024-03-05
                // means midnight and a time without seconds gets 0 seconds.
                if (d.isValid())
                    t = makeDateTime(d, m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
            }
        } else {
            t = textToDateTime(s);
        }
        return t.isValid() ? Value(t) : Value::emptyDateTime();
    });
    registerBuiltin(QStringLiteral("TTOC"), 1, 2, [](Env&, const Args& a) {
        if (anyNull(a, 1))
            return Value::null(Type::Character);
        const QDateTime t = dateTimeArg(a, 0);
        const int mode = a.has(1) ? a.integer(1) : 0;
        // Fourteen blanks match the width of the filled form, so an empty value keeps its place in
        // fixed-width text.
        if (mode == 1)
            return Value(t.isValid() ? t.toString(QStringLiteral("yyyyMMddHHmmss")) : QString(14, u' '));
        if (mode == 2) {
            if (!t.isValid())
                return Value(QString());
            const QString date = dateTimeToText(t);
            // Cuts after the first blank, which leaves the time. Without a blank indexOf gives -1,
            // and mid(0) returns the whole text.
            return Value(date.mid(date.indexOf(u' ') + 1));
        }
        if (mode == 3)
            return Value(t.isValid() ? t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString());
        return Value(dateTimeToText(t));
    });
    registerBuiltin(QStringLiteral("TTOD"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::Date);
        const QDateTime t = dateTimeArg(a, 0);
        return t.isValid() ? Value(t.date()) : Value::emptyDate();
    });
    registerBuiltin(QStringLiteral("DTOT"), 1, 1, [](Env&, const Args& a) {
        if (anyNull(a))
            return Value::null(Type::DateTime);
        // dateTimeArg does the conversion to midnight; a value that already has a time passes
        // through with it.
        const QDateTime t = dateTimeArg(a, 0);
        return t.isValid() ? Value(t) : Value::emptyDateTime();
    });
    return true;
}();

} // namespace

} // namespace xb::lang
