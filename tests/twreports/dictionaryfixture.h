/*
 * Starts each test with an empty dictionary and nothing else open in the session. Tests fill it
 * through addDatabase() and read it through meta(); both look the work area up by alias at every
 * call, so no pointer outlives a closed table. SetUp() must have run before either is used.
 */
#pragma once
// A small dictionary table for the database and data-source tests: the
// dictionary's columns and its OBJECT tag, in a temporary folder, open
// under the alias REPMETA; an error recorder as oError.

#include "twcommon/twbase.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"

#include "tests/support/errorrecorder.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

struct DictionaryFixture : ::testing::Test {
    QTemporaryDir dir;
    xb::Ref<twtest::ErrorRecorder> recorder = xb::create<twtest::ErrorRecorder>();
    QString alias = QStringLiteral("REPMETA");

    void SetUp() override
    {
        TWSetPublic(QStringLiteral("oError"), recorder);
        xb::installTableEngine();
        // Closes work areas left by an earlier test, so that the alias is free.
        xb::currentSession().closeAll();
        using xb::FieldDef;
        const QList<FieldDef> fields = {
            FieldDef("RECTYPE", 'C', 1), FieldDef("DATABASE", 'C', 60), FieldDef("DATAGROUP", 'M'),
            FieldDef("OBJECTNAME", 'C', 119), FieldDef("ORDER", 'I'), FieldDef("ALIAS", 'C', 60),
            FieldDef("ALIASCAP", 'C', 60), FieldDef("CAPTION", 'C', 60), FieldDef("HEADING", 'C', 60),
            FieldDef("FIELDEXPR", 'M'), FieldDef("FIELDTYPE", 'C', 1), FieldDef("FIELDLEN", 'N', 3),
            FieldDef("FIELDDEC", 'N', 3), FieldDef("FORMAT", 'M'), FieldDef("INPUTMASK", 'M'), FieldDef("KEY", 'M'),
            FieldDef("CLASS", 'M'), FieldDef("LIBRARY", 'M'), FieldDef("EXACT", 'L'), FieldDef("REPORTABLE", 'L'),
            FieldDef("ALIAS1", 'C', 60), FieldDef("ALIAS2", 'C', 60), FieldDef("USER", 'M'), FieldDef("ID", 'C', 10),
        };
        const QString path = dir.filePath(QStringLiteral("repmeta.dbf"));
        // Closed at once, because the session opens the same file exclusively just below.
        xb::Table::create(path, fields)->close();
        xb::DataSession& s = xb::currentSession();
        s.use(path, alias, 0, xb::OpenMode::Exclusive);
        // The key joins type and name in capitals: a D record named "Sales" is found under
        // "DSALES".
        s.findAlias(alias)->indexOn(QStringLiteral("UPPER(RECTYPE+OBJECTNAME)"), QStringLiteral("OBJECT"));
    }
    void TearDown() override
    {
        // Tables are closed before the temporary folder, a member, is removed with the fixture.
        xb::currentSession().closeAll();
        TWReleasePublic(QStringLiteral("oError"));
    }

    // A D record with the given columns (name -> value).
    void addDatabase(const QString& name, const QList<std::pair<const char*, xb::Value>>& columns)
    {
        // The appended record becomes the current one, so the replacements that follow write to
        // it. A column given by the caller is written last and can override the type or name.
        xb::WorkArea* a = xb::currentSession().findAlias(alias);
        a->appendBlank();
        a->replace(u"RECTYPE", xb::Value(QStringLiteral("D")));
        a->replace(u"OBJECTNAME", xb::Value(name));
        for (const auto& [column, value] : columns)
            a->replace(QString::fromLatin1(column), value);
    }
    xb::WorkArea* meta() { return xb::currentSession().findAlias(alias); }
};
