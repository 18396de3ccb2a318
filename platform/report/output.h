#pragma once
// The outputs of laid-out pages: PDF (QPdfWriter), one PNG per page, and
// the printer. PDF and PNG take each page as it is laid out, so a report of
// any length is written with the memory of one page.

#include "platform/report/pages.h"

#include <QString>
#include <QStringList>

#include <memory>

class QFile;
class QPdfWriter;
class QPainter;
class QPrinter;

namespace xb::report {

class PdfOutput : public PageSink {
public:
    explicit PdfOutput(const QString& path, const QString& title = QString());
    ~PdfOutput() override;
    void begin(double paperWidth, double paperHeight, bool landscape) override;
    void page(const Page& page) override;
    bool end(QString* error) override;
    int pagesWritten() const { return m_pages; }

private:
    QString m_path, m_title;
    // The writer writes through a file of ours, so that a failed write
    // (a full disk) is seen.
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    int m_pages = 0;
    bool m_failed = false;
};

// Writes page n to the pattern with "%1" replaced by n (e.g. "page-%1.png");
// a pattern without "%1" gets "-n" before its extension.
class PngOutput : public PageSink {
public:
    explicit PngOutput(const QString& pattern, int dpi = 96);
    void page(const Page& page) override;
    bool end(QString* error) override;
    QStringList files() const { return m_files; }
    QString fileFor(int index) const;

private:
    QString m_pattern;
    int m_dpi;
    QStringList m_files;
    QString m_error;
};

// Prints pages as they come to a printer set up by the caller; the paper
// size follows the layout's Windows paper code.
class PrinterOutput : public PageSink {
public:
    PrinterOutput(QPrinter& printer, int paperCode);
    ~PrinterOutput() override;
    void begin(double paperWidth, double paperHeight, bool landscape) override;
    void page(const Page& page) override;
    bool end(QString* error) override;
    // The job is cancelled: the printer gets none of its pages.
    void abandon() override;

private:
    QPrinter& m_printer;
    int m_paperCode;
    std::unique_ptr<QPainter> m_painter;
    bool m_failed = false;
    int m_pages = 0;
};

// The page size of a Windows paper code for the printer.
void applyPaperCode(QPrinter& printer, int paperCode, double paperWidth, double paperHeight, bool landscape);

} // namespace xb::report
