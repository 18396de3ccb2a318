#include "libs/twapplic.h"

#include "platform/os/paths.h"
#include "platform/runtime/object.h"

XB_REGISTER_CLASS(TWApplication, "TWApplic");

TWApplication::TWApplication(QObject* parent) : TWCustom(parent) {}

bool TWApplication::Init(const xb::Value& tcIniFile)
{
    if (tcIniFile.isNumeric() && tcIniFile.toDouble() == -1)
        return true;
    if (!PreInit())
        return false;
    if (m_cAppDir.trimmed().isEmpty())
        m_cAppDir = xb::withTrailingSlash(xb::programFolder());
    if (m_cRegistryKey.isEmpty())
        m_cRegistryKey = companyKey() + m_cAppName + u'\\';
    if (m_cOptionsKey.isEmpty())
        m_cOptionsKey = m_cRegistryKey + QStringLiteral("Options\\");
    if (m_cRegistrationKey.isEmpty())
        m_cRegistrationKey = m_cRegistryKey + QStringLiteral("Registration\\");
    return true;
}
