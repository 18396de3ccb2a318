#pragma once
// The sample GoldMine installation and the edition's public objects for the
// tests of this folder: oApp (MyApplication), oConnection (MyConnectionMgr),
// oError (MyErrorMgr, logging into a private program folder) and oMessage,
// whose message boxes are answered by a recorder instead of a person.

#include "platform/os/paths.h"
#include "tests/support/isolatedenvironment.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "source/aapplic.h"
#include "tests/support/testsupport.h"
#include "tools/sampledb.h"
#include "twcommon/twmessage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace twtest {

struct MessageRecorder {
    QStringList texts;
    int answer = 7; // No
    MessageRecorder()
    {
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            texts.append(text);
            return answer;
        });
    }
    ~MessageRecorder() { TWSetMessageBox(nullptr); }
};

class GoldMineFixture : public ::testing::Test {
protected:
    explicit GoldMineFixture(bool windowsPaths = false) : m_windowsPaths(windowsPaths) {}

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sampledb::Options o;
        o.windowsPaths = m_windowsPaths;
        // Stored Windows paths name drive C, which is the root folder here.
        gm = sampledb::writeInstallation(dir.filePath("gm"), o);

        error = xb::createObject("MyErrorMgr", "AApplic");
        TWSetPublic("oError", xb::Value(error));
        message = xb::createObject("TWMessageMgr", "twmessage");
        TWSetPublic("oMessage", xb::Value(message));
        app = xb::createObject("MyApplication", "AApplic");
        xb::setProperty(app.get(), u"cAppDir", xb::Value(xb::withTrailingSlash(dir.filePath("program"))));
        xb::setProperty(app.get(), u"cDataDir", xb::Value(xb::withTrailingSlash(dir.filePath("data"))));
        xb::callMethod(app.get(), u"SetTargetAppDir", {xb::Value(gm.programDir), xb::Value(true)});
        TWSetPublic("oApp", xb::Value(app));
    }

    void TearDown() override
    {
        for (const char* name : {"oConnection", "oApp", "oMessage", "oError"})
            TWReleasePublic(QString::fromLatin1(name));
        xb::currentSession().closeAll();
    }

    // oConnection made as the start makes it: Init lists the contact sets.
    MyConnectionMgr* makeConnection()
    {
        connection = xb::createObject("MyConnectionMgr", "AApplic");
        TWSetPublic("oConnection", xb::Value(connection));
        return qobject_cast<MyConnectionMgr*>(connection.get());
    }

    // The listed value (folder) of a contact set by its name.
    static QString listedValue(const MyConnectionMgr* m, const QString& name)
    {
        for (int r = 1; r <= m->aDataSources()->rows(); ++r)
            if (m->aDataSources()->get(r, 1).toString() == name)
                return m->aDataSources()->get(r, 2).toString();
        return QString();
    }

    MyApplication* myApp() const { return qobject_cast<MyApplication*>(app.get()); }

    // A fresh table engine, a registry store and a program folder of its own.
    twtest::IsolatedEnvironment env;
    QTemporaryDir& dir = env.dir;
    sampledb::Installation gm;
    xb::ObjectRef error, message, app, connection;
    MessageRecorder boxes;

private:
    bool m_windowsPaths;
};

} // namespace twtest
