/*
 * Sets up controls that show a value without letting the user change it. The constructors switch
 * off editing or the whole control and keep focus away; the flat variants also drop their frame
 * and blend into the container. The combo and list box take that background in initHook, before
 * the base class's own hook runs. The plain text box can also fill itself, by evaluating the
 * expression in m_cTag on Refresh.
 */
#include "twcommon/twro.h"

#include "platform/lang/evaluator.h"

#include <QMouseEvent>

using xb::Value;

XB_REGISTER_CLASS(TWReadOnlyTextBox, "TWRO");
XB_REGISTER_CLASS(TWReadOnlyTextBoxFlat, "TWRO");
XB_REGISTER_CLASS(TWReadOnlyEditBox, "TWRO");
XB_REGISTER_CLASS(TWReadOnlyEditBoxFlat, "TWRO");
XB_REGISTER_CLASS(TWReadOnlyCheckBox, "TWRO");
XB_REGISTER_CLASS(TWReadOnlyComboBox, "TWRO");
XB_REGISTER_CLASS(TWReadOnlyListBox, "TWRO");
XB_REGISTER_CLASS(TWReadOnlySpinner, "TWRO");

namespace {

// Neither a click nor Tab enters the control; the pointer stays an arrow.
void refuseFocus(QWidget* w)
{
    w->setFocusPolicy(Qt::NoFocus);
    w->setCursor(Qt::ArrowCursor);
}

// The background of the container the control sits in.
void takeContainerBackground(QWidget* w)
{
    // The colour is copied once, so a later change of the container's palette does not reach the
    // control.
    if (QWidget* p = w->parentWidget()) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, p->palette().color(p->backgroundRole()));
        pal.setColor(QPalette::Button, p->palette().color(p->backgroundRole()));
        w->setPalette(pal);
    }
}

} // namespace

TWReadOnlyTextBox::TWReadOnlyTextBox(QWidget* parent) : TWTextBox(parent)
{
    setReadOnly(true);
    refuseFocus(this);
}

void TWReadOnlyTextBox::Refresh()
{
    // Without an expression the present value stays.
    if (m_cTag.trimmed().isEmpty())
        return;
    xb::lang::Env env;
    // Both are set to the control, so the expression can reach it as the object itself or through
    // a WITH reference.
    env.self = this;
    env.withObject = this;
    setControlValue(xb::lang::evaluate(m_cTag, env));
}

TWReadOnlyTextBoxFlat::TWReadOnlyTextBoxFlat(QWidget* parent) : TWReadOnlyTextBox(parent)
{
    setFrame(false);
    setAutoFillBackground(false);
    takeContainerBackground(this);
}

TWReadOnlyEditBox::TWReadOnlyEditBox(QWidget* parent) : TWEditBox(parent)
{
    setReadOnly(true);
    refuseFocus(this);
    // The viewport is a widget of its own and would otherwise keep its text cursor.
    viewport()->setCursor(Qt::ArrowCursor);
}

TWReadOnlyEditBoxFlat::TWReadOnlyEditBoxFlat(QWidget* parent) : TWReadOnlyEditBox(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    takeContainerBackground(this);
}

TWReadOnlyCheckBox::TWReadOnlyCheckBox(QWidget* parent) : TWCheckBox(parent)
{
    // Qt check boxes have no read-only mode, so the control is disabled.
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);
}

TWReadOnlyComboBox::TWReadOnlyComboBox(QWidget* parent) : TWComboBox(parent)
{
    m_lReadOnly = true;
    refuseFocus(this);
}

void TWReadOnlyComboBox::initHook()
{
    takeContainerBackground(this);
    TWComboBox::initHook();
}

void TWReadOnlyComboBox::mousePressEvent(QMouseEvent* e)
{
    // The list never opens: the value is only shown.
    e->accept();
}

void TWReadOnlyComboBox::wheelEvent(QWheelEvent* e)
{
    // Taking the event without acting on it keeps the wheel from changing the selected item.
    e->accept();
}

TWReadOnlyListBox::TWReadOnlyListBox(QWidget* parent) : TWListBox(parent)
{
    refuseFocus(this);
    viewport()->setCursor(Qt::ArrowCursor);
}

void TWReadOnlyListBox::initHook()
{
    takeContainerBackground(this);
    TWListBox::initHook();
}

TWReadOnlySpinner::TWReadOnlySpinner(QWidget* parent) : TWSpinner(parent)
{
    setReadOnly(true);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    refuseFocus(this);
}
