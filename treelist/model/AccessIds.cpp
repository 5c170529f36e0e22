// The accessible outline's bookkeeping of the items: child ids (an item
// gets one when a client first meets it and keeps it until it is deleted)
// and the window events the model's changes raise. The model queues the
// events in the record; they are sent once the lock is free: after every
// message and accessibility call, and before a notification goes out, so
// that a client called back at once finds the state whole.
#include "AccessEvents.h"

#include <climits>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

struct TreeListAccessIds {
    std::unordered_map<uint32_t, LONG> ByItem;
    std::unordered_map<LONG, uint32_t> ById;
    LONG LastId = 0;
    std::vector<std::pair<DWORD, LONG>> Pending;   // queued events: event, child id (0: the control)
};

namespace {

TreeListAccessIds* IdsOf(TreeListState& s) {
    if (!s.Access.Ids) s.Access.Ids = new (std::nothrow) TreeListAccessIds;
    return s.Access.Ids;
}

// The child id item n has, or 0.
LONG KnownId(const TreeListState& s, uint32_t n) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item || !(item->Flags & kFlagAccessible) || !s.Access.Ids) return 0;
    const auto found = s.Access.Ids->ByItem.find(n);
    return found == s.Access.Ids->ByItem.end() ? 0 : found->second;
}

void QueueEvent(TreeListState& s, DWORD event, LONG id) {
    if (TreeListAccessIds* ids = IdsOf(s)) ids->Pending.emplace_back(event, id);
}

}  // namespace

uint32_t AccessItemOfId(const TreeListState& s, LONG id) {
    if (id <= 0 || !s.Access.Ids) return 0;
    const auto found = s.Access.Ids->ById.find(id);
    return found == s.Access.Ids->ById.end() ? 0 : found->second;
}

std::pair<uint32_t, uint32_t> AccessFocusOf(const TreeListState& s) {
    if (s.CaretItem) return {s.CaretItem, s.CaretColumn};
    return {s.SelectedItem, s.SelectedColumn};
}

LONG AccessChildId(TreeListState& s, uint32_t n) {
    TreeListItem* item = ItemOf(s, n);
    if (!item) return 0;
    if (const LONG known = KnownId(s, n)) return known;
    TreeListAccessIds* ids = IdsOf(s);
    if (!ids) return 0;
    LONG id = ids->LastId;
    do {
        id = id == LONG_MAX ? 1 : id + 1;
    } while (ids->ById.count(id));
    ids->LastId = id;
    ids->ById.emplace(id, n);
    ids->ByItem.emplace(n, id);
    item->Flags |= kFlagAccessible;
    return id;
}

void AccessItemEvent(TreeListState& s, DWORD event, uint32_t n, bool announce) {
    if (const LONG id = announce ? AccessChildId(s, n) : KnownId(s, n)) QueueEvent(s, event, id);
}

void AccessRowsReordered(TreeListState& s) { s.Access.ReorderPending = 1; }

void AccessItemDeleted(TreeListState& s, uint32_t n) {
    const LONG id = KnownId(s, n);
    if (!id) return;
    s.Access.Ids->ById.erase(id);
    s.Access.Ids->ByItem.erase(n);
    ItemOf(s, n)->Flags &= static_cast<BYTE>(~kFlagAccessible);
    QueueEvent(s, EVENT_OBJECT_DESTROY, id);
}

void FlushAccessEvents(TreeListState& s) {
    if (s.Detached) return;
    const auto focus = s.HasFocus ? AccessFocusOf(s) : std::pair<uint32_t, uint32_t>{0, 0};
    LONG focusId = 0;
    if (focus.first != s.Access.FocusItem || focus.second != s.Access.FocusColumn) {
        s.Access.FocusItem = focus.first;
        s.Access.FocusColumn = focus.second;
        if (focus.first) focusId = AccessChildId(s, focus.first);
    }
    const bool reorder = s.Access.ReorderPending != 0;
    s.Access.ReorderPending = 0;
    std::vector<std::pair<DWORD, LONG>> pending;
    if (s.Access.Ids) pending.swap(s.Access.Ids->Pending);
    // A client called back from an event may change the control again; what
    // it causes is queued anew and sent at the next occasion.
    const HWND window = s.Window;
    for (const auto& [event, id] : pending) ::NotifyWinEvent(event, window, OBJID_CLIENT, id);
    if (reorder) ::NotifyWinEvent(EVENT_OBJECT_REORDER, window, OBJID_CLIENT, CHILDID_SELF);
    if (focusId) ::NotifyWinEvent(EVENT_OBJECT_FOCUS, window, OBJID_CLIENT, focusId);
}

void FreeAccessIds(TreeListState& s) {
    delete s.Access.Ids;
    s.Access.Ids = nullptr;
}
