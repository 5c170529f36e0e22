// In-place editing: an edit box or a combo box over an item's text or a
// cell, started directly (TVM_EDITLABELW), by the column's edit setup or by
// asking the parent; check-box and cycling cells. All run with the lock
// held and let it go around their notifications and focus changes.
#pragma once

#include "TreeListState.h"

// Trigger codes besides typed characters and Enter (13).
constexpr UINT kTriggerDoubleClick = 0x10000;
constexpr UINT kTriggerIconClick = 0x10001;
constexpr UINT kTriggerSelectedClick = 0x10002;

// How an editor opens: its column, its kind (0 edit box, 1 combo box, 2
// drop-down list), whether it spans the whole cell, and its initial
// selection by `caretRule`: 0 the whole text, kCaretAtPixel the character
// `caret` pixels into the text, 2 the caret before character `caret`, 3
// the characters from caret & 0x1FF to (caret >> 9) & 0x1FF.
struct EditStart {
    uint32_t column = 0;
    UINT kind = 0;
    bool fullCell = false;
    UINT caretRule = 0;
    UINT caret = 0;
};
constexpr UINT kCaretAtPixel = 1;
constexpr UINT kCaretValueMask = 0x3FFFF;
// An editor kind as it is coded in two bits: 3 means an edit box.
inline UINT EditorKind(UINT code) { return (code & 3) == 3 ? 0 : code & 3; }

// An editor's start that puts the caret at the character `x` pixels into
// the text (a click on the selected cell).
inline void CaretAtPixel(EditStart& start, int x) {
    start.caretRule = kCaretAtPixel;
    start.caret = static_cast<UINT>(x) & kCaretValueMask;
}

// The check-box edit modes (TLEM_CHECK and up).
inline bool IsCheckMode(BYTE mode) { return mode >= TLEM_CHECK; }
// Column c can be edited: one of the columns, or column 0 of a control
// without columns (its items are edited all the same).
inline bool IsEditColumn(const TreeListState& s, uint32_t c) { return c < (s.ColumnCount ? s.ColumnCount : 1u); }
// A trigger that is a typed character (not Enter and not a click).
inline bool IsTypedCharacter(UINT trigger) { return trigger >= 0x20 && trigger <= 0xFFFF; }
// What the edit notifications carry of the item.
constexpr UINT kNotifyMask = TLIF_COLUMN | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_TEXT;   // 0x801D
// The text part of cell (n, c) as TVM_GETITEMRECT gives it (client pixels).
RECT TextPart(TreeListState& s, uint32_t n, uint32_t c);

// Opens the editor over cell (n, how.column). The editor, or null when none
// was started.
HWND StartEdit(TreeListState& s, uint32_t n, const EditStart& how);
// TVM_EDITLABELW: StartEdit under TVS_EDITLABELS, with the edit unchanged.
HWND EditLabel(TreeListState& s, uint32_t n, const EditStart& how);
// Asks the parent (TLN_EDITREQUEST) whether cell (n, column) may be edited
// and how, then starts the editor; 1 when one was started. `pt` goes to
// the parent with the request (a click's point).
int RequestEdit(TreeListState& s, uint32_t n, uint32_t column, UINT trigger, POINT pt);
// Runs the edit mode of `column` on SelectedItem: the editor, a step of a
// cycling cell or a check-box toggle; 0 when nothing happened. `pt` goes
// to the parent with a cycled value or a changed check.
int RunColumnAction(TreeListState& s, uint32_t column, UINT trigger, POINT pt);
// Ends the running edit: 0 cancel, 1 commit, 2 commit by Enter. 1 when the
// control stored the result (or handed it to the parent), else 0.
int EndEdit(TreeListState& s, int how);

// A column's edit mode (TLM_SETEDITMODE): the mode (TLEM_*), its TLEF_
// flags, the separator and count of its choice list, and the list.
struct ColumnEditSetup {
    BYTE mode;
    BYTE flags;
    BYTE separator;
    BYTE count;
    LPARAM list;
};
// Sets the edit mode of column c (no check modes in column 0); 1 / 0.
LRESULT SetEditMode(TreeListState& s, uint32_t c, const ColumnEditSetup& setup);
// TLM_SETEDITPARAM: the first image of column c's choices; 1 / 0.
LRESULT SetEditParam(TreeListState& s, uint32_t c, int param);
// WM_COMMAND from the child window `id`: the editor's changes and its
// end (focus lost, Enter, Escape). Takes the lock itself.
void EditorNotification(TreeListState& s, UINT id, UINT code);

// Toggles the check box of item n (moving the single check under
// TLX_ONECHECK) and sends TLN_CHECKCHANGED with the position (x, y).
void ToggleItemCheck(TreeListState& s, uint32_t n, int x, int y);
