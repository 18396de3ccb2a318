#include "twreports/twroutputemail.h"

#include "platform/mail/mail.h"
#include "platform/os/paths.h"
#include "platform/report/output.h"
#include "platform/report/runner.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "twcommon/twbase.h"
#include "twreports/twremailproperties.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

using xb::Value;

XB_REGISTER_CLASS(TWROutputEmail, "twreports");

namespace {

// A report name as a file name: path separators and control characters
// become "_", blanks stay.
QString fileNameOf(const QString& reportName)
{
    QString name = reportName.trimmed();
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 32 || c == u':')
            c = u'_';
    if (name.isEmpty() || name == u"." || name == u"..")
        name = QStringLiteral("report");
    return name;
}

} // namespace

bool TWROutputEmail::send(const QString& pdf)
{
    xb::MailMessage m;
    m.senderName = m_cSenderName.trimmed();
    m.senderAddress = m_cSenderEmail.trimmed();
    m.recipients = xb::splitRecipients(m_cRecipients);
    m.subject = m_cEmailSubject;
    m.body = m_cEmailBody;
    m.attachmentPath = pdf;
    QString error;
    bool sent = false;
    if (m_lUseMAPI)
        if (QObject* logger = TWPublicObject(QStringLiteral("oLogger")))
            xb::tryCallMethod(logger, u"LogMilestone",
                              {Value(QStringLiteral("There is no system mail interface here: the report is sent by SMTP."))});
    if (m_cMailServer.trimmed().isEmpty()) {
        // No server: the desktop's mail program, when someone is there to
        // use it, with the PDF kept for them in a folder of their own (never
        // over a file of theirs); a run nobody watches writes nothing.
        error = QStringLiteral("No mail server is set and no mail program took the message.");
        const QString root = TWUserCanAnswer() ? xb::privateWorkFolder() : QString();
        if (!root.isEmpty()) {
            QTemporaryDir keep(root + QStringLiteral("mail-XXXXXX"));
            const QString kept = keep.filePath(QFileInfo(pdf).fileName());
            if (keep.isValid() && QFile::copy(pdf, kept) && xb::openInMailProgram(m)) {
                keep.setAutoRemove(false);
                TWShowErrorMessageBox(QStringLiteral("The report was saved as %1. Attach it to the message.").arg(kept),
                                      TWMainWindowCaption());
                return true;
            }
        }
    } else {
        xb::SmtpSettings s;
        s.server = m_cMailServer.trimmed();
        s.userName = m_cMailUser;
        s.password = m_cPassword;
        s.caFile = m_cMailCAFile;
        xb::SmtpMailer mailer;
        showStatus(QStringLiteral("STR_SENDING_MESSAGE"));
        try {
            sent = mailer.send(s, m);
        } catch (const std::exception& e) {
            sent = false;
            error = QString::fromUtf8(e.what());
        }
        showStatus(QString());
        if (!sent && error.isEmpty())
            error = mailer.errorText();
    }
    if (!sent) {
        const QString text = resourceText(QStringLiteral("ERR_CANT_EMAIL_ERROR"), QStringLiteral("The e-mail could not be sent."))
                             + QStringLiteral("\r\r") + error;
        // The status object's message manager, else the program's.
        QObject* message = nullptr;
        if (QObject* status = m_oStatus.toObject(); status && xb::hasProperty(status, u"oMessage"))
            message = xb::getProperty(status, u"oMessage").toObject();
        if (!message)
            message = TWPublicObject(QStringLiteral("oMessage"));
        if (message)
            xb::callMethod(message, u"ErrorMessage", {Value(text)});
        else
            m_cErrorMessage = text; // nobody showed it: the caller does
    }
    return sent;
}

void TWROutputEmail::showStatus(const QString& id)
{
    if (QObject* status = m_oStatus.toObject(); status && xb::hasMethod(status, u"ShowStatus"))
        xb::callMethod(status, u"ShowStatus", {Value(id)});
}

void TWROutputEmail::ReleaseMembers()
{
    m_oStatus = Value::null();
    TWROutputPDF::ReleaseMembers();
}

bool TWROutputEmail::CreateFile()
{
    if (m_cRecipients.trimmed().isEmpty()) {
        if (!TWUserCanAnswer()) {
            // An unattended run: nobody can fill the dialog in.
            m_cErrorMessage = QStringLiteral("No recipients were given for the e-mail.");
            return false;
        }
        // Cancel: nothing is shown and nothing else happens.
        if (!TWREmailProperties::Ask(&m_cRecipients, &m_cEmailSubject, &m_cEmailBody))
            return false;
    }
    // A folder of this run's private one, with a name of its own, so the
    // report's own name can stay the attachment's name; it goes with the
    // send, whatever the outcome.
    const QString runFolder = xb::runWorkFolder();
    if (runFolder.isEmpty())
        return fileFailed(QStringLiteral("The private working folder cannot be made."), false);
    QTemporaryDir folder(runFolder + QStringLiteral("mail-XXXXXX"));
    if (!folder.isValid())
        return fileFailed(folder.errorString(), false);
    m_cOutputFileName = folder.filePath(fileNameOf(m_cReportName) + QStringLiteral(".PDF"));
    m_cLastAttachment = m_cOutputFileName;
    if (!TWROutputPDF::CreateFile())
        return false;
    const bool sent = send(m_cOutputFileName);
    QFile::remove(m_cOutputFileName);
    return sent; // the folder goes with QTemporaryDir
}
