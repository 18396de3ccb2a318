/*
 * Holds the working state shared by the pages of a report wizard: settings are read from an owner
 * object into form members, edited there, and written back when Finish is clicked. Init loads the
 * settings first, which also fetches the data engine, then asks that engine for its data groups;
 * the table list is filled later, when the data environment is set up. The field, sort and query
 * objects belong to the owner and are used directly, so changes to them do not wait for Finish.
 * The rest keeps the report's fields in step with a chosen list, rebuilds group sorts, builds
 * controls common to several wizards and runs the preview.
 */
#include "twreports/twrwizardnew.h"

#include "twreports/twrdataengine.h"
#include "twreports/twrengine.h"
#include "twreports/twrcontrols.h"
#include "twreports/twrfields.h"
#include "twreports/twrfilterpage.h"
#include "twreports/twrwizardpages.h"
#include "twreports/twrmeta.h"
#include "twreports/twrmoverrows.h"

#include "twquery/twqueryengine.h"

#include "twcommon/twactivex.h"
#include "twcommon/twfont.h"
#include "twcommon/twlogger.h"
#include "twcommon/twmover.h"
#include "twcommon/twmessage.h"
#include "twcommon/twresizer.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/variables.h"
#include "platform/runtime/object.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using xb::Value;

// GetFieldsFilter writes this name into the filter text and fieldRows binds the caption to it. The
// caption itself never enters the expression, so quotes inside it need no escaping.
const QString TWRWizardNew::kFieldsFilterVariable = QStringLiteral("tcFieldsFilterCaption");

