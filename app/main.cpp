// Tarnwell Query for GoldMine: program entry.
#include "platform/os/display.h"
#include "platform/runtime/object.h"
#include "programs/parameters.h"
#include "programs/startup.h"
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
        << "word is a parameter too). Qt's own options (for instance -platform\n"
        << "offscreen) are accepted as well. A saved report runs unattended with:\n"
        << "\n"
        << "  " << program << " user=NAME report=\"Contact list\" filename=out.csv noshow exit\n"
        << "\n"
        << "  report=NAME     the saved report to run (report1=NAME as well)\n"
        << "  filename=FILE   write it to FILE; the extension picks the output type\n"
        << "                  (csv, txt, xml, dbf, htm or html, doc, xls or xlsx, pdf,\n"
        << "                  rtf); type=data writes the rows (htm: a plain table),\n"
        << "                  type=full the report with its groups and totals (xls: the\n"
        << "                  printed pages)\n"
        << "  mailto=ADDRESS  e-mail it instead (subject=TEXT, body=TEXT)\n"
        << "  value=TEXT      one per value the report asks for when it runs, in order\n"
        << "                  (a,b,c for several; dates as 2008-06-30)\n"
        << "  database=NAME   the GoldMine database (contact set) by its name; the\n"
        << "                  sample's are \"Tarnwell Demo Contacts\" and \"Single Contact\"\n"
        << "  password=TEXT   the user's password (better in a parameters file)\n"
        << "  parameters=FILE further parameters, one a line, from a file only its owner\n"
        << "                  may read (chmod 600)\n"
        << "  noshow          do not open the file afterwards\n"
        << "  exit            end after the run\n"
        << "\n"
        << "E-mail goes through the SMTP server in the setting MailServer (host or\n"
        << "host:port) under the program's Registration key of the settings store\n"
        << "(~/.config/tarnwell-query/registry.reg), from the address in Email.\n"
        << "\n"
        << "Exit status: 0 the report was written, 1 it failed, 2 the parameters\n"
        << "are wrong (an unknown parameter name among them). A successful run\n"
        << "prints nothing; failures are written to the error log as well.\n"
        << "\n"
        << "With a display the program logs in and opens its main window. Without\n"
        << "one it runs on Qt's offscreen platform: without a report to run it then\n"
        << "checks that its class libraries are in place, prints its version and exits.\n";
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display the program still runs its jobs (saved reports to
    // files), on Qt's offscreen platform; so it does when the display it was
    // given does not answer (a scheduled job's stale DISPLAY), which would
    // otherwise abort it inside Qt.
    xb::prepareRuntimeFolder();
    if (const QString platform = xb::usablePlatform(); !platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform.toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwell Query for GoldMine"));
    QApplication::setApplicationVersion(QStringLiteral(TW_VERSION));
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

    const QStringList words = args.mid(1);
    // The report may also be named in a PARAMETERS file; one that cannot be
    // read is reported (and ends the run) by the main program.
    const TWStartupParameters parameters = TWStartupParameters::fromArguments(words);
    // So does table maintenance (ACTION=REINDEX, UPDATE, REPAIR, SETUP):
    // without a display it runs, logs the user of USER and PASSWORD in and
    // ends, with the status of what stopped it.
    if (parameters.namesReport() || !parameters.fileError().isEmpty() || parameters.findPrefix(QStringLiteral("ACTION")) >= 0)
        return startup(words);
    // Somebody at a display gets the main window.
    if (TWUserCanAnswer())
        return startup(words);

    out << QApplication::applicationName() << " " << TW_VERSION << "\n";
    const bool registered = xb::isClassRegistered(QStringLiteral("TWCollection"), QStringLiteral("twcollection"));
    out << "runtime core: " << (registered ? "ready" : "missing classes") << "\n";
    return registered ? 0 : 1;
}
