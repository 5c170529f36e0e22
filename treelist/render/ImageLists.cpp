// The four image lists, the generated check boxes, the drag image, the
// expanded-image offset and the reaction to a change of system colours.
#include "Dpi.h"
#include "Layout.h"
#include "Memory.h"
#include "Notify.h"
#include "Rows.h"
#include "Scrolling.h"
#include "SharedVisuals.h"
#include "VisualResources.h"
#include "Visuals.h"

#include <algorithm>

namespace {

constexpr int kListNormal = TVSIL_NORMAL;   // 0
constexpr int kListState = TVSIL_STATE;     // 2
constexpr int kListCheck = 3;
constexpr int kListSubItem = 4;

// Sizes at 96 DPI: a check-box image and the box drawn in it.
constexpr int kCheckBoxSize = 16;
constexpr int kCheckBoxFrame = 13;
// The drag image's mask colour: a colour text is unlikely to use.
constexpr COLORREF kDragMaskColor = 0x5B4D7B;
constexpr int kDragMaxWidth = 240;
constexpr int kDragMaxHeight = 32;

// The fields of image list 2 (state images) or 3 (check-box column images).
struct CheckList {
    HIMAGELIST& List;
    BYTE& Own;
    int& Cx;
    int& Cy;
};

CheckList CheckListOf(TreeListState& s, int kind) {
    if (kind == kListState) return {s.StateImages, s.OwnStateImages, s.StateImageCx, s.StateImageCy};
    return {s.CheckImages, s.OwnCheckImages, s.CheckImageCx, s.CheckImageCy};
}

bool IsRealList(HIMAGELIST list) { return list && list != kThemeMarker; }

// The size of image 0 (0 x 0 for an empty list).
void ReadListSize(HIMAGELIST list, int& cx, int& cy) {
    IMAGEINFO info = {};
    ::ImageList_GetImageInfo(list, 0, &info);
    cx = info.rcImage.right - info.rcImage.left;
    cy = info.rcImage.bottom - info.rcImage.top;
}

// A memory context with a bitmap compatible with the screen to draw an
// image strip on, turned into an image list through a device-independent
// copy of the drawing.
class ImageCanvas {
public:
    ImageCanvas(int width, int height)
        : m_width(width), m_height(height),
          m_bits(TlAlloc(static_cast<size_t>(width + 4) * height * 4 + 1024)) {
        if (!m_bits) return;
        m_screen = ::GetDC(nullptr);
        m_dc = ::CreateCompatibleDC(m_screen);
        m_bitmap = ::CreateCompatibleBitmap(m_screen, width, height);
        m_oldBitmap = ::SelectObject(m_dc, m_bitmap);
        m_oldPen = ::SelectObject(m_dc, ::GetStockObject(NULL_PEN));
    }
    ~ImageCanvas() {
        if (!m_bits) return;
        Deselect();
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
        ::ReleaseDC(nullptr, m_screen);
        TlFree(m_bits);
    }
    ImageCanvas(const ImageCanvas&) = delete;
    ImageCanvas& operator=(const ImageCanvas&) = delete;

    // False when the memory for the copy cannot be had.
    bool Ready() const { return m_bits != nullptr; }
    HDC Dc() const { return m_dc; }

    // A new list of images `cx` wide holding the drawing, in which `mask`
    // is transparent.
    HIMAGELIST ToImageList(int cx, int initial, int grow, COLORREF mask) {
        // Made while the drawing is selected, so that it has its colours.
        HBITMAP copy = ::CreateCompatibleBitmap(m_dc, m_width, m_height);
        Deselect();
        CopyThroughDib(copy);
        HIMAGELIST list = ::ImageList_Create(cx, m_height, ILC_COLORDDB | ILC_MASK, initial, grow);
        ::ImageList_AddMasked(list, copy, mask);
        ::DeleteObject(copy);
        return list;
    }

private:
    void Deselect() {
        if (!m_oldBitmap) return;
        ::SelectObject(m_dc, m_oldPen);
        ::SelectObject(m_dc, m_oldBitmap);
        m_oldBitmap = nullptr;
    }

