/*
 * Wraps a Qt table whose columns and headers are objects with properties of their own.
 * setColumnCount creates or deletes these objects along with Qt's sections. At creation, initHook
 * lets SetupColumns pass read-only down, fill in default captions and apply the grid's font to the
 * headers. Header setters keep their value, write it to Qt's header item and refit the shared
 * header height. Columns and column() count from 1, while index() and Qt's sections count from 0.
 */
#include "twcommon/twgrid.h"

#include <QHeaderView>
#include <QStyle>

using xb::Value;

XB_REGISTER_CLASS(TWGrid, "twctrls");

// Red sits in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
qint64 TWColorToRgb(const QColor& c)
{
    return qint64(c.red()) + qint64(c.green()) * 256 + qint64(c.blue()) * 65536;
}

QColor TWRgbToColor(qint64 rgb)
{
    // Undoes TWColorToRgb: 33023 gives 33023 & 0xFF = 255 for red and 33023 >> 8 = 128 for green.
    // The masks drop bits above the third byte.
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// --- header and column ----------------------------------------------------------------

TWGridHeader::TWGridHeader(TWGrid* grid, QObject* column) : QObject(column), m_grid(grid), m_column(column)
{
    setObjectName(QStringLiteral("Header1"));
    m_font = grid->font();
}

void TWGridHeader::apply()
{
    auto col = static_cast<TWGridColumn*>(m_column);
    const int i = col->index();
    // A column outside the grid's list has index -1; caption and font then stay in the members and
    // nothing is drawn.
    if (i < 0)
        return;
    QTableWidgetItem* item = m_grid->horizontalHeaderItem(i);
    // Qt returns null for a section without an item; the table owns the one set here.
    if (!item) {
        item = new QTableWidgetItem;
        m_grid->setHorizontalHeaderItem(i, item);
    }
    item->setText(m_caption);
    item->setFont(m_font);
    m_grid->fitHeaderHeight();
}

void TWGridHeader::setCaption(const QString& c)
{
    m_caption = c;
    apply();
}

void TWGridHeader::setFontName(const QString& n)
{
    m_font.setFamily(n);
    apply();
}

void TWGridHeader::setFontSize(double s)
{
    // Qt reports -1 as the point size of a font set in pixels, so a size copied from such a font
    // leaves this one unchanged.
    if (s > 0)
        m_font.setPointSizeF(s);
    apply();
}

TWGridColumn::TWGridColumn(TWGrid* grid, int index) : QObject(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("Column%1").arg(index));
    m_header = new TWGridHeader(grid, this);
}

int TWGridColumn::index() const
{
    // Gives the 0-based section for the 1-based column(), so the first column yields 0, and -1
    // stands for a column not found.
    for (int i = 1; i <= m_grid->columnCount(); ++i)
        if (m_grid->column(i) == this)
            return i - 1;
    return -1;
}

int TWGridColumn::Width() const
{
    return m_grid->columnWidth(index());
}

void TWGridColumn::setWidth(int w)
{
    m_grid->setColumnWidth(index(), w);
}

void TWGridColumn::AddControl(const Value& toControl)
{
    if (QObject* c = toControl.toObject()) {
        c->setProperty("twGridColumn", QVariant::fromValue(static_cast<QObject*>(this)));
        // The list holds guarded pointers and takes no ownership: a control deleted elsewhere
        // turns null and controls() leaves it out.
        m_controls.append(c);
    }
}

QList<QObject*> TWGridColumn::controls() const
{
    QList<QObject*> out;
    for (const auto& c : m_controls)
        if (c)
            out.append(c);
    return out;
}

// --- grid --------------------------------------------------------------------------------

TWGrid::TWGrid(QWidget* parent) : QTableWidget(parent), TWControl(this)
{
    m_cAnchor = QStringLiteral("LRTB");
    // The user changes neither the header height nor the row height.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fitHeaderHeight();
}

void TWGrid::fitHeaderHeight()
{
    // Measured from the fonts, not from the sections: a grid made without
    // columns has none, and its header would stay 0 high.
    QHeaderView* h = horizontalHeader();
    const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 4;
    int height = QFontMetrics(h->font()).height() + margin;
    for (TWGridColumn* c : m_columns)
        height = std::max(height, QFontMetrics(c->header()->font()).height() + margin);
    if (h->count() > 0)
        height = std::max(height, h->sizeHint().height());
    // The height is fixed, so each change of header font or column count has to come back here.
    h->setFixedHeight(height);
}

