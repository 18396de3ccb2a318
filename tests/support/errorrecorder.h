#pragma once
// An error manager for tests: records the numbers of the errors that reach
// it and answers "Continue". Install it as the public oError.

#include "platform/runtime/array.h"

#include <QList>
#include <QObject>
#include <QString>

namespace twtest {

class ErrorRecorder : public QObject {
    Q_OBJECT
public:
    QList<int> numbers;
    Q_INVOKABLE void SetError(const QString&, int, const QString&, const xb::ArrayPtr&, const QString&) {}
    Q_INVOKABLE QString ErrorHandler(int number, const QString&, int)
    {
        numbers.append(number);
        return QStringLiteral("Continue");
    }
};

} // namespace twtest
