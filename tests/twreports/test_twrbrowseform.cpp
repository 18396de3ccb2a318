// The browse window of a table a report wrote: opened by the reports window
// after a table output for a user who watches, driven with real keys
// offscreen and saved as pictures at the normal and the larger font.

#include "twreports/twrbrowseform.h"
#include "twreports/twrwizard.h"

#include "platform/runtime/object.h"
#include "platform/table/table.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using xb::FieldDef;
using xb::Value;

namespace {

// The using-declaration makes showCreatedFile public, so a test can call that one step without
// running a whole wizard. Q_OBJECT in a class defined in a .cpp file needs the .moc include at the
// end of the file.
class ShowingWizard : public TWRWizard {
    Q_OBJECT
public:
    using TWRWizard::showCreatedFile;
};

// Each test gets its own temporary directory with a newly written table of 40 records. The table
// is closed at the end of SetUp, so the form has to open it from disk itself.
class BrowseForm : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path;
    void SetUp() override
    {
        path = dir.filePath("SALES.DBF");
        xb::TablePtr t = xb::Table::create(path, {FieldDef("COMPANY", 'C', 30), FieldDef("AMOUNT", 'N', 10, 2),
                                                  FieldDef("VISITED", 'D', 8), FieldDef("NOTES", 'M', 4)});
        // The day is i % 28 + 1, which stays between 1 and 28 and so is valid in January: record
        // 27 gets day 28 and record 28 gets day 1.
        for (int i = 1; i <= 40; ++i)
            t->append({Value(QStringLiteral("Company %1").arg(i)), Value(i * 100.5), Value(QDate(2026, 1, i % 28 + 1)),
                       Value(QStringLiteral("First line %1\r\nsecond line").arg(i))});
        // With record 3 marked deleted the grid has 39 rows. Row 2, counted from zero, shows
        // Company 4, and the last row, 38, shows Company 40.
        t->setDeleted(3, true);
        t->close();
    }
};

} // namespace

TEST_F(BrowseForm, ATableOutputIsBrowsedForAUserWhoWatches)
{
    xb::Ref<ShowingWizard> wizard = xb::create<ShowingWizard>();
    wizard->m_cOutputFileType = QStringLiteral("99");
    wizard->m_cOutputFileName = path;
    // Nobody to answer: no window.
    wizard->showCreatedFile();
    EXPECT_TRUE(wizard->m_browseForm.isNull());

    // This object is all that differs between the two showCreatedFile calls. It must stay in scope
    // while the window is in use.
    twtest::TestAnswersTheWindows answers;
    wizard->showCreatedFile();
    // A QPointer turns null when its object is destroyed, and the last check on the form relies on
    // that. A plain pointer would be left dangling.
    QPointer<TWRBrowseForm> form = wizard->m_browseForm;
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("SALES.DBF"));
    QAbstractItemModel* m = form->grid()->model();
    ASSERT_EQ(m->rowCount(), 39) << "the deleted record is left out";
    ASSERT_EQ(m->columnCount(), 4);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("COMPANY"));
    EXPECT_EQ(m->index(2, 0).data().toString(), QStringLiteral("Company 4"));
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("100.50"));
    // The role holds a combination of flags, so the right-alignment bit is tested by itself.
    EXPECT_TRUE(m->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    // The memo holds two lines parted by CR LF, and the cell shows just the first.
    EXPECT_EQ(m->index(0, 3).data().toString(), QStringLiteral("First line 1"));
    EXPECT_EQ(form->status()->text().trimmed(), QStringLiteral("39 records"));
    EXPECT_FALSE(form->grid()->accessibleName().isEmpty());

    // The keys move through the records; nothing can be typed over.
    form->grid()->setFocus();
    form->grid()->setCurrentIndex(m->index(0, 0));
    QTest::keyClick(form->grid(), Qt::Key_Down);
    QTest::keyClick(form->grid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(form->grid()->currentIndex().row(), 38);
    QTest::keyClicks(form->grid(), "x");
    EXPECT_EQ(m->index(38, 0).data().toString(), QStringLiteral("Company 40"));
    QTest::keyClick(form->grid(), Qt::Key_Escape);
    QApplication::processEvents();
    // Outside a running event loop, processEvents does not carry out a deleteLater. Sending the
    // deferred deletes by hand destroys the form before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << "Escape closes the window, which goes with it";
    wizard->Release();
}

TEST_F(BrowseForm, AFileThatIsNoTableSaysSo)
{
    QFile f(dir.filePath("BAD.DBF"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These eleven bytes are fewer than the 32 of a DBF header, so no table structure can be read
    // from them.
    f.write("not a table");
    f.close();
    TWRBrowseForm form;
    QString error;
    EXPECT_FALSE(form.open(f.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(BrowseForm, ShownWholeAtBothFonts)
{
    // The form is built inside the lambda, so each pass lays out a new window under its own font.
    // A failed ASSERT here returns from the lambda, not from the test.
    twtest::atNormalAndLargerFont([&](const char* scale) {
        auto* form = new TWRBrowseForm;
        ASSERT_TRUE(form->open(path));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        // Each heading shows whole, and a row is as high as its text.
        QHeaderView* h = form->grid()->horizontalHeader();
        for (int c = 0; c < 4; ++c)
            EXPECT_GE(h->sectionSize(c), h->fontMetrics().horizontalAdvance(
                                             form->grid()->model()->headerData(c, Qt::Horizontal).toString()))
                << scale << c;
        EXPECT_GE(form->grid()->rowHeight(0), form->grid()->fontMetrics().height()) << scale;
        EXPECT_TRUE(twtest::saveWindowPng(form, "windows", "browse-table", scale));
        delete form;
    });
}

#include "test_twrbrowseform.moc"
