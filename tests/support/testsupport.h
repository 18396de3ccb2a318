#pragma once
// Helpers shared by the test suites.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace twtest {

// Folder of the real-world fixture files that lie beside the project.
inline QString sharedFixtures()
{
    const QString env = qEnvironmentVariable("TW_SHARED_FIXTURES");
    return env.isEmpty() ? QStringLiteral("../shared/fixtures") : env;
}

inline QString sourceDir()
{
    return qEnvironmentVariable("TW_SOURCE_DIR", QStringLiteral("."));
}

} // namespace twtest
