#include "twreports/twrreportname.h"

#include "twreports/twrcontrols.h"

#include "twcommon/twform.h"
#include "twcommon/twkeys.h"

#include "platform/lang/evaluator.h"
#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/sql/sqlselect.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>

using xb::Value;

XB_REGISTER_CLASS(TWReportName, "TWReports");

namespace {

// Keys that always pass: the editing and moving keys, and the digits the
// numeric keypad's moving keys arrive as with Shift, Ctrl or Alt held.
bool alwaysPasses(int code, int shiftAltCtrl)
{
    static const QList<int> keys{1, 2, 3, 4, 5, 6, 7, 9, 13, 15, 18, 19, 22, 24, 26, 27, 127, 141, 145};
    if (keys.contains(code))
        return true;
    return shiftAltCtrl != 0 && QList<int>{49, 50, 52, 54, 55, 56}.contains(code);
}

// The characters a report name cannot hold.
const QString kNameRule = QStringLiteral("!(<Key> $ '/\\:.*?\"<>|!')");

} // namespace

TWRReportNameTextBox::TWRReportNameTextBox(QWidget* parent) : TWWizardTextBox(parent)
{
    typedText = [this] { return m_typed; };
}

void TWRReportNameTextBox::keyPressEvent(QKeyEvent* e)
{
    m_typed = e->text();
    TWWizardTextBox::keyPressEvent(e);
    m_typed.clear();
}

bool TWRReportNameTextBox::ValidChar(int tnKeyCode, int tnShiftAltCtrl, const QString& tcRule)
{
    Q_UNUSED(tnShiftAltCtrl);
    QString key = typedText ? typedText() : QString();
    if (key.isEmpty() && tnKeyCode >= 32 && tnKeyCode < 0x110000) {
        const char32_t c = char32_t(tnKeyCode);
        key = QString::fromUcs4(&c, 1);
    }
    // The character goes into the rule as a text literal, whatever it is.
    QString rule = tcRule;
    rule.replace(QStringLiteral("<Key>"), xb::sql::textLiteral(key.left(1)), Qt::CaseInsensitive);
    try {
        return xb::lang::evaluate(rule).toBool();
    } catch (const xb::Error&) {
        return false;
    }
}

bool TWRReportNameTextBox::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    bool passes = true;
    if (!alwaysPasses(tnKeyCode, tnShiftAltCtrl)) {
        if (cursorPosition() == 0 && m_lFirstCharDiff && !m_cFirstCharValid.isEmpty())
            passes = ValidChar(tnKeyCode, tnShiftAltCtrl, m_cFirstCharValid);
        else if (!m_cCharValid.isEmpty())
            passes = ValidChar(tnKeyCode, tnShiftAltCtrl, m_cCharValid);
    }
    if (!passes) {
        if (m_lAudibleAlert)
            if (auto* owner = qobject_cast<TWReportName*>(parentWidget()))
                owner->errorSound();
        return true; // dropped
    }
    return TWWizardTextBox::KeyPress(tnKeyCode, tnShiftAltCtrl);
}

TWRReportNameBox::TWRReportNameBox(TWReportName* owner) : TWRReportNameTextBox(owner)
{
    m_cCharValid = kNameRule;
    m_lFirstCharDiff = true;
}

Value TWRReportNameBox::Validation()
{
    auto* owner = qobject_cast<TWReportName*>(parentWidget());
    if (!owner)
        return Value(true);
    QString name = text();
    while (name.endsWith(u' '))
        name.chop(1);
    if (name != text())
        setText(name);
    const Value wizard = owner->hostValue(u"oWizardObject");
    QObject* engine = nullptr;
    if (wizard.isObject() && xb::hasProperty(wizard.toObject(), u"oReportEngine"))
        engine = xb::getProperty(wizard.toObject(), u"oReportEngine").toObject();
    m_refused = QString();
    if (!engine || name.trimmed().isEmpty())
        return Value(true);
    // A copy and a new report need a name no report has; an edited report may keep its own.
    const QString caption = owner->hostValue(u"cCaption").toString();
    const bool allowCurrent =
        !caption.startsWith(TWLocalizedText(QStringLiteral("FRM_CAP_COPY_REPORT"), QStringLiteral("Copy Report")))
        && !caption.startsWith(TWLocalizedText(QStringLiteral("STR_NEW"), QStringLiteral("New")));
    if (xb::callMethod(engine, u"CheckUniqueReportName", {Value(name), Value(allowCurrent)}).toBool())
        return Value(true);
    const QString message =
        TWLocalizedText(QStringLiteral("ERR_DUPLICATE_REP_NAME"), QStringLiteral("A report with this name already exists."));
    const Value m = owner->hostValue(u"oMessage");
    QObject* messages = m.isObject() ? m.toObject() : TWPublicObject(QStringLiteral("oMessage"));
    if (messages)
        xb::callMethod(messages, u"ErrorMessage", {Value(message)});
    m_refused = name;
    return Value(false);
}

TWRReportGroupCombo::TWRReportGroupCombo(TWReportName* owner) : TWWizardComboBox(owner), m_owner(owner)
{
    setStyle(0);
    m_nRowSourceType = 0; // items added one by one
    m_lRefreshStepsOnChange = false;
}

