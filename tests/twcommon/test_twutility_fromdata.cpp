// Expressions that come from data reach oUtility's look-ups, never its
// actions; program text reaches both.

#include "platform/lang/evaluator.h"
#include "platform/lang/interpreter.h"
#include "platform/lang/variables.h"
#include "twcommon/twutility.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using xb::Value;

TEST(UtilityFromData, OnlyLookUps)
{
    TWUtility utility;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("link.lnk"));
    xb::Bindings names;
    names.bind(QStringLiteral("oUtility"), Value(&utility));
    names.bind(QStringLiteral("lcLink"), Value(link));
    names.bind(QStringLiteral("lcTarget"), Value(dir.path()));

    // Both calls are look-ups: StripAlias gives the part after the dot, "city", and GetMethod
    // gives "b", so the joined text is "cityb".
    EXPECT_EQ(xb::lang::evaluate(u"oUtility.StripAlias('contact1.city') + oUtility.GetMethod('a.b')").toString(),
              QStringLiteral("cityb"));
    // The last entry wraps RunCode in a nested evaluate(), so the refusal has to carry through to
    // text that is itself evaluated by text.
    for (const char* call : {"oUtility.CreateShortcut(lcLink, lcTarget)", "oUtility.RunCode('x = 1')",
                             "oUtility.ShellExecute(lcTarget)", "oUtility.TempFile()", "oUtility.CloseAllAliases('x')",
                             "oUtility.GetStringFromPointer(1)", "evaluate('oUtility.RunCode([x = 1])')"}) {
        try {
            xb::lang::evaluate(QString::fromUtf8(call));
            // Reached only when evaluate() returned instead of throwing, which means the action
            // was let through.
            ADD_FAILURE() << call;
        } catch (const xb::Error& e) {
            EXPECT_EQ(e.number(), 1) << call;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(link));
    xb::lang::Interpreter program;
    // The same call with the same names succeeds as program text, so the refusal above cannot come
    // from bad arguments.
    EXPECT_TRUE(program.evaluateText(QStringLiteral("oUtility.CreateShortcut(lcLink, lcTarget)")).toBool());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
