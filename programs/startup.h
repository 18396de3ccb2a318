#pragma once
// The start-up routine: the diagnostic logger, the single running copy per
// user and display, then the main program. A second copy hands its start-up
// parameters to the running one and ends.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;

// One running copy per user and display, through a local socket that only
// its user may connect to. The first copy listens; a later one connects,
// hands over its words and ends.
class TWSingleInstance : public QObject {
    Q_OBJECT

public:
    // name: the socket's name; empty: the program's name for this user and display.
    explicit TWSingleInstance(const QString& name = QString(), QObject* parent = nullptr);
    ~TWSingleInstance() override;

    static QString defaultName();
    // True when another copy runs (the words have been handed to it); false
    // when this is the first copy, which from now on takes the hand-overs.
    bool IsAppRunning(const QStringList& words = {});
    // What the running copy does with a later copy's words.
    using Receiver = std::function<void(const QStringList& words)>;
    void setReceiver(Receiver r) { m_receiver = std::move(r); }
    bool isListening() const;
    QString name() const { return m_name; }

private:
    void takeConnection();
    QString m_name;
    QLocalServer* m_server = nullptr;
    Receiver m_receiver;
};

// The splash window's version line for a file version text: "2.4.2285"
// shows as "Version 2.04.2285"; empty stays empty.
QString TWSplashVersionText(const QString& fileVersion);

// The start-up routine: returns the program's exit status.
int startup(const QStringList& words);
