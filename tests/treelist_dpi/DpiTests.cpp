// The control at the display's DPI: its fixed sizes, one painted row, and
// the rescaling on WM_DPICHANGED. CTest runs this executable at 96, 144 and
// 192 DPI; --dpi=N names the DPI of the run.
#include "Layout.h"
#include "PaintTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace painttest;
using tltest::L;

namespace {

UINT g_dpi = 96;

// The control's fixed sizes at each DPI a run is made at.
struct Sizes {
    UINT dpi;
    int indent, lineOffset;        // TVM_GETINDENT at creation; the x of line and button centre
    int minIndent, maxIndent;      // what TVM_SETINDENT keeps the indentation in
    int checkBox;                  // a generated check-box image
    int minRow, rowPad;            // the least automatic row height; the room around the text
    int zoneLeft, zoneRight;       // a top-level button's click zone across (right edge excluded)
    int buttonHalf, signArm;       // the classic button's half size and the arm of its sign
    int lineStep;                  // SB_LINERIGHT
    int editorInset, editorPad;    // the edit box's inset from the text part; its height beyond the text
    int minEditor;                 // the edit box's least width
};
constexpr Sizes kSizes[] = {
    {96, 19, 7, 5, 64, 16, 10, 2, 1, 15, 4, 2, 16, 2, 4, 48},
    {144, 29, 11, 8, 96, 24, 15, 3, 2, 23, 6, 3, 24, 3, 6, 72},
    {192, 38, 14, 10, 128, 32, 20, 4, 2, 30, 8, 4, 32, 4, 8, 96},
};

const Sizes& Expected() {
    for (const Sizes& s : kSizes) {
        if (s.dpi == g_dpi) return s;
    }
    ADD_FAILURE() << "no sizes for " << g_dpi << " DPI";
    return kSizes[0];
}

// A font of the given pixel height; the caller deletes it.
HFONT PixelFont(int height) {
    return ::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
}

int FontHeight(HFONT font) {
    HDC dc = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

LONG LogicalHeight(HFONT font) {
    LOGFONTW lf = {};
    ::GetObjectW(font, sizeof(lf), &lf);
    return lf.lfHeight;
}

class Dpi : public PaintFixture {
protected:
    // The generated check boxes (drawn with the theme or as images).
    int StateImageSize() const {
        EXPECT_EQ(S().StateImageCx, S().StateImageCy);
        return S().StateImageCy;
    }
    HFONT HeaderFont() const {
        return reinterpret_cast<HFONT>(::SendMessageW(S().HeaderWindow, WM_GETFONT, 0, 0));
    }
    std::vector<int> ColumnWidths() const {
        std::vector<int> widths;
        for (LRESULT c = 0; c < Send(TLM_GETCOLTOTAL); ++c) widths.push_back(static_cast<int>(Send(TLM_GETCOLWIDTH, c)));
        return widths;
    }
    void ChangeDpi(UINT dpi) const { Send(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0); }
};

TEST_F(Dpi, TheDisplayRunsAtTheDpiOfThisRun) {
    HDC dc = ::GetDC(nullptr);
    EXPECT_EQ(::GetDeviceCaps(dc, LOGPIXELSY), static_cast<int>(g_dpi));
    ::ReleaseDC(nullptr, dc);
    EXPECT_EQ(TreeListWindowDpi(tree), g_dpi);
    EXPECT_EQ(S().Dpi, g_dpi);
}

TEST_F(Dpi, FixedSizesAreScaledByTheWindowDpi) {
    const Sizes& e = Expected();
    EXPECT_EQ(Send(TVM_GETINDENT), e.indent);
    EXPECT_EQ(S().LineOffset, e.lineOffset);
    Send(TVM_SETINDENT, 1);
    EXPECT_EQ(Send(TVM_GETINDENT), e.minIndent);
    Send(TVM_SETINDENT, 1000);
    EXPECT_EQ(Send(TVM_GETINDENT), e.maxIndent);

    // A tiny font leaves the least row height; a big one its height and the room around it.
    HFONT tiny = PixelFont(3);
    Send(WM_SETFONT, reinterpret_cast<WPARAM>(tiny));
    Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1));
    EXPECT_EQ(Send(TVM_GETITEMHEIGHT), e.minRow);
    HFONT big = PixelFont(40);
    Send(WM_SETFONT, reinterpret_cast<WPARAM>(big));
    Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1));
    EXPECT_EQ(Send(TVM_GETITEMHEIGHT), FontHeight(big) + e.rowPad);

    // Generated check boxes, and the row height they ask for under the tiny font.
    Send(WM_SETFONT, reinterpret_cast<WPARAM>(tiny));
    ::SetWindowLongW(tree, GWL_STYLE, ::GetWindowLongW(tree, GWL_STYLE) | TVS_CHECKBOXES);
    EXPECT_EQ(StateImageSize(), e.checkBox);
    EXPECT_EQ(Send(TVM_GETITEMHEIGHT), e.checkBox + e.rowPad);

    // The header is as high as the system's scroll bar at this DPI.
    AddColumn(2000);
    EXPECT_EQ(S().HeaderHeight, ::GetSystemMetrics(SM_CYHSCROLL));
    Send(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(S().ScrollX, e.lineStep);
    Check();
    DestroyTree();
    ::DeleteObject(tiny);
    ::DeleteObject(big);
}

