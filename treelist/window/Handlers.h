// The message handlers of the tree-list window, one per message (or per
// close family). Each turns the message's WPARAM and LPARAM into a typed
// call of the layer that owns the message; the window procedure routes to
// them through the message table in Dispatch.cpp. Every handler has the
// same shape:
//     LRESULT Handler(TreeListState& s, UINT msg, WPARAM wParam, LPARAM lParam)
// The comments name the file of each handler in window/ and, after it, the
// file of the typed calls it makes.
#pragma once

#include "Handler.h"

// The window: creation, destruction, styles, focus (window/Window.cpp)
LRESULT CreateTreeList(HWND hwnd);           // WM_CREATE, before the record exists
// Stores the record pointer in the window's extra bytes (null detaches the
// record); the window procedure finds it there (window/Dispatch.cpp).
void SetStateOf(HWND hwnd, TreeListState* s);
TREELIST_HANDLER(OnDestroy);                 // WM_DESTROY
TREELIST_HANDLER(OnNcDestroy);               // WM_NCDESTROY
TREELIST_HANDLER(OnFocus);                   // WM_SETFOCUS, WM_KILLFOCUS
TREELIST_HANDLER(OnEnable);                  // WM_ENABLE
TREELIST_HANDLER(OnDrawItem);                // WM_DRAWITEM
TREELIST_HANDLER(OnStyleChanged);            // WM_STYLECHANGED
TREELIST_HANDLER(OnDpiChanged);              // WM_DPICHANGED, WM_DPICHANGED_AFTERPARENT
TREELIST_HANDLER(OnGetUnicodeFormat);        // CCM_GETUNICODEFORMAT
TREELIST_HANDLER(OnGetIndent);               // TVM_GETINDENT
TREELIST_HANDLER(OnSetIndent);               // TVM_SETINDENT
TREELIST_HANDLER(OnSetExtendedStyle);        // TVM_SETEXTENDEDSTYLE
TREELIST_HANDLER(OnGetExtendedStyle);        // TVM_GETEXTENDEDSTYLE

// Items (ModelMessages.cpp; model/Items.cpp)
TREELIST_HANDLER(OnInsertItem);              // TVM_INSERTITEMW
TREELIST_HANDLER(OnDeleteItem);              // TVM_DELETEITEM
TREELIST_HANDLER(OnSetItem);                 // TVM_SETITEMW
TREELIST_HANDLER(OnGetItem);                 // TVM_GETITEMW
TREELIST_HANDLER(OnGetCount);                // TVM_GETCOUNT
TREELIST_HANDLER(OnGetItemState);            // TVM_GETITEMSTATE
TREELIST_HANDLER(OnSetInsertMark);           // TVM_SETINSERTMARK
TREELIST_HANDLER(OnGetCellColor);            // TLM_GETCELLTEXTCOLOR, TLM_GETCELLBKCOLOR
TREELIST_HANDLER(OnSetCellColor);            // TLM_SETCELLTEXTCOLOR, TLM_SETCELLBKCOLOR
TREELIST_HANDLER(OnGetExtraPtr);             // TLM_GETEXTRAPTR
TREELIST_HANDLER(OnGetExtraSize);            // TLM_GETEXTRASIZE
TREELIST_HANDLER(OnSetExtraSize);            // TLM_SETEXTRASIZE

// Rows and expansion (ModelMessages.cpp; model/Rows.cpp)
TREELIST_HANDLER(OnExpand);                  // TVM_EXPAND
TREELIST_HANDLER(OnGetNextItem);             // TVM_GETNEXTITEM
TREELIST_HANDLER(OnEnsureVisible);           // TVM_ENSUREVISIBLE
TREELIST_HANDLER(OnGetItemRect);             // TVM_GETITEMRECT
TREELIST_HANDLER(OnGetVisibleCount);         // TVM_GETVISIBLECOUNT
TREELIST_HANDLER(OnGetPageRows);             // TLM_GETPAGEROWS
TREELIST_HANDLER(OnQueryVisibility);         // TLM_QUERYVISIBILITY
TREELIST_HANDLER(OnItemToRow);               // TLM_ITEMTOROW
TREELIST_HANDLER(OnGetRowTotal);             // TLM_GETROWTOTAL
TREELIST_HANDLER(OnRowToItem);               // TLM_ROWTOITEM
TREELIST_HANDLER(OnSetItemView);             // TLM_SETITEMVIEW (model/Hiding.cpp)
TREELIST_HANDLER(OnGetItemView);             // TLM_GETITEMVIEW
TREELIST_HANDLER(OnFilterItems);             // TLM_FILTERITEMS

// Scrolling and size (ModelMessages.cpp; model/Scrolling.cpp)
TREELIST_HANDLER(OnSize);                    // WM_SIZE
TREELIST_HANDLER(OnShowWindow);              // WM_SHOWWINDOW
TREELIST_HANDLER(OnHScroll);                 // WM_HSCROLL
TREELIST_HANDLER(OnVScroll);                 // WM_VSCROLL
TREELIST_HANDLER(OnMouseWheel);              // WM_MOUSEWHEEL

// Selection (ModelMessages.cpp; model/Selection.cpp)
TREELIST_HANDLER(OnSelectItem);              // TVM_SELECTITEM
TREELIST_HANDLER(OnMoveCaret);               // TLM_MOVECARET
TREELIST_HANDLER(OnMarkItems);               // TLM_MARKITEMS
TREELIST_HANDLER(OnSetDropTarget);           // TLM_SETDROPTARGET
TREELIST_HANDLER(OnChooseCell);              // TLM_CHOOSECELL

