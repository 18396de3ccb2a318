#pragma once
// TWQForm: the base of the filter dialogs (modal, the filter icon, the filter
// object they work for; exact comparison and the command echo are off while
// such a dialog lives). TWFilterValue and its numeric and date kinds: the
// boxes in which one value of a condition is typed, each taking its mask,
// format, length and width from the field of the dialog that holds it.

#include "twcommon/twctrls.h"
#include "twcommon/twform.h"

#include <QValidator>

// The text of a resource id of the filter dialogs; the English text given
// when there is none.
QString TWQText(const char* id, const char* english);
// A label of the filter dialogs: its name and caption, shown as plain text.
TWLabel* TWQMakeLabel(QWidget* parent, const char* name, const QString& caption);

class TWQForm : public TWModalDialog {
    Q_OBJECT
    Q_PROPERTY(xb::Value oFilter MEMBER m_oFilter)
    Q_PROPERTY(QString cIcon MEMBER m_cIcon)
    Q_PROPERTY(QString cTalk MEMBER m_cTalk)
    Q_PROPERTY(QString cExact MEMBER m_cExact)

public:
    explicit TWQForm(QWidget* parent = nullptr);
    ~TWQForm() override;

    void ReleaseMembers() override;
    bool Init() override;
    void Destroy() override;
    void Load() override;
    bool Release() override;
    // The close box: released as Cancel releases it.
    Q_INVOKABLE virtual void QueryUnload();

    // The filter object as a QObject (null when there is none).
    QObject* filter() const { return m_oFilter.toObject(); }

    xb::Value m_oFilter = xb::Value::null();
    QString m_cIcon = QStringLiteral("FILTER.ICO");
    QString m_cTalk;
    QString m_cExact;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void restoreModes();
    bool m_modesRestored = false;
};

// --- value boxes ----------------------------------------------------------------

// What a value box reads of the dialog that holds it.
struct TWFilterValueField {
    QString type;      // the dialog's cFieldType
    int length = 0;    // nFieldLen
    int decimals = 0;  // nFieldDec
    QString inputMask; // cInputMask
    QString format;    // cFormat
};

// The style letters of a font: B, I, C, E, O, S, -, U in that order for each
// attribute that is set, "N" for none.
QString TWFontStyleLetters(const QFont& font);

// The mask a numeric box takes when the field gives none: the integer digits
// as "9" (20 for I, B and Y), then "." and the decimals.
QString TWNumericValueMask(const QString& fieldType, int length, int decimals);

// The sample text a date ("D") or date-time ("T") box is measured by, under
// the current century, seconds and clock settings.
QString TWDateSampleText(const QString& type);

class TWFilterValue : public TWTextBox {
    Q_OBJECT
    Q_PROPERTY(QString cFieldType MEMBER m_cFieldType)
    Q_PROPERTY(QString cStyle MEMBER m_cStyle)
    Q_PROPERTY(QString InputMask READ InputMask WRITE setInputMask)
    Q_PROPERTY(QString Format MEMBER m_cFormat)
    Q_PROPERTY(int MaxLength READ maxLength WRITE setMaxLength)
    Q_PROPERTY(int Margin MEMBER m_nMargin)
    Q_PROPERTY(int SpecialEffect MEMBER m_nSpecialEffect)

public:
    explicit TWFilterValue(QWidget* parent = nullptr);

    Q_INVOKABLE virtual void CalcObjectStyle();
    Q_INVOKABLE virtual int CalcExprWidth(const QString& tcType);
    Q_INVOKABLE virtual void CalcWidth();
    Q_INVOKABLE virtual void Refresh();
    void initHook() override;

    QString InputMask() const { return m_cInputMask; }
    virtual void setInputMask(const QString& mask) { m_cInputMask = mask; }
    // The field of the holding dialog (empty when the box stands alone).
    TWFilterValueField hostField() const;
    // Width of a text in the box's font and style letters, in pixels.
    int textWidth(const QString& text) const;
    // Twice the inner margin plus the 3-D allowance.
    int frameAllowance() const;

    QString m_cFieldType;
    QString m_cStyle;
    QString m_cFormat;
    int m_nMargin = 2;
    int m_nSpecialEffect = 0; // 0: drawn three-dimensional

protected:
    QString m_cInputMask;
};

class TWFilterValueNumeric : public TWFilterValue {
    Q_OBJECT

public:
    explicit TWFilterValueNumeric(QWidget* parent = nullptr);
    void CalcWidth() override;
    void setInputMask(const QString& mask) override;
    xb::Value controlValue() const override;
    void setControlValue(const xb::Value& v) override;

private:
    int m_decimals = 0;
};

class TWFilterValueDateTime : public TWFilterValue {
    Q_OBJECT

public:
    explicit TWFilterValueDateTime(QWidget* parent = nullptr);
    void CalcWidth() override;
    xb::Value controlValue() const override;
    void setControlValue(const xb::Value& v) override;

private:
    // Empty date or date-time, following the kind last set or coerced to.
    bool m_dateTime = false;
};
