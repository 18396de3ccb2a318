/*
 * Numeric entry driven by a mask: each key edits the value as digits at a caret, and the value is
 * then written out again through the mask. TWCalculatorEntry holds value, caret, sign and step and
 * knows no widget; TWSpinner copies the line edit's caret into it, passes the key on, then shows
 * the resulting value and caret. The limits and the decimal count come from the mask, so they have
 * to be computed before the first key or step. Typed values may pass the limits; they are tested
 * when the control is validated, while stepping clamps at once.
 */
#include "twcommon/twspinner.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

using xb::Value;

XB_REGISTER_CLASS(TWSpinner, "twctrls");

namespace {

constexpr double MaxLimit = 2147483647.0;

// The digits of a number written without exponent, as the platform writes
// it (integer part, then the decimals when it has any).
QString plainNumber(double v)
{
    // Ten decimals are written and the trailing zeros cut, stopping at the point: 100 gives
    // "100.0000000000" and then "100", 250.5 gives "250.5".
    QString s = QString::number(v, 'f', 10);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

} // namespace

// --- calculator entry --------------------------------------------------------------

void TWCalculatorEntry::setCalcValues()
{
    // A mask is made only while there is none, one 9 per digit of nHighValue: 250.5 gives "999.9",
    // 0.75 gives ".99". It is kept from then on, so a later nHighValue changes the limit but not
    // the places.
    if (inputMask.isEmpty() && nHighValue != 0) {
        const QString n = plainNumber(std::fabs(nHighValue));
        const int point = int(n.indexOf(QLatin1Char('.')));
        const QString integer = point < 0 ? n : n.left(point);
        QString mask;
        if (std::fabs(nHighValue) >= 1)
            mask = QString(integer.size(), QLatin1Char('9'));
        if (point >= 0)
            mask += QLatin1Char('.') + QString(n.size() - point - 1, QLatin1Char('9'));
        inputMask = mask;
    }
    cInputMask.clear();
    for (QChar c : inputMask)
        if (c.isDigit() || c == QLatin1Char('.'))
            cInputMask += c;
    const int point = int(inputMask.indexOf(QLatin1Char('.')));
    if (point >= 0) {
        lHasInteger = inputMask.left(point).contains(QLatin1Char('9'));
        lHasDecimal = inputMask.mid(point + 1).contains(QLatin1Char('9'));
    } else {
        lHasInteger = inputMask.contains(QLatin1Char('9'));
        lHasDecimal = false;
    }
    // The mask read as a number is the largest value it can show. With "999.9" and nHighValue
    // 250.5 the high limit is 250.5; the low limit is at least -99.9, from the mask without its
    // first place.
    highLimit = std::min({cInputMask.toDouble(), nHighValue, MaxLimit});
    // One place of the mask is left for the minus sign.
    lowLimit = std::max({-cInputMask.mid(1).toDouble(), nLowValue, -MaxLimit});
}

int TWCalculatorEntry::pointIndex() const
{
    return int(inputMask.indexOf(QLatin1Char('.')));
}

int TWCalculatorEntry::decimals() const
{
    const int p = pointIndex();
    return p < 0 ? 0 : int(inputMask.mid(p + 1).count(QLatin1Char('9')));
}

bool TWCalculatorEntry::isDigitPlace(int i) const
{
    return i >= 0 && i < inputMask.size() && inputMask.at(i) == QLatin1Char('9');
}

// Fills the mask's places from the value's digits. With mask "999,999.99", -1234.5 becomes "
// -1,234.50": always the mask's length, so an index in the text is also an index in the mask. The
// caret arithmetic depends on this.
QString TWCalculatorEntry::format(double v) const
{
    const int len = int(inputMask.size());
    const int point = pointIndex();
    const int intEnd = point < 0 ? len : point;
    const QString digits = QString::number(std::fabs(v), 'f', decimals());
    const int dot = int(digits.indexOf(QLatin1Char('.')));
    QString intDigits = dot < 0 ? digits : digits.left(dot);
    const QString decDigits = dot < 0 ? QString() : digits.mid(dot + 1);
    // A value below 1 shows no leading zero when the mask has no integer
    // places; otherwise the units place shows it.
    if (intDigits == QLatin1String("0") && !lHasInteger)
        intDigits.clear();

    QString out(len, QLatin1Char(' '));
    // Integer places from the right.
    int k = int(intDigits.size()) - 1;
    // Leftmost integer place that received a digit; the minus sign goes into the first blank to
    // its left.
    int lastFilled = intEnd;
    for (int i = intEnd - 1; i >= 0; --i) {
        if (isDigitPlace(i)) {
            if (k < 0)
                break;
            out[i] = intDigits.at(k--);
            lastFilled = i;
        } else if (k >= 0) {
            out[i] = inputMask.at(i); // a separator between digits
        }
    }
    if (v < 0) {
        int m = lastFilled - 1;
        while (m >= 0 && out.at(m) != QLatin1Char(' '))
            --m;
        if (m >= 0)
            out[m] = QLatin1Char('-');
    }
    if (point >= 0) {
        out[point] = QLatin1Char('.');
        int d = 0;
        for (int i = point + 1; i < len; ++i) {
            if (isDigitPlace(i))
                out[i] = d < decDigits.size() ? decDigits.at(d++) : QLatin1Char('0');
            else
                out[i] = inputMask.at(i);
        }
    }
    return out;
}

// Reverses format: separators and padding are dropped, so " -1,234.50" reads as -1234.5. Text
// without a number, such as "-" after the last digit is deleted, reads as 0.
double TWCalculatorEntry::readText(const QString& text) const
{
    QString s;
    for (QChar c : text)
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-'))
            s += c;
    return s.toDouble();
}

// Index of the first digit shown, the leftmost position the caret may take; the text's length when
// no digit is shown.
int TWCalculatorEntry::firstPlace() const
{
    const QString t = text();
    for (int i = 0; i < t.size(); ++i)
        if (t.at(i).isDigit())
            return i;
    return int(t.size());
}

// The power of ten of a digit place, counting only digit places between it and the point. In
// "999,999.99", index 2 gives 1000 and index 8 gives 0.1. Expects a digit place.
double TWCalculatorEntry::placeValue(int i) const
{
    const int point = pointIndex();
    const int intEnd = point < 0 ? int(inputMask.size()) : point;
    if (i < intEnd) {
        int right = 0;
        for (int j = i + 1; j < intEnd; ++j)
            if (isDigitPlace(j))
                ++right;
        return std::pow(10.0, right);
    }
    int n = 0;
    for (int j = point + 1; j <= i; ++j)
        if (isDigitPlace(j))
            ++n;
    return std::pow(10.0, -n);
}

// Moves the caret by move, keeps it between the first digit and the mask's end, and skips
// separators and the point in the direction of travel. The step is then derived from the new
// position, so a caret change that bypasses this method leaves the step stale.
void TWCalculatorEntry::adjustSelStart(int move)
{
    const int len = int(inputMask.size());
    const int first = firstPlace();
    int target = caret + move;
    bool forward = move >= 0;
    if (target < first) {
        target = first;
        forward = true;
    } else if (target > len) {
        target = len;
        forward = true;
    }
    if (forward) {
        while (target < len && !isDigitPlace(target))
            ++target;
    } else {
        while (target > first && !isDigitPlace(target))
            --target;
    }
    // The selection's end stays where it was while its start moves; this needs the old caret, so
    // it comes before the assignment.
    if (selLength > 0)
        selLength = std::max(0, selLength - (target - caret));
    caret = target;
    nSelStart = target;

    // The step is the value of the nearest digit place left of the caret. In "999.99" a caret at
    // 4, just after the point, steps by 1 and a caret at 5 by 0.1.
    step = 0;
    for (int i = target - 1; i >= 0; --i) {
        if (isDigitPlace(i)) {
            step = placeValue(i);
            break;
        }
    }
    // With no digit place to the left, the step is ten times the leftmost place: 1000 for "999"
    // with the caret at 0.
    if (step == 0) {
        for (int i = 0; i < len; ++i) {
            if (isDigitPlace(i)) {
                step = 10 * placeValue(i);
                break;
            }
        }
    }
    if (step == 0)
        step = 1;
}

// Entry starts just after the point, or at the end of a mask without decimals. As lInDecimalPart
// is false when there are integer places, the first digits typed there still go into the integer
// part.
void TWCalculatorEntry::gotFocus()
{
    const int point = pointIndex();
    caret = lHasDecimal && point >= 0 ? point + 1 : int(inputMask.size());
    selLength = 0;
    adjustSelStart(0);
    lInDecimalPart = !lHasInteger;
}

// Gives the value the sign held in cSign, then places the caret. A 0 has no sign of its own, so
// minus pressed on 0 survives in cSign and makes a following 5 into -5.
void TWCalculatorEntry::apply(int newCaret, int move)
{
    if ((cSign == QLatin1String("-") && value > 0) || (cSign.isEmpty() && value < 0))
        value = -value;
    caret = newCaret;
    adjustSelStart(move);
}

// Removes selected integer digits and sets selected decimals to 0, so the decimals behind them
// keep their places. In "123.45" with "23.4" selected, "1.05" remains and the caret goes to 4.
// Returns true when the key is used up (delete); for a digit it returns false and the key is then
// entered.
bool TWCalculatorEntry::clearSelection(KeyOutcome* out, bool isDelete)
{
    const QString t = text();
    const int start = caret;
    const int end = std::min(int(t.size()), caret + selLength);
    const int point = pointIndex();
    QString result;
    for (int i = 0; i < t.size(); ++i) {
        const QChar m = i < inputMask.size() ? inputMask.at(i) : QLatin1Char(' ');
        const bool formatting = !(m.isDigit() || m == QLatin1Char('.') || m == QLatin1Char('-') || m == QLatin1Char(' '));
        if (formatting)
            continue;
        const bool selected = i >= start && i < end;
        if (selected && isDigitPlace(i)) {
            if (point >= 0 && i > point)
                result += QLatin1Char('0');
            continue; // an integer place is removed
        }
        result += t.at(i);
    }
    value = readText(result);
    int newCaret = start;
    if (point < 0 || point >= end)
        newCaret = start + selLength;
    else if (point >= start)
        newCaret = point + 1;
    selLength = 0;
    caret = std::min(newCaret, int(inputMask.size()));
    if (isDelete) {
        apply(caret, 0);
        out->handled = out->changed = out->interactive = true;
        return true;
    }
    return false;
}

// Edits the text without separators and reads the value back from it. The limits do not restrict
// typed digits here; only the sign keys and the jump to a limit consult them.
TWCalculatorEntry::KeyOutcome TWCalculatorEntry::keyPress(int code, int mask)
{
    KeyOutcome out;
    if (code == 48 && (mask & 2)) {
        out.handled = true;
        return out;
    }
    const bool isDigit = code >= 48 && code <= 57;
    // 1. A selection is cleared first.
    if (selLength > 0 && (isDigit || code == 7) && mask == 0) {
        if (clearSelection(&out, code == 7))
            return out;
    }
    // 2. The sign follows a value that is not 0.
    if (value > 0)
        cSign.clear();
    else if (value < 0)
        cSign = QStringLiteral("-");

    // 3. The entry string around the caret.
    const QString t = text();
    const bool integerFull = !t.isEmpty() && t.at(0) != QLatin1Char(' ');
    // A marker character stands for the caret while separators and padding are removed, so P is
    // the caret's index in the bare string S. " -1,234.50" with the caret at 8 gives S "-1234.50"
    // and P 6.
    QString marked;
    for (int i = 0; i <= t.size(); ++i) {
        if (i == caret)
            marked += QChar(0x1);
        if (i < t.size()) {
            const QChar c = t.at(i);
            if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(' '))
                marked += c;
        }
    }
    marked = marked.trimmed();
    int P = int(marked.indexOf(QChar(0x1)));
    QString S = marked;
    S.remove(QChar(0x1));
    if (P < 0)
        P = int(S.size());
    // Index just after the point, or 0 without one. At P == D the caret alone does not tell which
    // part is being entered, so the previous mode holds until the integer places are full.
    const int D = int(S.indexOf(QLatin1Char('.'))) + 1;

