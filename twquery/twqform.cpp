/*
 * Holds two settings switched off for the life of a filter dialog, and turns the field the dialog
 * describes into boxes of the right mask, width and value kind. Load notes both settings before
 * changing them, and the notes are played back once, from Destroy or, failing that, the
 * destructor. The boxes read the field from the form around them by property name, so they are not
 * tied to a dialog class. Refresh hides a box that does not serve the field's type; for the others
 * it sets mask and format and then calls CalcWidth, which each kind overrides.
 */
#include "twquery/twqform.h"

#include "twcommon/twmessage.h"

#include "platform/lang/settings.h"
#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/tablepath.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QRegularExpressionValidator>

using xb::Value;

XB_REGISTER_CLASS(TWFilterValue, "twquery");
XB_REGISTER_CLASS(TWFilterValueNumeric, "twquery");
XB_REGISTER_CLASS(TWFilterValueDateTime, "twquery");

QString TWQText(const char* id, const char* english)
{
    return TWLocalizedText(QString::fromLatin1(id), QString::fromLatin1(english));
}

TWLabel* TWQMakeLabel(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new TWLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setText(TWCaptionForDisplay(caption));
    // Left to itself, a Qt label decides whether its text is rich text, and a caption with angle
    // brackets could lose them.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// --- the form base -----------------------------------------------------------------

TWQForm::TWQForm(QWidget* parent) : TWModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Form"));
}

// Covers a dialog deleted without Destroy; after Destroy the call does nothing.
TWQForm::~TWQForm()
{
    restoreModes();
}

void TWQForm::ReleaseMembers()
{
    m_oFilter = Value::null();
    TWModalDialog::ReleaseMembers();
}

bool TWQForm::Init()
{
    const bool ok = TWModalDialog::Init();
    if (!m_cIcon.isEmpty()) {
        // The table file search comes first, then the plain path. Only an existing file is set, so
        // a missing icon changes nothing and does not fail Init.
        QString path = xb::findTableFile(m_cIcon);
        if (path.isEmpty())
            path = xb::resolvePath(m_cIcon);
        if (QFileInfo(path).isFile())
            setWindowIcon(QIcon(path));
    }
    return ok;
}

void TWQForm::Destroy()
{
    restoreModes();
    TWModalDialog::Destroy();
}

// Both settings are noted before they are cleared and before the base Load runs. The notes are
// also the sign for restoreModes that there is something to put back.
void TWQForm::Load()
{
    xb::DataSession& session = xb::currentSession();
    m_cTalk = session.settings.talk ? QStringLiteral("ON") : QStringLiteral("OFF");
    session.settings.talk = false;
    m_cExact = xb::langSettings().exact ? QStringLiteral("ON") : QStringLiteral("OFF");
    xb::langSettings().exact = false;
    TWModalDialog::Load();
}

void TWQForm::restoreModes()
{
    // An empty m_cExact means Load never ran, so there is no earlier state to restore. The flag
    // keeps a second call from overriding settings changed since the first.
    if (m_modesRestored || m_cExact.isEmpty())
        return;
    m_modesRestored = true;
    // A mode that was off at load stays as the dialog leaves it.
    if (m_cExact == u"ON")
        xb::langSettings().exact = true;
    if (m_cTalk == u"ON")
        xb::currentSession().settings.talk = true;
}

bool TWQForm::Release()
{
    hide();
    return TWModalDialog::Release();
}

void TWQForm::QueryUnload()
{
    Release();
}

void TWQForm::closeEvent(QCloseEvent* e)
{
    // Closing the window is Cancel: the form is released, not closed by Qt.
    e->ignore();
    // The call goes through the event runner under the name QueryUnload and reaches the virtual
    // method, so a derived dialog can refuse or extend the closing.
    TWRunEvent(this, QStringLiteral("QueryUnload"), [this] { QueryUnload(); });
}

// --- value boxes ------------------------------------------------------------------

QString TWFontStyleLetters(const QFont& font)
{
    QString s;
    if (font.bold())
        s += u'B';
    if (font.italic())
        s += u'I';
    // A stretch of 0 means that the font asks for no particular width, so it must not count as
    // condensed.
    if (font.stretch() > 0 && font.stretch() < QFont::Unstretched)
        s += u'C';
    if (font.stretch() > QFont::Unstretched)
        s += u'E';
    // Outline and shadow are no attributes of Qt's fonts.
    if (font.strikeOut())
        s += u'-';
    if (font.underline())
        s += u'U';
    return s.isEmpty() ? QStringLiteral("N") : s;
}

