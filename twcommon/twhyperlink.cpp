/*
 * Gives labels and images the behaviour of a link. The widget classes turn a left click, and on
 * labels also Enter or the space bar, into a Click event run through TWRunEvent. The shared
 * TWHyperlink part works out the address, puts the class's prefix before it and hands the result
 * to a utility object's ShellExecute.
 */
#include "twcommon/twhyperlink.h"

#include "platform/lang/evaluator.h"

#include <QKeyEvent>
#include <QMouseEvent>

using xb::Value;

XB_REGISTER_CLASS(TWHyperlinkLabel, "TWHyperlink");
XB_REGISTER_CLASS(TWHyperlinkEmail, "TWHyperlink");
XB_REGISTER_CLASS(TWHyperlinkWeb, "TWHyperlink");
XB_REGISTER_CLASS(TWHyperlinkImage, "TWHyperlink");

namespace {

void showAsLink(QWidget* w)
{
    QCursor hand;
    // Qt's own pointing hand stands in when the named cursor can't be had.
    if (!TWPointerCursor(QStringLiteral("hand.cur"), &hand))
        hand = QCursor(Qt::PointingHandCursor);
    w->setCursor(hand);
}

} // namespace

TWHyperlink::TWHyperlink(QWidget* self) : m_self(self) {}

QString TWHyperlink::address() const
{
    // A fixed cURL wins over cURLSource; with both blank the address is empty and open() does
    // nothing.
    if (!m_cURL.trimmed().isEmpty())
        return m_cURL.trimmed();
    if (m_cURLSource.trimmed().isEmpty())
        return QString();
    xb::lang::Env env;
    // The expression runs with the widget as its object, so "This.Caption" yields the caption of
    // this very link.
    env.self = m_self;
    env.withObject = m_self;
    return xb::lang::evaluate(m_cURLSource, env).toString().trimmed();
}

QObject* TWHyperlink::utility()
{
    // The link's own utility comes first, then the public oUtility, then a private one made on
    // first need and kept for later calls. The result can be null, which open() checks.
    if (QObject* u = m_oUtility.toObject())
        return u;
    if (QObject* u = TWPublicObject(QStringLiteral("oUtility")))
        return u;
    if (!m_ownUtility)
        m_ownUtility = xb::createObject(QStringLiteral("TWUtility"));
    return m_ownUtility.get();
}

bool TWHyperlink::open()
{
    const QString where = address();
    if (where.isEmpty())
        return false;
    if (QObject* u = utility())
        xb::callMethod(u, u"ShellExecute", {Value(m_cPrefix + where), Value(QStringLiteral("Open"))});
    // True tells that there was an address; the outcome of ShellExecute isn't looked at.
    return true;
}

TWHyperlinkLabel::TWHyperlinkLabel(QWidget* parent) : TWLabel(parent), TWHyperlink(this)
{
    // By default the caption doubles as the address; setting cURL overrides it.
    m_cURLSource = QStringLiteral("This.Caption");
    showAsLink(this);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(p);
    // Reached by Tab like a link, and opened with Enter or the space bar.
    setFocusPolicy(Qt::TabFocus);
}

void TWHyperlinkLabel::destroyHook()
{
    m_oUtility = Value::null();
    TWLabel::destroyHook();
}

void TWHyperlinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    TWLabel::mouseReleaseEvent(e);
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // dragging off the label before letting go cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        TWRunEvent(this, QStringLiteral("Click"), [this] { xb::callMethod(this, u"Click"); });
}

void TWHyperlinkLabel::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        TWRunEvent(this, QStringLiteral("Click"), [this] { xb::callMethod(this, u"Click"); });
        // Returning here leaves the key event accepted, so Enter doesn't travel on to the parent
        // widget.
        return;
    }
    TWLabel::keyPressEvent(e);
}

TWHyperlinkEmail::TWHyperlinkEmail(QWidget* parent) : TWHyperlinkLabel(parent)
{
    m_cPrefix = QStringLiteral("mailto:");
    setText(QStringLiteral("Email"));
}

TWHyperlinkWeb::TWHyperlinkWeb(QWidget* parent) : TWHyperlinkLabel(parent)
{
    m_cPrefix = QStringLiteral("http://");
    setText(QStringLiteral("Web site"));
}

TWHyperlinkImage::TWHyperlinkImage(QWidget* parent) : TWImage(parent), TWHyperlink(this)
{
    m_cPrefix = QStringLiteral("http://");
    showAsLink(this);
}

void TWHyperlinkImage::destroyHook()
{
    m_oUtility = Value::null();
}

void TWHyperlinkImage::mouseReleaseEvent(QMouseEvent* e)
{
    TWImage::mouseReleaseEvent(e);
    // Same rule as for the label: a release outside the image raises no Click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        TWRunEvent(this, QStringLiteral("Click"), [this] { xb::callMethod(this, u"Click"); });
}
