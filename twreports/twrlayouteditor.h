#pragma once
// The layout editor: a modal window on a report definition table (the
// working copy of a report's advanced layout). Bands are strips with their
// names; field, text, line, box and picture objects are drawn by the report
// runner's own drawing code, so what the editor shows is what prints.
// Objects are selected, moved and resized with the mouse and the arrow keys
// (Shift resizes), snapped to a grid; fonts and object properties have
// their dialogs; the last steps can be undone. Save writes the rows back
// into the definition table, which the next run of the report prints.
// Its menu bar is the report layout menu (TWRRepMenu).

#include "twcommon/twform.h"

#include "platform/report/definition.h"

#include <QList>
#include <QPair>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QMenuBar;
class QStatusBar;
class TWRLayoutEditor;

// One object of the layout as the editor holds it: its band and its place
// in the band's list.
struct TWRLayoutRef {
    int band = -1;
    int object = -1;
    bool operator==(const TWRLayoutRef& o) const { return band == o.band && object == o.object; }
};

// The drawing surface: bands, objects, the selection and the grid.
class TWRLayoutCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TWRLayoutCanvas(TWRLayoutEditor* editor);
    QSize sizeHint() const override;
    // The canvas rectangle of an object, and the top of a band's strip.
    QRectF objectRect(const TWRLayoutRef& ref) const;
    double bandTop(int band) const;
    TWRLayoutRef objectAt(const QPointF& p) const;
    static constexpr double kBarHeight = 18;
    // Pixels per 1/10000 inch.
    double scale() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    TWRLayoutEditor* m_editor;
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_pressAt;
    QList<xb::report::ReportObject> m_before; // the selection as the drag began
    bool m_moved = false;
};

class TWRLayoutEditor : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cReportFile MEMBER m_cReportFile)
    Q_PROPERTY(int nMenuHelp MEMBER m_nMenuHelp)
    Q_PROPERTY(double nGrid MEMBER m_nGrid)
    Q_PROPERTY(bool lSnapToGrid MEMBER m_lSnapToGrid)
    Q_PROPERTY(bool lSaved MEMBER m_lSaved)

public:
    explicit TWRLayoutEditor(QWidget* parent = nullptr);

    // Reads the definition; false with the reason in errorText().
    Q_INVOKABLE bool Load(const QString& tcReportFile);
    // Writes the positions, sizes, texts, expressions, fonts and band
    // heights back into the definition's rows.
    Q_INVOKABLE bool Save();
    Q_INVOKABLE bool Revert();
    Q_INVOKABLE void Undo();
    Q_INVOKABLE void Redo();
    Q_INVOKABLE void SelectAll();
    Q_INVOKABLE void Cut();
    Q_INVOKABLE void Copy();
    Q_INVOKABLE void Paste();
    Q_INVOKABLE void Clear();
    Q_INVOKABLE void PageSetup();
    Q_INVOKABLE void ChooseFont();
    Q_INVOKABLE void ObjectProperties();
    // Closes the window, asking first when there are unsaved changes.
    Q_INVOKABLE bool CloseEditor();

    QString errorText() const { return m_error; }
    xb::report::ReportDefinition& definition() { return m_def; }
    const xb::report::ReportDefinition& definition() const { return m_def; }
    xb::report::ReportObject* object(const TWRLayoutRef& ref);
    const QList<TWRLayoutRef>& selection() const { return m_selection; }
    void select(const QList<TWRLayoutRef>& refs);
    bool isDirty() const { return m_undo.size() != m_cleanDepth || m_dirtyBeyondUndo; }
    // Keeps the state before a change for Undo.
    void remember();
    void changed();
    // A position or size in 1/10000 inch put on the grid when snapping.
    double snapped(double v) const;
    // The step of the arrow keys: the grid, else one screen dot.
    double step() const;
    // The band's title as its strip shows it.
    static QString bandName(const xb::report::Band& b);

    TWRLayoutCanvas* canvas;
    QMenuBar* menuBar;
    QStatusBar* statusBar;
    QCheckBox* chkSnap;
    QComboBox* cboGrid;
    QAction *actClose, *actSave, *actRevert, *actPageSetup;
    QAction *actUndo, *actRedo, *actCut, *actCopy, *actPaste, *actClear, *actSelectAll;
    QAction* actHelp;

    QString m_cReportFile;
    int m_nMenuHelp = 0;
    double m_nGrid = 1250; // 1/8 inch
    bool m_lSnapToGrid = true;
    bool m_lSaved = false;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenu();
    void refreshActions();
    QList<xb::report::Band> m_snapshot() const { return m_def.bands; }
    void restore(const QList<xb::report::Band>& bands);

    xb::report::ReportDefinition m_def;
    QList<TWRLayoutRef> m_selection;
    QList<QList<xb::report::Band>> m_undo, m_redo;
    qsizetype m_cleanDepth = 0;
    bool m_dirtyBeyondUndo = false;
    QList<xb::report::ReportObject> m_clipboard;
    QString m_error;
    bool m_closing = false;
};

// The text of a text object written as its definition row keeps it: in
// double quotes, or in single quotes when it holds a double quote and no
// single one.
QString TWRLayoutTextLiteral(const QString& text);

// Opens the editor modally on a definition table; true when it was saved
// at least once. A definition that cannot be read is shown as an error and
// the editor does not open.
bool TWREditLayout(const QString& definitionPath, int menuHelpId, const QString& title, QWidget* parent = nullptr);
