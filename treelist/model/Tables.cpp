// Item and row tables, item numbers, the record pool and arena, and text
// ownership.
#include "Memory.h"
#include "Operations.h"

#include <cstring>
#include <cwchar>

namespace {

// Pool blocks start at 64 slots and double up to 64 KiB, so that an unused
// tail never costs much, whatever the size of the caller data.
constexpr size_t kPoolFirstBlockSlots = 64;
constexpr size_t kPoolMaxBlockBytes = 65536;
// Arena blocks start at 4 KiB and double up to 64 KiB.
constexpr size_t kArenaFirstBlockBytes = 4096;
constexpr size_t kArenaMaxBlockBytes = 65536;
// The block header (the chain pointer), padded so that slots stay aligned.
constexpr size_t kPoolBlockHeader = 16;

constexpr size_t kCellClass = (sizeof(TreeListSubItem) + kArenaStep - 1) / kArenaStep;
static_assert(kCellClass <= kArenaClasses, "a cell record fits an arena slot");

void FreeBlockChain(void* block) {
    while (block) {
        void* next = *static_cast<void**>(block);
        TlFree(block);
        block = next;
    }
}

// A slot of k * kArenaStep bytes (1 <= k <= kArenaClasses), not zeroed;
// null when no block can be had.
void* ArenaTake(TreeListArena& arena, size_t k) {
    if (void* slot = arena.FreeSlots[k - 1]) {
        arena.FreeSlots[k - 1] = *static_cast<void**>(slot);
        return slot;
    }
    const size_t bytes = k * kArenaStep;
    if (static_cast<size_t>(arena.CursorEnd - arena.Cursor) < bytes) {
        // The rest of the old block (under one slot of the largest class) stays unused.
        const size_t size = arena.NextBlockBytes ? arena.NextBlockBytes : kArenaFirstBlockBytes;
        char* block = static_cast<char*>(TlAlloc(size));
        if (!block) return nullptr;
        *reinterpret_cast<void**>(block) = arena.Blocks;
        arena.Blocks = block;
        arena.Cursor = block + kPoolBlockHeader;
        arena.CursorEnd = block + size;
        arena.NextBlockBytes = size * 2 <= kArenaMaxBlockBytes ? size * 2 : size;
    }
    void* slot = arena.Cursor;
    arena.Cursor += bytes;
    return slot;
}

void ArenaGive(TreeListArena& arena, void* slot, size_t k) {
    *static_cast<void**>(slot) = arena.FreeSlots[k - 1];
    arena.FreeSlots[k - 1] = slot;
}

// A text buffer is preceded by one code unit that says where it came from:
// its arena class, or 0 for the heap (a text too long for the arena).
WCHAR* TakeText(TreeListState& s, size_t n) {
    const size_t k = ((n + 2) * sizeof(WCHAR) + kArenaStep - 1) / kArenaStep;
    WCHAR* buffer = k <= kArenaClasses ? static_cast<WCHAR*>(ArenaTake(s.Arena, k))
                                       : static_cast<WCHAR*>(TlAlloc((n + 2) * sizeof(WCHAR)));
    if (!buffer) return nullptr;
    buffer[0] = static_cast<WCHAR>(k <= kArenaClasses ? k : 0);
    return buffer + 1;
}

void FreeCell(TreeListState& s, TreeListSubItem*& cell) {
    if (!cell) return;
    FreeText(s, cell->Text, cell->TextLength);
    ArenaGive(s.Arena, cell, kCellClass);
    cell = nullptr;
}

// A table of `slots` pointers, or null when its byte count does not fit in
// 32 bits or the memory cannot be had.
template <class T>
T** AllocPointerTable(uint64_t slots) {
    const uint64_t bytes = slots * sizeof(T*);
    if (bytes > 0xFFFFFFFFu) return nullptr;
    return static_cast<T**>(TlAlloc(static_cast<size_t>(bytes)));
}

}  // namespace

