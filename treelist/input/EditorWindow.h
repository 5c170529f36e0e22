// The in-place editor's window: an edit box or a combo box, child of the
// control, whose keys (Enter, Escape, arrows leaving the text) and changes
// come back to the control as WM_COMMAND with kEditorId.
#pragma once

#include "TreeListState.h"

constexpr int kEditorId = 3;
constexpr UINT kCodeTextSet = 0x1000;         // WM_COMMAND from the editor: its text was set
constexpr UINT kCodeCommit = 0x1578;          // Enter
constexpr UINT kCodeCancel = 0x1579;          // Escape
constexpr int kTextLimit = 2048;              // what the editor accepts

// Makes the editor of `kind` (0 edit box, 1 combo box, 2 drop-down list;
// a full-cell edit box takes the column's alignment) with its procedure in
// front of the system's; sets Edit.Kind and Edit.PrevProc. Null on failure.
HWND CreateEditor(TreeListState& s, UINT kind, bool fullCell, BYTE align);
// Whether the editor or one of its children has the focus.
bool EditorHasFocus(const TreeListState& s);
// The caret position for a click `v` pixels into the text: the character
// there, or the whole text when the click lies past its end.
void CaretFromPixels(HWND editor, HFONT font, LPCWSTR text, int length, int v, int& start, int& end);
// Feeds a typed character to the editor as the character itself.
void TypeIntoEditor(const TreeListState& s, UINT ch);
