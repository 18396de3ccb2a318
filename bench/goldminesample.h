#pragma once
// The sample GoldMine installation the GoldMine benchmarks run on: written
// into a temporary folder with the edition's public objects (oError, oApp,
// oConnection) and its full contact set selected.
#include "source/aapplic.h"
#include "tools/sampledb.h"
#include "twcommon/twbase.h"

#include "platform/os/paths.h"
#include "tests/support/isolatedenvironment.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace benchsupport {

struct GoldMineSample {
    // A fresh table engine, a registry store and a program folder of its own.
    twtest::IsolatedEnvironment env;
    QTemporaryDir& dir = env.dir;
    sampledb::Installation gm;
    xb::ObjectRef error, app, connection;

    GoldMineSample(int contacts, int historyPerContact)
    {
        sampledb::Options o;
        o.contacts = contacts;
        o.historyPerContact = historyPerContact;
        gm = sampledb::writeInstallation(dir.filePath("gm"), o);
        error = xb::createObject("MyErrorMgr", "AApplic");
        TWSetPublic("oError", xb::Value(error));
        app = xb::createObject("MyApplication", "AApplic");
        xb::setProperty(app.get(), u"cAppDir", xb::Value(xb::withTrailingSlash(dir.filePath("program"))));
        xb::setProperty(app.get(), u"cDataDir", xb::Value(xb::withTrailingSlash(dir.filePath("data"))));
        xb::callMethod(app.get(), u"SetTargetAppDir", {xb::Value(gm.programDir), xb::Value(true)});
        TWSetPublic("oApp", xb::Value(app));
        connection = xb::createObject("MyConnectionMgr", "AApplic");
        TWSetPublic("oConnection", xb::Value(connection));
        auto* m = qobject_cast<MyConnectionMgr*>(connection.get());
        for (int r = 1; r <= m->aDataSources()->rows(); ++r)
            if (m->aDataSources()->get(r, 1).toString() == gm.fullSetName)
                m->SelectDataSource(m->aDataSources()->get(r, 2), xb::Value(true));
    }
    ~GoldMineSample()
    {
        for (const char* name : {"oConnection", "oApp", "oError"})
            TWReleasePublic(QString::fromLatin1(name));
        xb::currentSession().closeAll();
    }
    GoldMineSample(const GoldMineSample&) = delete;
    GoldMineSample& operator=(const GoldMineSample&) = delete;

    // The shipped dictionary's text source in the checkout: TW_SOURCE_DIR,
    // or else the checkout the benchmark was built from.
    static QString dictionarySource()
    {
        return qEnvironmentVariable("TW_SOURCE_DIR", QStringLiteral(TW_SOURCE_ROOT)) +
               QStringLiteral("/data/goldminemeta.tsv");
    }
    // False, with the benchmark skipped and told why, when that source is
    // missing (a build moved away from its checkout).
    static bool haveDictionarySource(benchmark::State& state)
    {
        if (QFileInfo::exists(dictionarySource()))
            return true;
        state.SkipWithError(("no dictionary source " + dictionarySource().toStdString() +
                             "; set TW_SOURCE_DIR to the checkout").c_str());
        return false;
    }
};

} // namespace benchsupport
