// Painting a tree-list into a memory bitmap and reading the pixels back.
#pragma once

#include "TreeListTestSupport.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace painttest {

// A pixel no paint pass produces: what stays of it was not painted.
constexpr COLORREF kUntouched = RGB(255, 0, 255);

// Colours given to the slots so that every painted area can be told apart.
constexpr COLORREF kBg = RGB(250, 250, 240);
constexpr COLORREF kOdd = RGB(224, 250, 224);
constexpr COLORREF kEven = RGB(250, 224, 224);
constexpr COLORREF kGrid = RGB(0, 128, 255);
constexpr COLORREF kEdge = RGB(128, 0, 0);
constexpr COLORREF kFace = RGB(255, 255, 0);
constexpr COLORREF kSign = RGB(0, 0, 160);
constexpr COLORREF kShaded = RGB(200, 200, 255);
constexpr COLORREF kPicked = RGB(255, 200, 120);
constexpr COLORREF kPickedEven = RGB(255, 170, 60);
constexpr COLORREF kDisabled = RGB(180, 180, 180);
constexpr COLORREF kHot = RGB(0, 160, 0);
constexpr COLORREF kOwn = RGB(120, 255, 255);

// A 32-bit top-down memory bitmap selected into a context.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    COLORREF At(int x, int y) const;
    bool operator==(const Canvas& other) const;

    // Pixels in [x0, x1) x [y0, y1) that differ from `background` / that have `color`.
    int InkCount(int x0, int x1, int y0, int y1, COLORREF background) const;
    int Count(COLORREF color, int x0, int x1, int y0, int y1) const;
    // The rightmost / leftmost x in [x0, x1) with a pixel other than
    // `background` between rows y0 and y1; -1 when there is none.
    int LastInk(int x0, int x1, int y0, int y1, COLORREF background) const;
    int FirstInk(int x0, int x1, int y0, int y1, COLORREF background) const;
    // The first and last x of row y in [x0, x1) that have exactly `color`.
    int FirstOf(COLORREF color, int x0, int x1, int y) const;
    int LastOf(COLORREF color, int x0, int x1, int y) const;

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    const uint32_t* m_bits = nullptr;
    int m_width = 0, m_height = 0;
};

// A list of 16 x 16 images, each filled with its colour.
HIMAGELIST SolidImageList(std::initializer_list<COLORREF> colors);

class PaintFixture : public tltest::TreeListFixture {
protected:
    // Paints the whole client area with WM_PAINT (or `msg`) and the
    // context in wParam.
    std::unique_ptr<Canvas> Paint(UINT msg = WM_PAINT) const;

    void SetColor(int slot, COLORREF color) const { Send(TVM_SETBKCOLOR, slot, static_cast<LPARAM>(color)); }
    void SetExStyle(DWORD bits) const { Send(TVM_SETEXTENDEDSTYLE, bits, bits); }
    // Appends a fixed-width column (header alignment bits in fmt).
    void AddColumn(int width, int fmt = 0, UINT extraMask = 0) const;
    // Sets the text of cell (item, column), or a callback text for null.
    void SetCellText(uint32_t item, int column, LPCWSTR text) const;
    void SetState(uint32_t item, int column, UINT state, UINT mask) const;
    void SetOwnBkColor(uint32_t item, int column, COLORREF color) const;
    // Sets the image of cell (item, column >= 1); the control's answer.
    LRESULT SetCellImage(uint32_t item, int column, int image) const;
    uint32_t InsertCallback(uint32_t parentItem);
    // Makes the parent delete `item` when it is first asked for the
    // item's display information; `deleted` tells whether it did.
    void DeleteWhenAsked(uint32_t item, bool& deleted);

    // Geometry of the screen row `row` (0 = the first row shown).
    int RowTop(int row) const { return S().HeaderHeight + row * S().ItemHeight; }
    int InnerHeight() const { return S().ItemHeight - ((S().ExStyle & TLX_GRID) ? 1 : 0); }
    int TextTop(int row) const { return RowTop(row) + (InnerHeight() - S().TextHeight) / 2; }
    // The pixel width of a text in the control's font.
    int TextExtent(const std::wstring& text) const;
    // How many leading characters of `text` fit in `avail` pixels and their width.
    int FitExtent(const std::wstring& text, int avail) const;
};

}  // namespace painttest
