// Builds a shipped table from its reviewable text source:
//   tw_buildtable wizards.tsv TWRWizard.dbf

#include "twreports/twrengine.h"

#include "platform/runtime/error.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s source.tsv table.dbf\n", argv[0]);
        return 2;
    }
    try {
        TWBuildShippedTable(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    } catch (const xb::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
