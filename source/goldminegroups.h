#pragma once
// GoldMine groups and File-menu entries: a report's contacts become the
// members of a GoldMine contact group (replacing the current GoldMine user's
// group of that name), and GoldMine's File menu gets an entry that starts
// the program or runs a report. GoldMine is reached through its link
// (platform/os/goldmine.h); the group's rows in CONTGRPS through the SQL
// pass-through.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What the group dialog hands back.
struct GoldMineGroupChoice {
    bool ok = false;
    QString group;
    QString code;
};

// The names of the user's groups for the dialog's list (cursor CONTGRPS with
// the column REF while it runs), trimmed, empty ones left out.
QStringList TWGoldMineGroupNames(const QString& user);

// The whole command: asks GoldMine for its user, lets choose() pick the group
// (it receives the user's group names), runs the report through run() (which
// leaves the result cursor, with its ACCOUNTNO column, selected; false when
// the run failed) and fills the group. Messages go to the user through
// oMessage; status texts through status().
void TWCreateGoldMineGroup(const std::function<GoldMineGroupChoice(const QStringList& names)>& choose,
                           const std::function<bool()>& run,
                           const std::function<void(const QString&)>& status = {});

// The group command over the main reports window (a window object reached by
// its members: oFieldsCollection, lRefreshData, cOutput, cReportName,
// Finish(), SelectReport()): the report selected there is run without output,
// with the account number added as its last column when it lacks it, and
// selected again afterwards, which drops that column again.
void TWCreateGoldMineGroupInWindow(QObject* window,
                                   const std::function<GoldMineGroupChoice(const QStringList& names)>& choose);
// Whether the group command is unavailable: no window, no report selected
// or a report group selected.
bool TWCanCreateGoldMineGroup(QObject* window);

// The File-menu entry of the program (an empty report name) or of a report,
// as GoldMine keeps it: caption, command line, a blank and "1".
QString TWGoldMineMenuEntry(const QString& programPath, const QString& reportName);
// Writes that entry into the current GoldMine user's INI file (the first of
// opt1 to opt19 that is empty or already holds it).
void TWAddToGoldMineMenu(const QString& programPath, const QString& reportName);
