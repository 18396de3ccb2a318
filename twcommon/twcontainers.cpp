/*
 * Passes a change of a container's or page's enabled state down to the controls inside it, and
 * builds the pages of a frame and the buttons of an option group by count. A page frame keeps its
 * pages in creation order, apart from the order of the tabs. A tab change runs the page's
 * Activate, which creates the page's member if it is missing, binds it and then refreshes the
 * page. The value of an option group is the id of its checked button, so the ids must stay the
 * creation positions 1 to n.
 */
#include "twcommon/twcontainers.h"

#include <QTabBar>

using xb::Value;

XB_REGISTER_CLASS(TWContainer, "twctrls");
XB_REGISTER_CLASS(TWPageFrame, "twctrls");
XB_REGISTER_CLASS(TWPage, "twctrls");
XB_REGISTER_CLASS(TWOptionGroup, "twctrls");

void TWSetMembersEnabled(QWidget* container, bool enabled)
{
    // The search is recursive, and plain Qt helper widgets are passed over. A member that was
    // disabled on its own comes back enabled once its container has been disabled and enabled
    // again.
    const auto members = container->findChildren<QWidget*>();
    for (QWidget* w : members) {
        if (TWControl::of(w))
            w->setEnabled(enabled);
    }
}

// --- container ------------------------------------------------------------------

TWContainer::TWContainer(QWidget* parent) : QFrame(parent), TWControl(this)
{
    setFrameShape(QFrame::NoFrame);
    setLineWidth(0);
    m_cAnchor = QStringLiteral("LRTB");
    m_resetIsTrigger = true;
}

// The container's menu setting overwrites that of members at any depth, so it must be settled
// before this runs.
void TWContainer::initHook()
{
    const auto members = findChildren<QObject*>();
    for (QObject* m : members) {
        if (!xb::hasProperty(m, u"lUseFormShortcutMenu"))
            continue;
        try {
            xb::setProperty(m, u"lUseFormShortcutMenu", Value(m_lUseFormShortcutMenu));
        } catch (const xb::Error&) {
            // A member that refuses the setting keeps its own.
        }
    }
    controlInit();
}

void TWContainer::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        TWSetMembersEnabled(this, isEnabled());
}

// --- page frame ----------------------------------------------------------------------

TWPageFrame::TWPageFrame(QWidget* parent) : QTabWidget(parent), TWControl(this)
{
    m_cAnchor = QStringLiteral("LRTB");
    m_resetIsTrigger = true;
    tabBar()->setExpanding(false);
    // Neither the frame nor its tab bar takes the focus, so it stays with the controls on the
    // pages.
    tabBar()->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::NoFocus);
    // With no tab left the index is -1, the cast gives null and nothing runs.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (auto page = qobject_cast<TWPage*>(widget(index)))
            TWRunEvent(page, QStringLiteral("Activate"), [page] { xb::callMethod(page, u"Activate"); });
    });
    setPageCount(1);
}

QList<TWPage*> TWPageFrame::pages() const
{
    QList<TWPage*> out;
    for (const auto& p : m_pages)
        if (p)
            out.append(p);
    return out;
}

void TWPageFrame::addPage(TWPage* page)
{
    m_pages.removeAll(nullptr);
    page->setObjectName(QStringLiteral("TWPage%1").arg(m_pages.size() + 1));
    m_pages.append(page);
    // The first tab added becomes current at once; the blocker keeps that from running Activate on
    // a page still being set up.
    const QSignalBlocker block(this);
    addTab(page, page->Caption());
}

void TWPageFrame::setPageCount(int n)
{
    n = qMax(0, n);
    m_pages.removeAll(nullptr);
    while (m_pages.size() < n) {
        auto page = new TWPage;
        addPage(page);
        // The size already counts the new page, so the first is captioned Page1.
        page->setCaption(QStringLiteral("Page%1").arg(m_pages.size()));
    }
    // The page created last goes, wherever its tab stands. removeTab only takes the tab away, so
    // the page has to be deleted here.
    while (m_pages.size() > n) {
        TWPage* last = m_pages.takeLast();
        removeTab(indexOf(last));
        delete last;
    }
}

int TWPageFrame::GetPageNumber(int tnActivePage) const
{
    // With pages 1, 2 and 3 created and the third moved to the front, tab place 1 gives 3.
    const QList<TWPage*> list = pages();
    for (int i = 0; i < list.size(); ++i) {
        if (indexOf(list[i]) + 1 == tnActivePage)
            return i + 1;
    }
    return 0;
}

void TWPageFrame::SetEnabled(bool tlEnabled)
{
    // The frame hands nothing down itself; the members are reached through each page's
    // changeEvent.
    for (TWPage* p : pages())
        p->setEnabled(tlEnabled);
    setEnabled(tlEnabled);
}

Value TWPageFrame::Pages(int n) const
{
    const QList<TWPage*> list = pages();
    if (n < 1 || n > list.size())
        return Value::null();
    return Value(static_cast<QObject*>(list[n - 1]));
}

// --- page --------------------------------------------------------------------------------

TWPage::TWPage(QWidget* parent) : QWidget(parent), TWControl(this) {}

TWPageFrame* TWPage::frame() const
{
    // QTabWidget keeps its pages in an inner stacked widget, so the frame is not the direct
    // parent.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto f = qobject_cast<TWPageFrame*>(w))
            return f;
    return nullptr;
}