TEST_F(Dpi, ButtonZoneOfATopLevelItem) {
    const Sizes& e = Expected();
    Create(TVS_HASBUTTONS | TVS_LINESATROOT);
    const uint32_t a = Insert(0, L"A");
    Insert(a, L"A1");
    const int y = S().HeaderHeight + S().ItemHeight / 2;
    struct Case { int x; UINT flags; };
    for (const Case c : {Case{e.zoneLeft - 1, TVHT_ONITEMINDENT}, Case{e.zoneLeft, TVHT_ONITEMBUTTON},
                         Case{e.zoneRight - 1, TVHT_ONITEMBUTTON}, Case{e.zoneRight, TVHT_ONITEMINDENT}}) {
        TVHITTESTINFO hit = {{c.x, y}, 0, nullptr};
        Send(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        EXPECT_EQ(hit.flags, c.flags) << "x " << c.x;
    }
}

// The edit box over a short text: its inset, least width (and one pixel per
// character) and height. A DPI change ends the edit as a loss of focus
// would, keeping what was typed.
TEST_F(Dpi, EditorIsPlacedWithScaledMarginsAndADpiChangeEndsIt) {
    const Sizes& e = Expected();
    Create(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS, 400, 200);
    ::ShowWindow(parent->hwnd(), SW_SHOWNA);
    const uint32_t n = Insert(0, L"A");
    Send(TVM_SELECTITEM, TVGN_CARET, L(n));
    HWND editor = reinterpret_cast<HWND>(Send(TVM_EDITLABELW, 0, L(n)));
    ASSERT_NE(editor, nullptr);
    ItemLayout layout;
    ASSERT_TRUE(LayoutItem(S(), n, layout));
    RECT rc;
    ::GetWindowRect(editor, &rc);
    ::MapWindowPoints(nullptr, tree, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, TextPartLeft(layout.textLeft) + e.editorInset);
    EXPECT_EQ(rc.right - rc.left, e.minEditor + 1);
    EXPECT_EQ(rc.bottom - rc.top, S().TextHeight + e.editorPad);

    ::SetWindowTextW(editor, L"B");
    Send(WM_DPICHANGED, MAKEWPARAM(g_dpi * 2, g_dpi * 2), 0);
    EXPECT_EQ(S().Edit.Item, 0u);
    EXPECT_FALSE(::IsWindowVisible(editor));
    EXPECT_EQ(Text(n), L"B");
    Check();
}

// One painted row: the classic button centred on the line offset, its frame
// and sign scaled, one-pixel strokes, and the grid line where the
// indentation ends.
TEST_F(Dpi, PaintedRowScalesTheButtonAndTheIndentation) {
    const Sizes& e = Expected();
    Create(TVS_HASBUTTONS | TVS_LINESATROOT);
    SetColor(TLCS_BACKGROUND, kBg);
    SetColor(TLCS_BUTTON_EDGE, kEdge);
    SetColor(TLCS_BUTTON_FACE, kFace);
    SetColor(TLCS_SIGN, kSign);
    SetColor(TLCS_GRID, kGrid);
    SetExStyle(TLX_GRID);
    const uint32_t a = Insert(0, L"Row");
    Insert(a, L"Child");
    const auto c = Paint();
    const int cx = e.lineOffset;
    const int cy = S().ItemHeight / 2;
    const int h = e.buttonHalf;
    const int arm = e.signArm;
    EXPECT_EQ(c->At(cx - h - 1, cy), kBg);
    EXPECT_EQ(c->At(cx - h, cy), kEdge);
    EXPECT_EQ(c->At(cx + h, cy), kEdge);
    EXPECT_EQ(c->At(cx + h + 1, cy), kBg);
    EXPECT_EQ(c->At(cx, cy - h - 1), kBg);
    EXPECT_EQ(c->At(cx, cy - h), kEdge);
    EXPECT_EQ(c->At(cx, cy + h), kEdge);
    EXPECT_EQ(c->At(cx, cy + h + 1), kBg);
    // A closed item shows a plus: arms of one-pixel strokes on the face.
    EXPECT_EQ(c->At(cx - h + 1, cy - h + 1), kFace);
    EXPECT_EQ(c->At(cx - arm - 1, cy), kFace);
    EXPECT_EQ(c->At(cx - arm, cy), kSign);
    EXPECT_EQ(c->At(cx + arm, cy), kSign);
    EXPECT_EQ(c->At(cx + arm + 1, cy), kFace);
    EXPECT_EQ(c->At(cx, cy - arm), kSign);
    EXPECT_EQ(c->At(cx, cy - arm - 1), kFace);
    EXPECT_EQ(c->At(cx - 1, cy - 1), kFace);
    // The content starts one indentation in, behind a one-pixel grid line;
    // the row's grid line is its bottom pixel row.
    EXPECT_EQ(c->At(e.indent - 1, cy), kBg);
    EXPECT_EQ(c->At(e.indent, cy), kGrid);
    EXPECT_NE(c->At(e.indent + 1, cy), kGrid);
    EXPECT_EQ(c->At(e.indent + 5, S().ItemHeight - 1), kGrid);
    EXPECT_NE(c->At(e.indent + 5, S().ItemHeight - 2), kGrid);
}

// WM_DPICHANGED to half as much again, then back: the control's own font,
// the indentation, row heights, check boxes and column widths follow in
// proportion, the columns' total exactly; a font the parent set stays.
TEST_F(Dpi, DpiChangeRescalesInProportionAndBack) {
    const Sizes& e = Expected();
    const UINT higher = g_dpi * 3 / 2;
    // A size given for 96 DPI, at the higher DPI.
    const auto atHigher = [higher](int pixels) { return ::MulDiv(pixels, static_cast<int>(higher), 96); };
    Create(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES);
    for (int width : {33, 33, 34}) AddColumn(width);
    const HFONT ownFont = HeaderFont();
    const int ownHeight = LogicalHeight(ownFont);
    const int rowHeight = static_cast<int>(Send(TVM_GETITEMHEIGHT));
    ASSERT_EQ(rowHeight, std::max(FontHeight(ownFont), e.checkBox) + e.rowPad);

    ChangeDpi(higher);
    EXPECT_EQ(S().Dpi, higher);
    // Each column rounded alone would give 50 + 50 + 51.
    EXPECT_EQ(ColumnWidths(), (std::vector<int>{50, 49, 51}));
    EXPECT_EQ(Send(TVM_GETINDENT), ::MulDiv(e.indent, 3, 2));
    EXPECT_EQ(S().LineOffset, atHigher(7));
    EXPECT_EQ(StateImageSize(), atHigher(16));
    const HFONT grown = HeaderFont();
    EXPECT_EQ(LogicalHeight(grown), ::MulDiv(ownHeight, 3, 2));
    EXPECT_EQ(S().Font, grown);
    EXPECT_EQ(S().TextHeight, FontHeight(grown));
    EXPECT_EQ(Send(TVM_GETITEMHEIGHT), std::max(FontHeight(grown), atHigher(16)) + atHigher(2));
    EXPECT_NEAR(S().HeaderHeight, ::GetSystemMetrics(SM_CYHSCROLL) * 3 / 2, 1) << "the system's metric at that DPI";
    ChangeDpi(higher);
    EXPECT_EQ(ColumnWidths(), (std::vector<int>{50, 49, 51})) << "the same DPI again changes nothing";

    ChangeDpi(g_dpi);
    EXPECT_EQ(ColumnWidths(), (std::vector<int>{33, 33, 34}));
    EXPECT_EQ(Send(TVM_GETINDENT), e.indent);
    EXPECT_EQ(S().LineOffset, e.lineOffset);
    EXPECT_EQ(StateImageSize(), e.checkBox);
    EXPECT_EQ(LogicalHeight(HeaderFont()), ownHeight);
    EXPECT_EQ(Send(TVM_GETITEMHEIGHT), rowHeight);

    // The parent's font and a fixed row height.
    HFONT parentFont = PixelFont(12);
    Send(WM_SETFONT, reinterpret_cast<WPARAM>(parentFont));
    Send(TVM_SETITEMHEIGHT, 30);
    ChangeDpi(higher);
    EXPECT_EQ(S().Font, parentFont);
    EXPECT_EQ(Send(TVM_GETITEMHEIGHT), 45);
    Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1));
    EXPECT_EQ(Send(TVM_GETITEMHEIGHT), std::max(FontHeight(parentFont), atHigher(16)) + atHigher(2));
    Check();
    DestroyTree();
    ::DeleteObject(parentFont);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dpi=", 6) == 0) g_dpi = static_cast<UINT>(std::atoi(argv[i] + 6));
    }
    return RUN_ALL_TESTS();
}
