// Fonts, font metrics and the row height.
#include "SharedVisuals.h"
#include "VisualsTestSupport.h"

using namespace tltest;

namespace {

// Fixture that owns at most one GDI font, made on first use and shared by the whole test.
class MetricsTest : public TreeListFixture {
protected:
    // The base class goes first because it destroys the controls, which may still have the font
    // set; only then is the font deleted.
    void TearDown() override {
        TreeListFixture::TearDown();
        if (font) ::DeleteObject(font);
    }
    // A font of odd text height (13 pixels where the fonts installed have
    // one): its automatic row height is odd.
    HFONT OddFont() {
        // The screen DC is only used for measuring.
        HDC dc = ::GetDC(nullptr);
        // Asks for heights 13 to 39 and keeps the first font whose real height is odd. Once `font`
        // is set the loop is skipped, so later calls return the same handle and tests can compare
        // against OddFont() again.
        for (int asked = 13; !font && asked < 40; ++asked) {
            HFONT candidate = ::CreateFontW(asked, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
            // The DC's old font is put back before the candidate can be deleted, as GDI does not
            // delete a font properly while it is selected.
            const HGDIOBJ old = ::SelectObject(dc, candidate);
            TEXTMETRICW tm = {};
            ::GetTextMetricsW(dc, &tm);
            ::SelectObject(dc, old);
            // The measured height decides, not the one asked for, since the font mapper may round.
            if (tm.tmHeight & 1) {
                font = candidate;
                fontHeight = tm.tmHeight;
            } else {
                ::DeleteObject(candidate);
            }
        }
        ::ReleaseDC(nullptr, dc);
        EXPECT_NE(font, nullptr) << "no font of odd text height";
        return font;
    }
    HFONT font = nullptr;
    int fontHeight = 0;
};

TEST_F(MetricsTest, ACustomFontIsMeasuredAndHasNoBoldVariant) {
    const uint32_t item = Insert(0, L"item");
    // A non-zero width stands in for a cached measurement, so that the 0 expected below can only
    // come from WM_SETFONT clearing it.
    S().ItemTables[0].Items[item]->TextWidth = 40;   // as painting would have cached it
    EXPECT_EQ(Send(WM_SETFONT, reinterpret_cast<WPARAM>(OddFont())), 0);
    const TreeListState& s = S();
    EXPECT_EQ(s.Font, OddFont());
    EXPECT_EQ(s.BoldFont, OddFont());
    EXPECT_EQ(s.MeasuredFont, OddFont());
    EXPECT_EQ(s.TextHeight, fontHeight);
    EXPECT_GT(s.EllipsisWidth, 0);
    // With a custom font both weights use one handle, so the two ellipsis widths must match
    // exactly.
    EXPECT_EQ(s.BoldEllipsisWidth, s.EllipsisWidth);
    EXPECT_EQ(s.ItemTables[0].Items[item]->TextWidth, 0) << "texts are measured again in the new font";
    // The row height follows only when it is next recomputed.
    const int before = s.ItemHeight;
    EXPECT_EQ(Send(TVM_GETITEMHEIGHT), before);

    // Null gives the shared font back, with its bold variant.
    Send(WM_SETFONT, 0);
    EXPECT_EQ(S().Font, TreeListNormalFont());
    EXPECT_EQ(S().BoldFont, TreeListBoldFont());
    // Not a strict comparison: a bold ellipsis may be just as wide as the normal one.
    EXPECT_GE(S().BoldEllipsisWidth, S().EllipsisWidth);
    Check();
}

TEST_F(MetricsTest, PitchAdjustMarksFixedPitchFonts) {
    HFONT fixed = ::CreateFontW(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH | FF_MODERN,
                                L"Courier New");
    Send(WM_SETFONT, reinterpret_cast<WPARAM>(fixed));
    EXPECT_EQ(S().PitchAdjust, -1);
    Send(WM_SETFONT, reinterpret_cast<WPARAM>(OddFont()));
    EXPECT_EQ(S().PitchAdjust, 0);
    // The control returns to the shared font before `fixed` is deleted, because the test owns that
    // font and the control would otherwise keep a dead handle.
    Send(WM_SETFONT, 0);
    ::DeleteObject(fixed);
}

TEST_F(MetricsTest, AutomaticHeightIsTextPlusTwoWithGridAndEvenRules) {
    // With a 13-pixel font: 15, 16, 16 and 16.
    OddFont();
    // Valid only after the OddFont() call above; until then fontHeight is 0.
    const int h = fontHeight;
    // The odd text height makes the rules tell apart. Text plus two is odd (13 + 2 = 15), a grid
    // line adds one (16), and TVS_NONEVENHEIGHT without a grid rounds 15 up to 16. With both, 16
    // is already even and stays.
    const struct {
        DWORD style;
        DWORD exStyle;
        int expected;
    } cases[] = {
        {0, 0, h + 2},
        {0, TLX_GRID, h + 3},
        {TVS_NONEVENHEIGHT, TLX_GRID, h + 3},
        {TVS_NONEVENHEIGHT, 0, h + 3},
    };
    for (const auto& c : cases) {
        Create(c.style);
        Send(WM_SETFONT, reinterpret_cast<WPARAM>(OddFont()));
        Send(TVM_SETEXTENDEDSTYLE, 0, c.exStyle);
        // Minus one asks for the automatic height and recomputes it, which the font change alone
        // does not do.
        Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1));
        ASSERT_EQ(S().TextHeight, h);
        EXPECT_EQ(Send(TVM_GETITEMHEIGHT), c.expected) << std::hex << c.style << " " << c.exStyle;
        EXPECT_EQ(S().FixedItemHeight, 0);
    }
}

