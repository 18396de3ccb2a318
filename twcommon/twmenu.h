#pragma once
// TWShortcutMenu (class library TWMenu): the model of a shortcut menu. The
// bars are rows; conditions are kept as text and evaluated each time the
// menu is shown; a presenter shows it (the Qt menu in the widget library).

#include "twcommon/twbase.h"

#include <QList>

#include <functional>

struct TWMenuBar {
    QString cPrompt;
    QString cOnSelection;     // command text run when the bar is chosen
    xb::Value oSubMenu;       // a TWShortcutMenu for a submenu, else null
    QString cClauses;         // further clauses (skip for ...)
    QString cMark;            // mark condition (expression text)
    QString cDisabled;        // disabled condition (expression text)
    QString cBold;            // bold condition (expression text)
    QString cImage;           // "_name": system bar picture, else a picture file
    QString cSystemBar;       // system bar whose behaviour the bar takes
    bool isSeparator() const { return cPrompt == QLatin1String("\\-"); }
};

// What a presenter is given for each bar: the evaluated state.
struct TWMenuBarView {
    QString prompt; // the access-key marker "\<" already turned into '&'
    bool separator = false;
    bool disabled = false;
    bool marked = false;
    bool bold = false;
    QString image;
    QString systemBar;
    QList<TWMenuBarView> subBars;
};

class TWShortcutMenu;
// The presenter shows the bars at (row, col) or at the mouse when both are 0
// and returns the path of the chosen bar (indexes into the visible list, one
// per submenu level; empty when nothing was chosen).
using TWMenuPresenter = std::function<QList<int>(const QList<TWMenuBarView>& bars, int row, int col)>;
void TWSetMenuPresenter(TWMenuPresenter presenter);

// Evaluates the condition texts of bars and runs the chosen command; the
// script runner installs itself. Without one, a condition text of ".T." or
// ".F." is read literally and others are false; commands do not run. A
// condition or command that throws makes its bar unavailable; the failure
// is written to the menu failure log once, never shown in a box.
using TWMenuConditionEvaluator = std::function<bool(const QString& expression)>;
using TWMenuCommandRunner = std::function<void(const QString& command)>;
void TWSetMenuScriptHooks(TWMenuConditionEvaluator evaluate, TWMenuCommandRunner run);

class TWShortcutMenu : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(int nBarCount READ nBarCount WRITE setNBarCount)
    Q_PROPERTY(int nRow MEMBER m_nRow)
    Q_PROPERTY(int nCol MEMBER m_nCol)
    Q_PROPERTY(QString cOnSelection MEMBER m_cOnSelection)

public:
    explicit TWShortcutMenu(QObject* parent = nullptr);

    // Given another TWShortcutMenu as the prompt, its rows are appended
    // (prompt, command and clauses).
    Q_INVOKABLE void AddMenuBar(const xb::Value& tcPrompt, const xb::Value& tcOnSelection = xb::Value(),
                                const QString& tcClauses = QString(), int tnElementNumber = 0,
                                const xb::Value& tlMark = xb::Value(), const xb::Value& tlDisabled = xb::Value(),
                                const xb::Value& tlBold = xb::Value(), const QString& tcImage = QString(),
                                const QString& tcSystemBar = QString());
    Q_INVOKABLE void AddMenuSeparator(int tnElementNumber = 0);
    // The first bar whose prompt, without "\<" and "^", is tcPrompt (without
    // case); 0 when none is.
    Q_INVOKABLE int FindBar(const QString& tcPrompt) const;
    // Replaces the columns of bar tnBar whose argument is a non-empty text.
    Q_INVOKABLE void EditMenuBar(int tnBar, const QString& tcPrompt = QString(), const QString& tcOnSelection = QString(),
                                 const QString& tcClauses = QString(), const QString& tcMark = QString(),
                                 const QString& tcDisabled = QString(), const QString& tcBold = QString(),
                                 const QString& tcImage = QString(), const QString& tcSystemBar = QString());
    Q_INVOKABLE void ShowMenu() override;
    Q_INVOKABLE void ClearMenu();

    // 0 while the first bar has no prompt, else the number of bars.
    int nBarCount() const { return m_bars.isEmpty() || m_bars.first().cPrompt.isEmpty() ? 0 : int(m_bars.size()); }
    void setNBarCount(int); // computed: always error 1743
    const QList<TWMenuBar>& bars() const { return m_bars; }

    // The bars as they would be shown now (separators in first or last place
    // dropped, conditions evaluated); the index map points back into bars().
    QList<TWMenuBarView> visibleBars(QList<int>* indexMap = nullptr) const;
    // Runs the command of bar n (1-based, in bars()); used by ShowMenu.
    void runBar(int n);

    int m_nRow = 0;
    int m_nCol = 0;
    QString m_cOnSelection; // the command of bars that have none of their own

private:
    void appendRowsOf(const TWShortcutMenu* other);
    QList<TWMenuBar> m_bars;
};
