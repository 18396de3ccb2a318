#pragma once
// The cross-tab windows' controls are made as the report library's are.

#include "twreports/twrcontrols.h"

namespace twrxtab {
using twreports::control;
} // namespace twrxtab
