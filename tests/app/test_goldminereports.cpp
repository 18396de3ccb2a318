// Reports over the fields and tables GoldMine keeps outside its contact
// table (e-mail addresses, web sites, profiles, referrals, detail tables,
// main and additional contacts, activities with history, alerts, processes,
// calendar kinds, mailbox, user log, projects), run by the program from the
// command line on the sample installation through the shipped dictionary.
// Each CSV file is compared with the same rows worked out here from the DBF
// files themselves, read record by record without any query.

#include "source/goldminemeta.h"
#include "twcommon/twlocalize.h"
#include "twreports/twrengine.h"

#include "tests/app/programrun.h"
#include "tests/support/testsupport.h"
#include "tools/sampledb.h"
#include "tools/sampleusers.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

using xb::Value;

namespace {

// Pairs each report name with a function that builds its expected rows, runs the program once per
// report and compares the two as sorted lists. The fixture writes the installation and the
// program's data folder once for the suite and loads the tables into a Sample before any run, so
// the expected rows come from files the program has not touched yet. Cells on both sides are
// brought to one form, trimmed text with fixed date and number formats, before they are compared.
// A second test turns on saving of the dictionary and checks that the detail tables outlive the
// run that wrote them.
const QString appKey = twtest::programKey;

using Record = QMap<QString, Value>;
using Rows = QList<QStringList>;

// The live records of a table file.
QList<Record> records(const QString& folder, const QString& table)
{
    QList<Record> out;
    const xb::TablePtr t = xb::Table::open(xb::findFileNoCase(folder, table + ".DBF"), xb::OpenMode::ReadOnly);
    // Record numbers start at 1, field indexes at 0.
    for (int r = 1; r <= t->recordCount(); ++r) {
        if (t->isDeleted(r))
            continue;
        // Keyed by field name, so a column the table lacks is not reported: a lookup just gives a
        // default Value.
        Record row;
        for (int f = 0; f < t->fieldCount(); ++f)
            row.insert(t->fields().at(f).name, t->value(r, f));
        out << row;
    }
    t->close();
    return out;
}

// Null and blank both come out as an empty string. Padding is cut at both ends, so fields read by
// character position need care: leading blanks are lost here.
QString text(const Record& r, const char* column)
{
    const Value v = r.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString().trimmed();
}

// A cell as the delimited writer shows it.
QString date(const QDate& d) { return d.isValid() ? d.toString("MM/dd/yyyy") : QString(); }
QString date(const Record& r, const char* column) { return date(r.value(QString::fromLatin1(column)).toDate()); }
// Fixed decimals, so 2.5 with two decimals is "2.50", and the cells can be compared as text.
QString number(double v, int decimals) { return QString::number(v, 'f', decimals); }
// The number at the start of a text, as VAL reads it ("01:30" is 1).
double leadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype n = 0;
    // Stops at the second point, so "1.5.2" gives 1.5. A sign is not taken, and a text that does
    // not start with a digit or point gives 0.
    while (n < t.size() && (t[n].isDigit() || (t[n] == u'.' && !t.left(n).contains(u'.'))))
        ++n;
    return t.left(n).toDouble();
}

// GoldMine keeps a supplementary row's user in characters 1-8 of CITY and
// its date as yyyymmdd in characters 9-16.
QString rowDate(const Record& r)
{
    // Read untrimmed, because cutting leading blanks would shift the date out of its place.
    // "MASTER  20240115" gives "20240115" and then 01/15/2024.
    const QString city = r.value("CITY").isNull() ? QString() : r.value("CITY").toString();
    const QString digits = city.mid(8, 8);
    // A short or non-digit date is an empty cell; eight digits that form no real date end up empty
    // as well, through the validity test in date().
    if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return QString();
    return date(QDate::fromString(digits, "yyyyMMdd"));
}
QString rowUser(const Record& r) { return text(r, "CITY").left(8).trimmed(); }

