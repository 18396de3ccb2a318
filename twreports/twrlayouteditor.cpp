/*
 * Lets a user change a report's layout with mouse, keys, menu and dialogs, then writes the result
 * back into the report's table. TWREditLayout creates the form, loads a definition and shows it;
 * the canvas draws that definition and turns pointer and key input into changes on the editor's
 * copy of it, naming objects by band index and object index. Edits to bands keep one order:
 * remember() stores the bands for Undo, the objects are looked up and changed, then changed()
 * resizes, repaints and refreshes the menu. Positions and sizes are in 1/10000 inch, and the
 * canvas scale turns them into pixels. Save packs the table and loads it again, so the row numbers
 * held in memory match the file.
 */
#include "twreports/twrlayouteditor.h"

#include "twreports/twrcontrols.h"

#include "twcommon/twbase.h"
#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/parser.h"
#include "platform/report/fonts.h"
#include "platform/report/pages.h"
#include "platform/report/runner.h"
#include "platform/runtime/error.h"
#include "platform/table/table.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace xb::report;
using xb::Value;

TW_REGISTER_FORM(TWRLayoutEditor, "TWReports");

namespace {

// Number of band snapshots kept for Undo. The 51st remember() drops the oldest one, and from then
// on the loaded state can't be reached by undoing.
constexpr int kUndoDepth = 50;

QString localText(const char* id, const char* english)
{
    return TWLocalizedText(QLatin1String(id), QString::fromUtf8(english));
}

// The report layout menu: pads and items with their prompts, shortcuts and
// status-bar texts.
struct MenuItem {
    const char* prompt;
    const char* shortcut;
    const char* status;
    // Points to the editor member that buildMenu fills with the created action, so the menu table
    // can name the target before the action exists. It is null for separators.
    QAction* TWRLayoutEditor::*action;
};

QString qtPrompt(const char* prompt)
{
    return TWCaptionForDisplay(QString::fromUtf8(prompt));
}

// Checks the syntax without evaluating the expression. *why is written only on failure: it takes
// the error's own message, or the text for its number when that message is empty.
bool parses(const QString& expression, QString* why)
{
    try {
        xb::lang::Parser parser(expression);
        (void)parser.parseAll();
    } catch (const xb::Error& e) {
        *why = e.message().isEmpty() ? xb::errorMessageText(e.number(), e.parameter()) : e.message();
        return false;
    }
    return true;
}

} // namespace

// Turns layout text into a quoted string expression for the table. Double quotes are the default;
// text that holds a double quote but no single quote is wrapped in single quotes instead, so 5"
// pipe becomes '5" pipe'.
QString TWRLayoutTextLiteral(const QString& text)
{
    if (text.contains(u'"') && !text.contains(u'\''))
        return u'\'' + text + u'\'';
    return u'"' + text + u'"';
}

// --- the canvas ------------------------------------------------------------

TWRLayoutCanvas::TWRLayoutCanvas(TWRLayoutEditor* editor) : QWidget(editor), m_editor(editor)
{
    setObjectName(QStringLiteral("cntLayout"));
    setAccessibleName(localText("LBL_CAP_LAYOUT", "Layout"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xE8, 0xE8, 0xE8));
    setPalette(p);
}

// Pixels per layout unit: 10000 units make 96 pixels, so a 1250 unit grid step is 12 pixels wide.
// paintEvent passes the same 96 to drawPage, and the two must stay equal or the drawn objects
// drift away from their hit areas.
double TWRLayoutCanvas::scale() const
{
    return 96.0 / 10000.0;
}

// The size covers the stacked bands with their bars, plus one pixel so the last edge is visible.
// The scroll area doesn't resize the canvas, so the editor applies this hint itself after loading
// and after edits.
QSize TWRLayoutCanvas::sizeHint() const
{
    const ReportDefinition& d = m_editor->definition();
    const int bands = int(d.bands.size());
    return QSize(int(d.page.bodyWidth() * scale()) + 1, int(bandTop(bands)) + 1);
}

// Pixel position of a band's upper edge, found by adding the scaled heights and name bars of the
// bands before it. With a first band of 5000 units, band 1 starts at 48 + kBarHeight. Passing the
// number of bands gives the bottom of the whole layout, which sizeHint uses.
double TWRLayoutCanvas::bandTop(int band) const
{
    const ReportDefinition& d = m_editor->definition();
    double y = 0;
    for (int i = 0; i < band && i < d.bands.size(); ++i)
        y += d.bands[i].height * scale() + kBarHeight;
    return y;
}

// Rectangle of an object in canvas pixels. The object's top is relative to its band, so the band's
// own top is added. A reference that resolves to nothing gives an empty rectangle, which contains
// no point and therefore can't be hit.
QRectF TWRLayoutCanvas::objectRect(const TWRLayoutRef& ref) const
{
    const ReportObject* o = m_editor->object(ref);
    if (!o)
        return QRectF();
    const double k = scale();
    QRectF r(o->left * k, bandTop(ref.band) + o->top * k, o->width * k, o->height * k);
    // Lines are thin: they are hit and outlined a few dots around.
    if (r.width() < 4)
        r.adjust(-2, 0, 2, 0);
    // Width and height are tested separately, so a horizontal line grows in height alone: one that
    // is 1 pixel high gets a rectangle 5 pixels high.
    if (r.height() < 4)
        r.adjust(0, -2, 0, 2);
    return r;
}

// Searches bands and objects from last to first, the reverse of the painting order, so a click
// takes the object seen on top. A miss returns a default reference, which callers recognise by its
// negative band.
TWRLayoutRef TWRLayoutCanvas::objectAt(const QPointF& p) const
{
    const ReportDefinition& d = m_editor->definition();
    // The object drawn last lies on top.
    for (int b = int(d.bands.size()) - 1; b >= 0; --b)
        for (int i = int(d.bands[b].objects.size()) - 1; i >= 0; --i)
            if (objectRect({b, i}).contains(p))
                return {b, i};
    return {};
}

