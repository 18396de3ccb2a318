/*
 * Shows and edits a wizard's data group, report name and comments, holding no values of its own:
 * they are read from the host and written back to it. Refresh drives the page: it gives the host a
 * default data group, lays out the grid for the mode the host asks for, and then refreshes the
 * controls. Leaving the data group combo stores the choice first and then tells the host, which
 * can follow the new group.
 */
#include "twreports/twrinfopage.h"

#include "twreports/twrcontrols.h"

#include "platform/runtime/object.h"

#include <QGridLayout>

using xb::Value;

XB_REGISTER_CLASS(TWReportInformationPage, "TWReports");

TWRDataGroupCombo::TWRDataGroupCombo(TWReportInformationPage* page) : TWWizardComboBox(page), m_page(page)
{
    setStyle(2);
    m_nRowSourceType = 0; // items added one by one
}

void TWRDataGroupCombo::Refresh()
{
    // Without an array from the host the list counts as empty. The items are refilled only when
    // the number of groups differs from the number shown.
    const xb::ArrayPtr groups = m_page->hostValue(u"aDataGroups").toArray();
    const int n = groups ? groups->count() : 0;
    if (count() != n) {
        const QSignalBlocker quiet(this);
        clear();
        for (int i = 1; i <= n; ++i)
            addItem(groups->get(i).toString().trimmed());
    }
    // Signals are held back so that showing the host's value does not look like a choice by the
    // user. The search ignores letter case, and a group not in the list gives index -1, which
    // clears the selection.
    const QSignalBlocker quiet(this);
    setCurrentIndex(findText(m_page->hostValue(u"cDataGroup").toString().trimmed(), Qt::MatchFixedString));
}

Value TWRDataGroupCombo::Validation()
{
    // The host's cDataGroup must hold the new choice before ChangeDataGroup runs, since that
    // method takes no argument. A host without the method is left alone.
    updateControlSource();
    if (QObject* h = m_page->host(); h && xb::hasMethod(h, u"ChangeDataGroup"))
        xb::callMethod(h, u"ChangeDataGroup");
    return Value(true);
}

TWReportInformationPage::TWReportInformationPage(QWidget* parent) : TWContainer(parent)
{
    setObjectName(QStringLiteral("TWReportInformationPage"));
    lblGroups = twreports::control<TWWizardLabel>(this, "lblGroups", "LBL_CAP_DATA_GROUP", "Data group");
    cboDataGroups = new TWRDataGroupCombo(this);
    cboDataGroups->setObjectName(QStringLiteral("cboDataGroups"));
    cboDataGroups->setAccessibleName(lblGroups->accessibleName());
    cboDataGroups->m_cControlSource = QStringLiteral("thisform.cDataGroup");
    oReportName = new TWReportName(this);
    lblComments = twreports::control<TWWizardLabel>(this, "lblComments", "LBL_CAP_COMMENTS", "Comments");
    edtComments = twreports::control<TWEditBox>(this, "edtComments", "LBL_CAP_COMMENTS", "Comments");
    edtComments->m_cControlSource = QStringLiteral("thisform.cComments");
    lblGroups->setBuddy(cboDataGroups);
    lblComments->setBuddy(edtComments);
    // One label column for the page and the name control inside it.
    int labels = 0;
    // The name control lays out its own labels, so the two label columns line up only if all four
    // labels share the width of the widest.
    for (QLabel* l : {static_cast<QLabel*>(lblGroups), static_cast<QLabel*>(lblComments),
                      static_cast<QLabel*>(oReportName->lblDesc), static_cast<QLabel*>(oReportName->lblGroups)})
        labels = std::max(labels, l->sizeHint().width());
    for (QLabel* l : {static_cast<QLabel*>(lblGroups), static_cast<QLabel*>(lblComments),
                      static_cast<QLabel*>(oReportName->lblDesc), static_cast<QLabel*>(oReportName->lblGroups)})
        l->setMinimumWidth(labels);
    m_grid = new QGridLayout(this);
    m_grid->setColumnStretch(1, 1);
    arrange(true);
}

void TWReportInformationPage::arrange(bool withDataGroups)
{
    // Skips the work when the layout already fits. m_arranged starts at -1, which equals neither 0
    // nor 1, so the first call always builds the grid.
    if (m_arranged == int(withDataGroups))
        return;
    m_arranged = int(withDataGroups);
    // Takes the widgets out of the grid only; they remain children of the page and are placed
    // again below.
    for (QWidget* w : {static_cast<QWidget*>(lblGroups), static_cast<QWidget*>(cboDataGroups),
                       static_cast<QWidget*>(oReportName), static_cast<QWidget*>(lblComments),
                       static_cast<QWidget*>(edtComments)})
        m_grid->removeWidget(w);
    lblGroups->setVisible(withDataGroups);
    cboDataGroups->setVisible(withDataGroups);
    int row = 0;
    // Without data groups the comments sit where the data group was.
    if (withDataGroups) {
        m_grid->addWidget(lblGroups, row, 0);
        m_grid->addWidget(cboDataGroups, row++, 1);
    } else {
        m_grid->addWidget(lblComments, row, 0, Qt::AlignTop);
        m_grid->addWidget(edtComments, row++, 1);
    }
    m_grid->addWidget(oReportName, row++, 0, 1, 2);
    if (withDataGroups) {
        m_grid->addWidget(lblComments, row, 0, Qt::AlignTop);
        m_grid->addWidget(edtComments, row++, 1);
    }
    // Clears the stretch left by the other arrangement, then gives the spare height to the row of
    // the comments: row 2 with data groups, row 0 without.
    for (int r = 0; r < 3; ++r)
        m_grid->setRowStretch(r, 0);
    m_grid->setRowStretch(withDataGroups ? 2 : 0, 1);
    // The tab order follows the rows: data group, name, group, comments; without data groups the
    // comments come first.
    setTabOrder(withDataGroups ? static_cast<QWidget*>(cboDataGroups) : edtComments, oReportName->txtDescName);
    setTabOrder(oReportName->txtDescName, oReportName->cboGroups);
    if (withDataGroups)
        setTabOrder(oReportName->cboGroups, edtComments);
}

void TWReportInformationPage::Refresh()
{
    const bool useGroups = hostValue(u"lUseDataGroups").toBool();
    // An empty data group becomes the localized "All" before the combo is refreshed, so that the
    // combo can find and show it. RefreshSteps is called only when this default was set.
    if (useGroups && hostValue(u"cDataGroup").toString().trimmed().isEmpty()) {
        if (QObject* h = host(); h && xb::hasProperty(h, u"cDataGroup")) {
            xb::setProperty(h, u"cDataGroup", Value(TWLocalizedText(QStringLiteral("STR_ALL"), QStringLiteral("All"))));
            if (xb::hasMethod(h, u"RefreshSteps"))
                xb::callMethod(h, u"RefreshSteps");
        }
    }
    arrange(useGroups);
    if (useGroups)
        cboDataGroups->Refresh();
    oReportName->Refresh();
    twreports::showControlSource(edtComments);
}
