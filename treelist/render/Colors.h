// The colour slots of a control and how the unset ones are derived
// from the system colours.
#pragma once

#include <windows.h>

#include "TreeList.h"

// The system colours the derivation reads.
struct SystemColors {
    COLORREF Window, WindowText, ButtonShadow, ButtonFace, InfoBack, Highlight, ScrollBar;
};

SystemColors ReadSystemColors();

// Lowers each colour byte that is at least 0x10 by 0x10.
COLORREF DarkenColor(COLORREF color);

// Fills every slot of `colors` whose `set` flag is 0.
void DeriveColors(COLORREF (&colors)[TLCS_COUNT], const BYTE (&set)[TLCS_COUNT], const SystemColors& system);
