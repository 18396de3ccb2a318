#pragma once
// Text files of the report's rows (class library twreports): TWROutputFile
// builds the column descriptions and drives the heading and row hooks;
// TWROutputDelimited writes comma-delimited text under a heading line of
// captions, TWROutputText fixed-width columns. Every line ends with CR LF.

#include "twreports/twroutput.h"

#include <QHash>
#include <QList>

// One written column of a text file.
struct TWROutputColumn {
    QString name;    // cursor column
    QChar type;      // type letter it is written as
    int length = 0;  // characters of a fixed-width column
    QString caption; // heading text
    int field = -1;  // the cursor column's position, -1 when the cursor lacks it
};
using TWROutputColumns = QList<TWROutputColumn>;

class TWROutputFile : public TWROutputCopyTo {
    Q_OBJECT
    Q_PROPERTY(bool lOutputHeadings MEMBER m_lOutputHeadings)

public:
    explicit TWROutputFile(QObject* parent = nullptr) : TWROutputCopyTo(parent) {}

    bool CreateFile() override;
    // The base list and filter first, then the column descriptions.
    void CreateFieldList(TWROutputColumns& columns);
    using TWROutput::CreateFieldList;
    // Append the heading line, and the line of the current row, to out.
    virtual void OutputHeadings(const TWROutputColumns& columns, QByteArray& out);
    virtual void PerformOutput(const TWROutputColumns& columns, QByteArray& out);
    using TWROutputCopyTo::PerformOutput;

    bool m_lOutputHeadings = true;

protected:
    // Called with the columns before the heading line and the rows.
    virtual void prepareColumns(TWROutputColumns& columns);

protected:
    bool writeFile();
    TWROutputEncoder m_encoder;
    xb::WorkArea* m_area = nullptr;
    QHash<qint64, QByteArray> m_dates; // date text by day, for this file
};

// Comma-delimited text. A text value that a spreadsheet would take for a
// formula (beginning with "=", "+", "-", "@", a tab or a carriage return)
// is written with a leading apostrophe, so it shows as the text it is;
// lFormulaGuard false, or the report keyword NOFORMULAGUARD, writes such
// values as they stand, for files that other programs import.
class TWROutputDelimited : public TWROutputFile {
    Q_OBJECT
    Q_PROPERTY(bool lFormulaGuard MEMBER m_lFormulaGuard)

public:
    explicit TWROutputDelimited(QObject* parent = nullptr) : TWROutputFile(parent) {}
    void OutputHeadings(const TWROutputColumns& columns, QByteArray& out) override;
    void PerformOutput(const TWROutputColumns& columns, QByteArray& out) override;
    using TWROutputCopyTo::PerformOutput;

    bool m_lFormulaGuard = true;

protected:
    void prepareColumns(TWROutputColumns& columns) override;

private:
    bool m_guard = true; // for the file being written
    void quoted(QByteArray& out, QStringView text);
    // A text column straight from the record's bytes, when the cursor and
    // the file share the code page: false when that cannot be done.
    bool rawText(const TWROutputColumn& c, QByteArray& out);
};

// Fixed width: each column as wide as the widest value it prints (its
// declared length at least), numbers right-aligned, one blank between
// columns; memos are written whole.
class TWROutputText : public TWROutputFile {
    Q_OBJECT

public:
    explicit TWROutputText(QObject* parent = nullptr) : TWROutputFile(parent) { m_lOutputHeadings = false; }
    void OutputHeadings(const TWROutputColumns& columns, QByteArray& out) override;
    void PerformOutput(const TWROutputColumns& columns, QByteArray& out) override;
    using TWROutputCopyTo::PerformOutput;

protected:
    void prepareColumns(TWROutputColumns& columns) override;
};
