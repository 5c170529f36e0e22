// Cell text and cells: shortening with "...", alignment, the looks of
// selection, drop highlight, caret and hot text, and check-box columns.
#include "Layout.h"
#include "PaintTestSupport.h"
#include "Visuals.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace painttest;
using tltest::L;

namespace {

class CellPaint : public PaintFixture {
protected:
    void SetUp() override {
        PaintFixture::SetUp();
        // A font whose drawn letters advance by their measured widths, so
        // that pixel positions follow from text widths.
        m_font = ::CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    }
    void TearDown() override {
        PaintFixture::TearDown();
        ::DeleteObject(m_font);
    }
    HWND Create(DWORD style, int width, int height) {
        PaintFixture::Create(style, width, height);
        Send(WM_SETFONT, reinterpret_cast<WPARAM>(m_font));
        Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1));
        SetColor(TLCS_BACKGROUND, kBg);
        return tree;
    }
    // Columns of these widths without a header.
    void MakeColumns(const std::vector<int>& widths, int fmt1 = 0) {
        Create(0, 500, 120);
        SetExStyle(TLX_NOHEADER);
        for (size_t c = 0; c < widths.size(); ++c) AddColumn(widths[c], c == 1 ? fmt1 : 0);
    }
    // The text width the layout gives cell (n, c), measured when not cached.
    int CellTextWidth(uint32_t n, uint32_t c) const {
        CellLayout layout;
        return LayoutCell(S(), n, c, layout) ? layout.textWidth : -1;
    }
    HFONT m_font = nullptr;
    // Rows of the upper half of a text's ascent (capitals, no dots) and of
    // its lower part (where "..." is drawn).
    int UpperEnd(int row) const { return TextTop(row) + S().UnderlineOffset / 2 + 1; }
    int LowerEnd(int row) const { return TextTop(row) + S().UnderlineOffset + 1; }
};

struct FitCase {
    const char* name;
    bool highlight;     // an own text colour sends the text through the highlight path
    int extra;          // column width minus the text width
    bool whole;
};

// A text that fits exactly is drawn whole; one pixel less room and it is
// shortened with "...", while its cached width stays the whole width.
TEST_F(CellPaint, TextFitsExactlyOrIsShortened) {
    const FitCase cases[] = {
        {"plain, fits", false, 1, true},
        {"plain, one pixel short", false, 0, false},
        {"highlight, fits", true, 5, true},
        {"highlight, one pixel short", true, 4, false},
    };
    const std::wstring text = L"MMMMMMMMMM";
    for (const FitCase& k : cases) {
        SCOPED_TRACE(k.name);
        MakeColumns({100, 100, 100});
        const int textWidth = TextExtent(text);
        const int m = TextExtent(L"M");
        MakeColumns({100, textWidth + k.extra, 100});
        const uint32_t a = Insert(0, L"A");
        SetCellText(a, 1, text.c_str());
        if (k.highlight) Send(TLM_SETCELLTEXTCOLOR, a | (1u << 24), RGB(0, 0, 0));
        const auto c = Paint();
        EXPECT_EQ(CellTextWidth(a, 1), textWidth);

        const int left = S().ColumnX[1];
        const int right = S().ColumnX[2];
        // Where the text starts: the plain path at left + 2, the highlight
        // path at left + 4 less the plain look's pixel and the pitch adjustment.
        const int start = k.highlight ? left + 3 + S().PitchAdjust : left + 2;
        if (k.whole) {
            EXPECT_GT(c->InkCount(start + textWidth - m, right, TextTop(0), UpperEnd(0), kBg), 0);
        } else {
            const int avail = k.highlight ? right - (left + 4) - 2 - S().EllipsisWidth : right - left - S().EllipsisWidth;
            const int cut = start + FitExtent(text, avail);
            ASSERT_LT(cut, right - 3);
            EXPECT_GT(c->InkCount(cut - m, cut, TextTop(0), UpperEnd(0), kBg), 0);   // the last fitting letter
            EXPECT_EQ(c->InkCount(cut, right, TextTop(0), UpperEnd(0), kBg), 0);      // no letter after the cut
            EXPECT_GT(c->InkCount(cut, right, UpperEnd(0), LowerEnd(0), kBg), 0);     // but the dots
        }
    }
}

