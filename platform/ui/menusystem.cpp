/*
 * Keeps the menu as plain records (pads, popups and their bars) in one shared state and derives
 * the Qt menus from them. Defining a pad or bar edits its record, then rebuilds the menu bar or
 * that popup from scratch. A click travels by popup name and bar number through a zero timer to
 * chooseBar, which asks again whether the bar is enabled before it calls the system bar handler or
 * the command runner. Conditions, commands and logging go through hooks set from outside, and the
 * menus can be built before those are set.
 */
#include "platform/ui/menusystem.h"

#include "platform/lang/functions.h"
#include "platform/runtime/error.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QTimer>

namespace xb::ui {

namespace {

class MainWindow : public QMainWindow {
public:
    // With no handler set the window simply closes.
    std::function<bool()> closeHandler;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The handler (EXIT_APP) may end the run, or refuse.
        if (!closeHandler || closeHandler())
            e->accept();
        else
            e->ignore();
    }
};

// One line of a popup, found by its number. A systemBar takes precedence over command when the bar
// is chosen, and a subPopup leaves it without a click action of its own.
struct Bar {
    int number = 0;
    QString systemBar;
    BarDefinition def;
    QString command;
    QString subPopup;
    bool marked = false;
    bool failed = false; // its command failed: unavailable from then on
    // Guarded: becomes null when Qt deletes the action, so it is tested before use.
    QPointer<QAction> action;
};

struct Popup {
    QString name;
    QList<Bar> bars;
    QPointer<QMenu> menu;
};

struct Pad {
    QString name;
    PadDefinition def;
    QString popup;
    QPointer<QAction> action;
};

struct State {
    QPointer<MainWindow> window;
    // Kept here as well as in the window, so that a window created later gets it too.
    std::function<bool()> closeHandler;
    QList<Pad> pads;
    QHash<QString, Popup> popups; // by upper-case name
    QHash<QString, int> systemBars;
    SkipEvaluator evaluate;
    std::function<QString(const QString&)> reasonEvaluate;
    CommandRunner run;
    FailureLog log;
    SystemBarHandler systemBar;
    // Failures already reported, as built in reportOnce.
    QSet<QString> logged;
};

State& state()
{
    // Built on the first call, so it exists in time whatever the order of static initialisation.
    static State s;
    return s;
}

QString key(const QString& name)
{
    return name.trimmed().toUpper();
}

// The pointer leads into the hash: look the popup up again after popups have been added or
// removed.
Popup* findPopup(const QString& name)
{
    auto it = state().popups.find(key(name));
    return it == state().popups.end() ? nullptr : &it.value();
}

// Accepts a null popup so that findPopup's result can be passed straight in. The pointer is good
// until the bar list changes.
Bar* findBar(Popup* p, int number)
{
    if (!p)
        return nullptr;
    for (Bar& b : p->bars)
        if (b.number == number)
            return &b;
    return nullptr;
}

int padIndex(const QString& name)
{
    const QString k = key(name);
    for (int i = 0; i < state().pads.size(); ++i)
        if (key(state().pads[i].name) == k)
            return i;
    return -1;
}

// "before X" / "after X": the word and the anchor.
std::pair<QString, QString> splitPosition(const QString& position)
{
    const QString p = position.trimmed();
    const int space = p.indexOf(u' ');
    // "BEFORE Edit" gives "before" and "Edit". A lone word gives two empty strings, which callers
    // treat as no anchor.
    if (space < 0)
        return {};
    return {p.left(space).toLower(), p.mid(space + 1).trimmed()};
}

void reportOnce(const QString& what, const QString& text, const QString& message)
{
    // The message is not part of the key: a condition is evaluated at each opening of its menu and
    // would otherwise fill the log, even when its message varies.
    const QString k = what + u'\n' + text;
    if (state().logged.contains(k))
        return;
    state().logged.insert(k);
    if (state().log)
        state().log(what, text, message);
    else
        qWarning("%s failed: %s: %s", qPrintable(what), qPrintable(text), qPrintable(message));
}

// True when the condition makes the item unavailable.
bool skipped(const QString& condition)
{
    if (condition.trimmed().isEmpty())
        return false;
    // Without an evaluator, as without a condition, the item stays available.
    if (!state().evaluate)
        return false;
    try {
        return state().evaluate(condition);
    } catch (const xb::Error& e) {
        reportOnce(QStringLiteral("Menu skip condition"), condition, e.message());
        // A condition that cannot be evaluated counts as met, so the item is off rather than
        // wrongly on.
        return true;
    }
}

// Why a bar is unavailable, from its reason text (a failure gives none).
QString barReason(const Bar& b)
{
    if (b.failed)
        return QStringLiteral("This command failed; see the error log.");
    if (b.def.reason.trimmed().isEmpty() || !state().reasonEvaluate)
        return QString();
    try {
        return state().reasonEvaluate(b.def.reason);
    } catch (const xb::Error&) {
        return QString();
    }
}

// A leading backslash disables a bar, except in "\<", which marks the access key, and in "\-", the
// separator. "\Save" is disabled, "\<Save" is not, and "\\<Save" is disabled with an access key.
bool promptDisabled(const QString& prompt)
{
    return prompt.startsWith(u'\\') && !prompt.startsWith(QLatin1String("\\<"))
        && prompt != QLatin1String("\\-");
}

// Removes the spaces around the parts and spells the modifiers as PortableText does, whatever the
// desktop language: "CTRL + S" becomes "Ctrl+S".
QKeySequence keySequence(const QString& text)
{
    QStringList parts = text.trimmed().split(u'+', Qt::SkipEmptyParts);
    for (QString& part : parts) {
        const QString up = part.trimmed().toUpper();
        if (up == u"CTRL")
            part = QStringLiteral("Ctrl");
        else if (up == u"ALT")
            part = QStringLiteral("Alt");
        else if (up == u"SHIFT")
            part = QStringLiteral("Shift");
        else
            part = part.trimmed();
    }
    return QKeySequence::fromString(parts.join(u'+'), QKeySequence::PortableText);
}

QIcon pictureIcon(const QString& picture)
{
    const QString p = picture.trimmed();
    if (p.isEmpty())
        return {};
    // Without a leading underscore the text is a file path, and a missing file gives no icon.
    if (!p.startsWith(u'_'))
        return QFileInfo(p).isFile() ? QIcon(p) : QIcon();
    // The pictures of the built-in commands: the desktop theme's, else Qt's
    // where Qt has one that means the same (none rather than a wrong one).
    static const QHash<QString, std::pair<const char*, QStyle::StandardPixmap>> pictures = {
        {QStringLiteral("_mfi_new"), {"document-new", QStyle::SP_FileIcon}},
        {QStringLiteral("_mfi_open"), {"document-open", QStyle::SP_DialogOpenButton}},
        {QStringLiteral("_mfi_prevu"), {"document-print-preview", QStyle::SP_CustomBase}},
        {QStringLiteral("_mfi_sysprint"), {"document-print", QStyle::SP_CustomBase}},
        {QStringLiteral("_mfi_pgset"), {"document-page-setup", QStyle::SP_CustomBase}},
        {QStringLiteral("_mfi_import"), {"document-import", QStyle::SP_ArrowDown}},
        {QStringLiteral("_mfi_export"), {"document-export", QStyle::SP_ArrowUp}},
        {QStringLiteral("_mst_about"), {"help-about", QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("_mst_techs"), {"help-contents", QStyle::SP_DialogHelpButton}},
        {QStringLiteral("_mst_hpsch"), {"help-contents", QStyle::SP_DialogHelpButton}},
        {QStringLiteral("_mtl_option"), {"preferences-system", QStyle::SP_CustomBase}},
        {QStringLiteral("_mwi_view"), {"view-list-details", QStyle::SP_CustomBase}},
        {QStringLiteral("_med_cut"), {"edit-cut", QStyle::SP_CustomBase}},
        {QStringLiteral("_med_copy"), {"edit-copy", QStyle::SP_CustomBase}},
        {QStringLiteral("_med_paste"), {"edit-paste", QStyle::SP_CustomBase}},
        {QStringLiteral("_med_undo"), {"edit-undo", QStyle::SP_ArrowBack}},
        {QStringLiteral("_med_redo"), {"edit-redo", QStyle::SP_ArrowForward}},
    };
    const auto it = pictures.find(p.toLower());
    if (it == pictures.end())
        return {};
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(it->first));
    // SP_CustomBase in the table marks a command with no fitting Qt picture; it stays without an
    // icon when the theme has none. Asking for the style needs a running application, hence qApp.
    if (icon.isNull() && it->second != QStyle::SP_CustomBase && qApp)
        icon = QApplication::style()->standardIcon(it->second);
    return icon;
}

void rebuildMenuBar();
void rebuildPopup(Popup& p);

// Makes the popup's menu on first need, as a child of the main window, which is created too if
// there is none. The signal handlers capture the name and look the record up each time, since it
// may have moved or been released by then.
QMenu* ensureMenu(Popup& p)
{
    if (!p.menu) {
        p.menu = new QMenu(mainWindow());
        p.menu->setObjectName(p.name);
        p.menu->setToolTipsVisible(true);
        const QString name = p.name;
        QObject::connect(p.menu, &QMenu::aboutToShow, p.menu, [name] {
            Popup* popup = findPopup(name);
            if (!popup)
                return;
            for (Bar& b : popup->bars)
                if (b.action && !b.action->isSeparator()) {
                    // The full test, skip condition and system bar handler included, runs when the
                    // menu opens, so that the bars show the current state.
                    const bool enabled = isBarEnabled(name, b.number);
                    b.action->setEnabled(enabled);
                    b.action->setToolTip(enabled ? QString() : barReason(b));
                }
            // Opening a popup also refreshes the pads, whose conditions may have changed since the
            // bar was built.
            for (Pad& pad : state().pads)
                if (pad.action)
                    pad.action->setEnabled(!skipped(pad.def.skip));
        });
        // Closed again, every bar takes its shortcut key, which asks the
        // skip condition itself when it is pressed.
        QObject::connect(p.menu, &QMenu::aboutToHide, p.menu, [name] {
            if (Popup* popup = findPopup(name))
                for (Bar& b : popup->bars)
                    if (b.action && !b.action->isSeparator())
                        b.action->setEnabled(!promptDisabled(b.def.prompt) && !b.failed);
        });
    }
    return p.menu;
}

// Throws away the popup's actions and makes new ones from the records, so what must survive a
// rebuild has to be stored in Bar and not set on the action alone.
void rebuildPopup(Popup& p)
{
    QMenu* menu = ensureMenu(p);
    for (QAction* a : menu->actions()) {
        menu->removeAction(a);
        // deleteLater because the rebuild may be running inside a signal of this very action. An
        // action with another parent is only detached.
        if (a->parent() == menu)
            a->deleteLater();
    }
    const QString popupName = p.name;
    for (Bar& b : p.bars) {
        auto* a = new QAction(menu);
        if (b.def.prompt.trimmed() == QLatin1String("\\-")) {
            a->setSeparator(true);
        } else {
            a->setText(displayPrompt(b.def.prompt) + (b.def.expandBar ? QStringLiteral(" \u00bb") : QString()));
            if (!b.def.key.trimmed().isEmpty()) {
                const QKeySequence seq = keySequence(b.def.key);
                a->setShortcut(seq);
                // Lets the key work while the popup is closed and whichever of the program's
                // windows is active.
                a->setShortcutContext(Qt::ApplicationShortcut);
            }
            a->setStatusTip(b.def.message);
            // A system bar without a picture of its own is looked up by its system name.
            a->setIcon(pictureIcon(!b.def.picture.isEmpty() ? b.def.picture : b.systemBar));
            // Checkable only while marked, so an unmarked bar shows no empty check box.
            a->setCheckable(b.marked);
            a->setChecked(b.marked);
            // The skip condition is left out here: a closed menu must let the shortcut through,
            // and chooseBar evaluates the condition then.
            a->setEnabled(!promptDisabled(b.def.prompt) && !b.failed);
            a->setData(b.number);
            if (!b.subPopup.isEmpty()) {
                // Resolved by name at this moment: the popup must exist by now, or the submenu is
                // attached only at a later rebuild.
                if (Popup* sub = findPopup(b.subPopup))
                    a->setMenu(ensureMenu(*sub));
            } else {
                const int number = b.number;
                // Name and number are captured instead of the Bar, which may be replaced or gone
                // before the timer fires.
                QObject::connect(a, &QAction::triggered, a, [popupName, number] {
                    // The command runs after the popup has closed, from the
                    // event loop, as the platform's menu commands do.
                    QTimer::singleShot(0, qApp, [popupName, number] {
                        try {
                            chooseBar(popupName, number);
                        } catch (...) {
                            // Nothing may cross the event loop; the runner
                            // has handled what it can.
                        }
                    });
                });
            }
        }
        menu->addAction(a);
        b.action = a;
    }
}

// Rebuilds only the pads; the popups' menus are reused. setMenu does not take ownership, so
// deleting a pad's action leaves its popup's menu alive.
void rebuildMenuBar()
{
    QMenuBar* bar = mainWindow()->menuBar();
    for (QAction* a : bar->actions()) {
        bar->removeAction(a);
        if (a->parent() == bar)
            a->deleteLater();
    }
    for (Pad& pad : state().pads) {
        auto* a = new QAction(displayPrompt(pad.def.prompt), bar);
        a->setStatusTip(pad.def.message);
        a->setObjectName(pad.name);
        if (Popup* p = findPopup(pad.popup))
            a->setMenu(ensureMenu(*p));
        // Runs the pad's condition, so each change to a pad evaluates the conditions of all pads
        // again.
        a->setEnabled(!skipped(pad.def.skip));
        bar->addAction(a);
        pad.action = a;
    }
}

// WONTOP(): the name of the window on top of the main window; empty when
// none is (the main window itself does not count).
const xb::lang::FunctionRegistrar wontop("WONTOP", 0, 0, [](xb::lang::Env&, const xb::lang::Args&) {
    // Null while no window of the program is active, which also gives the empty name.
    QWidget* w = QApplication::activeWindow();
    if (!w || w == state().window.data())
        return xb::Value(QString());
    return xb::Value(w->objectName());
});

} // namespace

