// Builds a shipped table from its reviewable text source:
//   tw_builddata resources|wizards|labels|reports|dictionary source.tsv table.dbf

#include "platform/runtime/error.h"
#include "platform/table/session.h"
#include "source/goldminemeta.h"
#include "twcommon/twlocalize.h"
#include "twreports/twrengine.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// The old table and its side files are removed before writing, so a failed run leaves no earlier
// dictionary at the target.
bool buildDictionary(const QString& source, const QString& target)
{
    // For "out/REPMETA.DBF" this gives "out/REPMETA", to which each side file's extension is
    // added.
    const QString base = target.left(target.lastIndexOf(u'.'));
    QFile::remove(target);
    // Both spellings are tried because a case-sensitive file system treats them as different
    // files; removing one that is absent does nothing.
    for (const char* ext : {".fpt", ".FPT", ".cdx", ".CDX"})
        QFile::remove(base + QString::fromLatin1(ext));
    // An empty result means failure; it is kept in ok so the session's tables are closed either
    // way.
    const bool ok = !GoldMineWriteDictionary(source, target).isEmpty();
    xb::currentSession().closeAll();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A wrong argument count leaves kind empty, which matches no name below, so one test covers
    // both mistakes before argv[2] and argv[3] are read.
    const QString kind = argc == 4 ? QString::fromLatin1(argv[1]) : QString();
    if (kind != u"resources" && kind != u"wizards" && kind != u"labels" && kind != u"reports" && kind != u"dictionary") {
        std::fprintf(stderr, "usage: %s resources|wizards|labels|reports|dictionary source.tsv table.dbf\n", argv[0]);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[2]);
    const QString target = QString::fromLocal8Bit(argv[3]);
    try {
        if (kind == u"resources") {
            buildResourceTable(source, target);
        } else if (kind == u"wizards" || kind == u"labels") {
            TWBuildShippedTable(source, target);
        } else if (kind == u"reports") {
            // Only the dictionary branch tests a result; the other builders reach exit code 1 by
            // throwing xb::Error.
            TWBuildReportsTable(source, target);
        } else if (!buildDictionary(source, target)) {
            std::fprintf(stderr, "%s cannot be read\n", argv[2]);
            return 1;
        }
    } catch (const xb::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
