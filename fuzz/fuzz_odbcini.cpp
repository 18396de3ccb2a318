// unixODBC's odbc.ini and odbcinst.ini are files anyone may have edited: any
// bytes give a list of data sources and drivers. The input is the odbc.ini
// text, optionally followed by "\n\xff\n" and the odbcinst.ini text.

#include "fuzzsupport.h"
#include "platform/os/system.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

using fuzzsupport::writeFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString dir = [] {
        const QString d = fuzzsupport::scratchFolder("fuzz_odbcini");
        // The machine's files are never read: both lists come from here.
        qputenv("ODBCSYSINI", QFile::encodeName(d));
        qputenv("ODBCINI", QFile::encodeName(d + QStringLiteral("/user.ini")));
        qunsetenv("ODBCINSTINI");
        return d;
    }();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf("\n\xff\n");
    writeFile(dir + QStringLiteral("/odbc.ini"), split < 0 ? input : input.left(split));
    writeFile(dir + QStringLiteral("/user.ini"), split < 0 ? input : input.left(split));
    writeFile(dir + QStringLiteral("/odbcinst.ini"), split < 0 ? QByteArray() : input.mid(split + 3));
    const QList<xb::OdbcDataSource> sources = xb::odbcDataSources();
    // A name the user's file defines hides the machine's.
    for (qsizetype i = 0; i < sources.size(); ++i)
        for (qsizetype j = i + 1; j < sources.size(); ++j)
            if (sources[i].name.compare(sources[j].name, Qt::CaseInsensitive) == 0)
                __builtin_trap();
    (void)xb::odbcDrivers();
    return 0;
}