// The same text left-aligned is the reference: alignment only moves it.
TEST_F(CellPaint, RightAlignedAndCentredCells) {
    const std::wstring shortText = L"MM", longText(40, L'M');
    int reference[2] = {-1, -1};   // first ink of the short and the long text, left-aligned
    for (const int fmt : {HDF_LEFT, HDF_RIGHT, HDF_CENTER}) {
        SCOPED_TRACE(fmt);
        MakeColumns({100, 150, 100}, fmt);
        const uint32_t a = Insert(0, L"A");
        const uint32_t b = Insert(0, L"B");
        SetCellText(a, 1, shortText.c_str());
        SetCellText(b, 1, longText.c_str());
        const auto c = Paint();
        const int left = S().ColumnX[1], right = S().ColumnX[2];
        const int width = CellTextWidth(a, 1);
        const int first = c->FirstInk(left, right, TextTop(0), LowerEnd(0), kBg);
        const int firstLong = c->FirstInk(left, right, TextTop(1), LowerEnd(1), kBg);
        ASSERT_GE(first, 0);
        if (fmt == HDF_LEFT) {
            reference[0] = first;
            reference[1] = firstLong;
            continue;
        }
        if (fmt == HDF_RIGHT) {
            // A fitting text ends 2 pixels left of the edge.
            EXPECT_EQ(first - reference[0], (right - 2 - width) - (left + 2));
        } else {
            EXPECT_NEAR(first - reference[0], ((left + right) / 2 - width / 2) - (left + 2), 1);
        }
        // A shortened text is always left-aligned.
        EXPECT_EQ(firstLong, reference[1]);
    }
}

struct LookCase {
    const char* name;
    DWORD exStyle;
    bool select, focus, dropHilited, hot, caret;
    int shift;           // where the text sits, relative to the content start + 4 + PitchAdjust
    COLORREF box;        // the colour just right of the text: inside the box or frame
    int frameX;          // x of the dotted frame's left edge, -1 for none
};

// The looks of the tree column's text in a control without indentation.
TEST_F(CellPaint, LooksOfTheTreeColumnText) {
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF pen = ::GetSysColor(COLOR_BTNSHADOW);
    const LookCase cases[] = {
        {"focused selection", 0, true, true, false, false, false, 0, highlight, 2},
        {"unfocused selection", 0, true, false, false, false, false, 0, face, -1},
        {"unfocused selection under the row mark", TLX_ROWMARK, true, false, false, false, false, -2, kPicked, -1},
        {"drop-highlighted", 0, false, false, true, false, false, 0, highlight, -1},
        {"caret of a multiple selection", TVS_EX_MULTISELECT, false, false, false, false, true, -1, kBg, 1},
        {"hot", 0, false, false, false, true, false, -1, kBg, -1},
        {"plain", 0, false, false, false, false, false, -2, kBg, -1},   // the plain path: at + 2
    };
    std::vector<int> textStart;   // first ink of the text, case by case
    for (const LookCase& k : cases) {
        SCOPED_TRACE(k.name);
        Create(0, 300, 100);
        SetColor(TLCS_PICKED_ODD, kPicked);
        SetColor(TLCS_HOT_TEXT, kHot);
        if (k.exStyle) SetExStyle(k.exStyle);
        Insert(0, L"Other");
        const uint32_t a = Insert(0, L"Text");
        if (k.select) {
            ASSERT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(a)), 1);
        }
        if (k.focus) Send(WM_SETFOCUS);
        if (k.dropHilited) SetState(a, 0, TVIS_DROPHILITED, TVIS_DROPHILITED);
        if (k.hot) {
            ASSERT_EQ(Send(TLM_SETDROPTARGET, 0, L(a)), 1);
        }
        if (k.caret) {
            ASSERT_EQ(Send(TLM_MOVECARET, 0, L(a)), 1);
        }
        const auto c = Paint();
        const int width = ItemOf(S(), a)->TextWidth;
        ASSERT_GT(width, 0);
        const int pitch = S().PitchAdjust;
        ASSERT_EQ(pitch, 0);   // a variable-pitch font
        // The box (or frame) reaches from 2 left of the text rectangle to 2
        // right of it and from 1 above to 1 below; inside its edges:
        const int top = TextTop(1), bottom = TextTop(1) + S().TextHeight;
        EXPECT_EQ(c->At(4 + pitch + k.shift + width, TextTop(1) + S().TextHeight / 2), k.box);
        // The frame's left edge, counted between its top and bottom edges.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(c->Count(pen, x, x + 1, top, bottom) > 0, x == k.frameX) << x;
        textStart.push_back(c->FirstInk(std::max(2, k.frameX + 1), 100, top, top + S().TextHeight, k.box));
        if (k.hot) {
            // Hot text in its own colour, underlined one pixel high.
            const int underline = TextTop(1) + S().UnderlineOffset;
            EXPECT_EQ(c->At(3, underline), kHot);
            EXPECT_EQ(c->At(1 + width - pitch, underline), kHot);
            EXPECT_NE(c->At(2 + width - pitch, underline), kHot);
            EXPECT_EQ(c->At(3, underline + 1), kBg);
            EXPECT_GT(c->Count(kHot, 3, 3 + width, top, underline), 0);
        }
    }
    // The text moves with its look; the last case is the plain one.
    for (size_t n = 0; n < std::size(cases); ++n) {
        EXPECT_EQ(textStart[n] - textStart.back(), cases[n].shift - cases[std::size(cases) - 1].shift) << cases[n].name;
    }
}

