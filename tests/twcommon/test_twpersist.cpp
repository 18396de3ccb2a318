/*
 * Checks that properties and window geometry survive a trip through each kind of store: registry,
 * INI file and table. A test registers items that link a stored key to a target property, calls
 * Init, then changes either side and looks at the other after Save, Restore or destruction. The
 * fixture points the registry at files in a temporary folder and publishes an error sink, so
 * failures arrive as numbers that can be compared. The last test also restores settings from a
 * configuration table with TWConfigMgr.
 */
#include "platform/os/registry.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twform.h"
#include "twcommon/twpersist.h"
#include "twcommon/twregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using xb::Value;

namespace {
class ErrorSink : public QObject {
    Q_OBJECT
public:
    QList<int> errors;
    QStringList messages;
    // Receives the errors raised while it is published as oError. The message text is read from
    // xb::lastError(), and "Continue" is returned so that the failing call carries on to its own
    // return value.
    Q_INVOKABLE QString ErrorHandler(int n, const QString&, int)
    {
        errors << n;
        messages << xb::lastError().message.toString();
        return QStringLiteral("Continue");
    }
};

class Persistence : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Redirects both registry files into the temporary folder before any test writes a key.
        xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg"));
        TWSetPublic("oError", Value(&sink));
    }
    // The sink is a member of the fixture, so the public reference has to go before the fixture is
    // destroyed.
    void TearDown() override { TWReleasePublic("oError"); }
    // store() and stored() go to the registry directly, so a test can check one direction without
    // relying on the other.
    void store(const QString& name, const QString& value)
    {
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, name, value);
    }
    QString stored(const QString& name) { return xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, name); }
    QTemporaryDir dir;
    ErrorSink sink;
    const QString key = QStringLiteral("Software\\Tarnwell\\Windows\\Filter");
};
} // namespace