// Paints band by band: white area, grid dots, the objects, dotted frames, then the name bar below
// the band. Selection marks come after the loop so that no later band or bar can cover them.
void TWRLayoutCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ReportDefinition& d = m_editor->definition();
    const double k = scale();
    const double width = d.page.bodyWidth() * k;
    for (int b = 0; b < d.bands.size(); ++b) {
        const Band& band = d.bands[b];
        const double top = bandTop(b);
        const QRectF area(0, top, width, band.height * k);
        painter.fillRect(area, Qt::white);
        // Dots closer than 4 pixels are left out, as they would merge into a grey area. The 1 mm
        // grid is 393.7 * 0.0096 = 3.8 pixels, so it shows no dots although snapping still works;
        // the 1/16 inch grid is 6 pixels and is drawn.
        if (m_editor->m_lSnapToGrid && m_editor->m_nGrid * k >= 4) {
            painter.setPen(QColor(0xC8, 0xC8, 0xC8));
            for (double gy = 0; gy <= band.height; gy += m_editor->m_nGrid)
                for (double gx = 0; gx <= d.page.bodyWidth(); gx += m_editor->m_nGrid)
                    painter.drawPoint(QPointF(gx * k, top + gy * k));
        }
        Page page;
        for (const ReportObject& o : band.objects)
            page.items << designItems(o, d.page, o.left, o.top);
        // The objects were laid out relative to their band, so the painter is moved to the band's
        // top and clipped to its area. Restoring must come before the frames are drawn, because
        // objectRect already includes the band's top and would be shifted twice.
        painter.save();
        painter.translate(0, top);
        painter.setClipRect(QRectF(0, 0, width, band.height * k));
        drawPage(painter, page, 96);
        painter.restore();
        // Text and field objects show their frames, so empty ones can be found.
        painter.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < band.objects.size(); ++i)
            if (band.objects[i].type == objtype::Field || band.objects[i].type == objtype::Text)
                painter.drawRect(objectRect({b, i}));
        // The bar lies below the band it names and belongs to no object, so clicking it clears the
        // selection.
        const QRectF bar(0, top + band.height * k, width, kBarHeight);
        painter.fillRect(bar, QColor(0xD0, 0xD8, 0xE8));
        painter.setPen(QColor(0x30, 0x30, 0x40));
        painter.drawLine(bar.topLeft(), bar.topRight());
        painter.drawText(bar.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("\u25B2 ") + TWRLayoutEditor::bandName(band));
    }
    painter.setPen(QPen(QColor(0x20, 0x60, 0xD0), 1));
    for (const TWRLayoutRef& ref : m_editor->selection()) {
        const QRectF r = objectRect(ref);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        painter.setBrush(QColor(0x20, 0x60, 0xD0));
        // The painted handle is 6 pixels square around the corner; mousePressEvent accepts a 10
        // pixel square there, so it is easier to grab.
        painter.drawRect(QRectF(r.right() - 3, r.bottom() - 3, 6, 6));
    }
}

// Decides what a drag will do and stores copies of the selected objects in m_before.
// mouseMoveEvent pairs those copies with the selection by index, so both must be taken from the
// same list in the same order.
void TWRLayoutCanvas::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF p = e->position();
    QList<TWRLayoutRef> sel = m_editor->selection();
    // The handle at a selected object's bottom right corner resizes it.
    for (const TWRLayoutRef& ref : sel) {
        const QRectF r = objectRect(ref);
        if (QRectF(r.right() - 5, r.bottom() - 5, 10, 10).contains(p)) {
            m_drag = Drag::Resize;
            m_editor->select({ref});
            m_pressAt = p;
            m_before = {*m_editor->object(ref)};
            m_moved = false;
            return;
        }
    }
    const TWRLayoutRef hit = objectAt(p);
    if (hit.band < 0) {
        m_editor->select({});
        m_drag = Drag::None;
        return;
    }
    // Ctrl toggles the object in the selection. A plain click on an object already selected leaves
    // the selection as it is, so a group can be dragged by one of its members.
    if (e->modifiers() & Qt::ControlModifier) {
        if (sel.contains(hit))
            sel.removeAll(hit);
        else
            sel << hit;
    } else if (!sel.contains(hit)) {
        sel = {hit};
    }
    m_editor->select(sel);
    // An object just removed with Ctrl must not drag the remaining ones, so the drag starts only
    // if it is still selected.
    m_drag = sel.contains(hit) ? Drag::Move : Drag::None;
    m_pressAt = p;
    m_before.clear();
    for (const TWRLayoutRef& ref : m_editor->selection())
        m_before << *m_editor->object(ref);
    m_moved = false;
}

// Recomputes the objects from their state at the press plus the whole distance moved. Adding up
// small steps would lose them to snapping: with a 1250 grid, moves of 100 units would each round
// back to the start.
void TWRLayoutCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (m_drag == Drag::None || !(e->buttons() & Qt::LeftButton))
        return;
    const QPointF d = (e->position() - m_pressAt) / scale();
    if (!m_moved) {
        // Movement under 3 pixels counts as a click, so selecting an object with an unsteady hand
        // neither shifts it nor adds an undo step.
        if ((e->position() - m_pressAt).manhattanLength() < 3)
            return;
        // The state before the drag is the step Undo returns to.
        QList<Band> now = m_editor->definition().bands;
        const QList<TWRLayoutRef> sel = m_editor->selection();
        for (int i = 0; i < sel.size() && i < m_before.size(); ++i)
            *m_editor->object(sel[i]) = m_before[i];
        // Runs once per drag, on the first real movement, so the whole drag is undone in one step.
        m_editor->remember();
        m_moved = true;
    }
    const QList<TWRLayoutRef> sel = m_editor->selection();
    ReportDefinition& def = m_editor->definition();
    for (int i = 0; i < sel.size() && i < m_before.size(); ++i) {
        ReportObject* o = m_editor->object(sel[i]);
        const ReportObject& was = m_before[i];
        const double bandHeight = def.bands[sel[i].band].height;
        if (m_drag == Drag::Move) {
            // The limit is applied after snapping, so an object at the right edge may stop off the
            // grid. The inner max keeps the upper bound from going below zero, which std::clamp
            // requires; an object wider than the page body is held at 0.
            o->left = std::clamp(m_editor->snapped(was.left + d.x()), 0.0, std::max(def.page.bodyWidth() - o->width, 0.0));
            o->top = std::clamp(m_editor->snapped(was.top + d.y()), 0.0, std::max(bandHeight - o->height, 0.0));
        } else {
            // Snaps the right edge rather than the width, then subtracts the fixed left side. With
            // left 300, width 1000 and a 1250 grid, a drag of 1000 puts the edge at 2300, which
            // snaps to 2500 and gives a width of 2200.
            o->width = std::max(m_editor->snapped(was.left + was.width + d.x()) - was.left, 0.0);
            o->height = std::clamp(m_editor->snapped(was.top + was.height + d.y()) - was.top, 0.0, bandHeight - was.top);
        }
    }
    update();
}