// Compares the start only, so longer record types beginning with the same letter match too.
bool isType(const Record& r, const char* type) { return text(r, "RECTYPE").startsWith(QLatin1String(type)); }
// An e-mail address is a profile row (type P) told apart only by its CONTACT name, whatever its
// letter case.
bool isEmailRow(const Record& r) { return isType(r, "P") && text(r, "CONTACT").toUpper() == u"E-MAIL ADDRESS"; }
bool isWebRow(const Record& r) { return isType(r, "P") && text(r, "CONTACT").toUpper() == u"WEB SITE"; }
bool isPrimary(const Record& r) { return text(r, "ZIP") == u"01"; }
// An address may run on from CONTSUPREF into ADDRESS1; both parts are trimmed, so they join
// without a gap.
QString emailOf(const Record& r) { return text(r, "CONTSUPREF") + text(r, "ADDRESS1"); }
// NOTES is used only when CONTSUPREF is blank.
QString webOf(const Record& r) { return text(r, "CONTSUPREF").isEmpty() ? text(r, "NOTES") : text(r, "CONTSUPREF"); }
QString flag(bool on) { return on ? QStringLiteral("Y") : QStringLiteral("N"); }

// The rows of the delimited file after its heading, each as its cells.
Rows csvRows(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened gives one marker row, which then shows in the row difference
    // instead of an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return {{"<no file>"}};
    // Latin-1 turns each byte into one character, so no byte is lost in decoding.
    const QString all = QString::fromLatin1(f.readAll());
    Rows rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: the second is skipped so that it does
            // not close the cell. This must be tested before the closing quote.
            if (c == u'"' && i + 1 < all.size() && all[i + 1] == u'"') {
                cell += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            // From here commas and line ends belong to the cell until the quote closes.
            quoted = true;
        } else if (c == u',') {
            row << cell.trimmed();
            // Only the pair CR LF outside quotes ends a row; a lone CR or LF stays in the cell.
            cell.clear();
        } else if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') {
            row << cell.trimmed();
            rows << row;
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    // A last row without a line end is still taken. After a final CR LF both are empty, so no
    // blank row is added.
    if (!cell.isEmpty() || !row.isEmpty())
        rows << (row << cell.trimmed());
    if (!rows.isEmpty())
        rows.removeFirst(); // the heading
    // An empty date, however the writer spells it ("  /  /    "), is empty.
    for (QStringList& r : rows)
        for (QString& c : r)
            if (!c.isEmpty() && std::all_of(c.begin(), c.end(), [](QChar ch) { return ch == u'/' || ch == u' '; }))
                c.clear();
    return rows;
}

// Sorting makes the comparison independent of the order in which the report lists its rows, while
// duplicates still count: a row that comes twice must be expected twice.
QStringList joined(const Rows& rows)
{
    QStringList out;
    for (const QStringList& r : rows)
        out << r.join(u'|');
    out.sort();
    return out;
}

// The sample's tables, read once.
struct Sample {
    QList<Record> contacts, supp, history, cal, mailbox, userlog, opmgr;
    // Main contact by trimmed account number; for a repeated number the last record read wins, and
    // an unknown number looks up as an empty Record.
    QMap<QString, Record> byAccount;
    explicit Sample(const sampledb::Installation& gm)
    {
        // Contacts, their supplementary rows and history belong to the contact set; the calendar,
        // mailbox, user log and projects lie in the common folder.
        contacts = records(gm.fullSetDir, "CONTACT1");
        supp = records(gm.fullSetDir, "CONTSUPP");
        history = records(gm.fullSetDir, "CONTHIST");
        cal = records(gm.commonDir, "CAL");
        mailbox = records(gm.commonDir, "MAILBOX");
        userlog = records(gm.commonDir, "USERLOG");
        opmgr = records(gm.commonDir, "OPMGR");
        for (const Record& c : contacts)
            byAccount.insert(text(c, "ACCOUNTNO"), c);
    }
    // Matches on the trimmed account number and keeps the table's record order, which matters to
    // callers that take the first row.
    QList<Record> suppOf(const Record& contact, const std::function<bool(const Record&)>& keep) const
    {
        QList<Record> out;
        for (const Record& s : supp)
            if (text(s, "ACCOUNTNO") == text(contact, "ACCOUNTNO") && keep(s))
                out << s;
        return out;
    }
    // Each contact with each of its rows that pass `keep`; a contact
    // without one once with blanks, when `outer`.
    Rows perContact(const std::function<bool(const Record&)>& keep, bool outer,
                    const std::function<QStringList(const Record&, const Record*)>& cells) const
    {
        // The second argument of `cells` is null only when `outer` is set. Functions passed with
        // `outer` false therefore use it without a test; changing that flag means adding one.
        Rows out;
        for (const Record& c : contacts) {
            const QList<Record> rows = suppOf(c, keep);
            for (const Record& s : rows)
                out << cells(c, &s);
            if (rows.isEmpty() && outer)
                out << cells(c, nullptr);
        }
        return out;
    }
};

