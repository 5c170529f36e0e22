// The tree-list's records: one TreeListState per window (window long 0), one
// TreeListItem per item (its caller data area apart, made when first asked
// for), one TreeListSubItem per addressed cell of columns 1 and up (or a
// compact cell that holds only a shared text), 32 TreeListColumn records per
// window. Items are numbered; the number is the HTREEITEM the caller sees and
// the index into the item and cell tables.
#pragma once

#include "TreeList.h"

#include <uxtheme.h>

#include <cstdint>

// ---------------------------------------------------------------------------
// Bits of the records

// TreeListItem::Callbacks / TreeListSubItem::Callbacks: values asked from the parent.
constexpr uint8_t kCallbackText = 0x01;
constexpr uint8_t kCallbackImage = 0x02;
constexpr uint8_t kCallbackSelectedImage = 0x20;
constexpr uint8_t kCallbackChildren = 0x40;

// TreeListItem::Flags / TreeListSubItem::Flags.
constexpr uint8_t kFlagChildrenAuto = 0x01;   // the children indicator follows the real children
constexpr uint8_t kFlagHasChildren = 0x02;    // the expand button is shown
constexpr uint8_t kFlagImageDrawn = 0x04;
constexpr uint8_t kFlagDropHilite = 0x08;
constexpr uint8_t kFlagOwnTextColor = 0x10;
constexpr uint8_t kFlagOwnBkColor = 0x20;
constexpr uint8_t kFlagCaret = 0x40;
constexpr uint8_t kFlagAccessible = 0x80;    // items only: a child id was handed out (see TreeListAccess)

// State bits that belong to the item, not to a cell of columns 1 and up.
constexpr UINT kItemOnlyStateBits = 0xE2;        // selected, expanded, expanded once, partly expanded
constexpr UINT kCellStateMask = 0xFFFFFF1D;      // what a cell keeps of a state mask
constexpr UINT kCheckBit = 0x1000;               // the check mark under TLX_CHECKBIT
// The control's own bits of an item's State, set by TLM_SETITEMVIEW and
// TLM_FILTERITEMS only: callers never see them in a state nor set them
// through one (kCallerStateBits masks every state taken from or given to a
// caller).
constexpr UINT kStateHidden = 0x00010000;        // TLIV_HIDDEN: no row for it and its subtree
constexpr UINT kStateGreyed = 0x00020000;        // TLIV_GREYED: drawn in the grey text colour
constexpr UINT kViewStateBits = kStateHidden | kStateGreyed;
constexpr UINT kViewStateShift = 16;             // TLIV_ bits = (State & kViewStateBits) >> kViewStateShift
constexpr UINT kCallerStateBits = ~kViewStateBits;

// Special handle values in their 32-bit form (sign-extended handles are
// folded to these by HandleValue).
constexpr uint32_t kHandleRoot = 0xFFFF0000;
constexpr uint32_t kHandleFirst = 0xFFFF0001;
constexpr uint32_t kHandleLast = 0xFFFF0002;
constexpr uint32_t kHandleSort = 0xFFFF0003;
constexpr uint32_t kHandleAfterParent = 0xFFFF0005;
constexpr uint32_t kHandleBeforeParent = 0xFFFF0006;
constexpr uint32_t kHandleSortFn = 0xFFFF0007;
constexpr uint32_t kHandleIndexBase = 0xFFE00000;
constexpr uint32_t kHandleIndexMax = 0xFFFFF;
constexpr uint32_t kBadHandle = 0xFFFFFFFF;      // no item number and no code

constexpr uint32_t kMaxTextLength = 0xFFFF;      // TextLength is 16 bits wide
constexpr int kDispTextSize = 260;               // the lent buffers; the parent gets 259
constexpr int kToolTipTextInitial = 256;
// The arena's slot sizes: multiples of kArenaStep bytes (the pointer size,
// so that records stay aligned and a slot wastes at most a few bytes) up to
// 128 bytes (texts of up to 62 code units).
constexpr size_t kArenaStep = sizeof(void*);
constexpr size_t kArenaClasses = 128 / kArenaStep;

