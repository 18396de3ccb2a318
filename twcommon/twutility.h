#pragma once
// TWUtility: the system's stateless helpers: tables and work areas,
// expression texts and names, values and objects, files and folders; system
// calls, the please-wait indicator, conversions, the password cipher, value
// literals and text measuring.

#include "twcommon/twbase.h"

#include <QImage>

#include <functional>
#include <memory>

namespace xb {
class Table;
using TablePtr = std::shared_ptr<Table>;
} // namespace xb

class TWUtility : public TWCustom {
    Q_OBJECT
    // The look-ups that expressions from data may call (xb::isSideEffectFree).
    Q_CLASSINFO("xbSideEffectFree",
                "KeyFields GetFieldTag ExprFields InExpr StripAlias ChangeAlias GetValidNamesInExpr WordStrTran "
                "GetAlias GetFieldName GetMethod GetValidName AddDelimitersToName GetBlankValue NumericPicture "
                "InheritsFrom GetAppDirectory GetProperDirectory GetSystemDirectory GetWindowsDirectory "
                "GetDesktopDirectory GetUserFromWindows ShortPath GetLongFileName GetRuntimeVersion Hex2Decimal "
                "Decimal2Hex ReverseHex2Decimal ReverseDecimal2Hex URLEncode URLDecode ValidateEmail GetDateTime "
                "DataTypeToString StringToDataType CalcExprWidth CalcObjectStyle CalcFontMetric")
    Q_PROPERTY(double nMousePointer MEMBER m_nMousePointer)

public:
    explicit TWUtility(QObject* parent = nullptr);

    // --- tables and work areas ---
    // A data session argument that is a number other than the current
    // session's is worked in for the call.
    Q_INVOKABLE void CloseAllAliases(const xb::Value& tcFile);
    Q_INVOKABLE void CloseAllAliasesInDataSession(const xb::Value& tcFile, const xb::Value& tnDataSession);
    Q_INVOKABLE bool CloseOpenedTables(const xb::Value& taAliases, const xb::Value& tnDataSession = xb::Value());
    Q_INVOKABLE QString CreateUniqueAlias(const xb::Value& tnDataSession = xb::Value());
    Q_INVOKABLE void Reposition(const xb::Value& tnRecord, const xb::Value& tcAlias = xb::Value(),
                                const xb::Value& tnDataSession = xb::Value());
    Q_INVOKABLE void OptimizedSkip(const xb::Value& tlBackwards = xb::Value(), const xb::Value& tcAlias = xb::Value(),
                                   const xb::Value& tnDataSession = xb::Value());
    Q_INVOKABLE QString KeyFields(const xb::Value& tcAlias, const xb::Value& tcTag,
                                  const xb::Value& tnDataSession = xb::Value());
    Q_INVOKABLE QString GetFieldTag(const xb::Value& tcAliasedField, const xb::Value& tnDataSession = xb::Value());
    Q_INVOKABLE QString ExprFields(const xb::Value& tcAlias, const xb::Value& tcExpression,
                                   const xb::Value& tnDataSession = xb::Value());
    Q_INVOKABLE bool InExpr(const xb::Value& tcField, const xb::Value& tcExpression);

    // --- expression texts and names ---
    Q_INVOKABLE int FieldsInExpr(const xb::Value& taArray, const xb::Value& tcExpression);
    Q_INVOKABLE QString StripAlias(const xb::Value& tcExpression);
    Q_INVOKABLE QString ChangeAlias(const xb::Value& tcExpression, const xb::Value& tcAlias);
    Q_INVOKABLE QString GetValidNamesInExpr(const xb::Value& tcExpression);
    Q_INVOKABLE QString WordStrTran(const xb::Value& tcText, const xb::Value& tcSearch, const xb::Value& tcReplace);
    Q_INVOKABLE QString GetAlias(const xb::Value& tcAliasedField);
    Q_INVOKABLE QString GetFieldName(const xb::Value& tcAliasedField);
    Q_INVOKABLE QString GetMethod(const xb::Value& tcName);
    Q_INVOKABLE QString GetValidName(const xb::Value& tcName);
    Q_INVOKABLE QString AddDelimitersToName(const xb::Value& tcName, const xb::Value& tcDelimiters = xb::Value(),
                                            const xb::Value& tlForce = xb::Value());

