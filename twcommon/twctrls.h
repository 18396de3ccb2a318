/*
 * Declares widgets that each inherit a Qt class and TWControl, with the shared properties and
 * events brought in by the TW_CONTROL macros. The Qt class stands first in each base list because
 * moc requires the QObject base there. Only the check box and the text box use TW_CONTROL_DATA and
 * override the value methods. Properties and Q_INVOKABLE methods make the members reachable by
 * name at run time.
 */
#pragma once
// The simple control bases of the class library twctrls: check box, option
// button, command button, text box, label, image, line and shape.

#include "twcommon/twctrlbase.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

class TWCheckBox : public QCheckBox, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_DATA
    TW_CONTROL_EVENTS(QCheckBox)
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool AutoSize MEMBER m_lAutoSize)
    Q_PROPERTY(bool ReadOnly MEMBER m_lReadOnly)

public:
    explicit TWCheckBox(QWidget* parent = nullptr);
    // Whether the box may take the focus: not inside a read-only grid column.
    Q_INVOKABLE virtual bool When();

    xb::Value controlValue() const override;
    void setControlValue(const xb::Value& v) override;
    xb::Value validationHook() override;
    void initHook() override;

    // Read in initHook, so setting it later stores the flag without resizing the box.
    bool m_lAutoSize = false;
    bool m_lReadOnly = false;

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    // Whether the last assigned value was a number. It makes controlValue answer 1 or 0 instead of
    // true or false, and until the first assignment the answer is logical.
    bool m_numeric = false;
};

// A check box without a caption that adds a Style number. Value handling and the focus check come
// unchanged from TWCheckBox.
class TWCheckBoxGraphical : public TWCheckBox {
    Q_OBJECT
    Q_PROPERTY(int Style MEMBER m_nStyle)

public:
    explicit TWCheckBoxGraphical(QWidget* parent = nullptr);
    int m_nStyle = 1;
};

// The button of option groups: the error chain and the swallowed Ctrl+0 only.
class TWOptionButton : public QRadioButton, public TWControl {
    Q_OBJECT
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(xb::Value oException MEMBER m_oException)
    Q_PROPERTY(int TabIndex MEMBER m_nTabIndex)

public:
    explicit TWOptionButton(QWidget* parent = nullptr);
    Q_INVOKABLE virtual QString Error(int tnError, const QString& tcMethod, int tnLine)
    {
        return controlError(tnError, tcMethod, tnLine);
    }
    Q_INVOKABLE virtual bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) { return keyHook(tnKeyCode, tnShiftAltCtrl); }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // A true answer means the key is used up, so QRadioButton does not see it and does none of
        // its own key handling.
        if (!dispatchKey(e))
            QRadioButton::keyPressEvent(e);
    }
};

class TWCommandButton : public QPushButton, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_EVENTS(QPushButton)
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool lCancel MEMBER m_lCancel)
    Q_PROPERTY(bool Cancel MEMBER m_lCancelButton)
    Q_PROPERTY(bool Default READ isDefault WRITE setDefault)

public:
    explicit TWCommandButton(QWidget* parent = nullptr);
    // Reached by name from the clicked signal, inside TWRunEvent. The empty body lets a button
    // without its own action be pressed with no effect.
    Q_INVOKABLE virtual void Click() {}
    bool anchoringAllowed() const override;

    bool m_lCancel = false;
    // Stored apart from m_lCancel: the properties Cancel and lCancel do not influence each other.
    bool m_lCancelButton = false;
};

class TWTextBox : public QLineEdit, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_DATA
    TW_CONTROL_EVENTS(QLineEdit)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)

public:
    explicit TWTextBox(QWidget* parent = nullptr);
    xb::Value controlValue() const override;
    void setControlValue(const xb::Value& v) override;
    void shortcutMenuBars(const xb::Value& toMenu, const QString& tcObject) override;

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    // Type of the last assigned value, which decides how controlValue converts the typed text. It
    // starts as Character, so an untouched box returns its text as it stands.
    xb::Type m_valueType = xb::Type::Character;
};

// The caption is the QLabel text, and QLabel by default detects rich text, so a caption that looks
// like HTML is drawn as markup.
class TWLabel : public QLabel, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_EVENTS(QLabel)
    Q_PROPERTY(QString Caption READ text WRITE setText)

public:
    explicit TWLabel(QWidget* parent = nullptr);
};

class TWImage : public QLabel, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_EVENTS(QLabel)
    Q_PROPERTY(QString Picture READ Picture WRITE setPicture)

public:
    explicit TWImage(QWidget* parent = nullptr);
    QString Picture() const { return m_picture; }
    void setPicture(const QString& file);
    // The image has no destruction step of its own.
    void destroyHook() override {}

private:
    // Kept because QLabel holds only the loaded pixmap. The name stays even if the file cannot be
    // loaded, in which case the label shows no image.
    QString m_picture;
};

class TWLine : public QFrame, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_EVENTS(QFrame)

public:
    explicit TWLine(QWidget* parent = nullptr);
};

class TWShape : public QFrame, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_EVENTS(QFrame)

public:
    explicit TWShape(QWidget* parent = nullptr);
};
