// Accessibility: the control answers WM_GETOBJECT with an IAccessible of its
// own (an outline whose children are the items of the rows) and raises the
// window events of its changes (see AccessEvents.h). Items are addressed by
// child ids that stay with an item until it is deleted.
#pragma once

#include "TreeListState.h"

#include <oleacc.h>

// The window is going: the object stays with its clients, and every later
// call on it answers RPC_E_DISCONNECTED (WM_NCDESTROY).
void DisconnectAccessible(TreeListState& s);
// WM_GETOBJECT for OBJID_CLIENT: the control's accessible object, made on
// the first request; null when the memory cannot be had.
IAccessible* ClientAccessible(TreeListState& s);
