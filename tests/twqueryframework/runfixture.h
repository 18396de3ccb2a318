#pragma once
// The folders of a command-line report run, made by the test: the sample
// GoldMine installation, the common-files folder with the wizards and
// resource tables, a dictionary over the full contact set, a users table
// with the supervisor MASTER (no password) and a reports table with these
// reports:
// - "Contact list": company, contact and city of every contact, grouped by
//   city;
// - "Contacts by city and date": the same with two conditions asked at run
//   time, CONTACT1.CITY in a list of values and CONTACT1.CREATEON on or after a
//   date;
// - "Contacts of a company": one condition asked at run time, CONTACT1.COMPANY
//   equal to a value;
// - "Contacts as text": a report whose selection script picks its own writer
//   (the text writer) and file.

#include "twcommon/twlocalize.h"
#include "twquery/twcondition.h"
#include "twreports/twrengine.h"
#include "twreports/twrmeta.h"

#include "tests/support/tablerows.h"
#include "tests/support/testsupport.h"
#include "tools/sampledb.h"
#include "tools/sampleusers.h"

#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/table/savedarray.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QDir>
#include <QFile>

#include <map>

namespace twtest {

struct RunFolders {
    QString data;        // common-files folder, with a trailing slash
    sampledb::Installation gm;
};

namespace run {

inline void addRow(xb::WorkArea* a, const std::map<QString, xb::Value>& columns)
{
    QList<xb::Value> values;
    for (const xb::FieldDef& f : a->table()->fields()) {
        auto it = columns.find(f.name.toUpper());
        values << (it == columns.end() ? xb::Value::undefined() : it->second);
    }
    a->appendValues(values);
}

inline void writeDictionary(const QString& file, const QString& contactSet)
{
    const QString alias = TWCreateMetaData(file);
    xb::WorkArea* a = xb::currentSession().findAlias(alias);
    addRow(a, {{"RECTYPE", xb::Value("D")}, {"OBJECTNAME", xb::Value("GoldMine")}, {"ALIASCAP", xb::Value("NATIVE")},
               {"FIELDEXPR", xb::Value(contactSet, xb::Type::Memo)}, {"REPORTABLE", xb::Value(true)}});
    addRow(a, {{"RECTYPE", xb::Value("C")}, {"OBJECTNAME", xb::Value("CONTACT1")}, {"ALIAS", xb::Value("CONTACT1")},
               {"CAPTION", xb::Value("Contact")}, {"DATABASE", xb::Value("GoldMine")}});
    const struct {
        const char* name;
        const char* caption;
        const char* type;
        double len;
    } fields[] = {{"COMPANY", "Company", "C", 40}, {"CONTACT", "Contact", "C", 40}, {"CITY", "City", "C", 30},
                  {"CREATEON", "Created", "D", 8}};
    for (const auto& f : fields) {
        const QString name = QStringLiteral("CONTACT1.") + QString::fromLatin1(f.name);
        addRow(a, {{"RECTYPE", xb::Value("F")}, {"OBJECTNAME", xb::Value(name)}, {"ALIAS", xb::Value("CONTACT1")},
                   {"ALIASCAP", xb::Value("Contact")}, {"CAPTION", xb::Value(QString::fromLatin1(f.caption))}, {"FIELDEXPR", xb::Value(name)},
                   {"FIELDTYPE", xb::Value(QString::fromLatin1(f.type))}, {"FIELDLEN", xb::Value(f.len)},
                   {"REPORTABLE", xb::Value(true)}, {"FILTERABLE", xb::Value(true)}, {"SORTABLE", xb::Value(true)}});
    }
    xb::currentSession().closeAlias(alias);
}

// A saved field list: (name, group level) in order.
inline QByteArray fieldRows(const QList<std::pair<QString, int>>& fields)
{
    xb::Array a(int(fields.size()), 26);
    int r = 0;
    for (const auto& [name, group] : fields) {
        ++r;
        const QList<xb::Value> row{xb::Value(name), xb::Value(name.section(u'.', 1)), xb::Value(r), xb::Value(20),
                                   xb::Value(false), xb::Value(false), xb::Value(false), xb::Value(0),
                                   xb::Value(QString()), xb::Value(QString()), xb::Value(-1), xb::Value(-1),
                                   xb::Value(group), xb::Value("N"), xb::Value(-1.0), xb::Value(-1.0),
                                   xb::Value(false), xb::Value(false), xb::Value(QString()), xb::Value(0),
                                   xb::Value(false), xb::Value(false), xb::Value(false), xb::Value("Contact"),
                                   xb::Value(false), xb::Value(0)};
        for (int c = 1; c <= 26; ++c)
            a.set(r, c, row[c - 1]);
    }
    return xb::saveArrayBytes(QStringLiteral("laFieldDef"), a);
}

inline QByteArray sortRows(const QStringList& names)
{
    xb::Array a(int(names.size()), 2);
    for (int r = 1; r <= names.size(); ++r) {
        a.set(r, 1, xb::Value(names[r - 1]));
        a.set(r, 2, xb::Value(true));
    }
    return xb::saveArrayBytes(QStringLiteral("laSortExpr"), a);
}

// Two conditions asked at run time: CITY = ?, CREATEON >= ?.
inline QByteArray askingFilter()
{
    const xb::ArrayPtr rows = xb::Array::make(2, 21);
    rows->fill(xb::Value(QString()));
    const struct {
        const char* field;
        const char* type;
        int len;
        const char* op;
        xb::Value value;
    } specs[] = {{"CONTACT1.CITY", "C", 30, "TWOperatorInList", xb::Value(QString())},
                 {"CONTACT1.CREATEON", "D", 8, "TWOperatorGreaterEqual", xb::Value(QDate(2000, 1, 1))}};
    int r = 0;
    for (const auto& s : specs) {
        auto c = xb::create<TWCondition>();
        c->m_cFieldName = QString::fromLatin1(s.field);
        c->m_cFieldType = QString::fromLatin1(s.type);
        c->m_nFieldLen = s.len;
        c->m_cFieldDesc = c->m_cFieldName;
        c->setOperatorClass(QString::fromLatin1(s.op));
        c->setValues({s.value});
        c->m_lAskAtRuntime = true;
        if (r > 0)
            c->m_cConnection = QStringLiteral(" and ");
        c->CalcCondition();
        c->writeRow(rows, ++r);
    }
    return xb::saveArrayBytes(QStringLiteral("laQuery"), *rows);
}

// One condition asked at run time: COMPANY = ?.
inline QByteArray askingCompany()
{
    const xb::ArrayPtr rows = xb::Array::make(1, 21);
    rows->fill(xb::Value(QString()));
    auto c = xb::create<TWCondition>();
    c->m_cFieldName = c->m_cFieldDesc = QStringLiteral("CONTACT1.COMPANY");
    c->m_cFieldType = QStringLiteral("C");
    c->m_nFieldLen = 40;
    c->setOperatorClass(QStringLiteral("TWOperatorEquals"));
    c->setValues({xb::Value(QString())});
    c->m_lAskAtRuntime = true;
    c->CalcCondition();
    c->writeRow(rows, 1);
    return xb::saveArrayBytes(QStringLiteral("laQuery"), *rows);
}

inline void writeReports(const QString& file, const QString& wizards)
{
    auto engine = xb::create<TWReportEngine>();
    engine->m_cWizardsTable = wizards;
    engine->CreateReportsTable(file);
    engine->Release();
    xb::currentSession().closeAll();
    xb::TablePtr t = xb::Table::open(file, xb::OpenMode::Exclusive);
    const auto memo = [](const QString& s) { return xb::Value(s, xb::Type::Memo); };
    const QByteArray fields = fieldRows({{"CONTACT1.CITY", 1}, {"CONTACT1.COMPANY", 0}, {"CONTACT1.CONTACT", 0}});
    const QByteArray sorts = sortRows({"CONTACT1.CITY", "CONTACT1.COMPANY"});
    const auto add = [&](const QString& name, std::map<QString, xb::Value> more) {
        std::map<QString, xb::Value> c{{"REPORTNAME", xb::Value(name)},
                                       {"REPORTCLS", xb::Value("TWReportQuick")},
                                       {"REPORTLIB", memo("TWReports")},
                                       {"REP_GROUP", xb::Value("Contacts")},
                                       {"DATACLS", xb::Value("GoldMineDataEngine")},
                                       {"DATALIB", memo("GoldMine")},
                                       {"REP_TYPE", xb::Value("Q")},
                                       {"PUBLIC", xb::Value(true)},
                                       {"ALLOWFILT", xb::Value(true)},
                                       {"ALLOWSORT", xb::Value(true)},
                                       {"HEADER", memo(name)},
                                       {"QUICKFLDS", xb::Value::blob(fields)},
                                       {"SORTARRAY", xb::Value::blob(sorts)}};
        for (auto& [k, v] : more)
            c[k] = v;
        twtest::appendColumns(*t, c);
    };
    add(QStringLiteral("Contact list"), {});
    add(QStringLiteral("Contacts by city and date"), {{"FILTER", xb::Value::blob(askingFilter())}});
    add(QStringLiteral("Contacts of a company"), {{"FILTER", xb::Value::blob(askingCompany())}});
    add(QStringLiteral("Contacts as text"),
        {{"ONSELECT", memo(QStringLiteral("loReportEngine.cOutputClass = 'TWROutputText'\r"
                                          "loReportEngine.cOutputLibrary = 'TWReports'\r"
                                          "loReportEngine.cOutputFileType = '1'\r"
                                          "loReportEngine.cOutputFileName = 'stored.txt'"))}});
    t->close();
}

} // namespace run

// Writes the folders below root.
inline RunFolders writeRunFolders(const QString& root, int contacts = 60, int historyPerContact = 6)
{
    RunFolders f;
    sampledb::Options o;
    o.contacts = contacts;
    o.historyPerContact = historyPerContact;
    f.gm = sampledb::writeInstallation(root + QStringLiteral("/gm"), o);
    f.data = root + QStringLiteral("/data/");
    QDir().mkpath(f.data);
    TWBuildShippedTable(sourceDir() + QStringLiteral("/data/wizards.tsv"), f.data + QStringLiteral("TWRWizard.dbf"));
    buildResourceTable(sourceDir() + QStringLiteral("/data/resources.tsv"), f.data + QStringLiteral("TQResource.dbf"));
    run::writeDictionary(f.data + QStringLiteral("REPMETA.DBF"), f.gm.fullSetDir);
    sampledb::writeSampleUsers(f.data + QStringLiteral("USERS.DBF"), QStringLiteral("MASTER"));
    run::writeReports(f.data + QStringLiteral("Reports.dbf"), f.data + QStringLiteral("TWRWizard.dbf"));
    xb::currentSession().closeAll();
    return f;
}

// The program copied into folder/program (its error log lies beside it),
// with a settings store of its own under folder/config that points at the
// run folders' GoldMine installation and common files. The copy's path, or
// empty when it could not be made.
inline QString installProgram(const QString& folder, const QString& builtProgram, const RunFolders& run)
{
    const QDir dir(folder);
    dir.mkpath(QStringLiteral("program"));
    dir.mkpath(QStringLiteral("config/tarnwell-query"));
    const QString program = dir.filePath(QStringLiteral("program/tarnwellquery"));
    if (!QFile::copy(builtProgram, program))
        return QString();
    xb::reg::setStoreFiles(dir.filePath(QStringLiteral("config/tarnwell-query/registry.reg")),
                           dir.filePath(QStringLiteral("system.reg")));
    xb::reg::reload();
    const QString options = QStringLiteral(
        "Software\\Tarnwell Systems Group Inc.\\Tarnwell Query for GoldMine Business Contact Manager\\Options");
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, options, QStringLiteral("TargetApp"), run.gm.programDir);
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, options, QStringLiteral("CommonFiles"), run.data);
    return program;
}

} // namespace twtest
