/*
 * A five-step wizard that collects the settings of a quick report: information, options, fields,
 * filter and sort. SetNewWizardProperties loads the owner's values, the steps edit them in the
 * wizard's members and collections, and GetNewWizardProperties writes them back to the owner.
 * Moving between steps goes through StepDone and StepSelected, which bring the collections and
 * controls up to date. Grouped fields and sort entries depend on each other, so they are matched
 * again after field properties change. Working copies of the layout are dropped on cancelling, and
 * on finishing without an advanced layout.
 */
#include "twreports/twrwizardquick.h"
#include "twreports/twrcontrols.h"

#include "twreports/twrdataengine.h"
#include "twreports/twrengine.h"
#include "twreports/twrfieldpage.h"
#include "twreports/twrfieldprops.h"
#include "twreports/twrfilterpage.h"
#include "twreports/twrfields.h"
#include "twreports/twrmoverrows.h"
#include "twreports/twrsortpage.h"
#include "twreports/twrwizardpages.h"

#include "twcommon/twfont.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/object.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using twreports::caption;
using twreports::named;
using xb::Value;

TW_REGISTER_FORM(TWRWizardQuick, "TWReports");

// The 5 passed to the base is the number of steps; the pages built here and the setStep calls in
// SetupSteps must keep to it.
TWRWizardQuick::TWRWizardQuick(QWidget* parent) : TWRWizardNew(5, parent)
{
    setObjectName(QStringLiteral("TWRWizardQuick"));
    setWindowTitle(QStringLiteral("New Quick Report Wizard"));
    setMinimumSize(566, 350);
    m_cRegistryKey = QStringLiteral("QuickWizard");
    m_cDefaultReportClass = QStringLiteral("TWReportQuick");
    m_cDefaultReportLibrary = QStringLiteral("TWReports");
    m_cFieldPropertiesClass = QStringLiteral("TWFieldProperties");
    m_cFieldPropertiesLibrary = QStringLiteral("TWReports");
    m_lAllowSort = true;
    m_cRepType = QStringLiteral("Q");

    oInformationPage = makeInformationStep(1);
    // Step 2: options.
    {
        TWPage* page = pgfWizard->stepPage(2);
        auto* g = new QGridLayout(page);
        const OptionControls& c = makeOptionControls(page, "chkAllowEditorDelete");
        chkAllowFilter = c.allowFilter;
        chkPublic = c.isPublic;
        chkAllowEditorDelete = c.allowEditOrDelete;
        cntFont = c.font;
        oReportOptions = c.options;
        chkAllowSort = named<TWWizardCheckBox>(page, "chkAllowSort",
                                               caption("CHK_CAP_ALLOW_SORT", "Allow report to be \\<sorted"));
        chkAllowSort->m_cControlSource = QStringLiteral("thisform.lAllowSort");
        chkSummary = named<TWWizardCheckBox>(page, "chkSummary", caption("CHK_CAP_SUMMARY", "Summar\\<y report"));
        chkSummary->m_cControlSource = QStringLiteral("thisform.lSummary");
        g->addWidget(chkAllowFilter, 0, 0);
        g->addWidget(chkAllowSort, 1, 0);
        g->addWidget(chkPublic, 2, 0);
        g->addWidget(chkAllowEditorDelete, 3, 0);
        g->addWidget(cntFont, 0, 1, 2, 1, Qt::AlignTop | Qt::AlignRight);
        g->addWidget(oReportOptions, 4, 0, 1, 2);
        g->addWidget(chkSummary, 5, 0);
        g->setRowStretch(6, 1);
    }
    // Step 3: fields.
    {
        TWPage* page = pgfWizard->stepPage(3);
        auto* g = new QGridLayout(page);
        lblFields = stepLabel(page, "lblFields", "LBL_CAP_FIELDS_DESCRIP",
                              "Select the fields you want to appear in the report. You can change how those fields "
                              "appear with the Properties button.");
        oFieldPage = new TWRFieldAndTablePage(page);
        oFieldPage->setObjectName(QStringLiteral("oFieldPage"));
        chkAdvanceLayout =
            named<TWWizardCheckBox>(page, "chkAdvanceLayout", caption("CHK_CAP_ADVANCE_LAYOUT", "Advanced layout"));
        chkAdvanceLayout->m_cControlSource = QStringLiteral("thisform.lAdvanceCurrent");
        cmdAdvanceEdit =
            named<TWWizardCommandButton>(page, "cmdAdvanceEdit", caption("CMD_CAP_ADVANCE_EDIT", "\\<Edit..."));
        cmdShowSQL = named<TWWizardCommandButton>(page, "cmdShowSQL", caption("CMD_CAP_EDIT_SQL", "C\\<ustomize..."));
        g->addWidget(lblFields, 0, 0, 1, 3);
        g->addWidget(oFieldPage, 1, 0, 1, 3);
        g->addWidget(chkAdvanceLayout, 2, 0);
        g->addWidget(cmdAdvanceEdit, 2, 1);
        g->addWidget(cmdShowSQL, 2, 2);
        g->setRowStretch(1, 1);
    }
    oFilterPage = makeFilterStep(4, &lblFilter);
    // Step 5: sort.
    {
        TWPage* page = pgfWizard->stepPage(5);
        auto* box = new QVBoxLayout(page);
        lblSort = stepLabel(page, "lblSort", "LBL_CAP_SORT_DESCRIP",
                            "Sorting allows you to specify how the records will be ordered in the report.");
        oSortPage = new TWRSortPage(page);
        // Stays hidden until refreshPageControls finds a text in m_cGroupString.
        lblGroupString = named<TWWizardLabel>(page, "lblGroupString");
        lblGroupString->setWordWrap(true);
        lblGroupString->hide();
        box->addWidget(lblSort);
        box->addWidget(oSortPage, 1);
        box->addWidget(lblGroupString);
    }
    // The same rule as in refreshPageControls, so the button also follows the fields when only the
    // button is refreshed.
    cmdPreview->onRefresh = [this] { cmdPreview->setEnabled(m_lHaveFields); };
    connectAdvanceControls();
}

