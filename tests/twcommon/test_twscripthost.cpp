// The framework's names as names of the language.

#include "twcommon/twscripthost.h"

#include "platform/lang/evaluator.h"
#include "twcommon/twbase.h"

#include <gtest/gtest.h>

TEST(ScriptHost, PublicsAndMenuNamesAreNames)
{
    TWScriptHost::install();
    TWCustom app;
    app.setObjectName(QStringLiteral("app"));
    TWSetPublic(QStringLiteral("oApp"), xb::Value(&app));
    EXPECT_EQ(xb::lang::evaluate(u"upper(oApp.Name)").toString(), QStringLiteral("APP"));
    {
        TWCustom hook;
        hook.setObjectName(QStringLiteral("hook"));
        TWBoundNames names(xb::Value(&app), xb::Value(&hook), xb::Value::null());
        EXPECT_EQ(xb::lang::evaluate(u"loHook.Name + loObject.Name").toString(), QStringLiteral("hookapp"));
    }
    EXPECT_THROW(xb::lang::evaluate(u"loHook.Name"), xb::Error);
    TWReleasePublic(QStringLiteral("oApp"));
    EXPECT_THROW(xb::lang::evaluate(u"oApp"), xb::Error);
}
