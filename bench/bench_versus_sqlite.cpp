// The table engine and the local SQL engine next to SQLite on the sample
// installation (the real CONTACT1 and CONTHIST with their memos), made by
// the sample database generator. Every comparison runs both sides in this
// process, alternating which goes first, repeated; both sides must give the
// same result. Printed: median and spread (fastest to slowest) of each side
// and the ratio of the medians. The scans' yardstick is SQLite's own full
// scan of the same rows in its copy, every column read and added up as ours.
//
//   bench_versus_sqlite [contacts=10000] [repetitions=5, 3 from 1,000,000]
//
// Options of the Google Benchmark programs (--benchmark_...) are ignored.
//
// TW_BENCH_ONLY=word,... runs only the comparisons whose work names one of
// the words; TW_BENCH_SKIP=word,... leaves those out.
//
// Ten history rows per contact (fewer where CONTHIST would pass 2 GB). The
// installation and its SQLite copy are made once per size in the temporary
// folder and kept for later runs.
#include "platform/lang/evaluator.h"
#include "platform/sql/connection.h"
#include "platform/table/recordview.h"
#include "platform/table/session.h"
#include "tools/sampledb.h"

#include "comparisons.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using benchsupport::median;
using benchsupport::selected;

struct Setup {
    QString dir;     // the full contact set
    QString sqlite;  // the same tables in SQLite
    int contacts = 0;
    int history = 0; // rows per contact
};

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
        exit(2);
    }
}

// A date as SQLite's YYYY-MM-DD into out (10 bytes); its length.
int isoDate(const QDate& d, char* out)
{
    if (d.year() < 1 || d.year() > 9999) {
        const QByteArray s = d.toString(Qt::ISODate).left(10).toLatin1();
        memcpy(out, s.constData(), size_t(s.size()));
        return int(s.size());
    }
    char digits[8];
    xb::formatDate(d, digits);
    memcpy(out, digits, 4);
    out[4] = '-';
    memcpy(out + 5, digits + 4, 2);
    out[7] = '-';
    memcpy(out + 8, digits + 6, 2);
    return 10;
}

