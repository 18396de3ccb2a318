/*
 * Reads, writes, lists and deletes registry values and keys, lists the ODBC drivers and data
 * sources, and offers the same get and set over an INI file. The registry methods share one open
 * key, m_nCurrentKey, and one result code, m_nResult: a method that works inside a key opens it
 * through OpenKey, does its call and closes it again. The code outlives the call, and IsKeyValue
 * takes its answer from there. Lists go into the caller's array through fillArray while the row
 * count is returned. The INI class keeps no key open: it cuts a section name out of the subkey and
 * hands over to TWReadIni and TWWriteIni.
 */
#include "twcommon/twregistry.h"

#include "platform/os/inifile.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/os/system.h"
#include "platform/runtime/array.h"
#include "twcommon/twvaluetext.h"

using xb::Value;
namespace reg = xb::reg;

XB_REGISTER_CLASS(TWRegistry, "twregistry");
XB_REGISTER_CLASS(TWRegistryODBC, "twregistry");
XB_REGISTER_CLASS(TWRegistryIni, "twregistry");

namespace {

// Windows buffers of the calls: 256 bytes of data, 256 characters of name.
constexpr int kBuffer = 256;

// Only text passes; a number, a logical or an omitted argument gives the fallback instead of being
// converted.
QString textOr(const Value& v, const QString& fallback = QString())
{
    return v.isText() ? v.toString() : fallback;
}

// Fill an array passed by reference with rows of cols columns (cols 0: one
// column, one-dimensional). A value that holds no array is left alone.
void fillArray(const Value& target, const QList<QList<Value>>& rows, int cols)
{
    const xb::ArrayPtr a = target.toArray();
    // With no rows the array keeps its old size and contents, so callers must go by the returned
    // count and not by the array's length.
    if (!a || rows.isEmpty())
        return;
    // Rows and columns of the array count from 1, those of the lists from 0, hence the + 1 below.
    a->redimension(int(rows.size()), cols);
    for (int r = 0; r < rows.size(); ++r) {
        if (cols == 0)
            a->set(r + 1, rows[r].value(0));
        else
            for (int c = 0; c < cols; ++c)
                a->set(r + 1, c + 1, rows[r].value(c));
    }
}

} // namespace

// --- TWRegistry ---------------------------------------------------------------

TWRegistry::TWRegistry(const Value& tnMainKey, QObject* parent) : TWCustom(parent)
{
    Init(tnMainKey);
}

void TWRegistry::Init(const Value& tnMainKey)
{
    // The root is held as a double because the property is one; rootOf turns it back into an
    // integer.
    m_nMainKey = tnMainKey.isNumeric() && tnMainKey.toDouble() != 0 ? tnMainKey.toDouble()
                                                                       : double(reg::HKEY_CURRENT_USER);
}

// A root given with the call wins over the object's own, for that call only; 0 counts as not
// given.
qint64 TWRegistry::rootOf(const Value& tnMainKey) const
{
    if (tnMainKey.isNumeric() && tnMainKey.toDouble() != 0)
        return qint64(tnMainKey.toDouble());
    return qint64(m_nMainKey);
}

bool TWRegistry::OpenKey(const Value& tcSubKey, const Value& tnMainKey, const Value& tlCreate)
{
    // The object holds a single handle, so the key of an earlier OpenKey is closed before its
    // handle is overwritten.
    CloseKey();
    reg::Handle h = 0;
    m_nResult = reg::openKey(rootOf(tnMainKey), textOr(tcSubKey), tlCreate.toBool(), &h);
    m_nCurrentKey = double(h);
    return m_nResult == 0;
}

void TWRegistry::CloseKey()
{
    if (m_nCurrentKey != 0)
        reg::closeKey(reg::Handle(m_nCurrentKey));
    // Zero means that no key is open, which makes a second CloseKey do nothing. m_nResult is not
    // touched, so the code of the work done before closing survives.
    m_nCurrentKey = 0;
}

// The default comes back in three cases: the key does not open, the value cannot be read, or it is
// not of the string type. A default that is not text becomes an empty string.
QString TWRegistry::GetKey(const Value& tcSubKey, const Value& tcValueName, const Value& tuDefault,
                           const Value& tnMainKey)
{
    QString result = textOr(tuDefault);
    const QString name = textOr(tcValueName);
    if (!OpenKey(tcSubKey, tnMainKey, Value(false)))
        return result;
    reg::Value v;
    const int rc = reg::queryValue(reg::Handle(m_nCurrentKey), name, &v, kBuffer);
    // The code is stored before the type is looked at, so a number that was read successfully
    // leaves 0 here although the default is returned.
    m_nResult = rc;
    if (rc == reg::Success && v.type == reg::TypeString)
        result = v.text;
    CloseKey();
    return result;
}

