/*
 * Defines the defaulted virtual destructor out of line, compiling its body only here.
 */
#include "TreeListCtrl.h"

CTreeListCtrl::~CTreeListCtrl() = default;