// CONTACT1 or CONTHIST into SQLite: text right-trimmed, dates as
// YYYY-MM-DD (NULL when empty), numbers as reals, memos as text. One
// prepared INSERT in one transaction; text of plain ASCII bytes is bound as
// the record holds it, other text through its decoded form.
void loadIntoSqlite(sqlite3* db, const QString& dbfPath, const QString& name)
{
    xb::TablePtr t = xb::Table::open(dbfPath, xb::OpenMode::ReadOnly);
    QStringList cols, marks;
    for (const xb::FieldDef& f : t->fields()) {
        cols << f.name + (f.type == 'N' ? QStringLiteral(" REAL") : QStringLiteral(" TEXT"));
        marks << QStringLiteral("?");
    }
    const QByteArray create = QStringLiteral("CREATE TABLE %1(%2)").arg(name, cols.join(u',')).toUtf8();
    check(sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr), db, "create");
    sqlite3_stmt* ins = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(name, marks.join(u',')).toUtf8();
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &ins, nullptr), db, "prepare");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    const bool singleByte = t->codec().decoderName().isEmpty(); // Windows-1252: ASCII stays itself
    std::vector<char> types;
    for (const xb::FieldDef& f : t->fields())
        types.push_back(f.type);
    xb::RecordView view(*t);
    std::vector<QByteArray> texts(types.size());
    char date[16];
    for (int r = 1; r <= t->recordCount(); ++r) {
        view.moveTo(r);
        for (int f = 0; f < int(types.size()); ++f) {
            const char type = types[size_t(f)];
            if (type == 'N') {
                sqlite3_bind_double(ins, f + 1, view.number(f));
            } else if (type == 'D') {
                const QDate d = view.date(f);
                if (d.isValid())
                    sqlite3_bind_text(ins, f + 1, date, isoDate(d, date), SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(ins, f + 1);
            } else if (type == 'C' && singleByte && !view.isNull(f)) {
                const QByteArrayView b = view.bytes(f);
                qsizetype n = b.size();
                while (n > 0 && b[n - 1] == ' ')
                    --n;
                bool ascii = true;
                for (qsizetype i = 0; i < n && ascii; ++i)
                    ascii = quint8(b[i]) < 0x80;
                if (ascii) {
                    // Valid until the next move: the row is stepped before it.
                    sqlite3_bind_text(ins, f + 1, b.data(), int(n), SQLITE_STATIC);
                } else {
                    QStringView s = view.text(f);
                    while (!s.isEmpty() && s.back() == u' ')
                        s.chop(1);
                    texts[size_t(f)] = s.toUtf8();
                    sqlite3_bind_text(ins, f + 1, texts[size_t(f)].constData(), int(texts[size_t(f)].size()),
                                      SQLITE_STATIC);
                }
            } else {
                QString s = view.value(f).toString();
                while (!s.isEmpty() && s.back() == u' ')
                    s.chop(1);
                texts[size_t(f)] = s.toUtf8();
                sqlite3_bind_text(ins, f + 1, texts[size_t(f)].constData(), int(texts[size_t(f)].size()),
                                  SQLITE_STATIC);
            }
        }
        check(sqlite3_step(ins), db, "insert");
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// Ten history rows per contact, or as many as fit CONTHIST's 2 GB (8 at a
// million contacts).
Setup prepare(int contacts)
{
    Setup s;
    s.contacts = contacts;
    s.history = qMin(10, sampledb::largestHistoryPerContact(contacts));
    const QString root = QDir::tempPath() + QStringLiteral("/tw_bench_versus_%1").arg(contacts)
                         + (s.history == 10 ? QString() : QStringLiteral("x%1").arg(s.history));
    const QString done = root + QStringLiteral("/complete");
    s.sqlite = root + QStringLiteral("/gm.sqlite");
    if (!QFile::exists(done)) {
        QDir(root).removeRecursively();
        fprintf(stderr, "making the sample installation with %d contacts, %d history rows each...\n", contacts,
                s.history);
        QElapsedTimer clock;
        clock.start();
        sampledb::Options o;
        o.contacts = contacts;
        o.historyPerContact = s.history;
        const sampledb::Installation in = sampledb::writeInstallation(root, o);
        fprintf(stderr, "made in %.1f s; copying into SQLite...\n", double(clock.restart()) / 1000);
        sqlite3* db = nullptr;
        check(sqlite3_open(s.sqlite.toUtf8().constData(), &db), db, "open");
        // A copy made once: no journal, no waiting for the disk, a large
        // page cache (the file is made again when the copy did not finish).
        check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144",
                           nullptr, nullptr, nullptr),
              db, "pragma");
        loadIntoSqlite(db, in.fullSetDir + QStringLiteral("CONTACT1.DBF"), QStringLiteral("CONTACT1"));
        loadIntoSqlite(db, in.fullSetDir + QStringLiteral("CONTHIST.DBF"), QStringLiteral("CONTHIST"));
        sqlite3_close(db);
        fprintf(stderr, "copied in %.1f s\n", double(clock.elapsed()) / 1000);
        QFile f(done);
        f.open(QIODevice::WriteOnly);
        f.write(in.fullSetDir.toUtf8());
    }
    QFile f(done);
    f.open(QIODevice::ReadOnly);
    s.dir = QString::fromUtf8(f.readAll());
    return s;
}

qint64 sqliteNumber(sqlite3* db, const QString& query)
{
    sqlite3_stmt* q = nullptr;
    const QByteArray sql = query.toUtf8();
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &q, nullptr), db, sql.constData());
    qint64 n = -1;
    if (sqlite3_step(q) == SQLITE_ROW)
        n = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    return n;
}

// FNV-1a over the rows a statement gives, each column's text in turn.
quint64 sqliteRowsHash(sqlite3* db, const QString& query, qint64* rows)
{
    sqlite3_stmt* q = nullptr;
    const QByteArray sql = query.toUtf8();
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &q, nullptr), db, sql.constData());
    quint64 h = 1469598103934665603ull;
    *rows = 0;
    const int cols = sqlite3_column_count(q);
    while (sqlite3_step(q) == SQLITE_ROW) {
        ++*rows;
        for (int c = 0; c < cols; ++c) {
            const unsigned char* p = sqlite3_column_text(q, c);
            for (int i = 0, n = sqlite3_column_bytes(q, c); i < n; ++i)
                h = (h ^ p[i]) * 1099511628211ull;
            h = (h ^ 0xff) * 1099511628211ull;
        }
    }
    sqlite3_finalize(q);
    return h;
}