// The box around a selected text starts one row above the text and is one
// row taller than the text, however the system measures the text's
// rectangle (a null-pen rectangle leaves out its bottom row).
TEST_F(CellPaint, SelectionBoxIsOneRowTallerThanTheText) {
    Create(0, 300, 100);
    Insert(0, L"Other");
    const uint32_t a = Insert(0, L"Text");
    ASSERT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, L(a)), 1);
    const auto c = Paint();
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // Column 3 lies inside the box, left of the text's first pixel.
    const int top = TextTop(1);
    EXPECT_EQ(c->Count(face, 3, 4, RowTop(1), RowTop(2)), S().TextHeight + 1);
    EXPECT_EQ(c->At(3, top - 1), face);
    EXPECT_EQ(c->At(3, top + S().TextHeight - 1), face);
    EXPECT_NE(c->At(3, top + S().TextHeight), face);
}

// A fixed-pitch font moves highlight-path text one pixel to the left, but
// not its underline: hot text then starts where plain text does.
TEST_F(CellPaint, FixedPitchFontMovesHighlightTextButNotTheUnderline) {
    HFONT mono = ::CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH | FF_MODERN,
                               L"Courier New");
    Create(0, 300, 100);
    Send(WM_SETFONT, reinterpret_cast<WPARAM>(mono));
    Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1));
    SetColor(TLCS_HOT_TEXT, kHot);
    Insert(0, L"Text");
    const uint32_t hot = Insert(0, L"Text");
    ASSERT_EQ(Send(TLM_SETDROPTARGET, 0, L(hot)), 1);
    const auto c = Paint();
    EXPECT_EQ(S().PitchAdjust, -1);
    const int width = ItemOf(S(), hot)->TextWidth;
    EXPECT_EQ(c->FirstInk(0, 100, TextTop(1), TextTop(1) + S().TextHeight, kBg),
              c->FirstInk(0, 100, TextTop(0), TextTop(0) + S().TextHeight, kBg));
    const int underline = TextTop(1) + S().UnderlineOffset;
    EXPECT_NE(c->At(2, underline), kHot);
    EXPECT_EQ(c->At(3, underline), kHot);
    EXPECT_EQ(c->At(2 + width, underline), kHot);   // one pixel past the moved text
    EXPECT_NE(c->At(3 + width, underline), kHot);
    ::DestroyWindow(tree);
    tree = nullptr;
    ::DeleteObject(mono);
}

// A cell of column 1 and up shows the selection only in the selected column.
TEST_F(CellPaint, SelectionBoxOnlyInTheSelectedColumn) {
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    for (const uint32_t column : {0u, 1u}) {
        SCOPED_TRACE(column);
        MakeColumns({100, 100, 100});
        SetExStyle(TLX_CELLSELECT);
        const uint32_t a = Insert(0, L"A");
        SetCellText(a, 1, L"B");
        Send(WM_SETFOCUS);
        ASSERT_EQ(Send(TLM_CHOOSECELL, column, L(a)), 1);
        ASSERT_EQ(S().SelectedColumn, column);
        const auto c = Paint();
        const int mid = TextTop(0) + S().TextHeight / 2;
        const int inTree = 4 + ItemOf(S(), a)->TextWidth;
        const int inCell = S().ColumnX[1] + 4 + CellTextWidth(a, 1);
        EXPECT_EQ(c->At(inTree, mid) == highlight, column == 0);
        EXPECT_EQ(c->At(inCell, mid) == highlight, column == 1);
    }
}

