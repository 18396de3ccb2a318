/*
 * Moves and stretches the controls of a parent widget as it changes size, and can restore and save
 * the form's place. The first pass after Reset records each control's geometry under a dotted path
 * of names; later passes look the path up and compute from that record and the whole size change
 * since Reset, so rounding does not pile up. An event filter on the parent starts a pass at each
 * resize: walk goes through the children, handle finds or adds the record and enters containers,
 * and size builds the rule and applies the result. TWPersistResizer must call Reset before it
 * restores, so that the change is counted from the unrestored size.
 */
#include "twcommon/twresizer.h"

#include "twcommon/twcontainers.h"
#include "twcommon/twctrlbase.h"
#include "twcommon/twpersist.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using xb::Value;

XB_REGISTER_CLASS(TWResizable, "TWResizer");
XB_REGISTER_CLASS(TWPersistResizer, "TWResizer");

// --- the arithmetic ---------------------------------------------------------------

bool TWNameInList(const QString& name, const QString& list)
{
    // An empty name is refused first because every string contains the empty one.
    return !name.isEmpty() && list.toUpper().contains(name.toUpper());
}

// Lists are applied first and anchor letters after them, so an anchor overrides a list on the same
// side. What neither touches keeps its present value, not the measured one.
QRect TWResizedGeometry(const TWResizeRule& rule, const QRect& initial, const QRect& present, int dW, int dH,
                        const QSize& formSize)
{
    const int t = initial.y();
    const int l = initial.x();
    const int h = initial.height();
    const int w = initial.width();
    int top = present.y();
    int left = present.x();
    int height = present.height();
    int width = present.width();
    auto fit = [](int value, int room) { return qMin(qMax(value, 1), room); };

    // Positions come before sizes, since the room for a width or height is counted from the new
    // left or top.
    if (rule.reposition || rule.repositionTop)
        top = t + dH;
    if (rule.reposition || rule.repositionLeft)
        left = l + dW;
    if (rule.resize || rule.resizeWidth)
        width = fit(w + dW, formSize.width() - left);
    if (rule.resize || rule.resizeHeight)
        height = fit(h + dH, formSize.height() - top);

    // L, R and V rule the horizontal side, T, B and H the vertical one. Pairs are tested before
    // single letters, so "LR" stretches while "R" alone moves; "L" or "T" alone changes nothing.
    const QString a = rule.anchor.toUpper();
    if (!a.isEmpty()) {
        const bool L = a.contains(u'L'), R = a.contains(u'R'), V = a.contains(u'V');
        const bool T = a.contains(u'T'), B = a.contains(u'B'), H = a.contains(u'H');
        if (L && R) {
            width = fit(w + dW, formSize.width() - left);
        } else if (L && V) {
            width = fit(w + dW / 2, formSize.width() - left);
        } else if (R && V) {
            // Half the change goes into the width and half into the position. With left 200, width
            // 100 and a form grown from 400 to 450, width becomes 125 and left 225, so the right
            // edge moves from 300 to 350.
            width = fit(w + dW / 2, formSize.width() - left);
            left = l + dW / 2;
        } else if (V) {
            left = l + dW / 2;
        } else if (R) {
            left = l + dW;
        }
        // The same scheme as above, with T for L, B for R and H for V.
        if (T && B) {
            height = fit(h + dH, formSize.height() - top);
        } else if (T && H) {
            height = fit(h + dH / 2, formSize.height() - top);
        } else if (B && H) {
            height = fit(h + dH / 2, formSize.height() - top);
            top = t + dH / 2;
        } else if (H) {
            top = t + dH / 2;
        } else if (B) {
            top = t + dH;
        }
    }
    return QRect(left, top, width, height);
}

QRect TWClampToScreens(const QRect& r, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return r;
    QRect screen = screens.first();
    qint64 best = 0;
    for (const QRect& s : screens) {
        const QRect overlap = s.intersected(r);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        // The strict comparison keeps the earlier screen on a tie, and the first one when nothing
        // overlaps.
        if (area > best) {
            best = area;
            screen = s;
        }
    }
    // The size is cut down first so that the upper bound below cannot fall under the lower one. On
    // a screen 1920 wide starting at 0, a form 400 wide at 1800 is moved to 1920 - 400 = 1520.
    const int width = qMin(r.width(), screen.width());
    const int height = qMin(r.height(), screen.height());
    const int x = qBound(screen.left(), r.x(), screen.left() + screen.width() - width);
    const int y = qBound(screen.top(), r.y(), screen.top() + screen.height() - height);
    return QRect(x, y, width, height);
}