namespace {

QString text(const char* id, const char* english)
{
    return TWLocalizedText(QString::fromLatin1(id), QString::fromUtf8(english));
}

// Ignores case but not surrounding blanks, so callers trim first where blanks can occur.
bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TWRWizardNew::TWRWizardNew(int steps, QWidget* parent) : TWWizardForm(steps, parent)
{
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    m_aGroups = xb::Array::make(1);
    m_aDataGroups = xb::Array::make(1);
    // Starts as one row of empty strings, because leaveInformationStep reads row 1, column 2
    // before a table list may have been loaded and takes a blank there to mean there are no
    // tables.
    m_aTables = xb::Array::make(1, 4);
    m_aTables->fill(Value(QString()));
    m_aQueryTables = xb::Array::make(1);
    m_aQueryTables->set(1, Value(QString()));
    cmdPreview = new TWWizardCommandButton(this);
    cmdPreview->setObjectName(QStringLiteral("cmdPreview"));
    const QString caption = TWCaptionForDisplay(text("CMD_CAP_PREVIEW", "\\<Preview"));
    cmdPreview->setText(caption);
    // remove() changes the string in place, so it works on a copy and the visible caption keeps
    // its mnemonic mark.
    cmdPreview->setAccessibleName(QString(caption).remove(u'&'));
    cmdPreview->onClick = [this] { RunPreviewReport(); };
    // In the button row, before Help.
    bool placed = false;
    // Searches the nested rows for the one holding cmdHelp. The placed flag keeps the button in
    // the first match; with no match it goes to the end of the form's main layout below.
    if (layout())
        for (QHBoxLayout* row : layout()->findChildren<QHBoxLayout*>())
            if (const int at = row->indexOf(cmdHelp); at >= 0 && !placed) {
                row->insertWidget(at, cmdPreview);
                placed = true;
            }
    if (!placed && layout())
        layout()->addWidget(cmdPreview);
    // Finish copies the settings back before anything else.
    cmdFinish->onClick = [this] {
        GetNewWizardProperties();
        // Finish can be clicked from an earlier step, so the wizard moves to its last step before
        // Finish() runs.
        if (m_nCurrentStep != m_nMaxSteps)
            SelectStep(m_nMaxSteps);
        m_lFinish = Finish();
    };
    m_resizer = new TWPersistResizer(this);
    // The registry key is not known yet. Init sets it and then calls Restore itself.
    m_resizer->m_lRestoreOnInit = false;
}

TWRWizardNew::~TWRWizardNew() = default;

// The fallback applies only when there is no owner or the owner lacks the property. A property
// that exists but is blank comes back blank, which is why some callers test for empty afterwards.
Value TWRWizardNew::ownerValue(const char* name, const Value& fallback) const
{
    QObject* o = owner();
    const QString n = QString::fromLatin1(name);
    if (o && xb::hasProperty(o, n))
        return xb::getProperty(o, n);
    return fallback;
}

// Does nothing when the owner lacks the property, so an owner need not declare each setting
// written here.
void TWRWizardNew::setOwnerValue(const char* name, const Value& v) const
{
    QObject* o = owner();
    const QString n = QString::fromLatin1(name);
    if (o && xb::hasProperty(o, n))
        xb::setProperty(o, n, v);
}

QString TWRWizardNew::allGroupsText()
{
    return text("STR_ALL", "All");
}

// Compares with the localized text, case included, so the mode handed to Init must be that same
// localized word. Anything else is treated as editing an existing report.
bool TWRWizardNew::isNewMode() const
{
    return m_cNewOrEdit == text("STR_NEW", "New");
}

QObject* TWRWizardNew::reportEngine() const
{
    return ownerValue("oReportEngine", Value::null()).toObject();
}

// Gives null when the held value is not a TWRFieldCollection or a class derived from it; callers
// test for that. sorts() works the same way.
TWRFieldCollection* TWRWizardNew::fields() const
{
    return qobject_cast<TWRFieldCollection*>(m_oFieldsCollection.toObject());
}

TWRSortCollection* TWRWizardNew::sorts() const
{
    return qobject_cast<TWRSortCollection*>(m_oSortCollection.toObject());
}

// The data engine's own field collection, from which report fields are picked, as opposed to
// fields(), which holds those already in the report.
QObject* TWRWizardNew::dictionaryFields() const
{
    QObject* data = m_oData.toObject();
    return data && xb::hasProperty(data, u"oFieldsCollection") ? xb::getProperty(data, u"oFieldsCollection").toObject()
                                                               : nullptr;
}

// Expects the mode text and the wizard object as creation arguments. Without an object as the
// second one it fails before any state is changed.
bool TWRWizardNew::Init()
{
    const QList<Value>& args = creationArguments();
    const QString mode = !args.isEmpty() ? args[0].toString() : QString();
    const Value wizardForm = args.size() > 1 ? args[1] : Value::null();
    if (!wizardForm.isObject())
        return false;
    SetNewWizardProperties(mode, wizardForm);
    // Taken before GetDataGroups, which may replace m_cDataGroup. If the owner's group is blank
    // and the engine offers just "Sales", the two then differ, and leaveInformationStep sets up
    // the data environment.
    m_cOriginalDataGroup = m_cDataGroup;
    GetDataGroups();
    // ChangeDataGroup uses this to skip its question when there are no chosen fields to lose.
    m_lHaveFields = fields() && fields()->Count() > 0;
    QString key = ownerValue("cRegistryKey", Value(QString())).toString();
    // Adds the separator only when the owner's key is not blank and does not already end in one,
    // so the wizard's own key part can simply be appended.
    if (!key.isEmpty() && !key.endsWith(u'\\'))
        key += u'\\';
    m_resizer->m_cKey = key + m_cRegistryKey;
    m_resizer->Init();
    m_resizer->Restore();
    return TWWizardForm::Init();
}

// Loads the wizard from its owner. The order matters: collections and engine settings are prepared
// first, then the owner's data environment is set up, and only then are the data engine, data
// group and report font read.
void TWRWizardNew::SetNewWizardProperties(const QString& tcMode, const Value& toWizardForm)
{
    m_oWizardObject = toWizardForm;
    m_cNewOrEdit = tcMode;
    m_oQuery = ownerValue("oQuery", Value::null());
    const bool newMode = isNewMode();
    m_lSelectFieldsByAliasCaption = ownerValue("lSelectFieldsByAliasCaption", Value(false)).toBool();
    // The owner stores an expression here; what is kept is its evaluated result.
    m_cDefaultAliasForNewReport = EvalExpr(ownerValue("cDefaultAliasForNewReport", Value(QString()))).toString();

    QObject* engine = reportEngine();
    m_aGroups = xb::Array::make(1);
    m_aGroups->set(1, Value(QString()));
    int groups = 0;
    if (auto* e = qobject_cast<TWReportEngine*>(engine))
        groups = e->GetGroups(m_aGroups);
    // Keeps at least one group to choose from when the engine reports none, or when the engine is
    // not a TWReportEngine.
    if (groups == 0) {
        m_aGroups->redimension(1);
        m_aGroups->set(1, ownerValue("cDefaultReportGroupName", Value(QStringLiteral("Reports"))));
    }

    // The owner's collections, made there when it has none, emptied for a
    // new report.
    if (!ownerValue("oSortCollection", Value::null()).isObject())
        setOwnerValue("oSortCollection", Value(xb::create<TWRSortCollection>()));
    else if (newMode)
        xb::callMethod(ownerValue("oSortCollection").toObject(), u"Clear");
    // Read back from the owner rather than kept from the creation above. An owner without the
    // property therefore leaves this null, and sorts() returns null.
    m_oSortCollection = ownerValue("oSortCollection", Value::null());
    if (!ownerValue("oFieldsCollection", Value::null()).isObject()) {
        setOwnerValue("oFieldsCollection", Value(newFieldCollection()));
    } else if (newMode) {
        xb::callMethod(ownerValue("oFieldsCollection").toObject(), u"Clear");
    }
    m_oFieldsCollection = ownerValue("oFieldsCollection", Value::null());
    m_cGroupName = ownerValue("cGroupName", Value(QString())).toString();
    m_cHelpFile = ownerValue("cHelpFile", Value(QString())).toString();

    if (!newMode) {
        // Here and for the flags below, the fallback is the member's present value, so an owner
        // without the property leaves the wizard's default standing.
        m_cRepType = ownerValue("cRepType", Value(m_cRepType)).toString();
        m_cReportName = ownerValue("cReportName", Value(QString())).toString();
        m_cReportFileName = ownerValue("cReportFileName", Value(QString())).toString();
        m_lAllowFilter = ownerValue("lAllowFilter", Value(m_lAllowFilter)).toBool();
        m_lAllowSort = ownerValue("lAllowSort", Value(m_lAllowSort)).toBool();
        m_lAllowEditOrDelete = ownerValue("lAllowEditOrDelete", Value(m_lAllowEditOrDelete)).toBool();
        m_lPublic = ownerValue("lPublic", Value(m_lPublic)).toBool();
        m_cComments = ownerValue("cComments", Value(QString())).toString();
        m_cFooter = ownerValue("cFooter", Value(QString())).toString();
        m_cHeader = ownerValue("cHeader", Value(QString())).toString();
        m_nMargin = ownerValue("nMargin", Value(0)).toInt();
        m_nOrientation = ownerValue("nOrientation", Value(0)).toInt();
        m_cReportProp = ownerValue("cReportProp", Value(QString())).toString();
        // Collects the distinct aliases of the report's fields in field order, ignoring case:
        // ORDERS, orders and CUSTOMER give two rows, ORDERS and CUSTOMER.
        QStringList aliases;
        if (TWRFieldCollection* f = fields())
            for (int i = 1; i <= f->Count(); ++i)
                if (auto* field = f->item<TWRField>(i)) {
                    const QString alias = field->get_cAlias().trimmed();
                    if (!alias.isEmpty() && !aliases.contains(alias, Qt::CaseInsensitive))
                        aliases << alias;
                }
        // One blank row remains when the fields have no aliases, since the array is kept at one
        // row or more.
        m_aQueryTables = xb::Array::make(qMax(1, int(aliases.size())));
        m_aQueryTables->set(1, Value(QString()));
        for (int i = 0; i < aliases.size(); ++i)
            m_aQueryTables->set(i + 1, Value(aliases[i]));
    } else {
        // A new report starts from defaults: the query is cleared, and the engine loses the
        // select, filter and event code of whatever report it held before.
        m_cReportProp = QStringLiteral("SHOWFILTER");
        if (QObject* q = m_oQuery.toObject())
            xb::callMethod(q, u"Clear");
        setOwnerValue("cDataEngineClass", ownerValue("cDefaultDataEngineClass", Value(QStringLiteral("TWDataEngine"))));
        setOwnerValue("cDataEngineLibrary",
                      ownerValue("cDefaultDataEngineLibrary", Value(QStringLiteral("TWReports"))));
        setOwnerValue("cReportClass", Value(m_cDefaultReportClass));
        setOwnerValue("cReportLibrary", Value(m_cDefaultReportLibrary));
        if (auto* e = qobject_cast<TWReportEngine*>(engine)) {
            // Reads the value just stored on the owner. If the owner has no such property, the
            // engine keeps its current class.
            e->m_cDataEngineClass = ownerValue("cDataEngineClass", Value(e->m_cDataEngineClass)).toString();
            e->m_cDataEngineLibrary = ownerValue("cDataEngineLibrary", Value(e->m_cDataEngineLibrary)).toString();
            e->m_cReportClass = m_cDefaultReportClass;
            e->m_cReportLibrary = m_cDefaultReportLibrary;
            e->m_cReportProp = QStringLiteral("SHOWFILTER");
            e->m_lDisplayFilter = true;
            e->m_cOnSelect.clear();
            e->m_cSQLSelect.clear();
            e->m_cStdFilter.clear();
            e->m_cBeforeData.clear();
            e->m_cAfterData.clear();
            e->m_cAfterRun.clear();
            e->m_lUsePrinter = false;
            e->m_lSummary = false;
            // Made after the class names are set and before the font is read below, so a new
            // report takes its starting font from this fresh report object.
            e->m_oReport = e->NewReportObject(m_cDefaultReportClass, m_cDefaultReportLibrary);
        }
    }
    // Runs before oData is fetched, so m_oData is the engine as it stands after the owner's setup.
    // tryCallMethod is used because an owner need not have this method.
    if (QObject* o = owner())
        xb::tryCallMethod(o, u"SetupDataEnvironment", {Value(true), Value(true)});
    if (engine)
        m_oData = xb::getProperty(engine, u"oData");
    // Falls back to the dictionary's own setting, so an owner without lSortAlpha changes nothing.
    if (QObject* dict = dictionaryFields(); dict && xb::hasProperty(dict, u"lSortAlpha"))
        xb::setProperty(dict, u"lSortAlpha", ownerValue("lSortAlpha", xb::getProperty(dict, u"lSortAlpha")));
    m_cDataGroup = ownerValue("cDataGroup", Value(QString())).toString();
    // Needed apart from the fallback argument because cDataGroup may exist on the owner and be
    // blank.
    if (m_cDataGroup.isEmpty())
        m_cDataGroup = ownerValue("cDefaultDataGroup", Value(QString())).toString();
    if (engine) {
        if (QObject* report = xb::getProperty(engine, u"oReport").toObject()) {
            if (xb::hasProperty(report, u"cFontName"))
                m_cFontName = xb::getProperty(report, u"cFontName").toString();
            if (xb::hasProperty(report, u"nFontSize"))
                m_nFontSize = xb::getProperty(report, u"nFontSize").toInt();
        }
    }
}

// The counterpart of SetNewWizardProperties, run when Finish is clicked. Names are trimmed on the
// way out, and lUseFilter is switched on whatever its earlier value.
void TWRWizardNew::GetNewWizardProperties()
{
    setOwnerValue("cGroupName", Value(m_cGroupName.trimmed()));
    setOwnerValue("cReportName", Value(m_cReportName.trimmed()));
    setOwnerValue("cRepType", Value(m_cRepType));
    setOwnerValue("cDataGroup", Value(m_cDataGroup));
    setOwnerValue("lAllowFilter", Value(m_lAllowFilter));
    setOwnerValue("lAllowSort", Value(m_lAllowSort));
    setOwnerValue("lAllowEditOrDelete", Value(m_lAllowEditOrDelete));
    setOwnerValue("lPublic", Value(m_lPublic));
    setOwnerValue("cComments", Value(m_cComments));
    setOwnerValue("cFooter", Value(m_cFooter));
    setOwnerValue("cHeader", Value(m_cHeader));
    setOwnerValue("nMargin", Value(m_nMargin));
    setOwnerValue("cReportProp", Value(m_cReportProp));
    setOwnerValue("lUseFilter", Value(true));
    // The font lives on the engine's report object, not on the owner, so it is written there, and
    // only where the report has those properties.
    if (QObject* engine = reportEngine())
        if (QObject* report = xb::getProperty(engine, u"oReport").toObject()) {
            if (xb::hasProperty(report, u"cFontName"))
                xb::setProperty(report, u"cFontName", Value(m_cFontName));
            if (xb::hasProperty(report, u"nFontSize"))
                xb::setProperty(report, u"nFontSize", Value(m_nFontSize));
        }
}

// The number of groups decides the selection: one group is taken without asking, none clears the
// group, and with several the present choice stays and m_lUseDataGroups is set.
void TWRWizardNew::GetDataGroups()
{
    m_aDataGroups = xb::Array::make(1);
    m_aDataGroups->set(1, Value(QString()));
    int n = 0;
    if (QObject* data = m_oData.toObject())
        n = xb::callMethod(data, u"FillDataGroupArray", {Value(m_aDataGroups)}).toInt();
    m_lUseDataGroups = n > 1;
    if (n == 1)
        m_cDataGroup = m_aDataGroups->get(1).toString();
    else if (n == 0)
        m_cDataGroup.clear();
}

// Loads the data for the chosen group. Only success moves m_cOriginalDataGroup forward, so after a
// failure the group still counts as changed. The result is false when m_oData is not a
// TWDataEngine.
bool TWRWizardNew::SetupDataEnvironment()
{
    ShowStatus(Value(QStringLiteral("MSG_SETTING_UP_DE")));
    auto* data = qobject_cast<TWDataEngine*>(m_oData.toObject());
    bool ok = false;
    if (data) {
        data->m_cDataGroup = m_cDataGroup;
        ok = data->SetupDataEnvironment();
        if (ok) {
            SetupTablesArray();
            m_cOriginalDataGroup = m_cDataGroup;
        }
    }
    ShowStatus();
    return ok;
}

// Marks the data as changed even when nothing could be read. The old table list is replaced only
// when rows came back, so on false m_aTables is as it was.
bool TWRWizardNew::SetupTablesArray()
{
    m_lDataChanged = true;
    auto* data = qobject_cast<TWDataEngine*>(m_oData.toObject());
    QObject* tables = data ? data->m_oCursorCollection.toObject() : nullptr;
    if (!tables)
        return false;
    const xb::ArrayPtr rows = xb::Array::make(1, 4);
    const int n = xb::callMethod(tables, u"GetArray", {Value(rows), Value(QStringLiteral("REPORTABLE"))}).toInt();
    if (n > 0)
        m_aTables = rows;
    return n > 0;
}

void TWRWizardNew::ClearDataEnvironment()
{
    if (QObject* o = owner())
        xb::tryCallMethod(o, u"ClearDataEnvironment", {});
}

// Returns true only when the fields, sorts and query were emptied. There is no question when the
// group is unchanged, when all groups are chosen, or when the report has no fields.
bool TWRWizardNew::ChangeDataGroup()
{
    if (same(m_cDataGroup, m_cOriginalDataGroup) || same(m_cDataGroup, allGroupsText()) || !m_lHaveFields)
        return false;
    auto* data = qobject_cast<TWDataEngine*>(m_oData.toObject());
    QObject* tables = data ? data->m_oCursorCollection.toObject() : nullptr;
    const QString chosen = m_cDataGroup.trimmed();
    bool ask = false;
    if (TWRFieldCollection* f = fields(); f && tables) {
        for (int i = 1; i <= f->Count() && !ask; ++i) {
            auto* field = f->item<TWRField>(i);
            if (!field)
                continue;
            // A field whose table cannot be found does not trigger the question.
            const Value held = xb::callMethod(tables, u"Item", {Value(field->get_cAlias())});
            QObject* table = held.toObject();
            if (!table)
                continue;
            // A table may belong to several groups, separated by commas. With "Sales" chosen, a
            // table listed under "Sales, Stock" matches once the parts are trimmed, while one
            // listed under "Stock" alone, or with a blank list, makes the wizard ask.
            const QStringList groups = xb::getProperty(table, u"cDataGroup").toString().split(u',');
            ask =
                std::none_of(groups.begin(), groups.end(), [&](const QString& g) { return same(g.trimmed(), chosen); });
        }
    }
    if (!ask)
        return false;
    TWMessageMgr messages;
    const bool yes = messages.YesNo(QStringLiteral("MSG_DELETE_SELECTED_FIELDS"), false, Value(m_cCaption));
    if (!yes) {
        // Answering no puts the former group back, so the selection agrees again with the data
        // that is loaded.
        m_cDataGroup = m_cOriginalDataGroup;
        return false;
    }
    if (TWRFieldCollection* f = fields())
        f->Clear();
    if (TWRSortCollection* s = sorts())
        s->Clear();
    if (QObject* q = m_oQuery.toObject())
        xb::callMethod(q, u"Clear");
    // Cleared so that a further group change does not ask about fields that are gone; the steps
    // are refreshed after the collections are empty.
    m_lHaveFields = false;
    RefreshSteps();
    return true;
}

// Builds the filter for listing one table's fields and also sets the state it depends on:
// m_cFieldsFilterCaption, and the dictionary's cAliasFilter unless the alias is empty. It must
// therefore run again before each listing. An empty alias gives just the reportable fields.
QString TWRWizardNew::GetFieldsFilter(const QString& tcAlias)
{
    const QString reportable = QStringLiteral("REPORTABLE");
    m_cFieldsFilterCaption.clear();
    QObject* dict = dictionaryFields();
    if (tcAlias.isEmpty())
        return reportable;
    if (m_lSelectFieldsByAliasCaption) {
        QString caption = tcAlias;
        auto* data = qobject_cast<TWDataEngine*>(m_oData.toObject());
        if (data && data->m_lAddAlias) {
            // With the alias shown, the caption is the part in parentheses: "ORDERS (Customer
            // orders)" has its parenthesis at index 7, so the text from 8 on, less its last
            // character, is "Customer orders".
            const int open = int(tcAlias.indexOf(u'('));
            caption = open < 0 ? tcAlias : tcAlias.mid(open + 1).chopped(1);
        } else if (same(m_cDataGroup, allGroupsText())) {
            // With all groups shown, the caption follows a group prefix: in "Sales - Orders" the
            // separator is at index 5, and the text from index 8 is "Orders". Only the first
            // separator counts.
            const int dash = int(tcAlias.indexOf(QStringLiteral(" - ")));
            caption = dash < 0 ? tcAlias.trimmed() : tcAlias.mid(dash + 3).trimmed();
        }
        // In upper case because the filter compares it with upper(...) of the stored caption.
        m_cFieldsFilterCaption = caption.toUpper();
        // Emptied so that an alias filter left by an earlier call does not narrow the caption
        // filter as well.
        if (dict && xb::hasProperty(dict, u"cAliasFilter"))
            xb::setProperty(dict, u"cAliasFilter", Value(QString()));
        return reportable + QStringLiteral(" and upper(EvalExpr(ALIASCAP)) == ") + kFieldsFilterVariable;
    }
    if (dict && xb::hasProperty(dict, u"cAliasFilter"))
        xb::setProperty(dict, u"cAliasFilter", Value(tcAlias.toUpper()));
    return reportable;
}

// Fills rows with the fields of one table and returns their number, or 0 with rows untouched when
// there is no dictionary.
int TWRWizardNew::fieldRows(const QString& tcAlias, const xb::ArrayPtr& rows)
{
    QObject* dict = dictionaryFields();
    if (!dict)
        return 0;
    // Must come before the binding, because this call sets the caption that is bound below. The
    // bindings object then stays in scope while GetArray evaluates the filter.
    const QString filter = GetFieldsFilter(tcAlias);
    xb::Bindings vars;
    vars.bind(kFieldsFilterVariable, Value(m_cFieldsFilterCaption));
    return xb::callMethod(dict, u"GetArray", {Value(rows), Value(filter)}).toInt();
}

// Does its work once; later calls return at the first test.
void TWRWizardNew::CreateStatusBar()
{
    if (m_statusBar)
        return;
    // The form grows by the bar's height, in minimum and actual size, so the pages keep their
    // space. ReleaseMembers takes the same 30 off again, so the two amounts must agree.
    setMinimumHeight(minimumHeight() + 30);
    resize(width(), height() + 30);
    m_statusBar = new TWStatusBarControl(this);
    m_statusBar->setObjectName(QStringLiteral("oStatusBar"));
    m_statusBar->setFixedHeight(30);
    m_statusBar->AddPanel(Value(), QString(), QString(), 1);
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->addWidget(m_statusBar);
    if (ownerValue("lShowStatusInPanel", Value(false)).toBool())
        CreateStatusPanel();
}

void TWRWizardNew::CreateStatusPanel()
{
    if (!m_statusBar)
        return;
    // Becomes the second panel, after the one CreateStatusBar adds; ShowStatus writes to it by
    // that position.
    const Value panel = m_statusBar->AddPanel(Value(), QString(), QString(), 2);
    if (QObject* p = panel.toObject())
        xb::setProperty(p, u"Width", Value(200));
}

// Takes a message id, or nothing to reset the status. Text goes to the second status panel when
// the bar exists and the owner has both status flags on; otherwise it appears as a transient
// message. An owner with lQuiet set gets neither.
void TWRWizardNew::ShowStatus(const Value& tcMessage)
{
    const QString id = tcMessage.isText() ? tcMessage.toString() : QString();
    const QString shown = id.isEmpty() ? QString() : TWLocalizedText(id, id);
    const bool panel = m_statusBar && ownerValue("lShowStatusBar", Value(false)).toBool() &&
                       ownerValue("lShowStatusInPanel", Value(false)).toBool() && m_statusBar->PanelCount() > 1;
    if (ownerValue("lQuiet", Value(false)).toBool())
        return;
    if (panel) {
        // A reset does not blank the panel but shows the owner's default message.
        const QString t =
            shown.isEmpty() ? ownerValue("cDefaultStatusMessage", Value(QStringLiteral("Ready"))).toString() : shown;
        if (QObject* p = m_statusBar->Panels(Value(2)).toObject())
            xb::setProperty(p, u"Text", Value(t));
        return;
    }
    if (shown.isEmpty())
        TWClearTransientMessage();
    else
        TWShowTransientMessage(shown);
}

// Enlarges the form when its layout needs more room and never shrinks it. Each side is taken
// separately: a 600 by 400 form whose layout needs 640 by 380 becomes 640 by 400.
void TWRWizardNew::fitToLayout()
{
    if (!layout())
        return;
    // Brings the layout up to date first, so the minimum size read next reflects the current
    // contents.
    layout()->activate();
    const QSize need = layout()->totalMinimumSize();
    if (need.width() > width() || need.height() > height()) {
        resize(size().expandedTo(need));
        // The pages take the new size at once: a font change leaves the
        // layout with the geometry it had before.
        layout()->invalidate();
        layout()->activate();
    }
}

void TWRWizardNew::changeEvent(QEvent* e)
{
    TWWizardForm::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fitToLayout();
}

void TWRWizardNew::showEvent(QShowEvent* e)
{
    TWWizardForm::showEvent(e);
    fitToLayout();
}

// Records success and only hides the form, so the object and its members remain after this call.
bool TWRWizardNew::Finish()
{
    m_lOK = true;
    hide();
    return true;
}

void TWRWizardNew::Show(int tnStyle)
{
    // The bar is made before the base class shows the form, so its extra height is already counted
    // when the form appears.
    if (ownerValue("lShowStatusBar", Value(false)).toBool()) {
        CreateStatusBar();
        if (QObject* o = owner())
            xb::tryCallMethod(o, u"ShowDataSource", {Value(static_cast<QObject*>(m_statusBar))});
    }
    TWWizardForm::Show(tnStyle);
}

void TWRWizardNew::ReleaseMembers()
{
    m_oData = Value::null();
    m_oFieldsCollection = Value::null();
    m_oSortCollection = Value::null();
    m_oQuery = Value::null();
    m_oWizardObject = Value::null();
    // The geometry kept is the one without the status bar; without one it
    // is not kept at all.
    if (m_statusBar) {
        // qMax keeps the minimum height from going below zero.
        setMinimumHeight(qMax(0, minimumHeight() - 30));
        resize(width(), height() - 30);
    }
    m_resizer->m_lSaveOnDestroy = m_statusBar != nullptr;
    TWWizardForm::ReleaseMembers();
}

// Rebuilds the sort list so that grouped fields come first. With Region in group 1, Customer in
// group 2 and an existing sort on Date, the orders become Region 1, Customer 2, Date 3. Returns
// the number of grouped fields, or 0 when either collection is null.
int TWRAddGroupsToSortCollection(TWRFieldCollection* fields, TWRSortCollection* sorts)
{
    if (!fields || !sorts)
        return 0;
    QList<TWRField*> grouped;
    for (int i = 1; i <= fields->Count(); ++i)
        if (auto* f = fields->item<TWRField>(i); f && f->m_nGroup > 0)
            grouped << f;
    // The stable sort leaves fields with the same group number in their collection order.
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](const TWRField* a, const TWRField* b) { return a->m_nGroup < b->m_nGroup; });
    // Group sorts of columns no longer grouped go; the others are made anew.
    for (int i = sorts->Count(); i >= 1; --i) {
        auto* s = sorts->item<TWRSort>(i);
        if (!s)
            continue;
        const bool stillGrouped = std::any_of(grouped.begin(), grouped.end(), [&](const TWRField* f) {
            return same(f->get_cFieldName(), s->m_cFieldName);
        });
        // An ordinary sort on a field that is now grouped goes too, otherwise the field would be
        // sorted twice. Its direction is lost, as group sorts are made ascending.
        if (s->m_lGroup || stillGrouped)
            sorts->RemoveItem(Value(i));
    }
    // Gathered before the group sorts are added, so it holds only the ordinary sorts that
    // survived.
    QList<TWRSort*> others;
    for (int i = 1; i <= sorts->Count(); ++i)
        others << sorts->item<TWRSort>(i);
    int order = 0;
    for (TWRField* f : grouped) {
        const Value added = sorts->AddItem(Value(f->get_cFieldName()));
        if (auto* s = qobject_cast<TWRSort*>(added.toObject())) {
            s->m_cFieldName = f->get_cFieldName();
            s->m_cAlias = f->get_cAlias();
            s->m_cCaption = f->get_cCaption();
            s->m_lAscending = true;
            s->m_lGroup = true;
            s->m_nOrder = ++order;
        }
    }
    // The other sorts follow the groups in their own order.
    std::stable_sort(others.begin(), others.end(),
                     [](const TWRSort* a, const TWRSort* b) { return a && b && a->m_nOrder < b->m_nOrder; });
    for (TWRSort* s : others)
        if (s)
            s->m_nOrder = ++order;
    return int(grouped.size());
}

