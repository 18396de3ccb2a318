/*
 * Gives each test a fresh folder, a logger published as oLogger, and helpers that write dictionary
 * records and read the results back. The helpers field, table and relation build a column list and
 * hand it to add, which appends one record to an open alias. makeDictionary fills a new dictionary
 * through them and leaves its path and alias in two members for the test. stored, log and
 * fingerprint go to the files on disk, so they show what was really written there.
 */
#pragma once
// A dictionary made by the test: a file in a temporary folder with records
// added column by column, and a diagnostic log the test can read.

#include "twreports/twrmeta.h"

#include "twcommon/twlogger.h"

#include "platform/table/session.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace twtest {

using Columns = QList<std::pair<QString, xb::Value>>;

struct MetaFixture : ::testing::Test {
    QTemporaryDir dir;
    xb::Ref<TWLogger> logger;

    // The folder check comes first because the logger and the tables are all placed in that
    // folder. An ASSERT in SetUp keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeFile(dir.filePath(QStringLiteral("LOG.TXT")), "");
        logger = xb::create<TWLogger>();
        logger->setUpIn(dir.path());
        TWSetPublic(QStringLiteral("oLogger"), xb::Value(logger));
    }
    void TearDown() override
    {
        // Tables close while the logger is still published and the folder still exists; dir
        // removes its files only when the fixture is destroyed.
        xb::currentSession().closeAll();
        TWReleasePublic(QStringLiteral("oLogger"));
    }

    QString file;
    QString alias;

    // A dictionary of two tables with fields, and relations between them.
    void makeDictionary()
    {
        file = path(QStringLiteral("repmeta.dbf"));
        alias = TWCreateMetaData(file);
        ASSERT_FALSE(alias.isEmpty());
        add(alias, {{"RECTYPE", xb::Value(QStringLiteral("D"))}, {"OBJECTNAME", xb::Value(QStringLiteral("Main"))}});
        table(alias, QStringLiteral("CONTACT1"), QStringLiteral("Contacts"),
              {{"DATAGROUP", xb::Value(QStringLiteral("Sales, Support"))}});
        table(alias, QStringLiteral("CONTHIST"), QStringLiteral("History"),
              {{"DATAGROUP", xb::Value(QStringLiteral("Support"))}});
        table(alias, QStringLiteral("CAL"), QStringLiteral("Calendar"), {{"DATAGROUP", xb::Value(QStringLiteral("All"))}});
        // ORDER runs against the order of the records here: COMPANY is added first with 2 and CITY
        // second with 1, so sorting by ORDER gives a different list from reading in record order.
        field(alias, QStringLiteral("CONTACT1.COMPANY"), QStringLiteral("Company"), {{"ORDER", xb::Value(2)}});
        field(alias, QStringLiteral("CONTACT1.CITY"), QStringLiteral("city"), {{"ORDER", xb::Value(1)}});
        field(alias, QStringLiteral("CONTHIST.REF"), QStringLiteral("Reference"), {{"ORDER", xb::Value(1)}});
        field(alias, QStringLiteral("CAL.ONDATE"), QStringLiteral("Date"),
              {{"FIELDTYPE", xb::Value(QStringLiteral("D"))}, {"ORDER", xb::Value(1)}});
        // This relation has a weight of 2; the two between CONTACT1 and CAL keep the default of 1
        // and name the tables in opposite directions.
        relation(alias, QStringLiteral("ContHist"), QStringLiteral("CONTACT1"), QStringLiteral("CONTHIST"), 2);
        relation(alias, QStringLiteral("ContCal"), QStringLiteral("CAL"), QStringLiteral("CONTACT1"));
        relation(alias, QStringLiteral("ContCal2"), QStringLiteral("CONTACT1"), QStringLiteral("CAL"));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // What the diagnostic log holds so far.
    QString log() const
    {
        // The file is opened anew on each call, so a later call sees lines added since. A log that
        // does not exist yet reads as empty text.
        QFile f(dir.filePath(QStringLiteral("DIAGNOSTIC.TXT")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The bytes of a table file and its memo file, to show nothing wrote them.
    QByteArray fingerprint(const QString& dbf) const
    {
        QCryptographicHash h(QCryptographicHash::Sha256);
        // The memo path swaps the last three characters, so repmeta.dbf also hashes repmeta.fpt. A
        // file that cannot be opened adds nothing to the hash.
        for (const QString& p : {dbf, dbf.left(dbf.size() - 3) + QStringLiteral("fpt")}) {
            QFile f(p);
            if (f.open(QIODevice::ReadOnly))
                h.addData(f.readAll());
        }
        return h.result();
    }

    // A record with the given columns (the rest blank) in an open alias.
    static void add(const QString& alias, const Columns& columns)
    {
        // An unknown alias fails the test but returns only from this helper, so the caller goes
        // on.
        xb::WorkArea* a = xb::currentSession().findAlias(alias);
        ASSERT_NE(a, nullptr) << alias.toStdString();
        QList<xb::Value> values;
        // Values are lined up with the table's own field order, so callers may list columns in any
        // order and case. A name that matches no field is passed over in silence.
        for (const xb::FieldDef& f : a->table()->fields()) {
            xb::Value v = xb::Value::undefined();
            // The loop does not stop at the first match, so the last entry for a column wins. That
            // lets field and table append the caller's columns to their defaults: FIELDTYPE C
            // followed by FIELDTYPE D stores D.
            for (const auto& [name, value] : columns)
                if (name.compare(f.name, Qt::CaseInsensitive) == 0)
                    v = value;
            values << v;
        }
        a->appendValues(values);
    }
    static void field(const QString& alias, const QString& name, const QString& caption, const Columns& more = {})
    {
        // The alias is the part before the first dot: CONTACT1.CITY gives CONTACT1.
        Columns c = {{"RECTYPE", xb::Value(QStringLiteral("F"))},
                     {"OBJECTNAME", xb::Value(name)},
                     {"ALIAS", xb::Value(name.section(u'.', 0, 0))},
                     {"CAPTION", xb::Value(caption)},
                     {"FIELDEXPR", xb::Value(name)},
                     {"FIELDTYPE", xb::Value(QStringLiteral("C"))},
                     {"FIELDLEN", xb::Value(10.0)},
                     {"REPORTABLE", xb::Value(true)},
                     {"FILTERABLE", xb::Value(true)},
                     {"SORTABLE", xb::Value(true)}};
        add(alias, c + more);
    }
    static void table(const QString& alias, const QString& name, const QString& caption, const Columns& more = {})
    {
        add(alias, Columns{{"RECTYPE", xb::Value(QStringLiteral("C"))},
                           {"OBJECTNAME", xb::Value(name)},
                           {"ALIAS", xb::Value(name)},
                           {"CAPTION", xb::Value(caption)}}
                       + more);
    }
    static void relation(const QString& alias, const QString& name, const QString& a1, const QString& a2,
                         double weight = 1)
    {
        add(alias, {{"RECTYPE", xb::Value(QStringLiteral("R"))},
                    {"OBJECTNAME", xb::Value(name)},
                    {"ALIAS1", xb::Value(a1)},
                    {"ALIAS2", xb::Value(a2)},
                    {"EXPR1", xb::Value(a1 + QStringLiteral(".ID"))},
                    {"EXPR2", xb::Value(a2 + QStringLiteral(".ID"))},
                    {"JOINWEIGHT", xb::Value(weight)}});
    }

    // A value of a column of the first record of a type and name, read from
    // the file itself.
    static xb::Value stored(const QString& file, const QString& type, const QString& name, const QString& column)
    {
        // Record numbers start at 1. Type and name are trimmed because character columns come back
        // padded, and the comparison is case-sensitive. With no match the result is null.
        const xb::TablePtr t = xb::Table::open(file, xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r) && t->value(r, u"RECTYPE").toString().trimmed() == type
                && t->value(r, u"OBJECTNAME").toString().trimmed() == name)
                return t->value(r, column);
        return xb::Value::null();
    }

    template <class T>
    xb::Ref<T> collection(const QString& metaAlias)
    {
        xb::Ref<T> c = xb::create<T>();
        c->m_cMetaDataTable = metaAlias;
        return c;
    }
};

inline QObject* obj(const xb::Value& v)
{
    return v.toObject();
}

inline xb::Value prop(const xb::Value& item, const char* name)
{
    return xb::getProperty(item.toObject(), QString::fromLatin1(name));
}

} // namespace twtest
