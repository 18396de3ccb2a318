#include "platform/report/printers.h"

#include <QMutex>
#include <QPrinter>
#include <QPrinterInfo>

namespace xb::report {

namespace {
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
    return chosen();
}

void setCurrentPrinter(const QString& name)
{
    QMutexLocker hold(&lock());
    chosen() = name.trimmed();
}

void useCurrentPrinter(QPrinter& printer)
{
    const QString name = currentPrinter();
    if (name.isEmpty() || !QPrinterInfo::availablePrinterNames().contains(name))
        return;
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
