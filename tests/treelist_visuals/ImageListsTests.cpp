// The image lists with their ownership, the generated check boxes (classic
// and themed), the drag image, the expanded-image offset and a change of
// system colours.
#include "Memory.h"
#include "VisualResources.h"
#include "VisualsTestSupport.h"

using namespace tltest;

namespace {

// Fixture for the image list tests. Its base lets a test choose between classic drawing and a fake
// theme library; if neither is chosen, the real one is used.
class ImageListTest : public ThemeFixture {
protected:
    HIMAGELIST List(WPARAM kind) const { return reinterpret_cast<HIMAGELIST>(Send(TVM_GETIMAGELIST, kind)); }
    // Returns the list that was in use before, which the tests compare with the one they expect to
    // be replaced.
    HIMAGELIST SetList(WPARAM kind, HIMAGELIST list) const {
        return reinterpret_cast<HIMAGELIST>(Send(TVM_SETIMAGELIST, kind, reinterpret_cast<LPARAM>(list)));
    }
};

// The colour of pixel (x, y) after image `index` is drawn transparently over `background`.
COLORREF PixelOfImage(HIMAGELIST list, int index, int x, int y, COLORREF background) {
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // Made from the screen DC on purpose: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 64, 64);
    ::ReleaseDC(nullptr, screen);
    // The old bitmap is kept because ours has to be selected out of the DC before it can be
    // deleted.
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    HBRUSH brush = ::CreateSolidBrush(background);
    RECT all = {0, 0, 64, 64};
    ::FillRect(dc, &all, brush);
    ::ImageList_Draw(list, index, dc, 0, 0, ILD_TRANSPARENT);
    const COLORREF pixel = ::GetPixel(dc, x, y);
    ::SelectObject(dc, old);
    ::DeleteObject(brush);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return pixel;
}

// How many pixels of a 16 x 16 image are not the background.
int PaintedPixels(HIMAGELIST list, int index, COLORREF background) {
    // A pixel that happens to have the background colour counts as not painted, so the caller
    // should pass a colour the image does not use.
    int painted = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) painted += PixelOfImage(list, index, x, y, background) != background;
    }
    return painted;
}

// How many pixels differ between two 16 x 16 images.
int DifferingPixels(HIMAGELIST list, int a, int b) {
    // Both images are drawn over black, so a transparent pixel and a black one count as equal.
    int differing = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) differing += PixelOfImage(list, a, x, y, 0) != PixelOfImage(list, b, x, y, 0);
    }
    return differing;
}

TEST_F(ImageListTest, OnlyKindsZeroTwoThreeAndFourExist) {
    HIMAGELIST list = MakeImageList(16, 16);
    // A kind just outside the range on either side of the valid ones, and the largest WPARAM. Both
    // reading and writing answer null.
    for (WPARAM kind : {WPARAM{1}, WPARAM{5}, static_cast<WPARAM>(-1)}) {
        EXPECT_EQ(SetList(kind, list), nullptr);
        EXPECT_EQ(List(kind), nullptr);
    }
    EXPECT_EQ(SetList(TVSIL_STATE, list), nullptr);
    EXPECT_EQ(List(TVSIL_STATE), list);
    EXPECT_EQ(SetList(TVSIL_STATE, list), list) << "the same list again changes nothing";
    EXPECT_EQ(S().StateImageCx, 16);
    // A list given by the caller is not marked as the control's own, and that mark decides who
    // destroys it on replacement.
    EXPECT_EQ(S().OwnStateImages, 0);
}

