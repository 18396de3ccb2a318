#pragma once
// The program's printer: the one the user last chose in a printer dialog,
// which every later printer run of the process prints to, as the platform's
// printer set-up makes a choice the current printer. Until a choice is made
// (or while the chosen queue is gone) printing goes to the system's default.

#include <QPrinterInfo>
#include <QString>

class QPrinter;

namespace xb::report {

// The chosen printer's name; empty when none was chosen.
QString currentPrinter();
// Makes a printer the current one; an empty name goes back to the default.
void setCurrentPrinter(const QString& name);
// The current printer while it is installed, else the system's default
// (null when there is no printer at all).
QPrinterInfo currentPrinterInfo();
// Directs a printer to the current printer when one is chosen and still
// installed; otherwise the printer is left at the system's default.
void useCurrentPrinter(QPrinter& printer);
// What a printer dialog answered: its printer becomes the current one,
// unless the dialog printed to a file instead.
void takePrinterChoice(const QPrinter& printer);

} // namespace xb::report
