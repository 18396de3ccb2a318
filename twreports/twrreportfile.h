/*
 * Holds a report layout as objects: fixed bands, a list of group pairs, variables and a data
 * environment, beside the scalar page settings. Everything is reachable by name, through Qt
 * properties and invokable methods. A setter with an inline check stores its value only when the
 * shared acceptance helper agrees, so a refused value leaves the old one in place. Rows on their
 * way to a table pass through private insert methods that share a convert-only switch and the last
 * converted row.
 */
#pragma once
// TWReportFile: one report definition (layout) held as objects, written to
// and read from a report definition table. Sizes are held in the file's
// units (characters and lines of the default font, inches or centimetres)
// and written in 1/10000 inch.

#include "twreports/twrrepobj.h"

#include "platform/table/table.h"

#include <functional>

// Many settings cross the property boundary as xb::Value although the fields behind them are
// double, int, bool or QString. A setter thus sees the type the caller really passed and can
// refuse it before anything is converted; with a typed parameter the conversion would already have
// happened and there would be nothing left to check.
class TWReportFile : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(xb::Value cReportFile READ cReportFile WRITE setCReportFile)
    Q_PROPERTY(xb::Value cFontName READ cFontName WRITE setCFontName)
    Q_PROPERTY(xb::Value nFontSize READ nFontSize WRITE setNFontSize)
    Q_PROPERTY(xb::Value cUnits READ cUnits WRITE setCUnits)
    Q_PROPERTY(double nVFactor READ nVFactor)
    Q_PROPERTY(double nHFactor READ nHFactor)
    Q_PROPERTY(xb::Value nLeftMargin READ nLeftMargin WRITE setNLeftMargin)
    Q_PROPERTY(xb::Value nColumns READ nColumns WRITE setNColumns)
    Q_PROPERTY(xb::Value nColumnSpacing READ nColumnSpacing WRITE setNColumnSpacing)
    Q_PROPERTY(xb::Value nWidth READ nWidth WRITE setNWidth)
    Q_PROPERTY(bool lSetHeaderWidth MEMBER m_lSetHeaderWidth)
    Q_PROPERTY(xb::Value lWholePage READ lWholePage WRITE setLWholePage)
    Q_PROPERTY(xb::Value lPrintColumns READ lPrintColumns WRITE setLPrintColumns)
    Q_PROPERTY(xb::Value lPrivateDataSession READ lPrivateDataSession WRITE setLPrivateDataSession)
    Q_PROPERTY(xb::Value nOrientation READ nOrientation WRITE setNOrientation)
    Q_PROPERTY(xb::Value lLandscape READ lLandscape WRITE setLLandscape)
    Q_PROPERTY(xb::Value nPaperSize READ nPaperSize WRITE setNPaperSize)
    Q_PROPERTY(xb::Value nRulerScale READ nRulerScale WRITE setNRulerScale)
    Q_PROPERTY(xb::Value lNoDataEnvironment READ lNoDataEnvironment WRITE setLNoDataEnvironment)
    Q_PROPERTY(xb::Value lNoQuickReport READ lNoQuickReport WRITE setLNoQuickReport)
    Q_PROPERTY(xb::Value lTitleBand READ lTitleBand WRITE setLTitleBand)
    Q_PROPERTY(xb::Value lSummaryBand READ lSummaryBand WRITE setLSummaryBand)
    Q_PROPERTY(xb::Value lAdjustBandHeight READ lAdjustBandHeight WRITE setLAdjustBandHeight)
    Q_PROPERTY(double nBand MEMBER m_nBand)
    Q_PROPERTY(double nHeight MEMBER m_nHeight)
    Q_PROPERTY(double nRepWidth MEMBER m_nRepWidth)