// --- the main window -------------------------------------------------------

QMainWindow* mainWindow()
{
    State& s = state();
    // The guarded pointer is null before the first call and after the window was deleted; either
    // way a new window is made.
    if (!s.window) {
        s.window = new MainWindow;
        s.window->setObjectName(QStringLiteral("Screen"));
        s.window->closeHandler = s.closeHandler;
        // Keeps the menu bar inside the window instead of a desktop-wide one, so its pads have
        // positions that activatePopup can use.
        s.window->menuBar()->setNativeMenuBar(false);
    }
    return s.window;
}

// For callers that must not create the window, as mainWindow() would.
bool mainWindowExists()
{
    return !state().window.isNull();
}

void setMainWindowCloseHandler(std::function<bool()> handler)
{
    state().closeHandler = handler;
    if (state().window)
        state().window->closeHandler = std::move(handler);
}

void releaseMainWindow()
{
    // Clears the records along with the widgets but keeps the hooks and the close handler, so a
    // later mainWindow() starts with an empty bar and the same handlers.
    State& s = state();
    for (Popup& p : s.popups)
        delete p.menu;
    s.popups.clear();
    s.pads.clear();
    delete s.window;
}

// --- hooks -------------------------------------------------------------------

void setMenuScriptHooks(SkipEvaluator evaluate, CommandRunner run)
{
    state().evaluate = std::move(evaluate);
    state().run = std::move(run);
}

