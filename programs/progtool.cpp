/*
 * Builds the Developer menu and registers the routines its bars start. PROGTOOL defines the pad,
 * makes its popup anew, fills it from a table and finally shows the menu bar. The bars reach their
 * routines through command texts such as "do PROGTOOL_SUSPEND", so a registered name and its text
 * must change together. The routines keep their objects in the public variables O and oConsole.
 */
#include "programs/progtool.h"

#include "platform/lang/functions.h"
#include "platform/runtime/object.h"
#include "platform/ui/menusystem.h"
#include "twcommon/twbase.h"
#include "twcommon/twctrlbase.h"

#include <QWidget>

using xb::Value;

namespace {

// The inner apostrophes belong to the value: a bar's reason is evaluated as an expression, so it
// has to be a text literal.
const QString developmentOnly = QStringLiteral("'Only in the development environment.'");

// The object under the mouse: the first widget of the system's own there
// (a control or form, which has a Name), else the widget itself.
QObject* objectUnderMouse()
{
    // Goes outwards from the innermost widget and stops at the first class that declares Name.
    // With no widget under the pointer the loop does not run and the result is null.
    QWidget* w = TWWidgetUnderPointer();
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->metaObject()->indexOfProperty("Name") >= 0)
            return p;
    return w;
}

// PROGTOOL returns nothing, so the wrapper supplies the value a language routine must give back.
const xb::lang::FunctionRegistrar progtool("PROGTOOL", 0, 0, [](xb::lang::Env&, const xb::lang::Args&) {
    PROGTOOL();
    return Value(true);
}, xb::lang::ProgramOnly);

const xb::lang::FunctionRegistrar catchObject("PROGTOOL_OBJECTINTOO", 0, 0, [](xb::lang::Env&, const xb::lang::Args&) {
    TWSetPublic(QStringLiteral("O"), Value(objectUnderMouse()));
    return Value(true);
}, xb::lang::ProgramOnly);

const xb::lang::FunctionRegistrar releaseObject("PROGTOOL_RELEASEO", 0, 0, [](xb::lang::Env&, const xb::lang::Args&) {
    TWReleasePublic(QStringLiteral("O"));
    return Value(true);
}, xb::lang::ProgramOnly);

// Suspend in the shipped program: the command console as a window of its
// own; a new one releases the one held before.
const xb::lang::FunctionRegistrar suspend("PROGTOOL_SUSPEND", 0, 0, [](xb::lang::Env&, const xb::lang::Args&) {
    // The old console is released while oConsole still refers to it, before the variable is
    // overwritten.
    if (QObject* old = TWPublicObject(QStringLiteral("oConsole")))
        xb::tryCallMethod(old, u"Release", {});
    const xb::ObjectRef console = xb::createObject(QStringLiteral("TWConsoleForm"), QStringLiteral("TWConsole"));
    // The public variable gets the console before Show, and it still refers to it when the local
    // reference ends. If none could be created, it becomes null instead of keeping the released
    // one.
    TWSetPublic(QStringLiteral("oConsole"), console ? Value(console) : Value::null());
    if (console)
        xb::tryCallMethod(console.get(), u"Show", {});
    return Value(true);
}, xb::lang::ProgramOnly);

} // namespace

void PROGTOOL()
{
    const QString pad = TWDeveloperPadName();
    xb::ui::PadDefinition def;
    def.prompt = QStringLiteral("\\<Developer");
    def.key = QStringLiteral("ALT+D");
    def.message = QStringLiteral("Tools for developing and supporting the program");
    const QStringList pads = xb::ui::padNames();
    // If Developer is already the last pad, "after" would name the pad itself, so the position
    // stays empty. With File and Reports it becomes "after Reports".
    if (!pads.isEmpty() && pads.last().compare(pad, Qt::CaseInsensitive) != 0)
        def.position = QStringLiteral("after ") + pads.last();
    xb::ui::definePad(pad, def);
    // The popup is released before it is defined, so a second run does not build on the bars of
    // the first.
    xb::ui::releasePopup(pad);
    xb::ui::definePopup(pad);
    // Pad and popup share one name, which is why it is passed twice.
    xb::ui::onPadPopup(pad, pad);

    const bool console = xb::isClassRegistered(QStringLiteral("TWConsoleForm"), QStringLiteral("TWConsole"));
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    // The order of the tests matters: a null oApp or a missing property ends the check before the
    // value is read. The result is fixed when the menu is built.
    const bool timer = app && xb::hasProperty(app, u"oAppTimer") && xb::getProperty(app, u"oAppTimer").isObject();
    struct Bar {
        const char* prompt;
        const char* key;
        const char* keyText;
        bool enabled;
        QString reason; // an expression text
        QString command;
    };
    // The place in this table is the bar's number, separators included: Suspend is bar 5 and
    // Toggle Application Timer bar 13. Inserting a row renumbers those after it.
    const Bar bars[] = {
        {"Edit a \\<Program", "", "", false, developmentOnly, {}},
        {"Edit a \\<Form", "", "", false, developmentOnly, {}},
        {"Edit a \\<Report", "", "", false, QStringLiteral("'The report designer is not in this version.'"), {}},
        {"\\-", "", "", true, {}, {}},
        {"\\<Suspend", "", "", console, QStringLiteral("'The command console is not in this version.'"),
         QStringLiteral("do PROGTOOL_SUSPEND")},
        {"\\<Trace Window", "", "", false, developmentOnly, {}},
        {"Watc\\<h Window", "", "", false, developmentOnly, {}},
        {"\\<Command Window", "CTRL+F2", "^F2", false, developmentOnly, {}},
        {"\\<View", "", "", false, developmentOnly, {}},
        {"\\<Object Under Mouse Into Variable O", "F12", "F12", true, {}, QStringLiteral("do PROGTOOL_OBJECTINTOO")},
        {"Re\\<lease Variable O", "F11", "F11", true, {}, QStringLiteral("do PROGTOOL_RELEASEO")},
        {"\\-", "", "", true, {}, {}},
        {"Toggle Application Timer", "", "", timer, QStringLiteral("'This program has no application timer.'"),
         QStringLiteral("oApp.oAppTimer.Enabled = !oApp.oAppTimer.Enabled")},
    };
    int number = 0;
    for (const Bar& b : bars) {
        xb::ui::BarDefinition bar;
        bar.prompt = QString::fromUtf8(b.prompt);
        bar.key = QString::fromLatin1(b.key);
        bar.keyText = QString::fromLatin1(b.keyText);
        // The skip condition is an expression text as well: ".T." is true at each evaluation and
        // keeps the bar disabled, while an empty text sets no condition.
        bar.skip = b.enabled ? QString() : QStringLiteral(".T.");
        bar.reason = b.reason;
        xb::ui::defineBar(pad, ++number, bar);
        // Separators and the bars for development only have no command and get no handler. Suspend
        // and the timer bar get theirs even when disabled.
        if (!b.command.isEmpty())
            xb::ui::onSelectionBar(pad, number, b.command);
    }
    xb::ui::showMenuBar();
}
