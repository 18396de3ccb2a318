// Every control of the dialogs on one page, rendered at the normal font and
// at one and a half times its size: captions whole, nothing overlapping,
// every control named for screen readers.
#include "twcommon/twactivex.h"
#include "twcommon/twbutton.h"
#include "twcommon/twcctrls.h"
#include "twcommon/twfont.h"
#include "twcommon/twform.h"
#include "twcommon/twhyperlink.h"
#include "twcommon/twlistview.h"
#include "twcommon/twmover.h"
#include "twcommon/twro.h"
#include "twcommon/twtreeview.h"

#include <QAccessible>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// The constructor builds the page row by row on a grid of four columns: two pairs of label and
// control side by side. A control that brings its own caption takes a whole pair, and the wide
// ones take all four columns. Everything is made with the page as parent, so the page deletes it.
class ControlsPage : public TWForm {
public:
    explicit ControlsPage(double scale)
    {
        // The font first, as a user's larger font reaches a window.
        QFont larger = font();
        // Works on the size in points: 10 points become 15 at a scale of 1.5. A font sized in
        // pixels would answer -1 here, so the form's font must be one sized in points.
        larger.setPointSizeF(larger.pointSizeF() * scale);
        // The minimum heights further down are computed once from fontMetrics(), so a font set
        // after the controls were made would leave those heights at the old size.
        setFont(larger);
        setObjectName(QStringLiteral("frmControls"));
        setWindowTitle(QStringLiteral("Controls"));
        auto* grid = new QGridLayout(this);
        int row = 0;
        // Captures row by reference, so each call uses the row reached so far and callers must do
        // ++row themselves. Column 0 fills grid columns 0 and 1, column 1 fills 2 and 3.
        auto labelled = [&](const QString& caption, QWidget* w, int column = 0) {
            auto* l = new TWLabel(this);
            l->setText(caption);
            // Qt can name a control for screen readers after the label whose buddy it is, so the
            // name check in checkPage may depend on this link.
            l->setBuddy(w);
            // Lists take no name from their label: the label's caption is given.
            if (w->accessibleName().isEmpty() && qobject_cast<QAbstractItemView*>(w))
                TWSetAccessibleName(w, caption);
            grid->addWidget(l, row, column * 2);
            grid->addWidget(w, row, column * 2 + 1);
        };
        auto* name = new TWTextBox(this);
        name->setText(QStringLiteral("Monthly contacts"));
        labelled(QStringLiteral("Report name"), name);
        auto* password = new TWPassword(this);
        password->setText(QStringLiteral("SECRET"));
        labelled(QStringLiteral("Password"), password, 1);
        ++row;
        auto* date = new TWDatePicker(this);
        date->setObjectName(QStringLiteral("Start date"));
        date->Init();
        // Day and month both have two digits, so a format that drops leading zeros still shows the
        // date at full length.
        date->setValue(Value(QDate(2026, 12, 28)));
        labelled(QStringLiteral("Start date"), date);
        auto* stamp = new TWDateTimePicker(this);
        stamp->setObjectName(QStringLiteral("Last run"));
        stamp->Init();
        stamp->setValue(Value(QDateTime(QDate(2026, 12, 28), QTime(9, 30, 15))));
        labelled(QStringLiteral("Last run"), stamp, 1);
        ++row;
        auto* dir = new TWDirectory(this);
        dir->setCDirectory(QStringLiteral("/srv/goldmine/"));
        // One row high and two columns wide, the room that a label and its control take elsewhere.
        grid->addWidget(dir, row, 0, 1, 2);
        auto* file = new TWFile(this);
        file->m_cCaption = QStringLiteral("Settings file");
        file->Refresh();
        file->setCFileName(QStringLiteral("/srv/goldmine/gm.ini"));
        grid->addWidget(file, row, 2, 1, 2);
        ++row;
        auto* vertical = new TWDirectoryVertical(this);
        vertical->m_cCaption = QStringLiteral("Target folder");
        vertical->Refresh();
        vertical->setCDirectory(QStringLiteral("/home/user/reports/"));
        grid->addWidget(vertical, row, 0, 1, 2);
        auto* font = new TWSelectFont(this);
        font->setCFontName(QStringLiteral("Liberation Sans"));
        font->setNFontSize(10);
        // Called once, after both the name and the size are set.
        font->UpdateFont();
        grid->addWidget(font, row, 2, 1, 2);
        ++row;
        auto* mover = new TWMoverList(this);
        // Both sides get items, five here and one in the chosen list, so that neither is measured
        // empty.
        for (const char* t : {"Company", "Contact", "City", "State", "Phone"})
            mover->available()->AddItem(QString::fromLatin1(t));
        mover->chosen()->AddItem(QStringLiteral("Last name"));
        mover->Refresh();
        grid->addWidget(mover, row, 0, 1, 4);
        ++row;
        auto* roText = new TWReadOnlyTextBox(this);
        roText->setText(QStringLiteral("12 records"));
        labelled(QStringLiteral("Records"), roText);
        auto* roSpin = new TWReadOnlySpinner(this);
        roSpin->setValue(42);
        labelled(QStringLiteral("Copies"), roSpin, 1);
        ++row;
        auto* roCombo = new TWReadOnlyComboBox(this);
        roCombo->m_nRowSourceType = twrow::None;
        roCombo->AddItem(QStringLiteral("Columnar report"));
        roCombo->setListIndex(1);
        labelled(QStringLiteral("Report type"), roCombo);
        auto* roCheck = new TWReadOnlyCheckBox(this);
        roCheck->setText(QStringLiteral("Include deleted records"));
        roCheck->setChecked(true);
        grid->addWidget(roCheck, row, 2, 1, 2);
        ++row;
        auto* roEdit = new TWReadOnlyEditBox(this);
        roEdit->setPlainText(QStringLiteral("SELECT company, contact FROM contact1 WHERE city = 'Boston'"));
        // Three lines of the control's own font: with a line height of 16 pixels that is 48, and
        // it grows with the font instead of staying fixed.
        roEdit->setMinimumHeight(roEdit->fontMetrics().height() * 3);
        labelled(QStringLiteral("Statement"), roEdit);
        auto* roList = new TWReadOnlyListBox(this);
        roList->m_nRowSourceType = twrow::None;
        roList->AddItem(QStringLiteral("Contact1"));
        roList->AddItem(QStringLiteral("Contact2"));
        roList->setMinimumHeight(roList->fontMetrics().height() * 3);
        labelled(QStringLiteral("Tables"), roList, 1);
        ++row;
        auto* tree = new TWTreeViewControl(this);
        QObject* nodes = tree->Nodes().toObject();
        // With no relative node and no relationship the node goes to the top level. The returned
        // node is kept as the relative for the two nodes below it.
        const Value root = xb::callMethod(nodes, u"Add", {Value(), Value(), Value("R"), Value("Reports")});
        xb::callMethod(nodes, u"Add", {root, Value(4), Value("A"), Value("Contacts by city")});
        xb::callMethod(nodes, u"Add", {root, Value(4), Value("B"), Value("Open opportunities")});
        // Children of a collapsed node are not drawn, so without this the picture would show the
        // root alone.
        tree->expandAll();
        tree->setMinimumHeight(tree->fontMetrics().height() * 5);
        labelled(QStringLiteral("Report tree"), tree);
        auto* list = new TWListViewControl(this);
        QObject* headers = list->ColumnHeaders().toObject();
        xb::callMethod(headers, u"Add", {Value(), Value("name"), Value("Setting")});
        xb::callMethod(headers, u"Add", {Value(), Value("value"), Value("Value")});
        const Value item = xb::callMethod(list->ListItems().toObject(), u"Add", {Value(), Value("db"), Value("Database")});
        // The item's own text fills the first column, so sub-item 1 belongs to the second, headed
        // Value.
        xb::callMethod(item.toObject(), u"SetSubItem", {Value(1), Value("GoldMine")});
        // Comes after the item is added, since the width is taken from the contents present at
        // this moment.
        list->resizeColumnToContents(0);
        list->setMinimumHeight(list->fontMetrics().height() * 5);
        labelled(QStringLiteral("Settings"), list, 1);
        ++row;
        auto* links = new QHBoxLayout;
        auto* mail = new TWHyperlinkEmail(this);
        mail->setText(QStringLiteral("support@example.com"));
        auto* web = new TWHyperlinkWeb(this);
        web->setText(QStringLiteral("www.example.com"));
        links->addWidget(mail);
        links->addWidget(web);
        // The stretch takes the spare width, which keeps the links at the left and pushes the
        // buttons to the right.
        links->addStretch();
        auto* colour = new TWColorButton(this);
        colour->setNColor(255);
        links->addWidget(colour);
        links->addWidget(new TWGetFont(this));
        links->addWidget(new TWOKButton(this));
        links->addWidget(new TWCancelButton(this));
        links->addWidget(new TWHelpButton(this));
        // A nested layout does not become a parent: these widgets are still direct children of the
        // page, so checkPage compares them with all the others for overlaps.
        grid->addLayout(links, row, 0, 1, 4);
        ++row;
        auto* status = new TWStatusBarControl(this);
        status->AddPanel(Value(), QStringLiteral("status"), QStringLiteral("Ready"), 1);
        status->AddPanel(Value(), QStringLiteral("count"), QStringLiteral("3 reports"));
        grid->addWidget(status, row, 0, 1, 4);
    }
};

