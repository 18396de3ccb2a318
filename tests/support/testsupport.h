#pragma once
// Helpers shared by the test suites.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace twtest {

// Folder of the real-world fixture files that lie beside the project.
inline QString sharedFixtures()
{
    const QString env = qEnvironmentVariable("TW_SHARED_FIXTURES");
    return env.isEmpty() ? QStringLiteral("../shared/fixtures") : env;
}

// Writes a small file for a test; false when it cannot.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QString sourceDir()
{
    return qEnvironmentVariable("TW_SOURCE_DIR", QStringLiteral("."));
}

} // namespace twtest
