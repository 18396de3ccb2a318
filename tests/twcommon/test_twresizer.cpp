/*
 * Checks how controls follow a change of their form's size and how a form's place survives between
 * runs. The first tests call the geometry functions directly with tables of rectangles. Then a
 * resizer on a live form applies those rules to the controls, with changes counted from a base
 * size until Reset moves that base. The last tests send a form's geometry through a temporary
 * registry store, where deleting the form saves it and Init on a new one restores it.
 */
#include "twcommon/twcontainers.h"
#include "twcommon/twform.h"
#include "twcommon/twresizer.h"

#include "platform/os/registry.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

TEST(Resizer, ListsAndAnchorsMoveAndStretchByTheChange)
{
    const QRect initial(10, 20, 100, 30);
    // The form's size limits the stretching: a control at x 10 in a form 600 wide can be at most
    // 590 wide, and one at y 20 at most 380 high.
    const QSize form(600, 400);
    // dW and dH are the change in the form's size. R moves by all of it and LR stretches by all of
    // it; V moves by half, LV stretches by half and RV does both, so 100 turns x 10 and width 100
    // into 60 and 150. Halves are whole numbers: 61 gives 30 and 101 gives 50. Letters count in
    // either case.
    struct Case {
        const char* what;
        TWResizeRule rule;
        int dW, dH;
        QRect expected;
    } cases[] = {
        {"reposition left", {.repositionLeft = true}, 100, 0, QRect(110, 20, 100, 30)},
        {"reposition both", {.reposition = true}, 100, 50, QRect(110, 70, 100, 30)},
        {"reposition top", {.repositionTop = true}, 100, 50, QRect(10, 70, 100, 30)},
        {"LR", {.anchor = "LR"}, 100, 0, QRect(10, 20, 200, 30)},
        {"LV", {.anchor = "lv"}, 100, 0, QRect(10, 20, 150, 30)},
        {"V", {.anchor = "V"}, 100, 0, QRect(60, 20, 100, 30)},
        {"R", {.anchor = "R"}, 100, 0, QRect(110, 20, 100, 30)},
        {"RV", {.anchor = "RV"}, 100, 0, QRect(60, 20, 150, 30)},
        {"TB", {.anchor = "TB"}, 0, 60, QRect(10, 20, 100, 90)},
        {"BH", {.anchor = "BH"}, 0, 61, QRect(10, 50, 100, 60)},
        {"L and T stay", {.anchor = "LT"}, 100, 60, initial},
        {"odd half truncates", {.anchor = "V"}, 101, 0, QRect(60, 20, 100, 30)},
        {"never below 1", {.resize = true}, -500, -500, QRect(10, 20, 1, 1)},
        {"never past the form", {.resizeWidth = true}, 900, 0, QRect(10, 20, 590, 30)},
        {"anchor bounded too", {.anchor = "LRTB"}, 900, 900, QRect(10, 20, 590, 380)},
    };
    // The same rectangle serves as both geometry arguments, so each row starts from a control that
    // has not moved yet.
    for (const Case& c : cases)
        EXPECT_EQ(TWResizedGeometry(c.rule, initial, initial, c.dW, c.dH, form), c.expected) << c.what;
}

TEST(Resizer, NamesMatchAnywhereInTheListWithoutCase)
{
    // The match is on any part of the list's text, not on whole names, so a short name such as
    // "OK" is found inside "cmdOK".
    EXPECT_TRUE(TWNameInList(QStringLiteral("OK"), QStringLiteral("cmdOK, cmdCancel")));
    EXPECT_TRUE(TWNameInList(QStringLiteral("cmdcancel"), QStringLiteral("cmdOK, cmdCancel")));
    EXPECT_FALSE(TWNameInList(QStringLiteral("cmdHelp"), QStringLiteral("cmdOK, cmdCancel")));
    // An empty name has to be refused explicitly, since a plain substring search would find it in
    // any list.
    EXPECT_FALSE(TWNameInList(QString(), QStringLiteral("cmdOK")));
}

