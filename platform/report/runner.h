#pragma once
// The report runner: lays a report definition out over the records of a
// work area into pages of drawing items and hands each page to a sink as
// soon as it is complete, so memory does not grow with the page count.
// Expressions (fields, print-when, group, variables, band hooks) go through
// the expression language with the report's work area selected; the
// variables, _PAGENO and _PAGETOTAL are bound as variables while it runs.

#include "platform/report/definition.h"
#include "platform/report/pages.h"

#include <QString>
#include <QStringList>

#include <climits>
#include <functional>

namespace xb::report {

struct RunOptions {
    bool runHooks = true;       // evaluate the bands' on-entry and on-exit expressions
    bool summaryOnly = false;   // group and report totals without detail lines
    int firstPage = 1;          // pages outside the range are laid out but not handed on
    int lastPage = INT_MAX;
    int maxPages = 1000000;     // a report that would print more stops with an error
    // Asked before each record; true stops the run with an error.
    std::function<bool()> stop;
    // How the texts of group expressions compare (0: the same group): the
    // rule the records were sorted by. Empty: exactly, as they stand.
    std::function<int(QStringView, QStringView)> compareGroupText;
};

struct RunResult {
    bool ok = false;
    QString error;              // why the run stopped
    int pages = 0;              // pages laid out
    int records = 0;
    QStringList warnings;       // what was left out (missing pictures, unknown rows)
};

// Two values of a group expression belong to the same group: texts
// compared by `compare` without their trailing blanks, anything else (and
// texts without `compare`) exactly.
bool sameGroupValue(const Value& a, const Value& b, const std::function<int(QStringView, QStringView)>& compare);

// Runs the layout over the work area of alias (empty: the selected area) in
// the current data session. The record pointer ends at the end of the table.
RunResult runReport(const ReportDefinition& def, const QString& alias, PageSink& sink,
                    const RunOptions& options = RunOptions());
// Reads the definition table first; errors of the file are the result's.
RunResult runReportFile(const QString& definitionPath, const QString& alias, PageSink& sink,
                        const RunOptions& options = RunOptions());

class FontMeasure;

// One text or field object's lines as the runner draws them at (x, y) in a
// box w by h: wrapped or cut to the box, aligned, over its background when
// it is opaque. Returns the height used.
double appendTextItems(QList<DrawItem>& items, const ReportObject& o, const FontMeasure& m, const QString& text,
                       double x, double y, double w, double h, bool stretch, bool numeric);
// A line or box object as drawn at (x, y).
DrawItem shapeItem(const ReportObject& o, double x, double y);
// An object as a layout editor shows it, drawn by the runner's own code: a
// field shows its expression, a text its text, a picture that cannot be
// read its frame.
QList<DrawItem> designItems(const ReportObject& o, const PageSettings& page, double x, double y);

// A sink that keeps every page (the preview, tests).
class PageCollector : public PageSink {
public:
    void page(const Page& p) override { pages << p; }
    QList<Page> pages;
};

} // namespace xb::report
