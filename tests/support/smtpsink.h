/*
 * The constructor opens the listening socket and starts a thread in serve(), which collects bytes
 * in a buffer and takes from it either command lines or, after DATA, one message body. The results
 * land in commands and data, which that thread writes without a lock. A test therefore connects to
 * port(), runs its client, calls wait() and only then reads the two fields.
 */
#pragma once
// A one-message SMTP server on 127.0.0.1 for tests: takes one connection,
// answers the SMTP dialogue (without STARTTLS or AUTH) and keeps what it was
// sent. Runs on its own thread; stops after QUIT, on a closed connection, or
// after a few seconds without a client.

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace twtest {

class SmtpSink {
public:
    SmtpSink()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so tests running side by side do not collide;
        // getsockname() below reads back which one it took.
        addr.sin_port = 0;
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 1);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, because serve() uses m_listen at once. The socket already listens, so a
        // client may connect as soon as the constructor returns.
        m_thread = std::thread([this] { serve(); });
    }
    ~SmtpSink()
    {
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    // After the client is done (join happens in the destructor; wait() here).
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        // An empty thread takes the place of the joined one, so that the destructor's
        // unconditional join() still has something to join.
        m_thread = std::thread([] {});
    }
    QList<QByteArray> commands; // every command line, without CRLF
    QByteArray data;            // the message as sent after DATA

private:
    void serve()
    {
        pollfd p{m_listen, POLLIN, 0};
        // The time limit of 10 seconds keeps wait() and the destructor from blocking forever when
        // no client comes.
        if (::poll(&p, 1, 10000) <= 0)
            return;
        const int c = ::accept(m_listen, nullptr, nullptr);
        if (c < 0)
            return;
        say(c, "220 localhost test sink\r\n");
        QByteArray buffer;
        bool inData = false;
        for (;;) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 10000) <= 0)
                break;
            char chunk[4096];
            const ssize_t n = ::read(c, chunk, sizeof chunk);
            if (n <= 0)
                break;
            buffer.append(chunk, n);
            bool quit = false;
            // One read may bring several commands or part of one; this loop handles what is
            // complete and leaves the rest in the buffer for the next read.
            for (;;) {
                if (inData) {
                    const qsizetype end = buffer.indexOf("\r\n.\r\n");
                    if (end < 0)
                        break;
                    // Keeps the last line's CRLF but drops the closing dot: for "Hi\r\n.\r\n" end
                    // is 2, data gets 4 bytes and 7 leave the buffer.
                    data = buffer.left(end + 2);
                    buffer.remove(0, end + 5);
                    inData = false;
                    say(c, "250 OK queued\r\n");
                    continue;
                }
                const qsizetype eol = buffer.indexOf("\r\n");
                if (eol < 0)
                    break;
                const QByteArray line = buffer.left(eol);
                buffer.remove(0, eol + 2);
                commands.append(line);
                const QByteArray verb = line.left(4).toUpper();
                if (verb == "EHLO")
                    say(c, "250-localhost\r\n250 SIZE 10000000\r\n");
                else if (verb == "HELO" || verb == "MAIL" || verb == "RCPT" || verb == "RSET" || verb == "NOOP")
                    say(c, "250 OK\r\n");
                else if (verb == "DATA") {
                    say(c, "354 go ahead\r\n");
                    inData = true;
                } else if (verb == "QUIT") {
                    say(c, "221 bye\r\n");
                    quit = true;
                    // Leaves only the inner loop; quit then ends the outer one.
                    break;
                } else
                    say(c, "502 not here\r\n");
            }
            if (quit)
                break;
        }
        ::close(c);
    }
    static void say(int c, const char* text)
    {
        const ssize_t ignored = ::write(c, text, strlen(text));
        (void)ignored;
    }
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace twtest