TEST_F(ImageListTest, CellImagesUseTheNormalListUntilTheyHaveTheirOwn) {
    HIMAGELIST normal = MakeImageList(20, 18);
    SetList(TVSIL_NORMAL, normal);
    // Kind 4 reports the normal list while the cells have none of their own, and the cell image
    // size follows it.
    EXPECT_EQ(List(4), normal);
    EXPECT_EQ(S().SubItemImageCx, 20);
    EXPECT_EQ(S().SubItemImageCy, 18);
    EXPECT_EQ(S().OwnSubItemImages, 0);

    HIMAGELIST cells = MakeImageList(12, 12);
    // The previous list returned here is the borrowed normal one. From now on the cells have their
    // own list, marked as owned.
    EXPECT_EQ(SetList(4, cells), normal);
    EXPECT_EQ(S().OwnSubItemImages, 1);
    EXPECT_EQ(S().SubItemImageCx, 12);
    // A new normal list leaves a list of the cells' own alone.
    HIMAGELIST normal2 = MakeImageList(24, 24);
    // The watch has to be in place before the replacement, or it could not see whether the control
    // destroys the list.
    ListWatch firstNormal(normal);
    SetList(TVSIL_NORMAL, normal2);
    EXPECT_EQ(List(4), cells);
    EXPECT_FALSE(firstNormal.DestroyedByControl()) << "a replaced normal list belongs to the caller";
    ::ImageList_Destroy(normal);

    // Null for the cells means the normal list again; their own list goes.
    ListWatch watch(cells);
    // The cells fall back to the current normal list, not to the one in use when they got their
    // own: the size becomes 24, not 20.
    SetList(4, nullptr);
    EXPECT_EQ(List(4), normal2);
    EXPECT_EQ(S().SubItemImageCx, 24);
    EXPECT_TRUE(watch.DestroyedByControl());
}

TEST_F(ImageListTest, ListsBelongToTheirOwners) {
    UseClassic();
    // Generated check boxes are the control's: replacing them destroys them.
    Create(TVS_CHECKBOXES);
    const HIMAGELIST generated = List(TVSIL_STATE);
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(S().OwnStateImages, 1);
    ListWatch generatedWatch(generated);
    HIMAGELIST state = MakeImageList(16, 16);
    // The generated list is returned even though the control destroys it, so the handle serves
    // only for comparison here.
    EXPECT_EQ(SetList(TVSIL_STATE, state), generated);
    EXPECT_TRUE(generatedWatch.DestroyedByControl());
    EXPECT_EQ(S().OwnStateImages, 0);

    // A caller's state list is not destroyed when it is replaced...
    ListWatch stateWatch(state);
    // The new list is a caller's list as well. The replaced one is still alive and has to be
    // destroyed by the test.
    SetList(TVSIL_STATE, MakeImageList(16, 16));
    EXPECT_FALSE(stateWatch.DestroyedByControl());
    ::ImageList_Destroy(state);

    // ...but a cell list is, by the next cell list.
    HIMAGELIST cells = MakeImageList(16, 16);
    SetList(4, cells);
    ListWatch cellWatch(cells);
    // Cell lists differ from state lists here: the control takes over a list given for kind 4 and
    // destroys it when the next one arrives.
    SetList(4, MakeImageList(16, 16));
    EXPECT_TRUE(cellWatch.DestroyedByControl());
}

TEST_F(ImageListTest, DestroyingTheControlKeepsSharedListsOnly) {
    UseClassic();
    // Without the shared style the control destroys all the lists when it goes; with it, only the
    // check boxes it generated itself.
    for (bool shared : {false, true}) {
        Create(TVS_CHECKBOXES);
        if (shared) Send(TVM_SETEXTENDEDSTYLE, TLX_SHAREDLISTS, TLX_SHAREDLISTS);
        HIMAGELIST normal = MakeImageList(16, 16);
        HIMAGELIST cells = MakeImageList(16, 16);
        HIMAGELIST checks = MakeImageList(16, 16);
        SetList(TVSIL_NORMAL, normal);
        SetList(4, cells);
        SetList(3, checks);
        // The watches are set while the window still exists, because the generated list can only
        // be asked for by message.
        ListWatch generated(List(TVSIL_STATE)), normalWatch(normal), cellWatch(cells), checkWatch(checks);
        ::DestroyWindow(tree);
        // The window is gone, so the handle is cleared to keep it from being used again.
        tree = nullptr;
        EXPECT_TRUE(generated.DestroyedByControl()) << shared;
        EXPECT_EQ(normalWatch.DestroyedByControl(), !shared);
        EXPECT_EQ(cellWatch.DestroyedByControl(), !shared);
        EXPECT_EQ(checkWatch.DestroyedByControl(), !shared);
        if (shared) {
            // Shared lists are left to the test. That ImageList_Destroy succeeds also shows that
            // they were still valid.
            for (HIMAGELIST list : {normal, cells, checks}) EXPECT_TRUE(::ImageList_Destroy(list));
        }
    }
}

