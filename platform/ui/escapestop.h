#pragma once
// Escape stops a long run: while an EscapeStop lives, the run is stoppable
// (userstop), Escape asks it to stop, and the rest of the user's keys and
// clicks are dropped, so that nothing else starts in the middle of the run.
// A window the run itself opens (a script's message) is answered as usual.
// Gone with the run, Escape is the program's again.

#include "platform/runtime/userstop.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace xb::ui {

class EscapeStop : public QObject {
public:
    EscapeStop();
    ~EscapeStop() override;
    bool stopped() const { return m_scope.stopped(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    userstop::Scope m_scope;
    QPointer<QWidget> m_modalAtStart;
};

} // namespace xb::ui
