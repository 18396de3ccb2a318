#include "source/goldminereportengine.h"

#include "source/goldminedataengine.h"
#include "source/goldminemeta.h"

#include "twreports/twrmeta.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"

using xb::Value;

XB_REGISTER_CLASS(GoldMineReportEngine, "GoldMine");

GoldMineReportEngine::GoldMineReportEngine(QObject* parent) : TWReportEngine(parent) {}

namespace {

// The cursor of the data engine's table collection, when it is open.
QString tableCursor(const Value& data)
{
    QObject* engine = data.toObject();
    QObject* tables = engine && xb::hasProperty(engine, u"oCursorCollection")
                          ? xb::getProperty(engine, u"oCursorCollection").toObject()
                          : nullptr;
    auto* m = qobject_cast<TWRMetaData*>(tables);
    return m && !m->m_cMetaDataAlias.isEmpty() && xb::currentSession().findAlias(m->m_cMetaDataAlias)
               ? m->m_cMetaDataAlias
               : QString();
}

void showStatus(const QString& text)
{
    if (QObject* window = GoldMineDataEngine::mainWindow())
        xb::tryCallMethod(window, u"ShowStatus", {Value(text)});
}

} // namespace

bool GoldMineReportEngine::LoadReportProperties()
{
    xb::WorkArea* reports = reportsArea();
    if (reports && !reports->eof() && GoldMineReportNamesXX(*reports)) {
        xb::SelectScope keep;
        QString tables = tableCursor(m_oData);
        if (tables.isEmpty()) {
            showStatus(QStringLiteral("Setting up data environment..."));
            SetupDataEnvironment();
            showStatus(QString());
            tables = tableCursor(m_oData);
        }
        if (!tables.isEmpty())
            GoldMineRepairReportAliases(*reports, GoldMineRenamedTables(tables));
    }
    return TWReportEngine::LoadReportProperties();
}
