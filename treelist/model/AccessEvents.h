// What the items tell accessibility clients (screen readers): the model
// reports changes through these hooks; the accessibility code
// (input/Accessibility.cpp) turns them into window events with the items'
// child ids. Events are queued and sent once the lock is free (before a
// notification goes out and when a message or an accessibility call ends),
// so that a client called back at once finds the state whole.
#pragma once

#include "TreeListState.h"

// An event about item n (EVENT_OBJECT_STATECHANGE, NAMECHANGE,
// SELECTIONADD, SELECTIONREMOVE, SELECTION). Only items a client has met
// are reported, unless `announce` gives item n a child id first (the item
// a selection moves to).
void AccessItemEvent(TreeListState& s, DWORD event, uint32_t n, bool announce = false);
// The rows changed by an insertion, a deletion or a sort: one
// EVENT_OBJECT_REORDER of the control at the next send.
void AccessRowsReordered(TreeListState& s);
// Item n is being deleted: its child id ends (EVENT_OBJECT_DESTROY).
void AccessItemDeleted(TreeListState& s, uint32_t n);
// Sends the queued events, and EVENT_OBJECT_FOCUS when the focused item or
// cell of a focused control changed. Only with the lock free.
void FlushAccessEvents(TreeListState& s);
