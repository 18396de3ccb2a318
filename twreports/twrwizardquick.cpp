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

namespace {

bool numericType(const QString& t)
{
    return t.size() == 1 && QStringLiteral("NFIBY").contains(t);
}

} // namespace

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

    // Step 1: report information.
    {
        TWPage* page = pgfWizard->stepPage(1);
        auto* box = new QVBoxLayout(page);
        oInformationPage = new TWReportInformationPage(page);
        box->addWidget(oInformationPage);
    }
    // Step 2: options.
    {
        TWPage* page = pgfWizard->stepPage(2);
        auto* g = new QGridLayout(page);
        chkAllowFilter = named<TWWizardCheckBox>(page, "chkAllowFilter",
                                                 caption("CHK_CAP_ALLOW_FILTER", "Allow report to be \\<filtered"));
        chkAllowFilter->m_cControlSource = QStringLiteral("thisform.lAllowFilter");
        chkAllowSort = named<TWWizardCheckBox>(page, "chkAllowSort",
                                               caption("CHK_CAP_ALLOW_SORT", "Allow report to be \\<sorted"));
        chkAllowSort->m_cControlSource = QStringLiteral("thisform.lAllowSort");
        chkAllowEditorDelete = named<TWWizardCheckBox>(
            page, "chkAllowEditorDelete",
            caption("CHK_CAP_ALLOW_EDIT_DEL", "Allow report to be \\<modified or deleted by other users"));
        chkAllowEditorDelete->m_cControlSource = QStringLiteral("thisform.lAllowEditOrDelete");
        chkPublic = named<TWWizardCheckBox>(
            page, "chkPublic", caption("CHK_CAP_ALLOW_ACCESS", "Allow report to be \\<accessed by other users"));
        chkPublic->m_cControlSource = QStringLiteral("thisform.lPublic");
        cntFont = named<TWSelectFont>(page, "cntFont");
        cntFont->setCFontName(QStringLiteral("Arial"));
        cntFont->setNFontSize(10);
        cntFont->UpdateFont();
        oReportOptions = new TWRReportOptions(page);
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
        connect(chkPublic, &QCheckBox::toggled, this, [this](bool on) { chkAllowEditorDelete->setEnabled(on); });
        connect(cntFont->button(), &QPushButton::clicked, this, [this] {
            m_nFontSize = int(cntFont->nFontSize());
            m_cFontName = cntFont->cFontName();
        });
    }
    // Step 3: fields.
    {
        TWPage* page = pgfWizard->stepPage(3);
        auto* g = new QGridLayout(page);
        lblFields = named<TWWizardLabel>(page, "lblFields",
                                         caption("LBL_CAP_FIELDS_DESCRIP",
                                                 "Select the fields you want to appear in the report. You can "
                                                 "change how those fields appear with the Properties button."));
        lblFields->setWordWrap(true);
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
    // Step 4: filter.
    {
        TWPage* page = pgfWizard->stepPage(4);
        auto* box = new QVBoxLayout(page);
        lblFilter = named<TWWizardLabel>(page, "lblFilter",
                                         caption("LBL_CAP_FILTER_DESCRIP", "Filtering allows you to specify which "
                                                                           "records will appear in the report."));
        lblFilter->setWordWrap(true);
        oFilterPage = new TWRFilterPage(page);
        box->addWidget(lblFilter);
        box->addWidget(oFilterPage, 1);
    }
    // Step 5: sort.
    {
        TWPage* page = pgfWizard->stepPage(5);
        auto* box = new QVBoxLayout(page);
        lblSort = named<TWWizardLabel>(page, "lblSort",
                                       caption("LBL_CAP_SORT_DESCRIP", "Sorting allows you to specify how the "
                                                                       "records will be ordered in the report."));
        lblSort->setWordWrap(true);
        oSortPage = new TWRSortPage(page);
        lblGroupString = named<TWWizardLabel>(page, "lblGroupString");
        lblGroupString->setWordWrap(true);
        lblGroupString->hide();
        box->addWidget(lblSort);
        box->addWidget(oSortPage, 1);
        box->addWidget(lblGroupString);
    }
    cmdPreview->onRefresh = [this] { cmdPreview->setEnabled(m_lHaveFields); };
    connectAdvanceControls();
}

