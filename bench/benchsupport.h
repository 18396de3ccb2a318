#pragma once
// Helpers the data-engine benchmarks share: a kept folder under the
// temporary folder, and a record appended by column names.
#include "twreports/twrmeta.h"

#include "platform/table/session.h"

#include <QFile>

#include <QDir>
#include <QList>
#include <QString>

#include <utility>

namespace benchsupport {

// The folder `name` under the temporary folder, made once and kept between
// runs.
inline QString keptFolder(const QString& name)
{
    const QString p = QDir::tempPath() + u'/' + name;
    QDir().mkpath(p);
    return p;
}

// A record of the table open under `alias`: the named columns (without
// regard to case) take the values, the others stay blank.
inline void addRecord(const QString& alias, const QList<std::pair<QString, xb::Value>>& columns)
{
    xb::WorkArea* a = xb::currentSession().findAlias(alias);
    QList<xb::Value> values;
    for (const xb::FieldDef& f : a->table()->fields()) {
        xb::Value v = xb::Value::undefined();
        for (const auto& [name, value] : columns)
            if (name.compare(f.name, Qt::CaseInsensitive) == 0)
                v = value;
        values << v;
    }
    a->appendValues(values);
}

// A fresh dictionary table `folder`/repmeta.dbf, left open, with one
// database "GoldMine" of the native tables in `dataFolder`; its alias.
inline QString newDictionary(const QString& folder, const QString& dataFolder)
{
    const QString meta = folder + QStringLiteral("/repmeta.dbf");
    QFile::remove(meta);
    QFile::remove(folder + QStringLiteral("/repmeta.fpt"));
    const QString alias = TWCreateMetaData(meta);
    addRecord(alias, {{"RECTYPE", xb::Value(QStringLiteral("D"))},
                      {"OBJECTNAME", xb::Value(QStringLiteral("GoldMine"))},
                      {"ALIASCAP", xb::Value(QStringLiteral("NATIVE"))},
                      {"FIELDEXPR", xb::Value(dataFolder, xb::Type::Memo)}});
    return alias;
}

} // namespace benchsupport
