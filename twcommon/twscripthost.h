#pragma once
// Where the xBase language meets the framework: the public objects and the
// names bound while a menu is shown are names of the language; the global
// error command and ON ERROR of program text run through the interpreter,
// and so do the commands of the main menu's bars (twmenuobjects). Installed
// when the library loads.

namespace xb::lang {
class Interpreter;
}

namespace TWScriptHost {
// Install the hooks (done at load time; callable again after a test
// replaced them).
void install();
// The interpreter that runs the system's one-line commands.
xb::lang::Interpreter& interpreter();
} // namespace TWScriptHost
