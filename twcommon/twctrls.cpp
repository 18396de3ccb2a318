/*
 * Ties the Qt widgets to TWControl and moves values between them. A value enters through
 * setControlValue, which notes its type, and leaves through controlValue, which converts the
 * widget state back to that type. Setters report a real change with raiseChange(false), while user
 * input arrives by Qt signals and reports raiseChange(true). The other widgets carry no value and
 * mostly set a starting caption, frame or picture.
 */
#include "twcommon/twctrls.h"

#include <QTimer>
#include <QToolBar>

using xb::Value;

XB_REGISTER_CLASS(TWCheckBox, "twctrls");
XB_REGISTER_CLASS(TWCheckBoxGraphical, "twctrls");
XB_REGISTER_CLASS(TWOptionButton, "twctrls");
XB_REGISTER_CLASS(TWCommandButton, "twctrls");
XB_REGISTER_CLASS(TWTextBox, "twctrls");
XB_REGISTER_CLASS(TWLabel, "twctrls");
XB_REGISTER_CLASS(TWImage, "twctrls");
XB_REGISTER_CLASS(TWLine, "twctrls");
XB_REGISTER_CLASS(TWShape, "twctrls");

// --- check box -------------------------------------------------------------------

TWCheckBox::TWCheckBox(QWidget* parent) : QCheckBox(parent), TWControl(this)
{
    // QCheckBox emits clicked for user action but not for setChecked, so an assignment is not also
    // reported as user input.
    connect(this, &QCheckBox::clicked, this, [this] { raiseChange(true); });
}

bool TWCheckBox::When()
{
    // The column is looked up through a dynamic property. Without one, or when the column has no
    // ReadOnly property, the answer is true.
    QObject* column = property("twGridColumn").value<QObject*>();
    return !(column && xb::hasProperty(column, u"ReadOnly") && xb::getProperty(column, u"ReadOnly").toBool());
}

Value TWCheckBox::controlValue() const
{
    return m_numeric ? Value(isChecked() ? 1 : 0) : Value(isChecked());
}

void TWCheckBox::setControlValue(const Value& v)
{
    // The type is noted before the early return. Assigning 1 to a box already checked by true
    // raises no change, yet controlValue then gives 1 instead of true.
    m_numeric = v.isNumeric();
    const bool checked = v.isNumeric() ? v.toDouble() != 0 : v.toBool();
    if (checked == isChecked())
        return;
    setChecked(checked);
    raiseChange(false);
}

Value TWCheckBox::validationHook()
{
    updateControlSource();
    return Value(true);
}

void TWCheckBox::initHook()
{
    if (m_lAutoSize)
        adjustSize();
    controlInit();
}

void TWCheckBox::focusInEvent(QFocusEvent* e)
{
    // Qt has already given the box the focus when When is asked, so a refusal has to pass the
    // focus on. The answer starts as true, so the focus stays if the event body does not run.
    QCheckBox::focusInEvent(e);
    bool may = true;
    TWRunEvent(this, QStringLiteral("When"), [&] { may = xb::callMethod(this, u"When").toBool(); });
    if (!may)
        focusNextChild();
}

TWCheckBoxGraphical::TWCheckBoxGraphical(QWidget* parent) : TWCheckBox(parent)
{
    setText(QString());
}

// --- option button, command button -------------------------------------------------

TWOptionButton::TWOptionButton(QWidget* parent) : QRadioButton(parent), TWControl(this) {}

TWCommandButton::TWCommandButton(QWidget* parent) : QPushButton(parent), TWControl(this)
{
    setText(QStringLiteral("Command1"));
    connect(this, &QPushButton::clicked, this,
            [this] { TWRunEvent(this, QStringLiteral("Click"), [this] { xb::callMethod(this, u"Click"); }); });
}

bool TWCommandButton::anchoringAllowed() const
{
    // A QToolBar places its own children, so anchoring there would compete with its layout. Only
    // the direct parent is tested.
    return !qobject_cast<QToolBar*>(parentWidget());
}

// --- text box -------------------------------------------------------------------------

TWTextBox::TWTextBox(QWidget* parent) : QLineEdit(parent), TWControl(this)
{
    connect(this, &QLineEdit::textEdited, this, [this] { raiseChange(true); });
}

Value TWTextBox::controlValue() const
{
    const QString t = text();
    switch (m_valueType) {
    case xb::Type::Numeric:
    case xb::Type::Integer:
    case xb::Type::Float:
    case xb::Type::Double:
        return Value(t.trimmed().toDouble(), m_valueType);
    case xb::Type::Date: {
        // An impossible date such as 02/30/2024 fails to parse and gives the empty date.
        const QDate d = QDate::fromString(t.trimmed(), QStringLiteral("MM/dd/yyyy"));
        return d.isValid() ? Value(d) : Value::emptyDate();
    }
    default:
        return Value(t);
    }
}

void TWTextBox::setControlValue(const Value& v)
{
    // A null has no type to keep, so the box falls back to plain text.
    m_valueType = v.isNull() ? xb::Type::Character : v.type();
    QString t;
    if (v.isDate())
        t = v.toDate().toString(QStringLiteral("MM/dd/yyyy"));
    else if (v.isNumeric())
        t = QString::number(v.toDouble(), 'g', 15);
    else
        t = v.toString();
    if (t == text())
        return;
    setText(t);
    raiseChange(false);
}

void TWTextBox::shortcutMenuBars(const Value& toMenu, const QString& tcObject)
{
    TWAddEditBars(toMenu, tcObject);
}

void TWTextBox::focusInEvent(QFocusEvent* e)
{
    // The selection waits for the next pass of the event loop, since the mouse press that brought
    // the focus would otherwise clear it. Focus that returns from a popup leaves the selection as
    // it was.
    QLineEdit::focusInEvent(e);
    // The text is selected when the user enters the box.
    if (e->reason() != Qt::PopupFocusReason)
        QTimer::singleShot(0, this, [this] { selectAll(); });
}

// --- label, image, line, shape ---------------------------------------------------------------

TWLabel::TWLabel(QWidget* parent) : QLabel(parent), TWControl(this)
{
    setText(QStringLiteral("Label1"));
}

TWImage::TWImage(QWidget* parent) : QLabel(parent), TWControl(this) {}

void TWImage::setPicture(const QString& file)
{
    m_picture = file;
    setPixmap(QPixmap(file));
}

TWLine::TWLine(QWidget* parent) : QFrame(parent), TWControl(this)
{
    setFrameShape(QFrame::HLine);
}

TWShape::TWShape(QWidget* parent) : QFrame(parent), TWControl(this)
{
    setFrameShape(QFrame::Box);
    m_resetIsTrigger = true;
}
