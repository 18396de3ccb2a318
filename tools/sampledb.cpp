/*
 * Builds an invented contact-management installation below a root folder: program, system and
 * common folders, INI files, an add-on and two contact sets, with the tables sent record by record
 * through a TableSink. writeInstallation checks the options first, then makes the contacts of both
 * sets in memory, so that calendar, mail, history and group rows can refer to the same account
 * numbers. Values are drawn from random streams keyed by the seed and a purpose, often with a
 * record number, which makes a run repeatable. Record ids from the shared RecIds count on from
 * table to table, so adding a row or moving a table changes the ids after it. A failure throws and
 * leaves what is already written in place.
 */
#include "tools/sampledb.h"

#include "tools/sampledbrandom.h"

#include "platform/os/inifile.h"
#include "platform/table/dbf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

namespace sampledb {

TableSink::~TableSink() = default;

namespace {

// Purposes of the random streams (see Random).
enum Stream : quint64 { SContact = 1, SSupp, SHist, SCal, SOpp, SMail, SGroups, SContact2 };

// Ends the whole run with an exception, so callers need no return value after a failed check.
// Nothing is undone here: folders and files written before the failure stay on disk.
[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(("sample database: " + text).toStdString());
}

// ---------------------------------------------------------------------------
// Invented names and places.

const QList<QString> firstNames
    = {"Maeve", "Tobias", "Ines", "Arlo", "Rosalind", "Casimir", "Delphine", "Emrys", "Fenella", "Gideon",
        "Hester", "Isidore", "Juno", "Kester", "Linnea", "Magnus", "Nerys", "Orrin", "Perpetua", "Quentin",
        "Rhiannon", "Silas", "Thea", "Ulric", "Verity", "Wystan", "Xanthe", "Yorick", "Zelda", "Anselm",
        "Briony", "Cosmo", "Dulcie", "Evander", "Flavia", "Gareth", "Honora", "Ivo", "Jessamy", "Lorcan"};
const QList<QString> lastNames
    = {"Pennick", "Achterberg", "Calder", "Wren", "Marchetti", "Thistlewood", "Garrow", "Hollins",
        "Quartermaine", "Brackley", "Dunmore", "Fairweather", "Ingleby", "Jessop", "Kettering", "Lomax",
        "Merriweather", "Nettlefold", "Ormsby", "Pardoe", "Rudge", "Scattergood", "Tolley", "Underhill",
        "Varley", "Whitcombe", "Yardley", "Abernathy", "Blenkinsop", "Cholmondley", "Drinkwater", "Eldridge"};
const QList<QString> companyFirst = {"Ashgrove", "Blackmere", "Copperleaf", "Dunwick", "Elmstead",
    "Foxhollow", "Greystoke", "Hartwell", "Ironbridge", "Juniper", "Kingsmead", "Larkspur", "Marlowe",
    "Nettlebed", "Oakhurst", "Pemberly", "Quarry Hill", "Ravensworth", "Stonebury", "Thornfield",
    "Umberleigh", "Valemount", "Westerby", "Yarrow", "Zephyr"};
const QList<QString> companyLast
    = {"Logistics", "Holdings", "Engineering", "Analytics", "Outfitters", "Press", "Foods", "Interiors",
        "Consulting", "Instruments", "Textiles", "Surveyors", "Labs", "Freight", "Optics", "Partners"};
// The empty entries stand for companies without a suffix. makeContacts then has "Ashgrove Foods "
// with a blank at its end and trims it.
const QList<QString> companySuffix = {"Ltd", "Inc.", "LLC", "& Co.", "Group", "", "", ""};
const QList<QString> titles = {"Managing Director", "Purchasing Manager", "Office Manager", "Sales Director",
    "Owner", "Head of IT", "Accountant", "Operations Lead", "Marketing Coordinator", "Facilities Manager"};
// The empty entry leaves some contacts without a department.
const QList<QString> departments = {"Sales", "Purchasing", "Finance", "Operations", "IT", "Marketing", ""};
const QList<QString> streets = {"Mill Lane", "Orchard Row", "Tanner Street", "Harbour Walk", "Chapel Yard",
    "Foundry Road", "Weaver Close", "Kiln Street", "Lantern Court", "Beacon Hill"};

// The four parts are kept together so that makeContacts copies a matching town, region, postal
// code and country into a contact.
struct Place {
    QString city, state, zip, country;
};
// Invented towns, regions and postal codes.
const QList<Place> places
    = {{"Tarnbridge", "WM", "40117", "Norland"}, {"Millhaven", "WM", "40342", "Norland"},
        {"Eastcombe", "EC", "51208", "Norland"}, {"Foxley Wold", "EC", "51977", "Norland"},
        {"Saltmarsh", "SR", "62045", "Norland"}, {"Brindlemoor", "SR", "62811", "Norland"},
        {"Kestrel Point", "NK", "73510", "Norland"}, {"Old Hatchet", "NK", "73622", "Norland"},
        {"Vossberg", "LU", "8810", "Lutheria"}, {"Ramsholt-on-Tarn", "WM", "40519", "Norland"}};
// Must name the same users as the rows of writeUsers. A name may have at most eight characters,
// because userDate pads it to eight and the date has to start at the ninth.
const QList<QString> users = {"MASTER", "SALLY", "TOM"};
const QList<QString> sources
    = {"Trade Show", "Referral", "Web Site", "Cold Call", "Advertisement", "Mailing"};
const QList<QString> industries
    = {"Manufacturing", "Retail", "Services", "Healthcare", "Education", "Logistics"};
const QList<QString> regions = {"North", "South", "East", "West"};
const QList<QString> statuses = {"A1", "B2", "C3", "P0", "X9"};

// Activity and result codes; the LOOKUP tables describe them.
const QList<QString> callCodes = {"CAL", "FUP", "DEM", "INF"};
// writeLookup spells these codes again, with their descriptions, under MCALLRSTCD. A code added
// here needs an entry there, or it stays undescribed.
const QList<QString> resultCodes = {"COM", "LMS", "NOA", "BSY"};

// One kind of profile row. writeSupp takes the first four entries of detailTypes by index, 0
// Phones to 3 Owner's Hobbies, and its switch fills columns by the same index. The order of the
// list is therefore part of the code, and new kinds belong at its end.
struct DetailType {
    QString name; // CONTACT of the profile rows
    QString display; // the display text of its definition row
    // One COLUMN=label pair per line, separated by CR LF. The lists also hold lines that break
    // this form: one without an equals sign, one with an empty label, one with an unknown column
    // and one starting with asterisks.
    QString notes; // the field definition lines
};
// The detail types the full contact set defines. "E-mail Address" and "Web
// Site" are profile rows the program reads itself; "Spouse" has rows but no
// definition (the add-on INI describes it); "Memberships" is defined without
// any rows.
const QList<DetailType> detailTypes = {
    {"Phones", "&Phones",
        "TITLE=Phone type\r\nEXT=Extension\r\nTITLE=\r\n*ADDRESS1=Number\r\nno equals sign "
        "here\r\n**DEAR=hidden"},
    {"Credit Card", "Credit &Card", "TITLE=Card type\r\nADDRESS2=Expires\r\nZIP=Limit\r\nNOSUCHCOL=ignored"},
    {"Interests", "Interests", "TITLE=Interest\r\nADDRESS1=Since"},
    {"Owner's Hobbies", "Owner's Hobby", "TITLE=Hobby"},
    {"E-mail Address", "E-mail", "MERGECODES=Merge codes"},
    {"Memberships", "Memberships", "TITLE=Club"},
};

// ---------------------------------------------------------------------------
// Building records.

// One record under construction; values are checked against their columns.
class Row {
public:
    // Keeps a reference to the table definition, which must outlive the row, and makes one value
    // per field, so that a column number is also an index into the values.
    explicit Row(const Table& def)
        : m_def(def)
        , m_values(def.fields.size())
    {
    }

    // The cache compares the pointer, not the text. The same name in two literals at different
    // addresses only costs a second entry, but a buffer reused for another name would return the
    // old column, so pass literals only. The name must be a column of the table, because the
    // number found goes straight into the field list.
    Row& set(const char* field, const QVariant& value)
    {
        // Field names are literals: cache their column by address.
        auto it = m_cache.constFind(field);
        const int i = it != m_cache.constEnd() ? it.value()
                                               : *m_cache.insert(field, m_def.column(QLatin1String(field)));
        return set(i, value);
    }
    // Text for a character column that is longer than the column stops the run instead of being
    // cut, so callers shorten with left() where they accept a loss. Other column types and invalid
    // values pass unchecked. The value is stored as given, not as the string made for the check.
    Row& set(int i, const QVariant& value)
    {
        const Field& f = m_def.fields[i];
        if (f.type == 'C' && value.isValid()) {
            const QString s = value.toString();
            if (s.size() > f.width)
                fail(QStringLiteral("value \"%1\" does not fit %2.%3 (%4)")
                         .arg(s, m_def.name, f.name)
                         .arg(f.width));
        }
        m_values[i] = value;
        return *this;
    }
    const Record& values() const { return m_values; }
    // Makes the values invalid but keeps their number, so set() can go on using column numbers as
    // indexes. Without it a column not set for one record would keep the text of the record
    // before.
    void clear() { m_values.fill(QVariant()); }

private:
    const Table& m_def;
    Record m_values;
    QHash<const char*, int> m_cache;
};

// Writes one table through the sink.
class TableOut {
public:
    // Opens the table at once. The directory must end in a slash, since the file name is simply
    // joined to it. The path is noted before begin(), so the list follows the order of writing and
    // also names a table whose opening failed.
    TableOut(TableSink& sink, Installation& inst, const QString& dir, const QString& name)
        : m_sink(sink)
        , m_def(table(name))
        , m_row(m_def)
    {
        const QString path = dir + m_def.name + QStringLiteral(".DBF");
        inst.tables << path;
        m_sink.begin(path, m_def);
    }
    // A copy would append to the same open table and could end it a second time.
    TableOut(const TableOut&) = delete;
    TableOut& operator=(const TableOut&) = delete;

