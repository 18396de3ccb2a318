#pragma once
// The start-up parameter table (paParameters): each command-line word split
// at its first "=" into name and value, VALUE parameters numbered in order,
// and the lines of a PARAMETERS file appended after them.

#include "platform/runtime/array.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TWStartupParameter {
    QString name;
    QString value;
    bool fromFile = false;
    bool operator==(const TWStartupParameter& o) const { return name == o.name && value == o.value; }
};

class TWStartupParameters {
public:
    // The words of the command line; a PARAMETERS word names a file whose
    // lines are read as further parameters (see readFile).
    static TWStartupParameters fromArguments(const QStringList& words);
    // The table toArray made (paParameters), read back row by row: names and
    // values as they stand, nothing numbered again and no file read. A table
    // of one column holds values only.
    static TWStartupParameters fromTable(const xb::ArrayPtr& table);

    // Adds one word (trimmed, split, numbered); empty words are skipped.
    void add(const QString& word, bool fromFile = false);
    // Adds the lines of a parameters file's bytes (CR, LF or CR LF end a
    // line; a blank line is a row with empty name and value). VALUE
    // numbering starts again at 1 for these lines.
    void addFileLines(const QByteArray& bytes);
    // Reads the file named by the first PARAMETERS parameter. The file may
    // hold a password, so it is read only when nobody but its owner can
    // read it; the reason it is not read goes to fileError().
    void readFile(const QString& path);

    // The first row whose name equals the word, or begins with it; -1 when none.
    int findExact(const QString& word) const;
    int findPrefix(const QString& word) const;
    QString exactValue(const QString& word) const;
    QString prefixValue(const QString& word) const;
    bool hasExact(const QString& word) const { return findExact(word) >= 0; }
    // The first row with an empty name whose value is the word (PREVIEW,
    // NOSHOW, EXIT), without case.
    bool hasBareWord(const QString& word) const;
    // A report is named (REPORT, else REPORT1): the run is unattended.
    bool namesReport() const { return hasExact(QStringLiteral("REPORT")) || hasExact(QStringLiteral("REPORT1")); }
    // The first row whose name no reader of the parameters takes (a misspelt
    // FILENAME, a PASSWORDS that is not PASSWORD); -1 when every name is
    // known. Bare words are never unknown.
    int findUnknown() const;
    // The names a parameter may have, for the message about an unknown one.
    static QStringList knownNames();

    const QList<TWStartupParameter>& rows() const { return m_rows; }
    // Two columns per row; one empty row when there is none.
    xb::ArrayPtr toArray() const;
    // The parameters file that could not be read, with why (empty: none).
    QString fileError() const { return m_fileError; }
    QString fileName() const { return m_fileName; }
    bool fileMissing() const { return m_fileMissing; }

private:
    QList<TWStartupParameter> m_rows;
    int m_valueCount = 0;
    QString m_fileError;
    QString m_fileName;
    bool m_fileMissing = false;
};
