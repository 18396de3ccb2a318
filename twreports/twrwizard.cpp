/*
 * Drives a five-step window in which a report is picked from a tree, filtered, sorted, given
 * options and an output, and then previewed or printed. Selecting a report node has the engine
 * load that report and copies the engine's settings into the window; a run copies the window's
 * settings back and calls RunReport. FinishSetup builds the query, the engine settings and the
 * tree once, and SelectReport, Finish and Show start with it. Window and engine both hold an
 * environment flag, which ClearDataEnvironment resets together so that the next run sets its data
 * up again.
 */
#include "twreports/twrwizard.h"
#include "twreports/twroutputfiledialog.h"

#include "twreports/twrbrowseform.h"
#include "twreports/twrengine.h"
#include "twreports/twrreport.h"
#include "twreports/twrrunsettings.h"
#include "twreports/twrsortpage.h"

#include "platform/os/paths.h"
#include "platform/runtime/userstop.h"
#include "platform/ui/escapestop.h"
#include "platform/table/tablepath.h"
#include "twcommon/twactivex.h"
#include "twcommon/twkeys.h"
#include "twcommon/twlogger.h"
#include "twcommon/twmessage.h"
#include "twcommon/twresizer.h"
#include "twcommon/twtreeview.h"
#include "twquery/twcondition.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "twcommon/twbase.h"
#include "twcommon/twctrlbase.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using xb::Value;

TW_REGISTER_FORM(TWRWizard, "TWReports");

namespace {

// Gives nullptr for null and for any value that is not an object, so callers need one test before
// they use the result.
QObject* obj(const Value& v) { return v.isObject() ? v.toObject() : nullptr; }

// An absent object and an absent property both read as an empty string, which lets callers chain
// lookups on optional objects without testing first.
QString textOf(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

int countOf(const Value& collection)
{
    QObject* c = obj(collection);
    if (!c)
        return 0;
    // Some collections offer Count as a property and others as a method, so both are tried. A
    // failed call counts as 0, which callers treat like an empty collection.
    if (xb::hasProperty(c, u"Count"))
        return xb::getProperty(c, u"Count").toInt();
    Value n;
    return xb::tryCallMethod(c, u"Count", {}, &n) ? n.toInt() : 0;
}

// The full group path a group node stands for, kept beside its text (which
// is only the path's last part).
constexpr int GroupPathRole = Qt::UserRole + 41;

QString localText(const char* id, const char* english)
{
    return TWLocalizedText(QString::fromLatin1(id), QString::fromUtf8(english));
}

// Builds a captioned control of type T, which must offer setText and m_nTabIndex. The display form
// of the caption goes on the control, while the localized caption itself goes to the accessible
// name.
template <class T>
T* captioned(QWidget* parent, const char* name, const char* id, const char* english, int tabIndex)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    const QString caption = localText(id, english);
    w->setText(TWCaptionForDisplay(caption));
    TWSetAccessibleName(w, caption);
    w->m_nTabIndex = tabIndex;
    // Push buttons get a minimum width taken from their own caption, so a long translation is not
    // cut: a caption 60 pixels wide gives 76. Other control types keep their natural width.
    if constexpr (std::is_base_of_v<QPushButton, T>)
        w->setMinimumWidth(w->fontMetrics().horizontalAdvance(w->text()) + 16);
    return w;
}

// The stored group path is what tells the two kinds of node apart. AddGroup sets it and AddReport
// does not, and a role that was not set reads back as an invalid variant.
bool isGroupNode(const QTreeWidgetItem* item)
{
    return item && item->data(0, GroupPathRole).isValid();
}

} // namespace

TWRWizard::TWRWizard(QWidget* parent) : TWWizardForm(5, parent)
{
    setWindowTitle(QStringLiteral("Report Wizard"));
    // Resizable, without minimise and maximise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setMinimumSize(595, 372);
    // Preview and Print take the place of the Finish button. The refresh hook hides it again, so a
    // refresh cannot leave it showing beside them.
    cmdFinish->hide();
    cmdFinish->onRefresh = [this] { cmdFinish->hide(); };
    const QString close = localText("CMD_CAP_CLOSE", "Close");
    cmdCancel->setText(TWCaptionForDisplay(close));
    TWSetAccessibleName(cmdCancel, close);

    buildFirstStep();
    // The later steps: what each is for; their pages are placed on them the
    // first time they show.
    const char* descriptions[][2] = {
        {"LBL_CAP_FILTER_DESCRIP", "Filtering allows you to specify which records will appear in the report."},
        {"LBL_CAP_SORT_DESCRIP", "Sorting allows you to specify how the records will be ordered in the report."},
        {"LBL_CAP_OPTIONS_DESCRIP", "Set the options of the report."},
        {"LBL_CAP_OUTPUT_DESCRIP", "Select the output options for the report."}};
    // Step 1 has its own page content, so the descriptions begin with step 2: step 2 reads row 0
    // and step 5 reads row 3.
    for (int step = 2; step <= 5; ++step) {
        TWPage* page = pgfWizard->stepPage(step);
        auto* label = new TWWizardLabel(page);
        label->setObjectName(QStringLiteral("lblStep%1").arg(step));
        label->setText(localText(descriptions[step - 2][0], descriptions[step - 2][1]));
        label->setWordWrap(true);
        // The order in this box matters later: the label is item 0 and the stretch is last.
        // StepSelected inserts its check boxes at index 1, and placePage puts the page just before
        // the stretch.
        auto* box = new QVBoxLayout(page);
        box->addWidget(label);
        box->addStretch(1);
    }

    cmdPreview = captioned<TWWizardCommandButton>(this, "cmdPreview", "CMD_CAP_PREVIEW", "Pre\\<view", 8);
    cmdPrint = captioned<TWWizardCommandButton>(this, "cmdPrint", "CMD_CAP_PRINT", "\\<Print", 9);
    cmdPreview->onClick = [this] { Finish(Value(true)); };
    cmdPrint->onClick = [this] { Finish(); };
    // Evaluated at each refresh and not once here, since the selection and the tree change. Both
    // buttons need a report node selected, not a group, and a tree that holds something.
    const auto runnable = [this] { return !m_lSelectedGroup && m_tree && m_tree->topLevelItemCount() > 0; };
    cmdPreview->onRefresh = [this, runnable] { cmdPreview->setEnabled(runnable()); };
    cmdPrint->onRefresh = [this, runnable] {
        // The caption follows the output kind: PRINTER and PREVIEW read Print, FILE reads Process,
        // and any other value reads Send. The output can change while the window is open, so the
        // text is worked out again at each refresh.
        const QString caption = m_cOutput == u"PRINTER" || m_cOutput == u"PREVIEW" ? localText("CMD_CAP_PRINT", "\\<Print")
                                : m_cOutput == u"FILE"                            ? localText("CMD_CAP_PROCESS", "P\\<rocess")
                                                                                  : localText("CMD_CAP_SEND", "\\<Send");
        cmdPrint->setText(TWCaptionForDisplay(caption));
        TWSetAccessibleName(cmdPrint, caption);
        // Print also depends on the result of the last step, the one that StepRule refuses for
        // FILE output without a file name. Preview has no such test because Finish switches its
        // output to PREVIEW.
        cmdPrint->setEnabled(runnable() && stepResult(m_nMaxSteps));
    };
    // Preview and Print sit in the wizard's button row, after Help.
    if (auto* main = qobject_cast<QVBoxLayout*>(layout()))
        if (auto* row = qobject_cast<QHBoxLayout*>(main->itemAt(main->count() - 1)->layout())) {
            // The button row has to be the last item of the main layout at this point;
            // CreateStatusBar later adds the status bar below it. With Help at index 4, Preview
            // goes to 5 and Print to 6.
            const int help = row->indexOf(cmdHelp);
            row->insertWidget(help + 1, cmdPreview);
            row->insertWidget(help + 2, cmdPrint);
        }

    oResizer = new TWPersistResizer(this);
    oResizer->setObjectName(QStringLiteral("oResizer"));
    // The registry key is not known to the resizer yet. Show sets the key and then restores the
    // size and position itself.
    oResizer->m_lRestoreOnInit = false;
    resize(640, 440);
}

