/*
 * Keeps one process-wide run state: scopes count their nesting, request() sets the stop flag, and
 * poll() turns events and reports it.
 */
#include "platform/runtime/userstop.h"

#include <QElapsedTimer>

namespace xb::userstop {

namespace {

struct State {
    int depth = 0;
    bool stop = false;
    bool pumping = false;
    QElapsedTimer sincePump;
    std::function<void()> pump;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

bool requested()
{
    const State& s = state();
    return s.depth > 0 && s.stop;
}

bool poll()
{
    State& s = state();
    if (s.depth == 0)
        return false;
    // The pumping flag keeps a poll() made by an event handler from pumping again. The timer
    // restarts after the pump, so time spent in events does not count.
    if (s.pump && !s.pumping && (!s.sincePump.isValid() || s.sincePump.elapsed() >= 100)) {
        s.pumping = true;
        s.pump();
        s.pumping = false;
        s.sincePump.start();
    }
    return s.stop;
}

void request()
{
    State& s = state();
    if (s.depth > 0)
        s.stop = true;
}

void setEventPump(std::function<void()> pump) { state().pump = std::move(pump); }

Scope::Scope()
{
    State& s = state();
    if (s.depth++ == 0) {
        s.stop = false;
        s.sincePump.invalidate();
    }
}

Scope::~Scope()
{
    State& s = state();
    if (--s.depth == 0)
        s.stop = false;
}

} // namespace xb::userstop
