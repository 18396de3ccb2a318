/*
 * Provides a multi-line plain text control and a separate window for editing its text at a larger
 * size. Zoom puts the current text into a temporary holder object, publishes it under a unique
 * name, binds the window's edit box to it and shows the window. Afterwards it copies the holder's
 * value back and withdraws the name. The window can restore its geometry and font in Show and
 * store them in ReleaseMembers, provided it has a registry key and a registry object, which Init
 * can create.
 */
#include "twcommon/tweditbox.h"

#include <QTimer>

using xb::Value;

XB_REGISTER_CLASS(TWEditBox, "twctrls");
TW_REGISTER_FORM(TWEditBoxZoomForm, "twctrls");

// --- edit box -------------------------------------------------------------------

TWEditBox::TWEditBox(QWidget* parent) : QTextEdit(parent), TWControl(this)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    m_cAnchor = QStringLiteral("LRTB");
    connect(this, &QTextEdit::textChanged, this, [this] {
        // QTextEdit emits textChanged for assignments as well as for typing, so the flag is what
        // tells the two apart.
        if (!m_programmatic)
            raiseChange(true);
    });
}

void TWEditBox::setControlValue(const Value& v)
{
    const QString t = v.toString();
    // Equal text stops here, because setPlainText would reset the cursor and the undo history for
    // nothing.
    if (t == toPlainText())
        return;
    // setPlainText emits textChanged before it returns, so the flag has to enclose exactly this
    // call. The change is then reported once, as not coming from the user.
    m_programmatic = true;
    setPlainText(t);
    m_programmatic = false;
    raiseChange(false);
}

void TWEditBox::shortcutMenuBars(const Value& toMenu, const QString& tcObject)
{
    QObject* menu = toMenu.toObject();
    if (!menu)
        return;
    TWAddEditBars(toMenu, tcObject, true);
    // Leaving before the separator is added avoids a menu that ends in a separator with nothing
    // below it.
    if (!m_lCanChangeFont && !m_lCanFind && !m_lCanZoom)
        return;
    xb::callMethod(menu, u"AddMenuSeparator");
    // A bar carries either a command or the name of a system bar, and the other stays empty.
    // Commands are text built on tcObject: "oBox" gives "oBox.Zoom()".
    const auto bar = [menu](const char* id, const char* text, const QString& command, const QString& systemBar) {
        xb::callMethod(menu, u"AddMenuBar",
                       {Value(TWLocalizedText(QString::fromLatin1(id), QString::fromLatin1(text))), Value(command),
                        Value(QString()), Value(0), Value(false), Value(false), Value(false), Value(systemBar),
                        Value(systemBar)});
    };
    if (m_lCanChangeFont)
        bar("MENU_FONT", "F\\<ont...", tcObject + QStringLiteral(".SelectFont()"), QString());
    if (m_lCanFind)
        bar("MENU_FIND", "\\<Find...", QString(), QStringLiteral("_med_find"));
    if (m_lCanZoom)
        bar("MENU_ZOOM", "\\<Zoom...", tcObject + QStringLiteral(".Zoom()"), QString());
}

void TWEditBox::setFontName(const QString& n)
{
    TWSetFontName(this, n);
}

void TWEditBox::setFontSize(double s)
{
    TWSetFontSize(this, s);
}

void TWEditBox::setFontBold(bool b)
{
    // font() gives no way to change the widget's font in place, so a copy is altered and set
    // again. The other font attributes are kept.
    QFont f = font();
    f.setBold(b);
    setFont(f);
}

void TWEditBox::setFontItalic(bool i)
{
    QFont f = font();
    f.setItalic(i);
    setFont(f);
}

void TWEditBox::SelectFont()
{
    QString name;
    double size = 0;
    bool bold = false, italic = false;
    // The four values are applied only after the whole answer has been parsed, so a failed parse
    // leaves the font untouched.
    if (!TWParseFontAnswer(TWFontAnswer(font()), &name, &size, &bold, &italic))
        return;
    setFontName(name);
    setFontSize(size);
    setFontBold(bold);
    setFontItalic(italic);
}

namespace {

// The variable that edtZoom edits for the length of one Zoom call.
class ZoomValue : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value Value MEMBER m_value)
public:
    // Exposed as the property Value, so that a control source such as TWZOOMVALUE1.Value can name
    // it.
    xb::Value m_value;
};

} // namespace

