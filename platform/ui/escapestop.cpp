/*
 * Filters the application's events while the object lives: the constructor lets userstop pump Qt
 * events so that keys arrive during a run, and the filter turns Escape into a stop request and
 * swallows other input.
 */
#include "platform/ui/escapestop.h"

#include <QApplication>
#include <QKeyEvent>

namespace xb::ui {

EscapeStop::EscapeStop() : m_modalAtStart(QApplication::activeModalWidget())
{
    userstop::setEventPump([] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    });
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

EscapeStop::~EscapeStop()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool EscapeStop::eventFilter(QObject* watched, QEvent* e)
{
    // A modal window opened since the start gets its input unfiltered; one already open then stays
    // blocked with the rest.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != m_modalAtStart)
        return QObject::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            userstop::request();
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return QObject::eventFilter(watched, e);
    }
}

} // namespace xb::ui