// The length test matters: contains() would accept an empty string, and also a run of letters such
// as "FI".
bool TWRWizardNew::isNumericType(const QString& type)
{
    return type.size() == 1 && QStringLiteral("NFIBY").contains(type);
}

// Gives a numeric field an input mask built from its width and decimals, but only where the mask
// is blank. The output type counts before the field type. A field with an output expression is
// skipped unless evenWithExpression is true.
void TWRWizardNew::numericMask(TWRField* f, bool evenWithExpression)
{
    if (!f)
        return;
    const QString type =
        (f->m_cOutputType.trimmed().isEmpty() ? f->get_cFieldType() : f->m_cOutputType).trimmed().toUpper();
    if (isNumericType(type) && (evenWithExpression || f->m_cOutputExpr.trimmed().isEmpty()) &&
        f->get_cInputMask().trimmed().isEmpty()) {
        TWUtility utility;
        f->set_cInputMask(utility.NumericPicture(Value(f->m_nWidth), Value(f->get_nFieldDec()), Value(false)));
    }
}

// Makes the report's fields match the mover's chosen list and returns the chosen keys in list
// order. Fields already in the report keep their settings and only get a new order number; new
// ones are copied from the dictionary and given report defaults; those no longer chosen are
// removed.
QStringList TWRWizardNew::fillReportFields(TWMoverList* mover, int group, const QString& totalType)
{
    TWRFieldCollection* report = fields();
    QObject* dict = dictionaryFields();
    if (!mover || !report)
        return {};
    TWListBox* list = mover->chosen();
    QStringList keys;
    for (int i = 1; i <= list->ListCount(); ++i) {
        const QString key = TWRRowColumn(list, i, 2).trimmed();
        if (key.isEmpty())
            continue;
        // Added before the lookup, so a key the dictionary does not know still takes a place in
        // the order and in the returned list.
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
            // Copies the dictionary field whole; the lines after it replace what belongs to the
            // report, such as font, position, group and total, so they must follow.
            utility.CopyProperties(source, Value(made));
            // The copy would otherwise still refer to the dictionary's collection.
            f->m_oCollection = Value::null();
            const QString t =
                (d->m_cOutputType.trimmed().isEmpty() ? d->get_cFieldType() : d->m_cOutputType).trimmed().toUpper();
            const int len = d->m_nOutputLen > 0 ? d->m_nOutputLen : d->get_nFieldLen();
            const QString format = d->get_cFormat().toUpper();
            f->m_cFontName = m_cFontName;
            f->m_nFontSize = m_nFontSize;
            f->m_lFontBold = f->m_lFontItalic = f->m_lFontUnderline = false;
            f->m_nHPosition = f->m_nVPosition = -1;
            f->m_nGroup = group;
            f->set_cTotalType(totalType);
            f->m_nForeColor = f->m_nBackColor = -1;
            f->m_lSuppress = false;
            if (format.contains(u'I'))
                f->m_nFontAlign = 2;
            else if (format.contains(u'B'))
                f->m_nFontAlign = 0;
            else if (isNumericType(t) || format.contains(u'J'))
                f->m_nFontAlign = 1;
            else
                f->m_nFontAlign = 0;
            const QString mask = d->get_cInputMask();
            // Starts from the output or field length. A mask, where there is one, sets the width
            // by its own length, so "999,999.99" gives 10; fixed widths for certain types apply
            // only without a mask.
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
            // Never narrower than the heading: a field of 5 headed "Postal code" becomes 11 wide.
            f->m_nWidth = std::max(w, int(d->get_cHeading().size()));
            // Called by name once the width is set and before the field joins the collection.
            xb::callMethod(this, u"CheckWidth", {Value(made)});
            report->AddItem(Value(made), Value(key));
        }
        if (f)
            f->m_nOrder = int(keys.size());
    }
    if (keys.isEmpty()) {
        report->Clear();
        return keys;
    }
    // Also runs backwards, as removal renumbers later items. Names are compared without regard to
    // case.
    for (int i = report->Count(); i >= 1; --i) {
        auto* f = report->item<TWRField>(i);
        if (f && !keys.contains(f->get_cFieldName().trimmed(), Qt::CaseInsensitive))
            report->RemoveItem(Value(i));
    }
    return keys;
}

