#include "twreports/twrwizard.h"
#include "twreports/twroutputfiledialog.h"

#include "twreports/twrengine.h"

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
    TWReportEngine* e = engine();
    if (!e)
        return;
    e->m_cReportsTable = m_cReportsTable;
    e->m_cWizardsTable = m_cWizardsTable;
    e->m_cReportsTableBackup = m_cReportsTableBackup;
    e->m_lBackupReportsTable = m_lBackupReportsTable;
    e->m_cReportFilter = m_cReportFilter;
    e->m_oUtility = m_oUtility;
    e->m_oQuery = m_oQuery;
    e->m_cMetaDataTable = m_cMetaDataTable;
    e->m_cMetaDataFilter = m_cMetaDataFilter;
    e->m_lKeepFilter = m_lKeepFilter;
    e->m_cUserName = m_cUserName;
    e->m_lQuiet = m_lQuiet;
    e->m_lUsePrinterPrompt = m_lUsePrinterPrompt;
    e->m_cHelpFile = m_cHelpFile;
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
    m_oSortCollection = e->m_oSortCollection;
    m_oFieldsCollection = e->m_oFieldsCollection;
    m_lHaveFields = countOf(m_oFieldsCollection) > 0;
    m_cReportLibrary = e->m_cReportLibrary;
    m_cReportClass = e->m_cReportClass;
    m_cDataEngineClass = e->m_cDataEngineClass;
    m_cDataEngineLibrary = e->m_cDataEngineLibrary;
    m_cRepType = e->m_cRepType;
    m_cReportFileName = e->m_cReportFileName;
    QObject* q = obj(e->m_oQuery);
    m_lUseFilter = q && xb::hasProperty(q, u"lHaveQuery") && xb::getProperty(q, u"lHaveQuery").toBool();
    m_cDisplay = textOf(q, u"cDisplay");
    m_cGroupName = e->m_cGroupName;
    m_cDataGroup = e->m_cDataGroup;
    m_lAllowFilter = e->m_lAllowFilter;
    m_lAllowSort = e->m_lAllowSort;
    m_lAllowEditOrDelete = e->m_lAllowEditOrDelete;
    m_lPublic = e->m_lPublic;
    m_cComments = e->m_cComments;
    m_lStoreLastSort = e->m_lStoreLastSort;
    m_lStoreLastOptions = e->m_lStoreLastOptions;
    m_cFooter = e->m_cFooter;
    m_cHeader = e->m_cHeader.isEmpty() ? e->m_cReportName.trimmed() : e->m_cHeader;
    m_nMargin = e->m_nMargin;
    m_nStartPage = e->m_nStartPage;
    m_nEndPage = e->m_nEndPage;
    m_nOrientation = e->m_nOrientation;
    m_cOutput = e->m_cOutput;
    m_cOutputClass = e->m_cOutputClass;
    m_cOutputLibrary = e->m_cOutputLibrary;
    m_cOutputFileType = e->m_cOutputFileType;
    m_cOutputUser = e->m_cOutputUser;
    if (!e->m_cOutputFileName.isEmpty() || m_lClearOutputFileName)
        m_cOutputFileName = e->m_cOutputFileName;
    if (!m_cOutputFileName.isEmpty() && !m_cOutputClass.isEmpty())
        m_cOutput = QStringLiteral("FILE");
    m_cUser = e->m_cUser;
    m_cReportProp = e->m_cReportProp;
    m_lAdvance = e->m_lAdvance;
    m_lSummary = e->m_lSummary;
}

void TWRWizard::SetReportEngineProperties(const Value& toForm)
{
    TWReportEngine* e = engine();
    QObject* form = obj(toForm);
    if (!e || !form)
        return;
    const auto text = [&](const char16_t* name) { return textOf(form, name); };
    const auto logical = [&](const char16_t* name) {
        return xb::hasProperty(form, name) && xb::getProperty(form, name).toBool();
    };
    const auto number = [&](const char16_t* name, int fallback) {
        return xb::hasProperty(form, name) ? xb::getProperty(form, name).toInt() : fallback;
    };
    e->m_cReportLibrary = text(u"cReportLibrary");
    e->m_cReportClass = text(u"cReportClass");
    e->m_cRepType = text(u"cRepType");
    e->m_cReportName = text(u"cReportName");
    e->m_cReportFileName = text(u"cReportFileName");
    e->m_cGroupName = text(u"cGroupName");
    e->m_cDataGroup = text(u"cDataGroup");
    e->m_lAllowFilter = logical(u"lAllowFilter");
    e->m_lAllowSort = logical(u"lAllowSort");
    e->m_lAllowEditOrDelete = logical(u"lAllowEditOrDelete");
    e->m_lPublic = logical(u"lPublic");
    e->m_cComments = text(u"cComments");
    e->m_nOrientation = number(u"nOrientation", 0);
    e->m_cFooter = text(u"cFooter");
    e->m_cHeader = text(u"cHeader");
    e->m_nMargin = number(u"nMargin", 0);
    e->m_oSortCollection = xb::getProperty(form, u"oSortCollection");
    e->m_oFieldsCollection = xb::getProperty(form, u"oFieldsCollection");
    e->m_lAdvance = logical(u"lAdvance");
    const QString keywords = text(u"cReportProp").toUpper();
    e->m_lDisplayFilter = keywords.contains(u"SHOWFILTER");
    e->m_lShowUser = keywords.contains(u"SHOWUSER");
    Value reportDate(QDate::currentDate());
    if (xb::hasProperty(form, u"cUser") && xb::getProperty(form, u"cUser").isText()) {
        e->m_cUser = text(u"cUser");
        e->m_cDataEngineClass = text(u"cDataEngineClass");
        e->m_cDataEngineLibrary = text(u"cDataEngineLibrary");
        e->m_lStoreLastSort = logical(u"lStoreLastSort");
        e->m_lStoreLastOptions = logical(u"lStoreLastOptions");
        e->m_cOutputFileName = text(u"cOutputFileName");
        e->m_cOutputFileType = text(u"cOutputFileType");
        e->m_cOutputClass = text(u"cOutputClass");
        e->m_cOutputLibrary = text(u"cOutputLibrary");
        e->m_cOutput = text(u"cOutput");
        e->m_cOutputUser = text(u"cOutputUser");
        e->m_nStartPage = number(u"nStartPage", 1);
        e->m_nEndPage = number(u"nEndPage", 9999);
        e->m_lUseFilter = logical(u"lUseFilter");
        e->m_lRefreshData = logical(u"lRefreshData");
        const Value d = xb::getProperty(form, u"dReportDate");
        if (d.isDate() || d.isDateTime())
            reportDate = d;
    }
    e->m_dReportDate = keywords.contains(u"SHOWTIME") ? Value(QDateTime::currentDateTime()) : reportDate;
    const Value summary = xb::hasProperty(form, u"lSummary") ? xb::getProperty(form, u"lSummary") : Value();
    e->m_lSummary = summary.isLogical() && summary.toBool() && e->m_lHaveGroupedFields;
    if (xb::hasProperty(form, u"cReportProp"))
        e->m_cReportProp = text(u"cReportProp");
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