struct CheckCase {
    bool checkBit, lockBit;
    UINT state;
    int image;
};

// The image of a check-box column comes from the cell's state image index.
TEST_F(CellPaint, CheckBoxColumnImages) {
    const COLORREF colors[] = {RGB(10, 10, 10), RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};
    const CheckCase cases[] = {
        {false, false, 0x1000, 1}, {false, false, 0x2000, 2}, {true, false, 0x0000, 1},
        {true, false, 0x1000, 2},  {false, true, 0x9000, 1},  {false, false, 0x3000, 3},
    };
    for (const CheckCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "state " << std::hex << k.state << " check bit " << k.checkBit << " lock "
                                        << k.lockBit);
        MakeColumns({100, 60, 100});
        if (k.checkBit) SetExStyle(TLX_CHECKBIT);
        S().Columns[1].EditMode = TLEM_CHECK;
        S().Columns[1].EditFlags = k.lockBit ? TLEF_LOCKBIT : 0;
        Send(TVM_SETIMAGELIST, 3, reinterpret_cast<LPARAM>(SolidImageList({colors[0], colors[1], colors[2], colors[3]})));
        const uint32_t a = Insert(0, L"A");
        SetCellText(a, 1, L"");
        SetState(a, 1, k.state, TVIS_STATEIMAGEMASK);
        const auto c = Paint();
        const int x = S().ColumnX[1] + 1 + 8;
        const int y = RowTop(0) + (InnerHeight() - 16) / 2 + 8;
        EXPECT_EQ(c->At(x, y), colors[k.image]);
    }
}

// The control's own classic check boxes: an empty box and a checked one.
TEST_F(CellPaint, GeneratedCheckBoxesInACheckColumn) {
    MakeColumns({100, 60, 100});
    // What setting the check-box edit mode does.
    S().Columns[1].EditMode = TLEM_CHECK;
    GenerateCheckBoxImages(S(), 3);
    RecomputeItemHeight(S());
    ASSERT_NE(S().CheckImages, nullptr);
    const uint32_t unchecked = Insert(0, L"A");
    const uint32_t checked = Insert(0, L"B");
    SetState(unchecked, 1, 0x1000, TVIS_STATEIMAGEMASK);
    SetState(checked, 1, 0x2000, TVIS_STATEIMAGEMASK);
    const auto c = Paint();
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    // The image is drawn at left + 1, centred in the row; the box fills
    // most of it, the middle of its interior is empty or holds the mark.
    const int x = S().ColumnX[1] + 1;
    const auto top = [&](int row) { return RowTop(row) + (InnerHeight() - 16) / 2; };
    for (int row : {0, 1}) EXPECT_GT(c->InkCount(x, x + 16, top(row), top(row) + 16, kBg), 40) << row;
    EXPECT_EQ(c->InkCount(x + 4, x + 12, top(0) + 5, top(0) + 12, window), 0);
    EXPECT_GT(c->InkCount(x + 4, x + 12, top(1) + 5, top(1) + 12, window), 5);
}

