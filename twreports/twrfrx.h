#pragma once
// TWReportFRX prints the working copy of a layout file to the preview or
// the printer; TWReportLBX is the same for label layout files.
// TWReportLabel generates its working copy from a label style (sheet
// geometry, kept in cReportProp as seven lines) and the report's columns.

#include "twreports/twrnative.h"

#include <functional>
#include <memory>

namespace xb::report {
class ReportPreview;
}
class TWRPreviewForm;

class TWReportFRX : public TWReportNative {
    Q_OBJECT
    Q_PROPERTY(bool lAllowPrintInPreview MEMBER m_lAllowPrintInPreview)
    Q_PROPERTY(QString cHelpFile MEMBER m_cHelpFile)
    Q_PROPERTY(xb::Value oHook MEMBER m_oHook)

public:
    explicit TWReportFRX(QObject* parent = nullptr);
    ~TWReportFRX() override;

    void ReleaseMembers() override;
    void SetOutputProperties(const xb::Value& toOutput) override;
    // Previews or prints the working copy; printing needs a printer, the
    // preview never does.
    bool PrintReport() override;

    // Whether a printer is installed (tests put their own answer in).
    static void setPrinterCheck(std::function<bool()> check);
    static bool printersInstalled();

    // The preview of the last PREVIEW run (kept until the next run).
    xb::report::ReportPreview* preview() const;
    TWRPreviewForm* previewForm() const { return m_preview.get(); }

    bool m_lAllowPrintInPreview = true;
    QString m_cHelpFile;
    xb::Value m_oHook = xb::Value::null();

private:
    std::unique_ptr<TWRPreviewForm> m_preview;
};

class TWReportLBX : public TWReportFRX {
    Q_OBJECT
public:
    explicit TWReportLBX(QObject* parent = nullptr) : TWReportFRX(parent) {}
};

// One label style: a sheet's geometry in inches.
struct TWLabelStyle {
    QString name;
    int columns = 1;
    double spacing = 0, leftMargin = 0, width = 0, height = 0, topMargin = 0;
    // The seven lines of cReportProp, each ended by a carriage return.
    QString toReportProp() const;
    // Reads cReportProp; false when it holds fewer than seven lines.
    bool fromReportProp(const QString& prop);

    QString description;
    // The text the label style picker shows: name, ": " and description.
    QString shown() const { return name.trimmed() + QStringLiteral(": ") + description.trimmed(); }
    // The rows of a label styles table (NAME, DESCRIP, COLUMNS, SPACING,
    // LEFTMARGIN, WIDTH, HEIGHT, TOPMARGIN), ordered by the shown text; the
    // table is opened read-only and closed again.
    static QList<TWLabelStyle> readStyles(const QString& tablePath);
    // The style whose shown text begins with cReportProp's first line
    // (letter case ignored); -1 when none does.
    static int find(const QList<TWLabelStyle>& styles, const QString& reportProp);
};

class TWReportLabel : public TWReportFRX {
    Q_OBJECT
public:
    explicit TWReportLabel(QObject* parent = nullptr);
    // Builds the label working copy; false with a message when no label
    // style has been chosen (cReportProp short of its seven lines).
    bool CreateTempFRX() override;
};