public:
    explicit TWReportFile(QObject* parent = nullptr);
    ~TWReportFile() override;

    // The current printer's paper: its Windows paper code (0 none known)
    // and its length and width in tenths of a millimetre (0 unknown).
    struct PrinterPaper {
        int code = 0;
        double length = 0, width = 0;
    };
    // Both functions are static and consult no report object, so a query set here answers for the
    // whole process and not for one report. Code that substitutes a query puts the system's
    // printer back by passing an empty function.
    static void setPrinterQuery(std::function<PrinterPaper()> query); // empty: the system's printer
    static PrinterPaper printerPaper();

    Q_INVOKABLE virtual void Init();
    void ReleaseMembers() override;

    Q_INVOKABLE xb::Value GetReportBand(const QString& tcBand, const xb::Value& tnNumber = xb::Value());
    // Typed shortcut for C++ callers. The cast gives null when the result is not a TWReportBand,
    // so test the pointer before use. Leaving out the number passes a numeric 0 here, whereas
    // leaving it out of GetReportBand passes an empty value.
    TWReportBand* band(const QString& name, int number = 0) { return qobject_cast<TWReportBand*>(GetReportBand(name, number).toObject()); }
    Q_INVOKABLE bool Save();
    Q_INVOKABLE bool Load(const xb::Value& tcReportFile = xb::Value());
    Q_INVOKABLE void CreateGroupBand();
    Q_INVOKABLE xb::Value CreateVariable();
    Q_INVOKABLE double GetHValue(double tnValue, QObject* toObject);
    Q_INVOKABLE double GetVValue(double tnValue, QObject* toObject);
    Q_INVOKABLE double GetHFactor(QObject* toObject);
    Q_INVOKABLE double GetVFactor(QObject* toObject);
    Q_INVOKABLE double GetPaperWidth(bool tlLandscape);
    Q_INVOKABLE void SetColumnWidth();
    Q_INVOKABLE void SetVHFactors();
    Q_INVOKABLE static QByteArray DecimalToHex(double tnDecimal);
    // Counts pairs, not objects: each group is one entry that holds two TWReportGroup objects, so
    // three groups give 3 and not 6.
    int groupCount() const { return int(m_groups.size()); }
    int variableCount() const { return int(m_variables.size()); }
    // Numbers start at 1: variable(1) reads index 0. QList::value returns a default Ref for an
    // index out of range, so variable(0) or a number above variableCount() does not fault the way
    // operator[] would. The pointer is borrowed; the list keeps the object.
    TWReportVariable* variable(int n) const { return m_variables.value(n - 1).get(); }
    TWReportDE* dataEnvironment() const { return m_oDE.get(); }

    xb::Value cReportFile() const { return m_cReportFile; }
    void setCReportFile(const xb::Value& v);
    xb::Value cFontName() const { return m_cFontName; }
    void setCFontName(const xb::Value& v);
    xb::Value nFontSize() const { return m_nFontSize; }
    void setNFontSize(const xb::Value& v);
    xb::Value cUnits() const { return m_cUnits; }
    void setCUnits(const xb::Value& v);
    double nVFactor() const { return m_nVFactor; }
    double nHFactor() const { return m_nHFactor; }
    xb::Value nLeftMargin() const { return m_nLeftMargin; }
    void setNLeftMargin(const xb::Value& v);
    xb::Value nColumns() const { return m_nColumns; }
    void setNColumns(const xb::Value& v);
    xb::Value nColumnSpacing() const { return m_nColumnSpacing; }
    void setNColumnSpacing(const xb::Value& v);
    xb::Value nWidth() const { return m_nWidth; }
    void setNWidth(const xb::Value& v) { m_nWidth = v.toDouble(); }
    xb::Value lWholePage() const { return m_lWholePage; }
    void setLWholePage(const xb::Value& v);
    xb::Value lPrintColumns() const { return m_lPrintColumns; }
    // The check comes first and the conversion second, so a value that is not accepted never
    // reaches toBool and the setting stays as it was. The other inline logical setters follow the
    // same pattern.
    void setLPrintColumns(const xb::Value& v) { if (acceptLogical(v, "lPrintColumns")) m_lPrintColumns = v.toBool(); }
    xb::Value lPrivateDataSession() const { return m_lPrivateDataSession; }
    void setLPrivateDataSession(const xb::Value& v) { if (acceptLogical(v, "lPrivateDataSession")) m_lPrivateDataSession = v.toBool(); }
    xb::Value nOrientation() const { return m_nOrientation; }
    void setNOrientation(const xb::Value& v);
    xb::Value lLandscape() const { return m_lLandscape; }
    void setLLandscape(const xb::Value& v);
    xb::Value nPaperSize() const { return m_nPaperSize; }
    // Stored as the value itself, with no conversion, so a reader gets back the same kind of value
    // the caller gave. The ruler scale is treated alike.
    void setNPaperSize(const xb::Value& v) { m_nPaperSize = v; }
    xb::Value nRulerScale() const { return m_nRulerScale; }
    void setNRulerScale(const xb::Value& v) { m_nRulerScale = v; }
    xb::Value lNoDataEnvironment() const { return m_lNoDataEnvironment; }
    void setLNoDataEnvironment(const xb::Value& v) { if (acceptLogical(v, "lNoDataEnvironment")) m_lNoDataEnvironment = v.toBool(); }
    xb::Value lNoQuickReport() const { return m_lNoQuickReport; }
    void setLNoQuickReport(const xb::Value& v) { if (acceptLogical(v, "lNoQuickReport")) m_lNoQuickReport = v.toBool(); }
    xb::Value lTitleBand() const { return m_lTitleBand; }
    void setLTitleBand(const xb::Value& v) { if (acceptLogical(v, "lTitleBand")) m_lTitleBand = v.toBool(); }
    xb::Value lSummaryBand() const { return m_lSummaryBand; }
    void setLSummaryBand(const xb::Value& v) { if (acceptLogical(v, "lSummaryBand")) m_lSummaryBand = v.toBool(); }
    xb::Value lAdjustBandHeight() const { return m_lAdjustBandHeight; }
    void setLAdjustBandHeight(const xb::Value& v) { if (acceptLogical(v, "lAdjustBandHeight")) m_lAdjustBandHeight = v.toBool(); }