    // 4. Entry mode.
    if (!lHasDecimal)
        lInDecimalPart = false;
    else if (P > D || (P == D && integerFull))
        lInDecimalPart = true;
    else if (P < D && lHasInteger)
        lInDecimalPart = false;

    const int len = int(inputMask.size());
    const bool plainOrShift = (mask & ~1) == 0;
    int move = 0;
    int newCaret = caret;
    bool act = false;
    out.handled = true;

    if (isDigit && mask == 0) {
        out.interactive = true;
        // Integer digits are inserted and the caret stays, because the number grows to the left.
        // In "999.99" with the caret at 4, typing 5 and 2 turns 0.00 into 5.00 and then 52.00.
        if (!lInDecimalPart && !integerFull) {
            int at = P;
            if (P == D)
                at = P - 1;
            S.insert(at, QChar(code));
            act = true;
        } else if (caret < len) {
            // In the decimals, or once the integer places are full, a digit overwrites the one at
            // the caret and the caret moves on.
            if (P < S.size())
                S[P] = QChar(code);
            else
                S += QChar(code);
            move = 1;
            act = true;
        }
        if (act)
            value = readText(S);
    } else if (code == 127) {
        out.interactive = true;
        if (P > 0) {
            int p = P;
            // Just after the point, the units digit is deleted instead of the point: 52.00 becomes
            // 5.00.
            if (lHasInteger && S.at(p - 1) == QLatin1Char('.')) {
                --p;
                lInDecimalPart = false;
            }
            if (p > 0 && S.at(p - 1) != QLatin1Char('-') && S.at(p - 1) != QLatin1Char('.')) {
                S.remove(p - 1, 1);
                if (lInDecimalPart)
                    move = -1;
                value = readText(S);
                act = true;
            }
        }
    } else if (code == 7) {
        out.interactive = true;
        // Nothing is deleted directly after a minus sign; the sign changes through its own keys.
        if (P < S.size() && !(P > 0 && S.at(P - 1) == QLatin1Char('-'))) {
            if (lHasDecimal && P > 0 && S.at(P - 1) == QLatin1Char('.'))
                lInDecimalPart = true;
            S.remove(P, 1);
            // The remaining integer digits are right-aligned again, so the caret follows: "123"
            // with the caret before the 2 becomes " 13" with the caret before the 3.
            if (!lInDecimalPart)
                move = 1;
            value = readText(S);
            act = true;
        }
    } else if ((code == 67 || code == 99) && plainOrShift) {
        out.interactive = true;
        cSign.clear();
        value = 0;
        const int point = pointIndex();
        newCaret = lHasDecimal && point >= 0 ? point + 1 : len;
        lInDecimalPart = !lHasInteger;
        act = true;
    } else if (code == 43 && plainOrShift) {
        out.interactive = true;
        // When only negative values are allowed, plus keeps or makes the value negative.
        if (highLimit < 0) {
            cSign = QStringLiteral("-");
            if (value > 0) {
                value = -value;
                act = true;
            }
        } else {
            cSign.clear();
            if (value < 0) {
                value = -value;
                act = true;
            }
        }
    } else if (code == 45 && plainOrShift) {
        out.interactive = true;
        cSign = cSign.isEmpty() ? QStringLiteral("-") : QString();
        if (lowLimit < 0) {
            value = -value;
            act = true;
        } else if (cSign == QLatin1String("-")) {
            cSign.clear();
        }
    } else if (code == 46 && plainOrShift) {
        out.interactive = true;
        if (lHasDecimal) {
            lInDecimalPart = true;
            newCaret = pointIndex() + 1;
            act = true;
        }
    } else if (code == 1) {
        lInDecimalPart = !lHasInteger;
        // Position 0 may be padding; adjustSelStart moves the caret on to the first digit shown.
        newCaret = 0;
        act = true;
    } else if (code == 6) {
        lInDecimalPart = lHasDecimal;
        newCaret = len;
        act = true;
    } else if (code == 19) {
        move = -1;
        act = true;
    } else if (code == 4) {
        move = 1;
        act = true;
    } else if ((code == 141 || code == 145) && mask == 2) {
        out.interactive = true;
        const double limit = code == 141 ? highLimit : lowLimit;
        // Rounded to the mask's decimals, so that the stored value equals the one shown.
        value = QString::number(limit, 'f', decimals()).toDouble();
        cSign = value > 0 ? QString() : QStringLiteral("-");
        act = true;
    } else {
        out.handled = false; // left to the platform
    }
    if (act) {
        apply(newCaret, move);
        out.changed = true;
    }
    return out;
}

