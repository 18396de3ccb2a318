#include "twqueryframework/twqapplication.h"

#include "platform/runtime/object.h"
#include "twcommon/twregistry.h"

using xb::Value;

XB_REGISTER_CLASS(TWQApplication, "TWQFramework");

TWQApplication::TWQApplication(QObject* parent) : TWApplication(parent)
{
    m_cAppName = QStringLiteral("Tarnwell Query");
}

bool TWQApplication::Init(const Value& tcIniFile)
{
    const bool bare = tcIniFile.isNumeric() && tcIniFile.toDouble() == -1;
    if (!TWApplication::Init(tcIniFile))
        return false;
    if (!bare) {
        for (QString* key : {&m_cRegistryKey, &m_cOptionsKey, &m_cRegistrationKey})
            key->remove(QChar(0x00AE));
    }
    return true;
}

bool TWQApplication::PostInit()
{
    GetDirectoriesFromRegistry();
    if (m_cDataKey.isEmpty())
        m_cDataKey = m_cRegistryKey + QStringLiteral("Data\\");
    m_lNewVersion = registryText(m_cRegistryKey, QStringLiteral("Version")) != m_cVersion;
    return true;
}

QString TWQApplication::folderText(const QString& directory)
{
    const QString d = directory.trimmed();
    if (d.isEmpty() || d.endsWith(u'/') || d.endsWith(u'\\'))
        return d;
    const bool windows = d.contains(u'\\') || (d.size() >= 2 && d[1] == u':');
    return d + (windows ? u'\\' : u'/');
}

void TWQApplication::SetTargetAppDir(const Value& tcDirectory, const Value& tlNoRegistry)
{
    setFolder(m_cTargetAppDir, QStringLiteral("TargetApp"), tcDirectory, tlNoRegistry.toBool());
}

void TWQApplication::SetCommonFilesDir(const Value& tcDirectory, const Value& tlNoRegistry)
{
    setFolder(m_cDataDir, QStringLiteral("CommonFiles"), tcDirectory, tlNoRegistry.toBool());
}

void TWQApplication::setFolder(QString& folder, const QString& optionName, const Value& directory, bool noRegistry)
{
    const QString dir = directory.isText() ? directory.toString().trimmed() : QString();
    if (dir.isEmpty())
        return;
    folder = folderText(dir);
    if (!noRegistry)
        writeRegistryText(m_cOptionsKey, optionName, folder);
}

void TWQApplication::GetDirectoriesFromRegistry()
{
    if (m_lNeedTargetAppDir && m_cTargetAppDir.isEmpty())
        SetTargetAppDir(Value(registryText(m_cOptionsKey, QStringLiteral("TargetApp"))), Value(true));
    if (m_cDataDir.isEmpty())
        SetCommonFilesDir(Value(registryText(m_cOptionsKey, QStringLiteral("CommonFiles"))), Value(true));
}

QString TWQApplication::registryText(const QString& key, const QString& name, const QString& fallback) const
{
    TWRegistry registry;
    return registry.GetKey(Value(key), Value(name), Value(fallback));
}

void TWQApplication::writeRegistryText(const QString& key, const QString& name, const QString& value) const
{
    TWRegistry registry;
    registry.SetKey(Value(key), Value(name), Value(value));
}
