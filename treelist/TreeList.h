// TreeList: a multi-column tree-list window control.
//
// This is the control's one public header. A program registers the window
// class with RegisterTreeListClass, creates windows of the class "TreeList"
// and drives them with the standard tree-view messages (Unicode forms) plus
// the control's own messages, styles, records and notifications below.
//
// Item handles are item numbers: HTREEITEM values 1, 2, 3, ... (0 = none).
// The special handles (TVI_ROOT, TVI_FIRST, TVI_LAST, TVI_SORT and the
// TLI_ codes) are accepted in their 32-bit form and sign-extended on 64-bit
// builds, the same way the system headers define TVI_ROOT.
#pragma once

#include <windows.h>
#include <commctrl.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Window class

#define WC_TREELISTW L"TreeList"
#define WC_TREELIST WC_TREELISTW

// Registers the class "TreeList" for `instance` once per process.
// Returns 1 when the class is (or already was) registered, 0 on failure.
int RegisterTreeListClass(HINSTANCE instance);

// The DPI a window is shown at, which a tree-list scales its sizes by (96
// keeps every size as given): GetDpiForWindow where the system has it,
// otherwise the screen's DPI. A program can make the fonts it gives the
// control for this DPI.
UINT TreeListWindowDpi(HWND window);

// ---------------------------------------------------------------------------
// Names of the system's tree-view interface that some header versions lack

#ifndef TVIS_FOCUSED
#define TVIS_FOCUSED 0x0001
#endif
#ifndef TVS_EX_MULTISELECT
#define TVS_EX_MULTISELECT 0x0002
#endif
#ifndef TVGN_NEXTSELECTED
#define TVGN_NEXTSELECTED 0x000B
#endif
#ifndef TVM_SETEXTENDEDSTYLE
#define TVM_SETEXTENDEDSTYLE (TV_FIRST + 44)
#endif
#ifndef TVM_GETEXTENDEDSTYLE
#define TVM_GETEXTENDEDSTYLE (TV_FIRST + 45)
#endif
#ifndef TVN_SINGLEEXPAND
#define TVN_SINGLEEXPAND (TVN_FIRST - 15)
#endif
#ifndef TVNRET_DEFAULT
#define TVNRET_DEFAULT 0
#endif
#ifndef TVNRET_SKIPOLD
#define TVNRET_SKIPOLD 1
#endif
#ifndef TVNRET_SKIPNEW
#define TVNRET_SKIPNEW 2
#endif
#ifndef TVIS_EXPANDPARTIAL
#define TVIS_EXPANDPARTIAL 0x0080
#endif
#ifndef TVE_EXPANDPARTIAL
#define TVE_EXPANDPARTIAL 0x4000
#endif
#ifndef TVE_COLLAPSERESET
#define TVE_COLLAPSERESET 0x8000
#endif
#ifndef I_CHILDRENCALLBACK
#define I_CHILDRENCALLBACK (-1)
#endif
#ifndef I_IMAGENONE
#define I_IMAGENONE (-2)
#endif

// ---------------------------------------------------------------------------
// Messages of the control (4419 to 4450)