xb::Value TWRWizardQuick::fieldPageObject() const
{
    return Value(static_cast<QObject*>(oFieldPage));
}

bool TWRWizardQuick::Init()
{
    // If the base fails, the controls are left alone and the failure is passed on.
    if (!TWRWizardNew::Init())
        return false;
    refreshPageControls();
    return true;
}

void TWRWizardQuick::SetNewWizardProperties(const QString& tcMode, const Value& toWizardForm)
{
    // The base runs first, so the title and report type set below stand over whatever it sets.
    TWRWizardNew::SetNewWizardProperties(tcMode, toWizardForm);
    // The present class and library are passed as fallbacks and stay in force when the owner names
    // none.
    m_cSortPageClass = ownerValue("cSortPageClass", Value(m_cSortPageClass)).toString();
    m_cSortPageLibrary = ownerValue("cSortPageLibrary", Value(m_cSortPageLibrary)).toString();
    m_lAllowLayout = ownerValue("lAllowLayout", Value(false)).toBool();
    m_cResourceFileName = ownerValue("cResourceFileName", Value(QString())).toString();
    m_cToolMenu = ownerValue("cToolMenu", Value(QString())).toString();
    m_lAllowEditSQLSelect = ownerValue("lAllowEditSQLSelect", Value(false)).toBool();
    setWindowTitle(TWLocalizedText(QStringLiteral("FRM_CAP_REPORT_WIZARD"), QStringLiteral("Report Wizard")));
    m_cRepType = QStringLiteral("Q");
    // A new report starts without an advanced layout, whatever the owner holds, and leaves
    // m_lSummary as it is. For an existing report, m_lAdvance is the value later handed back to
    // the owner and m_lAdvanceCurrent the one bound to the check box; they start out equal.
    if (!isNewMode()) {
        m_lAdvance = ownerValue("lAdvance", Value(false)).toBool();
        m_lSummary = ownerValue("lSummary", Value(false)).toBool();
        m_lAdvanceCurrent = m_lAdvance;
    } else {
        m_lAdvance = m_lAdvanceCurrent = false;
    }
}

