/*
 * Shows an error in one of three displays and leaves the way out the user chose as an answer word
 * in m_cChoice. The plain display passes text and captions to a message manager; the two windows
 * have buttons that store the answer and hide. Settings come from the error manager object, read
 * by property name, so the windows need it assigned or given as creation argument by the time Init
 * runs. Where nobody can answer, Show writes the error down and answers Continue. Printing and the
 * hand-over to a mail program go through replaceable hooks shared by the whole program.
 */
#include "twcommon/twerrordialogs.h"

#include "twcommon/twutility.h"

#include "platform/report/printers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QTemporaryFile>
#include <QTextDocument>

using xb::Value;

XB_REGISTER_CLASS(TWErrorMessage, "twerrormgr");
TW_REGISTER_FORM(TWErrorMessageDialog, "twerrormgr");
TW_REGISTER_FORM(TWErrorMessageDialogEmail, "twerrormgr");

namespace {

// A missing manager and a missing property both give the fallback, an empty string unless the
// caller names another. Without a manager, lCanCancel thus reads as false and cAppName as empty
// text.
Value managerProperty(QObject* mgr, const char* name, const Value& fallback = Value(QString()))
{
    const QString n = QString::fromLatin1(name);
    return mgr && xb::hasProperty(mgr, n) ? xb::getProperty(mgr, n) : fallback;
}

TWReportPrinter& reportPrinter()
{
    static TWReportPrinter p;
    return p;
}

// Qt's print path for the report until the report runner prints it.
bool printWithQt(const QString& title, const QString& text)
{
    if (!TWCanShowDialogs())
        return false;
    QPrinter printer;
    xb::report::useCurrentPrinter(printer);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QTextDocument doc;
    doc.setPlainText(text);
    doc.print(&printer);
    return true;
}

// Without an id the text is used as it stands, which suits the bullets as they have nothing to
// translate. The parent widget owns the label.
TWLabel* label(QWidget* parent, const char* name, const char* id, const char* text, bool wrap = true)
{
    auto l = new TWLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // The built-in texts are UTF-8 (the bullets are "\u00b7").
    l->setText(id ? TWLocalizedText(QString::fromLatin1(id), QString::fromUtf8(text)) : QString::fromUtf8(text));
    l->setWordWrap(wrap);
    return l;
}

TWCommandButton* button(QWidget* parent, const char* name, const char* id, const char* text)
{
    auto b = new TWCommandButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    const QString caption = TWLocalizedText(QString::fromLatin1(id), QString::fromLatin1(text));
    b->setText(TWCaptionForDisplay(caption));
    TWSetAccessibleName(b, TWCaptionWithoutMarks(caption));
    return b;
}

} // namespace

void TWSetErrorReportPrinter(TWReportPrinter printer)
{
    reportPrinter() = std::move(printer);
}

namespace {
TWMailProgram& mailProgram()
{
    static TWMailProgram p;
    return p;
}
} // namespace

// An empty function brings back the default, xb::openInMailProgram. The hook's result decides in
// SendMessage whether a generated report file is kept.
void TWSetMailProgram(TWMailProgram program)
{
    mailProgram() = std::move(program);
}

// --- the plain display -----------------------------------------------------------

TWErrorMessage::TWErrorMessage(QObject* parent) : TWCustom(parent) {}

void TWErrorMessage::Init(const Value& toErrorMgr)
{
    if (toErrorMgr.isObject())
        m_oErrorMgr = toErrorMgr;
}