    // The record to fill, cleared.
    Row& row()
    {
        // There is just one Row per table, so a reference from an earlier call now shows the new
        // record. Call add() before asking for the next row, or the values of the first are lost.
        m_row.clear();
        return m_row;
    }
    void add() { m_sink.append(m_row.values()); }
    void end() { m_sink.end(); }
    const Table& def() const { return m_def; }

private:
    TableSink& m_sink;
    // Has to stay declared before m_row: members are initialised in this order, and m_row is built
    // from it.
    const Table& m_def;
    Row m_row;
};

// Opens a table, lets fill add its records and closes it. After an error the
// table is left to the sink (it is not ended).
template <typename F>
void writeTable(TableSink& sink, Installation& in, const QString& dir, const char* name, F&& fill)
{
    // Constructing t opens the table, so a fill that adds nothing still leaves an empty table
    // behind. Each call ends its table before the next call opens one, and the sink sees begin,
    // appends and end without two tables mixing.
    TableOut t(sink, in, dir, QString::fromLatin1(name));
    fill(t);
    t.end();
}

// ---------------------------------------------------------------------------
// Keys.

const QString keyChars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
// Punctuation is included, so keys are not plain letters and digits. The apostrophe is not among
// them; makeContacts puts one into a single account number by hand.
const QString noiseChars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ$%&()+=-!#");

// Writes n in base 36, filling from the right and padding with zeros: 37 in four characters leaves
// 1, then 1 again, and gives "0011".
QString base36(quint64 n, int width)
{
    QString s(width, QLatin1Char('0'));
    for (int i = width - 1; i >= 0; --i) {
        s[i] = keyChars[int(n % 36)];
        n /= 36;
    }
    // What is left of n no longer fits. Four characters reach up to 1679615, "ZZZZ"; 1679616
    // leaves 1 over and stops the run, since dropping it would repeat an earlier key.
    if (n != 0)
        fail(QStringLiteral("too many records for the key width"));
    return s;
}

// Each character takes one draw from r, so asking for another length also changes everything the
// caller draws afterwards.
QString noise(Random& r, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += noiseChars[r.below(int(noiseChars.size()))];
    return s;
}

// GoldMine record ids: unique over the whole installation.
class RecIds {
public:
    explicit RecIds(quint64 seed)
        : m_random(seed, 99)
    {
    }
    // Fifteen characters. Only the counter in the last eight makes the id unique; the seven of
    // noise may repeat. The first id ends in "00000001" and the thirty-sixth in "00000010".
    QString next() { return noise(m_random, 7) + base36(m_counter++, 8); }

private:
    Random m_random;
    quint64 m_counter = 1;
};

// An account number: a letter for the year, ten digits of the creation
// moment, noise and a unique tail, 20 characters in all.
QString accountNo(Random& r, const QDate& created, int index, int set)
{
    // 2000 gives A and 2008 gives I; after Z the letters start again.
    const QChar year = QLatin1Char(char('A' + (created.year() - 2000) % 26));
    // Six digits come from the date. The other four are a random number below 10000 in place of a
    // time of day, padded so that 42 becomes "0042" and the length stays fixed.
    const QString digits = created.toString(QStringLiteral("yyMMdd"))
        + QStringLiteral("%1").arg(r.below(10000), 4, 10, QLatin1Char('0'));
    // Counting from 0, the year is character 0, the digits 1 to 10, the noise 11 to 14, the set 15
    // and the index 16 to 19. Set and index together make the number unique, so the set must be a
    // single digit and the index must fit in four base-36 digits.
    return year + digits + noise(r, 4) + QLatin1Char(char('0' + set)) + base36(quint64(index), 4);
}

// "SALLY" gets three blanks, so the date fills characters 9 to 16. leftJustified does not cut, so
// a longer name would push the date to the right.
QString userDate(const QString& user, const QDate& d)
{
    return user.leftJustified(8, QLatin1Char(' ')) + d.toString(QStringLiteral("yyyyMMdd"));
}

// The minutes are 00, 15, 30 or 45, and both parts are padded to two digits, so 9 and 0 give
// "09:00".
QString hhmm(Random& r)
{
    return QStringLiteral("%1:%2")
        .arg(r.between(8, 17), 2, 10, QLatin1Char('0'))
        .arg(r.below(4) * 15, 2, 10, QLatin1Char('0'));
}

QString phone(Random& r)
{
    return QStringLiteral("(555) %1-%2").arg(r.between(100, 999)).arg(r.between(1000, 9999));
}

// Keeps ASCII letters and digits in lower case, turns a blank into a hyphen unless one is already
// there, and drops the rest, hyphens of the input included. "O'Brien & Sons Plumbing" becomes
// "obrien-sons-plumbing": the second blank adds nothing, because the dropped ampersand leaves the
// hyphen at the end. "Zoë" becomes "zo".
QString slug(const QString& s)
{
    QString out;
    for (QChar ch : s.toLower()) {
        if (ch.isLetterOrNumber() && ch.unicode() < 128)
            out += ch;
        else if (!out.isEmpty() && !out.endsWith(QLatin1Char('-')) && ch == QLatin1Char(' '))
            out += QLatin1Char('-');
    }
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

// ---------------------------------------------------------------------------
// The contacts of a contact set, made once so that other tables can refer
// to them; the supplementary and history rows are made again per contact
// from their own random streams.

struct Contact {
    // accountNo is what ties a contact to its rows in the other tables. recId identifies the
    // CONTACT1 record itself, and writeContact2 derives its own id from it.
    QString accountNo, recId, company, first, last, title, department, phone1, fax;
    QString address1, city, state, zip, country, owner, source, key1, key2;
    QDate created;
    QString domain; // of the e-mail addresses and the web site
    int emails = 0; // own e-mail rows (the first is the primary one)
    bool webSite = false;
    int additional = 0; // additional contacts
    int details = 0; // rows of defined detail types
    // These flags and the counts above decide which rows writeSupp makes. Their defaults mean no
    // supplementary rows at all.
    bool referral = false, alert = false, track = false, spouse = false;
    int special = -1; // index among the hand-made contacts, -1 for the others

    QString name() const { return first + QLatin1Char(' ') + last; }
    QString email(int n) const
    {
        const QString local = slug(first) + QLatin1Char('.') + slug(last);
        return n == 0 ? local + QLatin1Char('@') + domain
                      : local + QStringLiteral(".accounts-payable@") + domain;
    }
};

// The hand-made contacts at the start of the full set.
struct Handmade {
    const char* company;
    const char* first;
    const char* last;
};
// The position of an entry is its identity. The switch in makeContacts sets its rows by index,
// writeSupp and writeHistory compare special with fixed numbers, and the referrals of contacts 0
// and 1 go to contact 4. Inserting or moving an entry means changing all of these.
const Handmade handmade[] = {
    {"O'Brien & Sons Plumbing", "Maeve", "O'Brien"}, // two e-mails (one split), web site, additional contacts
    {"Harbour <Light> Marine", "Tobias", "Wren"}, // web site kept in NOTES, details, referral
    {"Bread & Butter Bakery", "Ines", "Calder"}, // no supplementary rows
    {"Café Zoë's Bistro", "Zoë", "Marchetti"}, // apostrophe in the account number
    {"Tarnfield <Supply> & Co.", "Arlo", "Pennick"}, // the referred contact, primary e-mail
    {"Quill & Ink Stationers", "Rosalind", "Achterberg"}, // no supplementary rows
    {"Northgate Analytics", "Casimir", "Thistlewood"}, // an e-mail row that is not the primary one
    {"Millbrook Dental Group", "Delphine", "Garrow"}, // odd detail dates, Spouse rows
};
// Also the smallest full set that writeInstallation accepts, which is why writeMailbox can read
// contacts 0 and 1 and writeSupp contact 4 without a check. The last loop of writeMailbox starts
// at the literal 8 and has to follow when an entry is added.
constexpr int handmadeCount = int(sizeof(handmade) / sizeof(handmade[0]));

// Set 0 is the full set and starts with the hand-made contacts; set 1 is the small one. The other
// tables are filled from the list returned here, so a contact's data is decided in one place.
std::vector<Contact> makeContacts(const Options& o, int count, int set)
{
    std::vector<Contact> list;
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // A new stream for each contact, so a contact does not depend on how many follow: with the
        // same seed and date, a larger set begins with the same people. Multiplying the set by 100
        // gives set 1 another stream than set 0.
        Random r(o.seed, SContact + quint64(set) * 100, quint64(i));
        Contact c;
        c.created = o.today.addDays(-r.between(30, 2000));
        c.accountNo = accountNo(r, c.created, i, set);
        // The small set never takes the hand-made names, although its one contact also has index
        // 0.
        const bool made = set == 0 && i < handmadeCount;
        if (made) {
            c.company = QString::fromUtf8(handmade[i].company);
            c.first = QString::fromUtf8(handmade[i].first);
            c.last = QString::fromUtf8(handmade[i].last);
        } else {
            c.first = r.pick(firstNames);
            c.last = r.pick(lastNames);
            c.company = (r.pick(companyFirst) + QLatin1Char(' ') + r.pick(companyLast) + QLatin1Char(' ')
                + r.pick(companySuffix))
                            .trimmed();
        }
        c.title = r.pick(titles);
        c.department = r.pick(departments);
        c.phone1 = phone(r);
        c.fax = r.chance(60) ? phone(r) : QString();
        c.address1 = QStringLiteral("%1 %2").arg(r.between(1, 240)).arg(r.pick(streets));
        const Place& p = r.pick(places);
        c.city = p.city;
        c.state = p.state;
        c.zip = p.zip;
        c.country = p.country;
        c.owner = r.pick(users);
        c.source = r.pick(sources);
        c.key1 = r.pick(industries);
        c.key2 = r.pick(regions);
        // The inner slug is cut to 20 characters and then goes through slug again, which drops its
        // hyphens, as only blanks become hyphens there. "O'Brien & Sons Plumbing" gives
        // "obrien-sons-plumbing" and then "obriensonsplumbing.example".
        c.domain = slug(slug(c.company).left(20)) + QStringLiteral(".example");
        // The first eight characters number the contact, offset by a million for set 1, and seven
        // of noise follow. writeContact2 relies on this layout when it keeps the front part.
        c.recId = base36(quint64(set) * 1000000 + quint64(i), 8) + noise(r, 7);

        if (made)
            c.special = i;
        // Its one e-mail row is all it gets; the other counts and flags keep their defaults.
        if (set == 1) { // the single contact of the small set
            c.emails = 1;
        } else if (made) {
            // Fixed values instead of draws, so these contacts have the same kinds of rows
            // whatever the seed. Contact 6 has an address that writeSupp does not mark as primary,
            // and contact 4 is the target of the first two referrals.
            switch (i) {
            case 0:
                c.emails = 2;
                c.webSite = true;
                c.additional = 2;
                c.details = 3;
                c.referral = true;
                c.alert = true;
                c.track = true;
                break;
            case 1:
                c.emails = 1;
                c.webSite = true;
                c.details = 2;
                c.referral = true;
                break;
            case 3:
                c.emails = 1;
                c.additional = 1;
                c.details = 1;
                break;
            case 4:
                c.emails = 1;
                c.webSite = true;
                break;
            case 6:
                c.emails = 1;
                break;
            case 7:
                c.emails = 1;
                c.details = 2;
                c.spouse = true;
                c.alert = true;
                break;
            default:
                break; // 2 and 5: nothing
            }
        } else if (!r.chance(15)) {
            // A contact for which the chance(15) test above succeeds skips this block and keeps
            // the defaults, so the set also has contacts without supplementary rows. The rest draw
            // each kind of row separately.
            c.emails = r.chance(75) ? (r.chance(20) ? 2 : 1) : 0;
            c.webSite = r.chance(40);
            c.additional = r.chance(30) ? r.between(1, 2) : 0;
            c.details = r.chance(50) ? r.between(1, 3) : 0;
            c.referral = r.chance(15);
            c.alert = r.chance(8);
            c.track = r.chance(10);
            c.spouse = r.chance(5);
        }
        // Character 12 lies in the noise part, so the length and the unique tail of the number do
        // not change. The change is made before the contact joins the list, and the other tables
        // therefore copy the same altered number.
        if (c.special == 3)
            c.accountNo[12] = QLatin1Char('\''); // quotes in keys must survive every statement
        list.push_back(c);
    }
    return list;
}

// ---------------------------------------------------------------------------
// Contact-set tables.

void writeContact1(TableOut& t, const std::vector<Contact>& contacts, const Options& o)
{
    for (size_t i = 0; i < contacts.size(); ++i) {
        const Contact& c = contacts[i];
        // A stream apart from the one in makeContacts, so that changing the draws below leaves
        // names, account numbers and supplementary rows as they are.
        Random r(o.seed, SContact2, i);
        Row& row = t.row();
        // The draws in this chain run from top to bottom, so moving or adding a line that uses r
        // changes the values below it. The U_ columns hold capitals of the columns of the same
        // name and must be made from the same text: U_LASTNAME also starts from the name cut to 15
        // characters.
        row.set("ACCOUNTNO", c.accountNo)
            .set("COMPANY", c.company)
            .set("CONTACT", c.name())
            .set("LASTNAME", c.last.left(15))
            .set("DEPARTMENT", c.department)
            .set("TITLE", c.title)
            .set("PHONE1", c.phone1)
            .set("FAX", c.fax)
            .set("ADDRESS1", c.address1)
            .set("CITY", c.city)
            .set("STATE", c.state)
            .set("ZIP", c.zip)
            .set("COUNTRY", c.country)
            .set("DEAR", c.first)
            .set("SOURCE", c.source)
            .set("KEY1", c.key1)
            .set("KEY2", c.key2)
            .set("KEY3", r.chance(50) ? r.pick(regions) + QStringLiteral(" territory") : QString())
            .set("KEY4", r.chance(30) ? QStringLiteral("Newsletter") : QString())
            .set("STATUS", r.pick(statuses))
            .set("MERGECODES", r.chance(40) ? QStringLiteral("XMAS") : QString())
            .set("CREATEBY", c.owner)
            .set("CREATEON", c.created)
            .set("CREATEAT", hhmm(r))
            .set("OWNER", c.owner)
            .set("LASTUSER", r.pick(users))
            .set("LASTDATE", c.created.addDays(r.below(30)))
            .set("LASTTIME", hhmm(r))
            .set("RECID", c.recId)
            .set("U_COMPANY", c.company.toUpper())
            .set("U_CONTACT", c.name().toUpper())
            .set("U_LASTNAME", c.last.left(15).toUpper())
            .set("U_CITY", c.city.toUpper())
            .set("U_STATE", c.state.toUpper())
            .set("U_COUNTRY", c.country.toUpper())
            .set("U_KEY1", c.key1.toUpper())
            .set("U_KEY2", c.key2.toUpper());
        // EXT2 is only drawn together with PHONE2, so there is no extension without a number.
        // PHONE1 is always filled, so EXT1 can stand alone further down.
        if (r.chance(60)) {
            row.set("PHONE2", phone(r));
            if (r.chance(50))
                row.set("EXT2", QString::number(r.between(10, 999)));
        }
        if (r.chance(30))
            row.set("EXT1", QString::number(r.between(100, 9999)));
        if (r.chance(20))
            row.set("ADDRESS2", QStringLiteral("Unit %1").arg(r.between(1, 40)));
        if (r.chance(35))
            row.set("NOTES",
                QStringLiteral("Met %1 at the %2.\r\nPrefers calls before noon.")
                    .arg(c.first, c.source.toLower()));
        t.add();
    }
}

// Writes one record per contact, in the order of CONTACT1 and joined to it by ACCOUNTNO. The dates
// are counted from the reference date in the options, not from the clock, which keeps two runs
// alike.
void writeContact2(TableOut& t, const std::vector<Contact>& contacts, const Options& o)
{
    for (size_t i = 0; i < contacts.size(); ++i) {
        const Contact& c = contacts[i];
        Random r(o.seed, SContact2 + 50, i);
        Row& row = t.row();
        // Characters 8 and 9 of the contact's record id, counted from 0, are replaced by "C2". The
        // id keeps its fifteen characters and its numbered front part, yet differs from the one in
        // CONTACT1.
        row.set("ACCOUNTNO", c.accountNo)
            .set("RECID", c.recId.left(8) + QStringLiteral("C2") + c.recId.mid(10));
        if (r.chance(40))
            row.set("CALLBACKON", o.today.addDays(r.between(1, 30))).set("CALLBACKAT", hhmm(r));
        // UREVENUE adds a fraction to whole thousands so that its decimals are used: 250 and 37
        // give 250000.37. UINDUSTRY repeats the contact's KEY1 instead of drawing a new value.
        row.set("LASTCONTON", o.today.addDays(-r.between(1, 200)))
            .set("LASTCONTAT", hhmm(r))
            .set("LASTATMPON", o.today.addDays(-r.between(1, 100)))
            .set("LASTATMPAT", hhmm(r))
            .set("COMMENTS", r.chance(30) ? QStringLiteral("Renewal due in the autumn") : QString())
            .set("PREVRESULT", r.pick(resultCodes))
            .set("NEXTACTION", r.chance(40) ? QStringLiteral("Send brochure") : QString())
            .set("UINDUSTRY", c.key1)
            .set("UCOLOR", r.chance(50) ? r.pick(QList<QString>{"Blue", "Green", "Amber"}) : QString())
            .set("UREVENUE", double(r.between(10, 5000)) * 1000.0 + r.below(100) / 100.0)
            .set("UEMPLOYEES", double(r.between(1, 900)))
            .set("USERDEF01", r.chance(25) ? QStringLiteral("Priority") : QString())
            .set("LASTUSER", c.owner)
            .set("LASTDATE", c.created)
            .set("LASTTIME", hhmm(r));
        if (r.chance(50))
            row.set("ULASTMEET", o.today.addDays(-r.between(5, 400)));
        // Drawn independently of the contact's spouse flag, which only decides about the Spouse
        // row in CONTSUPP.
        if (r.chance(20))
            row.set("USPOUSE", r.pick(firstNames) + QLatin1Char(' ') + c.last);
        if (r.chance(15))
            row.set("CLOSEDATE", o.today.addDays(r.between(10, 120)));
        t.add();
    }
}

// What the CONTSUPP routines share while that table is open. It holds references only, so it must
// not outlive the fill call that creates it.
struct SuppContext {
    TableOut& t;
    const std::vector<Contact>& contacts;
    const Options& o;
    RecIds& ids;
};

// Sets who changed a record and when, and takes the next record id. Call it once per record: each
// call uses up an id and three draws. A row whose id is needed elsewhere, such as an additional
// contact, sets these columns itself.
void suppStamp(Row& row, Random& r, const Options& o, RecIds& ids)
{
    row.set("LASTUSER", r.pick(users))
        .set("LASTDATE", o.today.addDays(-r.between(0, 300)))
        .set("LASTTIME", hhmm(r))
        .set("RECID", ids.next());
}

// An e-mail row: an address longer than CONTSUPREF continues in ADDRESS1.
void emailRow(SuppContext& x, Random& r, const QString& account, const QString& address, bool primary,
    const QString& linkAcct)
{
    Row& row = x.t.row();
    row.set("ACCOUNTNO", account)
        .set("RECTYPE", "P")
        .set("CONTACT", "E-mail Address")
        .set("CONTSUPREF", address.left(35))
        .set("ADDRESS1", address.mid(35))
        .set("ZIP", primary ? QStringLiteral("01") : QStringLiteral("0"))
        .set("MERGECODES", r.chance(50) ? QStringLiteral("NEWS") : QString())
        .set("CITY", userDate(r.pick(users), x.o.today.addDays(-r.between(0, 900))))
        .set("U_CONTACT", QStringLiteral("E-MAIL ADDRESS"));
    // Set for the address of an additional contact: the record id of that contact's row. ACCOUNTNO
    // still names the main contact, so this column alone tells whose address it is.
    if (!linkAcct.isEmpty())
        row.set("LINKACCT", linkAcct);
    suppStamp(row, r, x.o, x.ids);
    x.t.add();
}

// Writes the rows of type H, which define the detail types and belong to no contact, hence no
// ACCOUNTNO. CONTSUPREF holds the name padded to 20 characters and then the display text, so
// "Phones" is followed by 14 blanks and "&Phones".
void writeDetailDefinitions(SuppContext& x)
{
    auto def = [&](const QString& ref, const QString& notes) {
        // Made again with the same key in each call, so the definitions share user, date and time
        // and differ in RECID. The number 1u << 30 lies far above the largest contact index, which
        // writeSupp uses with the same purpose.
        Random r(x.o.seed, SSupp, 1u << 30);
        Row& row = x.t.row();
        row.set("RECTYPE", "H").set("CONTSUPREF", ref).set("NOTES", notes);
        suppStamp(row, r, x.o, x.ids);
        x.t.add();
    };
    for (const DetailType& d : detailTypes)
        def(d.name.leftJustified(20, QLatin1Char(' ')) + d.display, d.notes);
    // The same definition twice, and an empty one: both must be harmless.
    def(detailTypes[0].name.leftJustified(20, QLatin1Char(' ')) + detailTypes[0].display,
        detailTypes[0].notes);
    def(QString(), QStringLiteral("TITLE=Nothing"));
}

// Writes the supplementary rows of one contact in a fixed order, drawing from one stream for that
// contact. A draw added in the middle changes the later rows of this contact but not the values of
// others; the record ids, which are shared, move for all rows that follow.
void writeSupp(SuppContext& x, size_t i)
{
    const Contact& c = x.contacts[i];
    Random r(x.o.seed, SSupp, i);
    const QDate today = x.o.today;
    const int sp = c.special;

    // The first address is the primary one, except for contact 6, whose only address is not
    // marked.
    for (int e = 0; e < c.emails; ++e)
        emailRow(x, r, c.accountNo, c.email(e), e == 0 && sp != 6, QString());

    if (c.webSite) {
        Row& row = x.t.row();
        const QString url = QStringLiteral("www.") + c.domain;
        row.set("ACCOUNTNO", c.accountNo)
            .set("RECTYPE", "P")
            .set("CONTACT", "Web Site")
            .set("ZIP", "01")
            .set("CITY", userDate(c.owner, c.created));
        if (sp == 1)
            row.set("NOTES", url); // older GoldMine kept the address in the notes
        else
            row.set("CONTSUPREF", url);
        suppStamp(row, r, x.o, x.ids);
        x.t.add();
    }

    for (int a = 0; a < c.additional; ++a) {
        Row& row = x.t.row();
        const QString first = r.pick(firstNames), last = r.pick(lastNames);
        // Taken before the row is filled because two records need it: the row as its RECID and the
        // e-mail row below as its LINKACCT. That is why suppStamp, which would take another id, is
        // not used here.
        const QString recId = x.ids.next();
        row.set("ACCOUNTNO", c.accountNo)
            .set("RECTYPE", "C")
            .set("CONTACT", first + QLatin1Char(' ') + last)
            .set("TITLE", r.pick(titles))
            .set("DEAR", first)
            .set("CONTSUPREF", QStringLiteral("Assistant"))
            .set("MERGECODES", QStringLiteral(" XMAS"))
            .set("U_CONTACT", (first + QLatin1Char(' ') + last).toUpper());
        // Every second additional contact has no address or phone of its own.
        if (a % 2 == 0 && sp != 3) {
            // The test on sp leaves contact 3's single additional contact without address and
            // phone too, although its number is even.
            const QString address = QStringLiteral("%1 %2").arg(r.between(1, 99)).arg(r.pick(streets));
            row.set("PHONE", phone(r))
                .set("EXT", QString::number(r.between(10, 99)))
                .set("ADDRESS1", address)
                .set("U_ADDRESS1", address.toUpper())
                .set("CITY", r.pick(places).city)
                .set("ZIP", c.zip)
                .set("COUNTRY", c.country);
        }
        row.set("LASTUSER", c.owner)
            .set("LASTDATE", today.addDays(-r.between(0, 300)))
            .set("LASTTIME", hhmm(r))
            .set("RECID", recId);
        x.t.add();
        // Must come after add(), since emailRow clears and refills the one shared Row. The first
        // additional contact always gets an address, later ones by chance, and each is marked as
        // primary for its own person.
        if (a == 0 || r.chance(50))
            emailRow(x, r, c.accountNo,
                slug(first) + QLatin1Char('.') + slug(last) + QLatin1Char('@') + c.domain, true, recId);
    }

    for (int d = 0; d < c.details; ++d) {
        Row& row = x.t.row();
        // Phones, Credit Card, Interests or Owner's Hobbies.
        int kind = r.below(4);
        // Replaces the drawn kind for three hand-made contacts. Contact 0 gets 0, 1 and 2, contact
        // 1 gets 3 and then 2, and contact 7 gets two Phones rows, which the CITY cases below
        // need.
        if (sp == 0)
            kind = d % 3;
        else if (sp == 1)
            kind = 3 - d % 2;
        else if (sp == 7)
            kind = 0;
        const DetailType& type = detailTypes[kind];
        row.set("ACCOUNTNO", c.accountNo)
            .set("RECTYPE", "P")
            .set("CONTACT", type.name)
            .set("NOTES", r.chance(50) ? QStringLiteral("Checked on the last visit.") : QString());
        // The columns filled here are the ones the field lists in detailTypes give labels to:
        // TITLE, ADDRESS1 and EXT for Phones, for instance. A column moved in one place has to
        // move in the other.
        switch (kind) {
        case 0:
            row.set("TITLE", r.pick(QList<QString>{"Mobile", "Home", "Direct line"}))
                .set("ADDRESS1", phone(r))
                .set("EXT", QString::number(r.between(1, 99)))
                .set("CONTSUPREF", QStringLiteral("Phone"));
            break;
        case 1:
            // The date is stored as eight digits of text in an address column, and the limit as
            // text in ZIP, a multiple of 500: 10 gives "5000".
            row.set("TITLE", r.pick(QList<QString>{"Visa", "Mastercard"}))
                .set("CONTSUPREF", QStringLiteral("**** %1").arg(r.between(1000, 9999)))
                .set("ADDRESS2", today.addMonths(r.between(3, 36)).toString(QStringLiteral("yyyyMMdd")))
                .set("ZIP", QString::number(r.between(1, 50) * 500));
            break;
        case 2:
            row.set("TITLE", r.pick(QList<QString>{"Sailing", "Chess", "Gardening", "Opera"}))
                .set("CONTSUPREF", QStringLiteral("Interest"))
                .set("ADDRESS1", QString::number(r.between(1990, 2008)));
            break;
        default:
            row.set("TITLE", r.pick(QList<QString>{"Fly fishing", "Pottery"}))
                .set("CONTSUPREF", QStringLiteral("Hobby"));
            break;
        }
        // GoldMine keeps the user in characters 1-8 of CITY and the date in 9-16;
        // the dental group carries an empty one and one that is no date.
        if (sp == 7 && d == 0)
            row.set("CITY", QString());
        else if (sp == 7 && d == 1)
            row.set("CITY", QStringLiteral("SALLY   2008AB01"));
        else
            row.set("CITY", userDate(r.pick(users), today.addDays(-r.between(0, 700))));
        suppStamp(row, r, x.o, x.ids);
        x.t.add();
    }

    if (c.spouse) {
        Row& row = x.t.row();
        // TITLE and ADDRESS2 are columns that the Spouse section of DETAILS.INI labels Name and
        // Birthday. No type H row describes them, so a change here has to be made in that section
        // too.
        row.set("ACCOUNTNO", c.accountNo)
            .set("RECTYPE", "P")
            .set("CONTACT", "Spouse")
            .set("TITLE", r.pick(firstNames))
            .set("ADDRESS2", today.addYears(-r.between(25, 60)).toString(QStringLiteral("yyyyMMdd")))
            .set("CITY", userDate(c.owner, today.addDays(-r.between(0, 300))));
        suppStamp(row, r, x.o, x.ids);
        x.t.add();
    }

    if (c.referral) {
        // Refer to another contact of the set; the first one refers to the
        // hand-made referred contact.
        const size_t other = sp == 0 || sp == 1
            ? 4
            : (i + 1 + size_t(r.below(int(x.contacts.size()) - 1))) % x.contacts.size();
        // The index above can never be the contact itself: it moves on by 1 to size - 1 places and
        // wraps. With 10 contacts and i = 9, draws of 0 and 8 give contacts 0 and 8. This needs at
        // least two contacts; only the full set has referrals.
        const Contact& to = x.contacts[other];
        Row& row = x.t.row();
        QString flags;
        // Thirteen characters of 0 and 1, each drawn by chance. Contact 0 always has a 1 in the
        // third place, so at least one row has a known flag set.
        for (int f = 0; f < 13; ++f)
            flags += r.chance(30) || (sp == 0 && f == 2) ? QLatin1Char('1') : QLatin1Char('0');
        // TITLE carries the account number of the other contact and is the actual link; CONTSUPREF
        // only shows the company, cut to 35 characters. No matching row is written for the other
        // side.
        row.set("ACCOUNTNO", c.accountNo)
            .set("RECTYPE", "R")
            .set("CONTACT", r.chance(50) ? QStringLiteral("Referred to") : QStringLiteral("Referred by"))
            .set("CONTSUPREF", to.company.left(35))
            .set("TITLE", to.accountNo)
            .set("STATE", flags)
            .set("CITY", userDate(c.owner, today.addDays(-r.between(0, 500))))
            .set("NOTES", QStringLiteral("Introduced at the spring fair."));
        suppStamp(row, r, x.o, x.ids);
        x.t.add();
    }

    if (c.alert) {
        // One alert per line: code in characters 2-4, creator in 6-13.
        Row& row = x.t.row();
        row.set("ACCOUNTNO", c.accountNo)
            .set("RECTYPE", "A")
            .set("CONTACT", "Alerts")
            .set("NOTES", QStringLiteral("[CRD]SALLY   Credit on hold\r\n[VIP]TOM     Key account"));
        suppStamp(row, r, x.o, x.ids);
        x.t.add();
    }

    if (c.track) {
        Row& row = x.t.row();
        row.set("ACCOUNTNO", c.accountNo)
            .set("RECTYPE", "E")
            .set("CONTACT", r.pick(QList<QString>{"New customer welcome", "Renewal reminders"}))
            .set("TITLE", QStringLiteral("Step %1").arg(r.between(1, 5)))
            .set("CITY", userDate(c.owner, today.addDays(-r.between(0, 60))));
        suppStamp(row, r, x.o, x.ids);
        x.t.add();
    }
}

// History rows of one contact: calls (durations as hh:mm, as hours and
// empty), sales, appointments, e-mail and other activities.
void writeHistory(
    TableOut& t, const std::vector<Contact>& contacts, size_t i, int count, const Options& o, RecIds& ids)
{
    const Contact& c = contacts[i];
    // One stream per contact, so a larger row count keeps the earlier rows of each contact the
    // same apart from RECID.
    Random r(o.seed, SHist, i);
    for (int h = 0; h < count; ++h) {
        Row& row = t.row();
        const QString user = r.pick(users);
        // Never before the contact was created.
        const QDate on = o.today.addDays(-r.between(1, int(std::clamp<qint64>(c.created.daysTo(o.today), 1, 900))));
        // 0 to 4 is a call, 5 and 6 a sale, 7 an appointment, 8 an e-mail, and 9 another activity
        // or a literature request. Contact 0 has fixed kinds in its first four rows, three calls
        // and a sale, provided that many rows are asked for.
        int kind = r.below(10);
        if (c.special == 0 && h < 4)
            kind = h == 3 ? 6 : 0;
        row.set("USERID", user)
            .set("ACCOUNTNO", c.accountNo)
            .set("ONDATE", on)
            .set("ONTIME", hhmm(r))
            .set("CREATEON", on)
            .set("LASTUSER", user)
            .set("LASTDATE", on)
            .set("LASTTIME", hhmm(r))
            .set("RECID", ids.next());
        if (kind <= 4) { // call
            // The order of the first three entries matters: contact 0's calls take them by row
            // number and so show the hh:mm form, plain hours and an empty duration once each.
            static const QList<QString> durations = {"01:30", "2", "", "00:15", "00:45", "1"};
            row.set("SRECTYPE", "C")
                .set("RECTYPE", r.pick(QList<QString>{"CC", "CC", "CI", "CCU"}))
                .set("ACTVCODE", r.pick(callCodes))
                .set("RESULTCODE", r.pick(resultCodes))
                .set("DURATION", c.special == 0 && h < 3 ? durations[h] : r.pick(durations))
                .set("REF",
                    r.chance(30)
                        ? QStringLiteral("Call with %1 (OC: %2)")
                              .arg(c.first, r.pick(firstNames) + QLatin1Char(' ') + r.pick(lastNames))
                        : QStringLiteral("Follow-up call"));
        } else if (kind <= 6) { // sale
            row.set("SRECTYPE", "S")
                .set("RECTYPE", "S")
                .set("ACTVCODE", "SAL")
                .set("RESULTCODE", "COM")
                .set("UNITS", QString::number(r.between(1, 50)))
                .set("DURATION", QStringLiteral("01:00"))
                .set("REF", QStringLiteral("Sold %1 units of service plan").arg(r.between(1, 50)))
                .set("NOTES", QStringLiteral("Invoice %1").arg(r.between(10000, 99999)));
        } else if (kind == 7) { // appointment
            row.set("SRECTYPE", "A")
                .set("RECTYPE", "AC")
                .set("ACTVCODE", "DEM")
                .set("RESULTCODE", "COM")
                .set("DURATION", QStringLiteral("01:00"))
                .set("REF", QStringLiteral("Product demonstration"));
        } else if (kind == 8) { // e-mail
            row.set("SRECTYPE", "M")
                .set("RECTYPE", r.chance(50) ? QStringLiteral("MO") : QStringLiteral("MI"))
                .set("REF", QStringLiteral("Re: quotation"))
                .set("NOTES", QStringLiteral("Thank you for the quotation.\r\nWe will reply next week."));
        } else if (r.chance(70)) { // other activity
            row.set("SRECTYPE", "O")
                .set("RECTYPE", "OC")
                .set("ACTVCODE", "INF")
                .set("REF", QStringLiteral("Sent information pack"));
        } else { // literature request, coded with the form codes
            // writeLookup describes LIT under the key U3 and FRM under U4, unlike the call, sale
            // and appointment codes, whose keys name the activity.
            row.set("SRECTYPE", "L")
                .set("RECTYPE", "LC")
                .set("ACTVCODE", "LIT")
                .set("RESULTCODE", "FRM")
                .set("REF", QStringLiteral("Brochure requested"));
        }
        t.add();
    }
}

// Describes fields of CONTACT1 and CONTACT2. The full set gets the whole list and the small one
// only its first two rows.
void writeContUdef(TableOut& t, bool full, const Options& o, RecIds& ids)
{
    struct U {
        const char *field, *table, *label, *desc, *type;
        int len, dec;
    };
    // Label and description may each be empty, and for UCOLOR and KEY5 both are, so a reader has
    // to manage with the field name. The last row has a label but no field name.
    static const U rows[] = {
        {"UINDUSTRY", "CONTACT2", "Industry", "Industry sector", "C", 25, 0},
        {"UCOLOR", "CONTACT2", "", "", "C", 10, 0},
        {"UREVENUE", "CONTACT2", "", "Annual revenue", "N", 12, 2},
        {"ULASTMEET", "CONTACT2", "Last Meeting", "", "D", 8, 0},
        {"USPOUSE", "CONTACT2", "Spouse", "Spouse's name", "C", 30, 0},
        {"UEMPLOYEES", "CONTACT2", "Employees", "", "N", 6, 0},
        {"PHONE1", "CONTACT1", "Office Phone", "", "C", 25, 0},
        {"KEY1", "CONTACT1", "Customer Type", "", "C", 20, 0},
        {"EXT1", "CONTACT1", "Ext.", "", "C", 6, 0},
        {"FAX", "CONTACT1", "Fax Line", "", "C", 25, 0},
        {"KEY2", "CONTACT1", "Region", "", "C", 20, 0},
        {"KEY5", "CONTACT1", "", "", "C", 20, 0},
        {"", "CONTACT2", "Orphan", "", "C", 10, 0},
    };
    Random r(o.seed, SContact2 + 90);
    int pos = 0;
    for (const U& u : rows) {
        // pos counts the rows already written and becomes FIELD_POS in the same step, so the small
        // set stops after positions 1 and 2.
        if (!full && pos >= 2)
            break;
        Row& row = t.row();
        row.set("FIELD_NAME", u.field)
            .set("DBFNAME", u.table)
            .set("LOCALLABEL", u.label)
            .set("FIELDDESC", u.desc)
            .set("FIELD_TYPE", u.type)
            .set("FIELD_LEN", double(u.len))
            .set("FIELD_DEC", double(u.dec))
            .set("FIELD_POS", double(++pos));
        suppStamp(row, r, o, ids);
        t.add();
    }
}

// A group is one header record with "*M" as ACCOUNTNO, followed by its members. USERID holds the
// owner in the header but the header's RECID in the members, so members are joined to a group by
// id and not by name, which two owners share.
void writeGroups(TableOut& t, const std::vector<Contact>& contacts, const Options& o, RecIds& ids)
{
    struct G {
        const char *owner, *code, *name;
    };
    // Two owners each have a group named "Hot Prospects".
    static const G groups[] = {{"SALLY", "HOT", "Hot Prospects"}, {"SALLY", "PART", "Partners' Circle"},
        {"TOM", "SHOW08", "Trade Show 2008"}, {"TOM", "HOT", "Hot Prospects"}};
    Random r(o.seed, SGroups);
    for (const G& g : groups) {
        const QString groupId = ids.next();
        Row& row = t.row();
        row.set("USERID", g.owner)
            .set("CODE", g.code)
            .set("ACCOUNTNO", "*M")
            .set("REF", g.name)
            .set("LASTUSER", g.owner)
            .set("LASTDATE", o.today.addDays(-r.between(10, 90)))
            .set("LASTTIME", hhmm(r))
            .set("RECID", groupId);
        t.add();
        // Five plus one for every 20 contacts: 8 contacts give 5 members and 200 give 15. The
        // limit to the size of the set keeps a contact from appearing twice in a group.
        const int members = std::min<int>(int(contacts.size()), 5 + int(contacts.size()) / 20);
        // Members are neighbours from a random start, wrapping at the end: with 8 contacts and a
        // start of 6 they are 6, 7, 0, 1 and 2.
        const size_t first = size_t(r.below(int(contacts.size())));
        for (int m = 0; m < members; ++m) {
            const Contact& c = contacts[(first + size_t(m)) % contacts.size()];
            Row& mr = t.row();
            mr.set("USERID", groupId)
                .set("ACCOUNTNO", c.accountNo)
                .set("REF", c.company)
                .set("SEQUENCE", double(m + 1))
                .set("LASTUSER", g.owner)
                .set("LASTDATE", o.today.addDays(-r.between(0, 9)))
                .set("LASTTIME", hhmm(r))
                .set("RECID", ids.next());
            t.add();
        }
    }
}

// Lookup entries: code, "//", description, under the field name padded to
// ten characters and "V"; history codes under their type and code words.
void writeLookup(TableOut& t, const Options& o, RecIds& ids)
{
    // Pads to ten characters before the V: "KEY1" gets six blanks, while "MCALLACTCD" already has
    // ten and becomes "MCALLACTCDV".
    auto key
        = [](const QString& word) { return word.leftJustified(10, QLatin1Char(' ')) + QLatin1Char('V'); };
    QList<QPair<QString, QString>> e;
    for (const QString& i : industries)
        e << qMakePair(key("KEY1"), i);
    for (const Place& p : places)
        e << qMakePair(key("CITY"), p.city);
    // The same code can mean different things under different keys: COM is Completed for calls and
    // Closed for sales. INF has no "//" among the call codes, so one entry comes without a
    // description.
    e << qMakePair(key("MCALLACTCD"), QStringLiteral("CAL//Call back"))
      << qMakePair(key("MCALLACTCD"), QStringLiteral("FUP//Follow up"))
      << qMakePair(key("MCALLACTCD"), QStringLiteral("DEM//Demonstration"))
      << qMakePair(key("MCALLACTCD"), QStringLiteral("INF"))
      << qMakePair(key("MCALLRSTCD"), QStringLiteral("COM//Completed"))
      << qMakePair(key("MCALLRSTCD"), QStringLiteral("LMS//Left message"))
      << qMakePair(key("MCALLRSTCD"), QStringLiteral("NOA//No answer"))
      << qMakePair(key("MCALLRSTCD"), QStringLiteral("BSY//Busy"))
      << qMakePair(key("MSALEACTCD"), QStringLiteral("SAL//Sale"))
      << qMakePair(key("MSALERSTCD"), QStringLiteral("COM//Closed"))
      << qMakePair(key("MAPPTACTCD"), QStringLiteral("DEM//Demonstration"))
      << qMakePair(key("MOTHRACTCD"), QStringLiteral("INF//Information pack"))
      << qMakePair(key("U3"), QStringLiteral("LIT//Literature request"))
      << qMakePair(key("U4"), QStringLiteral("FRM//Form returned"));
    Random r(o.seed, SContact2 + 91);
    for (const auto& p : e) {
        Row& row = t.row();
        row.set("FIELDNAME", p.first).set("ENTRY", p.second);
        suppStamp(row, r, o, ids);
        t.add();
    }
}

// ---------------------------------------------------------------------------
// Common-folder tables.

void writeCal(TableOut& t, const std::vector<Contact>& full, const std::vector<Contact>& small,
    const Options& o, RecIds& ids)
{
    Random r(o.seed, SCal);
    // Fills the columns that the calendar kinds share and leaves add() to the caller, who may
    // still overwrite some: quotas replace ENDDATE and set their own ACCOUNTNO. Without a contact,
    // ACCOUNTNO and COMPANY stay empty. Each call takes a record id, even if the row were not
    // added.
    auto base = [&](const Contact* c, const QString& user, const QDate& on, const char* type) -> Row& {
        Row& row = t.row();
        row.set("USERID", user)
            .set("ONDATE", on)
            .set("ONTIME", hhmm(r))
            .set("ENDDATE", on)
            .set("RECTYPE", type)
            .set("APPTUSER", user)
            .set("CREATEBY", user)
            .set("CREATEON", on.addDays(-r.between(1, 30)))
            .set("CREATEAT", hhmm(r))
            .set("LASTUSER", user)
            .set("LASTDATE", on.addDays(-r.between(0, 10)))
            .set("LASTTIME", hhmm(r))
            .set("RECID", ids.next());
        if (c)
            row.set("ACCOUNTNO", c->accountNo).set("COMPANY", c->company);
        return row;
    };
    // Pending activities for about a fifth of the contacts.
    for (size_t i = 0; i < full.size(); i += 5) {
        const Contact& c = full[i];
        // Also the index into types, so the order there matters. Only kind 0, the appointment,
        // gets the meeting text, the alarm flag and a note.
        const int kind = r.below(5);
        static const char* const types[]
            = {"A", "C", "T", "D", "E"}; // appointment, call, action, to-do, event
        Row& row = base(&c, c.owner, o.today.addDays(r.between(1, 60)), types[kind]);
        row.set("ACTVCODE", r.pick(callCodes))
            .set("DURATION", double(r.pick(QList<int>{15, 30, 60, 90})))
            .set("REF",
                kind == 0 ? QStringLiteral("Meeting at %1").arg(c.company.left(60))
                          : QStringLiteral("Call about the renewal"))
            .set("ALARMFLAG", kind == 0 ? "Y" : "N")
            .set("NOTES", kind == 0 ? QStringLiteral("Bring the price list.") : QString());
        t.add();
    }
    // Forecast sales for about a tenth.
    for (size_t i = 1; i < full.size(); i += 10) {
        // Starting at 1 and stepping by 10 takes contacts 1, 11 and 21, none of which the loop
        // over every fifth contact takes.
        const Contact& c = full[i];
        Row& row = base(&c, c.owner, o.today.addDays(r.between(10, 120)), "S");
        row.set("ACTVCODE", "SAL")
            .set("NUMBER1", double(r.between(5, 400)) * 125.0)
            .set("NUMBER2", double(r.between(1, 9) * 10))
            .set("REF", QStringLiteral("Service contract"));
        t.add();
    }
    // Quotas: one per user and quarter.
    for (const QString& u : users) {
        for (int q = 0; q < 4; ++q) {
            // Quarter q starts in month 1, 4, 7 or 10 of the reference year. The end is found by
            // adding three months and going back a day, so the length of the months does not
            // matter: q = 1 runs from April 1 to June 30.
            const QDate from(o.today.year(), q * 3 + 1, 1);
            Row& row = base(nullptr, u, from, "Q");
            row.set("ACCOUNTNO", QStringLiteral("QS") + u)
                .set("ENDDATE", from.addMonths(3).addDays(-1))
                .set("NUMBER1", double(25000 + 5000 * q))
                .set("REF", QStringLiteral("Quarter %1 quota").arg(q + 1));
            t.add();
        }
    }
    // Occasions, in the calendar-exchange layout GoldMine keeps them in.
    for (size_t i = 0; i < full.size() && i < 40; i += 4) {
        // The loop takes every fourth contact below index 40, so there are ten occasions at most;
        // a set of 8 gives two, for contacts 0 and 4.
        const Contact& c = full[i];
        const QString what = r.chance(50) ? QStringLiteral("Birthday") : QStringLiteral("Anniversary");
        Row& row = base(&c, c.owner, o.today.addDays(r.between(1, 300)), "B");
        // The three texts go in with one arg() call, which replaces all markers in a single pass.
        // With chained calls a percent sign in an inserted text could be taken for a marker.
        row.set("REF", what + QStringLiteral(" of ") + c.name())
            .set("NOTES",
                QStringLiteral(
                    "BEGIN:VEVENT\r\nCATEGORIES:%1\r\nBEGIN:VALARM\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n"
                    "DESCRIPTION:%2 of %3, send a card\r\nSUMMARY:%2\r\nEND:VEVENT\r\n")
                    .arg(what == QStringLiteral("Birthday") ? QStringLiteral("Personal")
                                                            : QStringLiteral("Business"),
                        what, c.name()));
        t.add();
    }
    for (const Contact& c : small) {
        // The small set's contact always has one visit three days ahead, with SALLY, so the common
        // calendar covers both sets.
        Row& row = base(&c, "SALLY", o.today.addDays(3), "A");
        row.set("ACTVCODE", "DEM").set("DURATION", 60.0).set("REF", QStringLiteral("Visit"));
        t.add();
    }
}

void writeOpmgr(TableOut& t, const std::vector<Contact>& full, const Options& o, RecIds& ids)
{
    Random r(o.seed, SOpp);
    static const QList<QString> stages = {"Qualify", "Proposal", "Negotiation", "Closed"};
    // About one contact in five has an opportunity or a project once the
    // set is large; small sets still get a dozen.
    const size_t step = std::clamp<size_t>(full.size() / 12, 1, 5);
    // The step above is the size divided by 12, held between 1 and 5. 8 contacts give 0, raised to
    // 1, so all are used; 36 give a step of 3 and twelve entries; from 60 on it is every fifth
    // contact. n counts the contacts taken, not their index.
    int n = 0;
    for (size_t i = 0; i < full.size(); i += step, ++n) {
        const Contact& c = full[i];
        // True for n = 2, 5, 8 and so on, so every third entry is a project and small sets have
        // both sorts.
        const bool project = n % 3 == 2;
        // Shared by the head record and the rows that belong to it, and the only thing that joins
        // them. Each of those rows also takes a RECID of its own from the lambda.
        const QString opId = ids.next();
        auto row = [&](const char* type, const QString& user) -> Row& {
            Row& row = t.row();
            row.set("OPID", opId)
                .set("RECTYPE", type)
                .set("USERID", user)
                .set("ACCOUNTNO", c.accountNo)
                .set("COMPANY", c.company)
                .set("CONTACT", c.name())
                .set("CREATEBY", user)
                .set("CREATEON", o.today.addDays(-r.between(30, 300)))
                .set("LASTUSER", user)
                .set("LASTDATE", o.today.addDays(-r.between(0, 29)))
                .set("LASTTIME", hhmm(r))
                .set("RECID", ids.next());
            return row;
        };
        // The head types are padded with a blank to two characters, the length of PC, PT, OC, OT
        // and OI.
        Row& head = row(project ? "P " : "O ", c.owner);
        head.set("NAME",
                project ? QStringLiteral("Office move for %1").arg(c.company.left(40))
                        : QStringLiteral("Fleet maintenance contract"))
            .set("CYCLE", project ? "Installation" : "Standard")
            .set("STATUS", r.chance(70) ? "Open" : "Won")
            .set("STAGE", r.pick(stages))
            .set("SOURCE", c.source)
            .set("F3", "Direct")
            .set("PRICE", double(r.between(10, 900)) * 100.0)
            .set("FORPROB", double(r.between(1, 9) * 10))
            .set("FORAMT", double(r.between(10, 900)) * 100.0)
            .set("STARTDATE", o.today.addDays(-r.between(10, 90)))
            .set("CLOSEBY", o.today.addDays(r.between(10, 120)))
            .set("UREGION", r.pick(regions))
            .set("UPARTNER", r.chance(40) ? QStringLiteral("Tarnwell Resellers") : QString())
            .set("UDISCOUNT", double(r.below(20)) + 0.5)
            .set("NOTES", QStringLiteral("Decision expected after the board meeting."));
        // head is still the shared Row, so these columns must be set before add(); the next call
        // of row() clears it.
        if (!project && r.chance(30))
            head.set("CLOSEDDATE", o.today.addDays(-r.between(1, 9)))
                .set("CLOSEAMT", double(r.between(10, 900)) * 100.0);
        t.add();
        row(project ? "PC" : "OC", c.owner).set("NAME", c.name());
        t.add();
        row(project ? "PT" : "OT", r.pick(users)).set("NAME", QStringLiteral("Team member"));
        t.add();
        if (!project && r.chance(50)) {
            row("OI", c.owner).set("NAME", QStringLiteral("Needs a second quote"));
            t.add();
        }
    }
}

void writeTabledef(TableOut& t, const Options& o, RecIds& ids)
{
    // Character 2 separates the records inside a memo column and a tab separates the fields of one
    // record, so neither may occur in the texts.
    const QChar rs(2), tab(9);
    auto rec = [&](const QStringList& fields) { return fields.join(tab); };
    // Name, type, length, decimals and an optional label. UPARTNER has no label and UBROKEN ends
    // after the type, so records differ in length and a reader must check how many fields there
    // are. UREGION, UPARTNER and UDISCOUNT are the columns writeOpmgr fills.
    const QString udef
        = QStringList{rec({"UREGION", "C", "20", "0", "Sales Region"}), rec({"UPARTNER", "C", "30", "0"}),
            rec({"UDISCOUNT", "N", "6", "2", "Discount %"}), rec({"UBROKEN", "C"})}
              .join(rs);
    const QString labels
        = QStringList{rec({"500", "0", "Manager", "Account &Manager"}), rec({"502", "0", "Status", ""}),
            rec({"511", "0", "Close By", "Expected &Close"}), rec({"521", "1", "Cycle", "Project Cycle"}),
            rec({"999", "0", "Mystery", "Unknown Label"}), rec({"503", "0"})}
              .join(rs);
    Random r(o.seed, SOpp + 7);
    struct D {
        const char *id, *name, *desc;
        QString udef, labels;
    };
    // Only the OPMGR entry carries field and label lists; the other two leave both columns empty.
    const D rows[] = {{"A", "CONTACT1", "Contact fields", QString(), QString()},
        {"B", "OPMGR", "Opportunity manager", udef, labels}, {"C", "CAL", "Calendar", QString(), QString()}};
    for (const D& d : rows) {
        Row& row = t.row();
        row.set("TABLEID", d.id)
            .set("TABLENAME", d.name)
            .set("DESCRIPT", d.desc)
            .set("UDEFFIELDS", d.udef)
            .set("LABELS", d.labels);
        suppStamp(row, r, o, ids);
        t.add();
    }
}

void writeFields5(TableOut& t, const Options& o, RecIds& ids)
{
    struct F {
        const char *view, *type, *field, *label;
    };
    // Not all of these are plain labels of the first view: one row has no field, one no label, one
    // belongs to view 000002 and one has type V instead of F.
    static const F rows[] = {
        {"000001", "F", "KEY1", "Category"},
        {"000001", "F", "KEY3", "Territory"},
        {"000001", "F", "KEY4", "Label"},
        {"000001", "F", "PHONE2", "Mobile"},
        {"000001", "F", "EXT2", "Ext"},
        {"000001", "F", "LASTDATE", "Last Touched"},
        {"000001", "F", "SOURCE", "Source"},
        {"000001", "F", "", "No field"},
        {"000001", "F", "STATUS", ""},
        {"000002", "F", "KEY2", "Other view"},
        {"000001", "V", "KEY5", "A view row"},
        {"000001", "F", "CITY", "Town"},
    };
    Random r(o.seed, SOpp + 8);
    int n = 0;
    for (const F& f : rows) {
        Row& row = t.row();
        // Three labels to a line, 20 characters apart: n = 4 gives row 2 and column 21. n counts
        // all entries, so the rows of the other view and type take up a place in the grid too.
        row.set("VIEWID", f.view)
            .set("RECTYPE", f.type)
            .set("FLDNAME", f.field)
            .set("LABEL", f.label)
            .set("FLDROW", double(n / 3 + 1))
            .set("FLDCOL", double(n % 3 * 20 + 1))
            .set("FLDLEN", 20.0);
        suppStamp(row, r, o, ids);
        t.add();
        ++n;
    }
}

// The header lines end with an empty line, two CR LF in a row, and the text follows. The contact's
// primary address is used, so the sender can be matched with an e-mail row.
QString plainMessage(const Contact& c)
{
    return QStringLiteral(
        "From: \"%1\" <%2>\r\nTo: sally@tarnwell-demo.example\r\nSubject: Boiler service\r\n"
        "Date: Tue, 10 Jun 2008 09:14:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=\"us-ascii\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
        "Hello Sally,\r\n\r\nthe boiler needs its yearly service; could you book us for next "
        "week?\r\n\r\n%3\r\n")
        .arg(c.name(), c.email(0), c.first);
}

// Puts the text in unchanged, so the caller has to escape it for HTML, as writeMailbox does with
// "&amp;" in the newsletter.
QString htmlDocument(const QString& text)
{
    return QStringLiteral(
        "<HTML><HEAD><TITLE>Note</TITLE></HEAD>\r\n<BODY bgColor=#ffffff>\r\n<DIV>%1</DIV>\r\n"
        "<DIV>&nbsp;</DIV>\r\n<DIV>Prices &amp; terms: see &lt;attached&gt; "
        "list.<BR>\r\nRegards</DIV>\r\n</BODY></HTML>\r\n")
        .arg(text);
}

// Gives the same body as plain text and as HTML, the plain part first, since the last alternative
// is the preferred one in MIME. Without headers the result starts at its Content-Type line and can
// be nested as a part of another message. "--" before the boundary opens a part, and "--" after it
// as well closes the message.
QString alternativeMessage(const Contact& c, const QString& boundary, bool headers)
{
    QString s;
    if (headers)
        s += QStringLiteral("From: \"%1\" <%2>\r\nTo: tom@tarnwell-demo.example\r\nSubject: "
                            "Quotation\r\nMIME-Version: 1.0\r\n")
                 .arg(c.name(), c.email(0));
    s += QStringLiteral("Content-Type: multipart/alternative; boundary=\"%1\"\r\n\r\n").arg(boundary);
    s += QStringLiteral(
        "--%1\r\nContent-Type: text/plain; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
        "Please find the quotation below.\r\nTotal: 1,250.00\r\n\r\n")
             .arg(boundary);
    s += QStringLiteral("--%1\r\nContent-Type: text/html; "
                        "charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n%2\r\n")
             .arg(boundary, htmlDocument(QStringLiteral("Please find the quotation below.")));
    s += QStringLiteral("--%1--\r\n").arg(boundary);
    return s;
}

void writeMailbox(TableOut& t, const std::vector<Contact>& full, const Options& o, RecIds& ids)
{
    Random r(o.seed, SMail);
    // Adds one mailbox record and finishes it. A null contact leaves ACCOUNTNO empty, as for
    // reminders, settings, folders and rules. MAILSIZE is taken from the body itself, so the two
    // agree.
    auto add = [&](const QString& user, const QString& folder, const Contact* c, const QString& subject,
                   const QString& from, const QString& to, const QString& body) {
        Row& row = t.row();
        const QDate on = o.today.addDays(-r.between(0, 60));
        row.set("USERID", user)
            .set("FOLDER", folder)
            .set("CREATEON", on)
            .set("MAILDATE", on)
            .set("MAILTIME", hhmm(r) + QStringLiteral(":00"))
            .set("MAILREF", subject)
            .set("MAILFROM", from)
            .set("MAILTO", to)
            .set("MAILSIZE", double(body.size()))
            .set("RFC822", body)
            .set("RECID", ids.next())
            .set("LASTUSER", user)
            .set("LASTDATE", on)
            .set("LASTTIME", hhmm(r));
        if (c)
            row.set("ACCOUNTNO", c->accountNo);
        t.add();
    };
    const Contact& a = full[0];
    const Contact& b = full[1];
    const QString fromA = QStringLiteral("\"%1\" <%2>").arg(a.name(), a.email(0));
    add("SALLY", "X-GM-INBOX", &a, "Boiler service", fromA, "sally@tarnwell-demo.example", plainMessage(a));
    add("TOM", "X-GM-INBOX", &b, "Quotation", QStringLiteral("\"%1\" <%2>").arg(b.name(), b.email(0)),
        "tom@tarnwell-demo.example",
        alternativeMessage(b, "----=_NextPart_000_0012_01C8CB0E.5A2B3C40", true));
    // Outer and inner boundary must differ, or the end of the nested message would be read as the
    // end of the whole one.
    const QString outer = QStringLiteral("----=_NextPart_000_0020_01C8CB0F.00000001");
    const QString inner = QStringLiteral("----=_NextPart_001_0021_01C8CB0F.00000002");
    // The nested message goes in right after the first outer boundary, so its Content-Type line
    // serves as the header of that part. The price list follows as a second part, an attachment.
    add("TOM", "X-GM-OUTBOX", &b, "Quotation with price list", "tom@tarnwell-demo.example", b.email(0),
        QStringLiteral("From: tom@tarnwell-demo.example\r\nTo: %1\r\nSubject: Quotation with price "
                       "list\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"%2\"\r\n\r\n--%2\r\n%3\r\n--%2\r\n"
                       "Content-Type: text/plain; name=\"prices.txt\"\r\nContent-Disposition: attachment; "
                       "filename=\"prices.txt\"\r\n\r\n"
                       "Item;Price\r\nService;120.00\r\n\r\n--%2--\r\n")
            .arg(b.email(0), outer, alternativeMessage(b, inner, false)));
    add("SALLY", "X-GM-TRASH", &a, "Newsletter", "news@tarnwell-demo.example", a.email(0),
        QStringLiteral("From: news@tarnwell-demo.example\r\nSubject: Newsletter\r\nContent-Type: text/html; "
                       "charset=\"us-ascii\"\r\n\r\n%1")
            .arg(htmlDocument(QStringLiteral("Summer news from O'Brien &amp; Sons"))));
    add("SALLY", "X-GM-TD-ITEMS", nullptr, "Reminder", "--X-GM-USER <SALLY>", "SALLY",
        QStringLiteral("Content-Type: text/plain\r\n\r\nCall the bank"));
    add("SALLY", "X-GM-TD-SETTINGS", nullptr, "Settings", "--X-GM-USER <SALLY>", "SALLY",
        QStringLiteral("Content-Type: text/plain\r\n\r\nLayout=2"));
    add("SALLY", "X-GM-FOLDER", nullptr, "Projects", QString(), QString(),
        QString()); // a folder definition, no message
    add("TOM", "X-GM-RULES", nullptr, "Move newsletters", QString(), QString(),
        QStringLiteral("IF From CONTAINS news THEN Trash"));
    // A plain message for every twentieth further contact.
    for (size_t i = 8; i < full.size(); i += 20)
        add(full[i].owner, "X-GM-INBOX", &full[i], "Boiler service",
            QStringLiteral("\"%1\" <%2>").arg(full[i].name(), full[i].email(0)),
            "sally@tarnwell-demo.example", plainMessage(full[i]));
}

void writeUserlog(TableOut& t, const Options& o)
{
    Random r(o.seed, SMail + 5);
    for (int day = 9; day >= 0; --day) {
        for (const QString& u : users) {
            for (const char* kind : {"I", "O"}) {
                Row& row = t.row();
                row.set("USERID", u)
                    .set("LOGDATE", o.today.addDays(-day))
                    .set("LOGTIME",
                        QStringLiteral("%1:%2:00")
                            .arg(
                                kind[0] == 'I' ? r.between(7, 9) : r.between(16, 19), 2, 10, QLatin1Char('0'))
                            .arg(r.below(60), 2, 10, QLatin1Char('0')))
                    .set("LOGTYPE", kind)
                    .set("NETUSER", u.toLower())
                    .set("TERMINAL",
                        QStringLiteral("WS-%1").arg(users.indexOf(u) + 1, 2, 10, QLatin1Char('0')));
                t.add();
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Files other than tables.

QString dirWithSlash(const QString& path)
{
    // cleanPath takes off a slash at the end, so adding one leaves a single slash whether or not
    // the caller gave one. Later paths are joined without a separator and rely on it.
    return QDir::cleanPath(path) + QLatin1Char('/');
}

// mkpath also makes the folders above and succeeds for a folder that is already there, so a second
// run over the same root does not fail here.
void makeDir(const QString& path)
{
    if (!QDir().mkpath(path))
        fail(QStringLiteral("cannot create the folder %1").arg(path));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Replaces an existing file. The flush is part of the check because a full disk may only show
    // when the buffer is written, and the destructor could not report that.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        fail(QStringLiteral("cannot write %1").arg(path));
}

// INI files as GoldMine writes them (CR LF), through the program's own INI
// layer. Paths are held as written on this system; the program's path layer
// resolves them.
class Ini {
public:
    // The first call starts the document from a section line with CR LF; an empty m_current is the
    // sign that none was named yet. Later calls only change the section that key() writes to, so
    // one without keys does not appear. Call section() before key().
    Ini& section(const QString& name)
    {
        if (m_current.isEmpty())
            m_doc = xb::IniDocument::fromBytes('[' + name.toUtf8() + "]\r\n");
        m_current = name;
        return *this;
    }
    Ini& key(const QString& name, const QString& value)
    {
        m_doc.setValue(m_current, name, value);
        return *this;
    }
    void save(const QString& path) const
    {
        if (!xb::ini::save(path, m_doc))
            fail(QStringLiteral("cannot write %1").arg(path));
    }

private:
    xb::IniDocument m_doc;
    QString m_current;
};

// The names and addresses here are used elsewhere: the names must match the users list, and sally@
// and tom@ are the recipients in the mailbox. homeDir is stored as passed, so the caller converts
// it first.
void writeUsers(TableOut& t, const Options& o, RecIds& ids, const QString& homeDir)
{
    struct U {
        const char *name, *full, *group;
        bool master;
    };
    static const U rows[] = {{"MASTER", "Master User", "ADMIN", true},
        {"SALLY", "Sally Brackley", "SALES", false}, {"TOM", "Tom Ingleby", "SALES", false}};
    Random r(o.seed, SGroups + 3);
    for (const U& u : rows) {
        Row& row = t.row();
        row.set("USERNAME", u.name)
            .set("FULLNAME", u.full)
            .set("USERGROUP", u.group)
            .set("EMAIL", QString::fromLatin1(u.name).toLower() + QStringLiteral("@tarnwell-demo.example"))
            .set("HOMEDIR", homeDir)
            .set("MASTER", u.master)
            .set("LASTLOGIN", o.today)
            .set("NOTES",
                QStringLiteral("Signs on at %1.")
                    .arg(u.master ? QStringLiteral("the server") : QStringLiteral("the front desk")));
        suppStamp(row, r, o, ids);
        t.add();
    }
}

} // namespace

namespace {
// How many records of the table fit in one dBase file: the table engine
// keeps a file below 2 GB (header and records).
qint64 fittingRecords(const Table& def)
{
    // Adds the widths to the flag byte: fields of 10, 20 and 5 make a record of 36 bytes.
    qint64 recordLength = 1; // the deleted flag
    for (const Field& f : def.fields)
        recordLength += f.width;
    // 32 bytes for the table, 32 for each field and one that ends the list, so three fields give
    // 129. The division below rounds down, so a record that would fit only in part is not counted.
    const qint64 headerLength = 32 + 32 * qint64(def.fields.size()) + 1;
    return (0x7FFFFFF0LL - headerLength) / recordLength;
}
} // namespace

int minimumContacts()
{
    return handmadeCount;
}

int largestHistoryPerContact(int contacts)
{
    // Zero or fewer contacts count as one, which avoids a division by zero. The quotient is
    // limited to what an int holds before it is converted.
    return int(qMin<qint64>(fittingRecords(table(QStringLiteral("CONTHIST"))) / qMax(contacts, 1), INT_MAX));
}

// Runs its checks before the first folder is made, so a refused call leaves nothing behind. After
// that the order is folders, program files, system folder, add-on, common folder and contact sets.
// Returns the paths, with the tables listed as they were written.
Installation writeInstallation(const QString& rootPath, const Options& o, TableSink& sink)
{
    if (o.contacts < handmadeCount)
        fail(QStringLiteral("at least %1 contacts are needed").arg(handmadeCount));
    // 1679616 is 36 to the power of 4. The account number has four base-36 digits for the index,
    // so this is the largest set whose last index, 1679615, still fits.
    if (o.contacts > 1679616 || o.historyPerContact < 0)
        fail(QStringLiteral("scale out of range"));
    if (!o.today.isValid())
        fail(QStringLiteral("no reference date"));
    // A dBase file holds less than 2 GB: a CONTHIST that would pass it is
    // refused before anything is written, not when the table fills up.
    const int fitting = largestHistoryPerContact(o.contacts);
    // Concerns the full set only; the small one always gets two history rows.
    if (o.historyPerContact > fitting)
        fail(QStringLiteral("CONTHIST would pass the 2 GB limit of a DBF file: with %1 contacts at most %2 history "
                            "rows per contact fit")
                 .arg(o.contacts)
                 .arg(fitting));

    Installation in;
    // Made absolute because this path is stored in INI files and tables, where a relative one
    // would depend on the folder of the program that reads it.
    in.root = dirWithSlash(QFileInfo(rootPath).absoluteFilePath());
    in.programDir = in.root + QStringLiteral("GoldMine/");
    in.realIni = in.programDir + QStringLiteral("Settings/GMNET.INI");
    in.systemDir = in.programDir + QStringLiteral("System/");
    in.commonDir = in.programDir + QStringLiteral("GMBase/");
    in.fullSetDir = in.programDir + QStringLiteral("Demo/");
    in.smallSetDir = in.programDir + QStringLiteral("Single/");
    const QString addOnDir = in.root + QStringLiteral("AddOns/DuzuvovOdiz/");
    in.addOnIni = addOnDir + QStringLiteral("DETAILS.INI");
    in.fullSetName = QStringLiteral("Tarnwell Demo Contacts");
    in.smallSetName = QStringLiteral("Single Contact");
    // A path as the installation stores it.
    const auto stored = [&](const QString& path) {
        // "/tmp/demo/" becomes "C:\TMP\DEMO\" when Windows paths are asked for. replace() changes
        // its string, so it works on a copy, and files are still created under the real path. Give
        // it real paths only: a second pass would put another "C:" in front.
        return o.windowsPaths ? QStringLiteral("C:") + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')).toUpper()
                              : path;
    };
    // The tables keep paths in Windows-1252: a folder it cannot spell would
    // be stored as question marks.
    {
        // Encodes the path as it will be stored and compares it after decoding; a character that
        // the code page lacks does not come back. Testing the root is enough, because the folder
        // and file names added to it are plain ASCII.
        const xb::Codec cp1252(1252);
        const QString root = stored(in.root);
        const QByteArray bytes = cp1252.encode(root);
        if (cp1252.decode(bytes.constData(), int(bytes.size())) != root)
            fail(QStringLiteral("the folder %1 has characters that Windows-1252 cannot hold; the sample's tables "
                                "store their paths in that code page, so choose a folder without them")
                     .arg(rootPath));
    }
    // The program folder is not listed, since making Settings below it makes it too. All folders
    // have to exist before the first file or table is written.
    for (const QString& d : {in.programDir + QStringLiteral("Settings/"), in.systemDir, in.commonDir,
             in.fullSetDir, in.smallSetDir, addOnDir})
        makeDir(d);

    // One counter for all tables of both sets. Making one per table would repeat the same ids.
    RecIds ids(o.seed);
    // Both sets are made before any table, because the calendar and mailbox in the common folder
    // refer to contacts whose own tables come later.
    const std::vector<Contact> full = makeContacts(o, o.contacts, 0);
    const std::vector<Contact> small = makeContacts(o, 1, 1);

    // Program folder. GM.INI names the INI actually in use; its own GoldDir is
    // a stale one, so a reader that skips RealINI finds nothing there.
    writeFile(in.programDir + QStringLiteral("GMW6.EXE"),
        QByteArrayLiteral("MZ placeholder for the GoldMine program file\r\n"));
    Ini()
        .section("GoldMine")
        .key("RealINI", stored(in.realIni))
        .key("GoldDir", stored(in.programDir + QStringLiteral("OldBase/")))
        .save(in.programDir + QStringLiteral("GM.INI"));
    // The key names do not follow the members: GoldDir is the folder with the calendar and the
    // mailbox, while CommonDir is the folder of the full contact set.
    Ini()
        .section("GoldMine")
        .key("GoldDir", stored(in.commonDir))
        .key("SysDir", stored(in.systemDir))
        .key("CommonDir", stored(in.fullSetDir))
        .key("Version", "6.70.60204")
        .save(in.realIni);
    writeTable(sink, in, in.programDir, "LICENSE", [&](TableOut& t) {
        t.row()
            .set("LICENSEE", "Tarnwell Demo Installation")
            .set("SERIALNO", "DEMO-0000-0000-0001")
            .set("USERS", 3.0)
            .set("GMVERSION", "6.70.60204")
            .set("ISSUED", o.today.addYears(-2));
        t.add();
    });

    // System folder: the users and their INI files. SALLY's File menu holds
    // another program, the add-on that names its detail INI, then a free slot;
    // TOM's is full; MASTER has none.
    writeTable(sink, in, in.systemDir, "USERS", [&](TableOut& t) { writeUsers(t, o, ids, stored(in.systemDir)); });
    Ini().section("GoldMine").key("LastUser", "MASTER").save(in.systemDir + QStringLiteral("MASTER.INI"));
    // The add-on folder ends in a separator, so the program name can follow %1 directly. opt3 is
    // written with an empty value, which is the free slot.
    Ini()
        .section("GoldMine")
        .key("LastUser", "SALLY")
        .section("FileMenu")
        .key("opt1", "Calculator,calc, ,1")
        .key("opt2",
            QStringLiteral("Detail fields,\"%1DUZUVOVODIZ.EXE\" /s:\"%2\", ,1").arg(stored(addOnDir), stored(in.addOnIni)))
        .key("opt3", QString())
        .save(in.systemDir + QStringLiteral("SALLY.INI"));
    {
        Ini tom;
        tom.section("FileMenu");
        // arg(i) fills both markers at once, so opt7 becomes "Tool 7,tool7, ,1".
        for (int i = 1; i <= 19; ++i)
            tom.key(QStringLiteral("opt%1").arg(i), QStringLiteral("Tool %1,tool%1, ,1").arg(i));
        tom.save(in.systemDir + QStringLiteral("TOM.INI"));
    }

    // The add-on's description of detail fields: a section for a detail that
    // is also defined in GoldMine, one for a detail that only the add-on
    // describes, one for a detail without records, and non-detail sections.
    writeFile(addOnDir + QStringLiteral("DUZUVOVODIZ.EXE"),
        QByteArrayLiteral("MZ placeholder for the add-on program file\r\n"));
    // Each described column has two keys, its name followed by Label and by Type. Phones and
    // Spouse are spelled like the CONTACT column of their profile rows, and Memberships like its
    // name in detailTypes; a different spelling would describe another detail.
    Ini()
        .section("GoldMine")
        .key("Path", stored(in.programDir))
        .section("DuzuvovOdiz")
        .key("Version", "3.1")
        .section("Phones")
        .key("TITLELabel", "Phone type")
        .key("TITLEType", "C20")
        .key("EXTLabel", "Ext.")
        .key("EXTType", "C6")
        .key("ADDRESS1Label", "Number")
        .key("ADDRESS1Type", "C40")
        .key("DEARLabel", "*unused")
        .key("DEARType", "C20")
        .key("REFERENCELabel", "Kind")
        .key("REFERENCEType", "C35")
        .section("Spouse")
        .key("TITLELabel", "Name")
        .key("TITLEType", "C35")
        .key("ADDRESS2Label", "Birthday")
        .key("ADDRESS2Type", "D8")
        .key("ZIPLabel", "Gifts budget")
        .key("ZIPType", "N10.2")
        .key("NOTESLabel", "Notes")
        .key("NOTESType", "")
        .section("Memberships")
        .key("TITLELabel", "Club")
        .key("TITLEType", "C35")
        .save(in.addOnIni);

    // Common folder.
    writeTable(sink, in, in.commonDir, "SPFILES", [&](TableOut& t) {
        Random r(o.seed, SGroups + 4);
        // Takes the real folder and converts it itself, so callers pass the members of in as they
        // are.
        auto set = [&](const QString& name, const QString& path, const char* code) {
            Row& row = t.row();
            row.set("DIRNAME", name)
                .set("DIRPATH", stored(path))
                .set("DIRCODE", code)
                .set("DBTYPE", "dBASE")
                .set("DIROWNER", "MASTER");
            suppStamp(row, r, o, ids);
            t.add();
        };
        set(in.fullSetName, in.fullSetDir, "DEMO");
        set(in.smallSetName, in.smallSetDir, "SINGLE");
        set(QString(), in.fullSetDir, ""); // GoldMine keeps a row without a name
    });
    writeTable(sink, in, in.commonDir, "CAL", [&](TableOut& t) { writeCal(t, full, small, o, ids); });
    writeTable(sink, in, in.commonDir, "OPMGR", [&](TableOut& t) { writeOpmgr(t, full, o, ids); });
    writeTable(sink, in, in.commonDir, "TABLEDEF", [&](TableOut& t) { writeTabledef(t, o, ids); });
    writeTable(sink, in, in.commonDir, "FIELDS5", [&](TableOut& t) { writeFields5(t, o, ids); });
    writeTable(sink, in, in.commonDir, "MAILBOX", [&](TableOut& t) { writeMailbox(t, full, o, ids); });
    writeTable(sink, in, in.commonDir, "USERLOG", [&](TableOut& t) { writeUserlog(t, o); });
    writeTable(sink, in, in.commonDir, "LOOKUP", [&](TableOut& t) { writeLookup(t, o, ids); });

    // The contact sets. The single contact's set has no LOOKUP of its own, so
    // lookups there fall back to the common folder.
    for (int s = 0; s < 2; ++s) {
        // The full set is written first. Both sets get the same contact tables, with the small one
        // cut down by the tests on s below.
        const std::vector<Contact>& contacts = s == 0 ? full : small;
        const QString dir = s == 0 ? in.fullSetDir : in.smallSetDir;
        writeTable(sink, in, dir, "CONTACT1", [&](TableOut& t) { writeContact1(t, contacts, o); });
        writeTable(sink, in, dir, "CONTACT2", [&](TableOut& t) { writeContact2(t, contacts, o); });
        writeTable(sink, in, dir, "CONTSUPP", [&](TableOut& t) {
            SuppContext x{t, contacts, o, ids};
            // The definitions come ahead of the contacts' rows, and only in the full set; the
            // small one has no detail rows to define.
            if (s == 0)
                writeDetailDefinitions(x);
            for (size_t i = 0; i < contacts.size(); ++i)
                writeSupp(x, i);
        });
        writeTable(sink, in, dir, "CONTHIST", [&](TableOut& t) {
            for (size_t i = 0; i < contacts.size(); ++i)
                writeHistory(t, contacts, i, s == 0 ? o.historyPerContact : 2, o, ids);
        });
        writeTable(sink, in, dir, "CONTUDEF", [&](TableOut& t) { writeContUdef(t, s == 0, o, ids); });
        writeTable(sink, in, dir, "CONTGRPS", [&](TableOut& t) {
            // The small set still gets a CONTGRPS table, only without records, as writeTable opens
            // and ends it in any case.
            if (s == 0)
                writeGroups(t, contacts, o, ids);
        });
        if (s == 0)
            writeTable(sink, in, dir, "LOOKUP", [&](TableOut& t) { writeLookup(t, o, ids); });
    }
    return in;
}

} // namespace sampledb
