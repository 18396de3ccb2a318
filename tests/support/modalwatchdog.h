#pragma once
// Helpers for tests that drive modal windows.

#include <QApplication>
#include <QElapsedTimer>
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
// would wait forever fails the test (fired) instead of hanging it. The
// while covers everything the test does meanwhile (a whole report run, say),
// so it is long enough for a slow, busy machine: it only bounds a hang.
struct ModalWatchdog {
    bool fired = false;
    QTimer timer;
    explicit ModalWatchdog(int ms = 60000)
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

// Calls answer once with the first visible top-level window of type T,
// looking for it every few milliseconds, so that a window that takes long
// to appear on a busy machine is still answered (after a report run, say);
// it stops looking after giveUpMs.
template <typename T, typename F>
void answerWhenShown(F answer, int giveUpMs = 60000, int intervalMs = 20)
{
    auto* timer = new QTimer;
    timer->setInterval(intervalMs);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, giveUpMs, answer]() mutable {
        if (clock.elapsed() > giveUpMs) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                answer(d);
                return;
            }
    });
    timer->start();
}

} // namespace twtest
