// The external report wizard over the sample GoldMine database: a layout
// file made outside the wizards (here the contact list's layout, written
// out) is chosen by its name without extension, registered as a report
// with a data set of the dictionary fields it uses, saved and run to PDF;
// files that are missing, of an unknown kind or of another report program
// are refused when chosen.

#include "twreports/twrdataengine.h"
#include "twreports/twrnative.h"
#include "twreports/twrqueryscript.h"
#include "twreports/twrwizardexternal.h"
#include "twreports/twrwizardpages.h"

#include "twcommon/twmessage.h"

#include "tests/platform/report/reportsupport.h"
#include "tests/support/messageboxes.h"
#include "tests/twreports/wizardfixture.h"

#include <QDir>
#include <QFile>

using xb::Value;

namespace {

class ExternalWizard : public twtest::WizardFixture {
protected:
    // The contact list's layout as a file of its own.
    QString writeLayout(const QString& base)
    {
        EXPECT_TRUE(engine->LoadReport(QStringLiteral("Contact list")));
        engine->SetReportProperties();
        auto* r = qobject_cast<TWReportNative*>(engine->m_oReport.toObject());
        if (!r)
            return QString();
        r->m_cTempFRXName.clear();
        EXPECT_TRUE(r->PrepareReport());
        const QString file = QDir(out.path()).filePath(base + QStringLiteral(".frx"));
        QFile::copy(r->m_cTempFRXName, file);
        QFile::copy(twreports::memoFileOf(r->m_cTempFRXName), QDir(out.path()).filePath(base + QStringLiteral(".frt")));
        r->eraseWorkingCopy();
        return file;
    }
    void chooseFile(TWRWizardExternalReport* w, const QString& name)
    {
        QLineEdit* box = w->oFile->box();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, name);
        QTest::keyClick(box, Qt::Key_Tab);
        QApplication::processEvents();
    }
    twtest::MessageBoxes shown;
    QStringList& boxes = shown.texts;
};

} // namespace

TEST_F(ExternalWizard, ALayoutFileIsRegisteredAsAReportWithADataSetAndRuns)
{
    if (QProcess::execute(QStringLiteral("pdftotext"), {QStringLiteral("-v")}) < 0)
        GTEST_SKIP() << "pdftotext is not installed";
    const QString layout = writeLayout(QStringLiteral("contacts"));
    ASSERT_FALSE(layout.isEmpty());
    auto* w = openWizard<TWRWizardExternalReport>("TWRWizardExternalReport", "TWReports");
    ASSERT_TRUE(w);
    twtest::ModalWatchdog watchdog(60000);
    auto* name = w->oInformationPage->txtDescName;
    click(name);
    QTest::keyClicks(name, "External contacts");
    chooseFile(w, QDir(out.path()).filePath(QStringLiteral("contacts")));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(w->m_cReportFileName.endsWith(QStringLiteral("contacts.FRX"), Qt::CaseInsensitive))
        << w->m_cReportFileName.toStdString();
    EXPECT_TRUE(w->m_lHaveFields);
    shoot(QStringLiteral("external-step1"));
    click(w->cmdNext);
    ASSERT_EQ(w->m_nCurrentStep, 2);
    EXPECT_TRUE(w->chkCreateCursor->isEnabled());
    EXPECT_FALSE(w->chkAllowFilter->isEnabled());
    QTest::mouseClick(w->chkCreateCursor, Qt::LeftButton, {}, QPoint(6, w->chkCreateCursor->height() / 2));
    EXPECT_TRUE(w->m_lCreateCursor);
    EXPECT_TRUE(w->chkAllowFilter->isEnabled());
    shoot(QStringLiteral("external-step2"));
    click(w->cmdFinish);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(owner->m_cRepType, "E");
    EXPECT_EQ(owner->m_cReportClass, "TWReportFRX");
    EXPECT_TRUE(engine->m_cSQLSelect.isEmpty()) << engine->m_cSQLSelect.toStdString();

    owner->SetReportEngineProperties(Value(owner.data()));
    engine->m_cSQLSelect.clear();
    ASSERT_TRUE(engine->NewReport(owner->m_cReportName)) << engine->m_cErrorMessage.toStdString();
    ASSERT_TRUE(engine->SaveReportProperties(true)) << engine->m_cErrorMessage.toStdString();
    // Selected in the reports window, which sets up its data environment.
    ASSERT_TRUE(owner->SelectReport(QStringLiteral("External contacts"))) << engine->m_cErrorMessage.toStdString();
    ASSERT_TRUE(owner->SetupDataEnvironment()) << engine->m_cErrorMessage.toStdString();
    const QString pdf = QDir(out.path()).filePath(QStringLiteral("external.pdf"));
    ASSERT_TRUE(engine->SetOutputToFile(Value(pdf), Value("PDF"))) << engine->m_cErrorMessage.toStdString();
    ASSERT_TRUE(engine->RunReport()) << engine->m_cErrorMessage.toStdString();
    const QString text = twtest::pdfText(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Company"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("City:"))) << text.toStdString();
}

TEST_F(ExternalWizard, FilesThatCannotBeUsedAreRefusedWhenChosen)
{
    const QString rpt = QDir(out.path()).filePath(QStringLiteral("sales.rpt"));
    const QString txt = QDir(out.path()).filePath(QStringLiteral("notes.txt"));
    for (const QString& f : {rpt, txt}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a layout");
    }
    auto* w = openWizard<TWRWizardExternalReport>("TWRWizardExternalReport", "TWReports");
    ASSERT_TRUE(w);
    const QString reportClass = w->m_cReportClass;
    const struct {
        QString file;
        const char* says;
    } cases[] = {
        {QDir(out.path()).filePath(QStringLiteral("missing.frx")), "cannot be found"},
        {txt, "is not a report layout"},
        {rpt, "Crystal Reports is not available"},
    };
    for (const auto& c : cases) {
        boxes.clear();
        chooseFile(w, c.file);
        ASSERT_EQ(boxes.size(), 1) << c.file.toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String(c.says))) << boxes[0].toStdString();
        EXPECT_FALSE(w->oFile->m_lValidFileName) << c.file.toStdString();
        EXPECT_EQ(w->m_cReportClass, reportClass);
    }
}

