// New and Edit of the main reports window over the sample GoldMine
// database, with real clicks: New asks for the report type, runs the quick
// report wizard and stores the report it made under its creator; Edit that
// renames the report keeps the edits and touches no file named after the
// report; the new report's SQL is shown.

#include "tests/twreports/wizardfixture.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/windowcheck.h"

#include "twreports/twrfieldpage.h"
#include "twreports/twrmoverrows.h"
#include "twreports/twrsqldialog.h"
#include "twreports/twrwizard.h"
#include "twreports/twrwizardpages.h"
#include "twreports/twrwizardquick.h"

#include "twcommon/tweditbox.h"
#include "twcommon/twlists.h"
#include "twcommon/twmessage.h"
#include "twcommon/twtreeview.h"

#include "platform/table/table.h"

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using xb::Value;
using namespace twtest;

namespace {

// Drives the reports window as a user would: one test creates a report, shows its SQL and then
// edits it under a new name. Dialogs are answered by handlers queued before the click or call that
// opens them, and those handlers pass what they saw back through captured locals. Results are
// checked twice, in the window's tree and in the reports table read directly from disk. Edit
// builds on the report that New left selected, so the order of the steps matters.
class NewAndEdit : public WizardFixture {
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        // Message boxes are answered with 1 and their text is kept in boxes, so a failed check can
        // print what the window complained about. The lambda captures this fixture, which is why
        // TearDown takes it out again.
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            boxes << text;
            return 1;
        });
        window = owner.data();
        window->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        TWSetMessageBox(nullptr);
        WizardFixture::TearDown();
    }
    // Types over the name in the wizard's name box.
    static void typeName(TWRWizardQuick* w, const QString& name)
    {
        // In Edit the box already holds the old name, so it is emptied first; otherwise the typed
        // text would join it.
        QLineEdit* box = w->oInformationPage->txtDescName;
        click(box);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, name);
    }
    // Opens the table anew on each call, so it sees what was stored and not what the window
    // remembers. Records count from 1, deleted ones are passed over, and names are trimmed so
    // padding cannot spoil an exact comparison.
    QStringList storedNames()
    {
        QStringList names;
        const xb::TablePtr t = xb::Table::open(engine->m_cReportsTable, xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r))
                names << t->value(r, u"REPORTNAME").toString().trimmed();
        return names;
    }
    QString storedOwner(const QString& name)
    {
        const xb::TablePtr t = xb::Table::open(engine->m_cReportsTable, xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r) && t->value(r, u"REPORTNAME").toString().trimmed() == name)
                return t->value(r, u"USER").toString().trimmed();
        // Tells a report that is not there from one whose USER is blank.
        return QStringLiteral("(none)");
    }

    TWRWizard* window = nullptr;
    QStringList boxes;
    TestAnswersTheWindows answering;
};

} // namespace