#define TLM_MOVECARET 4419            // wParam column or -1, lParam item or -1 -> 1 / 0
#define TLM_QUERYVISIBILITY 4420      // wParam column, lParam item -> -1, 0 .. 4
#define TLM_EXPANDEDIMAGEOFFSET 4421  // wParam 1 = read, 0x80000001 = write; lParam new value
#define TLM_MARKITEMS 4422            // wParam bit 0 descendants, bit 1 deselect; lParam item / TVI_ROOT
#define TLM_SEARCHITEMW 4423          // wParam start item, lParam TLSEARCHW* -> item / 0
#define TLM_GETPAGEROWS 4424          // -> rows that fit, a partly visible last row included
#define TLM_SETEDITPARAM 4425         // wParam column, lParam base image index -> 1 / 0
#define TLM_SETEDITMODE 4426          // wParam packed column, mode, flags; lParam choice list
#define TLM_SORTBYFUNCTION 4427       // wParam recurse flag, lParam TLSORTCB* -> 1 / 0
#define TLM_GETEXTRAPTR 4428          // lParam item -> address of its caller data / 0
#define TLM_GETEXTRASIZE 4429         // -> bytes of caller data per item
#define TLM_SETEXTRASIZE 4430         // lParam bytes -> size, 0 when items exist, -1 when too large
#define TLM_GETCOLWIDTH 4431          // wParam column, lParam default -> width
#define TLM_SETCOLWIDTH 4432          // wParam column, lParam width -> non-zero on success
#define TLM_GETCOLINFOW 4433          // wParam column, lParam TLCOLINFOW*
#define TLM_SETCOLINFOW 4434          // wParam column, lParam TLCOLINFOW*
#define TLM_ITEMTOROW 4435            // lParam item -> row or -1
#define TLM_GETROWTOTAL 4436          // -> number of rows
#define TLM_ROWTOITEM 4437            // lParam row -> item / 0
#define TLM_GETCELLTEXTCOLOR 4438     // wParam item, lParam column -> colour or -1
#define TLM_SETCELLTEXTCOLOR 4439     // wParam item + column * 2^24, lParam colour or -1 -> previous or -1
#define TLM_GETCELLBKCOLOR 4440       // wParam item, lParam column -> colour or -1
#define TLM_SETCELLBKCOLOR 4441       // wParam item + column * 2^24, lParam colour or -1 -> previous or -1
#define TLM_SETDROPTARGET 4442        // wParam column, lParam item or 0 -> 1 / 0
#define TLM_CHOOSECELL 4443           // wParam column, lParam item -> 1 / 0
#define TLM_ADDCOLUMNW 4444           // wParam position, lParam TLCOLINFOW* -> position or -1
#define TLM_REMOVECOLUMN 4445         // wParam column -> 1 / 0
#define TLM_GETCOLTOTAL 4446          // -> number of columns
#define TLM_GETHEADERWINDOW 4447      // -> the header window
#define TLM_SETITEMVIEW 4448          // wParam TLIV_ bits, lParam item -> previous TLIV_ bits / -1
#define TLM_GETITEMVIEW 4449          // lParam item -> TLIV_ bits / -1
#define TLM_FILTERITEMS 4450          // lParam TLFILTER* (null: show every item) -> rows / -1

// ---------------------------------------------------------------------------
// Extended styles (TVM_SETEXTENDEDSTYLE); TVS_EX_MULTISELECT (0x2) also applies

#define TLX_NOHSCROLL 0x00000020      // horizontal scroll range 0
#define TLX_ONECHECK 0x00002000       // at most one item carries a check mark
#define TLX_ARROWEXIT 0x00004000      // keep an odd explicit row height; arrows end an edit
#define TLX_CHECKBIT 0x00008000       // the check mark is state bit 0x1000
#define TLX_GRID 0x00010000           // grid lines
#define TLX_ALTROWS 0x00020000        // alternating row colours
#define TLX_CELLSELECT 0x00040000     // cells of columns 1 and up can be selected
#define TLX_ROWMARK 0x00080000        // the selection marks the whole row
#define TLX_PARENTTIPS 0x00100000     // tooltip texts are asked from the parent
#define TLX_OPENIMAGE 0x00200000      // expanded items show image + expanded-image offset
#define TLX_NOTYPESEARCH 0x00400000   // typed characters do not search rows
#define TLX_FIXEDCOLUMNS 0x00800000   // the header refuses column tracking
#define TLX_NOHEADER 0x01000000       // header height 0
#define TLX_GREYDISABLED 0x02000000   // grey background while disabled
#define TLX_INDENTFILL 0x04000000     // the row colour fills the indentation
#define TLX_KEEPTOTAL 0x08000000      // resizing moves width to or from the next column
#define TLX_CTRLHOMEEND 0x10000000    // Ctrl+Home / Ctrl+End move the selection
#define TLX_SHAREDLISTS 0x20000000    // caller's image lists are not destroyed
#define TLX_CLICKEDIT 0x40000000      // a click on the selected cell edits at button-up
#define TLX_NOCLICKCARET 0x80000000u  // a click-started editor does not place the caret

// ---------------------------------------------------------------------------
// TVITEMW mask extensions

