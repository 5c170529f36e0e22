// Sorting the children of an item by text, by the caller's lParam
// comparison or by the caller's item comparison; optionally the whole
// subtree.
#include "AccessEvents.h"
#include "Memory.h"
#include "Notify.h"
#include "Rows.h"
#include "Sorting.h"

#include <cstring>
#include <utility>

namespace {

constexpr size_t kInitialEntries = 128;
constexpr int kPendingRanges = 32;   // the smaller part is sorted first, so log2(n) ranges suffice

enum class SortKind { Text, LParam, Items };

// One sort request: how two items compare.
class Sorter {
public:
    Sorter(TreeListState& s, SortKind kind, PFNTVCOMPARE byParam, PFNTLCOMPARE byItems, LPARAM sortParam)
        : m_s(s), m_kind(kind), m_byParam(byParam), m_byItems(byItems), m_sortParam(sortParam) {}

    // Sorts the children of `parent` (0 = the top-level items) in place;
    // false when the working array cannot be had.
    bool SortChildren(uint32_t parent);

private:
    void Quicksort(uint32_t* a, size_t count);
    void SetPivot(uint32_t pivot);
    int CompareWithPivot(uint32_t n);
    LPCWSTR Text(uint32_t n, bool secondBuffer, int* length);
    LPARAM Param(uint32_t n) const {
        const TreeListItem* item = ItemOf(m_s, n);
        return item ? item->Param : 0;
    }

    TreeListState& m_s;
    SortKind m_kind;
    PFNTVCOMPARE m_byParam;
    PFNTLCOMPARE m_byItems;
    LPARAM m_sortParam;
    uint32_t m_pivot = 0;
    LPARAM m_pivotParam = 0;
    bool m_pivotCallback = false;   // the pivot's text is the callback text held in DispTextA
    LPCWSTR m_pivotText = L"";
    int m_pivotLength = 0;
};

// The text of item n; a callback text is asked from the parent (with the
// lock taken for the request) into DispTextA or DispTextB.
LPCWSTR Sorter::Text(uint32_t n, bool secondBuffer, int* length) {
    const TreeListItem* item = ItemOf(m_s, n);
    *length = 0;
    if (!item) return L"";
    if (!(item->Callbacks & kCallbackText)) {
        *length = item->TextLength;
        return item->Text ? item->Text : L"";
    }
    LockGuard lock(m_s);
    DispInfo info;
    if (!RequestDispInfo(m_s, n, 0, TVIF_TEXT, secondBuffer, &info)) return L"";
    *length = info.textLength;
    return info.text;
}

void Sorter::SetPivot(uint32_t pivot) {
    m_pivot = pivot;
    m_pivotParam = Param(pivot);
    const TreeListItem* item = ItemOf(m_s, pivot);
    m_pivotCallback = m_kind == SortKind::Text && item && (item->Callbacks & kCallbackText);
    if (m_pivotCallback) m_pivotText = Text(pivot, false, &m_pivotLength);
}

int Sorter::CompareWithPivot(uint32_t n) {
    switch (m_kind) {
        case SortKind::LParam:
            return m_byParam(Param(n), m_pivotParam, m_sortParam);
        case SortKind::Items:
            return m_byItems(m_s.Window, ItemHandle(n), ItemHandle(m_pivot), Param(n), m_pivotParam, m_sortParam);
        case SortKind::Text:
            break;
    }
    int length;
    LPCWSTR text = Text(n, true, &length);
    // A stored pivot text is read again: the parent may have replaced it
    // while answering a request.
    if (m_pivotCallback) return CompareTextsFoldAscii(text, length, m_pivotText, m_pivotLength);
    int pivotLength;
    LPCWSTR pivotText = Text(m_pivot, false, &pivotLength);
    return CompareTextsFoldAscii(text, length, pivotText, pivotLength);
}

// Quicksort over a[0..count-1] that never reads or writes outside the range
// it works on, whatever the comparisons answer: every pass moves j down,
// and the pivot is never compared with itself.
void Sorter::Quicksort(uint32_t* a, size_t count) {
    if (count < 2) return;
    std::pair<size_t, size_t> pending[kPendingRanges];
    int depth = 0;
    size_t lo = 0;
    size_t hi = count - 1;
    for (;;) {
        std::swap(a[lo], a[(lo + hi) / 2]);
        SetPivot(a[lo]);
        size_t i = lo + 1;
        size_t j = hi + 1;
        for (;;) {
            while (i <= hi && CompareWithPivot(a[i]) <= 0) ++i;
            do --j;
            while (j > lo && CompareWithPivot(a[j]) >= 0);
            if (j < i) break;
            std::swap(a[i], a[j]);
        }
        std::swap(a[lo], a[j]);
        // Left part [lo, j-1], right part [i, hi]: keep the larger one for
        // later and go on with the smaller.
        const size_t leftSize = j - lo;
        const size_t rightSize = hi + 1 - i;
        const bool left = leftSize >= 2;
        const bool right = i < hi;
        std::pair<size_t, size_t> later{1, 0};
        std::pair<size_t, size_t> next{1, 0};
        if (leftSize >= rightSize) {
            if (left) later = {lo, j - 1};
            if (right) next = {i, hi};
        } else {
            if (right) later = {i, hi};
            if (left) next = {lo, j - 1};
        }
        if (later.first <= later.second && depth < kPendingRanges) pending[depth++] = later;
        if (next.first > next.second) {
            if (depth == 0) return;
            next = pending[--depth];
        }
        lo = next.first;
        hi = next.second;
    }
}

bool Sorter::SortChildren(uint32_t parent) {
    const TreeListItem* parentItem = ItemOf(m_s, parent);
    uint32_t first = parentItem ? parentItem->FirstChild : m_s.FirstRootItem;
    if (!first || !ItemOf(m_s, first)->NextSibling) return true;

    uint32_t initial[kInitialEntries];
    uint32_t* a = initial;
    size_t capacity = kInitialEntries;
    size_t count = 0;
    for (uint32_t c = first; c; c = ItemOf(m_s, c)->NextSibling) {
        if (count == capacity) {
            auto* larger = static_cast<uint32_t*>(TlAlloc(capacity * 2 * sizeof(uint32_t)));
            if (!larger) {
                if (a != initial) TlFree(a);
                return false;
            }
            std::memcpy(larger, a, count * sizeof(uint32_t));
            if (a != initial) TlFree(a);
            a = larger;
            capacity *= 2;
        }
        a[count++] = c;
    }

    m_s.Busy = 1;
    {
        LockRelease unlocked(m_s);
        Quicksort(a, count);
    }
    m_s.Busy = 0;

    (parentItem ? ItemOf(m_s, parent)->FirstChild : m_s.FirstRootItem) = a[0];
    (parentItem ? ItemOf(m_s, parent)->LastChild : m_s.LastRootItem) = a[count - 1];
    for (size_t k = 0; k < count; ++k) {
        TreeListItem* item = ItemOf(m_s, a[k]);
        item->PrevSibling = k ? a[k - 1] : 0;
        item->NextSibling = k + 1 < count ? a[k + 1] : 0;
    }
    if (a != initial) TlFree(a);
    return true;
}

// The deepest first descendant of n (n itself when it has no children).
uint32_t DeepestFirst(const TreeListState& s, uint32_t n) {
    while (const uint32_t child = ItemOf(s, n)->FirstChild) n = child;
    return n;
}

}  // namespace

