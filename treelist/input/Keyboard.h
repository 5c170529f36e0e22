// Keyboard input and the type-ahead search. The type-ahead buffer is one
// per process, shared by every tree-list window.
#pragma once

#include <windows.h>

// The clock of the type-ahead time-outs: GetTickCount unless a test sets
// another (null restores it). A WINAPI function, as GetTickCount is.
using TickSource = DWORD(WINAPI*)();
void SetTypeAheadClock(TickSource clock);

#include "TreeListState.h"

// WM_KEYDOWN: `key` the virtual key, `data` the key data as the parent gets
// it in TVN_KEYDOWN and NM_RETURN, `at` the point an edit request the key
// starts names. With the lock held.
void KeyDown(TreeListState& s, UINT key, UINT data, POINT at);
// WM_CHAR: character `ch` typed `repeat` times: a column's editor, an edit
// request (naming `at`) or the type-ahead search. With the lock held.
void TypeCharacter(TreeListState& s, WCHAR ch, UINT repeat, POINT at);
// TVM_GETISEARCHSTRINGW: copies the type-ahead text while it is fresh (1,
// else an empty text and 0); a null buffer asks for its length.
LRESULT CopySearchString(LPWSTR buffer);
// TLM_SEARCHITEMW: the first item from `w` on (its first child or next
// sibling on request) that matches the search record; 0 for none.
LRESULT SearchItem(TreeListState& s, uint32_t w, const TLSEARCHW& search);
