/*
 * Exercises the registry classes and the ini procedures against store files in a temporary
 * directory, so that nothing touches a real user's settings. The fixture redirects the environment
 * and the store before each body; the tests then write through SetKey or through the platform's
 * own key calls and read back through GetKey, IsKeyValue and the enumerations. ODBC data comes
 * from an odbc.ini that is written first and picked up by a reload. The ini variant takes the same
 * calls to the sections of a file, where the ini procedures can see them too.
 */
#include "platform/os/registry.h"
#include "platform/runtime/array.h"
#include "twcommon/twregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/lang/settings.h"

using xb::Value;

namespace {
// The test framework builds a new object for each test, so the directory and r are fresh every
// time. Both members are constructed before SetUp redirects the store, so r must be used only from
// the test bodies.
class RegistryObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ODBCINI names a file and ODBCSYSINI a directory. Both point into the temporary
        // directory, so that data sources set up on the machine cannot change the counts expected
        // below.
        qputenv("ODBCINI", dir.filePath("odbc.ini").toUtf8());
        qputenv("ODBCSYSINI", dir.path().toUtf8());
        xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg"));
    }
    void TearDown() override
    {
        // The environment belongs to the process and outlives the fixture. Left set, the variables
        // would lead later tests to a directory that is removed together with dir.
        qunsetenv("ODBCINI");
        qunsetenv("ODBCSYSINI");
    }
    QTemporaryDir dir;
    TWRegistry r;
};
// Ends in a backslash, so a subkey's name can be appended as it stands.
const QString kKey = QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query\\");
} // namespace

TEST_F(RegistryObject, RootDefaultsToCurrentUser)
{
    // These are the Windows root handles read as signed 32-bit numbers: 0x80000001 less 2^32 is
    // -2147483647, the current user, and 0x80000002 gives -2147483646, the local machine.
    EXPECT_EQ(r.m_nMainKey, -2147483647.0);
    EXPECT_EQ(TWRegistry(Value(-2147483646.0)).m_nMainKey, -2147483646.0);
    // An argument that is not a number is ignored and the default root stays.
    EXPECT_EQ(TWRegistry(Value("x")).m_nMainKey, -2147483647.0);
    const xb::ObjectRef machine = xb::createObject("TWRegistry", "twregistry", {Value(-2147483646.0)});
    EXPECT_EQ(xb::getProperty(machine.get(), u"nMainKey").toDouble(), -2147483646.0);
}

TEST_F(RegistryObject, SetKeyStoresTextForms)
{
    xb::SettingsScope settings;
    // The stored text of a date follows this setting: 4 March 2026 becomes "03/04/2026" with a
    // four-digit year, as the Day check expects.
    xb::langSettings().century = true;
    // Neither Options nor New exists yet, so one call has to create the whole path.
    EXPECT_TRUE(r.SetKey(Value(kKey + "Options\\New\\Deep"), Value("Flag"), Value(true)));
    EXPECT_TRUE(r.SetKey(Value(kKey + "Options"), Value("Off"), Value(false)));
    EXPECT_TRUE(r.SetKey(Value(kKey + "Options"), Value("Count"), Value(42)));
    EXPECT_TRUE(r.SetKey(Value(kKey + "Options"), Value("Day"), Value(QDate(2026, 3, 4))));
    // Written as "Flag" and asked for as "flag": names of values and keys match without case.
    // Logical values come back as "Y" and "N", not as the language's own .T. and .F.
    EXPECT_EQ(r.GetKey(Value(kKey + "Options\\New\\Deep"), Value("flag")), "Y");
    EXPECT_EQ(r.GetKey(Value(kKey + "Options"), Value("Off")), "N");
    EXPECT_EQ(r.GetKey(Value(kKey + "options"), Value("COUNT")), "42");
    EXPECT_EQ(r.GetKey(Value(kKey + "Options"), Value("Day")), "03/04/2026");
    EXPECT_EQ(r.m_nCurrentKey, 0.0);
    // Values that cannot be stored are an error, and nothing is written.
    EXPECT_FALSE(r.SetKey(Value(kKey + "Options"), Value("Null"), Value::null()));
    EXPECT_FALSE(r.IsKeyValue(Value(kKey + "Options"), Value("Null")));
}

