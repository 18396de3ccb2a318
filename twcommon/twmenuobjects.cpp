/*
 * Describes the main menu as objects, pads within a menu and bars within a pad or another bar, and
 * turns them into definitions in the xb::ui menu system. Showing the menu defines each pad, adds
 * its bars and then shows them. Skip conditions and click commands are handed over as text, in
 * which each object is named by its m_cInstanceName path, so a parent's path must be set before
 * its bars are defined. A click comes back to TWBar::Click, which calls the application object,
 * the active form or a command. The script hooks are installed when the program loads.
 */
#include "twcommon/twmenuobjects.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/interpreter.h"
#include "platform/ui/menusystem.h"
#include "twcommon/twform.h"
#include "twcommon/twmenuview.h"
#include "twcommon/twscripthost.h"
#include "twcommon/twvaluetext.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QWindow>

using xb::Value;

// AddSeparatorBar and TWEditPad::AddBars ask for bars by these class and library names as text, so
// a rename has to be made there as well.
XB_REGISTER_CLASS(TWMenu, "TWMenu");
XB_REGISTER_CLASS(TWPad, "TWMenu");
XB_REGISTER_CLASS(TWBar, "TWMenu");
XB_REGISTER_CLASS(TWSeparatorBar, "TWMenu");
XB_REGISTER_CLASS(TWMRUBar, "TWMenu");
XB_REGISTER_CLASS(TWHelpTopicsBar, "TWMenu");
XB_REGISTER_CLASS(TWEditPad, "TWMenu");

namespace {

QString statusFromCaption(const QString& caption)
{
    QString s = caption;
    // The marker goes first as a pair; removing backslashes first would leave its "<" behind.
    // "Cu\<t" becomes "Cut".
    s.remove(QStringLiteral("\\<"));
    s.remove(u'\\');
    return s;
}

// "before"/"after" and the anchor of a position text.
std::pair<QString, QString> positionParts(const QString& position)
{
    // Six characters hold "before" or "after" with its blank, so "after 3" gives "after" and "3",
    // and "before EditCut" gives "before" and "EditCut".
    return {position.left(6).trimmed().toLower(), position.mid(6).trimmed()};
}

} // namespace

namespace {

// The form the user worked in last: the main window's menu bar and its pads
// take the activation while they are used, yet their bars act on that form,
// as they would on the front form of a frame that holds the forms.
QPointer<TWForm>& lastActiveForm()
{
    // The QPointer turns null when the form is destroyed, so a closed form is not handed out
    // later.
    static QPointer<TWForm> form;
    return form;
}

void followActiveForms()
{
    static bool following = false;
    // The first call comes from a static initialiser, possibly before the application object
    // exists. The flag then stays false, and a later TWActiveForm call makes the connections.
    if (following || !qApp)
        return;
    following = true;
    auto note = [] {
        // A window that is not a TWForm leaves the remembered form as it was, which is what keeps
        // it known while a menu is open.
        if (auto* form = qobject_cast<TWForm*>(QApplication::activeWindow()))
            lastActiveForm() = form;
    };
    QObject::connect(qApp, &QApplication::focusChanged, qApp, note);
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, note);
}

} // namespace

QObject* TWActiveForm()
{
    followActiveForms();
    QWidget* w = QApplication::activeWindow();
    if (auto* form = qobject_cast<TWForm*>(w)) {
        lastActiveForm() = form;
        return form;
    }
    // The menu has the activation: its main window or one of its pads.
    const bool menu = w && ((xb::ui::mainWindowExists() && w == static_cast<QWidget*>(xb::ui::mainWindow()))
                            || qobject_cast<QMenu*>(w));
    // The remembered form stands in only while the menu has the activation and the form is still
    // visible. With another kind of window active, or none, the result is null.
    TWForm* last = lastActiveForm();
    if (menu && last && last->isVisible())
        return last;
    return nullptr;
}

