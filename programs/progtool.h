#pragma once
// PROGTOOL, the developer menu program: the Developer pad, added after the
// last pad of the menu bar in developer mode. Registered as a routine of
// the language, so that the application object runs it by name.

#include <QString>

// The popup and pad name of the developer menu.
inline QString TWDeveloperPadName()
{
    return QStringLiteral("Developer");
}
// Defines the pad with its thirteen bars.
void PROGTOOL();
