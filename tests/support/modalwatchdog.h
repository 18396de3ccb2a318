#pragma once
// Hides every window still open after a while, so that a modal window that
// would wait forever fails the test (fired) instead of hanging it.

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace twtest {

struct ModalWatchdog {
    bool fired = false;
    QTimer timer;
    explicit ModalWatchdog(int ms = 5000)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            fired = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->hide();
        });
        timer.start(ms);
    }
};

} // namespace twtest