// Only a drag that really moved something needs changed(); during the drag the canvas was
// repainted but the menu was not refreshed.
void TWRLayoutCanvas::mouseReleaseEvent(QMouseEvent*)
{
    if (m_moved)
        m_editor->changed();
    m_drag = Drag::None;
    m_moved = false;
}

void TWRLayoutCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    const TWRLayoutRef hit = objectAt(e->position());
    if (hit.band < 0)
        return;
    m_editor->select({hit});
    m_editor->ObjectProperties();
}

// Arrow keys move the selected objects by one step, and with Shift they change the size. Every
// arrow press that finds a selection calls remember() once, so it is one undo step for the whole
// group. Other keys go to the base class, apart from Delete.
void TWRLayoutCanvas::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) {
        if (key == Qt::Key_Delete) {
            m_editor->Clear();
            return;
        }
        QWidget::keyPressEvent(e);
        return;
    }
    const QList<TWRLayoutRef> sel = m_editor->selection();
    if (sel.isEmpty())
        return;
    // Must come before the objects are looked up, so that the changes go into the current bands
    // and not into the stored snapshot.
    m_editor->remember();
    const double s = m_editor->step();
    const double dx = key == Qt::Key_Left ? -s : key == Qt::Key_Right ? s : 0;
    const double dy = key == Qt::Key_Up ? -s : key == Qt::Key_Down ? s : 0;
    ReportDefinition& def = m_editor->definition();
    for (const TWRLayoutRef& ref : sel) {
        ReportObject* o = m_editor->object(ref);
        const double bandHeight = def.bands[ref.band].height;
        if (e->modifiers() & Qt::ShiftModifier) {
            o->width = std::max(m_editor->snapped(o->left + o->width + dx) - o->left, 0.0);
            o->height = std::clamp(m_editor->snapped(o->top + o->height + dy) - o->top, 0.0, bandHeight - o->top);
        } else {
            // The sum is snapped, not the step, so an object off the grid is brought onto it: left
            // 1300 with Right and a 1250 grid gives 2550, snapped to 2500. The other axis is
            // snapped too, even though its step is 0.
            o->left = std::clamp(m_editor->snapped(o->left + dx), 0.0, std::max(def.page.bodyWidth() - o->width, 0.0));
            o->top = std::clamp(m_editor->snapped(o->top + dy), 0.0, std::max(bandHeight - o->height, 0.0));
        }
    }
    m_editor->changed();
}

// A right click on an unselected object selects it alone, while one inside the selection keeps the
// group, so the font choice can apply to several objects. Closing the menu without a choice
// returns null, which matches neither action.
void TWRLayoutCanvas::contextMenuEvent(QContextMenuEvent* e)
{
    const TWRLayoutRef hit = objectAt(e->pos());
    if (hit.band < 0)
        return;
    if (!m_editor->selection().contains(hit))
        m_editor->select({hit});
    QMenu menu(this);
    QAction* font = menu.addAction(qtPrompt("\\<Font..."));
    QAction* props = menu.addAction(qtPrompt("\\<Properties..."));
    const ReportObject* o = m_editor->object(hit);
    font->setEnabled(o && (o->type == objtype::Field || o->type == objtype::Text));
    QAction* chosen = menu.exec(e->globalPos());
    if (chosen == font)
        m_editor->ChooseFont();
    else if (chosen == props)
        m_editor->ObjectProperties();
}

// --- the editor --------------------------------------------------------------

TWRLayoutEditor::TWRLayoutEditor(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWRLayoutEditor"));
    setWindowTitle(localText("FRM_CAP_LAYOUT_EDITOR", "Report Layout"));
    setMinimumSize(640, 420);
    // The canvas comes first because the scroll area and the handlers below use it. Likewise
    // buildMenu() has to run before refreshActions(), which dereferences the actions it creates.
    canvas = new TWRLayoutCanvas(this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrLayout"));
    scroll->setWidget(canvas);
    scroll->setWidgetResizable(false);
    scroll->setBackgroundRole(QPalette::Dark);
    chkSnap = twreports::control<QCheckBox>(this, "chkSnap", "CHK_CAP_SNAP_TO_GRID", "S\\<nap to grid");
    chkSnap->setChecked(m_lSnapToGrid);
    cboGrid = twreports::control<QComboBox>(this, "cboGrid", "LBL_CAP_GRID", "\\<Grid");
    for (const auto& [label, size] : {std::pair{"1/16 in", 625.0}, {"1/8 in", 1250.0}, {"1/4 in", 2500.0}, {"1 mm", 393.7}})
        cboGrid->addItem(QString::fromLatin1(label), size);
    // The handlers are connected after the initial values are set, so this call doesn't assign
    // m_nGrid. The member's starting value and this index have to agree on 1/8 inch.
    cboGrid->setCurrentIndex(1);
    auto* gridLabel = new QLabel(TWCaptionForDisplay(localText("LBL_CAP_GRID", "\\<Grid")), this);
    gridLabel->setBuddy(cboGrid);
    connect(chkSnap, &QCheckBox::toggled, this, [this](bool on) {
        m_lSnapToGrid = on;
        canvas->update();
    });
    connect(cboGrid, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_nGrid = cboGrid->itemData(i).toDouble();
        canvas->update();
    });
    statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("sbrLayout"));
    statusBar->setSizeGripEnabled(false);
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("mnuLayout"));
    buildMenu();
    auto* options = new QHBoxLayout;
    options->addWidget(chkSnap);
    options->addSpacing(12);
    options->addWidget(gridLabel);
    options->addWidget(cboGrid);
    options->addStretch(1);
    auto* main = new QVBoxLayout(this);
    main->setMenuBar(menuBar);
    main->addLayout(options);
    main->addWidget(scroll, 1);
    main->addWidget(statusBar);
    refreshActions();
}