void setMenuReasonEvaluator(std::function<QString(const QString& expression)> evaluate)
{
    state().reasonEvaluate = std::move(evaluate);
}

QString barDisabledReason(const QString& popup, int number)
{
    // Does not test whether the bar is disabled; a bar with a reason text returns it either way.
    const Bar* b = findBar(findPopup(popup), number);
    return b ? barReason(*b) : QString();
}

void setMenuFailureLog(FailureLog log)
{
    state().log = std::move(log);
    // A new log starts afresh: failures already told to the previous one are reported again.
    state().logged.clear();
}

void logMenuFailure(const QString& what, const QString& text, const QString& message)
{
    reportOnce(what, text, message);
}

void setSystemBarHandler(SystemBarHandler handler)
{
    state().systemBar = std::move(handler);
}

int systemBarNumber(const QString& name)
{
    auto& numbers = state().systemBars;
    const QString k = name.trimmed().toLower();
    auto it = numbers.find(k);
    if (it == numbers.end())
        it = numbers.insert(k, -int(numbers.size()) - 1);
    return it.value();
}

QString displayPrompt(const QString& prompt)
{
    QString p = prompt;
    if (promptDisabled(p))
        p.remove(0, 1);
    QString out;
    out.reserve(p.size() + 2);
    for (int i = 0; i < p.size(); ++i) {
        // A literal "&" is doubled because Qt would take it for an access key, and "\<" becomes
        // Qt's "&": "R&D \<List" gives "R&&D &List".
        if (p[i] == u'&') {
            out += QStringLiteral("&&");
        } else if (p[i] == u'\\' && i + 1 < p.size() && p[i + 1] == u'<') {
            out += u'&';
            ++i;
        } else {
            out += p[i];
        }
    }
    return out;
}

