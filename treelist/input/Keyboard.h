// Keyboard input and the type-ahead search. The type-ahead buffer is one
// per process, shared by every tree-list window.
#pragma once

#include <windows.h>

// The clock of the type-ahead time-outs: GetTickCount unless a test sets
// another (null restores it). A WINAPI function, as GetTickCount is.
using TickSource = DWORD(WINAPI*)();
void SetTypeAheadClock(TickSource clock);