// Widgets that draw a caption of their own.
QString captionOf(QWidget* w)
{
    // Read only from labels and from buttons, which include check boxes. An empty answer means
    // there is no caption to measure, and checkPage skips such a widget in its first pass.
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    return QString();
}

// Needs a page that is shown and laid out, because it reads real geometry. It makes four passes:
// captions, overlaps between siblings, members of containers, and accessible names. The scale name
// only labels the failures.
void checkPage(ControlsPage& page, const char* scale)
{
    // Searches at all depths, so it also finds members of composite controls and inner widgets
    // that Qt creates, such as viewports. The passes filter these out as needed.
    const QList<QWidget*> all = page.findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(&page) || captionOf(w).isEmpty())
            continue;
        // The caption fits its widget, in the widget's own font.
        const QSize needed = w->sizeHint();
        // A widget with a maximum width below its hint need only reach that maximum: with a hint
        // of 120 and a maximum of 80, a width of 80 passes.
        EXPECT_GE(w->width(), qMin(needed.width(), w->maximumWidth())) << scale << ": " << captionOf(w).toStdString();
        // Height is held to one line of text only, a weaker demand than the size hint.
        EXPECT_GE(w->height(), w->fontMetrics().height()) << scale << ": " << captionOf(w).toStdString();
    }
    // Siblings that the page lays out never overlap.
    QList<QWidget*> laidOut;
    // Only direct children count here, so a composite control stands as one rectangle and is not
    // reported as overlapping its own members. The cast drops children that are no widgets, such
    // as the layout.
    for (QObject* o : page.children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisibleTo(&page))
            laidOut << w;
    // The inner loop starts at i + 1, so each pair is compared once and no widget with itself.
    // Rectangles that merely touch, one ending at x 99 and the next starting at 100, do not
    // intersect.
    for (int i = 0; i < laidOut.size(); ++i)
        for (int j = i + 1; j < laidOut.size(); ++j)
            EXPECT_FALSE(laidOut[i]->geometry().intersects(laidOut[j]->geometry()))
                << scale << ": " << captionOf(laidOut[i]).toStdString() << laidOut[i]->metaObject()->className()
                << " and " << captionOf(laidOut[j]).toStdString() << laidOut[j]->metaObject()->className();
    // The members of composite controls lie within them.
    for (QWidget* w : all) {
        QWidget* holder = w->parentWidget();
        if (!w->isVisibleTo(&page) || !holder || !holder->inherits("TWContainer"))
            continue;
        // geometry() is given in the parent's coordinates and rect() starts at 0,0 there, so the
        // two compare directly. A member may touch the edge but not pass it.
        EXPECT_TRUE(holder->rect().contains(w->geometry()))
            << scale << ": " << w->objectName().toStdString() << " of " << holder->metaObject()->className();
    }
    // Every control the keyboard or a screen reader reaches has a name.
    for (QWidget* w : all) {
        // Labels are left out because they are captions themselves, and containers because their
        // members are checked one by one. Widgets for which TWControl::of() gives nothing are
        // skipped too.
        if (!w->isVisibleTo(&page) || !TWControl::of(w) || qobject_cast<QLabel*>(w) || w->inherits("TWContainer"))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // A failure here leaves checkPage at once, so the remaining widgets of this page go
        // unchecked, while the test itself goes on.
        ASSERT_NE(a, nullptr);
        // Trimmed first, so a name of blanks counts as none.
        EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << scale << ": " << w->metaObject()->className();
    }
}

} // namespace

TEST(ControlsPage, EveryControlShowsWholeAtTheNormalAndTheLargerFont)
{
    // The pictures go below the directory the test is started in, and each run writes over those
    // of the last.
    const QString out = QDir::current().filePath(QStringLiteral("controls-png"));
    QDir().mkpath(out);
    struct Scale {
        const char* name;
        double factor;
    } scales[] = {{"normal", 1.0}, {"large", 1.5}};
    // Each round builds a fresh page, since the scale is applied only in the constructor. The
    // pictures are controls-normal.png and controls-large.png.
    for (const Scale& s : scales) {
        ControlsPage page(s.factor);
        // The size hint already reflects the scaled font, so the larger page gets a larger window
        // and is not squeezed into the normal size.
        page.resize(page.sizeHint());
        page.show();
        // Geometry is final only once the window is on screen. A failure here ends the whole test,
        // so the larger page is then not tried.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        checkPage(page, s.name);
        // save() answers false when the file cannot be written, so a missing picture fails the
        // test as well.
        EXPECT_TRUE(page.grab().save(out + QStringLiteral("/controls-%1.png").arg(QString::fromLatin1(s.name))));
    }
}
