/*
 * Keeps a shortcut menu as rows of text and works out what they mean each time the menu is shown.
 * ShowMenu has visibleBars evaluate the rows, hands the result to the installed presenter, follows
 * the returned path down through the submenus and gives the chosen row to runBar. The presenter,
 * the condition evaluator and the command runner are hooks shared by the whole process. Without a
 * presenter nothing is shown, and without a runner no command runs.
 */
#include "twcommon/twmenu.h"

#include "platform/ui/menusystem.h"

#include <QRegularExpression>

using xb::Value;

XB_REGISTER_CLASS(TWShortcutMenu, "TWMenu");

namespace {
struct Hooks {
    TWMenuPresenter presenter;
    TWMenuConditionEvaluator evaluator;
    TWMenuCommandRunner runner;
};
Hooks& hooks()
{
    // Built on first use, so hooks can be installed from another file's static initialiser
    // whatever order the files are initialised in.
    static Hooks h;
    return h;
}

// A condition given as a logical value or as expression text, kept as text.
QString conditionText(const Value& v)
{
    if (v.isText())
        return v.toString();
    if (v.isLogical())
        return v.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    // Whatever is neither text nor logical counts as false.
    return QStringLiteral(".F.");
}

// The value of a condition; one that fails to evaluate gives whenFailed
// (a disabling condition disables).
bool evaluateCondition(const QString& text, bool whenFailed = false)
{
    // The upper-case copy serves the comparison only; the evaluator gets the text as given, so
    // string literals in it keep their case. Blank and literal texts are settled here, which lets
    // them work with no evaluator installed.
    const QString t = text.trimmed().toUpper();
    if (t.isEmpty() || t == QLatin1String(".F.") || t == QLatin1String(".N."))
        return false;
    if (t == QLatin1String(".T.") || t == QLatin1String(".Y."))
        return true;
    if (!hooks().evaluator)
        return false;
    try {
        return hooks().evaluator(text);
    } catch (const xb::Error& e) {
        xb::ui::logMenuFailure(QStringLiteral("Shortcut menu condition"), text, e.message());
        return whenFailed;
    }
}

QString barKey(QString prompt)
{
    // Strips the access-key and mark signs, so "^\<Bold" is found as "BOLD".
    prompt.remove(QStringLiteral("\\<"));
    prompt.remove(u'^');
    return prompt.trimmed().toUpper();
}

// "SKIP FOR <expression>" among the bar's clauses.
QString skipCondition(const QString& clauses)
{
    // The capture runs to the end of the clauses, so SKIP FOR has to come last: "KEY F5 SKIP FOR x
    // > 1" gives "x > 1", and anything written after it would be read as part of the condition.
    static const QRegularExpression re(QStringLiteral("\\bSKIP\\s+FOR\\s+(.+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(clauses.trimmed());
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}
} // namespace

void TWSetMenuPresenter(TWMenuPresenter p)
{
    hooks().presenter = std::move(p);
}

void TWSetMenuScriptHooks(TWMenuConditionEvaluator evaluate, TWMenuCommandRunner run)
{
    hooks().evaluator = std::move(evaluate);
    hooks().runner = std::move(run);
}

TWShortcutMenu::TWShortcutMenu(QObject* parent) : TWCustom(parent) {}

void TWShortcutMenu::AddMenuBar(const Value& tcPrompt, const Value& tcOnSelection, const QString& tcClauses,
                                int tnElementNumber, const Value& tlMark, const Value& tlDisabled, const Value& tlBold,
                                const QString& tcImage, const QString& tcSystemBar)
{
    if (tcPrompt.isObject()) {
        // The other arguments are ignored here. An object that is not a TWShortcutMenu casts to
        // null and adds nothing.
        appendRowsOf(qobject_cast<TWShortcutMenu*>(tcPrompt.toObject()));
        return;
    }
    TWMenuBar bar;
    bar.cPrompt = tcPrompt.isText() ? tcPrompt.toString() : QString();
    if (tcOnSelection.isObject())
        bar.oSubMenu = tcOnSelection;
    else
        bar.cOnSelection = tcOnSelection.isText() ? tcOnSelection.toString() : QString();
    bar.cClauses = tcClauses;
    bar.cMark = conditionText(tlMark);
    bar.cDisabled = conditionText(tlDisabled);
    bar.cBold = conditionText(tlBold);
    bar.cImage = tcImage;
    bar.cSystemBar = tcSystemBar;
    const int newCount = int(m_bars.size()) + 1;
    // The position is 1-based and names the row to insert before. With three rows, 2 inserts at
    // index 1, while 0, 4 or more appends.
    if (tnElementNumber >= 1 && tnElementNumber < newCount)
        m_bars.insert(tnElementNumber - 1, bar);
    else
        m_bars.append(bar);
}

void TWShortcutMenu::appendRowsOf(const TWShortcutMenu* other)
{
    // A menu is not appended to itself, because the loop below would then grow the list it is
    // walking.
    if (!other || other == this)
        return;
    for (const TWMenuBar& b : other->m_bars) {
        if (b.cPrompt.isEmpty() && other->m_bars.size() == 1)
            break; // a cleared menu
        TWMenuBar row;
        row.cPrompt = b.cPrompt;
        row.cOnSelection = b.cOnSelection;
        row.oSubMenu = b.oSubMenu;
        row.cClauses = b.cClauses;
        // Conditions, picture and system bar are not taken over; the new row starts unmarked,
        // enabled and plain. A submenu is the same object in both menus.
        row.cMark = row.cDisabled = row.cBold = QStringLiteral(".F.");
        m_bars.append(row);
    }
}

int TWShortcutMenu::FindBar(const QString& tcPrompt) const
{
    // The markers are stripped from the rows but not from the wanted text, so a caller passes
    // "Copy", not "\<Copy".
    const QString wanted = tcPrompt.trimmed().toUpper();
    for (int i = 0; i < m_bars.size(); ++i)
        if (barKey(m_bars[i].cPrompt) == wanted)
            return i + 1;
    return 0;
}

void TWShortcutMenu::EditMenuBar(int tnBar, const QString& tcPrompt, const QString& tcOnSelection,
                                 const QString& tcClauses, const QString& tcMark, const QString& tcDisabled,
                                 const QString& tcBold, const QString& tcImage, const QString& tcSystemBar)
{
    // nBarCount is 0 while the first row has no prompt, so nothing can be edited then, whatever
    // rows follow it.
    if (tnBar < 1 || tnBar > nBarCount())
        return;
    TWMenuBar& b = m_bars[tnBar - 1];
    const std::pair<const QString*, QString*> columns[] = {
        {&tcPrompt, &b.cPrompt}, {&tcOnSelection, &b.cOnSelection}, {&tcClauses, &b.cClauses},
        {&tcMark, &b.cMark},     {&tcDisabled, &b.cDisabled},       {&tcBold, &b.cBold},
        {&tcImage, &b.cImage},   {&tcSystemBar, &b.cSystemBar},
    };
    for (const auto& [given, column] : columns)
        if (!given->isEmpty())
            *column = *given;
}

void TWShortcutMenu::AddMenuSeparator(int tnElementNumber)
{
    AddMenuBar(Value(QStringLiteral("\\-")), Value(QString()), QString(), tnElementNumber);
}

void TWShortcutMenu::ClearMenu()
{
    m_bars.clear();
    // The default command goes too, but the position in m_nRow and m_nCol stays.
    m_cOnSelection.clear();
}

void TWShortcutMenu::setNBarCount(int)
{
    raise(QStringLiteral("nBarCount_assign"), xb::err::PropertyReadOnly, QStringLiteral("nBarCount"));
}

QList<TWMenuBarView> TWShortcutMenu::visibleBars(QList<int>* indexMap) const
{
    QList<TWMenuBarView> views;
    // Runs parallel to views: entry i holds the 1-based row number that view i came from.
    QList<int> map;
    for (int i = 0; i < m_bars.size(); ++i) {
        const TWMenuBar& bar = m_bars[i];
        TWMenuBarView v;
        v.separator = bar.isSeparator();
        if (bar.cPrompt.isEmpty())
            continue; // rows without a prompt are not shown
        if (!v.separator) {
            QString prompt = bar.cPrompt;
            bool disabledByPrompt = false;
            // A leading backslash disables the bar unless it begins the access-key marker. It is
            // taken off before the mark sign is looked for, so "\^Bold" gives a disabled and
            // marked "Bold".
            if (prompt.startsWith(QLatin1Char('\\')) && !prompt.startsWith(QLatin1String("\\<"))) {
                disabledByPrompt = true;
                prompt.remove(0, 1);
            }
            bool markedByPrompt = false;
            if (prompt.startsWith(u'^')) {
                markedByPrompt = true;
                prompt.remove(0, 1);
            }
            v.prompt = xb::ui::displayPrompt(prompt);
            const QString skip = skipCondition(bar.cClauses);
            // A condition that throws disables the bar here, whereas a failing mark or bold
            // condition just leaves that state off.
            v.disabled = disabledByPrompt || evaluateCondition(bar.cDisabled, true)
                || (!skip.isEmpty() && evaluateCondition(skip, true));
            v.marked = markedByPrompt || evaluateCondition(bar.cMark);
            v.bold = evaluateCondition(bar.cBold);
            v.image = bar.cImage;
            v.systemBar = bar.cSystemBar;
            if (auto sub = qobject_cast<TWShortcutMenu*>(bar.oSubMenu.toObject()))
                v.subBars = sub->visibleBars();
        }
        views.append(v);
        map.append(i + 1);
    }
    // Separators at the top or the bottom are not shown, nor two in a row,
    // however many there are.
    QList<TWMenuBarView> kept;
    QList<int> keptMap;
    // Rows separator, Cut, separator, separator, Paste, separator leave Cut, separator, Paste with
    // the map 2, 4, 5. Both lists have to change together, or a choice would run another row's
    // command.
    for (int i = 0; i < views.size(); ++i) {
        if (views[i].separator && kept.isEmpty())
            continue;
        if (views[i].separator && kept.last().separator) {
            keptMap.last() = map[i]; // a run of separators shows as its last
            continue;
        }
        kept.append(views[i]);
        keptMap.append(map[i]);
    }
    if (!kept.isEmpty() && kept.last().separator) {
        kept.removeLast();
        keptMap.removeLast();
    }
    views = kept;
    map = keptMap;
    if (indexMap)
        *indexMap = map;
    return views;
}

void TWShortcutMenu::runBar(int n)
{
    if (n < 1 || n > m_bars.size())
        return;
    // A copy is kept because the command may change the rows while it runs, for example through
    // ClearMenu. After a failure, row n is disabled only if it still holds this command.
    QString command = m_bars[n - 1].cOnSelection.trimmed();
    if (command.isEmpty())
        command = m_cOnSelection.trimmed();
    if (command.isEmpty() || !hooks().runner)
        return;
    try {
        hooks().runner(command);
    } catch (const xb::Error& e) {
        // The same bar stays unavailable for as long as the menu is kept.
        if (n <= m_bars.size() && m_bars[n - 1].cOnSelection.trimmed() == command)
            m_bars[n - 1].cDisabled = QStringLiteral(".T.");
        xb::ui::logMenuFailure(QStringLiteral("Shortcut menu command"), command, e.message());
    }
}

void TWShortcutMenu::ShowMenu()
{
    if (nBarCount() == 0 || !hooks().presenter)
        return;
    QList<int> map;
    const QList<TWMenuBarView> views = visibleBars(&map);
    if (views.isEmpty())
        return;
    const QList<int> path = hooks().presenter(views, m_nRow, m_nCol);
    // The path comes from the presenter, so each index is checked before it is used. An empty path
    // means nothing was chosen.
    if (path.isEmpty() || path.first() < 0 || path.first() >= map.size())
        return;
    TWShortcutMenu* menu = this;
    int bar = map[path.first()];
    // Path {2, 0} is the third shown bar and then the first one in its submenu. Only the last bar
    // on the path runs.
    for (int level = 1; level < path.size(); ++level) {
        auto sub = qobject_cast<TWShortcutMenu*>(menu->m_bars[bar - 1].oSubMenu.toObject());
        if (!sub)
            return;
        QList<int> subMap;
        // Asked again because the views carry no row numbers for submenus. Conditions set states
        // but do not drop rows, so the map matches what was shown as long as the prompts have not
        // changed.
        sub->visibleBars(&subMap);
        if (path[level] < 0 || path[level] >= subMap.size())
            return;
        menu = sub;
        bar = subMap[path[level]];
    }
    menu->runBar(bar);
}
