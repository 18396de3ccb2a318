/*
 * Provides date pickers, folder and file boxes, and a password box, the first two tied to a
 * control source named by text. Showing a picker or path box calls Refresh(), which reads the
 * source; leaving a date picker writes its value back, while a path box writes during assignPath()
 * and runs its validation when left. Each composite takes the focus through a proxy child, so
 * leaving it is detected on that child and passed on as the container's LostFocus only when the
 * focus is really outside. The path boxes steer their picker button through expressions that start
 * at "This.Parent".
 */
#include "twcommon/twcctrls.h"

#include "platform/lang/settings.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLocale>
#include <QTimer>

#include <algorithm>

using xb::Value;

XB_REGISTER_CLASS(TWDatePicker, "TWCCtrls");
XB_REGISTER_CLASS(TWDateTimePicker, "TWCCtrls");
XB_REGISTER_CLASS(TWDirectory, "TWCCtrls");
XB_REGISTER_CLASS(TWDirectoryVertical, "TWCCtrls");
XB_REGISTER_CLASS(TWFile, "TWCCtrls");
XB_REGISTER_CLASS(TWPassword, "TWCCtrls");

namespace {

// The container counts as being within itself. A null widget, as when nothing has the focus,
// counts as outside.
bool isWithin(const QWidget* w, const QWidget* container)
{
    for (; w; w = w->parentWidget())
        if (w == container)
            return true;
    return false;
}

// A value read from a control source; false when there is none.
bool readSource(QObject* self, const QString& source, Value* v)
{
    if (source.trimmed().isEmpty())
        return false;
    // A source that can't be evaluated is treated like a blank one, so showing or refreshing a
    // control doesn't fail on it.
    try {
        return TWReadControlSource(self, source, v);
    } catch (const xb::Error&) {
        return false;
    }
}

} // namespace

// --- date pickers ---------------------------------------------------------------------

QString TWDatePickerFormat(const QString& dateSetting, QChar separator, bool withTime)
{
    // An empty result stands for the system's short date format. That format has no time part, so
    // with a time the AMERICAN order is used instead.
    const bool systemShort = dateSetting.compare(u"SHORT", Qt::CaseInsensitive) == 0;
    if (systemShort && !withTime)
        return QString();
    const QString s(separator);
    QString format;
    xb::LangSettings probe;
    probe.dateFormat = systemShort ? QStringLiteral("AMERICAN") : dateSetting;
    switch (probe.dateOrder()) {
    // The year is spelled "yyy" for the picker, and TWQtDateTimeFormat() translates it. DMY with
    // "-" and a time gives "dd-MM-yyy HH:mm:ss".
    case xb::DateOrder::DMY: format = QStringLiteral("dd") + s + QStringLiteral("MM") + s + QStringLiteral("yyy"); break;
    case xb::DateOrder::YMD: format = QStringLiteral("yyy") + s + QStringLiteral("MM") + s + QStringLiteral("dd"); break;
    default: format = QStringLiteral("MM") + s + QStringLiteral("dd") + s + QStringLiteral("yyy"); break;
    }
    if (withTime)
        format += QStringLiteral(" HH:mm:ss");
    return format;
}

QString TWQtDateTimeFormat(const QString& pickerFormat)
{
    QString f = pickerFormat;
    // Expects the three-letter year of the picker's spelling: "dd.MM.yyy" becomes "dd.MM.yyyy".
    return f.replace(QStringLiteral("yyy"), QStringLiteral("yyyy"));
}

TWDateTimeEdit::TWDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent)
{
    setCalendarPopup(true);
    setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
}

void TWDateTimeEdit::setCustomFormat(const QString& f)
{
    m_cCustomFormat = f;
    // The text takes effect only in format 3, so m_nFormat has to be set before this call;
    // otherwise it is merely stored.
    if (m_nFormat == 3 && !f.isEmpty())
        setDisplayFormat(TWQtDateTimeFormat(f));
}

void TWDateTimeEdit::focusOutEvent(QFocusEvent* e)
{
    QDateTimeEdit::focusOutEvent(e);
    // Leaving the picker for a place outside it is the picker's LostFocus.
    auto* owner = qobject_cast<TWDatePicker*>(parentWidget());
    // Opening the calendar popup or switching to another window also takes the focus away, but
    // neither counts as leaving. The direct parent must be a TWDatePicker, or no event is raised.
    if (owner && !isWithin(QApplication::focusWidget(), owner) && e->reason() != Qt::PopupFocusReason
        && e->reason() != Qt::ActiveWindowFocusReason)
        TWRunEvent(owner, QStringLiteral("LostFocus"), [owner] { owner->LostFocus(); });
}