// Tables indexed by item number or row index are kept in chunks of
// kTableChunkEntries slots behind a directory (see TreeListChunkedTable).
constexpr uint32_t kTableChunkShift = 14;
constexpr uint32_t kTableChunkEntries = 1u << kTableChunkShift;
constexpr uint32_t kTableChunkMask = kTableChunkEntries - 1;

// ---------------------------------------------------------------------------
// Records

struct TreeListItem {
    LPARAM Param;             // the caller's value
    WCHAR* Text;              // owned copy, null for a callback text
    UINT State;               // TVIS_ bits
    int Image;
    int SelectedImage;
    UINT Row;                 // row index + 1, 0 without a row
    UINT FirstChild;
    UINT LastChild;
    UINT PrevSibling;
    UINT NextSibling;
    UINT Parent;              // 0 for a top-level item
    UINT Level;               // 0 for a top-level item
    int TextWidth;            // cached pixel width, 0 = not measured
    WORD TextLength;
    BYTE Callbacks;           // kCallback* bits
    BYTE Flags;               // kFlag* bits
    COLORREF TextColor;       // valid with kFlagOwnTextColor
    COLORREF BkColor;         // valid with kFlagOwnBkColor
};

struct TreeListSubItem {
    WCHAR* Text;              // owned copy, null when empty or a callback text
    UINT State;               // starts as the item's State & 0x11
    int Image;                // starts as I_IMAGENONE (-2)
    int TextWidth;
    WORD TextLength;
    BYTE Callbacks;           // kCallbackText, kCallbackImage
    BYTE Flags;               // kFlagImageDrawn .. kFlagCaret
    COLORREF TextColor;
    COLORREF BkColor;
};

struct TreeListColumn {
    LPARAM EditData;          // the choice list of TLM_SETEDITMODE
    int EditParam;            // base image index, -1 after the edit mode is set
    SHORT Width;              // nominal width
    SHORT DisplayWidth;       // the width ColumnX is built from
    SHORT MinWidth;
    BYTE HasMinWidth;         // the minimum is enforced
    BYTE Weight;              // share weight, 0 for a fixed-width column
    BYTE Align;               // 0 left, 1 centre, 2 right
    BYTE EditMode;            // TLEM_*
    BYTE EditFlags;           // TLEF_*
    BYTE EditListCount;
    BYTE EditListSeparator;
    BYTE FixedWidth;          // the header refuses to resize the column
    BYTE Marked;              // the column carries the column mark
    BYTE Bar;                 // TLCF_BAR: its cells draw the bar of their number
    BYTE CallbackText;        // TLCF_CALLBACKTEXT: every cell's text is the parent's, none is stored
};

// A table of slots indexed by item number or row index, kept in chunks of
// kTableChunkEntries slots behind a directory: growing it copies only the
// directory, never a block as large as the table (at ten million rows one
// block would be tens of megabytes, old and new at once, in a fragmented
// 32-bit address space), and a chunk is allocated only when a slot in it is
// first written (Tables.cpp, EnsureTableChunk). The directory entry of a
// chunk not allocated points at one shared read-only block of zeros, so any
// slot up to the capacity reads as 0 without a test; writing one is a fault.
// Chunk 0 is allocated no larger than the capacity needs, so that a small
// control stays small.
template <class T>
struct TreeListChunkedTable {
    T** Chunks;               // the directory: ItemCapacity / kTableChunkEntries + 1 entries
    T& operator[](uint32_t n) const { return Chunks[n >> kTableChunkShift][n & kTableChunkMask]; }
    explicit operator bool() const { return Chunks != nullptr; }
};

// One text shared by the compact cells that show it (see TreeListCellSlot).
struct TreeListSharedText {
    uint32_t Refs;            // compact cells that show it
    uint32_t Hash;
    WORD Length;
    WORD PlainWidth;          // its measured width in the plain font, 0 when not measured
    WCHAR Text[1];            // Length + 1 code units, terminated
};

