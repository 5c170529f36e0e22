// The shape of a tree-list message handler of window/: the message with its
// raw parameters, which the handler decodes into a typed call of a lower
// layer. The window's message table routes to them.
#pragma once

#include "TreeListState.h"

#define TREELIST_HANDLER(name)                                                             \
    LRESULT name([[maybe_unused]] TreeListState& s, [[maybe_unused]] UINT msg,            \
                 [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam)