void TWRLayoutEditor::buildMenu()
{
    // TWRRepMenu: File, Edit and Help; the commands act on this window.
    struct Pad {
        const char* prompt;
        const char* status;
        QList<MenuItem> items; // a null prompt is a separator
    };
    const QList<Pad> pads = {
        {"\\<File", "Closes, saves or reverts the layout and changes its page",
         {{"\\<Close", "", "Closes the current file", &TWRLayoutEditor::actClose},
          {"\\<Save", "Ctrl+S", "Saves changes to the current file", &TWRLayoutEditor::actSave},
          {"\\<Revert", "", "Reverts the current file to the last saved version", &TWRLayoutEditor::actRevert},
          {"Page Set\\<up...", "", "Changes the page layout and printer settings", &TWRLayoutEditor::actPageSetup}}},
        {"\\<Edit", "Edits text or current selection",
         {{"\\<Undo", "Ctrl+Z", "Undoes the last command or action", &TWRLayoutEditor::actUndo},
          {"Re\\<do", "Ctrl+R", "Repeats the last command or action", &TWRLayoutEditor::actRedo},
          {nullptr, nullptr, nullptr, nullptr},
          {"Cu\\<t", "Ctrl+X", "Removes the selection and places it onto the Clipboard", &TWRLayoutEditor::actCut},
          {"\\<Copy", "Ctrl+C", "Copies the selection onto the Clipboard", &TWRLayoutEditor::actCopy},
          {"\\<Paste", "Ctrl+V", "Pastes the contents of the Clipboard", &TWRLayoutEditor::actPaste},
          {"Cle\\<ar", "", "Removes the selection and does not place it onto the Clipboard", &TWRLayoutEditor::actClear},
          {nullptr, nullptr, nullptr, nullptr},
          {"Se\\<lect All", "Ctrl+A", "Selects all text or items in the current window", &TWRLayoutEditor::actSelectAll}}},
        {"\\<Help", "Shows help on the layout editor",
         {{"\\<Help", "F1", "Displays help information for the Advanced Report Designer", &TWRLayoutEditor::actHelp}}},
    };
    // Creates the menus from the table and stores each action in the member its entry names. This
    // loop has to finish before the connects below, which use those members.
    for (const Pad& pad : pads) {
        QMenu* menu = menuBar->addMenu(qtPrompt(pad.prompt));
        menu->menuAction()->setStatusTip(QString::fromUtf8(pad.status));
        menu->setObjectName(QStringLiteral("pad") + QString::fromUtf8(pad.prompt).remove(QStringLiteral("\\<")));
        for (const MenuItem& item : pad.items) {
            if (!item.prompt) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(qtPrompt(item.prompt));
            // The object name is the prompt without its hot key mark, spaces and dots, so "Page
            // Set\<up..." gives barPageSetup. Changing a prompt therefore also changes the name by
            // which the action can be found.
            a->setObjectName(QStringLiteral("bar") + QString::fromUtf8(item.prompt).remove(QStringLiteral("\\<")).remove(u' ').remove(QStringLiteral("...")));
            if (*item.shortcut) {
                a->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
                a->setShortcutContext(Qt::WindowShortcut);
                addAction(a); // the shortcut works while the menu is closed
            }
            a->setStatusTip(QString::fromUtf8(item.status));
            this->*item.action = a;
        }
    }
    connect(actClose, &QAction::triggered, this, [this] { CloseEditor(); });
    connect(actSave, &QAction::triggered, this, [this] { Save(); });
    connect(actRevert, &QAction::triggered, this, [this] { Revert(); });
    connect(actPageSetup, &QAction::triggered, this, [this] { PageSetup(); });
    connect(actUndo, &QAction::triggered, this, [this] { Undo(); });
    connect(actRedo, &QAction::triggered, this, [this] { Redo(); });
    connect(actCut, &QAction::triggered, this, [this] { Cut(); });
    connect(actCopy, &QAction::triggered, this, [this] { Copy(); });
    connect(actPaste, &QAction::triggered, this, [this] { Paste(); });
    connect(actClear, &QAction::triggered, this, [this] { Clear(); });
    connect(actSelectAll, &QAction::triggered, this, [this] { SelectAll(); });
    // The help number is read when the command is chosen, not when the menu is built, because
    // TWREditLayout sets it after the form has been constructed.
    connect(actHelp, &QAction::triggered, this, [this] { TWShowHelp(m_nMenuHelp); });
}

// Hovering over a menu item sends a status tip event. This window has its own status bar, so it
// shows the text here and returns true to stop the event from going on to a parent window.
bool TWRLayoutEditor::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        statusBar->showMessage(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return TWModalDialog::event(e);
}

// Brings the menu in line with the selection, undo lists, clipboard and file name. It has to be
// called after any of these change; select(), changed(), Copy() and Load() do so. Save depends on
// a file name alone, while Revert needs unsaved changes.
void TWRLayoutEditor::refreshActions()
{
    const bool any = !m_selection.isEmpty();
    actUndo->setEnabled(!m_undo.isEmpty());
    actRedo->setEnabled(!m_redo.isEmpty());
    actCut->setEnabled(any);
    actCopy->setEnabled(any);
    actClear->setEnabled(any);
    actPaste->setEnabled(!m_clipboard.isEmpty() && !m_def.bands.isEmpty());
    actSave->setEnabled(!m_cReportFile.isEmpty());
    actRevert->setEnabled(isDirty());
}

