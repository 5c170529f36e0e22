// Stand-ins for the visual resources until they are built: each gives the
// model the least it needs (a font with its height, the row height, the
// system colours) and nothing that only drawing uses.
#include "Visuals.h"

#include <algorithm>

void AcquireTreeListVisuals() {}

void ReleaseTreeListVisuals() {}

// The default GUI font stands in for the icon-title font; only its height is measured.
bool UpdateFontMetrics(TreeListState& s) {
    if (!s.Font) s.Font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    s.BoldFont = s.Font;
    if (s.Font == s.MeasuredFont) return false;
    s.MeasuredFont = s.Font;
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, s.Font);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    s.TextHeight = tm.tmHeight;
    s.UnderlineOffset = tm.tmAscent + 1;
    s.PitchAdjust = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? 0 : -1;
    return true;
}

// The system colours of the slots; the derived slots only drawing uses stay 0.
void RecomputeColors(TreeListState& s) {
    const struct {
        int slot;
        int sysColor;
    } base[] = {{TLCS_BACKGROUND, COLOR_WINDOW}, {TLCS_BUTTON_EDGE, COLOR_BTNSHADOW}, {TLCS_ROW_EVEN, COLOR_WINDOW},
                {TLCS_TEXT, COLOR_WINDOWTEXT},   {TLCS_SIGN, COLOR_WINDOWTEXT},         {TLCS_GRID, COLOR_BTNFACE},
                {TLCS_INSERT_ROW, COLOR_INFOBK}, {TLCS_ROW_ODD, COLOR_INFOBK},          {TLCS_BUTTON_FACE, COLOR_WINDOW}};
    for (const auto& b : base) {
        if (!s.ColorSet[b.slot]) s.Colors[b.slot] = ::GetSysColor(b.sysColor);
    }
    s.Themed = 0;
}

// The row-height rule: the tallest of text and images plus 2, one more for grid lines.
bool RecomputeItemHeight(TreeListState& s) {
    if (s.FixedItemHeight) return false;
    int h = 10;
    if (s.CheckImages) h = std::max(h, s.CheckImageCy + 2);
    if (s.StateImages) h = std::max(h, s.StateImageCy + 2);
    h = std::max({h, s.SubItemImageCy + 2, s.NormalImageCy + 2, s.TextHeight + 2});
    if (HasExStyle(s, TLX_GRID)) ++h;
    if (HasStyle(s, TVS_NONEVENHEIGHT) && (h & 1)) ++h;
    if (h == s.ItemHeight) return false;
    s.ItemHeight = h;
    const int area = std::max(0, s.ClientHeight - s.HeaderHeight);
    s.PageRows = (area + h - 1) / h;
    s.FullPageRows = area / h;
    ::InvalidateRect(s.Window, nullptr, FALSE);
    return true;
}

// No generated check boxes yet: the state image list stays as it is.
void GenerateCheckBoxImages(TreeListState&, int) {}

// Without the visual-style binding there is no theme.
HTHEME TreeListOpenTheme(HWND, LPCWSTR) { return nullptr; }

void TreeListCloseTheme(HTHEME) {}