// Creates the collection class named by the engine, falling back to TWRFieldCollection when that
// cannot be made. The engine's class has to derive from TWRFieldCollection, or fields() will
// return null for it.
xb::ObjectRef TWRWizardNew::newFieldCollection() const
{
    QString cls = QStringLiteral("TWRFieldCollection"), lib = QStringLiteral("TWReports");
    if (auto* e = qobject_cast<TWReportEngine*>(reportEngine())) {
        cls = e->m_cFieldCollectionClass;
        lib = xb::getProperty(e, u"cFieldCollectionLibrary").toString();
    }
    xb::ObjectRef made = xb::createObject(cls, lib);
    if (!made)
        made = xb::create<TWRFieldCollection>();
    xb::setProperty(made.get(), u"lSortAbsoluteOrder", Value(true));
    return made;
}

// Returns 0 when there is no owner or it offers no GetContextHelpID.
int TWRWizardNew::helpId(const QString& topic) const
{
    Value id;
    if (QObject* o = owner(); o && xb::tryCallMethod(o, u"GetContextHelpID", {Value(topic)}, &id))
        return id.toInt();
    return 0;
}

TWWizardLabel* TWRWizardNew::stepLabel(QWidget* page, const char* name, const char* id, const char* english)
{
    auto* label = twreports::named<TWWizardLabel>(page, name, twreports::caption(id, english));
    label->setWordWrap(true);
    return label;
}