quint64 hashText(quint64 h, const QString& text)
{
    QString s = text;
    while (!s.isEmpty() && s.back() == u' ')
        s.chop(1);
    for (const char c : s.toUtf8())
        h = (h ^ quint8(c)) * 1099511628211ull;
    return (h ^ 0xff) * 1099511628211ull;
}

// The rows of a result without regard to their order: their count and the
// sum of each row's FNV-1a over its cells' text (text right-trimmed, dates
// as YYYY-MM-DD, whole numbers without decimals, nulls and empty dates as
// nothing).
struct RowsDigest {
    qint64 rows = 0;
    quint64 sum = 0;
    bool operator==(const RowsDigest&) const = default;
};

quint64 hashCell(quint64 h, const char* p, qsizetype n)
{
    while (n > 0 && p[n - 1] == ' ')
        --n;
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ quint8(p[i])) * 1099511628211ull;
    return (h ^ 0xff) * 1099511628211ull;
}

RowsDigest sqliteRows(sqlite3* db, const char* sql)
{
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &q, nullptr), db, sql);
    RowsDigest d;
    const int cols = sqlite3_column_count(q);
    while (sqlite3_step(q) == SQLITE_ROW) {
        quint64 h = 1469598103934665603ull;
        for (int c = 0; c < cols; ++c) {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(q, c));
            h = hashCell(h, p, p ? sqlite3_column_bytes(q, c) : 0);
        }
        ++d.rows;
        d.sum += h;
    }
    sqlite3_finalize(q);
    return d;
}

// The rows of the cursor open under alias.
RowsDigest cursorRows(const QString& alias)
{
    RowsDigest d;
    xb::WorkArea* a = xb::currentSession().findAlias(alias);
    if (!a)
        return {-1, 0};
    xb::Table& t = *a->table();
    char date[16];
    for (int r = 1; r <= t.recordCount(); ++r) {
        quint64 h = 1469598103934665603ull;
        for (int f = 0; f < t.fieldCount(); ++f) {
            const xb::Value v = t.value(r, f);
            if (v.isNull() || (v.isDate() && !v.toDate().isValid())) {
                h = hashCell(h, nullptr, 0);
            } else if (v.isDate()) {
                h = hashCell(h, date, isoDate(v.toDate(), date));
            } else if (v.isNumeric()) {
                const double x = v.toDouble();
                const QByteArray b = x == double(qint64(x)) ? QByteArray::number(qint64(x)) : QByteArray::number(x, 'g', 15);
                h = hashCell(h, b.constData(), b.size());
            } else {
                const QByteArray b = v.toString().toUtf8();
                h = hashCell(h, b.constData(), b.size());
            }
        }
        ++d.rows;
        d.sum += h;
    }
    return d;
}

struct Comparison {
    const char* work;
    const char* yardstick;
    std::function<qint64()> ours;
    std::function<qint64()> theirs;
    bool compareResults = true; // false: the yardstick gives no comparable result (reading the file)
    std::function<void()> setUp = {}; // before the first run, untimed
    // Once after the timed runs, untimed: both sides' rows, compared.
    std::function<RowsDigest()> oursRows = {};
    std::function<RowsDigest()> theirsRows = {};
};


bool run(const Comparison& c, int repetitions)
{
    if (c.setUp)
        c.setUp();
    std::vector<double> a, b;
    qint64 ra = 0, rb = 0;
    bool same = true;
    for (int i = 0; i < repetitions; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool oursNow = (side == 0) == (i % 2 == 0);
            QElapsedTimer t;
            t.start();
            const qint64 r = oursNow ? c.ours() : c.theirs();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            (oursNow ? a : b).push_back(ms);
            qint64& keep = oursNow ? ra : rb;
            if (i > 0 && keep != r)
                same = false; // a side that differs from itself
            keep = r;
        }
    }
    if (c.compareResults && ra != rb)
        same = false;
    if (c.oursRows && c.theirsRows && !(c.oursRows() == c.theirsRows())) {
        fprintf(stderr, "%s: the rows differ\n", c.work);
        same = false;
    }
    const auto [amin, amax] = std::minmax_element(a.begin(), a.end());
    const auto [bmin, bmax] = std::minmax_element(b.begin(), b.end());
    // A yardstick without a comparable result: our result is printed, to
    // be compared with other ways of the same work.
    const QByteArray result = !same ? QByteArray("DIFFERENT")
                              : c.compareResults ? QByteArray("same")
                                                 : "ours " + QByteArray::number(ra);
    printf("| %s | %.1f ms (%.1f–%.1f) | %s %.1f ms (%.1f–%.1f) | %.2fx | %s |\n", c.work, median(a), *amin, *amax,
           c.yardstick, median(b), *bmin, *bmax, median(a) / median(b), result.constData());
    fflush(stdout);
    if (!same)
        fprintf(stderr, "%s: results %lld and %lld\n", c.work, (long long)ra, (long long)rb);
    return same;
}


