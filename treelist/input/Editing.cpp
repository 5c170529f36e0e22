// Requests for in-place editing from the mouse and the keyboard. The
// control has no in-place editor: every request finds editing unavailable
// and changes nothing, as a control without TVS_EDITLABELS answers.
#include "Editing.h"

int RequestEdit(TreeListState&, uint32_t, uint32_t, UINT, LPARAM) { return 0; }

int RunColumnAction(TreeListState&, uint32_t, UINT, LPARAM) { return 0; }