xb::Value TWRWizardQuick::fieldPageObject() const
{
    return Value(static_cast<QObject*>(oFieldPage));
}

bool TWRWizardQuick::Init()
{
    if (!TWRWizardNew::Init())
        return false;
    refreshPageControls();
    return true;
}

void TWRWizardQuick::SetNewWizardProperties(const QString& tcMode, const Value& toWizardForm)
{
    TWRWizardNew::SetNewWizardProperties(tcMode, toWizardForm);
    m_cSortPageClass = ownerValue("cSortPageClass", Value(m_cSortPageClass)).toString();
    m_cSortPageLibrary = ownerValue("cSortPageLibrary", Value(m_cSortPageLibrary)).toString();
    m_lAllowLayout = ownerValue("lAllowLayout", Value(false)).toBool();
    m_cResourceFileName = ownerValue("cResourceFileName", Value(QString())).toString();
    m_cToolMenu = ownerValue("cToolMenu", Value(QString())).toString();
    m_lAllowEditSQLSelect = ownerValue("lAllowEditSQLSelect", Value(false)).toBool();
    setWindowTitle(TWLocalizedText(QStringLiteral("FRM_CAP_REPORT_WIZARD"), QStringLiteral("Report Wizard")));
    m_cRepType = QStringLiteral("Q");
    if (!isNewMode()) {
        m_lAdvance = ownerValue("lAdvance", Value(false)).toBool();
        m_lSummary = ownerValue("lSummary", Value(false)).toBool();
        m_lAdvanceCurrent = m_lAdvance;
    } else {
        m_lAdvance = m_lAdvanceCurrent = false;
    }
}

int TWRWizardQuick::helpId(const QString& topic) const
{
    Value id;
    if (QObject* o = owner(); o && xb::tryCallMethod(o, u"GetContextHelpID", {Value(topic)}, &id))
        return id.toInt();
    return 0;
}

void TWRWizardQuick::SetupSteps()
{
    setStep(1, TWLocalizedText(QStringLiteral("STR_WIZARD_NEW_STEP_1"), QStringLiteral("Step 1 - Report information")),
            Value(QStringLiteral("!EMPTY(thisform.cReportName) AND !EMPTY(thisform.cGroupName) AND "
                                 "(!thisform.lUseDataGroups OR !EMPTY(thisform.cDataGroup))")),
            Value(true), helpId(QStringLiteral("QUICK WIZARD STEP 1")));
    setStep(2, TWLocalizedText(QStringLiteral("STR_WIZARD_NEW_STEP_2"), QStringLiteral("Step 2 - Options")),
            Value(true), Value(true), helpId(QStringLiteral("QUICK WIZARD STEP 2")));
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
    m_cCaption = m_cNewOrEdit + u' ' +
                 TWLocalizedText(QStringLiteral("FRM_CAP_QUICK_WIZARD"), QStringLiteral("Quick Report Wizard"));
    setWindowTitle(m_cReportName.trimmed().isEmpty() ? m_cCaption
                                                     : m_cCaption + QStringLiteral(" - ") + m_cReportName.trimmed());
    if (m_lAdvance)
        if (auto* e = qobject_cast<TWReportEngine*>(reportEngine()); e && e->workingCopyOf(m_cReportName).isEmpty())
            e->WriteOutFRX(QString());
    TWRWizardNew::Show(tnStyle);
}

