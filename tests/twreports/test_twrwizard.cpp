// The main reports window over a reports table of its own: the tree of
// report groups (nested paths, keys, pruning of emptied groups), clicks and
// keys with real events, "My reports only", the data environment flags and
// the window's place kept under its registry key. Rendered to PNG at the
// normal and the larger font.

#include "tests/twreports/reportfixture.h"

#include "tests/support/windowcheck.h"
#include "twreports/twrfields.h"
#include "twreports/twroutputpage.h"
#include "twreports/twrwizard.h"

#include "platform/os/registry.h"
#include "twcommon/twactivex.h"
#include "twcommon/twmessage.h"
#include "twcommon/twtreeview.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <QTest>

using xb::Value;
using namespace twtest;

namespace {

// An engine whose data set-up fails, counting the attempts.
class FailingSetupEngine : public TWReportEngine {
    Q_OBJECT
public:
    // The message is set before the failure is returned, because the window reads the reason from
    // the engine and shows it. Every call counts, whether it comes from the test or from a key.
    bool SetupDataEnvironment(bool tlNoCollectionSetup = false) override
    {
        Q_UNUSED(tlNoCollectionSetup);
        ++attempts;
        m_cErrorMessage = QStringLiteral("The data source is not there.");
        return false;
    }
    // The engine is made by class name and handled through its base type, so a static counter lets
    // the test read it without a cast. It outlives each engine and has to be set to 0 before use.
    static inline int attempts = 0;
};
XB_REGISTER_CLASS(FailingSetupEngine, "TWReports");

// A new-report wizard as the engine sees it: report settings, no user.
class WizardLikeForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cReportName MEMBER cReportName)
    Q_PROPERTY(QString cReportProp MEMBER cReportProp)
    Q_PROPERTY(bool lSummary MEMBER lSummary)
    Q_PROPERTY(QString cOutput MEMBER cOutput)
public:
    // FILE is there to be ignored: the form has no user property, so the engine's own output
    // setting must survive. "Drafted" is the value that must arrive.
    QString cReportName = QStringLiteral("Drafted"), cReportProp, cOutput = QStringLiteral("FILE");
    bool lSummary = true;
};

class ReportWindow : public ReportFixture {
protected:
    // The base class goes first, and the registry is then pointed at files in the test's
    // directory. The reload has to follow the change of files so that values from an earlier test
    // don't linger.
    void SetUp() override
    {
        ReportFixture::SetUp();
        xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg"));
        xb::reg::reload();
        // Message texts are collected instead of shown, so no box can block a test, and each is
        // answered with 1. The handler refers to this fixture and must be taken out again in
        // TearDown.
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            boxes << text;
            return 1;
        });
    }
    void TearDown() override
    {
        // Release may already destroy the window. The guarded pointer is then null and the delete
        // does nothing, otherwise the delete finishes the job. The window goes while the message
        // handler and the base fixture are still in place.
        if (window)
            window->Release();
        delete window.data();
        TWSetMessageBox(nullptr);
        ReportFixture::TearDown();
    }

    // A report of the given group, owner and visibility with one field.
    void report(const QString& name, const QString& group, const QString& user = QString(), bool isPublic = true)
    {
        // By default a report has no owner and is public. Tests about ownership pass both values,
        // and the single field row gives each report something to work with.
        addRecord(name, {{"REP_GROUP", Value(group)},
                         {"USER", Value(user)},
                         {"PUBLIC", Value(isPublic)},
                         {"ALLOWFILT", Value(true)},
                         {"QUICKFLDS", bytes(fieldRows({{QStringLiteral("CONTACT1.COMPANY"), 1, 0}}))}});
    }

    // The engine, the tables and the user are handed over before Show, and tests that need reports
    // add them before calling this. The user is set on both engine and window. The fixture keeps
    // ownership, so callers don't delete the returned pointer.
    TWRWizard* open(const QString& user = QStringLiteral("ANN"))
    {
        engine->m_cUserName = user;
        window = TWCreateForm<TWRWizard>();
        EXPECT_TRUE(window);
        window->m_oReportEngine = Value(engine.get());
        window->m_cReportsTable = reportsTable;
        window->m_cWizardsTable = wizardsTable;
        window->m_cUserName = user;
        window->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.data()));
        return window.data();
    }

    TWTreeViewControl* tree() const { return window->tree(); }
    // Keys are in upper case with a leading letter for the kind: group "Sales\North" is
    // "GSALES\NORTH" and report "North two" is "RNORTH TWO". A missing key gives null, which the
    // tests use to check removal.
    QTreeWidgetItem* node(const QString& key) const { return tree()->itemByKey(key); }
    void click(QTreeWidgetItem* item)
    {
        // This assertion leaves just this helper, not the calling test. A missing node is reported
        // as a failure, and the test then goes on without the click.
        ASSERT_TRUE(item);
        // Scrolling also opens collapsed parents and brings the item into the viewport. Without it
        // the item could have no visible rectangle, and the click below would miss.
        tree()->scrollToItem(item);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(item).center());
    }
    QStringList topTexts() const
    {
        QStringList out;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            out << tree()->topLevelItem(i)->text(0);
        return out;
    }
    QStringList reportNodes() const
    {
        QStringList out;
        // The walk goes through the tree from top to bottom, children after their parent, so the
        // names come in displayed order. An item counts as a report if it has neither a group path
        // nor children.
        QTreeWidgetItemIterator it(tree());
        for (; *it; ++it)
            if (!TWRWizard::groupPathOf(*it).isEmpty() || (*it)->childCount() > 0)
                continue;
            else
                out << (*it)->text(0);
        return out;
    }

    // The window can be destroyed from within or by a test, so a guarded pointer lets TearDown and
    // the font loops see whether one is still there.
    QPointer<TWRWizard> window;
    QStringList boxes;
};

} // namespace

