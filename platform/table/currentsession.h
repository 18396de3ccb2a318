#pragma once
// The number of the current data session: set by the data sessions
// (session.cpp), and by a work area that selects its own session for the
// span of an evaluation (workarea.cpp). Read on every field an expression
// names, so it is a plain variable, not a call.

namespace xb::detail {
extern int g_currentSession;
} // namespace xb::detail
