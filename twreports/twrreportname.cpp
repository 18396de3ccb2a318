/*
 * Checks report names and provides the controls for entering one. The rule function returns an
 * error id and a second function turns that id into text, so a caller can test the result without
 * comparing messages. The composite looks up its form when it refreshes and pulls the name and the
 * engine's size limit from it by property name. The dialog places that composite above a comments
 * box, keeps the entered values in its own members and tests them again before it hides with m_lOK
 * set.
 */
#include "twreports/twrreportname.h"

#include "twreports/twrcontrols.h"
#include "twreports/twrengine.h"
#include "twreports/twrwizardnew.h"

#include "twcommon/twbutton.h"
#include "twcommon/twctrls.h"
#include "twcommon/tweditbox.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/object.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using twreports::caption;
using twreports::named;
using xb::Value;

TW_REGISTER_FORM(TWRCopyReport, "TWReports");

// Returns an empty string for an acceptable name, otherwise the id of the first rule broken:
// length, then blank, then characters. The name is trimmed first, so with a limit of 5 "  abc  "
// counts as 3 and passes, while "abcdef" is too long. A limit of 0 or less switches the length
// test off.
QString TWRReportNameError(const QString& tcName, int tnMaxSize, bool tlDotAllowed)
{
    const QString name = tcName.trimmed();
    if (tnMaxSize > 0 && name.size() > tnMaxSize)
        return QStringLiteral("ERR_REP_NAME_TOO_LONG");
    if (name.isEmpty())
        return QStringLiteral("ERR_REPORT_NAME_BLANK");
    static const QString refused = QStringLiteral("/\\:*?\"<>|!");
    const bool bad = std::any_of(name.cbegin(), name.cend(), [tlDotAllowed](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || refused.contains(c) || (!tlDotAllowed && c == u'.');
    });
    // Two dots in a row are refused even where dots are allowed: "a.b" then passes but "a..b" does
    // not.
    if (bad || name.contains(u".."))
        return QStringLiteral("ERR_REP_NAME_INVALID");
    return QString();
}

QString TWRReportNameMessage(const QString& tcErrorId)
{
    if (tcErrorId == u"ERR_REP_NAME_TOO_LONG")
        return TWLocalizedText(tcErrorId, QStringLiteral("The report name is too long."));
    if (tcErrorId == u"ERR_REPORT_NAME_BLANK")
        return TWLocalizedText(tcErrorId, QStringLiteral("The report name cannot be blank."));
    if (tcErrorId == u"ERR_REP_NAME_INVALID")
        return TWLocalizedText(tcErrorId, QStringLiteral("A report name cannot contain any of these characters: "
                                                         "/ \\ : * ? \" < > | !"));
    if (tcErrorId == u"ERR_DUPLICATE_REP_NAME")
        return TWLocalizedText(tcErrorId, QStringLiteral("A report with this name already exists."));
    // An id without a text of its own is used as its own fallback, so the user still sees
    // something.
    return TWLocalizedText(tcErrorId, tcErrorId);
}

// A wizard is recognised by its type and its answer is final, even when null. For other hosts, an
// oReportEngine property that holds no engine does not end the search; the main window is asked
// next.
TWReportEngine* TWRHostReportEngine(const QObject* host)
{
    if (!host)
        return nullptr;
    if (auto* wizard = qobject_cast<const TWRWizardNew*>(host))
        return qobject_cast<TWReportEngine*>(wizard->reportEngine());
    // Hosts differ in the properties they have, so each one is tested for before it is read.
    if (xb::hasProperty(host, u"oReportEngine"))
        if (auto* e = qobject_cast<TWReportEngine*>(xb::getProperty(host, u"oReportEngine").toObject()))
            return e;
    if (xb::hasProperty(host, u"oWizardObject"))
        if (QObject* window = xb::getProperty(host, u"oWizardObject").toObject(); window && xb::hasProperty(window, u"oReportEngine"))
            return qobject_cast<TWReportEngine*>(xb::getProperty(window, u"oReportEngine").toObject());
    return nullptr;
}

// --- the name composite ------------------------------------------------------------

TWReportName::TWReportName(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("oReportName"));
    m_lRefreshSteps = false;
    lblDesc = named<TWLabel>(this, "lblDesc", caption("LBL_CAP_REPORT_NAME", "Report \\<name"));
    txtDescName = new TWRReportNameTextBox(this);
    // The label's text carries the & that marks its shortcut letter. Assistive tools should not
    // read it out, so "Report &name" becomes "Report name".
    txtDescName->setAccessibleName(QString(lblDesc->text()).remove(u'&'));
    lblGroups = named<TWLabel>(this, "lblGroups", caption("LBL_CAP_REPORT_GROUP", "Report \\<group"));
    cboGroups = new TWRGroupCombo(this);
    cboGroups->setAccessibleName(QString(lblGroups->text()).remove(u'&'));
    // With a buddy set, the label's shortcut letter moves the focus to the control beside it.
    lblDesc->setBuddy(txtDescName);
    lblGroups->setBuddy(cboGroups);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(lblDesc, 0, 0);
    g->addWidget(txtDescName, 0, 1);
    g->addWidget(lblGroups, 1, 0);
    g->addWidget(cboGroups, 1, 1);
    g->setColumnStretch(1, 1);
}