TEST_F(MetricsTest, ExplicitHeightsAreRoundedAndClamped) {
    // Without TLX_ARROWEXIT an odd height drops to the even one below (17 gives 16); with it 17
    // stays. Results lie within 1 to 256: 0 and 1 both give 1, 300 gives 256. Negative values
    // other than -1 become huge when cast to WPARAM, so -4 and -3 end at 256 too.
    const struct {
        int value;
        DWORD exStyle;
        int expected;
    } cases[] = {
        {17, 0, 16},   {17, TLX_ARROWEXIT, 17}, {20, 0, 20},   {0, 0, 1},       {1, 0, 1},
        {300, 0, 256}, {256, 0, 256},           {-4, 0, 256}, {-3, 0, 256},    {257, TLX_ARROWEXIT, 256},
    };
    for (const auto& c : cases) {
        Create();
        Send(TVM_SETEXTENDEDSTYLE, 0, c.exStyle);
        // Read first because TVM_SETITEMHEIGHT answers with the previous height.
        const LRESULT automatic = Send(TVM_GETITEMHEIGHT);
        EXPECT_EQ(Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(c.value)), automatic);
        EXPECT_EQ(Send(TVM_GETITEMHEIGHT), c.expected) << c.value;
        // A height that happens to equal the automatic one does not count as fixed, and which case
        // that is depends on the machine's font.
        EXPECT_EQ(S().FixedItemHeight, c.expected == automatic ? 0 : 1) << c.value;
    }
}

TEST_F(MetricsTest, AFixedHeightHoldsUntilMinusOne) {
    SetClientRows(10);
    const int automatic = S().ItemHeight;
    const int height = S().ClientHeight;
    EXPECT_EQ(Send(TVM_SETITEMHEIGHT, 40), automatic);
    // PageRows rounds up to include a partly visible last row, FullPageRows rounds down: a client
    // height of 100 would give 3 and 2.
    EXPECT_EQ(S().PageRows, (height + 39) / 40);
    EXPECT_EQ(S().FullPageRows, height / 40);
    // Image lists and style changes recompute only an automatic height.
    HIMAGELIST images = MakeImageList(32, 32);
    Send(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    Send(TVM_SETEXTENDEDSTYLE, TLX_GRID, TLX_GRID);
    EXPECT_EQ(Send(TVM_GETITEMHEIGHT), 40);
    EXPECT_EQ(Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1)), 40);
    // Image height plus two plus the grid line, now that the list and style set earlier take
    // effect.
    EXPECT_EQ(Send(TVM_GETITEMHEIGHT), 32 + 2 + 1);
    EXPECT_EQ(S().FixedItemHeight, 0);
    EXPECT_EQ(S().FullPageRows, height / 35);
}

TEST_F(MetricsTest, ImagesRaiseTheAutomaticHeight) {
    Send(WM_SETFONT, reinterpret_cast<WPARAM>(OddFont()));
    Send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1));
    ASSERT_EQ(Send(TVM_GETITEMHEIGHT), fontHeight + 2);
    ASSERT_LT(fontHeight, 18) << "the images below must be taller than the text";
    // Lists set in earlier rounds stay in place, so every height must exceed the one before it to
    // show its own effect. The row is the tallest image plus two.
    const struct {
        WPARAM kind;
        int cy;
        int expected;
    } cases[] = {
        {TVSIL_NORMAL, 20, 22},
        {TVSIL_STATE, 24, 26},
        {3, 28, 30},
        {4, 30, 32},
    };
    for (const auto& c : cases) {
        Send(TVM_SETIMAGELIST, c.kind, reinterpret_cast<LPARAM>(MakeImageList(16, c.cy)));
        EXPECT_EQ(Send(TVM_GETITEMHEIGHT), c.expected) << c.kind;
    }
}

}  // namespace
