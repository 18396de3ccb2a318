/*
 * Writes two entries to an INI file in a temporary folder and reads them back, covering names in
 * another case, defaults for a missing entry, the listing of a section and a path that cannot be
 * written.
 */
#include "platform/runtime/array.h"
#include "programs/readini.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using xb::Value;

TEST(ReadIni, ReadsWritesAndListsEntries)
{
    QTemporaryDir dir;
    const Value file(dir.filePath("GM.INI"));
    EXPECT_TRUE(WriteINI(file, Value("GoldMine"), Value("RealINI"), Value("C:\\GM\\GM.INI")));
    EXPECT_TRUE(WriteINI(file, Value("GoldMine"), Value("GoldDir"), Value("C:\\GoldMine\\")));
    EXPECT_EQ(ReadINI(file, Value("goldmine"), Value("golddir")).toString(), "C:\\GoldMine\\");
    EXPECT_EQ(ReadINI(file, Value("GoldMine"), Value("none")).toString(), "");
    EXPECT_EQ(ReadINI(file, Value("GoldMine"), Value("none"), Value("USER")).toString(), "USER");
    auto names = xb::Array::make(1);
    // False in place of an entry name asks for a listing: the result is the count, 2, and the
    // names go into the array, the first written at 1.
    EXPECT_EQ(ReadINI(file, Value("GoldMine"), Value(false), Value(""), Value(names)).toInt(), 2);
    EXPECT_EQ(names->get(1).toString(), "RealINI");
    EXPECT_FALSE(WriteINI(Value(dir.filePath("no/such/dir.ini")), Value("A"), Value("b"), Value("c")));
}
