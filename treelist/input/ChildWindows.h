// The editor, tooltip and header windows as the state holds them: hiding
// the tip and abandoning an edit at once, and carrying out the requests the
// model recorded for these windows (see TreeListRequests).
#pragma once

#include "TreeListState.h"

// The timer that re-checks a shown tip and counts down a delayed one.
constexpr UINT_PTR kToolTipTimer = 14610;

// Hides the shown or pending tip and forgets its cell; its timer stops.
// `releaseLock` false keeps the lock while the tooltip is told (for callers
// in the middle of changing the items; the tooltip only reads then).
void HideToolTip(TreeListState& s, bool releaseLock = true);
// Forgets the running edit without ending it (its item or column is gone)
// and hides the editor.
void AbandonEdit(TreeListState& s);

// Carries out the recorded requests in their order. The header is told with
// the lock held, as when the model changed the widths (its notifications
// find the control busy); the tooltip with the lock let go.
void CarryOutRequests(TreeListState& s);
