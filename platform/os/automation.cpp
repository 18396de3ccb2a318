/*
 * Keeps a process-wide table from upper-cased ProgID to provider, and calls the provider anew for
 * each object asked for.
 */
#include "platform/os/automation.h"

#include <QHash>

namespace xb {

namespace {

QHash<QString, AutomationProvider>& providers()
{
    // Built on first use, so it is ready even for a registration during static initialization.
    static QHash<QString, AutomationProvider> p;
    return p;
}

} // namespace

void setAutomationProvider(const QString& progId, AutomationProvider provider)
{
    if (provider)
        providers().insert(progId.toUpper(), std::move(provider));
    else
        providers().remove(progId.toUpper());
}

ObjectRef createAutomationObject(const QString& progId)
{
    const auto it = providers().constFind(progId.toUpper());
    return it == providers().constEnd() ? ObjectRef() : (*it)();
}

} // namespace xb