// Builds the buttons in the order in which they are shown. Continue, Retry and Quit are in every
// list; Cancel and Debug depend on the manager's switches, so with no manager the list has three
// entries. Show pairs captions and answers by index, so both must come from the same list.
QList<TWErrorMessage::Choice> TWErrorMessage::choices() const
{
    QObject* mgr = m_oErrorMgr.toObject();
    QList<Choice> out;
    if (managerProperty(mgr, "lCanCancel", Value(false)).toBool())
        out.append({QStringLiteral("MSG_CANCELHOT"), QStringLiteral("\\<Cancel"), xb::answer::Cancel});
    out.append({QStringLiteral("MSG_CONTINUEHOT"), QStringLiteral("C\\<ontinue"), xb::answer::Continue});
    out.append({QStringLiteral("MSG_RETRYHOT"), QStringLiteral("\\<Retry"), xb::answer::Retry});
    if (managerProperty(mgr, "lShowDebug", Value(false)).toBool())
        out.append({QStringLiteral("MSG_DEBUGHOT"), QStringLiteral("\\<Debug"), xb::answer::Debug});
    out.append({QStringLiteral("MSG_QUITHOT"), QStringLiteral("\\<Quit"), twanswer::Quit});
    return out;
}

void TWErrorMessage::Show()
{
    if (!TWUserCanAnswer()) {
        TWReportUnanswered(m_cErrorMessage, m_cTitle);
        m_cChoice = xb::answer::Continue;
        return;
    }
    // The captions go to the dialog already in the user's language; the
    // answer is found by the button's place, so Quit quits in every language.
    const QList<Choice> list = choices();
    QStringList captions;
    for (const Choice& c : list)
        captions.append(TWLocalizedText(c.id, c.builtIn));
    xb::ObjectRef own;
    QObject* messages = TWPublicObject(QStringLiteral("oMessage"));
    if (!messages || !xb::hasMethod(messages, u"MessageDialog")) {
        own = xb::createObject(QStringLiteral("TWMessageMgr"), QStringLiteral("twmessage"));
        messages = own.get();
    }
    if (!messages)
        return;
    const QString chosen = xb::callMethod(messages, u"MessageDialog",
                                          {Value(m_cErrorMessage), Value(captions.join(QLatin1Char(','))),
                                           Value(m_cTitle), Value(QString()), Value(0)})
                               .toString();
    // Cleared first, so a returned text that matches no caption leaves an empty choice and not the
    // answer of an earlier call.
    m_cChoice.clear();
    for (int i = 0; i < list.size(); ++i) {
        // Both sides are compared without hot-key marks and outer blanks: the built-in C\<ontinue
        // is matched as Continue and gives xb::answer::Continue.
        if (TWCaptionWithoutMarks(captions[i]).trimmed() == chosen.trimmed()) {
            m_cChoice = list[i].answer;
            break;
        }
    }
}

void TWErrorMessage::ReleaseMembers()
{
    m_oErrorMgr = Value::null();
    TWCustom::ReleaseMembers();
}

// --- the error dialog ---------------------------------------------------------------------

