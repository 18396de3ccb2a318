#pragma once
// TWMessageMgr and TWMessageForm (class library twmessage): the four fixed
// message boxes (the system's codes for buttons, icons and results) and the
// message dialog with free button captions and an optional time-out.

#include "twcommon/tweditbox.h"

#include <QStringList>

// The system message box: text, title and the style code (buttons + icon +
// default button); returns the result code 1..7. Replaceable; without a
// display it answers with the default button.
using TWMessageBoxPresenter = std::function<int(const QString& text, const QString& title, int style)>;
void TWSetMessageBox(TWMessageBoxPresenter presenter);
TWMessageBoxPresenter TWCurrentMessageBox();
int TWShowMessageBox(const QString& text, const QString& title, int style);
// The result codes of the buttons of a style, in order, and the one the
// default button (256, 512) gives; Escape gives Cancel (2) where the style
// has one, else 0.
QList<int> TWMessageBoxResults(int style);
int TWMessageBoxDefaultResult(int style);
int TWMessageBoxEscapeResult(int style);

// A caption without its marks ("\<", "\!", "\?"), and as Qt shows it
// ("\<" before the access key turned into '&').
QString TWCaptionWithoutMarks(const QString& caption);
QString TWCaptionForDisplay(const QString& caption);

// Geometry of the message dialog, kept free of widgets.
struct TWMessageMetrics {
    int averageCharWidth = 7;
    int lineHeight = 16; // character height plus external leading
    int margin = 2;
    int mainWindowWidth = 1024;
};
int TWMessageButtonRowWidth(int buttons, int buttonWidth);
// The message's width in characters: its widest line (tabs as four
// blanks), at most a third of the main window, plus 5.
int TWMessageWidthInChars(const QString& message, const TWMessageMetrics& m);
// The number of lines with the text word-wrapped at that many characters.
int TWMessageLineCount(const QString& message, int widthInChars);
QSize TWMessageEditSize(const QString& message, int buttonRowWidth, int editLeft, const TWMessageMetrics& m);
struct TWMessageFormLayout {
    int buttonTop = 0;
    int formWidth = 0;
    int formHeight = 0;
    int firstButtonLeft = 0;
};
TWMessageFormLayout TWMessageFormGeometry(int editBottom, int iconBottom, int editRight, int buttonHeight,
                                          int buttonRowWidth);

class TWMessageMgr : public TWCustom {
    Q_OBJECT
    Q_PROPERTY(int nDefaultButtons MEMBER m_nDefaultButtons)
    Q_PROPERTY(int nDefaultIcon MEMBER m_nDefaultIcon)
    Q_PROPERTY(QString cDefaultTitle MEMBER m_cDefaultTitle)
    Q_PROPERTY(QString cMessageFormClass MEMBER m_cMessageFormClass)
    Q_PROPERTY(QString cMessageFormLibrary MEMBER m_cMessageFormLibrary)
    Q_PROPERTY(xb::Value oLocalizer MEMBER m_oLocalizer)

public:
    explicit TWMessageMgr(QObject* parent = nullptr);

    // Arguments may be left off from the right; the overloads tell how many
    // were given.
    Q_INVOKABLE int Message(const QString& tcMessage);
    Q_INVOKABLE int Message(const QString& tcMessage, const xb::Value& tcTitle);
    Q_INVOKABLE int Message(const QString& tcMessage, const xb::Value& tcTitle, const xb::Value& tnButtons);
    Q_INVOKABLE int Message(const QString& tcMessage, const xb::Value& tcTitle, const xb::Value& tnButtons,
                            const xb::Value& tnIcon);
    Q_INVOKABLE bool YesNo(const QString& tcMessage);
    Q_INVOKABLE bool YesNo(const QString& tcMessage, bool tlDefault);
    Q_INVOKABLE bool YesNo(const QString& tcMessage, bool tlDefault, const xb::Value& tcTitle);
    Q_INVOKABLE QString MessageDialog(const QString& tcMessage, const QString& tcButtons,
                                      const QString& tcTitle = QString(), const QString& tcIcon = QString(),
                                      double tnTimeout = 0);
    Q_INVOKABLE void ErrorMessage(const QString& tcMessage);
    Q_INVOKABLE void ErrorMessage(const QString& tcMessage, const xb::Value& tcTitle);
    Q_INVOKABLE int YesNoCancel(const QString& tcMessage);
    Q_INVOKABLE int YesNoCancel(const QString& tcMessage, bool tlDefault);
    Q_INVOKABLE int YesNoCancel(const QString& tcMessage, bool tlDefault, const xb::Value& tcTitle);
    void ReleaseMembers() override;
    Q_INVOKABLE void Init(const xb::Value& tcTitle = xb::Value());

    int m_nDefaultButtons = 0;
    int m_nDefaultIcon = 0;
    QString m_cDefaultTitle;
    QString m_cMessageFormClass = QStringLiteral("TWMessageForm");
    QString m_cMessageFormLibrary = QStringLiteral("twmessage");
    xb::Value m_oLocalizer = xb::Value::null();

private:
    QString lookUp(const QString& text) const;
    int box(const QString& message, const QString& title, int style);
    int yesNoCancel(const QString& message, bool yesDefault, const QString& title);
};

// Hands the choice of a message dialog to the receiver named by cReturn.
void TWHandBackChoice(const QString& receiver, const QString& choice);
QString TWTakeChoice(const QString& receiver);

class TWMessageForm : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(QString cMessage MEMBER m_cMessage)
    Q_PROPERTY(QString cChoices MEMBER m_cChoices)
    Q_PROPERTY(QString cChoice MEMBER m_cChoice)
    Q_PROPERTY(QString cReturn MEMBER m_cReturn)
    Q_PROPERTY(QString cIcon MEMBER m_cIcon)
    Q_PROPERTY(double nTimeout MEMBER m_nTimeout)
    Q_PROPERTY(bool lBeep MEMBER m_lBeep)
    Q_PROPERTY(xb::Value oLocalizer MEMBER m_oLocalizer)

public:
    explicit TWMessageForm(QWidget* parent = nullptr);

    Q_INVOKABLE int SetButtons();
    Q_INVOKABLE void SetMessage(int tnButtonLen);
    Q_INVOKABLE void AdjustForm(int tnTotalLen);
    void Destroy() override;
    void Show(int tnStyle = 1) override;
    void ReleaseMembers() override;
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override;

    TWEditBox* edtMessage() const { return m_edtMessage; }
    TWImage* imgIcon() const { return m_imgIcon; }
    QList<TWCommandButton*> buttons() const;

    QString m_cMessage;
    QString m_cChoices;
    QString m_cChoice;
    QString m_cReturn;
    QString m_cIcon = QStringLiteral("STOP.ICO");
    double m_nTimeout = 0;
    bool m_lBeep = true;
    xb::Value m_oLocalizer = xb::Value::null();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    TWEditBox* m_edtMessage;
    TWImage* m_imgIcon;
    TWTimer* m_oTimer;
    bool m_handedBack = false;
};

class TWMessageButton : public TWCommandButton {
    Q_OBJECT
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)

public:
    explicit TWMessageButton(QWidget* parent = nullptr) : TWCommandButton(parent) {}
    void Click() override;
    QString m_cCaption; // the caption as given, with its marks
};
