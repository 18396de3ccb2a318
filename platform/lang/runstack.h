#pragma once
// The stack that program text runs on. The interpreter and the evaluator
// recurse once per call, statement block and nesting level; the deepest text
// the limits allow needs more stack than a thread's default, most of all in
// builds with sanitizers. Program text therefore runs on a large stack of
// its own, switched to on the same thread (so that Qt objects keep their
// thread), and the recursion checks the room left so that a deeper chain,
// say of scripts that start scripts, stops with a clear error.

#include <cstddef>
#include <functional>

namespace xb::lang {

// Run work on the large stack: directly when the thread already runs on
// it, else after switching to it (and back, also when work throws).
void runOnLargeStack(const std::function<void()>& work);

// Whether the stack in use has less than `reserve` bytes left.
bool stackNearlyFull(std::size_t reserve);

// The room one level of recursion may take before the next check: a
// statement block with its expressions nested as deep as the parser allows.
constexpr std::size_t StackReserve = std::size_t(1) << 20;

} // namespace xb::lang
