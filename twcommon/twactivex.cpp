/*
 * Finds a control by class id or ProgID in an in-memory catalogue, makes its widget and puts it
 * where a placeholder stood, and implements the image list, status bar and common dialog controls.
 * A loader's Init runs LoadActiveX, which resolves the ids through GetProgID, tries the fallback
 * rows, and then either reports an error or swaps the placeholder for the new widget. The
 * catalogue is one list shared by all loaders. The controls keep their own state and use 1-based
 * numbers outwards over 0-based lists.
 */
#include "twcommon/twactivex.h"

#include "twcommon/twbutton.h"
#include "twcommon/twlistview.h"
#include "twcommon/twtreeview.h"

#include "platform/os/paths.h"
#include "platform/os/system.h"
#include "platform/report/printers.h"

#include <QFileInfo>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QTextEdit>

using xb::Value;

XB_REGISTER_CLASS(TWActiveX, "TWActiveX");
XB_REGISTER_CLASS(TWListBar, "TWActiveX");
XB_REGISTER_CLASS(TWListView, "TWActiveX");
XB_REGISTER_CLASS(TWImageList, "TWActiveX");
XB_REGISTER_CLASS(TWCommonDialog, "TWActiveX");
XB_REGISTER_CLASS(TWStatusBar, "TWActiveX");
XB_REGISTER_CLASS(TWTreeView, "TWActiveX");
XB_REGISTER_CLASS(TWRichText, "TWActiveX");
XB_REGISTER_CLASS(TWImageListControl, "TWActiveX");
XB_REGISTER_CLASS(TWStatusBarControl, "TWActiveX");
XB_REGISTER_CLASS(TWCommonDialogControl, "TWActiveX");

