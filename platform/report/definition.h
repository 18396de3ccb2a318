#pragma once
// A report definition (layout) as the runner sees it: the header's page
// settings, the bands in the order they print, their layout objects and the
// report variables. Read from a report definition table; every size and
// position is in 1/10000 inch.

#include "platform/table/dbf.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace xb::report {

// Row types of the definition table.
namespace objtype {
constexpr int Header = 1;
constexpr int Text = 5;
constexpr int Line = 6;
constexpr int Box = 7;
constexpr int Field = 8;
constexpr int Band = 9;
constexpr int Picture = 17;
constexpr int Variable = 18;
constexpr int DataEnvironment = 25;
} // namespace objtype

// Band codes (objcode of a band row).
enum class BandKind {
    Title = 0,
    PageHeader = 1,
    ColumnHeader = 2,
    GroupHeader = 3,
    Detail = 4,
    GroupFooter = 5,
    ColumnFooter = 6,
    PageFooter = 7,
    Summary = 8,
};

// The separator that follows every band in the table's vertical positions.
constexpr double bandSeparator = 2083.333;

// Calculations of fields and variables (totaltype).
enum class Calc { None = 0, Count, Sum, Average, Lowest, Highest, StdDev, Variance };

// When a calculation starts again (resettotal): 1 end of report, 2 each
// page, 3 each column, 5 + n group n.
struct Reset {
    enum Kind { Report, Page, Column, Group } kind = Report;
    int group = 0; // 1-based, for Group
    static Reset fromCode(int code);
};

struct FontSpec {
    QString face; // as the layout names it ("Arial")
    double size = 10;
    bool bold = false, italic = false, underline = false;
};

struct ReportObject {
    int type = objtype::Field;
    int row = 0;              // row number in the table, for messages
    double top = 0;           // inside the band
    double left = 0;
    double width = 0, height = 0;
    QString expr;             // field expression; text: the literal text
    QString picture;          // without its quotes
    FontSpec font;
    int align = 0;            // 0 left, 1 right, 2 centre
    int foreColor = -1, backColor = -1; // 0xBBGGRR, -1 default
    bool transparent = true;
    int floatMode = 1;        // 0 float, 1 fix to top, 2 fix to bottom
    bool stretch = false;
    bool stretchToTallest = false; // boxes and lines
    bool removeLineIfBlank = false;
    bool printRepeats = true;
    bool printInFirstWholeBand = true;
    bool printOnNewPage = false;   // print again when the band overflows
    int printOnGroupChange = 0;    // group number, 0 none
    QString printWhen;
    Calc calc = Calc::None;
    Reset reset;
    int penSize = 1, penPattern = 8;
    bool vertical = false;    // lines
    int curvature = 0;        // boxes
    bool imageFromFile = true;     // pictures
    QString imageSource;      // file name or general field
    int imageStretch = 0;     // 0 clip, 1 keep proportions, 2 fill the frame
    bool imageCentre = false;
};

struct Band {
    BandKind kind = BandKind::Detail;
    int row = 0;
    double height = 0;
    QString groupExpr;        // group header and footer
    int group = 0;            // 1-based group number (outermost 1)
    bool startOnNewPage = false;
    bool startInNewColumn = false;
    bool reprintHeader = false;    // group header on each page
    bool resetPage = false;
    double newPageWhenLessThan = 0;
    QString onEntry, onExit;
    bool withPageHeader = false, withPageFooter = false; // summary band
    QList<ReportObject> objects;   // ordered top to bottom, left to right
};

struct Variable {
    QString name;
    QString value;            // value expression
    QString initial;          // initial value expression, empty: by type
    Calc calc = Calc::None;
    Reset reset;
};

struct PageSettings {
    int paperCode = 1;        // Windows paper code
    bool landscape = false;
    double paperWidth = 85000, paperHeight = 110000; // after orientation
    bool wholePage = false;   // positions from the paper's edge, not the printable area
    double leftMargin = 0;
    int columns = 1;
    double columnWidth = -1;  // -1: the whole width
    double columnSpacing = 0;
    bool acrossFirst = false; // multi-column records go left to right first (labels)
    FontSpec font;
    int copies = 1;
    // The printable area: 1/4 inch in from each edge unless whole page.
    double originX() const { return wholePage ? 0 : 2500; }
    double originY() const { return wholePage ? 0 : 2500; }
    double bodyWidth() const { return paperWidth - 2 * originX(); }
    double bodyHeight() const { return paperHeight - 2 * originY(); }
};

struct ReportDefinition {
    PageSettings page;
    QList<Band> bands;        // title, page header, column header, group headers 1..n,
                              // detail, group footers n..1, column footer, page footer, summary
    QList<Variable> variables;
    QStringList warnings;     // rows skipped while reading
    int groupCount() const;
    const Band* band(BandKind kind, int group = 0) const;
    bool usesPageTotal() const; // some expression names _PAGETOTAL
};

// Paper sizes by Windows paper code 1..41: width and length in inches.
// Codes outside that range give letter size.
struct PaperSize {
    double width, length;
};
PaperSize paperSize(int code);

// Reads a report definition table (rows of the platform "WINDOWS"). Throws
// xb::Error with a message that names the row for a table that is not a
// definition (missing columns), sizes that are negative or larger than a
// page could ever be, expressions that do not parse, and bands taller than
// the page. Rows of types the runner does not draw are skipped with a
// warning.
ReportDefinition readDefinition(const QString& path);

// The columns of a definition table, for making a new empty one.
QList<FieldDef> definitionColumns();
// A new, empty definition table at path (replacing a file of that name).
void createDefinitionTable(const QString& path);

} // namespace xb::report