QString TWMenuPathText(const QString& text, const QString& parentPath, const QString& ownPath)
{
    QString t = text;
    // The longer text must be replaced first, or "This.Parent." would become the own path followed
    // by "Parent.". With the parent path "oMenu.FilePad", "This.Parent.MRUSelected()" becomes
    // "oMenu.FilePad.MRUSelected()".
    t.replace(QStringLiteral("This.Parent."), parentPath + u'.');
    t.replace(QStringLiteral("This."), ownPath + u'.');
    return t;
}

void TWInstallMenuSystemHooks()
{
    followActiveForms();
    xb::ui::setMenuScriptHooks(
        [](const QString& condition) {
            // A text from data: no method with side effects, no program text.
            xb::lang::Env env;
            env.program = false;
            const Value v = xb::lang::evaluate(condition, env);
            // A number or text is not read as true or false; it is raised as an error like any
            // other failing condition.
            if (!v.isLogical())
                throw xb::Error(xb::err::DataTypeMismatch, QString(),
                                QStringLiteral("The skip condition does not give a logical value."));
            return v.toBool();
        },
        [](const QString& command) {
            try {
                TWScriptHost::interpreter().runText(command);
            } catch (const xb::lang::ScriptLimitExceeded& e) {
                // The limit exception is a type of its own; it is passed on as an xb::Error with
                // its message, so that code catching xb::Error meets it too.
                throw xb::Error(xb::err::UserError, QString(), e.message());
            }
        });
    xb::ui::setMenuReasonEvaluator([](const QString& expression) {
        xb::lang::Env env;
        env.program = false;
        const Value v = xb::lang::evaluate(expression, env);
        // A reason that is not text counts as no reason.
        return v.isText() ? v.toString() : QString();
    });
    xb::ui::setSystemBarHandler([](const QString& name, bool run) {
        // The prefix and name tests below are case-sensitive, hence the lower-case copy.
        const QString bar = name.toLower();
        if (bar.startsWith(QLatin1String("_med_"))) {
            QWidget* focus = QApplication::focusWidget();
            // With run set the command is carried out; otherwise the handler only answers whether
            // it could be. For _med_clear that answer also needs an active form.
            if (run)
                return TWRunSystemEditBar(bar, focus);
            if (bar == QLatin1String("_med_clear") && !TWActiveForm())
                return false;
            return TWCanRunSystemEditBar(bar, focus);
        }
        return false; // help and the other built-in commands are not there
    });
}

namespace {
// The constant exists for its initialiser, which installs the hooks as the program loads, without
// a call from elsewhere.
const bool menuHooksInstalled = (TWInstallMenuSystemHooks(), true);
} // namespace

// --- TWMenu ----------------------------------------------------------------------

TWMenu::TWMenu(QObject* parent) : TWCollection(parent) {}

void TWMenu::Init(const Value& tcInstanceName)
{
    // The name has to be in place before the pads are defined, because TWPad::Define puts it at
    // the head of the path that their bars build on. It goes through the setter, so the
    // restricted-assignment check applies here too.
    xb::MethodScope scope(this);
    if (tcInstanceName.isText())
        setCInstanceName(tcInstanceName.toString().trimmed());
    TWCollection::Init();
}

void TWMenu::setCInstanceName(const QString& v)
{
    if (!mayAssignRestricted(QStringLiteral("cInstanceName")))
        return;
    m_cInstanceName = v;
}

TWPad* TWMenu::pad(int n) const
{
    return item<TWPad>(n);
}

