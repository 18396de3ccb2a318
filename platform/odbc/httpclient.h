#pragma once
// Synchronous HTTP requests for the data sources that reach their data over
// HTTP (SQL over HTTP returning XML, SOAP web services). The caller waits in
// a local event loop, bounded by a timeout.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace xb::odbc {

struct HttpReply {
    bool ok = false;    // a reply arrived (any status)
    int status = 0;     // the HTTP status code
    QByteArray body;
    QString error;      // why no reply arrived, or the status text
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// GET or POST (body given) to an http or https address.
HttpReply httpRequest(const QByteArray& verb, const QUrl& url, const QByteArray& body = QByteArray(),
                      const HttpHeaders& headers = {}, int timeoutMs = 30000);

} // namespace xb::odbc