TWGridColumn* TWGrid::column(int n) const
{
    return n >= 1 && n <= m_columns.size() ? m_columns[n - 1] : nullptr;
}

Value TWGrid::Columns(int n) const
{
    TWGridColumn* c = column(n);
    return c ? Value(static_cast<QObject*>(c)) : Value::null();
}

void TWGrid::setColumnCount(int n)
{
    n = qMax(0, n);
    // The sections must exist first: setCaption below reaches apply(), and index() searches no
    // further than Qt's column count. For the same reason the column joins the list before its
    // caption is set.
    QTableWidget::setColumnCount(n);
    while (m_columns.size() < n) {
        auto c = new TWGridColumn(this, int(m_columns.size()) + 1);
        m_columns.append(c);
        c->header()->setCaption(QStringLiteral("Header1"));
    }
    // Removing from the end keeps the numbers of the remaining columns. Each header is a child of
    // its column and is deleted with it.
    while (m_columns.size() > n)
        delete m_columns.takeLast();
    fitHeaderHeight();
}

void TWGrid::setFontName(const QString& n)
{
    TWSetFontName(this, n);
}

void TWGrid::setFontSize(double s)
{
    TWSetFontSize(this, s);
}

qint64 TWGrid::BackColor() const
{
    return TWColorToRgb(palette().color(QPalette::Base));
}

void TWGrid::setBackColor(qint64 rgb)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, TWRgbToColor(rgb));
    setPalette(p);
}

void TWGrid::SetupColumns()
{
    // Read-only is only passed down, not lifted: with the grid writable, columns and controls keep
    // their own setting.
    if (m_lReadOnly) {
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (TWGridColumn* c : m_columns) {
            c->m_lReadOnly = true;
            for (QObject* ctl : c->controls()) {
                if (xb::hasProperty(ctl, u"ReadOnly"))
                    xb::setProperty(ctl, u"ReadOnly", Value(true));
            }
        }
    }
    for (TWGridColumn* c : m_columns) {
        TWGridHeader* h = c->header();
        // A caption still starting with "Header1" counts as unset and is replaced when the column
        // has a control source; any other caption stays.
        if (h->Caption().startsWith(QLatin1String("Header1")) && !c->m_cControlSource.trimmed().isEmpty())
            h->setCaption(xb::callMethod(this, u"GetCaption", {Value(c->m_cControlSource)}).toString());
        h->setFontName(FontName());
        h->setFontSize(FontSize());
    }
    // Fitting comes last because the widths depend on the captions and fonts set above.
    if (m_lAutoFit)
        resizeColumnsToContents();
}

QString TWGrid::GetCaption(const QString& tcControlSource)
{
    // The field's name, as a word: "contact1.lastname" gives "Lastname".
    QString field = tcControlSource.trimmed().section(QLatin1Char('.'), -1);
    // An empty source, or one ending in a dot such as "contact1.", leaves no field name; returning
    // early also protects field[0] below.
    if (field.isEmpty())
        return tcControlSource;
    field = field.toLower();
    field[0] = field[0].toUpper();
    return field;
}

void TWGrid::Refresh()
{
    viewport()->update();
    for (TWGridColumn* c : m_columns) {
        for (QObject* ctl : c->controls()) {
            if (xb::hasMethod(ctl, u"Refresh"))
                xb::callMethod(ctl, u"Refresh");
        }
    }
}

void TWGrid::initHook()
{
    if (m_lAutoSetup)
        xb::callMethod(this, u"SetupColumns");
    controlInit();
}

void TWGrid::changeEvent(QEvent* e)
{
    QTableWidget::changeEvent(e);
    // setBackColor changes the palette, which brings another change event here; this test ends
    // that one at once.
    if (e->type() != QEvent::EnabledChange)
        return;
    if (isEnabled()) {
        // 0 counts as no colour saved.
        if (m_nBackColor != 0)
            setBackColor(m_nBackColor);
    } else {
        // Keeps the colour before the next lines replace it, for the enabled branch to put back.
        m_nBackColor = BackColor();
        const QWidget* p = parentWidget();
        setBackColor(TWColorToRgb(p ? p->palette().color(p->backgroundRole()) : palette().color(QPalette::Window)));
    }
}
