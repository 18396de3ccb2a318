// Report definitions from outside: any layout reads into bands and objects
// or gives an error, and a layout that reads runs over a small cursor to an
// error or to pages, never to a crash or pages without end.
//
// Input: the bytes of a definition table (it begins with a table's version
// byte), optionally followed by "\xffMEMO" and its memo file; anything else
// is one definition row a line (after an optional "ROWS\n"), columns as
// name=value separated by "|" (numbers, .T./.F., else text).

#include "platform/report/definition.h"
#include "platform/report/runner.h"
#include "platform/runtime/error.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

xb::Value valueOf(const QString& text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok)
        return xb::Value(d);
    if (text.compare(QLatin1String(".T."), Qt::CaseInsensitive) == 0)
        return xb::Value(true);
    if (text.compare(QLatin1String(".F."), Qt::CaseInsensitive) == 0)
        return xb::Value(false);
    return xb::Value(text);
}

void writeRows(const QString& path, const QByteArray& text)
{
    xb::report::createDefinitionTable(path);
    xb::TablePtr t = xb::Table::open(path, xb::OpenMode::Exclusive);
    int rows = 0;
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().isEmpty() || ++rows > 200)
            continue;
        const int r = t->appendBlank();
        t->setValue(r, 0, xb::Value(QStringLiteral("WINDOWS")));
        for (const QByteArray& cell : line.split('|')) {
            const qsizetype eq = cell.indexOf('=');
            if (eq <= 0)
                continue;
            const int f = t->fieldIndex(QString::fromLatin1(cell.left(eq).trimmed()));
            if (f < 0)
                continue;
            const QString raw = QString::fromUtf8(cell.mid(eq + 1));
            const char type = t->fields()[f].type;
            xb::Value v = valueOf(raw);
            if ((type == 'N' && !v.isNumeric()) || (type == 'L' && !v.isLogical()))
                continue;
            if (type == 'C' || type == 'M')
                v = xb::Value(raw);
            try {
                t->setValue(r, f, v);
            } catch (const xb::Error&) {
            }
        }
    }
    t->close();
}

} // namespace

// Fontconfig and Qt's font database keep what they load for the life of
// the process (freed with the application, after the leak check at exit).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libfreetype\nleak:QFontDatabasePrivate\nleak:libQt6Gui\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    xb::DataSession& s = xb::currentSession();
    const int area = s.createCursor(QStringLiteral("FUZZDATA"),
                                    {xb::FieldDef("NAME", 'C', 20), xb::FieldDef("N", 'N', 8, 2), xb::FieldDef("NOTES", 'M', 4)}, 0);
    for (int i = 1; i <= 12; ++i)
        s.area(area).appendValues({xb::Value(QStringLiteral("Name %1").arg(i % 4)), xb::Value(i * 1.5),
                                   xb::Value(QString(i * 20, u'x').replace(QLatin1String("xxxxx"), QLatin1String("word ")))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/fuzz_layout_%1").arg(::getpid());
        QDir().mkpath(d);
        std::atexit([] { QDir(QDir::tempPath() + QStringLiteral("/fuzz_layout_%1").arg(::getpid())).removeRecursively(); });
        return d;
    }();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = dir + QStringLiteral("/l.frx");
    try {
        static const QByteArray versions("\x02\x03\x30\x31\x32\x43\x63\x83\x8b\xcb\xf5\xfb", 12);
        if (input.isEmpty() || !versions.contains(input[0])) {
            writeRows(path, input.startsWith("ROWS\n") ? input.mid(5) : input);
        } else {
            const qsizetype split = input.indexOf("\xffMEMO");
            writeFile(path, split < 0 ? input : input.left(split));
            writeFile(dir + QStringLiteral("/l.fpt"), split < 0 ? QByteArray() : input.mid(split + 5));
        }
        const xb::report::ReportDefinition def = xb::report::readDefinition(path);
        xb::report::RunOptions options;
        options.maxPages = 20;
        struct Counter : xb::report::PageSink {
            void page(const xb::report::Page&) override { }
        } sink;
        xb::report::runReport(def, QStringLiteral("FUZZDATA"), sink, options);
    } catch (const xb::Error&) {
    }
    return 0;
}