TWDatePicker::TWDatePicker(QWidget* parent) : TWContainer(parent)
{
    m_picker = new TWDateTimeEdit(this);
    m_picker->setObjectName(QStringLiteral("oleDTPicker"));
    setFocusProxy(m_picker);
    setFocusPolicy(Qt::StrongFocus);
    // The format comes before the resize because the size hint depends on the text it has to show.
    SetCustomFormat();
    resize(sizeHint());
}

// This method hides the class of the same name inside TWDatePicker, so the members write xb::Value
// for the type.
Value TWDatePicker::Value() const
{
    const QDateTime dt = m_picker->dateTime();
    return m_lDateTime ? xb::Value(dt) : xb::Value(dt.date());
}

// A date is set at midnight, and an empty value or a null date becomes the present moment.
// Whatever fits no branch, such as text that isn't empty, leaves the picker unchanged.
void TWDatePicker::setValue(const xb::Value& v)
{
    if (v.isEmpty() && (v.isDate() || v.isDateTime() || v.isText() || v.isLogical() || v.isNumeric())) {
        // The picker never holds an empty date: today, now.
        m_picker->setDateTime(QDateTime::currentDateTime());
    } else if (v.isDate()) {
        m_picker->setDateTime(QDateTime(v.toDate(), QTime(0, 0)));
    } else if (v.isDateTime()) {
        m_picker->setDateTime(v.toDateTime());
    } else if (v.isNull() && (v.type() == xb::Type::Date || v.type() == xb::Type::DateTime)) {
        m_picker->setDateTime(QDateTime::currentDateTime());
    }
}

void TWDatePicker::setLDateTime(bool on)
{
    m_lDateTime = on;
    SetCustomFormat();
}

void TWDatePicker::setPickerVisible(bool v)
{
    setVisible(v);
    m_picker->setVisible(v);
}

void TWDatePicker::SetCustomFormat()
{
    // The language settings are read at this moment, so a later change shows only after another
    // call.
    const xb::LangSettings& s = xb::langSettings();
    const QString format = TWDatePickerFormat(s.dateFormat, s.dateMark(), m_lDateTime);
    if (format.isEmpty()) {
        m_picker->m_nFormat = 0;
        // Set directly, since setCustomFormat() applies a format only while m_nFormat is 3.
        m_picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    } else {
        m_picker->m_nFormat = 3;
        m_picker->setCustomFormat(format);
    }
    TWSetAccessibleName(m_picker, objectName());
}

void TWDatePicker::Refresh()
{
    xb::Value v;
    if (readSource(this, m_cControlSource, &v))
        setValue(v);
}

void TWDatePicker::LostFocus()
{
    if (m_cControlSource.trimmed().isEmpty())
        return;
    // Value() is the picker's own method here, not an empty xb::Value: the shown date, or date and
    // time, is written back even if it hasn't changed.
    TWWriteControlSource(this, m_cControlSource, Value());
}

void TWDatePicker::initHook()
{
    TWContainer::initHook();
    setValue(xb::Value(QDate::currentDate()));
    SetCustomFormat();
}

QSize TWDatePicker::sizeHint() const
{
    return m_picker->sizeHint();
}

void TWDatePicker::resizeEvent(QResizeEvent* e)
{
    TWContainer::resizeEvent(e);
    m_picker->setGeometry(rect());
}

void TWDatePicker::showEvent(QShowEvent* e)
{
    TWContainer::showEvent(e);
    // The value comes from the control source when the picker is shown.
    Refresh();
}

TWDateTimePicker::TWDateTimePicker(QWidget* parent) : TWDatePicker(parent)
{
    setLDateTime(true);
    // The time part makes the format longer, so the size chosen by the base constructor is taken
    // anew.
    resize(sizeHint());
}

// --- folder and file boxes ------------------------------------------------------------

TWPathBox::TWPathBox(QWidget* parent, TWPickerButton* button, const QString& caption)
    : TWContainer(parent), m_cCaption(caption), m_button(button)
{
    m_label = new TWLabel(this);
    m_label->setText(caption);
    m_box = new TWTextBox(this);
    // The derived class creates the button without a parent; from here on this box owns it, and
    // the button's "This.Parent" expressions lead here.
    m_button->setParent(this);
    m_label->setBuddy(m_box);
    setFocusProxy(m_box);
    setFocusPolicy(Qt::StrongFocus);
    // Each keystroke is an assignment of the path.
    connect(m_box, &QLineEdit::textEdited, this, [this](const QString& t) {
        TWRunEvent(this, QStringLiteral("InteractiveChange"), [this, t] { setPathFromText(t); });
    });
    m_box->installEventFilter(this);
    TWSetAccessibleName(m_box, caption);
    placeMembers();
}

