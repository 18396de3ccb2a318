#pragma once
// TWReportQuick: the report object of quick reports. Each run generates a
// columnar layout from the report's columns (page header with the report
// header, date, user and page number; column headings between two rules;
// a detail line; group headers and footers with counts and totals; a
// summary with the record count; the page footer) and prints it like any
// other layout. Every step is its own virtual method so that reports built
// on this one (the cross-tab report) can redefine some of them.

#include "twreports/twrfrx.h"
#include "twreports/twrreportfile.h"

namespace xb {
class Table;
}


class TWReportQuick : public TWReportFRX {
    Q_OBJECT
    Q_PROPERTY(bool lSupportAutoFit MEMBER m_lSupportAutoFit)
    Q_PROPERTY(bool lSummaryBand MEMBER m_lSummaryBand)
    Q_PROPERTY(bool lEraseReport MEMBER m_lEraseReport)

public:
    explicit TWReportQuick(QObject* parent = nullptr);

    bool CreateTempFRX() override;

    // The steps of the generated layout, in the order CreateTempFRX runs them.
    virtual TWReportFile* CreateReportObject();
    virtual TWReportBand* CreatePageHeaderBand(TWReportFile* file);
    virtual TWReportBand* CreateDetailBand(TWReportFile* file);
    virtual TWReportBand* CreatePageFooterBand(TWReportFile* file);
    virtual TWReportBand* CreateSummaryBand(TWReportFile* file);
    virtual void SetupReportObjectProperties(TWReportFile* file);
    virtual void InsertDetailBandObjects(TWReportFile* file, TWReportBand* header, TWReportBand* detail,
                                         TWReportBand* summary);
    virtual void SetReportFieldProperties(QObject* field);
    virtual void GetFieldWidth(const QString& fieldName);
    virtual void InsertField(TWReportFile* file, TWReportBand* header, TWReportBand* detail, TWReportBand* summary,
                             QObject* field, bool noDirectives);
    virtual void InsertColumnHeading(TWReportBand* header);
    virtual void InsertDetailBand(TWReportFile* file, TWReportBand* detail, QObject* field, bool noDirectives);
    virtual void InsertSummaryExpression(TWReportBand* summary);
    virtual void InsertSummaryGroupFooter(TWReportBand* footer, int group);
    virtual TWReportBand* CreateGroupHeaderBand(TWReportBand* header, TWReportFile* file);
    virtual void InsertGroupCaption(TWReportBand* band, QObject* field, int group);
    virtual void InsertGroupExpression(TWReportBand* band, QObject* field, int group);
    virtual TWReportBand* CreateGroupFooterBand(TWReportFile* file, int group);
    virtual void InsertGroupFooterExpression(TWReportBand* footer, QObject* field);
    virtual void CreateReportTotalVariables(TWReportFile* file);
    virtual int GetReportMinWidth();
    virtual void InsertPageHeaderObjects(TWReportBand* header);
    virtual void InsertPageHeader(TWReportBand* header);
    virtual void InsertDate(TWReportBand* header);
    virtual void InsertUser(TWReportBand* header);
    virtual void InsertPageNumber(TWReportBand* header);
    virtual void CreateBlankLines(TWReportBand* header);
    virtual void InsertSummaryBandObjects(TWReportBand* summary);
    virtual void CreateReportVariables(TWReportFile* file);
    virtual void InsertPageFooterObjects(TWReportBand* footer);
    virtual void CheckWidth(TWReportFile* file);

    // Whether this run's output reads the layout's widths: printing,
    // previewing, mail and the page converters do; a file writer of the
    // rows (text, comma-delimited, XML, table, the workbook, the HTML
    // table) takes its columns from the report's fields and never looks at
    // the layout, so its run need not measure every value to fit them.
    bool widthsNeeded() const;

    // The widest value of a numeric column as it prints: for a summed
    // column its picture is made to hold the total too.
    QString fittedNumber(xb::Table& table, int column);

    // The widest value of the current column as its group texts print it,
    // in characters of its font (0 without the result cursor).
    double widestGroupValue(bool bold);
    // Group header values and footer labels reach to the band's end (or to
    // the first total on the label's line), so long group values never wrap.
    void widenGroupTexts();

    // A summary's rows stand for several records each (GROUPCOUNT): counts
    // and totals then run over those records, not over the rows.
    bool totalsOverRecords() const;
    // What a record count variable adds per row: GROUPCOUNT or 1.
    QString recordsPerRow() const;
    // A total field of the current column, at the group level (0: the
    // report), made to total over the records a summary row stands for.
    void totalOverRecords(QObject* total, int group);

    // The lowest group level whose header holds the columns of this
    // column's table (its group column includes all fields); 0 for none.
    int includingGroup(QObject* field) const;
    // The table of a report column: its alias, else the part of its name
    // before the ".".
    static QString tableOf(QObject* field);

    // The report's columns in column order (nOrder; unnumbered ones last).
    static QList<QObject*> columnsInOrder(const xb::Value& collection);
    // Width of a text in characters of a font (its "N" over 1.044 is one).
    static double textWidth(const QString& text, const QString& font, double size, bool bold);

    bool m_lSupportAutoFit = true, m_lSummaryBand = true, m_lEraseReport = true;
    // Columns are fitted to their values in this generation (widthsNeeded).
    bool m_fitToValues = true;

    // The state of one generation; the per-column values hold the column
    // being laid out.
    double m_nReportWidth = 0, m_nNextHPos = 0, m_nReportHPos = 0, m_nSummaryVPos = 0;
    int m_nReportVPos = 0, m_nNumberOfGroups = 0, m_nReportGroup = 0;
    bool m_lReportTotals = false, m_lReportGroupCount = false;
    QString m_cReportFontName, m_cReportField, m_cReportColumn, m_cReportPicture, m_cReportAlign, m_cReportTotal,
        m_cReportFieldType, m_cReportDataType, m_cReportCursorFieldName, m_cReportAliasFieldName,
        m_cReportFieldInputMask, m_cReportFieldFormat;
    double m_nReportFontSize = 0, m_nReportFieldWidth = 0, m_nReportFieldWidthBold = 0, m_nPaperWidth = 0,
           m_nReportHFactor = 0, m_nReportFieldHPosition = -1;
    bool m_lReportFieldAutoFit = false, m_lReportBold = false;
    double m_nReportFieldForeColor = -1, m_nReportFieldBackColor = -1;
    struct Group {
        double footerEnd = 0;
        int nextLine = 1;
        TWReportBand* header = nullptr;
        // The footer's label and the header's values: they take the band's
        // width once every column is laid out.
        QObject* footerLabel = nullptr;
        TWReportBand* footer = nullptr;
        QList<QObject*> headerValues;
        // The table whose columns print inside this group's header.
        QString includeAlias;
    };
    QList<Group> m_aReportGroups;
    QString m_lastFieldComment;

private:
    xb::Ref<TWReportFile> m_file; // the layout being generated, during CreateTempFRX only
};