// Conditions given as text name the form's properties, so renaming a property means changing the
// text as well. With a name and a group filled in, lUseDataGroups on and cDataGroup empty, the
// condition of step 1 is false.
void TWRWizardQuick::SetupSteps()
{
    setStep(1, TWLocalizedText(QStringLiteral("STR_WIZARD_NEW_STEP_1"), QStringLiteral("Step 1 - Report information")),
            Value(QStringLiteral("!EMPTY(thisform.cReportName) AND !EMPTY(thisform.cGroupName) AND "
                                 "(!thisform.lUseDataGroups OR !EMPTY(thisform.cDataGroup))")),
            Value(true), helpId(QStringLiteral("QUICK WIZARD STEP 1")));
    setStep(2, TWLocalizedText(QStringLiteral("STR_WIZARD_NEW_STEP_2"), QStringLiteral("Step 2 - Options")),
            Value(true), Value(true), helpId(QStringLiteral("QUICK WIZARD STEP 2")));
    // An advanced layout satisfies this step even with no field chosen.
    setStep(3, TWLocalizedText(QStringLiteral("STR_WIZARD_NEW_STEP_3"), QStringLiteral("Step 3 - Fields")),
            Value(QStringLiteral("thisform.lHaveFields OR thisform.lAdvance")), Value(true),
            helpId(QStringLiteral("QUICK WIZARD STEP 3")));
    setStep(4, TWLocalizedText(QStringLiteral("STR_WIZARD_NEW_STEP_4"), QStringLiteral("Step 4 - Filter")), Value(true),
            Value(true), helpId(QStringLiteral("QUICK WIZARD STEP 4")));
    setStep(5, TWLocalizedText(QStringLiteral("STR_WIZARD_NEW_STEP_5"), QStringLiteral("Step 5 - Sort")), Value(true),
            Value(true), helpId(QStringLiteral("QUICK WIZARD STEP 5")));
}

void TWRWizardQuick::Show(int tnStyle)
{
    // An advanced report needs a layout to work on before the window opens. It is written out only
    // when the engine has no working copy under this name, so one that exists is not written over.
    if (m_lAdvance)
        if (auto* e = qobject_cast<TWReportEngine*>(reportEngine()); e && e->workingCopyOf(m_cReportName).isEmpty())
            e->WriteOutFRX(QString());
    showTitled(TWLocalizedText(QStringLiteral("FRM_CAP_QUICK_WIZARD"), QStringLiteral("Quick Report Wizard")), tnStyle);
}

bool TWRWizardQuick::StepDone(int tnStep)
{
    if (tnStep == 1) {
        // A refusal returns before the base call, so the base does not treat the step as done.
        if (!leaveInformationStep())
            return false;
    } else if (tnStep == 5 && oSortPage->wasShown()) {
        // Only a page that was shown hands over its contents; otherwise the sort collection stays
        // as it was loaded.
        oSortPage->FillSortCollection();
    } else if (tnStep == 3) {
        setUpFieldsData();
    }
    return TWRWizardNew::StepDone(tnStep);
}

void TWRWizardQuick::StepSelected(int tnStep)
{
    TWRWizardNew::StepSelected(tnStep);
    // The field mover is set up again only when the data has changed, so going back and forth
    // between steps does not rebuild it.
    if (tnStep == 3 && m_lDataChanged)
        oFieldPage->SetupFieldMover();
    refreshPageControls();
    RefreshSteps();
}