// Every change of path can pass through here, and from says where it began. Text typed into the
// box isn't set again, which would move the caret, and a value read from the source isn't written
// back to it.
void TWPathBox::assignPath(const QString& path, From from, bool anyChangeAlways)
{
    if (from != From::TextBox && m_box->text() != path)
        m_box->setText(path);
    m_box->setToolTip(path);
    bool changed = false;
    const QString source = m_cControlSource.trimmed();
    // Only a source with a "." in it, such as an object's property, is written here.
    if (from != From::Own && source.contains(QLatin1Char('.'))) {
        Value current;
        const bool known = readSource(this, source, &current);
        // An unreadable source is written to as well; a readable one only when its text differs,
        // so an equal path alone doesn't cause AnyChange().
        if (!known || current.toString() != path) {
            TWWriteControlSource(this, source, Value(path));
            changed = true;
        }
    }
    if (changed || anyChangeAlways)
        AnyChange();
}

void TWPathBox::Refresh()
{
    if (m_label->text() != m_cCaption) {
        m_label->setText(m_cCaption);
        TWSetAccessibleName(m_box, m_cCaption);
    }
    placeMembers();
    Value v;
    // From::Own marks the path as the source's own value, which keeps this refresh from writing it
    // back.
    if (readSource(this, m_cControlSource, &v) && v.toString() != path())
        assignPath(v.toString(), From::Own, false);
}

void TWPathBox::LostFocus()
{
    // When the shared tests return true they have settled the matter, and Validation isn't called.
    Value answer;
    if (sharedValidTests(&answer))
        return;
    xb::callMethod(this, u"Validation");
}

bool TWPathBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_box && e->type() == QEvent::FocusOut) {
        auto* fe = static_cast<QFocusEvent*>(e);
        // While FocusOut is being handled the new focus widget may not be set yet, so the check
        // waits for the next turn of the event loop. With this as the timer's context, the call is
        // dropped if the box is destroyed first.
        if (fe->reason() != Qt::PopupFocusReason && fe->reason() != Qt::ActiveWindowFocusReason) {
            // The container loses the focus once it has gone outside it.
            QTimer::singleShot(0, this, [this] {
                if (!isWithin(QApplication::focusWidget(), this))
                    TWRunEvent(this, QStringLiteral("LostFocus"), [this] { xb::callMethod(this, u"LostFocus"); });
            });
        }
    }
    return TWContainer::eventFilter(watched, e);
}

QSize TWPathBox::sizeHint() const
{
    const QSize l = m_label->sizeHint();
    const QSize b = m_box->sizeHint();
    const QSize p = m_button->sizeHint();
    if (m_vertical)
        return QSize(qMax(l.width(), b.width() + p.width()), l.height() + qMax(b.height(), p.height()));
    return QSize(l.width() + 5 + b.width() + p.width(), std::max({l.height(), b.height(), p.height()}));
}

// Lays out from the present size and can be repeated at will. In a row 300 wide, a label of 50 and
// a button of 22 put the box at 55, the button at 278, and leave the box 223.
void TWPathBox::placeMembers()
{
    const QSize l = m_label->sizeHint();
    const int buttonWidth = m_button->sizeHint().width();
    if (m_vertical) {
        // The row takes the height left under the label but never less than the box needs: 40 high
        // with a label of 16 and a box of 20 gives 24.
        const int rowHeight = qMax(m_box->sizeHint().height(), height() - l.height());
        m_label->setGeometry(0, 0, qMax(l.width(), width()), l.height());
        if (m_lAdjustPositions) {
            m_box->setGeometry(0, l.height(), qMax(0, width() - buttonWidth), rowHeight);
            m_button->setGeometry(m_box->geometry().right() + 1, l.height(), buttonWidth, rowHeight);
        }
        return;
    }
    const int h = qMax(height(), m_box->sizeHint().height());
    m_label->setGeometry(0, 0, l.width(), h);
    // With lAdjustPositions off only the label is placed, and box and button stay where they were
    // put.
    if (m_lAdjustPositions) {
        const int boxLeft = m_label->text().isEmpty() ? 0 : l.width() + 5;
        // In a box too narrow for all three the button stops at boxLeft and the text box shrinks
        // to 0 instead of overlapping the label.
        m_button->setGeometry(qMax(boxLeft, width() - buttonWidth), 0, buttonWidth, h);
        m_box->setGeometry(boxLeft, 0, qMax(0, m_button->x() - boxLeft), h);
    }
}

