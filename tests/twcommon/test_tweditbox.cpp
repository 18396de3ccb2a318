/*
 * Drives the edit box's right-click menu, its font choice and its zoom window with every
 * interactive part replaced by a function or a timer. A menu presenter receives the bars and
 * returns the indexes chosen: the fixture's one records and chooses nothing, the one in the last
 * test picks the font bar. The zoom tests queue a zero-delay timer before calling Zoom, because
 * Zoom comes back only after its window is closed and the keys have to be sent meanwhile.
 * Presenter and font dialog are installed through free functions and outlast a test, so each test
 * or its fixture puts them back.
 */
#include "twcommon/tweditbox.h"
#include "twcommon/twmenuview.h"

#include "tests/support/testsupport.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// Registry stand-in with the GetKey and SetKey of the registry object.
class FakeRegistry : public QObject {
    Q_OBJECT
public:
    // Key path and value name joined by a backslash: key A\B with name C is stored as A\B\C, and
    // the checks build the same string.
    QHash<QString, QString> values;
    // Names in the order of the SetKey calls, repeats included, so comparing the whole list also
    // checks order and count.
    QStringList written;
    Q_INVOKABLE QString GetKey(const QString& key, const QString& name, const QString& def)
    {
        return values.value(key + QLatin1Char('\\') + name, def);
    }
    Q_INVOKABLE bool SetKey(const QString& key, const QString& name, const QString& value)
    {
        values.insert(key + QLatin1Char('\\') + name, value);
        written.append(name);
        return true;
    }
};
// The zoom window is created from a class name, so the test has no way to hand it an object; it
// sets this pointer before Zoom and clears it before its local registry goes.
FakeRegistry* g_registry = nullptr;

// A zoom window that keeps its values under a key.
class KeptZoom : public TWEditBoxZoomForm {
    Q_OBJECT
public:
    KeptZoom()
    {
        m_cRegistryKey = QStringLiteral("Software\\Tarnwell\\Zoom");
        m_oRegistry = Value(static_cast<QObject*>(g_registry));
    }
};
// These two names are what m_cZoomClass and m_cZoomLibrary must spell for the box to open this
// class.
TW_REGISTER_FORM(KeptZoom, "testzoom");

// Takes the first visible zoom window and skips hidden ones that may still be alive. Null means
// none is open, which one test uses to prove that the window has closed.
TWEditBoxZoomForm* openZoomForm()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto z = qobject_cast<TWEditBoxZoomForm*>(w); z && z->isVisible())
            return z;
    return nullptr;
}

class EditBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TWInstallMenuScriptHooks();
        // The function holds this, so it must be replaced in TearDown, before the fixture and its
        // two lists are destroyed. Clearing first means a check sees only the latest menu.
        TWSetMenuPresenter([this](const QList<TWMenuBarView>& bars, int, int) {
            prompts.clear();
            disabled.clear();
            for (const auto& b : bars) {
                // A separator gets an entry in both lists, so the same index means the same bar in
                // prompts and disabled.
                prompts.append(b.separator ? QStringLiteral("-") : b.prompt);
                disabled.append(b.disabled);
            }
            return QList<int>();
        });
    }
    void TearDown() override
    {
        TWInstallMenuScriptHooks();
        TWInstallQtMenuPresenter();
    }
    QStringList prompts;
    QList<bool> disabled;
};

} // namespace

TEST_F(EditBoxTest, MenuSetsFollowTheOptionalItems)
{
    const QStringList base = {"&Undo", "Re&do", "-", "Cu&t", "&Copy", "&Paste", "Cle&ar", "-", "Se&lect All"};
    TWEditBox plain;
    plain.RightClick();
    EXPECT_EQ(prompts, base);

    TWEditBox find;
    find.m_lCanFind = true;
    find.RightClick();
    EXPECT_EQ(prompts, base + QStringList({"-", "&Find..."}));

    TWEditBox all;
    all.m_lCanChangeFont = all.m_lCanFind = all.m_lCanZoom = true;
    all.setReadOnly(true);
    all.RightClick();
    EXPECT_EQ(prompts, base + QStringList({"-", "F&ont...", "&Find...", "&Zoom..."}));
    // One flag for each of the 13 bars: nine base bars, a separator and three optional ones. In
    // this empty read-only box only Undo, Redo, Cut, Paste and Clear are disabled; Copy, at index
    // 4, stays enabled.
    const QList<bool> expected = {true, true, false, true, false, true, true, false, false, false, false, false, false};
    EXPECT_EQ(disabled, expected);
}

TEST_F(EditBoxTest, SelectFontTakesTheDialogsAnswer)
{
    TWEditBox box;
    // False is the cancelled dialog: the font must stay as it was.
    TWSetFontDialog([](const QFont&, QFont*) { return false; });
    const QString before = box.FontName();
    box.SelectFont();
    EXPECT_EQ(box.FontName(), before);
    TWSetFontDialog([](const QFont&, QFont* chosen) {
        *chosen = QFont(QStringLiteral("Liberation Serif"), 14);
        chosen->setItalic(true);
        return true;
    });
    box.SelectFont();
    EXPECT_EQ(box.FontSize(), 14);
    EXPECT_TRUE(box.FontItalic());
    EXPECT_FALSE(box.FontBold());
    TWSetFontDialog(nullptr);

    QString name;
    double size = 0;
    bool bold = false, italic = false;
    ASSERT_TRUE(TWParseFontAnswer(QStringLiteral("Arial,9.5,BI"), &name, &size, &bold, &italic));
    EXPECT_EQ(name, QStringLiteral("Arial"));
    EXPECT_EQ(size, 9.5);
    EXPECT_TRUE(bold && italic);
    EXPECT_FALSE(TWParseFontAnswer(QString(), &name, &size, &bold, &italic));
}

