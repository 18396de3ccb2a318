// SQL over HTTP and the SOAP web service against a small HTTP server on
// the loopback address.

#include "twreports/twrhttpsource.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

using xb::Value;

namespace {

// Answers each request by its path with a fixed reply; keeps the last
// request's head and body.
class HttpServer : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
    };
    // Keyed by the request target with its query string, so "/svc?wsdl" and "/svc" are separate
    // entries.
    std::map<QString, Reply> replies;
    QByteArray lastHead, lastBody;

    HttpServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back; a fixed number could
        // clash with another process.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // drains them.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // Belongs to one connection and lives on the heap because the lambda that fills it
                // runs long after this one returns. A request may arrive in pieces over several
                // readyRead signals.
                auto* buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    // The blank line ends the head; until it has arrived, the length of the body
                    // is unknown.
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    // Stays 0 when the request names no length, so such a request is complete as
                    // soon as its head is.
                    qsizetype length = 0;
                    // Splitting at the line feed leaves a carriage return on each line, which
                    // trimmed() removes from the number. The 15 skipped characters are the header
                    // name with its colon.
                    for (const QByteArray& line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    // The 4 is the blank line's own bytes. With the head ending at 100 and a body
                    // of 20, nothing is answered before 124 bytes are in.
                    if (buffer->size() < end + 4 + length)
                        return;
                    lastHead = head;
                    lastBody = buffer->mid(end + 4, length);
                    // The request line reads like "POST /svc HTTP/1.1", so the second word is the
                    // path. value(1) gives an empty string if it is absent, which then ends in the
                    // 404 reply.
                    const QString path = QString::fromLatin1(head.split(' ').value(1));
                    const auto it = replies.find(path);
                    const Reply r = it == replies.end() ? Reply{404, "not here"} : it->second;
                    s->write("HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: text/xml\r\nContent-Length: "
                             + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body);
                    // Closes only after the pending reply has been written out, and matches the
                    // "Connection: close" header: each connection carries one request.
                    s->disconnectFromHost();
                    delete buffer;
                });
                // Deferred deletion, because the socket is still emitting its signal at this
                // point.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    QTcpServer m_server;
};

// Rows carry their columns as attributes, and the escaped ampersand in the second one shows
// whether entities are decoded on the way into the cursor.
const QByteArray kRows = R"(<?xml version="1.0"?><root xmlns:sql="urn:schemas-microsoft-com:xml-sql"><row ACCOUNTNO="A1" COMPANY="Acme"/><row ACCOUNTNO="B2" COMPANY="Bolt &amp; Nut"/></root>)";

// ENDPOINT is filled in by the test, as the server's port is known only at run time. RunQuery
// takes source and then sql, which fixes the order in which the arguments of the method text are
// matched.
const QByteArray kWsdl = R"(<?xml version="1.0"?>
<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
  xmlns:s="http://www.w3.org/2001/XMLSchema" xmlns:tns="urn:tw-data" targetNamespace="urn:tw-data">
  <types><s:schema targetNamespace="urn:tw-data">
    <s:element name="RunQuery"><s:complexType><s:sequence>
      <s:element name="source" type="s:string"/><s:element name="sql" type="s:string"/>
    </s:sequence></s:complexType></s:element>
  </s:schema></types>
  <message name="RunQueryIn"><part name="parameters" element="tns:RunQuery"/></message>
  <portType name="DataPort"><operation name="RunQuery"><input message="tns:RunQueryIn"/></operation></portType>
  <binding name="DataBinding" type="tns:DataPort">
    <soap:binding style="document" transport="http://schemas.xmlsoap.org/soap/http"/>
    <operation name="RunQuery"><soap:operation soapAction="urn:tw-data/RunQuery"/></operation>
  </binding>
  <service name="Data"><port name="DataPort" binding="tns:DataBinding"><soap:address location="ENDPOINT"/></port></service>
</definitions>)";

