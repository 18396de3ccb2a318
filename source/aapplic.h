#pragma once
// The GoldMine edition's application classes (class library AApplic):
// MyApplication (oApp) finds GoldMine's program folder, keeps a second
// connection to GoldMine's common folder and moves the older version's
// settings; MyConnectionMgr (oConnection) lists GoldMine's contact sets from
// SPFILES and connects to one through the dBase driver's connect string;
// MyErrorMgr adds the common folder to the error log's listing.

#include "twqueryframework/twqapplication.h"
#include "twqueryframework/twqconnectionmgr.h"
#include "twqueryframework/twqerrormgr.h"

class MyApplication : public TWQApplication {
    Q_OBJECT
    Q_PROPERTY(int nHandle READ nHandle WRITE setNHandle)
    Q_PROPERTY(bool lPersistMetaData MEMBER m_lPersistMetaData)

public:
    explicit MyApplication(QObject* parent = nullptr);

    bool PostInit() override;
    // The parent's, then the sign-on beside a running GoldMine (its result
    // does not change the step's).
    bool BeforeLogin() override;
    QString GetDefaultTargetAppDir() override;
    bool ValidateTargetAppDir(const QString& tcDirectory) override;
    bool ValidateCommonDir(const QString& tcDirectory) override;
    void SetTargetAppDir(const xb::Value& tcDirectory, const xb::Value& tlNoRegistry = xb::Value()) override;
    void ReleaseMembers() override;
    // The framework's menu, then the edition's bars in the Tools pad.
    void ShowMenu() override;

    // The common-folder connection, opened on first read; a failed attempt
    // leaves it negative for the rest of the run.
    int nHandle();
    void setNHandle(int v) { m_nHandle = v; }

    // The key of the older version whose settings move once.
    static QString oldRegistryKey()
    {
        return companyKey() + QStringLiteral("Tarnwell Query for GoldMine 5.0\\");
    }
    void migrateOldRegistryKey();

    bool m_lPersistMetaData = false;

private:
    int m_nHandle = 0;
};

class MyConnectionMgr : public TWQConnectionMgr {
    Q_OBJECT
    Q_PROPERTY(QString cGoldMineCommon MEMBER m_cGoldMineCommon)

public:
    explicit MyConnectionMgr(QObject* parent = nullptr);

    bool GetDataSources() override;
    bool HandleSQLConnectError(const xb::Value& taError, const xb::Value& tnErrors,
                               const xb::Value& tcDataSource) override;

    // GoldMine's common folder for a program folder: GoldDir of the INI in
    // use (GM.INI or the one its RealINI names) when that folder exists,
    // else GMBase beside the program when it holds SPFiles.dbf, else the
    // program folder when it does; empty when none holds.
    static QString commonFolderFor(const QString& targetAppDir);

    QString m_cGoldMineCommon;
};

class MyErrorMgr : public TWQErrorMgr {
    Q_OBJECT

public:
    explicit MyErrorMgr(QObject* parent = nullptr);

    QString GetMemVars() override;
};

// The edition's users: the product's, unchanged.
#include "twqueryframework/twquser.h"

class MyUser : public TWQUser {
    Q_OBJECT

public:
    explicit MyUser(QObject* parent = nullptr) : TWQUser(parent) {}
};
