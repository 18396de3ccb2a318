// The text-merge processor: merge expressions, script blocks, comments,
// Response.Write, error texts, encoding and the script sandbox.

#include "twcommon/twtextmerge.h"

#include "platform/lang/variables.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twscripthost.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs a template with the full text it must give, compared exactly down to the line
// breaks, and with only the start of the error text, so the wording after that start may change.
struct MergeCase {
    const char* name;
    const char* tmpl;
    const char* expected;
    const char* errorStart; // empty: no error
};

} // namespace

TEST(TextMerge, TableOfTemplates)
{
    TWScriptHost::install();
    // CR LF, a single CR and a single LF each end a line, so the first template holds four lines:
    // one, two, an empty one and three. Text lines come out with CR LF at their end, while a
    // script block adds just what it writes; that is why 'a' from a script and the line z join to
    // "az". The case with a value that is merged again builds <%= 6 * 7 %> from pieces, so the
    // first pass sees one expression and the second pass gives 42.
    const MergeCase cases[] = {
        {"no delimiters: trimmed lines with CR LF, empty line kept, last break dropped",
         "  one  \r\n\ttwo\r\rthree\n", "one\r\ntwo\r\n\r\nthree\r\n", ""},
        {"expression inside a line", "a <%= 2 + 3 %> b", "a 5 b\r\n", ""},
        {"expression at the start of a line is no script", "<%= 'x' + 'y' %>!", "xy!\r\n", ""},
        {"bare delimiters inside a line are expressions too", "[<% upper('q') %>]", "[Q]\r\n", ""},
        {"several expressions", "<%= 1 %>-<%= 'two' %>-<%= .T. %>", "1-two-.T.\r\n", ""},
        {"one-line script writes without a line break", "<% Response.Write('a') %>\nz", "az\r\n", ""},
        {"two writes make one text", "<%\nResponse.Write('a')\nResponse.Write('b')\n%>", "ab", ""},
        {"comment lines are not run", "<%\n* Response.Write('no')\n&& error(1)\nResponse.Write('yes')\n%>",
         "yes", ""},
        {"script sees its own variables and loops", "<%\nFOR i = 1 TO 3\nResponse.Write(STR(i, 1))\nENDFOR\n%>\nend",
         "123end\r\n", ""},
        {"return value of a script is not written", "<% RETURN 'hidden' %>", "", ""},
        {"a value with delimited pieces is merged again", "<%= '<' + '%= 6 * 7 %' + '>' %>", "42\r\n", ""},
        {"failing expression on line 3 stops the walk", "l1\nl2\n<%= nosuchvar %>\nl4\nl5", "l1\r\nl2\r\n",
         "Error #12 in line 3 of Output: "},
        {"failing script", "<%\nx = 1 +\n%>\nafter", "", "Error #"},
        {"a block that never closes takes the rest as script, once", "<%\nResponse.Write('r')\nx = 1", "r", ""},
        {"unclosed left delimiter stays as text", "a <% b", "a <% b\r\n", ""},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new processor for each case keeps the error text of a failing template from showing up
        // in the next one.
        TWTextMergeProcessor p;
        const QString out = p.Output(QString::fromUtf8(c.tmpl));
        EXPECT_EQ(out, QString::fromUtf8(c.expected));
        // Every text starts with the empty text, so a prefix check alone would pass for cases that
        // expect no error. Those get their own check that the message is empty.
        if (*c.errorStart)
            EXPECT_TRUE(p.m_cErrorMessage.startsWith(QString::fromUtf8(c.errorStart))) << p.m_cErrorMessage.toStdString();
        else
            EXPECT_TRUE(p.m_cErrorMessage.isEmpty()) << p.m_cErrorMessage.toStdString();
    }
}