// The result goes in unescaped: a caller passes escaped text to get a string answer, or bare
// markup to get child nodes.
QByteArray envelope(const QByteArray& result)
{
    return R"(<?xml version="1.0"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
           R"(<RunQueryResponse xmlns="urn:tw-data"><RunQueryResult>)"
           + result + R"(</RunQueryResult></RunQueryResponse></soap:Body></soap:Envelope>)";
}

// The session is shared by the tests, so its cursors are closed before and after each one; a
// leftover alias could otherwise satisfy or spoil a check.
struct HttpSourceTest : ::testing::Test {
    HttpServer server;
    void SetUp() override { xb::currentSession().closeAll(); }
    void TearDown() override { xb::currentSession().closeAll(); }
    xb::WorkArea* cursor(const char* alias) { return xb::currentSession().findAlias(QString::fromLatin1(alias)); }
};

} // namespace

TEST_F(HttpSourceTest, SqlOverHttpAnswers)
{
    server.replies[QStringLiteral("/q/contacts")] = {200, kRows};
    // Sent with status 200, so the failure can be recognised only by the error instruction inside
    // the document.
    server.replies[QStringLiteral("/q/hresult")] = {200, "<root><?MSSQLError HResult=\"0x80004005\" Source=\"x\" Description=\"Bad\"?></root>"};
    server.replies[QStringLiteral("/q/error")] = {500, "<?MSSQLError HResult=\"0x80040e14\" Source=\"Microsoft OLE DB\" Description=\"Invalid column name 'X'.\"?>"};
    // An HTML error page is reduced to its text: the end of the heading becomes a line break and
    // the other tags vanish.
    server.replies[QStringLiteral("/q/html")] = {500, "<h3>Server Error</h3><b>Query</b> failed<br>"};
    auto s = xb::create<TWRDataSourceSQLXML>();
    EXPECT_FALSE(s->lConnected());
    // No address has been set yet, so connecting does not depend on one. Later the address changes
    // between queries without a new Connect.
    ASSERT_TRUE(s->Connect());
    EXPECT_TRUE(s->lConnected());

    s->m_cURL = server.url(QStringLiteral("/q/contacts"));
    ASSERT_TRUE(s->SelectFromAnyTables(QStringLiteral("select * from contact1"), QStringLiteral("web")))
        << s->m_cErrorMessage.toStdString();
    EXPECT_TRUE(server.lastHead.startsWith("POST /q/contacts"));
    EXPECT_TRUE(server.lastHead.toLower().contains("content-type: text/xml"));
    EXPECT_TRUE(server.lastBody.isEmpty()); // the address names the query
    ASSERT_TRUE(cursor("web"));
    EXPECT_EQ(cursor("web")->recordCount(), 2);
    // Records count from 1, so this is the second row. Trimming keeps any padding to the column's
    // width out of the comparison.
    cursor("web")->go(2);
    EXPECT_EQ(cursor("web")->value(u"COMPANY").toString().trimmed(), QStringLiteral("Bolt & Nut"));

    struct Case {
        const char* path;
        QString message;
    } cases[] = {
        {"/q/hresult", QStringLiteral("Bad")},
        {"/q/error", QStringLiteral("Invalid column name 'X'.")},
        {"/q/html", QStringLiteral("Server Error\r\nQuery failed")},
    };
    // Each failure must give its message and also leave no cursor under the requested alias.
    for (const Case& c : cases) {
        s->m_cURL = server.url(QString::fromLatin1(c.path));
        EXPECT_FALSE(s->SelectFromSingleTable(QStringLiteral("select 1"), QString(), QStringLiteral("bad"))) << c.path;
        EXPECT_EQ(s->m_cErrorMessage, c.message) << c.path;
        EXPECT_FALSE(cursor("bad"));
    }
    s->Disconnect();
    EXPECT_FALSE(s->lConnected());
}