void TWRWizardQuick::refreshPageControls()
{
    refreshOptionControls();
    lblFields->setVisible(!m_lAllowLayout);
    chkAdvanceLayout->setVisible(m_lAllowLayout);
    // Also enabled without fields while m_lAdvance is set, so an advanced layout can still be
    // switched off. The edit button follows the check box's own value instead.
    chkAdvanceLayout->setEnabled(m_lHaveFields || m_lAdvance);
    cmdAdvanceEdit->setVisible(m_lAllowLayout);
    cmdAdvanceEdit->setEnabled(m_lAdvanceCurrent);
    // Needs both of the owner's settings: lAllowEditSQLSelect has no effect here without
    // lAllowLayout.
    cmdShowSQL->setVisible(m_lAllowLayout && m_lAllowEditSQLSelect);
    cmdShowSQL->setEnabled(m_lHaveFields);
    cmdPreview->setEnabled(m_lHaveFields);
    lblGroupString->setVisible(!m_cGroupString.isEmpty());
    lblGroupString->setText(m_cGroupString);
}

bool TWRWizardQuick::ChangeDataGroup()
{
    const bool cleared = TWRWizardNew::ChangeDataGroup();
    // The flags are reset only when the base reports that it cleared something. Left on,
    // m_lAdvance would still satisfy step 3 without any fields.
    if (cleared) {
        m_lAdvance = m_lAdvanceCurrent = false;
        RefreshSteps();
    }
    return cleared;
}

void TWRWizardQuick::CheckWidth(const Value& toField)
{
    numericMask(qobject_cast<TWRField*>(toField.toObject()), false);
}

void TWRWizardQuick::FillFieldCollection(const Value& toMover)
{
    TWRFieldCollection* report = fields();
    const QStringList keys = fillReportFields(qobject_cast<TWMoverList*>(toMover.toObject()), 0, QStringLiteral("N"));
    // Without a collection or any keys, the group numbers stay untouched.
    if (!report || keys.isEmpty())
        return;
    // Group 0 means not grouped, so those fields are left out and keep their 0.
    QList<TWRField*> grouped;
    for (int i = 1; i <= report->Count(); ++i)
        if (auto* f = report->item<TWRField>(i); f && f->m_nGroup != 0)
            grouped << f;
    // Closes gaps and ties in the group numbers: groups 5, 0, 2, 5 become 2, 0, 1, 3. The stable
    // sort keeps fields with equal numbers in their order in the report.
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](const TWRField* a, const TWRField* b) { return a->m_nGroup < b->m_nGroup; });
    for (int i = 0; i < grouped.size(); ++i)
        grouped[i]->m_nGroup = i + 1;
}

void TWRWizardQuick::RemoveSortableFields()
{
    TWRSortCollection* s = sorts();
    TWRFieldCollection* report = fields();
    if (!s || !report)
        return;
    // Runs from the end because removing an entry moves the later ones down; counting up would
    // skip the one after it.
    for (int i = s->Count(); i >= 1; --i) {
        auto* item = s->item<TWRSort>(i);
        if (!item)
            continue;
        auto* f = qobject_cast<TWRField*>(report->Item(Value(item->m_cFieldName)).toObject());
        // An entry goes when its field has left the report, or when it is a group entry and its
        // field is no longer grouped. A plain sort entry on an ungrouped field stays.
        if (!f || (item->m_lGroup && f->m_nGroup == 0))
            s->RemoveItem(Value(i));
    }
}

int TWRWizardQuick::AddGroupsToSortCollection(const Value& toFieldsCollection, const Value& toSortCollection)
{
    Value result;
    // The owner may supply its own version, whose result is then final. The built-in function runs
    // when there is no owner, no such method, or the call fails.
    if (QObject* o = owner();
        o && xb::hasMethod(o, u"AddGroupsToSortCollection") &&
        xb::tryCallMethod(o, u"AddGroupsToSortCollection", {toFieldsCollection, toSortCollection}, &result))
        return result.toInt();
    return TWRAddGroupsToSortCollection(qobject_cast<TWRFieldCollection*>(toFieldsCollection.toObject()),
                                        qobject_cast<TWRSortCollection*>(toSortCollection.toObject()));
}

