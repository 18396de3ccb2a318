#pragma once
// Helpers of fuzz targets that hand their input to code reading files.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <unistd.h>

namespace fuzzsupport {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// A folder of this process under the temporary folder, removed at exit.
inline QString scratchFolder(const char* name)
{
    static QString folder;
    folder = QDir::tempPath() + QStringLiteral("/%1_%2").arg(QLatin1String(name)).arg(::getpid());
    QDir().mkpath(folder);
    std::atexit([] { QDir(folder).removeRecursively(); });
    return folder;
}

} // namespace fuzzsupport