TWReportInformationPage* TWRWizardNew::makeInformationStep(int step)
{
    TWPage* page = pgfWizard->stepPage(step);
    auto* box = new QVBoxLayout(page);
    auto* info = new TWReportInformationPage(page);
    box->addWidget(info);
    return info;
}

// Creates the option controls on the page but adds them to no layout; placing them is left to the
// caller. There is one m_optionControls, so a second call makes refreshOptionControls act on the
// newer set.
const TWRWizardNew::OptionControls& TWRWizardNew::makeOptionControls(QWidget* page, const char* editOrDeleteName)
{
    using twreports::caption;
    using twreports::named;
    OptionControls& c = m_optionControls;
    c.allowFilter = named<TWWizardCheckBox>(page, "chkAllowFilter",
                                            caption("CHK_CAP_ALLOW_FILTER", "Allow report to be \\<filtered"));
    c.allowFilter->m_cControlSource = QStringLiteral("thisform.lAllowFilter");
    c.allowEditOrDelete = named<TWWizardCheckBox>(
        page, editOrDeleteName,
        caption("CHK_CAP_ALLOW_EDIT_DEL", "Allow report to be \\<modified or deleted by other users"));
    c.allowEditOrDelete->m_cControlSource = QStringLiteral("thisform.lAllowEditOrDelete");
    c.isPublic = named<TWWizardCheckBox>(page, "chkPublic",
                                         caption("CHK_CAP_ALLOW_ACCESS", "Allow report to be \\<accessed by other users"));
    c.isPublic->m_cControlSource = QStringLiteral("thisform.lPublic");
    c.font = named<TWSelectFont>(page, "cntFont");
    c.font->setCFontName(QStringLiteral("Arial"));
    c.font->setNFontSize(10);
    c.font->UpdateFont();
    c.options = new TWRReportOptions(page);
    TWWizardCheckBox* editOrDelete = c.allowEditOrDelete;
    // Changing or deleting by others makes sense only for a public report, so that box follows the
    // public one. The pointer is captured by value, as c is a local reference.
    connect(c.isPublic, &QCheckBox::toggled, this, [editOrDelete](bool on) { editOrDelete->setEnabled(on); });
    TWSelectFont* font = c.font;
    // The font control is given no control source here, so a click copies its choice into the
    // members that GetNewWizardProperties later writes to the report.
    connect(font->button(), &QPushButton::clicked, this, [this, font] {
        m_nFontSize = int(font->nFontSize());
        m_cFontName = font->cFontName();
    });
    return c;
}

