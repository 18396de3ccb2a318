#pragma once
// Helpers shared by the test suites.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>

#include <ostream>
#include <string>

#include <unistd.h>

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

// A template for QTemporaryDir of a server a test starts. As root the server
// (or its filters) runs as a service user, who must reach the folder: a
// private temporary folder (TMPDIR as libpam-tmpdir and CI runners set it)
// is closed to it, the system's temporary folder is not.
inline QString serverFolderTemplate(const QString& prefix)
{
    const QString base = geteuid() == 0 ? QStringLiteral("/tmp") : QDir::tempPath();
    return base + u'/' + prefix + QStringLiteral("-XXXXXX");
}

// Writes a small file for a test; false when it cannot.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Cuts a file short (or lengthens it with zeros), as a crash or a copy
// that stopped leaves it.
inline bool resizeFile(const QString& path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.resize(size);
}

inline QString sourceDir()
{
    return qEnvironmentVariable("TW_SOURCE_DIR", QStringLiteral("."));
}

// Folder of the real-world fixture files (tables written by other programs):
// TW_SHARED_FIXTURES, or else shared/fixtures beside the checkout. A clone
// on its own has none; the tests that read them skip.
inline QString sharedFixtures()
{
    const QString env = qEnvironmentVariable("TW_SHARED_FIXTURES");
    if (!env.isEmpty())
        return QDir::cleanPath(QFileInfo(env).absoluteFilePath());
    return QDir::cleanPath(QDir(sourceDir()).absoluteFilePath(QStringLiteral("../shared/fixtures")));
}

// Empty when sharedFixtures() holds the subfolder; otherwise the reason a
// test that needs it skips: where it looked and how to point elsewhere.
inline std::string missingSharedFixtures(const QString& subfolder)
{
    const QString dir = sharedFixtures() + u'/' + subfolder;
    if (QFileInfo(dir).isDir())
        return {};
    return QStringLiteral("no real fixture files in %1; set TW_SHARED_FIXTURES to the folder that holds %2/")
        .arg(dir, subfolder)
        .toStdString();
}

// The rows one list has and the other lacks (the first few of each), for a
// readable failure when two lists of rows differ.
inline std::string rowDifference(const QStringList& actual, const QStringList& expected)
{
    QStringList extra = actual, missing = expected;
    for (const QString& r : expected)
        extra.removeOne(r);
    for (const QString& r : actual)
        missing.removeOne(r);
    return ("extra: " + extra.mid(0, 10).join(QStringLiteral(" / ")) + "\nmissing: "
            + missing.mid(0, 10).join(QStringLiteral(" / ")))
        .toStdString();
}

} // namespace twtest

// Skips the current test when the real fixture files are not there.
#define TW_REQUIRE_SHARED_FIXTURES(subfolder)                                                              \
    if (const std::string twWhyMissing = twtest::missingSharedFixtures(QStringLiteral(subfolder));         \
        !twWhyMissing.empty())                                                                             \
    GTEST_SKIP() << twWhyMissing
