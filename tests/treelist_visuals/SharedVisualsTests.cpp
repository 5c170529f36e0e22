// The process-wide pen and fonts, the visual-style binding and the user
// count that makes and deletes them.
#include "SharedVisuals.h"
#include "VisualsTestSupport.h"

using namespace tltest;

namespace {

int g_paintInits = 0;
int g_paintUnInits = 0;
HRESULT WINAPI CountPaintInit() { return ++g_paintInits, S_OK; }
HRESULT WINAPI CountPaintUnInit() { return ++g_paintUnInits, S_OK; }

// Makes a child window without WS_VISIBLE. Each living control counts as one user of the shared
// visuals.
HWND CreateTreeList(HWND parent) {
    return ::CreateWindowExW(0, WC_TREELISTW, L"", WS_CHILD, 0, 0, 200, 100, parent, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

// The user count starts at -1, so one control gives 0 and two give 1. The test walks it through
// -1, 0, 1, 0, -1 and back to 0, checking the shared objects at each step.
TEST(SharedVisuals, TheLastControlDeletesThemAndTheNextMakesThemAgain) {
    ASSERT_EQ(RegisterTreeListClass(::GetModuleHandleW(nullptr)), 1);
    TestParent parent;
    // A control left over from another test would shift every count below.
    ASSERT_EQ(TreeListVisualUsers(), -1) << "another control is still alive";
    HWND first = CreateTreeList(parent.hwnd());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TreeListVisualUsers(), 0);
    // The library is bound once, with the entry points the drawing needs.
    VisualStyleApi& styles = VisualStyles();
    ASSERT_NE(styles.Library, nullptr);
    EXPECT_NE(styles.OpenThemeData, nullptr);
    EXPECT_NE(styles.BeginBufferedPaint, nullptr);

    const VisualStyleApi real = styles;
    styles.BufferedPaintInit = CountPaintInit;
    styles.BufferedPaintUnInit = CountPaintUnInit;
    g_paintInits = g_paintUnInits = 0;

    HWND second = CreateTreeList(parent.hwnd());
    EXPECT_EQ(TreeListVisualUsers(), 1);
    // Only the step from no users to one initialises buffered painting; a second control adds
    // none.
    EXPECT_EQ(g_paintInits, 0);
    // The raw handles are kept so that they can still be examined after the getters return null.
    const HPEN pen = TreeListDottedPen();
    const HFONT normal = TreeListNormalFont();
    const HFONT bold = TreeListBoldFont();
    ASSERT_NE(pen, nullptr);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(bold, nullptr);
    // The control's font is the shared one; bold items use the bold one.
    EXPECT_EQ(StateOf(second)->Font, normal);
    EXPECT_EQ(StateOf(second)->BoldFont, bold);
    LOGFONTW boldFont = {};
    ::GetObjectW(bold, sizeof(boldFont), &boldFont);
    EXPECT_EQ(boldFont.lfWeight, FW_BOLD);

    ::DestroyWindow(second);
    EXPECT_EQ(TreeListVisualUsers(), 0);
    // GetObjectType answers 0 for a handle that is no longer a GDI object, which is how deletion
    // is detected here and below.
    EXPECT_NE(::GetObjectType(pen), 0u) << "another control still uses the pen";
    ::DestroyWindow(first);
    EXPECT_EQ(TreeListVisualUsers(), -1);
    EXPECT_EQ(g_paintUnInits, 1);
    EXPECT_EQ(TreeListDottedPen(), nullptr);
    EXPECT_EQ(TreeListNormalFont(), nullptr);
    EXPECT_EQ(TreeListBoldFont(), nullptr);
    EXPECT_EQ(::GetObjectType(pen), 0u);
    EXPECT_EQ(::GetObjectType(normal), 0u);
    EXPECT_EQ(::GetObjectType(bold), 0u);

    HWND third = CreateTreeList(parent.hwnd());
    EXPECT_EQ(g_paintInits, 1);
    EXPECT_NE(TreeListDottedPen(), nullptr);
    EXPECT_NE(TreeListNormalFont(), nullptr);
    EXPECT_EQ(StateOf(third)->Font, TreeListNormalFont());
    ::DestroyWindow(third);
    EXPECT_EQ(g_paintUnInits, 2);
    // Restored only after the last control is gone, so that its clean-up is still counted.
    styles = real;
}

TEST(SharedVisuals, ThePenIsADottedCosmeticPen) {
    ASSERT_EQ(RegisterTreeListClass(::GetModuleHandleW(nullptr)), 1);
    TestParent parent;
    HWND tree = CreateTreeList(parent.hwnd());
    // The pen exists only while some control does, hence the window created first.
    const HPEN pen = TreeListDottedPen();
    ASSERT_EQ(::GetObjectType(pen), static_cast<DWORD>(OBJ_EXTPEN));
    EXTLOGPEN info = {};
    ASSERT_NE(::GetObjectW(pen, sizeof(info), &info), 0);
    // The masks leave out the end-cap and join bits, so just the pen's type and dash style are
    // compared.
    EXPECT_EQ(info.elpPenStyle & (PS_TYPE_MASK | PS_STYLE_MASK), static_cast<DWORD>(PS_COSMETIC | PS_ALTERNATE));
    EXPECT_EQ(info.elpColor, ::GetSysColor(COLOR_BTNSHADOW));
    ::DestroyWindow(tree);
}

}  // namespace
