/*
 * Makes the utility object the first time it is asked for and drops it in ReleaseMembers before
 * the base class releases its own members.
 */
#include "twreports/twrcustom.h"

#include "twcommon/twutility.h"

#include "platform/runtime/object.h"

XB_REGISTER_CLASS(TWRCustom, "TWReports");

TWRCustom::TWRCustom(QObject* parent) : TWCustom(parent) {}

void TWRCustom::CheckUtility()
{
    if (!m_oUtility.isObject())
        m_oUtility = xb::Value(xb::create<TWUtility>());
}

TWUtility* TWRCustom::utility()
{
    CheckUtility();
    // Null when oUtility holds an object of another class, since CheckUtility tests just for an
    // object.
    return qobject_cast<TWUtility*>(m_oUtility.toObject());
}

void TWRCustom::ReleaseMembers()
{
    m_oUtility = xb::Value::null();
    TWCustom::ReleaseMembers();
}
