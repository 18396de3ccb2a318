#include "twcommon/twscripthost.h"

#include "platform/lang/variables.h"
#include "twcommon/twbase.h"

namespace TWScriptHost {

void install()
{
    // loObject, loHook and loForm while a menu is shown, then the public
    // objects (oApp, oUtility...).
    xb::setNameResolver([](const QString& name, xb::Value* out) {
        xb::Value v = TWBoundName(name);
        if (v.isNull())
            v = TWPublic(name);
        if (v.isNull())
            return false;
        *out = v;
        return true;
    });
}

namespace {
const bool installed = [] {
    install();
    return true;
}();
} // namespace

} // namespace TWScriptHost