TEST_F(ImageListTest, ClassicCheckBoxesAreEmptyUncheckedAndChecked) {
    UseClassic();
    Create(TVS_CHECKBOXES);
    const HIMAGELIST boxes = List(TVSIL_STATE);
    ASSERT_NE(boxes, nullptr);
    ASSERT_NE(boxes, kThemeMarker);
    EXPECT_EQ(::ImageList_GetImageCount(boxes), 3);
    int cx = 0, cy = 0;
    ::ImageList_GetIconSize(boxes, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    EXPECT_EQ(S().StateImageCx, 16);
    EXPECT_EQ(S().StateImageCy, 16);
    const COLORREF background = RGB(0, 128, 0);
    // Image 0 is all mask; the boxes cover 13 x 13 pixels from (1, 2).
    EXPECT_EQ(PaintedPixels(boxes, 0, background), 0);
    const int unchecked = PaintedPixels(boxes, 1, background);
    const int checked = PaintedPixels(boxes, 2, background);
    // A full box is 169 pixels. Up to two may match the background or stay unpainted, so 167 to
    // 169 are accepted.
    EXPECT_GE(unchecked, 13 * 13 - 2);
    EXPECT_LE(unchecked, 13 * 13);
    // The box covers x from 1 to 13 and y from 2 to 14, so both of these corners lie outside it
    // and must be transparent.
    EXPECT_EQ(PixelOfImage(boxes, 1, 0, 0, background), background);
    EXPECT_EQ(PixelOfImage(boxes, 1, 15, 15, background), background);
    EXPECT_GT(DifferingPixels(boxes, 1, 2), 4) << "the checked box has a mark";
    EXPECT_GE(checked, unchecked - 2);

    // The theme marker without a BUTTON theme makes the classic boxes too.
    EXPECT_EQ(SetList(TVSIL_STATE, nullptr), boxes);   // generated again for TVS_CHECKBOXES
    // The marker only asks for themed boxes. With no theme to draw them, the control generates a
    // real list and owns it, as the checks below show.
    EXPECT_EQ(SetList(3, kThemeMarker), nullptr);
    EXPECT_NE(List(3), nullptr);
    EXPECT_NE(List(3), kThemeMarker);
    EXPECT_EQ(::ImageList_GetImageCount(List(3)), 3);
    EXPECT_EQ(S().OwnCheckImages, 1);
}

TEST_F(ImageListTest, ThemedCheckBoxesStoreTheMarker) {
    UseThemes();
    FakeThemes& themes = Themes();
    Create(TVS_CHECKBOXES);
    EXPECT_EQ(List(TVSIL_STATE), kThemeMarker);
    EXPECT_EQ(S().ButtonTheme, FakeThemes::HandleOf(L"BUTTON"));
    EXPECT_EQ(S().StateImageCx, 16);
    // The marker counts as the control's own images too, although there is no image list behind
    // it.
    EXPECT_EQ(S().OwnStateImages, 1);

    // The marker given by the caller: stored, 16 x 16, the theme opened once.
    EXPECT_EQ(SetList(3, kThemeMarker), nullptr);
    EXPECT_EQ(List(3), kThemeMarker);
    EXPECT_EQ(S().CheckImageCy, 16);
    // The state images have already opened the theme, so the second kind uses the same handle.
    EXPECT_EQ(themes.Opens(L"BUTTON"), 1);

    // New system colours: both themes are opened again; the boxes stay themed.
    Send(WM_SYSCOLORCHANGE);
    // Each theme is closed once before it is opened again, which keeps the opens and closes in
    // balance.
    EXPECT_EQ(themes.Closes(FakeThemes::HandleOf(L"BUTTON")), 1);
    EXPECT_EQ(themes.Closes(FakeThemes::HandleOf(L"TREEVIEW")), 1);
    EXPECT_EQ(themes.Opens(L"TREEVIEW"), 2);
    EXPECT_EQ(themes.Opens(L"BUTTON"), 2);
    EXPECT_EQ(List(TVSIL_STATE), kThemeMarker);
    EXPECT_EQ(S().Themed, 1);
    ::DestroyWindow(tree);
    tree = nullptr;
    // Two opens in all, one at creation and one after the colour change, and so two closes by the
    // time the window is gone.
    EXPECT_EQ(themes.Closes(FakeThemes::HandleOf(L"BUTTON")), 2);
}

TEST_F(ImageListTest, ARefusedButtonThemeGivesClassicCheckBoxes) {
    // The argument lists the theme classes the fake library refuses. The tree theme still opens,
    // so Themed stays 1 while the check boxes turn classic.
    UseThemes({L"BUTTON"});
    Create(TVS_CHECKBOXES);
    EXPECT_EQ(S().ButtonTheme, nullptr);
    ASSERT_NE(List(TVSIL_STATE), nullptr);
    EXPECT_NE(List(TVSIL_STATE), kThemeMarker);
    EXPECT_EQ(S().Themed, 1) << "the tree theme is there";
}

TEST_F(ImageListTest, ClassicBoxesSurviveASystemColourChange) {
    UseClassic();
    Create(TVS_CHECKBOXES);
    const HIMAGELIST boxes = List(TVSIL_STATE);
    // One colour is set explicitly before the change and the background is not: the first must
    // survive, the second must follow the system.
    Send(TVM_SETBKCOLOR, TLCS_GRID, 0x00123456);
    Send(WM_SYSCOLORCHANGE);
    EXPECT_EQ(List(TVSIL_STATE), boxes);
    EXPECT_EQ(::ImageList_GetImageCount(boxes), 3);
    EXPECT_EQ(static_cast<COLORREF>(Send(TVM_GETBKCOLOR, TLCS_GRID)), 0x00123456u);
    EXPECT_EQ(static_cast<COLORREF>(Send(TVM_GETBKCOLOR, TLCS_BACKGROUND)), ::GetSysColor(COLOR_WINDOW));
}

// Whatever the real library answers, the check boxes and buttons agree with it.
TEST_F(ImageListTest, TheRealLibraryIsUsedConsistently) {
    // Neither kind of drawing is chosen, so the result depends on the machine. The checks
    // therefore compare two facts with each other and hold with or without themes.
    Create(TVS_CHECKBOXES);
    EXPECT_EQ(S().Themed, S().TreeTheme ? 1 : 0);
    EXPECT_EQ(List(TVSIL_STATE) == kThemeMarker, S().ButtonTheme != nullptr);
    EXPECT_NE(List(TVSIL_STATE), nullptr);
    Send(WM_SYSCOLORCHANGE);
    EXPECT_EQ(S().Themed, S().TreeTheme ? 1 : 0);
    EXPECT_EQ(List(TVSIL_STATE) == kThemeMarker, S().ButtonTheme != nullptr);
}

class DragImageTest : public TreeListFixture {
protected:
    // The base has to run first because it creates the control that the columns and the item are
    // added to.
    void SetUp() override {
        TreeListFixture::SetUp();
        AddColumn(tree, 0, L"Name", 200);
        AddColumn(tree, 1, L"Size", 100);
        item = Insert(0, L"item");
    }
    // The size of a drag image; (0, 0) for none. The image is destroyed.
    SIZE DragSize(WPARAM column, uint32_t n) const {
        // The column goes in wParam and the item in lParam. The returned list belongs to the
        // caller, so it is destroyed here after it has been measured.
        auto list = reinterpret_cast<HIMAGELIST>(Send(TVM_CREATEDRAGIMAGE, column, L(n)));
        SIZE size = {0, 0};
        if (!list) return size;
        int cx = 0, cy = 0;
        ::ImageList_GetIconSize(list, &cx, &cy);
        size = {cx, cy};
        EXPECT_EQ(::ImageList_GetImageCount(list), 1);
        ::ImageList_Destroy(list);
        return size;
    }
    uint32_t item = 0;
};

TEST_F(DragImageTest, AMissingCellShowsFourQuestionMarks) {
    const int h = S().TextHeight;
    ASSERT_EQ(CellOf(S(), item, 1), nullptr);
    const SIZE size = DragSize(1, item);
    // With no cell there is no cached text width, so it is taken as four times the text height, up
    // to 240. A text height of 16 would give an image of 64 x 16.
    EXPECT_EQ(size.cx, std::min(4 * h, 240));
    EXPECT_EQ(size.cy, std::min(h, 32));
    EXPECT_EQ(CellOf(S(), item, 1), nullptr) << "asking for the image creates no cell";
}

TEST_F(DragImageTest, TheImageIsAsWideAsTheCachedTextAndTheItemImage) {
    S().ItemTables[0].Items[item]->TextWidth = 50;
    SIZE size = DragSize(0, item);
    EXPECT_EQ(size.cx, 50);
    EXPECT_EQ(size.cy, S().TextHeight);

    ::SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(MakeImageList(20, 40, 2)));
    S().ItemTables[0].Items[item]->TextWidth = 300;
    size = DragSize(0, item);   // image 0 and the text, at most 240 x 32
    // 20 for the item image and 300 for the text make 320, cut to 240. The image is 40 high, cut
    // to 32.
    EXPECT_EQ(size.cx, 240);
    EXPECT_EQ(size.cy, 32);
    S().ItemTables[0].Items[item]->TextWidth = 30;
    S().ItemTables[0].Items[item]->Image = -2;   // no image
    // With no item image the width is that of the text alone, although the control still has its
    // normal list.
    EXPECT_EQ(DragSize(0, item).cx, 30);
}

