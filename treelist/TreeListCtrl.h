// CTreeListCtrl: the framework window object of a "TreeList" control. It
// adds no behaviour: the control is driven by its messages (TreeList.h).
#pragma once

#include "Framework.h"
#include "TreeList.h"

class CTreeListCtrl : public CWnd {
public:
    CTreeListCtrl() = default;
    ~CTreeListCtrl() override;

    // The window class the object is created with (CreateEx).
    static LPCWSTR WindowClassName() { return WC_TREELISTW; }
};
