/*
 * Builds one toolbar control from two flat push buttons and opens a menu from the right-hand one.
 * An event filter sees the pointer events of both children first, raises or flattens them as a
 * pair and sends a left press on the arrow to arrowPressed. That method sets m_lMenuActive around
 * ShowMenu so that the filter keeps the pair raised meanwhile. ShortcutMenu writes the position
 * worked out by menuCell into the menu object.
 */
#include "twcommon/twdropdown.h"

#include "twcommon/twbase.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>

using xb::Value;

XB_REGISTER_CLASS(TWDropDownMenuTrigger, "TWButton");
XB_REGISTER_CLASS(TWDropDownMenuButton, "TWButton");

TWDropDownMenuTrigger::TWDropDownMenuTrigger(QWidget* parent) : TWToolbarButton(parent)
{
    setText(QString(QChar(0x25BE))); // a small down-pointing triangle
    TWSetAccessibleName(this, QStringLiteral("More"));
    // A click on the arrow leaves the keyboard focus with the control that had it.
    setFocusPolicy(Qt::NoFocus);
}

QSize TWDropDownMenuTrigger::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + fm.averageCharWidth() * 2, TWToolbarButton::sizeHint().height());
}

TWDropDownMenuButton::TWDropDownMenuButton(QWidget* parent) : TWContainer(parent)
{
    setFrameShape(QFrame::NoFrame);
    cmdMain = new TWToolbarButton(this);
    cmdMain->setObjectName(QStringLiteral("cmdMain"));
    cmdMenu = new TWDropDownMenuTrigger(this);
    cmdMenu->setObjectName(QStringLiteral("cmdMenu"));
    for (QPushButton* b : {static_cast<QPushButton*>(cmdMain), static_cast<QPushButton*>(cmdMenu)}) {
        b->setFlat(true);
        // Mouse events go to the child under the pointer, not to the container, so they have to be
        // caught here.
        b->installEventFilter(this);
    }
    connect(cmdMain, &QPushButton::clicked, this,
            [this] { TWRunEvent(this, QStringLiteral("ButtonClicked"), [this] { ButtonClicked(); }); });
}

QSize TWDropDownMenuButton::sizeHint() const
{
    const QSize a = cmdMain->sizeHint();
    const QSize b = cmdMenu->sizeHint();
    return QSize(a.width() + b.width(), qMax(a.height(), b.height()));
}

void TWDropDownMenuButton::setRaised(bool raised)
{
    cmdMain->setFlat(!raised);
    cmdMenu->setFlat(!raised);
}

bool TWDropDownMenuButton::eventFilter(QObject* watched, QEvent* e)
{
    const bool main = watched == cmdMain;
    const bool arrow = watched == cmdMenu;
    if (main || arrow) {
        switch (e->type()) {
        case QEvent::Enter:
            if (isEnabled())
                setRaised(true);
            break;
        case QEvent::Leave:
            // While the menu is active, leaving the arrow changes nothing and arrowPressed settles
            // the look afterwards. When the pointer crosses from one part to the other, the Leave
            // flattens both and the following Enter raises them again.
            if (main || !m_lMenuActive)
                setRaised(false);
            break;
        case QEvent::MouseButtonPress:
            if (arrow && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                TWRunEvent(cmdMenu, QStringLiteral("MouseDown"), [this] { arrowPressed(); });
                // The press ends here, so QPushButton does not handle it, and arrowPressed sets
                // the pressed look itself.
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (arrow)
                return true; // the arrow acts on the press alone
            break;
        default: break;
        }
    }
    return TWContainer::eventFilter(watched, e);
}

void TWDropDownMenuButton::resizeEvent(QResizeEvent* e)
{
    TWContainer::resizeEvent(e);
    // The arrow at the right edge, the main part before it.
    const int arrowWidth = cmdMenu->sizeHint().width();
    // The arrow keeps its preferred width and the main part takes the rest: at width 60 with an
    // arrow of 16, the main part gets 44 and the arrow starts at x 44.
    cmdMain->setGeometry(0, 0, width() - arrowWidth, height());
    cmdMenu->setGeometry(width() - arrowWidth, 0, arrowWidth, height());
}

void TWDropDownMenuButton::arrowPressed()
{
    // The flat state doubles as the mark for "not yet raised", so no separate flag is needed.
    if (cmdMenu->isFlat()) {
        setRaised(true);
        return;
    }
    cmdMenu->setDown(true);
    m_lMenuActive = true;
    ShowMenu();
    m_lMenuActive = false;
    cmdMenu->setDown(false);
    cmdMenu->setFlat(true);
    // Leave events of the arrow were ignored during the menu, so the real pointer position decides
    // now. The arrow goes flat either way, and the main part stays raised only if the pointer is
    // still over the arrow.
    const bool overArrow = cmdMenu->rect().contains(cmdMenu->mapFromGlobal(QCursor::pos()));
    if (!overArrow)
        cmdMain->setFlat(true);
}

void TWDropDownMenuButton::ShowMenu()
{
    if (QObject* menu = m_oMenu.toObject(); menu && xb::hasMethod(menu, u"ClearMenu"))
        xb::callMethod(menu, u"ClearMenu");
    m_lUseFormShortcutMenu = false;
    controlShowMenu();
}

QPoint TWDropDownMenuButton::menuCell() const
{
    const QWidget* w = window();
    const QPoint corner = cmdMain->mapTo(w, QPoint(0, cmdMain->height()));
    const QFontMetrics fm(w->font());
    // The column rounds down and the row rounds up, so the menu does not cover the button. With
    // characters 7 wide and 16 high, a corner at (70, 40) gives column 10 and row 55 / 16 = 3. The
    // qMax calls prevent a division by zero.
    return QPoint(corner.x() / qMax(1, fm.averageCharWidth()), (corner.y() + fm.height() - 1) / qMax(1, fm.height()));
}

void TWDropDownMenuButton::ShortcutMenu(const Value& toMenu, const QString& tcObject)
{
    Q_UNUSED(tcObject);
    QObject* menu = toMenu.toObject();
    if (!menu)
        return;
    const QPoint cell = menuCell();
    xb::setProperty(menu, u"nRow", Value(cell.y()));
    xb::setProperty(menu, u"nCol", Value(cell.x()));
}
