// The colour slots: their derivation and the colour messages.
#include "Colors.h"

#include "Rows.h"
#include "VisualResources.h"
#include "Visuals.h"

namespace {

// An explicit colour of -1 gives the slot back to its derived default.
constexpr COLORREF kDefaultColor = 0xFFFFFFFF;
// Row colours closer than this (squared distance) cannot be told apart.
constexpr int kMinRowColorDistance = 64;

int Square(int v) { return v * v; }

// 7/8 of `base` and 1/8 of `tint`, byte by byte (no byte overflows).
COLORREF Blend78(COLORREF base, COLORREF tint) { return 7 * ((base >> 3) & 0x1F1F1F) + ((tint >> 3) & 0x1F1F1F); }

}  // namespace

SystemColors ReadSystemColors() {
    return {::GetSysColor(COLOR_WINDOW),   ::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_BTNSHADOW),
            ::GetSysColor(COLOR_BTNFACE),  ::GetSysColor(COLOR_INFOBK),     ::GetSysColor(COLOR_HIGHLIGHT),
            ::GetSysColor(COLOR_SCROLLBAR)};
}

COLORREF DarkenColor(COLORREF color) {
    COLORREF result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        COLORREF byte = (color >> shift) & 0xFF;
        if (byte >= 0x10) byte -= 0x10;
        result |= byte << shift;
    }
    return result;
}

void DeriveColors(COLORREF (&colors)[TLCS_COUNT], const BYTE (&set)[TLCS_COUNT], const SystemColors& system) {
    auto derive = [&](int slot, COLORREF value) {
        if (!set[slot]) colors[slot] = value;
    };
    // Later slots are derived from earlier ones: keep this order.
    derive(TLCS_BACKGROUND, system.Window);
    derive(TLCS_BUTTON_EDGE, system.ButtonShadow);
    derive(TLCS_ROW_EVEN, system.Window);
    derive(TLCS_TEXT, system.WindowText);
    derive(TLCS_SIGN, system.WindowText);
    derive(TLCS_GRID, system.ButtonFace);
    derive(TLCS_HOT_TEXT, system.WindowText ^ 0x00FF0000);
    derive(TLCS_INSERT_ROW, system.InfoBack);
    derive(TLCS_ROW_ODD, system.InfoBack);
    derive(TLCS_BUTTON_FACE, system.Window);
    derive(TLCS_DISABLED, ((system.ScrollBar >> 1) & 0x7F7F7F) + ((system.Window >> 1) & 0x7F7F7F));
    derive(TLCS_BAR, ((system.Highlight >> 1) & 0x7F7F7F) + ((system.Window >> 1) & 0x7F7F7F));

    // Odd rows that look like even rows get a slightly less blue tint.
    const COLORREF even = colors[TLCS_ROW_EVEN];
    const COLORREF odd = colors[TLCS_ROW_ODD];
    const int distance = Square(GetRValue(odd) - GetRValue(even)) + Square(GetGValue(odd) - GetGValue(even)) +
                         Square(GetBValue(odd) - GetBValue(even));
    if (distance < kMinRowColorDistance) {
        derive(TLCS_ROW_ODD, (even & 0xFFFF) | (((GetBValue(even) - 8) & 0xFF) << 16));
    }

    derive(TLCS_SHADED, DarkenColor(system.Window));
    derive(TLCS_SHADED_ODD, DarkenColor(colors[TLCS_ROW_ODD]));
    derive(TLCS_SHADED_EVEN, DarkenColor(system.Window));
    derive(TLCS_PICKED_ODD, Blend78(colors[TLCS_ROW_ODD], system.Highlight));
    derive(TLCS_PICKED_EVEN, Blend78(colors[TLCS_ROW_EVEN], system.Highlight));
}

void RecomputeColors(TreeListState& s) {
    DeriveColors(s.Colors, s.ColorSet, ReadSystemColors());
    // Themed buttons only while their classic colours are not customised.
    s.Themed = s.TreeTheme && !s.ColorSet[TLCS_BUTTON_FACE] && !s.ColorSet[TLCS_BUTTON_EDGE] &&
                       !s.ColorSet[TLCS_SIGN]
                   ? 1
                   : 0;
}

// TVM_SETBKCOLOR (wParam = slot), TVM_SETTEXTCOLOR, TVM_SETLINECOLOR,
// TVM_SETINSERTMARKCOLOR: the previous colour of the slot.
LRESULT SetColorSlot(TreeListState& s, int slot, COLORREF color) {
    if (slot < 0) return -1;
    const COLORREF previous = s.Colors[slot];
    if (color != kDefaultColor) {
        s.ColorSet[slot] = 1;
        s.Colors[slot] = color;
        if (color == previous) return previous;
    } else if (s.ColorSet[slot]) {
        s.ColorSet[slot] = 0;
    } else {
        return previous;
    }
    RecomputeColors(s);
    RepaintRows(s);
    return previous;
}

// TVM_GETBKCOLOR (wParam = slot), TVM_GETTEXTCOLOR, TVM_GETLINECOLOR,
// TVM_GETINSERTMARKCOLOR.
LRESULT ColorOfSlot(const TreeListState& s, int slot) {
    return slot < 0 ? -1 : static_cast<LRESULT>(s.Colors[slot]);
}
