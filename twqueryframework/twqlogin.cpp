/*
 * Runs two login dialogs, the second built on the first. Init fills the boxes from the registry
 * and from the connection object, OKClick checks the login and then asks the connection object to
 * select the data source, and ReleaseMembers writes the user name back. The application object,
 * the registry object and the connection object are looked up by name at each use, and a missing
 * one leaves a box empty or skips a step. The data-source list depends on m_values staying in step
 * with the rows of the combo box.
 */
#include "twqueryframework/twqlogin.h"

#include "twqueryframework/twqabout.h"
#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twcctrls.h"
#include "twcommon/twctrls.h"
#include "twcommon/twlists.h"
#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/array.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QTimer>

using xb::Value;

TW_REGISTER_FORM(TWQLoginForm, "TWQFramework");
TW_REGISTER_FORM(TWQLoginFormDataSource, "TWQFramework");

namespace {

// A missing application object and a missing property both give empty text, so callers test for
// empty alone.
QString appText(const char16_t* property)
{
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    return app && xb::hasProperty(app, property) ? xb::getProperty(app, property).toString() : QString();
}

// An empty key, a missing registry object or one without GetKey gives empty text, the same result
// a caller sees for a blank stored value.
QString registryValue(const QString& key, const QString& name)
{
    QObject* reg = TWPublicObject(QStringLiteral("oRegistry"));
    if (!reg || key.isEmpty() || !xb::hasMethod(reg, u"GetKey"))
        return QString();
    return xb::callMethod(reg, u"GetKey", {Value(key), Value(name), Value(QString())}).toString();
}


} // namespace

// --- login form ----------------------------------------------------------------------

