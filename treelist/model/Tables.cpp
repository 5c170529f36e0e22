// Item and row tables, item numbers, the record pools and arena, text
// ownership, shared cell texts and the caller data areas.
#include "Memory.h"
#include "Tables.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <cstring>
#include <cwchar>

namespace {

// Pool blocks start at 64 slots and double up to 64 KiB, so that an unused
// tail never costs much, whatever the size of the slots.
constexpr size_t kPoolFirstBlockSlots = 64;
constexpr size_t kPoolMaxBlockBytes = 65536;
// Arena blocks start at 4 KiB and double up to 64 KiB.
constexpr size_t kArenaFirstBlockBytes = 4096;
constexpr size_t kArenaMaxBlockBytes = 65536;
// The block header (the chain pointer), padded so that slots stay aligned.
constexpr size_t kPoolBlockHeader = 16;
// A caller data area larger than this is a heap block of its own rather
// than a pool slot (a pool block holds at least 64 slots).
constexpr size_t kPooledAreaMaxBytes = 1024;
// What an emptied control may keep for the next items: up to this many
// bytes of blocks and chunks stay (a list is often emptied to be filled
// again); more are all given back.
constexpr size_t kKeptStorageBytes = 1 << 20;

constexpr size_t kCellClass = (sizeof(TreeListSubItem) + kArenaStep - 1) / kArenaStep;
static_assert(kCellClass <= kArenaClasses, "a cell record fits an arena slot");
constexpr size_t kSharedTextHeader = offsetof(TreeListSharedText, Text);
static_assert(alignof(TreeListSharedText) >= 2, "the low bit of a shared text's address is free for the tag");

// ---------------------------------------------------------------------------
// Chunked tables

// What every chunk not allocated points at: zeros, read-only (a write is a
// fault, not a silent change of every table), made once per process.
void* ZeroChunk() {
    static void* const zero = ::VirtualAlloc(nullptr, kTableChunkEntries * sizeof(void*), MEM_RESERVE | MEM_COMMIT,
                                             PAGE_READONLY);
    return zero;
}

size_t DirectoryEntries(uint64_t capacity) { return static_cast<size_t>(capacity / kTableChunkEntries + 1); }

// Slots of chunk k: chunk 0 holds no more than the capacity needs.
size_t ChunkEntries(size_t k, uint64_t capacity) {
    return k == 0 ? static_cast<size_t>(std::min<uint64_t>(capacity + 1, kTableChunkEntries)) : kTableChunkEntries;
}

template <class T>
bool IsZeroChunk(const T* chunk) {
    return static_cast<const void*>(chunk) == ZeroChunk();
}

// An empty table for `capacity`: the directory alone, every chunk the zero chunk.
template <class T>
bool NewTable(TreeListChunkedTable<T>& table, uint64_t capacity) {
    if (!ZeroChunk()) return false;
    const size_t entries = DirectoryEntries(capacity);
    auto** directory = static_cast<T**>(TlAlloc(entries * sizeof(T*)));
    if (!directory) return false;
    std::fill(directory, directory + entries, static_cast<T*>(ZeroChunk()));
    table.Chunks = directory;
    return true;
}

// Allocates (zeroed) the chunk that holds slot `index`; false when the
// memory cannot be had.
template <class T>
bool EnsureTableChunk(TreeListChunkedTable<T>& table, uint64_t index, uint64_t capacity) {
    const size_t k = static_cast<size_t>(index >> kTableChunkShift);
    if (!IsZeroChunk(table.Chunks[k])) return true;
    auto* chunk = static_cast<T*>(TlAllocZero(ChunkEntries(k, capacity) * sizeof(T)));
    if (!chunk) return false;
    table.Chunks[k] = chunk;
    return true;
}

// Frees every chunk (the table reads as zeros again).
template <class T>
void FreeTableChunks(TreeListChunkedTable<T>& table, uint64_t capacity) {
    if (!table.Chunks) return;
    for (size_t k = 0; k < DirectoryEntries(capacity); ++k) {
        if (IsZeroChunk(table.Chunks[k])) continue;
        TlFree(table.Chunks[k]);
        table.Chunks[k] = static_cast<T*>(ZeroChunk());
    }
}

template <class T>
void FreeTable(TreeListChunkedTable<T>& table, uint64_t capacity) {
    FreeTableChunks(table, capacity);
    TlFree(table.Chunks);
    table.Chunks = nullptr;
}

// Calls f on every allocated chunk as (chunk, first index, slot count).
template <class T, class F>
void ForEachTableChunk(const TreeListChunkedTable<T>& table, uint64_t capacity, F f) {
    if (!table.Chunks) return;
    for (size_t k = 0; k < DirectoryEntries(capacity); ++k) {
        if (!IsZeroChunk(table.Chunks[k])) f(table.Chunks[k], static_cast<uint64_t>(k) << kTableChunkShift, ChunkEntries(k, capacity));
    }
}

// Every table indexed by item number or row, each with its own slot type.
template <class F>
void ForEachTable(TreeListState& s, F f) {
    f(s.ItemTables[0].Items);
    for (uint32_t c = 1; c < s.ColumnCount; ++c) f(s.ItemTables[c].Cells);
    f(s.RowTable);
    f(s.CallerAreas);
}
constexpr size_t kMaxTables = TL_MAX_COLUMNS + 2;

// What growing one table takes: a longer directory and a larger chunk 0,
// each only when the new capacity needs it; allocated before anything
// changes, so that a failure leaves every table as it was.
struct TableGrowth {
    void* directory;
    void* chunk0;
};

template <class T>
bool PrepareGrowth(const TreeListChunkedTable<T>& table, uint64_t old, uint64_t capacity, TableGrowth& g) {
    if (DirectoryEntries(capacity) != DirectoryEntries(old)) {
        g.directory = TlAlloc(DirectoryEntries(capacity) * sizeof(T*));
        if (!g.directory) return false;
    }
    if (!IsZeroChunk(table.Chunks[0]) && ChunkEntries(0, capacity) != ChunkEntries(0, old)) {
        g.chunk0 = TlAlloc(ChunkEntries(0, capacity) * sizeof(T));
        if (!g.chunk0) return false;
    }
    return true;
}

template <class T>
void CommitGrowth(TreeListChunkedTable<T>& table, uint64_t old, uint64_t capacity, const TableGrowth& g) {
    if (g.chunk0) {
        auto* chunk = static_cast<T*>(g.chunk0);
        const size_t oldEntries = ChunkEntries(0, old);
        std::memcpy(chunk, table.Chunks[0], oldEntries * sizeof(T));
        std::memset(chunk + oldEntries, 0, (ChunkEntries(0, capacity) - oldEntries) * sizeof(T));
        TlFree(table.Chunks[0]);
        table.Chunks[0] = chunk;
    }
    if (g.directory) {
        auto** directory = static_cast<T**>(g.directory);
        const size_t oldEntries = DirectoryEntries(old);
        std::copy(table.Chunks, table.Chunks + oldEntries, directory);
        std::fill(directory + oldEntries, directory + DirectoryEntries(capacity), static_cast<T*>(ZeroChunk()));
        TlFree(table.Chunks);
        table.Chunks = directory;
    }
}

// The next free item number after LastItemNumber (wrapping), 0 when none.
uint32_t FindFreeNumber(const TreeListState& s) {
    const auto& items = s.ItemTables[0].Items;
    uint32_t n = s.LastItemNumber;
    for (uint32_t tried = 0; tried < s.ItemCapacity; ++tried) {
        n = (n >= s.ItemCapacity) ? 1 : n + 1;
        if (!items[n]) return n;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Pools and arena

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
        arena.BlockBytes += size;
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

// A slot of the pool (slots of `bytes` rounded up to the pointer size), not
// zeroed; null when no block can be had.
void* PoolTake(TreeListSlotPool& pool, size_t bytes) {
    if (pool.SlotSize == 0) {
        pool.SlotSize = (bytes + sizeof(void*) - 1) & ~(sizeof(void*) - 1);
        pool.NextBlockSlots = kPoolFirstBlockSlots;
    }
    if (void* slot = pool.FreeSlots) {
        pool.FreeSlots = *static_cast<void**>(slot);
        return slot;
    }
    if (static_cast<size_t>(pool.CursorEnd - pool.Cursor) < pool.SlotSize) {
        const size_t slots = pool.NextBlockSlots;
        char* block = static_cast<char*>(TlAlloc(kPoolBlockHeader + slots * pool.SlotSize));
        if (!block) return nullptr;
        *reinterpret_cast<void**>(block) = pool.Blocks;
        pool.Blocks = block;
        pool.Cursor = block + kPoolBlockHeader;
        pool.CursorEnd = pool.Cursor + slots * pool.SlotSize;
        pool.BlockBytes += kPoolBlockHeader + slots * pool.SlotSize;
        if ((slots * 2) * pool.SlotSize <= kPoolMaxBlockBytes) pool.NextBlockSlots = slots * 2;
    }
    void* slot = pool.Cursor;
    pool.Cursor += pool.SlotSize;
    return slot;
}

void PoolGive(TreeListSlotPool& pool, void* slot) {
    *static_cast<void**>(slot) = pool.FreeSlots;
    pool.FreeSlots = slot;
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

// ---------------------------------------------------------------------------
// Shared texts of compact cells

uint32_t HashText(const WCHAR* text, size_t n) {
    uint32_t hash = 2166136261u;
    for (size_t k = 0; k < n; ++k) hash = (hash ^ text[k]) * 16777619u;
    return hash;
}

// The arena class of a shared text of `length` code units; above
// kArenaClasses it is a heap block.
size_t SharedTextClass(size_t length) {
    return (kSharedTextHeader + (length + 1) * sizeof(WCHAR) + kArenaStep - 1) / kArenaStep;
}

TreeListSharedText** CacheBucket(const TreeListState& s, uint32_t hash) {
    return s.TextCache.Slots + static_cast<size_t>(hash & (kTextCacheBuckets - 1)) * kTextCacheWays;
}

// A shared text equal to `source` (cut to 65535 code units) with one more
// reference: the one in the cache, or a new one that takes the place of
// the cache's least referenced text of its bucket. Null when out of memory.
TreeListSharedText* AcquireSharedText(TreeListState& s, LPCWSTR source) {
    if (!source) source = L"";
    const size_t n = std::min<size_t>(std::wcslen(source), kMaxTextLength);
    const uint32_t hash = HashText(source, n);
    if (!s.TextCache.Slots) {
        s.TextCache.Slots = static_cast<TreeListSharedText**>(
            TlAllocZero(size_t{kTextCacheBuckets} * kTextCacheWays * sizeof(TreeListSharedText*)));
        if (!s.TextCache.Slots) return nullptr;
    }
    TreeListSharedText** bucket = CacheBucket(s, hash);
    TreeListSharedText** victim = bucket;
    for (uint32_t w = 0; w < kTextCacheWays; ++w) {
        TreeListSharedText* e = bucket[w];
        if (!e) {
            if (*victim) victim = bucket + w;
            continue;
        }
        if (e->Hash == hash && e->Length == n && e->Refs < UINT32_MAX &&
            std::memcmp(e->Text, source, n * sizeof(WCHAR)) == 0) {
            ++e->Refs;
            return e;
        }
        if (*victim && e->Refs < (*victim)->Refs) victim = bucket + w;
    }
    const size_t k = SharedTextClass(n);
    auto* text = static_cast<TreeListSharedText*>(
        k <= kArenaClasses ? ArenaTake(s.Arena, k) : TlAlloc(kSharedTextHeader + (n + 1) * sizeof(WCHAR)));
    if (!text) return nullptr;
    text->Refs = 1;
    text->Hash = hash;
    text->Length = static_cast<WORD>(n);
    text->PlainWidth = 0;
    std::memcpy(text->Text, source, n * sizeof(WCHAR));
    text->Text[n] = 0;
    *victim = text;   // a text pushed out stays for the cells that show it
    return text;
}

void ReleaseSharedText(TreeListState& s, TreeListSharedText* text) {
    if (--text->Refs) return;
    if (s.TextCache.Slots) {
        TreeListSharedText** bucket = CacheBucket(s, text->Hash);
        for (uint32_t w = 0; w < kTextCacheWays; ++w) {
            if (bucket[w] == text) bucket[w] = nullptr;
        }
    }
    const size_t k = SharedTextClass(text->Length);
    if (k <= kArenaClasses) ArenaGive(s.Arena, text, k);
    else TlFree(text);
}

// Frees whatever cell the slot holds and empties it (an empty slot is not
// written: it may lie in the zero chunk).
void FreeCellSlot(TreeListState& s, TreeListCellSlot& slot) {
    if (slot.IsEmpty()) return;
    if (TreeListSharedText* shared = slot.Shared()) {
        ReleaseSharedText(s, shared);
    } else {
        TreeListSubItem* cell = slot.Record();
        FreeText(s, cell->Text, cell->TextLength);
        ArenaGive(s.Arena, cell, kCellClass);
    }
    slot.Bits = 0;
}

// ---------------------------------------------------------------------------
// Caller data areas

bool AreaIsPooled(const TreeListState& s) { return s.ItemDataSize <= kPooledAreaMaxBytes; }

void FreeArea(TreeListState& s, BYTE* area) {
    if (AreaIsPooled(s)) PoolGive(s.CallerAreaPool, area);
    else TlFree(area);
}

}  // namespace

bool CreateTables(TreeListState& s) {
    const bool ok = NewTable(s.ItemTables[0].Items, 0) && NewTable(s.RowTable, 0) && NewTable(s.CallerAreas, 0);
    s.ToolTip.Text = ok ? static_cast<WCHAR*>(TlAllocZero(kToolTipTextInitial * sizeof(WCHAR))) : nullptr;
    if (!s.ToolTip.Text) {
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
    ForEachTableChunk(s.ItemTables[0].Items, s.ItemCapacity, [&](TreeListItem** items, uint64_t, size_t count) {
        for (size_t k = 0; k < count; ++k) {
            if (items[k]) FreeText(s, items[k]->Text, items[k]->TextLength);
        }
    });
    if (!AreaIsPooled(s)) {
        ForEachTableChunk(s.CallerAreas, s.ItemCapacity, [&](BYTE** areas, uint64_t, size_t count) {
            for (size_t k = 0; k < count; ++k) TlFree(areas[k]);
        });
    }
    s.ItemCount = 0;
    ReleasePools(s);
    FreeTable(s.ItemTables[0].Items, s.ItemCapacity);
    FreeTable(s.RowTable, s.ItemCapacity);
    FreeTable(s.CallerAreas, s.ItemCapacity);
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

    TableGrowth growth[kMaxTables] = {};
    size_t count = 0;
    bool ok = true;
    ForEachTable(s, [&](auto& table) { ok = ok && PrepareGrowth(table, old, n, growth[count++]); });
    if (!ok) {
        for (const TableGrowth& g : growth) {
            TlFree(g.directory);
            TlFree(g.chunk0);
        }
        return false;
    }
    count = 0;
    ForEachTable(s, [&](auto& table) { CommitGrowth(table, old, n, growth[count++]); });
    s.ItemCapacity = static_cast<uint32_t>(n);
    return true;
}

bool ReserveItemSlot(TreeListState& s) {
    if (s.ItemCapacity < s.ItemCount + 1 && !GrowTables(s)) return false;
    return EnsureTableChunk(s.ItemTables[0].Items, FindFreeNumber(s), s.ItemCapacity) &&
           EnsureTableChunk(s.RowTable, s.ItemCount, s.ItemCapacity);
}

uint32_t TakeItemNumber(TreeListState& s) {
    const uint32_t n = FindFreeNumber(s);
    if (n) s.LastItemNumber = n;
    return n;
}

TreeListItem* AllocItemRecord(TreeListState& s) {
    void* slot = PoolTake(s.ItemPool, sizeof(TreeListItem));
    if (slot) std::memset(slot, 0, s.ItemPool.SlotSize);
    return static_cast<TreeListItem*>(slot);
}

void FreeItemRecord(TreeListState& s, TreeListItem* item) { PoolGive(s.ItemPool, item); }

void ReleasePools(TreeListState& s) {
    FreeBlockChain(s.ItemPool.Blocks);
    s.ItemPool = {};
    FreeBlockChain(s.CallerAreaPool.Blocks);
    s.CallerAreaPool = {};
    FreeBlockChain(s.Arena.Blocks);
    s.Arena = {};
    TlFree(s.TextCache.Slots);
    s.TextCache = {};
}

void ReleaseItemStorage(TreeListState& s) {
    if (s.ItemCount) return;
    size_t bytes = s.ItemPool.BlockBytes + s.CallerAreaPool.BlockBytes + s.Arena.BlockBytes;
    ForEachTable(s, [&](auto& table) {
        using Slot = std::remove_reference_t<decltype(table[0])>;
        ForEachTableChunk(table, s.ItemCapacity, [&](Slot*, uint64_t, size_t count) { bytes += count * sizeof(Slot); });
    });
    if (bytes <= kKeptStorageBytes) return;
    ForEachTable(s, [&](auto& table) { FreeTableChunks(table, s.ItemCapacity); });
    ReleasePools(s);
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
    const TreeListCellSlot slot = s.ItemTables[c].Cells[n];
    if (slot.IsCompact()) return ExpandCompactCell(s, n, c);
    if (TreeListSubItem* cell = slot.Record()) return cell;
    if (!EnsureTableChunk(s.ItemTables[c].Cells, n, s.ItemCapacity)) return nullptr;
    auto* cell = static_cast<TreeListSubItem*>(ArenaTake(s.Arena, kCellClass));
    if (!cell) return nullptr;
    std::memset(cell, 0, sizeof *cell);
    cell->State = item->State & 0x11;
    cell->Image = I_IMAGENONE;
    if (s.Columns[c].CallbackText) cell->Callbacks = kCallbackText;
    s.ItemTables[c].Cells[n] = cell;
    return cell;
}

TreeListSubItem* ExpandCompactCell(TreeListState& s, uint32_t n, uint32_t c) {
    TreeListSharedText* shared = s.ItemTables[c].Cells[n].Shared();
    if (!shared) return s.ItemTables[c].Cells[n].Record();
    auto* cell = static_cast<TreeListSubItem*>(ArenaTake(s.Arena, kCellClass));
    if (!cell) return nullptr;
    // The values a new record starts with: a compact cell is made only for
    // an item without the bits 0x11 that a new cell copies.
    std::memset(cell, 0, sizeof *cell);
    cell->Image = I_IMAGENONE;
    // An empty compact cell was made by reading: its record has no text.
    if (shared->Length != 0 && !StoreText(s, cell->Text, cell->TextLength, shared->Text)) {
        ArenaGive(s.Arena, cell, kCellClass);
        return nullptr;
    }
    ReleaseSharedText(s, shared);
    s.ItemTables[c].Cells[n] = cell;
    return cell;
}

bool CanStoreCompactText(const TreeListState& s, uint32_t n, uint32_t c) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item || c == 0 || c >= s.ColumnCount || s.Columns[c].CallbackText) return false;
    const TreeListCellSlot slot = s.ItemTables[c].Cells[n];
    return slot.IsCompact() || (slot.IsEmpty() && !(item->State & 0x11));
}

bool StoreCompactText(TreeListState& s, uint32_t n, uint32_t c, LPCWSTR source) {
    if (!EnsureTableChunk(s.ItemTables[c].Cells, n, s.ItemCapacity)) return false;
    TreeListSharedText* text = AcquireSharedText(s, source);
    if (!text) return false;
    TreeListCellSlot& slot = s.ItemTables[c].Cells[n];
    if (TreeListSharedText* old = slot.Shared()) ReleaseSharedText(s, old);
    slot.SetShared(text);
    return true;
}

void FreeCellsOf(TreeListState& s, uint32_t n) {
    for (uint32_t c = 1; c < s.ColumnCount; ++c) FreeCellSlot(s, s.ItemTables[c].Cells[n]);
}

bool CreateCellTable(const TreeListState& s, TreeListTable& table) {
    table = {};
    return NewTable(table.Cells, s.ItemCapacity);
}

size_t CellTableBytes(const TreeListState& s, uint32_t c) {
    size_t bytes = 0;
    if (c == 0 || c >= TL_MAX_COLUMNS) return bytes;
    ForEachTableChunk(s.ItemTables[c].Cells, s.ItemCapacity, [&bytes](const TreeListCellSlot*, uint64_t, size_t slots) {
        bytes += slots * sizeof(TreeListCellSlot);
    });
    return bytes;
}

void FreeColumnTable(TreeListState& s, uint32_t c) {
    TreeListChunkedTable<TreeListCellSlot>& cells = s.ItemTables[c].Cells;
    if (!cells) return;
    ForEachTableChunk(cells, s.ItemCapacity, [&](TreeListCellSlot* chunk, uint64_t, size_t count) {
        for (size_t k = 0; k < count; ++k) FreeCellSlot(s, chunk[k]);
    });
    FreeTable(cells, s.ItemCapacity);
}

BYTE* CallerAreaOf(TreeListState& s, uint32_t n) {
    if (!ItemOf(s, n) || !s.ItemDataSize) return nullptr;
    if (BYTE* area = s.CallerAreas[n]) return area;
    if (!EnsureTableChunk(s.CallerAreas, n, s.ItemCapacity)) return nullptr;
    void* area = AreaIsPooled(s) ? PoolTake(s.CallerAreaPool, s.ItemDataSize) : TlAlloc(s.ItemDataSize);
    if (!area) return nullptr;
    std::memset(area, 0, s.ItemDataSize);
    s.CallerAreas[n] = static_cast<BYTE*>(area);
    return static_cast<BYTE*>(area);
}

void FreeCallerArea(TreeListState& s, uint32_t n) {
    BYTE* area = s.CallerAreas[n];
    if (!area) return;
    s.CallerAreas[n] = nullptr;
    FreeArea(s, area);
}
