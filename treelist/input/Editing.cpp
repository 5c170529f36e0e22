// Requests for in-place editing from the mouse and the keyboard. The
// control has no in-place editor: every request finds editing unavailable
// and changes nothing, as a control without TVS_EDITLABELS answers.
#include "Editing.h"

int RequestEdit(TreeListState&, uint32_t, uint32_t, UINT, LPARAM) { return 0; }

int RunColumnAction(TreeListState&, uint32_t, UINT, LPARAM) { return 0; }

#include "Handler.h"

TREELIST_HANDLER(OnEditLabel) { return 0; }
TREELIST_HANDLER(OnEndEditLabelNow) { return 0; }
TREELIST_HANDLER(OnGetEditControl) { return reinterpret_cast<LRESULT>(s.Edit.Window); }
TREELIST_HANDLER(OnSetEditMode) { return 0; }
TREELIST_HANDLER(OnSetEditParam) { return 0; }
TREELIST_HANDLER(OnClipboard) { return ::DefWindowProcW(s.Window, msg, wParam, lParam); }
TREELIST_HANDLER(OnCommand) { return 0; }