private:
    // These wrappers add the object and the property name, which lets the shared helper know whose
    // setting is being checked.
    bool acceptLogical(const xb::Value& v, const char* property) { return twreports::acceptLogical(this, v, property); }
    bool acceptNumber(const xb::Value& v, double low, double high, const char* property)
    {
        return twreports::acceptNumber(this, v, low, high, property);
    }
    void insertHeader(xb::Table& t);
    void insertBand(xb::Table& t, TWReportBand* band);
    // The row is taken by value, so it can be completed for this record while the caller's own row
    // stays unchanged and can serve again.
    int insertRecord(xb::Table& t, TWReportRow row, const TWReportObject* object);
    void appendRow(xb::Table& t, const TWReportRow& row, int* recno = nullptr);
    TWReportRow createReportRecord() const;
    double fontFactor(QObject* object, bool vertical);
    void loadRows(xb::Table& t);

    // A report has at most one of each of these bands, so each has its own member. Group bands
    // vary in number and live in m_groups instead.
    xb::Ref<TWReportBand> m_oTitleBand, m_oPageHeaderBand, m_oColumnHeaderBand, m_oDetailBand, m_oColumnFooterBand,
        m_oPageFooterBand, m_oSummaryBand;
    QList<std::pair<xb::Ref<TWReportGroup>, xb::Ref<TWReportGroup>>> m_groups;
    QList<xb::Ref<TWReportVariable>> m_variables;
    xb::Ref<TWReportDE> m_oDE;

    QString m_cReportFile;
    QString m_cFontName = QStringLiteral("Courier New");
    double m_nFontSize = 10;
    QString m_cUnits = QStringLiteral("C");
    double m_nVFactor = 0, m_nHFactor = 0;
    double m_nLeftMargin = 0, m_nColumnSpacing = 0, m_nWidth = 0;
    // Starts at 1 because a page that is not divided is a page of one column.
    int m_nColumns = 1;
    bool m_lSetHeaderWidth = false, m_lWholePage = false, m_lPrintColumns = false, m_lPrivateDataSession = false;
    // The orientation is held twice, as this number and as the logical below, each with its own
    // setter. Code that assigns one field directly leaves the other as it was.
    int m_nOrientation = 0;
    bool m_lLandscape = false;
    xb::Value m_nPaperSize = xb::Value(1);
    xb::Value m_nRulerScale = xb::Value(1);
    // The two lNo flags are negative and start true, while the title and summary bands start false
    // and have to be asked for.
    bool m_lNoDataEnvironment = true, m_lNoQuickReport = true, m_lTitleBand = false, m_lSummaryBand = false;
    bool m_lAdjustBandHeight = true;
    // These are bound with MEMBER, like m_lSetHeaderWidth: a write by property name lands straight
    // in the field, with no check and no effect on other settings.
    double m_nBand = 0, m_nHeight = 0, m_nRepWidth = 0;
    TWReportRow m_lastRow;     // the last row insertRecord converted
    // While this is true, the converted row is to be had from m_lastRow alone. It must be false
    // again before rows are meant for the table, otherwise insertRecord adds nothing.
    bool m_convertOnly = false; // insertRecord converts without appending
};
