// The developer menu: the Developer pad after the last pad, its bars in
// their order with the rules of the shipped program, and the two bars that
// act here (the object under the mouse into O, and its release).
#include "programs/progtool.h"

#include "libs/twapplic.h"
#include "platform/ui/menusystem.h"
#include "tests/support/testsupport.h"
#include "twcommon/twctrlbase.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using xb::Value;

TEST(DeveloperMenu, ThePadComesLastWithTheShippedProgramsRules)
{
    xb::ui::PadDefinition file;
    file.prompt = QStringLiteral("\\<File");
    xb::ui::definePad("FilePad", file);
    auto app = xb::create<TWApplication>();
    TWSetPublic("oApp", Value(app));
    app->ShowToolsMenu(); // runs the menu program PROGTOOL by name
    EXPECT_EQ(xb::ui::padNames(), (QStringList{"FilePad", TWDeveloperPadName()}));
    EXPECT_EQ(xb::ui::padPrompt(TWDeveloperPadName()), QStringLiteral("\\<Developer"));

    const QString pad = TWDeveloperPadName();
    QStringList prompts;
    QList<int> available;
    for (int n : xb::ui::barNumbers(pad)) {
        prompts.append(xb::ui::barPrompt(pad, n));
        if (xb::ui::isBarEnabled(pad, n))
            available.append(n);
    }
    EXPECT_EQ(prompts, (QStringList{"Edit a \\<Program", "Edit a \\<Form", "Edit a \\<Report", "\\-", "\\<Suspend",
                                    "\\<Trace Window", "Watc\\<h Window", "\\<Command Window", "\\<View",
                                    "\\<Object Under Mouse Into Variable O", "Re\\<lease Variable O", "\\-",
                                    "Toggle Application Timer"}));
    // Without the development environment, the report designer, the console
    // and an application timer only the two variable bars act.
    EXPECT_EQ(available, (QList<int>{10, 11}));
    for (int n : {1, 3, 5, 13})
        EXPECT_FALSE(xb::ui::barDisabledReason(pad, n).isEmpty()) << n;

    QLineEdit under;
    under.setObjectName(QStringLiteral("txtUnder"));
    TWSetPointerLocator([&] { return static_cast<QWidget*>(&under); });
    EXPECT_TRUE(xb::ui::chooseBar(pad, 10));
    EXPECT_EQ(TWPublicObject("O"), &under);
    EXPECT_TRUE(xb::ui::chooseBar(pad, 11));
    EXPECT_EQ(TWPublicObject("O"), nullptr);
    TWSetPointerLocator(nullptr);
    TWReleasePublic("oApp");
    xb::ui::releaseMainWindow();
}
