/*
 * Lets tests paint a tree control into memory and then ask questions about the resulting pixels. A
 * canvas starts filled with one marker colour, the fixture sends a paint message with the canvas
 * DC as target, and the scan methods look for ink or exact colours through a single bounds-checked
 * pixel read. Scan ranges are half-open, and the searches return -1 when nothing matches. The
 * other fixture helpers prepare columns, cells and callbacks through window messages, or measure
 * text with the control's own font so that expected positions can be computed.
 */
#include "PaintTestSupport.h"

#include <vector>

namespace painttest {

Canvas::Canvas(int width, int height) : m_width(width), m_height(height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // The negative height makes the DIB top-down, so row 0 in memory is the top row on screen and
    // At can index by y directly.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_dc = ::CreateCompatibleDC(nullptr);
    m_bitmap = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The previous bitmap is kept because the destructor must select it back before deleting ours;
    // a bitmap still selected into a DC can't be deleted.
    m_old = ::SelectObject(m_dc, m_bitmap);
    m_bits = static_cast<const uint32_t*>(bits);
    const RECT all = {0, 0, width, height};
    ::SetBkColor(m_dc, kUntouched);
    ::ExtTextOutW(m_dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    ::GdiFlush();
}

Canvas::~Canvas() {
    ::SelectObject(m_dc, m_old);
    ::DeleteObject(m_bitmap);
    ::DeleteDC(m_dc);
}

COLORREF Canvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
    // 32-bit rows have no padding, so the stride equals the width.
    const uint32_t p = m_bits[static_cast<size_t>(y) * m_width + x];
    // DIB pixels hold red in the high colour byte, while COLORREF holds it in the low one:
    // 0x00112233 becomes 0x00332211. The unused top byte is dropped, so it never affects
    // comparisons.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool Canvas::operator==(const Canvas& other) const {
    if (m_width != other.m_width || m_height != other.m_height) return false;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (At(x, y) != other.At(x, y)) return false;
        }
    }
    return true;
}

int Canvas::InkCount(int x0, int x1, int y0, int y1, COLORREF background) const {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        // Coordinates outside the canvas read as CLR_INVALID and so count as ink for an ordinary
        // background; keep the range inside the canvas.
        for (int x = x0; x < x1; ++x) count += At(x, y) != background ? 1 : 0;
    }
    return count;
}

int Canvas::Count(COLORREF color, int x0, int x1, int y0, int y1) const {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) count += At(x, y) == color ? 1 : 0;
    }
    return count;
}

int Canvas::LastInk(int x0, int x1, int y0, int y1, COLORREF background) const {
    for (int x = x1 - 1; x >= x0; --x) {
        // Tests a strip one pixel wide, so a column matches if any row in y0..y1-1 differs from
        // the background.
        if (InkCount(x, x + 1, y0, y1, background)) return x;
    }
    return -1;
}

int Canvas::FirstInk(int x0, int x1, int y0, int y1, COLORREF background) const {
    for (int x = x0; x < x1; ++x) {
        if (InkCount(x, x + 1, y0, y1, background)) return x;
    }
    return -1;
}

int Canvas::FirstOf(COLORREF color, int x0, int x1, int y) const {
    for (int x = x0; x < x1; ++x) {
        if (At(x, y) == color) return x;
    }
    return -1;
}

int Canvas::LastOf(COLORREF color, int x0, int x1, int y) const {
    for (int x = x1 - 1; x >= x0; --x) {
        if (At(x, y) == color) return x;
    }
    return -1;
}

HIMAGELIST SolidImageList(std::initializer_list<COLORREF> colors) {
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24, static_cast<int>(colors.size()), 0);
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    for (COLORREF color : colors) {
        // Created from the screen DC, since a fresh memory DC holds a monochrome bitmap and would
        // yield a monochrome one here.
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 16, 16);
        const HGDIOBJ old = ::SelectObject(dc, bitmap);
        const RECT all = {0, 0, 16, 16};
        ::SetBkColor(dc, color);
        ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        ::SelectObject(dc, old);
        // The bitmap has to be out of the DC by now. The list copies the pixels, so the bitmap can
        // be deleted straight afterwards.
        ImageList_Add(list, bitmap, nullptr);
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    // The caller owns the list and must destroy it.
    return list;
}