bool TWRWizardQuick::StepDone(int tnStep)
{
    if (tnStep == 1) {
        setWindowTitle(m_cCaption + QStringLiteral(" - ") + m_cReportName.trimmed());
        if (isNewMode() && m_cHeader.isEmpty())
            m_cHeader = m_cReportName.trimmed();
        const bool noTables = m_aTables->at(1, 2).toString().trimmed().isEmpty();
        if (m_cDataGroup.compare(m_cOriginalDataGroup, Qt::CaseInsensitive) != 0 || noTables) {
            if (!SetupDataEnvironment()) {
                Cancel();
                Release();
                return false;
            }
        }
    } else if (tnStep == 5 && oSortPage->wasShown()) {
        oSortPage->FillSortCollection();
    } else if (tnStep == 3) {
        if (auto* data = qobject_cast<TWDataEngine*>(m_oData.toObject()))
            data->SetupDataEnvironment(m_oFieldsCollection, m_oSortCollection);
    }
    return TWRWizardNew::StepDone(tnStep);
}

void TWRWizardQuick::StepSelected(int tnStep)
{
    TWRWizardNew::StepSelected(tnStep);
    if (tnStep == 3 && m_lDataChanged)
        oFieldPage->SetupFieldMover();
    refreshPageControls();
    RefreshSteps();
}

void TWRWizardQuick::refreshPageControls()
{
    const bool user = !ownerValue("cUserName", Value(QString())).toString().trimmed().isEmpty();
    chkAllowEditorDelete->setVisible(user);
    chkPublic->setVisible(user);
    chkAllowEditorDelete->setEnabled(m_lPublic);
    if (m_nFontSize > 0)
        cntFont->setNFontSize(m_nFontSize);
    if (!m_cFontName.isEmpty())
        cntFont->setCFontName(m_cFontName);
    cntFont->UpdateFont();
    lblFields->setVisible(!m_lAllowLayout);
    chkAdvanceLayout->setVisible(m_lAllowLayout);
    chkAdvanceLayout->setEnabled(m_lHaveFields || m_lAdvance);
    cmdAdvanceEdit->setVisible(m_lAllowLayout);
    cmdAdvanceEdit->setEnabled(m_lAdvanceCurrent);
    cmdShowSQL->setVisible(m_lAllowLayout && m_lAllowEditSQLSelect);
    cmdShowSQL->setEnabled(m_lHaveFields);
    cmdPreview->setEnabled(m_lHaveFields);
    lblGroupString->setVisible(!m_cGroupString.isEmpty());
    lblGroupString->setText(m_cGroupString);
}

bool TWRWizardQuick::ChangeDataGroup()
{
    const bool cleared = TWRWizardNew::ChangeDataGroup();
    if (cleared) {
        m_lAdvance = m_lAdvanceCurrent = false;
        RefreshSteps();
    }
    return cleared;
}

void TWRWizardQuick::CheckWidth(const Value& toField)
{
    auto* f = qobject_cast<TWRField*>(toField.toObject());
    if (!f)
        return;
    const QString type =
        (f->m_cOutputType.trimmed().isEmpty() ? f->get_cFieldType() : f->m_cOutputType).trimmed().toUpper();
    if (numericType(type) && f->m_cOutputExpr.trimmed().isEmpty() && f->get_cInputMask().trimmed().isEmpty()) {
        TWUtility utility;
        f->set_cInputMask(utility.NumericPicture(Value(f->m_nWidth), Value(f->get_nFieldDec()), Value(false)));
    }
}