void TWRWizardNew::refreshOptionControls()
{
    const OptionControls& c = m_optionControls;
    // Nothing to refresh until makeOptionControls has run.
    if (!c.font)
        return;
    // Sharing settings are hidden when the owner has no user name.
    const bool user = !ownerValue("cUserName", Value(QString())).toString().trimmed().isEmpty();
    c.allowEditOrDelete->setVisible(user);
    c.isPublic->setVisible(user);
    // Set directly because toggled fires only when the public box changes, not for the state it
    // starts with.
    c.allowEditOrDelete->setEnabled(m_lPublic);
    c.font->setNFontSize(m_nFontSize > 0 ? m_nFontSize : 10);
    c.font->setCFontName(m_cFontName.isEmpty() ? QStringLiteral("Arial") : m_cFontName);
    c.font->UpdateFont();
}

// Returns the filter page and hands the label back through the second argument, which must not be
// null. The page has the stretch, so it takes the spare height.
TWRFilterPage* TWRWizardNew::makeFilterStep(int step, TWWizardLabel** label)
{
    TWPage* page = pgfWizard->stepPage(step);
    auto* box = new QVBoxLayout(page);
    *label = stepLabel(page, "lblFilter", "LBL_CAP_FILTER_DESCRIP",
                       "Filtering allows you to specify which records will appear in the report.");
    auto* filter = new TWRFilterPage(page);
    box->addWidget(*label);
    box->addWidget(filter, 1);
    return filter;
}

