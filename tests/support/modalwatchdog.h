#pragma once
// Helpers for tests that drive modal windows.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "twcommon/twbase.h"

namespace twtest {

// The test answers the modal windows, as a user would, while it lives.
struct TestAnswersTheWindows {
    TestAnswersTheWindows() { TWSetUserCanAnswer(true); }
    ~TestAnswersTheWindows() { TWSetUserCanAnswer(std::nullopt); }
};

// Hides every window still open after a while, so that a modal window that
// would wait forever fails the test (fired) instead of hanging it.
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