qint64 readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    static QByteArray buf(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    while (qint64 n = f.read(buf.data(), buf.size())) {
        if (n < 0)
            break;
        total += n;
    }
    return total;
}

// What a scan adds up from a record's fields, the same for every way of
// reading them (so the ways can be compared): text by its length and its
// first and last characters (their code when ASCII, 128 otherwise), dates
// by their Julian day (0 when empty), logicals as 1 or 0, numbers in
// hundredths.
qint64 endsOf(int n, char16_t first, char16_t last)
{
    return n == 0 ? 0 : n + 3 * qMin<int>(first, 128) + 5 * qMin<int>(last, 128);
}
// Text is taken without its trailing blanks, as reports, comparisons and
// the SQLite copy take it.
qint64 textSum(QStringView s)
{
    while (!s.isEmpty() && s.back() == u' ')
        s.chop(1);
    return s.isEmpty() ? 0 : endsOf(int(s.size()), s.front().unicode(), s.back().unicode());
}
qint64 textSum(xb::StoredText s)
{
    s = s.trimmedRight();
    // Bytes past ASCII are characters past ASCII in the sample's code page.
    return s.isEmpty() ? 0 : endsOf(s.size(), quint8(s.data()[0]), quint8(s.data()[s.size() - 1]));
}
// UTF-8 as SQLite holds it: its characters counted, any past ASCII taken as
// 128 (lead and continuation bytes are all past ASCII).
qint64 utf8Sum(const unsigned char* p, int n)
{
    if (!p || n == 0)
        return 0;
    int characters = n;
    for (int i = 0; i < n; ++i)
        characters -= (p[i] & 0xC0) == 0x80;
    return endsOf(characters, p[0], p[n - 1]);
}
// The Julian day of a date written YYYY-MM-DD (0 when it is not one).
qint64 julianDay(const unsigned char* p, int n)
{
    if (!p || n != 10)
        return 0;
    const auto digits = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i)
            v = v * 10 + (p[i] - '0');
        return v;
    };
    // Days from the civil calendar (proleptic Gregorian), 1970-01-01 being
    // Julian day 2440588.
    int y = digits(0, 4);
    const int m = digits(5, 2), d = digits(8, 2);
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468 + 2440588;
}

qint64 numberSum(double d) { return qint64(std::llround(d * 100)); }

std::vector<std::pair<int, char>> fieldsToScan(xb::Table& t)
{
    std::vector<std::pair<int, char>> fields;
    for (int f = 0; f < t.fieldCount(); ++f)
        if (!t.fields()[f].isMemo())
            fields.push_back({f, t.fields()[f].type});
    return fields;
}

// Every field that is not a memo decoded into a value.
qint64 scanAllFields(const QString& path)
{
    xb::TablePtr t = xb::Table::open(path, xb::OpenMode::ReadOnly);
    const auto fields = fieldsToScan(*t);
    qint64 sum = 0;
    for (int r = 1; r <= t->recordCount(); ++r)
        for (const auto& [f, type] : fields) {
            const xb::Value v = t->value(r, f);
            switch (type) {
            case 'C': case 'V': sum += textSum(v.toString()); break;
            case 'D': case 'T': sum += v.toDate().isValid() ? v.toDate().toJulianDay() : 0; break;
            case 'L': sum += v.toBool(); break;
            default: sum += numberSum(v.toDouble()); break;
            }
        }
    return sum;
}

// The same through a record view: numbers and dates decoded from the
// record's bytes, no value objects; textOf reads a text field (widened to
// UTF-16 into the view's buffer, or left as the table's bytes) and gives
// its sum.
template <typename TextOf>
qint64 scanThroughView(const QString& path, TextOf textOf)
{
    xb::TablePtr t = xb::Table::open(path, xb::OpenMode::ReadOnly);
    const auto fields = fieldsToScan(*t);
    xb::RecordView v(*t);
    qint64 sum = 0;
    for (int r = 1; r <= t->recordCount(); ++r) {
        v.moveTo(r);
        for (const auto& [f, type] : fields) {
            switch (type) {
            case 'C': case 'V': sum += textOf(v, f); break;
            case 'D': case 'T': sum += v.day(f); break;
            case 'L': sum += v.logical(f); break;
            default: sum += numberSum(v.number(f)); break;
            }
        }
    }
    return sum;
}