// The length counts the point and the decimals: length 8 with 2 decimals leaves 8 - 3 = 5 whole
// digits and gives "99999.99".
QString TWNumericValueMask(const QString& fieldType, int length, int decimals)
{
    const QString type = fieldType.toUpper();
    int digits;
    if (type == u"I" || type == u"B" || type == u"Y")
        digits = 20;
    else
        digits = decimals > 0 ? length - (decimals + 1) : length;
    // Decimals can use up the whole length: 2 with 2 decimals works out at -1, is held at 0 and
    // gives ".99".
    QString mask(qMax(0, digits), u'9');
    if (decimals > 0)
        mask += u'.' + QString(decimals, u'9');
    return mask;
}

// With century and seconds on and a 12-hour clock, type T gives "00/00/0000 00:00:00 PM". Any type
// but T is measured as a date alone.
QString TWDateSampleText(const QString& type)
{
    const xb::LangSettings& s = xb::langSettings();
    QString sample = QStringLiteral("00/00/00");
    if (s.century)
        sample += QStringLiteral("00");
    if (type.compare(u"T", Qt::CaseInsensitive) == 0) {
        sample += QStringLiteral(" 00:00");
        if (s.seconds)
            sample += QStringLiteral(":00");
        if (!s.hours24)
            sample += QStringLiteral(" PM");
    }
    return sample;
}

TWFilterValue::TWFilterValue(QWidget* parent) : TWTextBox(parent) {}

void TWFilterValue::initHook()
{
    // textWidth takes bold and italic from the letters, not from the font, so they must be there
    // before a width is worked out.
    CalcObjectStyle();
    TWTextBox::initHook();
}

void TWFilterValue::CalcObjectStyle()
{
    m_cStyle = TWFontStyleLetters(font());
}

int TWFilterValue::textWidth(const QString& text) const
{
    // The font of the box with the attributes its style letters name.
    QFont f = font();
    f.setBold(m_cStyle.contains(u'B'));
    f.setItalic(m_cStyle.contains(u'I'));
    f.setStrikeOut(m_cStyle.contains(u'-'));
    f.setUnderline(m_cStyle.contains(u'U'));
    return QFontMetrics(f).horizontalAdvance(text);
}

int TWFilterValue::frameAllowance() const
{
    // A margin of 2 gives 4 pixels for a flat box and 10 for a framed three-dimensional one.
    return 2 * m_nMargin + (m_nSpecialEffect == 0 && hasFrame() ? 6 : 0);
}

int TWFilterValue::CalcExprWidth(const QString& tcType)
{
    return textWidth(TWDateSampleText(tcType));
}

TWFilterValueField TWFilterValue::hostField() const
{
    TWFilterValueField f;
    QObject* host = TWFormOf(this);
    if (!host)
        return f;
    auto text = [host](const char16_t* name) {
        return xb::hasProperty(host, name) ? xb::getProperty(host, name).toString() : QString();
    };
    auto number = [host](const char16_t* name) {
        return xb::hasProperty(host, name) ? int(xb::getProperty(host, name).toInt()) : 0;
    };
    // Trimmed and in upper case, so that the boxes can compare the type with a plain letter. A
    // form without one of these properties yields an empty text or 0.
    f.type = text(u"cFieldType").trimmed().toUpper();
    f.length = number(u"nFieldLen");
    f.decimals = number(u"nFieldDec");
    f.inputMask = text(u"cInputMask");
    f.format = text(u"cFormat");
    return f;
}

void TWFilterValue::CalcWidth()
{
    const TWFilterValueField f = hostField();
    const int length = f.type == u"M" ? 200 : f.length;
    // At least 1, since a maximum of 0 would let nothing be typed.
    setMaxLength(qMax(1, length));
    // W stands for the widest letter, so a full-length value fits; a long field, such as a memo
    // counted as 200, is then cut to the width of the container.
    int width = textWidth(QString(qMax(0, length), u'W')) + frameAllowance() + 2;
    if (QWidget* container = parentWidget())
        width = qMin(width, container->width());
    setFixedWidth(qMax(0, width));
}

void TWFilterValue::Refresh()
{
    const TWFilterValueField f = hostField();
    // A box never shows itself: the dialog does.
    if (!isHidden() && (f.type.isEmpty() || !m_cFieldType.contains(f.type, Qt::CaseInsensitive)))
        setVisible(false);
    // Asked again because the test above may just have hidden the box. The mask must be set before
    // CalcWidth, which in the numeric box makes one of its own when the field gives none.
    if (!isHidden()) {
        setInputMask(f.inputMask);
        m_cFormat = f.format;
        CalcWidth();
    }
}

// --- numeric box ------------------------------------------------------------------

TWFilterValueNumeric::TWFilterValueNumeric(QWidget* parent) : TWFilterValue(parent)
{
    m_cFieldType = QStringLiteral("NFBYI");
    setAlignment(Qt::AlignRight);
    TWFilterValueNumeric::setControlValue(Value(0.0));
}