// --- the spinner ---------------------------------------------------------------------

TWSpinner::TWSpinner(QWidget* parent) : QDoubleSpinBox(parent), TWControl(this)
{
    // Qt's own range is left wide, since setValue would otherwise clamp a typed value before
    // validHook can judge it.
    setRange(-MaxLimit, MaxLimit);
    setDecimals(0);
    setAccelerated(false);
    setKeyboardTracking(false);
    lineEdit()->installEventFilter(this);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!signalsBlocked())
            m_entry.value = v;
    });
}

// Needed after a change of mask, because setInputMask only stores it. The decimals are set before
// the value is shown, as QDoubleSpinBox rounds to them.
void TWSpinner::SetCalcValues()
{
    m_entry.setCalcValues();
    setDecimals(m_entry.decimals());
    showEntryValue();
}

void TWSpinner::nHighValue_assign(double v)
{
    m_entry.nHighValue = v;
    SetCalcValues();
}

void TWSpinner::nLowValue_assign(double v)
{
    m_entry.nLowValue = v;
    SetCalcValues();
}

void TWSpinner::pullCaret()
{
    QLineEdit* line = lineEdit();
    // With a selection the cursor may stand at either end, so its start is taken.
    m_entry.caret = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    m_entry.selLength = int(line->selectedText().size());
}