TEST_F(NewAndEdit, NewAsksTheTypeRunsItsWizardAndEditRenamesKeepingTheEdits)
{
    ModalWatchdog watchdog(60000);
    // New: the report types, then the quick report wizard.
    int types = 0;
    // Both handlers must be in place before New is clicked, because the checks right after the
    // click rely on both dialogs having been answered.
    answerWhenShown<TWRWizardTypes>([&](TWRWizardTypes* d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        types = d->cboWizardTypes->count();
        EXPECT_TRUE(saveWindowPng(d, "management-png", "report-types-from-new", "normal"));
        click(d->cmdOK);
    });
    answerWhenShown<TWRWizardQuick>([&](TWRWizardQuick* w) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_TRUE(w->isNewMode());
        wizard = w;
        typeName(w, QStringLiteral("Leeds contacts"));
        click(w->cmdNext);
        click(w->cmdNext);
        // Two clicks on Next lead from step 1 to the fields at step 3, with step 2 left at its
        // defaults. A failed ASSERT here leaves only the lambda, not the test.
        ASSERT_EQ(w->m_nCurrentStep, 3);
        chooseTable(w->oFieldPage, QStringLiteral("CONTACT1"));
        ASSERT_TRUE(doubleClickRow(w->oFieldPage->mover()->available(), QStringLiteral("CONTACT1.COMPANY")));
        ASSERT_TRUE(doubleClickRow(w->oFieldPage->mover()->available(), QStringLiteral("CONTACT1.CITY")));
        click(w->cmdFinish);
    });
    click(window->cmdNew);
    EXPECT_GE(types, 2);
    ASSERT_TRUE(storedNames().contains(QStringLiteral("Leeds contacts"))) << boxes.join(u'|').toStdString();
    EXPECT_EQ(storedOwner(QStringLiteral("Leeds contacts")), QStringLiteral("MASTER"));
    // Tree keys are "R" and the upper-cased name: "Leeds contacts" becomes "RLEEDS CONTACTS".
    QTreeWidgetItem* made = window->tree()->itemByKey(QStringLiteral("RLEEDS CONTACTS"));
    ASSERT_TRUE(made);
    EXPECT_EQ(window->tree()->currentItem(), made);
    EXPECT_EQ(window->m_cReportName, QStringLiteral("Leeds contacts"));

    // Its SQL, read-only.
    QString shown;
    answerWhenShown<TWRShowSQL>([&](TWRShowSQL* d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        shown = d->edtSQLSelect->toPlainText();
        click(d->cmdOK);
    });
    EXPECT_TRUE(window->ShowSQL());
    EXPECT_TRUE(shown.contains(QStringLiteral("COMPANY"), Qt::CaseInsensitive)) << shown.toStdString();

    // Edit: a new name and one field more. A layout file that happens to be
    // named after the report stays as it is.
    const QString before = QDir::currentPath();
    // A file name without a folder resolves against the current directory, so the decoy must lie
    // there to be in reach. The setting holds for the whole process, hence the return to before at
    // the end.
    ASSERT_TRUE(QDir::setCurrent(out.path()));
    const QString decoy = QDir::current().filePath(QStringLiteral("Leeds contacts.FRX"));
    {
        // The inner scope closes the file, so its bytes are on disk before Edit runs.
        QFile f(decoy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone else's file");
    }
    answerWhenShown<TWRWizardQuick>([&](TWRWizardQuick* w) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_FALSE(w->isNewMode());
        wizard = w;
        typeName(w, QStringLiteral("Leeds list"));
        click(w->cmdNext);
        click(w->cmdNext);
        ASSERT_EQ(w->m_nCurrentStep, 3);
        chooseTable(w->oFieldPage, QStringLiteral("CONTACT1"));
        ASSERT_TRUE(doubleClickRow(w->oFieldPage->mover()->available(), QStringLiteral("CONTACT1.CONTACT")));
        // COMPANY and CITY came back from the stored report; CONTACT makes three.
        EXPECT_EQ(w->oFieldPage->mover()->chosen()->ListCount(), 3);
        click(w->cmdFinish);
    });
    click(window->cmdEdit);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(storedNames().contains(QStringLiteral("Leeds list"))) << boxes.join(u'|').toStdString();
    // The old name must be gone, or Edit would have made a copy instead of renaming.
    EXPECT_FALSE(storedNames().contains(QStringLiteral("Leeds contacts")));
    EXPECT_TRUE(window->tree()->itemByKey(QStringLiteral("RLEEDS LIST")));
    EXPECT_EQ(window->m_cReportName, QStringLiteral("Leeds list"));
    // The edit came through the rename: the field added is stored.
    ASSERT_TRUE(engine->SelectReport(QStringLiteral("Leeds list")));
    EXPECT_EQ(xb::getProperty(engine->m_oFieldsCollection.toObject(), u"Count").toInt(), 3);
    QFile kept(decoy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("someone else's file"));
    kept.close();
    QFile::remove(decoy);
    // No layout file may appear under the new name either, whether by renaming the decoy or by
    // writing a fresh one.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("Leeds list.FRX"))));
    QDir::setCurrent(before);
}