QString TWRLayoutEditor::bandName(const Band& b)
{
    switch (b.kind) {
    case BandKind::Title: return localText("STR_BAND_TITLE", "Title");
    case BandKind::PageHeader: return localText("STR_BAND_PAGE_HEADER", "Page Header");
    case BandKind::ColumnHeader: return localText("STR_BAND_COLUMN_HEADER", "Column Header");
    case BandKind::GroupHeader:
        // The expression is filled in last, so a percent sign followed by a digit inside it is not
        // taken for a placeholder.
        return localText("STR_BAND_GROUP_HEADER", "Group Header") + QStringLiteral(" %1: %2").arg(b.group).arg(b.groupExpr);
    case BandKind::Detail: return localText("STR_BAND_DETAIL", "Detail");
    case BandKind::GroupFooter: return localText("STR_BAND_GROUP_FOOTER", "Group Footer") + QStringLiteral(" %1").arg(b.group);
    case BandKind::ColumnFooter: return localText("STR_BAND_COLUMN_FOOTER", "Column Footer");
    case BandKind::PageFooter: return localText("STR_BAND_PAGE_FOOTER", "Page Footer");
    case BandKind::Summary: return localText("STR_BAND_SUMMARY", "Summary");
    }
    return QString();
}

// Reads a definition and starts afresh with no selection and no undo history. If reading throws,
// the assignment doesn't happen: the earlier definition, file name and history stay, m_error gets
// the reason and false is returned. Revert and Save use it too.
bool TWRLayoutEditor::Load(const QString& tcReportFile)
{
    try {
        m_def = readDefinition(tcReportFile);
    } catch (const xb::Error& e) {
        m_error = e.message().isEmpty() ? xb::errorMessageText(e.number(), e.parameter()) : e.message();
        return false;
    }
    m_cReportFile = tcReportFile;
    m_selection.clear();
    m_undo.clear();
    m_redo.clear();
    m_cleanDepth = 0;
    m_dirtyBeyondUndo = false;
    canvas->resize(canvas->sizeHint());
    canvas->update();
    refreshActions();
    return true;
}

// Resolves an index pair, or returns null if either index is out of range. The pointer leads into
// the band's list, so it must not be kept across remember(), an insertion or a removal; keep the
// reference and look it up again.
ReportObject* TWRLayoutEditor::object(const TWRLayoutRef& ref)
{
    if (ref.band < 0 || ref.band >= m_def.bands.size())
        return nullptr;
    Band& b = m_def.bands[ref.band];
    return ref.object >= 0 && ref.object < b.objects.size() ? &b.objects[ref.object] : nullptr;
}

// Replaces the selection and doesn't check the references. Callers pass pairs obtained from the
// current bands.
void TWRLayoutEditor::select(const QList<TWRLayoutRef>& refs)
{
    m_selection = refs;
    canvas->update();
    refreshActions();
}

// Call this before changing bands, not after: it stores the state that Undo returns to. A new edit
// also empties the redo list, since the undone states no longer follow from the current one.
void TWRLayoutEditor::remember()
{
    m_undo << m_def.bands;
    if (m_undo.size() > kUndoDepth) {
        m_undo.removeFirst();
        // The saved state fell off the stack: it cannot be reached again.
        if (m_cleanDepth == 0)
            m_dirtyBeyondUndo = true;
        else
            --m_cleanDepth;
    }
    m_redo.clear();
}

void TWRLayoutEditor::changed()
{
    canvas->resize(canvas->sizeHint());
    canvas->update();
    refreshActions();
}

// Rounds to the nearest grid line: with a 1250 grid, 1800 becomes 1250 and 1900 becomes 2500. With
// snapping off, or a grid of zero, the value is returned unchanged, which also avoids a division
// by zero.
double TWRLayoutEditor::snapped(double v) const
{
    return m_lSnapToGrid && m_nGrid > 0 ? std::round(v / m_nGrid) * m_nGrid : v;
}

// Distance of one arrow key press or of the shift when pasting: one grid step, or without a grid
// the units in one pixel, about 104.
double TWRLayoutEditor::step() const
{
    return m_lSnapToGrid && m_nGrid > 0 ? m_nGrid : 1 / canvas->scale();
}

// Shared end of Undo and Redo. References are index pairs, so after the bands are replaced some
// may point past the end of a list; those are dropped before the canvas draws the selection.
void TWRLayoutEditor::restore(const QList<Band>& bands)
{
    m_def.bands = bands;
    // The selection stays on the objects that are still there.
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [this](const TWRLayoutRef& r) { return object(r) == nullptr; }),
                      m_selection.end());
    changed();
}

void TWRLayoutEditor::Undo()
{
    if (m_undo.isEmpty())
        return;
    // The current bands go to the redo list before restore() overwrites them. Redo does the same
    // in the other direction, so a snapshot moves between the lists and their total doesn't grow.
    m_redo << m_def.bands;
    restore(m_undo.takeLast());
}

void TWRLayoutEditor::Redo()
{
    if (m_redo.isEmpty())
        return;
    m_undo << m_def.bands;
    restore(m_redo.takeLast());
}

void TWRLayoutEditor::SelectAll()
{
    QList<TWRLayoutRef> all;
    for (int b = 0; b < m_def.bands.size(); ++b)
        for (int i = 0; i < m_def.bands[b].objects.size(); ++i)
            all << TWRLayoutRef{b, i};
    select(all);
}

// Fills the editor's own clipboard with copies of the objects, including their row numbers, which
// Paste needs. The earlier content is dropped even when nothing is selected.
void TWRLayoutEditor::Copy()
{
    m_clipboard.clear();
    for (const TWRLayoutRef& ref : m_selection)
        if (const ReportObject* o = object(ref))
            m_clipboard << *o;
    refreshActions();
}

// Removes the selected objects from memory; their table rows stay until Save. The references are
// sorted in a copy, since removing object 1 before object 3 would make index 3 mean a different
// object.
void TWRLayoutEditor::Clear()
{
    if (m_selection.isEmpty())
        return;
    remember();
    QList<TWRLayoutRef> refs = m_selection;
    // From the back, so the places of the others stay valid.
    std::sort(refs.begin(), refs.end(), [](const TWRLayoutRef& a, const TWRLayoutRef& b) {
        return a.band != b.band ? a.band > b.band : a.object > b.object;
    });
    for (const TWRLayoutRef& ref : refs)
        if (object(ref))
            m_def.bands[ref.band].objects.removeAt(ref.object);
    m_selection.clear();
    changed();
}