void TWSpinner::pushCaret()
{
    QLineEdit* line = lineEdit();
    if (m_entry.selLength > 0)
        line->setSelection(m_entry.caret, m_entry.selLength);
    else
        line->setCursorPosition(m_entry.caret);
    // Keeps the arrows acting on the digit place left of the caret.
    setSingleStep(m_entry.step);
}

// Signals are blocked so that Qt's rounded value does not come back through valueChanged into the
// entry. setText leaves the cursor at the end, so pushCaret has to follow where the caret matters.
void TWSpinner::showEntryValue()
{
    const QSignalBlocker block(this);
    setValue(m_entry.value);
    lineEdit()->setText(textFromValue(m_entry.value));
}

void TWSpinner::AdjustSelStart(int tnMove)
{
    pullCaret();
    m_entry.adjustSelStart(tnMove);
    pushCaret();
}

void TWSpinner::Click()
{
    if (m_lCalculator)
        AdjustSelStart(0);
}

void TWSpinner::GotFocus()
{
    if (!m_lCalculator)
        return;
    m_entry.gotFocus();
    pushCaret();
}

void TWSpinner::setControlValue(const Value& v)
{
    const double d = v.toDouble();
    // Both copies of the value are compared, as they can differ; an equal value raises no change.
    if (d == value() && d == m_entry.value)
        return;
    m_entry.value = d;
    showEntryValue();
    raiseChange(false);
}