// Sorting (ModelMessages.cpp; model/Sorting.cpp)
TREELIST_HANDLER(OnSortChildren);            // TVM_SORTCHILDREN, TVM_SORTCHILDRENCB, TLM_SORTBYFUNCTION

// Visual resources (RenderMessages.cpp; render/Colors.cpp, Metrics.cpp, ImageLists.cpp)
TREELIST_HANDLER(OnSetColor);                // TVM_SETBKCOLOR, TVM_SETTEXTCOLOR, TVM_SETLINECOLOR, TVM_SETINSERTMARKCOLOR
TREELIST_HANDLER(OnGetColor);                // TVM_GETBKCOLOR, TVM_GETTEXTCOLOR, TVM_GETLINECOLOR, TVM_GETINSERTMARKCOLOR
TREELIST_HANDLER(OnSetFont);                 // WM_SETFONT
TREELIST_HANDLER(OnSetItemHeight);           // TVM_SETITEMHEIGHT
TREELIST_HANDLER(OnGetItemHeight);           // TVM_GETITEMHEIGHT
TREELIST_HANDLER(OnSetImageList);            // TVM_SETIMAGELIST
TREELIST_HANDLER(OnGetImageList);            // TVM_GETIMAGELIST
TREELIST_HANDLER(OnCreateDragImage);         // TVM_CREATEDRAGIMAGE
TREELIST_HANDLER(OnExpandedImageOffset);     // TLM_EXPANDEDIMAGEOFFSET
TREELIST_HANDLER(OnSysColorChange);          // WM_SYSCOLORCHANGE

// Columns and header (ModelMessages.cpp, InputMessages.cpp; input/ColumnEdits.cpp, Header.cpp)
TREELIST_HANDLER(OnAddColumn);               // TLM_ADDCOLUMNW
TREELIST_HANDLER(OnRemoveColumn);            // TLM_REMOVECOLUMN
TREELIST_HANDLER(OnGetColumnCount);          // TLM_GETCOLTOTAL
TREELIST_HANDLER(OnGetHeaderWindow);         // TLM_GETHEADERWINDOW
TREELIST_HANDLER(OnGetColumnWidth);          // TLM_GETCOLWIDTH
TREELIST_HANDLER(OnSetColumnWidth);          // TLM_SETCOLWIDTH
TREELIST_HANDLER(OnGetColumnInfo);           // TLM_GETCOLINFOW
TREELIST_HANDLER(OnSetColumnInfo);           // TLM_SETCOLINFOW
TREELIST_HANDLER(OnNotify);                  // WM_NOTIFY (the header's notifications)

// Hit testing and the mouse (InputMessages.cpp; input/Mouse.cpp)
TREELIST_HANDLER(OnHitTest);                 // TVM_HITTEST
TREELIST_HANDLER(OnButtonDown);              // WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK
TREELIST_HANDLER(OnLButtonUp);               // WM_LBUTTONUP
TREELIST_HANDLER(OnRButtonUp);               // WM_RBUTTONUP
TREELIST_HANDLER(OnContextMenu);             // WM_CONTEXTMENU
TREELIST_HANDLER(OnMouseMove);               // WM_MOUSEMOVE

// The keyboard and the item search (InputMessages.cpp; input/Keyboard.cpp)
TREELIST_HANDLER(OnKeyDown);                 // WM_KEYDOWN
TREELIST_HANDLER(OnKeyUp);                   // WM_KEYUP
TREELIST_HANDLER(OnChar);                    // WM_CHAR
TREELIST_HANDLER(OnGetDlgCode);              // WM_GETDLGCODE
TREELIST_HANDLER(OnGetSearchString);         // TVM_GETISEARCHSTRINGW
TREELIST_HANDLER(OnSearchItem);              // TLM_SEARCHITEMW

// In-place editing (InputMessages.cpp; input/Editing.cpp)
TREELIST_HANDLER(OnEditLabel);               // TVM_EDITLABELW
TREELIST_HANDLER(OnEndEditLabelNow);         // TVM_ENDEDITLABELNOW
TREELIST_HANDLER(OnGetEditControl);          // TVM_GETEDITCONTROL
TREELIST_HANDLER(OnSetEditMode);             // TLM_SETEDITMODE
TREELIST_HANDLER(OnSetEditParam);            // TLM_SETEDITPARAM
TREELIST_HANDLER(OnClipboard);               // WM_CUT, WM_COPY, WM_PASTE
TREELIST_HANDLER(OnCommand);                 // WM_COMMAND (the editor's notifications)

// Tooltips (InputMessages.cpp; input/ToolTips.cpp)
TREELIST_HANDLER(OnSetToolTips);             // TVM_SETTOOLTIPS
TREELIST_HANDLER(OnGetToolTips);             // TVM_GETTOOLTIPS
TREELIST_HANDLER(OnTimer);                   // WM_TIMER

// Accessibility (InputMessages.cpp; input/Accessibility.cpp)
TREELIST_HANDLER(OnGetObject);               // WM_GETOBJECT

// Painting (RenderMessages.cpp; render/Paint.cpp)
TREELIST_HANDLER(OnPaint);                   // WM_PAINT, WM_PRINTCLIENT