#define TLIF_COLUMN 0x00008000        // the record addresses one cell; cChildren = column
#define TLIF_EDITCANCELLED 0x01000000 // end of edit: cancelled
#define TLIF_EDITBYENTER 0x10000000   // end of edit: committed by Enter
#define TLIF_EDITCHANGED 0x20000000   // end of edit: the text was changed
#define TLIF_TIPDELAY 0x40000000      // tooltip answer: lParam is a delay in ms
#define TLIF_DIRECTTEXT 0x80000000u   // TVM_GETITEMW returns the control's own text pointer

// ---------------------------------------------------------------------------
// Insertion codes (TVINSERTSTRUCTW hInsertAfter), besides TVI_ROOT,
// TVI_FIRST, TVI_LAST and TVI_SORT

#define TLI_AFTERPARENT ((HTREEITEM)(ULONG_PTR)-0xFFFB)   // 0xFFFF0005: right after hParent
#define TLI_BEFOREPARENT ((HTREEITEM)(ULONG_PTR)-0xFFFA)  // 0xFFFF0006: right before hParent
#define TLI_SORTFN ((HTREEITEM)(ULONG_PTR)-0xFFF9)        // 0xFFFF0007: sorted by the item's hItem function
#define TLI_INDEX ((HTREEITEM)(ULONG_PTR)-0x200000)       // 0xFFE00000 + n: after the n-th child (n <= 0xFFFFF)

// ---------------------------------------------------------------------------
// TVM_GETNEXTITEM codes of the control (TVGN_ROOT .. TVGN_NEXTSELECTED also apply)

#define TLGN_DROPCOLUMN 12
#define TLGN_SELECTEDCOLUMN 13
#define TLGN_FOCUSITEM 15
#define TLGN_FOCUSCOLUMN 16
#define TLGN_NEXTSELECTEDBELOW 17
#define TLGN_LASTCHILD 18
#define TLGN_NEXTINTREE 19

// ---------------------------------------------------------------------------
// Selection flags (with the cause TVC_UNKNOWN / TVC_BYMOUSE / TVC_BYKEYBOARD)

#define TLSEL_TOGGLEOFF 0x4000        // multiple selection: deselect the target
#define TLSEL_REPLACE 0x8000          // multiple selection: drop the other selected items

// ---------------------------------------------------------------------------
// Notifications of the control (WM_NOTIFY codes)

#define TLN_GETTOOLTIP (-432)         // NMTREEVIEWW: the parent may supply a tip
#define TLN_CHECKCHANGED (-433)       // NMTREEVIEWW: a check mark changed
#define TLN_VALUECYCLED (-434)        // NMTREEVIEWW: a cycle cell stepped
#define TLN_EDITREQUEST (-435)        // TLEDITREQUESTW: may the cell be edited?

// ---------------------------------------------------------------------------
// Hit-test flags for cells of columns 1 and up (the column in bits 24..31)

#define TLHT_ONCELLSPACE 0x00100000
#define TLHT_ONCELLICON 0x00200000
#define TLHT_ONCELLLABEL 0x00400000
#define TLHT_PASTCOLUMNS 0x00800000

// ---------------------------------------------------------------------------
// Colour slots (TVM_SETBKCOLOR / TVM_GETBKCOLOR wParam)

#define TLCS_BACKGROUND 0
#define TLCS_ROW_ODD 1
#define TLCS_ROW_EVEN 2
#define TLCS_GRID 3
#define TLCS_TEXT 4
#define TLCS_SIGN 5
#define TLCS_BUTTON_EDGE 6
#define TLCS_HOT_TEXT 7
#define TLCS_PICKED_ODD 8
#define TLCS_PICKED_EVEN 9
#define TLCS_INSERT_ROW 10
#define TLCS_BUTTON_FACE 11
#define TLCS_SHADED 12
#define TLCS_SHADED_ODD 13
#define TLCS_SHADED_EVEN 14
#define TLCS_DISABLED 15
#define TLCS_BAR 16          // the bars of TLCF_BAR columns
#define TLCS_COUNT 17

// ---------------------------------------------------------------------------
// Columns

// TLCOLINFOW mask bits
#define TLCI_FORMAT 0x01
#define TLCI_WIDTH 0x02
#define TLCI_TEXT 0x04
#define TLCI_WEIGHT 0x08
#define TLCI_IMAGE 0x10
#define TLCI_MINWIDTH 0x20
#define TLCI_FIXEDWIDTH 0x40000000
#define TLCI_MARKED 0x80000000u