void TWPathBox::setBoxWidth(int w)
{
    twSetWidth(w);
    placeMembers();
}

void TWPathBox::resizeEvent(QResizeEvent* e)
{
    TWContainer::resizeEvent(e);
    placeMembers();
}

void TWPathBox::showEvent(QShowEvent* e)
{
    TWContainer::showEvent(e);
    // The value comes from the control source when the box is shown.
    Refresh();
}

TWDirectory::TWDirectory(QWidget* parent)
    : TWPathBox(parent, new TWGetDir, TWLocalizedText(QStringLiteral("LBL_CAP_DIRECTORY"), QStringLiteral("Directory")))
{
    label()->setObjectName(QStringLiteral("lblDirectory"));
    box()->setObjectName(QStringLiteral("txtDirectory"));
    button()->setObjectName(QStringLiteral("cmdDirectory"));
    // The cast holds because the constructor above passed a TWGetDir.
    auto* dir = static_cast<TWGetDir*>(button());
    // The picker evaluates these texts with itself as This: it starts in the box's cDirectory,
    // stores the choice there, then calls the box's Validation().
    dir->m_cDefaultDir = QStringLiteral("=This.Parent.cDirectory");
    dir->m_cResult = QStringLiteral("This.Parent.cDirectory");
    dir->m_cAfterDone = QStringLiteral("This.Parent.Validation()");
    resize(sizeHint().expandedTo(QSize(300, 0)));
}

// Ends the folder with a separator unless it is empty or has one: "/home/a" gives "/home/a/", and
// a path with only backslashes gets a backslash. The text in the box itself isn't changed.
QString TWDirectory::cDirectory() const
{
    QString folder = box()->text().trimmed();
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    // The separator the path already uses; a Linux path by default.
    return folder + (folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/')) ? QLatin1Char('\\')
                                                                                               : QLatin1Char('/'));
}

TWDirectoryVertical::TWDirectoryVertical(QWidget* parent) : TWDirectory(parent)
{
    // The base constructors have already laid out a single row, so size and positions are worked
    // out again once the flag is set.
    m_vertical = true;
    resize(sizeHint().expandedTo(QSize(300, 0)));
    placeMembers();
}

TWFile::TWFile(QWidget* parent) : TWPathBox(parent, new TWGetFile, QString())
{
    label()->setObjectName(QStringLiteral("lblFile"));
    box()->setObjectName(QStringLiteral("txtFile"));
    button()->setObjectName(QStringLiteral("cmdGetFile"));
    auto* file = static_cast<TWGetFile*>(button());
    // No leading "=" here, as TWGetFile evaluates this text as it stands, while TWGetDir strips
    // the sign.
    file->m_cDefault = QStringLiteral("This.Parent.cFileName");
    file->m_cResult = QStringLiteral("This.Parent.cFileName");
    file->m_cAfterDone = QStringLiteral("This.Parent.Validation()");
    // The dialog's title and file types come from the box when it opens.
    connect(file, &QPushButton::pressed, this, [this, file] {
        file->m_cCaption = m_cCaption;
        file->m_cExtensions = m_cExtensions;
    });
    resize(sizeHint().expandedTo(QSize(300, 0)));
}

QString TWFile::cFileName() const
{
    return box()->text().trimmed();
}

void TWFile::LostFocus()
{
    // The base goes first because it may run Validation; only then is m_lValidFileName read, and a
    // name marked invalid brings the focus back to the box.
    TWPathBox::LostFocus();
    if (!m_lValidFileName)
        box()->setFocus(Qt::OtherFocusReason);
}

// --- password ---------------------------------------------------------------------------

TWPassword::TWPassword(QWidget* parent) : TWTextBox(parent)
{
    setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the style's own mark.
    setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Only a "!" in the format asks for capitals; otherwise the typed text stays as it is.
        if (!m_cFormat.contains(QLatin1Char('!')))
            return;
        const QString upper = t.toUpper();
        if (upper == t)
            return;
        // setText() puts the caret at the end, so its place is saved and restored; typing "b" into
        // "AC" then leaves it after the "B" of "ABC". setText() doesn't emit textEdited, so this
        // handler isn't entered again.
        const int caret = cursorPosition();
        setText(upper);
        setCursorPosition(caret);
    });
}
