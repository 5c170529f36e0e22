// The colour slots: their derivation from the system colours and the
// colour messages.
#include "Colors.h"
#include "VisualsTestSupport.h"

using namespace tltest;

namespace {

// A byte of 0x10 or more drops by 0x10 and a smaller one is kept, so no byte can borrow from its
// neighbour. In 0x000F1F2F green goes from 0x1F to 0x0F and red from 0x2F to 0x1F.
TEST(DarkenColor, LowersEveryByteThatCanGiveSixteen) {
    const struct {
        COLORREF in, out;
    } cases[] = {
        {0x000F1F2F, 0x000F0F1F},   // the blue byte 0x0F stays
        {0x00FFFFFF, 0x00EFEFEF},
        {0x00101010, 0x00000000},
        {0x00000000, 0x00000000},
        {0x00100F10, 0x00000F00},
    };
    for (const auto& c : cases) EXPECT_EQ(DarkenColor(c.in), c.out) << std::hex << c.in;
}

// System colours chosen so that every derived slot can be worked out by hand.
constexpr SystemColors kWhiteInfo = {0x00FFFFFF, 0x00000000, 0x00808080, 0x00C0C0C0,
                                     0x00FFFFFF, 0x00000000, 0x00C8C8C8};

// Each row names one slot and the system colours it is derived from. The odd-row rule compares
// squared distances: 7*7 + 3*3 + 2*2 = 62 counts as too close to the even rows, 64 does not. The
// replacement starts from the even-row colour, which is why 0x00FDFCF8 gives 0x00F7FFFF. Blends
// divide each byte before adding: disabled is 0xC8 / 2 + 0xFF / 2 = 0x64 + 0x7F = 0xE3.
TEST(DeriveColors, GivesEverySlotItsDefault) {
    const struct {
        const char* what;
        SystemColors system;
        int slot;
        COLORREF expected;
    } cases[] = {
        {"background", kWhiteInfo, TLCS_BACKGROUND, 0x00FFFFFF},
        {"grid", kWhiteInfo, TLCS_GRID, 0x00C0C0C0},
        {"button edge", kWhiteInfo, TLCS_BUTTON_EDGE, 0x00808080},
        {"hot text: window text with its blue byte inverted", kWhiteInfo, TLCS_HOT_TEXT, 0x00FF0000},
        {"insert row", kWhiteInfo, TLCS_INSERT_ROW, 0x00FFFFFF},
        // Odd rows as white as even rows are given a blue byte 8 lower.
        {"odd rows, both white", kWhiteInfo, TLCS_ROW_ODD, 0x00F7FFFF},
        {"odd rows at distance 62 (7, 3, 2)", {0x00FFFFFF, 0, 0, 0, 0x00FDFCF8, 0, 0}, TLCS_ROW_ODD, 0x00F7FFFF},
        {"odd rows at distance 64 (8, 0, 0)", {0x00FFFFFF, 0, 0, 0, 0x00FFFFF7, 0, 0}, TLCS_ROW_ODD, 0x00FFFFF7},
        {"odd rows, blue byte wraps", {0x00050505, 0, 0, 0, 0x00050505, 0, 0}, TLCS_ROW_ODD, 0x00FD0505},
        {"shaded follows the window colour", kWhiteInfo, TLCS_SHADED, 0x00EFEFEF},
        {"shaded odd follows slot 1", kWhiteInfo, TLCS_SHADED_ODD, 0x00E7EFEF},
        {"shaded even", kWhiteInfo, TLCS_SHADED_EVEN, 0x00EFEFEF},
        // 7/8 of the row colour plus 1/8 of the highlight, byte by byte.
        {"picked odd, black highlight", kWhiteInfo, TLCS_PICKED_ODD, 7 * 0x001E1F1F},
        {"picked even, black highlight", kWhiteInfo, TLCS_PICKED_EVEN, 7 * 0x001F1F1F},
        {"picked even, white highlight",
         {0x00000000, 0, 0, 0, 0x00FFFFFF, 0x00FFFFFF, 0},
         TLCS_PICKED_EVEN,
         0x001F1F1F},
        {"disabled: half scroll bar, half window", kWhiteInfo, TLCS_DISABLED, 0x00E3E3E3},
        {"bar: half highlight, half window",
         {0x00FFFFFF, 0, 0, 0, 0x00FFFFFF, 0x00D77800, 0},
         TLCS_BAR,
         0x00EABB7F},
    };
    for (const auto& c : cases) {
        COLORREF colors[TLCS_COUNT] = {};
        // With no slot marked as set, DeriveColors fills them all, so nothing carries over from
        // the previous case.
        const BYTE set[TLCS_COUNT] = {};
        DeriveColors(colors, set, c.system);
        EXPECT_EQ(colors[c.slot], c.expected) << c.what;
    }
}

// A nonzero flag keeps a slot's colour, and slots that depend on it use that colour instead of the
// system default.
TEST(DeriveColors, LeavesSetSlotsAndDerivesFromThem) {
    COLORREF colors[TLCS_COUNT] = {};
    BYTE set[TLCS_COUNT] = {};
    colors[TLCS_ROW_ODD] = 0x00808080;
    set[TLCS_ROW_ODD] = 1;
    colors[TLCS_GRID] = 0x00123456;
    set[TLCS_GRID] = 1;
    DeriveColors(colors, set, kWhiteInfo);
    EXPECT_EQ(colors[TLCS_GRID], 0x00123456u);
    EXPECT_EQ(colors[TLCS_ROW_ODD], 0x00808080u);
    EXPECT_EQ(colors[TLCS_SHADED_ODD], 0x00707070u);
    // Each 0x80 byte divided by 8 is 0x10, and the black highlight adds nothing to the seven
    // parts.
    EXPECT_EQ(colors[TLCS_PICKED_ODD], 7 * 0x00101010u);
}

class ColorTest : public ThemeFixture {};

TEST_F(ColorTest, SettersReturnThePreviousColourAndMinusOneRestoresTheDefault) {
    const struct {
        UINT set, get;
        WPARAM slot;   // wParam of the background messages
        // Index into the stored colours. It differs from the wParam for the text, line and insert
        // mark messages, which pass 0 because the message itself selects the slot.
        int field;
    } cases[] = {
        {TVM_SETBKCOLOR, TVM_GETBKCOLOR, TLCS_GRID, TLCS_GRID},
        {TVM_SETBKCOLOR, TVM_GETBKCOLOR, TLCS_DISABLED, TLCS_DISABLED},
        {TVM_SETBKCOLOR, TVM_GETBKCOLOR, TLCS_BAR, TLCS_BAR},
        {TVM_SETTEXTCOLOR, TVM_GETTEXTCOLOR, 0, TLCS_TEXT},
        {TVM_SETLINECOLOR, TVM_GETLINECOLOR, 0, TLCS_SIGN},
        {TVM_SETINSERTMARKCOLOR, TVM_GETINSERTMARKCOLOR, 0, TLCS_INSERT_ROW},
    };
    for (const auto& c : cases) {
        // The default depends on the system running the test, so it is read first and compared
        // with later. The cast keeps the low 32 bits, so the upper half of a 64-bit result cannot
        // affect the comparison.
        const auto defaultColor = static_cast<COLORREF>(Send(c.get, c.slot));
        EXPECT_EQ(defaultColor, S().Colors[c.field]);
        EXPECT_EQ(static_cast<COLORREF>(Send(c.set, c.slot, 0x00FF0000)), defaultColor);
        EXPECT_EQ(Send(c.get, c.slot), 0x00FF0000);
        EXPECT_EQ(S().ColorSet[c.field], 1);
        // Only -1 restores a default: CLR_DEFAULT is a colour like any other.
        EXPECT_EQ(Send(c.set, c.slot, static_cast<LPARAM>(CLR_DEFAULT)), 0x00FF0000);
        EXPECT_EQ(static_cast<COLORREF>(Send(c.get, c.slot)), CLR_DEFAULT);
        EXPECT_EQ(static_cast<COLORREF>(Send(c.set, c.slot, -1)), CLR_DEFAULT);
        EXPECT_EQ(static_cast<COLORREF>(Send(c.get, c.slot)), defaultColor);
        EXPECT_EQ(S().ColorSet[c.field], 0);
        // Restoring a slot that already has its default returns that default and changes nothing.
        EXPECT_EQ(static_cast<COLORREF>(Send(c.set, c.slot, -1)), defaultColor);
        EXPECT_EQ(static_cast<COLORREF>(Send(c.get, c.slot)), defaultColor);
    }
}

// TLCS_COUNT is the first invalid index, and -1 becomes the largest WPARAM value. Both the setter
// and the getter answer -1, and slot 0 must stay untouched.
TEST_F(ColorTest, ASlotPastTheLastIsRefused) {
    const COLORREF before = S().Colors[0];
    for (WPARAM slot : {WPARAM{TLCS_COUNT}, WPARAM{255}, static_cast<WPARAM>(-1)}) {
        EXPECT_EQ(Send(TVM_SETBKCOLOR, slot, 0x00123456), -1);
        EXPECT_EQ(Send(TVM_GETBKCOLOR, slot), -1);
    }
    EXPECT_EQ(S().Colors[0], before);
}

TEST_F(ColorTest, OddRowsMoveAwayFromEvenRowsOfTheSameColour) {
    const COLORREF info = ::GetSysColor(COLOR_INFOBK);
    Send(TVM_SETBKCOLOR, TLCS_ROW_EVEN, static_cast<LPARAM>(info));
    // A COLORREF holds blue in bits 16 to 23. The low 16 bits keep red and green, and the mask
    // lets a blue byte below 8 wrap, as 0x05 does to 0xFD.
    const COLORREF expected = (info & 0xFFFF) | (((GetBValue(info) - 8) & 0xFF) << 16);
    EXPECT_EQ(static_cast<COLORREF>(Send(TVM_GETBKCOLOR, TLCS_ROW_ODD)), expected);
    // Setting odd rows explicitly ends the rule; the darker shade follows it.
    Send(TVM_SETBKCOLOR, TLCS_ROW_ODD, static_cast<LPARAM>(info));
    EXPECT_EQ(static_cast<COLORREF>(Send(TVM_GETBKCOLOR, TLCS_ROW_ODD)), info);
    EXPECT_EQ(static_cast<COLORREF>(Send(TVM_GETBKCOLOR, TLCS_SHADED_ODD)), DarkenColor(info));
}

// The themed flag needs both an open tree theme and default values in the three slots below. An
// explicit colour in one of them clears it, and -1 brings it back without creating the control
// again.
TEST_F(ColorTest, ThemedButtonsFollowTheClassicButtonColours) {
    UseThemes();
    Create();   // opens the TREEVIEW theme through the fake
    // The remaining checks depend on this theme, so a failure here ends the test.
    ASSERT_EQ(S().TreeTheme, FakeThemes::HandleOf(L"TREEVIEW"));
    EXPECT_EQ(S().Themed, 1);
    const struct {
        UINT set;
        WPARAM slot;
    } classicColours[] = {
        {TVM_SETLINECOLOR, 0},
        {TVM_SETBKCOLOR, TLCS_BUTTON_EDGE},
        {TVM_SETBKCOLOR, TLCS_BUTTON_FACE},
    };
    for (const auto& c : classicColours) {
        Send(c.set, c.slot, 0x00112233);
        EXPECT_EQ(S().Themed, 0) << c.slot;
        Send(c.set, c.slot, -1);
        EXPECT_EQ(S().Themed, 1) << c.slot;
    }
    // Other slots do not matter.
    Send(TVM_SETBKCOLOR, TLCS_GRID, 0x00112233);
    EXPECT_EQ(S().Themed, 1);
    ::DestroyWindow(tree);
    // The window is already destroyed, so its handle must not be used again. The close count is
    // read only after destruction and must be exactly one.
    tree = nullptr;
    EXPECT_EQ(Themes().Closes(FakeThemes::HandleOf(L"TREEVIEW")), 1);
}

// Restoring the line colour must not turn the themed flag on when there is no tree theme to draw
// with.
TEST_F(ColorTest, WithoutATreeThemeButtonsAreClassic) {
    for (bool bound : {true, false}) {
        UseThemes({L"TREEVIEW"}, bound);
        Create();
        EXPECT_EQ(S().TreeTheme, nullptr) << bound;
        EXPECT_EQ(S().Themed, 0) << bound;
        Send(TVM_SETLINECOLOR, 0, 0x00112233);
        Send(TVM_SETLINECOLOR, 0, -1);
        EXPECT_EQ(S().Themed, 0) << bound;
    }
}

}  // namespace