// A text measured once serves every compact cell that shows it, until a
// new font has every text measured again.
TEST_F(CellPaint, ACompactCellsWidthIsMeasuredOnceAndAgainInANewFont) {
    MakeColumns({100, 200});
    const uint32_t a = Insert(0, L"a");
    const uint32_t b = Insert(0, L"b");
    for (uint32_t n : {a, b}) SetCellText(n, 1, L"Shared width");
    ASSERT_TRUE(S().ItemTables[1].Cells[a].IsCompact());
    ASSERT_EQ(S().ItemTables[1].Cells[a].Shared(), S().ItemTables[1].Cells[b].Shared());
    const int plain = TextExtent(L"Shared width");
    EXPECT_EQ(CellTextWidth(a, 1), plain);
    EXPECT_EQ(S().ItemTables[1].Cells[b].Shared()->PlainWidth, plain);

    HFONT big = ::CreateFontW(-26, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    Send(WM_SETFONT, reinterpret_cast<WPARAM>(big));
    const int bigger = TextExtent(L"Shared width");
    ASSERT_GT(bigger, plain);
    EXPECT_EQ(CellTextWidth(a, 1), bigger);
    EXPECT_TRUE(S().ItemTables[1].Cells[a].IsCompact());
    Check();
    ::DestroyWindow(tree);
    tree = nullptr;
    ::DeleteObject(big);
}

// Painting reads cells without turning compact ones into records, and so
// does sizing a column to its content: scrolling through a large survey and
// fitting its columns keeps the compact-cell saving.
TEST_F(CellPaint, PaintingEveryRowAndFittingColumnsKeepCompactCellsCompact) {
    Create(0, 500, 400);
    for (int width : {100, 60, 60}) AddColumn(width);
    constexpr uint32_t kRows = 2000;
    std::vector<uint32_t> items;
    std::vector<std::wstring> names;
    for (uint32_t i = 0; i < kRows; ++i) {
        const uint32_t n = Insert(0, L"entry");
        names.push_back(L"file" + std::to_wstring(i));
        SetCellText(n, 1, (std::to_wstring(i % 50) + L" KB").c_str());
        SetCellText(n, 2, names.back().c_str());
        items.push_back(n);
    }
    auto allCompact = [&] {
        for (uint32_t n : items) {
            for (uint32_t c : {1u, 2u}) {
                if (!S().ItemTables[c].Cells[n].IsCompact()) return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(allCompact());
    const size_t arenaBytes = S().Arena.BlockBytes;

    uint32_t painted = 0;   // rows from the top through the last page painted
    for (int top = -1; top != S().TopRow;) {
        top = S().TopRow;
        Paint();
        painted = std::min<uint32_t>(kRows, static_cast<uint32_t>(top + S().PageRows));
        Send(WM_VSCROLL, SB_PAGEDOWN);
    }
    EXPECT_EQ(painted, kRows);

    for (int c : {1, 2}) {
        NMHEADERW nm = {};
        nm.hdr.hwndFrom = S().HeaderWindow;
        nm.hdr.idFrom = 1;
        nm.hdr.code = HDN_DIVIDERDBLCLICKW;
        nm.iItem = c;
        Send(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&nm));
    }
    int widest = 0;
    for (const std::wstring& name : names) widest = std::max(widest, TextExtent(name));
    EXPECT_EQ(S().Columns[2].Width, widest + 8) << "the column was fitted to its widest text";

    EXPECT_TRUE(allCompact());
    EXPECT_EQ(S().Arena.BlockBytes, arenaBytes);
    Check();
}

struct BreakCase {
    const char* name;
    const wchar_t* text;
    const wchar_t* shown;   // the same text with a space for each break
};

// A single-line cell draws each line break (CR, LF or CR LF) as one space:
// its pixels are those of the same text with spaces, in the tree column and
// in a cell, whole and shortened, plain and through the highlight path; the
// texts keep their breaks.
TEST_F(CellPaint, LineBreaksAreDrawnAsOneSpaceEach) {
    const BreakCase cases[] = {
        {"LF", L"FA=16(0x10):\n Directory", L"FA=16(0x10):  Directory"},
        {"CR", L"left\rright", L"left right"},
        {"CR LF", L"left\r\nright", L"left right"},
        {"LF CR is two breaks", L"left\n\rright", L"left  right"},
        {"breaks at both ends", L"\r\nmiddle\n", L" middle "},
    };
    struct Look {
        const char* name;
        int width;
        bool highlight;   // the item selected, the cell with an own text colour
    };
    const Look looks[] = {
        {"whole", 300, false}, {"shortened", 50, false}, {"whole, highlight", 300, true}, {"shortened, highlight", 50, true},
    };
    for (const BreakCase& k : cases) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(k.name) + ", " + look.name);
            const auto paint = [&](const wchar_t* text) {
                MakeColumns({look.width, look.width, 50});
                const uint32_t a = Insert(0, text);
                SetCellText(a, 1, text);
                if (look.highlight) {
                    SetState(a, 0, TVIS_SELECTED, TVIS_SELECTED);
                    Send(TLM_SETCELLTEXTCOLOR, a | (1u << 24), RGB(0, 0, 0));
                }
                auto canvas = Paint();
                EXPECT_EQ(Text(a), text);
                wchar_t cell[64] = {};
                TVITEMW item = {};
                item.mask = TVIF_TEXT | TLIF_COLUMN;
                item.hItem = tltest::H(a);
                item.pszText = cell;
                item.cchTextMax = 64;
                item.cChildren = 1;
                Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
                EXPECT_STREQ(cell, text);
                return canvas;
            };
            const auto withBreaks = paint(k.text);
            const auto withSpaces = paint(k.shown);
            EXPECT_TRUE(*withBreaks == *withSpaces);
        }
        // Measured as drawn, before any painting too (fitting a column).
        MakeColumns({300, 300});
        const uint32_t a = Insert(0, k.text);
        SetCellText(a, 1, k.text);
        EXPECT_EQ(CellTextWidth(a, 1), TextExtent(k.shown)) << k.name;
    }
}

}  // namespace