Value TWMenu::AddPad(const QString& tcClass, const QString& tcLibrary, const QString& tcName)
{
    const xb::ObjectRef object = xb::createObject(tcClass, tcLibrary);
    auto* newPad = qobject_cast<TWPad*>(object.get());
    // A class that cannot be created or is no TWPad gives null and leaves the menu unchanged.
    if (!newPad)
        return Value::null();
    newPad->setObjectName(tcName);
    newPad->setParentItem(this);
    addObject(Value(object), tcName);
    xb::addProperty(this, tcName, Value(object));
    // The popup exists from here on, before the pad itself is defined in Show. ReleaseMembers has
    // to allow for a pad in that state.
    newPad->DefinePopup();
    const int n = Count();
    // The first pad can be placed only once there is a second. File, Edit and View get "before
    // Edit", "after File" and "after Edit"; a single pad keeps the position it came with.
    if (n == 2) {
        pad(1)->m_cPadPosition = QStringLiteral("before ") + tcName;
        newPad->m_cPadPosition = QStringLiteral("after ") + pad(1)->objectName();
    } else if (n > 2) {
        newPad->m_cPadPosition = QStringLiteral("after ") + pad(n - 1)->objectName();
    }
    return Value(object);
}

void TWMenu::Show()
{
    // The pads are gone from the menu system after this, so their flags are cleared to match.
    // TWPad::Show then defines them again without adding their bars a second time, since
    // m_lDefined stays set.
    xb::ui::releaseAllPads();
    for (int i = 1; i <= Count(); ++i)
        if (TWPad* p = pad(i))
            p->m_lPadDefined = false;
    // DefineMenu is called only for a menu that has no pads yet, so showing it again does not add
    // them twice.
    if (Count() == 0)
        DefineMenu();
    for (int i = 1; i <= Count(); ++i)
        if (TWPad* p = pad(i))
            p->Show();
    xb::ui::showMenuBar();
}

void TWMenu::Refresh()
{
    for (int i = 1; i <= Count(); ++i)
        if (TWPad* p = pad(i))
            p->Refresh();
    xb::ui::showMenuBar();
}

void TWMenu::ReleaseMembers()
{
    // Goes backwards, so a pad that leaves the collection does not shift those still to be
    // visited.
    for (int i = Count(); i >= 1; --i)
        if (TWPad* p = pad(i))
            p->Release();
    xb::ui::setDefaultMenuBar();
    TWCollection::ReleaseMembers();
}

// --- pads and bars: shared -----------------------------------------------------------

TWBar* TWMenuItemBase::bar(int n) const
{
    return item<TWBar>(n);
}

void TWMenuItemBase::fillStatusText()
{
    // A text that is already set is kept, so a caption changed after the first Define does not
    // alter it.
    if (m_cStatusBarText.isEmpty())
        m_cStatusBarText = statusFromCaption(m_cCaption);
}

Value TWMenuItemBase::addMember(const xb::ObjectRef& object, const QString& name)
{
    object->setObjectName(name);
    if (auto* item = qobject_cast<TWMenuItemBase*>(object.get()))
        item->setParentItem(this);
    // The member goes into the collection, where loops reach it by number, and becomes a property
    // under its name, which is how the path texts refer to it.
    addObject(Value(object), name);
    xb::addProperty(this, name, Value(object));
    return Value(object);
}

Value TWMenuItemBase::AddBar(const QString& tcClass, const QString& tcLibrary, const QString& tcName,
                             const Value& tnBarNumber)
{
    // Zero or a value that is not numeric means the next free place: with three bars present the
    // new one gets number 4.
    const bool specified = tnBarNumber.isNumeric() && tnBarNumber.toDouble() != 0;
    const int number = specified ? tnBarNumber.toInt() : Count() + 1;
    // These three values arrive as the arguments of TWBar::Init, in the same order.
    const xb::ObjectRef object
        = xb::createObject(tcClass, tcLibrary, {Value(number), Value(ownPopup()), Value(specified)});
    if (!qobject_cast<TWBar*>(object.get()))
        return Value::null();
    return addMember(object, tcName);
}

Value TWMenuItemBase::AddSeparatorBar()
{
    QString name;
    // The counter goes on until the name is free, so a bar that a caller has already named
    // "SeparatorBar1" is passed over.
    do
        name = QStringLiteral("SeparatorBar") + QString::number(++m_nSeparatorBarCount);
    while (GetIndex(Value(name)) > 0);
    return AddBar(QStringLiteral("TWSeparatorBar"), QStringLiteral("TWMenu"), name);
}