QList<QRect> TWAvailableScreens()
{
    QList<QRect> out;
    // The primary screen goes first because TWClampToScreens falls back on the first of the list.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        out.append(primary->availableGeometry());
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            out.append(s->availableGeometry());
    return out;
}

// --- TWResizable ----------------------------------------------------------------------

namespace {

// The kinds of control that are adjusted; lines, timers and objects that are
// not controls are passed over with whatever they hold.
bool isAdjustable(QObject* o)
{
    // The widget test also makes the casts to QWidget in walk and handle valid.
    if (!o->isWidgetType() || o->inherits("TWLine"))
        return false;
    return TWControl::of(o) || o->inherits("TWForm");
}

// A child of the resizer, so the filter disappears together with it.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(TWResizable* r) : QObject(r), m_resizer(r) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            TWRunEvent(m_resizer, QStringLiteral("AdjustControls"), [this] { m_resizer->AdjustControls(); });
        // The event is passed on, so the parent still handles its own resize.
        return false;
    }

private:
    TWResizable* m_resizer;
};

} // namespace

TWResizable::TWResizable(QObject* parent) : TWCustom(parent)
{
    // The parent form's resizes adjust its controls.
    if (QWidget* p = parentWidgetOf())
        p->installEventFilter(new ResizeWatcher(this));
    Reset();
}

QWidget* TWResizable::parentWidgetOf() const
{
    return qobject_cast<QWidget*>(parent());
}

// Builds a new array at each call: top, left, height, width and path. Before anything is measured
// it still has one row.
Value TWResizable::aControlStats() const
{
    auto a = xb::Array::make(qMax(1, int(m_stats.size())), 5);
    for (int i = 0; i < m_stats.size(); ++i) {
        const Stat& s = m_stats[i];
        a->setRow(i + 1, {Value(s.geometry.y()), Value(s.geometry.x()), Value(s.geometry.height()),
                          Value(s.geometry.width()), Value(s.path)});
    }
    return Value(a);
}

// Takes the present size as the new base; the next pass records all controls afresh.
void TWResizable::Reset()
{
    m_InitialResize = true;
    m_stats.clear();
    if (QWidget* p = parentWidgetOf()) {
        m_InitialHeight = p->height();
        m_InitialWidth = p->width();
    }
}

void TWResizable::AdjustControls()
{
    // The measuring pass also adjusts, by the change that has built up since Reset.
    walk(m_InitialResize);
    m_InitialResize = false;
}

void TWResizable::walk(bool measure)
{
    QWidget* p = parentWidgetOf();
    if (!p)
        return;
    QWidget* window = p->window();
    // Painting is switched back on only if it was on before, so a caller's own suspension stays in
    // force.
    const bool suspend = window->updatesEnabled();
    if (suspend)
        window->setUpdatesEnabled(false);
    m_nPos = 0;
    for (QObject* c : p->children())
        if (isAdjustable(c))
            handle(static_cast<QWidget*>(c), p->objectName() + u'.' + c->objectName(), measure);
    if (suspend)
        window->setUpdatesEnabled(true);
}

