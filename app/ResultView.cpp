#include "ResultView.h"

#include "RowSink.h"
#include "TreeList.h"

void SetUpResultView(HWND treeList) {
    // The widths are pixels at 96 DPI.
    const int dpi = static_cast<int>(TreeListWindowDpi(treeList));
    struct Column { int width; int format; };
    static const Column columns[] = {{200, 0}, {88, 0}, {88, 1}, {200, 0}, {280, 0}, {200, 0}};
    for (int i = 0; i < 6; ++i) {
        TLCOLINFOW info{};
        info.mask = TLCI_FORMAT | TLCI_WIDTH | TLCI_TEXT;
        info.fmt = columns[i].format;
        info.cx = ::MulDiv(columns[i].width, dpi, 96);
        info.pszText = const_cast<LPWSTR>(Survey::kColumnCaptions[i]);
        info.iSubItem = i;
        ::SendMessageW(treeList, TLM_ADDCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
    }

    // Grid lines, alternating row colours and selectable cells on; the
    // header shown.
    ::SendMessageW(treeList, TVM_SETEXTENDEDSTYLE, TLX_GRID | TLX_ALTROWS | TLX_CELLSELECT | TLX_NOHEADER,
                   TLX_GRID | TLX_ALTROWS | TLX_CELLSELECT);
    ::SendMessageW(treeList, TLM_SETEXTRASIZE, 0, 256);
}
