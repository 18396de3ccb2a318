#include "source/goldminedataengine.h"

#include "platform/runtime/object.h"
#include "source/goldminegroups.h"
#include "twcommon/twbase.h"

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
    TWCreateGoldMineGroupInWindow(mainWindow(), [&](const QStringList&) {
        GoldMineGroupChoice choice;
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
        report = window ? xb::getProperty(window, u"cReportName").toString().trimmed() : QString();
        if (report.isEmpty())
            return;
    }
    TWAddToGoldMineMenu(QCoreApplication::applicationFilePath(), report);
}
