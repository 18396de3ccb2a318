#pragma once
// The program as it starts, for tests over the sample GoldMine database:
// the full contact set connected, the shipped dictionary with the contact
// set's databases, the shipped reports and wizards tables in the data
// folder, and the product's report and data engines.

#include "twreports/twrengine.h"
#include "twreports/twrfrx.h"
#include "twreports/twrmeta.h"

#include "source/goldminemeta.h"

#include "tests/source/goldminefixture.h"
#include "tests/support/testsupport.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/tablepath.h"

#include <QTemporaryDir>

namespace twtest {

class SampleProgram : public GoldMineFixture {
protected:
    using Value = xb::Value;

    void SetUp() override
    {
        GoldMineFixture::SetUp();
        // The program as it starts: the full contact set connected, the
        // shipped tables in its folders, the data folder on the search path.
        MyConnectionMgr* m = makeConnection();
        ASSERT_TRUE(m->SelectDataSource(Value(listedValue(m, gm.fullSetName)), Value(true)));
        const QString data = dir.filePath("data");
        // The shipped dictionary, with the databases of the open contact set
        // and of the common folder.
        const QString dictionary = data + "/REPMETA.DBF";
        const QString alias = GoldMineWriteDictionary(twtest::sourceDir() + "/data/goldminemeta.tsv", dictionary);
        ASSERT_FALSE(alias.isEmpty());
        xb::WorkArea* a = xb::currentSession().findAlias(alias);
        auto addDatabase = [&](const QString& name, const QString& folder, bool main) {
            a->appendBlank();
            a->replace(u"RECTYPE", Value("D"));
            a->replace(u"OBJECTNAME", Value(name));
            a->replace(u"ALIASCAP", Value("ODBC"));
            a->replace(u"FIELDEXPR", Value(folder, xb::Type::Memo));
            a->replace(u"INPUTMASK", Value("Microsoft dBase Driver (*.dbf)", xb::Type::Memo));
            a->replace(u"REPORTABLE", Value(main));
        };
        const int shipped = a->table()->recordCount();
        addDatabase("GoldMine", gm.fullSetDir, true);
        addDatabase("GoldMine common", gm.commonDir, false);
        for (int r = 1; r <= shipped; ++r) {
            if (a->table()->value(r, u"RECTYPE").toString() != u"C")
                continue;
            const QString table = a->table()->value(r, u"OBJECTNAME").toString().trimmed();
            a->table()->setValue(r, a->table()->fieldIndex(u"DATABASE"),
                                 Value(table == u"OPMGR" ? "GoldMine common" : "GoldMine"));
        }
        xb::currentSession().closeAlias(alias);
        searchPath = xb::tableSearchPath();
        xb::setTableSearchPath({data});
        TWBuildReportsTable(twtest::sourceDir() + "/data/reports.tsv", data + "/Reports.dbf");
        TWBuildShippedTable(twtest::sourceDir() + "/data/wizards.tsv", data + "/TWRWizard.dbf");

        // The product's engines; the application's data engine serves every
        // report of its class.
        engine = xb::Ref<TWReportEngine>(xb::createObject("GoldMineReportEngine", "GoldMine"));
        ASSERT_TRUE(engine);
        engine->m_cReportsTable = data + "/Reports.dbf";
        engine->m_cWizardsTable = data + "/TWRWizard.dbf";
        engine->m_cUserName = "MASTER";
        dataEngine = xb::createObject("GoldMineDataEngine", "GoldMine");
        xb::setProperty(app.get(), u"oData", Value(dataEngine));
        engine->m_aDataEngines->set(1, 1, Value(dataEngine));
        engine->m_aDataEngines->set(1, 2, Value("GOLDMINEDATAENGINE"));
        TWReportFRX::setPrinterCheck([] { return false; });
    }
    void TearDown() override
    {
        TWReportFRX::setPrinterCheck({});
        engine->Release();
        engine.reset();
        xb::callMethod(dataEngine.get(), u"Release");
        xb::setProperty(app.get(), u"oData", Value::null());
        dataEngine = xb::ObjectRef();
        xb::setTableSearchPath(searchPath);
        GoldMineFixture::TearDown();
    }


    QTemporaryDir out;
    QStringList searchPath;
    xb::Ref<TWReportEngine> engine;
    xb::ObjectRef dataEngine;
};

} // namespace twtest