void TWRLayoutEditor::Cut()
{
    // Copy has to run first, because Clear empties the selection it reads.
    Copy();
    Clear();
}

// Inserts copies of the clipboard objects into one band, even if they came from several, and
// selects them. The clipboard isn't changed, so the same objects can be pasted again.
void TWRLayoutEditor::Paste()
{
    if (m_clipboard.isEmpty() || m_def.bands.isEmpty())
        return;
    remember();
    // Into the band of the selection, else the detail band; a little below
    // and right of the originals.
    int band = m_selection.isEmpty() ? -1 : m_selection.first().band;
    for (int b = 0; band < 0 && b < m_def.bands.size(); ++b)
        if (m_def.bands[b].kind == BandKind::Detail)
            band = b;
    if (band < 0)
        band = 0;
    // Taken after remember(), because the access separates the current bands from the snapshot
    // that shares their data.
    Band& target = m_def.bands[band];
    QList<TWRLayoutRef> pasted;
    for (ReportObject o : m_clipboard) {
        // A new object: its row is made from the row it was copied from.
        o.row = -std::abs(o.row);
        // Only left is shifted, by one step and no further than the page body allows; 1250 becomes
        // 2500 on a 1250 grid. The top is kept unless the object would stick out of the target
        // band.
        o.left = std::min(o.left + step(), std::max(m_def.page.bodyWidth() - o.width, 0.0));
        o.top = std::clamp(o.top, 0.0, std::max(target.height - o.height, 0.0));
        target.objects << o;
        pasted << TWRLayoutRef{band, int(target.objects.size()) - 1};
    }
    m_selection = pasted;
    changed();
}

// Applies one font to the selected text and field objects and ignores the others. The dialog
// starts from the first one's font, and on OK its size and style go to all of them, so earlier
// differences within the group are lost.
void TWRLayoutEditor::ChooseFont()
{
    QList<TWRLayoutRef> texts;
    for (const TWRLayoutRef& ref : m_selection)
        if (const ReportObject* o = object(ref); o && (o->type == objtype::Field || o->type == objtype::Text))
            texts << ref;
    if (texts.isEmpty())
        return;
    const FontSpec current = object(texts.first())->font;
    QFont shown = makeFont(current, m_def.page.font);
    if (!TWUserCanAnswer())
        return;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, shown, this, localText("FRM_CAP_FONT", "Font"));
    if (!ok)
        return;
    // Placed after the dialog so that cancelling leaves no empty undo step.
    remember();
    for (const TWRLayoutRef& ref : texts) {
        FontSpec& f = object(ref)->font;
        // The layout keeps the family it names when the one drawn for it was kept.
        if (chosen.family() != mappedFamily(f.face))
            f.face = chosen.family();
        // pointSizeF() is -1 for a font sized in pixels; the object then keeps its former size.
        f.size = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : f.size;
        f.bold = chosen.bold();
        f.italic = chosen.italic();
        f.underline = chosen.underline();
    }
    changed();
}

// Edits one object in a modal dialog, so it does nothing for an empty or multiple selection. The
// rows depend on the type: text and fields get an expression box, lines and boxes a pen width. The
// object is untouched until OK has passed the checks.
void TWRLayoutEditor::ObjectProperties()
{
    if (m_selection.size() != 1 || !TWUserCanAnswer())
        return;
    const TWRLayoutRef ref = m_selection.first();
    ReportObject* o = object(ref);
    if (!o)
        return;
    TWModalDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TWRLayoutObjectProperties"));
    dialog.setWindowTitle(localText("FRM_CAP_OBJECT_PROPERTIES", "Object Properties"));
    auto* form = new QFormLayout;
    QLineEdit* expr = nullptr;
    QLineEdit* printWhen = nullptr;
    if (o->type == objtype::Field || o->type == objtype::Text) {
        expr = twreports::control<QLineEdit>(&dialog, "txtExpression",
                                             o->type == objtype::Text ? "LBL_CAP_TEXT" : "LBL_CAP_EXPRESSION",
                                             o->type == objtype::Text ? "\\<Text" : "\\<Expression");
        expr->setText(o->expr);
        expr->setMinimumWidth(dialog.fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
        form->addRow(TWCaptionForDisplay(o->type == objtype::Text ? localText("LBL_CAP_TEXT", "\\<Text")
                                                                   : localText("LBL_CAP_EXPRESSION", "\\<Expression")),
                     expr);
    }
    // Adds a labelled box that shows a length in inches. Three decimals mean steps of 10 units, so
    // pressing OK can round a value that wasn't edited: 1253 is shown as 0.125 and returns as
    // 1250.
    auto inches = [&](const char* name, const char* id, const char* english, double value) {
        auto* box = twreports::control<QDoubleSpinBox>(&dialog, name, id, english);
        box->setDecimals(3);
        box->setRange(0, 99);
        box->setSingleStep(0.125);
        box->setSuffix(QStringLiteral(" in"));
        box->setValue(value / 10000);
        form->addRow(TWCaptionForDisplay(localText(id, english)), box);
        return box;
    };
    QDoubleSpinBox* left = inches("spnLeft", "LBL_CAP_LEFT", "\\<Left", o->left);
    QDoubleSpinBox* top = inches("spnTop", "LBL_CAP_TOP", "T\\<op", o->top);
    QDoubleSpinBox* width = inches("spnWidth", "LBL_CAP_WIDTH", "\\<Width", o->width);
    QDoubleSpinBox* height = inches("spnHeight", "LBL_CAP_HEIGHT", "\\<Height", o->height);
    QDoubleSpinBox* pen = nullptr;
    if (o->type == objtype::Line || o->type == objtype::Box) {
        pen = twreports::control<QDoubleSpinBox>(&dialog, "spnPen", "LBL_CAP_PEN", "\\<Pen width");
        pen->setDecimals(0);
        pen->setRange(0, 6);
        pen->setValue(o->penSize);
        form->addRow(TWCaptionForDisplay(localText("LBL_CAP_PEN", "\\<Pen width")), pen);
    }
    printWhen = twreports::control<QLineEdit>(&dialog, "txtPrintWhen", "LBL_CAP_PRINT_WHEN", "Print \\<when");
    printWhen->setText(o->printWhen);
    form->addRow(TWCaptionForDisplay(localText("LBL_CAP_PRINT_WHEN", "Print \\<when")), printWhen);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    bool accepted = false;
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // Expressions are parsed, never run; one that does not parse stays
        // in the box with the reason.
        QString why;
        // Only fields are parsed here; the content of a text object is plain text, which Save puts
        // in quotes.
        if (expr && o->type == objtype::Field && !parses(expr->text().trimmed(), &why)) {
            TWMessageMgr().ErrorMessage(why, Value(dialog.windowTitle()));
            expr->setFocus();
            return;
        }
        // An empty condition is allowed and skips the parser.
        if (!printWhen->text().trimmed().isEmpty() && !parses(printWhen->text().trimmed(), &why)) {
            TWMessageMgr().ErrorMessage(why, Value(dialog.windowTitle()));
            printWhen->setFocus();
            return;
        }
        accepted = true;
        dialog.hide();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, [&] { dialog.hide(); });
    auto* v = new QVBoxLayout(&dialog);
    v->addLayout(form);
    v->addWidget(buttons);
    // accepted is read once Show(1) returns, so it stays false if the dialog goes away by another
    // route than a valid OK.
    dialog.Show(1);
    if (!accepted)
        return;
    o = object(ref);
    if (!o)
        return;
    remember();
    // Looked up again because remember() has just stored a snapshot that shares its data with the
    // current bands. Writing through the old pointer would alter that snapshot, and Undo would
    // bring back the new values.
    o = object(ref);
    const double bandHeight = m_def.bands[ref.band].height;
    // Spaces around a field expression have no meaning and are removed; in a text object they are
    // part of what is printed.
    if (expr)
        o->expr = o->type == objtype::Field ? expr->text().trimmed() : expr->text();
    o->left = left->value() * 10000;
    o->width = width->value() * 10000;
    // The height is limited before the top, since the top's range depends on it. In a band of 5000
    // units, a height of 0.2 in is 2000, so a top of 0.4 in, or 4000, is pulled back to 3000.
    o->height = std::min(height->value() * 10000, bandHeight);
    o->top = std::clamp(top->value() * 10000, 0.0, std::max(bandHeight - o->height, 0.0));
    if (pen)
        o->penSize = int(pen->value());
    o->printWhen = printWhen->text().trimmed();
    changed();
}