void TWRWizard::buildFirstStep()
{
    TWPage* page = pgfWizard->stepPage(1);
    lblReport = new TWWizardLabel(page);
    lblReport->setObjectName(QStringLiteral("lblReport"));
    lblReport->setText(localText("LBL_CAP_REPORT_DESCRIP", "Select the report you wish to run. You can also create a new "
                                                           "report or modify or delete an existing report."));
    lblReport->setWordWrap(true);
    lblReport->m_nTabIndex = 1;

    oImageList = new TWImageListControl(this);
    oImageList->setObjectName(QStringLiteral("oImageList"));
    oImageList->hide();

    m_tree = new TWTreeViewControl(page);
    m_tree->setObjectName(QStringLiteral("oTree"));
    m_tree->m_nTabIndex = 2;
    TWSetAccessibleName(m_tree, localText("LBL_CAP_REPORTS", "Reports"));
    // The picture numbers follow the order of the list in LoadImages: 1 is the closed folder, 2
    // the report, 3 the open folder. Report nodes keep their picture, hence the group test.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (isGroupNode(item))
            item->setIcon(0, oImageList->icon(Value(3)));
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (isGroupNode(item))
            item->setIcon(0, oImageList->icon(Value(1)));
    });

    edtComments = new TWWizardEditBox(page);
    edtComments->setObjectName(QStringLiteral("edtComments"));
    edtComments->m_cControlSource = QStringLiteral("thisform.cComments");
    edtComments->setReadOnly(true);
    edtComments->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edtComments->m_nTabIndex = 3;
    edtComments->setMaximumHeight(edtComments->fontMetrics().lineSpacing() * 4 + 12);
    TWSetAccessibleName(edtComments, localText("LBL_CAP_COMMENTS", "Comments"));

    cmdNew = captioned<TWWizardCommandButton>(page, "cmdNew", "CMD_CAP_NEW", "\\<New...", 4);
    cmdCopy = captioned<TWWizardCommandButton>(page, "cmdCopy", "CMD_CAP_COPY", "\\<Copy...", 5);
    cmdEdit = captioned<TWWizardCommandButton>(page, "cmdEdit", "CMD_CAP_EDIT", "\\<Edit...", 6);
    cmdDelete = captioned<TWWizardCommandButton>(page, "cmdDelete", "CMD_CAP_DELETE", "\\<Delete", 7);
    // Each runs the window's method of its name; a button whose method the
    // window lacks, or whose right it does not have, stays disabled.
    const std::pair<TWWizardCommandButton*, const char16_t*> actions[] = {
        {cmdNew, u"NewReport"}, {cmdCopy, u"CopyReport"}, {cmdEdit, u"EditReport"}, {cmdDelete, u"DeleteReport"}};
    for (const auto& [button, method] : actions) {
        // The lambdas outlive this loop and its local array, so they capture the plain pointer and
        // a string of their own instead of the loop's bindings.
        TWWizardCommandButton* b = button;
        const QString name = QString::fromUtf16(method);
        b->onClick = [this, name] { xb::callMethod(this, name); };
        b->setProperty("twMethod", name);
        b->onRefresh = [this, b] { b->setEnabled(managementAllowed(b)); };
    }

    chkRefreshData = captioned<TWWizardCheckBox>(page, "chkRefreshData", "CHK_REFRESH_DATA", "Refresh \\<data", 8);
    chkRefreshData->m_cControlSource = QStringLiteral("thisform.lRefreshData");
    chkRefreshData->setEnabled(false);
    chkMyReports = captioned<TWWizardCheckBox>(page, "chkMyReports", "CHK_MY_REPORTS_ONLY", "\\<My reports only", 9);
    chkMyReports->setVisible(false);
    // The clicked signal comes from a user's click and not from setChecked in code, so changing
    // the box from code does not refilter and reload the tree.
    connect(chkMyReports, &QAbstractButton::clicked, this, [this](bool on) {
        TWRunEvent(chkMyReports, QStringLiteral("Click"), [this, on] { SetReportFilter(Value(on)); });
    });

    auto* buttons = new QVBoxLayout;
    for (QWidget* b : {static_cast<QWidget*>(cmdNew), static_cast<QWidget*>(cmdCopy), static_cast<QWidget*>(cmdEdit),
                       static_cast<QWidget*>(cmdDelete)})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* grid = new QGridLayout(page);
    grid->addWidget(lblReport, 0, 0, 1, 2);
    grid->addWidget(m_tree, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(edtComments, 2, 0, 1, 2);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(chkMyReports);
    boxes->addStretch(1);
    boxes->addWidget(chkRefreshData);
    grid->addLayout(boxes, 3, 0, 1, 2);
    // The tree takes the spare height and width when the window grows; the comments box stays
    // within the maximum height set above.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
}

bool TWRWizard::Init()
{
    // The order below counts: LoadImages asks m_oUtility for pictures, so the utility object comes
    // first. Init fails when the base class fails or when no report engine could be made, since
    // the rest of the window works through the engine.
    if (!TWWizardForm::Init())
        return false;
    // A caption that is already set is left alone; the localized title is used when there is none.
    if (m_cCaption.isEmpty())
        setWindowTitle(localText("FRM_CAP_REPORT_WIZARD", "Report Wizard"));
    m_cDefaultStatusMessage = localText("STR_DEFAULT_STATUS", "Ready");
    // An instance of its own is preferred, and the shared public object is the fallback when the
    // class cannot be created. FinishSetup looks for the public object once more if this left
    // nothing.
    if (!m_oUtility.isObject()) {
        const xb::ObjectRef u = xb::createObject(QStringLiteral("TWUtility"), QString());
        m_oUtility = u ? Value(u) : Value(TWPublicObject(QStringLiteral("oUtility")));
    }
    makeReportEngine();
    if (!engine())
        return false;
    LoadImages();
    // The tree: lines from the root, pictures, the selection kept in view
    // without the focus, label editing on a click of the selected node.
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setIndentation(25);
    m_tree->setRootIsDecorated(true);
    m_tree->setHeaderHidden(true);
    m_tree->setSortingEnabled(false);
    m_tree->setImageList(Value(static_cast<QObject*>(oImageList)));
    m_tree->setFont(font());
    return true;
}

xb::Value TWRWizard::oTree() const
{
    return m_tree ? Value(static_cast<QObject*>(m_tree)) : Value::null();
}

void TWRWizard::milestone(const QString& text) const
{
    // Without a public logger that has LogMilestone this does nothing, so the set-up steps can
    // report their progress without testing for one.
    if (QObject* logger = TWPublicObject(QStringLiteral("oLogger")); logger && xb::hasMethod(logger, u"LogMilestone"))
        xb::callMethod(logger, u"LogMilestone", {Value(text)});
}

void TWRWizard::showEngineMessage()
{
    TWReportEngine* e = engine();
    if (!e || e->m_cErrorMessage.isEmpty())
        return;
    // In quiet mode the text stays in the engine for the caller to read. Otherwise it is cleared
    // after this point even when no message object exists to show it.
    if (m_lQuiet)
        return;
    // A message of just "*" is cleared without being shown.
    if (e->m_cErrorMessage != u"*")
        if (QObject* m = obj(m_oMessage))
            xb::callMethod(m, u"ErrorMessage", {Value(e->m_cErrorMessage)});
    e->m_cErrorMessage.clear();
}

// --- steps ------------------------------------------------------------------

void TWRWizard::SetupSteps()
{
    const char* prompts[][2] = {{"STR_WIZARD_STEP_1", "Select report"},
                                {"STR_WIZARD_STEP_2", "Filter"},
                                {"STR_WIZARD_STEP_3", "Sort"},
                                {"STR_WIZARD_STEP_4", "Report options"},
                                {"STR_WIZARD_STEP_5", "Output"}};
    // The rule and the offer are passed as text that names this window's methods, so step 3 gets
    // "thisform.StepRule(3)" and "thisform.StepOffered(3)". Step 1 is offered unconditionally and
    // gets a plain true.
    for (int n = 1; n <= 5; ++n)
        setStep(n, localText(prompts[n - 1][0], prompts[n - 1][1]), Value(QStringLiteral("thisform.StepRule(%1)").arg(n)),
                n == 1 ? Value(true) : Value(QStringLiteral("thisform.StepOffered(%1)").arg(n)));
}

// Says whether what the user entered in a step will do. Step 1 needs a report name, which
// selecting a group clears. Step 5 refuses FILE with a blank file name, while PRINTER passes with
// no name at all. The other steps have nothing to refuse.
bool TWRWizard::StepRule(int tnStep)
{
    switch (tnStep) {
    case 1:
        return !m_cReportName.isEmpty() && m_tree && m_tree->topLevelItemCount() > 0;
    case 5:
        return !m_cOutputFileName.trimmed().isEmpty() || m_cOutput != u"FILE";
    default:
        return true;
    }
}

bool TWRWizard::StepOffered(int tnStep)
{
    // Steps 2 to 5 need a loaded report, and a selected group does not count as one. Each then
    // adds its own permissions, and sorting also needs at least one field to sort on.
    const bool report = !m_cReportName.isEmpty() && !m_lSelectedGroup;
    switch (tnStep) {
    case 1:
        return true;
    case 2:
        return report && m_lAllowFilter && m_lAllowAnyFilter;
    case 3:
        return report && m_lHaveFields && m_lAllowSort && m_lAllowAnySort;
    case 4: {
        if (!report || !m_lAllowReportOptions)
            return false;
        TWReportEngine* e = engine();
        // The options step exists for reports whose object names an options page class that is
        // registered. When the object gives no library name, TWReports is assumed, as StepSelected
        // does when it creates the page.
        QObject* r = e ? obj(e->m_oReport) : nullptr;
        const QString cls = textOf(r, u"cReportOptionPageClass").trimmed();
        const QString library = textOf(r, u"cReportOptionPageLibrary").trimmed();
        // A page that is not there would make an empty step.
        return !cls.isEmpty() && xb::isClassRegistered(cls, library.isEmpty() ? QStringLiteral("TWReports") : library);
    }
    case 5:
        return report && m_lAllowOutputOptions;
    default:
        return false;
    }
}

// Leaving step 1 is where the data environment is set up and the fields are fetched, because the
// filter and sort steps depend on them. If either fails the step does not count as done. Leaving
// step 3 first collects the sort list from its page.
bool TWRWizard::StepDone(int tnStep)
{
    if (tnStep == 3)
        takeSortPage();
    if (tnStep != 1)
        return true;
    return SetupDataEnvironment(Value(false)) && GetFieldsCollection();
}

void TWRWizard::takeSortPage()
{
    // The page hands its list to the sort collection when it loses the
    // focus; a step left or a run started by an access key keeps the focus
    // where it was.
    if (auto* page = qobject_cast<TWRSortPage*>(m_sortPage); page && page->wasShown() && m_nCurrentStep == 3)
        page->FillSortCollection();
}

