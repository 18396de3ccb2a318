// The drop-down menu button with real mouse events: the main part runs
// ButtonClicked; a press on an arrow the pointer has not raised only raises
// it, the next press opens the container's shortcut menu below the main
// part, with bars collected afresh each time and never the form's.
#include "twcommon/twdropdown.h"

#include "twcommon/twform.h"
#include "twcommon/twmenu.h"
#include "twcommon/twmenuview.h"

#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

class Button : public TWDropDownMenuButton {
    Q_OBJECT
public:
    using TWDropDownMenuButton::TWDropDownMenuButton;
    void ButtonClicked() override { ++clicks; }
    int clicks = 0;
};

// The hook that adds the bars, and counts how often it was asked.
class Hook : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void ShortcutMenu(const Value& menu, const QString&)
    {
        ++asked;
        xb::callMethod(menu.toObject(), u"AddMenuBar", {Value(QStringLiteral("\\<Print")), Value(QStringLiteral(".T."))});
    }
    int asked = 0;
};

class Form : public TWForm {
    Q_OBJECT
public:
    Q_INVOKABLE void ShortcutMenu(const Value&, const QString&) override { ++formAsked; }
    int formAsked = 0;
};

struct Shown {
    int times = 0;
    int row = 0, col = 0;
    QStringList prompts;
};

} // namespace

TEST(DropDownButton, TheArrowRaisesFirstThenOpensTheMenuBelowTheMainPart)
{
    Shown shown;
    TWSetMenuPresenter([&shown](const QList<TWMenuBarView>& bars, int row, int col) -> QList<int> {
        ++shown.times;
        shown.row = row;
        shown.col = col;
        shown.prompts.clear();
        for (const TWMenuBarView& b : bars)
            shown.prompts << b.prompt;
        return {};
    });
    Form form;
    auto* layout = new QVBoxLayout(&form);
    layout->addSpacing(40);
    auto* button = new Button(&form);
    button->cmdMain->setText(QStringLiteral("Run"));
    button->resize(button->sizeHint());
    layout->addWidget(button, 0, Qt::AlignLeft);
    Hook hook;
    button->m_oHook = Value(static_cast<QObject*>(&hook));
    xb::setProperty(button, u"lUseFormShortcutMenu", Value(true)); // ignored
    form.resize(300, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(button->cmdMain, Qt::LeftButton);
    EXPECT_EQ(button->clicks, 1);

    EXPECT_TRUE(button->cmdMenu->isFlat());
    QTest::mousePress(button->cmdMenu, Qt::LeftButton);
    QTest::mouseRelease(button->cmdMenu, Qt::LeftButton);
    EXPECT_EQ(shown.times, 0); // only raised
    EXPECT_FALSE(button->cmdMenu->isFlat());
    EXPECT_FALSE(button->cmdMain->isFlat());

    for (int press = 1; press <= 2; ++press) {
        // Raised again, as the pointer over it would.
        button->cmdMenu->setFlat(false);
        QTest::mousePress(button->cmdMenu, Qt::LeftButton);
        QTest::mouseRelease(button->cmdMenu, Qt::LeftButton);
        EXPECT_EQ(shown.times, press);
        EXPECT_EQ(shown.prompts, QStringList{"&Print"}) << press; // afresh: one bar, not two
        EXPECT_EQ(hook.asked, press);
        EXPECT_TRUE(button->cmdMenu->isFlat());
        EXPECT_FALSE(button->m_lMenuActive);
    }
    EXPECT_EQ(form.formAsked, 0);
    EXPECT_EQ(button->clicks, 1); // the arrow is not the main part
    // Below the main part's lower left corner, in the window's rows and columns.
    const QPoint corner = button->cmdMain->mapTo(&form, QPoint(0, button->cmdMain->height()));
    const QFontMetrics fm(form.font());
    EXPECT_GE(shown.row * fm.height(), corner.y());
    EXPECT_LT(shown.row * fm.height(), corner.y() + fm.height());
    EXPECT_LE(shown.col * fm.averageCharWidth(), corner.x());
    TWInstallQtMenuPresenter();
}

TEST(DropDownButton, TheArrowKeepsItsFontAndBothPartsShowWhole)
{
    twtest::atNormalAndLargerFont([](const char* scale) {
        TWForm form;
        auto* layout = new QHBoxLayout(&form);
        auto* button = new TWDropDownMenuButton(&form);
        button->cmdMain->setText(QStringLiteral("New Report"));
        TWSetAccessibleName(button->cmdMain, QStringLiteral("New Report"));
        layout->addWidget(button);
        layout->addStretch(1);
        const QString family = button->cmdMenu->font().family();
        xb::setProperty(button->cmdMenu, u"FontName", Value(QStringLiteral("Courier")));
        EXPECT_EQ(button->cmdMenu->font().family(), family);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        twtest::expectButtonsWhole(&form, {button->cmdMain, button->cmdMenu});
        EXPECT_GE(button->cmdMain->width(), button->cmdMain->fontMetrics().horizontalAdvance(button->cmdMain->text()));
        EXPECT_TRUE(twtest::saveWindowPng(&form, "dropdown-png", "dropdown", scale));
    });
}

#include "test_twdropdown.moc"