namespace {

// A bar column draws the number its text begins with as a bar of that many
// percent of the cell, behind the text; other texts and other columns draw
// none, and the header never sees the bar's format bit.
TEST_F(CellPaint, ABarColumnDrawsTheNumberOfEachCellBehindItsText) {
    constexpr COLORREF kBar = RGB(0x40, 0xA0, 0x40);
    const struct {
        const wchar_t* text;
        int tenths;   // the bar's length in tenths of a percent; -1 none
    } cases[] = {
        {L"50.0 %", 500}, {L"100.0 %", 1000}, {L"250 %", 1000}, {L"0.0 %", 0}, {L"n/a", -1}, {L" 75.5", 755},
    };
    Create(0, 500, 200);
    SetExStyle(TLX_NOHEADER);
    AddColumn(100);
    AddColumn(200, TLCF_BAR);
    AddColumn(200);
    SetColor(TLCS_BAR, kBar);
    for (const auto& c : cases) {
        const uint32_t n = Insert(0, L"row");
        SetCellText(n, 1, c.text);
        SetCellText(n, 2, c.text);
    }
    const auto canvas = Paint();
    const int left = S().ColumnX[1], right = S().ColumnX[2];
    for (size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(cases[row].text)));
        // The bar's lowest line: 3 pixels above the row's inner bottom.
        const int y = RowTop(static_cast<int>(row)) + InnerHeight() - 4;
        if (cases[row].tenths <= 0) {
            EXPECT_EQ(canvas->FirstOf(kBar, left, right, y), -1);
        } else {
            EXPECT_EQ(canvas->FirstOf(kBar, left, right, y), left + 2);
            EXPECT_NEAR(canvas->LastOf(kBar, left, right, y), left + 2 + (right - left - 4) * cases[row].tenths / 1000 - 1,
                        1);
            // The text is drawn over the bar: inside the bar, pixels of
            // another colour.
            const int top = RowTop(static_cast<int>(row)) + 3;
            EXPECT_GT(canvas->InkCount(left + 2, left + 2 + (right - left - 4) / 4, top, y, kBar), 0);
        }
        EXPECT_EQ(canvas->FirstOf(kBar, right, S().ColumnX[3], y), -1) << "no bar in a plain column";
    }

    TLCOLINFOW info = {};
    info.mask = TLCI_FORMAT;
    ASSERT_TRUE(Send(TLM_GETCOLINFOW, 1, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.fmt & TLCF_BAR, TLCF_BAR);
    HDITEMW hd = {};
    hd.mask = HDI_FORMAT;
    const HWND header = ::FindWindowExW(tree, nullptr, WC_HEADERW, nullptr);
    ASSERT_TRUE(header);
    ::SendMessageW(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&hd));
    EXPECT_EQ(hd.fmt & TLCF_BAR, 0);
    // Taken off by a new format: the cells draw their texts alone.
    info.fmt &= ~TLCF_BAR;
    ASSERT_TRUE(Send(TLM_SETCOLINFOW, 1, reinterpret_cast<LPARAM>(&info)));
    const auto plain = Paint();
    EXPECT_EQ(plain->Count(kBar, left, right, RowTop(0), RowTop(static_cast<int>(std::size(cases)))), 0);
}