bool TWRegistry::SetKey(const Value& tcSubKey, const Value& tcValueName, const Value& tuValue,
                        const Value& tnMainKey)
{
    QString text;
    // The conversion comes before the key is opened for creation, so a value that cannot be stored
    // leaves no new key behind.
    if (!TWValueToStoredText(tuValue, &text)) {
        raise(QStringLiteral("SetKey"), xb::err::DataTypeMismatch);
        return false;
    }
    if (!OpenKey(tcSubKey, tnMainKey, Value(true)))
        return false;
    m_nResult = reg::setValue(reg::Handle(m_nCurrentKey), textOr(tcValueName), reg::Value::string(text));
    CloseKey();
    return m_nResult == 0;
}

bool TWRegistry::DeleteKey(const Value& tcSubKey, const Value& tnMainKey)
{
    // Works from the root and the path, without opening the key. One trailing backslash is
    // dropped, so "Software\App\" deletes "Software\App".
    QString subkey = textOr(tcSubKey);
    if (subkey.endsWith(u'\\'))
        subkey.chop(1);
    m_nResult = reg::deleteKey(rootOf(tnMainKey), subkey);
    return m_nResult == 0;
}

int TWRegistry::EnumerateKeys(const Value& tcSubKey, const Value& taKeys, const Value& tnMainKey)
{
    if (!OpenKey(tcSubKey, tnMainKey, Value(false)))
        return 0;
    QList<QList<Value>> rows;
    for (int i = 0;; ++i) {
        QString name;
        const int rc = reg::enumKey(reg::Handle(m_nCurrentKey), i, &name, kBuffer);
        // Any code but success ends the list, and it stays local: m_nResult keeps the 0 from
        // OpenKey.
        if (rc != reg::Success)
            break;
        rows.append({Value(name)});
    }
    CloseKey();
    fillArray(taKeys, rows, 0);
    return int(rows.size());
}

// Each row gets a name and its data: text for a string, a number for a numeric value, an empty
// string for other types. After a full listing m_nResult holds the code for no more items, not 0.
int TWRegistry::EnumerateKeyValues(const Value& tcSubKey, const Value& taValues, const Value& tnMainKey)
{
    if (!OpenKey(tcSubKey, tnMainKey, Value(false)))
        return 0;
    int count = 0;
    m_nResult = 0;
    QList<QList<Value>> rows;
    while (m_nResult == 0) {
        QString name;
        reg::Value v;
        // The count of rows read so far is also the index of the next value.
        const int rc = reg::enumValue(reg::Handle(m_nCurrentKey), count, &name, &v, kBuffer, kBuffer);
        m_nResult = rc;
        if (rc == reg::Success) {
            ++count;
            Value data(QString{});
            if (v.type == reg::TypeString)
                data = Value(v.text);
            else if (v.type == reg::TypeNumber)
                data = Value(Hex2Decimal(Value::blob(v.data().left(4))));
            rows.append({Value(name), data});
        } else if (rc != reg::NoMoreItems) {
            // Rows read so far stay in the array, but the count is 0.
            fillArray(taValues, rows, 2);
            count = 0;
            // Emptying the rows turns the fillArray after the loop into a no-op, so the rows just
            // stored are kept.
            rows.clear();
        }
    }
    fillArray(taValues, rows, 2);
    CloseKey();
    return count;
}

// Adds up bytes with the lowest first: the bytes 1, 2 give 1 + 2 * 256 = 513. An empty value gives
// 0.
double TWRegistry::Hex2Decimal(const Value& tcBytes)
{
    const QByteArray b = tcBytes.isBinary() ? tcBytes.toBytes() : tcBytes.toString().toLatin1();
    double sum = 0;
    double scale = 1;
    for (const char c : b) {
        sum += double(quint8(c)) * scale;
        scale *= 256;
    }
    return sum;
}

// The key is opened without creating it, so a missing key gives false and stays missing.
bool TWRegistry::DeleteKeyValue(const Value& tcSubKey, const Value& tcValueName, const Value& tnMainKey)
{
    if (!OpenKey(tcSubKey, tnMainKey, Value(false)))
        return false;
    m_nResult = reg::deleteValue(reg::Handle(m_nCurrentKey), textOr(tcValueName));
    CloseKey();
    return m_nResult == 0;
}

