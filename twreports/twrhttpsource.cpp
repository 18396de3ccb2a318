/*
 * Fetches report rows through HTTP requests and loads the returned XML into cursors of the current
 * session. Both sources hold a plain marker object while connected, and no connection stays open
 * between calls. The web service must be connected first, because Connect reads the service
 * description that a select needs to name the operation, its parameters and its address. A select
 * then sends one POST, sorts the answer into rows or an error, and hands XML to a shared helper
 * that attaches the cursor. On a refused request or an unusable answer it returns false, with the
 * reason in m_cErrorMessage.
 */
#include "twreports/twrhttpsource.h"

#include "platform/odbc/httpclient.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/xmlcursor.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

XB_REGISTER_CLASS(TWRDataSourceSQLXML, "TWReports");
XB_REGISTER_CLASS(TWRDataSourceWebService, "TWReports");

using xb::Value;

namespace {

// Converts the XML into the cursor and puts it into the session; false with
// the reason otherwise (no cursor is left behind).
bool xmlIntoSession(const QString& xml, const QString& cursor, QString* error)
{
    const xb::TablePtr t = xb::xmlToCursor(xml, cursor, error);
    if (!t)
        return false;
    xb::DataSession& s = xb::currentSession();
    // A cursor already open under this alias gives up its work area number to the new one, so
    // running a report again does not move the alias to another area. The conversion has succeeded
    // by now, so a failed one leaves the old cursor as it was.
    xb::WorkArea* existing = s.findAlias(cursor);
    s.select(s.attach(t, cursor, existing ? existing->number() : 0));
    return true;
}

// A marker object that stands for the platform's request and client objects.
Value clientObject() { return Value(xb::create<TWRCustom>()); }

} // namespace

// ---- SQL over HTTP ----

TWRDataSourceSQLXML::TWRDataSourceSQLXML(QObject* parent) : TWRDataSource(parent)
{
    m_cType = QStringLiteral("SQLXML");
}

// Sends nothing: being connected only means that m_oXML holds an object. An object put there
// beforehand is kept.
bool TWRDataSourceSQLXML::Connect()
{
    if (!m_oXML.isObject())
        m_oXML = clientObject();
    return m_oXML.isObject();
}

void TWRDataSourceSQLXML::Disconnect() { m_oXML = Value::null(); }

