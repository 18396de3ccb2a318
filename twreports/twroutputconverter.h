#pragma once
// The documents made from the report's laid-out pages (class library
// twreports). TWROutputConverter runs a job of the document converter:
// TWRDocumentConverter lays the report's definition (cReportFile) out over
// the current work area with the report runner and writes the pages as the
// target type: PDF, RTF, HTML with bookmarks, an OpenDocument text (FDOC)
// or an .xlsx spreadsheet (XLS). The job's codes become the messages of
// cErrorMessage; the five subclasses only choose the type. Escape stops a
// running job.

#include "twreports/twroutput.h"

#include "platform/runtime/object.h"
#include "platform/runtime/value.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One job of the document converter.
class TWRDocumentConverter : public QObject {
    Q_OBJECT
    // Set to 1 (by Escape) to stop the job.
    Q_PROPERTY(int nStop MEMBER m_nStop)
    // How far bands may shrink (kept for callers that set it; the pages
    // are laid out as the preview shows them).
    Q_PROPERTY(int nShrinkHeight MEMBER m_nShrinkHeight)

public:
    explicit TWRDocumentConverter(QObject* parent = nullptr) : QObject(parent) {}

    // 0 when the job is ready; -1 an output type that cannot be made, -3 a
    // file that cannot be written.
    Q_INVOKABLE int SetParameters(const QString& tcOutputFile, const QString& tcTempFolder, bool tl1,
                                  const QString& tc2, bool tl3, bool tl4, const QString& tcType);
    Q_INVOKABLE void SetTitle(const QString& tcTitle) { m_title = tcTitle; }
    Q_INVOKABLE void SetOption(const QString& tcOption, const xb::Value& tuValue);
    // Lays the definition out over the current work area into the file;
    // false with errorText() when the run failed or was stopped.
    Q_INVOKABLE bool ProcessReport(const QString& tcReportFile);
    // Puts the document in place of the output file; false with
    // errorText() when the run had failed or the file cannot be replaced.
    Q_INVOKABLE bool Finalize();

    QString errorText() const { return m_error; }
    xb::Value option(const QString& name) const { return m_options.value(name.toUpper()); }
    int optionWrites(const QString& name) const { return m_optionWrites.value(name.toUpper()); }
    // Whether a field expression of the layout shows a bookmarked column.
    std::function<bool(const QString&)> bookmarked;

    static bool knownType(const QString& type);

    int m_nStop = 0;
    int m_nShrinkHeight = 1;

private:
    QString m_file, m_type, m_title, m_error;
    bool m_processed = false;
    // The document being written beside the output file.
    std::unique_ptr<xb::FileReplacement> m_out;
    QHash<QString, xb::Value> m_options;
    QHash<QString, int> m_optionWrites;
};

class TWROutputConverter : public TWROutput {
    Q_OBJECT
    Q_PROPERTY(QString cOutputType MEMBER m_cOutputType)

public:
    explicit TWROutputConverter(QObject* parent = nullptr) : TWROutput(parent) {}
    bool CreateFile() override;
    // The hook between the title and the processing of the definition.
    virtual void SetConverterProperties(TWRDocumentConverter* toConverter) {}
    // The message of a converter code (empty for 0).
    static QString converterMessage(int code);

    // The target code; empty: the writer's cOutputUser (an output row that
    // names this class with the type in its user column).
    QString m_cOutputType;
    // The last job, kept for the caller's diagnostics until the next run.
    xb::Ref<TWRDocumentConverter> m_lastJob;
};

class TWROutputPDF : public TWROutputConverter {
    Q_OBJECT

public:
    explicit TWROutputPDF(QObject* parent = nullptr) : TWROutputConverter(parent) { m_cOutputType = QStringLiteral("PDF"); }
};

class TWROutputRTF : public TWROutputConverter {
    Q_OBJECT

public:
    explicit TWROutputRTF(QObject* parent = nullptr) : TWROutputConverter(parent) { m_cOutputType = QStringLiteral("RTF"); }
};

class TWROutputHTML2 : public TWROutputConverter {
    Q_OBJECT

public:
    explicit TWROutputHTML2(QObject* parent = nullptr) : TWROutputConverter(parent) { m_cOutputType = QStringLiteral("HTML"); }
    // No shrinking; bookmarks when one of the report's columns asks for them.
    void SetConverterProperties(TWRDocumentConverter* toConverter) override;
};

class TWROutputWord2 : public TWROutputConverter {
    Q_OBJECT

public:
    explicit TWROutputWord2(QObject* parent = nullptr) : TWROutputConverter(parent) { m_cOutputType = QStringLiteral("FDOC"); }
};

class TWROutputExcel3 : public TWROutputConverter {
    Q_OBJECT

public:
    explicit TWROutputExcel3(QObject* parent = nullptr) : TWROutputConverter(parent) { m_cOutputType = QStringLiteral("XLS"); }
};
