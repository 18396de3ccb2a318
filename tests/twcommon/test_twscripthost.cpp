// The framework's names as names of the language.

#include "twcommon/twscripthost.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/interpreter.h"
#include "twcommon/twbase.h"
#include "platform/table/session.h"
#include "twcommon/twutility.h"

#include <gtest/gtest.h>

TEST(ScriptHost, PublicsAndMenuNamesAreNames)
{
    // Installed here and not assumed from another test, so that this one can also run alone.
    TWScriptHost::install();
    TWCustom app;
    app.setObjectName(QStringLiteral("app"));
    TWSetPublic(QStringLiteral("oApp"), xb::Value(&app));
    EXPECT_EQ(xb::lang::evaluate(u"upper(oApp.Name)").toString(), QStringLiteral("APP"));
    {
        // The block limits the life of the bound names. The arguments stand for loObject, loHook
        // and loForm in that order, so the expression joins "hook" and "app". The binding is
        // declared after the hook and therefore ends before it.
        TWCustom hook;
        hook.setObjectName(QStringLiteral("hook"));
        TWBoundNames names(xb::Value(&app), xb::Value(&hook), xb::Value::null());
        EXPECT_EQ(xb::lang::evaluate(u"loHook.Name + loObject.Name").toString(), QStringLiteral("hookapp"));
    }
    // The names are gone with the binding, and an unknown name throws instead of giving an empty
    // value.
    EXPECT_THROW(xb::lang::evaluate(u"loHook.Name"), xb::Error);
    // The public refers to the local app object, so it has to be released before app goes out of
    // scope.
    TWReleasePublic(QStringLiteral("oApp"));
    EXPECT_THROW(xb::lang::evaluate(u"oApp"), xb::Error);
}

TEST(ScriptHost, MenuCommandsAndTheGlobalErrorCommandRun)
{
    TWScriptHost::install();
    TWCustom form;
    form.setObjectName(QStringLiteral("before"));
    {
        TWBoundNames names(xb::Value(&form), xb::Value::null(), xb::Value(&form));
        TWScriptHost::interpreter().runText(QStringLiteral("loForm.Name = 'after'"));
        // The same form of text is an assignment when run and a comparison when evaluated. "after"
        // equals "aft" because the comparison stops at the end of the right-hand text. The check
        // after the block shows that the name was not overwritten.
        EXPECT_TRUE(TWScriptHost::interpreter().evaluateText(QStringLiteral("loForm.Name = 'aft'")).toBool());
    }
    EXPECT_EQ(form.objectName(), QStringLiteral("after"));
    // ON ERROR in program text sets the system's global error command.
    TWScriptHost::interpreter().runText(QStringLiteral("on error do handler"));
    EXPECT_EQ(TWGlobalErrorCommand(), QStringLiteral("do handler"));
    // The command is global to the process and would otherwise stay in force for later tests.
    TWSetGlobalErrorCommand(QString());
}

namespace {
// An empty cursor "people" of NAME and CITY; its work area.
int peopleCursor()
{
    // The engine has to be in place before the session can create a cursor. The caller gets the
    // work area and must close it.
    xb::installTableEngine();
    xb::FieldDef name, city;
    name.name = QStringLiteral("NAME");
    // Fields have a fixed width, so a name such as "P1" comes back padded to 10 characters; this
    // is why the programs below use trim.
    name.width = 10;
    city.name = QStringLiteral("CITY");
    city.width = 10;
    return xb::currentSession().createCursor(QStringLiteral("people"), {name, city}, 0);
}
} // namespace

