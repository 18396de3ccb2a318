// The edition's roles in the main program are classes the factory knows,
// and its users class is the product's.
#include "programs/sysmain.h"
#include "source/aapplic.h"

#include "platform/runtime/object.h"

#include <gtest/gtest.h>

TEST(EditionClasses, TheMainProgramsDefaultRolesExist)
{
    const TWSysMainClasses c;
    for (const auto& [cls, lib] : {std::pair{c.appClass, c.appLibrary}, std::pair{c.errorClass, c.errorLibrary},
                                   std::pair{c.userClass, c.userLibrary}})
        EXPECT_TRUE(xb::isClassRegistered(cls, lib)) << cls.toStdString();
    const xb::ObjectRef users = xb::createObject(c.userClass, c.userLibrary, {xb::Value(-1)});
    auto* u = qobject_cast<TWQUser*>(users.get());
    ASSERT_TRUE(u);
    EXPECT_EQ(u->m_nLoginMethod, 4);
    EXPECT_EQ(u->m_cAutoUserName, TWQUser::builtInUserName());
    EXPECT_TRUE(u->m_cSecurityTable.isEmpty());
    EXPECT_TRUE(u->userTableFields().last().name == "ADVANCED");
}
