#pragma once
// A crontab program of the test's own, so that scheduling tests never touch
// the machine user's crontab: "-l" prints the table kept in folder/table
// (failing as crontab does when there is none), "-" replaces it with
// standard input.

#include <QFile>
#include <QString>

namespace twtest {

// Writes folder/crontab and gives its path.
inline QString writeTestCrontab(const QString& folder)
{
    const QString program = folder + QStringLiteral("/crontab");
    QFile f(program);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\ntable='%1/table'\n"
                           "case \"$1\" in\n"
                           "  -l) [ -f \"$table\" ] || { echo 'no crontab for user' >&2; exit 1; }; cat \"$table\" ;;\n"
                           "  -) cat > \"$table\" ;;\n"
                           "  *) exit 2 ;;\n"
                           "esac\n")
                .arg(folder)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

} // namespace twtest