// A slot of a cell table: 0 (no cell), the address of a full record, or a
// compact cell: the address of a shared text with the low bit set. A
// compact cell is a cell whose values are all those a new record starts
// with (State 0, Image I_IMAGENONE, no callbacks, flags, colours or
// measured width) but its text, as the cells a survey writes are. Its text
// is stored once for all compact cells that show it; since no pointer to it
// ever leaves the model, nothing outside can tell. Anything that asks for
// the record (CellOf, EnsureCell) turns a compact cell into a full record
// with a text of its own first. A compact cell with an empty text is a
// cell made by reading (TVM_GETITEMW), whose record has no text at all; a
// cell given an empty text gets a record. The slot converts to its full
// record only: null for a compact cell, which has no record to change.
struct TreeListCellSlot {
    uintptr_t Bits;
    bool IsEmpty() const { return Bits == 0; }
    bool IsCompact() const { return (Bits & 1) != 0; }
    TreeListSubItem* Record() const { return IsCompact() ? nullptr : reinterpret_cast<TreeListSubItem*>(Bits); }
    TreeListSharedText* Shared() const {
        return IsCompact() ? reinterpret_cast<TreeListSharedText*>(Bits & ~uintptr_t{1}) : nullptr;
    }
    operator TreeListSubItem*() const { return Record(); }
    TreeListCellSlot& operator=(TreeListSubItem* record) {
        Bits = reinterpret_cast<uintptr_t>(record);
        return *this;
    }
    void SetShared(TreeListSharedText* text) { Bits = reinterpret_cast<uintptr_t>(text) | 1; }
};

// ItemTables[0].Items is the item table, ItemTables[c].Cells (c >= 1) the
// cell table of column c; each has ItemCapacity + 1 slots.
union TreeListTable {
    TreeListChunkedTable<TreeListItem*> Items;
    TreeListChunkedTable<TreeListCellSlot> Cells;
};

// The lock over one state record. All messages arrive on the window's own
// thread, so the lock is a flag: a handler that needs the record takes it,
// and every path that hands control to other code (notifications,
// display-information requests, SetScrollInfo, sort comparisons) lets it go
// and takes it back afterwards. A message that arrives while the flag is
// still set is refused instead of waiting for a lock its own thread holds.
struct TreeListLock {
    bool Held;
    bool TryAcquire() {
        if (Held) return false;
        Held = true;
        return true;
    }
    void Acquire() { Held = true; }
    void Release() { Held = false; }
};

// Fixed-size slots (item records, caller data areas), carved from blocks:
// no per-item heap overhead, stable addresses. A freed slot goes on the
// free list; the blocks are returned when the last item goes (unless they
// are few: see ReleaseItemStorage), with the window, or when the caller
// data size changes.
struct TreeListSlotPool {
    void* Blocks;             // chain of blocks, each starts with the next pointer
    void* FreeSlots;          // chain of free slots, each starts with the next pointer
    size_t SlotSize;          // rounded up to the pointer size
    size_t NextBlockSlots;    // slots of the next block
    char* Cursor;             // unused part of the newest block
    char* CursorEnd;
    size_t BlockBytes;        // bytes of all blocks
};

// Cell records, short texts and shared texts, carved in turn from one chain
// of blocks so that the cells and texts of a row lie together in memory; a
// freed slot goes on the free list of its size class. Returned with the
// item pool.
struct TreeListArena {
    void* Blocks;             // chain of blocks, each starts with the next pointer
    char* Cursor;             // unused part of the newest block
    char* CursorEnd;
    size_t NextBlockBytes;
    size_t BlockBytes;        // bytes of all blocks
    void* FreeSlots[kArenaClasses];  // per class: slots of (class + 1) * kArenaStep bytes
};

// Where a compact cell's text is looked for before a new shared text is
// made: a fixed number of buckets of a few recently made texts each, found
// by hash. A text that recurs while it is still here (the same attribute
// or size text row after row) is stored once; a text pushed out stays as it
// is for the cells that show it. Fixed in size, so it never grows with the
// rows.
constexpr uint32_t kTextCacheBuckets = 4096;
constexpr uint32_t kTextCacheWays = 4;
struct TreeListTextCache {
    TreeListSharedText** Slots;   // kTextCacheBuckets * kTextCacheWays, made with the first shared text
};

