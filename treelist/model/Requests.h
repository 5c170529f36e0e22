// Requests to the child windows that upper layers own (see
// TreeListRequests): the model records them, input/ChildWindows.cpp
// carries them out.
#pragma once

#include "TreeListState.h"

// Queues a request unless the same one is queued already.
void RecordRequest(TreeListState& s, TreeListRequestKind kind, uint32_t column = 0);
// Takes a queued request out (its caller carries it out now); false when
// none was queued.
bool DropRequest(TreeListState& s, TreeListRequestKind kind, uint32_t column = 0);

// Forgets the shown or pending tip (its item went, or it scrolls away
// under it); the tooltip window is told later.
void ForgetToolTip(TreeListState& s);
// Forgets the running edit without ending it (its item or column is gone);
// the editor is hidden later. Messages the editor sends meanwhile find the
// edit gone.
void ForgetEdit(TreeListState& s);
