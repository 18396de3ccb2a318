/*
 * Holds the column layout of each dBase table the sample generator writes and hands it out by
 * name. Small helpers make one field per column type, make() joins fields into a table, and
 * buildTables() puts the tables into one list in writing order. allTables() builds that list on
 * first use and keeps it; table() searches it, so callers share the same read-only definitions. An
 * index from indexOf() or column() is also the position of that value in a Record, which makes the
 * order of the columns part of the contract.
 */
#include "tools/sampledbschema.h"

#include <stdexcept>

namespace sampledb {

namespace {

Field c(const char* n, int w)
{
    return {QString::fromLatin1(n), 'C', w, 0};
}
// The width counts the whole printed number, decimal point included: n("NUMBER1", 11, 2) leaves 8
// digits before the point, so 99999999.99 is the largest value that fits.
Field n(const char* n, int w, int d = 0)
{
    return {QString::fromLatin1(n), 'N', w, d};
}
Field d(const char* n)
{
    return {QString::fromLatin1(n), 'D', 8, 0};
}
// The 10 characters refer to a text kept in the .DBT file; the length of the text itself is not
// bounded by this width.
Field m(const char* n)
{
    return {QString::fromLatin1(n), 'M', 10, 0};
}
Field l(const char* n)
{
    return {QString::fromLatin1(n), 'L', 1, 0};
}

// The last-change stamp and record id that end most GoldMine tables.
QList<Field> stamp()
{
    return {c("LASTUSER", 8), d("LASTDATE"), c("LASTTIME", 5), c("RECID", 15)};
}

// The stamp goes behind the listed fields, so their indexes are the same with or without it.
// fields is a copy of its own, and appending to it leaves the caller's list alone.
Table make(const char* name, QList<Field> fields, bool withStamp = true)
{
    if (withStamp)
        fields += stamp();
    return {QString::fromLatin1(name), fields};
}

// Values meet their columns by position alone: the dBase sink encodes record[i] into fields[i]. A
// column inserted in the middle therefore shifts the values of any record filled in fixed order.
// Names must stay within the 10 characters a dBase III field name can hold; CALLBACKON and
// U_LASTNAME already use all of them.
QList<Table> buildTables()
{
    QList<Table> t;

    // Program and system folders.
    t << make("USERS",
        {c("USERNAME", 8), c("FULLNAME", 30), c("USERGROUP", 10), c("EMAIL", 60), c("HOMEDIR", 128),
            l("MASTER"), d("LASTLOGIN"), m("NOTES")});
    // Has no stamp, so asking column() for RECID or LASTUSER here throws.
    t << make("LICENSE",
        {c("LICENSEE", 40), c("SERIALNO", 20), n("USERS", 4), c("GMVERSION", 12), d("ISSUED")}, false);

    // Common folder.
    t << make(
        "SPFILES", {c("DIRNAME", 35), c("DIRPATH", 128), c("DIRCODE", 8), c("DBTYPE", 10), c("DIROWNER", 8)});
    // DURATION is a number of up to 3 digits here, while CONTHIST keeps its DURATION as text of 8
    // characters; a value can't be passed from one to the other unconverted.
    t << make("CAL",
        {c("USERID", 8), c("ACCOUNTNO", 20), d("ONDATE"), c("ONTIME", 5), d("ENDDATE"), c("ALARMFLAG", 1),
            c("ALARMTIME", 5), d("ALARMDATE"), c("ACTVCODE", 3), c("RSVP", 1), n("DURATION", 3),
            c("RECTYPE", 1), c("ACONFIRM", 1), c("APPTUSER", 8), c("STATUS", 3), c("DIRCODE", 10),
            n("NUMBER1", 11, 2), n("NUMBER2", 8), c("COMPANY", 40), c("REF", 80), m("NOTES"),
            c("LINKRECID", 15), c("CREATEBY", 8), d("CREATEON"), c("CREATEAT", 5)});
    t << make("OPMGR",
        {c("OPID", 15), c("RECTYPE", 2), c("USERID", 8), c("ACCOUNTNO", 20), c("COMPANY", 40),
            c("CONTACT", 40), c("NAME", 60), c("CYCLE", 20), c("STATUS", 20), c("STAGE", 20), c("SOURCE", 20),
            c("F3", 20), n("PRICE", 14, 2), n("FORPROB", 3), n("FORAMT", 14, 2), n("CLOSEAMT", 14, 2),
            d("STARTDATE"), d("CLOSEBY"), d("CLOSEDDATE"), c("UREGION", 20), c("UPARTNER", 30),
            n("UDISCOUNT", 6, 2), m("NOTES"), c("CREATEBY", 8), d("CREATEON")});
    t << make(
        "TABLEDEF", {c("TABLEID", 2), c("TABLENAME", 10), c("DESCRIPT", 40), m("UDEFFIELDS"), m("LABELS")});
    t << make("FIELDS5",
        {c("VIEWID", 6), c("RECTYPE", 1), c("FLDNAME", 10), c("LABEL", 20), n("FLDROW", 3), n("FLDCOL", 3),
            n("FLDLEN", 3), c("FLDEXPR", 60)});
    t << make("MAILBOX",
        {c("FLAGS", 10), c("USERID", 8), c("FOLDER", 20), c("FOLDER2", 20), c("ACCOUNTNO", 20), d("CREATEON"),
            n("MAILSIZE", 8), d("MAILDATE"), c("MAILTIME", 8), c("MAILREF", 100), c("MAILFROM", 80),
            c("MAILTO", 80), c("LINKRECID", 15), m("RFC822")});
    t << make("USERLOG",
        {c("USERID", 8), d("LOGDATE"), c("LOGTIME", 8), c("LOGTYPE", 1), c("NETUSER", 20), c("TERMINAL", 20)},
        false);
    // LOOKUP is written in the common folder and in the full contact set.
    t << make("LOOKUP", {c("FIELDNAME", 15), c("ENTRY", 40)});

    // Contact set.
    t << make("CONTACT1",
        {c("ACCOUNTNO", 20), c("COMPANY", 40), c("CONTACT", 40), c("LASTNAME", 15), c("DEPARTMENT", 35),
            c("TITLE", 35), c("SECR", 20), c("PHONE1", 25), c("PHONE2", 25), c("PHONE3", 25), c("FAX", 25),
            c("EXT1", 6), c("EXT2", 6), c("EXT3", 6), c("EXT4", 6), c("ADDRESS1", 40), c("ADDRESS2", 40),
            c("ADDRESS3", 40), c("CITY", 30), c("STATE", 20), c("ZIP", 10), c("COUNTRY", 20), c("DEAR", 20),
            c("SOURCE", 20), c("KEY1", 20), c("KEY2", 20), c("KEY3", 20), c("KEY4", 20), c("KEY5", 20),
            c("STATUS", 3), m("NOTES"), c("MERGECODES", 20), c("CREATEBY", 8), d("CREATEON"),
            c("CREATEAT", 5), c("OWNER", 8), c("U_COMPANY", 40), c("U_CONTACT", 40), c("U_LASTNAME", 15),
            c("U_CITY", 30), c("U_STATE", 20), c("U_COUNTRY", 20), c("U_KEY1", 20), c("U_KEY2", 20),
            c("U_KEY3", 20), c("U_KEY4", 20), c("U_KEY5", 20)});
    // ACCOUNTNO is 20 characters wide in each table that has it, so a key that fits one fits the
    // others. Change the width in all of them together.
    t << make("CONTACT2",
        {c("ACCOUNTNO", 20), d("CALLBACKON"), c("CALLBACKAT", 5), n("CALLBKFREQ", 3), d("LASTCONTON"),
            c("LASTCONTAT", 5), d("LASTATMPON"), c("LASTATMPAT", 5), d("MEETDATEON"), c("MEETTIMEAT", 5),
            c("COMMENTS", 65), c("PREVRESULT", 15), c("NEXTACTION", 20), d("ACTIONON"), d("CLOSEDATE"),
            c("USERDEF01", 20), c("USERDEF02", 20), c("USERDEF03", 20), c("USERDEF04", 20),
            c("USERDEF05", 20), c("USERDEF06", 20), c("USERDEF07", 20), c("USERDEF08", 20),
            c("USERDEF09", 20), c("USERDEF10", 20), c("UINDUSTRY", 25), c("UCOLOR", 10), n("UREVENUE", 12, 2),
            d("ULASTMEET"), c("USPOUSE", 30), n("UEMPLOYEES", 6)});
    // U_CONTACT and U_ADDRESS1 are as wide as CONTACT and ADDRESS1, as with the U_ columns of
    // CONTACT1: a value that fits the plain column also fits its partner.
    t << make("CONTSUPP",
        {c("ACCOUNTNO", 20), c("RECTYPE", 1), c("CONTACT", 40), c("TITLE", 35), c("CONTSUPREF", 35),
            c("DEAR", 20), c("PHONE", 25), c("EXT", 6), c("FAX", 25), c("LINKACCT", 20), m("NOTES"),
            c("ADDRESS1", 40), c("ADDRESS2", 40), c("ADDRESS3", 40), c("CITY", 30), c("STATE", 20),
            c("ZIP", 10), c("COUNTRY", 20), c("MERGECODES", 20), m("LINKEDDOC"), c("U_CONTACT", 40),
            c("U_ADDRESS1", 40)});
    // A record takes 239 bytes: 202 for these columns, 36 for the stamp and 1 for the deletion
    // mark. Below the sink's 2 GB limit that leaves room for just under 8.99 million rows, and
    // each wider column lowers the number.
    t << make("CONTHIST",
        {c("USERID", 8), c("ACCOUNTNO", 20), c("SRECTYPE", 1), c("RECTYPE", 10), d("ONDATE"), c("ONTIME", 5),
            c("ACTVCODE", 3), c("RESULTCODE", 3), c("STATUS", 3), c("DURATION", 8), c("UNITS", 5),
            c("REF", 80), m("NOTES"), c("LINKRECID", 15), c("LOPRECID", 15), d("CREATEON")});
    t << make("CONTUDEF",
        {c("FIELD_NAME", 10), c("DBFNAME", 10), c("LOCALLABEL", 20), c("FIELDDESC", 40), c("FIELD_TYPE", 1),
            n("FIELD_LEN", 3), n("FIELD_DEC", 2), n("FIELD_POS", 3)});
    // USERID is 15 characters here but 8 in the other tables that have it.
    t << make(
        "CONTGRPS", {c("USERID", 15), c("CODE", 8), c("ACCOUNTNO", 20), c("REF", 50), n("SEQUENCE", 6)});
    return t;
}

} // namespace

int Table::indexOf(const QString& field) const
{
    // Letter case counts: in LICENSE, "ISSUED" gives 4 and "issued" gives -1.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == field)
            return i;
    return -1;
}

int Table::column(const QString& field) const
{
    // A wrong name is a mistake in the generator, not in its input, so it stops the run instead of
    // letting -1 reach a record as an index.
    const int i = indexOf(field);
    if (i < 0)
        throw std::logic_error(
            "sample database: table " + name.toStdString() + " has no column " + field.toStdString());
    return i;
}

bool Table::hasMemo() const
{
    for (const Field& f : fields)
        if (f.type == 'M')
            return true;
    return false;
}

const QList<Table>& allTables()
{
    // Built once, on the first call, and kept until the program ends. References and pointers to a
    // table thus stay valid, which the dBase sink relies on when it stores the address of the
    // definition between begin() and end().
    static const QList<Table> tables = buildTables();
    return tables;
}

const Table& table(const QString& name)
{
    // Ignores case, unlike the column lookup: "contact1" finds CONTACT1.
    for (const Table& t : allTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    throw std::logic_error("sample database: no table " + name.toStdString());
}

} // namespace sampledb
