#pragma once
// TWRCustom: the base of the reporting library's non-visual classes, with
// the private utility object made on demand.

#include "twcommon/twbase.h"

#include "platform/runtime/value.h"

class TWUtility;

class TWRCustom : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(xb::Value oUtility MEMBER m_oUtility)

public:
    explicit TWRCustom(QObject* parent = nullptr);

    // Stores the text as the object's reason for failure.
    Q_INVOKABLE void Warning(const QString& tcMessage) { m_cErrorMessage = tcMessage; }
    // Makes sure oUtility holds a utility object.
    Q_INVOKABLE virtual void CheckUtility();
    void ReleaseMembers() override;

    TWUtility* utility();

    xb::Value m_oUtility = xb::Value::null();
};