int CompareTextsFoldAscii(LPCWSTR a, int lengthA, LPCWSTR b, int lengthB) {
    const int common = lengthA < lengthB ? lengthA : lengthB;
    for (int k = 0; k < common; ++k) {
        WCHAR x = a[k];
        WCHAR y = b[k];
        if (x >= L'A' && x <= L'Z') x = static_cast<WCHAR>(x + 32);
        if (y >= L'A' && y <= L'Z') y = static_cast<WCHAR>(y + 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

LRESULT SortChildren(TreeListState& s, uint32_t given, bool recursive, const SortCompare& compare) {
    if (s.Busy) return 0;
    const SortKind kind = compare.byParam   ? SortKind::LParam
                          : compare.byItems ? SortKind::Items
                                            : SortKind::Text;
    const bool root = given == kHandleRoot;
    if (!root && !ItemOf(s, given)) return 0;
    const uint32_t parent = root ? 0 : given;

    Sorter sorter(s, kind, compare.byParam, compare.byItems, compare.param);
    if (recursive) {
        // Every list below the parent first, deepest first, siblings in order.
        const TreeListItem* top = ItemOf(s, parent);
        const uint32_t first = top ? top->FirstChild : s.FirstRootItem;
        for (uint32_t n = first ? DeepestFirst(s, first) : 0; n && n != parent;) {
            if (ItemOf(s, n)->FirstChild && !sorter.SortChildren(n)) return 0;
            const TreeListItem* item = ItemOf(s, n);
            n = item->NextSibling ? DeepestFirst(s, item->NextSibling) : item->Parent;
        }
    }
    if (!sorter.SortChildren(parent)) return 0;

    const TreeListItem* item = ItemOf(s, parent);
    if (root || (item && item->Row && (item->State & TVIS_EXPANDED))) {
        RebuildRows(s, parent);
        AccessRowsReordered(s);
        if (HasStyle(s, TVS_SHOWSELALWAYS) && s.SelectedItem) {
            EnsureVisible(s, s.SelectedItem, static_cast<int>(s.SelectedColumn));
        }
    }
    return 1;
}
