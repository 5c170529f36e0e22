// The layout is the one source of geometry: for items of many shapes the
// boxes it gives are where painting draws, what TVM_GETITEMRECT answers
// and what TVM_HITTEST finds, and none of them needs a paint first.
#include "Layout.h"
#include "PaintTestSupport.h"

#include <string>

using namespace painttest;
using tltest::H;
using tltest::L;

namespace {

constexpr COLORREF kStateColor = RGB(10, 200, 10);
constexpr COLORREF kImageColor = RGB(200, 10, 200);

struct Shape {
    const char* name;
    DWORD style;
    DWORD exStyle;
    int level;            // 0 top level, 1 child, 2 grandchild
    bool stateImages;
    bool image;
    bool bold;
    int scrollX;          // with a wide column, the view scrolled by this much
};

class LayoutTest : public PaintFixture {
protected:
    // Builds the item of the shape as the second row (a first row above it)
    // and returns it.
    uint32_t Build(const Shape& k) {
        Create(k.style, 300, 160);
        SetColor(TLCS_BACKGROUND, kBg);
        SetColor(TLCS_BUTTON_EDGE, kEdge);
        SetColor(TLCS_GRID, kGrid);
        if (k.exStyle) SetExStyle(k.exStyle);
        if (k.stateImages) {
            Send(TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(SolidImageList({kBg, kStateColor})));
        }
        if (k.image) {
            Send(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(SolidImageList({kImageColor})));
        }
        if (k.scrollX) {
            AddColumn(700);
            AddColumn(80);
        }
        uint32_t parentItem = 0;
        uint32_t n = 0;
        for (int level = 0; level <= k.level; ++level) {
            if (level == 0) Insert(0, L"Above");
            TVINSERTSTRUCTW ins = Insertion(parentItem, TVI_LAST, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE);
            ins.item.pszText = const_cast<LPWSTR>(L"Shape text");
            n = InsertItem(ins);
            if (parentItem) Expand(parentItem);
            parentItem = n;
        }
        Insert(n, L"child");   // a button where the style has them
        SetState(n, 0, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
        if (k.bold) SetState(n, 0, TVIS_BOLD, TVIS_BOLD);
        SetOwnBkColor(n, 0, kOwn);
        if (k.scrollX) Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, k.scrollX));
        EXPECT_EQ(S().ScrollX, k.scrollX);
        return n;
    }

