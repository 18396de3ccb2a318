#pragma once
// A utility object that records the files handed to the desktop instead of
// opening them (ShellExecute of oUtility).

#include "platform/runtime/value.h"

#include <QObject>
#include <QStringList>

namespace twtest {

class OpenedFiles : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE double ShellExecute(const xb::Value& file)
    {
        opened << file.toString();
        return 42;
    }
    QStringList opened;
};

} // namespace twtest
