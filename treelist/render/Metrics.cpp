// Fonts, font metrics and the row height: WM_SETFONT, TVM_SETITEMHEIGHT,
// TVM_GETITEMHEIGHT.
#include "Dpi.h"
#include "Rows.h"
#include "Scrolling.h"
#include "SharedVisuals.h"
#include "VisualResources.h"
#include "Visuals.h"

#include <algorithm>

namespace {

// Sizes at 96 DPI: the least automatic row height (a row without images
// and with a tiny font), the room above and below the tallest content, and
// the greatest row height a caller may set.
constexpr int kMinAutoHeight = 10;
constexpr int kRowPadding = 2;
constexpr int kMaxItemHeight = 256;

template <class H>
void DeleteFont(H& font) {
    if (font) ::DeleteObject(font);
    font = nullptr;
}

// Every cached text width of items and cells, so that painting measures
// the texts again in the new font.
void ForgetTextWidths(TreeListState& s) {
    for (uint32_t n = 1; n <= s.ItemCapacity; ++n) {
        if (TreeListItem* item = s.ItemTables[0].Items[n]) item->TextWidth = 0;
        for (uint32_t c = 1; c < s.ColumnCount; ++c) {
            const TreeListCellSlot slot = s.ItemTables[c].Cells[n];
            if (TreeListSubItem* cell = slot.Record()) cell->TextWidth = 0;
            else if (TreeListSharedText* shared = slot.Shared()) shared->PlainWidth = 0;
        }
    }
}

int EllipsisWidth(HDC dc, HFONT font) {
    SIZE size = {};
    const HGDIOBJ old = ::SelectObject(dc, font);
    ::GetTextExtentExPointW(dc, L"...", 3, 256, nullptr, nullptr, &size);
    ::SelectObject(dc, old);
    return size.cx;
}

}  // namespace

void InvalidateClientArea(const TreeListState& s) { ::InvalidateRect(s.Window, nullptr, FALSE); }

void UpdatePageRows(TreeListState& s) {
    s.RowAreaHeight = std::max(s.ClientHeight - s.HeaderHeight, 0);
    const int h = std::max(s.ItemHeight, 1);
    s.PageRows = (s.RowAreaHeight + h - 1) / h;
    s.FullPageRows = s.RowAreaHeight / h;
}

bool RefreshItemHeight(TreeListState& s) {
    if (s.FixedItemHeight) {
        UpdatePageRows(s);
        return false;
    }
    s.ItemHeight = 1;
    return RecomputeItemHeight(s);
}

HFONT ControlNormalFont(const TreeListState& s) { return s.DpiFont ? s.DpiFont : TreeListNormalFont(); }

void MatchFontsToDpi(TreeListState& s) {
    MakeSharedFonts();
    const bool chosen = !s.Font || s.Font == ControlNormalFont(s);
    HFONT normal = nullptr;
    HFONT bold = nullptr;
    if (s.Dpi != TreeListSharedFontDpi()) MakeIconTitleFonts(s.Dpi, normal, bold);
    // The new fonts exist before the old ones go, so no handle is reused.
    HFONT oldNormal = s.DpiFont;
    HFONT oldBold = s.DpiBoldFont;
    s.DpiFont = normal;
    s.DpiBoldFont = normal ? bold : nullptr;
    if (!normal) DeleteFont(bold);
    if (chosen) s.Font = nullptr;
    // The header shows the control's normal font.
    if (s.HeaderWindow) {
        ::SendMessageW(s.HeaderWindow, WM_SETFONT, reinterpret_cast<WPARAM>(ControlNormalFont(s)), FALSE);
    }
    DeleteFont(oldNormal);
    DeleteFont(oldBold);
}

void ReleaseControlFonts(TreeListState& s) {
    DeleteFont(s.DpiFont);
    DeleteFont(s.DpiBoldFont);
}

