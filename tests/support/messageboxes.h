#pragma once
// The message boxes a test's code shows, answered with OK and kept (text
// and title), while the object lives.

#include "twcommon/twmessage.h"

#include <QStringList>

namespace twtest {

struct MessageBoxes {
    QStringList texts, titles;
    MessageBoxes()
    {
        TWSetMessageBox([this](const QString& text, const QString& title, int) {
            texts << text;
            titles << title;
            return 1;
        });
    }
    ~MessageBoxes() { TWSetMessageBox(nullptr); }
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;
};

} // namespace twtest
