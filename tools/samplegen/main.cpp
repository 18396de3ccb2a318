// twsampledb: writes the sample GoldMine installation into a folder.
#include "tools/sampledb.h"
#include "tools/sampleusers.h"

#include "platform/runtime/error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <stdexcept>

// Exit codes: 0 when everything asked for was done, 1 when writing threw an error, 2 when the
// command line was wrong.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("twsampledb"));
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Writes a sample GoldMine installation (dBase tables, INI files) into a folder."));
    p.addHelpOption();
    // The default values come from Options itself, so the help text and a run without arguments
    // can't drift apart from the library.
    const sampledb::Options defaults;
    QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the invented data."),
        QStringLiteral("n"), QString::number(defaults.seed));
    QCommandLineOption contacts(QStringLiteral("contacts"),
        QStringLiteral("Contacts of the full contact set."), QStringLiteral("n"),
        QString::number(defaults.contacts));
    QCommandLineOption history(QStringLiteral("history"), QStringLiteral("History rows per contact."),
        QStringLiteral("n"), QString::number(defaults.historyPerContact));
    QCommandLineOption windows(QStringLiteral("windows-paths"),
        QStringLiteral("Store paths as GoldMine on Windows does (C:\\..., upper case)."));
    QCommandLineOption users(QStringLiteral("program-users"),
        QStringLiteral("Also write the program's users table (USERS.DBF) into this folder, with the supervisor "
                       "DEMO and no password: for trying the program on the sample only. An installation already in the "
                       "installation folder is left as it is."),
        QStringLiteral("folder"));
    p.addOptions({seed, contacts, history, windows, users});
    p.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where to write the installation."));
    // Ends the program by itself for --help and for unknown options; the code below sees only a
    // command line that parsed.
    p.process(app);

    QTextStream out(stdout), err(stderr);
    bool ok1 = false, ok2 = false, ok3 = false;
    sampledb::Options o;
    // An option left out yields its default as text and passes through the same conversion. Text
    // that is no number, such as "--contacts abc", clears its flag and leads to the help text
    // below.
    o.seed = p.value(seed).toULongLong(&ok1);
    o.contacts = p.value(contacts).toInt(&ok2);
    o.historyPerContact = p.value(history).toInt(&ok3);
    o.windowsPaths = p.isSet(windows);
    if (p.positionalArguments().size() != 1 || !ok1 || !ok2 || !ok3) {
        err << p.helpText();
        return 2;
    }
    try {
        const QString root = p.positionalArguments().constFirst();
        // With the users table asked for, an installation already in the
        // folder is kept as it stands: only the users table is written.
        const bool keep = p.isSet(users) && !QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // A single entry of any kind, even a hidden file, counts as an installation; a missing or
        // empty folder is filled as usual. When the folder is kept, seed, contacts, history and
        // windows-paths have no effect.
        if (keep) {
            out << "installation kept:       " << root << "\n";
        } else {
            const sampledb::Installation in = sampledb::writeInstallation(root, o);
            out << "GoldMine program folder: " << in.programDir << "\n"
                << "common folder:           " << in.commonDir << "\n"
                << "contact sets:            " << in.fullSetDir << " (" << o.contacts << " contacts), "
                << in.smallSetDir << " (1 contact)\n";
        }
        // Must come after the check of the installation folder: if the users folder lies inside
        // it, creating it first would make an empty folder look like an installation to keep.
        if (p.isSet(users)) {
            const QString folder = p.value(users);
            QDir().mkpath(folder);
            sampledb::writeSampleUsers(QDir(folder).filePath(QStringLiteral("USERS.DBF")), QStringLiteral("DEMO"));
            out << "program users table:     " << QDir(folder).filePath(QStringLiteral("USERS.DBF")) << " (DEMO)\n";
        }
        return 0;
    } catch (const xb::Error& e) {
        err << "twsampledb: " << e.message() << "\n";
    } catch (const std::exception& e) {
        // Takes both the std::runtime_error of a failed write and the std::logic_error of an
        // unknown table or column name.
        err << "twsampledb: " << e.what() << "\n";
    }
    // Reached only after a handler has printed its message; files written before the error are not
    // removed here.
    return 1;
}
