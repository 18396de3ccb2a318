#pragma once
// The cross-tab writers (class library TWRXTab): TWROutputHTMLXTab writes a
// cross-tab report's table as an HTML page (the row fields, one column per
// column value with a cell per data field, the totals column and the
// column-totals row); TWROutputWordXTab is the same page styled for a word
// processor. The page comes from the built-in template or the user's one
// in the template folder, merged by the text-merge processor; templates
// reach the writer as loOutput and the running report as loReport. Every
// value, caption and heading is HTML-escaped.

#include "twreports/twroutputhtml.h"

#include "platform/runtime/array.h"

class TWReportXTab;

class TWROutputHTMLXTab : public TWROutputHTML {
    Q_OBJECT
    Q_PROPERTY(int nRowFields MEMBER m_nRowFields)
    Q_PROPERTY(xb::ArrayPtr aRowFields MEMBER m_aRowFields)
    Q_PROPERTY(QString cColumnField MEMBER m_cColumnField)
    Q_PROPERTY(QString cColumnFont MEMBER m_cColumnFont)
    Q_PROPERTY(QString cColumnTotals MEMBER m_cColumnTotals)
    Q_PROPERTY(QString cRowTotals MEMBER m_cRowTotals)

public:
    explicit TWROutputHTMLXTab(QObject* parent = nullptr);

    bool CreateFile() override;
    QString CreateStyleSheet() override;
    // The table's heading rows and body rows, for the built-in template.
    Q_INVOKABLE QString GetTableRows();

    int m_nRowFields = 0;
    xb::ArrayPtr m_aRowFields;
    QString m_cColumnField;
    QString m_cColumnFont;
    QString m_cColumnTotals;
    QString m_cRowTotals;

protected:
    // A cross-tab's table is small: it is made whole.
    void writeTableRows(QString& out, const std::function<void(QString&)>&) override { out += GetTableRows(); }

private:
    bool createCrossTabPage();
    TWReportXTab* report() const;
    QString dataCells(TWReportXTab& r, const QString& cls);
    QString emptyCells(TWReportXTab& r, int from, int to, const QString& cls);
};

class TWROutputWordXTab : public TWROutputHTMLXTab {
    Q_OBJECT

public:
    explicit TWROutputWordXTab(QObject* parent = nullptr) : TWROutputHTMLXTab(parent) {}
    QString CreateStyleSheet() override;
};