void TWRWizardNew::showTitled(const QString& wizardName, int tnStyle)
{
    // Kept without the report name so that leaveInformationStep can build the title again after a
    // rename. "Edit" and "Quick Report" with a report named Sales give the title "Edit Quick
    // Report - Sales".
    m_cCaption = m_cNewOrEdit + u' ' + wizardName;
    setWindowTitle(m_cReportName.trimmed().isEmpty() ? m_cCaption
                                                     : m_cCaption + QStringLiteral(" - ") + m_cReportName.trimmed());
    // The qualified name calls this class's Show directly, so a derived Show can call showTitled
    // without recursion.
    TWRWizardNew::Show(tnStyle);
}

// Applies the report name and makes sure data is loaded before the next step. Setup runs when the
// group has changed or no table is listed yet; if it fails, the wizard is cancelled and released,
// and false tells the caller so.
bool TWRWizardNew::leaveInformationStep()
{
    setWindowTitle(m_cCaption + QStringLiteral(" - ") + m_cReportName.trimmed());
    // A new report without a header takes its name as the header; an existing report's blank
    // header is left alone.
    if (isNewMode() && m_cHeader.isEmpty())
        m_cHeader = m_cReportName.trimmed();
    const bool noTables = m_aTables->at(1, 2).toString().trimmed().isEmpty();
    if ((!same(m_cDataGroup, m_cOriginalDataGroup) || noTables) && !SetupDataEnvironment()) {
        Cancel();
        Release();
        return false;
    }
    return true;
}