void TWSpinner::shortcutMenuBars(const Value& toMenu, const QString& tcObject)
{
    TWAddEditBars(toMenu, tcObject);
}

// The shared control keys come first and the calculator gets what they leave. A mere caret move
// also counts as changed and raises the non-interactive change; editing keys raise the interactive
// one as well, after it.
bool TWSpinner::keyHook(int tnKeyCode, int tnShiftAltCtrl)
{
    if (controlKeyPress(tnKeyCode, tnShiftAltCtrl))
        return true;
    if (!m_lCalculator)
        return false;
    pullCaret();
    const TWCalculatorEntry::KeyOutcome out = m_entry.keyPress(tnKeyCode, tnShiftAltCtrl);
    if (out.changed) {
        const int caret = m_entry.caret;
        const int sel = m_entry.selLength;
        showEntryValue();
        m_entry.caret = caret;
        m_entry.selLength = sel;
        pushCaret();
        raiseChange(false);
    }
    if (out.interactive)
        raiseChange(true);
    return out.handled;
}

// Both limits are 0 until SetCalcValues has run, which would admit no value but 0.
void TWSpinner::initHook()
{
    if (m_lCalculator)
        SetCalcValues();
    controlInit();
}

// The shared tests may settle the answer; then a value outside the limits answers 0, and only a
// value within them reaches Validation.
Value TWSpinner::validHook()
{
    Value answer;
    if (sharedValidTests(&answer))
        return answer;
    if (!m_entry.withinLimits(value()))
        return Value(0);
    return xb::callMethod(this, u"Validation");
}

