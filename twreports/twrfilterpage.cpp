/*
 * Lets the user edit the query's filter and shows its description in a read-only box. A click
 * lends the form to the query object, shows the dialog, then carries the result back to the form
 * before the box is redrawn. The form is reached by property and method names, so forms lacking
 * some of them can host the page too.
 */
#include "twreports/twrfilterpage.h"

#include "twreports/twrcontrols.h"

#include "twcommon/twform.h"

#include "platform/runtime/object.h"

#include <QVBoxLayout>

using xb::Value;

XB_REGISTER_CLASS(TWRFilterPage, "TWReports");

TWRFilterEditBox::TWRFilterEditBox(QWidget* parent) : TWWizardEditBox(parent)
{
    setReadOnly(true);
    m_lRefreshSteps = false;
}

void TWRFilterEditBox::focusInEvent(QFocusEvent* e)
{
    // The width is set after the base class has handled the focus, and focusOutEvent sets it back
    // to 1.
    TWWizardEditBox::focusInEvent(e);
    setCursorWidth(0);
}

void TWRFilterEditBox::focusOutEvent(QFocusEvent* e)
{
    setCursorWidth(1);
    TWWizardEditBox::focusOutEvent(e);
}

TWRFilterPage::TWRFilterPage(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("TWRFilterPage"));
    cmdFilter = twreports::control<TWWizardCommandButton>(this, "cmdFilter", "CMD_CAP_FILTER", "\\<Filter...");
    cmdFilter->onClick = [this] { FilterClick(); };
    edtFilter = twreports::control<TWRFilterEditBox>(this, "edtFilter", "LBL_CAP_FILTER", "Filter");
    edtFilter->m_cControlSource = QStringLiteral("thisform.oQuery.cDisplay");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(cmdFilter);
    row->addStretch(1);
    v->addLayout(row);
    v->addWidget(edtFilter, 1);
    setTabOrder(cmdFilter, edtFilter);
}

void TWRFilterPage::FilterClick()
{
    // The enclosing form is preferred; otherwise the top-level window serves. Without a query
    // object on it the click does nothing.
    QObject* form = TWFormOf(this);
    if (!form)
        form = window();
    const Value queryValue = xb::hasProperty(form, u"oQuery") ? xb::getProperty(form, u"oQuery") : Value();
    QObject* query = queryValue.isObject() ? queryValue.toObject() : nullptr;
    if (!query)
        return;
    // The filter text is kept for the comparison after the dialog, and the alias so that it can be
    // put back.
    const QString filter = xb::getProperty(query, u"cFilter").toString();
    const Value alias = xb::getProperty(query, u"cAlias");
    // Without an alias the filter dialog offers the fields of every table.
    xb::setProperty(query, u"cAlias", Value(QString()));
    xb::setProperty(query, u"oStatus", Value(form));
    // The steps below read the outcome, so they count on Show returning once the dialog is done.
    xb::callMethod(query, u"Show");
    xb::setProperty(query, u"oStatus", Value::null());
    if (xb::hasProperty(form, u"cDisplay"))
        xb::setProperty(form, u"cDisplay", xb::getProperty(query, u"cDisplay"));
    xb::setProperty(query, u"cAlias", alias);
    // An unchanged filter leaves the data environment alone; the form is refreshed in either case.
    if (xb::getProperty(query, u"cFilter").toString() != filter && xb::hasMethod(form, u"ClearDataEnvironment"))
        xb::callMethod(form, u"ClearDataEnvironment");
    if (xb::hasMethod(form, u"RefreshForm"))
        xb::callMethod(form, u"RefreshForm");
    Refresh();
}

void TWRFilterPage::Refresh()
{
    twreports::showControlSource(edtFilter);
}
