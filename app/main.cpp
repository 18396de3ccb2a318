// Tarnwell Query for GoldMine: program entry.
#include "platform/runtime/object.h"
#include "twcommon/twbase.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    // Without a display the program still runs its jobs (saved reports to
    // files), on Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwell Query for GoldMine"));
    QTextStream out(stdout);
    out << QApplication::applicationName() << " " << TW_VERSION << "\n";
    const bool registered = xb::isClassRegistered(QStringLiteral("TWCollection"), QStringLiteral("twcollection"));
    out << "runtime core: " << (registered ? "ready" : "missing classes") << "\n";
    return registered ? 0 : 1;
}