// Returns to the last caret place the entry settled on and drops any selection, whatever the line
// edit's cursor did meanwhile.
void TWSpinner::beforeChangeHook()
{
    if (!m_lCalculator)
        return;
    m_entry.caret = m_entry.nSelStart;
    m_entry.selLength = 0;
    m_entry.adjustSelStart(0);
    pushCaret();
}

QString TWSpinner::textFromValue(double v) const
{
    if (!m_lCalculator || m_entry.inputMask.isEmpty())
        return QDoubleSpinBox::textFromValue(v);
    return m_entry.format(v);
}

double TWSpinner::valueFromText(const QString& text) const
{
    return m_entry.readText(text);
}

// Everything is accepted, since Qt's check knows nothing of the mask's padding and separators;
// validHook tests the number itself.
QValidator::State TWSpinner::validate(QString&, int&) const
{
    return QValidator::Acceptable;
}

// std::clamp requires lowLimit not to exceed highLimit. The caret is put back afterwards, so that
// repeated steps change the same digit place.
void TWSpinner::stepBy(int steps)
{
    // The arrows and spin buttons stay within the spinner's limits.
    const double next = std::clamp(value() + steps * singleStep(), m_entry.lowLimit, m_entry.highLimit);
    m_entry.value = next;
    showEntryValue();
    if (m_lCalculator) {
        m_entry.caret = m_entry.nSelStart;
        pushCaret();
    }
    raiseChange(true);
}

void TWSpinner::focusInEvent(QFocusEvent* e)
{
    QDoubleSpinBox::focusInEvent(e);
    // Deferred until the focus event is over, so that Qt's own selection or cursor placement does
    // not undo the caret set by GotFocus. With this as context, the call is dropped if the spinner
    // is destroyed first.
    QTimer::singleShot(0, this, [this] { TWRunEvent(this, QStringLiteral("GotFocus"), [this] { GotFocus(); }); });
}

// The inner line edit receives the mouse events, not the spinner, hence the filter. Click is
// deferred until the release has been processed, and the event itself still takes its normal
// course.
bool TWSpinner::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, this, [this] { TWRunEvent(this, QStringLiteral("Click"), [this] { Click(); }); });
    return QDoubleSpinBox::eventFilter(watched, e);
}
