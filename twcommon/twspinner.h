#pragma once
// TWSpinner (class library twctrls): the numeric spinner with calculator
// entry and limits made from its mask. TWCalculatorEntry is the entry logic
// on its own (mask, text, caret, step, sign, keys); the spinner is a thin
// Qt adapter over it.

#include "twcommon/twctrlbase.h"

#include <QDoubleSpinBox>

class TWCalculatorEntry {
public:
    // Settings.
    double nHighValue = 999999999;
    double nLowValue = -99999999;
    QString inputMask; // the spinner's input mask; made by setCalcValues when empty
    // Derived by setCalcValues.
    QString cInputMask;
    bool lHasInteger = true;
    bool lHasDecimal = false;
    double highLimit = 0;
    double lowLimit = 0;
    // State.
    double value = 0;
    bool lInDecimalPart = false;
    QString cSign;
    int caret = 0;
    int selLength = 0;
    int nSelStart = 0;
    double step = 1;

    void setCalcValues();
    // The value as the mask shows it: as long as the mask, right-aligned.
    QString format(double v) const;
    QString text() const { return format(value); }
    double readText(const QString& text) const;
    int decimals() const;
    bool withinLimits(double v) const { return v >= lowLimit && v <= highLimit; }

    void adjustSelStart(int move);
    void gotFocus();
    void click() { adjustSelStart(0); }

    struct KeyOutcome {
        bool handled = false;     // the platform's own handling is suppressed
        bool changed = false;     // the value or the caret was set again
        bool interactive = false; // an editing key: the interactive change runs
    };
    KeyOutcome keyPress(int tnKeyCode, int tnShiftAltCtrl);

private:
    bool isDigitPlace(int i) const;
    int firstPlace() const;
    int pointIndex() const;
    double placeValue(int i) const;
    void apply(int newCaret, int move);
    bool clearSelection(KeyOutcome* out, bool isDelete);
};

class TWSpinner : public QDoubleSpinBox, public TWControl {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    TW_CONTROL_ANCHORING
    TW_CONTROL_DATA
    TW_CONTROL_EVENTS(QDoubleSpinBox)
    Q_PROPERTY(bool lCalculator MEMBER m_lCalculator)
    Q_PROPERTY(double nHighValue READ nHighValue WRITE nHighValue_assign)
    Q_PROPERTY(double nLowValue READ nLowValue WRITE nLowValue_assign)
    Q_PROPERTY(QString InputMask READ InputMask WRITE setInputMask)
    Q_PROPERTY(QString cInputMask READ cInputMask)
    Q_PROPERTY(bool lHasInteger READ lHasInteger)
    Q_PROPERTY(bool lHasDecimal READ lHasDecimal)
    Q_PROPERTY(bool lInDecimalPart READ lInDecimalPart)
    Q_PROPERTY(QString cSign READ cSign)
    Q_PROPERTY(int nSelStart READ nSelStart)
    Q_PROPERTY(double SpinnerHighValue READ SpinnerHighValue)
    Q_PROPERTY(double SpinnerLowValue READ SpinnerLowValue)
    Q_PROPERTY(double Increment READ Increment)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)

public:
    explicit TWSpinner(QWidget* parent = nullptr);

    Q_INVOKABLE void About() {}
    Q_INVOKABLE virtual void SetCalcValues();
    Q_INVOKABLE void AdjustSelStart(int tnMove);
    Q_INVOKABLE virtual void Click();
    Q_INVOKABLE virtual void GotFocus();
    void nHighValue_assign(double v);
    void nLowValue_assign(double v);

    double nHighValue() const { return m_entry.nHighValue; }
    double nLowValue() const { return m_entry.nLowValue; }
    QString InputMask() const { return m_entry.inputMask; }
    void setInputMask(const QString& m) { m_entry.inputMask = m; }
    QString cInputMask() const { return m_entry.cInputMask; }
    bool lHasInteger() const { return m_entry.lHasInteger; }
    bool lHasDecimal() const { return m_entry.lHasDecimal; }
    bool lInDecimalPart() const { return m_entry.lInDecimalPart; }
    QString cSign() const { return m_entry.cSign; }
    int nSelStart() const { return m_entry.nSelStart; }
    double SpinnerHighValue() const { return m_entry.highLimit; }
    double SpinnerLowValue() const { return m_entry.lowLimit; }
    double Increment() const { return singleStep(); }
    const TWCalculatorEntry& entry() const { return m_entry; }

    xb::Value controlValue() const override { return xb::Value(value()); }
    void setControlValue(const xb::Value& v) override;
    void shortcutMenuBars(const xb::Value& toMenu, const QString& tcObject) override;
    bool keyHook(int tnKeyCode, int tnShiftAltCtrl) override;
    void initHook() override;
    // Valid also keeps the focus for a value outside the limits.
    xb::Value validHook() override;
    // In calculator mode the caret is placed again before the change hook.
    void beforeChangeHook() override;

    bool m_lCalculator = true;

    QString textFromValue(double v) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void stepBy(int steps) override;

protected:
    void focusInEvent(QFocusEvent* e) override;
    // A click in the text snaps the caret onto a digit place.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void pullCaret();
    void pushCaret();
    void showEntryValue();
    TWCalculatorEntry m_entry;
};
