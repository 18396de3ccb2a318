#pragma once
// Spreadsheets of the report's rows (class library twreports):
// TWROutputExcel writes an .xlsx workbook itself (no spreadsheet program
// needed): captions in the first row, number formats from the columns'
// pictures, fonts, widths and alignment; percent columns are divided by 100
// as they are written, the cursor and the columns' masks stay as they are.
// TWROutputExcel2 writes an HTML table that a spreadsheet program opens as
// a sheet; its texts are HTML-escaped unless lNoHTMLEscaping is set.

#include "twreports/twroutput.h"

#include <QString>

class TWRField;

class TWROutputExcel : public TWROutputCopyTo {
    Q_OBJECT

public:
    explicit TWROutputExcel(QObject* parent = nullptr);
    bool PerformOutput() override;
    // The number format of a numeric column's picture ("$#,##0.00%"...);
    // empty without a mask.
    static QString numberFormat(const TWRField* f, bool keepPercent = true);
    // Percent values are divided by 100 for the sheet: two decimals or
    // more, or none (a column whose values are whole percents).
    static bool percentDivided(const TWRField* f);
};

class TWROutputExcel2 : public TWROutputCopyTo {
    Q_OBJECT
    Q_PROPERTY(QString cPreFormat MEMBER m_cPreFormat)
    Q_PROPERTY(QString cPostFormat MEMBER m_cPostFormat)
    Q_PROPERTY(bool lNoHTMLEscaping MEMBER m_lNoHTMLEscaping)

public:
    explicit TWROutputExcel2(QObject* parent = nullptr) : TWROutputCopyTo(parent) {}
    Q_INVOKABLE QString GetFormat(const xb::Value& toField);
    bool PerformOutput() override;

    QString m_cPreFormat;
    QString m_cPostFormat;
    bool m_lNoHTMLEscaping = false;
};