TEST(TextMerge, HtmlEncodingAndOwnDelimiters)
{
    TWScriptHost::install();
    TWTextMergeProcessor p;
    // The delimiters are still recognised with encoding on, and both the plain text and the value
    // of the expression are encoded.
    p.m_lUseHTMLEncoding = true;
    EXPECT_EQ(p.Output(QStringLiteral("<b>bold</b> <%= 'x<y' %>")),
              QStringLiteral("&lt;b&gt;bold&lt;/b&gt; x&lt;y\r\n"));
    TWTextMergeProcessor q;
    // The delimiters belong to the one object. With the new pair set, <%= 1 %> is plain text and
    // comes out unchanged, while both {{ }} forms are run.
    q.m_cLeftDelimiter = QStringLiteral("{{");
    q.m_cRightDelimiter = QStringLiteral("}}");
    EXPECT_EQ(q.Output(QStringLiteral("<%= 1 %> {{= 2 * 2 }}\n{{ Response.Write('w') }}")),
              QStringLiteral("<%= 1 %> 4\r\nw"));
    // Text outside the Latin range passes unchanged.
    TWTextMergeProcessor u;
    EXPECT_EQ(u.Output(QStringLiteral("Grüße <%= 'Ωmega' %> €")), QStringLiteral("Grüße Ωmega €\r\n"));
}

TEST(TextMerge, ScriptsSeeCallerNamesAndTheCurrentWorkArea)
{
    TWScriptHost::install();
    xb::installTableEngine();
    xb::FieldDef name;
    name.name = QStringLiteral("NAME");
    name.width = 8;
    const int area = xb::currentSession().createCursor(QStringLiteral("mergerows"), {name}, 0);
    xb::WorkArea* wa = xb::currentSession().findAlias(QStringLiteral("mergerows"));
    // Ends the test here when the cursor is not found, since the loop below uses the pointer.
    ASSERT_NE(wa, nullptr);
    for (const char* n : {"Ann", "Bob"}) {
        // The blank record becomes the current one, and the replace that follows fills it.
        wa->appendBlank();
        wa->replace(u"NAME", xb::Value(QString::fromLatin1(n)));
    }
    TWCustom caller;
    caller.setObjectName(QStringLiteral("writer"));
    xb::Bindings visible;
    // Output receives nothing but the template, so the name loOutput has to be found through this
    // binding.
    visible.bind(QStringLiteral("loOutput"), xb::Value(&caller));
    TWTextMergeProcessor p;
    // The first line is text with an expression and ends with CR LF; the script adds no break of
    // its own. ALLTRIM takes off the blanks that pad NAME to its 8 characters, which gives "Ann;"
    // and not "Ann     ;".
    const QString out = p.Output(QStringLiteral("<%= loOutput.Name %>\n"
                                                "<%\nSELECT mergerows\nSCAN\nResponse.Write(ALLTRIM(name) + ';')\nENDSCAN\n%>"));
    EXPECT_EQ(out, QStringLiteral("writer\r\nAnn;Bob;")) << p.m_cErrorMessage.toStdString();
    xb::currentSession().closeArea(area);
}

TEST(TextMerge, ScriptsAreLimitedAndSandboxed)
{
    TWScriptHost::install();
    TWTextMergeProcessor p;
    // The loop in the template has no end of its own, so this limit is what lets Output return.
    // Text merged before the script is kept and the line after it is not reached.
    p.m_maxSteps = 1000;
    EXPECT_EQ(p.Output(QStringLiteral("before\n<%\nDO WHILE .T.\nENDDO\n%>\nafter")), QStringLiteral("before\r\n"));
    EXPECT_TRUE(p.m_cErrorMessage.startsWith(QStringLiteral("Error #0 in line 0 of script: ")));
    // The list mixes commands that open tables, programs or files, functions that run or load
    // code, and a macro, whose command is known only once the script runs. In each case the output
    // must stay empty as well as the error be set.
    const char* refused[] = {
        "<% USE somefile %>",
        "<% SET PROCEDURE TO other.prg %>",
        "<% DO thing IN other.prg %>",
        "<% x = 'Response.Write(1)'\n&x\n%>",
        "<% SELECT * FROM mergerows INTO TABLE leak %>",
        "<% EXECSCRIPT('RETURN 1') %>",
        "<%= NEWOBJECT('x', 'lib.prg') %>",
    };
    for (const char* t : refused) {
        SCOPED_TRACE(t);
        TWTextMergeProcessor q;
        EXPECT_EQ(q.Output(QString::fromUtf8(t)), QString());
        EXPECT_TRUE(q.m_cErrorMessage.contains(QStringLiteral("not allowed in a template script")))
            << q.m_cErrorMessage.toStdString();
    }
    // A text literal that merely holds such words is fine.
    TWTextMergeProcessor ok;
    EXPECT_EQ(ok.Output(QStringLiteral("<% Response.Write('USE & SET PROCEDURE') %>")),
              QStringLiteral("USE & SET PROCEDURE"));
}