// TLCOLINFOW fmt bits besides the header alignment (bits 0..1)
#define TLCF_MARKED 0x10000000
#define TLCF_FIXEDWIDTH 0x20000000
// A bar column: each cell whose text begins with a number from 0 to 100
// ("37.5 %") draws a bar of that many percent of its width behind the
// text, in the TLCS_BAR colour. Set with TLCI_FORMAT; the header never
// sees the bit.
#define TLCF_BAR 0x40000000
// A column of callback texts: the text of every cell of the column is asked
// from the parent with TVN_GETDISPINFOW (TVIF_TEXT | TLIF_COLUMN, the
// column in item.cChildren) each time it is drawn, measured or read, and is
// never stored, so the column costs no memory per item. A cell reads as
// empty through TVM_GETITEMW and makes no record; a text given to a cell is
// ignored (its image and state are kept, in a record made for that cell
// alone). Set when the column is added with TLCI_FORMAT; TLM_SETCOLINFOW
// does not change it; the header never sees the bit.
#define TLCF_CALLBACKTEXT 0x08000000

#define TL_MAX_COLUMNS 32

typedef struct tagTLCOLINFOW {
    UINT mask;        // TLCI_ bits
    int fmt;          // header format bits, TLCF_ bits
    int cx;           // width (TLCI_WIDTH) or share weight (TLCI_WEIGHT)
    LPWSTR pszText;   // header text (TLCI_TEXT)
    int cchTextMax;   // buffer size when reading the text back
    int iSubItem;     // not read
    int iImage;       // header image (TLCI_IMAGE)
    int iOrder;       // minimum width (TLCI_MINWIDTH); negative: not enforced
} TLCOLINFOW, *LPTLCOLINFOW;

// ---------------------------------------------------------------------------
// Editing

// Column edit modes (TLM_SETEDITMODE)
#define TLEM_NONE 0
#define TLEM_EDIT 1
#define TLEM_COMBO 2
#define TLEM_DROPLIST 3
#define TLEM_CYCLE 4
#define TLEM_CYCLEEDIT 5
#define TLEM_CHECK 6
#define TLEM_CHECKEDIT 7

// Column edit flags (TLM_SETEDITMODE)
#define TLEF_ENTERNEXT 0x01
#define TLEF_DBLCLICK 0x02
#define TLEF_FULLCELL 0x04
#define TLEF_PTRLIST 0x08
#define TLEF_NOCHARS 0x10
#define TLEF_LOCKBIT 0x20
#define TLEF_ICONCLICK 0x40
#define TLEF_OPENLIST 0x80

// Answer bits to TLN_EDITREQUEST (bits 8..15: the list separator)
#define TLER_FREELIST 0x00000080       // the control frees listText with LocalFree after use
#define TLER_OPENLIST 0x10000000
#define TLER_COMBO 0x20000000
#define TLER_DROPLIST 0x40000000
#define TLER_FULLCELL 0x80000000u

typedef struct tagTLEDITREQUESTW {
    NMHDR hdr;            // code TLN_EDITREQUEST
    TVITEMW item;         // cChildren = column; pszText may be changed
    UINT trigger;         // 13 Enter, a character, 0x10000 .. 0x10002 mouse
    int dropWidth;        // drop-down width, 0 = default (may be changed)
    int entryCount;       // entries of the list, preset 255 (may be changed)
    LPWSTR listText;      // separated list string (may be set)
    LPWSTR* listArray;    // array of string pointers (may be set)
    POINT pt;             // the triggering mouse position
} TLEDITREQUESTW, *LPTLEDITREQUESTW;

// ---------------------------------------------------------------------------
// Item search (TLM_SEARCHITEMW)

#define TLSI_TEXT 0x1
#define TLSI_PARAM 0x4
#define TLSI_STATE 0x8
#define TLSI_FIRSTCHILD 0x2000000
#define TLSI_NEXTSIBLING 0x4000000
#define TLSI_NOCASE 0x8000000