TWQLoginForm::TWQLoginForm(QWidget* parent) : TWLoginForm(parent)
{
    cmdHelp = new TWHelpButton(this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    // The derived dialog moves this to 6 to make room for its list.
    cmdHelp->m_nTabIndex = 5;
    setProperty("HelpContextID", 91);
    m_buttons->addWidget(cmdHelp);
}

bool TWQLoginForm::Init()
{
    if (!TWLoginForm::Init())
        return false;
    const QString key = appText(u"cRegistrationKey");
    // The stored name is trimmed, put in capitals and cut to ten characters: " administrator "
    // comes up as ADMINISTRA.
    txtUserName->setText(registryValue(key, QStringLiteral("UserName")).trimmed().toUpper().left(10));
    return true;
}

void TWQLoginForm::showEvent(QShowEvent* e)
{
    TWLoginForm::showEvent(e);
    // Init has filled the name box by now, so an empty box means no name was stored. The box
    // chosen is also the timer's context object, so the delayed call is dropped if that box is
    // destroyed first.
    QWidget* first = txtUserName->text().isEmpty() ? static_cast<QWidget*>(txtUserName) : txtPassword;
    // After the window's own focus handling.
    QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
}

void TWQLoginForm::ReleaseMembers()
{
    // The name is read from the box before the base releases its members. It is stored trimmed but
    // otherwise as typed; capitals and the length limit are applied by Init when it is read back.
    QObject* reg = TWPublicObject(QStringLiteral("oRegistry"));
    const QString key = appText(u"cRegistrationKey");
    if (reg && TWPublicObject(QStringLiteral("oApp")) && !key.isEmpty() && xb::hasMethod(reg, u"SetKey"))
        xb::callMethod(reg, u"SetKey", {Value(key), Value(QStringLiteral("UserName")), Value(txtUserName->text().trimmed())});
    TWLoginForm::ReleaseMembers();
}

// --- login with the data source ------------------------------------------------------

TWQLoginFormDataSource::TWQLoginFormDataSource(QWidget* parent) : TWQLoginForm(parent)
{
    cboDataSource = new QComboBox(this);
    cboDataSource->setObjectName(QStringLiteral("cboDataSource"));
    cboDataSource->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Position 3 is left free for the list, which is a plain QComboBox without a tab index and
    // gets its place in showEvent.
    cmdOK->m_nTabIndex = 4;
    cmdCancel->m_nTabIndex = 5;
    cmdHelp->m_nTabIndex = 6;
    lblDataSource = new TWLabel(this);
    lblDataSource->setObjectName(QStringLiteral("lblDataSource"));
    lblDataSource->setBuddy(cboDataSource);
    m_fields->addWidget(lblDataSource, 2, 0);
    m_fields->addWidget(cboDataSource, 2, 1);
}

bool TWQLoginFormDataSource::Init()
{
    QObject* connection = TWPublicObject(QStringLiteral("oConnection"));
    // Used for the label when the connection object is missing or has no description of its own.
    QString description = QStringLiteral("data source");
    if (connection && xb::hasProperty(connection, u"cDataSourceDescription"))
        description = xb::getProperty(connection, u"cDataSourceDescription").toString();
    const QString caption = TWQCapitalizeWords(description);
    lblDataSource->setText(TWCaptionForDisplay(QStringLiteral("\\<") + caption));
    TWSetAccessibleName(cboDataSource, caption);

    // The rows are the manager's list: the description shown, the value kept.
    cboDataSource->clear();
    // Row i of the combo box belongs to m_values[i], so both are emptied here and filled together
    // below.
    m_values.clear();
    if (connection && xb::hasProperty(connection, u"aDataSources")) {
        const xb::ArrayPtr a = xb::getProperty(connection, u"aDataSources").toArray();
        if (a && a->isTwoDimensional() && a->cols() >= 2) {
            for (int r = 1; r <= a->rows(); ++r) {
                const QString value = a->get(r, 2).toString();
                // A single row with a blank value counts as an empty list. With two or more rows a
                // blank value is kept as a choice.
                if (a->rows() == 1 && value.trimmed().isEmpty())
                    break;
                // A data source without a description is shown by its value.
                const QString description = a->get(r, 1).toString().trimmed();
                cboDataSource->addItem(description.isEmpty() ? value.trimmed() : description);
                m_values << value;
            }
        }
    }
    // The first value equal to the remembered one, ignoring case and outer blanks, is preselected.
    // Without a match the first row is.
    const QString remembered = registryValue(appText(u"cDataKey"), QStringLiteral("DataSource")).trimmed();
    int row = 0;
    for (int i = 0; i < m_values.size() && !remembered.isEmpty(); ++i)
        if (m_values[i].trimmed().compare(remembered, Qt::CaseInsensitive) == 0) {
            row = i;
            break;
        }
    // With no rows the index is -1, and selectedDataSource then returns empty text. A single row
    // is shown but disabled, as there is nothing to choose.
    cboDataSource->setCurrentIndex(m_values.isEmpty() ? -1 : row);
    cboDataSource->setEnabled(m_values.size() > 1);
    return TWQLoginForm::Init();
}

void TWQLoginFormDataSource::showEvent(QShowEvent* e)
{
    // The list after the password, before the buttons.
    QWidget::setTabOrder(txtPassword, cboDataSource);
    TWQLoginForm::showEvent(e);
}

QString TWQLoginFormDataSource::selectedDataSource() const
{
    const int i = cboDataSource->currentIndex();
    return i >= 0 && i < m_values.size() ? m_values[i] : QString();
}

void TWQLoginFormDataSource::OKClick()
{
    if (!Validate())
        return;
    QObject* connection = TWPublicObject(QStringLiteral("oConnection"));
    // Without a connection object there is nothing to connect, so a valid login alone closes the
    // dialog.
    if (!connection) {
        Hide();
        return;
    }
    const bool ok = xb::callMethod(connection, u"SelectDataSource", {Value(selectedDataSource()), Value(true)}).toBool();
    if (ok) {
        Hide();
        return;
    }
    // A failure with an error text is shown and leaves the dialog open for another try. A failure
    // without one is passed to the application's HandleNoConnectionAtStart, and the dialog closes
    // only if that returns true.
    const QString why = xb::hasProperty(connection, u"cErrorMessage")
                            ? xb::getProperty(connection, u"cErrorMessage").toString()
                            : QString();
    if (!why.isEmpty()) {
        TWShowErrorMessage(why);
        return;
    }
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    if (app && xb::hasMethod(app, u"HandleNoConnectionAtStart")
        && xb::callMethod(app, u"HandleNoConnectionAtStart").toBool())
        Hide();
}
