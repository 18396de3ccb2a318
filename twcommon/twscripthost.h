#pragma once
// Where the xBase language meets the framework: the public objects and the
// names bound while a menu is shown are names of the language. Installed
// when the library loads.

namespace TWScriptHost {
// Install the hooks (done at load time; callable again after a test
// replaced them).
void install();
} // namespace TWScriptHost
