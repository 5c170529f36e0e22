// Hidden and greyed items: the TLIV_ bits kept in an item's State, and the
// messages that set them. A hidden item and its whole subtree have no rows;
// the row walk (Rows.cpp) passes over them.
#pragma once

#include "TreeListState.h"

inline bool IsHiddenItem(const TreeListItem& item) { return (item.State & kStateHidden) != 0; }

// n or the first of its later siblings that is not hidden; 0 for none.
inline uint32_t ShownSiblingFrom(const TreeListState& s, uint32_t n) {
    for (const TreeListItem* item = ItemOf(s, n); item; item = ItemOf(s, n = item->NextSibling)) {
        if (!IsHiddenItem(*item)) return n;
    }
    return 0;
}

// Whether item n or one of its ancestors is hidden.
bool HiddenOrUnderHidden(const TreeListState& s, uint32_t n);

// TLM_SETITEMVIEW: gives item n the TLIV_ bits `bits`, rebuilding the rows
// when its hidden bit changes; the previous bits, -1 for a bad item.
LRESULT SetItemView(TreeListState& s, uint32_t n, UINT bits);
// TLM_GETITEMVIEW: the TLIV_ bits of item n, -1 for a bad item.
LRESULT GetItemView(const TreeListState& s, uint32_t n);
// TLM_FILTERITEMS: every item gets the bits the filter returns for it (or
// none without a filter), then the rows are built once; the row count.
LRESULT FilterItems(TreeListState& s, const TLFILTER* filter);
