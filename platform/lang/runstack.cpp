#include "platform/lang/runstack.h"

#include <exception>

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define XB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XB_ASAN 1
#endif
#endif

#ifdef XB_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace xb::lang {

namespace {

// Reserved address space; pages are taken only as the stack grows into them.
// The address sanitizer cleans up after an exception only on stacks of up
// to 64 MB, and its frames are large: the deepest text the default limits
// allow takes about 45 MB there.
#ifdef XB_ASAN
constexpr std::size_t LargeStackSize = std::size_t(62) << 20;
#else
constexpr std::size_t LargeStackSize = std::size_t(256) << 20;
#endif
// The top of the stack that stays in memory between runs.
constexpr std::size_t KeptResident = std::size_t(256) << 10;

struct Bounds {
    char* low = nullptr;
    char* high = nullptr;
};

// The large stack of this thread, mapped on first use.
struct LargeStack {
    char* base = nullptr;
    std::size_t size = 0;
    bool inUse = false;
    ~LargeStack()
    {
        // Not while it runs: exit() called by program text ends here too.
        if (base && !inUse)
            munmap(base, size);
    }
};

thread_local LargeStack t_stack;
thread_local Bounds t_bounds; // of the stack in use; empty: the thread's own, not yet asked
thread_local const char* t_deepest = nullptr; // on the large stack, during a run

Bounds threadStack()
{
    Bounds b;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return b;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
        b.low = static_cast<char*>(addr);
        b.high = b.low + size;
    }
    pthread_attr_destroy(&attr);
    return b;
}

struct Switch {
    const std::function<void()>* work = nullptr;
    std::exception_ptr error;
    ucontext_t caller{};
    ucontext_t callee{};
#ifdef XB_ASAN
    void* callerFake = nullptr;
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;
#endif
};

thread_local Switch* t_switch = nullptr;

void entry()
{
    Switch* s = t_switch;
#ifdef XB_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &s->callerBottom, &s->callerSize);
#endif
    try {
        (*s->work)();
    } catch (...) {
        s->error = std::current_exception();
    }
#ifdef XB_ASAN
    // This stack's frames end here; uc_link goes back to the caller.
    __sanitizer_start_switch_fiber(nullptr, s->callerBottom, s->callerSize);
#endif
}

bool mapStack()
{
    if (t_stack.base)
        return true;
    void* p = mmap(nullptr, LargeStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                   -1, 0);
    if (p == MAP_FAILED)
        return false;
    // A guard page below: running off the end faults instead of writing on.
    mprotect(p, std::size_t(sysconf(_SC_PAGESIZE)), PROT_NONE);
    t_stack.base = static_cast<char*>(p);
    t_stack.size = LargeStackSize;
    return true;
}

} // namespace

bool stackNearlyFull(std::size_t reserve)
{
    if (!t_bounds.low)
        t_bounds = threadStack();
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!t_bounds.low || here < t_bounds.low || here > t_bounds.high)
        return false; // a stack we do not know: no judgement
    if (t_stack.inUse && here < t_deepest)
        t_deepest = here;
    return std::size_t(here - t_bounds.low) < reserve;
}

void runOnLargeStack(const std::function<void()>& work)
{
    if (t_stack.inUse || !mapStack()) {
        work();
        return;
    }
    Switch s;
    s.work = &work;
    getcontext(&s.callee);
    s.callee.uc_stack.ss_sp = t_stack.base;
    s.callee.uc_stack.ss_size = t_stack.size;
    s.callee.uc_link = &s.caller;
    makecontext(&s.callee, entry, 0);

    Switch* const outerSwitch = t_switch;
    const Bounds outerBounds = t_bounds;
    t_switch = &s;
    t_bounds = {t_stack.base + sysconf(_SC_PAGESIZE), t_stack.base + t_stack.size};
    t_stack.inUse = true;
    t_deepest = t_bounds.high;
#ifdef XB_ASAN
    __sanitizer_start_switch_fiber(&s.callerFake, t_stack.base, t_stack.size);
#endif
    swapcontext(&s.caller, &s.callee);
#ifdef XB_ASAN
    __sanitizer_finish_switch_fiber(s.callerFake, nullptr, nullptr);
#endif
    t_stack.inUse = false;
    t_bounds = outerBounds;
    t_switch = outerSwitch;
    // Give back what a deep run took; the top stays for the next run.
    const char* keep = t_stack.base + t_stack.size - KeptResident;
    if (t_deepest < keep) {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        char* from = t_stack.base + page;
        madvise(from, std::size_t(keep - from) / page * page, MADV_DONTNEED);
    }
    if (s.error)
        std::rethrow_exception(s.error);
}

} // namespace xb::lang
