/*
 * Turns a list of bar views into a Qt popup menu, shows it and reports the choice as a path of
 * indexes into that list. Static initialisation at the end registers a presenter and two script
 * hooks, so the menu code reaches Qt and the evaluator through callbacks. The presenter builds the
 * menu, runs it modally and, for a bar with a system name, applies the edit command to the widget
 * that had the focus. A separate query tells whether such a command could act on a widget now.
 */
#include "twcommon/twmenuview.h"

#include "twcommon/twctrlbase.h"

#include "platform/lang/evaluator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Recurses into sub-menus, with prefix holding the indexes that lead to this level; the top level
// starts with an empty one.
void addBars(QMenu* menu, const QList<TWMenuBarView>& bars, const QList<int>& prefix)
{
    for (int i = 0; i < bars.size(); ++i) {
        const TWMenuBarView& b = bars[i];
        if (b.separator) {
            menu->addSeparator();
            continue;
        }
        // The index counts separators too, so a path can be followed in the original list. With
        // Open, a separator and Exit, Exit gets {2}; the second entry of a sub-menu at index 3
        // gets {3, 1}.
        QList<int> path = prefix;
        path.append(i);
        // A bar with sub-bars only opens its sub-menu: it gets no path or system name, so a choice
        // comes from a leaf.
        if (!b.subBars.isEmpty()) {
            QMenu* sub = menu->addMenu(b.prompt);
            sub->setEnabled(!b.disabled);
            addBars(sub, b.subBars, path);
            continue;
        }
        QAction* a = menu->addAction(b.prompt);
        a->setEnabled(!b.disabled);
        // The check mark needs a checkable action, so that is set first; unmarked bars stay
        // uncheckable.
        if (b.marked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (b.bold) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
        a->setData(QVariant::fromValue(path));
        a->setProperty("twSystemBar", b.systemBar);
    }
}

// The line of text a widget edits: its own, a combo box's or a spinner's.
QLineEdit* editLineOf(QWidget* target)
{
    if (auto line = qobject_cast<QLineEdit*>(target))
        return line;
    // A combo box that is not editable has no line edit, so this gives null and the callers treat
    // the widget as having no line.
    if (auto combo = qobject_cast<QComboBox*>(target))
        return combo->lineEdit();
    // The spin box's own accessor for its line edit is protected, hence the search among its
    // children.
    if (auto spin = qobject_cast<QAbstractSpinBox*>(target))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

} // namespace

// The caller may delete the menu; otherwise the parent does so, and with a null parent only the
// caller can.
QMenu* TWBuildQtMenu(const QList<TWMenuBarView>& bars, QWidget* parent)
{
    auto menu = new QMenu(parent);
    addBars(menu, bars, {});
    return menu;
}

// Returns true when the name is one handled for this kind of widget, even if the command changed
// nothing, as with a copy without a selection. Names compare without regard to case. The names
// here and in TWCanRunSystemEditBar must be kept in step.
bool TWRunSystemEditBar(const QString& systemBar, QWidget* target)
{
    const QString bar = systemBar.toLower();
    if (!bar.startsWith(QLatin1String("_med_")) || !target)
        return false;
    QLineEdit* line = editLineOf(target);
    if (line) {
        if (bar == QLatin1String("_med_cut"))
            line->cut();
        else if (bar == QLatin1String("_med_copy"))
            line->copy();
        else if (bar == QLatin1String("_med_paste"))
            line->paste();
        else if (bar == QLatin1String("_med_clear"))
            line->del();
        else if (bar == QLatin1String("_med_slcta"))
            line->selectAll();
        else if (bar == QLatin1String("_med_undo"))
            line->undo();
        else if (bar == QLatin1String("_med_redo"))
            line->redo();
        else
            return false;
        return true;
    }
    if (auto text = qobject_cast<QTextEdit*>(target)) {
        // Only a QTextEdit can search; a cancelled dialog or a missing display still counts as
        // handled.
        if (bar == QLatin1String("_med_find")) {
            // The find dialog: the text to look for, searched from the caret on.
            if (!TWCanShowDialogs())
                return true;
            bool ok = false;
            const QString what = QInputDialog::getText(target, QStringLiteral("Find"), QStringLiteral("Find what:"),
                                                       QLineEdit::Normal, text->textCursor().selectedText(), &ok);
            // The first search runs from the caret to the end. If it finds nothing, the second
            // starts at the top, so a match before the caret is found as well.
            if (ok && !what.isEmpty() && !text->find(what)) {
                text->moveCursor(QTextCursor::Start);
                text->find(what);
            }
            return true;
        }
        if (bar == QLatin1String("_med_cut"))
            text->cut();
        else if (bar == QLatin1String("_med_copy"))
            text->copy();
        else if (bar == QLatin1String("_med_paste"))
            text->paste();
        else if (bar == QLatin1String("_med_clear"))
            text->textCursor().removeSelectedText();
        else if (bar == QLatin1String("_med_slcta"))
            text->selectAll();
        else if (bar == QLatin1String("_med_undo"))
            text->undo();
        else if (bar == QLatin1String("_med_redo"))
            text->redo();
        else
            return false;
        return true;
    }
    return false;
}

// Changes nothing in the widget, so it can be asked whenever a bar's state is needed. Cut and
// clear need a selection in a writable field, while copy also works in a read-only one.
bool TWCanRunSystemEditBar(const QString& systemBar, QWidget* target)
{
    const QString bar = systemBar.toLower();
    if (!bar.startsWith(QLatin1String("_med_")) || !target)
        return false;
    QLineEdit* line = editLineOf(target);
    if (line) {
        const bool writable = !line->isReadOnly();
        if (bar == QLatin1String("_med_cut") || bar == QLatin1String("_med_clear"))
            return writable && line->hasSelectedText();
        if (bar == QLatin1String("_med_copy"))
            return line->hasSelectedText();
        // Paste depends only on the field being writable; the clipboard's content is not looked
        // at.
        if (bar == QLatin1String("_med_paste"))
            return writable;
        if (bar == QLatin1String("_med_undo"))
            return line->isUndoAvailable();
        if (bar == QLatin1String("_med_redo"))
            return line->isRedoAvailable();
        // Select all is available even in an empty field; any other name is refused.
        return bar == QLatin1String("_med_slcta");
    }
    if (auto text = qobject_cast<QTextEdit*>(target)) {
        const bool selected = text->textCursor().hasSelection();
        const bool writable = !text->isReadOnly();
        if (bar == QLatin1String("_med_cut") || bar == QLatin1String("_med_clear"))
            return writable && selected;
        if (bar == QLatin1String("_med_copy"))
            return selected;
        if (bar == QLatin1String("_med_paste"))
            return writable;
        if (bar == QLatin1String("_med_undo"))
            return text->document()->isUndoAvailable();
        if (bar == QLatin1String("_med_redo"))
            return text->document()->isRedoAvailable();
        return bar == QLatin1String("_med_slcta") || bar == QLatin1String("_med_find");
    }
    return false;
}

// The presenter returns an empty path when nothing was chosen, which cannot be mistaken for a bar
// because a leaf's path has at least one index.
void TWInstallQtMenuPresenter()
{
    TWSetMenuPresenter([](const QList<TWMenuBarView>& bars, int row, int col) -> QList<int> {
        // Without a display nobody can choose.
        if (!TWCanShowDialogs())
            return {};
        // Read before the menu opens, so that the edit command goes to the control the user was
        // working in.
        QWidget* focus = QApplication::focusWidget();
        QWidget* window = QApplication::activeWindow();
        // The window is the parent, but the pointer deletes the menu on return, so menus do not
        // pile up on a long-lived window. The chosen action belongs to the menu and must be read
        // before then.
        std::unique_ptr<QMenu> menu(TWBuildQtMenu(bars, window));
        QPoint at = QCursor::pos();
        // Row and column are character cells in the window's font: with characters 7 wide and 16
        // high, row 2 and column 10 give the point (70, 32) inside the window. With both zero, or
        // no active window, the menu opens at the mouse pointer.
        if ((row != 0 || col != 0) && window) {
            const QFontMetrics fm(window->font());
            at = window->mapToGlobal(QPoint(col * fm.averageCharWidth(), row * fm.height()));
        }
        QAction* chosen = menu->exec(at);
        if (!chosen)
            return {};
        const QString systemBar = chosen->property("twSystemBar").toString();
        if (!systemBar.isEmpty())
            TWRunSystemEditBar(systemBar, focus);
        // The path is returned for edit bars too, after their command has run, so the caller
        // learns of the choice either way.
        return chosen->data().value<QList<int>>();
    });
}

void TWInstallMenuScriptHooks()
{
    // Bar conditions are expressions from data over "loObject", "loHook" and
    // "loForm", which the script host resolves while the menu is shown;
    // commands are program text. A failure reaches the menu, which makes the
    // bar unavailable and writes it to the log once.
    TWSetMenuScriptHooks([](const QString& expression) { return xb::lang::evaluate(expression).toBool(); },
                         [](const QString& command) {
                             xb::lang::Env env;
                             env.program = true; // a command acts: it is not a text from data
                             xb::lang::evaluate(command, env);
                         });
}

namespace {
// The comma expression runs both installers during static initialisation, when a QApplication may
// not exist yet. They must therefore only register callbacks and leave widget calls to the
// callbacks' bodies.
const bool presenterInstalled = (TWInstallQtMenuPresenter(), TWInstallMenuScriptHooks(), true);
} // namespace
