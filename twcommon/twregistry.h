#pragma once
// Registry and INI access: string values of registry keys, their lists and
// deletion (TWRegistry), the machine's ODBC data sources (TWRegistryODBC),
// and the same GetKey/SetKey over an INI file (TWRegistryIni).

#include "twcommon/twbase.h"

class TWRegistry : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(double nMainKey MEMBER m_nMainKey)
    Q_PROPERTY(double nCurrentKey MEMBER m_nCurrentKey)
    Q_PROPERTY(double nResult MEMBER m_nResult)

public:
    // The root: a number (other than 0) is taken, anything else gives
    // HKEY_CURRENT_USER.
    explicit TWRegistry(const xb::Value& tnMainKey = xb::Value::undefined(), QObject* parent = nullptr);
    // The platform's Init: the class factory passes the creation arguments.
    Q_INVOKABLE void Init(const xb::Value& tnMainKey = xb::Value::undefined());

    Q_INVOKABLE QString GetKey(const xb::Value& tcSubKey, const xb::Value& tcValueName = xb::Value::undefined(),
                               const xb::Value& tuDefault = xb::Value::undefined(),
                               const xb::Value& tnMainKey = xb::Value::undefined());
    Q_INVOKABLE bool SetKey(const xb::Value& tcSubKey, const xb::Value& tcValueName, const xb::Value& tuValue,
                            const xb::Value& tnMainKey = xb::Value::undefined());
    Q_INVOKABLE void CloseKey();
    Q_INVOKABLE bool OpenKey(const xb::Value& tcSubKey, const xb::Value& tnMainKey = xb::Value::undefined(),
                             const xb::Value& tlCreate = xb::Value(false));
    Q_INVOKABLE bool DeleteKey(const xb::Value& tcSubKey, const xb::Value& tnMainKey = xb::Value::undefined());
    Q_INVOKABLE int EnumerateKeys(const xb::Value& tcSubKey, const xb::Value& taKeys,
                                  const xb::Value& tnMainKey = xb::Value::undefined());
    Q_INVOKABLE int EnumerateKeyValues(const xb::Value& tcSubKey, const xb::Value& taValues,
                                       const xb::Value& tnMainKey = xb::Value::undefined());
    Q_INVOKABLE double Hex2Decimal(const xb::Value& tcBytes);
    Q_INVOKABLE bool DeleteKeyValue(const xb::Value& tcSubKey, const xb::Value& tcValueName,
                                    const xb::Value& tnMainKey = xb::Value::undefined());
    Q_INVOKABLE bool IsKey(const xb::Value& tcSubKey, const xb::Value& tnMainKey = xb::Value::undefined());
    Q_INVOKABLE bool IsKeyValue(const xb::Value& tcSubKey, const xb::Value& tcValueName,
                                const xb::Value& tnMainKey = xb::Value::undefined());

    double m_nMainKey = 0;
    double m_nCurrentKey = 0;
    double m_nResult = 0;

protected:
    qint64 rootOf(const xb::Value& tnMainKey) const;
};

class TWRegistryODBC : public TWRegistry {
    Q_OBJECT

public:
    explicit TWRegistryODBC(const xb::Value& tnMainKey = xb::Value::undefined(), QObject* parent = nullptr);

    Q_INVOKABLE int GetDrivers(const xb::Value& taDrivers);
    Q_INVOKABLE int GetDataSources(const xb::Value& taSources);
    Q_INVOKABLE int GetODBCInformation(const xb::Value& taList, const xb::Value& tlDataSources = xb::Value(false));
};

class TWRegistryIni : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(QString cIniFile MEMBER m_cIniFile)

public:
    explicit TWRegistryIni(QObject* parent = nullptr);

    Q_INVOKABLE QString GetKey(const xb::Value& tcSubKey, const xb::Value& tcValueName = xb::Value::undefined(),
                               const xb::Value& tuDefault = xb::Value::undefined(),
                               const xb::Value& tnMainKey = xb::Value::undefined());
    Q_INVOKABLE bool SetKey(const xb::Value& tcSubKey, const xb::Value& tcValueName, const xb::Value& tuValue,
                            const xb::Value& tnMainKey = xb::Value::undefined());

    // The section of a subkey: one trailing backslash dropped, then the text
    // after the last backslash.
    static QString sectionOf(const QString& subkey);

    QString m_cIniFile;
};

// The INI procedures on resolved paths (the stand-alone ReadINI and
// WriteINI are built on these).
// With a text entry: the value, up to 255 characters, or the default (empty
// when it is not text). With an entry that is not text: the names of the
// section's entries are put into the array and their count returned.
xb::Value TWReadIni(const QString& file, const xb::Value& section, const xb::Value& entry,
                    const xb::Value& defaultValue, const xb::Value& array);
bool TWWriteIni(const QString& file, const xb::Value& section, const xb::Value& entry, const xb::Value& value);