TEST_F(RegistryObject, GetKeyDefaultsAndTheUnnamedValue)
{
    xb::reg::Handle h = 0;
    // Written below the class under test, because SetKey stores text and Port has to be a number
    // in the store. The assertion stops the test if there is no handle to write with.
    ASSERT_EQ(xb::reg::openKey(xb::reg::HKEY_CURRENT_USER, kKey + "Mail", true, &h), 0);
    xb::reg::setValue(h, "", xb::reg::Value::string("unnamed"));
    // The two lengths bracket the read buffer: 255 characters must come back whole and 300 must
    // fail.
    xb::reg::setValue(h, "Long", xb::reg::Value::string(QString(300, 'x')));
    xb::reg::setValue(h, "Fits", xb::reg::Value::string(QString(255, 'x')));
    xb::reg::setValue(h, "Port", xb::reg::Value::dword(25));
    xb::reg::closeKey(h);

    // Leaving the value's name out and passing an empty one both address the key's unnamed value.
    EXPECT_EQ(r.GetKey(Value(kKey + "Mail")), "unnamed");
    EXPECT_EQ(r.GetKey(Value(kKey + "Mail"), Value("")), "unnamed");
    // A value too long for the buffer is treated as absent: GetKey falls back to the default and
    // IsKeyValue denies it.
    EXPECT_EQ(r.GetKey(Value(kKey + "Mail"), Value("Long"), Value("def")), "def");
    EXPECT_FALSE(r.IsKeyValue(Value(kKey + "Mail"), Value("Long")));
    EXPECT_EQ(r.GetKey(Value(kKey + "Mail"), Value("Fits")).size(), 255);
    // GetKey hands out only text, so a number in the store yields the default, although IsKeyValue
    // confirms that the value exists.
    EXPECT_EQ(r.GetKey(Value(kKey + "Mail"), Value("Port"), Value("def")), "def");
    EXPECT_TRUE(r.IsKeyValue(Value(kKey + "Mail"), Value("Port")));
    EXPECT_EQ(r.GetKey(Value(kKey + "Missing"), Value("x")), "");
    // A default that is not text is not converted: 5 gives an empty string, not "5".
    EXPECT_EQ(r.GetKey(Value(kKey + "Missing"), Value("x"), Value(5)), "");
    EXPECT_FALSE(r.IsKeyValue(Value(kKey + "Missing"), Value("x")));
    // The result code of the failed look-up just above stays readable; 2 is the Windows code for
    // something not found.
    EXPECT_EQ(r.m_nResult, 2.0);

    auto values = xb::Array::make(1);
    EXPECT_EQ(r.EnumerateKeyValues(Value(kKey + "Mail"), Value(values)), 0); // "Long" does not fit the buffer
    auto untouched = xb::Array::make(1);
    // A marker value: enumerating a missing key must leave the caller's array as it was, not
    // merely return 0.
    untouched->set(1, Value("keep"));
    EXPECT_EQ(r.EnumerateKeyValues(Value(kKey + "Missing"), Value(untouched)), 0);
    EXPECT_EQ(untouched->get(1).toString(), "keep");
    // One oversized value made the whole enumeration give 0. With it gone the other three are
    // listed, name in column 1 and data in column 2, and Port keeps its numeric type.
    r.DeleteKeyValue(Value(kKey + "Mail"), Value("Long"));
    EXPECT_EQ(r.EnumerateKeyValues(Value(kKey + "Mail"), Value(values)), 3);
    EXPECT_EQ(values->get(3, 1).toString(), "Port");
    EXPECT_EQ(values->get(3, 2).toDouble(), 25.0);
    EXPECT_EQ(values->get(1, 1).toString(), "");
    EXPECT_EQ(values->get(1, 2).toString(), "unnamed");
    EXPECT_TRUE(r.SetKey(Value(kKey + "Empty"), Value("x"), Value("y")));
    // Deleting the last value leaves a key with nothing in it, which also enumerates as 0.
    EXPECT_TRUE(r.DeleteKeyValue(Value(kKey + "Empty"), Value("x")));
    EXPECT_EQ(r.EnumerateKeyValues(Value(kKey + "Empty"), Value(values)), 0);
    EXPECT_FALSE(r.DeleteKeyValue(Value(kKey + "Missing"), Value("x")));
}