// Switches between portrait and landscape. Without a change it returns early, since swapping the
// paper sides again would turn a landscape page back to portrait measures.
void TWRLayoutEditor::PageSetup()
{
    if (!TWUserCanAnswer())
        return;
    TWModalDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TWRLayoutPageSetup"));
    dialog.setWindowTitle(localText("FRM_CAP_PAGE_SETUP", "Page Setup"));
    auto* portrait = twreports::control<QRadioButton>(&dialog, "optPortrait", "OPG_CAP_PORTRAIT", "\\<Portrait");
    auto* landscape = twreports::control<QRadioButton>(&dialog, "optLandscape", "OPG_CAP_LANDSCAPE", "\\<Landscape");
    (m_def.page.landscape ? landscape : portrait)->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    bool accepted = false;
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        accepted = true;
        dialog.hide();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, [&] { dialog.hide(); });
    auto* v = new QVBoxLayout(&dialog);
    v->addWidget(portrait);
    v->addWidget(landscape);
    v->addWidget(buttons);
    dialog.Show(1);
    if (!accepted || landscape->isChecked() == m_def.page.landscape)
        return;
    m_def.page.landscape = landscape->isChecked();
    std::swap(m_def.page.paperWidth, m_def.page.paperHeight);
    // The page is no step of the undo list: Revert takes it back.
    m_dirtyBeyondUndo = true;
    changed();
}