TEST_F(ReportWindow, GroupsNestByTheirWholePathAndKeepItInTheirOwnCase)
{
    report("North one", "Sales\\North");
    report("North two", "Sales\\North");
    report("Other", "Service");
    report("Deep", "Admin\\Year\\Quarter");
    open();

    // The groups come out sorted by name. They were filed as Sales, Service and Admin, so the
    // order of the records would give another list.
    EXPECT_EQ(topTexts(), (QStringList{"Admin", "Sales", "Service"}));
    QTreeWidgetItem* north = node("GSALES\\NORTH");
    ASSERT_TRUE(north);
    // The node shows just the last part of its path, while its key holds the whole path. Two
    // reports filed under the same path share this one node.
    EXPECT_EQ(north->text(0), "North");
    EXPECT_EQ(north->parent(), node("GSALES"));
    EXPECT_EQ(north->childCount(), 2);
    EXPECT_EQ(node("RNORTH ONE")->parent(), north);
    // Every level shows its own name, also the middle one nothing was filed in.
    ASSERT_TRUE(node("GADMIN\\YEAR"));
    EXPECT_EQ(node("GADMIN\\YEAR")->text(0), "Year");
    EXPECT_EQ(node("GADMIN\\YEAR\\QUARTER")->parent(), node("GADMIN\\YEAR"));

    // A group below a parent stands for its whole path, as it is spelt.
    click(north);
    EXPECT_TRUE(window->m_lSelectedGroup);
    EXPECT_EQ(window->m_cGroupName, "Sales\\North");
    EXPECT_TRUE(window->m_cReportName.isEmpty());
    EXPECT_FALSE(window->cmdPreview->isEnabled());

    // A report: selected, its name in the caption, the steps refreshed.
    click(node("RNORTH TWO"));
    EXPECT_EQ(window->m_cReportName, "North two");
    EXPECT_FALSE(window->m_lSelectedGroup);
    EXPECT_TRUE(window->windowTitle().endsWith(" - North two")) << window->windowTitle().toStdString();
    EXPECT_TRUE(window->cmdPreview->isEnabled());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

TEST_F(ReportWindow, AGroupLeftEmptyGoesWithTheParentsItLeavesEmpty)
{
    report("Deep", "Admin\\Year\\Quarter");
    report("Kept", "Admin");
    report("Only", "Sales\\North");
    open();

    // The last report of a nested group goes: the group and the emptied
    // parent level go with it, a parent with other members stays.
    tree()->Remove(Value("RDEEP"));
    // The report has to leave the tree first, since a group with members isn't removed. QUARTER
    // then goes, YEAR is left empty and goes too, and ADMIN stays because it still holds "Kept".
    window->RemoveGroup(tree()->wrap(node("GADMIN\\YEAR\\QUARTER")));
    EXPECT_FALSE(node("GADMIN\\YEAR\\QUARTER"));
    EXPECT_FALSE(node("GADMIN\\YEAR"));
    ASSERT_TRUE(node("GADMIN"));
    tree()->Remove(Value("RONLY"));
    // Here the chain reaches the top: NORTH is empty, its parent SALES has nothing else, and both
    // disappear, leaving Admin as the only top node.
    window->RemoveGroup(tree()->wrap(node("GSALES\\NORTH")));
    EXPECT_EQ(topTexts(), QStringList{"Admin"});
    // A group that still holds something is never removed.
    window->RemoveGroup(tree()->wrap(node("GADMIN")));
    EXPECT_TRUE(node("GADMIN"));
}

TEST_F(ReportWindow, AReportThatVanishedIsTakenOutOfTheTreeWhenClicked)
{
    report("Stays", "Alpha");
    report("Goes", "Beta");
    open();
    // Another user deletes the record behind the window's back.
    xb::WorkArea* a = xb::currentSession().findAlias(u"TWREPORTS");
    ASSERT_TRUE(a);
    // The record is found by walking the table. The comparison trims the value because character
    // fields are padded with spaces to their full width.
    a->goTop();
    while (!a->eof() && a->value(u"REPORTNAME").toString().trimmed() != u"Goes")
        a->skip();
    // Without a match the walk ends past the last record, where there would be nothing to delete
    // and the rest of the test would prove nothing.
    ASSERT_FALSE(a->eof());
    a->deleteRecord();
    // Reloading the table leaves the tree as it was, so the node of the deleted report is still
    // there to be clicked. That is the situation under test.
    engine->LoadReportTable();
    node("GBETA")->setExpanded(true);
    click(node("RGOES"));
    EXPECT_FALSE(node("RGOES"));
    EXPECT_FALSE(node("GBETA"));
    EXPECT_EQ(window->m_cGroupName, "Alpha"); // the first node, clicked instead
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(ReportWindow, MyReportsOnlyKeepsTheUsersOwnAndRestoresTheFilterExactly)
{
    report("Ann's", "Sales", "ANN", false);
    report("Bob's public", "Sales", "BOB", true);
    report("Bob's private", "Sales", "BOB", false);
    report("Everybody's", "Sales");
    open();
    ASSERT_TRUE(window->chkMyReports->isVisible());
    // Ann sees her own private report, Bob's public one and the one without an owner. Bob's
    // private report is the only one held back.
    EXPECT_EQ(reportNodes(), (QStringList{"Ann's", "Bob's public", "Everybody's"}));

    // The click goes 6 pixels from the left edge, where the check mark sits. The middle of a wide
    // control may lie beyond the part that responds to the mouse.
    QTest::mouseClick(window->chkMyReports, Qt::LeftButton, {}, QPoint(6, window->chkMyReports->height() / 2));
    EXPECT_TRUE(window->chkMyReports->isChecked());
    EXPECT_EQ(reportNodes(), QStringList{"Ann's"});
    QTest::mouseClick(window->chkMyReports, Qt::LeftButton, {}, QPoint(6, window->chkMyReports->height() / 2));
    EXPECT_EQ(reportNodes(), (QStringList{"Ann's", "Bob's public", "Everybody's"}));
    EXPECT_EQ(window->m_cReportFilter, QString());

    // The owner condition with the filter in force before, which returns as
    // it was; a name is a literal whatever it holds.
    const QString own = QStringLiteral("UPPER(ALLTRIM(USER)) == 'ANN'");
    // A leading star is taken off the earlier filter and put in front of the combined one, and a
    // star alone counts as no condition. The earlier filter gets brackets of its own: without
    // them, an OR inside it would let public reports of other users past the owner condition.
    const struct {
        QString before, after;
    } cases[] = {
        {QString(), u'*' + own},
        {QStringLiteral("*"), u'*' + own},
        {QStringLiteral("EMPTY(DATAGROUP)"), "*(" + own + ") AND (EMPTY(DATAGROUP))"},
        {QStringLiteral("*(EMPTY(DATAGROUP) OR PUBLIC)"), "*(" + own + ") AND ((EMPTY(DATAGROUP) OR PUBLIC))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        window->m_cReportFilter = c.before;
        window->SetReportFilter(Value(true));
        EXPECT_EQ(window->m_cReportFilter, c.after);
        EXPECT_EQ(engine->m_cReportFilter, window->m_cReportFilter);
        // Switching off must bring back the remembered text. It can't be worked out from the
        // combined filter, since an empty filter and a lone star both lead to the same one.
        window->SetReportFilter(Value(false));
        EXPECT_EQ(window->m_cReportFilter, c.before);
    }
    // Taken as a literal, this name owns no report, so the list is empty. If its quote ended the
    // literal, the .T. would make the condition true for every record and the list would fill.
    window->m_cUserName = QStringLiteral("X') OR .T. OR ('");
    window->m_cReportFilter.clear();
    window->SetReportFilter(Value(true));
    EXPECT_TRUE(reportNodes().isEmpty()) << reportNodes().join('|').toStdString();
}

TEST_F(ReportWindow, PageDownInTheTreeMovesOnOnlyFromASelectedReport)
{
    report("Contacts", "Sales");
    report("Second", "Sales");
    open();
    tree()->setFocus();
    // A group is selected: step 1 is not done, the key does nothing.
    EXPECT_TRUE(window->m_lSelectedGroup);
    QTest::keyClick(tree(), Qt::Key_PageDown);
    EXPECT_EQ(window->m_nCurrentStep, 1);
    // With a report selected, Page Up still does nothing because there is no step before the
    // first. Page Down is then allowed, and it sets up the data environment on the way to step 2.
    click(node("RCONTACTS"));
    QTest::keyClick(tree(), Qt::Key_PageUp);
    EXPECT_EQ(window->m_nCurrentStep, 1);
    QTest::keyClick(tree(), Qt::Key_PageDown);
    EXPECT_EQ(window->m_nCurrentStep, 2) << boxes.join('|').toStdString();
    EXPECT_TRUE(window->m_lEnvironmentIsSet);
    EXPECT_TRUE(window->cboSteps->currentText().startsWith("Step 2 - ")) << window->cboSteps->currentText().toStdString();
    // Step 2 may have moved the focus to one of its controls, so the key goes to whichever widget
    // has it, or to the window if none does.
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window.data(), Qt::Key_PageUp);
    EXPECT_EQ(window->m_nCurrentStep, 1);
}

TEST_F(ReportWindow, AFailedDataSetUpIsTriedAgainAndNeverCountedAsDone)
{
    report("Contacts", "Sales");
    // The engine is exchanged before the window opens, because open hands the current engine over
    // and the window keeps using that one.
    release(engine);
    engine = makeEngine(QStringLiteral("FailingSetupEngine"));
    FailingSetupEngine::attempts = 0;
    open();
    click(node("RCONTACTS"));
    ASSERT_EQ(window->m_cReportName, "Contacts");
    // Both flags must stay false after a failure. If either were set, the next call would take the
    // set-up as done and report success without data.
    EXPECT_FALSE(window->SetupDataEnvironment());
    EXPECT_FALSE(window->m_lEnvironmentIsSet);
    EXPECT_FALSE(engine->m_lEnvironmentIsSet);
    // The next call tries again rather than answering "done", and says why
    // each time.
    EXPECT_FALSE(window->SetupDataEnvironment());
    EXPECT_EQ(FailingSetupEngine::attempts, 2);
    EXPECT_EQ(boxes.count("The data source is not there."), 2);
    // Leaving step 1 is refused while the set-up fails.
    QTest::keyClick(tree(), Qt::Key_PageDown);
    EXPECT_EQ(window->m_nCurrentStep, 1);
    // The third attempt comes from Page Down: two direct calls, then one made by the window itself
    // when it tries to leave step 1.
    EXPECT_EQ(FailingSetupEngine::attempts, 3);
}

TEST_F(ReportWindow, ThePlaceKeptUnderTheWizardKeyReturnsInTheNextWindow)
{
    report("Contacts", "Sales");
    const QString key = QStringLiteral("Software\\Test\\Window\\");
    // The window is built by hand instead of with open, because the registry key and the status
    // settings must be set before Show.
    window = TWCreateForm<TWRWizard>();
    window->m_oReportEngine = Value(engine.get());
    window->m_cRegistryKey = key;
    window->m_lShowStatusBar = true;
    window->m_lShowStatusInPanel = true;
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    window->setGeometry(40, 50, 700, 480);
    // The place is read back from the window, so the second window is compared with where the
    // first one really stood.
    const QRect placed = window->geometry();
    engine.reset(); // the window releases its engine
    window->Release();
    delete window.data();
    // The place is written when the window closes, so it can be read only after the release. The
    // key already ends with a backslash, and "Wizard" is added to it as the last part.
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key + "Wizard", "Width").toInt(), 700);

    // The first engine went with the first window, so the second window needs one of its own. The
    // registry files are all that connects the two.
    engine = makeEngine();
    window = TWCreateForm<TWRWizard>();
    window->m_oReportEngine = Value(engine.get());
    window->m_cRegistryKey = key;
    window->m_lShowStatusBar = true;
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    EXPECT_EQ(window->geometry().size(), placed.size());
    EXPECT_EQ(window->geometry().topLeft(), placed.topLeft());
}

