// What the items tell accessibility clients (screen readers): the child ids
// of the items and the window events of their changes. The model records
// the events in the state as it changes the items; they are sent once the
// lock is free: when a message or an accessibility call ends (window/ and
// the accessible object call FlushAccessEvents) and before a notification
// goes out (SendNotify), so that a client called back at once finds the
// state whole.
#pragma once

#include "TreeListState.h"

#include <utility>

// The child id of item n, given to it now when it has none; 0 for no item
// (or when the memory cannot be had).
LONG AccessChildId(TreeListState& s, uint32_t n);
// The item a child id names, or 0.
uint32_t AccessItemOfId(const TreeListState& s, LONG id);
// The item and column that have the focus within the control: the caret
// of a multiple selection, else the selected cell.
std::pair<uint32_t, uint32_t> AccessFocusOf(const TreeListState& s);

// An event about item n (EVENT_OBJECT_STATECHANGE, NAMECHANGE,
// SELECTIONADD, SELECTIONREMOVE, SELECTION). Only items a client has met
// are reported, unless `announce` gives item n a child id first (the item
// a selection moves to).
void AccessItemEvent(TreeListState& s, DWORD event, uint32_t n, bool announce = false);
// The rows changed by an insertion, a deletion, a sort, an expansion or a
// collapse: one EVENT_OBJECT_REORDER of the control at the next send.
void AccessRowsReordered(TreeListState& s);
// Item n is being deleted: its child id ends (EVENT_OBJECT_DESTROY).
void AccessItemDeleted(TreeListState& s, uint32_t n);
// Sends the queued events, and EVENT_OBJECT_FOCUS when the focused item or
// cell of a focused control changed. Only with the lock free.
void FlushAccessEvents(TreeListState& s);
// Frees the child ids and the queued events (with the record).
void FreeAccessIds(TreeListState& s);
