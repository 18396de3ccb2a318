/*
 * Gives callers of the office classes a result and a reason, as no method here creates a server
 * object. OpenDocument checks the name, then the file, then the server, so m_cErrorMessage tells
 * the first obstacle met. TWExcel and TWWord set the application name that the messages of
 * OpenServer and notAvailable start with, and otherwise lean on the base methods. GetFileDateTime
 * needs no server and reads the file system directly.
 */
#include "twcommon/twoffice.h"

#include "platform/runtime/object.h"

#include <QDateTime>
#include <QFileInfo>

using xb::Value;

XB_REGISTER_CLASS(TWOffice, "twcommon");
XB_REGISTER_CLASS(TWExcel, "twcommon");
XB_REGISTER_CLASS(TWWord, "twcommon");

void TWOffice::Init(const Value& tlCreateServerOnInit)
{
    // Undefined means the argument was left out, and the member then keeps its value; anything
    // else replaces it before the test below.
    if (!tlCreateServerOnInit.isUndefined())
        m_lCreateServerOnInit = tlCreateServerOnInit.toBool();
    if (m_lCreateServerOnInit)
        OpenServer();
}

bool TWOffice::OpenServer()
{
    // No automation server is registered on this system.
    m_cErrorMessage = m_cApplicationName + QStringLiteral(" is not installed on this system.");
    return false;
}

bool TWOffice::notAvailable()
{
    m_cErrorMessage = m_cApplicationName + QStringLiteral(" is not available.");
    return false;
}

bool TWOffice::OpenDocument(const QString& tcDocument)
{
    if (tcDocument.trimmed().isEmpty()) {
        m_cErrorMessage = QStringLiteral("OpenDocument: invalid document name specified");
        return false;
    }
    if (!QFileInfo::exists(tcDocument)) {
        m_cErrorMessage = tcDocument + QStringLiteral(" does not exist.");
        return false;
    }
    // IsServerOpen is false in this class, so an existing file leads to OpenServer, whose message
    // then stays for the caller. OpenServerDocument is reached only when a subclass makes one of
    // the two answer true.
    if (!IsServerOpen() && !OpenServer())
        return false;
    return OpenServerDocument(tcDocument);
}

bool TWOffice::OpenServerDocument(const QString& tcDocument)
{
    m_cErrorMessage = QStringLiteral("Unable to open ") + tcDocument + u'.';
    return false;
}

bool TWOffice::SaveDocument(const Value& toDocument, const QString&)
{
    if (!toDocument.isObject()) {
        m_cErrorMessage = QStringLiteral("No document to save.");
        return false;
    }
    return notAvailable();
}

Value TWOffice::GetFileDateTime(const QString& tcFileName)
{
    const QFileInfo f(tcFileName);
    if (!f.exists())
        return Value::emptyDateTime();
    // The fraction of the second is dropped: 10:15:30.750 comes back as 10:15:30, equal to a time
    // kept in whole seconds.
    QDateTime t = f.lastModified();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return Value(t);
}

bool TWOffice::CloseServer()
{
    m_oServer = Value::null();
    return true;
}

bool TWOffice::CloseDocument(const Value&, const Value&, const QString&)
{
    return notAvailable();
}

bool TWOffice::NewDocument(const Value& tcTemplate)
{
    if (!tcTemplate.isUndefined() && !tcTemplate.isText()) {
        m_cErrorMessage = QStringLiteral("Specify template name or omit to use default template");
        return false;
    }
    return OpenServer();
}

void TWOffice::ReleaseMembers()
{
    // CloseServer is virtual, so a subclass's override runs here, before the base class releases
    // its own members.
    CloseServer();
    TWCustom::ReleaseMembers();
}

TWExcel::TWExcel(QObject* parent) : TWOffice(parent)
{
    m_cServerName = QStringLiteral("Excel.Application");
    m_cApplicationName = QStringLiteral("Excel");
}

bool TWExcel::OpenServer()
{
    const bool ok = TWOffice::OpenServer();
    m_lShouldBeVisible = false;
    return ok;
}

bool TWExcel::SaveDocument(const Value& toDocument, const QString&)
{
    if (!toDocument.isObject()) {
        m_cErrorMessage = QStringLiteral("There is no open workbook to save.");
        return false;
    }
    return notAvailable();
}

bool TWExcel::CreateGraph(const Value& oGraphRange, const Value&, const Value&)
{
    return oGraphRange.isObject() ? notAvailable() : false;
}

void TWExcel::ReleaseMembers()
{
    m_oChart = Value::null();
    TWOffice::ReleaseMembers();
}

TWWord::TWWord(QObject* parent) : TWOffice(parent)
{
    m_cServerName = QStringLiteral("Word.Application");
    m_cApplicationName = QStringLiteral("Word");
}

Value TWWord::CursorToTable(const Value&, const QString&, const Value&, const Value&)
{
    m_cErrorMessage = QStringLiteral("Word must be open with a document ready.");
    return Value::null();
}
