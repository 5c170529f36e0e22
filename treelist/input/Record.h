// Entries into the record from outside: messages (window/) and calls of the
// accessible object. The entries are counted, so that a record whose window
// is destroyed meanwhile (a parent destroying the control from a
// notification) is freed only when the outermost entry ends.
#pragma once

#include "TreeListState.h"

inline void EnterRecord(TreeListState& s) { ++s.MessageDepth; }
// Ends an entry. With the lock free: a paint refused meanwhile is asked for
// again, the requests the model recorded for the child windows are carried
// out and the queued accessibility events go out, in that order. The last
// entry of a detached record frees it.
void LeaveRecord(TreeListState* s);
// Frees a record that its window has let go of.
void FreeTreeListState(TreeListState* s);