// --- TWPad -----------------------------------------------------------------------------

TWPad::TWPad(QObject* parent) : TWMenuItemBase(parent) {}

void TWPad::Define()
{
    auto* menu = qobject_cast<TWMenu*>(parentItem());
    // Set before anything else, because DefinePad writes this path into the skip condition and the
    // bars put it in front of their own names.
    m_cInstanceName = (menu ? menu->cInstanceName() : QString()) + u'.' + objectName();
    fillStatusText();
    if (!m_lPadDefined)
        DefinePad();
    AddBars();
    // Added after the pad's own bars, so it gets the highest number and lands at the end.
    if (m_lMRU)
        AddBar(m_cMRUBarClass, m_cMRUBarLibrary, QStringLiteral("MRUBar"));
    m_lDefined = true;
}

void TWPad::DefinePad()
{
    xb::ui::PadDefinition def;
    def.prompt = m_cCaption;
    def.key = QString(m_cKey).replace(u'"', u'\'');
    def.message = m_cStatusBarText;
    def.position = m_cPadPosition;
    // The condition is evaluated later, outside this object, so "This." is replaced by the full
    // path now.
    if (!m_cSkipFor.isEmpty())
        def.skip = QString(m_cSkipFor).replace(QStringLiteral("This."), m_cInstanceName + u'.');
    xb::ui::definePad(objectName(), def);
    xb::ui::onPadPopup(objectName(), cPopupName());
    m_lPadDefined = true;
}

void TWPad::DefinePopup()
{
    xb::ui::definePopup(cPopupName());
}

void TWPad::Show()
{
    // There are three cases: a pad never defined gets everything including its bars, one whose
    // definition was released gets only popup and pad again, and one still in place goes straight
    // to its bars.
    if (!m_lDefined) {
        Define();
    } else if (!m_lPadDefined) {
        DefinePopup();
        DefinePad();
    }
    for (int i = 1; i <= Count(); ++i)
        if (TWBar* b = bar(i)) {
            // Inverted bars are kept out of the normal popup; MRUSelected brings them out.
            if (b->m_lInvert)
                b->Hide();
            else
                b->Show();
        }
}

void TWPad::Hide()
{
    m_lVisible = false;
    m_lPadDefined = false;
    xb::ui::releasePad(objectName());
    xb::ui::releasePopup(cPopupName());
}

void TWPad::Refresh()
{
    // Hide releases the popup but leaves each bar's m_lDefined set, and TWBar::Show returns at
    // once for such a bar. The loop below therefore calls Refresh, which hides the bar first and
    // also evaluates its visibility again.
    Hide();
    m_lVisible = true;
    DefinePopup();
    DefinePad();
    for (int i = 1; i <= Count(); ++i)
        if (TWBar* b = bar(i))
            b->Refresh();
}

void TWPad::MRUSelected()
{
    TWBar* mru = nullptr;
    // If several bars carry the "mru" clause, the last one is taken.
    for (int i = 1; i <= Count(); ++i)
        if (TWBar* b = bar(i); b && b->m_cMenuClauses.compare(QLatin1String("mru"), Qt::CaseInsensitive) == 0)
            mru = b;
    auto showInverted = [this](bool show) {
        for (int i = 1; i <= Count(); ++i)
            if (TWBar* b = bar(i); b && b->m_lInvert) {
                if (show)
                    b->Show();
                else
                    b->Hide();
            }
    };
    // The "mru" bar gives way to the inverted bars while the popup is opened again, and the swap
    // is undone once activatePopup returns. The bar keeps its m_cBarPosition while hidden, so it
    // goes back to the same anchor.
    if (mru)
        mru->Hide();
    showInverted(true);
    xb::ui::activatePopup(cPopupName());
    if (mru)
        mru->Show();
    showInverted(false);
}