TWErrorMessageDialog::TWErrorMessageDialog(QWidget* parent) : TWModalDialog(parent)
{
    // The order in which the buttons are made here is their order on screen, since layoutMembers
    // takes them from the child list. The manager is not known yet, so the placeholder in
    // lblMessage2 stays until Init.
    setObjectName(QStringLiteral("TWErrorMessageDialog"));
    setWindowTitle(QStringLiteral("Error"));
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    imgIcon = new TWImage(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    cmdPrint = button(this, "cmdPrint", "CMD_CAP_PRINT", "Print");
    lblMessage1 = label(this, "lblMessage1", "LBL_CAP_ERROR_1", "An unexpected error has occurred.");
    lblMessage2 = label(this, "lblMessage2", "LBL_CAP_ERROR_2",
                        "Please report this error to <Insert1> by clicking on the Print button to print an error "
                        "report and faxing it to the fax number shown on the report.");
    cmdContinue = button(this, "cmdContinue", "CMD_CAP_CONTINUE", "Continue");
    cmdQuit = button(this, "cmdQuit", "CMD_CAP_QUIT", "Quit");
    lblMessage3 = label(this, "lblMessage3", "LBL_CAP_ERROR_4",
                        "If you wish to continue working in this application, click on Continue. To exit, click on "
                        "Quit.");
    edtComments = new TWEditBox(this);
    edtComments->setObjectName(QStringLiteral("edtComments"));
    lblComments = label(this, "lblComments", "LBL_CAP_ERROR_3", "Comments for the error report:", false);
    cmdDetails = button(this, "cmdDetails", "CMD_CAP_ERROR_DETAILS", "Details...");

    // "Continue" abandons the running code: the answer is "Cancel".
    connect(cmdContinue, &QPushButton::clicked, this, [this] { choose(xb::answer::Cancel); });
    connect(cmdQuit, &QPushButton::clicked, this, [this] { choose(twanswer::Quit); });
    connect(cmdPrint, &QPushButton::clicked, this,
            [this] { TWRunEvent(this, QStringLiteral("PrintError"), [this] { PrintError(); }); });
    connect(cmdDetails, &QPushButton::clicked, this, [this] {
        TWRunEvent(this, QStringLiteral("Click"), [this] {
            // The window is created by name, so the cast must succeed before its members are
            // touched; otherwise the click ends with nothing shown. Text and read-only state are
            // set before Show.
            const xb::ObjectRef zoom = xb::createObject(QStringLiteral("TWEditBoxZoomForm"), QStringLiteral("twctrls"));
            auto z = qobject_cast<TWEditBoxZoomForm*>(zoom.get());
            if (!z)
                return;
            z->setWindowTitle(TWLocalizedText(QStringLiteral("STR_ERROR_DETAILS"), QStringLiteral("Error Details")));
            z->edtZoom()->setControlValue(Value(m_cErrorMessage));
            z->edtZoom()->setReadOnly(true);
            z->Show(1);
            z->Release();
        });
    });
    layoutMembers();
}

QString TWErrorMessageDialog::managerText(const char* property) const
{
    return managerProperty(m_oErrorMgr.toObject(), property).toString();
}

// For example, an average character of 6 pixels gives 360 and so the floor of 420, while one of 9
// pixels gives 540.
int TWErrorMessageDialog::textWidth() const
{
    // Sixty characters of the dialog's font, so that a larger font widens
    // the texts rather than only lengthening them.
    return std::max(420, fontMetrics().averageCharWidth() * 60);
}

// Places the hint and returns where the next member starts. layoutMembers calls it as a virtual
// step, so a subclass can put more lines below the hint and push the rest of the dialog down.
int TWErrorMessageDialog::layoutHint(int top)
{
    lblMessage2->setGeometry(52, top, textWidth(), lblMessage2->heightForWidth(textWidth()));
    return lblMessage2->geometry().bottom() + 8;
}

// Computes the positions anew from the top. Heights depend on the texts, so this must run again
// after a label's text changes, as SetErrorMessage and Init do. QRect's bottom is the last row
// inside: a headline 20 high at 10 ends at 29, and the hint starts at 37.
void TWErrorMessageDialog::layoutMembers()
{
    const int width = textWidth();
    imgIcon->setGeometry(10, 10, 32, 32);
    lblMessage1->setGeometry(52, 10, width, std::max(20, lblMessage1->heightForWidth(width)));
    int y = layoutHint(lblMessage1->geometry().bottom() + 8);
    lblMessage3->setGeometry(52, y, width, lblMessage3->heightForWidth(width));
    y = lblMessage3->geometry().bottom() + 8;
    const int commentsHeight = lblComments->sizeHint().height();
    lblComments->setGeometry(52, y, width, commentsHeight);
    edtComments->setGeometry(52, y + commentsHeight + 2, width, std::max(60, 3 * fontMetrics().lineSpacing() + 8));
    y = edtComments->geometry().bottom() + 12;
    // The buttons as wide and tall as their captions need, at least 80 by 26.
    const QList<TWCommandButton*> row = findChildren<TWCommandButton*>(QString(), Qt::FindDirectChildrenOnly);
    int buttonWidth = 80;
    int buttonHeight = 26;
    for (TWCommandButton* b : row) {
        buttonWidth = std::max(buttonWidth, b->sizeHint().width());
        buttonHeight = std::max(buttonHeight, b->sizeHint().height());
    }
    int x = 52;
    for (TWCommandButton* b : row) {
        b->setGeometry(x, y, buttonWidth, buttonHeight);
        x += buttonWidth + 5;
    }
    // The window fits the wider of texts and button row. With texts of 420 and buttons of 80, four
    // buttons leave x at 392 and the text side wins with 484; a fifth leaves x at 477, and the row
    // wins with 487.
    resize(std::max(52 + width + 12, x + 10), y + buttonHeight + 12);
}

// Changes the headline alone; m_cErrorMessage, which the details window and the report use, keeps
// its own text. The layout follows because a longer headline can need more lines.
void TWErrorMessageDialog::SetErrorMessage(const QString& tcMessage)
{
    lblMessage1->setText(tcMessage);
    layoutMembers();
}

bool TWErrorMessageDialog::Init()
{
    if (!m_oErrorMgr.isObject() && !creationArguments().isEmpty() && creationArguments().first().isObject())
        m_oErrorMgr = creationArguments().first();
    lblMessage2->setText(lblMessage2->text().replace(QLatin1String("<Insert1>"), managerText("cAppCompany")));
    setWindowTitle(TWLocalizedText(QStringLiteral("STR_ERROR"), QStringLiteral("Error")));
    layoutMembers();
    return TWModalDialog::Init();
}

void TWErrorMessageDialog::Show(int tnStyle)
{
    // Nobody could end the modal loop: the error is written down and the
    // program goes on, as the fallback box answers.
    if (!TWUserCanAnswer()) {
        TWReportUnanswered(m_cErrorMessage, m_cTitle.isEmpty() ? windowTitle() : m_cTitle);
        m_cChoice = xb::answer::Continue;
        return;
    }
    if (!m_cTitle.isEmpty())
        setWindowTitle(m_cTitle);
    if (QObject* u = TWPublicObject(QStringLiteral("oUtility")); u && xb::hasMethod(u, u"ErrorSound"))
        xb::callMethod(u, u"ErrorSound");
    TWModalDialog::Show(tnStyle);
}

void TWErrorMessageDialog::ReleaseMembers()
{
    m_oErrorMgr = Value::null();
    TWModalDialog::ReleaseMembers();
}

// The answer is stored before the window is hidden, because hiding ends the modal wait and the
// caller then reads m_cChoice. The dialog object itself stays alive.
void TWErrorMessageDialog::choose(const QString& answer)
{
    m_cChoice = answer;
    hide();
}

void TWErrorMessageDialog::closeEvent(QCloseEvent* e)
{
    // No close box: only Continue or Quit end the dialog.
    e->ignore();
}

// Reads the members at the moment of the call, so comments typed up to then are in it. Contact
// lines are written even when their values are empty.
QString TWErrorMessageDialog::reportText() const
{
    QStringList lines;
    lines << QStringLiteral("%1 %2").arg(managerText("cAppName"), managerText("cVersion")).trimmed();
    lines << QString() << m_cErrorMessage << QString();
    const auto field = [&](const char* name, const QString& value) {
        lines << QStringLiteral("%1: %2").arg(QLatin1String(name), value);
    };
    field("Company", m_cCompany);
    field("Contact", m_cContact);
    field("Phone", m_cPhone);
    field("Fax", m_cFax);
    field("Email", m_cEmail);
    lines << QString() << QStringLiteral("Comments:") << edtComments->toPlainText() << QString();
    // The variables of the entry the log wrote for this error, when the
    // manager can give it.
    Value memvars;
    if (QObject* mgr = m_oErrorMgr.toObject(); mgr && xb::tryCallMethod(mgr, u"GetLoggedMemVars", {}, &memvars)) {
        QString text = memvars.toString();
        // Pairs are replaced before single carriage returns; the other way round, a CR LF would
        // become two line ends and put blank lines between the variables.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& l : text.split(QLatin1Char('\n')))
            lines << l.trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

bool TWErrorMessageDialog::PrintError()
{
    const QString dir = QDir::currentPath();
    const QString title = TWLocalizedText(QStringLiteral("STR_ERROR"), QStringLiteral("Error"));
    const bool printed = reportPrinter() ? reportPrinter()(title, reportText()) : printWithQt(title, reportText());
    // The printer dialog may change the current folder.
    QDir::setCurrent(dir);
    return printed;
}

// --- the e-mail dialog ---------------------------------------------------------------------

TWErrorMessageDialogEmail::TWErrorMessageDialogEmail(QWidget* parent) : TWErrorMessageDialog(parent)
{
    // The base constructor has already laid out its members with the base layoutHint, since
    // virtual calls do not reach a subclass during base construction. The layout is therefore run
    // again below, once the option labels exist.
    setObjectName(QStringLiteral("TWErrorMessageDialogEmail"));
    lblMessage2->setText(TWLocalizedText(QStringLiteral("LBL_CAP_ERROR_5"),
                                         QStringLiteral("Please report this error to <Insert1> by doing one of the "
                                                        "following:")));
    lblBullet1 = label(this, "lblBullet1", nullptr, "\xc2\xb7", false);
    lblOption1 = label(this, "lblOption1", "LBL_CAP_ERROR_6",
                       "Click on the Print button to print an error report and fax it to the number shown on the "
                       "report.");
    lblBullet2 = label(this, "lblBullet2", nullptr, "\xc2\xb7", false);
    lblOption2 = label(this, "lblOption2", "LBL_CAP_ERROR_7",
                       "Click on the Email button to email an error report to Technical Support");
    cmdEmail = button(this, "cmdEmail", "CMD_CAP_EMAIL", "Email");
    connect(cmdEmail, &QPushButton::clicked, this,
            [this] { TWRunEvent(this, QStringLiteral("SendMessage"), [this] { SendMessage(); }); });
    layoutMembers();
    updateEmailButton();
}

// Adds two bulleted options below the base hint. Their width is chosen so that they end at the
// hint's right edge: a bullet 5 wide gives left 69 and, for a text width of 420, width 403, so
// both end at 472.
int TWErrorMessageDialogEmail::layoutHint(int top)
{
    int y = TWErrorMessageDialog::layoutHint(top);
    for (auto [bullet, text] : {std::pair{lblBullet1, lblOption1}, std::pair{lblBullet2, lblOption2}}) {
        if (!bullet)
            return y;
        const QSize mark = bullet->sizeHint();
        const int left = 60 + mark.width() + 4;
        const int width = textWidth() + 52 - left;
        bullet->setGeometry(60, y, mark.width(), mark.height());
        text->setGeometry(left, y, width, text->heightForWidth(width));
        y = text->geometry().bottom() + 6;
    }
    return y + 2;
}

// The same condition as the check at the start of SendMessage. Setting the mail properties does
// not call this, so it runs after they are read and again in Show.
void TWErrorMessageDialogEmail::updateEmailButton()
{
    cmdEmail->setEnabled(!m_cMailServer.trimmed().isEmpty() || m_lMAPI);
}

// Reads the application's own settings first and turns to the Windows mail account when these name
// neither a server nor the mail client. Without a registry object that has GetKey, the fields keep
// their values.
void TWErrorMessageDialogEmail::readMailSettings()
{
    QObject* reg = TWPublicObject(QStringLiteral("oRegistry"));
    if (!reg || !xb::hasMethod(reg, u"GetKey"))
        return;
    const auto get = [reg](const QString& key, const char* name, const QString& def = QString()) {
        return xb::callMethod(reg, u"GetKey", {Value(key), Value(QString::fromLatin1(name)), Value(def)}).toString();
    };
    const QString key = managerText("cRegistryKey");
    if (!key.isEmpty()) {
        m_cSenderName = get(key, "Contact");
        m_cSenderEmail = get(key, "Email");
        m_cMailServer = get(key, "MailServer");
        m_lMAPI = get(key, "UseMAPI", QStringLiteral("No")).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
        m_cUserName = get(key, "EmailUser");
        const QString stored = get(key, "EmailPassword");
        // Emptied before the stored text is looked at, so no password from an earlier read stays
        // when there is nothing to decipher or no utility object to do it.
        m_cPassword.clear();
        if (!stored.isEmpty()) {
            // Stored enciphered under the installation's mail-password key
            // (the application's own, when it sets one); without the utility
            // object it stays unused rather than going out as it is.
            QObject* util = TWPublicObject(QStringLiteral("oUtility"));
            QString pwKey = managerProperty(TWPublicObject(QStringLiteral("oApp")), "cMailPasswordKey").toString();
            if (pwKey.isEmpty())
                pwKey = TWMailPasswordKey();
            if (util && xb::hasMethod(util, u"Decrypt"))
                m_cPassword = xb::callMethod(util, u"Decrypt", {Value(stored), Value(pwKey)}).toString();
        }
    }
    // The fallback replaces the sender's name and address together with the server, so that they
    // belong to the same account. User name and password are left as read above. An account named
    // 00000001 is read from the key ending in \Accounts\00000001.
    if (m_cMailServer.trimmed().isEmpty() && !m_lMAPI) {
        const QString manager = QStringLiteral("Software\\Microsoft\\Internet Account Manager");
        const QString account = get(manager, "Default Mail Account");
        if (!account.isEmpty()) {
            const QString accountKey = manager + QStringLiteral("\\Accounts\\") + account;
            m_cMailServer = get(accountKey, "SMTP Server");
            m_cSenderName = get(accountKey, "SMTP Display Name");
            m_cSenderEmail = get(accountKey, "SMTP Email Address");
        }
    }
}

bool TWErrorMessageDialogEmail::Init()
{
    // The base Init comes first because it can take the manager from the creation arguments, and
    // readMailSettings needs the manager's cRegistryKey.
    const bool ok = TWErrorMessageDialog::Init();
    lblMessage2->setText(lblMessage2->text().replace(QLatin1String("<Insert1>"), managerText("cAppCompany")));
    readMailSettings();
    updateEmailButton();
    return ok;
}

void TWErrorMessageDialogEmail::Show(int tnStyle)
{
    m_cSubject = QStringLiteral("Error in %1 Version %2").arg(managerText("cAppName"), managerText("cVersion"));
    updateEmailButton();
    TWErrorMessageDialog::Show(tnStyle);
}

QString TWErrorMessageDialogEmail::mailBody() const
{
    QString body = m_cMessage.trimmed();
    const QString comments = edtComments->toPlainText();
    if (!comments.trimmed().isEmpty())
        body += QStringLiteral("\r\n\r\nComments:\r\n") + comments;
    return body;
}

bool TWErrorMessageDialogEmail::CreateAttachment(const QString& tcFileName)
{
    // Lets the manager write its log entry into the given file: table logging is switched off and
    // the log file name swapped for this one call. The old values are read first and put back
    // afterwards, so later errors go to the usual log.
    QObject* mgr = m_oErrorMgr.toObject();
    if (mgr && xb::hasMethod(mgr, u"LogError") && xb::hasProperty(mgr, u"lLogToTable")
        && xb::hasProperty(mgr, u"cErrorLogFile")) {
        const Value toTable = xb::getProperty(mgr, u"lLogToTable");
        const Value logFile = xb::getProperty(mgr, u"cErrorLogFile");
        xb::setProperty(mgr, u"lLogToTable", Value(false));
        xb::setProperty(mgr, u"cErrorLogFile", Value(tcFileName));
        xb::callMethod(mgr, u"LogError");
        xb::setProperty(mgr, u"lLogToTable", toTable);
        xb::setProperty(mgr, u"cErrorLogFile", logFile);
        return QFile::exists(tcFileName);
    }
    // Without a manager that logs, the error text itself is the entry.
    QFile f(tcFileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(m_cErrorMessage.toUtf8());
    return true;
}

bool TWErrorMessageDialogEmail::SendMessage()
{
    const QString caption = TWMainWindowCaption();
    // No system mail interface exists here: with a mail server the report
    // goes through it; asked for the mail client without one, the report is
    // handed to the desktop's mail program, which cannot take the
    // attachment, so the user is told where the file lies.
    const bool throughMailProgram = m_cMailServer.trimmed().isEmpty();
    if (throughMailProgram && !m_lMAPI)
        return false;

    QString attachment;
    bool generated = false;
    // A preset attachment is sent as it is and not deleted here; generated marks a file that this
    // method made itself and may remove.
    if (m_cAttachment.trimmed().isEmpty()) {
        QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/TWXXXXXX.TXT"));
        // The object goes out of scope at the end of this block, before the message is sent, and
        // would otherwise take the file with it. What is wanted from it is a unique name.
        temp.setAutoRemove(false);
        if (!temp.open())
            return false;
        attachment = temp.fileName();
        temp.close();
        generated = true;
        CreateAttachment(attachment);
    } else {
        attachment = QFileInfo(m_cAttachment.trimmed()).absoluteFilePath();
    }

    xb::MailMessage m;
    m.senderName = m_cSenderName.trimmed();
    m.senderAddress = m_cSenderEmail.trimmed();
    m.recipients = xb::splitRecipients(m_cRecipient.trimmed());
    m.subject = m_cSubject.trimmed();
    m.body = mailBody();
    m.attachmentPath = attachment;

    if (throughMailProgram) {
        const bool opened = mailProgram() ? mailProgram()(m) : xb::openInMailProgram(m);
        const QString text = opened
            ? TWLocalizedText(QStringLiteral("MSG_ATTACH_ERROR_REPORT"),
                              QStringLiteral("Your mail program has the message. Please attach the error report "
                                             "file to it:"))
                + QStringLiteral("\r\r") + attachment
            : TWLocalizedText(QStringLiteral("ERR_CANT_EMAIL_ERROR"),
                              QStringLiteral("The error report could not be e-mailed."))
                + QStringLiteral("\r\r")
                + QStringLiteral("There is no mail program to take it; enter a mail server in the options.");
        TWShowMessageBox(text, caption, opened ? 64 : 16);
        // The user still needs the file when the mail program took the message.
        if (generated && !opened)
            QFile::remove(attachment);
        return opened;
    }

    // Starts from the extra settings, then overwrites server, user name and password, so values
    // for these three in m_serverExtra have no effect.
    xb::SmtpSettings server = m_serverExtra;
    server.server = m_cMailServer.trimmed();
    server.userName = m_cUserName.trimmed();
    server.password = m_cPassword.trimmed();

    TWLabel status;
    status.setWindowFlags(Qt::ToolTip);
    status.setText(TWLocalizedText(QStringLiteral("STR_SENDING_MESSAGE"), QStringLiteral("Sending message...")));
    status.adjustSize();
    status.show();
    // Gives the label a chance to be painted before the send starts. Leaving out user input keeps
    // a second click on Email from starting another send from inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    xb::SmtpMailer mailer;
    const bool sent = mailer.send(server, m);
    status.hide();

    // Done after the send, since the message holds the file's path and not its content. The file
    // goes whether or not the send worked.
    if (generated)
        QFile::remove(attachment);
    if (!sent) {
        TWShowMessageBox(TWLocalizedText(QStringLiteral("ERR_CANT_EMAIL_ERROR"),
                                         QStringLiteral("The error report could not be e-mailed."))
                             + QStringLiteral("\r\r") + mailer.errorText(),
                         caption, 16);
    }
    return sent;
}
