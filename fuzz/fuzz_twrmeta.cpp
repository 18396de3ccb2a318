// Data dictionaries from other programs: any table file opened as the
// dictionary gives lists, items or log entries, never a crash. The input is
// a table file, optionally followed by "\xffMEMO" and its memo file.

#include "twreports/twrmeta.h"

#include "platform/runtime/error.h"
#include "platform/table/session.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

static void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Takes one metadata class through both ways of asking for an item: by number, counted from 1, and
// by text, here a name with a star. GetArray and Count run first on the same object, so the loop
// goes no further than the object's own count.
template <class T>
static void exercise(const QString& alias, bool privateCopy)
{
    auto c = xb::create<T>();
    c->m_cMetaDataTable = alias;
    c->m_lUseCursor = privateCopy;
    const xb::ArrayPtr rows = xb::Array::make(1);
    c->GetArray(xb::Value(rows));
    // At most 50 items are asked for, so a file with very many records doesn't slow down each run.
    const int n = qMin(c->Count(), 50);
    for (int i = 1; i <= n; ++i)
        c->Item(xb::Value(i));
    c->Item(xb::Value(QStringLiteral("A*")));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/fuzz_twrmeta_%1").arg(::getpid());
        QDir().mkpath(d);
        // std::atexit takes a plain function, so the lambda can't capture the path and builds it
        // again from the process number.
        std::atexit([] { QDir(QDir::tempPath() + QStringLiteral("/fuzz_twrmeta_%1").arg(::getpid())).removeRecursively(); });
        return d;
    }();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf("\xffMEMO");
    writeFile(dir + QStringLiteral("/meta.dbf"), split < 0 ? input : input.left(split));
    // The memo file is written even without a marker, then empty; otherwise the memo of an earlier
    // input would stay beside the new table. The marker is five bytes long, hence the 5.
    writeFile(dir + QStringLiteral("/meta.fpt"), split < 0 ? QByteArray() : input.mid(split + 5));
    try {
        const QString alias = TWOpenMetaData(dir + QStringLiteral("/meta.dbf"));
        if (!alias.isEmpty()) {
            for (bool privateCopy : {false, true}) {
                exercise<TWRFieldMetaData>(alias, privateCopy);
                exercise<TWRCursorMetaData>(alias, privateCopy);
                exercise<TWRRelationMetaData>(alias, privateCopy);
            }
            auto rels = xb::create<TWRRelationMetaData>();
            rels->m_cMetaDataTable = alias;
            rels->FindRelation(QStringLiteral("A"), QStringLiteral("B"));
            rels->GetRelated(QStringLiteral("A"), xb::Value(xb::Array::make(1)));
            TWBuildDataGroupCursor(alias);
        }
    } catch (const xb::Error&) {
    }
    // Stands after the try block so that tables are closed after an error too; the next input
    // writes over the same files.
    xb::currentSession().closeAll();
    return 0;
}
