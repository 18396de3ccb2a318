// Builds the shipped data dictionary from its reviewable text source:
//   tw_buildmetadata goldminemeta.tsv REPMETA.DBF

#include "platform/runtime/error.h"
#include "platform/table/session.h"
#include "source/goldminemeta.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

// Exit code 2 means wrong usage, 1 a failed build and 0 success; the old target is deleted before
// the source is read.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s source.tsv table.dbf\n", argv[0]);
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[2]);
    // "REPMETA.DBF" gives "REPMETA", the stem shared by the memo and index files removed below.
    const QString base = target.left(target.lastIndexOf(u'.'));
    QFile::remove(target);
    for (const char* ext : {".fpt", ".FPT", ".cdx", ".CDX"})
        QFile::remove(base + QString::fromLatin1(ext));
    try {
        // Failure shows in two ways: an empty result here, or an xb::Error caught below.
        if (GoldMineWriteDictionary(QString::fromLocal8Bit(argv[1]), target).isEmpty()) {
            std::fprintf(stderr, "%s cannot be read\n", argv[1]);
            return 1;
        }
        xb::currentSession().closeAll();
    } catch (const xb::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
