#include "ResultView.h"

#include "TreeList.h"
#include "ViewColumns.h"

void SetUpResultView(HWND treeList) {
    CViewColumns().AddTo(treeList);

    // Grid lines, alternating row colours and selectable cells on; the
    // header shown.
    ::SendMessageW(treeList, TVM_SETEXTENDEDSTYLE, TLX_GRID | TLX_ALTROWS | TLX_CELLSELECT | TLX_NOHEADER,
                   TLX_GRID | TLX_ALTROWS | TLX_CELLSELECT);
    ::SendMessageW(treeList, TLM_SETEXTRASIZE, 0, 256);
}