TEST(ScriptHost, ProgramTextOverTheTableEngine)
{
    const int area = peopleCursor();
    xb::lang::Interpreter in;
    // The rows are P1 Boston, P2 Salem and P3 Boston. LOCATE finds "P2", the scan counts 2 rows of
    // Boston, row 3 has its city replaced by "X" and there are 3 records: joined, "P22X3". The
    // program reaches the cursor by its alias because it shares the current session.
    const QString result = in.run(xb::lang::parseProgram(QStringLiteral(
                                      "select people\n"
                                      "for i = 1 to 3\n append blank\n replace name with 'P' + str(i, 1), city with iif(i = 2, 'Salem', 'Boston')\nendfor\n"
                                      "index on upper(city) tag city\nset order to\n"
                                      "lcWhere = 'Salem'\nlocate for trim(city) = lcWhere\nlcFound = trim(name)\n"
                                      "n = 0\nscan for city = 'Boston'\n n = n + 1\nendscan\n"
                                      "replace all city with 'X' for name = 'P3'\ngo 3\n"
                                      "return lcFound + str(n, 1) + trim(city) + str(reccount(), 1)")))
                               .toString();
    EXPECT_EQ(result, QStringLiteral("P22X3"));
    xb::currentSession().closeArea(area);
}

TEST(ScriptHost, RunCodeRunsProgramText)
{
    TWScriptHost::install();
    TWUtility utility;
    // The values after the second argument become the program's parameters, so a is 2 and b is 3.
    EXPECT_EQ(utility.RunCode(xb::Value(QStringLiteral("lparameters a, b\nreturn a + b")), xb::Value(), xb::Value(2.0),
                              xb::Value(3.0))
                  .toDouble(),
              5.0);
    // A program that fails does not throw out of RunCode: the result is null and the reason is
    // left in m_cErrorMessage.
    EXPECT_TRUE(utility.RunCode(xb::Value(QStringLiteral("x = nosuch"))).isNull());
    EXPECT_FALSE(utility.m_cErrorMessage.isEmpty());
}

// SELECT in program text runs in the local SQL engine over the open cursors
// when no data engine is bound; a name after INTO may be an expression.
TEST(ScriptHost, SelectOverOpenCursors)
{
    TWScriptHost::install();
    const int area = peopleCursor();
    // The rows go to the current work area, which is the cursor just created. Two of Boston and
    // one of Salem give the counts 2 and 3 in the cases; Nowhere matches none.
    for (const char* c : {"Boston", "Salem", "Boston"})
        xb::currentSession().current().appendValues({xb::Value(QStringLiteral("P")), xb::Value(QString::fromLatin1(c))});
    // Each program returns a count of what its query produced. The last case shows that a query
    // without matches still creates its cursor, since reccount can be asked for it.
    struct Case {
        const char* program;
        double result;
    } cases[] = {
        {"lcOut = 'rich'\nselect name from people where city = 'Boston' into cursor (lcOut)\nreturn reccount('rich')",
         2},
        {"local laRows\nselect city from people into array laRows\nreturn alen(laRows, 1)", 3},
        {"select * from people where city = 'Nowhere' into cursor none\nreturn reccount('none')", 0},
    };
    // A new interpreter for each case keeps variables such as lcOut and laRows from reaching the
    // next program.
    for (const Case& c : cases) {
        xb::lang::Interpreter in;
        EXPECT_EQ(in.run(xb::lang::parseProgram(QString::fromLatin1(c.program))).toDouble(), c.result) << c.program;
    }
    xb::lang::Interpreter in;
    try {
        // Only SELECT is served by the local engine here; DELETE has to raise an error. Without
        // the failure recorded on the next line, a statement that ran quietly would pass.
        in.run(xb::lang::parseProgram(QStringLiteral("delete from people where city = 'Salem'")));
        ADD_FAILURE() << "DELETE - SQL ran";
    } catch (const xb::Error& e) {
        EXPECT_EQ(e.number(), 1001);
    }
    // Result cursors outlive the interpreters that made them. They are closed by alias, because
    // only the area of "people" is known by number.
    for (const char* alias : {"rich", "none"})
        xb::currentSession().closeAlias(QString::fromLatin1(alias));
    xb::currentSession().closeArea(area);
}