void TWRWizard::LoadStepsCombo()
{
    TWWizardForm::LoadStepsCombo();
    const QString step = localText("STR_STEP", "Step");
    for (int i = 0; i < cboSteps->count(); ++i) {
        const QString text = cboSteps->itemText(i);
        // The test for the prefix keeps an item from being numbered twice when its text already
        // carries it. The second item, "Filter", becomes "Step 2 - Filter".
        if (!text.startsWith(step + u' '))
            cboSteps->setItemText(i, step + u' ' + QString::number(i + 1) + QStringLiteral(" - ") + text);
    }
}

void TWRWizard::RefreshSteps()
{
    TWWizardForm::RefreshSteps();
    refreshControls();
}

void TWRWizard::refreshControls()
{
    for (TWWizardCommandButton* b : {cmdNew, cmdCopy, cmdEdit, cmdDelete, cmdPreview, cmdPrint})
        if (b && b->onRefresh)
            b->onRefresh();
    if (chkMyReports)
        chkMyReports->setVisible(!m_cUserName.trimmed().isEmpty());
    if (chkRefreshData) {
        // With a forced refresh the choice is meaningless, so the box is hidden and the flag held
        // at true. Otherwise a flag that is set while the box is disabled is dropped: SelectReport
        // disables the box, and Finish enables it once a run has been made.
        if (m_lAlwaysRefreshData) {
            chkRefreshData->hide();
            m_lRefreshData = true;
        } else {
            if (!m_lRefreshDataEnabled && m_lRefreshData)
                m_lRefreshData = false;
            chkRefreshData->setChecked(m_lRefreshData);
            chkRefreshData->setEnabled(m_lRefreshDataEnabled);
        }
    }
    // The text is compared first because setting it again would throw away the user's selection
    // and cursor place at each refresh.
    if (edtComments && edtComments->toPlainText() != m_cComments)
        edtComments->setPlainText(m_cComments);
}

void TWRWizard::SetHelpIDs()
{
    for (int n = 1; n <= m_nMaxSteps; ++n)
        m_aSteps->set(n, twstep::HelpId, Value(GetContextHelpID(QStringLiteral("REPORT WIZARD STEP %1").arg(n))));
}

// Looks the description up in the first column of the engine's HELP rows, ignoring case and outer
// blanks. The ID is read from column 8, or from the last column when the rows are narrower. No
// engine, no rows and no match all give 0.
int TWRWizard::GetContextHelpID(const QString& tcDescription)
{
    TWReportEngine* e = engine();
    if (!e)
        return 0;
    const xb::ArrayPtr rows = xb::Array::make(1, 8);
    if (e->GetWizardsArray(rows, QStringLiteral("HELP")) <= 0)
        return 0;
    for (int r = 1; r <= rows->rows(); ++r)
        if (rows->at(r, 1).toString().trimmed().compare(tcDescription.trimmed(), Qt::CaseInsensitive) == 0)
            return int(rows->at(r, std::min(8, rows->cols())).toInt());
    return 0;
}

// --- step pages -----------------------------------------------------------------

Value TWRWizard::pageValue(QWidget* page)
{
    return page ? Value(static_cast<QObject*>(page)) : Value::null();
}

// Creates a step's page from its class name and puts it on the step. It gives nullptr when the
// class is not registered or does not make a widget; StepSelected then keeps a null pointer and
// tries again the next time the step shows.
QWidget* TWRWizard::placePage(int step, const QString& cls, const QString& library)
{
    if (cls.trimmed().isEmpty() || !xb::isClassRegistered(cls.trimmed(), library.trimmed()))
        return nullptr;
    const xb::ObjectRef made = xb::createObject(cls.trimmed(), library.trimmed());
    auto* page = qobject_cast<QWidget*>(made.get());
    if (!page)
        return nullptr;
    TWPage* host = pgfWizard->stepPage(step);
    page->setParent(host);
    // The place is just before the stretch. On step 2 the box holds the label, the check box and
    // the stretch, a count of 3, so the page goes in at index 2.
    if (auto* box = qobject_cast<QVBoxLayout*>(host->layout()))
        box->insertWidget(box->count() - 1, page, 1);
    page->show();
    // The window grows to what the new page needs at the font in use.
    if (layout()) {
        // The layout is activated first so that its minimum already includes the new page. Both
        // sizes go through expandedTo, so a window the user has made larger is not shrunk.
        layout()->activate();
        setMinimumSize(minimumSize().expandedTo(layout()->totalMinimumSize()));
        resize(size().expandedTo(minimumSize()));
    }
    // The object reference is kept beside the plain widget pointer that the caller stores. The two
    // belong together: StepSelected and ReleaseMembers clear both.
    if (step == 2)
        m_filterPageRef = made;
    else if (step == 3)
        m_sortPageRef = made;
    else if (step == 4)
        m_optionPageRef = made;
    else
        m_outputPageRef = made;
    return page;
}

// Fills a step the first time it is shown and refreshes its controls on later visits. The controls
// and pages are created once and found again through their members, which are null until then.
void TWRWizard::StepSelected(int tnStep)
{
    TWWizardForm::StepSelected(tnStep);
    TWReportEngine* e = engine();
    const bool writable = e && e->m_lReportsTableWritable;
    switch (tnStep) {
    case 2:
        // The check box is inserted before the page is placed, so it ends up between the
        // description and the page.
        if (!chkUseFilter) {
            chkUseFilter = captioned<TWWizardCheckBox>(pgfWizard->stepPage(2), "chkUseFilter", "CHK_CAP_SAME_FILTER",
                                                       "Use same filter next time report is run", 1);
            chkUseFilter->m_cControlSource = QStringLiteral("thisform.lUseFilter");
            if (auto* box = qobject_cast<QVBoxLayout*>(pgfWizard->stepPage(2)->layout()))
                box->insertWidget(1, chkUseFilter);
        }
        // Set at each visit, since the selected report may have changed meanwhile. Keeping the
        // filter for next time is offered while the reports table is writable.
        chkUseFilter->setEnabled(writable);
        chkUseFilter->setChecked(m_lUseFilter);
        if (!m_filterPage)
            m_filterPage = placePage(2, m_cFilterPageClass, m_cFilterPageLibrary);
        break;
    case 3:
        if (!chkLastSort) {
            TWPage* host = pgfWizard->stepPage(3);
            chkLastSort = captioned<TWWizardCheckBox>(host, "chkLastSort", "CHK_CAP_SAME_SORT",
                                                      "Use same sort next time report is run", 1);
            chkLastSort->m_cControlSource = QStringLiteral("thisform.lStoreLastSort");
            lblGroupString = new TWWizardLabel(host);
            lblGroupString->setObjectName(QStringLiteral("lblGroupString"));
            if (auto* box = qobject_cast<QVBoxLayout*>(host->layout())) {
                box->insertWidget(1, chkLastSort);
                box->insertWidget(2, lblGroupString);
            }
        }
        chkLastSort->setEnabled(writable);
        chkLastSort->setChecked(m_lStoreLastSort);
        if (!m_sortPage)
            m_sortPage = placePage(3, m_cSortPageClass, m_cSortPageLibrary);
        // The page writes the sentence as it shows.
        lblGroupString->setText(m_cGroupString);
        lblGroupString->setVisible(!m_cGroupString.isEmpty());
        break;
    case 4: {
        // The report object names its options page; another report may
        // name another one, which then takes the old one's place.
        QObject* r = e ? obj(e->m_oReport) : nullptr;
        const QString cls = textOf(r, u"cReportOptionPageClass").trimmed();
        const QString library = textOf(r, u"cReportOptionPageLibrary").trimmed();
        // The old page is dropped when the current report names no options page or a different
        // class; names that differ in case alone count as the same. The class name is recorded
        // only after a page was really made, so a failed attempt leaves no trace.
        if (m_optionPage && (cls.isEmpty() || cls.compare(m_optionPageClass, Qt::CaseInsensitive) != 0)) {
            m_optionPageRef = xb::ObjectRef();
            m_optionPage = nullptr;
            m_optionPageClass.clear();
        }
        if (!m_optionPage && !cls.isEmpty()) {
            m_optionPage = placePage(4, cls, library.isEmpty() ? QStringLiteral("TWReports") : library);
            if (m_optionPage)
                m_optionPageClass = cls;
        }
        break;
    }
    case 5:
        if (!m_outputPage)
            m_outputPage = placePage(5, m_cOutputPageClass, m_cOutputPageLibrary);
        break;
    default:
        break;
    }
}

bool TWRWizard::PrintSetup()
{
    // The dialog is found by its object name after the first call, so one hidden instance, a child
    // of the window, serves later calls.
    auto* dialog = findChild<TWCommonDialogControl*>(QStringLiteral("oCommonDialog"));
    if (!dialog) {
        dialog = new TWCommonDialogControl(this);
        dialog->setObjectName(QStringLiteral("oCommonDialog"));
        dialog->hide();
    }
    return dialog->ShowPrinter();
}

