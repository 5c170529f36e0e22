// The queue of requests to the child windows.
#include "Requests.h"

#include <algorithm>

namespace {

// The pointer returned goes straight into the queue array, so it holds only until the next entry
// is taken out.
TreeListRequest* FindRequest(TreeListState& s, TreeListRequestKind kind, uint32_t column) {
    TreeListRequest* begin = s.Requests.Queue;
    TreeListRequest* end = begin + s.Requests.Count;
    TreeListRequest* found =
        std::find_if(begin, end, [&](const TreeListRequest& r) { return r.Kind == kind && r.Column == column; });
    return found == end ? nullptr : found;
}

}  // namespace

void RecordRequest(TreeListState& s, TreeListRequestKind kind, uint32_t column) {
    // At kMaxRequests entries the new request is left out, which keeps the write below inside the
    // array.
    if (FindRequest(s, kind, column) || s.Requests.Count >= kMaxRequests) return;
    s.Requests.Queue[s.Requests.Count++] = {kind, static_cast<BYTE>(column)};
}

bool DropRequest(TreeListState& s, TreeListRequestKind kind, uint32_t column) {
    TreeListRequest* found = FindRequest(s, kind, column);
    if (!found) return false;
    // Shifting the later entries down by one closes the gap and keeps their order; for the last
    // entry the range is empty and nothing moves.
    std::copy(found + 1, s.Requests.Queue + s.Requests.Count, found);
    --s.Requests.Count;
    return true;
}

void ForgetToolTip(TreeListState& s) {
    // With no tip there is nothing to hide, so no request is queued.
    if (!s.ToolTip.Item) return;
    s.ToolTip.Item = 0;
    s.ToolTip.Column = 0;
    s.ToolTip.Delay = 0;
    RecordRequest(s, TreeListRequestKind::HideToolTip);
}

void ForgetEdit(TreeListState& s) {
    s.Edit.Item = s.Edit.Column = 0;
    s.Edit.CallbackText = 0;
    RecordRequest(s, TreeListRequestKind::HideEditor);
}
