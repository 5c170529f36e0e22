// The end of an entry into the record, and the record's end.
#include "Record.h"

#include "AccessEvents.h"
#include "ChildWindows.h"
#include "Memory.h"
#include "Tables.h"
#include "Visuals.h"

void LeaveRecord(TreeListState* s) {
    if (!s->Lock.Held && !s->Detached) {
        if (s->PaintDeferred) {
            s->PaintDeferred = 0;
            ::InvalidateRect(s->Window, &s->DeferredPaint, FALSE);
        }
        CarryOutRequests(*s);
        FlushAccessEvents(*s);
    }
    // Counted down last: a message caused by the steps above enters at depth 2 and leaves at 1, so
    // it cannot free the record still used here.
    if (--s->MessageDepth == 0 && s->Detached) FreeTreeListState(s);
}

void FreeTreeListState(TreeListState* s) {
    FreeTables(*s);
    // Must precede the reset below, which would lose the pointer to the child ids.
    FreeAccessIds(*s);
    ReleaseControlFonts(*s);
    *s = TreeListState{};
    TlFree(s);
    ReleaseTreeListVisuals();
}
