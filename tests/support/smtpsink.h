#pragma once
// A small SMTP sink on 127.0.0.1 for tests: accepts connections on a free
// port, answers the commands of a plain session and keeps each message's
// envelope and data.

#include <QByteArray>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace twtest {

class SmtpSink {
public:
    struct Mail {
        QByteArray from;
        QList<QByteArray> recipients;
        QByteArray data;
        bool authenticated = false;
    };

    SmtpSink()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_listen, 4);
        m_thread = std::thread([this] { run(); });
    }
    ~SmtpSink()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QList<Mail> mails() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mails;
    }

private:
    static bool readLine(int fd, QByteArray* line)
    {
        line->clear();
        char c;
        while (::recv(fd, &c, 1, 0) == 1) {
            line->append(c);
            if (line->endsWith("\r\n")) {
                line->chop(2);
                return true;
            }
        }
        return false;
    }
    static void send(int fd, const char* text) { ::send(fd, text, strlen(text), MSG_NOSIGNAL); }

    void run()
    {
        while (!m_stop) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            session(fd);
            ::close(fd);
        }
    }
    void session(int fd)
    {
        send(fd, "220 sink ready\r\n");
        Mail mail;
        QByteArray line;
        while (readLine(fd, &line)) {
            const QByteArray upper = line.toUpper();
            if (upper.startsWith("EHLO") || upper.startsWith("HELO")) {
                send(fd, "250-sink\r\n250 8BITMIME\r\n");
            } else if (upper.startsWith("MAIL FROM:")) {
                mail = Mail();
                mail.from = line.mid(10).trimmed();
                send(fd, "250 OK\r\n");
            } else if (upper.startsWith("RCPT TO:")) {
                mail.recipients.append(line.mid(8).trimmed());
                send(fd, "250 OK\r\n");
            } else if (upper == "DATA") {
                send(fd, "354 go on\r\n");
                while (readLine(fd, &line) && line != ".")
                    mail.data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_mails.append(mail);
                }
                send(fd, "250 queued\r\n");
            } else if (upper == "QUIT") {
                send(fd, "221 bye\r\n");
                return;
            } else {
                send(fd, "502 not here\r\n");
            }
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<Mail> m_mails;
};

} // namespace twtest