// --- pads ---------------------------------------------------------------------

void definePad(const QString& name, const PadDefinition& def)
{
    State& s = state();
    const int existing = padIndex(name);
    Pad pad;
    pad.name = name.trimmed();
    pad.def = def;
    // A pad defined again keeps its popup and its place; the new position is not looked at.
    if (existing >= 0) {
        pad.popup = s.pads[existing].popup;
        s.pads[existing] = pad;
    } else {
        int at = int(s.pads.size());
        const auto [word, anchor] = splitPosition(def.position);
        const int a = anchor.isEmpty() ? -1 : padIndex(anchor);
        // Any word but "before" counts as after, and an unknown anchor leaves the pad at the end.
        // With File and Edit, "before Edit" inserts at 1 and "after Edit" at 2.
        if (a >= 0)
            at = word == u"before" ? a : a + 1;
        s.pads.insert(at, pad);
    }
    rebuildMenuBar();
}

void onPadPopup(const QString& pad, const QString& popup)
{
    const int i = padIndex(pad);
    if (i < 0)
        return;
    // Only the name is kept; the menu is attached at a rebuild that finds the popup defined.
    state().pads[i].popup = popup.trimmed();
    rebuildMenuBar();
}

void releasePad(const QString& name)
{
    const int i = padIndex(name);
    if (i < 0)
        return;
    state().pads.removeAt(i);
    rebuildMenuBar();
}

