// The choice lists of column edit modes and edit requests.
#include "ChoiceLists.h"

#include <algorithm>
#include <cwchar>

namespace {

// Calls visit(index, text, length) for each entry of the list until it
// returns false.
template <class Visit>
void ForEachChoice(const ChoiceList& list, Visit visit) {
    if (!list.data) return;
    if (list.pointers) {
        const auto* entries = static_cast<const LPCWSTR*>(list.data);
        // A null pointer ends the array early, so `count` is only an upper bound.
        for (UINT i = 0; i < list.count && entries[i]; ++i) {
            if (!visit(i, entries[i], static_cast<int>(wcslen(entries[i])))) return;
        }
        return;
    }
    const auto* p = static_cast<LPCWSTR>(list.data);
    if (!*p) return;
    for (UINT i = 0; i < list.count; ++i) {
        LPCWSTR end = p;
        while (*end && *end != list.separator) ++end;
        if (list.separator == 0 && end == p) return;   // the empty entry ends the list
        if (!visit(i, p, static_cast<int>(end - p))) return;
        // Stops before `p` would step past the final NUL. With separator '|', "a||b" gives "a", ""
        // and "b", and "a|" gives "a" and ""; with separator 0, "a\0b\0\0" gives two entries.
        if (*end == 0 && (list.separator != 0 || end[1] == 0)) return;
        p = end + 1;
    }
}

}  // namespace

ChoiceList ColumnList(const TreeListColumn& column) {
    // The list borrows the column's data without copying it; a stored count of 0 means up to 1024
    // entries.
    return {reinterpret_cast<const void*>(column.EditData), (column.EditFlags & TLEF_PTRLIST) != 0,
            static_cast<WCHAR>(column.EditListSeparator), column.EditListCount ? column.EditListCount : 1024u};
}

bool ChoiceAt(const ChoiceList& list, int index, WCHAR* out) {
    bool found = false;
    ForEachChoice(list, [&](UINT i, LPCWSTR p, int n) {
        if (static_cast<int>(i) != index) return true;
        // Cut to 255 code units so that the terminating NUL still fits in the buffer.
        n = std::min(n, kEntryBuffer - 1);
        std::copy(p, p + n, out);
        out[n] = 0;
        found = true;
        return false;
    });
    return found;
}

bool SameText(LPCWSTR a, int lengthA, LPCWSTR b, int lengthB) {
    // The lengths are compared first, which keeps std::equal from reading past the end of `b`.
    return lengthA == lengthB && std::equal(a, a + lengthA, b);
}

int FindChoice(const ChoiceList& list, LPCWSTR text, int length) {
    int found = -1;
    ForEachChoice(list, [&](UINT i, LPCWSTR entry, int n) {
        // The walk goes on after a match, so "x" in "x|y|x" gives 2.
        if (SameText(entry, n, text, length)) found = static_cast<int>(i);
        return true;
    });
    return found;
}

int FillCombo(HWND combo, const ChoiceList& list, LPCWSTR text, int length, int limit) {
    int found = -1;
    WCHAR entry[kRequestEntryLimit + 1];
    ForEachChoice(list, [&](UINT i, LPCWSTR p, int n) {
        // An entry of a separated string has no NUL of its own, hence the copy; `limit` must not
        // exceed kRequestEntryLimit, the room in `entry`.
        n = std::min(n, limit);
        std::copy(p, p + n, entry);
        entry[n] = 0;
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        // `n` is the cut length here, so a longer entry matches by its first `limit` units, unlike
        // in FindChoice.
        if (SameText(p, n, text, length)) found = static_cast<int>(i);
        return true;
    });
    return found;
}