// What the mouse has armed between a press and its button-up.
struct TreeListMouse {
    DWORD DragButtons;            // 1 left, 2 right: a drag is armed
    uint32_t DragItem, DragColumn;  // where it was armed
    POINT LastMousePos;           // client position of the last move
    BYTE ClickPending;            // a plain click on a selected item waits for the button-up
    BYTE EditOnButtonUp;          // the button-up of this click starts editing
};

// The in-place editor.
struct TreeListEdit {
    HWND Window;                  // the editor (child id 3); it stays, hidden, after an edit
    uint32_t Item, Column;        // the cell being edited; Item 0: no edit runs
    DWORD Kind;                   // 0 edit box, 1 drop-down combo box, 2 drop-down list
    DWORD Selection;              // the initial selection: start | end << 16
    BYTE Changed;                 // the text changed, or the edit began with a typed character
    BYTE CallbackText;            // the edited text is the parent's callback text
    WNDPROC PrevProc;             // the editor's procedure before subclassing
};

// The tracking tooltip.
struct TreeListToolTip {
    HWND Window;                  // the tooltip in use (TVM_SETTOOLTIPS swaps it)
    HWND Own;                     // the tooltip the control made; destroyed with the control
    uint32_t Item, Column;        // the cell whose tip is shown or pending; Item 0: none
    DWORD Delay;                  // 500-ms ticks before a delayed tip is shown
    int X, Y;                     // screen position of the tip
    WCHAR* Text;                  // the tip's text buffer
    uint32_t TextCapacity;        // in code units
    HFONT Font;                   // the font the tip is shown in
    WNDPROC PrevProc;             // the tooltip's procedure before subclassing
};

// Accessibility: the object answered to WM_GETOBJECT and the child ids of
// the items. An item gets a child id when a client first meets it (or an
// event names it) and keeps it until it is deleted; items no client has
// met cost nothing. Events are queued while the lock is held and sent
// when it is free (input/Accessibility.cpp).
struct TreeListAccessible;
struct TreeListAccessIds;
struct TreeListAccess {
    TreeListAccessible* Object;   // made on the first WM_GETOBJECT; one reference held
    TreeListAccessIds* Ids;       // child ids and queued events; made when first needed
    uint32_t FocusItem, FocusColumn;  // the focus last reported (item 0: none)
    BYTE ReorderPending;          // the rows changed by insertion, deletion or sorting
};

// What the model needs done to the child windows that upper layers own
// (the header, the tooltip, the editor). The model changes the state at
// once and records here what the windows must be told; input/ carries the
// requests out in the order they were recorded, when the message ends
// (window/ runs LeaveRecord) or before it acts on those windows itself.
// Each distinct request is queued once, so the queue never overflows.
enum class TreeListRequestKind : BYTE {
    HideToolTip,                  // deactivate the tip and stop its timer (unless a tip is due again)
    HideEditor,                   // hide the editor (unless an edit runs again)
    HeaderItemWidth,              // give header item Column its column's DisplayWidth
};
struct TreeListRequest {
    TreeListRequestKind Kind;
    BYTE Column;
};
constexpr uint32_t kMaxRequests = TL_MAX_COLUMNS + 2;
struct TreeListRequests {
    TreeListRequest Queue[kMaxRequests];
    uint32_t Count;
};

// The keyboard's state of one window (the type-ahead buffer is process-wide).
struct TreeListKeys {
    BYTE KeyHandled;              // the parent's answer to the last TVN_KEYDOWN
};

struct TreeListState {
    // Windows and handles
    HWND Window;
    TreeListLock Lock;
    HTHEME TreeTheme;
    HTHEME ButtonTheme;
    HIMAGELIST StateImages;       // image list 2; the value 1 is the theme marker
    HIMAGELIST NormalImages;      // image list 0
    HIMAGELIST CheckImages;       // image list 3; the value 1 is the theme marker
    HIMAGELIST SubItemImages;     // image list 4
    HFONT Font;                   // WM_SETFONT, or the shared normal font
    HFONT BoldFont;
    HFONT MeasuredFont;           // the font whose metrics were taken last
    HFONT DpiFont, DpiBoldFont;   // the control's own fonts when Dpi differs from the shared fonts' DPI
    HWND HeaderWindow;
    HDC MeasureDc;                // held by a MeasuringRun (Layout.h), else null

