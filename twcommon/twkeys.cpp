/*
 * Turns Qt key events into the platform's key codes and, separately, into the desktop's
 * virtual-key codes. The event overload of TWKeyCode unpacks the event for the main one, which
 * reduces the modifiers to a bit mask and then tries its rules in a fixed order, the first match
 * deciding: function keys, navigation keys, named keys, Alt and Ctrl combinations, typed text, and
 * last the bare key value. Nothing is kept between calls.
 */
#include "twcommon/twkeys.h"

#include <QKeyEvent>
#include <QString>

int TWShiftAltCtrl(Qt::KeyboardModifiers m)
{
    // The bits add up: Shift with Ctrl gives 3, all three keys give 7.
    int mask = 0;
    if (m & Qt::ShiftModifier)
        mask |= twkey::Shift;
    if (m & Qt::ControlModifier)
        mask |= twkey::Ctrl;
    if (m & Qt::AltModifier)
        mask |= twkey::Alt;
    return mask;
}

namespace {

// Function keys F1..F12 as plain, Shift, Ctrl and Alt codes.
int functionKeyCode(int n, int mask)
{
    // The index n runs from 0 (F1) to 11 (F12) and is not checked here, so the caller must limit
    // the key first. F2 is -1 plain, 85 with Shift, 95 with Ctrl and 105 with Alt.
    static const int plain[] = {28, -1, -2, -3, -4, -5, -6, -7, -8, -9, 133, 134};
    static const int shifted[] = {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
    static const int ctrl[] = {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
    static const int alt[] = {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};
    // With several modifiers held one wins, Alt before Ctrl before Shift: Ctrl+Shift+F1 gives 94.
    if (mask & twkey::Alt)
        return alt[n];
    if (mask & twkey::Ctrl)
        return ctrl[n];
    if (mask & twkey::Shift)
        return shifted[n];
    return plain[n];
}

// Alt with a letter or digit: the platform's scan-code based codes.
int altCode(int qtKey)
{
    // Each string is a keyboard row whose codes rise by one from left to right, so the letter
    // order matters: Q is 272 and P 281, A is 286 and L 294, Z is 300 and M 306.
    static const char rows[] = "QWERTYUIOP";
    static const char rows2[] = "ASDFGHJKL";
    static const char rows3[] = "ZXCVBNM";
    const char c = char(qtKey);
    for (int i = 0; rows[i]; ++i)
        if (rows[i] == c)
            return 272 + i;
    for (int i = 0; rows2[i]; ++i)
        if (rows2[i] == c)
            return 286 + i;
    for (int i = 0; rows3[i]; ++i)
        if (rows3[i] == c)
            return 300 + i;
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9)
        return 376 + (qtKey - Qt::Key_1);
    // On the keyboard 0 follows 9, so its code follows 384 although Key_0 sorts before Key_1.
    if (qtKey == Qt::Key_0)
        return 385;
    // No code here lets TWKeyCode go on to its later rules.
    return 0;
}

struct Nav {
    int qtKey, plain, ctrl;
};

} // namespace

int TWKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    const int mask = TWShiftAltCtrl(modifiers);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return functionKeyCode(qtKey - Qt::Key_F1, mask);

    static const Nav nav[] = {
        {Qt::Key_Up, twkey::Up, 141},        {Qt::Key_Down, twkey::Down, 145},
        {Qt::Key_Left, twkey::Left, 26},     {Qt::Key_Right, twkey::Right, 2},
        {Qt::Key_Home, twkey::Home, 29},     {Qt::Key_End, twkey::End, 23},
        {Qt::Key_PageUp, twkey::PageUp, 31}, {Qt::Key_PageDown, twkey::PageDown, 30},
        {Qt::Key_Delete, twkey::Delete, 147}, {Qt::Key_Insert, twkey::Insert, 146},
    };
    // Only Ctrl changes a navigation key: Shift+Left stays 19, Ctrl+Left is 26.
    for (const Nav& n : nav)
        if (n.qtKey == qtKey)
            return (mask & twkey::Ctrl) ? n.ctrl : n.plain;

    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return (mask & twkey::Ctrl) ? 10 : twkey::Enter;
    case Qt::Key_Escape:
        return twkey::Escape;
    case Qt::Key_Tab:
        return (mask & twkey::Shift) ? twkey::BackTab : twkey::Tab;
    case Qt::Key_Backtab:
        return twkey::BackTab;
    case Qt::Key_Backspace:
        return (mask & twkey::Ctrl) ? 127 : twkey::Backspace;
    case Qt::Key_Menu:
        return twkey::ShiftF10;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        // Returning here keeps a lone modifier key away from the text and key value rules below.
        return 0;
    default:
        break;
    }

    if (mask & twkey::Alt) {
        if (const int a = altCode(qtKey))
            return a;
    }
    // Ctrl with a letter gives the control character (Ctrl+W is 23); Ctrl
    // with a digit keeps the digit (Ctrl+0 is 48 with the Ctrl bit).
    if ((mask & twkey::Ctrl) && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey - Qt::Key_A + 1;
    // Decided before the text rule, because the text of such a combination need not be the digit.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9 && (mask & (twkey::Ctrl | twkey::Alt)))
        return qtKey;
    // The text already reflects keyboard layout and case. Control characters (below 32, and 127)
    // are left to the rule below.
    if (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127)
        return text.at(0).unicode();
    if (qtKey >= 32 && qtKey < 127) {
        // Qt names letter keys by their capitals, so without Shift 65 becomes 97.
        int c = qtKey;
        if (c >= 'A' && c <= 'Z' && !(mask & twkey::Shift))
            c += 'a' - 'A';
        return c;
    }
    return 0;
}

int TWKeyCode(const QKeyEvent* e)
{
    return TWKeyCode(e->key(), e->modifiers(), e->text());
}

int TWVirtualKeyCode(int qtKey)
{
    // Modifiers play no part here: a and A both give 65.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Menu: return 93;
    default: return 0;
    }
}