// Tells three kinds of answer apart by their text: a root document without an HRESULT attribute
// holds rows, an MSSQLError mark carries a Description, and anything else is taken as an error
// page. The order matters, since only an answer that fails the first test is searched for an
// error.
bool TWRDataSourceSQLXML::SelectFromSingleTable(const QString& tcSelect, const QString&, const QString& tcCursor)
{
    m_cSelect = tcSelect;
    m_cErrorMessage.clear();
    // The address names the query; the SELECT text is not sent.
    const xb::odbc::HttpReply reply = xb::odbc::httpRequest(
        "POST", QUrl(m_cURL.trimmed()), QByteArray(), {{QByteArrayLiteral("Content-type"), QByteArrayLiteral("text/xml")}});
    if (!reply.ok) {
        m_cErrorMessage = reply.error;
        return false;
    }
    const QString text = QString::fromUtf8(reply.body);
    // The upper-case copy serves only to find the error marks in any letter case; the text itself
    // goes on unchanged to the XML codec or into the message.
    const QString upper = text.toUpper();
    if (text.contains(QLatin1String("<root")) && !upper.contains(QLatin1String(" HRESULT="))) {
        QString error;
        if (xmlIntoSession(text, tcCursor, &error))
            return true;
        m_cErrorMessage = error;
        return false;
    }
    if (upper.contains(QLatin1String("MSSQLERROR"))) {
        static const QRegularExpression description(QStringLiteral("Description=\"([^\"]*)\""),
                                                    QRegularExpression::CaseInsensitiveOption);
        m_cErrorMessage = description.match(text).captured(1);
        return false;
    }
    // Reduces an HTML error page to readable text: "<h3>Error</h3><b>Bad query</b>" becomes
    // "Error", a line break and "Bad query". Tags outside this short list stay in the message.
    QString stripped = text;
    for (const char* tag : {"<h3>", "<b>", "</b>", "<br>"})
        stripped.remove(QString::fromLatin1(tag), Qt::CaseInsensitive);
    stripped.replace(QStringLiteral("</h3>"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
    m_cErrorMessage = stripped;
    return false;
}

bool TWRDataSourceSQLXML::SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor)
{
    return SelectFromSingleTable(tcSelect, QString(), tcCursor);
}

void TWRDataSourceSQLXML::ReleaseMembers()
{
    m_oXML = Value::null();
    TWRDataSource::ReleaseMembers();
}

// ---- SOAP web service ----

bool TWRReadServiceDescription(const QByteArray& wsdl, TWRServiceDescription* out, QString* reason)
{
    // Reads the description in one pass, collecting messages, operations and schema elements by
    // name, and joins them only after the loop, so their order in the document does not matter.
    // Operation keys are in lower case, which lets callers write the name in any letter case.
    QXmlStreamReader r(wsdl);
    TWRServiceDescription d;
    QHash<QString, QStringList> messageParts;     // message -> part names (rpc) or element names
    QHash<QString, QString> inputMessage;         // operation -> message (portType)
    QHash<QString, QStringList> elementSequences; // schema element -> child element names
    QString message, portOperation, bindingOperation, schemaElement;
    int schemaDepth = 0;
    int depth = 0;
    bool sawDefinitions = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement()) {
            // The end tag at schemaDepth closes the outer schema element. It must be compared
            // before depth is lowered; from then on the next schema element counts as an outer one
            // again.
            if (depth == schemaDepth && schemaDepth > 0)
                schemaElement.clear(), schemaDepth = 0;
            --depth;
            if (r.name() == u"message")
                message.clear();
            continue;
        }
        if (!r.isStartElement())
            continue;
        ++depth;
        const QStringView n = r.name();
        const auto attr = [&](const char* a) { return r.attributes().value(QLatin1String(a)).toString(); };
        // Cuts the namespace prefix: "tns:GetRowsIn" gives "GetRowsIn". Without a colon indexOf
        // returns -1, so mid(0) keeps the whole name.
        const auto local = [](const QString& q) { return q.mid(q.indexOf(u':') + 1); };
        if (n == u"definitions") {
            sawDefinitions = true;
            d.targetNamespace = attr("targetNamespace");
        } else if (n == u"message") {
            message = attr("name");
        } else if (n == u"part" && !message.isEmpty()) {
            // A part either refers to a schema element or is itself a parameter. The "@" in front
            // marks the first kind, to be replaced by the element's children after the loop.
            const QString element = attr("element");
            messageParts[message].append(element.isEmpty() ? attr("name") : u'@' + local(element));
        } else if (n == u"operation" && r.namespaceUri() == u"http://schemas.xmlsoap.org/wsdl/") {
            // Operations of the port type and of the binding both carry the WSDL namespace and
            // arrive here. The name is kept for the elements nested inside: the input of a port
            // type and the SOAP operation of a binding.
            portOperation = attr("name");
            bindingOperation = portOperation;
            d.operationNames.insert(portOperation.toLower(), portOperation);
        } else if (n == u"input" && !portOperation.isEmpty() && !attr("message").isEmpty()) {
            // An input inside a binding has no message attribute, so it fails the test above and
            // cannot replace the message found in the port type.
            inputMessage.insert(portOperation.toLower(), local(attr("message")));
        } else if (n == u"operation" && !bindingOperation.isEmpty()) {
            // This operation element is in another namespace, that of the SOAP binding, and
            // belongs to the WSDL operation read last.
            d.soapActions.insert(bindingOperation.toLower(), attr("soapAction"));
            if (attr("style") == u"rpc")
                d.documentStyle = false;
        } else if (n == u"binding" && !attr("style").isEmpty()) {
            d.documentStyle = attr("style") != u"rpc";
        } else if (n == u"address") {
            // With several addresses in the document, the last one read stays.
            d.endpoint = attr("location");
        } else if (n == u"element" && r.namespaceUri().contains(QLatin1String("XMLSchema"))) {
            // The first schema element met becomes the outer one; elements nested in it at
            // whatever depth are added to its list in document order. For GetRows holding sql and
            // maxRows the list is "sql", "maxRows".
            if (schemaElement.isEmpty()) {
                schemaElement = attr("name");
                schemaDepth = depth;
            } else {
                elementSequences[schemaElement].append(attr("name"));
            }
        }
    }
    // The caller's structure is filled only on success, so a failed read leaves an earlier
    // description intact.
    if (r.hasError() || !sawDefinitions) {
        *reason = r.hasError() ? r.errorString() : QStringLiteral("The document is not a service description.");
        return false;
    }
    // Turns each input message into parameter names in order: the part "@GetRows" becomes the
    // children of the schema element GetRows, while an unmarked part is itself the name.
    for (auto it = inputMessage.constBegin(); it != inputMessage.constEnd(); ++it) {
        QStringList names;
        for (const QString& part : messageParts.value(it.value())) {
            if (part.startsWith(u'@'))
                names += elementSequences.value(part.mid(1));
            else
                names.append(part);
        }
        d.parameters.insert(it.key(), names);
    }
    *out = d;
    return true;
}

