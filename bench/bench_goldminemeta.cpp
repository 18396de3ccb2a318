// The GoldMine dictionary build over an installation of 100,000 contacts
// (their details in CONTSUPP, the full FIELDS5 and CONTUDEF sets), and the
// opening of the saved copy of its rows, which skips the build.
#include "bench/goldminesample.h"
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

struct Installation : benchsupport::GoldMineSample {
    QObject engine;
    QString shipped;

    explicit Installation(int contacts) : GoldMineSample(contacts, 1)
    {
        shipped = GoldMineWriteDictionary(dictionarySource(), dir.filePath("repmeta.dbf"));
        for (const char* name : {"cMetaDataAlias", "cMetaDataFilter", "oCursorCollection", "oFieldsCollection",
                                 "oRelationCollection"})
            xb::addProperty(&engine, QString::fromLatin1(name), Value(QString()));
        xb::setProperty(app.get(), u"oData", Value(xb::ObjectRef(&engine)));
    }
    // The body runs before the member engine is destroyed, so oData lets go of the object while it
    // still exists.
    ~Installation() { xb::setProperty(app.get(), u"oData", Value::null()); }

    // Opens the three collections over a dictionary as the engine does;
    // the number of field rows.
    int open(const QString& dictionary)
    {
        auto tables = xb::create<GoldMineCursorMetaData>();
        auto fields = xb::create<GoldMineFieldMetaData>();
        auto relations = xb::create<GoldMineRelationMetaData>();
        // The three refs have different types, so the casts to the common base are what let them
        // stand in one initializer list.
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
        // Until saved is set, a call goes on to write the copy; later calls stop here and only
        // open the tables.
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
    // Built on the first call, outside the timed loops, and reused by both benchmarks.
    static Installation in(100000);
    return in;
}

void BM_BuildDictionary(benchmark::State& state)
{
    // Checked before installation(), whose constructor already needs the dictionary source.
    if (!Installation::haveDictionarySource(state))
        return;
    Installation& in = installation();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.open(in.shipped));
}
BENCHMARK(BM_BuildDictionary)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenSavedDictionary(benchmark::State& state)
{
    if (!Installation::haveDictionarySource(state))
        return;
    Installation& in = installation();
    // When a filter leaves out BM_BuildDictionary nothing has been saved yet, so one untimed
    // open() makes the copy.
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