std::unique_ptr<Canvas> PaintFixture::Paint(UINT msg) const {
    RECT client;
    ::GetClientRect(tree, &client);
    auto canvas = std::make_unique<Canvas>(client.right, client.bottom);
    // WPARAM carries the target DC for whichever message is used; only WM_PRINTCLIENT gets drawing
    // flags. The flush that follows finishes batched GDI work before the pixels are read directly
    // from memory.
    Send(msg, reinterpret_cast<WPARAM>(canvas->dc()), msg == WM_PRINTCLIENT ? PRF_CLIENT : 0);
    ::GdiFlush();
    return canvas;
}

void PaintFixture::AddColumn(int width, int fmt, UINT extraMask) const {
    TLCOLINFOW info = {};
    info.mask = TLCI_FORMAT | TLCI_WIDTH | TLCI_TEXT | extraMask;
    info.fmt = fmt;
    info.cx = width;
    info.pszText = const_cast<LPWSTR>(L"Column");
    const auto count = Send(TLM_GETCOLTOTAL);
    // Passing the current total as the index appends the column, and the reply must be that same
    // index. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(Send(TLM_ADDCOLUMNW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&info)), count);
}

void PaintFixture::SetCellText(uint32_t item, int column, LPCWSTR text) const {
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT | TLIF_COLUMN;
    tv.hItem = tltest::H(item);
    // Null text switches the cell to callback mode, so the control asks the parent for its text.
    tv.pszText = text ? const_cast<LPWSTR>(text) : LPSTR_TEXTCALLBACKW;
    // With TLIF_COLUMN set, cChildren carries the column index instead of a child count.
    tv.cChildren = column;
    ASSERT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
}

void PaintFixture::SetState(uint32_t item, int column, UINT state, UINT mask) const {
    TVITEMW tv = {};
    tv.mask = TVIF_STATE | TLIF_COLUMN;
    tv.hItem = tltest::H(item);
    tv.state = state;
    tv.stateMask = mask;
    tv.cChildren = column;
    ASSERT_EQ(Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)), 1);
}

void PaintFixture::SetOwnBkColor(uint32_t item, int column, COLORREF color) const {
    // Item and column share WPARAM, with the column from bit 24 up: item 5 in column 2 gives
    // 0x02000005.
    Send(TLM_SETCELLBKCOLOR, item | (static_cast<WPARAM>(column) << 24), static_cast<LPARAM>(color));
}

// Returns the raw reply rather than asserting, so callers can check it themselves.
LRESULT PaintFixture::SetCellImage(uint32_t item, int column, int image) const {
    TVITEMW tv = {};
    tv.mask = TVIF_IMAGE | TLIF_COLUMN;
    tv.hItem = tltest::H(item);
    tv.iImage = image;
    tv.cChildren = column;
    return Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

uint32_t PaintFixture::InsertCallback(uint32_t parentItem) {
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parentItem ? tltest::H(parentItem) : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    return InsertItem(insert);
}

void PaintFixture::DeleteWhenAsked(uint32_t item, bool& deleted) {
    deleted = false;
    // Replaces any handler already set on the parent. It holds a reference to the caller's flag,
    // which must outlive the handler.
    parent->onNotify = [this, item, &deleted](NMHDR* header) -> LRESULT {
        const auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
        if (header->code == static_cast<UINT>(TVN_GETDISPINFOW) && tltest::Num(info->item.hItem) == item && !deleted) {
            // Deletes the item while the control is still waiting for its text; the flag turns
            // true only if the control reports success.
            deleted = Send(TVM_DELETEITEM, 0, tltest::L(item)) == 1;
        }
        return 0;
    };
}

int PaintFixture::TextExtent(const std::wstring& text) const {
    HDC dc = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, S().Font);
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return size.cx;
}

int PaintFixture::FitExtent(const std::wstring& text, int avail) const {
    HDC dc = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, S().Font);
    // The extra element keeps the buffer non-empty for an empty string.
    std::vector<int> extents(text.size() + 1);
    int fit = 0;
    SIZE size = {};
    ::GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()), avail, &fit, extents.data(), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    // Entry i is the width of the first i + 1 characters, so if 3 characters fit, the answer is
    // extents[2]; if none fit, it is 0.
    return fit > 0 ? extents[fit - 1] : 0;
}

}  // namespace painttest
