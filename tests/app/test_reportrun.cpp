// A saved report run from the command line by the program itself, as a
// scheduler starts it: the sample GoldMine installation, its own program,
// settings and common-files folders, every output type of the wizards table
// read back, and the failures with their message, error log entry and exit
// status.

#include "tests/app/reportrunfixture.h"

#include "source/goldminemeta.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "tests/support/smtpsink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <map>

using xb::Value;
using namespace twtest;
using namespace twrun;

// Runs one saved report once for each file name in the table and hands the written file to that
// format's own check. Only the ending of the file name differs between the runs, so it alone
// selects the output type.
TEST_F(ReportRun, EveryOutputTypeIsWrittenAndReadsBack)
{
    const QStringList names = companies();
    // The row counts below are compared with this list, so it has to be long enough that a file
    // holding only a heading or a first page cannot pass.
    ASSERT_GE(names.size(), 60);
    // A company that is plain enough to be found in every format.
    QString probe;
    // Only letters and spaces, and more than six characters, so that no format has to quote or
    // escape the name. One with an ampersand would stand as &amp; in XML and HTML and a plain text
    // search would miss it. The first match is taken.
    for (const QString& n : names)
        if (!n.isEmpty() && n.size() > 6 && n.contains(QRegularExpression("^[A-Za-z ]+$"))) {
            probe = n;
            break;
        }
    ASSERT_FALSE(probe.isEmpty());

    // The checks capture names and probe by reference, so both must outlive the table. An ASSERT
    // inside a check returns from that lambda only: the test is marked as failed, but the loop
    // below still goes on to the next format.
    const struct {
        const char* file;
        std::function<void(const QString& path)> check;
    } cases[] = {
        {"list.csv",
         [&](const QString& path) {
             const QStringList lines = fileText(path).split("\r\n", Qt::SkipEmptyParts);
             // One line for the column names and one for each company: 60 companies make 61 lines.
             // The empty piece after the last line end is dropped by SkipEmptyParts and does not
             // count.
             ASSERT_EQ(lines.size(), names.size() + 1) << fileText(path).left(400).toStdString();
             EXPECT_TRUE(lines.first().contains("\"CITY\",\"COMPANY\",\"CONTACT\"")) << lines.first().toStdString();
             EXPECT_TRUE(fileText(path).contains(probe));
         }},
        {"list.txt",
         [&](const QString& path) {
             const QString text = fileText(path);
             EXPECT_TRUE(text.contains(probe));
             // A lower bound only, since a text page may hold headings and blank lines besides the
             // rows.
             EXPECT_GE(text.count('\n'), names.size());
         }},
        {"list.dbf",
         [&](const QString& path) {
             const xb::TablePtr t = xb::Table::open(path, xb::OpenMode::ReadOnly);
             EXPECT_EQ(t->recordCount(), names.size());
             // Stops here when the column is absent, before its values are read by name.
             ASSERT_GE(t->fieldIndex(u"COMPANY"), 0);
             QStringList got;
             // Record numbers run from 1 to recordCount() inclusive, not from 0.
             for (int r = 1; r <= t->recordCount(); ++r)
                 got << t->value(r, u"COMPANY").toString().trimmed();
             EXPECT_TRUE(got.contains(probe));
         }},
        {"list.xml",
         [&](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             QXmlStreamReader xml(&f);
             int companyElements = 0;
             bool found = false;
             while (!xml.atEnd()) {
                 xml.readNext();
                 if (xml.isStartElement() && xml.name().compare(QLatin1String("company"), Qt::CaseInsensitive) == 0) {
                     ++companyElements;
                     // readElementText() moves the reader on to the end of the element, so it may
                     // be called just once for each one. After the first match the short circuit
                     // skips it, and the outer loop walks over the text by itself; the count is
                     // the same either way.
                     found = found || xml.readElementText().trimmed() == probe;
                 }
             }
             // atEnd() is also true after a parse error, so the loop ends quietly on a document
             // that is cut short. This check tells that apart from a real end.
             EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
             EXPECT_EQ(companyElements, names.size());
             EXPECT_TRUE(found);
         }},
        {"list.doc", [&](const QString& path) { EXPECT_TRUE(fileText(path).contains(probe)); }},
        {"list.rtf",
         [&](const QString& path) {
             EXPECT_TRUE(fileText(path).startsWith("{\\rtf1"));
             EXPECT_TRUE(fileText(path).contains(probe));
         }},
        {"list.html",
         [&](const QString& path) { EXPECT_TRUE(fileText(path).contains(probe)); }},
        {"list.pdf",
         [&](const QString& path) {
             // The dash makes pdftotext write to standard output instead of to a file beside the
             // PDF.
             const QString text = command("pdftotext", {"-layout", path, "-"});
             EXPECT_TRUE(text.contains("Contact list")) << text.left(300).toStdString();
             EXPECT_TRUE(text.contains(probe)) << text.left(300).toStdString();
         }},
        {"list.xlsx",
         [&](const QString& path) {
             const QString sheet = command("unzip", {"-p", path, "xl/worksheets/sheet1.xml"});
             const QString strings = command("unzip", {"-p", path, "xl/sharedStrings.xml"});
             ASSERT_FALSE(sheet.isEmpty());
             // A workbook may keep a cell's text in the sheet itself or in the shared strings
             // table, where the sheet holds just an index. Searching both together accepts either
             // layout.
             EXPECT_TRUE((sheet + strings).contains(probe));
             EXPECT_GE(sheet.count("<row"), names.size());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString out = dir.filePath(QString::fromLatin1(c.file));
        const Result r = start({"report=Contact list", "filename=" + out, "noshow", "exit"});
        // Outside the lambdas an ASSERT ends the whole test, so a run that fails or writes nothing
        // is never passed to a check that would read a file that is not there.
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_TRUE(QFile::exists(out)) << r.err.toStdString();
        EXPECT_EQ(r.err, QString()); // nothing but what the README says
        EXPECT_EQ(r.out, QString());
        c.check(out);
    }
    // The version is kept for the next start; the data source these runs
    // named is theirs only, never the user's next default.
    xb::reg::reload();
    // The runs happened in other processes, which is why the settings are reloaded before this
    // look at them. An absent value and an empty one both pass, as a null QString equals an empty
    // one.
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, appKey + "Data", "DataSource", QString()), QString());
    EXPECT_FALSE(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, appKey, "Version", QString()).isEmpty());
}