void TWRWizardQuick::FillFieldCollection(const Value& toMover)
{
    auto* mover = qobject_cast<TWMoverList*>(toMover.toObject());
    TWRFieldCollection* report = fields();
    QObject* dict = dictionaryFields();
    if (!mover || !report)
        return;
    TWListBox* list = mover->chosen();
    QStringList keys;
    for (int i = 1; i <= list->ListCount(); ++i) {
        const QString key = TWRRowColumn(list, i, 2).trimmed();
        if (key.isEmpty())
            continue;
        keys << key;
        auto* f = qobject_cast<TWRField*>(report->Item(Value(key)).toObject());
        if (!f && dict) {
            const Value source = xb::callMethod(dict, u"Item", {Value(key)});
            auto* d = qobject_cast<TWRField*>(source.toObject());
            if (!d)
                continue;
            xb::ObjectRef made = xb::create<TWRField>();
            f = qobject_cast<TWRField*>(made.get());
            TWUtility utility;
            utility.CopyProperties(source, Value(made));
            f->m_oCollection = Value::null();
            const QString t =
                (d->m_cOutputType.trimmed().isEmpty() ? d->get_cFieldType() : d->m_cOutputType).trimmed().toUpper();
            const int len = d->m_nOutputLen > 0 ? d->m_nOutputLen : d->get_nFieldLen();
            const QString format = d->get_cFormat().toUpper();
            f->m_cFontName = m_cFontName;
            f->m_nFontSize = m_nFontSize;
            f->m_lFontBold = f->m_lFontItalic = f->m_lFontUnderline = false;
            f->m_nHPosition = f->m_nVPosition = -1;
            f->m_nGroup = 0;
            f->set_cTotalType(QStringLiteral("N"));
            f->m_nForeColor = f->m_nBackColor = -1;
            f->m_lSuppress = false;
            if (format.contains(u'I'))
                f->m_nFontAlign = 2;
            else if (format.contains(u'B'))
                f->m_nFontAlign = 0;
            else if (numericType(t) || format.contains(u'J'))
                f->m_nFontAlign = 1;
            else
                f->m_nFontAlign = 0;
            const QString mask = d->get_cInputMask();
            int w = len;
            if ((t == u"I" || t == u"B" || t == u"Y") && mask.isEmpty())
                w = 20;
            else if (!mask.isEmpty())
                w = int(mask.size());
            else if (t == u"D" || (t == u"T" && format.contains(QStringLiteral("YS"))))
                w = 10;
            else if (t == u"T")
                w = 22;
            else if (t == u"M")
                w = 30;
            f->set_cCaption(d->get_cHeading());
            f->m_nWidth = std::max(w, int(d->get_cHeading().size()));
            CheckWidth(Value(made));
            report->AddItem(Value(made), Value(key));
        }
        if (f)
            f->m_nOrder = int(keys.size());
    }
    if (!keys.isEmpty()) {
        for (int i = report->Count(); i >= 1; --i) {
            auto* f = report->item<TWRField>(i);
            if (f && !keys.contains(f->get_cFieldName().trimmed(), Qt::CaseInsensitive))
                report->RemoveItem(Value(i));
        }
        QList<TWRField*> grouped;
        for (int i = 1; i <= report->Count(); ++i)
            if (auto* f = report->item<TWRField>(i); f && f->m_nGroup != 0)
                grouped << f;
        std::stable_sort(grouped.begin(), grouped.end(),
                         [](const TWRField* a, const TWRField* b) { return a->m_nGroup < b->m_nGroup; });
        for (int i = 0; i < grouped.size(); ++i)
            grouped[i]->m_nGroup = i + 1;
    } else {
        report->Clear();
    }
}

void TWRWizardQuick::RemoveSortableFields()
{
    TWRSortCollection* s = sorts();
    TWRFieldCollection* report = fields();
    if (!s || !report)
        return;
    for (int i = s->Count(); i >= 1; --i) {
        auto* item = s->item<TWRSort>(i);
        if (!item)
            continue;
        auto* f = qobject_cast<TWRField*>(report->Item(Value(item->m_cFieldName)).toObject());
        if (!f || (item->m_lGroup && f->m_nGroup == 0))
            s->RemoveItem(Value(i));
    }
}

