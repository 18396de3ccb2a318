#pragma once
// Settings persistence: named values that live in properties or variables
// of the program (their targets), copied to a store and back. The store is
// a pair of hooks (RestoreOneItem, SaveOneItem) that each variant fills:
// the registry (TWPersistentRegistry, and TWPersistentForm with a form's
// size and position) or an INI file (TWPersistentIniFile).
//
// Objects are made in two steps, as the platform's Init: construct, then
// Init(), which defines the items and restores them. xb::createObject()
// does both for the registered classes; the object is not made when
// DefineItems fails.

#include "twcommon/twbase.h"

#include <QPointer>
#include <QRect>

class QWidget;

class TWPersistent : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(xb::Value aItems READ aItems)
    Q_PROPERTY(bool lRestoreOnInit MEMBER m_lRestoreOnInit)
    Q_PROPERTY(bool lSaveOnDestroy MEMBER m_lSaveOnDestroy)
    Q_PROPERTY(bool lUpdateTarget MEMBER m_lUpdateTarget)

public:
    explicit TWPersistent(QObject* parent = nullptr);
    ~TWPersistent() override;

    Q_INVOKABLE virtual xb::Value RestoreOne(int tnItem);
    Q_INVOKABLE virtual bool DefineItems();
    Q_INVOKABLE virtual bool Save(const xb::Value& tcItem = xb::Value::undefined(),
                                  const xb::Value& tuValue = xb::Value::undefined());
    Q_INVOKABLE virtual xb::Value Restore(const xb::Value& tcItem = xb::Value::undefined());
    Q_INVOKABLE virtual bool SaveOne(int tnItem, const xb::Value& tuValue = xb::Value::undefined());
    Q_INVOKABLE xb::Value ConvertCharToType(const xb::Value& tuValue, const xb::Value& tcType);
    Q_INVOKABLE xb::Value ConvertTypeToChar(const xb::Value& tuValue);
    Q_INVOKABLE bool AddItem(const xb::Value& tcKey, const xb::Value& tcItem,
                             const xb::Value& tcDataType = xb::Value::undefined(),
                             const xb::Value& tlNoConvertType = xb::Value::undefined());
    Q_INVOKABLE bool WasItemRestored(const xb::Value& tcItem);
    // The store: the stored value, the default when nothing is stored under
    // the key, null when the store cannot be read; true when saved.
    Q_INVOKABLE virtual xb::Value RestoreOneItem(const QString& tcKey, const xb::Value& tuDefault);
    Q_INVOKABLE virtual bool SaveOneItem(const QString& tcKey, const xb::Value& tuValue);
    Q_INVOKABLE void Destroy() override;
    // Init(tlNoRestore); the registry variants take Init(tcKey, tlNoRestore).
    Q_INVOKABLE virtual bool Init(const xb::Value& tuFirst = xb::Value::undefined(),
                                  const xb::Value& tuSecond = xb::Value::undefined());

    xb::Value aItems() const { return xb::Value(m_aItems); }
    int itemCount() const; // rows with a key

    bool m_lRestoreOnInit = true;
    bool m_lSaveOnDestroy = true;
    bool m_lUpdateTarget = true;

protected:
    // Concrete classes call this from their destructor, while their store
    // hooks still exist; Destroy() does it for objects released in order.
    void saveOnDestroyOnce();
    // DefineItems, then Restore unless told not to or lRestoreOnInit is off.
    bool initItems(bool noRestore);
    int findItem(const xb::Value& tcItem); // row, 0 when none (error 1734 raised)
    bool checkItemName(const xb::Value& tcItem, const QString& method); // error 11
    bool checkHasItems(const QString& method); // the ERR_NO_ITEMS error
    xb::Value readTarget(const QString& target) const;
    void writeTarget(const QString& target, const xb::Value& value);

    xb::ArrayPtr m_aItems;
    bool m_destroyed = false;
    bool m_initDone = false; // the factory runs Init before the class factory's own call
};

class TWPersistentFile : public TWPersistent {
    Q_OBJECT
    Q_PROPERTY(QString cFilePath READ cFilePath WRITE setCFilePath)

public:
    explicit TWPersistentFile(QObject* parent = nullptr);
    QString cFilePath() const { return m_cFilePath; }
    void setCFilePath(const QString& path); // made a full path

protected:
    QString m_cFilePath;
};

class TWPersistentIniFile : public TWPersistentFile {
    Q_OBJECT

public:
    explicit TWPersistentIniFile(QObject* parent = nullptr);
    ~TWPersistentIniFile() override;
    // The key is "section,entry", split at its first comma.
    xb::Value RestoreOneItem(const QString& tcKey, const xb::Value& tuDefault) override;
    bool SaveOneItem(const QString& tcKey, const xb::Value& tuValue) override;
};

