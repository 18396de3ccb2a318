// Tarnwell Query for GoldMine: program entry.
#include "platform/runtime/object.h"
#include "twcommon/twbase.h"

#include <QApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

void printUsage(QTextStream& out, const QString& program)
{
    out << "Usage: " << program << " [--help] [start-up parameter ...]\n"
        << "\n"
        << "Tarnwell Query for GoldMine: lists, summaries, cross-tabs, labels and\n"
        << "exports of GoldMine data without writing SQL.\n"
        << "\n"
        << "Options:\n"
        << "  -h, --help   show this help and exit\n"
        << "\n"
        << "Start-up parameters are words such as user=NAME or report=NAME (a bare\n"
        << "word is a parameter too); this version reads none of them yet. Qt's own\n"
        << "options (for instance -platform offscreen) are accepted as well.\n"
        << "\n"
        << "This version opens no GoldMine database yet: it checks that its class\n"
        << "libraries are in place, prints its version and exits. Without a display\n"
        << "it runs on Qt's offscreen platform.\n";
}

} // namespace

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

    // Qt has taken its own options out of the arguments by now; start-up
    // parameters never begin with a dash, so what does is ours or unknown.
    const QStringList args = QApplication::arguments();
    const QString program = QFileInfo(args.value(0, QStringLiteral("tarnwellquery"))).fileName();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--help" || a == u"-h") {
            printUsage(out, program);
            return 0;
        }
        if (a.startsWith(u'-')) {
            QTextStream err(stderr);
            err << program << ": unknown option " << a << "\n"
                << "Try " << program << " --help for the options.\n";
            return 2;
        }
    }

    out << QApplication::applicationName() << " " << TW_VERSION << "\n";
    const bool registered = xb::isClassRegistered(QStringLiteral("TWCollection"), QStringLiteral("twcollection"));
    out << "runtime core: " << (registered ? "ready" : "missing classes") << "\n";
    return registered ? 0 : 1;
}