int TWReportName::labelWidth() const
{
    return std::max(lblDesc->sizeHint().width(), lblGroups->sizeHint().width());
}

// This is a minimum and not a fixed width, so the column still grows when a label needs more.
void TWReportName::setLabelWidth(int width)
{
    if (auto* g = qobject_cast<QGridLayout*>(layout()))
        g->setColumnMinimumWidth(0, width);
}

// Copies from the host to the controls, never back. Without a form around the composite there is
// nothing to read, so it returns.
void TWReportName::Refresh()
{
    QObject* host = TWFormOf(this);
    if (!host)
        return;
    if (TWReportEngine* e = TWRHostReportEngine(host); e && e->m_nReportNameSize > 0)
        txtDescName->setMaxLength(e->m_nReportNameSize);
    // A host without the property counts as having an empty name, which clears the box.
    const QString name = xb::hasProperty(host, u"cReportName") ? xb::getProperty(host, u"cReportName").toString() : QString();
    // Setting the same text again would move the cursor and disturb someone who is typing.
    if (txtDescName->text() != name)
        txtDescName->setText(name);
    cboGroups->Refresh();
}

// The host's values may have changed while the composite was hidden, so they are read again each
// time it appears.
void TWReportName::showEvent(QShowEvent* e)
{
    TWWizardContainer::showEvent(e);
    Refresh();
}

// --- the Copy Report dialog ------------------------------------------------------------

TWRCopyReport::TWRCopyReport(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWRCopyReport"));
    setWindowTitle(QStringLiteral("Copy Report"));
    m_aGroups = xb::Array::make(1);
    m_aGroups->set(1, Value(QString()));
    oReportName = new TWReportName(this);
    lblComments = named<TWLabel>(this, "lblComments", caption("LBL_CAP_COMMENTS", "\\<Comments"));
    edtComments = named<TWEditBox>(this, "edtComments", caption("LBL_CAP_COMMENTS", "Comments"));
    edtComments->m_cControlSource = QStringLiteral("thisform.cComments");
    lblComments->setBuddy(edtComments);
    cmdOK = twreports::dialogButton<TWOKButton>(this, "cmdOK");
    cmdCancel = twreports::dialogButton<TWCancelButton>(this, "cmdCancel");
    cmdHelp = twreports::dialogButton<TWHelpButton>(this, "cmdHelp");
    connect(cmdOK, &QPushButton::clicked, this, [this] { accept(); });
    // Follows every change of the text, so m_cComments is current even when OK is pressed without
    // the box being left.
    connect(edtComments, &QTextEdit::textChanged, this, [this] { m_cComments = edtComments->toPlainText(); });

    // The composite spans both columns of the outer grid and has a grid of its own, so both get
    // the wider label width: with 90 and 70, both columns start at 90 and the boxes line up.
    const int labels = std::max(oReportName->labelWidth(), lblComments->sizeHint().width());
    oReportName->setLabelWidth(labels);
    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, labels);
    grid->addWidget(oReportName, 0, 0, 1, 2);
    grid->addWidget(lblComments, 1, 0, Qt::AlignTop);
    grid->addWidget(edtComments, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);
    auto* main = new QHBoxLayout(this);
    main->addLayout(grid, 1);
    main->addLayout(buttons);
    oReportName->txtDescName->m_nTabIndex = 1;
    resize(480, 220);
}

bool TWRCopyReport::Init()
{
    if (!TWModalDialog::Init())
        return false;
    m_cCaption = TWLocalizedText(QStringLiteral("FRM_CAP_COPY_REPORT"), QStringLiteral("Copy Report"));
    setWindowTitle(m_cCaption);
    return true;
}

// All preparation comes before the base call, because a modal show can keep control until the
// dialog closes.
void TWRCopyReport::Show(int tnStyle)
{
    oReportName->Refresh();
    // Replacing the text resets the cursor and the undo history, so it is done only when the text
    // differs.
    if (edtComments->toPlainText() != m_cComments)
        edtComments->setPlainText(m_cComments);
    RefreshForm();
    oReportName->txtDescName->setFocus();
    TWModalDialog::Show(tnStyle);
}

void TWRCopyReport::RefreshForm()
{
    // The controls are the data; only OK follows them.
    cmdOK->setEnabled(!m_cReportName.trimmed().isEmpty() && !m_cGroupName.trimmed().isEmpty());
}

void TWRCopyReport::accept()
{
    // The same condition that enables OK, repeated so that a click arriving before the button was
    // refreshed does nothing.
    if (m_cReportName.trimmed().isEmpty() || m_cGroupName.trimmed().isEmpty())
        return;
    // The name is checked again as a whole: OK may be pressed with Enter
    // without the name box being left.
    if (!oReportName->txtDescName->acceptName()) {
        oReportName->txtDescName->setFocus();
        return;
    }
    // Set before hiding, since hiding is what hands control back to a caller who will then look at
    // m_lOK.
    m_lOK = true;
    hide();
}
