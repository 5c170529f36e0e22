// The layout of the rows: where a row lies and where, inside it, every box
// of an item or a cell is. It is computed on demand from the state alone,
// so painting, item rectangles, column measuring, hit testing, editors and
// tooltips all see the same boxes, whether or not a paint has happened.
// All x values are client pixels (content x - ScrollX), y values client
// pixels of the row.
#pragma once

#include "TreeListState.h"

// Client y of the top of row index `row` (rows above the page are negative).
int RowTop(const TreeListState& s, int row);
// The row index under client y, for y from the top of the row area
// (HeaderHeight) down; it may lie beyond the last row.
long long RowIndexAt(const TreeListState& s, int y);
// The box of row index `row` across the content: from its left edge
// (-ScrollX) to the client's right edge.
RECT RowBox(const TreeListState& s, int row);

// The client x span of column c (c below ColumnCount): [left, right).
struct ColumnSpan {
    int left, right;
};
ColumnSpan ColumnSpanOf(const TreeListState& s, uint32_t c);
// The column under client x: 0 for the tree column (and for any x without
// columns), ColumnCount right of the last column.
uint32_t ColumnAt(const TreeListState& s, int x);
// The box painting fills for column c >= 1 (c = ColumnCount: the area
// right of the last column, to one pixel past the client's edge) in the
// row at client y. Under TLX_GRID the grid takes the pixel column left of
// it and the pixel row below it.
RECT CellFillBox(const TreeListState& s, uint32_t c, int y);

// Where an item's image comes from when the layout is asked.
constexpr int kImageFromRecord = 0x7FFFFFFF;
// Item images at or above this value name image (value - base) of
// SubItemImages.
constexpr int kSubItemImageBase = 0x40000000;

// The tree column of one item.
struct ItemLayout {
    int top, bottom;              // the row
    int indentLeft;               // where the indentation starts (-ScrollX)
    bool ownCell;                 // the item has an indentation cell of its own
    int cellLeft, cellRight;      // that cell (as drawn, after the line pixel)
    bool hasButton;               // an expand button is drawn in it
    POINT buttonCentre;
    RECT buttonZone;              // where a click hits the button
    int contentLeft;              // the content after the indentation
    bool gridLine;                // a grid line takes the pixel column contentLeft
    int stateLeft, stateRight;    // the state-image cell (empty without state images)
    int stateX;                   // where the state image is drawn
    int imageLeft, imageRight;    // the item-image cell (empty without an image)
    int imageX;                   // where the image is drawn
    int imageWidth, imageHeight;
    bool subItemImage;            // the image comes from SubItemImages
    int textLeft;                 // the text cell; it ends at textRight
    int textRight;                // the right edge of the tree column
    int textWidth;                // the text's measured width (0 for no text)
};

// The boxes of a cell of column 1 and up.
struct CellLayout {
    int top, bottom;
    int left, right;              // the column
    bool gridLine;                // a grid line takes the pixel column left
    bool hasIcon;                 // an image or check box is drawn
    bool checkBox;                // the icon is the column's check box
    int iconLeft, iconRight;      // its cell
    int iconX;                    // where it is drawn
    int iconWidth;
    int textLeft, textRight;      // the text cell
    int textWidth;                // measured width (0 for no text)
    BYTE align;                   // the column's alignment
};

// What the layout may do to answer.
enum LayoutFlags : unsigned {
    kLayoutMeasure = 1,           // measure a text whose width is not cached yet
};

// The layout of item n in the tree column for row index `row` (its own row
// when -1). `image` is the image the row shows (painting passes the one
// the parent answered); kImageFromRecord reads the record, where a
// callback image counts as an image. False for an item without a record.
bool LayoutItem(TreeListState& s, uint32_t n, ItemLayout& out, unsigned flags = kLayoutMeasure,
                int image = kImageFromRecord, int row = -1);

// The layout of cell (n, c), c >= 1 and below ColumnCount; a missing cell
// has no icon and no text. `image` as for LayoutItem. False for a bad item
// or column.
bool LayoutCell(TreeListState& s, uint32_t n, uint32_t c, CellLayout& out, unsigned flags = kLayoutMeasure,
                int image = kImageFromRecord, int row = -1);

// The left edge of the text part of an item rectangle (TVM_GETITEMRECT,
// editors, tooltips): one pixel left of the text cell.
inline int TextPartLeft(int textLeft) { return textLeft - 1; }

// The text part of cell (n, c) as TVM_GETITEMRECT's column form gives it:
// in the tree column from TextPartLeft, in a cell right of its icon, to the
// column's right edge; the text's measured width in `textWidth` when given.
// False for a bad item or column.
bool TextPartRect(TreeListState& s, uint32_t n, uint32_t c, RECT& out, int* textWidth = nullptr);

// ---------------------------------------------------------------------------
// The in-place editor

// The editor's sizes at 96 DPI.
struct EditorSizes {
    int room;                 // beyond the text's width
    int minEditBox, minComboBox;
    int inset;                // from the text part's left edge
    int editBoxPadding;       // the edit box's height beyond the text
    int comboBoxHeight;       // with its open list
};
constexpr EditorSizes kEditorSizes = {10, 48, 60, 2, 4, 260};

// The part of cell (n, c) an editor covers: the text part, or with
// `fullCell` in columns 1 and up the whole column right of a check box.
// Empty for a bad item or column.
RECT EditorCellBox(TreeListState& s, uint32_t n, uint32_t c, bool fullCell);

// What an editor's box depends on besides its cell.
struct EditorContent {
    bool combo;               // a combo box (with its drop-down button)
    bool fullCell;
    int textWidth;            // the text's width with room to type
    size_t textLength;
};
// The editor's left edge and width over `cell` (EditorCellBox): a
// full-cell editor spans the cell (in column 0 to the tree column's right
// edge; in a cell right of its image, where the text is); another one is
// as wide as its text, at least the minimum width, placed by the column's
// alignment.
struct EditorSpan {
    int left, width;
};
EditorSpan LayoutEditorSpan(TreeListState& s, uint32_t n, uint32_t c, const RECT& cell, const EditorContent& content);
// The editor window's box from its span: at least the minimum width, inset
// from the span's left edge; an edit box one text line high below the
// cell's top pixel, a combo box at the cell's top with room for its list.
RECT EditorBox(const TreeListState& s, const RECT& cell, EditorSpan span, bool combo);

// A cell is one line: each line break of its text (CR, LF or CR LF) is
// drawn, measured and shortened as one space, where the font would draw a
// box; the text itself keeps its breaks (tooltips and copies show them).
bool HasLineBreak(LPCWSTR text, int length);
// Writes text to out (room for length code units) with each line break as
// one space; the length written.
int FlattenLineBreaks(LPCWSTR text, int length, WCHAR* out);

// The width of a text in the item's (or cell's) font, as painting measures
// it (line breaks as spaces).
int MeasureTextWidth(const TreeListState& s, LPCWSTR text, int length, bool bold);

// Holds one device context for the measurements of a scope (a column's
// content over every row). Nothing in the scope may let the lock go.
class MeasuringRun {
public:
    explicit MeasuringRun(TreeListState& s);
    ~MeasuringRun();
    MeasuringRun(const MeasuringRun&) = delete;
    MeasuringRun& operator=(const MeasuringRun&) = delete;

private:
    TreeListState& m_s;
    HDC m_dc;
};
