#pragma once
// TWUtility: the system's stateless helpers. This header declares the
// system calls, the please-wait indicator, conversions, the password
// cipher, value literals and text measuring (twutility.cpp); the helpers
// for tables, expressions, names and files join the same class.

#include "twcommon/twbase.h"

#include <functional>

class TWUtility : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(double nMousePointer MEMBER m_nMousePointer)

public:
    explicit TWUtility(QObject* parent = nullptr);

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
// The key of a cipher that the system keeps as a setting: the value named
// by name under the installation's settings key of the machine, else the
// built-in default.
QString TWCipherKey(const QString& name, const QString& builtInDefault);

// The platform's transient message window ("WAIT WINDOW ... NOWAIT"):
// shown, replaced, cleared. Replaceable (tests, the main window's status).
using TWTransientMessagePresenter = std::function<void(const QString& text)>; // empty text: clear
void TWSetTransientMessagePresenter(TWTransientMessagePresenter presenter);
void TWShowTransientMessage(const QString& text);
void TWClearTransientMessage();

// Evaluation of an expression text to its value, for CalcExprWidth; the
// expression language installs itself here.
using TWExpressionEvaluator = std::function<xb::Value(const QString& expression)>;
void TWSetExpressionEvaluator(TWExpressionEvaluator evaluator);

// Texts that a platform stand-in hands out by address; only these can be
// read back by GetStringFromPointer.
double TWRegisterPointerText(const QByteArray& text);
void TWReleasePointerText(double address);
