#pragma once
// A run of the program's code that touches nothing of the machine's: a
// table engine with no tables open, a registry store of its own and a
// program folder of its own, all in a temporary folder (program/ and data/
// inside it). What it changed is put back when it ends: the table search
// path, the program folder, and no table left open.

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/table/session.h"
#include "platform/table/tablepath.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace twtest {

class IsolatedEnvironment {
public:
    IsolatedEnvironment() : m_programFolder(xb::programFolder()), m_searchPath(xb::tableSearchPath())
    {
        xb::currentSession().closeAll();
        QDir(dir.path()).mkpath(QStringLiteral("program"));
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        xb::reg::setStoreFiles(dir.filePath(QStringLiteral("registry.reg")), dir.filePath(QStringLiteral("system.reg")));
        xb::reg::reload();
        xb::setProgramFolder(programFolder());
    }
    ~IsolatedEnvironment()
    {
        xb::currentSession().closeAll();
        xb::setTableSearchPath(m_searchPath);
        xb::setProgramFolder(m_programFolder);
    }
    IsolatedEnvironment(const IsolatedEnvironment&) = delete;
    IsolatedEnvironment& operator=(const IsolatedEnvironment&) = delete;

    bool isValid() const { return dir.isValid(); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString programFolder() const { return dir.filePath(QStringLiteral("program")); }
    QString dataFolder() const { return dir.filePath(QStringLiteral("data")); }

    QTemporaryDir dir;

private:
    QString m_programFolder;
    QStringList m_searchPath;
};

} // namespace twtest