bool UpdateFontMetrics(TreeListState& s) {
    MakeSharedFonts();
    const HFONT normal = ControlNormalFont(s);
    if (!s.Font) s.Font = normal;
    // A font of the caller's own gets no bold variant.
    s.BoldFont = s.Font == normal ? (s.DpiFont ? s.DpiBoldFont : TreeListBoldFont()) : s.Font;

    HDC dc = ::GetDC(nullptr);
    bool changed = false;
    if (s.Font != s.MeasuredFont) {
        s.MeasuredFont = s.Font;
        TEXTMETRICW tm = {};
        const HGDIOBJ old = ::SelectObject(dc, s.Font);
        ::GetTextMetricsW(dc, &tm);
        ::SelectObject(dc, old);
        s.TextHeight = tm.tmHeight;
        s.UnderlineOffset = tm.tmAscent + 1;
        // The bit named "fixed pitch" is set for variable-pitch fonts.
        s.PitchAdjust = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? 0 : -1;
        ForgetTextWidths(s);
        changed = true;
    }
    s.EllipsisWidth = EllipsisWidth(dc, s.Font);
    s.BoldEllipsisWidth = EllipsisWidth(dc, s.BoldFont);
    ::ReleaseDC(nullptr, dc);
    return changed;
}

bool RecomputeItemHeight(TreeListState& s) {
    if (s.FixedItemHeight) return false;
    const int pad = Scaled(s, kRowPadding);
    int h = Scaled(s, kMinAutoHeight);
    if (s.CheckImages) h = std::max(h, s.CheckImageCy + pad);
    if (s.StateImages) h = std::max(h, s.StateImageCy + pad);
    h = std::max(h, s.SubItemImageCy + pad);
    h = std::max(h, s.NormalImageCy + pad);
    h = std::max(h, s.TextHeight + pad);
    // The grid line takes the bottom pixel row of every row.
    if (HasExStyle(s, TLX_GRID)) ++h;
    if (HasStyle(s, TVS_NONEVENHEIGHT) && (h & 1)) ++h;
    if (h == s.ItemHeight) return false;
    s.ItemHeight = h;
    UpdatePageRows(s);
    InvalidateClientArea(s);
    return true;
}

void RescaleVisuals(TreeListState& s, UINT oldDpi) {
    MatchFontsToDpi(s);
    UpdateFontMetrics(s);
    const auto proportional = [&](int pixels) {
        return ::MulDiv(pixels, static_cast<int>(s.Dpi), static_cast<int>(oldDpi));
    };
    s.Indent = std::clamp(proportional(s.Indent), Scaled(s, kMinIndent), Scaled(s, kMaxIndent));
    s.LineOffset = Scaled(s, kLineOffset);
    RegenerateCheckBoxImages(s);
    if (s.FixedItemHeight) s.ItemHeight = std::clamp(proportional(s.ItemHeight), 1, Scaled(s, kMaxItemHeight));
    RefreshItemHeight(s);
}

void SetControlFont(TreeListState& s, HFONT font) {
    s.Font = font;
    if (UpdateFontMetrics(s)) RepaintRows(s);
}


int SetItemHeight(TreeListState& s, int value) {
    const int previous = s.ItemHeight;
    if (value == -1) {
        LockGuard lock(s);
        s.FixedItemHeight = 0;
        RecomputeItemHeight(s);
        UpdateVScroll(s);
        return previous;
    }
    // Even heights unless the caller asked for odd ones to be kept.
    if ((value & 1) && !HasExStyle(s, TLX_ARROWEXIT)) --value;
    const auto asUnsigned = static_cast<unsigned>(value);
    if (asUnsigned == 0) value = 1;
    else if (asUnsigned > static_cast<unsigned>(Scaled(s, kMaxItemHeight))) value = Scaled(s, kMaxItemHeight);
    if (value == previous) return previous;
    LockGuard lock(s);
    s.FixedItemHeight = 1;
    s.ItemHeight = value;
    UpdatePageRows(s);
    RepaintRows(s);
    UpdateVScroll(s);
    return previous;
}