void TWPad::ReleaseMembers()
{
    // Either part can exist without the other, since AddPad defines the popup before the pad.
    if (m_lPadDefined || xb::ui::popupExists(cPopupName()))
        Hide();
    for (int i = Count(); i >= 1; --i)
        if (TWBar* b = bar(i))
            b->Release();
    TWCollection::ReleaseMembers();
}

// --- TWBar -----------------------------------------------------------------------------

TWBar::TWBar(QObject* parent) : TWMenuItemBase(parent)
{
    // Define replaces "This." with the bar's path. A bar that sets its own m_cSkipFor loses the
    // Allow() test but not the lEnabled one.
    m_cSkipFor = QStringLiteral("not This.Allow()");
}

void TWBar::Init(const Value& tnBarNumber, const Value& tcPopupName, const Value& tlSpecified)
{
    m_nBarNumber = tnBarNumber.isNumeric() ? tnBarNumber.toInt() : 0;
    m_cBarPopup = tcPopupName.isText() ? tcPopupName.toString() : QString();
    m_lSpecified = tlSpecified.isLogical() && tlSpecified.toBool();
    m_lVisible = EvaluateVisible();
    TWCollection::Init();
}

int TWBar::menuId() const
{
    // A system bar is known to the menu system by the system's number, not by its place in the
    // pad. m_cSystemBar must therefore not change while the bar is defined, or Hide would release
    // a different number.
    return m_cSystemBar.isEmpty() ? m_nBarNumber : xb::ui::systemBarNumber(m_cSystemBar);
}

void TWBar::setLMarked(bool v)
{
    // The state is also kept here so that Define can apply it when the bar is defined later or
    // again.
    m_lMarked = v;
    xb::ui::markBar(m_cBarPopup, menuId(), v);
}

bool TWBar::isAvailable() const
{
    return xb::ui::isBarEnabled(m_cBarPopup, menuId());
}

void TWBar::Define()
{
    TWMenuItemBase* parentItem = owner();
    const QString parentPath = parentItem ? parentItem->m_cInstanceName : QString();
    m_cInstanceName = parentPath + u'.' + objectName();
    fillStatusText();

    // For EditCut in "oMenu.EditPad" with the default condition this gives "not
    // oMenu.EditPad.EditCut.lEnabled or not oMenu.EditPad.EditCut.Allow()". The lEnabled part lets
    // runGuarded disable a bar that failed.
    QString skip = QStringLiteral("not ") + m_cInstanceName + QStringLiteral(".lEnabled");
    if (!m_cSkipFor.isEmpty())
        skip += QStringLiteral(" or ") + TWMenuPathText(m_cSkipFor, parentPath, m_cInstanceName);

    QString position;
    if (!m_cBarPosition.isEmpty()) {
        const auto [word, anchor] = positionParts(m_cBarPosition);
        // A numeric anchor is passed on as it is, while a name is turned into the menu number of
        // that sibling. Only places before this bar's number are searched; a name not found there
        // leaves the position empty.
        bool isNumber = false;
        const int n = anchor.toInt(&isNumber);
        if (isNumber) {
            position = word + u' ' + QString::number(n);
        } else if (parentItem) {
            for (int i = 1; i < m_nBarNumber && i <= parentItem->Count(); ++i)
                if (TWBar* sibling = parentItem->bar(i);
                    sibling && sibling->objectName().compare(anchor, Qt::CaseInsensitive) == 0) {
                    position = word + u' ' + QString::number(sibling->menuId());
                    break;
                }
        }
    }

    xb::ui::BarDefinition def;
    def.prompt = m_cCaption;
    def.message = m_cStatusBarText;
    def.skip = skip;
    def.position = position;
    if (!m_cKey.isEmpty()) {
        def.key = m_cKey;
        def.keyText = m_cKeyText;
    }
    def.inverted = m_lInvert;
    def.reason = m_cInstanceName + QStringLiteral(".DisabledReason()");
    def.expandBar = m_cMenuClauses.compare(QLatin1String("mru"), Qt::CaseInsensitive) == 0;
    // The picture resource wins over the picture file, and a bar with neither takes the picture of
    // its system bar.
    def.picture = !m_cPictureResource.isEmpty() ? m_cPictureResource
                  : !m_cPictureFile.isEmpty()    ? m_cPictureFile
                                                 : m_cSystemBar;
    const int id = menuId();
    xb::ui::defineBar(m_cBarPopup, id, def, m_cSystemBar);
    if (m_lMarked)
        xb::ui::markBar(m_cBarPopup, id, true);
    // System bars get no Click; their commands go through the handler installed with
    // setSystemBarHandler.
    if (m_cSystemBar.isEmpty())
        xb::ui::onSelectionBar(m_cBarPopup, id, m_cInstanceName + QStringLiteral(".Click()"));
    // The popup must be defined and attached before the bars within it show themselves, and this
    // bar's path must already be set, since theirs begin with it.
    if (Count() > 0) {
        xb::ui::definePopup(cPopupNameThis());
        xb::ui::onBarPopup(m_cBarPopup, id, cPopupNameThis());
        AddBars();
        for (int i = 1; i <= Count(); ++i)
            if (TWBar* b = bar(i))
                b->Show();
    }
    m_lDefined = true;
}