// Function objects, so that the scan's loop has the reading inline.
constexpr auto widened = [](xb::RecordView& v, int f) { return textSum(v.text(f)); };
// The table's code page is a single byte per character here, so the sums
// are those of the widened text.
constexpr auto stored = [](xb::RecordView& v, int f) { return textSum(v.storedText(f)); };

// SQLite's full scan of the same rows in its copy: every column that is not
// a memo read from each row and added up as the scans above do (text as
// stored, dates from their YYYY-MM-DD text, numbers as reals).
qint64 sqliteScan(sqlite3* db, const QString& dbfPath, const QString& name)
{
    std::vector<char> types;
    QStringList columns;
    {
        xb::TablePtr t = xb::Table::open(dbfPath, xb::OpenMode::ReadOnly);
        for (const auto& [f, type] : fieldsToScan(*t)) {
            columns << t->fields()[f].name;
            types.push_back(type);
        }
    }
    sqlite3_stmt* q = nullptr;
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), name).toUtf8();
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &q, nullptr), db, sql.constData());
    qint64 sum = 0;
    const int n = int(types.size());
    while (sqlite3_step(q) == SQLITE_ROW)
        for (int c = 0; c < n; ++c) {
            switch (types[size_t(c)]) {
            case 'C': case 'V': sum += utf8Sum(sqlite3_column_text(q, c), sqlite3_column_bytes(q, c)); break;
            case 'D': case 'T': sum += julianDay(sqlite3_column_text(q, c), sqlite3_column_bytes(q, c)); break;
            default: sum += numberSum(sqlite3_column_double(q, c)); break;
            }
        }
    sqlite3_finalize(q);
    return sum;
}