// Turns the stored form of a SELECT into plain text. Blank input gives the statement generated for
// the current report, two script forms are unwrapped, and anything else is returned as it came.
QString TWRWizard::GetSQLSelect(const QString& tcSelect)
{
    const QString text = tcSelect;
    if (text.trimmed().isEmpty()) {
        // The generated SELECT, built without running it and without the
        // values asked at run time.
        TWReportEngine* e = engine();
        QObject* q = obj(m_oQuery);
        QObject* data = e ? obj(e->m_oData) : nullptr;
        if (!q || !data || !xb::hasMethod(data, u"CreateSQLSelect"))
            return QString();
        // The filter is emptied and its resolving switched off around the call, then both are put
        // back, so the query object keeps its state. A query without lResolveFilter leaves resolve
        // as a value that is not logical, and that property is then not touched.
        const Value filter = xb::getProperty(q, u"cFilter");
        const Value resolve = xb::hasProperty(q, u"lResolveFilter") ? xb::getProperty(q, u"lResolveFilter") : Value();
        xb::setProperty(q, u"cFilter", Value(QString()));
        if (resolve.isLogical())
            xb::setProperty(q, u"lResolveFilter", Value(false));
        xb::callMethod(data, u"CreateSQLSelect");
        xb::setProperty(q, u"cFilter", filter);
        if (resolve.isLogical())
            xb::setProperty(q, u"lResolveFilter", resolve);
        return textOf(q, u"cSQLSelect");
    }
    const QString opening = QStringLiteral("lcSQLSelect = [");
    if (text.startsWith(opening, Qt::CaseInsensitive)) {
        // The older form: one string continued over lines.
        const qsizetype end = text.lastIndexOf(u']');
        // The opening is 15 characters long. For "lcSQLSelect = [SELECT *]" the last bracket is at
        // 23, so 8 characters from position 15 are taken. Without a closing bracket the length is
        // -1, which takes the rest of the text.
        QString body = text.mid(opening.size(), end > opening.size() ? end - opening.size() : -1);
        // Matches the joint between two parts of the string: a closing bracket, the plus and
        // semicolon, the line end, a tab and the next opening bracket. Removing it joins the parts
        // with nothing in between.
        static const QRegularExpression continued(QStringLiteral("\\] \\+ ;(\r\n|\r)\t\\["));
        return body.remove(continued);
    }
    if (text.startsWith(u"TEXT TO", Qt::CaseInsensitive)) {
        // Every line between the opening line and ENDTEXT, joined as the
        // script's lines are.
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        const QStringList lines = text.split(lineEnd);
        QStringList body;
        // Starts at 1 to leave out the opening TEXT TO line. The end is recognised by its first
        // four letters, so a shortened ENDTEXT ends the text too; when there is none, the
        // remaining lines are taken.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].trimmed().startsWith(u"ENDT", Qt::CaseInsensitive))
                break;
            body << lines[i];
        }
        return body.join(QStringLiteral("\r\n"));
    }
    return text;
}

int TWRWizard::AddGroupsToSortCollection(const Value& toFieldsCollection, const Value& toSortCollection)
{
    TWReportEngine* e = engine();
    QObject* fields = obj(toFieldsCollection);
    QObject* sorts = obj(toSortCollection);
    // Reset before the collections are checked, so a call without them leaves it false.
    // SetReportEngineProperties reads this flag to decide whether a summary is possible.
    if (e)
        e->m_lHaveGroupedFields = false;
    if (!fields || !sorts)
        return 0;
    struct Grouped {
        QObject* field;
        int level;
    };
    QList<Grouped> grouped;
    const int n = countOf(toFieldsCollection);
    for (int i = 1; i <= n; ++i) {
        QObject* f = obj(xb::callMethod(fields, u"Item", {Value(i)}));
        // A field without an nGroup property, or with 0 there, is not grouped.
        const int level = f && xb::hasProperty(f, u"nGroup") ? int(xb::getProperty(f, u"nGroup").toInt()) : 0;
        if (level > 0)
            grouped.append({f, level});
    }
    if (e)
        e->m_lHaveGroupedFields = !grouped.isEmpty();
    // Fields of the same level keep their order in the collection because the sort is stable.
    // Fields A, B and C with levels 2, 1 and 2 become B, A, C and get nOrder 1, 2 and 3.
    std::stable_sort(grouped.begin(), grouped.end(), [](const Grouped& a, const Grouped& b) { return a.level < b.level; });
    QObject* data = e ? obj(e->m_oData) : nullptr;
    QObject* dictionary = data && xb::hasProperty(data, u"oFieldsCollection") ? obj(xb::getProperty(data, u"oFieldsCollection")) : nullptr;
    QStringList names;
    for (int k = 0; k < grouped.size(); ++k) {
        QObject* f = grouped[k].field;
        const QString name = textOf(f, u"cFieldName");
        names << name.toUpper();
        // A sort item that already exists for the field is taken over and turned into a group
        // sort, so the field does not appear twice. A new item is added when GetIndex finds none.
        const int at = int(xb::callMethod(sorts, u"GetIndex", {Value(name)}).toInt());
        QObject* sort = obj(at > 0 ? xb::callMethod(sorts, u"Item", {Value(at)}) : xb::callMethod(sorts, u"AddItem", {Value(name)}));
        if (!sort)
            continue;
        QString caption = textOf(f, u"cCaption");
        // The caption in the data object's own field list is preferred; the one carried by the
        // report's field is used when that list does not know the field.
        if (dictionary && xb::hasMethod(dictionary, u"GetIndex")) {
            const int known = int(xb::callMethod(dictionary, u"GetIndex", {Value(name)}).toInt());
            if (known > 0)
                caption = textOf(obj(xb::callMethod(dictionary, u"Item", {Value(known)})), u"cCaption");
        }
        // Sort items may lack some of these properties, so a property that is not there is skipped
        // instead of set.
        const auto set = [sort](const char16_t* property, const Value& v) {
            if (xb::hasProperty(sort, property))
                xb::setProperty(sort, property, v);
        };
        set(u"cCaption", Value(caption));
        set(u"cFieldName", Value(name));
        set(u"cAlias", xb::hasProperty(f, u"cAlias") ? xb::getProperty(f, u"cAlias") : Value(QString()));
        set(u"lAscending", Value(true));
        set(u"nOrder", Value(k + 1));
        set(u"lGroup", Value(true));
    }
    // A former group sort whose field is no longer grouped goes; other sort
    // items stay.
    for (int i = countOf(toSortCollection); i >= 1; --i) {
        QObject* sort = obj(xb::callMethod(sorts, u"Item", {Value(i)}));
        if (!sort || !xb::hasProperty(sort, u"lGroup") || !xb::getProperty(sort, u"lGroup").toBool())
            continue;
        // The loop runs from the last item down because a removal moves the later items up. Names
        // were collected in upper case, so the comparison ignores case.
        if (!names.contains(textOf(sort, u"cFieldName").toUpper()))
            xb::callMethod(sorts, u"RemoveItem", {Value(i)});
    }
    return int(grouped.size());
}

// --- the report tree ----------------------------------------------------------

void TWRWizard::LoadImages()
{
    oImageList->Clear();
    // The images table when it is there, else the picture files, else the
    // desktop's own folder and document pictures.
    QString table = m_cImagesTable.trimmed();
    // Any folder and extension in the setting are replaced, so "pics\images.tab" is looked up as
    // "images.DBF".
    if (!table.isEmpty())
        table = QFileInfo(table).completeBaseName() + QStringLiteral(".DBF");
    const QString tableFile = table.isEmpty() ? QString() : xb::findProgramTable(table);
    // The order here fixes the picture numbers used by the tree: 1 for a closed group, 2 for a
    // report and 3 for an open group. Reordering the list would change the icons throughout the
    // window.
    const std::pair<const char*, QStyle::StandardPixmap> pictures[] = {
        {"TWFldrShut.bmp", QStyle::SP_DirClosedIcon}, {"TWRepNode.bmp", QStyle::SP_FileIcon}, {"TWFldrOpen.bmp", QStyle::SP_DirOpenIcon}};
    for (const auto& [file, standard] : pictures) {
        const QString name = QString::fromLatin1(file);
        QIcon icon;
        const QString onDisk = xb::findProgramTable(name);
        if (QObject* u = obj(m_oUtility); u && xb::hasMethod(u, u"LoadImage") && (!tableFile.isEmpty() || !onDisk.isEmpty())) {
            // With an images table the picture is asked for by its bare name within that table.
            // Without one, the full path of the file on disk is passed, together with an empty
            // table name.
            const Value picture = xb::callMethod(u, u"LoadImage", {Value(tableFile.isEmpty() ? onDisk : name), Value(tableFile)});
            if (picture.isText() && QFileInfo::exists(picture.toString()))
                icon = QIcon(picture.toString());
        }
        // Adding the desktop's picture when ours is not available means no entry is skipped, and
        // so the numbers of the later pictures do not shift.
        if (icon.isNull())
            icon = style()->standardIcon(standard);
        oImageList->addIcon(name, icon);
    }
}

QTreeWidgetItem* TWRWizard::nodeOf(const Value& node) const
{
    // Gives null for a null value or any object that is not a tree node wrapper, and callers rely
    // on that to notice a node that is not there.
    if (auto* w = qobject_cast<TWViewItem*>(obj(node)))
        return w->item();
    return nullptr;
}

QString TWRWizard::groupPathOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, GroupPathRole).toString() : QString();
}

namespace {

// Where a node of this text goes among its sorted siblings.
int sortedPlace(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text)
{
    // Finds the first sibling that sorts after the text, ignoring case. Between "Apple" and
    // "Pear", "Orange" gets index 1. A text equal to a sibling's goes after it, and with no later
    // sibling the result is the end. A null parent means the top level.
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem* sibling = parent ? parent->child(i) : tree->topLevelItem(i);
        if (sibling->text(0).compare(text, Qt::CaseInsensitive) > 0)
            return i;
    }
    return n;
}

} // namespace