bool CreateTables(TreeListState& s) {
    s.ItemTables[0].Items = static_cast<TreeListItem**>(TlAllocZero(sizeof(TreeListItem*)));
    s.RowTable = static_cast<uint32_t*>(TlAllocZero(sizeof(uint32_t)));
    s.ToolTip.Text = static_cast<WCHAR*>(TlAllocZero(kToolTipTextInitial * sizeof(WCHAR)));
    if (!s.ItemTables[0].Items || !s.RowTable || !s.ToolTip.Text) {
        FreeTables(s);
        return false;
    }
    s.ToolTip.TextCapacity = kToolTipTextInitial;
    return true;
}

void FreeTables(TreeListState& s) {
    for (uint32_t c = 1; c < TL_MAX_COLUMNS; ++c) {
        if (s.ItemTables[c].Cells) FreeColumnTable(s, c);
    }
    if (TreeListItem** items = s.ItemTables[0].Items) {
        for (uint32_t n = 1; n <= s.ItemCapacity; ++n) {
            if (items[n]) FreeText(s, items[n]->Text, items[n]->TextLength);
        }
    }
    s.ItemCount = 0;
    ReleasePools(s);
    TlFree(s.ItemTables[0].Items);
    s.ItemTables[0].Items = nullptr;
    TlFree(s.RowTable);
    s.RowTable = nullptr;
    TlFree(s.ToolTip.Text);
    s.ToolTip.Text = nullptr;
    s.ToolTip.TextCapacity = 0;
    s.ItemCapacity = 0;
    s.RowCount = 0;
}

bool GrowTables(TreeListState& s) {
    const uint64_t old = s.ItemCapacity;
    const uint64_t n = old + old / 2 + 64;
    if (n + 1 > 0xFFFFFFFFu || n * sizeof(uint32_t) > 0xFFFFFFFFu) return false;

    // The item table and the cell tables of columns 1 and up.
    const uint32_t tableCount = s.ColumnCount > 1 ? s.ColumnCount : 1;
    TreeListTable tables[TL_MAX_COLUMNS] = {};
    uint32_t* rows = static_cast<uint32_t*>(TlAlloc(static_cast<size_t>(n * sizeof(uint32_t))));
    tables[0].Items = AllocPointerTable<TreeListItem>(n + 1);
    bool ok = rows && tables[0].Items;
    for (uint32_t c = 1; ok && c < tableCount; ++c) {
        tables[c].Cells = AllocPointerTable<TreeListSubItem>(n + 1);
        ok = tables[c].Cells != nullptr;
    }
    if (!ok) {
        TlFree(rows);
        for (uint32_t c = 0; c < tableCount; ++c) TlFree(tables[c].Items);
        return false;
    }

    const size_t oldSlots = static_cast<size_t>(old + 1);
    const size_t newSlots = static_cast<size_t>(n + 1);
    for (uint32_t c = 0; c < tableCount; ++c) {
        std::memcpy(tables[c].Items, s.ItemTables[c].Items, oldSlots * sizeof(void*));
        std::memset(tables[c].Items + oldSlots, 0, (newSlots - oldSlots) * sizeof(void*));
        TlFree(s.ItemTables[c].Items);
        s.ItemTables[c] = tables[c];
    }
    std::memcpy(rows, s.RowTable, s.RowCount * sizeof(uint32_t));
    std::memset(rows + s.RowCount, 0, static_cast<size_t>(n - s.RowCount) * sizeof(uint32_t));
    TlFree(s.RowTable);
    s.RowTable = rows;
    s.ItemCapacity = static_cast<uint32_t>(n);
    return true;
}

uint32_t TakeItemNumber(TreeListState& s) {
    TreeListItem** items = s.ItemTables[0].Items;
    uint32_t n = s.LastItemNumber;
    for (uint32_t tried = 0; tried < s.ItemCapacity; ++tried) {
        n = (n >= s.ItemCapacity) ? 1 : n + 1;
        if (!items[n]) {
            s.LastItemNumber = n;
            return n;
        }
    }
    return 0;
}

