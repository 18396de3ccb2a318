#pragma once
// TWRCustom (class library twreports): the base of the reporting library's
// non-visual classes, with the utility object each of them keeps.

#include "twcommon/twbase.h"

class TWUtility;

class TWRCustom : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(xb::Value oUtility MEMBER m_oUtility)

public:
    explicit TWRCustom(QObject* parent = nullptr) : TWCustom(parent) {}

    // Stores the reason for a failure in cErrorMessage.
    Q_INVOKABLE void Warning(const QString& tcMessage);
    // Makes sure oUtility holds a utility object.
    Q_INVOKABLE virtual void CheckUtility();
    void ReleaseMembers() override;

    // The utility object, made on demand.
    TWUtility* utility();

    xb::Value m_oUtility = xb::Value::null();
};