typedef struct tagTLSEARCHW {
    UINT mask;        // TLSI_ bits
    UINT column;      // column of the text
    UINT state;       // wanted state bits
    UINT stateMask;   // which state bits count
    LPARAM param;     // wanted caller value
    LPCWSTR text;     // wanted text, NUL-terminated
} TLSEARCHW, *LPTLSEARCHW;

// ---------------------------------------------------------------------------
// Hidden and greyed items (TLM_SETITEMVIEW, TLM_GETITEMVIEW, TLM_FILTERITEMS)
//
// A hidden item stays in the tree with everything it holds but has no row,
// nor has any of its descendants: it behaves as if its parent were collapsed
// for it alone. It cannot be hit, scrolled to, reached by the arrow keys or
// type-ahead, and is not a child of the accessible outline; TVM_ENSUREVISIBLE
// answers 0 for it and expands nothing. Navigation by item (TVGN_CHILD,
// TVGN_NEXT, TLGN_NEXTINTREE) still reaches it. When the selected item loses
// its row by hiding, the selection moves, with the usual TVN_SELCHANGING /
// TVN_SELCHANGED, to its nearest ancestor that has a row, else to the row that
// took its place (else to no item), as it does when a collapse hides it.
// A greyed item is drawn in the system's grey text colour (its own text
// colour, when it has one, wins): meant for rows shown only as the context of
// others.
#define TLIV_HIDDEN 0x1
#define TLIV_GREYED 0x2

// TLM_FILTERITEMS calls the function once for every item, in tree order,
// expanded or not, and gives each item the TLIV_ bits it returns; then it
// builds the rows once. The control is locked meanwhile: a message the
// function sends to it is refused. A null TLFILTER* (or function) clears the
// bits of every item. The result is the number of rows afterwards.
typedef UINT (CALLBACK* PFNTLFILTER)(HWND control, HTREEITEM item, LPARAM param, LPARAM filterParam);

typedef struct tagTLFILTER {
    PFNTLFILTER lpfnFilter;
    LPARAM lParam;            // passed to every call
} TLFILTER, *LPTLFILTER;

// ---------------------------------------------------------------------------
// Sorting

// TLM_SORTBYFUNCTION: a negative result sorts item1 before item2.
typedef int (CALLBACK* PFNTLCOMPARE)(HWND control, HTREEITEM item1, HTREEITEM item2,
                                     LPARAM param1, LPARAM param2, LPARAM sortParam);

// Sorted insertion (hInsertAfter TLI_SORTFN, the function in the TVITEMW's
// hItem): a negative result places the new item before the probe. Called
// with the control busy: it must not send messages to the control.
typedef int (CALLBACK* PFNTLINSERTCOMPARE)(HWND control, HTREEITEM probe, LPCWSTR probeText,
                                           LPCWSTR newText, LPARAM probeParam, LPARAM newParam);

// The sort record of TLM_SORTBYFUNCTION (the layout of TVSORTCB).
typedef struct tagTLSORTCB {
    HTREEITEM hParent;        // item number or TVI_ROOT
    PFNTLCOMPARE lpfnCompare;
    LPARAM lParam;            // passed to every call
} TLSORTCB, *LPTLSORTCB;

#ifdef __cplusplus
}  // extern "C"

#ifndef _WIN64
#include <cstddef>
// The records keep their documented 32-bit offsets.
static_assert(sizeof(TLCOLINFOW) == 32 && offsetof(TLCOLINFOW, pszText) == 12 &&
              offsetof(TLCOLINFOW, iOrder) == 28, "TLCOLINFOW layout");
static_assert(offsetof(TLEDITREQUESTW, item) == 12 && offsetof(TLEDITREQUESTW, trigger) == 52 &&
              offsetof(TLEDITREQUESTW, dropWidth) == 56 && offsetof(TLEDITREQUESTW, entryCount) == 60 &&
              offsetof(TLEDITREQUESTW, listText) == 64 && offsetof(TLEDITREQUESTW, listArray) == 68 &&
              offsetof(TLEDITREQUESTW, pt) == 72, "TLEDITREQUESTW layout");
static_assert(sizeof(TLSEARCHW) == 24 && offsetof(TLSEARCHW, text) == 20, "TLSEARCHW layout");
static_assert(sizeof(TLSORTCB) == sizeof(TVSORTCB), "TLSORTCB layout");
#endif
#endif