// What GoldMine's message folder codes show.
QString folderName(const QString& code)
{
    // Drops the five characters before the folder's own name: "X-GM-INBOX" leaves "INBOX", shown
    // as Inbox. The match is on the beginning, and a code that fits no entry is shown unchanged.
    const QString rest = code.mid(5);
    const QList<std::pair<const char*, const char*>> names{{"GROUPS", "Groups"},     {"HTMLTAB", "GM+View"},
                                                           {"INBOX", "Inbox"},       {"OUTBOX", "Outbox"},
                                                           {"TD-ITEMS", "MyGoldMine Items"},
                                                           {"TD-SETTINGS", "MyGoldMine Settings"},
                                                           {"TRASH", "Trash"}};
    for (const auto& [prefix, name] : names)
        if (rest.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(name);
    return code;
}

QString addressName(const QString& header)
{
    // For these headers the name is what stands between the first "<" and the next ">".
    if (header.startsWith(QLatin1String("--X-GM")))
        return header.section(u'<', 1).section(u'>', 0, 0);
    // Cuts at the first " <", then removes quotes and brackets: "Sales Desk" in quotes followed by
    // an address in brackets leaves Sales Desk. With nothing before the bracket there is no cut,
    // and the address itself remains.
    QString out = header.contains(QLatin1String(" <")) ? header.left(header.indexOf(QLatin1String(" <"))) : header;
    for (const QChar c : {QChar(u'"'), QChar(u'<'), QChar(u'>'), QChar(u'\'')})
        out.remove(c);
    return out.trimmed();
}

// The name goes to the program in the report= argument and also forms the output file's name. The
// expected cells must stand in the order of the report's columns, since rows are compared as
// joined text.
struct Case {
    const char* report;
    std::function<Rows(const Sample&)> expected;
};

const Case cases[] = {
    {"E-mail addresses",
     [](const Sample& s) {
         // A filled LINKACCT ties an address to an additional contact, so only rows with a blank
         // one count as the contact's own.
         return s.perContact([](const Record& r) { return isEmailRow(r) && text(r, "LINKACCT").isEmpty(); }, true,
                             [](const Record& c, const Record* e) {
                                 return QStringList{text(c, "COMPANY"), e ? emailOf(*e) : QString(),
                                                    e ? text(*e, "MERGECODES") : QString()};
                             });
     }},
    {"Primary e-mail addresses",
     [](const Sample& s) {
         // The primary test is part of the filter, so a contact whose addresses are all
         // non-primary still appears once, with blanks.
         return s.perContact(
             [](const Record& r) { return isEmailRow(r) && text(r, "LINKACCT").isEmpty() && isPrimary(r); }, true,
             [](const Record& c, const Record* e) {
                 return QStringList{text(c, "COMPANY"), e ? emailOf(*e) : QString(), e ? text(*e, "MERGECODES") : QString()};
             });
     }},
    {"Web sites",
     [](const Sample& s) {
         // The row test is passed as it is; LINKACCT plays no part for web sites.
         return s.perContact(isWebRow, true, [](const Record& c, const Record* w) {
             return QStringList{text(c, "COMPANY"), w ? webOf(*w) : QString()};
         });
     }},
    {"Primary web sites",
     [](const Sample& s) {
         return s.perContact([](const Record& r) { return isWebRow(r) && isPrimary(r); }, true,
                             [](const Record& c, const Record* w) {
                                 return QStringList{text(c, "COMPANY"), w ? webOf(*w) : QString()};
                             });
     }},
    {"Profiles",
     [](const Sample& s) {
         // E-mail and web site rows are of type P as well, so they are expected here among the
         // profiles.
         return s.perContact([](const Record& r) { return isType(r, "P"); }, false, [](const Record& c, const Record* p) {
             return QStringList{text(c, "COMPANY"), text(*p, "CONTACT"),  text(*p, "CONTSUPREF"), text(*p, "NOTES"),
                                rowDate(*p),        text(*p, "LASTUSER"), date(*p, "LASTDATE"),    text(*p, "LASTTIME")};
         });
     }},
    {"Referrals",
     [](const Sample& s) {
         return s.perContact([](const Record& r) { return isType(r, "R"); }, false, [](const Record& c, const Record* r) {
             QStringList row{text(c, "COMPANY"), text(*r, "CONTACT"),  text(*r, "CONTSUPREF"), text(*r, "NOTES"),
                             rowDate(*r),        text(*r, "LASTUSER"), date(*r, "LASTDATE"),    text(*r, "LASTTIME")};
             // STATE holds one character per flag, "1" for on: "101" gives Y, N, Y and then ten
             // times N, because reading past the end yields an empty text.
             for (int n = 0; n < 13; ++n)
                 row << flag(text(*r, "STATE").mid(n, 1) == u"1");
             return row;
         });
     }},
    {"Referred contacts",
     [](const Sample& s) {
         return s.perContact([](const Record& r) { return isType(r, "R"); }, false, [&s](const Record& c, const Record* r) {
             // TITLE of a referral row holds the account number of the contact referred to, not a
             // title.
             const Record to = s.byAccount.value(text(*r, "TITLE"));
             QStringList row{text(c, "COMPANY")};
             for (const char* f : {"COMPANY", "CONTACT", "TITLE", "PHONE1", "FAX", "ADDRESS1", "ADDRESS2", "ADDRESS3",
                                   "CITY", "STATE", "ZIP", "SOURCE", "KEY1", "KEY2", "KEY3", "KEY4", "KEY5"})
                 row << text(to, f);
             // Only the first primary address is used, so a referral stays one row however many
             // the other contact has.
             const QList<Record> mail = s.suppOf(
                 to, [](const Record& e) { return isEmailRow(e) && text(e, "LINKACCT").isEmpty() && isPrimary(e); });
             row << (mail.isEmpty() ? QString() : emailOf(mail.first()));
             return row;
         });
     }},
    {"Additional contacts' e-mail",
     [](const Sample& s) {
         // Additional contacts are rows of the supplementary table themselves. Their addresses
         // hang on RECID through LINKACCT rather than on the account number, so perContact does
         // not fit and the table is joined to itself.
         Rows out;
         for (const Record& a : s.supp) {
             if (!isType(a, "C"))
                 continue;
             bool any = false;
             for (const Record& e : s.supp)
                 if (isEmailRow(e) && text(e, "LINKACCT") == text(a, "RECID")) {
                     out << QStringList{text(a, "CONTACT"), emailOf(e), text(e, "MERGECODES")};
                     any = true;
                 }
             // A contact without an address is still listed, with blanks.
             if (!any)
                 out << QStringList{text(a, "CONTACT"), QString(), QString()};
         }
         return out;
     }},
    {"Phones",
     [](const Sample& s) {
         // The name is compared exactly here, unlike the e-mail and web site names.
         return s.perContact([](const Record& r) { return isType(r, "P") && text(r, "CONTACT") == u"Phones"; }, false,
                             [](const Record& c, const Record* p) {
                                 return QStringList{text(c, "COMPANY"), text(*p, "TITLE"), text(*p, "EXT"),
                                                    text(*p, "ADDRESS1"), rowDate(*p), rowUser(*p)};
                             });
     }},
    {"Phones by their old name",
     [](const Sample& s) {
         return s.perContact([](const Record& r) { return isType(r, "P") && text(r, "CONTACT") == u"Phones"; }, false,
                             [](const Record& c, const Record* p) {
                                 return QStringList{text(c, "COMPANY"), text(*p, "TITLE"), text(*p, "ADDRESS1")};
                             });
     }},
    {"Main and additional contacts",
     [](const Sample& s) {
         Rows out;
         for (const Record& a : s.supp) {
             if (!isType(a, "C"))
                 continue;
             const Record main = s.byAccount.value(text(a, "ACCOUNTNO"));
             // A blank field of the additional contact is filled from the main contact, whose
             // column may be named differently: an empty PHONE shows the main PHONE1.
             const auto own = [&](const char* mine, const char* theirs) {
                 return text(a, mine).isEmpty() ? text(main, theirs) : text(a, mine);
             };
             const QString address = text(a, "ADDRESS1").isEmpty() ? text(main, "ADDRESS1") : text(a, "ADDRESS1");
             bool any = false;
             for (const Record& e : s.supp)
                 if (isEmailRow(e) && text(e, "LINKACCT") == text(a, "RECID")) {
                     out << QStringList{"Contacts", text(main, "COMPANY"), text(a, "CONTACT"), own("PHONE", "PHONE1"),
                                        address, own("CITY", "CITY"), emailOf(e)};
                     any = true;
                 }
             if (!any)
                 out << QStringList{"Contacts", text(main, "COMPANY"), text(a, "CONTACT"), own("PHONE", "PHONE1"),
                                    address, own("CITY", "CITY"), QString()};
         }
         // The second half adds the main contacts with their own addresses. The first cell tells
         // the halves apart, since sorting mixes them.
         out += s.perContact([](const Record& r) { return isEmailRow(r) && text(r, "LINKACCT").isEmpty(); }, true,
                             [](const Record& c, const Record* e) {
                                 return QStringList{"Main",           text(c, "COMPANY"), text(c, "CONTACT"),
                                                    text(c, "PHONE1"), text(c, "ADDRESS1"), text(c, "CITY"),
                                                    e ? emailOf(*e) : QString()};
                             });
         return out;
     }},
    {"Activities and history",
     [](const Sample& s) {
         Rows out;
         // Calendar rows come in unfiltered and carry DURATION and NUMBER1 as numbers, while
         // history below keeps its duration as text.
         for (const Record& c : s.cal)
             out << QStringList{"P",
                                text(c, "USERID"),
                                text(c, "ACCOUNTNO"),
                                date(c, "ONDATE"),
                                text(c, "RECTYPE"),
                                number(c.value("DURATION").toDouble(), 0),
                                number(c.value("NUMBER1").toDouble(), 2),
                                text(c, "COMPANY")};
         for (const Record& h : s.history) {
             const QString duration = text(h, "DURATION");
             double minutes = 0;
             // Minutes come from either spelling: "01:30" is 1 * 60 + 30 = 90, and "1.5" without a
             // colon is hours, also 90. Taking two characters after the colon drops any seconds.
             // Sales rows (S) keep 0 minutes, but their DURATION still supplies the number cell
             // below, so "250" shows as 0 and 250.00.
             if (!h.value("DURATION").isNull() && text(h, "SRECTYPE") != u"S")
                 minutes = duration.contains(u':')
                               ? duration.section(u':', 0, 0).toDouble() * 60 + duration.section(u':', 1).left(2).toDouble()
                               : leadingNumber(duration) * 60;
             const QString ref = text(h, "REF");
             // The company is taken from the reference text after "(oc:" in any letter case. In
             // "Call back (oc:Blue Door)" the marker is at 10, the text from 14 on is "Blue
             // Door)", and the closing bracket is chopped. No marker means an empty company.
             const int at = int(ref.toUpper().indexOf(QLatin1String("(OC:")));
             QString company = at < 0 ? QString() : ref.mid(at + 4).trimmed();
             if (company.endsWith(u')'))
                 company.chop(1);
             out << QStringList{"H",
                                text(h, "USERID"),
                                text(h, "ACCOUNTNO"),
                                date(h, "ONDATE"),
                                text(h, "SRECTYPE"),
                                number(minutes, 0),
                                number(leadingNumber(duration), 2),
                                company.trimmed()};
         }
         return out;
     }},
    {"Alerts",
     [](const Sample& s) {
         Rows out;
         for (const Record& a : s.supp) {
             if (!isType(a, "A"))
                 continue;
             // Each line of NOTES gives one code, its second to fourth characters, so "1ABCxyz"
             // gives ABC. Lines are not skipped when empty: blank NOTES still yield a row with an
             // empty code.
             QStringList codes;
             for (const QString& line : text(a, "NOTES").split(QStringLiteral("\r\n")))
                 codes << line.mid(1, 3);
             out << QStringList{text(a, "ACCOUNTNO"), codes.join(QStringLiteral(", "))};
         }
         return out;
     }},
    {"Automated processes",
     [](const Sample& s) {
         Rows out;
         for (const Record& t : s.supp)
             if (isType(t, "E"))
                 out << QStringList{text(t, "ACCOUNTNO"), text(t, "CONTACT"), text(t, "TITLE")};
         return out;
     }},
    {"Calendar",
     [](const Sample& s) {
         Rows out;
         for (const Record& c : s.cal)
             out << QStringList{text(c, "USERID"), date(c, "ONDATE"), text(c, "RECTYPE"), text(c, "COMPANY")};
         return out;
     }},
    {"Forecasted sales",
     [](const Sample& s) {
         // Type S in the calendar is a forecasted sale; the same letter in the history is a closed
         // one, so only the table differs between this report and the next.
         Rows out;
         for (const Record& c : s.cal)
             if (isType(c, "S"))
                 out << QStringList{text(c, "USERID"), text(c, "ACCOUNTNO"), date(c, "ONDATE"),
                                    number(c.value("NUMBER1").toDouble(), 2)};
         return out;
     }},
    {"Closed sales",
     [](const Sample& s) {
         Rows out;
         for (const Record& h : s.history)
             if (isType(h, "S"))
                 out << QStringList{text(h, "USERID"), text(h, "ACCOUNTNO"), date(h, "ONDATE"), text(h, "RECTYPE")};
         return out;
     }},
    {"Sales quotas",
     [](const Sample& s) {
         // A quota needs both the type Q and an account number starting with QS; other Q rows are
         // left out.
         Rows out;
         for (const Record& c : s.cal)
             if (isType(c, "Q") && text(c, "ACCOUNTNO").startsWith(QLatin1String("QS")))
                 out << QStringList{text(c, "USERID"), date(c, "ONDATE"), number(c.value("NUMBER1").toDouble(), 2)};
         return out;
     }},
    {"Mailbox",
     [](const Sample& s) {
         Rows out;
         // Each entry is exactly eight characters, matching the part of the folder code compared
         // below; a longer or shorter entry would never match.
         const QStringList internal{"X-GM-FOL", "X-GM-ICA", "X-GM-SUB", "X-GM-TEM", "X-GM-PRO", "X-GM-RUL"};
         for (const Record& m : s.mailbox)
             if (!internal.contains(text(m, "FOLDER").left(8)))
                 out << QStringList{text(m, "USERID"), folderName(text(m, "FOLDER")), addressName(text(m, "MAILFROM")),
                                    text(m, "MAILREF")};
         return out;
     }},
    {"User log",
     [](const Sample& s) {
         Rows out;
         for (const Record& u : s.userlog)
             out << QStringList{text(u, "USERID"), date(u, "LOGDATE"), text(u, "LOGTYPE")};
         return out;
     }},
    {"Projects",
     [](const Sample& s) {
         // Compared for equality, not with isType, so other record types that merely begin with P
         // stay out.
         Rows out;
         for (const Record& o : s.opmgr)
             if (text(o, "RECTYPE") == u"P")
                 out << QStringList{text(o, "NAME"), text(o, "USERID"), text(o, "COMPANY")};
         return out;
     }},
};

class GoldMineReports : public twtest::ProgramRun {
protected:
    // Runs once for the suite, so the tests share these folders and tables, and whatever a test
    // changes in the data folder is there for the next one.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        ASSERT_TRUE(folder->isValid());
        gm = new sampledb::Installation(sampledb::writeInstallation(folder->filePath("gm")));
        // Read before the program's first start, so that nothing a run writes can slip into the
        // expected rows.
        sample = new Sample(*gm);
        // The program's common-files folder: the tables it ships, the
        // dictionary among them, and these reports.
        data = folder->filePath("data/");
        QDir().mkpath(data);
        const QString src = twtest::sourceDir();
        TWBuildShippedTable(src + "/data/wizards.tsv", data + "TWRWizard.dbf");
        buildResourceTable(src + "/data/resources.tsv", data + "TQResource.dbf");
        // An empty result counts as failure; without the dictionary the reports could not be
        // checked at all.
        ASSERT_FALSE(GoldMineWriteDictionary(src + "/data/goldminemeta.tsv", data + "REPMETA.DBF").isEmpty());
        xb::currentSession().closeAll();
        TWBuildReportsTable(src + "/tests/fixtures/goldminereports.tsv", data + "Reports.dbf");
        sampledb::writeSampleUsers(data + "USERS.DBF", QStringLiteral("MASTER"));
        // Closes the tables the builders may have left open in this process before the program is
        // started on the same files.
        xb::currentSession().closeAll();
    }
    static void TearDownTestSuite()
    {
        // The folder goes last, as deleting the QTemporaryDir removes the files the other two were
        // made from.
        delete sample;
        delete gm;
        delete folder;
    }
    void SetUp() override { prepare(twtest::RunFolders{data, *gm}); }

    // The program's exit status; its messages in `err`.
    int start(const QStringList& args, QString* err = nullptr)
    {
        // The qualified name is needed: this method hides the base class's start, and a plain call
        // would come back here. `err` may be null when the messages are not wanted.
        const Result r = ProgramRun::start(args);
        if (err)
            *err = r.err;
        return r.status;
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline sampledb::Installation* gm = nullptr;
    static inline Sample* sample = nullptr;
    static inline QString data;
};

} // namespace