// A callback-text column asks the parent for the text of each cell it
// draws, stores none of them: painting, reading and a given text make no
// cell, a state makes a record for its cell alone whose text is still the
// parent's, and the header never sees the format bit, which stays set.
TEST_F(CellPaint, ACallbackTextColumnAsksEveryCellsTextAndStoresNone) {
    Create(0, 500, 200);
    SetExStyle(TLX_NOHEADER);
    AddColumn(100);
    AddColumn(200, TLCF_CALLBACKTEXT);
    AddColumn(100);
    // The parent answers column 1 with as many capitals as the item's
    // number (the second row: none).
    parent->onNotify = [](NMHDR* nm) {
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(nm);
        if (nm->code == TVN_GETDISPINFOW && (di->item.mask & TLIF_COLUMN) && di->item.cChildren == 1) {
            const auto n = static_cast<int>(reinterpret_cast<ULONG_PTR>(di->item.hItem));
            const std::wstring text(n == 2 ? 0 : n, L'M');
            lstrcpynW(di->item.pszText, text.c_str(), di->item.cchTextMax);
        }
        return LRESULT{0};
    };
    const uint32_t rows[] = {Insert(0, L"a"), Insert(0, L"b"), Insert(0, L"c")};
    SetCellText(rows[2], 1, L"ignored");
    SetCellText(rows[2], 2, L"stored");
    parent->Clear();
    const auto canvas = Paint();
    const int left = S().ColumnX[1], right = S().ColumnX[2];
    const std::vector<tltest::Notification> asked = parent->Of(TVN_GETDISPINFOW);
    ASSERT_EQ(asked.size(), std::size(rows));
    for (size_t row = 0; row < std::size(rows); ++row) {
        EXPECT_EQ(asked[row].itemNew, rows[row]);
        EXPECT_EQ(asked[row].columnNew, 1);
        EXPECT_EQ(asked[row].maskNew & (TVIF_TEXT | TLIF_COLUMN), UINT{TVIF_TEXT | TLIF_COLUMN});
        const int top = RowTop(static_cast<int>(row)), bottom = top + InnerHeight();
        const int ink = canvas->LastInk(left, right, top, bottom, kBg);
        if (row == 1) {
            EXPECT_EQ(ink, -1) << "an empty answer draws nothing";
        } else {
            EXPECT_NEAR(ink, left + 2 + TextExtent(std::wstring(rows[row], L'M')), 2) << row;
        }
    }
    wchar_t buffer[64] = L"x";
    TVITEMW read = {};
    read.mask = TVIF_TEXT | TLIF_COLUMN;
    read.hItem = tltest::H(rows[0]);
    read.cChildren = 1;
    read.pszText = buffer;
    read.cchTextMax = 64;
    ASSERT_EQ(Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read)), 1);
    EXPECT_EQ(std::wstring(buffer), L"");
    for (const uint32_t n : rows) EXPECT_TRUE(S().ItemTables[1].Cells[n].IsEmpty()) << n;
    EXPECT_FALSE(S().ItemTables[2].Cells[rows[2]].IsEmpty());

    SetState(rows[0], 1, TVIS_BOLD, TVIS_BOLD);
    const TreeListSubItem* record = S().ItemTables[1].Cells[rows[0]].Record();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Callbacks & kCallbackText, kCallbackText);
    parent->Clear();
    Paint();
    EXPECT_EQ(parent->Of(TVN_GETDISPINFOW).size(), std::size(rows));
    EXPECT_TRUE(S().ItemTables[1].Cells[rows[1]].IsEmpty());
    Check();

    TLCOLINFOW info = {};
    info.mask = TLCI_FORMAT;
    ASSERT_TRUE(Send(TLM_GETCOLINFOW, 1, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.fmt & TLCF_CALLBACKTEXT, TLCF_CALLBACKTEXT);
    HDITEMW hd = {};
    hd.mask = HDI_FORMAT;
    ::SendMessageW(::FindWindowExW(tree, nullptr, WC_HEADERW, nullptr), HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&hd));
    EXPECT_EQ(hd.fmt & TLCF_CALLBACKTEXT, 0);
    info.fmt = HDF_RIGHT;
    ASSERT_TRUE(Send(TLM_SETCOLINFOW, 1, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(S().Columns[1].CallbackText, 1) << "only set when the column is added";
}

}  // namespace