Value TWRWizard::AddGroup(const QString& tcGroup, const Value& toTree, const Value& tlCheck)
{
    Q_UNUSED(toTree);
    const QString path = tcGroup.trimmed();
    if (path.isEmpty() || !m_tree)
        return Value::null();
    // The prefix keeps a group and a report of the same name apart, as reports use R. Upper case
    // makes paths that differ only in case share one node.
    const QString key = u'G' + path.toUpper();
    // Keys are unique: an existing node is the group's node, checked for or
    // not (tlCheck).
    Q_UNUSED(tlCheck);
    if (QTreeWidgetItem* existing = m_tree->itemByKey(key))
        return m_tree->wrap(existing);
    // For "Sales\Monthly\East" the cut is at 13: the parent is "Sales\Monthly", which is made
    // first and in turn makes "Sales", and the node shows "East". A path with no backslash goes to
    // the top level.
    const int cut = path.lastIndexOf(u'\\');
    QTreeWidgetItem* parent = nullptr;
    if (cut > 0) {
        // A missing parent level is made in its own place, so that every
        // level shows its own name and keeps its own path.
        parent = nodeOf(AddGroup(path.left(cut), toTree, Value(true)));
    }
    const QString text = cut > 0 ? path.mid(cut + 1) : path;
    QTreeWidgetItem* item = m_tree->newItem(parent, sortedPlace(m_tree, parent, text), key, text);
    // This is what marks the node as a group. Expanding, clicking and RemoveGroup all test for it
    // through isGroupNode.
    item->setData(0, GroupPathRole, path);
    item->setIcon(0, oImageList->icon(Value(1)));
    return m_tree->wrap(item);
}

Value TWRWizard::AddReport(const QString& tcName, const Value& toGroup, const Value& toTree, const Value& tlSelect)
{
    Q_UNUSED(toTree);
    QTreeWidgetItem* group = nodeOf(toGroup);
    const QString name = tcName.trimmed();
    if (!group || name.isEmpty() || !m_tree)
        return Value::null();
    const QString key = u'R' + name.toUpper();
    // Report names are unique across the whole tree. If the name is already there, its node is
    // returned where it stands and is not moved to the given group.
    QTreeWidgetItem* item = m_tree->itemByKey(key);
    if (!item) {
        item = m_tree->newItem(group, sortedPlace(m_tree, group, name), key, name);
        item->setIcon(0, oImageList->icon(Value(2)));
    }
    if (tlSelect.toBool())
        SelectReport(name);
    return m_tree->wrap(item);
}

void TWRWizard::RemoveGroup(const Value& toGroup, const Value& toTree)
{
    Q_UNUSED(toTree);
    QTreeWidgetItem* group = nodeOf(toGroup);
    // An empty group goes, and so does every parent level it leaves empty.
    while (group && isGroupNode(group) && group->childCount() == 0) {
        // The parent is read before the removal, since the item is not to be used afterwards. The
        // climb ends at the first level that still has children, or above the top level.
        QTreeWidgetItem* parent = group->parent();
        m_tree->Remove(Value(m_tree->wrapper(group)->Key()));
        group = parent;
    }
    if (m_tree && m_tree->topLevelItemCount() == 0)
        clearSelection();
}

void TWRWizard::clearSelection()
{
    m_cReportName.clear();
    m_cComments.clear();
    setWindowTitle(m_cCaption.isEmpty() ? windowTitle() : m_cCaption);
    RefreshSteps();
}

void TWRWizard::setCaptionFor(const QString& reportName)
{
    // The plain caption is stored once and the report name is appended to that, giving "Report
    // Wizard - Sales". Appending to the current title would pile up one name after another.
    if (m_cCaption.isEmpty())
        m_cCaption = windowTitle();
    setWindowTitle(reportName.isEmpty() ? m_cCaption : m_cCaption + QStringLiteral(" - ") + reportName.trimmed());
}

bool TWRWizard::LoadTree(const Value& tlNoLoadEngine)
{
    TWReportEngine* e = engine();
    if (!e || !m_tree)
        return false;
    milestone(QStringLiteral("Loading reports table"));
    // A caller passing true reuses the report table the engine has already loaded. A failed load
    // returns before the tree is cleared, so the old tree stays in view.
    if (!tlNoLoadEngine.toBool() && !e->LoadReportTable())
        return false;
    setUpdatesEnabled(false);
    milestone(QStringLiteral("Getting report groups"));
    const xb::ArrayPtr groups = xb::Array::make(1, 1);
    const int count = e->GetGroups(groups);
    // The key is remembered and not the item, because clearing the tree destroys the items. The
    // same key finds the rebuilt node again if the group or report still exists.
    QString remembered;
    if (QTreeWidgetItem* current = m_tree->currentItem())
        remembered = m_tree->wrapper(current)->Key();
    m_tree->Clear();
    for (int g = 1; g <= count; ++g) {
        const QString path = groups->get(g).toString().trimmed();
        if (path.isEmpty())
            continue;
        milestone(QStringLiteral("Adding group ") + path);
        const Value node = AddGroup(path, oTree(), Value(false));
        milestone(QStringLiteral("Getting reports for ") + path);
        const xb::ArrayPtr reports = xb::Array::make(1, 1);
        const int n = e->GetReports(reports, Value(path));
        // A group without reports is removed again unless a subgroup hangs below it. If "Sales" is
        // empty and "Sales\East" comes later in the list, "Sales" goes here and is made again as
        // the parent of "East".
        if (n <= 0) {
            milestone(QStringLiteral("Removing group ") + path);
            // Only a level that nothing hangs below goes.
            if (QTreeWidgetItem* item = nodeOf(node); item && item->childCount() == 0)
                RemoveGroup(node, oTree());
            continue;
        }
        for (int r = 1; r <= n; ++r) {
            const QString name = reports->get(r).toString().trimmed();
            milestone(QStringLiteral("Adding report ") + name);
            AddReport(name, node, oTree(), Value(false));
        }
        // A single group is opened in any case. The parents are opened as well, since an expanded
        // node below a collapsed one would not be seen.
        if (QTreeWidgetItem* item = nodeOf(node); item && (m_lAutoExpandTree || count == 1)) {
            for (QTreeWidgetItem* up = item; up; up = up->parent())
                up->setExpanded(true);
        }
    }
    milestone(QStringLiteral("Sorting reports"));
    milestone(QStringLiteral("Selecting report"));
    if (!remembered.isEmpty()) {
        // The click is carried out in full and not just the selection, so the window's properties
        // match the node. A report that has gone from the tree clears the selection instead.
        if (QTreeWidgetItem* again = m_tree->itemByKey(remembered)) {
            m_tree->setSelectedItem(m_tree->wrap(again));
            TreeNodeClick(m_tree->wrap(again), oTree());
        } else {
            clearSelection();
        }
    } else if (m_tree->topLevelItemCount() > 0) {
        // With nothing remembered the first top-level node is taken. That node is a group, so no
        // report is loaded by this.
        TreeNodeClick(m_tree->wrap(m_tree->topLevelItem(0)), oTree());
    } else {
        clearSelection();
    }
    setUpdatesEnabled(true);
    return true;
}

// Makes the node current and brings the window's state in line with it: a report is loaded through
// SelectReport, a group clears the report name and comments. It returns false for something that
// is not a node and for a report that could not be loaded.
bool TWRWizard::TreeNodeClick(const Value& toNode, const Value& toTree)
{
    Q_UNUSED(toTree);
    QTreeWidgetItem* item = nodeOf(toNode);
    if (!item || !m_tree)
        return false;
    if (!isGroupNode(item)) {
        const QString name = item->text(0);
        if (!SelectReport(name)) {
            // The report is gone: so is its node, and its group when that is
            // now empty; the first node is taken instead.
            QTreeWidgetItem* group = item->parent();
            // The group was read before this removal because the item cannot be asked for its
            // parent afterwards. Nodes at the top level are groups, so the repeated click on the
            // first one below does not come back to this branch.
            m_tree->Remove(Value(m_tree->wrapper(item)->Key()));
            if (group)
                RemoveGroup(m_tree->wrap(group), oTree());
            if (m_tree->topLevelItemCount() > 0)
                TreeNodeClick(m_tree->wrap(m_tree->topLevelItem(0)), oTree());
            else
                clearSelection();
            return false;
        }
    } else {
        m_lSelectedGroup = true;
        m_cGroupName = groupPathOf(item);
        m_cReportName.clear();
        m_cComments.clear();
        setCaptionFor(QString());
    }
    RefreshSteps();
    // The selection is set only when it differs, since this method is also called for a node that
    // is already current.
    if (m_tree->currentItem() != item)
        m_tree->setSelectedItem(m_tree->wrap(item));
    return true;
}

void TWRWizard::TreeKeyPress(const Value& tnKeyCode, const Value& tnShift, const Value& toTree)
{
    Q_UNUSED(toTree);
    // The key code comes as a number or as an array with the code in its first element. With the
    // array form a handled key is set to 0 there, so the sender can see it was used; keys that are
    // not mapped are left as they were.
    const xb::ArrayPtr key = tnKeyCode.toArray();
    const int code = key ? int(key->at(1).toInt()) : int(tnKeyCode.toInt());
    int mapped = 0;
    if (code == 33)
        mapped = twkey::PageUp;
    else if (code == 34)
        mapped = twkey::PageDown;
    else if (code == 121)
        mapped = 93;
    if (mapped == 0)
        return;
    if (key)
        key->set(1, Value(0));
    KeyPress(mapped, int(tnShift.toInt()));
}

void TWRWizard::TreeDblClick(const Value& toTree)
{
    Q_UNUSED(toTree);
    // Does what the Preview button does. A double click on a group runs nothing.
    if (!m_lSelectedGroup && m_tree && m_tree->topLevelItemCount() > 0 && !m_cReportName.isEmpty())
        Finish(Value(true));
}