TEST_F(ReportWindow, RendersWholeAtBothFonts)
{
    report("Contact list", "Samples");
    report("History summary", "Samples");
    report("Quarterly", "Samples\\Archive");
    atNormalAndLargerFont([&](const char* scale) {
        // The second font needs a new window, and with the old window its engine goes too, so a
        // new one is made. On the first pass there is no window yet and the engine from the
        // fixture is used.
        if (window) {
            window->Release();
            delete window.data();
            engine = makeEngine();
        }
        open();
        // The window is already showing when this is set, and assigning the member creates
        // nothing, so the bar is created by an explicit call.
        window->m_lShowStatusBar = true;
        window->CreateStatusBar();
        node("GSAMPLES")->setExpanded(true);
        click(node("RCONTACT LIST"));
        QTest::qWait(50);
        expectButtonsWhole(window, {window->cmdNew, window->cmdCopy, window->cmdEdit, window->cmdDelete,
                                    window->cmdPreview, window->cmdPrint, window->cmdNext, window->cmdCancel});
        EXPECT_TRUE(saveWindowPng(window, "reportwindow-png", "reports-window", scale));
        // The filter step with its page.
        ASSERT_TRUE(window->SelectStep(2));
        QTest::qWait(50);
        expectButtonsWhole(window, {window->cmdBack, window->cmdNext, window->cmdPreview, window->cmdPrint});
        EXPECT_TRUE(saveWindowPng(window, "reportwindow-png", "reports-window-filter", scale));
    });
}

