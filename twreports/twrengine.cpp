/*
 * Runs the currently selected report from its settings to its finished output. RunReport is the
 * centre: it settles whether the report's scripts may run, prepares the data engine, has it build
 * the cursor, and then lets the report object prepare and print. The script hooks sit between
 * these steps and go through ExecuteCode, where a logical false or an error stops the run. The
 * report and data objects are used directly when they are of the library's classes and by property
 * and method name otherwise, so most steps exist in two forms that must be kept alike. Failures
 * travel as a false result with the reason in m_cErrorMessage, where the first message set is
 * normally the one kept.
 */
#include "twreports/twrengine.h"

#include "platform/table/tablecommands.h"

#include "twreports/twrapprovescripts.h"
#include "twreports/twroutputhtml.h"
#include "twreports/twrexchange.h"
#include "twreports/twrfields.h"
#include "twreports/twrobjects.h"
#include "twreports/twrdataengine.h"
#include "twreports/twrfrx.h"
#include "twreports/twrnative.h"
#include "twreports/twrreport.h"
#include "twreports/twrrunsettings.h"

#include "twcommon/twbase.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/interpreter.h"
#include "platform/lang/program.h"
#include "platform/lang/variables.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"

#include <QCryptographicHash>
#include <QFileInfo>

XB_REGISTER_CLASS(TWReportEngine, "TWReports");

using xb::Value;

namespace {

using twr::obj;
using twr::prop;
using twr::setProp;
using twr::textProp;

// Calls a method by name on an object that is not of the library's classes. A missing object or
// method counts as failure, but a result that is not logical counts as success, so a method that
// returns nothing useful does not stop the run.
bool callBool(const Value& o, const char16_t* name, const QList<Value>& args = {})
{
    QObject* p = obj(o);
    if (!p || !xb::hasMethod(p, name))
        return false;
    const Value r = xb::callMethod(p, name, args);
    return !r.isLogical() || r.toBool();
}

// Gives the alias of the selected work area, or an empty string when no table is open in it.
QString currentAlias()
{
    xb::DataSession& s = xb::currentSession();
    xb::WorkArea* a = s.areaIfUsed(s.selected());
    return a ? a->alias() : QString();
}

} // namespace

// Looks up the localized text first and fills the markers afterwards, so a translation may place
// them where its grammar needs them. With "AfterRun" as the first insert, "The <Insert1> script
// contains an error." becomes "The AfterRun script contains an error."
QString twr::insertText(const QString& id, const QString& english, const QString& one, const QString& two)
{
    QString t = TWLocalizedText(id, english);
    t.replace(QStringLiteral("<Insert1>"), one);
    t.replace(QStringLiteral("<Insert2>"), two);
    return t;
}

TWReportEngine::TWReportEngine(QObject* parent) : TWRCustom(parent)
{
    // SetupDataEngine dereferences this array without a check, so it must exist even before Init
    // is called. Column 1 holds an engine object and column 2 its upper-cased class name; the
    // single row starts out empty.
    m_aDataEngines = xb::Array::make(1, 2);
}

TWReportEngine::~TWReportEngine()
{
    // Called while the object is still a TWReportEngine: a virtual call made from the base
    // destructor would no longer reach this class's overrides.
    Cleanup();
}

// Puts the engine into its starting state with new report and field collections and the preview as
// output. The cache is replaced as well, so data engines cached earlier are created again when
// next needed.
void TWReportEngine::Init()
{
    m_aDataEngines = xb::Array::make(1, 2);
    m_oReportCollection = Value(xb::createObject(QStringLiteral("TWReportCollection"), QStringLiteral("TWReports")));
    xb::ObjectRef fields = xb::createObject(m_cFieldCollectionClass.trimmed(), m_cFieldCollectionLibrary.trimmed());
    // A field collection class that is not there (the product's comes with
    // its filter dialogs) must not leave every report without its columns.
    if (!fields)
        fields = xb::createObject(QStringLiteral("TWRFieldCollection"), QStringLiteral("TWReports"));
    m_oFieldsCollection = fields ? Value(fields) : Value::null();
    setProp(m_oFieldsCollection, u"lSortAbsoluteOrder", Value(true));
    m_cOutput = QStringLiteral("PREVIEW");
}

