/*
 * Lets the user choose a label style and keeps that choice in the host's cReportProp, together
 * with the check box state in lStoreLastOptions. The styles are read once during initialization,
 * and each later Refresh matches them against the host's text. Changes by the user go straight to
 * the host, and a host lacking one of the properties is passed over.
 */
#include "twreports/twrlabelpage.h"

#include "twcommon/twvaluetext.h"

#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/tablepath.h"

#include <QGridLayout>

using xb::Value;

XB_REGISTER_CLASS(TWRLabelOptionsPage, "TWRLabel");

TWRLabelStyleCombo::TWRLabelStyleCombo(TWRLabelOptionsPage* page) : TWComboBox(page), m_page(page)
{
    setObjectName(QStringLiteral("cboLabelStyle"));
    setStyle(2);
}

void TWRLabelStyleCombo::initHook()
{
    styles.clear();
    // An empty path means the table was not found; the combo then goes on without styles.
    const QString table = xb::findTableFile(m_page->m_cLabelsTable);
    if (!table.isEmpty()) {
        try {
            styles = TWLabelStyle::readStyles(table);
        } catch (const xb::Error&) {
            // A styles table that cannot be read offers no styles.
        }
    }
    // The items must be in place before the base initHook runs. Without styles a single row takes
    // their place.
    if (styles.isEmpty()) {
        m_aItems = xb::Array::make(1);
    } else {
        m_aItems = xb::Array::make(int(styles.size()), 8);
        for (int r = 1; r <= styles.size(); ++r) {
            const TWLabelStyle& s = styles[r - 1];
            m_aItems->setRow(r, {Value(s.shown()), Value(s.name), Value(s.columns), Value(s.spacing),
                                 Value(s.leftMargin), Value(s.width), Value(s.height), Value(s.topMargin)});
        }
    }
    TWComboBox::initHook();
}

void TWRLabelStyleCombo::Refresh()
{
    QObject* host = m_page->host();
    const QString prop = host && xb::hasProperty(host, u"cReportProp") ? xb::getProperty(host, u"cReportProp").toString()
                                                                       : QString();
    // find counts from 0 and returns -1 for no match, while the list counts from 1: the third
    // style, index 2, becomes row 3, and no match becomes 0, no selection.
    setListIndex(TWLabelStyle::find(styles, prop) + 1);
}

void TWRLabelStyleCombo::InteractiveChange()
{
    const int row = ListIndex();
    QObject* host = m_page->host();
    // The upper limit also covers the list without styles, whose single row has no style behind
    // it. The host is updated before the base class handles the change.
    if (row >= 1 && row <= styles.size() && host && xb::hasProperty(host, u"cReportProp"))
        xb::setProperty(host, u"cReportProp", Value(styles[row - 1].toReportProp()));
    TWComboBox::InteractiveChange();
}

TWRLabelOptionsPage::TWRLabelOptionsPage(QWidget* parent) : TWContainer(parent)
{
    lblLabelStyle = new TWLabel(this);
    lblLabelStyle->setObjectName(QStringLiteral("lblLabelStyle"));
    cboLabelStyle = new TWRLabelStyleCombo(this);
    txtLastOptions = new TWCheckBox(this);
    txtLastOptions->setObjectName(QStringLiteral("txtLastOptions"));
    lblLabelStyle->setBuddy(cboLabelStyle);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lblLabelStyle, 0, 0);
    grid->addWidget(cboLabelStyle, 0, 1);
    grid->addWidget(txtLastOptions, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    // The host is looked up at each toggle, not when connecting, because it may be set or the page
    // put into its window later.
    connect(txtLastOptions, &QCheckBox::toggled, this, [this](bool on) {
        if (QObject* h = host(); h && xb::hasProperty(h, u"lStoreLastOptions"))
            xb::setProperty(h, u"lStoreLastOptions", Value(on));
    });
}

QObject* TWRLabelOptionsPage::host() const
{
    // The guarded pointer turns null when the host is destroyed, and the window takes over again.
    // A page that is its own window has no host, hence the null that callers test for.
    if (m_host)
        return m_host.data();
    return window() != this ? window() : nullptr;
}

void TWRLabelOptionsPage::initHook()
{
    lblLabelStyle->setText(TWLocalizedText(QStringLiteral("LBL_CAP_LABEL_STYLE"), QStringLiteral("Label style")));
    txtLastOptions->setText(TWLocalizedText(QStringLiteral("CHK_CAP_SAME_OPTIONS"),
                                            QStringLiteral("Use same options next time report is run")));
    // The combo is initialized before Refresh, which searches the styles loaded there.
    cboLabelStyle->Init();
    Refresh();
    TWContainer::initHook();
}

void TWRLabelOptionsPage::Refresh()
{
    cboLabelStyle->Refresh();
    QObject* h = host();
    // Without the blocker, setChecked would fire the toggled handler and write the value just read
    // back to the host. No host, or one without the property, leaves the box unchecked.
    const QSignalBlocker quiet(txtLastOptions);
    txtLastOptions->setChecked(h && xb::hasProperty(h, u"lStoreLastOptions")
                               && xb::getProperty(h, u"lStoreLastOptions").toBool());
}