// The mask becomes a validator: "99999.99" gives up to 5 digits, then optionally a point and up to
// 2 more. The counts start at 0 so that a half-typed number is accepted, and an empty mask lifts
// the limits.
void TWFilterValueNumeric::setInputMask(const QString& mask)
{
    TWFilterValue::setInputMask(mask);
    // Digits before and after the point as the mask allows them, a sign in
    // front; the mask's other characters are not typed.
    const int point = int(mask.indexOf(u'.'));
    const QString whole = point < 0 ? mask : mask.left(point);
    const int intDigits = int(whole.count(u'9') + whole.count(u'#'));
    m_decimals = point < 0 ? 0 : int(mask.mid(point + 1).count(u'9') + mask.mid(point + 1).count(u'#'));
    if (mask.isEmpty()) {
        setValidator(nullptr);
        return;
    }
    QString pattern = QStringLiteral("-?\\d{0,%1}").arg(qMax(1, intDigits));
    if (m_decimals > 0)
        pattern += QStringLiteral("(\\.\\d{0,%1})?").arg(m_decimals);
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

void TWFilterValueNumeric::CalcWidth()
{
    const TWFilterValueField f = hostField();
    // A mask made here stays until Refresh writes the field's own again, so a change of field gets
    // a fresh one.
    if (m_cInputMask.isEmpty())
        setInputMask(TWNumericValueMask(f.type, f.length, f.decimals));
    QString sample = QStringLiteral("-");
    if (m_cFormat == u"$")
        sample += u'$';
    sample += m_cInputMask;
    setFixedWidth(textWidth(sample) + frameAllowance() + 2);
}

// "$1,234.50" reads as 1234.5; an empty text or one that is no number reads as 0.
Value TWFilterValueNumeric::controlValue() const
{
    QString t = text().trimmed();
    t.remove(u',');
    t.remove(u'$');
    return Value(t.toDouble(), xb::Type::Numeric);
}

void TWFilterValueNumeric::setControlValue(const Value& v)
{
    const double d = v.isNumeric() ? v.toDouble() : v.toString().trimmed().toDouble();
    // With 2 decimals 12.5 is shown as "12.50"; without decimals the general form keeps a
    // fraction, "12.5", instead of rounding it.
    QString t = QString::number(d, 'f', m_decimals);
    if (m_decimals == 0)
        t = QString::number(d, 'g', 15);
    // Equal text raises no change, so setting the same value again does not set off the change
    // handling.
    if (t == text())
        return;
    setText(t);
    raiseChange(false);
}

// --- date and date-time box -------------------------------------------------------

TWFilterValueDateTime::TWFilterValueDateTime(QWidget* parent) : TWFilterValue(parent)
{
    m_cFieldType = QStringLiteral("D");
    m_cFormat = QStringLiteral("D");
}

void TWFilterValueDateTime::CalcWidth()
{
    const TWFilterValueField f = hostField();
    setFixedWidth(CalcExprWidth(f.type) + frameAllowance());
    // The value follows the field's type: midnight of a date for a
    // date-time field, the date of a date-time for a date field.
    const Value v = controlValue();
    // An empty value is converted too: setting it switches m_dateTime, which decides how the next
    // typed text is read.
    if (f.type == u"T" && v.isDate())
        setControlValue(v.isEmpty() ? Value::emptyDateTime() : Value(QDateTime(v.toDate(), QTime(0, 0))));
    else if (f.type == u"D" && v.isDateTime())
        setControlValue(v.isEmpty() ? Value::emptyDate() : Value(v.toDateTime().date()));
}

// Text that cannot be read as a date gives the empty value of the current kind, not an error.
Value TWFilterValueDateTime::controlValue() const
{
    const QString t = text().trimmed();
    if (m_dateTime) {
        const QDateTime dt = t.isEmpty() ? QDateTime() : xb::textToDateTime(t);
        return dt.isValid() ? Value(dt) : Value::emptyDateTime();
    }
    const QDate d = t.isEmpty() ? QDate() : xb::textToDate(t);
    return d.isValid() ? Value(d) : Value::emptyDate();
}

void TWFilterValueDateTime::setControlValue(const Value& v)
{
    QString t;
    if (v.isDateTime()) {
        m_dateTime = true;
        if (!v.isEmpty())
            t = xb::dateTimeToText(v.toDateTime());
    } else if (v.isDate()) {
        m_dateTime = false;
        if (!v.isEmpty())
            t = xb::dateToText(v.toDate());
    } else {
        // Other values, such as text, are shown as they come and leave the kind of the box
        // unchanged.
        t = v.toString().trimmed();
    }
    if (t == text())
        return;
    setText(t);
    raiseChange(false);
}