void TWBar::Show()
{
    // Calling this for a bar already defined does nothing, so TWPad::Show can run over all its
    // bars every time.
    if (!m_lVisible || m_lDefined)
        return;
    if (m_cBarPosition.isEmpty())
        FindBarPosition();
    Define();
}

void TWBar::FindBarPosition()
{
    if (!m_cBarPosition.isEmpty())
        return;
    TWMenuItemBase* parentItem = owner();
    if (!parentItem)
        return;
    // The nearest visible bar before this one is the anchor, else the nearest after it. If bar 2
    // is invisible, bar 3 gets "after 1"; bar 1 with a visible bar 2 gets "before 2". The result
    // is stored and used again by later calls.
    for (int i = m_nBarNumber - 1; i >= 1; --i)
        if (TWBar* b = parentItem->bar(i); b && b->m_lVisible) {
            m_cBarPosition = QStringLiteral("after ") + QString::number(b->menuId());
            return;
        }
    for (int i = m_nBarNumber + 1; i <= parentItem->Count(); ++i)
        if (TWBar* b = parentItem->bar(i); b && b->m_lVisible) {
            m_cBarPosition = QStringLiteral("before ") + QString::number(b->menuId());
            return;
        }
}

void TWBar::Hide()
{
    if (!m_lDefined)
        return;
    // The bars of a submenu go first, while the popup they belong to still exists.
    for (int i = 1; i <= Count(); ++i)
        if (TWBar* b = bar(i))
            b->Hide();
    xb::ui::releaseBar(m_cBarPopup, menuId());
    if (xb::ui::popupExists(cPopupNameThis()) && Count() > 0)
        xb::ui::releasePopup(cPopupNameThis());
    m_lDefined = false;
}

void TWBar::Refresh()
{
    Hide();
    // Must come after Hide and before Show: Show leaves a defined bar alone and goes by this flag.
    m_lVisible = EvaluateVisible();
    Show();
}

void TWBar::runGuarded(const QString& text, const std::function<void()>& run)
{
    // A failing command disables its bar through the lEnabled test in the skip condition and is
    // logged, so the error does not reach the menu system. Nothing in this class enables the bar
    // again.
    try {
        run();
    } catch (const xb::Error& e) {
        m_lEnabled = false;
        xb::ui::logMenuFailure(QStringLiteral("Menu command of ") + m_cInstanceName, text, e.message());
    } catch (const xb::lang::ScriptLimitExceeded& e) {
        m_lEnabled = false;
        xb::ui::logMenuFailure(QStringLiteral("Menu command of ") + m_cInstanceName, text, e.message());
    }
}