// Runs the report to the preview. The owner first passes the wizard's settings to the engine; the
// field override, output and header are set after that so they win over what the owner set.
void TWRWizardNew::runPreview(const Value& fieldsOverride)
{
    ShowStatus(Value(QStringLiteral("MSG_RUNNING")));
    auto* e = qobject_cast<TWReportEngine*>(reportEngine());
    if (!e) {
        ShowStatus();
        return;
    }
    if (QObject* o = owner())
        xb::tryCallMethod(o, u"SetReportEngineProperties", {Value(static_cast<QObject*>(this))});
    if (fieldsOverride.isObject())
        e->m_oFieldsCollection = fieldsOverride;
    e->m_cOutput = QStringLiteral("PREVIEW");
    // Changes the engine's header only; the wizard's own m_cHeader stays blank.
    if (m_cHeader.isEmpty())
        e->m_cHeader = m_cReportName.trimmed();
    const bool ok = e->RunReport(Value(static_cast<QObject*>(this)));
    ShowStatus();
    if (!ok && !e->m_cErrorMessage.isEmpty()) {
        TWMessageMgr messages;
        messages.ErrorMessage(e->m_cErrorMessage);
        // Cleared once shown, so that a later run does not show the same message again.
        e->m_cErrorMessage.clear();
    }
}

void TWRWizardNew::showPropertiesDialog(const QList<Value>& args, const QString& topic, const QString& title)
{
    // With nobody to answer, the dialog would wait in vain, so the matter is reported instead.
    if (!TWUserCanAnswer()) {
        TWReportUnanswered(QStringLiteral("The field's properties cannot be asked for: nobody can answer."), title);
        return;
    }
    xb::ObjectRef dialog = xb::createObject(m_cFieldPropertiesClass, m_cFieldPropertiesLibrary, args);
    // Becomes null if the dialog is destroyed while it is shown, so the Release below is not
    // called on a deleted form.
    QPointer<QObject> shown = dialog.get();
    auto* form = qobject_cast<TWForm*>(shown.data());
    if (!form)
        return;
    if (xb::hasProperty(form, u"HelpContextID"))
        xb::setProperty(form, u"HelpContextID", Value(helpId(topic)));
    form->Show(1);
    if (shown)
        form->Release();
}

// Passes the report's own fields and sorts to the engine, unlike SetupDataEnvironment above, which
// goes by data group and also reloads the table list.
void TWRWizardNew::setUpFieldsData()
{
    if (auto* data = qobject_cast<TWDataEngine*>(m_oData.toObject()))
        data->SetupDataEnvironment(m_oFieldsCollection, m_oSortCollection);
}