TEST_F(RegistryObject, KeysListAndDelete)
{
    r.SetKey(Value(kKey + "Windows\\Main"), Value("Left"), Value(1));
    r.SetKey(Value(kKey + "Windows\\Filter"), Value("Left"), Value(1));
    auto keys = xb::Array::make(1);
    EXPECT_EQ(r.EnumerateKeys(Value(kKey + "Windows"), Value(keys)), 2);
    // Main was written first, yet Filter is listed first.
    EXPECT_EQ(keys->get(1).toString(), "Filter");
    EXPECT_EQ(keys->get(2).toString(), "Main");
    // A key that still has subkeys is refused, so a tree has to be deleted from its leaves up. A
    // trailing backslash on the path is accepted.
    EXPECT_FALSE(r.DeleteKey(Value(kKey + "Windows")));
    EXPECT_TRUE(r.DeleteKey(Value(kKey + "Windows\\Main\\")));
    EXPECT_FALSE(r.IsKey(Value(kKey + "windows\\main")));
    EXPECT_TRUE(r.IsKey(Value(kKey + "windows\\filter")));
    EXPECT_EQ(r.EnumerateKeys(Value(kKey + "Nothing"), Value(keys)), 0);
    // The bytes count from the lowest: 1 + 2 * 256 + 0 + 128 * 2^24 = 2147484161. The length is
    // given because a zero byte lies inside the literal.
    EXPECT_EQ(r.Hex2Decimal(Value::blob(QByteArray("\x01\x02\x00\x80", 4))), 2147484161.0);
}

TEST_F(RegistryObject, OdbcDataSources)
{
    QFile f(dir.filePath("odbc.ini"));
    f.open(QIODevice::WriteOnly);
    f.write("[GoldMine Sales]\nDriver=Microsoft dBase Driver (*.dbf)\nDatabase=/data/gm\n");
    f.close();
    // SetUp set the store before this file existed, so it has to be read again, and only after the
    // close has flushed the text to disk.
    xb::reg::reload();
    TWRegistryODBC odbc;
    auto sources = xb::Array::make(1);
    EXPECT_EQ(odbc.GetDataSources(Value(sources)), 1);
    EXPECT_EQ(sources->get(1, 1).toString(), "GoldMine Sales");
    EXPECT_EQ(sources->get(1, 2).toString(), "Microsoft dBase Driver (*.dbf)");
    // The file's section also appears as a registry key, so the ordinary GetKey reaches entries
    // that the list of sources leaves out.
    EXPECT_EQ(odbc.GetKey(Value("Software\\ODBC\\ODBC.INI\\GoldMine Sales"), Value("Database")), "/data/gm");
}

TEST_F(RegistryObject, IniProceduresAndTheIniVariant)
{
    const QString file = dir.filePath("App.ini");
    EXPECT_TRUE(TWWriteIni(file, Value("User"), Value("Name"), Value("JOHN")));
    EXPECT_TRUE(TWWriteIni(file, Value("User"), Value("Dept"), Value("Sales")));
    EXPECT_TRUE(TWWriteIni(file, Value("User"), Value("Site"), Value("HQ")));
    EXPECT_EQ(TWReadIni(file, Value("user"), Value("name"), Value(false), Value::null()).toString(), "JOHN");
    // A default of false means an empty string here, while a text default is returned as given.
    EXPECT_EQ(TWReadIni(file, Value("User"), Value("Missing"), Value(false), Value::null()).toString(), "");
    EXPECT_EQ(TWReadIni(file, Value("User"), Value("Missing"), Value("USER"), Value::null()).toString(), "USER");
    auto names = xb::Array::make(1);
    // False in place of an entry's name asks for the names of all entries in the section: they go
    // into the array and their number is returned.
    EXPECT_EQ(TWReadIni(file, Value("User"), Value(false), Value(""), Value(names)).toInt(), 3);
    EXPECT_EQ(names->get(3).toString(), "Site");
    EXPECT_EQ(TWReadIni(file, Value("Nothing"), Value(false), Value(""), Value(names)).toInt(), 0);

    TWRegistryIni iniReg;
    iniReg.m_cIniFile = file;
    // Only the last part of the path, User, picks the section. A missing entry gives the text
    // ".F." here, whereas the registry class gives an empty string for the same call.
    EXPECT_EQ(iniReg.GetKey(Value("Software\\A\\User"), Value("Missing")), ".F.");
    EXPECT_EQ(r.GetKey(Value("Software\\A\\User"), Value("Missing")), "");
    EXPECT_TRUE(iniReg.SetKey(Value("Software\\A\\Options\\"), Value("Color"), Value("Blue")));
    EXPECT_EQ(iniReg.GetKey(Value("Software\\A\\Options"), Value("color")), "Blue");
    // Reading the entry through the plain procedure proves that SetKey wrote to the file's Options
    // section and dropped the trailing backslash.
    EXPECT_EQ(TWReadIni(file, Value("Options"), Value("Color"), Value(false), Value::null()).toString(), "Blue");
    EXPECT_EQ(TWRegistryIni::sectionOf("Options"), "Options");
}
