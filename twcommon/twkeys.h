#pragma once
// The platform's key codes and modifier mask (Shift 1, Ctrl 2, Alt 4), made
// from Qt's key events in this one place; key handlers of forms and
// controls receive these.

#include <Qt>

class QKeyEvent;

namespace twkey {
constexpr int Shift = 1;
constexpr int Ctrl = 2;
constexpr int Alt = 4;

constexpr int Enter = 13;
constexpr int Escape = 27;
constexpr int Tab = 9;
constexpr int BackTab = 15;
constexpr int Backspace = 127;
constexpr int Up = 5;
constexpr int Down = 24;
constexpr int Left = 19;
constexpr int Right = 4;
constexpr int Home = 1;
constexpr int End = 6;
constexpr int PageUp = 18;
constexpr int PageDown = 3;
constexpr int Delete = 7;
constexpr int Insert = 22;
constexpr int ShiftF10 = 93;
constexpr int CtrlW = 23;
} // namespace twkey

// The modifier mask of Qt's modifiers.
int TWShiftAltCtrl(Qt::KeyboardModifiers modifiers);
// The platform's key code for a Qt key with its modifiers and text; 0 for a
// key the platform has no code for (a lone modifier key).
int TWKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
int TWKeyCode(const QKeyEvent* e);

// The desktop's virtual-key code of a Qt key, as the common controls' key
// events give it (letters 65-90, digits 48-57, F1-F12 112-123, arrows 37-40,
// Enter 13, Escape 27, Delete 46...); 0 for a key without one.
int TWVirtualKeyCode(int qtKey);