void TWResizable::handle(QWidget* control, const QString& path, bool measure)
{
    int row = -1;
    if (!measure) {
        for (int i = 0; i < m_stats.size() && row < 0; ++i)
            if (m_stats[i].path.compare(path, Qt::CaseInsensitive) == 0)
                row = i;
    }
    // A control first met in a later pass is recorded now with its present geometry, though the
    // change applied to it still counts from Reset.
    if (row < 0) {
        m_stats.append({control->geometry(), path});
        row = int(m_stats.size()) - 1;
    }
    // The row number in aControlStats, counted from 1.
    m_nPos = row + 1;
    size(control, m_stats[row].geometry);

    if (!m_lDrillIntoContainers)
        return;
    // Pages are not sized themselves, but their names enter the path, as in
    // form.frame.page.control.
    if (auto* frame = qobject_cast<TWPageFrame*>(control)) {
        for (TWPage* page : frame->pages())
            for (QObject* c : page->children())
                if (isAdjustable(c))
                    handle(static_cast<QWidget*>(c), path + u'.' + page->objectName() + u'.' + c->objectName(), measure);
    } else if (control->inherits("TWContainer") || control->inherits("TWOptionGroup")) {
        for (QObject* c : control->children())
            if (isAdjustable(c))
                handle(static_cast<QWidget*>(c), path + u'.' + c->objectName(), measure);
    }
}

void TWResizable::size(QWidget* control, const QRect& initial)
{
    QWidget* p = parentWidgetOf();
    // The change is that of the resizer's parent, for controls nested in containers too.
    const int dH = p->height() - m_InitialHeight;
    const int dW = p->width() - m_InitialWidth;
    QWidget* form = p->window();
    const QString name = control->objectName();
    TWResizeRule rule;
    rule.reposition = TWNameInList(name, m_cRepositionList);
    rule.repositionTop = TWNameInList(name, m_cRepositionTopList);
    rule.repositionLeft = TWNameInList(name, m_cRepositionLeftList);
    rule.resize = TWNameInList(name, m_cResizeList);
    rule.resizeWidth = TWNameInList(name, m_cResizeWidthList);
    rule.resizeHeight = TWNameInList(name, m_cResizeHeightList);
    if (TWControl* c = TWControl::of(control))
        rule.anchor = c->m_cAnchor;
    else if (xb::hasProperty(control, u"cAnchor"))
        rule.anchor = xb::getProperty(control, u"cAnchor").toString();
    const QRect r = TWResizedGeometry(rule, initial, control->geometry(), dW, dH, form->size());
    if (r != control->geometry())
        control->setGeometry(r);
}

// --- TWPersistResizer ---------------------------------------------------------------------

TWPersistResizer::TWPersistResizer(QObject* parent) : TWResizable(parent) {}

TWPersistResizer::~TWPersistResizer()
{
    // The pointer is null if Init never ran or the object is already gone. The save option is
    // copied only now, so a change made at any time before counts.
    if (m_persist) {
        // The persistent object saves the form's place as it goes, if asked.
        m_persist->m_lSaveOnDestroy = m_lSaveOnDestroy;
        delete m_persist.data();
    }
}

bool TWPersistResizer::Init()
{
    if (m_initDone)
        return true;
    m_initDone = true;
    // If the form is 400 wide here and restored to 500, AdjustControls sees a change of 100.
    Reset();
    m_persist = new TWPersistentForm(this);
    m_persist->m_lRestoreOnInit = m_lRestoreOnInit;
    if (!m_persist->Init(Value(m_cKey), Value(!m_lRestoreOnInit)))
        return false;
    if (m_lRestoreOnInit) {
        keepOnScreens();
        // A hidden form gets its resize event only when it is shown, so the controls are adjusted
        // directly.
        AdjustControls();
    }
    return true;
}

void TWPersistResizer::Restore()
{
    if (!m_persist)
        Init();
    if (!m_persist)
        return;
    // The key is copied again so that a cKey changed since Init is the one restored.
    m_persist->m_cKey = m_cKey;
    m_persist->Restore();
    keepOnScreens();
    AdjustControls();
}

void TWPersistResizer::keepOnScreens()
{
    // A place saved on a screen that is gone, or larger than the screens
    // now present, is brought back onto them.
    QWidget* form = parentWidgetOf() ? parentWidgetOf()->window() : nullptr;
    if (!form)
        return;
    const QRect kept = TWClampToScreens(form->geometry(), TWAvailableScreens());
    if (kept != form->geometry())
        form->setGeometry(kept);
}

void TWPersistResizer::ReleaseMembers()
{
    TWResizable::ReleaseMembers();
}

Value TWPersistResizer::oPersist() const
{
    return m_persist ? Value(static_cast<QObject*>(m_persist.data())) : Value::null();
}
