/*
 * Adds the product's details to the base error manager at two points: the error dialog is filled
 * before the base class's own SetDialogProperties runs, and lines on folders and data source are
 * appended to the base variable listing. Both find oApp, and the listing also oConnection, by
 * public name, and skip the part that depends on an object that is not there. Properties are read
 * and written through textOf and setIfThere, which pass over a property the object lacks.
 */
#include "twqueryframework/twqerrormgr.h"

#include "platform/runtime/object.h"
#include "twcommon/twregistry.h"

using xb::Value;

XB_REGISTER_CLASS(TWQErrorMgr, "TWQFramework");

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString textOf(QObject* o, const char* property)
{
    const QString name = QString::fromLatin1(property);
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

void setIfThere(QObject* o, const char* property, const QString& value)
{
    const QString name = QString::fromLatin1(property);
    if (o && xb::hasProperty(o, name))
        xb::setProperty(o, name, Value(value));
}

} // namespace

TWQErrorMgr::TWQErrorMgr(QObject* parent) : TWErrorMgr(parent)
{
    m_cMessageClass = QStringLiteral("TWErrorMessageDialogEmail");
    m_cMessageLibrary = QStringLiteral("twerrormgr");
    m_cErrorMessage = QStringLiteral("An unexpected error has occurred.");
}

void TWQErrorMgr::SetDialogProperties(const Value& toDialog)
{
    QObject* dialog = toDialog.toObject();
    if (!dialog)
        return;
    // The label is looked for among the child objects only when the dialog has no lblMessage1
    // property; a property that holds no object does not lead to that search.
    if (xb::hasProperty(dialog, u"lblMessage1")) {
        if (QObject* label = xb::getProperty(dialog, u"lblMessage1").toObject())
            setIfThere(label, "Caption", m_cErrorMessage);
    } else if (QObject* label = dialog->findChild<QObject*>(QStringLiteral("lblMessage1"))) {
        setIfThere(label, "Caption", m_cErrorMessage);
    }
    if (QObject* app = TWPublicObject(QStringLiteral("oApp"))) {
        const QString key = textOf(app, "cRegistrationKey");
        TWRegistry registry;
        auto read = [&](const char* name) {
            return registry.GetKey(Value(key), Value(QString::fromLatin1(name)), Value(QString()));
        };
        const QString company = read("Company");
        const QString contact = read("Contact");
        setIfThere(dialog, "cRecipient", textOf(app, "cSupportEmail"));
        setIfThere(dialog, "cCompany", company);
        setIfThere(dialog, "cContact", contact);
        setIfThere(dialog, "cPhone", read("Phone"));
        setIfThere(dialog, "cFax", read("Fax"));
        setIfThere(dialog, "cEmail", read("Email"));
        // The version line is always there, even with an empty version; the company and contact
        // lines are added only when the registry gave a text.
        QString message = QStringLiteral("Version: ") + textOf(app, "cVersion");
        if (!company.isEmpty())
            message += CrLf + QStringLiteral("Company: ") + company;
        if (!contact.isEmpty())
            message += CrLf + QStringLiteral("Contact: ") + contact;
        setIfThere(dialog, "cMessage", message);
    }
    // Called last, so the base class gets a dialog that already holds these values. A call without
    // a dialog returns above and does not reach it.
    TWErrorMgr::SetDialogProperties(toDialog);
}

QString TWQErrorMgr::GetMemVars()
{
    QString out = TWErrorMgr::GetMemVars();
    if (QObject* app = TWPublicObject(QStringLiteral("oApp"))) {
        out += QStringLiteral("oApp.cTargetAppDir ") + textOf(app, "cTargetAppDir") + CrLf;
        out += QStringLiteral("oApp.cDataDir ") + textOf(app, "cDataDir") + CrLf;
    }
    if (QObject* connection = TWPublicObject(QStringLiteral("oConnection")))
        out += QStringLiteral("oConnection.cDataSource ") + textOf(connection, "cDataSource") + CrLf;
    return out;
}