TreeListItem* AllocItemRecord(TreeListState& s) {
    TreeListItemPool& pool = s.ItemPool;
    if (pool.SlotSize == 0) {
        const size_t bytes = sizeof(TreeListItem) + s.ItemDataSize;
        pool.SlotSize = (bytes + 7) & ~size_t{7};
        pool.NextBlockSlots = kPoolFirstBlockSlots;
    }
    void* slot = pool.FreeSlots;
    if (slot) {
        pool.FreeSlots = *static_cast<void**>(slot);
    } else {
        if (static_cast<size_t>(pool.CursorEnd - pool.Cursor) < pool.SlotSize) {
            const size_t slots = pool.NextBlockSlots;
            char* block = static_cast<char*>(TlAlloc(kPoolBlockHeader + slots * pool.SlotSize));
            if (!block) return nullptr;
            *reinterpret_cast<void**>(block) = pool.Blocks;
            pool.Blocks = block;
            pool.Cursor = block + kPoolBlockHeader;
            pool.CursorEnd = pool.Cursor + slots * pool.SlotSize;
            if ((slots * 2) * pool.SlotSize <= kPoolMaxBlockBytes) pool.NextBlockSlots = slots * 2;
        }
        slot = pool.Cursor;
        pool.Cursor += pool.SlotSize;
    }
    std::memset(slot, 0, pool.SlotSize);
    return static_cast<TreeListItem*>(slot);
}

void FreeItemRecord(TreeListState& s, TreeListItem* item) {
    *reinterpret_cast<void**>(item) = s.ItemPool.FreeSlots;
    s.ItemPool.FreeSlots = item;
}

void ReleasePools(TreeListState& s) {
    FreeBlockChain(s.ItemPool.Blocks);
    s.ItemPool = {};
    FreeBlockChain(s.Arena.Blocks);
    s.Arena = {};
}

bool StoreText(TreeListState& s, WCHAR*& text, WORD& length, LPCWSTR source) {
    if (!source) source = L"";
    size_t n = std::wcslen(source);
    if (n > kMaxTextLength) n = kMaxTextLength;
    if (!text || n > length) {
        WCHAR* copy = TakeText(s, n);
        if (!copy) return false;
        FreeText(s, text, length);
        text = copy;
    }
    std::memcpy(text, source, n * sizeof(WCHAR));
    text[n] = 0;
    length = static_cast<WORD>(n);
    return true;
}

void FreeText(TreeListState& s, WCHAR*& text, WORD& length) {
    if (text) {
        WCHAR* buffer = text - 1;
        if (const size_t k = buffer[0]) ArenaGive(s.Arena, buffer, k);
        else TlFree(buffer);
    }
    text = nullptr;
    length = 0;
}

TreeListSubItem* EnsureCell(TreeListState& s, uint32_t n, uint32_t c) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item || c == 0 || c >= s.ColumnCount) return nullptr;
    TreeListSubItem*& cell = s.ItemTables[c].Cells[n];
    if (!cell) {
        cell = static_cast<TreeListSubItem*>(ArenaTake(s.Arena, kCellClass));
        if (!cell) return nullptr;
        std::memset(cell, 0, sizeof *cell);
        cell->State = item->State & 0x11;
        cell->Image = I_IMAGENONE;
    }
    return cell;
}

void FreeCellsOf(TreeListState& s, uint32_t n) {
    for (uint32_t c = 1; c < s.ColumnCount; ++c) FreeCell(s, s.ItemTables[c].Cells[n]);
}

void FreeColumnTable(TreeListState& s, uint32_t c) {
    TreeListSubItem** cells = s.ItemTables[c].Cells;
    if (!cells) return;
    for (uint32_t n = 1; n <= s.ItemCapacity; ++n) FreeCell(s, cells[n]);
    TlFree(cells);
    s.ItemTables[c].Cells = nullptr;
}