void TWRWizard::SetReportFilter(const Value& tlValue)
{
    if (tlValue.toBool()) {
        // The filter in force is kept so that switching the choice off can put it back unchanged.
        m_cCurrentReportFilter = m_cReportFilter;
        // The user's own reports, the name a literal value.
        const QString own = QStringLiteral("UPPER(ALLTRIM(USER)) == ") + TWTextLiteral(m_cUserName.trimmed().toUpper());
        // The leading star may appear once, at the very front. An existing "*A = 1" loses its star
        // and becomes "*(own) AND (A = 1)", where own is the user test. An empty filter or a lone
        // star adds no condition, so the user test stands alone after the star.
        const QString before = m_cCurrentReportFilter.trimmed();
        if (before.isEmpty() || before == u"*")
            m_cReportFilter = u'*' + own;
        else
            m_cReportFilter = QStringLiteral("*(") + own + QStringLiteral(") AND (")
                              + (before.startsWith(u'*') ? before.mid(1) : before) + u')';
    } else {
        m_cReportFilter = m_cCurrentReportFilter;
    }
    // The engine gets the new filter before the tree is loaded again, because LoadTree takes the
    // groups and reports from the engine.
    if (TWReportEngine* e = engine()) {
        e->m_cReportFilter = m_cReportFilter;
        e->SetReportFilter();
    }
    LoadTree();
}

// --- status bar -----------------------------------------------------------------

void TWRWizard::CreateStatusBar()
{
    if (oStatusBar)
        return;
    oStatusBar = new TWStatusBarControl(this);
    oStatusBar->setObjectName(QStringLiteral("oStatusBar"));
    oStatusBar->setFont(font());
    oStatusBar->setSizeGripEnabled(true);
    // The panels are addressed by position later: ShowDataSource writes to panel 1 and ShowStatus
    // to panel 2, so this one has to be added first.
    oStatusBar->AddPanel(Value(), QStringLiteral("DataSource"), QString(), 1);
    if (m_lShowStatusInPanel)
        CreateStatusPanel();
    if (auto* main = qobject_cast<QVBoxLayout*>(layout()))
        main->addWidget(oStatusBar);
}

void TWRWizard::CreateStatusPanel()
{
    // The count test keeps a second status panel from being added when the bar has one already.
    if (!oStatusBar || oStatusBar->PanelCount() >= 2)
        return;
    const Value panel = oStatusBar->AddPanel(Value(), QStringLiteral("Status"), m_cDefaultStatusMessage, 2);
    if (auto* p = qobject_cast<TWStatusPanel*>(obj(panel)))
        p->label()->setMinimumWidth(200);
}

void TWRWizard::lShowStatusInPanel_Assign(bool tlValue)
{
    if (tlValue == m_lShowStatusInPanel)
        return;
    // Stored even when there is no bar yet; CreateStatusBar reads it when the bar is made. With a
    // bar, the panel is added or removed at once.
    m_lShowStatusInPanel = tlValue;
    if (!oStatusBar)
        return;
    if (tlValue)
        CreateStatusPanel();
    else
        oStatusBar->RemovePanel(Value(2));
}

void TWRWizard::lSummary_Assign(bool tlValue)
{
    // The result cursor was made with the old setting, so a real change closes it. Assigning the
    // same value again leaves the open result alone.
    if (tlValue != m_lSummary) {
        TWReportEngine* e = engine();
        QObject* data = e ? obj(e->m_oData) : nullptr;
        const QString result = textOf(data, u"cCursor2").trimmed();
        xb::DataSession& s = xb::currentSession();
        if (!result.isEmpty() && s.findAlias(result))
            s.closeAlias(result);
    }
    m_lSummary = tlValue;
}

void TWRWizard::ShowDataSource(const Value& toStatusBar, const Value& tcDataSource)
{
    auto* bar = qobject_cast<TWStatusBarControl*>(obj(toStatusBar));
    if (!bar)
        bar = oStatusBar;
    // A bar passed in is preferred and the window's own is the fallback. Nothing is written while
    // the window is hidden.
    if (!bar || !isVisible())
        return;
    if (auto* p = qobject_cast<TWStatusPanel*>(obj(bar->Panels(Value(1)))))
        p->setText(tcDataSource.isText() ? tcDataSource.toString() : QString());
}

void TWRWizard::resizeEvent(QResizeEvent* e)
{
    TWWizardForm::resizeEvent(e);
}

TWReportEngine* TWRWizard::engine() const
{
    // Worked out from the value at each call, so replacing or clearing m_oReportEngine takes
    // effect at once. The result is null when there is no engine or the object is of another type,
    // and callers have to test it.
    return qobject_cast<TWReportEngine*>(obj(m_oReportEngine));
}

void TWRWizard::makeReportEngine()
{
    if (engine())
        return;
    xb::ObjectRef e;
    // The configured class is used if it is registered and really makes a TWReportEngine;
    // otherwise the built-in class takes over. Init and FinishSetup both call this, and the second
    // call finds the engine and returns.
    if (xb::isClassRegistered(m_cReportEngineClass, m_cReportEngineLibrary))
        e = xb::createObject(m_cReportEngineClass, m_cReportEngineLibrary);
    if (!qobject_cast<TWReportEngine*>(e.get()))
        e = xb::createObject(QStringLiteral("TWReportEngine"), QStringLiteral("TWReports"));
    m_oReportEngine = e ? Value(e) : Value::null();
}

bool TWRWizard::FinishSetup()
{
    // The flag is set as the last step, so a call made during the set-up would begin it again. The
    // first load of an empty tree ends on a top-level group, which does not lead to SelectReport
    // and therefore not back here.
    if (m_lFinishedSetup)
        return true;
    if (!m_oUtility.isObject())
        m_oUtility = Value(TWPublicObject(QStringLiteral("oUtility")));
    if (!m_oMessage.isObject())
        m_oMessage = Value(TWPublicObject(QStringLiteral("oMessage")));
    // Taken before the tree is loaded, because selecting nodes rewrites the window title from this
    // caption.
    m_cCaption = windowTitle();
    // The path ends in a separator from here on, so a file name can be appended directly. An empty
    // path stays empty.
    if (!m_cDefaultOutputPath.isEmpty() && !m_cDefaultOutputPath.endsWith(u'\\') && !m_cDefaultOutputPath.endsWith(u'/'))
        m_cDefaultOutputPath += u'\\';
    milestone(QStringLiteral("Creating import class"));
    if (!m_cImportClass.trimmed().isEmpty() && xb::isClassRegistered(m_cImportClass.trimmed(), m_cImportLibrary.trimmed())) {
        const xb::ObjectRef import = xb::createObject(m_cImportClass.trimmed(), m_cImportLibrary.trimmed());
        m_oImport = import ? Value(import) : Value::null();
        if (QObject* i = import.get(); i && xb::hasProperty(i, u"cReportsTable"))
            xb::setProperty(i, u"cReportsTable", Value(m_cReportsTable));
    }
    milestone(QStringLiteral("Creating query engine"));
    if (!m_oQuery.isObject()) {
        const xb::ObjectRef q = xb::createObject(m_cQueryClass.trimmed(), m_cQueryClassLibrary.trimmed());
        m_oQuery = q ? Value(q) : Value::null();
    }
    makeReportEngine();
    milestone(QStringLiteral("Setting report engine properties"));
    // The engine needs its settings before the next steps: the help IDs come from its tables and
    // the tree from its reports.
    SetMainReportProperties();
    milestone(QStringLiteral("Setting help IDs"));
    SetHelpIDs();
    milestone(QStringLiteral("Setting query engine properties"));
    if (QObject* q = obj(m_oQuery)) {
        // The query class can be configured and may lack some of these properties; those are
        // skipped.
        const auto set = [q](const char16_t* name, const Value& v) {
            if (xb::hasProperty(q, name))
                xb::setProperty(q, name, v);
        };
        set(u"lSQL", Value(true));
        const bool help = !m_cHelpFile.trimmed().isEmpty();
        set(u"lShowHelp", Value(help));
        if (help) {
            set(u"cHelpFile", Value(m_cHelpFile));
            set(u"HelpContextID", Value(GetContextHelpID(QStringLiteral("TARNWELL QUERY"))));
        }
        set(u"lSavePosition", Value(true));
        set(u"lSortAlpha", Value(m_lSortAlpha));
        set(u"cRegistryKey", Value(m_cRegistryKey));
        set(u"lValidateCalcFields", Value(m_lValidateCalcFields));
        set(u"lSelectFieldsByAliasCaption", Value(m_lSelectFieldsByAliasCaption));
        set(u"cCaption", Value(m_cCaption));
        set(u"lShowTables", Value(true));
    }
    milestone(QStringLiteral("Loading TreeView"));
    LoadTree();
    milestone(QStringLiteral("Setting Report Wizard properties"));
    // Read after LoadTree, which has the engine load the reports table. The rights can only be
    // narrowed here: one that was already false stays false on a writable table.
    const bool writable = engine() && engine()->m_lReportsTableWritable;
    m_lCanEditReports = m_lCanEditReports && writable;
    m_lCanDeleteReports = m_lCanDeleteReports && writable;
    m_lCanRenameReports = m_lCanRenameReports && writable;
    m_lCanImport = m_lCanImport && writable;
    m_lCanExport = m_lCanExport && writable;
    m_lFinishedSetup = true;
    return true;
}

void TWRWizard::SetMainReportProperties()
{
    if (TWReportEngine* e = engine()) {
        TWRRunSettings::of(*this, twrrun::Setup).applyTo(*e, twrrun::Setup);
        e->m_HelpContextID = GetContextHelpID(QStringLiteral("PREVIEWING REPORT"));
    }
}

