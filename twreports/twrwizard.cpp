#include "twreports/twrwizard.h"
#include "twreports/twroutputfiledialog.h"

#include "twreports/twrengine.h"
#include "twreports/twrrunsettings.h"

#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "twcommon/twbase.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

using xb::Value;

XB_REGISTER_CLASS(TWRWizard, "TWReports");

namespace {

QObject* obj(const Value& v) { return v.isObject() ? v.toObject() : nullptr; }

QString textOf(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

int countOf(const Value& collection)
{
    QObject* c = obj(collection);
    if (!c)
        return 0;
    if (xb::hasProperty(c, u"Count"))
        return xb::getProperty(c, u"Count").toInt();
    Value n;
    return xb::tryCallMethod(c, u"Count", {}, &n) ? n.toInt() : 0;
}

} // namespace

TWRWizard::TWRWizard(QObject* parent) : TWCustom(parent) {}

TWReportEngine* TWRWizard::engine() const
{
    return qobject_cast<TWReportEngine*>(obj(m_oReportEngine));
}

void TWRWizard::makeReportEngine()
{
    if (engine())
        return;
    xb::ObjectRef e;
    if (xb::isClassRegistered(m_cReportEngineClass, m_cReportEngineLibrary))
        e = xb::createObject(m_cReportEngineClass, m_cReportEngineLibrary);
    if (!qobject_cast<TWReportEngine*>(e.get()))
        e = xb::createObject(QStringLiteral("TWReportEngine"), QStringLiteral("TWReports"));
    m_oReportEngine = e ? Value(e) : Value::null();
}

bool TWRWizard::FinishSetup()
{
    if (m_lFinishedSetup)
        return true;
    if (!m_oUtility.isObject())
        m_oUtility = Value(TWPublicObject(QStringLiteral("oUtility")));
    if (!m_oMessage.isObject())
        m_oMessage = Value(TWPublicObject(QStringLiteral("oMessage")));
    if (!m_oQuery.isObject()) {
        const xb::ObjectRef q = xb::createObject(m_cQueryClass.trimmed(), m_cQueryClassLibrary.trimmed());
        m_oQuery = q ? Value(q) : Value::null();
    }
    makeReportEngine();
    SetMainReportProperties();
    m_lFinishedSetup = true;
    return true;
}

void TWRWizard::SetMainReportProperties()
{
    if (TWReportEngine* e = engine())
        TWRRunSettings::of(*this, twrrun::Setup).applyTo(*e, twrrun::Setup);
}

bool TWRWizard::SelectReport(const QString& tcReportName)
{
    FinishSetup();
    TWReportEngine* e = engine();
    if (!e)
        return false;
    ClearDataEnvironment();
    // The quiet setting may have changed since the set-up.
    e->m_lQuiet = m_lQuiet;
    e->m_cOutput = QStringLiteral("PRINTER");
    e->m_cOutputClass.clear();
    e->m_cOutputLibrary.clear();
    if (m_lClearOutputFileName)
        e->m_cOutputFileName.clear();
    m_lRefreshData = false;
    m_lRefreshDataEnabled = false;
    const bool ok = e->LoadReport(tcReportName);
    if (ok) {
        m_cReportName = tcReportName.trimmed();
        m_lSelectedGroup = false;
        LoadReportEngineProperties();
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
    m_cHeader = e->m_cHeader.isEmpty() ? e->m_cReportName.trimmed() : e->m_cHeader;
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
    e->m_dReportDate = upper.contains(u"SHOWTIME") ? Value(QDateTime::currentDateTime()) : reportDate;
    e->m_lSummary = summary.isLogical() && summary.toBool() && e->m_lHaveGroupedFields;
    if (hasKeywords)
        e->m_cReportProp = keywords;
}

bool TWRWizard::SetupDataEnvironment(const Value& tlNoWait, const Value& tlNoCollectionSetup)
{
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
    m_oData = e->m_oData;
    m_lEnvironmentIsSet = true;
    e->m_lEnvironmentIsSet = true;
    if (!noWait)
        ShowStatus();
    return ok;
}

void TWRWizard::ClearDataEnvironment()
{
    m_cDataGroup.clear();
    m_cSQLSelect.clear();
    m_lEnvironmentIsSet = false;
    if (TWReportEngine* e = engine())
        e->m_lEnvironmentIsSet = false;
}

bool TWRWizard::GetFieldsCollection()
{
    TWReportEngine* e = engine();
    if (!e)
        return false;
    e->GetFieldsCollection();
    m_oFieldsCollection = e->m_oFieldsCollection;
    return true;
}

bool TWRWizard::Finish(const Value& tlPreview)
{
    FinishSetup();
    TWReportEngine* e = engine();
    if (!e)
        return false;
    const bool preview = tlPreview.toBool();
    ShowStatus(Value(QStringLiteral("MSG_RUNNING")));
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
    e->m_lQuiet = m_lQuiet;
    SetReportEngineProperties(Value(this));
    if (m_lRefreshData)
        ClearDataEnvironment();
    bool ok = SetupDataEnvironment(Value(true));
    const bool fields = ok && GetFieldsCollection();
    ok = ok && fields;
    if (ok && !m_lEnvironmentIsSet)
        ok = SetupDataEnvironment(Value(true));
    if (ok)
        ok = e->RunReport(Value(this));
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
    // A table is browsed in the window, which comes with its widgets; any
    // other file goes to the desktop's program for it.
    if (m_cOutputFileType.trimmed() == u"99")
        return;
    if (QObject* u = obj(m_oUtility); u && xb::hasMethod(u, u"ShellExecute"))
        xb::callMethod(u, u"ShellExecute", {Value(file)});
}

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
        if (preselect.startsWith(ext.toUpper()) || rows->at(r, 4).toString().compare(preselect, Qt::CaseInsensitive) == 0)
            selected = r;
    }
    int row = 1;
    const QString file = TWAskOutputFile(nullptr, rows, selected, folder, name, &row);
    if (file.isEmpty())
        return QString();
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
    const QString before = m_cStatusText;
    if (m_lQuiet)
        return before;
    const QString message = tcMessage.isText() ? tcMessage.toString() : QString();
    if (message.isEmpty()) {
        m_cStatusText.clear();
        TWClearTransientMessage();
        return before;
    }
    m_cStatusText = TWLocalizedText(message, message);
    TWShowTransientMessage(m_cStatusText);
    return before;
}

bool TWRWizard::Show(const Value& tnStyle)
{
    Q_UNUSED(tnStyle);
    FinishSetup();
    return false;
}

void TWRWizard::ReleaseMembers()
{
    if (TWReportEngine* e = engine())
        e->Release();
    m_oReportEngine = Value::null();
    m_oQuery = Value::null();
    m_oData = Value::null();
    m_oFieldsCollection = Value::null();
    m_oSortCollection = Value::null();
    m_oMessage = Value::null();
    m_oUtility = Value::null();
    m_oNewWizard = Value::null();
    TWCustom::ReleaseMembers();
}
