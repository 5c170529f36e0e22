#include "ResultView.h"

#include <iterator>

#include "RowSink.h"
#include "TreeList.h"

void SetUpResultView(HWND treeList) {
    // The widths are pixels at 96 DPI.
    const int dpi = static_cast<int>(TreeListWindowDpi(treeList));
    // The six columns of an entry, then the totals of a directory's
    // subtree (right-aligned, as sizes are) and its share of its parent,
    // drawn as a bar.
    struct Column { int width; int format; const wchar_t* caption; };
    static const Column columns[] = {
        {200, 0, Survey::kColumnCaptions[0]},         {88, 0, Survey::kColumnCaptions[1]},
        {88, 1, Survey::kColumnCaptions[2]},          {200, 0, Survey::kColumnCaptions[3]},
        {280, 0, Survey::kColumnCaptions[4]},         {200, 0, Survey::kColumnCaptions[5]},
        {100, HDF_RIGHT, Survey::kTotalCaptions[0]},  {100, HDF_RIGHT, Survey::kTotalCaptions[1]},
        {64, HDF_RIGHT, Survey::kTotalCaptions[2]},   {64, HDF_RIGHT, Survey::kTotalCaptions[3]},
        {100, TLCF_BAR, kShareCaption},
    };
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i) {
        TLCOLINFOW info{};
        info.mask = TLCI_FORMAT | TLCI_WIDTH | TLCI_TEXT;
        info.fmt = columns[i].format;
        info.cx = ::MulDiv(columns[i].width, dpi, 96);
        info.pszText = const_cast<LPWSTR>(columns[i].caption);
        info.iSubItem = i;
        ::SendMessageW(treeList, TLM_ADDCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
    }

    // Grid lines, alternating row colours and selectable cells on; the
    // header shown.
    ::SendMessageW(treeList, TVM_SETEXTENDEDSTYLE, TLX_GRID | TLX_ALTROWS | TLX_CELLSELECT | TLX_NOHEADER,
                   TLX_GRID | TLX_ALTROWS | TLX_CELLSELECT);
    ::SendMessageW(treeList, TLM_SETEXTRASIZE, 0, 256);
}