void TWRReportGroupCombo::Refresh()
{
    if (count() == 0) {
        const Value groups = m_owner->hostValue(u"aGroups");
        if (xb::ArrayPtr a = groups.toArray())
            for (int i = 1; i <= a->count(); ++i)
                AddItem(a->get(i).toString().trimmed());
    }
    const QString group = m_owner->hostValue(u"cGroupName").toString().trimmed();
    if (group.isEmpty()) {
        if (count() > 0)
            setCurrentIndex(0);
    } else {
        const int at = findText(group, Qt::MatchFixedString);
        if (at >= 0)
            setCurrentIndex(at);
        else
            setEditText(group);
    }
}

bool TWRReportGroupCombo::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    if (tnKeyCode == '/') {
        m_owner->errorSound();
        return true;
    }
    return TWWizardComboBox::KeyPress(tnKeyCode, tnShiftAltCtrl);
}

void TWRReportGroupCombo::InteractiveChange()
{
    QLineEdit* line = lineEdit();
    const int cursor = line ? line->cursorPosition() : 0;
    QString text = currentText();
    while (text.endsWith(u' '))
        text.chop(1);
    if (QObject* h = m_owner->host(); h && xb::hasProperty(h, u"cGroupName"))
        xb::setProperty(h, u"cGroupName", Value(text));
    if (!text.isEmpty()) {
        const QSignalBlocker quiet(this);
        const int at = findText(text, Qt::MatchFixedString);
        const xb::ArrayPtr groups = m_owner->hostValue(u"aGroups").toArray();
        const int known = groups ? groups->count() : 0;
        if (at >= 0) {
            if (at != currentIndex())
                setCurrentIndex(at);
        } else {
            // At most one item past the host's groups: the group being typed.
            if (count() <= known)
                addItem(text);
            else
                setItemText(count() - 1, text);
            setCurrentIndex(count() - 1);
        }
        if (line)
            line->setCursorPosition(std::min(cursor, int(line->text().size())));
    }
    TWWizardComboBox::InteractiveChange();
    m_owner->refreshHost();
}

TWReportName::TWReportName(QWidget* parent) : TWWizardContainer(parent)
{
    setObjectName(QStringLiteral("oReportName"));
    m_lRefreshSteps = false;
    lblDesc = twreports::control<TWWizardLabel>(this, "lblDesc", "LBL_CAP_REPORT_NAME", "Report name");
    txtDescName = new TWRReportNameBox(this);
    txtDescName->setObjectName(QStringLiteral("txtDescName"));
    txtDescName->setAccessibleName(lblDesc->accessibleName());
    txtDescName->m_cControlSource = QStringLiteral("thisform.cReportName");
    lblGroups = twreports::control<TWWizardLabel>(this, "lblGroups", "LBL_CAP_REPORT_GROUP", "Report group");
    cboGroups = new TWRReportGroupCombo(this);
    cboGroups->setObjectName(QStringLiteral("cboGroups"));
    cboGroups->setAccessibleName(lblGroups->accessibleName());
    cboGroups->m_cControlSource = QStringLiteral("thisform.cGroupName");
    lblDesc->setBuddy(txtDescName);
    lblGroups->setBuddy(cboGroups);
    // Room for a name of usual length at any font.
    txtDescName->setMinimumWidth(txtDescName->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 22);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(lblDesc, 0, 0);
    g->addWidget(txtDescName, 0, 1);
    g->addWidget(lblGroups, 1, 0);
    g->addWidget(cboGroups, 1, 1);
    g->setColumnStretch(1, 1);
    setTabOrder(txtDescName, cboGroups);
}

QObject* TWReportName::host() const
{
    if (QObject* f = TWFormOf(this))
        return f;
    return window() != this ? window() : nullptr;
}

Value TWReportName::hostValue(const char16_t* property) const
{
    QObject* h = host();
    return h && xb::hasProperty(h, property) ? xb::getProperty(h, property) : Value();
}

void TWReportName::refreshHost() const
{
    QObject* h = host();
    if (!h)
        return;
    if (xb::hasMethod(h, u"RefreshSteps"))
        xb::callMethod(h, u"RefreshSteps");
    else if (xb::hasMethod(h, u"RefreshForm"))
        xb::callMethod(h, u"RefreshForm");
}

void TWReportName::errorSound() const
{
    const Value u = hostValue(u"oUtility");
    QObject* utility = u.isObject() ? u.toObject() : TWPublicObject(QStringLiteral("oUtility"));
    if (utility && xb::hasMethod(utility, u"ErrorSound"))
        xb::callMethod(utility, u"ErrorSound");
}

void TWReportName::Refresh()
{
    const Value wizard = hostValue(u"oWizardObject");
    QObject* engine = wizard.isObject() && xb::hasProperty(wizard.toObject(), u"oReportEngine")
                          ? xb::getProperty(wizard.toObject(), u"oReportEngine").toObject()
                          : nullptr;
    if (engine && xb::hasProperty(engine, u"nReportNameSize")) {
        const int size = xb::getProperty(engine, u"nReportNameSize").toInt();
        if (size > 0)
            txtDescName->setMaxLength(size);
    }
    twreports::showControlSource(txtDescName);
    cboGroups->Refresh();
}
