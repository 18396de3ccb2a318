/*
 * Connects the Tools commands to the functions that work with a running GoldMine. Each command
 * looks up the main window through oApp when it needs it. For a new group, a callback settles name
 * and code, either from the group dialog or from the arguments.
 */
#include "source/goldminedataengine.h"

#include "platform/runtime/object.h"
#include "source/goldminegroups.h"
#include "twcommon/twbase.h"
#include "twcommon/twformfile.h"
#include "platform/runtime/array.h"

#include <QCoreApplication>

using xb::Value;

XB_REGISTER_CLASS(GoldMineDataEngine, "GoldMine");

GoldMineDataEngine::GoldMineDataEngine(QObject* parent) : TWQDataEngine(parent) {}

QObject* GoldMineDataEngine::mainWindow()
{
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    return app && xb::hasProperty(app, u"oWizardForm") ? xb::getProperty(app, u"oWizardForm").toObject() : nullptr;
}

void GoldMineDataEngine::CreateGoldMineGroup(const Value& tcGroup, const Value& tcCode)
{
    TWCreateGoldMineGroupInWindow(mainWindow(), [&](const QStringList& names) {
        GoldMineGroupChoice choice;
        // Without a group given, the user picks it in the group dialog.
        if (!(tcGroup.isText() && !tcGroup.toString().trimmed().isEmpty()) && TWUserCanAnswer()
            && TWFormFileExists(QStringLiteral("GetGroup"))) {
            // The array has at least one element so that set(1) is valid. With no names it holds
            // one blank, which the dialog skips; with three, names[0] overwrites the blank.
            const xb::ArrayPtr list = xb::Array::make(qMax<qsizetype>(1, names.size()));
            list->set(1, Value(QString()));
            for (int i = 0; i < names.size(); ++i)
                list->set(i + 1, Value(names[i]));
            const xb::ObjectRef dialog = TWRunFormFile(QStringLiteral("GetGroup"), {Value(list)});
            if (!dialog || xb::getProperty(dialog.get(), u"lRelease").toBool())
                return choice;
            // OK only hides the dialog, so its values are copied out before Release lets it go.
            choice.ok = xb::getProperty(dialog.get(), u"lOK").toBool();
            choice.group = xb::getProperty(dialog.get(), u"cGroup").toString();
            choice.code = xb::getProperty(dialog.get(), u"cCode").toString().left(8);
            xb::callMethod(dialog.get(), u"Release");
            return choice;
        }
        choice.group = tcGroup.isText() ? tcGroup.toString() : QString();
        choice.code = tcCode.isText() ? tcCode.toString().left(8) : QString();
        choice.ok = !choice.group.trimmed().isEmpty();
        return choice;
    });
}

bool GoldMineDataEngine::CanCreateGoldMineGroup()
{
    return TWCanCreateGoldMineGroup(mainWindow());
}

void GoldMineDataEngine::AddToGoldMineMenu(const Value& tlCurrentReport)
{
    QString report;
    if (tlCurrentReport.toBool()) {
        QObject* window = mainWindow();
        // An empty report name stands for the program's own entry, so a request for the current
        // report must stop here when none is selected.
        report = window ? xb::getProperty(window, u"cReportName").toString().trimmed() : QString();
        if (report.isEmpty())
            return;
    }
    TWAddToGoldMineMenu(QCoreApplication::applicationFilePath(), report);
}
