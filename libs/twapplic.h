#pragma once
// TWApplication (class library TWApplic): the application object oApp. This
// holds what the services reach it for: the application's name and
// version, its folders and its registry keys, and the start-up steps the
// main program calls in order (each true here; the product fills them).

#include "twcommon/twbase.h"

class TWApplication : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cAppName MEMBER m_cAppName)
    Q_PROPERTY(QString cVersion MEMBER m_cVersion)
    Q_PROPERTY(QString cAppDir MEMBER m_cAppDir)
    Q_PROPERTY(QString cDataDir MEMBER m_cDataDir)
    Q_PROPERTY(QString cRegistryKey MEMBER m_cRegistryKey)
    Q_PROPERTY(QString cOptionsKey MEMBER m_cOptionsKey)
    Q_PROPERTY(QString cRegistrationKey MEMBER m_cRegistrationKey)
    Q_PROPERTY(bool lDeveloper MEMBER m_lDeveloper)

public:
    explicit TWApplication(QObject* parent = nullptr);

    // -1 makes a bare object; anything else runs PreInit and fills the
    // folder and key defaults. False refuses the object.
    Q_INVOKABLE virtual bool Init(const xb::Value& tcIniFile = xb::Value::undefined());
    Q_INVOKABLE virtual bool PreInit() { return true; }
    Q_INVOKABLE virtual bool PostInit() { return true; }
    Q_INVOKABLE virtual bool BeforeLogin() { return true; }
    Q_INVOKABLE virtual bool BeforeShowMenu() { return true; }
    Q_INVOKABLE virtual bool BeforeReadEvents() { return true; }

    static QString companyKey() { return QStringLiteral("Software\\Tarnwell Systems Group Inc.\\"); }

    QString m_cAppName;
    QString m_cVersion = QStringLiteral("1.0");
    QString m_cAppDir;
    QString m_cDataDir;
    QString m_cRegistryKey;
    QString m_cOptionsKey;
    QString m_cRegistrationKey;
    bool m_lDeveloper = false;
};
