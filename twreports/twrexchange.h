#pragma once
// The report exchange file (class library twreports): TWRImport writes one
// report of the reports table, with its saved arrays as readable blocks and
// its layout, to a text file (Export), and adds a report from such a file
// (Import) under a free name, with the imported-report mark.
//
// The file: CR LF lines; one section per column that is not empty ("[NAME]"
// and the value's lines; the three saved arrays and the keyword list as
// blocks of "type,value" cells closed by an empty line), then at most one
// layout part: "[File: name]" with the layout file's bytes (and "[File:]"
// with its memo companion), or "[FRX]" and "[FRT]" with the stored layout.

#include "twcommon/twbase.h"

#include "platform/runtime/array.h"
#include "platform/table/dbf.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace xb {
class WorkArea;
}

// The columns of the reports table, in table order.
namespace twreportstable {
inline constexpr const char* kAlias = "TWREPORTS";
inline constexpr int kNameWidth = 60;
// The keyword line that marks a report taken in from outside: its scripts
// do not run until a user has looked at them.
inline constexpr const char* kUntrustedKeyword = "UNTRUSTED";
// The keyword line of an approval: "APPROVED " and the digest of the
// scripts that were approved.
inline constexpr const char* kApprovedKeyword = "APPROVED";
QList<xb::FieldDef> fields();
// The keyword lines (each ended by CR) without the marks of trust, then the
// untrusted mark, or for trusted scripts with a digest the approval line.
QString withTrustMark(const QString& keywords, bool trusted, const QString& digest = QString());
bool hasUntrustedMark(const QString& keywords);
// The digest of an approval line, empty without one.
QString approvedDigest(const QString& keywords);
} // namespace twreportstable

class TWRImport : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cReportName MEMBER m_cReportName)
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    Q_PROPERTY(QString cReportsTable MEMBER m_cReportsTable)

public:
    explicit TWRImport(QObject* parent = nullptr) : TWCustom(parent) {}

    // Writes the report to the file, replacing it. False, with the reason in
    // cErrorMessage (and shown), for an unknown report, a layout file that
    // cannot be read or a file that cannot be written.
    Q_INVOKABLE bool Export(const QString& tcFile, const QString& tcReportName);
    // Adds the report the file holds. False for a file that cannot be read,
    // is empty or is not an exchange file, that names no report or one whose
    // name is not a valid report name, or whose layout part cannot be taken
    // in; nothing is added then, and cErrorMessage says why.
    Q_INVOKABLE bool Import(const QString& tcFile);
    // A report name no report of the table has yet, at most 60 characters.
    Q_INVOKABLE QString CreateUniqueReportName(const QString& tcReportName);

    // The values read from one file.
    struct Record {
        QMap<QString, xb::Value> values;    // by column name
        QList<QList<xb::Value>> sortExpr;   // laSortExpr rows
        QList<QList<xb::Value>> fieldDef;   // laFieldDef rows
        QList<QList<xb::Value>> conditions; // laSave rows
        bool haveConditions = false;
        int layoutLine = 0; // the line where the layout part starts (0: none)
    };
    // Reads the section at line tnLine (1-based) of the lines; returns the
    // next line to read, 0 for a column the table does not have, and the
    // number of lines plus one at the start of the layout part.
    int ParseLine(int tnLine, Record& record);
    // The file's lines (untrimmed), split at CR LF, CR and LF, and where each
    // starts in the file.
    void setLines(const QByteArray& text);

    QString m_cReportName;
    QString m_cUserName;
    QString m_cReportsTable;

private:
    struct Opened {
        xb::WorkArea* area = nullptr;
        bool openedHere = false;
        int previous = 0;
    };
    Opened openTable();
    void closeTable(const Opened& o);
    void fail(const QString& id, const QString& english);
    bool nameTaken(xb::WorkArea& a, const QString& name);
    // The layout part: the files it writes beside the reports table, or the
    // stored layout.
    // Writes the layout part beside the reports table; false, with the
    // reason in cErrorMessage, for a layout name that is refused or a file
    // that cannot be written.
    bool takeLayout(const QByteArray& text, Record& r, xb::WorkArea& a);

    QList<QByteArray> m_lines;
    QList<qsizetype> m_lineStarts;
};