namespace {

// The rich-text control: formatted text the user may edit.
class TWRichTextControl : public QTextEdit, public TWControl {
public:
    explicit TWRichTextControl(QWidget* parent) : QTextEdit(parent), TWControl(this) {}
};

// Normalizes the class id here because byClassId compares it exactly. The maker is a lambda
// without captures, so the entry can be copied freely.
template <class T>
TWActiveXEntry entry(const char* classId, const char* progId, const char* file)
{
    return {TWNormalizedClassId(QString::fromLatin1(classId)), QString::fromLatin1(progId), QString::fromLatin1(file),
            [](QWidget* parent) -> QWidget* { return new T(parent); }};
}

QList<TWActiveXEntry> builtInCatalogue()
{
    // The controls of both generations are the same widgets here.
    return {
        entry<TWListViewControl>("BDD1F04B-858B-11D1-B16A-00C0F0283628", "MSComctlLib.ListViewCtrl.2", "MSCOMCTL.OCX"),
        entry<TWListViewControl>("58DA8D8A-9D6A-101B-AFC0-4210102A8DA7", "COMCTL.ListViewCtrl.1", "COMCTL32.OCX"),
        entry<TWImageListControl>("2C247F23-8591-11D1-B16A-00C0F0283628", "MSComctlLib.ImageListCtrl.2", "MSCOMCTL.OCX"),
        entry<TWImageListControl>("58DA8D8F-9D6A-101B-AFC0-4210102A8DA7", "COMCTL.ImageListCtrl.1", "COMCTL32.OCX"),
        entry<TWCommonDialogControl>("F9043C85-F6F2-101A-A3C9-08002B2F49FB", "MSComDlg.CommonDialog.1", "COMDLG32.OCX"),
        entry<TWStatusBarControl>("8E3867A3-8586-11D1-B16A-00C0F0283628", "MSComctlLib.SBarCtrl.2", "MSCOMCTL.OCX"),
        entry<TWStatusBarControl>("6B7E638F-850A-101B-AFC0-4210102A8DA7", "COMCTL.SBarCtrl.1", "COMCTL32.OCX"),
        entry<TWTreeViewControl>("C74190B6-8589-11D1-B16A-00C0F0283628", "MSComctlLib.TreeCtrl.2", "MSCOMCTL.OCX"),
        entry<TWTreeViewControl>("0713E8A2-850A-101B-AFC0-4210102A8DA7", "COMCTL.TreeCtrl.1", "COMCTL32.OCX"),
        entry<TWRichTextControl>("3B7C8860-D78F-101B-B9B5-04021C009402", "RICHTEXT.RichtextCtrl.1", "RICHTX32.OCX"),
    };
}

// Built on first use and returned by reference, so that TWSetActiveXCatalogue can replace it in
// place. Pointers from byClassId and byProgId point into this list and do not outlive a
// replacement.
QList<TWActiveXEntry>& catalogue()
{
    static QList<TWActiveXEntry> c = builtInCatalogue();
    return c;
}

// Only the wanted id is normalized, so entries given to TWSetActiveXCatalogue must already carry
// braces and upper case to be found.
const TWActiveXEntry* byClassId(const QString& id)
{
    const QString wanted = TWNormalizedClassId(id);
    for (const TWActiveXEntry& e : catalogue())
        if (e.classId == wanted)
            return &e;
    return nullptr;
}

// Ignores case, and an empty ProgID matches nothing, even an entry that has no ProgID itself.
const TWActiveXEntry* byProgId(const QString& progId)
{
    for (const TWActiveXEntry& e : catalogue())
        if (!progId.isEmpty() && e.progId.compare(progId, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// Fallback cells may hold something other than text; those read as empty, which LoadActiveX takes
// as not given.
QString textOf(const Value& v)
{
    return v.isText() ? v.toString().trimmed() : QString();
}

} // namespace

QList<TWActiveXEntry> TWActiveXCatalogue()
{
    return catalogue();
}

void TWSetActiveXCatalogue(const QList<TWActiveXEntry>& entries)
{
    catalogue() = entries.isEmpty() ? builtInCatalogue() : entries;
}

// Each brace is added only where it is missing, so " abc-1 " and "{abc-1" both become "{ABC-1}".
// An empty id stays empty instead of turning into "{}", because callers test for emptiness.
QString TWNormalizedClassId(const QString& id)
{
    QString s = id.trimmed().toUpper();
    if (s.isEmpty())
        return s;
    if (!s.startsWith(QLatin1Char('{')))
        s.prepend(QLatin1Char('{'));
    if (!s.endsWith(QLatin1Char('}')))
        s.append(QLatin1Char('}'));
    return s;
}

// --- the loader ------------------------------------------------------------------

TWActiveX::TWActiveX(QObject* parent) : TWCustom(parent), m_aClassInfo(xb::Array::make(1, 3)) {}

// Replaces the whole array with a single row, so earlier fallback rows are lost. The ProgID cell
// stays empty and the row is looked up by its class id.
void TWActiveX::setFallback(const QString& classId, const QString& file)
{
    m_aClassInfo = xb::Array::make(1, 3);
    m_aClassInfo->setRow(1, {Value(classId), Value(QString()), Value(file)});
}

// Returns true without looking anything up when loading is turned off. An xb::Error from
// LoadActiveX is passed to the error event and counts as not loaded. A failed loader deletes
// itself only when it has a parent, and only later, since it is still running here.
bool TWActiveX::Init(bool tlNoLoad)
{
    if (tlNoLoad || !m_lAutoLoad)
        return true;
    bool loaded = false;
    try {
        const Value r = LoadActiveX();
        // LoadActiveX has two forms of success: logical true inside a container, or the control
        // itself when there is none.
        loaded = r.isObject() || (r.isLogical() && r.toBool());
    } catch (const xb::Error& e) {
        xb::sendToErrorEvent(this, e, QStringLiteral("LoadActiveX"), 0);
    }
    // A loader whose control cannot be loaded is not made.
    if (!loaded && parent())
        deleteLater();
    return loaded;
}

// Fills cActualClassID and cActualProgID for LoadActiveX, which needs both to be non-empty. With
// the loader's cOLEClass blank the class id leads and the ProgID is looked up; otherwise
// tcOLEClass leads and the class id is looked up. The side that finds no entry is left empty.
void TWActiveX::GetProgID(const QString& tcClassID, const QString& tcOLEClass)
{
    if (m_cOLEClass.trimmed().isEmpty()) {
        m_cActualClassID = TWNormalizedClassId(tcClassID);
        const TWActiveXEntry* e = byClassId(m_cActualClassID);
        m_cActualProgID = e ? e->progId : QString();
        return;
    }
    m_cActualProgID = tcOLEClass.trimmed();
    const TWActiveXEntry* e = byProgId(m_cActualProgID);
    // For example, "MSComDlg.CommonDialog" matches nothing at first, and then
    // "MSComDlg.CommonDialog.1" finds the common dialog. The suffix stays in cActualProgID even
    // when the second lookup fails too.
    if (!e) {
        // A version-independent ProgID names its first version.
        m_cActualProgID += QStringLiteral(".1");
        e = byProgId(m_cActualProgID);
    }
    m_cActualClassID = e ? e->classId : QString();
}

QString TWActiveX::GetLongName(const QString& tcFile)
{
    // Paths here have no short forms.
    return tcFile;
}

// Gives nullptr when the parent is not a widget; LoadActiveX then hands the control back instead
// of placing it.
QWidget* TWActiveX::container() const
{
    return qobject_cast<QWidget*>(parent());
}

// Looks at the container's direct children only, ignoring case and outer blanks in the name. A
// blank name or a missing container finds nothing.
QWidget* TWActiveX::sibling(const QString& name) const
{
    QWidget* c = container();
    if (!c || name.trimmed().isEmpty())
        return nullptr;
    for (QObject* o : c->children())
        if (o->isWidgetType() && o->objectName().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return static_cast<QWidget*>(o);
    return nullptr;
}

// Works in a fixed order: resolve the ids, try the fallback rows, answer or throw, and only then
// touch the form. A control that cannot be found therefore leaves the placeholder as it was.
Value TWActiveX::LoadActiveX()
{
    xb::devAssert(m_cObjectName.trimmed().isEmpty() || sibling(m_cObjectName),
                  QStringLiteral("TWActiveX.LoadActiveX: the placeholder %1 does not exist").arg(m_cObjectName));
    // The new name matters only when a control will really be made, so a loader with lLoad off
    // need not set it.
    xb::devAssert(!m_lLoad || (!m_cNewObjectName.trimmed().isEmpty() && !sibling(m_cNewObjectName)),
                  QStringLiteral("TWActiveX.LoadActiveX: cNewObjectName is empty or names an existing object"));
    xb::devAssert(!m_cClass.trimmed().isEmpty(), QStringLiteral("TWActiveX.LoadActiveX: cClass is not set"));
    xb::devAssert(!m_cOLEClass.trimmed().isEmpty() || !m_cClassID.trimmed().isEmpty(),
                  QStringLiteral("TWActiveX.LoadActiveX: neither cOLEClass nor cClassID is set"));

    // The control, else the first fallback row that names one.
    QString controlFile;
    GetProgID(m_cClassID, m_cOLEClass);
    const TWActiveXEntry* found = nullptr;
    // controlFile never leads to a load; it only chooses and fills the error message below. The
    // list bar shows the plainest case: its class id is not in the built-in catalogue and it has
    // neither file name nor fallback, so controlFile stays empty and the "not registered" error is
    // thrown.
    if (!m_cActualClassID.isEmpty() && !m_cActualProgID.isEmpty()) {
        found = byClassId(m_cActualClassID);
        controlFile = found ? found->file : QString();
    } else if (!m_cOCXFileName.trimmed().isEmpty()) {
        controlFile = xb::systemFolder() + m_cOCXFileName.trimmed();
    }
    if (!found && m_aClassInfo) {
        const xb::Array& rows = *m_aClassInfo;
        // Rows count from 1 and the first one found ends the loop. Each try overwrites the actual
        // ids, so they describe the row that matched. It may also overwrite controlFile: if both
        // generations of the list view are absent, the error names COMCTL32.OCX, the last file
        // tried.
        for (int r = 1; r <= rows.rows() && !found; ++r) {
            const QString id = textOf(rows.get(r, 1));
            if (id.isEmpty())
                continue;
            GetProgID(id, textOf(rows.get(r, 2)));
            if (!m_cActualClassID.isEmpty() && !m_cActualProgID.isEmpty())
                found = byClassId(m_cActualClassID);
            if (!found && !textOf(rows.get(r, 3)).isEmpty())
                controlFile = xb::systemFolder() + textOf(rows.get(r, 3));
        }
    }
    // With lLoad off this is only a question whether the control exists: the actual ids are filled
    // in, but nothing is made or replaced.
    if (!m_lLoad)
        return Value(found != nullptr);
    if (!found) {
        if (controlFile.isEmpty())
            throw xb::Error(xb::err::UserError, m_cActiveXName,
                            TWLocalizedText(QStringLiteral("ERR_OLE_NOT_REG"), QStringLiteral("The control <Insert1> is not registered."))
                                .replace(QStringLiteral("<Insert1>"), m_cActiveXName));
        throw xb::Error(xb::err::UserError, controlFile,
                        TWLocalizedText(QStringLiteral("ERR_OCX_NOT_FOUND"),
                                        QStringLiteral("The control file <Insert1> cannot be found or registered."))
                            .replace(QStringLiteral("<Insert1>"), controlFile));
    }

    QWidget* holder = container();
    QRect place;
    QString anchor;
    bool placed = false;
    if (QWidget* placeholder = sibling(m_cObjectName)) {
        // Position and anchoring are read first, because the placeholder is on its way out after
        // this block.
        place = placeholder->geometry();
        if (xb::hasProperty(placeholder, u"cAnchor"))
            anchor = xb::getProperty(placeholder, u"cAnchor").toString();
        placed = true;
        placeholder->hide();
        // deleteLater acts only once control returns to the event loop. Taking the parent away now
        // removes the placeholder from the form at once, so sibling() no longer finds it.
        placeholder->setParent(nullptr);
        placeholder->deleteLater();
    }

    // The control's class: the plain container is the catalogue's widget;
    // any other class (a wrapper with the form's events) is made by name.
    QWidget* control = nullptr;
    if (m_cClass.compare(u"OLEControl", Qt::CaseInsensitive) == 0) {
        control = found->make(holder);
    } else {
        QString library = m_cLibrary.trimmed();
        // Only the last extension is cut, so "forms.vcx" becomes "forms". A dot in first place is
        // kept, as cutting there would leave no name.
        if (const int dot = int(library.lastIndexOf(QLatin1Char('.'))); dot > 0)
            library = library.left(dot);
        const xb::ObjectRef made = xb::createObject(m_cClass, library);
        // Here the catalogue entry has only proved that the control is available; the widget
        // itself comes from the named class, which must therefore be a QWidget.
        control = qobject_cast<QWidget*>(made.get());
        if (!control)
            throw xb::Error(xb::err::UserError, m_cClass, QStringLiteral("The class %1 makes no control.").arg(m_cClass));
        // setParent leaves a widget hidden, which is one reason for the explicit show() at the
        // end.
        control->setParent(holder);
    }
    // Only classes that have an OleClass property are told which ProgID was resolved.
    if (xb::hasProperty(control, u"OleClass"))
        xb::setProperty(control, u"OleClass", Value(m_cActualProgID));
    // Held by a QPointer, so control() goes back to nullptr once the form deletes the widget.
    m_control = control;
    // Without a container there is no place to take over, so the control is returned unnamed and
    // not shown, for the caller to use.
    if (!holder)
        return Value(static_cast<QObject*>(control));
    control->setObjectName(m_cNewObjectName.trimmed());
    if (placed) {
        control->setGeometry(place);
        // Controls of the program's own base have an anchor member; other widgets get the value as
        // an added property. The anchor is empty if the placeholder had none.
        if (TWControl* c = TWControl::of(control))
            c->m_cAnchor = anchor;
        else
            xb::addProperty(control, QStringLiteral("cAnchor"), Value(anchor));
    }
    // The non-visual controls (image list, common dialog) never show.
    if (!qobject_cast<TWImageListControl*>(control) && !qobject_cast<TWCommonDialogControl*>(control))
        control->show();
    return Value(true);
}

void TWActiveX::ReleaseMembers()
{
    m_oRegistry = Value::null();
    TWCustom::ReleaseMembers();
}

// --- the family ---------------------------------------------------------------------

#define TW_LOADER_IDS(Class, Name, ClassId, File, FallbackId, FallbackFile)                                          \
    Class::Class(QObject* parent) : TWActiveX(parent)                                                                \
    {                                                                                                                \
        m_cActiveXName = QStringLiteral(Name);                                                                       \
        m_cClassID = QStringLiteral(ClassId);                                                                        \
        m_cOCXFileName = QStringLiteral(File);                                                                       \
    }                                                                                                                \
    bool Class::Init(bool tlNoLoad)                                                                                  \
    {                                                                                                                \
        if (QStringLiteral(FallbackId).size() > 0)                                                                   \
            setFallback(QStringLiteral(FallbackId), QStringLiteral(FallbackFile));                                   \
        return TWActiveX::Init(tlNoLoad);                                                                            \
    }

// Each line gives a loader its constructor and its Init. Init sets the fallback row just before
// loading, so for a loader with a fallback id it replaces an aClassInfo assigned earlier; with an
// empty id, as here, the array is left alone.
TW_LOADER_IDS(TWListBar, "ListBar control", "6D5E3203-FEE5-11D0-943D-444553540000", "", "", "")
TW_LOADER_IDS(TWListView, "ListView control", "BDD1F04B-858B-11D1-B16A-00C0F0283628", "MSCOMCTL.OCX",
              "58DA8D8A-9D6A-101B-AFC0-4210102A8DA7", "COMCTL32.OCX")
TW_LOADER_IDS(TWImageList, "ImageList control", "2C247F23-8591-11D1-B16A-00C0F0283628", "MSCOMCTL.OCX",
              "58DA8D8F-9D6A-101B-AFC0-4210102A8DA7", "COMCTL32.OCX")
TW_LOADER_IDS(TWCommonDialog, "CommonDialog control", "F9043C85-F6F2-101A-A3C9-08002B2F49FB", "COMDLG32.OCX", "", "")
TW_LOADER_IDS(TWStatusBar, "StatusBar control", "8E3867A3-8586-11D1-B16A-00C0F0283628", "MSCOMCTL.OCX",
              "6B7E638F-850A-101B-AFC0-4210102A8DA7", "COMCTL32.OCX")
TW_LOADER_IDS(TWTreeView, "TreeView control", "C74190B6-8589-11D1-B16A-00C0F0283628", "MSCOMCTL.OCX",
              "0713E8A2-850A-101B-AFC0-4210102A8DA7", "COMCTL32.OCX")
TW_LOADER_IDS(TWRichText, "RichText control", "3B7C8860-D78F-101B-B9B5-04021C009402", "RICHTX32.OCX", "", "")

// --- image list ------------------------------------------------------------------------

TWImageListControl::TWImageListControl(QWidget* parent) : QWidget(parent), TWControl(this)
{
    // An explicit hide also keeps the widget from appearing when its parent is shown.
    hide();
}

// Returns the 1-based number the picture got. With three pictures, index 2 inserts at list
// position 1 and returns 2, moving the later ones up; index 9 is held to the end and returns 4. An
// index below 1 or not numeric appends.
int TWImageListControl::Add(const Value& tnIndex, const QString& tcKey, const QString& tcPicture)
{
    QIcon icon;
    const QString path = xb::resolvePath(tcPicture, xb::programFolder());
    // An existing file wins over a theme icon of the same name. If neither exists the entry is
    // still added with a null icon, so the numbering does not depend on which pictures were found.
    if (QFileInfo(path).isFile())
        icon = QIcon(path);
    else
        icon = QIcon::fromTheme(tcPicture);
    Image image{tcKey, icon};
    const int at = tnIndex.isNumeric() && tnIndex.toInt() >= 1 ? qMin(int(tnIndex.toInt()) - 1, Count()) : Count();
    m_images.insert(at, image);
    return at + 1;
}

void TWImageListControl::addIcon(const QString& key, const QIcon& icon)
{
    m_images.append({key, icon});
}

void TWImageListControl::Clear()
{
    m_images.clear();
}

// The type of the value decides: the number 2 is a position, the text "2" is a key. Keys are
// compared with case, and of duplicate keys the first wins.
QIcon TWImageListControl::icon(const Value& indexOrKey) const
{
    if (indexOrKey.isNumeric()) {
        const int n = int(indexOrKey.toInt());
        return n >= 1 && n <= Count() ? m_images[n - 1].icon : QIcon();
    }
    const QString key = indexOrKey.toString();
    for (const Image& i : m_images)
        if (i.key == key)
            return i.icon;
    return QIcon();
}

// --- status bar ------------------------------------------------------------------------

TWStatusPanel::TWStatusPanel(TWStatusBarControl* bar, QLabel* label) : QObject(bar), m_bar(bar), m_label(label) {}

QString TWStatusPanel::Text() const
{
    return m_label->text();
}

void TWStatusPanel::setText(const QString& t)
{
    m_label->setText(t);
}

int TWStatusPanel::Width() const
{
    return m_label->width();
}

// Sets a minimum only, so the bar may make the label wider and Width() may report more than was
// set. Negative widths count as 0.
void TWStatusPanel::setWidth(int w)
{
    m_label->setMinimumWidth(qMax(0, w));
}

bool TWStatusPanel::Visible() const
{
    // Asks for the panel's own hidden flag; isVisible() would also be false whenever the window is
    // not on screen.
    return !m_label->isHidden();
}

void TWStatusPanel::setVisible(bool v)
{
    m_label->setVisible(v);
}

int TWStatusPanel::Index() const
{
    return m_bar->indexOf(this);
}

TWStatusBarControl::TWStatusBarControl(QWidget* parent) : QStatusBar(parent), TWControl(this)
{
    setSizeGripEnabled(false);
    m_simple = new QLabel(this);
    addWidget(m_simple, 1);
    // Hidden after addWidget, since QStatusBar shows a widget it takes in unless it was explicitly
    // hidden. This label stays behind the panels, which are inserted before it.
    m_simple->hide();
    TWSetAccessibleName(this, QStringLiteral("Status bar"));
}

// Adds a label to the bar and a panel object that stands for it; the bar is the parent of both.
// Position works as in the image list: with two panels, index 1 puts the new one first and index 5
// appends it.
Value TWStatusBarControl::AddPanel(const Value& tnIndex, const QString& tcKey, const QString& tcText, int tnAutoSize)
{
    auto* label = new QLabel(tcText, this);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    auto* panel = new TWStatusPanel(this, label);
    panel->m_key = tcKey;
    panel->m_nAutoSize = tnAutoSize;
    const int at = tnIndex.isNumeric() && tnIndex.toInt() >= 1 ? qMin(int(tnIndex.toInt()) - 1, PanelCount()) : PanelCount();
    // The panel list and the bar's widgets take the same position, so a panel's place in m_panels
    // is also its place on screen.
    m_panels.insert(at, panel);
    // A spring panel takes the room the others leave.
    insertWidget(at, label, tnAutoSize == 1 ? 1 : 0);
    // Follows insertWidget, which may show the label; a panel added while the simple text is on
    // must stay hidden.
    label->setVisible(m_nStyle == 0);
    return Value(static_cast<QObject*>(panel));
}

// Numbers are 1-based and keys ignore case, unlike those of the image list. A number out of range
// or an unknown key gives null, which RemovePanel relies on. Panels sharing a key are reached by
// number, except the first.
Value TWStatusBarControl::Panels(const Value& indexOrKey) const
{
    if (indexOrKey.isNumeric()) {
        const int n = int(indexOrKey.toInt());
        return n >= 1 && n <= PanelCount() ? Value(static_cast<QObject*>(m_panels[n - 1])) : Value::null();
    }
    for (TWStatusPanel* p : m_panels)
        if (p->m_key.compare(indexOrKey.toString(), Qt::CaseInsensitive) == 0)
            return Value(static_cast<QObject*>(p));
    return Value::null();
}

void TWStatusBarControl::ClearPanels()
{
    for (TWStatusPanel* p : m_panels) {
        // removeWidget takes the label out of the bar without deleting it, and the panel does not
        // own the label, so each is deleted separately.
        removeWidget(p->label());
        delete p->label();
        delete p;
    }
    m_panels.clear();
}

// An unknown number or key removes nothing. After a removal the panels behind it count one lower,
// as Index() is worked out from the list at each call.
void TWStatusBarControl::RemovePanel(const Value& indexOrKey)
{
    auto* p = qobject_cast<TWStatusPanel*>(Panels(indexOrKey).toObject());
    if (!p)
        return;
    m_panels.removeOne(p);
    removeWidget(p->label());
    delete p->label();
    delete p;
}

// 1-based; a panel that is not in the list gives 0, because indexOf answers -1 for it.
int TWStatusBarControl::indexOf(const TWStatusPanel* p) const
{
    return int(m_panels.indexOf(const_cast<TWStatusPanel*>(p))) + 1;
}

void TWStatusBarControl::setSimpleText(const QString& t)
{
    m_simpleText = t;
    m_simple->setText(t);
}

// Style 0 shows the panels and 1 the simple text; with another value both stay hidden. Panels
// hidden one by one before are shown again on a return to style 0.
void TWStatusBarControl::setStyle(int s)
{
    m_nStyle = s;
    m_simple->setVisible(s == 1);
    for (TWStatusPanel* p : m_panels)
        p->label()->setVisible(s == 0);
}

// --- common dialog ----------------------------------------------------------------------

QList<TWFileType> TWParseDialogFilter(const QString& filter)
{
    // "Text|*.txt; *.csv|All|*.*" splits into four parts and gives two types: Text with the
    // patterns *.txt and *.csv, and All with *.*.
    QList<TWFileType> out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs, so a last description without a pattern is dropped and an empty
    // filter, which splits into one part, gives no types.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        TWFileType t;
        t.description = parts[i].trimmed();
        for (const QString& p : parts[i + 1].split(QLatin1Char(';')))
            if (!p.trimmed().isEmpty())
                t.patterns.append(p.trimmed());
        if (!t.patterns.isEmpty())
            out.append(t);
    }
    return out;
}

namespace {
// Holds an empty function until TWSetPrinterDialog sets one. While it is empty the Qt dialogs are
// used; setting an empty function brings them back.
TWPrinterDialog& printerDialog()
{
    static TWPrinterDialog d;
    return d;
}
} // namespace

void TWSetPrinterDialog(TWPrinterDialog dialog)
{
    printerDialog() = std::move(dialog);
}

TWCommonDialogControl::TWCommonDialogControl(QWidget* parent) : QWidget(parent), TWControl(this)
{
    hide();
}

QString TWCommonDialogControl::FileTitle() const
{
    return QFileInfo(m_cFileName).fileName();
}

// The common end of the Show methods. They call it after storing their results, so raising the
// cancel error loses nothing that was chosen.
bool TWCommonDialogControl::answered(bool chosen)
{
    if (!chosen && m_lCancelError)
        throw xb::Error(32755, QString(), QStringLiteral("Cancel was selected."));
    return chosen;
}

// An empty answer from TWAskFile means cancel and leaves FileName as it was.
bool TWCommonDialogControl::showFile(bool save)
{
    TWFileRequest r;
    r.save = save;
    r.caption = m_cDialogTitle;
    r.types = TWParseDialogFilter(m_cFilter);
    // FilterIndex counts from 1 and the request from 0, so the default of 1 selects the first
    // type.
    r.selectedType = m_nFilterIndex - 1;
    // The folder is put in front only when both parts are given: "data" and "a.txt" make
    // "data/a.txt". InitDir without a file name leaves the preset empty.
    r.preset = m_cFileName.isEmpty() || m_cInitDir.isEmpty() ? m_cFileName : m_cInitDir + u'/' + m_cFileName;
    const QString chosen = TWAskFile(r);
    if (!chosen.isEmpty())
        m_cFileName = chosen;
    return answered(!chosen.isEmpty());
}

bool TWCommonDialogControl::ShowOpen()
{
    return showFile(false);
}

bool TWCommonDialogControl::ShowSave()
{
    return showFile(true);
}

bool TWCommonDialogControl::ShowColor()
{
    // A negative answer means cancel and keeps the old colour; 0 is a valid colour.
    const int c = TWAskColor(m_nColor);
    if (c >= 0)
        m_nColor = c;
    return answered(c >= 0);
}

bool TWCommonDialogControl::ShowFont()
{
    return answered(TWPickFont(&m_cFontName, &m_nFontSize, &m_lFontBold, &m_lFontItalic));
}

// A replacement dialog goes first and needs no display. If there is none and dialogs cannot be
// shown, the result counts as a cancel, so with CancelError it raises the error.
bool TWCommonDialogControl::ShowPrinter()
{
    bool chosen = false;
    if (printerDialog()) {
        chosen = printerDialog()(false, &m_nCopies, &m_nFromPage, &m_nToPage);
    } else if (TWCanShowDialogs()) {
        QPrinter printer;
        xb::report::useCurrentPrinter(printer);
        printer.setCopyCount(m_nCopies);
        // FromPage 0 sets no range. The end is never below the start: from 5 to 0 becomes 5 to 5.
        if (m_nFromPage > 0)
            printer.setFromTo(m_nFromPage, qMax(m_nFromPage, m_nToPage));
        QPrintDialog d(&printer, this);
        chosen = d.exec() == QDialog::Accepted;
        // Copies and page range are read back only on acceptance, so a cancel leaves the
        // properties unchanged.
        if (chosen) {
            // The printer chosen is the one later printer runs print to.
            xb::report::takePrinterChoice(printer);
            m_nCopies = printer.copyCount();
            m_nFromPage = printer.fromPage();
            m_nToPage = printer.toPage();
        }
    }
    return answered(chosen);
}

bool TWCommonDialogControl::ShowPageSetup()
{
    bool chosen = false;
    if (printerDialog()) {
        // The same replacement function serves both dialogs; true as its first argument asks for
        // the page set-up.
        chosen = printerDialog()(true, &m_nCopies, &m_nFromPage, &m_nToPage);
    } else if (TWCanShowDialogs()) {
        QPrinter printer;
        QPageSetupDialog d(&printer, this);
        chosen = d.exec() == QDialog::Accepted;
    }
    return answered(chosen);
}