TEST_F(ReportWindow, TheStoredQueryGivesItsSelectWhateverItsForm)
{
    open();
    // In the older form the bracketed pieces are joined, and the semicolons, line ends and tabs
    // between them are dropped. In the script form the lines between TEXT and ENDTEXT are returned
    // joined by CR LF, even if the script used a bare LF. Text in neither form comes back as it
    // is.
    const struct {
        const char* script;
        const char* select;
    } cases[] = {
        // The older form: one string continued over lines.
        {"lcSQLSelect = [SELECT company, city ] + ;\r\n\t[FROM contact1 ] + ;\r\t[WHERE city = 'Oslo']",
         "SELECT company, city FROM contact1 WHERE city = 'Oslo'"},
        // The query script: every line up to ENDTEXT, whatever its line ends.
        {"TEXT TO lcSQLSelect NOSHOW\r\nSELECT company,\r\n  city\r\nFROM contact1\r\nENDTEXT",
         "SELECT company,\r\n  city\r\nFROM contact1"},
        {"text to lcSQLSelect noshow\nSELECT company\nFROM contact1\nendtext\n", "SELECT company\r\nFROM contact1"},
        {"TEXT TO lcSQLSelect NOSHOW\rSELECT * FROM contact1\rENDTEXT", "SELECT * FROM contact1"},
        {"SELECT * FROM contact1", "SELECT * FROM contact1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(window->GetSQLSelect(QString::fromUtf8(c.script)), QString::fromUtf8(c.select));
    }
}

TEST_F(ReportWindow, GroupedFieldsLeadTheSortOrderByTheirLevel)
{
    open();
    auto fields = xb::create<TWRFieldCollection>();
    // The number is the group level, with 0 for a field that isn't grouped. The levels are
    // deliberately out of order, so the result shows whether they are sorted: STATE with 1 has to
    // come before CITY with 2.
    const std::pair<const char*, int> columns[] = {{"CONTACT1.CITY", 2}, {"CONTACT1.COMPANY", 0}, {"CONTACT1.STATE", 1}};
    for (const auto& [name, level] : columns) {
        QObject* f = xb::callMethod(fields.get(), u"AddItem", {Value(name)}).toObject();
        ASSERT_TRUE(f);
        xb::setProperty(f, u"cFieldName", Value(name));
        xb::setProperty(f, u"cCaption", Value(QString::fromLatin1(name).section(u'.', 1)));
        xb::setProperty(f, u"nGroup", Value(level));
    }
    auto sorts = xb::create<TWRSortCollection>();
    // Each sort starts as descending. This makes it visible that the entries added for groups are
    // ascending, while an ordinary sort keeps its direction.
    const auto addSort = [&](const char* name, bool group) {
        QObject* s = xb::callMethod(sorts.get(), u"AddItem", {Value(name)}).toObject();
        xb::setProperty(s, u"cFieldName", Value(name));
        xb::setProperty(s, u"lGroup", Value(group));
        xb::setProperty(s, u"lAscending", Value(false));
    };
    addSort("CONTACT1.COMPANY", false);
    addSort("CONTACT1.ZIP", true); // a former group sort
    // The result counts the two fields with a level above 0. The ZIP entry is marked as a group
    // sort but no grouped field matches it, so it is removed.
    EXPECT_EQ(window->AddGroupsToSortCollection(Value(fields), Value(sorts)), 2);
    EXPECT_TRUE(engine->m_lHaveGroupedFields);
    QStringList order;
    for (int i = 1; i <= sorts->Count(); ++i) {
        auto* s = sorts->item<TWRSort>(i);
        // Each entry is written as name, order, group flag and ascending flag, with the flags as 0
        // or 1. "CONTACT1.STATE 1 1 1" is therefore first in order, a group and ascending.
        order << QStringLiteral("%1 %2 %3 %4").arg(s->m_cFieldName).arg(s->m_nOrder).arg(s->m_lGroup).arg(s->m_lAscending);
    }
    EXPECT_EQ(order, (QStringList{"CONTACT1.COMPANY 0 0 0", "CONTACT1.STATE 1 1 1", "CONTACT1.CITY 2 1 1"}));
    fields->Release();
    sorts->Release();
}

TEST_F(ReportWindow, AStepsPageIsMadeTheFirstTimeItShowsAndKeptAfterwards)
{
    report("Contacts", "Sales");
    open();
    click(node("RCONTACTS"));
    // Nothing has been made yet at this point. The null check makes the later comparison
    // meaningful, as it shows that step 2 creates the page.
    EXPECT_TRUE(window->oFilterPage().isNull());
    ASSERT_TRUE(window->SelectStep(2));
    QObject* page = window->oFilterPage().toObject();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->inherits("TWRFilterPage"));
    EXPECT_TRUE(static_cast<QWidget*>(page)->isVisible());
    ASSERT_TRUE(window->chkUseFilter);
    ASSERT_TRUE(window->SelectStep(1));
    ASSERT_TRUE(window->SelectStep(2));
    // The same object must come back after a trip to step 1. A new page would lose whatever the
    // user had set on the old one.
    EXPECT_EQ(window->oFilterPage().toObject(), page);
    // A report without an options page has no step 4 in the list.
    for (int i = 0; i < window->cboSteps->count(); ++i)
        EXPECT_FALSE(window->cboSteps->itemText(i).contains(" - Report")) << window->cboSteps->itemText(i).toStdString();
}

