/*
 * Sends one request and blocks the caller in a local event loop until the reply finishes or a
 * single-shot timer fires, whichever comes first. The manager, loop and timer are local to the
 * call, so no cookies or open connections carry over to the next request.
 */
#include "platform/odbc/httpclient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace xb::odbc {

HttpReply httpRequest(const QByteArray& verb, const QUrl& url, const QByteArray& body, const HttpHeaders& headers,
                      int timeoutMs)
{
    HttpReply out;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) {
        out.error = QStringLiteral("The address %1 is not an http or https address.").arg(url.toDisplayString());
        return out;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    // Both signals quit the loop, so this test tells an answer from a timeout.
    if (!reply->isFinished()) {
        reply->abort();
        out.error = QStringLiteral("No answer from %1 within %2 seconds.").arg(url.host()).arg(timeoutMs / 1000);
        delete reply;
        return out;
    }
    // With no HTTP answer, as when the connection is refused, the attribute is unset and toInt
    // gives 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.ok = out.status > 0;
    if (!out.ok)
        out.error = reply->errorString();
    delete reply;
    return out;
}

} // namespace xb::odbc
