#pragma once
// The sample GoldMine installation: a program folder with its INI files, the
// system folder, the common folder and two contact sets, filled with invented
// but realistic data. The same seed and scale give the same files.

#include "tools/sampledbschema.h"

#include "platform/runtime/value.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace sampledb {

struct Options {
    quint64 seed = 20080630;
    int contacts = 60;          // contacts of the full contact set (at least the hand-made ones)
    int historyPerContact = 6;  // CONTHIST rows of every contact of the full set
    QDate today = QDate(2008, 6, 30); // the installation's "now": dates are spread around it
    // Stored paths (INI files, SPFILES, USERS) as GoldMine on Windows keeps
    // them: drive C, backslashes, upper case ("C:\TMP\X\GOLDMINE\DEMO\"). The
    // program's path layer maps drive C to "/" and finds the letter case on
    // the disk. Off: absolute paths of this system.
    bool windowsPaths = false;
};

// One record in column order. Values: QString for C and M, double for N,
// QDate for D, bool for L; an invalid QVariant is an empty (blank) value.
using Record = QList<QVariant>;

// Receives the tables as they are made. The generator opens one table at a
// time: begin, any number of appends, end.
class TableSink {
public:
    virtual ~TableSink();
    // dbfPath: the table's file (upper-case name, ".DBF"); its memo file, when
    // the table has memo columns, sits beside it with the extension ".DBT".
    virtual void begin(const QString& dbfPath, const Table& def) = 0;
    virtual void append(const Record& record) = 0;
    virtual void end() = 0;
};

// What was written where. Folders end with "/".
struct Installation {
    QString root;
    QString programDir;  // GM.INI, the program file, LICENSE
    QString realIni;     // the INI that GM.INI names in RealINI
    QString systemDir;   // USERS and the per-user INI files
    QString commonDir;   // SPFILES, CAL, OPMGR, ... (GoldDir of the real INI)
    QString fullSetDir;  // the full contact set
    QString smallSetDir; // the contact set with one contact
    QString addOnIni;    // the detail-field INI of the add-on named in a File-menu entry
    QString fullSetName;
    QString smallSetName;
    QStringList tables;  // every table file written, in order
};

// Smallest number of contacts: the hand-made ones that carry the cases the
// program must handle.
int minimumContacts();

// The most history rows per contact whose CONTHIST stays below the 2 GB a
// dBase file holds.
int largestHistoryPerContact(int contacts);

// Writes the installation below root (created when missing; existing files of
// the same names are replaced). Tables go to sink; INI files and the other
// files are written directly. Throws std::runtime_error when a file cannot be
// written or a value does not fit its column.
Installation writeInstallation(const QString& root, const Options& options, TableSink& sink);

// The value an entry of a record stores in its column: unset numbers are 0
// and unset logicals .F., as GoldMine stores them; unset texts, memos and
// dates stay blank (undefined: the column is left as a blank record has it).
xb::Value tableValue(const Field& field, const QVariant& value);

// The same, writing the tables as dBase files with .DBT memos (code page
// 1252) through the table engine, each dated Options::today. Table engine
// errors (xb::Error) pass through.
Installation writeInstallation(const QString& root, const Options& options = Options());

} // namespace sampledb
