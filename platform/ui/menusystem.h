#pragma once
// The platform's main window and its menu system: pads on the main window's
// menu bar, named popups of numbered bars, skip conditions and selection
// commands given as texts. The system's menu objects drive it; it knows
// nothing of them. Qt does the showing (QMainWindow, QMenuBar, QMenu,
// QAction).
//
// Prompts use the platform's marking: "\<" before the access-key letter,
// "\-" as a whole prompt a separator, a leading "\" an unavailable bar. Any
// other character, "&" included, is shown as it stands.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QMainWindow;
class QMenu;
class QMenuBar;

namespace xb::ui {

// --- the main window -------------------------------------------------------

// The main window, made on first use (hidden).
QMainWindow* mainWindow();
bool mainWindowExists();
// Asked when the user closes the main window: true lets it close. Without
// a handler the window closes.
void setMainWindowCloseHandler(std::function<bool()> handler);
// Deletes the main window with its menu bar (the end of the run; tests).
void releaseMainWindow();

// --- hooks -------------------------------------------------------------------

// A skip condition: true makes the pad or bar unavailable. An evaluator
// that throws makes it unavailable too; the failure is reported once per
// condition text through the failure log.
using SkipEvaluator = std::function<bool(const QString& condition)>;
// A selection command; an exception it throws is reported once per command
// text through the failure log, and its bar is unavailable from then on.
using CommandRunner = std::function<void(const QString& command)>;
void setMenuScriptHooks(SkipEvaluator evaluate, CommandRunner run);
// Evaluates a bar's reason text.
void setMenuReasonEvaluator(std::function<QString(const QString& expression)> evaluate);
// Where a failed condition or command is written (default: a warning).
using FailureLog = std::function<void(const QString& what, const QString& text, const QString& message)>;
void setMenuFailureLog(FailureLog log);
// Writes one failure (for menus of the system's own that evaluate texts).
void logMenuFailure(const QString& what, const QString& text, const QString& message);
// Built-in commands (system bars such as "_med_cut"): run says whether to
// run it now, else whether it is available now. Unknown names: false.
using SystemBarHandler = std::function<bool(const QString& name, bool run)>;
void setSystemBarHandler(SystemBarHandler handler);

// The number of a built-in command (negative, the same for every popup).
int systemBarNumber(const QString& name);
// The prompt as Qt shows it: "\<" becomes the access key, "&" stays text.
QString displayPrompt(const QString& prompt);

// --- pads ---------------------------------------------------------------------

struct PadDefinition {
    QString prompt;
    QString key;      // "ALT+F"
    QString message;  // status-bar text
    QString skip;     // condition text
    QString position; // "before NAME" / "after NAME"; empty: at the end
};
// Defines the pad (a pad of that name is replaced in its place).
void definePad(const QString& name, const PadDefinition& pad);
// Choosing the pad opens the popup.
void onPadPopup(const QString& pad, const QString& popup);
void releasePad(const QString& name);
void releaseAllPads();
bool isPadDefined(const QString& name);
// The pads in menu-bar order.
QStringList padNames();
QString padPrompt(const QString& name);
// Whether the pad's skip condition allows it now.
bool isPadEnabled(const QString& name);

// --- popups ---------------------------------------------------------------------

// Makes the popup (an existing one keeps its bars).
void definePopup(const QString& name);
void releasePopup(const QString& name);
bool popupExists(const QString& name);
// The Qt menu of a popup (tests, screenshots); null when there is none.
QMenu* popupMenu(const QString& name);
// Opens the popup below its pad (or at the mouse) and returns when it has
// closed.
void activatePopup(const QString& name);

// --- bars -------------------------------------------------------------------------

struct BarDefinition {
    QString prompt;
    QString message;
    QString skip;
    QString key;     // "CTRL+N"
    QString keyText; // "Ctrl+N"
    // "before N" / "after N" (a bar number); empty or an anchor not in the
    // popup: at the end.
    QString position;
    QString picture; // a built-in command's picture ("_mfi_new") or a file
    bool inverted = false;
    bool expandBar = false; // the "mru" bar of a short menu
    // Expression text giving why the bar is unavailable (shown as its tip
    // while it is); empty: none.
    QString reason;
};
// number is the bar number, or systemBarNumber() of the built-in command
// the bar stands for. A bar of that number is replaced in its place.
void defineBar(const QString& popup, int number, const BarDefinition& bar, const QString& systemBar = QString());
void onSelectionBar(const QString& popup, int number, const QString& command);
void onBarPopup(const QString& popup, int number, const QString& subPopup);
void releaseBar(const QString& popup, int number);
void markBar(const QString& popup, int number, bool marked);
bool isBarMarked(const QString& popup, int number);
bool isBarDefined(const QString& popup, int number);
// The bar numbers in the order shown.
QList<int> barNumbers(const QString& popup);
// The number of the last bar shown (0 when none).
int lastBarNumber(const QString& popup);
QString barPrompt(const QString& popup, int number);
// Evaluates the skip condition (and the built-in availability) now.
bool isBarEnabled(const QString& popup, int number);
// Why the bar is unavailable (its reason text evaluated); empty: none known.
QString barDisabledReason(const QString& popup, int number);
// Chooses the bar as the user would: false when it is unavailable.
bool chooseBar(const QString& popup, int number);

// --- the menu bar ---------------------------------------------------------------

// The menu bar shown and active (SET SYSMENU ON).
void showMenuBar();
// The default menu bar of the platform (no pads of the program's).
void setDefaultMenuBar();

} // namespace xb::ui