TEST_F(EditBoxTest, CtrlWCarriesTypedTextBackAndEscStoresNothing)
{
    TWEditBox box;
    box.setControlValue(Value("original"));
    box.m_cZoomFormCaption = QStringLiteral("Notes");
    QTimer::singleShot(0, [] {
        TWEditBoxZoomForm* z = openZoomForm();
        ASSERT_TRUE(z);
        EXPECT_EQ(z->windowTitle(), QStringLiteral("Notes"));
        EXPECT_TRUE(z->edtZoom()->AllowTabs());
        z->edtZoom()->setPlainText(QStringLiteral("typed"));
        z->KeyPress(twkey::CtrlW, twkey::Ctrl);
    });
    box.Zoom();
    EXPECT_EQ(box.controlValue().toString(), QStringLiteral("typed"));

    // The second round starts from "typed", so finding that text again afterwards shows that
    // Escape dropped the edit.
    QTimer::singleShot(0, [] {
        TWEditBoxZoomForm* z = openZoomForm();
        ASSERT_TRUE(z);
        z->edtZoom()->setPlainText(QStringLiteral("thrown away"));
        z->KeyPress(twkey::Escape, 0);
    });
    box.Zoom();
    EXPECT_EQ(box.controlValue().toString(), QStringLiteral("typed"));
    EXPECT_EQ(openZoomForm(), nullptr);
}

TEST_F(EditBoxTest, ZoomWindowKeepsItsPlaceSizeAndFont)
{
    FakeRegistry registry;
    g_registry = &registry;
    TWEditBox box;
    box.m_cZoomClass = QStringLiteral("KeptZoom");
    box.m_cZoomLibrary = QStringLiteral("testzoom");
    // Differs from the 12 set in the window below, so the second opening can tell the box's font
    // from the kept one.
    box.setFontSize(9);
    QTimer::singleShot(0, [] {
        TWEditBoxZoomForm* z = openZoomForm();
        ASSERT_TRUE(z);
        EXPECT_EQ(z->edtZoom()->FontSize(), 9); // nothing kept yet: the box's font
        z->setGeometry(30, 40, 500, 350);
        z->edtZoom()->setFontBold(true);
        z->edtZoom()->setFontSize(12);
        // Escape discards the text but still writes place, size and font, as the list of names
        // below shows.
        z->KeyPress(twkey::Escape, 0);
    });
    box.Zoom();
    const QString key = QStringLiteral("Software\\Tarnwell\\Zoom\\");
    EXPECT_EQ(registry.written, QStringList({"ZoomHeight", "ZoomWidth", "ZoomTop", "ZoomLeft", "ZoomFont",
                                             "ZoomFontSize", "ZoomBold", "ZoomItalic"}));
    EXPECT_EQ(registry.values.value(key + "ZoomWidth"), QStringLiteral("500"));
    EXPECT_EQ(registry.values.value(key + "ZoomTop"), QStringLiteral("40"));
    EXPECT_EQ(registry.values.value(key + "ZoomFontSize"), QStringLiteral("12"));
    EXPECT_EQ(registry.values.value(key + "ZoomBold"), QStringLiteral("Y"));
    EXPECT_EQ(registry.values.value(key + "ZoomItalic"), QStringLiteral("N"));

    QTimer::singleShot(0, [] {
        TWEditBoxZoomForm* z = openZoomForm();
        ASSERT_TRUE(z);
        EXPECT_EQ(z->geometry(), QRect(30, 40, 500, 350));
        EXPECT_EQ(z->edtZoom()->FontSize(), 12); // the kept font replaces the box's
        EXPECT_TRUE(z->edtZoom()->FontBold());
        EXPECT_EQ(z->edtZoom()->width(), 500);
        // The edit box fills the window from its own top edge down: with a top of 30 it would be
        // 320 high.
        EXPECT_EQ(z->edtZoom()->height(), 350 - z->edtZoom()->y());
        z->KeyPress(twkey::Escape, 0);
    });
    box.Zoom();
    g_registry = nullptr;
}

#include "test_tweditbox.moc"

TEST(EditBoxMenu, TheFontBarRunsSelectFontOnTheAskingBox)
{
    TWInstallMenuScriptHooks();
    TWSetMenuPresenter([](const QList<TWMenuBarView>& bars, int, int) {
        // Returns the position of the font bar so that it is run as if clicked. In the full menu
        // tested above that is index 10, after nine base bars and a separator.
        for (int i = 0; i < bars.size(); ++i)
            if (bars[i].prompt == QStringLiteral("F&ont..."))
                return QList<int>{i};
        return QList<int>();
    });
    TWSetFontDialog([](const QFont&, QFont* chosen) {
        *chosen = QFont(QStringLiteral("Liberation Mono"), 15);
        return true;
    });
    TWEditBox box;
    box.m_lCanChangeFont = true;
    box.RightClick();
    EXPECT_EQ(box.FontSize(), 15);
    TWSetFontDialog(nullptr);
    TWInstallQtMenuPresenter();
}