void releaseAllPads()
{
    state().pads.clear();
    // Without this test, clearing the pads would create a main window just to empty its bar.
    if (mainWindowExists())
        rebuildMenuBar();
}

bool isPadDefined(const QString& name)
{
    return padIndex(name) >= 0;
}

QStringList padNames()
{
    QStringList names;
    for (const Pad& p : state().pads)
        names.append(p.name);
    return names;
}

QString padPrompt(const QString& name)
{
    const int i = padIndex(name);
    return i < 0 ? QString() : state().pads[i].def.prompt;
}

bool isPadEnabled(const QString& name)
{
    const int i = padIndex(name);
    // Evaluates the condition afresh rather than reading the action, which may be out of date.
    return i >= 0 && !skipped(state().pads[i].def.skip);
}

// --- popups ---------------------------------------------------------------------

void definePopup(const QString& name)
{
    // Defining a popup again keeps its bars.
    if (findPopup(name))
        return;
    Popup p;
    p.name = name.trimmed();
    state().popups.insert(key(name), p);
    // The hash holds a copy of p, so the stored record is looked up for the menu to be attached to
    // it.
    rebuildPopup(*findPopup(name));
}

void releasePopup(const QString& name)
{
    auto it = state().popups.find(key(name));
    if (it == state().popups.end())
        return;
    if (it->menu) {
        // The menu may be open or in the middle of a signal, so it is hidden now and deleted
        // later. The record goes at once, and a choice still waiting on its timer finds nothing.
        it->menu->hide();
        it->menu->deleteLater();
    }
    state().popups.erase(it);
}