bool TWRWizard::SelectReport(const QString& tcReportName)
{
    FinishSetup();
    TWReportEngine* e = engine();
    if (!e)
        return false;
    // The data set up for the previously selected report must not serve this one, so the flags and
    // the stored SELECT go before the load.
    ClearDataEnvironment();
    // The quiet setting may have changed since the set-up.
    e->m_lQuiet = m_lQuiet;
    // Output settings left by the last report are reset before the load, so they do not carry over
    // to a report that sets none. The file name is cleared only if the window asks for it.
    e->m_cOutput = QStringLiteral("PRINTER");
    e->m_cOutputClass.clear();
    e->m_cOutputLibrary.clear();
    if (m_lClearOutputFileName)
        e->m_cOutputFileName.clear();
    m_lRefreshData = false;
    m_lRefreshDataEnabled = false;
    const bool ok = e->LoadReport(tcReportName);
    if (ok) {
        // The window's name and properties change only after a successful load.
        // LoadReportEngineProperties comes before RefreshSteps because the steps offered depend on
        // the values it copies.
        m_cReportName = tcReportName.trimmed();
        m_lSelectedGroup = false;
        LoadReportEngineProperties();
        RefreshSteps();
        if (m_tree) {
            // Needed when a report is selected by name and not by a click; the tree then follows.
            // A report that has no node leaves the tree and the caption alone.
            if (QTreeWidgetItem* node = m_tree->itemByKey(u'R' + m_cReportName.toUpper())) {
                if (m_tree->currentItem() != node)
                    m_tree->setSelectedItem(m_tree->wrap(node));
                setCaptionFor(m_cReportName);
            }
        }
    } else if (!m_lQuiet && !e->m_cErrorMessage.isEmpty()) {
        if (QObject* m = obj(m_oMessage))
            xb::callMethod(m, u"ErrorMessage", {Value(e->m_cErrorMessage)});
    }
    // In quiet mode the caller (a command-line run) reports the reason and
    // clears it.
    if (ok || !m_lQuiet)
        e->m_cErrorMessage.clear();
    return ok;
}

void TWRWizard::LoadReportEngineProperties()
{
    TWReportEngine* e = engine();
    if (!e)
        return;
    TWRRunSettings::of(*e, twrrun::Load).applyTo(*this, twrrun::Load);
    m_lHaveFields = countOf(m_oFieldsCollection) > 0;
    QObject* q = obj(e->m_oQuery);
    m_lUseFilter = q && xb::hasProperty(q, u"lHaveQuery") && xb::getProperty(q, u"lHaveQuery").toBool();
    m_cDisplay = textOf(q, u"cDisplay");
    // A report without a header of its own is headed by its name.
    m_cHeader = e->m_cHeader.isEmpty() ? e->m_cReportName.trimmed() : e->m_cHeader;
    // An empty name from the engine replaces the window's name only when m_lClearOutputFileName is
    // set; otherwise the file chosen earlier stays. Having both a file name and an output class
    // then means FILE output.
    if (!e->m_cOutputFileName.isEmpty() || m_lClearOutputFileName)
        m_cOutputFileName = e->m_cOutputFileName;
    if (!m_cOutputFileName.isEmpty() && !m_cOutputClass.isEmpty())
        m_cOutput = QStringLiteral("FILE");
}

void TWRWizard::SetReportEngineProperties(const Value& toForm)
{
    TWReportEngine* e = engine();
    QObject* form = obj(toForm);
    if (!e || !form)
        return;
    // The run's user, data engine and output come from a form that names
    // its user; a window always does.
    auto* window = qobject_cast<TWRWizard*>(form);
    const bool run = window || (xb::hasProperty(form, u"cUser") && xb::getProperty(form, u"cUser").isText());
    // The hops are bit flags that choose which settings are copied. The run settings are added for
    // a wizard window and for a form whose cUser holds text; other forms pass on the general ones
    // alone.
    const unsigned hops = twrrun::Form | (run ? unsigned(twrrun::FormRun) : 0u);
    TWRRunSettings s;
    QString keywords;
    bool hasKeywords = true;
    Value date, summary;
    if (window) {
        s.take(*window, hops);
        keywords = window->m_cReportProp;
        date = window->m_dReportDate;
        summary = Value(window->m_lSummary);
    } else {
        // A form that is not this class is read by property name, so its values may be absent. A
        // form without cReportProp leaves the engine's own keywords in place, though the flags
        // worked out from them below become false.
        s.takeByName(form, hops);
        keywords = textOf(form, u"cReportProp");
        hasKeywords = xb::hasProperty(form, u"cReportProp");
        if (run)
            date = xb::getProperty(form, u"dReportDate");
        if (xb::hasProperty(form, u"lSummary"))
            summary = xb::getProperty(form, u"lSummary");
    }
    s.applyTo(*e, hops);
    const QString upper = keywords.toUpper();
    e->m_lDisplayFilter = upper.contains(u"SHOWFILTER");
    e->m_lShowUser = upper.contains(u"SHOWUSER");
    const Value reportDate = date.isDate() || date.isDateTime() ? date : Value(QDate::currentDate());
    // SHOWTIME takes the moment of this call and overrides a given date. Otherwise the given date
    // is used, or today when it holds no date.
    e->m_dReportDate = upper.contains(u"SHOWTIME") ? Value(QDateTime::currentDateTime()) : reportDate;
    // A summary needs groups to sum up, so the request is dropped for a report without grouped
    // fields.
    e->m_lSummary = summary.isLogical() && summary.toBool() && e->m_lHaveGroupedFields;
    if (hasKeywords)
        e->m_cReportProp = keywords;
}

bool TWRWizard::SetupDataEnvironment(const Value& tlNoWait, const Value& tlNoCollectionSetup)
{
    // Repeated calls cost nothing until ClearDataEnvironment resets the flag, which is why callers
    // can ask for the environment whenever they need it.
    if (m_lEnvironmentIsSet)
        return true;
    TWReportEngine* e = engine();
    if (!e)
        return false;
    const bool noWait = tlNoWait.toBool();
    if (!noWait)
        ShowStatus(Value(QStringLiteral("MSG_SETTING_UP_DE")));
    const bool ok = e->SetupDataEnvironment(tlNoCollectionSetup.toBool());
    if (!ok && !m_lQuiet && !e->m_cErrorMessage.isEmpty()) {
        if (QObject* m = obj(m_oMessage))
            xb::callMethod(m, u"ErrorMessage", {Value(e->m_cErrorMessage)});
        e->m_cErrorMessage.clear();
    }
    // Copied after failure too, so the window refers to the same data object as the engine.
    m_oData = e->m_oData;
    // Only a set-up that worked counts as done: a failed one is tried again
    // by the next call.
    m_lEnvironmentIsSet = ok;
    e->m_lEnvironmentIsSet = ok;
    if (!noWait)
        ShowStatus();
    return ok;
}

void TWRWizard::ClearDataEnvironment()
{
    m_cDataGroup.clear();
    m_cSQLSelectCommand.clear();
    m_lEnvironmentIsSet = false;
    // The engine has its own flag, and the two have to agree; resetting one alone would leave the
    // other side believing its data is ready.
    if (TWReportEngine* e = engine())
        e->m_lEnvironmentIsSet = false;
}

bool TWRWizard::GetFieldsCollection()
{
    TWReportEngine* e = engine();
    if (!e)
        return false;
    // There is nothing to fetch when the fields are already known or when the SELECT is marked as
    // making no cursor.
    if (countOf(m_oFieldsCollection) > 0 || e->m_cSQLSelect.trimmed().startsWith(u"*:TWREPORTS NOCURSOR", Qt::CaseInsensitive))
        return true;
    e->GetFieldsCollection();
    m_oFieldsCollection = e->m_oFieldsCollection;
    m_lHaveFields = countOf(m_oFieldsCollection) > 0;
    // The environment used to find the fields is given up afterwards, so a run that came through
    // here has to set it up once more; Finish checks for that. In quiet mode a report without
    // fields still counts as a success.
    ClearDataEnvironment();
    if (m_lHaveFields || m_lQuiet)
        return true;
    if (QObject* m = obj(m_oMessage))
        xb::callMethod(m, u"ErrorMessage", {Value(QStringLiteral("ERR_PROBLEM_WITH_MATCHING_FIELDS"))});
    return false;
}