void TWEditBox::Zoom()
{
    // This reference keeps the window alive until the method ends; form is only a plain pointer
    // into it.
    const xb::ObjectRef made = xb::createObject(m_cZoomClass, m_cZoomLibrary);
    auto form = qobject_cast<TWForm*>(made.get());
    // Also taken when an object was created but is not a TWForm. Nothing has been published yet,
    // so there is nothing to undo.
    if (!form) {
        xb::raiseError(this, QStringLiteral("Zoom"), xb::err::ClassNotFound, m_cZoomClass);
        return;
    }
    // The counter gives each call its own name, TWZOOMVALUE1, then TWZOOMVALUE2, so calls that
    // overlap do not share a holder.
    static int calls = 0;
    const QString holderName = QStringLiteral("TWZOOMVALUE%1").arg(++calls);
    ZoomValue holder;
    holder.m_value = controlValue();
    // The public variable points at an object on the stack, so it must be released before this
    // method returns.
    TWSetPublic(holderName, Value(static_cast<QObject*>(&holder)));

    // A zoom class without a child named edtZoom still opens, but nothing is bound and the holder
    // keeps the original value.
    if (QObject* edt = form->findChild<QObject*>(QStringLiteral("edtZoom"))) {
        xb::setProperty(edt, u"ControlSource", Value(holderName + QStringLiteral(".Value")));
        xb::setProperty(edt, u"Value", holder.m_value);
        xb::setProperty(edt, u"FontName", Value(FontName()));
        xb::setProperty(edt, u"FontSize", Value(FontSize()));
        xb::setProperty(edt, u"FontBold", Value(FontBold()));
        xb::setProperty(edt, u"FontItalic", Value(FontItalic()));
    }
    form->setWindowTitle(m_cZoomFormCaption);
    if (QWidget* w = window(); w && w != this)
        form->setWindowIcon(w->windowIcon());
    // Called after the standard settings and before the window appears, so an override can still
    // change them.
    xb::callMethod(this, u"SetZoomFormProperties", {Value(static_cast<QObject*>(form))});
    // The next step reads the holder, so Show must not return before the user has finished
    // editing.
    xb::callMethod(form, u"Show", {Value(1)});

    // If the text is still the same, setControlValue returns early and no change is raised.
    setControlValue(holder.m_value);
    TWReleasePublic(holderName);
    // The window is let go with the last reference to it.
    form->Release();
}

void TWEditBox::focusInEvent(QFocusEvent* e)
{
    QTextEdit::focusInEvent(e);
    if (e->reason() != Qt::PopupFocusReason)
        QTimer::singleShot(0, this, [this] { selectAll(); });
}

// --- zoom window ---------------------------------------------------------------------

void TWZoomFontButton::Click()
{
    // The button works only inside a zoom window and does nothing elsewhere.
    auto form = qobject_cast<TWEditBoxZoomForm*>(window());
    if (!form)
        return;
    TWEditBox* edt = form->edtZoom();
    m_cFontName = edt->FontName();
    m_nFontSize = edt->FontSize();
    m_lFontBold = edt->FontBold();
    m_lFontItalic = edt->FontItalic();
    // GetFont works on the button's own font fields, filled just above from the edit box. If it
    // answers false, the box keeps its font.
    if (!GetFont())
        return;
    edt->setFontName(m_cFontName);
    edt->setFontSize(m_nFontSize);
    edt->setFontBold(m_lFontBold);
    edt->setFontItalic(m_lFontItalic);
}

TWEditBoxZoomForm::TWEditBoxZoomForm(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWEditBoxZoomForm"));
    setWindowTitle(QString());
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowMinimizeButtonHint);
    m_nBorderStyle = 3;
    resize(480, 320);
    m_cmdFont = new TWZoomFontButton(this);
    m_cmdFont->setObjectName(QStringLiteral("cmdFont"));
    m_cmdFont->setGeometry(4, 4, 80, 24);
    m_edtZoom = new TWEditBox(this);
    // Zoom finds the box by this name, so a different name would leave it unbound without an
    // error.
    m_edtZoom->setObjectName(QStringLiteral("edtZoom"));
    m_edtZoom->setAllowTabs(true);
    // Keeps the Zoom bar out of this box's own menu, so that a zoom window does not offer to open
    // another.
    m_edtZoom->m_lCanZoom = false;
    m_edtZoom->m_lCanChangeFont = true;
    m_edtZoom->m_lCanFind = true;
    // The font button ends at 4 + 24 = 28, so a top of 32 leaves a gap of 4 pixels.
    m_edtZoom->setGeometry(0, 32, width(), height() - 32);
}