QString TWPage::Caption() const
{
    return m_caption;
}

void TWPage::setCaption(const QString& c)
{
    // Outside a frame the text is only kept; addPage gives it to the tab later.
    m_caption = c;
    if (TWPageFrame* f = frame())
        f->setTabText(f->indexOf(const_cast<TWPage*>(this)), c);
}

int TWPage::PageOrder() const
{
    TWPageFrame* f = frame();
    return f ? f->indexOf(const_cast<TWPage*>(this)) + 1 : 1;
}

void TWPage::setPageOrder(int n)
{
    TWPageFrame* f = frame();
    if (!f)
        return;
    const int from = f->indexOf(this);
    // With three tabs, 0 moves the page to the first place and 9 to the third. Only the frame's
    // signals are blocked, so the page follows its tab without a new Activate, and the creation
    // order is untouched.
    const int to = qBound(0, n - 1, f->count() - 1);
    if (from >= 0 && from != to) {
        const QSignalBlocker block(f);
        f->tabBar()->moveTab(from, to);
    }
}

void TWPage::Activate()
{
    QWidget* form = window();
    // Painting is frozen only if it was on, so a freeze set by a caller is not lifted here.
    const bool lock = form && form->updatesEnabled();
    if (lock)
        form->setUpdatesEnabled(false);
    // The direct child named oMember marks the member as built; later activations go straight to
    // the refresh.
    if (!m_cMemberClass.trimmed().isEmpty() && !findChild<QWidget*>(QStringLiteral("oMember"), Qt::FindDirectChildrenOnly)) {
        xb::ObjectRef made = xb::createObject(m_cMemberClass, m_cMemberLibrary);
        if (!made)
            made = xb::createObject(m_cMemberClass);
        auto member = qobject_cast<QWidget*>(made.get());
        // An object that is no widget counts as not found too. Painting is restored first, so the
        // error does not leave the form frozen.
        if (!member) {
            if (lock)
                form->setUpdatesEnabled(true);
            // The next activation tries again.
            xb::raiseError(this, QStringLiteral("Activate"), xb::err::ClassNotFound, m_cMemberClass);
            return;
        }
        // Setting the parent hides a widget, hence the show afterwards; lower puts it behind the
        // page's other controls.
        member->setParent(this);
        member->setObjectName(QStringLiteral("oMember"));
        member->move(10, 10);
        member->show();
        member->lower();
        // Inner members come first, so the member's own Init finds them ready.
        TWInitMembers(member);
        if (xb::hasMethod(member, u"Init"))
            TWCallEvent(member, QStringLiteral("Init"), [member] { xb::callMethod(member, u"Init"); });
        // The factory ran Init before the member had its page: bind now.
        if (TWControl* c = TWControl::of(member))
            c->controlInit();
    }
    xb::callMethod(this, u"Refresh");
    if (lock)
        form->setUpdatesEnabled(true);
}

void TWPage::Refresh()
{
    TWRefreshMembers(this);
    update();
}

void TWPage::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        TWSetMembersEnabled(this, isEnabled());
}

// --- option group ----------------------------------------------------------------------------

TWOptionGroup::TWOptionGroup(QWidget* parent) : QFrame(parent), TWControl(this)
{
    setFrameShape(QFrame::Box);
    m_group.setExclusive(true);
    // setChecked does not emit buttonClicked, so changes made by program do not arrive here as
    // interactive ones.
    connect(&m_group, &QButtonGroup::buttonClicked, this, [this] { raiseChange(true); });
    setButtonCount(2);
}

void TWOptionGroup::setButtonCount(int n)
{
    n = qMax(0, n);
    while (m_group.buttons().size() < n) {
        const int i = int(m_group.buttons().size()) + 1;
        auto b = new TWOptionButton(this);
        b->setObjectName(QStringLiteral("TWOptionButton%1").arg(i));
        b->setText(QStringLiteral("Option%1").arg(i));
        b->move(5, 5 + (i - 1) * 22);
        b->adjustSize();
        // The id equals the creation position, on which Buttons, the value and the removal below
        // rely.
        m_group.addButton(b, i);
    }
    while (m_group.buttons().size() > n) {
        QAbstractButton* last = m_group.button(int(m_group.buttons().size()));
        m_group.removeButton(last);
        delete last;
    }
}

Value TWOptionGroup::Buttons(int n) const
{
    QAbstractButton* b = m_group.button(n);
    return b ? Value(static_cast<QObject*>(b)) : Value::null();
}

Value TWOptionGroup::controlValue() const
{
    // checkedId is -1 with nothing checked, which is reported as 0.
    return Value(qMax(0, m_group.checkedId()));
}

void TWOptionGroup::setControlValue(const Value& v)
{
    const int n = int(v.toInt());
    // Setting the value already held raises no change event.
    if (n == qMax(0, m_group.checkedId()))
        return;
    if (QAbstractButton* b = m_group.button(n)) {
        b->setChecked(true);
    } else if (QAbstractButton* c = m_group.checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // that step. Setting 5 in a group of two buttons thus leaves none checked and the value 0.
        m_group.setExclusive(false);
        c->setChecked(false);
        m_group.setExclusive(true);
    }
    raiseChange(false);
}

void TWOptionGroup::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        TWSetMembersEnabled(this, isEnabled());
}