// A table store: one row per key (found by the upper-cased key on the tag
// cTag), the value in cValueField.
class TWPersistentTable : public TWPersistentFile {
    Q_OBJECT
    Q_PROPERTY(QString cAlias MEMBER m_cAlias)
    Q_PROPERTY(QString cTag MEMBER m_cTag)
    Q_PROPERTY(QString cKeyField MEMBER m_cKeyField)
    Q_PROPERTY(QString cValueField MEMBER m_cValueField)

public:
    explicit TWPersistentTable(QObject* parent = nullptr);
    ~TWPersistentTable() override;
    bool Init(const xb::Value& tuFirst = xb::Value::undefined(), const xb::Value& tuSecond = xb::Value::undefined()) override;
    // Opens cFilePath under cAlias (once); true when it is open.
    Q_INVOKABLE bool OpenTable();
    xb::Value RestoreOneItem(const QString& tcKey, const xb::Value& tuDefault) override;
    bool SaveOneItem(const QString& tcKey, const xb::Value& tuValue) override;
    int dataSessionId() const { return m_session; }

    QString m_cAlias;
    QString m_cTag = QStringLiteral("KEY");
    QString m_cKeyField = QStringLiteral("KEY");
    QString m_cValueField = QStringLiteral("VALUE");

private:
    // Positions the table on the key's row; false when it has none.
    bool seekKey(const QString& key);
    int m_session = 1; // the data session the object was made in
};

class TWPersistentRegistry : public TWPersistent {
    Q_OBJECT
    Q_PROPERTY(QString cKey MEMBER m_cKey)
    Q_PROPERTY(QString cRegistryClass MEMBER m_cRegistryClass)
    Q_PROPERTY(QString cRegistryLibrary MEMBER m_cRegistryLibrary)
    Q_PROPERTY(xb::Value oRegistry MEMBER m_oRegistry)

public:
    explicit TWPersistentRegistry(QObject* parent = nullptr);
    ~TWPersistentRegistry() override;
    bool Init(const xb::Value& tcKey = xb::Value::undefined(), const xb::Value& tlNoRestore = xb::Value::undefined()) override;
    xb::Value RestoreOneItem(const QString& tcKey, const xb::Value& tuDefault) override;
    bool SaveOneItem(const QString& tcKey, const xb::Value& tuValue) override;
    void ReleaseMembers() override;

    QString m_cKey;
    QString m_cRegistryClass = QStringLiteral("TWRegistry");
    QString m_cRegistryLibrary = QStringLiteral("twregistry");
    xb::Value m_oRegistry = xb::Value::null();
};

class TWPersistentForm : public TWPersistentRegistry {
    Q_OBJECT
    Q_PROPERTY(double nLeft MEMBER m_nLeft)
    Q_PROPERTY(double nTop MEMBER m_nTop)
    Q_PROPERTY(double nHeight MEMBER m_nHeight)
    Q_PROPERTY(double nWidth MEMBER m_nWidth)

public:
    explicit TWPersistentForm(QObject* parent = nullptr);
    ~TWPersistentForm() override;
    bool Save(const xb::Value& tcItem = xb::Value::undefined(), const xb::Value& tuValue = xb::Value::undefined()) override;
    xb::Value Restore(const xb::Value& tcItem = xb::Value::undefined()) override;
    bool DefineItems() override;

    // The size of the main window that bounds a restored form: the
    // application's main window when there is one, else the screen.
    static QSize mainWindowSize();

    double m_nLeft = 0;
    double m_nTop = 0;
    double m_nHeight = 0;
    double m_nWidth = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* form() const;
    void watchForm();
    QPointer<QWidget> m_watched;
    QRect m_lastGeometry; // the form's last geometry, for a save after it is gone
    bool m_sitsInForm = false;
};

// Configuration rows (GROUP, KEY, TARGET, TYPE, VALUE) of a table restored,
// by group, into the properties of an object or into variables. A VALUE
// that begins with "=" names a script of the script manager or is an
// expression.
class TWConfigMgr : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cFileName READ cFileName WRITE setCFileName)
    Q_PROPERTY(xb::Value oPersist MEMBER m_oPersist)
    Q_PROPERTY(QString cPersistentClass MEMBER m_cPersistentClass)
    Q_PROPERTY(QString cPersistentLibrary MEMBER m_cPersistentLibrary)
    Q_PROPERTY(xb::Value oScriptMgr MEMBER m_oScriptMgr)
    Q_PROPERTY(QString cScriptMgrClass MEMBER m_cScriptMgrClass)
    Q_PROPERTY(QString cScriptMgrLibrary MEMBER m_cScriptMgrLibrary)

public:
    explicit TWConfigMgr(QObject* parent = nullptr);
    Q_INVOKABLE void Restore(const xb::Value& tcFilter = xb::Value(), const xb::Value& toObject = xb::Value::null());
    Q_INVOKABLE bool LoadProperties();
    Q_INVOKABLE bool CheckScriptMgr();
    Q_INVOKABLE bool CheckPersistMgr();
    Q_INVOKABLE void Reset();
    void ReleaseMembers() override;

    QString cFileName() const { return m_cFileName; }
    void setCFileName(const QString& name); // the next Restore reads the new table

    xb::Value m_oPersist = xb::Value::null();
    QString m_cPersistentClass = QStringLiteral("TWPersistentTable");
    QString m_cPersistentLibrary = QStringLiteral("twpersist");
    xb::Value m_oScriptMgr = xb::Value::null();
    QString m_cScriptMgrClass = QStringLiteral("TWScriptMgr");
    QString m_cScriptMgrLibrary = QStringLiteral("twscript");

private:
    QString m_cFileName = QStringLiteral("TWConfig.dbf");
};