// Writes the definition into the table in passes: first bands and objects, then rows of removed
// objects are marked deleted and the orientation is stored, and last the table is packed. Returns
// false without a file name or, after showing the message, when a table error is thrown.
bool TWRLayoutEditor::Save()
{
    if (m_cReportFile.isEmpty())
        return false;
    try {
        // Opened exclusively because pack() removes and renumbers rows, which must not happen
        // while others use the table.
        const xb::TablePtr t = xb::Table::open(m_cReportFile, xb::OpenMode::Exclusive);
        auto field = [&](const char* name) { return t->fieldIndex(QString::fromLatin1(name)); };
        auto put = [&](int recno, const char* name, const Value& v) {
            // A column the table doesn't have is skipped, so tables without some of these fields
            // can still be saved.
            if (const int f = field(name); f >= 0)
                t->setValue(recno, f, v);
        };
        // The rows the objects stand in now; the rest of the object rows go.
        QSet<int> kept;
        QList<std::pair<int, const ReportObject*>> placed;
        double bandStart = 0;
        for (const Band& b : m_def.bands) {
            put(b.row, "height", Value(b.height));
            for (const ReportObject& o : b.objects) {
                int recno = o.row;
                if (recno <= 0) {
                    // A pasted object: a copy of the row it was copied from.
                    const int from = -recno;
                    // Copying the whole source row first keeps values of columns this editor
                    // doesn't write. The source may belong to an object that was cut: its row is
                    // still present here, as deletion marks are set later and the pack comes last.
                    recno = t->appendBlank();
                    for (int f = 0; f < t->fieldCount(); ++f)
                        t->setValue(recno, f, t->value(from, f));
                    t->setDeleted(recno, false);
                }
                kept << recno;
                // In the file, vpos counts from the top of the whole layout, while o.top counts
                // from its band. With one band of 5000 units above, a top of 1250 is stored as
                // 5000 + bandSeparator + 1250.
                put(recno, "vpos", Value(bandStart + o.top));
                put(recno, "hpos", Value(o.left));
                put(recno, "width", Value(o.width));
                put(recno, "height", Value(o.height));
                put(recno, "supexpr", Value(o.printWhen, xb::Type::Memo));
                if (o.type == objtype::Field || o.type == objtype::Text) {
                    put(recno, "expr", Value(o.type == objtype::Text ? TWRLayoutTextLiteral(o.expr) : o.expr, xb::Type::Memo));
                    put(recno, "fontface", Value(o.font.face, xb::Type::Memo));
                    put(recno, "fontsize", Value(o.font.size));
                    // The styles are stored as bits in one number: 1 bold, 2 italic, 4 underline.
                    // Bold and underlined gives 5.
                    put(recno, "fontstyle", Value(double((o.font.bold ? 1 : 0) | (o.font.italic ? 2 : 0) | (o.font.underline ? 4 : 0))));
                }
                if (o.type == objtype::Line || o.type == objtype::Box)
                    put(recno, "pensize", Value(double(o.penSize)));
            }
            bandStart += b.height + bandSeparator;
        }
        const int platform = field("platform"), type = field("objtype");
        // Row numbers start at 1. Rows already deleted or written above are passed over; of the
        // rest, only object rows for the WINDOWS platform are marked, so bands, other row types
        // and other platforms' rows survive the pack.
        for (int r = 1; r <= t->recordCount(); ++r) {
            if (t->isDeleted(r) || kept.contains(r))
                continue;
            const int ot = t->value(r, type).toInt();
            const bool objectRow = ot == objtype::Text || ot == objtype::Field || ot == objtype::Line ||
                                   ot == objtype::Box || ot == objtype::Picture;
            if (objectRow && t->value(r, platform).toString().trimmed().compare(u"WINDOWS", Qt::CaseInsensitive) == 0)
                t->setDeleted(r, true);
            if (ot == objtype::Header && t->value(r, platform).toString().trimmed().compare(u"WINDOWS", Qt::CaseInsensitive) == 0) {
                // The orientation line of the printer settings.
                QStringList lines = t->value(r, field("expr")).toString().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
                lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString& l) {
                                return l.trimmed().startsWith(QLatin1String("ORIENTATION="), Qt::CaseInsensitive);
                            }),
                            lines.end());
                // The split leaves empty entries after the final line break. Removing them keeps
                // blank lines from piling up with repeated saves: "ORIENTATION=0, COLOR=1" on two
                // lines becomes COLOR=1 followed by ORIENTATION=1 for landscape.
                while (!lines.isEmpty() && lines.last().isEmpty())
                    lines.removeLast();
                lines << QStringLiteral("ORIENTATION=%1").arg(m_def.page.landscape ? 1 : 0);
                put(r, "expr", Value(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), xb::Type::Memo));
            }
        }
        t->pack();
        t->close();
    } catch (const xb::Error& e) {
        m_error = e.message().isEmpty() ? xb::errorMessageText(e.number(), e.parameter()) : e.message();
        TWMessageMgr().ErrorMessage(m_error, Value(windowTitle()));
        return false;
    }
    // Remembered for the rest of the session: TWREditLayout returns it to tell its caller that the
    // file was written.
    m_lSaved = true;
    // The rows were renumbered by the pack: read them again.
    const QString file = m_cReportFile;
    Load(file);
    statusBar->showMessage(localText("MSG_LAYOUT_SAVED", "The layout has been saved."), 4000);
    return true;
}

// Reads the file again, which drops the unsaved edits together with the undo history and also
// takes back a page change. If reading fails, the edits stay.
bool TWRLayoutEditor::Revert()
{
    return Load(m_cReportFile);
}

// Asks about unsaved changes and hides the window; a false result means it stays open. When the
// user can't be asked, it closes without saving.
bool TWRLayoutEditor::CloseEditor()
{
    if (isDirty() && TWUserCanAnswer()) {
        const int answer = TWMessageMgr().Message(
            localText("MSG_SAVE_LAYOUT_CHANGES", "Do you want to save the changes to the layout?"), Value(windowTitle()),
            Value(3 + 32));
        // Answer 6 saves and closes, 7 closes without saving, and any other answer keeps the
        // editor open. A failed save also keeps it open, so the edits aren't lost.
        if (answer != 6 && answer != 7)
            return false;
        if (answer == 6 && !Save())
            return false;
    }
    m_closing = true;
    hide();
    return true;
}

void TWRLayoutEditor::closeEvent(QCloseEvent* e)
{
    // m_closing is set once CloseEditor has agreed, so a close event that follows it doesn't ask
    // the question a second time.
    if (!m_closing && !CloseEditor()) {
        e->ignore();
        return;
    }
    TWModalDialog::closeEvent(e);
}

// Opens the editor on a definition file and returns true if it was saved at least once while open,
// even when later changes were dropped. An empty title keeps the form's own caption.
bool TWREditLayout(const QString& definitionPath, int menuHelpId, const QString& title, QWidget* parent)
{
    // A guarded pointer, because the form may be destroyed while it is shown; it then reads as
    // null, and the checks after Show(1) prevent a use of the dead object.
    QPointer<TWRLayoutEditor> editor = TWCreateForm<TWRLayoutEditor>();
    if (!editor)
        return false;
    // Setting a parent normally turns a widget into a child inside it. Passing Qt::Window along
    // with the current flags keeps the editor a window of its own.
    if (parent)
        editor->setParent(parent, editor->windowFlags() | Qt::Window);
    editor->m_nMenuHelp = menuHelpId;
    if (!editor->Load(definitionPath)) {
        TWMessageMgr().ErrorMessage(editor->errorText(), Value(title));
        editor->Release();
        return false;
    }
    if (!title.isEmpty())
        editor->setWindowTitle(title);
    // Fits the window to the layout with room for menu, options and status bar. The height stops
    // at 700 pixels, beyond which the scroll area takes over.
    editor->resize(editor->canvas->sizeHint().width() + 60, std::min(editor->canvas->sizeHint().height() + 140, 700));
    editor->Show(1);
    const bool saved = editor && editor->m_lSaved;
    if (editor)
        editor->Release();
    return saved;
}