bool TWEditBoxZoomForm::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    // The window is only hidden, because Zoom still needs the form after Show. This branch does
    // not write the text to the control source.
    if (tnKeyCode == twkey::Escape) {
        hide();
        return true;
    }
    // The key code alone is not enough, the Ctrl bit must be set too. The text goes to the control
    // source before the window hides, so that Zoom can pick it up from the holder.
    if (tnKeyCode == twkey::CtrlW && (tnShiftAltCtrl & twkey::Ctrl)) {
        if (!m_edtZoom->m_cControlSource.trimmed().isEmpty())
            m_edtZoom->UpdateControlSource();
        hide();
        return true;
    }
    return false;
}

void TWEditBoxZoomForm::Resize()
{
    // The top edge stays and the box fills the rest. The lower bound matters for tiny windows:
    // height 20 with the box at 32 would give -12 and becomes 0.
    m_edtZoom->setGeometry(0, m_edtZoom->y(), width(), qMax(0, height() - m_edtZoom->y()));
}

QString TWEditBoxZoomForm::readKept(const QString& name, const QString& current) const
{
    // Without a registry object, or when the answer is not text, the current value comes back, so
    // callers need no check of their own.
    QObject* reg = m_oRegistry.toObject();
    if (!reg)
        return current;
    const Value v = xb::callMethod(reg, u"GetKey", {Value(m_cRegistryKey), Value(name), Value(current)});
    return v.isText() ? v.toString() : current;
}

void TWEditBoxZoomForm::Show(int tnStyle)
{
    // Without a registry key the window keeps the size and font it already has. Everything is
    // restored before the base Show, so the window first appears in its final state.
    if (!m_cRegistryKey.isEmpty()) {
        const int h = readKept(QStringLiteral("ZoomHeight"), QString::number(height())).toInt();
        const int w = readKept(QStringLiteral("ZoomWidth"), QString::number(width())).toInt();
        const int t = readKept(QStringLiteral("ZoomTop"), QString::number(geometry().y())).toInt();
        const int l = readKept(QStringLiteral("ZoomLeft"), QString::number(geometry().x())).toInt();
        setGeometry(l, t, w, h);
        // A kept font replaces the one that Zoom copied from the calling edit box.
        m_edtZoom->setFontName(readKept(QStringLiteral("ZoomFont"), m_edtZoom->FontName()));
        m_edtZoom->setFontSize(readKept(QStringLiteral("ZoomFontSize"), QString::number(m_edtZoom->FontSize())).toDouble());
        // Only an exact "Y" turns the style on; any other text turns it off.
        m_edtZoom->setFontBold(readKept(QStringLiteral("ZoomBold"), m_edtZoom->FontBold() ? "Y" : "N") == QLatin1String("Y"));
        m_edtZoom->setFontItalic(readKept(QStringLiteral("ZoomItalic"), m_edtZoom->FontItalic() ? "Y" : "N")
                                 == QLatin1String("Y"));
        // Qt holds back resize events of a hidden widget until it is shown, so the box is fitted
        // to the restored size directly.
        Resize();
    }
    TWModalDialog::Show(tnStyle);
}

void TWEditBoxZoomForm::ReleaseMembers()
{
    // Storing comes before the base call, while the registry object and the edit box can still be
    // used. The names must match those read in Show, or a setting would not come back.
    if (QObject* reg = m_oRegistry.toObject(); reg && !m_cRegistryKey.isEmpty()) {
        const auto put = [&](const char* name, const QString& value) {
            xb::callMethod(reg, u"SetKey", {Value(m_cRegistryKey), Value(QString::fromLatin1(name)), Value(value)});
        };
        put("ZoomHeight", QString::number(height()));
        put("ZoomWidth", QString::number(width()));
        put("ZoomTop", QString::number(geometry().y()));
        put("ZoomLeft", QString::number(geometry().x()));
        put("ZoomFont", m_edtZoom->FontName());
        put("ZoomFontSize", QString::number(m_edtZoom->FontSize()));
        put("ZoomBold", m_edtZoom->FontBold() ? QStringLiteral("Y") : QStringLiteral("N"));
        put("ZoomItalic", m_edtZoom->FontItalic() ? QStringLiteral("Y") : QStringLiteral("N"));
    }
    TWModalDialog::ReleaseMembers();
}

bool TWEditBoxZoomForm::Init()
{
    // A registry object that is already set is kept. If the class is not registered, the member
    // stays empty and the window works without keeping its settings.
    if (!m_cRegistryKey.isEmpty() && !m_oRegistry.isObject()
        && xb::isClassRegistered(QStringLiteral("TWRegistry"), QStringLiteral("twregistry")))
        m_oRegistry = Value(xb::createObject(QStringLiteral("TWRegistry"), QStringLiteral("twregistry")));
    return TWModalDialog::Init();
}

#include "tweditbox.moc"