    // Colours and metrics
    COLORREF Colors[TLCS_COUNT];
    BYTE ColorSet[TLCS_COUNT];    // 1 = the slot holds an explicitly set colour
    int NormalImageCx, NormalImageCy;
    int StateImageCx, StateImageCy;
    int CheckImageCx, CheckImageCy;
    int SubItemImageCx, SubItemImageCy;
    BYTE OwnStateImages, OwnCheckImages, OwnSubItemImages;
    BYTE FixedItemHeight;         // ItemHeight was set by TVM_SETITEMHEIGHT
    int ItemHeight;
    UINT Dpi;                     // the DPI every fixed pixel size is scaled to
    int Indent;                   // pixels per level, 19 at creation
    int ExpandedImageOffset;      // 1 at creation
    int LineOffset;               // 7 at creation
    int TextHeight;
    int UnderlineOffset;
    int PitchAdjust;
    int EllipsisWidth;
    int BoldEllipsisWidth;

    // Rows and items
    TreeListTable ItemTables[TL_MAX_COLUMNS];
    uint32_t ItemCapacity;        // highest usable item number
    uint32_t ItemCount;           // live items
    uint32_t LastItemNumber;      // the number handed out last
    uint32_t ItemDataSize;        // bytes of every item's caller data area
    uint32_t FirstRootItem, LastRootItem;
    uint32_t CheckedItem;
    TreeListChunkedTable<uint32_t> RowTable;   // ItemCapacity entries (at least one); rows below ItemCount can be written
    uint32_t RowCount;
    int TreeWidth;                // content width without columns

    // Scrolling and geometry
    int ScrollX;                  // pixels
    int TopRow;                   // row index of the first row shown
    int ClientWidth, ClientHeight;
    int RowAreaHeight;            // client height below the header, never negative
    int HeaderHeight;
    int PageRows;                 // rows that fit, a partly visible last row included
    int FullPageRows;             // rows that fit entirely
    int HScrollPageCache, HScrollMaxCache, VScrollPageCache, VScrollMaxCache;

    // Styles
    DWORD Style;                  // copy of the window style
    DWORD ExStyle;                // TVS_EX_ and TLX_ bits

    // Selection and marks
    uint32_t SelectedCount;
    uint32_t SelectedItem, SelectedColumn;
    uint32_t CaretItem, CaretColumn;
    uint32_t DropHiliteItem, DropHiliteColumn;
    uint32_t InsertMarkItem;
    uint32_t MarkedColumnCount;

    // Columns
    uint32_t ColumnCount;         // 0 .. 32
    int ColumnX[TL_MAX_COLUMNS + 2];
    TreeListColumn Columns[TL_MAX_COLUMNS];
    int ColumnWeightSum;
    int WeightedWidth;
    int FixedWidthTotal;
    int WeightedColumnCount;

    // Text buffers lent to the parent by display-information requests
    WCHAR DispTextA[kDispTextSize];
    WCHAR DispTextB[kDispTextSize];

    // Ranges of a multiple selection, by mouse and keyboard
    uint32_t AnchorItem;          // the fixed end of a Shift range
    BYTE CtrlAnchor;              // the last Ctrl-click set AnchorItem

    TreeListMouse Mouse;
    TreeListKeys Keys;

    TreeListEdit Edit;
    TreeListToolTip ToolTip;
    TreeListAccess Access;
    TreeListRequests Requests;

    // A WM_PAINT that came while the lock was held: its area was validated
    // and is invalidated again once the lock is free.
    RECT DeferredPaint;
    BYTE PaintDeferred;

    // Flags
    BYTE Enabled, HasFocus, Themed, RootLines;
    BYTE Busy;                    // comparisons run with the lock released

    // Life of the record: the window procedure counts the messages running
    // on it, and a WM_NCDESTROY that arrives inside another message (a
    // parent destroying the window from a notification) leaves the freeing
    // to the outermost one.
    uint32_t MessageDepth;
    BYTE Detached;

    TreeListSlotPool ItemPool;
    TreeListArena Arena;
    TreeListTextCache TextCache;
    // The caller data areas by item number, each made on the first
    // TLM_GETEXTRAPTR for its item (most callers never ask), from their own pool.
    TreeListChunkedTable<BYTE*> CallerAreas;
    TreeListSlotPool CallerAreaPool;
};

