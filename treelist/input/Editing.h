// What mouse and keyboard input ask of in-place editing. Both run with the
// lock held and act on the selected item; each returns 1 when it started
// an editor or changed the cell, else 0.
#pragma once

#include "TreeListState.h"

// Trigger codes besides typed characters and Enter (13).
constexpr UINT kTriggerDoubleClick = 0x10000;
constexpr UINT kTriggerIconClick = 0x10001;
constexpr UINT kTriggerSelectedClick = 0x10002;

// Asks the parent whether cell (n, column) may be edited, and starts the editor.
int RequestEdit(TreeListState& s, uint32_t n, uint32_t column, UINT trigger, LPARAM lParam);
// Runs the edit mode of `column` on SelectedItem (editor, cycling, check toggling).
int RunColumnAction(TreeListState& s, uint32_t column, UINT trigger, LPARAM lParam);
