/*
 * Keeps one printer name for the whole process behind a mutex and checks it against the installed
 * queues at each use, so a queue that disappears is passed over while its name stays stored.
 */
#include "platform/report/printers.h"

#include <QMutex>
#include <QPrinter>
#include <QPrinterInfo>

namespace xb::report {

namespace {
// Built on first use, so a call made during static initialisation finds it ready.
QMutex& lock()
{
    static QMutex m;
    return m;
}
QString& chosen()
{
    static QString name;
    return name;
}
} // namespace

QString currentPrinter()
{
    QMutexLocker hold(&lock());
    // The copy is made before hold is destroyed, so the caller reads its own string without the
    // lock.
    return chosen();
}

void setCurrentPrinter(const QString& name)
{
    QMutexLocker hold(&lock());
    chosen() = name.trimmed();
}

namespace {
// The chosen printer while its queue is installed, else empty.
QString installedChoice()
{
    const QString name = currentPrinter();
    return !name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name) ? name : QString();
}
} // namespace

QPrinterInfo currentPrinterInfo()
{
    const QString name = installedChoice();
    return name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
}

void useCurrentPrinter(QPrinter& printer)
{
    const QString name = installedChoice();
    if (!name.isEmpty())
        printer.setPrinterName(name);
}

void takePrinterChoice(const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty())
        return;
    if (!printer.printerName().isEmpty())
        setCurrentPrinter(printer.printerName());
}

} // namespace xb::report