// ---------------------------------------------------------------------------
// Small helpers for the recurring questions

// The number or code a handle argument stands for: values of 32 bits as
// they are, sign-extended 32-bit codes (64-bit TVI_ROOT and its kin) folded
// back, anything else kBadHandle.
inline uint32_t HandleValue(ULONG_PTR handle) {
    if constexpr (sizeof(ULONG_PTR) > 4) {
        const uint64_t high = static_cast<uint64_t>(handle) >> 32;
        if (high != 0 && high != 0xFFFFFFFFu) return kBadHandle;
    }
    return static_cast<uint32_t>(handle);
}

inline uint32_t HandleValue(const void* handle) { return HandleValue(reinterpret_cast<ULONG_PTR>(handle)); }

inline HTREEITEM ItemHandle(uint32_t n) { return reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(n)); }

// The record of item n, or null (0, beyond the tables, or an empty slot).
inline TreeListItem* ItemOf(const TreeListState& s, uint32_t n) {
    return (n != 0 && n <= s.ItemCapacity) ? s.ItemTables[0].Items[n] : nullptr;
}

// Turns the compact cell (n, c) into a full record with a text of its own;
// null when the memory cannot be had (the compact cell then stays). The
// cell's values do not change, so CellOf may do it on a const state.
TreeListSubItem* ExpandCompactCell(TreeListState& s, uint32_t n, uint32_t c);

// The record of cell (n, c) for 1 <= c < ColumnCount, or null, for writers
// (and for readers that hand the record's text to the parent). A compact
// cell gets its full record here (see TreeListCellSlot); readers use
// ViewCell, which never does.
inline TreeListSubItem* CellOf(const TreeListState& s, uint32_t n, uint32_t c) {
    if (c == 0 || c >= s.ColumnCount || n == 0 || n > s.ItemCapacity) return nullptr;
    const TreeListCellSlot slot = s.ItemTables[c].Cells[n];
    if (!slot.IsCompact()) return slot.Record();
    return ExpandCompactCell(const_cast<TreeListState&>(s), n, c);
}

// Cell (n, c) as its readers see it, served from a full record or from a
// compact cell without changing either: a compact cell reads as a new
// record (State 0, Image I_IMAGENONE, no callbacks, flags, colours or
// measured width) with its shared text, which must not leave the control
// (null for the empty text of a cell made by reading, as its record has).
// False (no cell) for a missing cell, a bad item or column.
class CellView {
public:
    CellView() = default;
    explicit CellView(const TreeListSubItem* record) : m_record(record), m_exists(record != nullptr) {
        if (record) {
            m_text = record->Text;
            m_length = record->TextLength;
        }
    }
    explicit CellView(const TreeListSharedText* shared)
        : m_text(shared->Length ? shared->Text : nullptr), m_length(shared->Length), m_exists(true) {}
    // A cell of a callback-text column that has no record: a new record's
    // values with a callback text.
    static CellView CallbackText() {
        CellView view;
        view.m_exists = true;
        view.m_callbacks = kCallbackText;
        return view;
    }

    explicit operator bool() const { return m_exists; }
    // The full record, or null for a compact cell (or none).
    const TreeListSubItem* Record() const { return m_record; }
    const WCHAR* Text() const { return m_text; }
    WORD TextLength() const { return m_length; }
    UINT State() const { return m_record ? m_record->State : 0; }
    int Image() const { return m_record ? m_record->Image : I_IMAGENONE; }
    BYTE Callbacks() const { return m_record ? m_record->Callbacks : m_callbacks; }
    BYTE Flags() const { return m_record ? m_record->Flags : 0; }
    COLORREF TextColor() const { return m_record ? m_record->TextColor : 0; }
    COLORREF BkColor() const { return m_record ? m_record->BkColor : 0; }
    // The cached text width, 0 when not measured (always for a compact cell).
    int TextWidth() const { return m_record ? m_record->TextWidth : 0; }

private:
    const TreeListSubItem* m_record = nullptr;
    const WCHAR* m_text = nullptr;
    WORD m_length = 0;
    BYTE m_callbacks = 0;
    bool m_exists = false;
};

