#pragma once
// Automation servers of other programs, reached by their ProgID. There are
// none on this system: a ProgID gives an object only when a provider was
// installed for it (tests install fakes of an object model). Whether a ProgID
// is registered is the registry's business (HKEY_CLASSES_ROOT).

#include "platform/runtime/value.h"

#include <QString>

#include <functional>

namespace xb {

using AutomationProvider = std::function<ObjectRef()>;
// Installs (or, with an empty provider, removes) the maker of a ProgID's
// objects; ProgIDs compare without case.
void setAutomationProvider(const QString& progId, AutomationProvider provider);
// A new object of the ProgID's server; empty when none can be made.
ObjectRef createAutomationObject(const QString& progId);

} // namespace xb
