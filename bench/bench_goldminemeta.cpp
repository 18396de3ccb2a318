// The GoldMine dictionary build over an installation of 100,000 contacts
// (their details in CONTSUPP, the full FIELDS5 and CONTUDEF sets), and the
// opening of the saved copy of its rows, which skips the build.
#include "source/aapplic.h"
#include "source/goldminemeta.h"
#include "tools/sampledb.h"
#include "twcommon/twbase.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using xb::Value;

namespace {

struct Installation {
    QTemporaryDir dir;
    sampledb::Installation gm;
    xb::ObjectRef error, app, connection;
    QObject engine;
    QString shipped;

    explicit Installation(int contacts)
    {
        QDir(dir.path()).mkpath("program");
        QDir(dir.path()).mkpath("data");
        xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg"));
        xb::reg::reload();
        xb::setProgramFolder(dir.filePath("program"));
        sampledb::Options o;
        o.contacts = contacts;
        o.historyPerContact = 1;
        gm = sampledb::writeInstallation(dir.filePath("gm"), o);
        error = xb::createObject("MyErrorMgr", "AApplic");
        TWSetPublic("oError", Value(error));
        app = xb::createObject("MyApplication", "AApplic");
        xb::setProperty(app.get(), u"cAppDir", Value(xb::withTrailingSlash(dir.filePath("program"))));
        xb::setProperty(app.get(), u"cDataDir", Value(xb::withTrailingSlash(dir.filePath("data"))));
        xb::callMethod(app.get(), u"SetTargetAppDir", {Value(gm.programDir), Value(true)});
        TWSetPublic("oApp", Value(app));
        connection = xb::createObject("MyConnectionMgr", "AApplic");
        TWSetPublic("oConnection", Value(connection));
        auto* m = qobject_cast<MyConnectionMgr*>(connection.get());
        for (int r = 1; r <= m->aDataSources()->rows(); ++r)
            if (m->aDataSources()->get(r, 1).toString() == gm.fullSetName)
                m->SelectDataSource(m->aDataSources()->get(r, 2), Value(true));
        shipped = GoldMineWriteDictionary(QString::fromLocal8Bit(qgetenv("TW_SOURCE_DIR")) + "/data/goldminemeta.tsv",
                                          dir.filePath("repmeta.dbf"));
        for (const char* name : {"cMetaDataAlias", "cMetaDataFilter", "oCursorCollection", "oFieldsCollection",
                                 "oRelationCollection"})
            xb::addProperty(&engine, QString::fromLatin1(name), Value(QString()));
        xb::setProperty(app.get(), u"oData", Value(xb::ObjectRef(&engine)));
    }
    ~Installation()
    {
        xb::setProperty(app.get(), u"oData", Value::null());
        for (const char* name : {"oConnection", "oApp", "oError"})
            TWReleasePublic(QString::fromLatin1(name));
        xb::currentSession().closeAll();
    }

    // Opens the three collections over a dictionary as the engine does;
    // the number of field rows.
    int open(const QString& dictionary)
    {
        auto tables = xb::create<GoldMineCursorMetaData>();
        auto fields = xb::create<GoldMineFieldMetaData>();
        auto relations = xb::create<GoldMineRelationMetaData>();
        for (TWRMetaData* c : {static_cast<TWRMetaData*>(tables.get()), static_cast<TWRMetaData*>(fields.get()),
                               static_cast<TWRMetaData*>(relations.get())})
            c->m_cMetaDataTable = dictionary;
        xb::setProperty(&engine, u"cMetaDataAlias", Value(dictionary));
        xb::setProperty(&engine, u"oCursorCollection", Value(tables));
        xb::setProperty(&engine, u"oFieldsCollection", Value(fields));
        xb::setProperty(&engine, u"oRelationCollection", Value(relations));
        tables->OpenMetaDataTable();
        fields->OpenMetaDataTable();
        relations->OpenMetaDataTable();
        const int n = xb::currentSession().findAlias(fields->m_cMetaDataAlias)->table()->recordCount();
        if (!saved.isEmpty())
            return n;
        // The saved copy as the data engine writes it at release.
        xb::DataSession& s = xb::currentSession();
        GoldMineSaveDictionary(dir.filePath("data"), s.findAlias(fields->m_cMetaDataAlias),
                               s.findAlias(tables->m_cMetaDataAlias), s.findAlias(relations->m_cMetaDataAlias));
        saved = TWOpenMetaData(dir.filePath("data/GMMeta.dbf"));
        return n;
    }
    QString saved;
};

Installation& installation()
{
    static Installation in(100000);
    return in;
}

void BM_BuildDictionary(benchmark::State& state)
{
    Installation& in = installation();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.open(in.shipped));
}
BENCHMARK(BM_BuildDictionary)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenSavedDictionary(benchmark::State& state)
{
    Installation& in = installation();
    if (in.saved.isEmpty())
        in.open(in.shipped);
    for (auto _ : state)
        benchmark::DoNotOptimize(in.open(in.saved));
}
BENCHMARK(BM_OpenSavedDictionary)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