int TWRWizardQuick::AddGroupsToSortCollection(const Value& toFieldsCollection, const Value& toSortCollection)
{
    Value result;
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
    const QString key = TWRRowColumn(mover->chosen(), row, 2);
    if (key.isEmpty())
        return;
    QObject* dict = dictionaryFields();
    const Value held = dict ? xb::callMethod(dict, u"Item", {Value(key)}) : Value::null();
    QObject* d = held.toObject();
    const QString title = d ? xb::getProperty(d, u"cCaption").toString() : key;
    if (!report->Item(Value(key)).isObject())
        FillFieldCollection(toMover);
    const Value field = report->Item(Value(key));
    if (!field.isObject())
        return;
    if (!TWUserCanAnswer()) {
        TWReportUnanswered(QStringLiteral("The field's properties cannot be asked for: nobody can answer."), title);
    } else {
        xb::ObjectRef dialog = xb::createObject(m_cFieldPropertiesClass, m_cFieldPropertiesLibrary,
                                                {m_oFieldsCollection, Value(dict), field, Value(title)});
        if (QPointer<QObject> shown = dialog.get()) {
            if (auto* form = qobject_cast<TWForm*>(shown.data())) {
                if (xb::hasProperty(form, u"HelpContextID"))
                    xb::setProperty(form, u"HelpContextID", Value(helpId(QStringLiteral("FIELD PROPERTIES"))));
                form->Show(1);
                if (shown)
                    form->Release();
            }
        }
    }
    ClearDataEnvironment();
    AddGroupsToSortCollection(m_oFieldsCollection, m_oSortCollection);
    CheckWidth(field);
    RemoveSortableFields();
}

void TWRWizardQuick::RunPreviewReport()
{
    ShowStatus(Value(QStringLiteral("MSG_RUNNING")));
    auto* e = qobject_cast<TWReportEngine*>(reportEngine());
    if (!e) {
        ShowStatus();
        return;
    }
    if (QObject* o = owner())
        xb::tryCallMethod(o, u"SetReportEngineProperties", {Value(static_cast<QObject*>(this))});
    e->m_cOutput = QStringLiteral("PREVIEW");
    if (m_cHeader.isEmpty())
        e->m_cHeader = m_cReportName.trimmed();
    const bool ok = e->RunReport(Value(static_cast<QObject*>(this)));
    ShowStatus();
    if (!ok && !e->m_cErrorMessage.isEmpty()) {
        TWMessageMgr messages;
        messages.ErrorMessage(e->m_cErrorMessage);
        e->m_cErrorMessage.clear();
    }
}

void TWRWizardQuick::GetNewWizardProperties()
{
    // Finishing leaves the sort page as well.
    if (oSortPage->wasShown())
        oSortPage->FillSortCollection();
    AddGroupsToSortCollection(m_oFieldsCollection, m_oSortCollection);
    setOwnerValue("nOrientation", Value(m_nOrientation));
    setOwnerValue("lAdvance", Value(m_lAdvance));
    setOwnerValue("lSummary", Value(m_lSummary));
    setOwnerValue("cReportFileName", Value(m_cReportFileName));
    TWRWizardNew::GetNewWizardProperties();
}

void TWRWizardQuick::CleanupTempFRX()
{
    // Only the working copies the report engine made in its private folder
    // are erased; a report name never reaches a file path.
    auto* e = qobject_cast<TWReportEngine*>(reportEngine());
    if (!e)
        return;
    if (!m_cReportName.trimmed().isEmpty())
        e->dropWorkingCopy(m_cReportName);
    const QString ownerName = ownerValue("cReportName", Value(QString())).toString();
    if (!ownerName.trimmed().isEmpty())
        e->dropWorkingCopy(ownerName);
}

bool TWRWizardQuick::Finish()
{
    if (!m_lAdvance)
        CleanupTempFRX();
    return TWRWizardNew::Finish();
}

void TWRWizardQuick::Cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (!m_lOK)
        CleanupTempFRX();
    TWRWizardNew::Cancel();
}

void TWRWizardQuick::closeEvent(QCloseEvent* e)
{
    Cancel();
    TWRWizardNew::closeEvent(e);
}

void TWRWizardQuick::ReleaseMembers()
{
    if (!m_lOK)
        Cancel();
    TWRWizardNew::ReleaseMembers();
}
