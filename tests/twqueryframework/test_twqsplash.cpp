// The splash window: its version line from the program's version, on top
// without a title bar, centred, and whole at the normal and the larger font.
#include "twqueryframework/twqsplash.h"

#include "twcommon/twctrls.h"
#include "twcommon/twformfile.h"

#include "tests/support/windowcheck.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

// Shows the splash form at both font sizes under a version number set by the test, and checks its
// text, window flags, position and label widths. The version belongs to the whole process, so the
// earlier one is put back at the end.
TEST(Splash, ShowsTheVersionCentredOnTopAndWhole)
{
    ASSERT_TRUE(TWFormFileExists("SPLASH"));
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.4.2285"));
    twtest::atNormalAndLargerFont([](const char* scale) {
        QPointer<TWQSplashForm> s = TWCreateForm<TWQSplashForm>();
        ASSERT_TRUE(s);
        s->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s.data()));
        // The middle part is padded to two digits, so 2.4.2285 reads 2.04.2285.
        EXPECT_EQ(s->lblVersion->text(), "Version 2.04.2285");
        EXPECT_TRUE(s->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(s->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(s->windowTitle(), "Tarnwell Query");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centres are whole pixels, so rounding may put them one apart.
        EXPECT_LE(qAbs(s->geometry().center().x() - screen.center().x()), 1);
        for (QLabel* l : {static_cast<QLabel*>(s->lblVersion), s->imgLogo, static_cast<QLabel*>(s->lblContact2)})
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->objectName().toStdString();
        EXPECT_TRUE(twtest::saveWindowPng(s, "splash-png", "splash", scale));
        s->Release();
        // Lets the release finish before the next font size creates its form.
        QApplication::processEvents();
    });
    QCoreApplication::setApplicationVersion(before);
}