TEST_F(HttpSourceTest, WebServiceCallsTheOperationWithTheSelect)
{
    // Works on a copy because replace() changes the array in place and kWsdl is constant.
    server.replies[QStringLiteral("/svc?wsdl")] = {200, QByteArray(kWsdl).replace("ENDPOINT", server.url(QStringLiteral("/svc")).toUtf8())};
    auto s = xb::create<TWRDataSourceWebService>();
    // The server has no reply for this path and answers 404. Connect then fails without leaving an
    // error message.
    s->m_cURL = server.url(QStringLiteral("/nothing"));
    EXPECT_FALSE(s->Connect()); // no service description there
    EXPECT_TRUE(s->m_cErrorMessage.isEmpty());
    s->m_cURL = server.url(QStringLiteral("/svc?wsdl"));
    ASSERT_TRUE(s->Connect());
    EXPECT_TRUE(s->lConnected());
    // The method text is a call with its arguments: the quoted one is sent without its quotes, and
    // the <<SELECT>> marker gives way to the query.
    s->m_cMethod = QStringLiteral("RunQuery(\"crm\", <<SELECT>>)");
    // Holds a "<" and a closing sql tag, which would break the request's XML if the query were
    // inserted without escaping.
    const QString select = QStringLiteral("select * from t where a < 3 and b = '</sql><x>'");

    // The message is compared only for failing cases and the row count only for successful ones.
    struct Case {
        const char* what;
        QByteArray answer;
        bool ok;
        QString message;
        int rows;
    } cases[] = {
        {"an XML document as text",
         "&lt;?xml version=\"1.0\"?&gt;&lt;root&gt;&lt;row A=\"1\"/&gt;&lt;row A=\"2\"/&gt;&lt;row A=\"3\"/&gt;&lt;/root&gt;", true,
         {}, 3},
        {"nodes", "<row><A>1</A></row><row><A>2</A></row>", true, {}, 2},
        {"other text", "Query refused", false, QStringLiteral("Query refused"), 0},
        {"nothing", "", false, TWRText(QStringLiteral("ERR_UNKNOWN_RETURN_WEB_SERVICE")), 0},
    };
    for (const Case& c : cases) {
        server.replies[QStringLiteral("/svc")] = {200, envelope(c.answer)};
        // The first two cases leave a "ws" cursor open. Without closing it, the failing cases
        // after them would find that old cursor.
        xb::currentSession().closeAll();
        EXPECT_EQ(s->SelectFromSingleTable(select, QString(), QStringLiteral("ws")), c.ok) << c.what;
        if (c.ok) {
            ASSERT_TRUE(cursor("ws")) << c.what;
            EXPECT_EQ(cursor("ws")->recordCount(), c.rows) << c.what;
        } else {
            EXPECT_EQ(s->m_cErrorMessage, c.message) << c.what;
            EXPECT_FALSE(cursor("ws")) << c.what;
        }
    }
    // The SELECT went in as the escaped text of the second parameter.
    EXPECT_TRUE(server.lastHead.contains("SOAPAction: \"urn:tw-data/RunQuery\"")) << server.lastHead.toStdString();
    EXPECT_TRUE(server.lastBody.contains("<source>crm</source>")) << server.lastBody.toStdString();
    EXPECT_TRUE(server.lastBody.contains("<sql>select * from t where a &lt; 3 and b = '&lt;/sql&gt;&lt;x&gt;'</sql>"))
        << server.lastBody.toStdString();

    // A fault: its text after the first ":".
    server.replies[QStringLiteral("/svc")] = {
        500, R"(<?xml version="1.0"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
             R"(<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Server: table t is locked</faultstring></soap:Fault>)"
             R"(</soap:Body></soap:Envelope>)"};
    EXPECT_FALSE(s->SelectFromSingleTable(select, QString(), QStringLiteral("ws")));
    EXPECT_EQ(s->m_cErrorMessage, QStringLiteral("table t is locked"));
}
