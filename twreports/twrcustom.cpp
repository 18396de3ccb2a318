#include "twreports/twrcustom.h"

#include "twcommon/twutility.h"

XB_REGISTER_CLASS(TWRCustom, "twreports");

void TWRCustom::Warning(const QString& tcMessage)
{
    m_cErrorMessage = tcMessage;
}

void TWRCustom::CheckUtility()
{
    if (!m_oUtility.toObject())
        m_oUtility = xb::Value(xb::ObjectRef(xb::create<TWUtility>()));
}

TWUtility* TWRCustom::utility()
{
    CheckUtility();
    return qobject_cast<TWUtility*>(m_oUtility.toObject());
}

void TWRCustom::ReleaseMembers()
{
    m_oUtility = xb::Value::null();
    TWCustom::ReleaseMembers();
}
