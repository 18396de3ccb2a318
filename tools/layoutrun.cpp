/*
 * Turns a command line into one report run: it checks the options, opens the table read-only in
 * the current data session, sends the report's pages into a PDF or PNG sink and prints the counts
 * of records and pages. The page range and the resolution are checked before the table is opened,
 * so a wrong command line leaves the session untouched and ends with code 2. Errors from opening
 * or ordering the table arrive as exceptions, those of the report in its result, and both end with
 * code 1.
 */
#include "tools/layoutrun.h"

#include "platform/report/output.h"
#include "platform/report/runner.h"
#include "platform/runtime/error.h"
#include "platform/table/session.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace layoutrun {

int run(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Runs a report definition over a table into PDF or PNG pages."));
    p.addPositionalArgument(QStringLiteral("layout"), QStringLiteral("The report definition table (.frx, .lbx)."));
    p.addPositionalArgument(QStringLiteral("table"), QStringLiteral("The table whose records the report prints."));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("Write the report to this PDF file."),
                                 QStringLiteral("file"));
    const QCommandLineOption png(QStringLiteral("png"),
                                 QStringLiteral("Write one PNG per page; %1 in the name is the page number."),
                                 QStringLiteral("pattern"));
    const QCommandLineOption dpi(QStringLiteral("dpi"), QStringLiteral("Resolution of the PNG pages (default 96)."),
                                 QStringLiteral("n"), QStringLiteral("96"));
    const QCommandLineOption pages(QStringLiteral("pages"), QStringLiteral("Only pages from-to (e.g. 2-5)."),
                                   QStringLiteral("range"));
    const QCommandLineOption order(QStringLiteral("order"),
                                   QStringLiteral("Print the records in the order of this expression."),
                                   QStringLiteral("expression"));
    const QCommandLineOption noHooks(QStringLiteral("no-hooks"),
                                     QStringLiteral("Leave out the bands' on-entry and on-exit expressions."));
    const QCommandLineOption summary(QStringLiteral("summary"), QStringLiteral("Group and report totals only."));
    p.addOptions({pdf, png, dpi, pages, order, noHooks, summary});
    // The parser takes the first entry for the program name, and args come without one, so a name
    // is put in front. parse() hands errors back here, where process() would end the whole
    // program.
    if (!p.parse(QStringList{QStringLiteral("twlayoutrun")} + args)) {
        err << p.errorText() << "\n";
        return 2;
    }
    const QStringList pos = p.positionalArguments();
    // Equal flags mean that both outputs or neither were asked for; just one of them must be set.
    if (pos.size() != 2 || (p.isSet(pdf) == p.isSet(png))) {
        err << "usage: twlayoutrun LAYOUT TABLE (--pdf FILE | --png PATTERN) [--dpi N] [--pages A-B] [--order EXPR] "
               "[--no-hooks] [--summary]\n";
        return 2;
    }
    xb::report::RunOptions options;
    options.runHooks = !p.isSet(noHooks);
    options.summaryOnly = p.isSet(summary);
    if (p.isSet(pages)) {
        // "2-5" gives two parts. A lone "3" gives one, so lastPage keeps its default and b stays
        // true. "-5" and "2-" have an empty part, which toInt refuses.
        const QStringList range = p.value(pages).split(u'-');
        bool a = false, b = true;
        options.firstPage = range.value(0).toInt(&a);
        if (range.size() > 1)
            options.lastPage = range.value(1).toInt(&b);
        if (!a || !b || options.firstPage < 1 || options.lastPage < options.firstPage) {
            err << "--pages wants a range such as 2-5\n";
            return 2;
        }
    }
    bool dpiOk = false;
    // The option's default of 96 lets this pass when --dpi is absent. A bad value is refused even
    // for a PDF, which does not use it.
    const int resolution = p.value(dpi).toInt(&dpiOk);
    if (!dpiOk || resolution < 10 || resolution > 1200) {
        err << "--dpi wants a number from 10 to 1200\n";
        return 2;
    }

    xb::DataSession& s = xb::currentSession();
    xb::SelectScope keep;
    int area = 0;
    try {
        area = s.use(pos[1], QString(), 0, xb::OpenMode::ReadOnly, true);
        if (p.isSet(order))
            s.area(area).indexOn(p.value(order), QStringLiteral("TWREPORT"));
    } catch (const xb::Error& e) {
        err << "twlayoutrun: " << pos[1] << ": " << e.message() << "\n";
        return 1;
    }
    const QString alias = s.area(area).alias();
    std::unique_ptr<xb::report::PageSink> sink;
    // Points into the object that sink owns, so that the files can be counted after the run. For a
    // PDF it stays null, which also selects the wording of the summary.
    xb::report::PngOutput* pngSink = nullptr;
    if (p.isSet(pdf)) {
        sink = std::make_unique<xb::report::PdfOutput>(p.value(pdf), QFileInfo(pos[0]).completeBaseName());
    } else {
        auto o = std::make_unique<xb::report::PngOutput>(p.value(png), resolution);
        pngSink = o.get();
        sink = std::move(o);
    }
    const xb::report::RunResult r = xb::report::runReportFile(pos[0], alias, *sink, options);
    // Closed before the result is looked at, so that a report that failed gives the table back as
    // well.
    s.closeArea(area);
    for (const QString& w : r.warnings)
        err << "twlayoutrun: warning: " << w << "\n";
    if (!r.ok) {
        err << "twlayoutrun: " << r.error << "\n";
        return 1;
    }
    out << r.records << " records, " << r.pages << " pages";
    if (pngSink)
        out << " (" << pngSink->files().size() << " PNG files)";
    else
        out << " to " << p.value(pdf);
    out << "\n";
    return 0;
}

} // namespace layoutrun