    // --- values and objects ---
    Q_INVOKABLE xb::Value GetBlankValue(const xb::Value& tcType, const xb::Value& tlText = xb::Value(),
                                        const xb::Value& tnLength = xb::Value(),
                                        const xb::Value& tnDecimals = xb::Value());
    Q_INVOKABLE QString NumericPicture(const xb::Value& tnWidth, const xb::Value& tnDecimals = xb::Value(),
                                       const xb::Value& tlSeparators = xb::Value());
    Q_INVOKABLE void CopyProperties(const xb::Value& toSource, const xb::Value& toTarget);
    Q_INVOKABLE bool InheritsFrom(const xb::Value& toObject, const xb::Value& tcClass);
    // Runs program text in memory through the script runner; the arguments
    // that are not undefined are passed on (script callers pass as many as
    // they give).
    Q_INVOKABLE xb::Value RunCode(const xb::Value& tcCode, const xb::Value& tnDataSession = xb::Value(),
                                  const xb::Value& tuArg1 = xb::Value::undefined(),
                                  const xb::Value& tuArg2 = xb::Value::undefined(),
                                  const xb::Value& tuArg3 = xb::Value::undefined());

    // --- files and folders ---
    Q_INVOKABLE QString TempFile(const xb::Value& tcExtension = xb::Value(), const xb::Value& tcPrefix = xb::Value());
    Q_INVOKABLE QString GetTempDirectory();
    Q_INVOKABLE QString CreateUniqueFileName(const xb::Value& tcExtension = xb::Value());
    Q_INVOKABLE QString GetAppDirectory(const xb::Value& tcProgram = xb::Value());
    Q_INVOKABLE QString GetProperDirectory(const xb::Value& tcPath);
    Q_INVOKABLE int GetDirectoryTree(const xb::Value& taArray, const xb::Value& tcFolder,
                                     const xb::Value& tlRootOnly = xb::Value());
    Q_INVOKABLE xb::Value LoadImage(const xb::Value& tcFile, const xb::Value& tcTable = xb::Value());

    // --- the shell and the system ---
    Q_INVOKABLE double ShellExecute(const xb::Value& tcFile, const xb::Value& tcOperation = xb::Value(),
                                    const xb::Value& tcWorkDir = xb::Value(), const xb::Value& tcParameters = xb::Value());
    Q_INVOKABLE QString GetSystemDirectory();
    Q_INVOKABLE QString GetWindowsDirectory();
    Q_INVOKABLE QString GetDesktopDirectory();
    Q_INVOKABLE bool CreateShortcut(const xb::Value& tcShortcutFile, const xb::Value& tcTargetFile);
    Q_INVOKABLE bool CreateDesktopShortcut(const xb::Value& tcTargetFile);
    Q_INVOKABLE void PleaseWait(const xb::Value& tcMessage = xb::Value());
    Q_INVOKABLE void ClearPleaseWait();
    Q_INVOKABLE void LockWindow(const xb::Value& tlLock = xb::Value(), const xb::Value& tnHandle = xb::Value());
    Q_INVOKABLE QString GetUserFromWindows();
    Q_INVOKABLE double GetDriveSpace(const xb::Value& tcFolder = xb::Value(), const xb::Value& tlTotal = xb::Value());
    Q_INVOKABLE QString ShortPath(const xb::Value& tcPath);
    Q_INVOKABLE QString GetLongFileName(const xb::Value& tcPath);
    Q_INVOKABLE bool IsDiskIn(const xb::Value& tcDrive);
    Q_INVOKABLE void ErrorSound();
    Q_INVOKABLE QString GetStringFromPointer(const xb::Value& tnAddress);
    Q_INVOKABLE QString GetRuntimeVersion();

