#pragma once
// The data engine as far as the GoldMine functions reach it: its field
// collection (a real one, over a dictionary file the test writes) and
// lAddAlias.

#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "twreports/twrmeta.h"

#include <QObject>

namespace twtest {

// The engine object carries the collection and lAddAlias as added
// properties, the way a script adds them.
struct DictionaryEngine {
    QObject engine;
    xb::Ref<TWRFieldMetaData> fields;
    // A new dictionary file; its alias (empty when it cannot be made).
    QString create(const QString& file)
    {
        const QString alias = TWCreateMetaData(file);
        fields = xb::create<TWRFieldMetaData>();
        fields->m_cMetaDataTable = alias;
        xb::addProperty(&engine, QStringLiteral("oFieldsCollection"), xb::Value(fields));
        xb::addProperty(&engine, QStringLiteral("lAddAlias"), xb::Value(false));
        return alias;
    }
    void setAddAlias(bool on) { xb::setProperty(&engine, u"lAddAlias", xb::Value(on)); }
    xb::Value value() { return xb::Value(xb::ObjectRef(&engine)); }
};

// A field row of the dictionary with the given columns.
inline void addDictionaryField(const QString& dictionary, const QString& name,
                               const QList<std::pair<QString, xb::Value>>& columns)
{
    using xb::Value;
    xb::WorkArea* a = xb::currentSession().findAlias(dictionary);
    if (!a)
        return;
    QList<std::pair<QString, Value>> all = {{"RECTYPE", Value("F")},
                                            {"OBJECTNAME", Value(name)},
                                            {"ALIAS", Value(name.section('.', 0, 0))},
                                            {"FIELDEXPR", Value(name)},
                                            {"FIELDTYPE", Value("C")},
                                            {"FIELDLEN", Value(10.0)}};
    all += columns;
    QList<Value> values;
    for (const xb::FieldDef& f : a->table()->fields()) {
        Value v = Value::undefined();
        for (const auto& [column, value] : all)
            if (column.compare(f.name, Qt::CaseInsensitive) == 0)
                v = value;
        values << v;
    }
    a->appendValues(values);
}

} // namespace twtest