TEST_F(DragImageTest, BadItemsAndColumnsGiveNone) {
    EXPECT_EQ(Send(TVM_CREATEDRAGIMAGE, 0, 0), 0);
    // The indexes go from just past the last item to far outside the table, and the columns from
    // the first missing one to the highest index possible.
    EXPECT_EQ(Send(TVM_CREATEDRAGIMAGE, 0, L(item + 1)), 0);
    EXPECT_EQ(Send(TVM_CREATEDRAGIMAGE, 0, L(100000)), 0);
    EXPECT_EQ(Send(TVM_CREATEDRAGIMAGE, 2, L(item)), 0);
    EXPECT_EQ(Send(TVM_CREATEDRAGIMAGE, 31, L(item)), 0);
    // No memory for the pixels: no image.
    S().ItemTables[0].Items[item]->TextWidth = 30;
    // A budget of 0 makes the allocation fail, and -1 lifts the limit again. The budget is global,
    // so it has to be reset before anything else allocates.
    g_treeListAllocBudget = 0;
    EXPECT_EQ(Send(TVM_CREATEDRAGIMAGE, 0, L(item)), 0);
    g_treeListAllocBudget = -1;
    EXPECT_EQ(DragSize(0, item).cx, 30);
}

TEST_F(DragImageTest, ACallbackTextIsAskedFromTheParent) {
    TVINSERTSTRUCTW insert = {};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    const uint32_t callback = InsertItem(insert);
    S().ItemTables[0].Items[callback]->TextWidth = 20;
    // Drops the notifications of the insertion, so that only those caused by the drag image are
    // counted.
    parent->Clear();
    const SIZE size = DragSize(0, callback);
    EXPECT_EQ(size.cx, 20);
    EXPECT_EQ(size.cy, S().TextHeight);
    // The text is asked for exactly once. The assertion is fatal because the next line reads the
    // first entry.
    ASSERT_EQ(parent->Of(TVN_GETDISPINFOW).size(), 1u);
    EXPECT_EQ(parent->Of(TVN_GETDISPINFOW)[0].itemNew, callback);
    Check();
}

TEST_F(ImageListTest, ExpandedImageOffsetIsReadAndWritten) {
    EXPECT_EQ(Send(TLM_EXPANDEDIMAGEOFFSET, 1), 1);
    // The high bit of wParam makes the message write. It returns the value from before, so the
    // first write answers 1 and the second, with the same value, answers 5.
    EXPECT_EQ(Send(TLM_EXPANDEDIMAGEOFFSET, 0x80000001, 5), 1);
    EXPECT_EQ(Send(TLM_EXPANDEDIMAGEOFFSET, 1), 5);
    EXPECT_EQ(Send(TLM_EXPANDEDIMAGEOFFSET, 0x80000001, 5), 5);
    // The rest of wParam must be exactly 1, with or without the high bit. Other values answer 0
    // and leave the stored offset at 5.
    for (WPARAM bad : {WPARAM{0}, WPARAM{2}, WPARAM{0x80000002}, WPARAM{0x80000000}}) {
        EXPECT_EQ(Send(TLM_EXPANDEDIMAGEOFFSET, bad, 9), 0) << bad;
    }
    EXPECT_EQ(S().ExpandedImageOffset, 5);
}

}  // namespace