TEST_F(ReportRun, DatesPrintWithFourDigitYears)
{
    // Every document of the printed report, and the diagnostic log.
    ASSERT_TRUE(writeFile(dir.filePath("program/LOG.TXT"), ""));
    // The lookahead keeps a long year from passing as a short one: 03/15/08 matches, while in
    // 03/15/2008 the match would have to end after 20, where another digit follows, so it is
    // refused.
    const QRegularExpression twoDigits(QStringLiteral("\\b\\d\\d/\\d\\d/\\d\\d(?!\\d)"));
    const QRegularExpression fourDigits(QStringLiteral("\\b\\d\\d/\\d\\d/\\d{4}\\b"));
    for (const char* name : {"list.pdf", "list.rtf", "list.htm", "list.doc"}) {
        SCOPED_TRACE(name);
        const QString out = dir.filePath(QString::fromLatin1(name));
        const Result r = start({"report=Contact list", "filename=" + out, "noshow", "exit"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QString text = out.endsWith(".pdf") ? command("pdftotext", {"-layout", out, "-"}) : fileText(out);
        // Both patterns are needed: without this one, a document with no dates in it at all would
        // pass the check for short years.
        EXPECT_TRUE(text.contains(fourDigits)) << text.left(600).toStdString();
        EXPECT_FALSE(text.contains(twoDigits)) << twoDigits.match(text).captured().toStdString();
    }
    // LOG.TXT was put in the program's folder before the first run, and the log is read only after
    // the four runs are over.
    const QString log = fileText(dir.filePath("program/DIAGNOSTIC.TXT"));
    EXPECT_TRUE(log.contains(fourDigits)) << log.left(300).toStdString();
    EXPECT_FALSE(log.contains(twoDigits)) << twoDigits.match(log).captured().toStdString();
}

// Each case gives the arguments, the exit status and a piece of the message, which must reach both
// standard error and the error log. A missing report or a run that breaks off gives 1; arguments
// that cannot be used give 2.
TEST_F(ReportRun, FailuresGiveTheirMessageLogEntryAndStatus)
{
    // Shared by most of the cases and created by none of them, so its absence after each run shows
    // that a failure leaves no empty or half-written file behind.
    const QString out = dir.filePath("out.csv");
    const struct {
        QStringList args;
        int status;
        const char* message;
    } cases[] = {
        {{"report=No such report", "filename=" + out, "exit"}, 1, "The report \"No such report\" cannot be found"},
        {{"report=No such report", "filename=" + out, "exit"}, 1, "The saved reports are: "},
        {{"report=No such report", "filename=" + out, "exit"}, 1, "Contacts by city and date"},
        // Without EXIT as well: the program has no window to go on to.
        {{"report=No such report", "filename=" + out}, 1, "cannot be found"},
        {{"report=Contact list", "filename=" + dir.filePath("out")}, 2, "has no extension"},
        {{"report=Contact list", "filename=" + dir.filePath("out.zzz"), "exit"}, 2, "No output type writes files ending in .zzz"},
        {{"report=Contact list", "filename=" + dir.filePath("out.docx"), "exit"}, 2,
         "may end in .txt, .csv"},
        {{"report=Contact list", "filename=" + dir.filePath("missing/folder/out.csv"), "exit"}, 1, "could not be run"},
        {{"report=Contacts by city and date", "filename=" + out, "value=Boston", "exit"}, 2,
         "asks for 2 values when it runs, and 1 VALUE parameters were given"},
        {{"report=Contacts by city and date", "filename=" + out, "value=Boston", "value=2008-02-30", "exit"}, 2,
         "VALUE2 \"2008-02-30\" is not a date"},
        {{"report=Contact list", "mailto=", "exit"}, 2, "No recipients were given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = start(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_TRUE(errorLog().contains(QLatin1String(c.message))) << errorLog().toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // A disk that is full, a folder that is not there: the file and the
    // system's reason, once, and nothing from the libraries.
    ASSERT_TRUE(QFile::link("/dev/full", dir.filePath("full.csv")));
    // Linux lets /dev/full be opened but fails writes to it for lack of space, so the first case
    // fails while writing through the link. The second fails earlier, when the file is to be
    // created in a folder that does not exist.
    const struct {
        QString file;
        QStringList said;
    } writes[] = {
        {dir.filePath("full.csv"), {dir.filePath("full.csv"), "No space left on device"}},
        {dir.filePath("missing/out.xlsx"), {dir.filePath("missing/out.xlsx"), "No such file or directory"}},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.file.toStdString());
        const Result r = start({"report=Contact list", "filename=" + w.file, "noshow", "exit"});
        EXPECT_EQ(r.status, 1);
        for (const QString& words : w.said)
            EXPECT_EQ(r.err.count(words, Qt::CaseInsensitive), 1) << words.toStdString() << " in: " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("another program")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("[ERROR]")) << r.err.toStdString();
    }

    // Yesterday's file stays when today's run fails.
    ASSERT_TRUE(writeFile(out, "yesterday"));
    // This report asks for two values and gets none, so the run is refused with status 2, and the
    // file of the same name must keep its old text.
    const Result r = start({"report=Contacts by city and date", "filename=" + out, "exit"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(fileText(out), QStringLiteral("yesterday"));
}

// Mistakes in the arguments, the parameters file or the login must end with status 2, nothing on
// standard output, and a message that holds each of the words listed for the case.
TEST_F(ReportRun, WhatTheCallerGotWrongIsNamedWithStatusTwo)
{
    const QString out = dir.filePath("out.csv");
    const QString missing = dir.filePath("none.txt");
    const QString open = dir.filePath("open.txt");
    ASSERT_TRUE(writeFile(open, "report=Contact list\nfilename=" + out.toUtf8() + "\n"));
    // The mode becomes 604, readable by other users. The file's contents are valid parameters, so
    // its permissions are the one thing left to refuse, and the message must tell the caller the
    // chmod that cures it.
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const QString full = "database=" + run->gm.fullSetName;
    const struct {
        QStringList args;
        // False in the cases that give a user of their own, true in those that leave the user out;
        // it is handed on to start().
        bool defaults;
        QStringList said;
    } cases[] = {
        // The report named in the file that cannot be read: not a success.
        {{"user=MASTER", full, "parameters=" + missing}, false, {missing, "Cannot find"}},
        {{"user=MASTER", full, "parameters=" + open}, false, {open, "chmod 600"}},
        {{"report=Contact list", "filname=" + out, "noshow", "exit"}, true, {"filname", "FILENAME"}},
        {{"user=MASTER", "database=Nowhere", "report=Contact list", "filename=" + out, "exit"}, false,
         {"\"Nowhere\"", run->gm.fullSetName, "Single Contact"}},
        // Two contact sets, none given and none used before.
        {{"user=MASTER", "report=Contact list", "filename=" + out, "exit"}, false,
         {"DATABASE", run->gm.fullSetName, "Single Contact"}},
        {{"user=NOBODY", full, "report=Contact list", "filename=" + out, "exit"}, false, {"NOBODY"}},
        // A misspelt name is named, and its value (a password here) is not repeated.
        {{"report=Contact list", "filename=" + out, "passwd=Hunter2x", "exit"}, true, {"passwd"}},
        {{"user=MASTER", "password=WRONG", full, "report=Contact list", "filename=" + out, "exit"}, false,
         {"MASTER", "password is not valid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Forgets the data source of earlier runs. Otherwise the case that gives no database could
        // fall back on one used before instead of having to ask for DATABASE.
        xb::reg::deleteKey(xb::reg::HKEY_CURRENT_USER, appKey + "Data");
        // Starts the error log afresh, so that the words looked for in it can only come from this
        // run.
        QFile::remove(dir.filePath("program/errorlog.dbf"));
        const Result r = start(c.args, c.defaults);
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
        for (const QString& words : c.said)
            EXPECT_TRUE(r.err.contains(words)) << words.toStdString() << " in: " << r.err.toStdString();
        // The log has the same words (the first of them are at its beginning).
        EXPECT_TRUE(errorLog().contains(c.said.first())) << errorLog().toStdString();
        EXPECT_FALSE(r.err.contains("start stopped at")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Hunter2x")) << r.err.toStdString();
        EXPECT_FALSE(errorLog().contains("Hunter2x"));
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(ReportRun, WhatWentWrongInTheRunIsNamedWithStatusOne)
{
    // A table that is not there: the run names it or its folder, once (the
    // users table's loss is no wrong password, the contact table's no
    // dialog text beside the run's message).
    const struct {
        // The table to take away, the path the message must hold exactly once, and words that
        // would point the user to the wrong cause. For the contact table the path is its folder,
        // and cleanPath() drops the trailing slash so that it is found with or without one.
        QString file;
        QString said;
        const char* notSaid;
    } cases[] = {{run->data + "USERS.DBF", run->data + "USERS.DBF", "password"},
                 {run->data + "REPMETA.DBF", run->data + "REPMETA.DBF", "could not be run."},
                 {run->gm.fullSetDir + "CONTACT1.DBF", QDir::cleanPath(run->gm.fullSetDir), "Error in SQL SELECT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString aside = dir.filePath(QStringLiteral("aside.dbf"));
        ASSERT_TRUE(QFile::rename(c.file, aside));
        QFile::remove(dir.filePath("program/errorlog.dbf"));
        const Result r = start({"report=Contact list", "filename=" + dir.filePath("out.csv"), "exit"});
        // The table goes back before the results are looked at, so a failed expectation cannot
        // leave the next case with two tables missing.
        ASSERT_TRUE(QFile::rename(aside, c.file));
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_EQ(r.err.count(c.said), 1) << r.err.toStdString();
        // At most once rather than exactly once: the loss of the users table or of the dictionary
        // need not bring the contact query into the message.
        EXPECT_LE(r.err.count("select CONTACT1."), 1) << r.err.toStdString(); // the statement once
        EXPECT_FALSE(r.err.contains(QLatin1String(c.notSaid))) << r.err.toStdString();
        EXPECT_FALSE(errorLog().isEmpty());
    }
}

TEST_F(ReportRun, AMissingOrStaleDisplayRunsOffscreenAndQuietly)
{
    // A display number nobody serves.
    int free = 90;
    // A local X server keeps a socket named X and its number in this folder. With X90 and X91
    // taken the search stops at 92, and a program sent to that display finds no socket there.
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free)))
        ++free;
    const QString display = ":" + QString::number(free);
    const struct {
        const char* what;
        std::map<QString, QString> environment;
    } cases[] = {
        {"no display, no session folder", {{"XDG_RUNTIME_DIR", QString()}}},
        {"a stale DISPLAY", {{"DISPLAY", display}}},
        {"xcb asked for without a server", {{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}}},
        {"a stale Wayland display", {{"WAYLAND_DISPLAY", "wayland-gone"}, {"QT_QPA_PLATFORM", "wayland"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes a file of its own, such as a_stale_DISPLAY.csv, so the check that the
        // file exists cannot be met by the run before it.
        const QString out = dir.filePath(QString::fromLatin1(c.what).replace(u' ', u'_') + ".csv");
        const Result r = start({"report=Contact list", "filename=" + out, "noshow", "exit"}, true, c.environment);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(out));
        // Falling back is not enough: a complaint about the display on standard error would reach
        // a scheduler as if something had gone wrong.
        EXPECT_EQ(r.err, QString());
    }
}

// The planted files are 64 equal bytes, not usable tables, so a run that took one of them up would
// not give the normal list. Upper and lower case names are both planted because file names on
// Linux differ by case.
TEST_F(ReportRun, ProgramTablesAreNotTakenFromTheCurrentFolder)
{
    // The run starts in a folder others could write to; what lies there
    // under the names of the program's tables is not read.
    for (const char* f : {"REPMETA.DBF", "TQResource.dbf", "TWRWizard.dbf", "repmeta.dbf"})
        ASSERT_TRUE(writeFile(dir.filePath(QString::fromLatin1(f)), QByteArray(64, '\x07')));
    const QString out = dir.filePath("list.csv");
    const Result r = start({"report=Contact list", "filename=" + out, "noshow", "exit"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    EXPECT_TRUE(fileText(out).contains("\"CITY\",\"COMPANY\""));
}

TEST_F(ReportRun, AGoldMineFolderIsNeverTheCommonFilesFolder)
{
    // GoldMine's own users table has no passwords of ours, and the program
    // would write its tables there.
    const QString system = run->gm.programDir + "System/";
    // The names of the files before the run, to compare with those after it: the refusal has to
    // come before the program creates tables of its own there.
    const QStringList before = QDir(system).entryList(QDir::Files);
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Options", "CommonFiles", system);
    const Result r = start({"report=Contact list", "filename=" + dir.filePath("out.csv"), "exit"});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("GoldMine program directory")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(system)) << r.err.toStdString();
    EXPECT_EQ(QDir(system).entryList(QDir::Files), before);
}

TEST_F(ReportRun, ValuesFilterTheReportAndTheReportsOwnWriterWritesTheGivenFile)
{
    // The city of the first contact, and how many share it.
    const xb::TablePtr t = xb::Table::open(run->gm.fullSetDir + "CONTACT1.DBF", xb::OpenMode::ReadOnly);
    const QString city = t->value(1, u"CITY").toString().trimmed();
    // Counted straight from the table under the report's conditions: not deleted, the same city
    // after trimming, and a valid creation date, because a contact without one cannot be on or
    // after 1900-01-01.
    int expected = 0;
    for (int r = 1; r <= t->recordCount(); ++r)
        if (!t->isDeleted(r) && t->value(r, u"CITY").toString().trimmed() == city
            && t->value(r, u"CREATEON").toDate().isValid())
            ++expected;
    t->close();
    ASSERT_FALSE(city.isEmpty());

    const QString out = dir.filePath("city.csv");
    // The values are taken in the order given: the city first, then the date as year, month and
    // day.
    Result r = start({"report=Contacts by city and date", "filename=" + out, "value=" + city, "value=1900-01-01", "noshow",
                      "exit"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The rows and one line of column names: three matching contacts make four lines.
    EXPECT_EQ(fileText(out).split("\r\n", Qt::SkipEmptyParts).size(), expected + 1) << fileText(out).toStdString();

    // A value with an apostrophe is a value to the database: the query runs
    // and finds no such city.
    r = start({"report=Contacts by city and date", "filename=" + dir.filePath("none.csv"), "value=O'Fallon",
               "value=1900-01-01", "noshow", "exit"});
    EXPECT_EQ(r.status, 1);
    // Had the apostrophe been pasted into the statement it would have ended the text there and
    // brought a syntax error. This message shows that the query ran and came back empty, which
    // still counts as a failed run.
    EXPECT_TRUE(r.err.contains("No records were found")) << r.err.toStdString();

    // The stored writer (text) writes the file the command line names.
    const QString given = dir.filePath("given.csv");
    // The report's stored choice of writer wins over the .csv ending, while the file name from the
    // command line wins over the stored one. The checks below take these two apart.
    r = start({"report=Contacts as text", "filename=" + given, "noshow", "exit"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_TRUE(QFile::exists(given));
    EXPECT_FALSE(QFile::exists(dir.filePath("stored.txt")));
    EXPECT_FALSE(fileText(given).contains("\",\"")); // not the delimited writer's
}

TEST_F(ReportRun, EmailGoesToTheRecipientsOrFailsWithTheReason)
{
    const auto hkcu = xb::reg::HKEY_CURRENT_USER;
    xb::reg::writeString(hkcu, appKey + "Registration", "Email", "reports@example.com");
    {
        SmtpSink sink;
        xb::reg::writeString(hkcu, appKey + "Registration", "MailServer", "127.0.0.1:" + QString::number(sink.port()));
        const Result r = start({"report=Contact list", "mailto=ann@example.com", "subject=Weekly contacts",
                                "body=The list.", "exit"});
        // The sink gathers commands and data while the program talks to it, so both are read only
        // after the exchange has ended.
        sink.wait();
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(sink.commands.contains("RCPT TO:<ann@example.com>")) << sink.commands.join('|').toStdString();
        EXPECT_TRUE(sink.data.contains("Subject: Weekly contacts"));
        // The report's name is the attachment's name only.
        EXPECT_TRUE(sink.data.contains("Contact list.PDF")) << sink.data.left(2000).toStdString();
    }
    // Nobody listens: the run fails with the reason, and no box waits.
    int closedPort = 0;
    {
        SmtpSink probe;
        // Kept outside the block, because the port is needed as a number after the sink that held
        // it has gone.
        closedPort = probe.port();
        xb::reg::writeString(hkcu, appKey + "Registration", "MailServer", "127.0.0.1:" + QString::number(closedPort));
        const Result r = start({"report=Contact list", "mailto=ann@example.com", "exit"});
        // The sink took the one connection and went: the second one fails.
        Q_UNUSED(r);
    }
    // The mail server setting still names the port of the sink that went out of scope, so this
    // connection is refused.
    const Result r = start({"report=Contact list", "mailto=ann@example.com", "exit"});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("could not be sent")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Couldn't connect to server")) << r.err.toStdString();
    EXPECT_TRUE(errorLog().contains("could not be sent")) << errorLog().toStdString();
}

TEST_F(ReportRun, WithoutFoldersSetTheSampleBesideTheProgramIsUsed)
{
    // No folders in the settings: the sample installation beside the
    // program's folder, with the program's folder named after it.
    xb::reg::deleteKey(xb::reg::HKEY_CURRENT_USER, appKey + "Options");
    const sampledb::Installation gm = sampledb::writeInstallation(dir.filePath("sampledb"));
    // The program looks for its common files under exactly this folder name inside the sample
    // installation, so the tables are copied there from the fixture's data folder.
    const QString common = dir.filePath("sampledb/Tarnwell Query");
    QDir().mkpath(common);
    for (const QString& f : QDir(run->data).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(run->data + f, common + u'/' + f));
    const QString out = dir.filePath("sample.csv");
    const Result r = start({"report=Contact list", "filename=" + out, "noshow", "exit"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(out));
    // Nothing was stored: the setup dialog stores the folders it is given.
    xb::reg::reload();
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, appKey + "Options", "TargetApp", QString()), QString());
}

TEST_F(ReportRun, TheDictionaryIsBuiltOncePerRunAndASavedCopyServesTheNextRun)
{
    // The diagnostic log names each step of the dictionary build.
    QFile(dir.filePath("program/LOG.TXT")).open(QIODevice::WriteOnly);
    const QString diagnostic = dir.filePath("program/DIAGNOSTIC.TXT");
    const QString step = QStringLiteral("GoldMineFieldMetaData.GetDetailTypes");
    // Removes the saved dictionary's table, memo and index files together. It is called before the
    // runs, so that the first one finds no copy, and again at the end, so that none stays in the
    // data folder.
    const auto removeCopy = [&] {
        for (const char* f : {"GMMeta.dbf", "GMMeta.fpt", "GMMeta.cdx"})
            QFile::remove(run->data + QLatin1String(f));
    };
    removeCopy();
    // The order matters: the third run builds nothing only because the second one has left its
    // copy.
    const struct {
        const char* name;
        bool keepDictionary;
        int builds;
    } runs[] = {
        {"without the saved dictionary", false, 1},
        {"keeping it: built and saved", true, 1},
        {"keeping it: the saved copy is read", true, 0},
    };
    QString first;
    for (const auto& c : runs) {
        SCOPED_TRACE(c.name);
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Options", "SaveMetaData",
                             c.keepDictionary ? "Y" : "N");
        // Without this the count of build steps could include those of the run before.
        QFile::remove(diagnostic);
        const QString out = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_') + ".csv");
        const Result r = start({"report=Contact list", "filename=" + out, "noshow", "exit"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(fileText(diagnostic).count(step), c.builds) << fileText(diagnostic).left(3000).toStdString();
        EXPECT_EQ(QFile::exists(run->data + "GMMeta.dbf"), c.keepDictionary);
        // Every run writes the same list.
        if (first.isEmpty())
            first = fileText(out);
        else
            EXPECT_EQ(fileText(out), first);
    }
    // Three equal but nearly empty files would satisfy the comparison above; the size rules that
    // out.
    EXPECT_GT(first.size(), 1000);
    removeCopy();
}

TEST_F(ReportRun, TheSampleCrossTabRunsToItsOwnPageAndToPdf)
{
    // The shipped reports in the common folder.
    const QString shipped = dir.filePath("shipped") + u'/';
    // A second common folder is put together so that the fixture's own stays as it is. The Reports
    // files are left out of the copy because that table is built anew from the shipped text file.
    QDir().mkpath(shipped);
    for (const QString& f : QDir(run->data).entryList(QDir::Files))
        if (!f.startsWith("Reports.", Qt::CaseInsensitive))
            ASSERT_TRUE(QFile::copy(run->data + f, shipped + f));
    TWBuildReportsTable(sourceDir() + "/data/reports.tsv", shipped + "Reports.dbf");
    // The shipped dictionary, its tables in the open contact set.
    QFile::remove(shipped + "REPMETA.DBF");
    QFile::remove(shipped + "REPMETA.FPT");
    // The new dictionary stays open in this session under the returned alias, through which the
    // rows below are changed.
    const QString alias = GoldMineWriteDictionary(sourceDir() + "/data/goldminemeta.tsv", shipped + "REPMETA.DBF");
    ASSERT_FALSE(alias.isEmpty());
    xb::WorkArea* meta = xb::currentSession().findAlias(alias);
    // Taken before the next row is added, so the loop visits just the dictionary's own rows: with
    // 20 of them the added one is number 21 and is not reached.
    const int tables = meta->table()->recordCount();
    // This D row ties the name GoldMine to the folder of the full contact set. The loop then
    // writes that name into the DATABASE field of the C rows, which is how they are led to the
    // tables in that folder.
    run::addRow(meta, {{"RECTYPE", Value("D")}, {"OBJECTNAME", Value("GoldMine")}, {"ALIASCAP", Value("NATIVE")},
                       {"FIELDEXPR", Value(run->gm.fullSetDir, xb::Type::Memo)}, {"REPORTABLE", Value(true)}});
    for (int r = 1; r <= tables; ++r)
        if (meta->table()->value(r, u"RECTYPE").toString() == u"C")
            meta->table()->setValue(r, meta->table()->fieldIndex(u"DATABASE"), Value("GoldMine"));
    // The tables must be closed before the program, a process of its own, opens the same files.
    // The meta pointer is not to be used after this.
    xb::currentSession().closeAll();
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Options", "CommonFiles", shipped);

    const QString page = dir.filePath("history.htm");
    Result r = start({"report=History by user and month", "filename=" + page, "noshow", "exit"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString html = fileText(page);
    EXPECT_TRUE(html.contains("class=\"grandtotal\"")) << html.left(600).toStdString();
    EXPECT_TRUE(html.contains(">Totals:<"));
    EXPECT_TRUE(html.contains(">MASTER<"));

    const QString pdf = dir.filePath("history.pdf");
    r = start({"report=History by user and month", "filename=" + pdf, "noshow", "exit"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The layout option keeps words of one printed line together, so the report's title can be
    // found as one piece of text.
    const QString text = command("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains("History Minutes by User and Month")) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("Totals:"));
}
