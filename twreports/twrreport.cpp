/*
 * Sends one report to the destination named in m_cOutput and hands back success or failure.
 * RunReport selects the report's cursor and branches to PrintReport, CreateFile or CreateEmail;
 * the last two share runWriter, which makes a writer by class name, gives it the run settings and
 * calls its CreateFile. A TWROutput is driven through typed members, any other class through
 * property and method names. The cursor hooks are empty so that subclasses can fill them.
 */
#include "twreports/twrreport.h"

#include "twreports/twrobjects.h"
#include "twreports/twroutput.h"
#include "twreports/twroutputemail.h"
#include "twreports/twrrunsettings.h"

#include "twcommon/twlogger.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/format.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"

XB_REGISTER_CLASS(TWReport, "TWReports");
XB_REGISTER_CLASS(TWReportCollection, "TWReports");

using xb::Value;

TWReport::TWReport(QObject* parent) : TWRCustom(parent) {}

bool TWReport::RunReport()
{
    bool ok = true;
    xb::SelectScope keep;
    xb::DataSession& s = xb::currentSession();
    if (!m_cCursor.trimmed().isEmpty()) {
        // An alias that is not found is passed over, and the run goes on with the current work
        // area.
        if (xb::WorkArea* a = s.findAlias(m_cCursor.trimmed()))
            s.select(a->number());
    }
    // " file " becomes "FILE" here. A text that matches no branch sends nothing and leaves the
    // result true.
    const QString output = m_cOutput.trimmed().toUpper();
    if (output == u"PRINTER" || output == u"PREVIEW") {
        ok = PrintReport();
    } else if (output == u"FILE") {
        ShowStatus(QStringLiteral("MSG_OUTPUTTING"));
        ok = CreateFile();
        ShowStatus();
    } else if (output == u"EMAIL") {
        ShowStatus(QStringLiteral("MSG_CREATING_EMAIL"));
        ok = CreateEmail();
        ShowStatus();
    }
    return ok;
}

bool TWReport::runWriter(const QString& cls, const QString& library, bool mail)
{
    // Writers are named by the reports and wizards tables: only classes the
    // program registered can be made.
    xb::ObjectRef writer;
    if (!cls.trimmed().isEmpty())
        writer = xb::createObject(cls.trimmed(), library.trimmed());
    if (!writer) {
        xb::raiseError(this, QStringLiteral("CreateFile"), xb::err::ClassNotFound, cls.trimmed());
        // A reason that is already there is more precise, so the general text fills in only when
        // there is none.
        if (m_cErrorMessage.isEmpty())
            m_cErrorMessage = TWLocalizedText(QStringLiteral("ERR_CAN_NOT_CREATE_OUTPUT"),
                                              QStringLiteral("The output for this report cannot be created."));
        return false;
    }
    // The settings must be in place before CreateFile starts writing.
    SetOutputProperties(Value(writer));
    auto* output = qobject_cast<TWROutput*>(writer.get());
    if (mail) {
        const TWRRunSettings s = TWRRunSettings::of(*this, twrrun::Mail);
        // A quiet run gives the e-mail writer no status object, so it cannot show messages through
        // one.
        const Value status = m_lQuiet ? Value::null() : m_oStatus;
        if (auto* email = qobject_cast<TWROutputEmail*>(writer.get())) {
            s.applyTo(*email, twrrun::Mail);
            email->m_oStatus = status;
        } else {
            s.applyByName(writer.get(), twrrun::Mail);
            twr::setProp(Value(writer), u"oStatus", status);
        }
    }
    const bool ok = output ? output->CreateFile() : xb::callMethod(writer.get(), u"CreateFile").toBool();
    // Read only after CreateFile has run; on success too it replaces the earlier text.
    m_cErrorMessage = output ? output->m_cErrorMessage : xb::getProperty(writer.get(), u"cErrorMessage").toString();
    return ok;
}

bool TWReport::CreateFile()
{
    return runWriter(m_cOutputClass, m_cOutputLibrary, false);
}

bool TWReport::CreateEmail()
{
    return runWriter(m_cEmailClass, m_cEmailLibrary, true);
}

bool TWReport::BeforeCreateCursor(const Value&)
{
    return true;
}

void TWReport::AfterCreateCursor(const Value&, bool) {}

void TWReport::GetFieldsCollection(const Value&) {}

void TWReport::ShowStatus(const QString& tcMessage)
{
    // Quiet wins even when a status object is set.
    if (m_lQuiet || !m_oStatus.isObject())
        return;
    QObject* status = m_oStatus.toObject();
    if (xb::hasMethod(status, u"ShowStatus"))
        xb::callMethod(status, u"ShowStatus", {Value(tcMessage)});
}

QString TWReport::GetReportHeader()
{
    QString header = xb::valueText(EvalExpr(Value(m_cHeader)));
    if (m_lDisplayFilter && !m_cDisplay.isEmpty()) {
        QString display = m_cDisplay;
        const QString ask = TWLocalizedText(QStringLiteral("STR_ASK_DISPLAY"), QStringLiteral("(ask at runtime)"));
        // The mark goes with its leading space: "City = X (ask at runtime)" becomes "City = X".
        // Without this test an empty mark would leave a lone space to remove, and the display text
        // would lose all its spaces.
        if (!ask.isEmpty())
            display.remove(u' ' + ask);
        header += u'\r' + display;
    }
    return header;
}

QString TWReport::GetReportFooter()
{
    return xb::valueText(EvalExpr(Value(m_cFooter)));
}

void TWReport::SetOutputProperties(const Value& toOutput)
{
    const TWRRunSettings s = TWRRunSettings::of(*this, twrrun::Writer);
    QObject* writer = twr::obj(toOutput);
    if (auto* output = qobject_cast<TWROutput*>(writer))
        s.applyTo(*output, twrrun::Writer);
    else
        s.applyByName(writer, twrrun::Writer);
}

void TWReport::ReleaseMembers()
{
    // Lets go of the other objects before the base class releases its own part.
    m_oFieldsCollection = Value::null();
    m_oSortCollection = Value::null();
    m_oStatus = Value::null();
    TWRCustom::ReleaseMembers();
}