TEST(Resizer, GeometryIsKeptOnTheScreensPresent)
{
    // The screens lie side by side; the second begins at x 1920, where the first one ends.
    const QList<QRect> two = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // A place is moved only as far as needed: with the second screen gone, x 2000 becomes 1920 -
    // 400 = 1520. A form across two screens goes to the one showing more of it: from 1800 to 2200,
    // 120 pixels lie on the first and 280 on the second, so x becomes 1920. One larger than the
    // screen is cut down to its size.
    struct Case {
        const char* what;
        QRect saved;
        QList<QRect> screens;
        QRect expected;
    } cases[] = {
        {"fits", QRect(100, 100, 400, 300), two, QRect(100, 100, 400, 300)},
        {"on the second screen", QRect(2000, 50, 400, 300), two, QRect(2000, 50, 400, 300)},
        {"second screen gone", QRect(2000, 50, 400, 300), {two[0]}, QRect(1520, 50, 400, 300)},
        {"off every screen", QRect(-5000, -5000, 400, 300), two, QRect(0, 0, 400, 300)},
        {"larger than the screen", QRect(10, 10, 3000, 2000), {two[0]}, QRect(0, 0, 1920, 1080)},
        {"mostly on the second", QRect(1800, 10, 400, 300), two, QRect(1920, 10, 400, 300)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWClampToScreens(c.saved, c.screens), c.expected) << c.what;
}

TEST(Resizer, AdjustsTheFormsControlsWhenItIsResized)
{
    TWForm form;
    form.setObjectName(QStringLiteral("frmTest"));
    form.resize(400, 300);
    auto* ok = new TWCommandButton(&form);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(300, 250, 80, 30);
    auto* list = new TWTextBox(&form);
    list->setObjectName(QStringLiteral("txtNotes"));
    list->setGeometry(10, 10, 200, 200);
    list->m_cAnchor = QStringLiteral("LRTB");
    auto* box = new TWContainer(&form);
    box->setObjectName(QStringLiteral("cntInner"));
    box->m_cAnchor = QString();
    box->setGeometry(10, 220, 100, 30);
    auto* inner = new TWCommandButton(box);
    inner->setObjectName(QStringLiteral("cmdInner"));
    inner->setGeometry(0, 0, 50, 20);
    auto* resizer = new TWResizable(&form);
    // cmdInner sits inside the container and is still listed by its bare name, without the
    // container's.
    resizer->m_cRepositionList = QStringLiteral("cmdOK, cmdInner");

    // The form's resize handler adjusts the controls.
    auto resize = [&](int w, int h) {
        form.resize(w, h);
        resizer->AdjustControls();
    };
    // From 400 x 300 this is a change of 100 and 50: cmdOK moves from 300, 250 to 400, 300, and
    // the anchored text box grows from 200 x 200 to 300 x 250.
    resize(500, 350);
    EXPECT_EQ(ok->geometry(), QRect(400, 300, 80, 30));
    EXPECT_EQ(list->geometry(), QRect(10, 10, 300, 250));
    EXPECT_EQ(inner->geometry(), QRect(100, 50, 50, 20)) << "a container's members are adjusted too";
    // The four are the button, the text box, the container and the button inside it; the resizer
    // does not count itself. Column 5 holds the path of names, and a container's row comes before
    // those of its members.
    EXPECT_EQ(resizer->statCount(), 4);
    const xb::ArrayPtr stats = resizer->aControlStats().toArray();
    EXPECT_EQ(stats->get(1, 5).toString(), "frmTest.cmdOK");
    EXPECT_EQ(stats->get(4, 5).toString(), "frmTest.cntInner.cmdInner");

    // A control added later is measured when first met and takes the whole
    // change at once; Reset makes the present size the base.
    auto* late = new TWCommandButton(&form);
    // This name is not in the list, but it is part of "cmdInner" there, so the control is
    // repositioned as well.
    late->setObjectName(QStringLiteral("Inner"));
    late->setGeometry(0, 0, 10, 10);
    resize(510, 350);
    // The change is counted from the base of 400 x 300, not from the previous size of 500 x 350,
    // which gives 110 and 50.
    EXPECT_EQ(late->geometry(), QRect(110, 50, 10, 10));
    resizer->Reset();
    // Only the 10 pixels since Reset are added: cmdOK stood at 410 and goes to 420.
    resize(520, 350);
    EXPECT_EQ(ok->geometry(), QRect(420, 300, 80, 30));
}

namespace {

// The directory lives as long as one test, so forms opened one after another in a test share the
// same store, as successive runs of a program would.
class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override { xb::reg::setStoreFiles(dir.filePath("registry.reg"), dir.filePath("system.reg")); }
    QTemporaryDir dir;
    const QString key = QStringLiteral("Software\\Tarnwell\\Test\\Windows\\Wizard");

    // One run of the program: a form with its persistent resizer.
    QRect openAndMove(const QRect& moveTo, bool save)
    {
        auto* form = new TWForm;
        form->resize(300, 200);
        auto* resizer = new TWPersistResizer(form);
        // The key has to be set before Init, which reads the saved place from it.
        resizer->m_cKey = key;
        resizer->m_lSaveOnDestroy = save;
        EXPECT_TRUE(resizer->Init());
        // Taken before the form is shown or moved, so neither can alter what is reported as
        // restored.
        const QRect restored = form->geometry();
        form->show();
        if (!moveTo.isNull())
            form->setGeometry(moveTo);
        // The resizer is a child of the form and goes with it. That is the moment of saving, so
        // the deletion is part of the test and not just tidying up.
        delete form;
        return restored;
    }
};

} // namespace

TEST_F(RegistryStore, FormGeometrySurvivesARestart)
{
    openAndMove(QRect(120, 80, 350, 260), true);
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, key, QStringLiteral("Left")), "120");
    // This returns the first run's place, although the form is then moved to 130, 90 with saving
    // off.
    EXPECT_EQ(openAndMove(QRect(130, 90, 360, 270), false), QRect(120, 80, 350, 260));
    // The second run did not save: the first run's place is still there.
    EXPECT_EQ(openAndMove(QRect(), true), QRect(120, 80, 350, 260));
}

TEST_F(RegistryStore, APlaceOfZeroZeroIsNotRestored)
{
    for (const char* name : {"Left", "Top"})
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, QString::fromLatin1(name), QStringLiteral("0"));
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, QStringLiteral("Width"), QStringLiteral("500"));
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, QStringLiteral("Height"), QStringLiteral("400"));
    // The saved 500 x 400 is ignored along with the position, so the form keeps the 300 x 200 it
    // was created with.
    EXPECT_EQ(openAndMove(QRect(), false).size(), QSize(300, 200));
}

TEST_F(RegistryStore, APlaceOffTheScreensComesBackOntoThem)
{
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, QStringLiteral("Left"), QStringLiteral("30000"));
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, QStringLiteral("Top"), QStringLiteral("20000"));
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, QStringLiteral("Width"), QStringLiteral("300"));
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, QStringLiteral("Height"), QStringLiteral("200"));
    const QRect restored = openAndMove(QRect(), false);
    bool onScreen = false;
    // The whole form has to lie within one screen; overlapping an edge would not be enough.
    for (const QRect& s : TWAvailableScreens())
        onScreen = onScreen || s.contains(restored);
    EXPECT_TRUE(onScreen) << restored.x() << "," << restored.y();
}
