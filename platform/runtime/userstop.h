#pragma once
// A long run the user may stop. While a run is stoppable (a Scope lives),
// the work calls poll() at its steps: now and then it lets the program's
// event loop turn, so that the window repaints and sees the user's stop
// key, and it says whether the user asked to stop. Output that is made
// while the stop is asked for is never put in place.

#include <functional>

namespace xb::userstop {

// True once the user asked the current run to stop; false outside a run.
bool requested();
// Turns the events when due (at most every tenth of a second), then as
// requested().
bool poll();
// Asks the current run to stop (the user interface, on the stop key).
void request();
// What turns the events; the user interface sets it.
void setEventPump(std::function<void()> pump);

// A stoppable run; runs may nest, the outermost decides.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // The user asked this run to stop.
    bool stopped() const { return requested(); }
};

} // namespace xb::userstop