qint64 countFor(const QString& path, const QString& condition)
{
    xb::DataSession& s = xb::currentSession();
    const int area = s.use(path, QStringLiteral("BENCH"), 0, xb::OpenMode::ReadOnly, true);
    qint64 n = 0;
    s.area(area).scan([&] { return ++n, true; }, condition);
    s.closeArea(area);
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> numbers;
    for (const QString& a : app.arguments().mid(1))
        if (!a.startsWith(QStringLiteral("--")))
            numbers << a.toInt();
    const int contacts = numbers.value(0) > 0 ? numbers.value(0) : 10000;
    // Three runs per side at a million contacts and more, five below.
    const int repetitions = numbers.value(1) > 0 ? numbers.value(1) : contacts >= 1000000 ? 3 : 5;
    const Setup s = prepare(contacts);
    const QString c1 = s.dir + QStringLiteral("CONTACT1.DBF");
    const QString ch = s.dir + QStringLiteral("CONTHIST.DBF");
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(s.sqlite.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");

    // A city of the data, and the last year before the installation's date.
    const QString city = xb::Table::open(c1, xb::OpenMode::ReadOnly)->value(1, QStringLiteral("CITY")).toString().trimmed().toUpper();
    const QString cityFilter
        = QStringLiteral("upper(CITY)='%1' and between(LASTDATE,{^2007-07-01},{^2008-06-30})").arg(city);
    const QString citySql = QStringLiteral("select count(*) from CONTACT1 where substr(upper(CITY),1,%1)='%2' and "
                                           "LASTDATE between '2007-07-01' and '2008-06-30'")
                                .arg(city.size())
                                .arg(city);
    const char* join = "select c.COMPANY, h.REF, h.ONDATE from CONTACT1 c inner join CONTHIST h on c.ACCOUNTNO = "
                       "h.ACCOUNTNO where h.SRECTYPE = 'C' order by c.COMPANY";
    const char* group = "select ACCOUNTNO, count(*) as N from CONTHIST group by ACCOUNTNO";
    const QString connect = QStringLiteral("driver={Microsoft dBase Driver (*.dbf)};dbq=%1;").arg(s.dir);
    // The statement's rows into the cursor RESULT; their count, or with
    // digest their rows.
    auto throughFolder = [&](const char* statement, RowsDigest* digest = nullptr) {
        const int h = xb::sql::connect(connect);
        xb::sql::execute(h, QString::fromLatin1(statement), QStringLiteral("RESULT"));
        xb::sql::disconnect(h);
        xb::WorkArea* r = xb::currentSession().findAlias(u"RESULT");
        const qint64 n = r ? r->recordCount() : -1;
        if (digest)
            *digest = cursorRows(QStringLiteral("RESULT"));
        xb::currentSession().closeAlias(u"RESULT");
        return n;
    };
    auto rowsThroughFolder = [&](const char* statement) {
        RowsDigest d;
        throughFolder(statement, &d);
        return d;
    };

    // Walking CONTACT1 in the order of a tag on COMPANY, the account numbers
    // in that order hashed; SQLite walking its index on COMPANY over the same
    // rows in its file (the index is made once, kept in the copy). Both are
    // made before the walk's first run, only when the walk runs.
    xb::DataSession& session = xb::currentSession();
    int ordered = 0;
    int accountField = -1;
    bool walked = false;
    auto prepareWalk = [&] {
        ordered = session.use(c1, QStringLiteral("ORDERED"), 0, xb::OpenMode::ReadOnly);
        session.area(ordered).indexOn(QStringLiteral("COMPANY"), QStringLiteral("COMPANY"));
        accountField = session.area(ordered).table()->fieldIndex(QStringLiteral("ACCOUNTNO"));
        walked = true;
        sqlite3* w = nullptr;
        check(sqlite3_open(s.sqlite.toUtf8().constData(), &w), w, "open");
        check(sqlite3_exec(w, "CREATE INDEX IF NOT EXISTS company ON CONTACT1(COMPANY)", nullptr, nullptr, nullptr), w,
              "index");
        sqlite3_close(w);
    };

    // Appends to a table with one tag; SQLite inserts into a table with an
    // index, in one transaction, on a file, with the table engine's
    // durability: the table engine neither waits for the disk when it writes
    // or closes a table nor keeps a journal on disk (a transaction's
    // before-images stay in memory), so SQLite runs with synchronous off and
    // its rollback journal in memory.
    constexpr int kAppends = 80000;
    const QString appendPath = QDir::tempPath() + QStringLiteral("/tw_bench_versus_appends.dbf");
    const QString appendSqlite = QDir::tempPath() + QStringLiteral("/tw_bench_versus_appends.sqlite");
    auto keyOf = [](int i) { return QStringLiteral("K%1").arg(quint32(i) * 2654435761u % 1000003u, 10, 10, QLatin1Char('0')); };

    const auto scanCh = [&] { return sqliteScan(db, ch, QStringLiteral("CONTHIST")); };
    const auto scanC1 = [&] { return sqliteScan(db, c1, QStringLiteral("CONTACT1")); };
    const std::vector<Comparison> all = {
        {"full scan of CONTHIST decoding every non-memo field", "SQLite full scan", [&] { return scanAllFields(ch); },
         scanCh},
        {"full scan of CONTACT1 decoding every non-memo field", "SQLite full scan", [&] { return scanAllFields(c1); },
         scanC1},
        {"full scan of CONTHIST through a record view, text widened to UTF-16", "SQLite full scan",
         [&] { return scanThroughView(ch, widened); }, scanCh},
        {"full scan of CONTACT1 through a record view, text widened to UTF-16", "SQLite full scan",
         [&] { return scanThroughView(c1, widened); }, scanC1},
        {"full scan of CONTHIST through a record view, text as stored bytes", "SQLite full scan",
         [&] { return scanThroughView(ch, stored); }, scanCh},
        {"full scan of CONTACT1 through a record view, text as stored bytes", "SQLite full scan",
         [&] { return scanThroughView(c1, stored); }, scanC1},
        {"reading CONTHIST's file (what the scans read)", "SQLite full scan", [&] { return readFile(ch); }, scanCh,
         false},
        {"filter upper(CITY) and between(LASTDATE) over CONTACT1", "SQLite count(*)",
         [&] { return countFor(c1, cityFilter); }, [&] { return sqliteNumber(db, citySql); }},
        {"filter SRECTYPE='C' and ONDATE>=date over CONTHIST", "SQLite count(*)",
         [&] { return countFor(ch, QStringLiteral("SRECTYPE='C' and ONDATE>={^2008-01-01}")); },
         [&] {
             return sqliteNumber(db, QStringLiteral("select count(*) from CONTHIST where substr(SRECTYPE,1,1)='C' "
                                                    "and ONDATE>='2008-01-01'"));
         }},
        {"filter 'CALL' $ upper(REF) over CONTHIST", "SQLite count(*)",
         [&] { return countFor(ch, QStringLiteral("'CALL' $ upper(REF)")); },
         [&] { return sqliteNumber(db, QStringLiteral("select count(*) from CONTHIST where instr(upper(REF),'CALL')>0")); }},
        {"join CONTHIST to CONTACT1 with ORDER BY, fresh DBF-folder connection", "SQLite, rows stepped",
         [&] { return throughFolder(join); },
         [&] {
             qint64 rows = 0;
             sqliteRowsHash(db, QString::fromLatin1(join), &rows);
             return rows;
         },
         true, {}, [&] { return rowsThroughFolder(join); }, [&] { return sqliteRows(db, join); }},
        {"the same with GROUP BY count", "SQLite, rows stepped", [&] { return throughFolder(group); },
         [&] {
             qint64 rows = 0;
             sqliteRowsHash(db, QString::fromLatin1(group), &rows);
             return rows;
         },
         true, {}, [&] { return rowsThroughFolder(group); }, [&] { return sqliteRows(db, group); }},
        {"walking CONTACT1 in index order", "SQLite ORDER BY on an index",
         [&] {
             xb::WorkArea& a = session.area(ordered);
             quint64 h = 1469598103934665603ull;
             for (a.goTop(); !a.eof(); a.skip())
                 h = hashText(h, a.value(accountField).toString());
             return qint64(h);
         },
         [&] {
             qint64 rows = 0;
             return qint64(sqliteRowsHash(db, QStringLiteral("select ACCOUNTNO from CONTACT1 order by COMPANY"), &rows));
         },
         true, prepareWalk},
        {"80,000 appends to a table with one tag", "SQLite indexed insert",
         [&] {
             QFile::remove(appendPath);
             xb::Table::create(appendPath, {{"KEY", 'C', 20}, {"N", 'N', 10}}, xb::TableFormat::DBase3)->close();
             const int area = session.use(appendPath, QStringLiteral("APPENDS"), 0, xb::OpenMode::Exclusive);
             xb::WorkArea& a = session.area(area);
             a.indexOn(QStringLiteral("KEY"), QStringLiteral("KEY"));
             for (int i = 0; i < kAppends; ++i)
                 a.appendValues({xb::Value(keyOf(i)), xb::Value(double(i))});
             a.goTop();
             const qint64 first = a.value(1).toInt();
             const qint64 n = a.recordCount();
             session.closeArea(area);
             return n * 1000000 + first;
         },
         [&] {
             QFile::remove(appendSqlite);
             sqlite3* w = nullptr;
             sqlite3_open(appendSqlite.toUtf8().constData(), &w);
             sqlite3_exec(w,
                          "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY; "
                          "CREATE TABLE t(key TEXT, n INTEGER); CREATE INDEX k ON t(key); BEGIN",
                          nullptr, nullptr, nullptr);
             sqlite3_stmt* ins = nullptr;
             sqlite3_prepare_v2(w, "INSERT INTO t VALUES(?,?)", -1, &ins, nullptr);
             for (int i = 0; i < kAppends; ++i) {
                 const QByteArray k = keyOf(i).toUtf8();
                 sqlite3_bind_text(ins, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
                 sqlite3_bind_int(ins, 2, i);
                 sqlite3_step(ins);
                 sqlite3_reset(ins);
             }
             sqlite3_finalize(ins);
             sqlite3_exec(w, "COMMIT", nullptr, nullptr, nullptr);
             const qint64 n = sqliteNumber(w, QStringLiteral("select count(*) from t"));
             const qint64 first = sqliteNumber(w, QStringLiteral("select n from t order by key, rowid limit 1"));
             sqlite3_close(w);
             return n * 1000000 + first;
         }},
    };

    printf("%d contacts, %lld history rows; medians of %d runs per side (fastest–slowest)\n\n", s.contacts,
           qint64(s.contacts) * s.history, repetitions);
    printf("| work | ours | yardstick | ratio | results |\n|---|---|---|---|---|\n");
    bool ok = true;
    for (const Comparison& c : all)
        if (selected(QString::fromUtf8(c.work)))
            ok = run(c, repetitions) && ok;
    if (walked)
        session.closeArea(ordered);
    sqlite3_close(db);
    QFile::remove(appendPath);
    QFile::remove(appendSqlite);
    return ok ? 0 : 1;
}