    UINT Hit(int x, int y, uint32_t* item = nullptr) const {
        TVHITTESTINFO info = {};
        info.pt = {x, y};
        const auto result = static_cast<uint32_t>(Send(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        EXPECT_EQ(result, tltest::Num(info.hItem));
        if (item) *item = result;
        return info.flags;
    }
};

constexpr DWORD kTree = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;

TEST_F(LayoutTest, BoxesMatchPaintingItemRectanglesAndHitTesting) {
    const Shape shapes[] = {
        {"top level", kTree, 0, 0, false, false, false, 0},
        {"child", kTree, 0, 1, false, false, false, 0},
        {"grandchild with both images", kTree, 0, 2, true, true, false, 0},
        {"images and grid", kTree, TLX_GRID, 1, true, true, false, 0},
        {"state image and grid", kTree, TLX_GRID, 1, true, false, false, 0},
        {"buttons without lines", TVS_HASBUTTONS | TVS_LINESATROOT, 0, 1, false, true, false, 0},
        {"no root lines", TVS_HASBUTTONS | TVS_HASLINES, 0, 1, true, false, false, 0},
        {"no lines nor buttons", 0, 0, 2, false, true, false, 0},
        {"bold", kTree, 0, 1, false, false, true, 0},
        {"scrolled", kTree, 0, 1, true, true, false, 24},
    };
    for (const Shape& k : shapes) {
        SCOPED_TRACE(k.name);
        const uint32_t n = Build(k);
        // The layout, asked before any paint has happened.
        ItemLayout lay;
        ASSERT_TRUE(LayoutItem(S(), n, lay));
        const int row = static_cast<int>(ItemOf(S(), n)->Row) - 1;
        const int mid = lay.top + S().ItemHeight / 2;
        ASSERT_EQ(lay.top, RowTop(row));
        ASSERT_GT(lay.textWidth, 0);

        // What TVM_GETITEMRECT and TVM_HITTEST answer.
        RECT rc = {};
        rc.left = static_cast<LONG>(n);   // the item in the first 32 bits
        ASSERT_EQ(Send(TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rc)), 1);
        EXPECT_EQ(rc.left, lay.textLeft - 1);
        EXPECT_EQ(rc.top, lay.top);
        uint32_t hitItem = 0;
        EXPECT_EQ(Hit(lay.textLeft + 2, mid, &hitItem), static_cast<UINT>(TVHT_ONITEMLABEL));
        EXPECT_EQ(hitItem, n);
        EXPECT_EQ(Hit(lay.textLeft + lay.textWidth + 4, mid), static_cast<UINT>(TVHT_ONITEMLABEL));
        EXPECT_EQ(Hit(lay.textLeft + lay.textWidth + 5, mid), static_cast<UINT>(TVHT_ONITEMRIGHT));
        if (k.stateImages) {
            EXPECT_EQ(Hit(lay.stateX + 1, mid), static_cast<UINT>(TVHT_ONITEMSTATEICON));
        }
        if (k.image) {
            EXPECT_EQ(Hit(lay.imageX + 1, mid), static_cast<UINT>(TVHT_ONITEMICON));
        }
        if (lay.hasButton) {
            EXPECT_EQ(Hit(lay.buttonCentre.x, mid), static_cast<UINT>(TVHT_ONITEMBUTTON));
        }
        if (lay.contentLeft > 0) {
            EXPECT_EQ(Hit(lay.contentLeft - 1, mid), static_cast<UINT>(TVHT_ONITEMINDENT));
        }

        // Where painting draws: the images at their x (they fill their
        // cells), the item's own background from the content start (right
        // of a grid line) on, the text 2 pixels into its cell, the button
        // centred where the layout says.
        const auto c = Paint();
        const int y = lay.top + 1;
        const int ownStart = lay.gridLine ? lay.contentLeft + 1 : lay.contentLeft;
        if (ownStart > 0) {
            EXPECT_NE(c->At(ownStart - 1, y), kOwn);
        }
        if (!k.stateImages && !k.image) {
            EXPECT_EQ(c->FirstOf(kOwn, 0, 300, y), ownStart);
        }
        EXPECT_EQ(c->At(lay.textLeft, y), kOwn);
        if (lay.gridLine) {
            EXPECT_EQ(c->At(lay.contentLeft, y), kGrid);
        }
        if (k.stateImages) {
            EXPECT_EQ(c->FirstOf(kStateColor, 0, 300, mid), lay.stateX);
            EXPECT_EQ(c->LastOf(kStateColor, 0, 300, mid), lay.stateRight - 1);
        }
        if (k.image) {
            EXPECT_EQ(c->FirstOf(kImageColor, 0, 300, mid), lay.imageX);
            EXPECT_EQ(c->LastOf(kImageColor, 0, 300, mid), lay.imageRight - 1);
        }
        const int textTop = TextTop(row);
        const int ink = c->FirstInk(lay.textLeft, 300, textTop, textTop + S().TextHeight, kOwn);
        EXPECT_GE(ink, lay.textLeft + 2);
        EXPECT_LE(ink, lay.textLeft + 4);
        if (lay.hasButton && lay.buttonCentre.x >= 4) {
            EXPECT_EQ(c->At(lay.buttonCentre.x - 4, lay.buttonCentre.y), kEdge);
            EXPECT_EQ(c->At(lay.buttonCentre.x + 4, lay.buttonCentre.y), kEdge);
        }
        // Painting measured the same width the layout did.
        EXPECT_EQ(ItemOf(S(), n)->TextWidth, lay.textWidth);
        Check();
    }
}

// A cell's icon and text: the hit zones and TVM_GETITEMRECT's text part
// follow the cell's image, and the check box of a check column.
TEST_F(LayoutTest, CellBoxes) {
    Create(TVS_HASLINES, 400, 120);
    AddColumn(100);
    AddColumn(120);
    Send(TVM_SETIMAGELIST, 4, reinterpret_cast<LPARAM>(SolidImageList({kImageColor})));
    const uint32_t n = Insert(0, L"item");
    SetCellText(n, 1, L"cell");
    ASSERT_EQ(SetCellImage(n, 1, 0), 1);
    CellLayout lay;
    ASSERT_TRUE(LayoutCell(S(), n, 1, lay));
    ASSERT_TRUE(lay.hasIcon);
    const int left = S().ColumnX[1], right = S().ColumnX[2];
    EXPECT_EQ(lay.iconX, left + 1);
    EXPECT_EQ(lay.textLeft, left + 1 + lay.iconWidth);
    RECT rc = {};
    rc.left = static_cast<LONG>(n);   // the item in the first 32 bits
    ASSERT_EQ(Send(TVM_GETITEMRECT, 0x80 | 1 | (1 << 24), reinterpret_cast<LPARAM>(&rc)), 1);
    EXPECT_EQ(rc.left, left + lay.iconWidth);
    EXPECT_EQ(rc.right, right);
    const int mid = RowTop(0) + S().ItemHeight / 2;
    TVHITTESTINFO info = {};
    info.pt = {lay.iconX + 2, mid};
    Send(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.flags, static_cast<UINT>(TLHT_ONCELLICON | (1 << 24)));
    const auto c = Paint();
    EXPECT_EQ(c->FirstOf(kImageColor, left, right, mid), lay.iconX);
}

}  // namespace
