#pragma once
// The composite controls of the class library TWCCtrls: the date and
// date-time pickers, the folder and file boxes with their "..." buttons, and
// the password box. Each binds to a property or a field (cControlSource).

#include "twcommon/twbutton.h"
#include "twcommon/twcontainers.h"

#include <QDateTimeEdit>

// The display format of a date picker in the picker's format language (MM
// month, dd day, yyy full year, HH mm ss), after SET DATE and the date
// separator; empty when the control keeps its own short-date format (the
// system's short format, without time). "SHORT" is the system's format.
QString TWDatePickerFormat(const QString& dateSetting, QChar separator, bool withTime);
// The same format as Qt's date-time edit reads it.
QString TWQtDateTimeFormat(const QString& pickerFormat);

// The date-and-time entry of the pickers.
class TWDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
    Q_PROPERTY(int Format MEMBER m_nFormat)
    Q_PROPERTY(QString CustomFormat READ CustomFormat WRITE setCustomFormat)

public:
    explicit TWDateTimeEdit(QWidget* parent = nullptr);
    QString CustomFormat() const { return m_cCustomFormat; }
    void setCustomFormat(const QString& f);
    int m_nFormat = 0; // 3: custom format

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    QString m_cCustomFormat;
};

class TWDatePicker : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(xb::Value Value READ Value WRITE setValue)
    Q_PROPERTY(bool lDateTime READ lDateTime WRITE setLDateTime)
    Q_PROPERTY(QString cControlSource MEMBER m_cControlSource)
    Q_PROPERTY(bool Visible READ twVisible WRITE setPickerVisible)
    Q_PROPERTY(xb::Value oleDTPicker READ pickerObject)

public:
    explicit TWDatePicker(QWidget* parent = nullptr);

    Q_INVOKABLE virtual void SetCustomFormat();
    Q_INVOKABLE virtual void Refresh();
    Q_INVOKABLE virtual void LostFocus();
    void initHook() override;

    xb::Value Value() const;
    void setValue(const xb::Value& v);
    bool lDateTime() const { return m_lDateTime; }
    void setLDateTime(bool on);
    void setPickerVisible(bool v);
    TWDateTimeEdit* picker() const { return m_picker; }
    xb::Value pickerObject() const { return xb::Value(static_cast<QObject*>(m_picker)); }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    TWDateTimeEdit* m_picker;
    bool m_lDateTime = false;
};

class TWDateTimePicker : public TWDatePicker {
    Q_OBJECT

public:
    explicit TWDateTimePicker(QWidget* parent = nullptr);
};

// What the folder and file boxes share: caption, box and button, the
// binding to the control source and the validation when the focus leaves.
class TWPathBox : public TWContainer {
    Q_OBJECT
    Q_PROPERTY(QString cControlSource MEMBER m_cControlSource)
    Q_PROPERTY(QString cCaption MEMBER m_cCaption)
    Q_PROPERTY(bool lAdjustPositions MEMBER m_lAdjustPositions)
    Q_PROPERTY(int Width READ twWidth WRITE setBoxWidth)

public:
    explicit TWPathBox(QWidget* parent, TWPickerButton* button, const QString& caption);

    Q_INVOKABLE virtual void AnyChange() {}
    Q_INVOKABLE virtual xb::Value Validation() { return xb::Value(true); }
    Q_INVOKABLE virtual void Refresh();
    Q_INVOKABLE virtual void LostFocus();

    TWLabel* label() const { return m_label; }
    TWTextBox* box() const { return m_box; }
    TWPickerButton* button() const { return m_button; }
    QSize sizeHint() const override;
    // The width puts the button at the right edge and the box before it.
    void setBoxWidth(int w);

    QString m_cCaption;
    bool m_lAdjustPositions = true;

protected:
    // The path as the text box holds it, and assigning it (from the text
    // box's own change, from the container's own code, or from outside).
    enum class From { Outside, TextBox, Own };
    void assignPath(const QString& path, From from, bool anyChangeAlways);
    virtual void setPathFromText(const QString& text) = 0;
    virtual QString path() const = 0;
    virtual void placeMembers();
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool m_vertical = false;

private:
    TWLabel* m_label;
    TWTextBox* m_box;
    TWPickerButton* m_button;
};

class TWDirectory : public TWPathBox {
    Q_OBJECT
    Q_PROPERTY(QString cDirectory READ cDirectory WRITE setCDirectory)
    Q_PROPERTY(xb::Value lblDirectory READ labelObject)
    Q_PROPERTY(xb::Value txtDirectory READ boxObject)
    Q_PROPERTY(xb::Value cmdDirectory READ buttonObject)

public:
    explicit TWDirectory(QWidget* parent = nullptr);
    // The folder with a separator at its end (empty when there is none).
    QString cDirectory() const;
    void setCDirectory(const QString& folder) { assignPath(folder, From::Outside, false); }
    xb::Value labelObject() const { return xb::Value(static_cast<QObject*>(label())); }
    xb::Value boxObject() const { return xb::Value(static_cast<QObject*>(box())); }
    xb::Value buttonObject() const { return xb::Value(static_cast<QObject*>(button())); }

protected:
    void setPathFromText(const QString& text) override { assignPath(text, From::TextBox, false); }
    QString path() const override { return cDirectory(); }
};

class TWDirectoryVertical : public TWDirectory {
    Q_OBJECT

public:
    explicit TWDirectoryVertical(QWidget* parent = nullptr);
};

class TWFile : public TWPathBox {
    Q_OBJECT
    Q_PROPERTY(QString cFileName READ cFileName WRITE setCFileName)
    Q_PROPERTY(QString cExtensions MEMBER m_cExtensions)
    Q_PROPERTY(bool lValidFileName MEMBER m_lValidFileName)
    Q_PROPERTY(xb::Value lblFile READ labelObject)
    Q_PROPERTY(xb::Value txtFile READ boxObject)
    Q_PROPERTY(xb::Value cmdGetFile READ buttonObject)

public:
    explicit TWFile(QWidget* parent = nullptr);
    QString cFileName() const;
    void setCFileName(const QString& file) { assignPath(file, From::Outside, true); }
    void LostFocus() override;
    xb::Value labelObject() const { return xb::Value(static_cast<QObject*>(label())); }
    xb::Value boxObject() const { return xb::Value(static_cast<QObject*>(box())); }
    xb::Value buttonObject() const { return xb::Value(static_cast<QObject*>(button())); }

    QString m_cExtensions;
    bool m_lValidFileName = true;

protected:
    void setPathFromText(const QString& text) override { assignPath(text, From::TextBox, true); }
    QString path() const override { return cFileName(); }
};

// The password box: typed letters become capitals (Format "!", cleared for
// a password that keeps its case) and one "*" is shown per character; the
// line edit's password mode offers neither copy nor cut of the value.
class TWPassword : public TWTextBox {
    Q_OBJECT
    Q_PROPERTY(QString Format READ Format WRITE setFormat)
    Q_PROPERTY(int MaxLength READ maxLength WRITE setMaxLength)

public:
    explicit TWPassword(QWidget* parent = nullptr);
    QString Format() const { return m_cFormat; }
    void setFormat(const QString& f) { m_cFormat = f; }

private:
    QString m_cFormat = QStringLiteral("!");
};
