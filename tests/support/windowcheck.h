#pragma once
// Windows shown at the normal and at 1.5 times the application font: each
// button shows its whole caption inside the window, carries an accessible
// name, and the window is saved as a PNG to look at.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

namespace twtest {

// Runs show(scaleName) once per font ("normal", "large") with the
// application font set, restoring the font afterwards.
inline void atNormalAndLargerFont(const std::function<void(const char* scaleName)>& show)
{
    const QFont normal = QApplication::font();
    for (const auto& [name, factor] : {std::pair{"normal", 1.0}, std::pair{"large", 1.5}}) {
        QFont f = normal;
        f.setPointSizeF(normal.pointSizeF() * factor);
        QApplication::setFont(f);
        show(name);
    }
    QApplication::setFont(normal);
}

inline void expectButtonsWhole(QWidget* window, std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* b : buttons) {
        if (!b->isVisible())
            continue;
        // The access key's "&" is not drawn.
        const QString shown = QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("\x1")).remove(u'&').replace(u'\x1', u'&');
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(shown)) << b->text().toStdString();
        EXPECT_TRUE(window->rect().contains(b->geometry())) << b->text().toStdString();
        EXPECT_FALSE(b->accessibleName().isEmpty()) << b->text().toStdString();
    }
}

// Saves the window under folder/name-scale.png in the test's folder.
inline bool saveWindowPng(QWidget* window, const QString& folder, const QString& name, const char* scale)
{
    const QString out = QDir::current().filePath(folder);
    QDir().mkpath(out);
    return window->grab().save(out + u'/' + name + u'-' + QString::fromLatin1(scale) + QStringLiteral(".png"));
}

} // namespace twtest