TEST_F(Persistence, LogicalAndNumberItemsRoundTrip)
{
    TWPersistentRegistry p;
    xb::addProperty(&p, "lExpanded", Value(false));
    xb::addProperty(&p, "nCount", Value(3));
    ASSERT_TRUE(p.AddItem(Value("Expanded"), Value("This.lExpanded"), Value("L")));
    ASSERT_TRUE(p.AddItem(Value("Count"), Value("nCount"))); // type from the target
    // Row 2, column 3 holds the type of the second item. It was not given, and the number in
    // nCount makes it "N".
    EXPECT_EQ(p.aItems().toArray()->get(2, 3).toString(), "N");
    ASSERT_TRUE(p.Init(Value(key), Value(true)));
    for (const char* yes : {"Y", "yes", ".T.", ".t."}) {
        // Reset on each pass, so a true value afterwards can only come from the spelling just
        // stored. The item is also found as "expanded", in another case.
        xb::setProperty(&p, u"lExpanded", Value(false));
        store("Expanded", yes);
        p.Restore(Value("expanded"));
        EXPECT_TRUE(xb::getProperty(&p, u"lExpanded").toBool()) << yes;
        EXPECT_TRUE(p.WasItemRestored(Value("Expanded")));
    }
    store("Expanded", "N");
    EXPECT_FALSE(p.Restore(Value("Expanded")).toBool());
    EXPECT_FALSE(xb::getProperty(&p, u"lExpanded").toBool());
    xb::setProperty(&p, u"lExpanded", Value(true));
    xb::setProperty(&p, u"nCount", Value(12.5));
    EXPECT_TRUE(p.Save());
    EXPECT_EQ(stored("Expanded"), "Y");
    EXPECT_EQ(stored("Count"), "12.5");
    // A value passed to Save is stored in place of the property, which still holds 12.5.
    EXPECT_TRUE(p.Save(Value("Count"), Value(7)));
    EXPECT_EQ(stored("Count"), "7");
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(Persistence, ErrorsOfItemsAndArguments)
{
    TWPersistentRegistry p;
    ASSERT_TRUE(p.Init(Value(key), Value(true)));
    // With no items, both calls fail and each reports one error.
    EXPECT_EQ(p.Restore(), Value(false));
    EXPECT_FALSE(p.Save());
    ASSERT_EQ(sink.errors.size(), 2);
    EXPECT_EQ(sink.messages[0], "No items have been defined.");

    sink.errors.clear();
    EXPECT_FALSE(p.AddItem(Value(""), Value("This.x")));
    EXPECT_FALSE(p.AddItem(Value("k"), Value("This.x"), Value(5)));
    EXPECT_FALSE(p.AddItem(Value("k"), Value("This.x"), Value("N"), Value("yes")));
    // One error 11 for each bad argument: an empty key, a type that is not text, and text where a
    // logical is expected.
    EXPECT_EQ(sink.errors, QList<int>({11, 11, 11}));

    sink.errors.clear();
    ASSERT_TRUE(p.AddItem(Value("Left"), Value("This.Name"), Value("C")));
    EXPECT_TRUE(p.Restore(Value("Nothing")).isNull());
    EXPECT_FALSE(p.Save(Value(5)));
    EXPECT_FALSE(p.WasItemRestored(Value("Nothing")));
    // An unknown item name raises 1734, a name of the wrong type raises 11. In both cases the call
    // still returns, with null or false.
    EXPECT_EQ(sink.errors, QList<int>({1734, 11, 1734}));
    EXPECT_EQ(p.ConvertTypeToChar(Value::null()), Value(false));
}

// Negative positions become 0, sizes are cut to the main window, and a position past the right
// edge is pulled back to 50 pixels inside it. With a main window 1000 wide, a stored left of 1100
// gives 950 and a width of 1400 gives 1000.
TEST_F(Persistence, FormGeometryIsBoundedByTheMainWindow)
{
    const QSize main = TWPersistentForm::mainWindowSize();
    struct Case {
        int left, top, width, height;
        QRect expected;
    } cases[] = {
        {10, 20, 300, 200, QRect(10, 20, 300, 200)},
        {-5, -7, 300, 200, QRect(0, 0, 300, 200)},
        {main.width() + 100, 5, main.width() + 400, main.height() + 400,
         QRect(main.width() - 50, 5, main.width(), main.height())},
    };
    for (const Case& c : cases) {
        store("Left", QString::number(c.left));
        store("Top", QString::number(c.top));
        store("Width", QString::number(c.width));
        store("Height", QString::number(c.height));
        QWidget form;
        form.resize(100, 80);
        // Created with the form as parent, so the form deletes it; the test must not.
        auto* p = new TWPersistentForm(&form);
        ASSERT_TRUE(p->Init(Value(key)));
        EXPECT_EQ(form.geometry(), c.expected);
        // Otherwise the form's destruction would write its geometry back to the store.
        p->m_lSaveOnDestroy = false;
    }
}

TEST_F(Persistence, UnplacedFormKeepsItsGeometryAndSavesOnDestroy)
{
    store("Left", "0");
    store("Top", "0");
    store("Width", "640");
    store("Height", "480");
    {
        QWidget form;
        form.setGeometry(30, 40, 100, 80);
        auto* p = new TWPersistentForm(&form);
        ASSERT_TRUE(p->Init(Value(key)));
        EXPECT_EQ(form.size(), QSize(100, 80)); // left and top 0 are the defaults: not restored
        // The geometry at destruction is what gets saved, so these four values replace the stored
        // ones.
        form.setGeometry(33, 44, 120, 90);
    } // the form takes its persistence object down with it
    EXPECT_EQ(stored("Left"), "33");
    EXPECT_EQ(stored("Top"), "44");
    EXPECT_EQ(stored("Width"), "120");
    EXPECT_EQ(stored("Height"), "90");
}

TEST_F(Persistence, MemberOfAFormKeepsItsPlace)
{
    store("Left", "40");
    store("Top", "30");
    store("Width", "320");
    store("Height", "240");
    {
        TWForm form;
        auto* p = new TWPersistentForm(&form);
        ASSERT_TRUE(p->Init(Value(key)));
        EXPECT_EQ(xb::getProperty(&form, u"Left").toInt(), 40);
        EXPECT_EQ(xb::getProperty(&form, u"Width").toInt(), 320);
        // Only Top is changed after restoring, so on destruction Top is saved as 55 and Left keeps
        // its restored 40.
        xb::setProperty(&form, u"Top", Value(55));
    }
    EXPECT_EQ(stored("Top"), "55");
    EXPECT_EQ(stored("Left"), "40");
}

TEST_F(Persistence, IniFileVariantAndFactory)
{
    const QString ini = dir.filePath("settings.ini");
    QFile f(ini);
    f.open(QIODevice::WriteOnly);
    f.write("[Window]\nLeft=15\n");
    f.close();
    TWPersistentIniFile p;
    p.setCFilePath(ini);
    xb::addProperty(&p, "nLeft", Value(0));
    // For an INI file the key names both section and entry, separated by a comma.
    ASSERT_TRUE(p.AddItem(Value("Window,Left"), Value("nLeft"), Value("N")));
    ASSERT_TRUE(p.Init());
    EXPECT_EQ(xb::getProperty(&p, u"nLeft").toDouble(), 15.0);
    xb::setProperty(&p, u"nLeft", Value(25));
    p.Destroy();
    TWPersistentIniFile missing;
    // No file path was set, so the result is null and not the value passed in.
    EXPECT_TRUE(missing.RestoreOneItem("Window,Left", Value(1)).isNull());

    const xb::ObjectRef form = xb::createObject("TWPersistentForm", "twpersist", {Value(key), Value(true)});
    ASSERT_TRUE(form);
    // The arguments given to the factory reach the object: the key is stored and the registry
    // object already exists.
    EXPECT_EQ(xb::getProperty(form.get(), u"cKey").toString(), key);
    EXPECT_TRUE(xb::getProperty(form.get(), u"oRegistry").isObject());
}

TEST_F(Persistence, TableStoreAndConfigurationRows)
{
    // This local path hides the fixture's store() helper within the test.
    const QString store = dir.filePath("store.dbf");
    xb::Table::create(store, {xb::FieldDef("KEY", 'C', 20), xb::FieldDef("VALUE", 'C', 60)})->close();
    {
        TWPersistentTable p;
        p.setCFilePath(store);
        xb::addProperty(&p, "cColor", Value("blue"));
        xb::addProperty(&p, "lOn", Value(true));
        ASSERT_TRUE(p.AddItem(Value("Color"), Value("cColor"), Value("C")));
        ASSERT_TRUE(p.AddItem(Value("Switch"), Value("lOn"), Value("L")));
        ASSERT_TRUE(p.Init(Value(true)));
        EXPECT_FALSE(p.m_cAlias.isEmpty());
        EXPECT_TRUE(p.Save());
        xb::setProperty(&p, u"cColor", Value("red"));
        // Saves one item only, found without regard to case. The existing row is updated, so the
        // table still has two rows afterwards.
        EXPECT_TRUE(p.Save(Value("color")));
        xb::setProperty(&p, u"cColor", Value("green"));
        xb::setProperty(&p, u"lOn", Value(false));
        // Brings back what was last saved: red from the single save and true from the full one,
        // over the green and false set just before.
        p.Restore();
        EXPECT_EQ(xb::getProperty(&p, u"cColor").toString(), "red");
        EXPECT_TRUE(xb::getProperty(&p, u"lOn").toBool());
        p.m_lSaveOnDestroy = false;
        // Closes the table in the session before the file is opened again below to count its rows.
        xb::currentSession().closeAlias(p.m_cAlias);
    }
    const xb::TablePtr t = xb::Table::open(store, xb::OpenMode::ReadOnly);
    EXPECT_EQ(t->recordCount(), 2); // one row per key

    const QString config = dir.filePath("TWConfig.dbf");
    const xb::TablePtr c = xb::Table::create(config, {xb::FieldDef("GROUP", 'C', 20), xb::FieldDef("KEY", 'C', 20),
                                                      xb::FieldDef("TARGET", 'C', 40), xb::FieldDef("TYPE", 'C', 1),
                                                      xb::FieldDef("VALUE", 'C', 60)});
    c->append({Value("Report"), Value("Width"), Value("nWidth"), Value("N"), Value("42")});
    c->append({Value("ReportExtra"), Value("Title"), Value("cTitle"), Value("C"), Value("Hello")});
    c->append({Value("Other"), Value("X"), Value("nX"), Value("N"), Value("1")});
    c->append({Value("Report"), Value("Calc"), Value("nCalc"), Value("N"), Value("=6*7")});
    c->append({Value("Report"), Value("Bad"), Value("nBad"), Value("N"), Value("=nosuchfunction(")});
    c->close();
    QObject target;
    for (const char* name : {"nWidth", "cTitle", "nX", "nCalc", "nBad"})
        xb::addProperty(&target, name, Value(0));
    TWConfigMgr mgr;
    mgr.setCFileName(config);
    // The group matches by its beginning and without regard to case: "report" takes the rows of
    // Report and ReportExtra but not Other, so nX stays 0. A value starting with = is evaluated,
    // so "=6*7" gives 42; the expression that cannot be evaluated leaves nBad at 0 and does not
    // stop the others.
    mgr.Restore(Value("report"), Value(&target));
    EXPECT_EQ(xb::getProperty(&target, u"nWidth").toDouble(), 42.0);
    EXPECT_EQ(xb::getProperty(&target, u"cTitle").toString(), "Hello");
    EXPECT_EQ(xb::getProperty(&target, u"nCalc").toDouble(), 42.0);
    EXPECT_EQ(xb::getProperty(&target, u"nX").toDouble(), 0.0);
    EXPECT_EQ(xb::getProperty(&target, u"nBad").toDouble(), 0.0);
    // The manager's table is still open in the session under its alias, so the test closes it
    // here.
    if (auto* p = qobject_cast<TWPersistentTable*>(mgr.m_oPersist.toObject()))
        xb::currentSession().closeAlias(p->m_cAlias);
}

#include "test_twpersist.moc"