// Tells whether a run would have script text to execute or a query of the report's own. A query
// starting with "*:" does not count as one. The on-select text is left out as well: RunReport does
// not call OnSelect, and ExecuteCode makes its own approval check for it.
bool TWReportEngine::hasScripts() const
{
    const QString query = m_cSQLSelect.trimmed();
    return !m_cBeforeData.trimmed().isEmpty() || !m_cAfterData.trimmed().isEmpty()
        || !m_cAfterRun.trimmed().isEmpty() || (!query.isEmpty() && !query.startsWith(u"*:"));
}

QList<TWRScriptText> TWReportEngine::scriptTexts() const
{
    QList<TWRScriptText> out;
    // Blank texts are dropped here, so the user is shown only entries that have something to read.
    auto add = [&](const char* id, const char* english, const QString& text) {
        if (!text.trimmed().isEmpty())
            out << TWRScriptText{TWLocalizedText(QLatin1String(id), QLatin1String(english)), text};
    };
    add("STR_SCRIPT_ON_SELECT", "On select", m_cOnSelect);
    add("STR_SCRIPT_BEFORE_DATA", "Before data", m_cBeforeData);
    add("STR_SCRIPT_AFTER_DATA", "After data", m_cAfterData);
    add("STR_SCRIPT_AFTER_RUN", "After run", m_cAfterRun);
    const QString query = m_cSQLSelect.trimmed();
    if (!query.startsWith(u"*:"))
        add("STR_SCRIPT_QUERY", "Query", m_cSQLSelect);
    // The template an HTML page of this run is merged from runs its code
    // with the report's, so the user reads it too.
    if (m_cOutput.trimmed().compare(u"FILE", Qt::CaseInsensitive) == 0
        && m_cOutputClass.contains(u"HTML", Qt::CaseInsensitive)) {
        // An unreadable or blank template adds no entry and raises no error here; the list then
        // holds just the report's own texts.
        const QString path = TWROutputHTML::templatePath(TWROutputHTML::defaultTemplateFolder(), m_cOutputUser);
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
            QString name = TWLocalizedText(QStringLiteral("STR_SCRIPT_TEMPLATE"), QStringLiteral("Template <Insert1>"));
            name.replace(QStringLiteral("<Insert1>"), m_cOutputUser.trimmed());
            const QString text = QString::fromUtf8(file.readAll());
            if (!text.trimmed().isEmpty())
                out << TWRScriptText{name, text};
        }
    }
    return out;
}