TWRDataSourceWebService::TWRDataSourceWebService(QObject* parent) : TWRDataSource(parent)
{
    m_cType = QStringLiteral("WebService");
}

// Does nothing when already connected; after Disconnect the description is fetched and read again.
// The marker object is set last, so a failed download or an unreadable description leaves the
// source unconnected.
bool TWRDataSourceWebService::Connect()
{
    if (m_oWebService.isObject())
        return true;
    const xb::odbc::HttpReply reply = xb::odbc::httpRequest("GET", QUrl(m_cURL.trimmed()));
    QString reason;
    if (!reply.ok || reply.status >= 400 || !TWRReadServiceDescription(reply.body, &m_service, &reason))
        return false;
    // A description without an address means that calls go to the URL it was read from.
    if (m_service.endpoint.isEmpty())
        m_service.endpoint = m_cURL.trimmed();
    m_oWebService = clientObject();
    return true;
}

void TWRDataSourceWebService::Disconnect() { m_oWebService = Value::null(); }

bool TWRDataSourceWebService::SelectFromSingleTable(const QString& tcSelect, const QString&, const QString& tcCursor)
{
    m_cSelect = tcSelect;
    m_cErrorMessage.clear();
    if (!m_oWebService.isObject())
        return false;
    // cMethod: Operation(arg, "text", <<select>>): the token stands for the
    // SELECT text, which goes in as an escaped argument, never as markup.
    const QString method = m_cMethod.trimmed();
    const qsizetype open = method.indexOf(u'(');
    const QString operation = (open < 0 ? method : method.left(open)).trimmed();
    QStringList args;
    // Splits the arguments at commas outside quotes and drops the quotes themselves.
    // GetRows("a,b", <<select>>) gives two arguments: a,b and <<select>>. The closing quote must
    // be of the same kind as the opening one, so an apostrophe can stand inside double quotes.
    if (open >= 0) {
        const QString inner = method.mid(open + 1, method.lastIndexOf(u')') - open - 1);
        QString cur;
        QChar quote;
        for (QChar c : inner) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    cur += c;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u',') {
                args.append(cur.trimmed());
                cur.clear();
            } else {
                cur += c;
            }
        }
        // The last argument has no comma after it and is added here. Empty brackets give no
        // argument at all, whereas "x," gives x and an empty second one.
        if (!cur.trimmed().isEmpty() || !args.isEmpty())
            args.append(cur.trimmed());
    }
    const QStringList names = m_service.parameters.value(operation.toLower());
    // The envelope needs the operation's name as the description writes it, because XML names are
    // case-sensitive. An operation the description does not list goes out as typed.
    const QString opName = m_service.operationNames.value(operation.toLower(), operation);
    QByteArray envelope;
    {
        QXmlStreamWriter w(&envelope);
        w.writeStartDocument();
        const QString soap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
        w.writeNamespace(soap, QStringLiteral("soap"));
        w.writeStartElement(soap, QStringLiteral("Envelope"));
        w.writeStartElement(soap, QStringLiteral("Body"));
        w.writeDefaultNamespace(m_service.targetNamespace);
        w.writeStartElement(m_service.targetNamespace, opName);
        // The token is replaced only after the arguments were split, so commas and quotes in the
        // SELECT text cannot break it up. Arguments are matched to parameter names by position;
        // one beyond the known names is called arg0, arg1 and so on after its index.
        for (int i = 0; i < args.size(); ++i) {
            QString value = args[i];
            value.replace(QRegularExpression(QStringLiteral("<<select>>"), QRegularExpression::CaseInsensitiveOption),
                          tcSelect);
            w.writeTextElement(m_service.targetNamespace, names.value(i, QStringLiteral("arg%1").arg(i)), value);
        }
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
    }
    const QByteArray action = m_service.soapActions.value(operation.toLower()).toUtf8();
    const xb::odbc::HttpReply reply = xb::odbc::httpRequest(
        "POST", QUrl(m_service.endpoint), envelope,
        {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/xml; charset=utf-8")},
         {QByteArrayLiteral("SOAPAction"), u'"' + action + u'"'}});
    // Drops everything up to the first colon, as in "Server: Login failed", which becomes "Login
    // failed". A message without a colon is only trimmed.
    const auto exceptionText = [](const QString& m) {
        const qsizetype colon = m.indexOf(u':');
        return (colon < 0 ? m : m.mid(colon + 1)).trimmed();
    };
    if (!reply.ok) {
        m_cErrorMessage = exceptionText(reply.error);
        return false;
    }
    // The answer: a fault, a text, or the nodes of the result element.
    QXmlStreamReader r(reply.body);
    // With Envelope at depth 1, Body is at 2, the response element or a Fault at 3, and the result
    // element at 4, which is bodyDepth + 2.
    int depth = 0, bodyDepth = -1;
    bool fault = false;
    QString faultString, resultText, resultXml;
    bool resultHasElements = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (r.name() == u"Body" && bodyDepth < 0) {
                bodyDepth = depth;
            } else if (bodyDepth > 0 && depth == bodyDepth + 1 && r.name() == u"Fault") {
                fault = true;
            } else if (fault && r.name() == u"faultstring") {
                faultString = r.readElementText(QXmlStreamReader::IncludeChildElements);
                // readElementText has already consumed the end tag, so the outer loop will not see
                // it and depth is lowered here.
                --depth;
            } else if (!fault && bodyDepth > 0 && depth == bodyDepth + 2) {
                // The result element: copy what it holds.
                QXmlStreamWriter w(&resultXml);
                // Counts the open elements below the result element. An end tag at 0 is the result
                // element's own and ends the copy; text at 0 is the result's direct text and is
                // collected apart from the markup.
                int inner = 0;
                while (!r.atEnd()) {
                    r.readNext();
                    if (r.isStartElement()) {
                        ++inner;
                        resultHasElements = true;
                        w.writeCurrentToken(r);
                    } else if (r.isEndElement()) {
                        if (inner == 0)
                            break;
                        --inner;
                        w.writeCurrentToken(r);
                    } else if (r.isCharacters()) {
                        if (inner == 0)
                            resultText += r.text();
                        else
                            w.writeCurrentToken(r);
                    }
                }
                // The inner loop took the end tag of the result element, so depth is brought back
                // here to keep later siblings at the right level.
                --depth;
            }
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    // Checked before parser errors, so that an HTTP error with a body that is not XML still
    // reports that body.
    if (fault || reply.status >= 400) {
        m_cErrorMessage = exceptionText(faultString.isEmpty() ? QString::fromUtf8(reply.body) : faultString);
        return false;
    }
    if (r.hasError()) {
        m_cErrorMessage = exceptionText(r.errorString());
        return false;
    }
    QString error;
    // A service may return its XML as escaped text inside the result element. It is trimmed
    // because an XML declaration must stand at the very start of a document.
    if (!resultHasElements && resultText.contains(QLatin1String("<?xml"))) {
        if (xmlIntoSession(resultText.trimmed(), tcCursor, &error))
            return true;
        m_cErrorMessage = error;
        return false;
    }
    // Plain text without an XML declaration is not data; it is taken as the service's own error
    // message.
    if (!resultHasElements && !resultText.trimmed().isEmpty()) {
        m_cErrorMessage = resultText.trimmed();
        return false;
    }
    // Only the children of the result element were copied, so several rows side by side would have
    // no common root; the wrapper supplies one.
    if (resultHasElements) {
        // The nodes' parent is the document the rows are read from.
        if (xmlIntoSession(QStringLiteral("<result>") + resultXml + QStringLiteral("</result>"), tcCursor, &error))
            return true;
        m_cErrorMessage = error;
        return false;
    }
    // Reached when the result held neither elements nor text, or the answer had no result element.
    m_cErrorMessage = TWRText(QStringLiteral("ERR_UNKNOWN_RETURN_WEB_SERVICE"));
    return false;
}

bool TWRDataSourceWebService::SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor)
{
    return SelectFromSingleTable(tcSelect, QString(), tcCursor);
}

void TWRDataSourceWebService::ReleaseMembers()
{
    m_oWebService = Value::null();
    TWRDataSource::ReleaseMembers();
}