inline CellView ViewCell(const TreeListState& s, uint32_t n, uint32_t c) {
    if (c == 0 || c >= s.ColumnCount || n == 0 || n > s.ItemCapacity) return CellView();
    const TreeListCellSlot slot = s.ItemTables[c].Cells[n];
    // Every item has a cell in a callback-text column, with or without a
    // record (whose callback bit is set when it is made).
    if (s.Columns[c].CallbackText && slot.IsEmpty())
        return s.ItemTables[0].Items[n] ? CellView::CallbackText() : CellView();
    if (const TreeListSharedText* shared = slot.Shared()) return CellView(shared);
    return CellView(slot.Record());
}

// Where the measured width of cell (n, c)'s text is kept: in its record,
// or for a compact cell drawn in the plain font in its shared text (a text
// measures the same in every cell that shows it, so measuring it once
// serves them all); nowhere for a compact cell drawn bold. Measuring a
// compact cell so changes no cell: its shared text is the model's own.
class TextWidthCache {
public:
    TextWidthCache(const TreeListState& s, uint32_t n, uint32_t c, bool bold) {
        if (c == 0 || c >= s.ColumnCount || n == 0 || n > s.ItemCapacity) return;
        const TreeListCellSlot slot = s.ItemTables[c].Cells[n];
        if (TreeListSubItem* record = slot.Record()) m_width = &record->TextWidth;
        else if (!bold) m_shared = slot.Shared();
        if (m_shared) m_value = m_shared->PlainWidth;
    }
    ~TextWidthCache() {
        if (m_shared && m_value > 0 && m_value < 0xFFFF) m_shared->PlainWidth = static_cast<WORD>(m_value);
    }
    TextWidthCache(const TextWidthCache&) = delete;
    TextWidthCache& operator=(const TextWidthCache&) = delete;
    // The width, 0 when not measured yet; what is written here is kept.
    int& Width() { return m_width ? *m_width : m_value; }

private:
    int* m_width = nullptr;
    TreeListSharedText* m_shared = nullptr;
    int m_value = 0;
};

// The text of cell (n, c) for reading only, without turning a compact cell
// into a record: null (length 0) when there is no cell or it has no stored
// text. The pointer must not leave the control (it may be shared).
inline const WCHAR* CellTextOf(const TreeListState& s, uint32_t n, uint32_t c, int* length) {
    const CellView cell = ViewCell(s, n, c);
    *length = cell.TextLength();
    return cell.Text();
}

inline TreeListState* StateOf(HWND hwnd) {
    return reinterpret_cast<TreeListState*>(::GetWindowLongPtrW(hwnd, 0));
}

inline bool HasStyle(const TreeListState& s, DWORD bits) { return (s.Style & bits) != 0; }
inline bool HasExStyle(const TreeListState& s, DWORD bits) { return (s.ExStyle & bits) != 0; }
// Several items may be selected at once.
inline bool Multi(const TreeListState& s) { return HasExStyle(s, TVS_EX_MULTISELECT); }

// Whether an item's state shows a check mark: the check bit under
// TLX_CHECKBIT, else state image 2.
inline bool IsCheckedState(const TreeListState& s, UINT state) {
    return HasExStyle(s, TLX_CHECKBIT) ? (state & kCheckBit) != 0 : (state & TVIS_STATEIMAGEMASK) == 0x2000;
}

// Takes the lock for a scope (for handlers that check first and then lock).
class LockGuard {
public:
    explicit LockGuard(TreeListState& s) : m_s(s) { m_s.Lock.Acquire(); }
    ~LockGuard() { m_s.Lock.Release(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    TreeListState& m_s;
};

// Lets the lock go for a scope when it is held, and takes it back after.
class LockRelease {
public:
    explicit LockRelease(TreeListState& s) : m_s(s), m_held(s.Lock.Held) {
        if (m_held) m_s.Lock.Release();
    }
    ~LockRelease() {
        if (m_held) m_s.Lock.Acquire();
    }
    LockRelease(const LockRelease&) = delete;
    LockRelease& operator=(const LockRelease&) = delete;

private:
    TreeListState& m_s;
    bool m_held;
};