void TWBar::Click()
{
    auto callText = [](const QString& text) {
        // Splits the method name, needed for the hasMethod test, from the call text: "Save" gives
        // "Save" and "Save()", while "Save(.T.)" gives "Save" and "Save(.T.)".
        const int paren = text.indexOf(u'(');
        return std::pair{(paren < 0 ? text : text.left(paren)).trimmed(),
                         paren < 0 ? text.trimmed() + QStringLiteral("()") : text.trimmed()};
    };
    // The first of the three settings that is not blank decides. If its target or method does not
    // exist the click does nothing; it does not fall through to the next setting.
    if (!m_cAppObjectMethod.trimmed().isEmpty()) {
        const auto [method, call] = callText(m_cAppObjectMethod);
        QObject* target = TWPublicObject(m_cAppObjectName);
        if (!target || !xb::hasMethod(target, method))
            return;
        const QString text = m_cAppObjectName + u'.' + call;
        runGuarded(text, [&] { TWScriptHost::interpreter().evaluateText(text); });
        return;
    }
    if (!m_cActiveFormMethod.trimmed().isEmpty()) {
        const auto [method, call] = callText(m_cActiveFormMethod);
        QObject* form = TWActiveForm();
        if (!form || !xb::hasMethod(form, method))
            return;
        // Binds the form to the name that the call text uses, so it has to live until runGuarded
        // returns.
        const TWBoundNames names{Value(), Value(), Value(form)};
        const QString text = QStringLiteral("loForm.") + call;
        runGuarded(text, [&] { TWScriptHost::interpreter().evaluateText(text); });
        return;
    }
    if (m_cOnClickCommand.trimmed().isEmpty())
        return;
    const TWMenuItemBase* parentItem = owner();
    const QString command
        = TWMenuPathText(m_cOnClickCommand, parentItem ? parentItem->m_cInstanceName : QString(), m_cInstanceName);
    runGuarded(command, [&] {
        // A carriage return marks a text of several lines, which is run as a program; any other
        // text runs as it stands.
        if (command.contains(u'\r'))
            TWScriptHost::interpreter().run(xb::lang::cachedProgram(command, m_cInstanceName));
        else
            TWScriptHost::interpreter().runText(command);
    });
}

void TWBar::ReleaseMembers()
{
    // Comes first because Hide still walks the bars of the submenu, which are released next.
    Hide();
    for (int i = Count(); i >= 1; --i)
        if (TWBar* b = bar(i))
            b->Release();
    TWCollection::ReleaseMembers();
}

// --- ready-made bars and the Edit pad --------------------------------------------------------

TWSeparatorBar::TWSeparatorBar(QObject* parent) : TWBar(parent)
{
    m_cCaption = QStringLiteral("\\-");
}

TWMRUBar::TWMRUBar(QObject* parent) : TWBar(parent)
{
    m_cCaption = QStringLiteral("More");
    // This clause is how MRUSelected finds the bar and what sets expandBar in Define. The command
    // below calls a TWPad method, so the bar belongs directly in a pad.
    m_cMenuClauses = QStringLiteral("mru");
    m_cOnClickCommand = QStringLiteral("This.Parent.MRUSelected()");
}

TWHelpTopicsBar::TWHelpTopicsBar(QObject* parent) : TWBar(parent)
{
    // The installed system bar handler answers false for this name, and as a system bar it gets no
    // Click from Define.
    m_cSystemBar = QStringLiteral("_mst_hpsch");
    m_cKey = QStringLiteral("F1");
    m_cKeyText = QStringLiteral("F1");
    m_cStatusBarText = QStringLiteral("Display Help table of contents");
    m_cCaption = QStringLiteral("\\<Help Topics");
}

