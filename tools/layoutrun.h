#pragma once
// twlayoutrun: runs a report definition over a table into a PDF file or one
// PNG file per page, for tests and for people checking a layout.

#include <QStringList>
#include <QTextStream>

namespace layoutrun {

// args without the program name. Returns the exit code: 0 done, 1 the
// report failed, 2 the command line is wrong.
int run(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace layoutrun
