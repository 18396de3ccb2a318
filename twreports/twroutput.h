#pragma once
// The output writers' base (class library twreports): TWROutput holds the
// settings the report object copies in, works out the cursor columns a
// writer puts out (CreateFieldList), hides the total and subtotal rows of a
// cross-tab cursor from the writer and turns a file that cannot be written
// into a failed step with a message. TWROutputCopyTo is the base of the
// writers that export the rows of the current work area. The text encoder
// and the total accumulator serve every writer of the family.

#include "twreports/twrcustom.h"

#include "platform/runtime/value.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TWRField;

namespace xb {
class WorkArea;
}

// Text as the bytes of an output file: Windows-1252 (the default) or UTF-8.
// A character the code page cannot hold is written as "?" and counted.
class TWROutputEncoder {
public:
    explicit TWROutputEncoder(bool utf8 = false) : m_utf8(utf8) {}
    void append(QByteArray& out, QStringView text);
    QByteArray encode(QStringView text)
    {
        QByteArray b;
        append(b, text);
        return b;
    }
    bool utf8() const { return m_utf8; }
    qint64 replaced() const { return m_replaced; }

private:
    bool m_utf8;
    qint64 m_replaced = 0;
};

// A file written in large pieces; every failure (a folder that cannot be
// written, a full disk, a file another program holds) is kept with the
// system's reason, and later writes do nothing.
class TWROutputStream {
public:
    bool open(const QString& path); // created anew, an existing file replaced
    void write(const QByteArray& bytes);
    QByteArray& buffer() { return m_buffer; }
    void flushIfFull()
    {
        if (m_buffer.size() >= (1 << 20))
            flush();
    }
    bool close(); // false when any step failed
    bool failed() const { return m_failed; }
    bool accessDenied() const { return m_denied; }
    QString reason() const { return m_reason; }

private:
    void flush();
    void fail();
    QFile m_file;
    QByteArray m_buffer;
    bool m_failed = false;
    bool m_denied = false;
    QString m_reason;
};

// One running total of a report column: S sum, A average, C count, L lowest,
// H highest (N none). Lowest and highest start from the first value seen.
class TWROutputTotal {
public:
    explicit TWROutputTotal(const QString& totalType = QStringLiteral("N"));
    void add(const xb::Value& v);
    // A value of a summary row that stands for `records` records: a count
    // is that row's count, an average weighs `records` times.
    void addSummarised(const xb::Value& v, qint64 records);
    void reset();
    // The total so far: null for a lowest or highest total that saw no value.
    xb::Value value() const;
    QChar type() const { return m_type; }
    qint64 count() const { return m_count; }

private:
    QChar m_type;
    double m_sum = 0;
    qint64 m_count = 0;
    xb::Value m_extreme = xb::Value::null();
};

class TWROutput : public TWRCustom {
    Q_OBJECT
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER m_oFieldsCollection)
    Q_PROPERTY(QString cOutputFileName MEMBER m_cOutputFileName)
    Q_PROPERTY(QString cFontName MEMBER m_cFontName)
    Q_PROPERTY(int nFontSize MEMBER m_nFontSize)
    Q_PROPERTY(QString cHeader MEMBER m_cHeader)
    Q_PROPERTY(QString cFooter MEMBER m_cFooter)
    Q_PROPERTY(QString cReportName MEMBER m_cReportName)
    Q_PROPERTY(xb::Value dReportDate MEMBER m_dReportDate)
    Q_PROPERTY(QString cDisplay MEMBER m_cDisplay)
    Q_PROPERTY(QString cOutputUser MEMBER m_cOutputUser)
    Q_PROPERTY(bool lSummary MEMBER m_lSummary)
    Q_PROPERTY(QString cReportProp MEMBER m_cReportProp)
    Q_PROPERTY(bool lDisplayFilter MEMBER m_lDisplayFilter)
    Q_PROPERTY(QString cReportFile MEMBER m_cReportFile)
    Q_PROPERTY(bool lShowGroupCount MEMBER m_lShowGroupCount)
    Q_PROPERTY(QString cFields MEMBER m_cFields)
    Q_PROPERTY(bool lShowUser MEMBER m_lShowUser)
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    Q_PROPERTY(bool lIncludeMemoFields MEMBER m_lIncludeMemoFields)
    // Text files in UTF-8 instead of Windows-1252.
    Q_PROPERTY(bool lUTF8 MEMBER m_lUTF8)
    // Characters of the last file that its code page could not hold.
    Q_PROPERTY(double nReplacedCharacters MEMBER m_nReplacedCharacters)

public:
    explicit TWROutput(QObject* parent = nullptr);

    // The writer's whole job; the base writes nothing and succeeds.
    Q_INVOKABLE virtual bool CreateFile() { return true; }
    // Fills cFields and, on a cross-tab cursor, hides its total rows.
    Q_INVOKABLE virtual void CreateFieldList();
    void ReleaseMembers() override;

    // The report's columns in column order.
    QList<TWRField*> reportFields() const;
    // The type letter a column is written as: cOutputType, else cFieldType.
    static QString outputType(const TWRField* f);
    // The same, unless the cursor holds the column as another kind of value
    // (the count of a text column in a summary, the dates of a detail report
    // whose column has a month bucket): the cursor's type then decides.
    static QString writtenType(const TWRField* f, const xb::WorkArea& cursor);
    // The localised text of a resource id.
    static QString resourceText(const QString& id, const QString& english);
    // The message of a file that cannot be written.
    static QString deniedText();

    // Fails the step for a file that could not be written: the message of a
    // denied file access, with the system's reason when there is another.
    bool fileFailed(const TWROutputStream& s);
    bool fileFailed(const QString& reason, bool denied);
    // Runs a writer's step: an error raised inside it fails the step with its
    // message (a denied file access with ERR_FILE_EXPORT_DENIED), never as
    // a success.
    bool guarded(const std::function<bool()>& step);
    // Records the characters an encoder could not hold, in nReplacedCharacters
    // and in the diagnostic log.
    void noteReplaced(const TWROutputEncoder& e) { noteReplaced(e.replaced()); }
    void noteReplaced(qint64 count);

    xb::Value m_oFieldsCollection = xb::Value::null();
    QString m_cOutputFileName;
    QString m_cFontName;
    int m_nFontSize = 0;
    QString m_cHeader;
    QString m_cFooter;
    QString m_cReportName;
    xb::Value m_dReportDate;
    QString m_cDisplay;
    QString m_cOutputUser;
    bool m_lSummary = false;
    QString m_cReportProp;
    bool m_lDisplayFilter = false;
    QString m_cReportFile;
    bool m_lShowGroupCount = false;
    QString m_cFields;
    bool m_lShowUser = false;
    QString m_cUserName;
    bool m_lIncludeMemoFields = true;
    bool m_lUTF8 = false;
    double m_nReplacedCharacters = 0;

protected:
    // The work area the filter was set on (0: none).
    int m_filteredArea = 0;
    int m_filteredSession = 0;
};

class TWROutputCopyTo : public TWROutput {
    Q_OBJECT

public:
    explicit TWROutputCopyTo(QObject* parent = nullptr) : TWROutput(parent) {}
    // CreateFieldList, then the subclass's PerformOutput.
    bool CreateFile() override;
    Q_INVOKABLE virtual bool PerformOutput() { return true; }

protected:
    // The work area the writer reads (the current one).
    static xb::WorkArea& source();
    QStringList fieldNames() const;
};
