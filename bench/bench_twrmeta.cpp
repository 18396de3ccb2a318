// The data dictionary at the size of a large installation: 50,000 field
// records over 500 tables. Building and opening the file, look-ups by name
// and by position, and the whole field list.
#include "twreports/twrmeta.h"

#include "platform/table/session.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <random>

using xb::Value;

namespace {

// Each table gets one C record and 100 F records, so the file holds 500 × 101 = 50,500 records,
// 50,000 of them fields.
constexpr int kTables = 500;
constexpr int kFieldsPerTable = 100;

// The one spelling of a field's name, shared by the builder that stores it and by ItemByName that
// asks for it, so the two cannot drift apart; table 3, field 7 gives TABLE3.FIELD7.
QString fieldName(int table, int field)
{
    return QStringLiteral("TABLE%1.FIELD%2").arg(table).arg(field);
}

// Writes the dictionary file and closes it; returns its path.
QString buildDictionary(const QString& folder)
{
    const QString file = folder + QStringLiteral("/repmeta.dbf");
    const QString alias = TWCreateMetaData(file);
    xb::WorkArea* a = xb::currentSession().findAlias(alias);
    const xb::Table& t = *a->table();
    // Appends one record from columns given by name. The values are put into the table's own field
    // order, so the order in the list does not matter, and a field that is not listed is passed as
    // undefined.
    auto row = [&](std::initializer_list<std::pair<const char*, Value>> columns) {
        QList<Value> values;
        for (int f = 0; f < t.fieldCount(); ++f) {
            Value v = Value::undefined();
            for (const auto& [name, value] : columns)
                if (t.fields()[f].name == QLatin1String(name))
                    v = value;
            values << v;
        }
        a->appendValues(values);
    };
    for (int i = 0; i < kTables; ++i) {
        const QString table = QStringLiteral("TABLE%1").arg(i);
        // The tables are spread over seven data groups by remainder: table 9 goes into Group 2.
        row({{"RECTYPE", Value(QStringLiteral("C"))}, {"OBJECTNAME", Value(table)}, {"ALIAS", Value(table)},
             {"CAPTION", Value(QStringLiteral("Table %1").arg(i))},
             {"DATAGROUP", Value(QStringLiteral("Group %1").arg(i % 7))}});
        // ORDER counts from 1 to 100 within a table, while the number in the field's name runs
        // from 0 to 99.
        for (int f = 0; f < kFieldsPerTable; ++f)
            row({{"RECTYPE", Value(QStringLiteral("F"))}, {"OBJECTNAME", Value(fieldName(i, f))},
                 {"ALIAS", Value(table)}, {"CAPTION", Value(QStringLiteral("Field %1 of %2").arg(f).arg(i))},
                 {"FIELDEXPR", Value(fieldName(i, f))}, {"FIELDTYPE", Value(QStringLiteral("C"))},
                 {"FIELDLEN", Value(20.0)}, {"ORDER", Value(f + 1)}, {"REPORTABLE", Value(true)},
                 {"FILTERABLE", Value(true)}, {"SORTABLE", Value(true)}});
    }
    xb::currentSession().closeAll();
    return file;
}

// Holds the temporary folder together with the path, because QTemporaryDir deletes the folder and
// the file in it when it is destroyed.
struct Dictionary {
    QTemporaryDir dir;
    QString file;
    Dictionary() { file = buildDictionary(dir.path()); }
};

// Built on the first call and kept until the program ends. Callers reach it before their timed
// loop, so the building is not in their times, and repeated runs of a benchmark share the one
// file.
Dictionary& dictionary()
{
    static Dictionary d;
    return d;
}

void BuildDictionary(benchmark::State& state)
{
    for (auto _ : state) {
        // A new folder for each pass, so the file is always created from nothing; making and
        // removing the folder is timed too.
        QTemporaryDir dir;
        benchmark::DoNotOptimize(buildDictionary(dir.path()));
    }
}
// Fixed at one pass, as the library would otherwise choose the number of passes itself.
BENCHMARK(BuildDictionary)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening the file with its tags and checks, then the field collection's
// first count (Arg 1: after making its private copy).
void OpenDictionary(benchmark::State& state)
{
    const QString file = dictionary().file;
    for (auto _ : state) {
        const QString alias = TWOpenMetaData(file);
        // A new collection in every pass, so that Count is its first count each time.
        auto fields = xb::create<TWRFieldMetaData>();
        fields->m_cMetaDataTable = alias;
        fields->m_lUseCursor = state.range(0) != 0;
        benchmark::DoNotOptimize(fields->Count());
        fields.reset();
        xb::currentSession().closeAll();
    }
}
BENCHMARK(OpenDictionary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 0: the collection reads the file; 1: its private copy in memory.
xb::Ref<TWRFieldMetaData> openFields(bool privateCopy)
{
    const QString alias = TWOpenMetaData(dictionary().file);
    auto fields = xb::create<TWRFieldMetaData>();
    fields->m_cMetaDataTable = alias;
    fields->m_lUseCursor = privateCopy;
    // Called once the alias and the copy setting are in place, and here rather than in the
    // benchmarks' loops, so that opening is not timed.
    fields->OpenMetaDataTable();
    return fields;
}

void ItemByName(benchmark::State& state)
{
    auto fields = openFields(state.range(0) != 0);
    // The fixed seed gives both Args the same names to look up.
    std::mt19937 random(7);
    QList<Value> names;
    // The names are stored in capitals and asked for in lower case, so a look-up finds its record
    // only if case is ignored.
    for (int i = 0; i < 1000; ++i)
        names << Value(fieldName(int(random() % kTables), int(random() % kFieldsPerTable)).toLower());
    // One look-up before the loop keeps any work done only the first time out of the result.
    fields->Item(names[0]);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fields->Item(names[i++ % names.size()]));
    state.SetItemsProcessed(state.iterations());
    fields.reset();
    xb::currentSession().closeAll();
}
BENCHMARK(ItemByName)->Arg(0)->Arg(1);

void ItemByPosition(benchmark::State& state)
{
    auto fields = openFields(state.range(0) != 0);
    const int count = fields->Count();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(fields->Item(Value(1 + (i++ * 7919) % count)));
    state.SetItemsProcessed(state.iterations());
    fields.reset();
    xb::currentSession().closeAll();
}
BENCHMARK(ItemByPosition)->Arg(0)->Arg(1);

// Arg 0: the whole list; 1: with the filter "FILTERABLE"; 2: the whole list
// from the private copy.
void FieldList(benchmark::State& state)
{
    auto fields = openFields(state.range(0) == 2);
    // FILTERABLE is true in every field record written above, so Arg 1 measures the cost of
    // testing the filter, not a shorter list.
    fields->m_cFilter = state.range(0) == 1 ? QStringLiteral("FILTERABLE") : QString();
    // The same array goes to every call; the rows counter reads its size after the last one.
    const xb::ArrayPtr rows = xb::Array::make(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(fields->GetArray(Value(rows)));
    state.counters["rows"] = rows->rows();
    fields.reset();
    xb::currentSession().closeAll();
}
BENCHMARK(FieldList)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

// Stands outside the unnamed namespace because it defines main.
BENCHMARK_MAIN();
