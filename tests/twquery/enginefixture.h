#pragma once
// The set-up the query engine's tests share: an engine of the given class
// with its own field collection, an error recorder as oError, the table
// engine installed and a temporary folder.

#include "twquery/twfieldcollection.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"

#include "tests/support/errorrecorder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

template <class EngineClass>
struct EngineFixture : ::testing::Test {
    xb::Ref<twtest::ErrorRecorder> recorder = xb::create<twtest::ErrorRecorder>();
    xb::Ref<EngineClass> q = xb::create<EngineClass>();
    xb::Ref<TWFieldCollection> fields = xb::create<TWFieldCollection>();
    QTemporaryDir dir;

    void SetUp() override
    {
        TWSetPublic(QStringLiteral("oError"), recorder);
        xb::installTableEngine();
        xb::currentSession().closeAll();
        q->m_oFieldCollection = xb::Value(fields);
        q->m_lQuiet = true;
    }
    void TearDown() override
    {
        xb::currentSession().closeAll();
        TWReleasePublic(QStringLiteral("oError"));
    }
    // A field item of the collection: "TABLE.FIELD", its type and width.
    TWField* field(const QString& key, const QString& type, int width = 0)
    {
        auto* f = qobject_cast<TWField*>(fields->AddItem(xb::Value(key)).toObject());
        f->m_cFieldType = type;
        if (width > 0)
            f->m_nFieldLen = width;
        f->m_cAlias = key.left(key.indexOf(u'.'));
        return f;
    }
};
