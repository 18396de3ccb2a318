/*
 * Adds the GoldMine commands to the Tools menu and decides when each may run. ShowMenu creates the
 * bars by class name, so its list must match the names registered here. A bar holds its command as
 * text aimed at oApp.oData, and its allowed method returns empty text when the command can run,
 * otherwise the reason it cannot. The engine is looked up again on each check, so the answer
 * follows the current state.
 */
#include "source/aapplicmenu.h"

#include "source/aapplic.h"
#include "twcommon/twformfile.h"

using xb::Value;

XB_REGISTER_CLASS(MyAddToGoldMineBar, "AApplic");
XB_REGISTER_CLASS(MyAddReportToGoldMineBar, "AApplic");
XB_REGISTER_CLASS(MyGoldMineGroupBar, "AApplic");
XB_REGISTER_CLASS(MyRefreshMetaDataBar, "AApplic");

namespace {

QObject* app()
{
    return TWPublicObject(QStringLiteral("oApp"));
}

QObject* dataEngine()
{
    QObject* a = app();
    return a && xb::hasProperty(a, u"oData") ? xb::getProperty(a, u"oData").toObject() : nullptr;
}

// The data engine must offer the method the bar's command calls.
QString engineReason(const char16_t* method)
{
    // An empty result also proves that dataEngine() is not null, which MyGoldMineGroupBar::allowed
    // relies on.
    QObject* data = dataEngine();
    return data && xb::hasMethod(data, method) ? QString()
                                               : QStringLiteral("No GoldMine database is open.");
}

QString selectedReport()
{
    QObject* a = app();
    QObject* window = a && xb::hasProperty(a, u"oWizardForm") ? xb::getProperty(a, u"oWizardForm").toObject() : nullptr;
    return twqmenu::text(window, u"cReportName").trimmed();
}

} // namespace

void MyApplication::ShowMenu()
{
    // The parent's menu comes first, because the bars are added to its ToolsPad. Without that pad
    // nothing is added.
    TWQApplication::ShowMenu();
    QObject* menu = TWPublicObject(QStringLiteral("oMenu"));
    auto* tools = menu && xb::hasProperty(menu, u"ToolsPad")
                      ? qobject_cast<TWPad*>(xb::getProperty(menu, u"ToolsPad").toObject())
                      : nullptr;
    if (!tools)
        return;
    const std::pair<const char*, const char*> bars[] = {
        {"TWQueryToolsSeparatorBar", "NewToolsSeparator"}, {"MyAddToGoldMineBar", "ToolsAddToGoldMine"},
        {"MyAddReportToGoldMineBar", "ToolsAddReportToGoldMine"}, {"MyGoldMineGroupBar", "ToolsGoldMineGroup"},
        {"MyRefreshMetaDataBar", "ToolsRefreshMetaData"},
    };
    for (const auto& [cls, name] : bars) {
        const QString className = QString::fromLatin1(cls);
        // The first letter picks the library: names starting with M come from AApplic, others from
        // TWQueryMenu. A new bar class must fit this rule.
        const Value bar = tools->AddBar(className, className.startsWith(u'M') ? QStringLiteral("AApplic")
                                                                               : QStringLiteral("TWQueryMenu"),
                                        QString::fromLatin1(name));
        // The position is set on each bar before the pad is shown below.
        if (auto* b = qobject_cast<TWBar*>(bar.toObject()))
            b->m_cBarPosition = QStringLiteral("before ToolsSeparator1");
    }
    tools->Show();
}

MyAddToGoldMineBar::MyAddToGoldMineBar(QObject* parent) : TWQueryBar(parent)
{
    m_cCaption = QStringLiteral("\\<Add Tarnwell Query to GoldMine Menu");
    // The method is named in text here and again in allowed, so the two must be changed together.
    m_cOnClickCommand = QStringLiteral("oApp.oData.AddToGoldMineMenu()");
}
QString MyAddToGoldMineBar::allowed()
{
    return engineReason(u"AddToGoldMineMenu");
}

MyAddReportToGoldMineBar::MyAddReportToGoldMineBar(QObject* parent) : TWQueryBar(parent)
{
    m_cCaption = QStringLiteral("\\<Add Selected Report to GoldMine Menu");
    // This calls the same engine method as the bar above; the .T. argument is the only difference
    // between the commands.
    m_cOnClickCommand = QStringLiteral("oApp.oData.AddToGoldMineMenu(.T.)");
}
QString MyAddReportToGoldMineBar::allowed()
{
    // The engine's reason comes first, so a missing report is mentioned only once a database is
    // open.
    if (const QString r = engineReason(u"AddToGoldMineMenu"); !r.isEmpty())
        return r;
    return selectedReport().isEmpty() ? twqmenu::needsSelectedReport() : QString();
}

MyGoldMineGroupBar::MyGoldMineGroupBar(QObject* parent) : TWQueryBar(parent)
{
    m_cCaption = QStringLiteral("Create/\\<Update GoldMine Group...");
    m_cOnClickCommand = QStringLiteral("oApp.oData.CreateGoldMineGroup()");
}
// The engine check has to stay first, since CanCreateGoldMineGroup is called on dataEngine()
// without a null test. Its answer is used in reverse: true gives the reason that a report must be
// selected, false allows the command.
QString MyGoldMineGroupBar::allowed()
{
    if (const QString r = engineReason(u"CreateGoldMineGroup"); !r.isEmpty())
        return r;
    // The group's name and code come from the group dialog.
    if (!TWFormFileExists(QStringLiteral("GetGroup")))
        return TWQMissingWindowReason();
    // CanCreateGoldMineGroup answers false while a report is selected.
    return xb::callMethod(dataEngine(), u"CanCreateGoldMineGroup").toBool() ? twqmenu::needsSelectedReport()
                                                                           : QString();
}

MyRefreshMetaDataBar::MyRefreshMetaDataBar(QObject* parent) : TWQueryBar(parent)
{
    m_cCaption = QStringLiteral("Refresh Data Dictionary...");
    m_cOnClickCommand = QStringLiteral("oApp.oData.RefreshMetaData()");
}
QString MyRefreshMetaDataBar::allowed()
{
    if (const QString r = engineReason(u"RefreshMetaData"); !r.isEmpty())
        return r;
    QObject* a = app();
    // PostInit sets this flag from the SaveMetaData setting, so by default, with the setting
    // absent, the command is refused with the hint to look in Options.
    return a && xb::getProperty(a, u"lPersistMetaData").toBool()
               ? QString()
               : QStringLiteral("The data dictionary is not kept on disk (see Options).");
}
