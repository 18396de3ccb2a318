// The record classes of the report definition model: property rules (a
// refused value raises 1732 or 1560 and keeps the old one) and the columns
// each class writes.

#include "tests/support/errorrecorder.h"
#include "twcommon/twbase.h"
#include "twreports/twrreportfile.h"

#include <gtest/gtest.h>

using xb::Value;

namespace {

// Exercises the record objects of a report definition one at a time, without saving a file. The
// fixture initialises a definition, takes its detail band, and adds records to it by kind. Tests
// then either set properties by name and compare the recorded error numbers, or let a record fill
// a row in memory and read its columns. Init has to run before the band is fetched, and the
// records are used only while the definition is alive.
struct Records : ::testing::Test {
    xb::Ref<twtest::ErrorRecorder> recorder = xb::create<twtest::ErrorRecorder>();
    xb::Ref<TWReportFile> file = xb::create<TWReportFile>();
    TWReportBand* detail = nullptr;
    void SetUp() override
    {
        TWSetPublic(QStringLiteral("oError"), recorder);
        file->Init();
        detail = file->band(QStringLiteral("Detail"));
    }
    void TearDown() override
    {
        file->Release();
        TWReleasePublic(QStringLiteral("oError"));
    }
    // The kind is matched without regard to case, as the tests pass Field, field and LINE. The
    // cast gives null when the band made an object of another class than T.
    template <class T>
    T* add(const char* kind)
    {
        return qobject_cast<T*>(detail->AddItem(QLatin1String(kind)).toObject());
    }
    // Calls CreateRecord directly, so the columns can be checked as the record sets them. The
    // definition goes along because a record is written in its context.
    TWReportRow row(const TWReportRecord* r)
    {
        TWReportRow out;
        r->CreateRecord(out, file.get());
        return out;
    }
};

TEST_F(Records, RefusedValuesRaiseAndKeepTheProperty)
{
    auto* f = add<TWReportField>("field");
    auto* line = add<TWReportLine>("LINE");
    struct Case {
        QObject* object;
        const char* property;
        Value bad;
        int error;
    };
    // A value of the wrong type raises 1732, such as text for a colour or a number for a logical.
    // The right type outside the permitted values raises 1560: 16777216 is one above the highest
    // colour. Data types are matched by case, so a small n is refused.
    const Case cases[] = {
        {f, "nForeColor", Value(16777216.0), 1560}, {f, "nForeColor", Value(QStringLiteral("red")), 1732},
        {f, "nFloat", Value(3), 1560},              {f, "nHPosition", Value(100000), 1560},
        {f, "nPrintOnGroupChange", Value(100), 1560}, {f, "cAlignment", Value(QStringLiteral("Middle")), 1560},
        {f, "lStretch", Value(1), 1732},            {f, "cTotalType", Value(QStringLiteral("X")), 1560},
        {f, "cDataType", Value(QStringLiteral("X")), 1560}, {f, "cDataType", Value(QStringLiteral("n")), 1560},
        {f, "cExpression", Value(QString()), 1560}, {f, "cExpression", Value(5), 1732},
        {f, "nFontSize", Value(100), 1560},         {f, "cFontName", Value(QString()), 1560},
        {f, "nDataTrimming", Value(6), 1560},       {line, "nPenSize", Value(3), 1560},
        {line, "nPenPattern", Value(5), 1560},      {line, "lVertical", Value(QStringLiteral("Y")), 1732},
        {file.get(), "nColumns", Value(6), 1560},   {file.get(), "cUnits", Value(QStringLiteral("X")), 1560},
        {file.get(), "cReportFile", Value(QString()), 1560}, {file.get(), "nOrientation", Value(3), 1560},
    };
    for (const Case& c : cases) {
        // The value is read just before the attempt, because several cases use the same property
        // and the record keeps its state between them.
        const Value before = xb::getProperty(c.object, QString::fromLatin1(c.property));
        recorder->numbers.clear();
        xb::setProperty(c.object, QString::fromLatin1(c.property), c.bad);
        // The whole list is compared, so a second error from the same assignment fails the case as
        // well.
        EXPECT_EQ(recorder->numbers, QList<int>{c.error}) << c.property;
        EXPECT_TRUE(xb::getProperty(c.object, QString::fromLatin1(c.property)).sameAs(before)) << c.property;
    }
    // Accepted values of the same rules.
    recorder->numbers.clear();
    // An alignment is kept just as it was given, while a total type is cut down to its capital
    // first letter.
    xb::setProperty(f, u"cAlignment", Value(QStringLiteral("right side")));
    xb::setProperty(f, u"cTotalType", Value(QStringLiteral("sum")));
    // Pen patterns are not one unbroken range: 8 is accepted although 5 was refused above.
    xb::setProperty(line, u"nPenPattern", Value(8));
    xb::setProperty(f, u"nForeColor", Value(-1));
    EXPECT_TRUE(recorder->numbers.isEmpty());
    EXPECT_EQ(f->cAlignment().toString(), "right side");
    EXPECT_EQ(f->cTotalType().toString(), "S");
}

TEST_F(Records, FieldColumns)
{
    auto* f = add<TWReportField>("Field");
    f->setCExpression(Value(QStringLiteral("AMOUNT")));
    struct Colour {
        double value;
        int r, g, b;
    };
    // The lowest byte of the number is red, the next green, the third blue. 65535 fills the lower
    // two bytes and gives 255, 255, 0. The value -1 stands for no colour of its own and is written
    // as -1 in all three columns.
    for (const Colour& c : {Colour{-1, -1, -1, -1}, Colour{16777215, 255, 255, 255}, Colour{65535, 255, 255, 0}}) {
        f->setNForeColor(Value(c.value));
        const TWReportRow r = row(f);
        EXPECT_EQ(r.number("penred"), c.r);
        EXPECT_EQ(r.number("pengreen"), c.g);
        EXPECT_EQ(r.number("penblue"), c.b);
    }
    // The float setting is spread over three logical columns, of which 2 sets bottom alone.
    f->setNFloat(Value(2));
    TWReportRow r = row(f);
    EXPECT_TRUE(r.get("bottom").toBool());
    EXPECT_FALSE(r.get("float").toBool());
    EXPECT_FALSE(r.get("top").toBool());

    // Print rules: clearing repeats keeps the group; setting them again resets it.
    f->setLPrintRepeats(Value(false));
    f->setNPrintOnGroupChange(Value(2));
    // Group numbers are written with 5 added, so group 2 becomes 7; the reset on group 3 further
    // down becomes 8 in the same way.
    EXPECT_EQ(row(f).number("supgroup"), 7);
    EXPECT_TRUE(row(f).get("supvalchng").toBool());
    f->setLPrintRepeats(Value(true));
    EXPECT_EQ(f->nPrintOnGroupChange().toDouble(), 0);
    EXPECT_EQ(row(f).number("supgroup"), 0);

    // Totals and resets.
    f->setCTotalType(Value(QStringLiteral("sum")));
    EXPECT_EQ(row(f).number("totaltype"), 2);
    EXPECT_EQ(row(f).number("resettotal"), 1);
    f->setLResetOnPage(Value(true));
    EXPECT_EQ(row(f).number("resettotal"), 2);
    // The group reset is set after the page reset and takes its place in the one column they
    // share.
    f->setNResetOnGroup(Value(3));
    EXPECT_EQ(row(f).number("resettotal"), 8);

    // Font styles.
    f->setLFontBold(Value(true));
    f->setLFontUnderline(Value(true));
    // Bold and underline add up as 1 and 4. The text form returned by fontStyle() has no letter
    // for the underline, so B is all that remains.
    EXPECT_EQ(row(f).number("fontstyle"), 5);
    EXPECT_EQ(f->fontStyle(), "B");
    auto* g = add<TWReportField>("field");
    g->setLFontItalic(Value(true));
    g->setLFontBold(Value(true));
    // The letters come in a fixed order, although italic was set first here.
    EXPECT_EQ(g->fontStyle(), "BI");
    g->setLFontBold(Value(false));
    EXPECT_EQ(g->fontStyle(), "I");

    // Pictures.
    for (const auto& [picture, written] : {std::pair{"999,999", "\"999,999\""}, std::pair{"'@Z 99'", "'@Z 99'"},
                                           std::pair{"", ""}}) {
        f->setCPicture(Value(QString::fromLatin1(picture)));
        EXPECT_EQ(row(f).get("picture").toString(), QString::fromLatin1(written));
    }
}

TEST_F(Records, TextsShapesPicturesBandsVariables)
{
    auto* t = add<TWReportText>("Text");
    t->setCExpression(Value(QStringLiteral("Total")));
    t->setCAlignment(Value(QStringLiteral("CENTER")));
    TWReportRow r = row(t);
    EXPECT_EQ(r.get("expr").toString(), "\"Total\"");
    // For a text the alignment goes into both the picture and the offset column.
    EXPECT_EQ(r.get("picture").toString(), "\"@I\"");
    EXPECT_EQ(r.number("offset"), 2);
    EXPECT_EQ(r.number("resettotal"), 0);
    // A text without a width is as wide as it measures, in characters.
    EXPECT_GT(r.number("width"), 3);
    EXPECT_LT(r.number("width"), 7);

    auto* line = add<TWReportLine>("line");
    line->setNPenSize(Value(2));
    r = row(line);
    // A horizontal line keeps its pen size in the height, as a negative number: 2 times 104.166.
    // When the line is vertical, the same number goes into the width.
    EXPECT_NEAR(r.number("height"), -208.332, 1e-9);
    EXPECT_EQ(r.number("offset"), 1);
    line->setLVertical(Value(true));
    EXPECT_NEAR(row(line).number("width"), -208.332, 1e-9);

    auto* img = add<TWReportImage>("Image");
    img->setCImageSource(Value(QStringLiteral("PHOTO")));
    // The source is now a field and not a file, so its name goes into the name column.
    img->setLImageFile(Value(false));
    img->setCAlignment(Value(QStringLiteral("CENTER")));
    r = row(img);
    EXPECT_TRUE(r.get("double").toBool());
    EXPECT_EQ(r.number("offset"), 1);
    EXPECT_EQ(r.get("name").toString(), "PHOTO");

    file->CreateGroupBand();
    auto* g = qobject_cast<TWReportGroup*>(file->band(QStringLiteral("Group Header"), 1));
    // Restarting the page number also brings a page break; both columns are set by this one
    // property.
    g->setLResetPage(Value(true));
    r = row(g);
    EXPECT_EQ(r.number("objcode"), 3);
    EXPECT_TRUE(r.get("pagebreak").toBool());
    EXPECT_TRUE(r.get("resetpage").toBool());
    detail->setLPageHeader(Value(true));
    // The detail leaves the column out altogether, even with the property set, whereas the summary
    // band writes it.
    EXPECT_FALSE(row(detail).has("ejectbefor"));
    // The summary band has to be switched on before it can be fetched.
    file->setLSummaryBand(Value(true));
    auto* summary = file->band(QStringLiteral("Summary"));
    summary->setLPageHeader(Value(true));
    EXPECT_TRUE(row(summary).get("ejectbefor").toBool());

    auto* v = qobject_cast<TWReportVariable*>(file->CreateVariable().toObject());
    v->setCInitialValue(Value(0));
    // Numbers are turned into text with six decimals, while text is taken as it is.
    EXPECT_EQ(v->cInitialValue().toString(), "0.000000");
    v->setCInitialValue(Value(2.5));
    EXPECT_EQ(v->cInitialValue().toString(), "2.500000");
    v->setCInitialValue(Value(QStringLiteral("abc")));
    EXPECT_EQ(row(v).get("tag").toString(), "abc");

    auto* de = file->dataEnvironment();
    // Without a comment the expression is a single line; the comment adds a second one after a
    // line break.
    EXPECT_EQ(row(de).get("expr").toString().count("\r\n"), 0);
    de->setCComment(Value(QStringLiteral("Use cCursor2")));
    EXPECT_EQ(row(de).get("expr").toString(), "Name = \"Dataenvironment\"\r\nComment = \"Use cCursor2\"");
}

TEST_F(Records, ItemsByNameAndPositionOrder)
{
    EXPECT_TRUE(detail->Item(Value(1)).isNull());
    auto place = [&](double v, double h, const QString& name) {
        auto* f = add<TWReportField>("field");
        f->setNVPosition(Value(v));
        f->setNHPosition(Value(h));
        f->setCName(Value(name));
    };
    place(1, 10, "a");
    place(0, 5, "b");
    place(1, 2, "c");
    QStringList order;
    for (TWReportObject* o : detail->GetReportObjects())
        order << o->cName().toString();
    EXPECT_EQ(order, QStringList({"b", "c", "a"}));
    // A name is found without regard to case or to blanks around it. Numbers run from 1 to the
    // count, so 0 and 4 give null for three objects.
    EXPECT_EQ(qobject_cast<TWReportObject*>(detail->Item(Value(QStringLiteral("  B "))).toObject())->cName().toString(), "b");
    EXPECT_TRUE(detail->Item(Value(0)).isNull());
    EXPECT_TRUE(detail->Item(Value(4)).isNull());
}

} // namespace
