#pragma once
// Whether a window can be shown at all, decided before the toolkit starts:
// a display named by the environment that nobody answers on (a DISPLAY left
// over in a scheduled job's environment, an X server that has ended) would
// abort the program inside the toolkit.

#include <QString>

namespace xb {

// An X display name (":0", "unix:1.0", "host:10.0", a socket path) or a
// Wayland display (a name under the runtime folder, or a path) that accepts
// a connection now.
bool xDisplayReachable(const QString& display);
bool waylandDisplayReachable(const QString& display, const QString& runtimeFolder);

// The toolkit platform to run on: "offscreen" when the platform asked for
// (QT_QPA_PLATFORM, or the default one) needs a display that cannot be
// reached, else the one asked for (empty: the default). Reads the
// environment.
QString usablePlatform();

// XDG_RUNTIME_DIR for a process started without a session (cron, su):
// the private folder the toolkit would fall back to, made with mode 0700,
// so that it does not warn on every start. Leaves a set variable alone and
// sets nothing when that folder is not the user's own private one.
void prepareRuntimeFolder();

} // namespace xb