TEST_F(GoldMineReports, EachKindEqualsTheRowsOfTheTablesThemselves)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // Blanks become underscores and the apostrophe goes, so "Additional contacts' e-mail" is
        // written to Additional_contacts_e-mail.csv.
        const QString out = dir.filePath(QString::fromLatin1(c.report).replace(u' ', u'_').remove(u'\'') + ".csv");
        QString err;
        // A run that fails ends the loop, while a difference in rows below is only recorded and
        // the remaining reports still run.
        ASSERT_EQ(start({QStringLiteral("report=") + c.report, "filename=" + out, "noshow", "exit"}, &err), 0)
            << err.toStdString();
        const QStringList actual = joined(csvRows(out)), expected = joined(c.expected(*sample));
        // Two empty lists would be equal, so the sample must hold at least one row for each
        // report.
        EXPECT_FALSE(expected.isEmpty());
        // Compared as a plain truth value, so that a failure prints the row counts and the
        // difference rather than both lists whole.
        EXPECT_TRUE(actual == expected) << actual.size() << " rows, " << expected.size() << " expected\n"
                                        << twtest::rowDifference(actual, expected);
    }
}

TEST_F(GoldMineReports, TheSavedDictionaryKeepsTheDetailTables)
{
    // The copy written at the end of a run holds the detail tables' rows, and
    // the next run, which reads it, finds them.
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Options", "SaveMetaData", "Y");
    // Starts without a saved copy, so the file found after the run must have been written by it.
    for (const char* f : {"GMMeta.dbf", "GMMeta.fpt", "GMMeta.cdx"})
        QFile::remove(data + QLatin1String(f));
    QString err;
    ASSERT_EQ(start({"report=Phones", "filename=" + dir.filePath("first.csv"), "noshow", "exit"}, &err), 0)
        << err.toStdString();
    const QString copy = xb::findFileNoCase(data, "GMMeta.dbf");
    ASSERT_FALSE(copy.isEmpty());
    QStringList tables;
    // Keeps the type C rows of the detail tables, known by the XX at the start of the name, each
    // with its alias.
    for (const Record& r : records(data, "GMMeta"))
        if (text(r, "RECTYPE") == u"C" && text(r, "OBJECTNAME").startsWith(QLatin1String("XX")))
            tables << text(r, "OBJECTNAME") + u'=' + text(r, "ALIAS1");
    tables.sort();
    // Name and alias are checked as a pair. The aliases do not follow the sorted names
    // (XXCREDIT_CARD is XX3, XXPHONES is XX2), so an alias given to the wrong table shows up.
    EXPECT_EQ(tables, QStringList({"XXCREDIT_CARD=XX3", "XXE_MAIL_ADDRESS=XX6", "XXINTERESTS=XX4", "XXOWNER_S_HOBBIES=XX5",
                               "XXPHONES=XX2"}));
    // Both names are run against the saved copy, since the old one has to survive the round trip
    // as well.
    for (const char* report : {"Phones", "Phones by their old name"}) {
        SCOPED_TRACE(report);
        const QString out = dir.filePath("second.csv");
        ASSERT_EQ(start({QStringLiteral("report=") + report, "filename=" + out, "noshow", "exit"}, &err), 0)
            << err.toStdString();
        EXPECT_FALSE(csvRows(out).isEmpty());
    }
    // The data folder is shared by the suite, so a copy left behind would be found by the runs of
    // later tests.
    for (const char* f : {"GMMeta.dbf", "GMMeta.fpt", "GMMeta.cdx"})
        QFile::remove(data + QLatin1String(f));
}
