// Items: insertion with every placement code, deletion, reading and
// changing items and cells, the insert mark, cell colours and caller data.
#include "AccessEvents.h"
#include "Tables.h"
#include "Notify.h"
#include "Items.h"
#include "Rows.h"
#include "Scrolling.h"
#include "Selection.h"
#include "Sorting.h"
#include "Requests.h"

#include <algorithm>

namespace {

constexpr uint32_t kMaxExtraSize = 0x1000000;
constexpr COLORREF kNoColor = 0xFFFFFFFF;
WCHAR g_emptyText[1] = {0};

void SetBit(BYTE& bits, BYTE bit, bool on) {
    if (on) bits |= bit;
    else bits &= static_cast<BYTE>(~bit);
}

uint32_t& FirstChildRef(TreeListState& s, uint32_t parent) {
    return parent ? ItemOf(s, parent)->FirstChild : s.FirstRootItem;
}
uint32_t& LastChildRef(TreeListState& s, uint32_t parent) {
    return parent ? ItemOf(s, parent)->LastChild : s.LastRootItem;
}

// Links item n (record `item`, not yet in the chain) among the children of
// `parent`, right after `prev` (0: as the first child).
void LinkItem(TreeListState& s, uint32_t n, TreeListItem* item, uint32_t parent, uint32_t prev) {
    const uint32_t next = prev ? ItemOf(s, prev)->NextSibling : FirstChildRef(s, parent);
    item->Parent = parent;
    item->PrevSibling = prev;
    item->NextSibling = next;
    if (prev) ItemOf(s, prev)->NextSibling = n;
    else FirstChildRef(s, parent) = n;
    if (next) ItemOf(s, next)->PrevSibling = n;
    else LastChildRef(s, parent) = n;
}

void UnlinkItem(TreeListState& s, const TreeListItem* item) {
    if (item->PrevSibling) ItemOf(s, item->PrevSibling)->NextSibling = item->NextSibling;
    else FirstChildRef(s, item->Parent) = item->NextSibling;
    if (item->NextSibling) ItemOf(s, item->NextSibling)->PrevSibling = item->PrevSibling;
    else LastChildRef(s, item->Parent) = item->PrevSibling;
}

// The item after which the sorted insertion of `item` (number n) goes among
// the children of `parent`: a halving search over the sibling chain,
// ordered by the texts or by the caller's function.
uint32_t SortedPosition(TreeListState& s, uint32_t parent, uint32_t n, TreeListItem* item,
                        PFNTLINSERTCOMPARE function) {
    uint32_t count = 0;
    for (uint32_t c = FirstChildRef(s, parent); c; c = ItemOf(s, c)->NextSibling) ++count;
    if (count == 0) return 0;

    s.Busy = 1;
    LPCWSTR newText = item->Text ? item->Text : L"";
    int newLength = item->TextLength;
    if (!function && (item->Callbacks & kCallbackText)) {
        DispInfo info;
        RequestDispInfo(s, n, 0, TVIF_TEXT, true, &info, item);
        newText = info.text;
        newLength = info.textLength;
    }
    uint32_t start = FirstChildRef(s, parent);
    uint32_t lastSmaller = 0;
    uint32_t position = kBadHandle;
    while (count > 0 && position == kBadHandle) {
        const uint32_t half = count / 2;
        uint32_t probe = start;
        for (uint32_t k = 0; k < half; ++k) probe = ItemOf(s, probe)->NextSibling;
        const TreeListItem* p = ItemOf(s, probe);
        int order;
        if (function) {
            order = function(s.Window, ItemHandle(probe), p->Text ? p->Text : L"", newText, p->Param, item->Param);
        } else if (p->Callbacks & kCallbackText) {
            DispInfo info;
            if (!RequestDispInfo(s, probe, 0, TVIF_TEXT, false, &info)) break;
            p = ItemOf(s, probe);
            order = CompareTextsFoldAscii(newText, newLength, info.text, info.textLength);
        } else {
            order = CompareTextsFoldAscii(newText, newLength, p->Text ? p->Text : L"", p->TextLength);
        }
        if (order < 0) {
            count -= (count + 1) / 2;
        } else if (order > 0) {
            lastSmaller = probe;
            start = p->NextSibling;
            count -= half + 1;
        } else {
            position = p->PrevSibling;
        }
    }
    s.Busy = 0;
    return position == kBadHandle ? lastSmaller : position;
}

// The n-th child (counting from 1) of `parent`, or its last child when it
// has fewer.
uint32_t NthChild(TreeListState& s, uint32_t parent, uint32_t index) {
    uint32_t child = FirstChildRef(s, parent);
    for (uint32_t k = 1; k < index && child; ++k) {
        const uint32_t next = ItemOf(s, child)->NextSibling;
        if (!next) break;
        child = next;
    }
    return child;
}

// Fills a new record from the caller's TVITEMW; false when its text cannot
// be stored.
bool FillNewItem(TreeListState& s, TreeListItem* item, const TVITEMW& tv) {
    if (tv.mask & TVIF_STATE) item->State = tv.state & tv.stateMask & kCallerStateBits;
    else item->State = HasStyle(s, TVS_CHECKBOXES) && !HasExStyle(s, TLX_CHECKBIT) ? 0x1000 : 0;
    if (tv.mask & TVIF_PARAM) item->Param = tv.lParam;
    if (tv.mask & TVIF_IMAGE) {
        item->Image = tv.iImage;
        if (tv.iImage == I_IMAGECALLBACK) item->Callbacks |= kCallbackImage;
    }
    if (tv.mask & TVIF_SELECTEDIMAGE) {
        item->SelectedImage = tv.iSelectedImage;
        if (tv.iSelectedImage == I_IMAGECALLBACK) item->Callbacks |= kCallbackSelectedImage;
    }
    if (!(tv.mask & TVIF_CHILDREN)) item->Flags = kFlagChildrenAuto;
    else if (tv.cChildren == I_CHILDRENCALLBACK) item->Callbacks |= kCallbackChildren;
    else if (tv.cChildren == 1) item->Flags = kFlagHasChildren;
    else if (tv.cChildren != 0) item->Flags = kFlagChildrenAuto;
    if (HasStyle(s, TVS_SINGLEEXPAND)) item->State &= ~TVIS_EXPANDED;
    item->State |= TVIS_EXPANDEDONCE;
    if ((tv.mask & TVIF_TEXT) && tv.pszText == LPSTR_TEXTCALLBACKW) {
        item->Callbacks |= kCallbackText;
        return true;
    }
    return StoreText(s, item->Text, item->TextLength, (tv.mask & TVIF_TEXT) ? tv.pszText : L"");
}

// Removes every reference the state keeps to item n.
void ForgetItem(TreeListState& s, uint32_t n) {
    if (s.SelectedItem == n) s.SelectedItem = s.SelectedColumn = 0;
    if (s.CaretItem == n) s.CaretItem = s.CaretColumn = 0;
    if (s.AnchorItem == n) {
        s.AnchorItem = 0;
        s.CtrlAnchor = 0;
    }
    if (s.DropHiliteItem == n) s.DropHiliteItem = s.DropHiliteColumn = 0;
    if (s.InsertMarkItem == n) s.InsertMarkItem = 0;
    if (s.CheckedItem == n) s.CheckedItem = 0;
    if (s.Mouse.DragItem == n) {
        s.Mouse.DragItem = s.Mouse.DragColumn = 0;
        s.Mouse.DragButtons = 0;
    }
    if (s.Edit.Item == n) ForgetEdit(s);
    if (s.ToolTip.Item == n) ForgetToolTip(s);
}

// Deletes the descendants of `top`, bottom-up, last child first, without
// touching the rows; false when `top` vanished meanwhile.
bool DeleteDescendants(TreeListState& s, uint32_t top) {
    uint32_t current = top;
    for (;;) {
        const TreeListItem* item = ItemOf(s, current);
        if (!item) {
            if (current == top) return false;
            current = top;   // the parent deleted part of the subtree: start again from the top
            continue;
        }
        if (item->LastChild) {
            current = item->LastChild;
            continue;
        }
        if (current == top) return true;
        const uint32_t parent = item->Parent;
        DeleteItem(s, current, false);
        current = parent;
    }
}

void ClampTopRow(TreeListState& s) {
    const int top = std::min(s.TopRow, MaxTopRow(s));
    if (top == s.TopRow) return;
    s.TopRow = top;
    ::SetScrollPos(s.Window, SB_VERT, top, TRUE);
    RepaintRows(s);
}

// Stores a new text or the callback marker in (text, length, callbacks).
bool SetText(TreeListState& s, WCHAR*& text, WORD& length, BYTE& callbacks, LPCWSTR source) {
    if (source == LPSTR_TEXTCALLBACKW) {
        FreeText(s, text, length);
        callbacks |= kCallbackText;
        return true;
    }
    if (!StoreText(s, text, length, source)) return false;
    callbacks &= static_cast<BYTE>(~kCallbackText);
    return true;
}

// Copies a text into the caller's TVITEMW (or lends the stored pointer).
void GetText(TVITEMW& tv, const WCHAR* text, WORD length, bool emptyCell) {
    if (tv.mask & TLIF_DIRECTTEXT) {
        tv.pszText = text ? const_cast<WCHAR*>(text) : g_emptyText;
        tv.cchTextMax = emptyCell ? 0 : length + 1;
        return;
    }
    if (tv.cchTextMax < 1 || !tv.pszText) return;
    if (!text) {
        text = L"";
        length = 0;
    }
    const int units = std::min<int>(length + 1, tv.cchTextMax);
    for (int k = 0; k < units - 1; ++k) tv.pszText[k] = text[k];
    tv.pszText[units - 1] = 0;
}

// Changes the selected bit of item n through the selection routine; false
// when the item vanished. `changed` becomes true when the routine reports 1.
bool ChangeSelectedBit(TreeListState& s, uint32_t n, uint32_t column, bool select, bool& changed) {
    int result;
    if (select) {
        result = SelectCell(s, n, column, 0);
    } else {
        result = SelectCell(s, 0, 0, 0);
        const TreeListItem* item = ItemOf(s, n);
        if (HasExStyle(s, TVS_EX_MULTISELECT) && item && (item->State & TVIS_SELECTED)) ToggleSelection(s, n, 0);
    }
    if (result == 1) changed = true;
    return ItemOf(s, n) != nullptr;
}

LRESULT SetItemForm(TreeListState& s, uint32_t n, TreeListItem* item, const TVITEMW& tv) {
    bool redraw = false;
    if (tv.mask & TVIF_PARAM) item->Param = tv.lParam;
    if ((tv.mask & TVIF_IMAGE) && tv.iImage != item->Image) {
        item->Image = tv.iImage;
        SetBit(item->Callbacks, kCallbackImage, tv.iImage == I_IMAGECALLBACK);
        if (!(item->State & TVIS_SELECTED) && s.NormalImages) redraw = true;
    }
    if ((tv.mask & TVIF_SELECTEDIMAGE) && tv.iSelectedImage != item->SelectedImage) {
        item->SelectedImage = tv.iSelectedImage;
        SetBit(item->Callbacks, kCallbackSelectedImage, tv.iSelectedImage == I_IMAGECALLBACK);
        if ((item->State & TVIS_SELECTED) && s.NormalImages) redraw = true;
    }
    if (tv.mask & TVIF_CHILDREN) {
        const BYTE callbacks = item->Callbacks;
        const BYTE flags = item->Flags;
        SetBit(item->Callbacks, kCallbackChildren, tv.cChildren == I_CHILDRENCALLBACK);
        if (tv.cChildren == I_CHILDRENCALLBACK || tv.cChildren == 0 || tv.cChildren == 1) {
            SetBit(item->Flags, kFlagHasChildren, tv.cChildren == 1);
        } else {
            item->Flags |= kFlagChildrenAuto;
            SetBit(item->Flags, kFlagHasChildren, item->FirstChild != 0);
        }
        if (callbacks != item->Callbacks || flags != item->Flags) redraw = true;
    }
    if (tv.mask & TVIF_TEXT) {
        if (!SetText(s, item->Text, item->TextLength, item->Callbacks, tv.pszText)) return 0;
        item->TextWidth = 0;
        redraw = true;
        AccessItemEvent(s, EVENT_OBJECT_NAMECHANGE, n);
    }
    if (tv.mask & TVIF_STATE) {
        UINT mask = tv.stateMask & kCallerStateBits;
        if (HasStyle(s, TVS_SINGLEEXPAND)) mask &= ~TVIS_EXPANDED;
        const UINT d = (tv.state ^ item->State) & mask;
        // The selected bit goes through the selection routine, and the
        // expanded bit of an item with children through expansion: neither
        // changes here, so that no row rebuild the parent causes from the
        // notifications meanwhile sees a bit its rows do not follow.
        UINT direct = mask & ~TVIS_SELECTED;
        if (item->FirstChild) direct &= ~TVIS_EXPANDED;
        item->State = (item->State & ~direct) | (tv.state & direct);
        if ((d & (TVIS_OVERLAYMASK | TVIS_CUT)) && s.NormalImages) redraw = true;
        if (d & TVIS_STATEIMAGEMASK) {
            if (s.StateImages) redraw = true;
            if (IsCheckedState(s, item->State)) s.CheckedItem = n;
            else if (s.CheckedItem == n) s.CheckedItem = 0;
            AccessItemEvent(s, EVENT_OBJECT_STATECHANGE, n);
        }
        if (d & (TVIS_DROPHILITED | TVIS_BOLD)) {
            item->TextWidth = 0;
            redraw = true;
        }
        if (d & TVIS_SELECTED) {
            if (!ChangeSelectedBit(s, n, 0, (tv.state & TVIS_SELECTED) != 0, redraw)) return 0;
            item = ItemOf(s, n);
        }
        const bool wantExpanded = (tv.state & TVIS_EXPANDED) != 0;
        if ((d & TVIS_EXPANDED) && ((item->State & TVIS_EXPANDED) != 0) != wantExpanded) {
            if (!item->FirstChild) {
                // Children the parent removed meanwhile: no rows follow the bit.
                item->State ^= TVIS_EXPANDED;
            } else if (ToggleExpansion(s, n, 0) != 0) {
                if (redraw && PageRowOf(s, n) >= 0) RepaintCell(s, n, 0);
                return 0;
            }
            item = ItemOf(s, n);
        }
    }
    if (redraw && item->Row) RepaintCell(s, n, 0);
    return 1;
}

LRESULT SetCellForm(TreeListState& s, uint32_t n, uint32_t c, const TVITEMW& given) {
    TVITEMW tv = given;
    if (s.Columns[c].CallbackText) {
        // The column's texts are the parent's: a given text is not kept,
        // and a cell gets a record only for an image or a state.
        tv.mask &= ~TVIF_TEXT;
        if (!(tv.mask & (TVIF_IMAGE | TVIF_STATE))) {
            TreeListItem* item = ItemOf(s, n);
            if (tv.mask & TVIF_PARAM) item->Param = tv.lParam;
            if (item->Row) RepaintCell(s, n, c);
            return 1;
        }
    }
    // A text alone (no image, no state) for a cell that has no record yet
    // is stored compact: the cell's other values are those a new record
    // starts with, and its text is shared with equal ones. An empty text
    // is stored in a record: a compact cell with an empty text is one made
    // by reading, which has no text at all.
    if ((tv.mask & TVIF_TEXT) && !(tv.mask & (TVIF_IMAGE | TVIF_STATE)) && tv.pszText != LPSTR_TEXTCALLBACKW &&
        tv.pszText && tv.pszText[0] && CanStoreCompactText(s, n, c)) {
        TreeListItem* item = ItemOf(s, n);
        if (tv.mask & TVIF_PARAM) item->Param = tv.lParam;
        if (!StoreCompactText(s, n, c, tv.pszText)) return 0;
        if (item->Row) RepaintCell(s, n, c);
        return 1;
    }
    TreeListSubItem* cell = EnsureCell(s, n, c);
    if (!cell) return 0;
    TreeListItem* item = ItemOf(s, n);
    bool redraw = false;
    if (tv.mask & TVIF_PARAM) item->Param = tv.lParam;
    if ((tv.mask & TVIF_IMAGE) && tv.iImage != cell->Image) {
        cell->Image = tv.iImage;
        SetBit(cell->Callbacks, kCallbackImage, tv.iImage == I_IMAGECALLBACK);
        if (s.NormalImages) redraw = true;
    }
    if (tv.mask & TVIF_TEXT) {
        if (!SetText(s, cell->Text, cell->TextLength, cell->Callbacks, tv.pszText)) return 0;
        cell->TextWidth = 0;
        redraw = true;
    }
    if (tv.mask & TVIF_STATE) {
        const UINT mask = tv.stateMask & kCellStateMask;
        const UINT d = (tv.state ^ cell->State) & mask;
        cell->State = (cell->State & ~mask) | (tv.state & mask);
        redraw = true;
        if (d & (TVIS_DROPHILITED | TVIS_BOLD)) cell->TextWidth = 0;
        UINT itemMask = tv.stateMask;
        if (HasStyle(s, TVS_SINGLEEXPAND)) itemMask &= ~TVIS_EXPANDED;
        const UINT itemChange = (tv.state ^ item->State) & itemMask;
        if ((itemChange & TVIS_EXPANDED) && item->FirstChild) {
            if (ToggleExpansion(s, n, 0) != 0) return 0;
            if (!ItemOf(s, n)) return 0;
        }
        if (itemChange & TVIS_SELECTED) {
            const uint32_t column = HasExStyle(s, TLX_CELLSELECT) ? c : 0;
            bool selected = false;
            if (!ChangeSelectedBit(s, n, column, (tv.state & TVIS_SELECTED) != 0, selected)) return 0;
        }
        if (!CellOf(s, n, c)) return 0;
    }
    if (redraw && ItemOf(s, n)->Row) RepaintCell(s, n, c);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Insertion

uint32_t InsertItem(TreeListState& s, const TVINSERTSTRUCTW& insert) {
    if (s.Busy) return 0;
    const TVITEMW& tv = insert.item;
    uint32_t given = HandleValue(insert.hParent);
    if (given == kHandleRoot) given = 0;
    if (given && !ItemOf(s, given)) return 0;
    const uint32_t after = HandleValue(insert.hInsertAfter);
    const auto function = reinterpret_cast<PFNTLINSERTCOMPARE>(tv.hItem);
    if (after == kHandleSortFn && !function) return 0;

    if (!ReserveItemSlot(s)) return 0;
    TreeListItem* item = AllocItemRecord(s);
    if (!item) return 0;
    if (!FillNewItem(s, item, tv)) {
        FreeItemRecord(s, item);
        return 0;
    }
    const uint32_t n = TakeItemNumber(s);

    // Where the item goes: under `parent`, right after `prev` (0 = first).
    uint32_t parent = given;
    uint32_t prev;
    if (after == kHandleRoot) {
        parent = 0;
        prev = s.LastRootItem;
    } else if (after == kHandleFirst) {
        prev = 0;
    } else if (after == kHandleSort || after == kHandleSortFn) {
        prev = SortedPosition(s, parent, n, item, after == kHandleSortFn ? function : nullptr);
    } else if (after == kHandleAfterParent) {
        prev = given ? given : s.LastRootItem;
        if (given) parent = ItemOf(s, given)->Parent;
    } else if (after == kHandleBeforeParent) {
        prev = given ? ItemOf(s, given)->PrevSibling : 0;
        if (given) parent = ItemOf(s, given)->Parent;
    } else if (after >= kHandleIndexBase && after - kHandleIndexBase <= kHandleIndexMax) {
        const uint32_t index = after - kHandleIndexBase;
        prev = index ? NthChild(s, parent, index) : 0;
    } else if (const TreeListItem* a = ItemOf(s, after); a && a->Parent == parent) {
        prev = after;
    } else {
        prev = LastChildRef(s, parent);
    }

    TreeListItem* parentItem = ItemOf(s, parent);
    const bool hadChildren = parentItem ? parentItem->FirstChild != 0 : s.FirstRootItem != 0;
    if (parentItem) {
        item->Level = parentItem->Level + 1;
        // Only the given parent gains the children flag; an item placed one
        // level up (or at the top) leaves it as it was.
        if (parent == given && (parentItem->Flags & kFlagChildrenAuto)) parentItem->Flags |= kFlagHasChildren;
    }
    const bool select = (item->State & TVIS_SELECTED) != 0;
    item->State &= ~TVIS_SELECTED;   // selecting it below counts it
    s.ItemTables[0].Items[n] = item;
    LinkItem(s, n, item, parent, prev);
    ++s.ItemCount;

    if (!(parentItem && !(parentItem->State & TVIS_EXPANDED) && hadChildren)) {
        // After a hidden sibling (which has no row) the rows are built from
        // the parent.
        uint32_t from = prev ? prev : parent;
        if (from && !ItemOf(s, from)->Row) from = parent;
        if (from == 0) RebuildRows(s, 0);
        else if (ItemOf(s, from)->Row) RebuildRows(s, from);
    }
    if (item->Row) AccessRowsReordered(s);
    if (select) SelectCell(s, n, 0, 0);
    return n;
}

// ---------------------------------------------------------------------------
// Deletion

bool DeleteItem(TreeListState& s, uint32_t n, bool rows) {
    // While a sort or a sorted insertion walks the sibling chains with the
    // lock let go, no item may vanish from under it, whichever message
    // (collapse-reset, insert mark) asks for the deletion.
    if (s.Busy) return false;
    if (!DeleteDescendants(s, n)) return false;
    TreeListItem* item = ItemOf(s, n);
    if (s.SelectedItem == n) {
        const uint32_t column = s.SelectedColumn;
        const TVITEMW itemOld =
            NotifyItem(TLIF_COLUMN | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, n,
                       CellState(s, n, column) & ~TVIS_SELECTED, column, item->Param);
        const TVITEMW itemNew = NotifyItem(TLIF_COLUMN | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, 0, 0, 0, 0);
        SendTreeViewNotify(s, TVN_SELCHANGEDW, 0, itemOld, itemNew);
        if (!(item = ItemOf(s, n))) return false;
        if (s.SelectedItem == n) s.SelectedItem = s.SelectedColumn = 0;
    }
    SendTreeViewNotify(s, TVN_DELETEITEMW, 0,
                       NotifyItem(TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, n, item->State, 0, item->Param), TVITEMW{});
    // The parent may have deleted the item, or given it new children.
    while ((item = ItemOf(s, n)) && item->FirstChild) {
        if (!DeleteDescendants(s, n)) return false;
    }
    if (!item) return false;

    ForgetItem(s, n);
    AccessItemDeleted(s, n);
    const uint32_t parent = item->Parent;
    const uint32_t prev = item->PrevSibling;
    const bool hadSiblings = item->PrevSibling || item->NextSibling;
    const bool hadRow = item->Row != 0;
    if (hadRow) AccessRowsReordered(s);
    UnlinkItem(s, item);
    TreeListItem* parentItem = ItemOf(s, parent);
    if (parentItem && !parentItem->FirstChild) parentItem->Flags &= ~kFlagHasChildren;
    FreeCellsOf(s, n);
    FreeCallerArea(s, n);
    s.ItemTables[0].Items[n] = nullptr;
    FreeText(s, item->Text, item->TextLength);

    if (rows) {
        if (hadSiblings) {
            // A first child with later siblings rebuilds from its parent.
            if (hadRow) RebuildRows(s, prev ? prev : parent);
        } else if (!parentItem || parentItem->Row) {
            RebuildRows(s, parent);
        }
    }
    if ((item->State & TVIS_SELECTED) && s.SelectedCount) --s.SelectedCount;
    FreeItemRecord(s, item);
    if (--s.ItemCount == 0) ReleaseItemStorage(s);
    ClampTopRow(s);
    return true;
}

bool DeleteAllItems(TreeListState& s) {
    if (s.Busy || !s.ItemCount) return false;
    while (s.LastRootItem) DeleteItem(s, s.LastRootItem, false);
    s.RowCount = 0;
    ClampTopRow(s);
    UpdateVScroll(s);
    RepaintRows(s);
    return true;
}

// ---------------------------------------------------------------------------
// Changing items and cells

LRESULT SetItem(TreeListState& s, const TVITEMW& tv) {
    const uint32_t n = HandleValue(tv.hItem);
    TreeListItem* item = ItemOf(s, n);
    if (!item) return 0;
    const uint32_t column = (tv.mask & TLIF_COLUMN) ? static_cast<uint32_t>(tv.cChildren) : 0;
    if (column == 0) return SetItemForm(s, n, item, tv);
    if (column >= s.ColumnCount) return 0;
    return SetCellForm(s, n, column, tv);
}

// ---------------------------------------------------------------------------
// Message handlers

LRESULT DeleteItems(TreeListState& s, uint32_t n, bool childrenOnly) {
    if (s.Busy) return 0;
    if (n == kHandleRoot || (n == 0 && s.ItemCount)) return DeleteAllItems(s) ? 1 : 0;
    if (!childrenOnly) return DeleteItem(s, n, true) ? 1 : 0;

    const TreeListItem* item = ItemOf(s, n);
    if (!item || !item->FirstChild) return 0;
    while ((item = ItemOf(s, n)) && item->LastChild) DeleteItem(s, item->LastChild, false);
    if (!item) return 0;
    if (item->Row) RebuildRows(s, n);
    return 1;
}

LRESULT GetItem(TreeListState& s, TVITEMW& tv) {
    const uint32_t n = HandleValue(tv.hItem);
    const TreeListItem* item = ItemOf(s, n);
    if (!item) return 0;
    const uint32_t column = (tv.mask & TLIF_COLUMN) ? static_cast<uint32_t>(tv.cChildren) : 0;
    if (column != 0) {
        if (column >= s.ColumnCount) return 0;
        // A cell of a callback-text column without a record reads as a new
        // record with no text, and reading makes none.
        if (s.Columns[column].CallbackText && s.ItemTables[column].Cells[n].IsEmpty()) {
            if (tv.mask & TVIF_PARAM) tv.lParam = item->Param;
            if (tv.mask & TVIF_IMAGE) tv.iImage = I_IMAGENONE;
            if (tv.mask & TVIF_TEXT) GetText(tv, nullptr, 0, true);
            if (tv.mask & TVIF_STATE) tv.state = item->State & 0x11 & tv.stateMask;
            return 1;
        }
        // A missing cell is made by reading it. Where it can be, it is made
        // compact with an empty text, so that reading every row (an
        // export) costs a table slot for each empty cell, not a record.
        if (!(tv.mask & TLIF_DIRECTTEXT) && s.ItemTables[column].Cells[n].IsEmpty() &&
            CanStoreCompactText(s, n, column) && !StoreCompactText(s, n, column, L"")) {
            return 0;
        }
        // A compact cell is read as it is; only a lent text pointer needs
        // the cell's own copy of its text.
        if (const TreeListSharedText* shared = s.ItemTables[column].Cells[n].Shared();
            shared && !(tv.mask & TLIF_DIRECTTEXT)) {
            if (tv.mask & TVIF_PARAM) tv.lParam = item->Param;
            if (tv.mask & TVIF_IMAGE) tv.iImage = I_IMAGENONE;
            if (tv.mask & TVIF_TEXT) GetText(tv, shared->Text, shared->Length, false);
            if (tv.mask & TVIF_STATE) tv.state = 0;
            return 1;
        }
        const TreeListSubItem* cell = EnsureCell(s, n, column);
        if (!cell) return 0;
        if (tv.mask & TVIF_PARAM) tv.lParam = item->Param;
        if (tv.mask & TVIF_IMAGE) tv.iImage = cell->Image;
        if (tv.mask & TVIF_TEXT) GetText(tv, cell->Text, cell->TextLength, !cell->Text);
        if (tv.mask & TVIF_STATE) tv.state = cell->State & tv.stateMask & kCellStateMask;
        return 1;
    }
    if (tv.mask & TVIF_PARAM) tv.lParam = item->Param;
    if (tv.mask & TVIF_IMAGE) tv.iImage = item->Image;
    if (tv.mask & TVIF_SELECTEDIMAGE) tv.iSelectedImage = item->SelectedImage;
    if (tv.mask & (TVIF_CHILDREN | TLIF_COLUMN)) {
        tv.cChildren = (item->Callbacks & kCallbackChildren) ? I_CHILDRENCALLBACK : (item->FirstChild ? 1 : 0);
    }
    if (tv.mask & TVIF_STATE) tv.state = item->State & tv.stateMask & kCallerStateBits;
    if (tv.mask & TVIF_TEXT) GetText(tv, item->Text, item->TextLength, false);
    return 1;
}

UINT ItemStateOf(const TreeListState& s, uint32_t n) {
    const TreeListItem* item = ItemOf(s, n);
    return item ? item->State & kCallerStateBits : 0;
}

LRESULT SetInsertMark(TreeListState& s, uint32_t target, bool before) {
    // The mark is an item: it can be neither removed nor made while busy.
    if (s.Busy) return 0;
    LRESULT result = 0;
    if (s.InsertMarkItem) {
        result = DeleteItem(s, s.InsertMarkItem, true) ? 1 : 0;
        s.InsertMarkItem = 0;
    }
    if (target == 0) return result;
    const TreeListItem* item = ItemOf(s, target);
    if (!item) return 0;

    TVINSERTSTRUCTW insert = {};
    insert.hParent = ItemHandle(item->Parent);
    if (!before) insert.hInsertAfter = ItemHandle(target);
    else insert.hInsertAfter = item->PrevSibling ? ItemHandle(item->PrevSibling) : TVI_FIRST;
    insert.item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.iImage = insert.item.iSelectedImage = I_IMAGENONE;
    const uint32_t mark = InsertItem(s, insert);
    TreeListItem* markItem = ItemOf(s, mark);
    if (!markItem) return 0;
    const COLORREF color = s.Colors[TLCS_INSERT_ROW];
    markItem->Flags |= kFlagOwnBkColor;
    markItem->BkColor = color;
    for (uint32_t c = 1; c < s.ColumnCount; ++c) {
        TVITEMW cell = {};
        cell.mask = TLIF_COLUMN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        cell.hItem = ItemHandle(mark);
        cell.iImage = cell.iSelectedImage = I_IMAGENONE;
        cell.cChildren = static_cast<int>(c);
        SetItem(s, cell);
        if (TreeListSubItem* sub = CellOf(s, mark, c)) {
            sub->Flags |= kFlagOwnBkColor;
            sub->BkColor = color;
        }
    }
    s.InsertMarkItem = mark;
    return static_cast<LRESULT>(mark);
}

LRESULT GetCellColor(const TreeListState& s, uint32_t n, uint32_t column, bool text) {
    const TreeListItem* item = ItemOf(s, n);
    const BYTE bit = text ? kFlagOwnTextColor : kFlagOwnBkColor;
    if (!item) return -1;
    if (column == 0) {
        if (!(item->Flags & bit)) return -1;
        return static_cast<LONG>(text ? item->TextColor : item->BkColor);
    }
    const CellView cell = ViewCell(s, n, column);
    if (!(cell.Flags() & bit)) return -1;
    return static_cast<LONG>(text ? cell.TextColor() : cell.BkColor());
}

LRESULT SetCellColor(TreeListState& s, uint32_t n, uint32_t column, COLORREF color, bool text) {
    const BYTE bit = text ? kFlagOwnTextColor : kFlagOwnBkColor;
    TreeListItem* item = ItemOf(s, n);
    if (!item) return -1;
    BYTE* flags;
    COLORREF* slot;
    if (column == 0) {
        flags = &item->Flags;
        slot = text ? &item->TextColor : &item->BkColor;
    } else {
        TreeListSubItem* cell = column < s.ColumnCount ? EnsureCell(s, n, column) : nullptr;
        if (!cell) return -1;
        flags = &cell->Flags;
        slot = text ? &cell->TextColor : &cell->BkColor;
    }
    const COLORREF previous = (*flags & bit) ? *slot : kNoColor;
    SetBit(*flags, bit, color != kNoColor);
    if (color != kNoColor) *slot = color;
    if (color != previous) RepaintCell(s, n, column);
    return static_cast<LONG>(previous);
}

LRESULT SetExtraSize(TreeListState& s, ULONG_PTR size) {
    if (size > kMaxExtraSize) return -1;
    if (s.ItemCount) return 0;
    ReleasePools(s);
    s.ItemDataSize = static_cast<uint32_t>(size);
    return static_cast<LRESULT>(size);
}