bool popupExists(const QString& name)
{
    return findPopup(name) != nullptr;
}

QMenu* popupMenu(const QString& name)
{
    Popup* p = findPopup(name);
    return p ? ensureMenu(*p) : nullptr;
}

void activatePopup(const QString& name)
{
    Popup* p = findPopup(name);
    if (!p)
        return;
    QMenu* menu = ensureMenu(*p);
    // The mouse position serves when no visible pad carries this popup; otherwise it opens below
    // its pad.
    QPoint at = QCursor::pos();
    for (const Pad& pad : state().pads)
        if (key(pad.popup) == key(name) && pad.action && mainWindowExists()) {
            QMenuBar* bar = mainWindow()->menuBar();
            const QRect r = bar->actionGeometry(pad.action);
            if (r.isValid())
                at = bar->mapToGlobal(r.bottomLeft());
        }
    // Blocks in a nested event loop until the menu closes. The records may have changed by then,
    // so p must not be used after it.
    menu->exec(at);
}

// --- bars -------------------------------------------------------------------------

void defineBar(const QString& popup, int number, const BarDefinition& def, const QString& systemBar)
{
    // Creates the popup when needed, so bars can be defined without a definePopup first.
    definePopup(popup);
    Popup* p = findPopup(popup);
    Bar bar;
    bar.number = number;
    bar.systemBar = systemBar.trimmed();
    bar.def = def;
    if (Bar* old = findBar(p, number)) {
        // Redefinition keeps the command, the submenu and the place, but drops the mark and the
        // failed state.
        bar.command = old->command;
        bar.subPopup = old->subPopup;
        *old = bar;
    } else {
        int at = int(p->bars.size());
        const auto [word, anchor] = splitPosition(def.position);
        bool isNumber = false;
        const int anchorNumber = anchor.toInt(&isNumber);
        // Here the anchor is a bar number: with bars 1, 2 and 3, "after 2" inserts at index 2. An
        // unknown or non-numeric anchor puts the bar at the end.
        if (isNumber)
            for (int i = 0; i < p->bars.size(); ++i)
                if (p->bars[i].number == anchorNumber) {
                    at = word == u"before" ? i : i + 1;
                    break;
                }
        p->bars.insert(at, bar);
    }
    rebuildPopup(*p);
}

void onSelectionBar(const QString& popup, int number, const QString& command)
{
    if (Bar* b = findBar(findPopup(popup), number)) {
        b->command = command;
        // A new command gets a new chance. No rebuild is needed, as chooseBar reads the command
        // from the record; the action's enabled state follows when the popup next opens.
        b->failed = false;
    }
}