    // The drawing (no longer selected) into `target` through a
    // device-independent form in the screen's pixel format.
    void CopyThroughDib(HBITMAP target) {
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colors[256];
        } info = {};
        const int bitsPixel = ::GetDeviceCaps(m_dc, BITSPIXEL);
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = m_width;
        info.header.biHeight = m_height;
        info.header.biPlanes = 1;
        info.header.biBitCount = static_cast<WORD>(bitsPixel);
        info.header.biClrUsed = bitsPixel <= 8 ? 1u << bitsPixel : 0;
        const UINT usage = bitsPixel <= 8 ? DIB_PAL_COLORS : DIB_RGB_COLORS;
        auto* bmi = reinterpret_cast<BITMAPINFO*>(&info);
        ::GetDIBits(m_dc, m_bitmap, 0, m_height, nullptr, bmi, usage);
        ::GetDIBits(m_dc, m_bitmap, 0, m_height, m_bits, bmi, usage);
        ::SetDIBits(m_dc, target, 0, m_height, m_bits, bmi, usage);
    }

    int m_width, m_height;
    void* m_bits;
    HDC m_screen = nullptr;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HGDIOBJ m_oldPen = nullptr;
};

// Draws the flat unchecked and checked boxes into a new list of three
// square images of `size` pixels (16 at 96 DPI): empty, unchecked, checked.
// The box of `frame` pixels sits one pixel above the bottom and centred
// across (at 96 DPI: 13 x 13 at x 1, y 2).
HIMAGELIST MakeClassicCheckBoxes(int size, int frame) {
    ImageCanvas canvas(3 * size, size);
    if (!canvas.Ready()) return nullptr;
    HDC dc = canvas.Dc();
    // The highlight colour fills everything and serves as the mask colour.
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
    const HGDIOBJ oldBrush = ::SelectObject(dc, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    ::Rectangle(dc, -1, -1, 3 * size + 2, size + 2);
    ::SelectObject(dc, oldBrush);
    const int left = (size - frame) / 2;
    const int top = size - frame - 1;
    RECT unchecked = {size + left, top, size + left + frame, top + frame};
    ::DrawFrameControl(dc, &unchecked, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT);
    RECT checked = {2 * size + left, top, 2 * size + left + frame, top + frame};
    ::DrawFrameControl(dc, &checked, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_FLAT);
    return canvas.ToImageList(size, 3, 14, ::GetSysColor(COLOR_HIGHLIGHT));
}

// Kinds 2 and 3 of TVM_SETIMAGELIST.
void SetCheckList(TreeListState& s, int kind, HIMAGELIST list) {
    CheckList target = CheckListOf(s, kind);
    // Only a list the control generated is destroyed on replacement.
    if (target.Own) {
        if (IsRealList(target.List)) ::ImageList_Destroy(target.List);
        target.Own = 0;
    }
    target.List = list;
    if (!list) {
        target.Cx = target.Cy = 0;
        bool wanted = HasStyle(s, TVS_CHECKBOXES);
        if (kind == kListCheck) {
            wanted = std::any_of(s.Columns, s.Columns + s.ColumnCount,
                                 [](const TreeListColumn& c) { return c.EditMode >= TLEM_DROPLIST; });
        }
        if (wanted) GenerateCheckBoxImages(s, kind);
    } else if (list == kThemeMarker) {
        target.Cx = target.Cy = Scaled(s, kCheckBoxSize);
        target.Own = 1;
        if (!s.ButtonTheme) GenerateCheckBoxImages(s, kind);
    } else {
        ReadListSize(list, target.Cx, target.Cy);
    }
}

void SetNormalList(TreeListState& s, HIMAGELIST list) {
    s.NormalImages = list;
    if (!list) {
        s.NormalImageCx = s.NormalImageCy = 0;
    } else {
        ReadListSize(list, s.NormalImageCx, s.NormalImageCy);
        if (s.HeaderWindow) ::SendMessageW(s.HeaderWindow, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
    }
    if (!s.OwnSubItemImages || s.SubItemImages == list) {
        s.SubItemImages = list;
        s.OwnSubItemImages = 0;
        s.SubItemImageCx = s.NormalImageCx;
        s.SubItemImageCy = s.NormalImageCy;
    }
}

void SetSubItemList(TreeListState& s, HIMAGELIST list) {
    if (s.OwnSubItemImages) ::ImageList_Destroy(s.SubItemImages);
    if (!list || list == s.NormalImages) {
        s.SubItemImages = s.NormalImages;
        s.OwnSubItemImages = 0;
        s.SubItemImageCx = s.NormalImageCx;
        s.SubItemImageCy = s.NormalImageCy;
    } else {
        s.SubItemImages = list;
        s.OwnSubItemImages = 1;
        ReadListSize(list, s.SubItemImageCx, s.SubItemImageCy);
    }
}

HIMAGELIST* ListOfKind(TreeListState& s, ULONG_PTR kind) {
    switch (kind) {
        case kListNormal: return &s.NormalImages;
        case kListState: return &s.StateImages;
        case kListCheck: return &s.CheckImages;
        case kListSubItem: return &s.SubItemImages;
        default: return nullptr;
    }
}

// What the drag image shows of one cell.
struct DragContent {
    LPCWSTR Text;
    int Length;
    int Width;
    int Image;
};

// The content of cell (n, column), asking the parent for callback values;
// false when there is nothing to show (bad column, or the item vanished).
bool ReadDragContent(TreeListState& s, uint32_t n, uint32_t column, DragContent& out) {
    const TreeListItem* item = ItemOf(s, n);
    BYTE callbacks;
    if (column == 0) {
        out = {item->Text, item->TextLength, item->TextWidth, item->Image};
        callbacks = item->Callbacks;
    } else if (column >= s.ColumnCount) {
        return false;
    } else if (const CellView cell = ViewCell(s, n, column)) {
        int width = cell.TextWidth();
        CellLayout layout;
        if (!cell.Record() && LayoutCell(s, n, column, layout)) width = layout.textWidth;   // kept in its shared text
        out = {cell.Text(), cell.TextLength(), width, cell.Image()};
        callbacks = cell.Callbacks();
    } else {
        out = {L"????", 4, 4 * s.TextHeight, -1};
        return true;
    }
    const UINT wanted = ((callbacks & kCallbackText) ? TVIF_TEXT : 0) | ((callbacks & kCallbackImage) ? TVIF_IMAGE : 0);
    if (wanted) {
        DispInfo info;
        if (!RequestDispInfo(s, n, column, wanted, false, &info)) return false;
        if (wanted & TVIF_TEXT) {
            out.Text = info.text;
            out.Length = info.textLength;
        }
        if (wanted & TVIF_IMAGE) out.Image = info.image;
    }
    if (!out.Text) {
        out.Text = L"";
        out.Length = 0;
    }
    return true;
}

}  // namespace

void GenerateCheckBoxImages(TreeListState& s, int kind) {
    CheckList target = CheckListOf(s, kind);
    if (!s.ButtonTheme) s.ButtonTheme = TreeListOpenTheme(s.Window, L"BUTTON");
    if (s.ButtonTheme) {
        if (IsRealList(target.List)) ::ImageList_Destroy(target.List);
        target.List = kThemeMarker;
    } else {
        // A classic list made earlier keeps its colours.
        if (IsRealList(target.List)) return;
        target.List = MakeClassicCheckBoxes(Scaled(s, kCheckBoxSize), Scaled(s, kCheckBoxFrame));
    }
    target.Cx = target.Cy = Scaled(s, kCheckBoxSize);
    target.Own = 1;
}

void RegenerateCheckBoxImages(TreeListState& s) {
    for (const int kind : {kListState, kListCheck}) {
        CheckList target = CheckListOf(s, kind);
        if (!target.Own) continue;
        if (IsRealList(target.List)) ::ImageList_Destroy(target.List);
        target.List = nullptr;
        GenerateCheckBoxImages(s, kind);
    }
}

HIMAGELIST CreateDragImage(TreeListState& s, uint32_t n, uint32_t column) {
    if (!ItemOf(s, n)) return nullptr;
    DragContent content;
    if (!ReadDragContent(s, n, column, content)) return nullptr;
    // The parent may have changed the state from its notification.
    const TreeListItem* item = ItemOf(s, n);
    const bool bold = (item->State & TVIS_BOLD) != 0;

    int height = s.TextHeight;
    int width = content.Width;
    int x0 = 0;
    const bool image = s.NormalImages && content.Image >= 0;
    if (image) {
        height = std::max(height, s.NormalImageCy);
        x0 = s.NormalImageCx + Scaled(s, 2);
        width += x0;
    }
    width = std::min(width, Scaled(s, kDragMaxWidth));
    height = std::min(height, Scaled(s, kDragMaxHeight));
    ImageCanvas canvas(width, height);
    if (!canvas.Ready()) return nullptr;
    HDC dc = canvas.Dc();
    const HGDIOBJ oldFont = ::SelectObject(dc, bold ? s.BoldFont : s.Font);
    ::SetTextColor(dc, s.Colors[TLCS_TEXT]);
    ::SetBkColor(dc, kDragMaskColor);
    RECT rc = {0, 0, width, height};
    ::ExtTextOutW(dc, x0, (height - s.TextHeight) / 2, ETO_OPAQUE | ETO_CLIPPED, &rc, content.Text,
                  static_cast<UINT>(content.Length), nullptr);
    if (image) {
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        ::ImageList_Draw(s.NormalImages, content.Image, dc, 0, 0, ILD_TRANSPARENT);
    }
    ::SelectObject(dc, oldFont);
    return canvas.ToImageList(width, 1, 0, kDragMaskColor);
}

HIMAGELIST SetImageList(TreeListState& s, ULONG_PTR kind, HIMAGELIST list) {
    HIMAGELIST* field = ListOfKind(s, kind);
    if (!field) return nullptr;
    const HIMAGELIST previous = *field;
    if (list == previous) return previous;
    switch (kind) {
        case kListNormal: SetNormalList(s, list); break;
        case kListSubItem: SetSubItemList(s, list); break;
        default: SetCheckList(s, static_cast<int>(kind), list); break;
    }
    if (s.FixedItemHeight) {
        RepaintRows(s);
    } else {
        RefreshItemHeight(s);
        UpdateVScroll(s);
    }
    return previous;
}

HIMAGELIST ImageListOf(TreeListState& s, ULONG_PTR kind) {
    HIMAGELIST* field = ListOfKind(s, kind);
    return field ? *field : nullptr;
}

// TLM_EXPANDEDIMAGEOFFSET: wParam 1 reads, 0x80000001 writes lParam.
int SetExpandedImageOffset(TreeListState& s, int offset) {
    const int previous = s.ExpandedImageOffset;
    LockGuard lock(s);
    if (offset != previous) {
        s.ExpandedImageOffset = offset;
        if (s.RowCount) RepaintRows(s);
    }
    return previous;
}

// Themes are opened again and themed check boxes follow them; a classic
// generated list keeps its colours, the dotted pen too.
void SystemColorsChanged(TreeListState& s) {
    if (s.TreeTheme) TreeListCloseTheme(s.TreeTheme);
    if (s.ButtonTheme) TreeListCloseTheme(s.ButtonTheme);
    s.TreeTheme = s.ButtonTheme = nullptr;
    if (VisualStyles().OpenThemeData) {
        s.TreeTheme = TreeListOpenTheme(s.Window, L"TREEVIEW");
        s.Themed = s.TreeTheme ? 1 : 0;
    }
    if (s.OwnStateImages) GenerateCheckBoxImages(s, kListState);
    if (s.OwnCheckImages) GenerateCheckBoxImages(s, kListCheck);
    if (s.HeaderWindow) ::SendMessageW(s.HeaderWindow, WM_SYSCOLORCHANGE, 0, 0);
    RecomputeColors(s);
}