// An external report serves every data group: on a database with several
// the wizard works on the all-groups entry and never offers the combo.
// Leaving step 1 captions the window with the name, and a new report's
// empty header takes the name; an edited report keeps its header as it was.
class GroupedExternalWizard : public ExternalWizard {
protected:
    void beforeTheWindow() override { groupTheDictionary(); }
};

TEST_F(GroupedExternalWizard, AllDataGroupsTheCaptionAndTheHeaderFromTheName)
{
    const QString all = TWLocalizedText(QStringLiteral("STR_ALL"), QStringLiteral("All"));
    const QString newText = TWLocalizedText(QStringLiteral("STR_NEW"), QStringLiteral("New"));
    const QString editText = TWLocalizedText(QStringLiteral("STR_EDIT"), QStringLiteral("Edit"));
    const struct {
        QString mode;
        const char* typed; // appended to the name the window holds
        const char* header;
    } cases[] = {
        {newText, "Monthly Sales", "Monthly Sales"},
        {editText, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        owner->m_cReportName = QStringLiteral("Monthly Sales");
        owner->m_cGroupName = QStringLiteral("Sales");
        owner->m_cHeader.clear();
        owner->m_cDataGroup.clear();
        auto* w = openWizard<TWRWizardExternalReport>("TWRWizardExternalReport", "TWReports", c.mode);
        ASSERT_TRUE(w);
        w->Show(0);
        QApplication::processEvents();
        EXPECT_EQ(w->m_cDataGroup, all);
        EXPECT_FALSE(w->oInformationPage->cboDataGroups->isVisible());
        EXPECT_FALSE(w->oInformationPage->lblGroups->isVisible());
        EXPECT_TRUE(w->oInformationPage->edtComments->isVisible());
        const QString caption = c.mode + QStringLiteral(" External Report Wizard");
        EXPECT_EQ(w->windowTitle(), c.mode == newText ? caption : caption + QStringLiteral(" - Monthly Sales"));
        if (*c.typed) {
            click(w->oInformationPage->txtDescName);
            QTest::keyClicks(w->oInformationPage->txtDescName, QString::fromLatin1(c.typed));
        }
        click(w->cmdNext);
        ASSERT_EQ(w->m_nCurrentStep, 2);
        EXPECT_EQ(w->windowTitle(), caption + QStringLiteral(" - Monthly Sales"));
        EXPECT_EQ(w->m_cHeader, QString::fromLatin1(c.header));
        w->Release();
        held = xb::ObjectRef();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Editing a report reads its stored data script back: the SELECT of a query
// script comes into the SQL box with "Use custom SQL SELECT" ticked, the
// no-data-set marker means no data set, and a report without a script of
// its own starts with an empty box.
TEST_F(ExternalWizard, EditingReadsTheStoredSelectBack)
{
    const QString select = QStringLiteral("SELECT contact1.company FROM contact1");
    const struct {
        QString stored;
        QString shown;
        bool createCursor;
    } cases[] = {
        {TWRWriteQueryScript(select), select, true},
        {TWRWizardExternalReport::kNoCursor, QString(), false},
        {QString(), QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // A report with dictionary fields, as the reports window selects it.
        ASSERT_TRUE(owner->SelectReport(QStringLiteral("Contact list"))) << engine->m_cErrorMessage.toStdString();
        engine->m_cSQLSelect = c.stored;
        auto* w = openWizard<TWRWizardExternalReport>("TWRWizardExternalReport", "TWReports",
                                                      TWLocalizedText(QStringLiteral("STR_EDIT"), QStringLiteral("Edit")));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->m_cSQLSelect, c.shown);
        EXPECT_EQ(w->m_lCreateCursor, c.createCursor);
        w->Show(0);
        EXPECT_EQ(w->chkCustomSQL->isChecked(), !c.shown.isEmpty());
        EXPECT_EQ(w->edtSQLSelect->toPlainText(), c.shown);
        w->Release();
        held = xb::ObjectRef();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