bool TWRegistry::IsKey(const Value& tcSubKey, const Value& tnMainKey)
{
    const bool ok = OpenKey(tcSubKey, tnMainKey, Value(false));
    CloseKey();
    return ok;
}

// Only the result code matters here, not the text, so a value that is no string also counts as
// present once it has been read.
bool TWRegistry::IsKeyValue(const Value& tcSubKey, const Value& tcValueName, const Value& tnMainKey)
{
    GetKey(tcSubKey, tcValueName, Value::undefined(), tnMainKey);
    return m_nResult == 0;
}

// --- TWRegistryODBC -------------------------------------------------------------

TWRegistryODBC::TWRegistryODBC(const Value& tnMainKey, QObject* parent) : TWRegistry(tnMainKey, parent) {}

int TWRegistryODBC::GetDrivers(const Value& taDrivers)
{
    return GetODBCInformation(taDrivers, Value(false));
}

int TWRegistryODBC::GetDataSources(const Value& taSources)
{
    return GetODBCInformation(taSources, Value(true));
}

// Data sources fill two columns, name and driver; drivers fill a one-dimensional array.
int TWRegistryODBC::GetODBCInformation(const Value& taList, const Value& tlDataSources)
{
    QList<QList<Value>> rows;
    if (tlDataSources.toBool()) {
        for (const xb::OdbcDataSource& s : xb::odbcDataSources())
            rows.append({Value(s.name), Value(s.driver)});
        fillArray(taList, rows, 2);
    } else {
        for (const QString& d : xb::odbcDrivers())
            rows.append({Value(d)});
        fillArray(taList, rows, 0);
    }
    return int(rows.size());
}

// --- TWRegistryIni ----------------------------------------------------------------

TWRegistryIni::TWRegistryIni(QObject* parent) : TWCustom(parent) {}

// "Software\App\Options\" gives "Options"; a text without a backslash is returned whole.
QString TWRegistryIni::sectionOf(const QString& subkey)
{
    QString s = subkey;
    if (s.endsWith(u'\\'))
        s.chop(1);
    const qsizetype at = s.lastIndexOf(u'\\');
    return at < 0 ? s : s.mid(at + 1);
}

QString TWRegistryIni::GetKey(const Value& tcSubKey, const Value& tcValueName, const Value& tuDefault,
                              const Value&)
{
    // The default goes in as text: an omitted one reads ".F.".
    QString def;
    // Logicals are spelled out here, so a default of true reads ".T."; other types go through
    // TWValueToStoredText, and one it refuses becomes empty.
    if (tuDefault.isUndefined() || tuDefault.isLogical())
        def = tuDefault.isLogical() && tuDefault.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    else if (!TWValueToStoredText(tuDefault, &def))
        def.clear();
    return TWReadIni(m_cIniFile, Value(sectionOf(textOr(tcSubKey))), tcValueName, Value(def), Value::null())
        .toString();
}

bool TWRegistryIni::SetKey(const Value& tcSubKey, const Value& tcValueName, const Value& tuValue, const Value&)
{
    return TWWriteIni(m_cIniFile, Value(sectionOf(textOr(tcSubKey))), tcValueName, tuValue);
}

// --- the INI procedures ---------------------------------------------------------------

Value TWReadIni(const QString& file, const Value& section, const Value& entry, const Value& defaultValue,
                const Value& array)
{
    const QString path = xb::resolvePath(file);
    const QString sec = textOr(section);
    // The type of the entry picks the mode: text reads one value, anything else lists the
    // section's entry names.
    if (entry.isText()) {
        const QString v = xb::ini::read(path, sec, entry.toString(), textOr(defaultValue));
        return Value(v.left(255));
    }
    const QStringList keys = xb::ini::keys(path, sec);
    QList<QList<Value>> rows;
    for (const QString& k : keys)
        rows.append({Value(k)});
    fillArray(array, rows, 0);
    return Value(int(keys.size()));
}

bool TWWriteIni(const QString& file, const Value& section, const Value& entry, const Value& value)
{
    QString text;
    if (!TWValueToStoredText(value, &text))
        return false;
    // Nothing is written unless both names are text.
    if (!section.isText() || !entry.isText())
        return false;
    return xb::ini::write(xb::resolvePath(file), section.toString(), entry.toString(), text);
}
