// Every writer of the report's rows puts its file in place of the old one
// only when it is whole: a run that cannot finish (a full disk) leaves the
// old file as it was and nothing beside it, and the workbook's own
// temporary files are checked as well.

#include "outputfixture.h"

#include "twreports/twroutputexcel.h"
#include "twreports/twroutputhtml.h"
#include "twreports/twroutputtable.h"
#include "twreports/twroutputtext.h"

#include "platform/pagedocs/xlsxbook.h"

#include "tests/support/filesizelimit.h"
#include "tests/support/testsupport.h"

#include <QDir>

#include <functional>

using twoutput::Column;
using xb::Value;

namespace {

class ReplacingOutput : public twoutput::OutputTest {
protected:
    // Enough rows that every writer's file passes the limit of the tests.
    void makeRows(int count)
    {
        QList<QList<Value>> rows;
        for (int i = 0; i < count; ++i)
            rows << QList<Value>{Value(QStringLiteral("Company %1 with a long name").arg(i)), Value(double(i)),
                                 Value(QStringLiteral("City %1").arg(i % 97))};
        makeCursor(QStringLiteral("Q_ROWS"),
                   {{"COMPANY", 'C', 40, 0, "Company", 40}, {"AMOUNT", 'N', 10, 2, "Amount"}, {"CITY", 'C', 20, 0, "City"}},
                   rows);
    }

    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    struct Writer {
        const char* file;
        std::function<xb::Ref<TWROutput>(ReplacingOutput&, const QString&)> make;
    };
    static QList<Writer> writers()
    {
        const auto make = []<class T>(T*) {
            return [](ReplacingOutput& t, const QString& file) { return xb::Ref<TWROutput>(t.writer<T>(file)); };
        };
        return {{"list.csv", make((TWROutputDelimited*)nullptr)}, {"list.txt", make((TWROutputText*)nullptr)},
                {"list.xml", make((TWROutputXML*)nullptr)},       {"list.dbf", make((TWROutputTable*)nullptr)},
                {"list.htm", make((TWROutputHTML*)nullptr)},      {"list.xls", make((TWROutputExcel2*)nullptr)},
                {"list.xlsx", make((TWROutputExcel*)nullptr)}};
    }
};

} // namespace

TEST_F(ReplacingOutput, AWholeFileReplacesTheOldOneAndAFullDiskLeavesTheOldOneAlone)
{
    makeRows(6000);
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.file);
        const QString file = QString::fromLatin1(w.file);
        ASSERT_TRUE(twtest::writeFile(dir.filePath(file), "the previous run's file"));
        QFile::setPermissions(dir.filePath(file), QFile::ReadOwner | QFile::WriteOwner);
        {
            twtest::FileSizeLimit full(32 * 1024);
            auto writer = w.make(*this, file);
            xb::currentSession().current().goTop();
            EXPECT_FALSE(writer->CreateFile());
            EXPECT_FALSE(writer->m_cErrorMessage.isEmpty());
        }
        EXPECT_EQ(bytes(file), "the previous run's file");
        EXPECT_EQ(entries(), QStringList{file}) << "nothing partial beside it";

        auto writer = w.make(*this, file);
        xb::currentSession().current().goTop();
        ASSERT_TRUE(writer->CreateFile()) << writer->m_cErrorMessage.toStdString();
        EXPECT_GT(bytes(file).size(), 1024);
        EXPECT_EQ(QFileInfo(dir.filePath(file)).permissions() & 0x0777, QFileDevice::Permissions(0x0600))
            << "the old file's mode is kept";
        EXPECT_EQ(entries(), QStringList{file});
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

TEST_F(ReplacingOutput, AWorkbookWhoseRowsCouldNotBeWrittenWholeIsAFailure)
{
    // The rows go to a temporary file many times larger than the packed
    // workbook: a limit between the two lets the workbook be written while
    // its rows are cut short, as a full temporary folder does.
    QTemporaryDir out;
    const QString path = out.filePath("rows.xlsx");
    {
        twtest::FileSizeLimit full(256 * 1024);
        xb::pagedocs::XlsxBook book(path);
        for (int r = 0; r < 20000; ++r) {
            book.writeText(r, 0, QStringLiteral("Row %1 of a long enough text to fill the temporary file").arg(r));
            book.writeNumber(r, 1, r);
        }
        EXPECT_FALSE(book.close());
        EXPECT_FALSE(book.error().isEmpty());
    }
    xb::pagedocs::XlsxBook whole(out.filePath("whole.xlsx"));
    for (int r = 0; r < 20000; ++r)
        whole.writeNumber(r, 0, r);
    EXPECT_TRUE(whole.close()) << whole.error().toStdString();
}