// Hashes the trimmed texts in the order given, so blanks around a text do not change the digest
// while an edit inside it does. The order of the list is part of the result and must stay the same
// for stored digests to match.
QString TWReportEngine::scriptsDigest(const QStringList& texts)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& t : texts) {
        hash.addData(t.trimmed().toUtf8());
        // The separator marks where each text ends. Without it the texts "ab" and "" would hash
        // like "a" and "b", and code moved from one hook to another could keep the same digest.
        hash.addData(QByteArrayView("\x1f", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString TWReportEngine::scriptsDigest() const
{
    return scriptsDigest({m_cOnSelect, m_cBeforeData, m_cAfterData, m_cAfterRun, m_cSQLSelect});
}

bool TWReportEngine::scriptsNeedApproval() const
{
    // The mark outweighs any stored digest. Without the mark, an empty digest means that no
    // approval was recorded and the scripts may run; a recorded one must equal the digest of the
    // texts held now.
    if (m_lUntrusted)
        return true;
    const QString approved = twreportstable::approvedDigest(m_cReportProp);
    return !approved.isEmpty() && approved != scriptsDigest();
}

// Returns the user's answer, or Cancelled when nobody can be asked or the user may not decide.
// RunReport treats Cancelled as a refusal, and since m_lQuiet starts as true, a caller that wants
// the question must switch it off first.
int TWReportEngine::askScriptApproval() const
{
    if (m_lQuiet || !TWUserCanAnswer())
        return TWRApproveScripts::Cancelled;
    // Only a user who may edit a report's SQL and scripts may approve them.
    QObject* user = TWPublicObject(QStringLiteral("oUser"));
    if (!user || !xb::hasProperty(user, u"lAdvanced") || !xb::getProperty(user, u"lAdvanced").toBool())
        return TWRApproveScripts::Cancelled;
    return TWRApproveScripts::Ask(m_cReportName, scriptTexts());
}

// Runs the selected report and returns whether it succeeded, with the reason for a failure in
// m_cErrorMessage. The order is approval, report settings, data environment, cursor, preparation,
// output and the after-run script. From the data environment on, ok carries the outcome: later
// steps are skipped once it is false, but the code that hands values back to the report and
// restores the query still runs.
bool TWReportEngine::RunReport(const Value& toStatus)
{
    // Stays alive until RunReport returns, so it spans the script hooks as well as the calls into
    // the report and data objects.
    xb::Bindings names;
    names.bind(QStringLiteral("loReportEngine"), Value(this))
        .bind(QStringLiteral("loReport"), m_oReport)
        .bind(QStringLiteral("loDataEngine"), m_oData)
        .bind(QStringLiteral("loStatus"), toStatus);
    if (!m_oReport.isObject()) {
        if (m_cErrorMessage.isEmpty())
            m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_NO_REPORT_OBJECT"), QStringLiteral("No report has been selected."));
        return false;
    }
    // The scripts of an imported report wait for the user's approval; an
    // unattended run refuses the report rather than run them or leave them out.
    // The texts a run without scripts sets aside, put back when it ends.
    struct SetAside {
        // Each entry pairs the address of an engine member with the text it held.
        QList<std::pair<QString*, QString>> kept;
        // Runs on every way out of RunReport, early returns and exceptions included, so a run
        // without scripts cannot leave the report's texts empty. With nothing set aside it does
        // nothing.
        ~SetAside()
        {
            for (auto& [slot, text] : kept)
                *slot = text;
        }
    } aside;
    // Both tests are needed: a report that waits for approval but has nothing to execute runs
    // without a question.
    if (scriptsNeedApproval() && hasScripts()) {
        const int answer = askScriptApproval();
        if (answer == TWRApproveScripts::Approved) {
            // The approval has to be stored before the run goes on, because ExecuteCode checks it
            // again for each script.
            if (!SetReportTrusted(m_cReportName, true)) {
                if (m_cErrorMessage.isEmpty())
                    m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_APPROVAL_NOT_SAVED"),
                                                      QStringLiteral("The approval of the report's scripts could not be saved."));
                return false;
            }
        } else if (answer == TWRApproveScripts::WithoutScripts) {
            for (QString* slot : {&m_cOnSelect, &m_cBeforeData, &m_cAfterData, &m_cAfterRun, &m_cSQLSelect}) {
                // A query starting with "*:" is not counted as a script by hasScripts either, so
                // it stays in place for the run.
                if (slot == &m_cSQLSelect && slot->trimmed().startsWith(u"*:"))
                    continue;
                aside.kept << std::make_pair(slot, *slot);
                // Cleared before the settings and the data environment are set up, so those steps
                // already see the empty texts. ExecuteCode answers true for an empty text before
                // it checks approval, which lets the hooks pass in such a run.
                slot->clear();
            }
        } else {
            if (m_cErrorMessage.isEmpty())
                m_cErrorMessage = twr::insertText(
                    QStringLiteral("ERR_UNTRUSTED_SCRIPTS"),
                    QStringLiteral("The report <Insert1> was imported and its scripts have not been approved. It was not run."),
                    m_cReportName.trimmed(), QString());
            return false;
        }
    }
    SetReportProperties();
    bool ok = SetupDataEnvironment();
    // Has to follow SetupDataEnvironment, since a missing query object is created on that path by
    // CheckQuery. The word ALLOWDUPE anywhere in the report's properties, in either case, turns
    // the option off.
    setProp(m_oQuery, u"lUseDistinctIfNecessary", Value(!m_cReportProp.toUpper().contains(u"ALLOWDUPE")));
    // Kept so that changes made to the query's display and filter texts while the cursor is built
    // last for this run only. The report receives the changed values below, before the old ones
    // are put back.
    const QString display = textProp(m_oQuery, u"cDisplay"), filter = textProp(m_oQuery, u"cFilter");

    // The report object and the data engine are of the library's classes,
    // or else stand-ins reached by name.
    TWReport* report = qobject_cast<TWReport*>(obj(m_oReport));
    // Either cast gives null for an object of another class, and each later step then takes its
    // by-name branch.
    TWDataEngine* data = qobject_cast<TWDataEngine*>(obj(m_oData));
    const auto toReport = [&](const char16_t* name, const Value& v) { setProp(m_oReport, name, v); };

    // The report object is asked first, then the engine's own script, and only then is the cursor
    // built. The first refusal skips the rest of the three.
    ok = ok && (report ? report->BeforeCreateCursor(Value(this)) : callBool(m_oReport, u"BeforeCreateCursor", {Value(this)}));
    ok = ok && BeforeCreateCursor();
    ok = ok && (data ? data->CreateCursor(m_oReport, toStatus) : callBool(m_oData, u"CreateCursor", {m_oReport, toStatus}));

    // Copied even after a failure, because the report's AfterCreateCursor is called in both cases
    // and learns the outcome from its second argument.
    m_cCursor = data ? data->m_cCursor2 : textProp(m_oData, u"cCursor2");
    m_cSortExpr = data ? data->m_cSortExpr : textProp(m_oData, u"cSortExpr");
    m_cSortDisplay = data ? data->m_cSortDisplay : textProp(m_oData, u"cSortDisplay");
    if (report) {
        report->m_cCursor = m_cCursor;
        report->m_cSQLSelect = m_cSQLSelect;
        report->m_cDisplay = textProp(m_oQuery, u"cDisplay");
        report->m_cFilter = textProp(m_oQuery, u"cFilter");
        report->m_cSortExpr = m_cSortExpr;
        report->m_cSortDisplay = m_cSortDisplay;
        report->AfterCreateCursor(Value(this), ok);
    } else {
        toReport(u"cCursor", Value(m_cCursor));
        toReport(u"cSQLSelect", Value(m_cSQLSelect));
        toReport(u"cDisplay", Value(textProp(m_oQuery, u"cDisplay")));
        toReport(u"cFilter", Value(textProp(m_oQuery, u"cFilter")));
        toReport(u"cSortExpr", Value(m_cSortExpr));
        toReport(u"cSortDisplay", Value(m_cSortDisplay));
        if (QObject* r = obj(m_oReport); r && xb::hasMethod(r, u"AfterCreateCursor"))
            xb::callMethod(r, u"AfterCreateCursor", {Value(this), Value(ok)});
    }
    // The engine's hook comes after the report's own and is skipped if the cursor was not built.
    ok = ok && AfterCreateCursor();
    setProp(m_oQuery, u"cDisplay", Value(display));
    setProp(m_oQuery, u"cFilter", Value(filter));

    if (ok) {
        // Read again because the hooks may have left another work area selected; the report prints
        // from whichever is selected now.
        m_cCursor = currentAlias();
        if (report)
            report->m_cCursor = m_cCursor;
        else
            toReport(u"cCursor", Value(m_cCursor));
        ok = report ? report->PrepareReport() : callBool(m_oReport, u"PrepareReport");
        // A message left by PrepareReport is treated as a question to the user. The answer
        // replaces the result of PrepareReport, and without a message object the answer is no. A
        // quiet run does not ask: the result stands, and the text serves as the error message if
        // the run fails.
        const QString question = report ? report->m_cErrorMessage : textProp(m_oReport, u"cErrorMessage");
        if (!question.isEmpty() && !m_lQuiet) {
            ok = false;
            if (QObject* message = TWPublicObject(QStringLiteral("oMessage")))
                ok = xb::callMethod(message, u"YesNo",
                                    {Value(question), Value(false),
                                     Value(TWLocalizedText(QStringLiteral("FRM_CAP_REPORT_WIZARD"), QStringLiteral("Report Wizard")))})
                         .toBool();
            if (report)
                report->m_cErrorMessage.clear();
            else
                toReport(u"cErrorMessage", Value(QString()));
        }
        // The status object is lent to the report for the run and taken away again below, so the
        // report does not hold on to the caller's object.
        if (report)
            report->m_oStatus = toStatus;
        else
            toReport(u"oStatus", toStatus);
        if (ok) {
            // Only the hook AfterPrepareReport receives this name. It is the temporary layout
            // where the report works from one, otherwise the report's own file.
            QString layout = m_cReportFileName;
            if (auto* native = qobject_cast<TWReportNative*>(report))
                layout = native->m_cTempFRXName;
            else if (!report && obj(m_oReport) && xb::hasProperty(obj(m_oReport), u"cTempFRXName"))
                layout = textProp(m_oReport, u"cTempFRXName");
            // A hook that returns false skips the report's own output but leaves ok as it was, so
            // the after-run script still follows.
            if (AfterPrepareReport(layout, m_cOutput, m_cOutputFileName))
                ok = report ? report->RunReport() : callBool(m_oReport, u"RunReport");
        }
        if (report)
            report->m_oStatus = Value::null();
        else
            toReport(u"oStatus", Value::null());
        if (ok && !m_cAfterRun.isEmpty())
            ok = AfterRun();
        // Moves the report's message to the engine unless one is already there, such as that of a
        // failed after-run script. The report's copy is cleared because a leftover text could be
        // taken for a question by the next run.
        if (!ok) {
            if (m_cErrorMessage.isEmpty())
                m_cErrorMessage = report ? report->m_cErrorMessage : textProp(m_oReport, u"cErrorMessage");
            if (report)
                report->m_cErrorMessage.clear();
            else
                toReport(u"cErrorMessage", Value(QString()));
        }
    } else if (m_cErrorMessage.isEmpty()) {
        // No report step ran after the failed data steps, so the reason is taken from the data
        // engine and cleared there.
        m_cErrorMessage = data ? data->m_cErrorMessage : textProp(m_oData, u"cErrorMessage");
        if (data)
            data->m_cErrorMessage.clear();
        else
            setProp(m_oData, u"cErrorMessage", Value(QString()));
    }
    return ok;
}

// Copies the engine's run settings to the report object, if there is one. Preview settings go only
// to a report that can use them: a TWReportFRX, or an object reached by name whose
// lAllowPrintInPreview is logical.
void TWReportEngine::SetReportProperties()
{
    CheckUtility();
    QObject* r = obj(m_oReport);
    if (!r)
        return;
    const TWRRunSettings s = TWRRunSettings::of(*this, twrrun::Report | twrrun::Preview);
    // A summary needs grouped fields: with m_lSummary set but no grouped field, the report is told
    // false and prints its detail.
    const bool summary = m_lSummary && m_lHaveGroupedFields;
    if (auto* report = qobject_cast<TWReport*>(r)) {
        s.applyTo(*report, twrrun::Report);
        report->m_lSummary = summary;
        if (auto* previewing = qobject_cast<TWReportFRX*>(r))
            s.applyTo(*previewing, twrrun::Preview);
        return;
    }
    s.applyByName(r, twrrun::Report);
    setProp(m_oReport, u"lSummary", Value(summary));
    if (xb::hasProperty(r, u"lAllowPrintInPreview") && prop(m_oReport, u"lAllowPrintInPreview").isLogical())
        s.applyByName(r, twrrun::Preview);
}

// Makes sure the query and utility objects exist, then passes them and the data settings to the
// data engine.
void TWReportEngine::SetDataProperties()
{
    CheckQuery();
    CheckUtility();
    QObject* d = obj(m_oData);
    if (!d)
        return;
    const TWRRunSettings s = TWRRunSettings::of(*this, twrrun::Data);
    if (auto* data = qobject_cast<TWDataEngine*>(d)) {
        // The query and the utility object are handed over together, and only to an engine without
        // a query. An engine taken from the cache that already has one keeps it, even if m_oQuery
        // has been replaced since; the plain settings are applied each time.
        if (!data->m_oQuery.isObject()) {
            data->m_oQuery = m_oQuery;
            data->m_oUtility = m_oUtility;
        }
        s.applyTo(*data, twrrun::Data);
        return;
    }
    if (!prop(m_oData, u"oQuery").isObject()) {
        setProp(m_oData, u"oQuery", m_oQuery);
        setProp(m_oData, u"oUtility", m_oUtility);
    }
    s.applyByName(d, twrrun::Data);
}

// Makes m_oData the engine of the class the report names, reusing one created earlier. Only the
// class name is compared, trimmed and without regard to case, so two libraries with a class of the
// same name share one cache entry.
bool TWReportEngine::SetupDataEngine()
{
    const QString key = m_cDataEngineClass.trimmed().toUpper();
    xb::Array& cache = *m_aDataEngines;
    for (int r = 1; r <= cache.rows(); ++r) {
        const Value cls = cache.at(r, 2);
        if (cls.isText() && cls.toString().trimmed().compare(key, Qt::CaseInsensitive) == 0 && cache.at(r, 1).isObject()) {
            m_oData = cache.at(r, 1);
            return true;
        }
    }
    // Data engines named in the reports table come only from the class factory.
    xb::ObjectRef engine;
    if (!key.isEmpty())
        engine = xb::createObject(m_cDataEngineClass.trimmed(), m_cDataEngineLibrary.trimmed());
    if (!engine) {
        // Nothing is cached after a failure, so the next call tries to create the engine again.
        m_oData = Value::null();
        return false;
    }
    m_oData = Value(engine);
    const Value first = cache.at(1, 2);
    // The array starts with one blank row, which the first engine fills. For the second engine row
    // 1 is taken, so row becomes 1 + 1 = 2, which is beyond the single row, and one is appended.
    const int row = first.isText() && !first.toString().trimmed().isEmpty() ? cache.rows() + 1 : 1;
    if (row > cache.rows())
        cache.appendRow();
    cache.set(row, 1, m_oData);
    cache.set(row, 2, Value(key));
    return true;
}

// Selects the data engine, gives it its settings and lets it set up the field and sort
// collections. A message from the data engine is moved to this object unless one is already set.
bool TWReportEngine::SetupDataEnvironment(bool tlNoCollectionSetup)
{
    // With the flag set, neither the engine nor its settings are touched, so whoever sets it must
    // have prepared m_oData and m_oQuery.
    if (m_lEnvironmentIsSet)
        return true;
    if (!SetupDataEngine()) {
        if (m_cErrorMessage.isEmpty())
            m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_CAN_NOT_SETUP_DATA_ENGINE"),
                                              QStringLiteral("The data for this report cannot be set up."));
        return false;
    }
    SetDataProperties();
    auto* data = qobject_cast<TWDataEngine*>(obj(m_oData));
    const bool ok = data ? data->SetupDataEnvironment(m_oFieldsCollection, m_oSortCollection, tlNoCollectionSetup)
                         : callBool(m_oData, u"SetupDataEnvironment",
                                    {m_oFieldsCollection, m_oSortCollection, Value(tlNoCollectionSetup)});
    if (!ok) {
        if (m_cErrorMessage.isEmpty())
            m_cErrorMessage = data ? data->m_cErrorMessage : textProp(m_oData, u"cErrorMessage");
        if (data)
            data->m_cErrorMessage.clear();
        else
            setProp(m_oData, u"cErrorMessage", Value(QString()));
    }
    return ok;
}

// Lets the report fill the field collection and then gives that collection to the data engine, so
// the order matters. It works with the m_oData already selected, does not create one, and ignores
// the result of the setup.
void TWReportEngine::GetFieldsCollection()
{
    xb::Bindings names;
    names.bind(QStringLiteral("loDataEngine"), m_oData);
    SetReportProperties();
    if (auto* report = qobject_cast<TWReport*>(obj(m_oReport))) {
        report->m_oFieldsCollection = m_oFieldsCollection;
        report->GetFieldsCollection(Value(this));
    } else {
        setProp(m_oReport, u"oFieldsCollection", m_oFieldsCollection);
        if (QObject* r = obj(m_oReport); r && xb::hasMethod(r, u"GetFieldsCollection"))
            xb::callMethod(r, u"GetFieldsCollection", {Value(this)});
    }
    if (auto* data = qobject_cast<TWDataEngine*>(obj(m_oData)))
        data->SetupDataEnvironment(m_oFieldsCollection, m_oSortCollection, false);
    else
        callBool(m_oData, u"SetupDataEnvironment", {m_oFieldsCollection, m_oSortCollection, Value(false)});
}

// Creates the query object only when there is none, so one assigned from outside is kept. It stays
// null if the class cannot be created.
void TWReportEngine::CheckQuery()
{
    if (m_oQuery.isObject())
        return;
    const xb::ObjectRef q = xb::createObject(m_cQueryClass.trimmed(), m_cQueryClassLibrary.trimmed());
    m_oQuery = q ? Value(q) : Value::null();
}

// Returns a new report object without storing it in m_oReport, or null when the class name is
// blank or cannot be created.
Value TWReportEngine::NewReportObject(const QString& tcClass, const QString& tcLibrary)
{
    const xb::ObjectRef r = tcClass.trimmed().isEmpty() ? xb::ObjectRef()
                                                        : xb::createObject(tcClass.trimmed(), tcLibrary.trimmed());
    return r ? Value(r) : Value::null();
}

// Directs the output to a file and picks the output class from the wizards table by extension.
// Without an explicit type the file's suffix decides: "sales.csv" looks for "csv", whatever its
// case in the table. On failure only m_cErrorMessage changes and the earlier output settings stay.
bool TWReportEngine::SetOutputToFile(const Value& tcFileName, const Value& tcType)
{
    if (!tcFileName.isText() || tcFileName.toString().trimmed().isEmpty()) {
        m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_INVALID_FILENAME"), QStringLiteral("The file name is not valid."));
        return false;
    }
    const QString file = tcFileName.toString();
    const QString type = tcType.isText() && !tcType.toString().trimmed().isEmpty() ? tcType.toString().trimmed()
                                                                                   : QFileInfo(file.trimmed()).suffix();
    const xb::ArrayPtr rows = xb::Array::make(1);
    // Column 3 holds the extension that is compared; columns 2, 4, 5 and 6 supply the type, class,
    // library and user value. With no rows the loop does not run and the type is reported as not
    // valid.
    const int n = GetWizardsArray(rows, QStringLiteral("OUTPUT"));
    // Of the rows of one extension the last is its default, as in the
    // command-line run; the others are its variants (type=data, type=full).
    for (int r = n; r >= 1; --r) {
        if (rows->at(r, 3).toString().compare(type, Qt::CaseInsensitive) != 0)
            continue;
        m_cOutput = QStringLiteral("FILE");
        m_cOutputFileName = file;
        m_cOutputFileType = rows->at(r, 2).toString();
        m_cOutputClass = rows->at(r, 4).toString();
        m_cOutputLibrary = rows->at(r, 5).toString();
        m_cOutputUser = rows->at(r, 6).toString();
        return true;
    }
    m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_INVALID_FILETYPE"), QStringLiteral("The file type is not valid."));
    return false;
}

// The result is dropped, so a failing script does not stop the selection here; it shows only in
// the error members that ExecuteCode sets.
void TWReportEngine::OnSelect()
{
    ExecuteCode(QStringLiteral("OnSelect"), m_cOnSelect);
}

// Runs the before-data script; false keeps the cursor from being created. A result that is not
// logical, possible from an override of ExecuteCode, counts as consent, as it does in the two
// hooks below.
bool TWReportEngine::BeforeCreateCursor()
{
    const Value r = ExecuteCode(QStringLiteral("BeforeData"), m_cBeforeData);
    return !r.isLogical() || r.toBool();
}

// False from the after-data script ends the run before the report is prepared.
bool TWReportEngine::AfterCreateCursor()
{
    const Value r = ExecuteCode(QStringLiteral("AfterData"), m_cAfterData);
    return !r.isLogical() || r.toBool();
}

// Runs once the output is done, so false cannot undo it but makes RunReport return false.
bool TWReportEngine::AfterRun()
{
    const Value r = ExecuteCode(QStringLiteral("AfterRun"), m_cAfterRun);
    return !r.isLogical() || r.toBool();
}

// A hook for derived classes, which may return false to keep RunReport from calling the report's
// own output step.
bool TWReportEngine::AfterPrepareReport(const QString&, const QString&, const QString&)
{
    return true;
}

// Runs one script text and returns its logical result. Any other result becomes true, so a script
// stops the run only by returning false or by failing. Script errors and exceeded limits are
// caught here, recorded and turned into false.
Value TWReportEngine::ExecuteCode(const QString& tcMethod, const QString& tcCode)
{
    // Must come before the approval check: a run without scripts clears the texts while the report
    // still needs approval, and its hooks have to succeed.
    if (tcCode.trimmed().isEmpty())
        return Value(true);
    // Checked for each script, so hooks called outside RunReport, such as OnSelect, are covered
    // too.
    if (scriptsNeedApproval()) {
        if (m_cErrorMessage.isEmpty())
            m_cErrorMessage = twr::insertText(
                QStringLiteral("ERR_UNTRUSTED_SCRIPTS"),
                QStringLiteral("The report <Insert1> was imported and its scripts have not been approved. It was not run."),
                m_cReportName.trimmed(), QString());
        return Value(false);
    }
    xb::Bindings names;
    names.bind(QStringLiteral("loReportEngine"), Value(this));
    QString failure;
    int number = 0, line = 0;
    QString source;
    try {
        // A report's scripts read what they like and change only their own
        // working files: a table named by path elsewhere opens read-only.
        const xb::ScriptTableFence fence({workingFolder()});
        xb::lang::Interpreter in;
        in.limits = scriptLimits;
        const xb::lang::ScriptOrigin origin{QStringLiteral("report %1, %2").arg(m_cReportName.trimmed(), tcMethod),
                                            xb::lang::ScriptTrust::UserData};
        const Value r = in.run(xb::lang::cachedProgram(tcCode, tcMethod, origin));
        if (r.isLogical())
            return r;
        return Value(true);
    } catch (const xb::Error& e) {
        number = e.number();
        line = e.line;
        source = e.source;
        failure = e.message();
        xb::setLastError(e.info(), e.source, e.line);
    } catch (const xb::lang::ScriptLimitExceeded& e) {
        // Only a message is taken from an exceeded limit, so number and line stay 0 and the last
        // error is not replaced.
        failure = e.message();
    }
    m_lErrorOccurred = true;
    if (m_cErrorMessage.isEmpty())
        m_cErrorMessage = twr::insertText(QStringLiteral("ERR_INVALID_CODE"), QStringLiteral("The <Insert1> script contains an error."),
                                            tcMethod, QString())
            + QStringLiteral("\r\n\r\n") + failure;
    // The failure is already recorded above, so the error object is optional. SetError passes the
    // method, line and source before ErrorHandler is called with the number.
    if (QObject* error = TWPublicObject(QStringLiteral("oError"))) {
        const bool display = xb::hasProperty(error, u"lDisplayErrors");
        if (display)
            xb::setProperty(error, u"lDisplayErrors", Value(false));
        if (xb::hasMethod(error, u"SetError"))
            xb::callMethod(error, u"SetError", {Value(tcMethod), Value(line), Value(source), Value()});
        if (xb::hasMethod(error, u"ErrorHandler"))
            xb::callMethod(error, u"ErrorHandler", {Value(number), Value(tcMethod), Value(0)});
        if (display)
            xb::setProperty(error, u"lDisplayErrors", Value(true));
    }
    return Value(false);
}