bool TWRWizard::Finish(const Value& tlPreview)
{
    FinishSetup();
    TWReportEngine* e = engine();
    if (!e)
        return false;
    const bool preview = tlPreview.toBool();
    ShowStatus(Value(QStringLiteral("MSG_RUNNING")));
    // A preview changes the output for this one run and puts it back at the end. A print run keeps
    // its change, so an output of PREVIEW becomes PRINTER and stays that way.
    const QString remembered = m_cOutput;
    if (preview)
        m_cOutput = QStringLiteral("PREVIEW");
    else if (m_cOutput == u"PRINTER" || m_cOutput == u"PREVIEW")
        m_cOutput = QStringLiteral("PRINTER");
    // File output without a file: a user watching is asked for one, and
    // nothing runs when the question is cancelled.
    if (!preview && m_cOutput == u"FILE" && m_cOutputFileName.trimmed().isEmpty() && !m_lQuiet && TWUserCanAnswer() &&
        GetFileName().isEmpty()) {
        ShowStatus();
        return false;
    }
    // The sort list has to be collected before SetReportEngineProperties hands the window's
    // settings to the engine, or the run would miss the last changes on the sort page.
    takeSortPage();
    e->m_lQuiet = m_lQuiet;
    SetReportEngineProperties(Value(this));
    // A requested refresh works by clearing the flags, so the set-up below does its work again
    // instead of returning at once.
    if (m_lRefreshData)
        ClearDataEnvironment();
    // A run a user watches keeps the window painting its progress and
    // stops on Escape; what it made by then is not put in place.
    std::optional<xb::ui::EscapeStop> stoppable;
    if (!m_lQuiet && isVisible())
        stoppable.emplace();
    // True keeps the set-up from writing and then clearing a status of its own, so the running
    // message stays up.
    bool ok = SetupDataEnvironment(Value(true));
    const bool fields = ok && GetFieldsCollection();
    ok = ok && fields;
    // GetFieldsCollection clears the environment after it fetched fields, so the data is set up a
    // second time here. When the fields were known already, the first set-up still holds and this
    // is skipped.
    if (ok && !m_lEnvironmentIsSet)
        ok = SetupDataEnvironment(Value(true));
    if (ok)
        ok = e->RunReport(Value(this));
    // The answer is read before the object is destroyed by the reset. Destroying it here ends the
    // watch for Escape before messages and created files are shown.
    const bool stopped = stoppable && stoppable->stopped();
    stoppable.reset();
    if (stopped) {
        // Nothing of the stopped run is shown or kept; its data set is
        // built afresh by the next run.
        ok = false;
        e->m_cErrorMessage.clear();
        ClearDataEnvironment();
        ShowStatus(Value(QStringLiteral("MSG_REPORT_STOPPED")));
        if (preview)
            m_cOutput = remembered;
        m_lRefreshDataEnabled = true;
        return false;
    }
    ShowStatus();
    if (ok && m_cOutput == u"FILE" && m_lShowFileAfterCreation)
        showCreatedFile();
    if (!ok && !m_lQuiet && !e->m_cErrorMessage.isEmpty()) {
        if (QObject* m = obj(m_oMessage))
            xb::callMethod(m, u"ErrorMessage", {Value(e->m_cErrorMessage)});
        e->m_cErrorMessage.clear();
    }
    if (ok && m_lSaveAfterRun)
        e->SaveReportProperties();
    // Restored after the file check and the error message, which belong to the run just made.
    if (preview)
        m_cOutput = remembered;
    m_lRefreshDataEnabled = true;
    return ok;
}

void TWRWizard::showCreatedFile()
{
    const QString file = m_cOutputFileName.trimmed();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // A table is browsed in the browse window; any other file goes to the
    // desktop's program for it.
    if (m_cOutputFileType.trimmed() == u"99") {
        if (!TWCanShowDialogs())
            return;
        auto* form = new TWRBrowseForm;
        QString error;
        // A table that cannot be opened leaves the form unshown, so it is deleted here and the
        // reason is passed on. On success the form is stored in m_browseForm before it shows.
        if (!form->open(xb::resolvePath(file), &error)) {
            delete form;
            if (QObject* m = obj(m_oMessage))
                xb::callMethod(m, u"ErrorMessage", {Value(error)});
            return;
        }
        m_browseForm = form;
        form->show();
        return;
    }
    if (QObject* u = obj(m_oUtility); u && xb::hasMethod(u, u"ShellExecute"))
        xb::callMethod(u, u"ShellExecute", {Value(file)});
}

// Asks for an output file and takes the output type chosen with it. An empty result means that
// nobody could answer, no types exist or the user cancelled; the window's output settings are then
// unchanged.
QString TWRWizard::GetFileName()
{
    // Nobody is there to answer in quiet mode or without a display.
    if (m_lQuiet || !TWUserCanAnswer())
        return QString();
    const xb::ArrayPtr rows = outputTypes();
    if (!rows || rows->rows() == 0)
        return QString();
    QString folder, name, preselect;
    const QString current = m_cOutputFileName.trimmed();
    if (!current.isEmpty()) {
        // A current name of "sales.pdf" proposes the file's folder, the name "sales" and the type
        // PDF. Without a current name the program's folder and the report's name are proposed.
        const QFileInfo fi(xb::resolvePath(current));
        folder = fi.path();
        name = fi.completeBaseName();
        preselect = fi.suffix().toUpper();
    } else {
        folder = QCoreApplication::applicationDirPath();
        name = m_cReportName.trimmed();
    }
    int selected = 0;
    for (int r = 1; r <= rows->rows() && !preselect.isEmpty() && selected == 0; ++r) {
        const QString ext = rows->at(r, 3).toString().trimmed();
        // The first matching row wins. The suffix may be longer than the type's extension, so XLSX
        // matches a row with XLS, or it may equal the text in column 4.
        if (preselect.startsWith(ext.toUpper()) || rows->at(r, 4).toString().compare(preselect, Qt::CaseInsensitive) == 0)
            selected = r;
    }
    int row = 1;
    const QString file = TWAskOutputFile(nullptr, rows, selected, folder, name, &row);
    if (file.isEmpty())
        return QString();
    // Type, class, library and user come from the row chosen in the dialog, so they fit the file.
    // They are set together and only after a file was given.
    m_cOutput = QStringLiteral("FILE");
    m_cOutputFileName = file;
    m_cOutputFileType = rows->at(row, 2).toString();
    m_cOutputClass = rows->at(row, 4).toString();
    m_cOutputLibrary = rows->at(row, 5).toString();
    m_cOutputUser = rows->at(row, 6).toString();
    return file;
}

xb::ArrayPtr TWRWizard::outputTypes()
{
    FinishSetup();
    const xb::ArrayPtr rows = xb::Array::make(1, 6);
    if (TWReportEngine* e = engine()) {
        if (e->GetWizardsArray(rows, QStringLiteral("OUTPUT")) <= 0)
            rows->fill(xb::Value(QString())); // one empty row: no type matches
    }
    return rows;
}

void TWRWizard::FilterReportsOnDataGroups()
{
    if (TWReportEngine* e = engine())
        e->SetReportFilter();
}

void TWRWizard::SetDateFormat(const QString& tcFormat)
{
    Q_UNUSED(tcFormat); // the window's own data workspace comes with its widgets
}

QString TWRWizard::ShowStatus(const Value& tcMessage)
{
    // The earlier text is returned so that a caller can put it back. With a panel the result is
    // the text the panel showed, which may be the default message.
    const QString before = m_cStatusText;
    if (m_lQuiet)
        return before;
    const QString message = tcMessage.isText() ? tcMessage.toString() : QString();
    // The message serves as both the key and the fallback, so a text without a translation is
    // shown as it is. An empty message clears the status.
    const QString text = message.isEmpty() ? QString() : TWLocalizedText(message, message);
    auto* panel = m_lShowStatusBar && m_lShowStatusInPanel && oStatusBar
                      ? qobject_cast<TWStatusPanel*>(obj(oStatusBar->Panels(Value(2))))
                      : nullptr;
    if (panel) {
        const QString previous = panel->Text();
        m_cStatusText = text;
        panel->setText(text.isEmpty() ? m_cDefaultStatusMessage : text);
        // A run does not return to the event loop between messages, so the label is painted at
        // once and does not wait for a paint event.
        panel->label()->repaint();
        // Inside a run the window keeps turning its events.
        xb::userstop::poll();
        return previous;
    }
    m_cStatusText = text;
    if (text.isEmpty())
        TWClearTransientMessage();
    else
        TWShowTransientMessage(text);
    return before;
}

void TWRWizard::Show(int tnStyle)
{
    milestone(QStringLiteral("Finishing setup"));
    FinishSetup();
    milestone(QStringLiteral("Restoring Report Wizard size and position"));
    // Restored after FinishSetup and before the size is raised to the minimum below, so a stored
    // size that is too small for the current font is corrected. Without a registry key nothing is
    // restored.
    if (!m_cRegistryKey.trimmed().isEmpty()) {
        QString key = m_cRegistryKey;
        if (!key.endsWith(u'\\'))
            key += u'\\';
        oResizer->m_cKey = key + QStringLiteral("Wizard");
        oResizer->Restore();
    }
    milestone(QStringLiteral("Creating status bar"));
    if (m_lShowStatusBar)
        CreateStatusBar();
    showEngineMessage();
    milestone(QStringLiteral("Performing Show behavior"));
    // Never smaller than what its captions need at the font in use.
    if (layout())
        setMinimumSize(QSize(595, 372).expandedTo(layout()->totalMinimumSize()));
    resize(size().expandedTo(minimumSize()));
    TWWizardForm::Show(tnStyle);
    // A step chosen before the window shows is kept; step 1 is selected when none has been.
    if (m_nCurrentStep < 1)
        SelectStep(1);
    refreshControls();
}

void TWRWizard::ReleaseMembers()
{
    // The place is kept for a window with a status bar (the product's).
    if (oResizer) {
        // The resizer saves when it is destroyed, so the choice has to be made just before the
        // delete. Without a registry key there is nowhere to save to.
        oResizer->m_lSaveOnDestroy = oStatusBar != nullptr && !m_cRegistryKey.trimmed().isEmpty();
        delete oResizer;
        oResizer = nullptr;
    }
    m_oImport = Value::null();
    // The pages go before the engine is released, and the references and plain pointers are
    // cleared together so that no pointer to a dropped page remains.
    m_filterPageRef = m_sortPageRef = m_outputPageRef = m_optionPageRef = xb::ObjectRef();
    m_filterPage = m_sortPage = m_outputPage = m_optionPage = nullptr;
    // The engine is told to release itself while the window still holds it; after the next
    // assignment engine() gives null.
    if (TWReportEngine* e = engine())
        e->Release();
    m_oReportEngine = Value::null();
    m_oQuery = Value::null();
    m_oData = Value::null();
    m_oFieldsCollection = Value::null();
    m_oSortCollection = Value::null();
    m_oNewWizard = Value::null();
    TWWizardForm::ReleaseMembers();
}
