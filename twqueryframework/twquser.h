#pragma once
// TWQUser and TWQUserObject (class library TWQFramework): the product's
// users. Logins go through the login dialog, there is no security table, a
// user may be "advanced" (may edit a report's SQL and layout), and an empty
// users table gains the built-in administrative user.

#include "libs/twuser.h"

#include <functional>

class TWQUserObject : public TWUserObject {
    Q_OBJECT
    Q_PROPERTY(bool lAdvanced MEMBER m_lAdvanced)

public:
    explicit TWQUserObject(QObject* parent = nullptr) : TWUserObject(parent) {}
    bool m_lAdvanced = false;
};

class TWQUser : public TWUser {
    Q_OBJECT
    Q_PROPERTY(bool lAdvanced MEMBER m_lAdvanced)

public:
    explicit TWQUser(QObject* parent = nullptr);

    // The base fill; then, when the table holds no user at all, the built-in
    // administrative user; then a sweep that reports rows it cannot match.
    bool FillCollection() override;
    void GetCustomUserProperties(const xb::Value& toUserObject) override;
    void SetCustomUserObjectProperties(const xb::Value& toUserObject) override;
    void SaveCustomUserObjectProperties(const xb::Value& toUserObject) override;
    QList<xb::FieldDef> userTableFields() const override;

    static QString builtInUserName() { return QStringLiteral("ADMIN"); }
    // The installation setting that holds the first administrator password.
    static QString initialPasswordSetting() { return QStringLiteral("InitialAdminPassword"); }
    // Asks for the first administrator password when the setting is empty;
    // without one (no display) the fill refuses with a message.
    using PasswordAsker = std::function<QString()>;
    static void setInitialPasswordAsker(PasswordAsker asker);

    bool m_lAdvanced = false;

private:
    bool createBuiltInUser();
    void sweepUsersTable();
};

// The cipher keys of the product's stored passwords: installation settings
// with the keys existing rows were written with as defaults.
QString TWQMailPasswordKey();
QString TWQDataSourcePasswordKey();