void onBarPopup(const QString& popup, int number, const QString& subPopup)
{
    Popup* p = findPopup(popup);
    if (Bar* b = findBar(p, number)) {
        b->subPopup = subPopup.trimmed();
        // Needed because a bar with a submenu gets a menu in place of its click action.
        rebuildPopup(*p);
    }
}

void releaseBar(const QString& popup, int number)
{
    Popup* p = findPopup(popup);
    if (!p)
        return;
    for (int i = 0; i < p->bars.size(); ++i)
        if (p->bars[i].number == number) {
            p->bars.removeAt(i);
            rebuildPopup(*p);
            return;
        }
}

void markBar(const QString& popup, int number, bool marked)
{
    if (Bar* b = findBar(findPopup(popup), number)) {
        b->marked = marked;
        // The live action is changed in place, which also works while the menu is open; the record
        // carries the mark over later rebuilds.
        if (b->action) {
            b->action->setCheckable(marked);
            b->action->setChecked(marked);
        }
    }
}

bool isBarMarked(const QString& popup, int number)
{
    const Bar* b = findBar(findPopup(popup), number);
    return b && b->marked;
}

bool isBarDefined(const QString& popup, int number)
{
    return findBar(findPopup(popup), number) != nullptr;
}

QList<int> barNumbers(const QString& popup)
{
    QList<int> numbers;
    if (const Popup* p = findPopup(popup))
        for (const Bar& b : p->bars)
            numbers.append(b.number);
    return numbers;
}

int lastBarNumber(const QString& popup)
{
    const Popup* p = findPopup(popup);
    // The last bar in display order, not the highest number: after 1 and 3, bar 2 placed "after 3"
    // gives 2.
    return p && !p->bars.isEmpty() ? p->bars.last().number : 0;
}

QString barPrompt(const QString& popup, int number)
{
    const Bar* b = findBar(findPopup(popup), number);
    return b ? b->def.prompt : QString();
}

bool isBarEnabled(const QString& popup, int number)
{
    const Bar* b = findBar(findPopup(popup), number);
    // The tests on the record come first, so a failed or disabled bar does not run its skip
    // condition.
    if (!b || b->failed || promptDisabled(b->def.prompt) || b->def.prompt.trimmed() == QLatin1String("\\-"))
        return false;
    if (skipped(b->def.skip))
        return false;
    if (!b->systemBar.isEmpty())
        return state().systemBar && state().systemBar(b->systemBar, false);
    return true;
}

bool chooseBar(const QString& popup, int number)
{
    // Asked again here because the state may have changed since the click, and a shortcut arrives
    // without the menu ever opening.
    if (!isBarEnabled(popup, number))
        return false;
    Bar* b = findBar(findPopup(popup), number);
    if (!b->systemBar.isEmpty())
        return state().systemBar && state().systemBar(b->systemBar, true);
    // A copy, since the command may redefine or release its own bar while it runs.
    const QString command = b->command;
    // A bar with nothing to run still counts as chosen.
    if (command.trimmed().isEmpty() || !state().run)
        return true;
    try {
        state().run(command);
    } catch (const xb::Error& e) {
        // The bar's own record may be gone by now (the command changed the
        // menu): look it up again.
        if (Bar* again = findBar(findPopup(popup), number); again && again->command == command) {
            again->failed = true;
            if (again->action)
                again->action->setEnabled(false);
        }
        reportOnce(QStringLiteral("Menu command"), command, e.message());
        return false;
    }
    return true;
}

// --- the menu bar ---------------------------------------------------------------

void showMenuBar()
{
    QMenuBar* bar = mainWindow()->menuBar();
    bar->setVisible(true);
    bar->setEnabled(true);
}

void setDefaultMenuBar()
{
    // The default bar is an empty one; the popups stay defined and can be attached to new pads.
    releaseAllPads();
}

} // namespace xb::ui