TEST_F(ReportWindow, TheOutputStepFollowsTheOutputAndAPreviewBecomesThePrinter)
{
    report("Contacts", "Sales");
    open();
    click(node("RCONTACTS"));
    // The preview is set before the step is entered, since entering step 5 is what turns it into
    // PRINTER and selects button 1.
    window->m_cOutput = QStringLiteral("PREVIEW");
    ASSERT_TRUE(window->SelectStep(5));
    auto* page = qobject_cast<TWROutputOptionsPage*>(window->oOutputPage().toObject());
    ASSERT_TRUE(page);
    EXPECT_EQ(window->m_cOutput, "PRINTER");
    EXPECT_EQ(page->opgOutput->controlValue().toInt(), 1);
    const auto button = [&](int n) { return qobject_cast<QAbstractButton*>(page->opgOutput->Buttons(n).toObject()); };
    // PRINTER comes last because it is already selected on entry, and clicking it first would
    // change nothing. Each row gives the button, the output it must set, which controls are
    // enabled, and whether the step then counts as done.
    const struct {
        int button;
        const char* output;
        bool printSetup, file, done;
    } cases[] = {
        {2, "FILE", false, true, false}, // a file to be chosen: the step is not done
        {3, "EMAIL", false, false, true},
        {1, "PRINTER", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        QTest::mouseClick(button(c.button), Qt::LeftButton, {}, QPoint(6, button(c.button)->height() / 2));
        EXPECT_EQ(window->m_cOutput, c.output);
        EXPECT_EQ(page->cmdPrintSetup->isEnabled(), c.printSetup);
        EXPECT_EQ(page->cmdType->isEnabled(), c.file);
        EXPECT_EQ(page->chkDisplayFile->isEnabled(), c.file);
        EXPECT_EQ(window->stepResult(5), c.done);
        EXPECT_EQ(window->cmdPrint->isEnabled(), c.done);
    }
    window->m_cOutput = QStringLiteral("FILE");
    window->m_cOutputFileName = dir.filePath("contacts.csv");
    // Both values were assigned directly, so the page doesn't know them until the refresh. With a
    // file name given, the step counts as done, unlike the FILE case above, where the name was
    // missing.
    window->RefreshSteps();
    EXPECT_EQ(page->txtOutputFileName->text(), window->m_cOutputFileName);
    EXPECT_TRUE(window->stepResult(5));
    // The ampersand only marks the shortcut letter and is removed before the comparison. For a
    // file the button says Process.
    EXPECT_EQ(window->cmdPrint->text().remove(u'&'), "Process");
    atNormalAndLargerFont([&](const char* scale) {
        QTest::qWait(20);
        EXPECT_TRUE(saveWindowPng(window, "reportwindow-png", "reports-window-output", scale));
    });
}

TEST_F(ReportWindow, TheSettingsARunHandsTheEngineFollowTheFormAndItsKeywords)
{
    report("Contacts", "Sales");
    open();
    click(node("RCONTACTS"));
    // A fixed date in the past can't be confused with today's, so the checks can tell a date that
    // was handed over from a default.
    const QDate printed(2008, 6, 30);
    // The cases run in this order on one window and one engine, so settings carry over from case
    // to case. Each arranges what it checks, and the second also shows that ShowFilter from the
    // first is switched off again.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> check;
    } cases[] = {
        {"keywords in any case, the window's report date",
         [&] {
             // Keywords are separated by a carriage return and match in any case, while the engine
             // receives the original text unchanged.
             window->m_cReportProp = QStringLiteral("ShowFilter\rSHOWUSER");
             window->m_dReportDate = Value(printed);
         },
         [&] {
             EXPECT_TRUE(engine->m_lDisplayFilter);
             EXPECT_TRUE(engine->m_lShowUser);
             EXPECT_EQ(engine->m_dReportDate.toDate(), printed);
             EXPECT_EQ(engine->m_cReportProp, "ShowFilter\rSHOWUSER");
         }},
        {"SHOWTIME prints the time of the run",
         [&] { window->m_cReportProp = QStringLiteral("showtime"); },
         [&] {
             EXPECT_FALSE(engine->m_lDisplayFilter);
             // The window still holds the plain date from the first case. SHOWTIME must replace it
             // with a value that has a time of day.
             EXPECT_TRUE(engine->m_dReportDate.isDateTime());
         }},
        {"a summary only of grouped fields",
         [&] {
             // The form asks for a summary, but the engine knows of no grouped fields, so the
             // request is turned down. The next case changes just that flag and gets its summary.
             window->m_lSummary = true;
             engine->m_lHaveGroupedFields = false;
         },
         [&] { EXPECT_FALSE(engine->m_lSummary); }},
        {"a summary of grouped fields",
         [&] {
             window->m_lSummary = true;
             engine->m_lHaveGroupedFields = true;
         },
         [&] { EXPECT_TRUE(engine->m_lSummary); }},
        {"the output and the page range",
         [&] {
             window->m_cOutput = QStringLiteral("FILE");
             window->m_cOutputFileName = QStringLiteral("out.csv");
             window->m_cOutputClass = QStringLiteral("TWROUTPUTDELIMITED");
             window->m_nStartPage = 3;
             window->m_nEndPage = 7;
             window->m_lRefreshData = true;
         },
         [&] {
             EXPECT_EQ(engine->m_cOutput, "FILE");
             EXPECT_EQ(engine->m_cOutputFileName, "out.csv");
             EXPECT_EQ(engine->m_cOutputClass, "TWROUTPUTDELIMITED");
             EXPECT_EQ(engine->m_nStartPage, 3);
             EXPECT_EQ(engine->m_nEndPage, 7);
             EXPECT_TRUE(engine->m_lRefreshData);
             EXPECT_EQ(engine->m_cReportName, "Contacts");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The window plays two parts here: it runs the method and is also the form the settings
        // are read from. Further down, the same method reads another form.
        window->SetReportEngineProperties(Value(static_cast<QObject*>(window.data())));
        c.check();
    }

    // A form that names no user hands over the report, never the output:
    // the report date is today's.
    engine->m_cOutput = QStringLiteral("PRINTER");
    WizardLikeForm wizard;
    window->SetReportEngineProperties(Value(static_cast<QObject*>(&wizard)));
    // The last case left FILE and an old report date on the engine. The output was put back to
    // PRINTER to show it isn't overwritten, and the old date has to give way to today's.
    EXPECT_EQ(engine->m_cReportName, "Drafted");
    EXPECT_EQ(engine->m_cOutput, "PRINTER");
    EXPECT_EQ(engine->m_dReportDate.toDate(), QDate::currentDate());
}

TEST_F(ReportWindow, AssigningTheStatusPanelOrTheSummaryTakesEffectAtOnce)
{
    report("Contacts", "Sales");
    open();
    // Assigning the member directly runs no further code, so the bar has to be created by hand.
    // The later changes go through setProperty, which is what triggers the immediate effect.
    window->m_lShowStatusBar = true;
    window->CreateStatusBar();
    ASSERT_EQ(window->oStatusBar->PanelCount(), 1);
    // The status panel comes and goes with the setting.
    xb::setProperty(window, u"lShowStatusInPanel", Value(true));
    ASSERT_EQ(window->oStatusBar->PanelCount(), 2);
    window->ShowStatus(Value(QStringLiteral("Counting")));
    // Called without an argument, ShowStatus returns the current text, which confirms that the new
    // panel received it.
    EXPECT_EQ(window->ShowStatus(), "Counting");
    xb::setProperty(window, u"lShowStatusInPanel", Value(false));
    EXPECT_EQ(window->oStatusBar->PanelCount(), 1);

    // A change of the summary setting closes the finished result; the same
    // value leaves it open.
    RecordingDataEngine data;
    // The engine gets a pointer to a local object. It is cleared at the end of the test, because
    // the object is destroyed before TearDown deals with the window and engine.
    engine->m_oData = Value(static_cast<QObject*>(&data));
    // This opens a small table under the alias RESULT2 and names it in cCursor2, so that the
    // window finds a finished result to close.
    const auto openResult = [&] {
        const xb::TablePtr t = xb::Table::createCursor(QStringLiteral("RESULT2"), {xb::FieldDef{QStringLiteral("NAME"), 'C', 10, 0}});
        xb::currentSession().select(xb::currentSession().attach(t, QStringLiteral("RESULT2"), 0));
        data.cCursor2 = QStringLiteral("RESULT2");
    };
    openResult();
    // False is the value the window already has, so the result stays open. The change to true that
    // follows makes it out of date, and its alias disappears.
    xb::setProperty(window, u"lSummary", Value(false));
    EXPECT_TRUE(xb::currentSession().findAlias(u"RESULT2"));
    xb::setProperty(window, u"lSummary", Value(true));
    EXPECT_FALSE(xb::currentSession().findAlias(u"RESULT2"));
    EXPECT_TRUE(window->m_lSummary);
    engine->m_oData = Value::null();
}

#include "moc_reportfixture.cpp"
#include "test_twrwizard.moc"