void TWRWizardQuick::ShowFieldProperties(const Value& toMover)
{
    auto* mover = qobject_cast<TWMoverList*>(toMover.toObject());
    TWRFieldCollection* report = fields();
    if (!mover || !report)
        return;
    const int row = mover->chosen()->ListIndex();
    // The key of the chosen row links the mover, the dictionary and the report's fields; without
    // one there is nothing to show.
    const QString key = TWRRowColumn(mover->chosen(), row, 2);
    if (key.isEmpty())
        return;
    QObject* dict = dictionaryFields();
    const Value held = dict ? xb::callMethod(dict, u"Item", {Value(key)}) : Value::null();
    QObject* d = held.toObject();
    // With no dictionary entry the key itself serves as the title.
    const QString title = d ? xb::getProperty(d, u"cCaption").toString() : key;
    // A field just moved across may not be in the report's collection yet. Filling the collection
    // adds it, so it is looked up again below, and the method gives up only if it is still
    // missing.
    if (!report->Item(Value(key)).isObject())
        FillFieldCollection(toMover);
    const Value field = report->Item(Value(key));
    if (!field.isObject())
        return;
    showPropertiesDialog({m_oFieldsCollection, Value(dict), field, Value(title)}, QStringLiteral("FIELD PROPERTIES"),
                         title);
    ClearDataEnvironment();
    // Order matters after the dialog: group entries are added first, then RemoveSortableFields
    // drops those that no longer hold. A field whose group was set back to 0 loses its group entry
    // this way.
    AddGroupsToSortCollection(m_oFieldsCollection, m_oSortCollection);
    CheckWidth(field);
    RemoveSortableFields();
}

void TWRWizardQuick::RunPreviewReport()
{
    runPreview();
}

void TWRWizardQuick::GetNewWizardProperties()
{
    // Finishing leaves the sort page as well.
    if (oSortPage->wasShown())
        oSortPage->FillSortCollection();
    // Comes after the sort page has filled the collection, so that group entries are added to the
    // user's final choice.
    AddGroupsToSortCollection(m_oFieldsCollection, m_oSortCollection);
    setOwnerValue("nOrientation", Value(m_nOrientation));
    setOwnerValue("lAdvance", Value(m_lAdvance));
    setOwnerValue("lSummary", Value(m_lSummary));
    setOwnerValue("cReportFileName", Value(m_cReportFileName));
    // The base runs last, when the owner already has the values set above.
    TWRWizardNew::GetNewWizardProperties();
}

void TWRWizardQuick::CleanupTempFRX()
{
    // Only the working copies the report engine made in its private folder
    // are erased; a report name never reaches a file path.
    auto* e = qobject_cast<TWReportEngine*>(reportEngine());
    if (!e)
        return;
    // Both the wizard's name and the owner's are dropped, since the user may have renamed the
    // report: after "Sales" became "Sales 2", there can be a copy under each. Blank names are
    // skipped.
    if (!m_cReportName.trimmed().isEmpty())
        e->dropWorkingCopy(m_cReportName);
    const QString ownerName = ownerValue("cReportName", Value(QString())).toString();
    if (!ownerName.trimmed().isEmpty())
        e->dropWorkingCopy(ownerName);
}

bool TWRWizardQuick::Finish()
{
    // With an advanced layout the working copies are still in place when the base finishes.
    if (!m_lAdvance)
        CleanupTempFRX();
    return TWRWizardNew::Finish();
}

void TWRWizardQuick::Cancel()
{
    // Cancel can be reached from closeEvent and again from ReleaseMembers. The flag is set before
    // any work, so a nested or later call returns at once and cleanup and the base call run once.
    if (m_cancelled)
        return;
    m_cancelled = true;
    // Once m_lOK is set, the working copies are left alone; the base Cancel still runs.
    if (!m_lOK)
        CleanupTempFRX();
    TWRWizardNew::Cancel();
}

void TWRWizardQuick::closeEvent(QCloseEvent* e)
{
    // Closing the window counts as cancelling, whatever m_lOK says; Cancel itself decides whether
    // to clean up.
    Cancel();
    TWRWizardNew::closeEvent(e);
}

void TWRWizardQuick::ReleaseMembers()
{
    // Covers a form that is released without having been closed. It must run before the base
    // releases its members, because the cleanup still needs the report engine and the owner.
    if (!m_lOK)
        Cancel();
    TWRWizardNew::ReleaseMembers();
}
