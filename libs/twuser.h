#pragma once
// TWUser and TWUserObject (class library TWApplic): the program's users and
// the logged-in one. The users live in USERS.DBF of the data folder, one row
// per user, the password enciphered with the utility's reversible cipher
// keyed by the padded user name; an optional security table grants rights
// per user and object.

#include "platform/table/dbf.h"
#include "twcommon/twcollection.h"

class TWUserObject : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cPassword MEMBER m_cPassword)
    Q_PROPERTY(QString cLastName MEMBER m_cLastName)
    Q_PROPERTY(QString cFirstName MEMBER m_cFirstName)
    Q_PROPERTY(bool lSupervisor MEMBER m_lSupervisor)
    Q_PROPERTY(int iUserID MEMBER m_iUserID)
    Q_PROPERTY(bool lDeveloper MEMBER m_lDeveloper)
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)

public:
    explicit TWUserObject(QObject* parent = nullptr) : TWCustom(parent) {}

    QString m_cPassword;
    QString m_cLastName;
    QString m_cFirstName;
    bool m_lSupervisor = false;
    int m_iUserID = 0;
    bool m_lDeveloper = false;
    QString m_cUserName;
};

class TWUser : public TWCollectionOneClass {
    Q_OBJECT
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
    Q_PROPERTY(QString cIniFile MEMBER m_cIniFile)
    Q_PROPERTY(QString cUserTable MEMBER m_cUserTable)
    Q_PROPERTY(QString cUserTag MEMBER m_cUserTag)
    Q_PROPERTY(int nLoginMethod MEMBER m_nLoginMethod)
    Q_PROPERTY(QString cAutoUserName MEMBER m_cAutoUserName)
    Q_PROPERTY(QString cDefaultUser MEMBER m_cDefaultUser)
    Q_PROPERTY(QString cStartupFunction MEMBER m_cStartupFunction)
    Q_PROPERTY(QString cSecurityTable MEMBER m_cSecurityTable)
    Q_PROPERTY(QString cSecurityTag MEMBER m_cSecurityTag)
    Q_PROPERTY(bool lSupervisor MEMBER m_lSupervisor)
    Q_PROPERTY(int iUserID MEMBER m_iUserID)
    Q_PROPERTY(bool lCanEditUsers MEMBER m_lCanEditUsers)
    Q_PROPERTY(bool lUseSecurity MEMBER m_lUseSecurity)
    Q_PROPERTY(QString cLoginFormClass MEMBER m_cLoginFormClass)
    Q_PROPERTY(QString cLoginFormLibrary MEMBER m_cLoginFormLibrary)

public:
    explicit TWUser(QObject* parent = nullptr);

    // The INI file and the data folder under which the tables are made full
    // paths; -1 makes a bare object.
    Q_INVOKABLE void Init(const xb::Value& tcIniFile, const xb::Value& tcAppDir = xb::Value());
    void Init() override {}

    Q_INVOKABLE void GetUserFromINI();
    Q_INVOKABLE virtual bool Login(const xb::Value& tcUserName = xb::Value(), const xb::Value& tcPassword = xb::Value());
    Q_INVOKABLE virtual void GetCustomUserProperties(const xb::Value& toUserObject) {}
    Q_INVOKABLE void GetUserFromWindows();
    Q_INVOKABLE bool OpenUserTables();
    Q_INVOKABLE QString CheckAccess(const xb::Value& tcObject, const xb::Value& tcType = xb::Value());
    Q_INVOKABLE bool IsValidUser(const xb::Value& tcUserName);
    Q_INVOKABLE bool SaveItem(const xb::Value& tcUserName);
    Q_INVOKABLE virtual void SetCustomUserObjectProperties(const xb::Value& toUserObject) {}
    Q_INVOKABLE bool ValidateLogin(const xb::Value& tcUserName, const xb::Value& tcPassword);
    Q_INVOKABLE virtual void SaveCustomUserObjectProperties(const xb::Value& toUserObject) {}
    // AddItem(tcName): the user object of that name, made when new.
    xb::Value AddItem(const xb::Value& tuFirst, const xb::Value& tuSecond = xb::Value(),
                      const xb::Value& tuThird = xb::Value()) override;
    Q_INVOKABLE virtual bool FillCollection();
    void ReleaseMembers() override;

    // The columns of a new users table; the product adds its own.
    virtual QList<xb::FieldDef> userTableFields() const;
    // Creates the users table when it does not exist, readable by its owner
    // and group only (it holds the enciphered passwords). False on failure.
    Q_INVOKABLE bool CreateUserTable();
    // The user object of that name (nullptr when none).
    TWUserObject* user(const QString& name);

    // The login dialog of method 4 is a window: without a display (or with
    // headless set) the method refuses with a message.
    static void setHeadless(bool headless);
    static bool isHeadless();

    QString m_cUserName;
    QString m_cIniFile;
    QString m_cUserTable = QStringLiteral("USERS.DBF");
    QString m_cUserTag = QStringLiteral("USERNAME");
    int m_nLoginMethod = 1;
    QString m_cAutoUserName = QStringLiteral("SUPERVISOR");
    QString m_cDefaultUser = QStringLiteral("GUEST");
    QString m_cStartupFunction;
    QString m_cSecurityTable = QStringLiteral("SECURITY.DBF");
    QString m_cSecurityTag = QStringLiteral("SECURITY");
    bool m_lSupervisor = false;
    int m_iUserID = 0;
    bool m_lCanEditUsers = true;
    bool m_lUseSecurity = true;
    QString m_cLoginFormClass = QStringLiteral("TWLoginForm");
    QString m_cLoginFormLibrary = QStringLiteral("TWApplic");

protected:
    // The dialog of method 4; false when none can be shown (cErrorMessage says why).
    virtual bool loginDialog(QString* name);

private:
    // Why the last fill could not read the users table; a login then says
    // that rather than that the password is wrong.
    QString m_cTableError;
    int m_usersArea = 0;
    int m_securityArea = 0;
};
