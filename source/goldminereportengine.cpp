#include "source/goldminereportengine.h"

#include "source/goldminedataengine.h"
#include "source/goldminemeta.h"

#include "twreports/twrmeta.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"

using xb::Value;

XB_REGISTER_CLASS(GoldMineReportEngine, "GoldMine");

GoldMineReportEngine::GoldMineReportEngine(QObject* parent) : TWQReportEngine(parent) {}

namespace {

TWRMetaData* collection(const Value& data, QStringView name)
{
    QObject* engine = data.toObject();
    return qobject_cast<TWRMetaData*>(engine && xb::hasProperty(engine, name) ? xb::getProperty(engine, name).toObject()
                                                                              : nullptr);
}

// The cursor of the data engine's table collection, when it is open; with
// `open`, collections whose cursors are closed (a set-up done earlier
// leaves the collections, not always their cursors) open them again: the
// fields first, whose opening builds the detail tables into the table list.
QString tableCursor(const Value& data, bool open = false)
{
    TWRMetaData* tables = collection(data, u"oCursorCollection");
    if (!tables || tables->m_cMetaDataAlias.isEmpty())
        return QString();
    if (open && !xb::currentSession().findAlias(tables->m_cMetaDataAlias)) {
        if (TWRMetaData* fields = collection(data, u"oFieldsCollection"))
            fields->Count();
        tables->Count();
    }
    return xb::currentSession().findAlias(tables->m_cMetaDataAlias) ? tables->m_cMetaDataAlias : QString();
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
            tables = tableCursor(m_oData, true);
        }
        if (!tables.isEmpty())
            GoldMineRepairReportAliases(*reports, GoldMineRenamedTables(tables));
    }
    return TWQReportEngine::LoadReportProperties();
}