    // --- conversions and texts ---
    Q_INVOKABLE double Hex2Decimal(const xb::Value& tcBytes);
    Q_INVOKABLE QString Decimal2Hex(const xb::Value& tnNumber);
    Q_INVOKABLE double ReverseHex2Decimal(const xb::Value& tcBytes);
    Q_INVOKABLE QString ReverseDecimal2Hex(const xb::Value& tnNumber);
    Q_INVOKABLE QString URLEncode(const xb::Value& tcText);
    Q_INVOKABLE QString URLDecode(const xb::Value& tcText);
    Q_INVOKABLE bool ValidateEmail(const xb::Value& tcAddress);
    Q_INVOKABLE QString Encrypt(const xb::Value& tcText, const xb::Value& tcKey);
    Q_INVOKABLE QString Decrypt(const xb::Value& tcText, const xb::Value& tcKey);
    Q_INVOKABLE xb::Value GetDateTime(const xb::Value& tdDate, const xb::Value& tcTime);
    Q_INVOKABLE QString DataTypeToString(const xb::Value& tuValue);
    Q_INVOKABLE xb::Value StringToDataType(const xb::Value& tcText, const xb::Value& tcType);

    // --- text measuring ---
    Q_INVOKABLE double CalcExprWidth(const xb::Value& tcExpression, const xb::Value& tcFontName,
                                     const xb::Value& tnFontSize, const xb::Value& tcFontStyle = xb::Value());
    Q_INVOKABLE QString CalcObjectStyle(const xb::Value& toObject);
    Q_INVOKABLE double CalcFontMetric(const xb::Value& toObject, const xb::Value& tnMetric);

    // The root of the drive or share that GetDriveSpace asks about
    // ("\\server\share\folder" -> "\\server\share\", "C" -> "C:\").
    static QString driveSpaceRoot(const QString& folder);

    double m_nMousePointer = -1;
};

// The cipher on its own (the stored format of the system's passwords).
QString TWEncrypt(const QString& text, const QString& key);
QString TWDecrypt(const QString& text, const QString& key);
// A column that holds a cipher: its characters are the Windows-1252
// characters of the column's bytes as they stand, whatever code page the
// table is marked with. Empty for a table without the column.
QString TWStoredCipher(const xb::TablePtr& table, int recno, QStringView field);
void TWStoreCipher(const xb::TablePtr& table, int recno, QStringView field, const QString& cipher);
// The key of a cipher that the system keeps as a setting: the value named
// by name under the installation's settings key of the machine, else the
// built-in default.
QString TWCipherKey(const QString& name, const QString& builtInDefault);
// The installation's mail-password key ("MailPasswordKey"): the e-mail
// password in the registry is enciphered under it.
QString TWMailPasswordKey();

// The platform's transient message window ("WAIT WINDOW ... NOWAIT"):
// shown, replaced, cleared. Replaceable (tests, the main window's status).
using TWTransientMessagePresenter = std::function<void(const QString& text)>; // empty text: clear
void TWSetTransientMessagePresenter(TWTransientMessagePresenter presenter);
TWTransientMessagePresenter TWCurrentTransientMessagePresenter();
void TWShowTransientMessage(const QString& text);
void TWClearTransientMessage();

// Texts that a platform stand-in hands out by address; only these can be
// read back by GetStringFromPointer.
double TWRegisterPointerText(const QByteArray& text);
void TWReleasePointerText(double address);

// The picture that LoadImage gives.
class TWPicture : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Width READ width)
    Q_PROPERTY(int Height READ height)

public:
    explicit TWPicture(const QImage& image, QObject* parent = nullptr) : QObject(parent), m_image(image) {}
    const QImage& image() const { return m_image; }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }

private:
    QImage m_image;
};

// The script runner that RunCode hands program text to: it runs the text
// as a program with the arguments and gives its return value, raising an
// xb::Error when the text fails. The interpreter installs itself here.
using TWCodeRunner = std::function<xb::Value(const QString& code, const QList<xb::Value>& args)>;
void TWSetCodeRunner(TWCodeRunner runner);