QString TWHelpTopicsBar::helpUnavailable()
{
    return QStringLiteral("Help is not available in this version of the program.");
}

void TWHelpTopicsBar::Init(const Value& tnBarNumber, const Value& tcPopupName, const Value& tlSpecified)
{
    // The caption set by the constructor is passed along as the English default.
    m_cCaption = TWLocalizedText(QStringLiteral("MENU_HELP_TOPICS"), m_cCaption);
    TWBar::Init(tnBarNumber, tcPopupName, tlSpecified);
}

TWEditPad::TWEditPad(QObject* parent) : TWPad(parent)
{
    m_cCaption = QStringLiteral("\\<Edit");
    m_cKey = QStringLiteral("ALT+E");
    m_cStatusBarText = QStringLiteral("Edit text");
}

void TWEditPad::Init()
{
    m_cCaption = TWLocalizedText(QStringLiteral("MENU_EDIT_PAD"), m_cCaption);
    TWPad::Init();
}

void TWEditPad::AddBars()
{
    struct EditBar {
        const char* name;
        const char* captionId;
        const char* english;
        char key; // 0: none
        const char* status;
        const char* command;
        const char* skip; // nullptr: the default
    };
    // The order here is the order in the menu, and a row without a name stands for a separator.
    // Numbers follow from it: Undo 1, Redo 2, separator 3, Cut 4, up to Select All with 9.
    static const EditBar bars[] = {
        {"EditUndo", "MENU_UNDO", "\\<Undo", 'Z', "Reverse the most recent edit action", "_med_undo", nullptr},
        {"EditRedo", "MENU_REDO", "\\<Redo", 'R', "Repeat the action previously reversed with Undo", "_med_redo",
         nullptr},
        {nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
        {"EditCut", "MENU_CUT", "Cu\\<t", 'X', "Remove the selection and put it on the clipboard", "_med_cut", nullptr},
        {"EditCopy", "MENU_COPY", "\\<Copy", 'C', "Copy the selection and put it on the clipboard", "_med_copy",
         nullptr},
        {"EditPaste", "MENU_PASTE", "\\<Paste", 'V', "Paste the contents of the clipboard at the insertion point",
         "_med_paste", nullptr},
        {"EditClear", "MENU_CLEAR", "Cle\\<ar", 0, "Erase the selection", "_med_clear", "empty(wontop())"},
        {nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
        {"EditSelectAll", "MENU_SELECT_ALL", "Se\\<lect All", 'A', "Select all lines of text in the current field",
         "_med_slcta", nullptr},
    };
    const QString ctrl = TWLocalizedText(QStringLiteral("STR_CTRL_KEY"), QStringLiteral("Ctrl"));
    for (const EditBar& e : bars) {
        if (!e.name) {
            AddSeparatorBar();
            continue;
        }
        // The bar is only created here. TWPad::Show defines it after AddBars has returned, so the
        // settings below are still in time, m_cSystemBar included, which decides its menu number.
        const Value v = AddBar(QStringLiteral("TWBar"), QStringLiteral("TWMenu"), QString::fromLatin1(e.name));
        auto* b = qobject_cast<TWBar*>(v.toObject());
        if (!b)
            continue;
        b->m_cCaption = TWLocalizedText(QString::fromLatin1(e.captionId), QString::fromLatin1(e.english));
        if (e.key) {
            // The key itself keeps the fixed "CTRL+" form, and only the text shown for it is
            // translated.
            b->m_cKey = QStringLiteral("CTRL+") + QLatin1Char(e.key);
            b->m_cKeyText = ctrl + u'+' + QLatin1Char(e.key);
        }
        b->m_cStatusBarText = QString::fromLatin1(e.status);
        b->m_cSystemBar = QString::fromLatin1(e.command);
        // Without an entry the bar keeps the condition from the TWBar constructor.
        if (e.skip)
            b->m_cSkipFor = QString::fromLatin1(e.skip);
    }
}
