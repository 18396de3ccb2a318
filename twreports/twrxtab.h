#pragma once
// TWReportXTab (class library TWRXTab): the report object of cross-tab
// reports. The data engine summarises the report's data fields by its row
// fields and its one column field; CreateTempFRX turns that summary into
// the cross-tab cursor (one record per cell, with row totals, subtotal
// rows, column totals, a grand total and one blank record, in MAINKEY
// order) and generates a layout that prints the table with as many
// columns as fit a page, further columns on further pages beside the same
// rows. The layout's fields call GetColumn, GetCell, NewPage and NewRow
// while the report runner prints.
//
// Every record carries its role in _ROLE, so totals and subtotals are told
// apart from data whatever the data's texts are:
//   D detail cell, R row total, S subtotal cell, U subtotal total,
//   C column total, G grand total, B the blank record.
// R, U and G are the totals column; their key sorts after every value
// column of their row.

#include "twreports/twrquick.h"

#include "platform/runtime/array.h"
#include "platform/runtime/object.h"

#include <QHash>

namespace xb {
class WorkArea;
}

namespace twrxtab {
// Properties of the report's field objects, read by name.
inline QString prop(QObject* o, const char16_t* name)
{
    return xb::getProperty(o, name).toString();
}
inline int iprop(QObject* o, const char16_t* name)
{
    return xb::getProperty(o, name).toInt();
}
} // namespace twrxtab

class TWReportXTab : public TWReportQuick {
    Q_OBJECT
    Q_CLASSINFO("xbSideEffectFree", "GetColumn GetCell CellShown NewPage NewRow")
    Q_PROPERTY(int nColsPerPage MEMBER m_nColsPerPage)
    Q_PROPERTY(bool lDoneVert MEMBER m_lDoneVert)
    Q_PROPERTY(QString cVertKey MEMBER m_cVertKey)
    Q_PROPERTY(int nTotalHPages MEMBER m_nTotalHPages)
    Q_PROPERTY(QString cRowFields MEMBER m_cRowFields)
    Q_PROPERTY(int nDataFields MEMBER m_nDataFields)
    Q_PROPERTY(double nColWidth MEMBER m_nColWidth)
    Q_PROPERTY(int nTotColumns MEMBER m_nTotColumns)
    Q_PROPERTY(double nColSize MEMBER m_nColSize)
    Q_PROPERTY(QString cTotals MEMBER m_cTotals)
    Q_PROPERTY(xb::ArrayPtr aColumnHeadings MEMBER m_aColumnHeadings)
    Q_PROPERTY(xb::ArrayPtr aColumns MEMBER m_aColumns)

public:
    explicit TWReportXTab(QObject* parent = nullptr);

    // Print-time functions of the layout.
    Q_INVOKABLE QString GetColumn(int tnSlot);
    Q_INVOKABLE xb::Value GetCell(int tnSlot, const QString& tcField);
    // Whether the slot prints cells on this line: it has a column, the
    // line is a row of the table (not the blank line or a filler line).
    Q_INVOKABLE bool CellShown(int tnSlot);
    Q_INVOKABLE QString NewPage();
    Q_INVOKABLE QString NewRow();

    // The select-list expression that turns a row or column field into its
    // text of a width, under its own name.
    Q_INVOKABLE QString GetSelectField(const QString& tcField, const QString& tcType, int tnLen,
                                       const QString& tcPicture, bool tlColumn = false);

    bool BeforeCreateCursor(const xb::Value& toReportEngine) override;
    void AfterCreateCursor(const xb::Value& toReportEngine, bool tlCursorCreated) override;
    bool CreateTempFRX() override;

    TWReportBand* CreatePageHeaderBand(TWReportFile* file) override;
    void SetupReportObjectProperties(TWReportFile* file) override;
    void InsertDetailBandObjects(TWReportFile* file, TWReportBand* header, TWReportBand* detail,
                                 TWReportBand* summary) override;
    void CreateReportVariables(TWReportFile*) override {}
    void CheckWidth(TWReportFile*) override {}

    // The MAINKEY expression of the cursor's fields, and a key as the tag
    // holds it: _SORT, the row texts, the totals-column mark, the column text.
    QString mainKeyExpression() const;
    static QString cellKey(const QString& sort, const QString& rowKey, bool totalsColumn, const QString& column);
    // The column's position (1-based) in aColumnHeadings of a stored column
    // value; the totals column for a totals record. 0 when unknown.
    int columnPosition(const QString& stored, bool totalsColumn) const;
    static bool isTotalsRole(const QString& role);

    int m_nColsPerPage = 0;
    bool m_lDoneVert = false;
    QString m_cVertKey;
    int m_nTotalHPages = 0;
    QString m_cRowFields;
    int m_nDataFields = 0;
    double m_nColWidth = 0;
    int m_nTotColumns = 0;
    double m_nColSize = 0;
    QString m_cTotals;
    xb::ArrayPtr m_aColumnHeadings;
    xb::ArrayPtr m_aColumns;

    // One row or column field as the builder and the layout use it.
    struct RoleField {
        QObject* field = nullptr;
        QString name;     // cursor name, upper case
        QString type;     // type letter in the summary
        int width = 0;    // of its text in the cross-tab cursor
        QString picture;
        QString expression; // GetSelectField
        bool subtotals = false;
    };
    QList<RoleField> m_rowFields;
    RoleField m_columnField;
    QList<QObject*> m_dataFields;

private:
    void collectFields(xb::WorkArea& summary);
    void buildColumnList(xb::WorkArea& cursor, bool crossTab);
    void buildCursor(xb::WorkArea& summary);
    void measureHeadings();
    void buildColumns(xb::WorkArea& cursor);
    xb::WorkArea* cursorArea() const;
    int horizontalPage() const;
    QString rowKeyOfCurrent(xb::WorkArea& a) const;
    QString keyOfCurrent(xb::WorkArea& a) const;

    QString m_cTotalsWord, m_cSubtotalWord, m_cQuarterWord;
    QString m_cColumnFont;
    double m_nColumnFontSize = 0;
    double m_nWidestHeadingWord = 0;
    QHash<QString, int> m_columnIndex; // stored value -> position in aColumnHeadings
    // The column field's format before a day-keyed date-time column was
    // given its date-only code for the summary (null when untouched).
    QString m_savedColumnFormat;
    QObject* m_formatChangedField = nullptr;
};
