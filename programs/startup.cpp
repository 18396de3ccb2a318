#include "programs/startup.h"

#include "platform/lang/settings.h"

#include "programs/parameters.h"

#include "platform/os/paths.h"
#include "platform/os/system.h"
#include "platform/runtime/object.h"
#include "programs/sysmain.h"
#include "twcommon/twbase.h"
#include "twcommon/twformfile.h"

#include <QCoreApplication>
#include <QWidget>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

using xb::Value;

namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;
constexpr int kLockMs = 10000;

// The user's runtime folder (mode 0700, owned by the user; Qt checks both
// and makes one under the temporary folder when the session has none). The
// socket and its lock live there, so no other user can put a socket of the
// same name in the way and receive the words (a password among them).
QString privateFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return QString();
    const QFileInfo info(dir);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    if (!info.isDir() || info.ownerId() != ::getuid() || (info.permissions() & others))
        return QString();
    return dir;
}

} // namespace

TWSingleInstance::TWSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name.isEmpty() ? defaultName() : name)
{
}

TWSingleInstance::~TWSingleInstance() = default;

QString TWSingleInstance::defaultName()
{
    // A name of its own for a run beside the installed program (tests).
    if (const QString own = qEnvironmentVariable("TW_SINGLE_INSTANCE_NAME"); !own.isEmpty())
        return own;
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    const QByteArray key = (xb::systemUserName() + u'\n' + display).toUtf8();
    return QStringLiteral("tarnwellquery-")
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

bool TWSingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool TWSingleInstance::IsAppRunning(const QStringList& words)
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return false; // no safe place for the socket: every copy runs
    const QString path = folder + u'/' + m_name;
    // Two copies starting at once take turns: the second asks only after
    // the first listens.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kLockMs * 3);
    const bool locked = lock.tryLock(kLockMs);

    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(kConnectMs)) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << words;
        QByteArray frame;
        QDataStream(&frame, QIODevice::WriteOnly) << quint32(bytes.size());
        socket.write(frame + bytes);
        socket.waitForBytesWritten(kAnswerMs);
        // The running copy answers once its event loop takes the words; a
        // copy still starting keeps them queued, so no answer is awaited
        // longer than this.
        socket.waitForReadyRead(kAnswerMs);
        socket.disconnectFromServer();
        return true;
    }
    // Nobody answers: a socket left by a copy that died is removed.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TWSingleInstance::takeConnection);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
    }
    if (locked)
        lock.unlock();
    return false;
}

void TWSingleInstance::takeConnection()
{
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s]() {
            if (s->bytesAvailable() < 4)
                return;
            quint32 size = 0;
            QDataStream(s->peek(4)) >> size;
            if (size > (1u << 20)) { // no start-up parameters are this long
                s->abort();
                return;
            }
            if (s->bytesAvailable() < qint64(4 + size))
                return;
            s->read(4);
            QDataStream in(s->read(size));
            QStringList words;
            in >> words;
            s->write("OK");
            s->flush();
            if (in.status() == QDataStream::Ok && m_receiver)
                m_receiver(words);
        });
        if (s->bytesAvailable())
            emit s->readyRead();
    }
}

QString TWSplashVersionText(const QString& fileVersion)
{
    const QString v = fileVersion.trimmed();
    if (v.isEmpty())
        return QString();
    const qsizetype first = v.indexOf(u'.');
    if (first < 0)
        return QStringLiteral("Version ") + v;
    const qsizetype second = v.indexOf(u'.', first + 1);
    const QString middle = v.mid(first + 1, second < 0 ? -1 : second - first - 1);
    return QStringLiteral("Version ") + v.left(first + 1) + middle.rightJustified(2, u'0')
           + (second < 0 ? QString() : v.mid(second));
}

int startup(const QStringList& words)
{
    // Four-digit years from the first line of the diagnostic log on (the
    // main program sets the rest of the environment).
    xb::SettingsScope environment;
    xb::langSettings().century = true;
    const QString folder = xb::withTrailingSlash(xb::programFolder());
    const xb::ObjectRef logger = xb::createObject(QStringLiteral("TWLogger"), QString());
    if (logger) {
        xb::setProperty(logger.get(), u"cLogFile", Value(folder + QStringLiteral("DIAGNOSTIC.TXT")));
        xb::setProperty(logger.get(), u"lLoggingEnabled", Value(QFileInfo(folder + QStringLiteral("LOG.TXT")).isFile()));
        TWSetPublic(QStringLiteral("oLogger"), Value(logger));
        xb::callMethod(logger.get(), u"LogMilestone", {Value(QStringLiteral("Starting Tarnwell Query"))});
    }
    // A run that names a report runs in its own copy: handed to a copy
    // that is already open, its report would not be run there, and the
    // scheduler that started it would be told all went well.
    const TWStartupParameters parameters = TWStartupParameters::fromArguments(words);
    const bool reportRun = parameters.hasExact(QStringLiteral("REPORT")) || parameters.hasExact(QStringLiteral("REPORT1"));
    TWSingleInstance instance;
    if (!reportRun && instance.IsAppRunning(words)) {
        TWReleasePublic(QStringLiteral("oLogger"));
        return 0;
    }
    instance.setReceiver([](const QStringList&) {
        // The running copy comes to the front; its main window does that
        // when it exists.
        if (QObject* l = TWPublicObject(QStringLiteral("oLogger")))
            xb::callMethod(l, u"LogMilestone", {Value(QStringLiteral("Another copy was started"))});
    });
    // The splash stays while the program starts, until the main window
    // shows (the application object releases it then), at the latest until
    // the main program returns. A run that names a report shows none.
    if (!reportRun && TWUserCanAnswer() && !TWPublicObject(QStringLiteral("oSplash")) && TWFormFileExists(QStringLiteral("SPLASH"))) {
        if (const xb::ObjectRef splash = TWRunFormFile(QStringLiteral("SPLASH"))) {
            TWSetPublic(QStringLiteral("oSplash"), Value(splash));
            // The form's members are its children under their names.
            if (QObject* label = splash->findChild<QObject*>(QStringLiteral("lblProcess")))
                xb::setProperty(label, u"Caption", Value(QStringLiteral("Starting application...")));
            // The start does not return to the event loop before the login:
            // the splash is drawn now, its process line included.
            TWDrawNow(qobject_cast<QWidget*>(splash.get()));
        }
    }
    const int status = SYSMAIN(words);
    TWReleaseSplash();
    TWReleasePublic(QStringLiteral("oLogger"));
    return status;
}
