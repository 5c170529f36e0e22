// In-place editing with real editor windows: starting, committing and
// cancelling with the parent's say, the caret of a click, combo boxes,
// cycling and check-box cells, typed characters, Enter-next and arrow
// exits, and parents that delete or destroy from inside the notifications.
#include "Layout.h"
#include "Notify.h"
#include "PaintTestSupport.h"

#include <string>
#include <vector>

using namespace painttest;
using tltest::H;
using tltest::L;
using tltest::Notification;

namespace {

// TVS_EDITLABELS is the bit these tests depend on: once TheParentMayRefuseTheEditOrTheNewText
// clears it, no edit starts. The other three are the usual styles for buttons and lines.
constexpr DWORD kTree = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS;
// Exact mask of the begin notification, and the base of the end mask. Enter on a changed text adds
// TLIF_EDITCHANGED and TLIF_EDITBYENTER; a cancel takes TVIF_TEXT out, which leaves 0x801C, and
// adds TLIF_EDITCANCELLED.
constexpr UINT kEndMask = TLIF_COLUMN | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_TEXT;   // 0x801D

// The buffer starts zeroed, so a failed call gives an empty string. A text longer than 511
// characters comes back cut.
std::wstring WindowText(HWND hwnd) {
    wchar_t text[512] = {};
    ::GetWindowTextW(hwnd, text, 512);
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return name;
}

// Fixture for edits in real, visible windows. Tests start an edit with EditLabel or with input to
// the control, send keys straight to the editor with Key, and then compare the control's state
// with the notifications the parent recorded.
class EditTest : public PaintFixture {
protected:
    void SetUp() override {
        PaintFixture::SetUp();
        Make(kTree);
    }
    // Replaces the control with a new one and shows the parent. IsWindowVisible also looks at the
    // ancestors, so with a hidden parent the checks on an open editor would fail; SW_SHOWNA shows
    // it without activating it.
    void Make(DWORD style, int width = 400) {
        Create(style, width, 200);
        ::ShowWindow(parent->hwnd(), SW_SHOWNA);
    }
    // Runs until the queue is empty. Posted mouse messages, and whatever a handler posts in turn,
    // take effect only here.
    void Pump() const {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
    }
    // `w` carries the column, plus 0x80000000 where a test wants the full-cell editor. The result
    // is the editor window, or null when no edit started.
    HWND EditLabel(uint32_t n, WPARAM w = 0) const {
        return reinterpret_cast<HWND>(Send(TVM_EDITLABELW, w, L(n)));
    }
    HWND Editor() const { return reinterpret_cast<HWND>(Send(TVM_GETEDITCONTROL)); }
    // Sent straight to the window procedure, so no WM_CHAR follows as it would from
    // TranslateMessage, and the key's effect is complete on return unless the handler posts
    // something.
    static void Key(HWND window, UINT vk) { ::SendMessageW(window, WM_KEYDOWN, vk, 1); }
    static std::pair<DWORD, DWORD> Selection(HWND edit) {
        DWORD start = 0, end = 0;
        ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }
    // TLM_SETEDITMODE for `column`.
    LRESULT SetEditMode(uint32_t column, UINT mode, UINT flags = 0, LPCWSTR list = nullptr, WCHAR separator = 0,
                        UINT count = 0) const {
        // Flags start at bit 0, the mode at bit 8, the column at 11, the separator at 17 and the
        // count at 25. Column 1 adds 0x800 and the separator '|' (0x7C) adds 0xF80000. Nothing is
        // masked, so a value too wide for its field would spill into the next one.
        const WPARAM w = flags | (mode << 8) | (column << 11) | (static_cast<WPARAM>(separator) << 17) |
                         (static_cast<WPARAM>(count) << 25);
        return Send(TLM_SETEDITMODE, w, reinterpret_cast<LPARAM>(list));
    }
    // Reads the text back through the public message instead of the control's state. The zeroed
    // buffer makes a failed read look like an empty cell.
    std::wstring CellText(uint32_t n, int column) const {
        wchar_t text[512] = {};
        TVITEMW tv = {};
        // Column 0 is the item itself and is read without TLIF_COLUMN. With that flag, cChildren
        // carries the column number instead of a child count.
        tv.mask = TVIF_TEXT | (column ? TLIF_COLUMN : 0);
        tv.hItem = H(n);
        tv.pszText = text;
        tv.cchTextMax = 512;
        tv.cChildren = column;
        Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        return text;
    }
    // Differs from CellText in setting TLIF_COLUMN for column 0 too. A failed read gives 0, which
    // can't be told from image 0, so tests should expect another index.
    int CellImage(uint32_t n, int column) const {
        TVITEMW tv = {};
        tv.mask = TVIF_IMAGE | TLIF_COLUMN;
        tv.hItem = H(n);
        tv.cChildren = column;
        Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        return tv.iImage;
    }
    UINT CellStateOf(uint32_t n, int column) const { return CellState(S(), n, static_cast<uint32_t>(column)); }
    // Two columns with cell selection, `n`'s cell in column 1 selected.
    void CellSelected(uint32_t n, LPCWSTR cellText) {
        // The columns have to exist before a cell in column 1 can be filled or chosen. A failing
        // ASSERT in here leaves just this helper; the calling test goes on.
        AddColumn(150);
        AddColumn(150);
        SetExStyle(TLX_CELLSELECT);
        SetCellText(n, 1, cellText);
        ASSERT_EQ(Send(TLM_CHOOSECELL, 1, L(n)), 1);
        ASSERT_EQ(S().SelectedColumn, 1u);
    }
    // Takes the latest record, since a test may cause the same code several times. Without one it
    // reports a failure and returns an empty record, so the caller's comparisons fail instead of
    // reading past an empty vector.
    Notification Last(UINT code) const {
        const auto all = parent->Of(code);
        EXPECT_FALSE(all.empty());
        return all.empty() ? Notification{} : all.back();
    }
};

// ---------------------------------------------------------------------------
// Starting, committing, cancelling

TEST_F(EditTest, EnterCommitsAndTheTextIsStored) {
    const uint32_t n = Insert(0, L"Alpha");
    Send(TVM_SELECTITEM, TVGN_CARET, L(n));
    HWND e = EditLabel(n);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Editor(), e);
    EXPECT_EQ(ClassOf(e), L"Edit");
    EXPECT_TRUE(::IsWindowVisible(e));
    EXPECT_EQ(::GetFocus(), e);
    EXPECT_EQ(WindowText(e), L"Alpha");
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{0}, DWORD{5}));   // the whole text
    // Over the item's text: two pixels right of the text part, one below the row top.
    ItemLayout lay;
    ASSERT_TRUE(LayoutItem(S(), n, lay));
    // The window rectangle is in screen coordinates. Mapping it as two points turns both corners
    // into client coordinates of the tree, which the layout uses.
    RECT rc;
    ::GetWindowRect(e, &rc);
    ::MapWindowPoints(nullptr, tree, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, TextPartLeft(lay.textLeft) + 2);
    EXPECT_EQ(rc.top, lay.top + 1);
    EXPECT_EQ(rc.bottom - rc.top, S().TextHeight + 4);
    const Notification begin = Last(TVN_BEGINLABELEDITW);
    EXPECT_EQ(begin.maskNew, kEndMask);
    EXPECT_EQ(begin.itemNew, n);
    EXPECT_EQ(begin.textNew, L"Alpha");
    // Edit.Item holds the edited item for as long as the edit runs and is 0 otherwise. Changed
    // stays 0 until the text is altered, and setting up the original text doesn't count.
    EXPECT_EQ(S().Edit.Item, n);
    EXPECT_EQ(S().Edit.Changed, 0);

    ::SetWindowTextW(e, L"Beta");
    Key(e, VK_RETURN);
    const Notification end = Last(TVN_ENDLABELEDITW);
    // "Beta" differs from the original, hence TLIF_EDITCHANGED; the second flag tells the parent
    // which key ended the edit.
    EXPECT_EQ(end.maskNew, kEndMask | TLIF_EDITCHANGED | TLIF_EDITBYENTER);
    EXPECT_EQ(end.textNew, L"Beta");
    EXPECT_EQ(Text(n), L"Beta");
    EXPECT_EQ(S().Edit.Item, 0u);
    EXPECT_FALSE(::IsWindowVisible(e));
    EXPECT_EQ(::GetFocus(), tree);   // the keyboard is the control's again
    Check();
}

TEST_F(EditTest, EscapeCancelsAndStoresNothing) {
    const uint32_t n = Insert(0, L"Alpha");
    HWND e = EditLabel(n);
    ASSERT_NE(e, nullptr);
    ::SetWindowTextW(e, L"Beta");
    Key(e, VK_ESCAPE);
    const Notification end = Last(TVN_ENDLABELEDITW);
    // A cancelled edit has no text to offer, so the text bit is missing from the mask and the
    // parent must not read the text field.
    EXPECT_EQ(end.maskNew, (kEndMask & ~TVIF_TEXT) | TLIF_EDITCANCELLED);
    EXPECT_FALSE(end.hasText);
    EXPECT_EQ(Text(n), L"Alpha");
    EXPECT_TRUE(parent->Of(TVN_SETDISPINFOW).empty());
    Check();
}

TEST_F(EditTest, TheParentMayRefuseTheEditOrTheNewText) {
    const uint32_t n = Insert(0, L"Alpha");
    // A nonzero answer to the begin notification vetoes the edit.
    parent->onNotify = [](NMHDR* nm) -> LRESULT { return nm->code == TVN_BEGINLABELEDITW ? 1 : 0; };
    EXPECT_EQ(EditLabel(n), nullptr);
    // The editor window exists although the edit was refused: it is created before the parent is
    // asked and then stays hidden.
    ASSERT_NE(S().Edit.Window, nullptr);
    EXPECT_FALSE(::IsWindowVisible(S().Edit.Window));
    EXPECT_EQ(S().Edit.Item, 0u);

    // Nonzero rejects the new text here and 0 accepts it. The common tree view has it the other
    // way round, where TRUE accepts the label.
    parent->onNotify = [](NMHDR* nm) -> LRESULT { return nm->code == TVN_ENDLABELEDITW ? 1 : 0; };
    HWND e = EditLabel(n);
    ASSERT_NE(e, nullptr);
    ::SetWindowTextW(e, L"Beta");
    Key(e, VK_RETURN);
    EXPECT_EQ(Text(n), L"Alpha");
    // Without TVS_EDITLABELS nothing starts.
    ::SetWindowLongW(tree, GWL_STYLE, ::GetWindowLongW(tree, GWL_STYLE) & ~TVS_EDITLABELS);
    parent->onNotify = nullptr;
    EXPECT_EQ(EditLabel(n), nullptr);
    Check();
}

TEST_F(EditTest, ACallbackTextGoesBackToTheParent) {
    // The item stores no text of its own. The parent's answer fills the editor, and the edited
    // text is handed back with TVN_SETDISPINFOW instead of being stored.
    AnswerTextsWith([](LPARAM) { return std::wstring(L"Given"); });
    const uint32_t n = TreeListFixture::InsertCallback(7);
    ASSERT_NE(n, 0u);
    HWND e = EditLabel(n);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WindowText(e), L"Given");
    ::SetWindowTextW(e, L"Taken");
    Key(e, VK_RETURN);
    const Notification set = Last(TVN_SETDISPINFOW);
    EXPECT_EQ(set.itemNew, n);
    EXPECT_EQ(set.textNew, L"Taken");
    EXPECT_EQ(ItemOf(S(), n)->Text, nullptr);   // still the parent's text
}

TEST_F(EditTest, StartingAnotherEditCommitsTheRunningOne) {
    const uint32_t a = Insert(0, L"Alpha");
    const uint32_t b = Insert(0, L"Beta");
    HWND e = EditLabel(a);
    ASSERT_NE(e, nullptr);
    ::SetWindowTextW(e, L"Typed");
    // The second start ends the first edit as a commit, so "Typed" is stored without an Enter. The
    // first editor window is destroyed, not merely hidden.
    ASSERT_NE(EditLabel(b), nullptr);
    EXPECT_EQ(Text(a), L"Typed");
    EXPECT_EQ(S().Edit.Item, b);
    EXPECT_FALSE(::IsWindow(e));
    Check();
}

// A parent that starts an edit of its own whenever the control gains the
// focus: the focus comes back to the control while the old editor hides
// and again while it is destroyed, each time inside the outer start.
TEST_F(EditTest, EditsTheParentStartsWhileTheOldEditorGoesLeaveOneEditor) {
    const uint32_t a = Insert(0, L"Alpha");
    const uint32_t b = Insert(0, L"Beta");
    const uint32_t c = Insert(0, L"Gamma");
    ::SetFocus(tree);
    ASSERT_NE(EditLabel(a), nullptr);
    int restarts = 0;
    bool inside = false;
    parent->onNotify = [&](NMHDR* nm) -> LRESULT {
        // `inside` stops the nested EditLabel from starting yet another edit through the focus
        // changes it causes itself. The limit of three keeps the exchange finite.
        if (nm->code == static_cast<UINT>(NM_SETFOCUS) && !inside && restarts < 3) {
            inside = true;
            ++restarts;
            EditLabel(c);
            inside = false;
        }
        return 0;
    };
    EditLabel(b);
    parent->onNotify = nullptr;
    // At least two restarts prove that the parent got in both while the old editor was hiding and
    // while it was being destroyed. With fewer, the check below would prove little.
    EXPECT_GE(restarts, 2);
    const HWND header = reinterpret_cast<HWND>(Send(TLM_GETHEADERWINDOW));
    const HWND editor = Editor();
    ASSERT_NE(editor, nullptr);
    // Walks the direct children of the control. Apart from the header just the current editor may
    // be there; another child would be a window that a nested start created and nobody destroyed.
    for (HWND child = ::GetWindow(tree, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        EXPECT_TRUE(child == editor || child == header) << "an editor left behind";
    }
    Check();
}

// ---------------------------------------------------------------------------
// Where and how the editor opens

TEST_F(EditTest, AClickOnTheSelectedItemPutsTheCaretAtTheClickedCharacter) {
    for (const bool noCaret : {false, true}) {
        SCOPED_TRACE(noCaret ? "TLX_NOCLICKCARET" : "caret at the click");
        Make(kTree);
        SetExStyle(TLX_CLICKEDIT | (noCaret ? TLX_NOCLICKCARET : 0));
        ASSERT_EQ(SetEditMode(0, TLEM_EDIT), 1);
        const uint32_t n = Insert(0, L"abcdefgh");
        Send(TVM_SELECTITEM, TVGN_CARET, L(n));
        ItemLayout lay;
        ASSERT_TRUE(LayoutItem(S(), n, lay));
        // One pixel past the width of "abcd", so the nearest gap between characters is the one
        // after the fourth and the caret belongs at index 4.
        const int x = TextPartLeft(lay.textLeft) + 4 + TextExtent(L"abcd") + 1;
        const int y = lay.top + S().ItemHeight / 2;
        ::PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::PostMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        // Both mouse messages are queued before the first is dispatched, so a wait for the
        // button-up inside the button-down handler finds it at once.
        Pump();
        HWND e = Editor();
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(::IsWindowVisible(e));
        // Equal start and end mean a bare caret with nothing selected. With TLX_NOCLICKCARET the
        // editor opens as it does without a click, with all 8 characters selected.
        EXPECT_EQ(Selection(e), noCaret ? std::make_pair(DWORD{0}, DWORD{8}) : std::make_pair(DWORD{4}, DWORD{4}));
        Key(e, VK_ESCAPE);
    }
}

TEST_F(EditTest, AnEditOfAScrolledColumnSitsOverItsCell) {
    Make(kTree, 300);
    AddColumn(200);
    AddColumn(200);
    AddColumn(200);
    SetExStyle(TLX_CELLSELECT);
    const uint32_t n = Insert(0, L"row");
    SetCellText(n, 2, L"third");
    // Three columns of 200 in a window 300 wide put column 2 at 400 to 600, completely out of
    // view, so starting the edit has to scroll first.
    HWND e = EditLabel(n, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_GT(S().ScrollX, 0);   // scrolled to the cell
    CellLayout lay;
    // Laid out after the edit has started, because the scrolling moved the cell. An earlier layout
    // would give the old position.
    ASSERT_TRUE(LayoutCell(S(), n, 2, lay));
    RECT rc;
    ::GetWindowRect(e, &rc);
    ::MapWindowPoints(nullptr, tree, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, lay.left + 2);
    EXPECT_GE(rc.left, 0);
    EXPECT_LE(rc.right, 300);
    EXPECT_EQ(WindowText(e), L"third");
    Key(e, VK_ESCAPE);
}

// A full-cell editor starts where the layout puts the cell's text: right of
// the cell's image, whose width is that of the cell images (here twice the
// item images'), or at the cell's left edge without an image.
TEST_F(EditTest, AFullCellEditorStartsWhereTheCellsTextStarts) {
    AddColumn(150);
    AddColumn(200);
    SetExStyle(TLX_CELLSELECT);
    Send(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(SolidImageList({kGrid})));
    HIMAGELIST cellImages = ImageList_Create(32, 32, ILC_COLOR24, 1, 0);
    // The list is created empty. Raising the count gives it one image without drawing it, which is
    // enough for a width of 32.
    ASSERT_TRUE(ImageList_SetImageCount(cellImages, 1));
    Send(TVM_SETIMAGELIST, 4, reinterpret_cast<LPARAM>(cellImages));
    ASSERT_EQ(S().SubItemImageCx, 32);
    const uint32_t plain = Insert(0, L"plain");
    const uint32_t pictured = Insert(0, L"pictured");
    SetCellText(plain, 1, L"text");
    SetCellText(pictured, 1, L"text");
    ASSERT_EQ(SetCellImage(pictured, 1, 0), 1);

    std::pair<int, int> offsets[2];   // editor left - text left, editor right - column right
    for (const uint32_t n : {plain, pictured}) {
        SCOPED_TRACE(n == plain ? "without an image" : "with an image");
        CellLayout lay;
        ASSERT_TRUE(LayoutCell(S(), n, 1, lay));
        EXPECT_EQ(lay.hasIcon, n == pictured);
        // The high bit beside the column number asks for the editor that covers the full cell.
        HWND e = EditLabel(n, 1 | 0x80000000u);
        ASSERT_NE(e, nullptr);
        RECT rc;
        ::GetWindowRect(e, &rc);
        ::MapWindowPoints(nullptr, tree, reinterpret_cast<POINT*>(&rc), 2);
        // The comparison serves as the index: 0 for the plain item and 1 for the pictured one.
        // Storing distances from the text and the column edge, not positions, is what makes the
        // two comparable.
        offsets[n == pictured] = {rc.left - lay.textLeft, rc.right - lay.right};
        Key(e, VK_ESCAPE);
    }
    // The image moves the text to the right, and the editor has to move by the same amount. An
    // editor placed by the width of the item images would give a different first distance.
    EXPECT_EQ(offsets[1], offsets[0]);
}

TEST_F(EditTest, ATypedCharacterOpensTheEditorWithItTyped) {
    const uint32_t n = Insert(0, L"Alpha");
    ASSERT_EQ(SetEditMode(0, TLEM_EDIT), 1);
    Send(TVM_SELECTITEM, TVGN_CARET, L(n));
    Send(WM_CHAR, L' ', 1);   // Space opens nothing
    EXPECT_EQ(S().Edit.Item, 0u);
    // As numbers, 'x' is 0x78 (VK_F9) and '%' is 0x25 (VK_LEFT), so taking the character for a
    // virtual key would show. 'X' beside 'x' shows that the case is kept.
    for (const wchar_t* typed : {L"X", L"x", L"%"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(typed)));
        Send(WM_CHAR, typed[0], 1);
        HWND e = Editor();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(S().Edit.Item, n);
        EXPECT_EQ(WindowText(e), typed);   // the character replaces the selected text, as typed
        // Unlike the original text, the typed character counts as a change, so an immediate Enter
        // would store it.
        EXPECT_EQ(S().Edit.Changed, 1);
        Key(e, VK_ESCAPE);
    }
}

TEST_F(EditTest, EnterNextStoresOnlyAChangeAndMovesDown) {
    const uint32_t a = Insert(0, L"a");
    const uint32_t b = Insert(0, L"b");
    ASSERT_EQ(SetEditMode(0, TLEM_EDIT, TLEF_ENTERNEXT), 1);
    Send(TVM_SELECTITEM, TVGN_CARET, L(a));
    Send(WM_KEYDOWN, VK_RETURN, 1);
    HWND e = Editor();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(S().Edit.Item, a);
    Key(e, VK_RETURN);   // no change: nothing stored, nothing moves
    EXPECT_EQ(S().SelectedItem, a);
    EXPECT_EQ(Text(a), L"a");

    Send(WM_KEYDOWN, VK_RETURN, 1);
    // Fetched again because the second edit need not use the window of the first.
    e = Editor();
    ::SetWindowTextW(e, L"a2");
    Key(e, VK_RETURN);
    EXPECT_EQ(Text(a), L"a2");
    // Storing a changed text moves the selection down one row. The unchanged Enter above left it
    // on `a`.
    EXPECT_EQ(S().SelectedItem, b);
    Check();
}

TEST_F(EditTest, ArrowExitAtTheEndOfTheTextMovesToTheNextColumn) {
    const uint32_t n = Insert(0, L"Alpha");
    AddColumn(150);
    AddColumn(150);
    SetExStyle(TLX_CELLSELECT | TLX_ARROWEXIT);
    Send(TVM_SELECTITEM, TVGN_CARET, L(n));
    HWND e = EditLabel(n);
    ASSERT_NE(e, nullptr);
    ::SetWindowTextW(e, L"Alpha2");
    ::SendMessageW(e, EM_SETSEL, 2, 2);
    Key(e, VK_RIGHT);   // inside the text: an ordinary caret move
    Pump();
    // With the caret at 2 of 6 characters there is text to the right, so the key stays with the
    // editor. At 6 the same key commits the text and leaves the cell.
    EXPECT_EQ(S().Edit.Item, n);
    ::SendMessageW(e, EM_SETSEL, 6, 6);
    Key(e, VK_RIGHT);
    Pump();
    EXPECT_EQ(S().Edit.Item, 0u);
    EXPECT_EQ(Text(n), L"Alpha2");
    EXPECT_EQ(S().SelectedColumn, 1u);
    Check();
}

// ---------------------------------------------------------------------------
// Column edit modes

TEST_F(EditTest, ADropDownListOffersTheColumnsEntriesAndSetsTheImage) {
    const uint32_t n = Insert(0, L"row");
    CellSelected(n, L"green");
    ASSERT_EQ(SetEditMode(1, TLEM_DROPLIST, 0, L"red|green|blue", L'|'), 1);
    ASSERT_EQ(Send(TLM_SETEDITPARAM, 1, 10), 1);
    Send(WM_KEYDOWN, VK_RETURN, 1);
    HWND e = Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ClassOf(e), L"ComboBox");
    EXPECT_EQ(::SendMessageW(e, CB_GETCOUNT, 0, 0), 3);
    // The entry that equals the cell's text is preselected: "green" is index 1 of red, green,
    // blue.
    EXPECT_EQ(::SendMessageW(e, CB_GETCURSEL, 0, 0), 1);
    ::SendMessageW(e, CB_SETCURSEL, 2, 0);
    Key(e, VK_RETURN);
    EXPECT_EQ(CellText(n, 1), L"blue");
    // The edit parameter is the image of the first entry, and the chosen index is added to it: 10
    // + 2 = 12.
    EXPECT_EQ(CellImage(n, 1), 12);
    Check();
}

TEST_F(EditTest, ACycleColumnStepsThroughItsList) {
    const uint32_t n = Insert(0, L"row");
    CellSelected(n, L"green");
    ASSERT_EQ(SetEditMode(1, TLEM_CYCLE, 0, L"red|green|blue", L'|'), 1);
    parent->Clear();
    Send(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(CellText(n, 1), L"blue");
    Send(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(CellText(n, 1), L"red");   // after the last, the first
    const auto cycled = parent->Of(TLN_VALUECYCLED);
    ASSERT_EQ(cycled.size(), 2u);
    EXPECT_EQ(cycled[1].action, static_cast<UINT>(VK_RETURN));
    EXPECT_EQ(cycled[1].columnNew, 1);
    EXPECT_EQ(S().Edit.Item, 0u);   // no editor for a cycle
    // A NUL-separated list of pointers works the same way.
    static LPCWSTR entries[] = {L"one", L"two", nullptr};
    // The array of string pointers travels through the text parameter and ends at its null
    // pointer. It is static, so the pointers stay valid however long the column keeps them.
    ASSERT_EQ(SetEditMode(1, TLEM_CYCLE, TLEF_PTRLIST, reinterpret_cast<LPCWSTR>(entries)), 1);
    Send(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(CellText(n, 1), L"one");   // "red" is not in the list
    Send(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(CellText(n, 1), L"two");
}

TEST_F(EditTest, CheckBoxCellsToggle) {
    // The tested state is in bits 12 to 15. Without TLX_CHECKBIT the value switches between 1 and
    // 2 (0x1000, 0x2000); with it, bit 0x1000 alone goes on and off. Under TLEF_LOCKBIT a set
    // 0x8000 blocks the toggle, so 0x9000 stays as it is.
    const struct {
        const char* name;
        DWORD exStyle;
        UINT flags;
        UINT start;
        UINT after;
    } cases[] = {
        {"image 1 to 2", 0, 0, 0x1000, 0x2000},
        {"image 2 to 1", 0, 0, 0x2000, 0x1000},
        {"check bit on", TLX_CHECKBIT, 0, 0x0000, 0x1000},
        {"check bit off", TLX_CHECKBIT, 0, 0x1000, 0x0000},
        {"locked", 0, TLEF_LOCKBIT, 0x9000, 0x9000},
        {"lock bit kept clear", 0, TLEF_LOCKBIT, 0x1000, 0x2000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Make(kTree);
        const uint32_t n = Insert(0, L"row");
        CellSelected(n, L"");
        if (k.exStyle) SetExStyle(k.exStyle);
        ASSERT_EQ(SetEditMode(1, TLEM_CHECK, k.flags), 1);
        // Giving a column the check mode is enough to create the check images; the test sets no
        // image list.
        ASSERT_NE(S().CheckImages, nullptr);
        SetState(n, 1, k.start, 0xF000);
        parent->Clear();
        Send(WM_KEYDOWN, VK_RETURN, 1);
        EXPECT_EQ(CellStateOf(n, 1) & 0xF000, k.after);
        // The parent hears of a toggle once, and not at all when the lock kept the state.
        EXPECT_EQ(parent->Of(TLN_CHECKCHANGED).size(), k.start == k.after ? 0u : 1u);
    }
    EXPECT_EQ(SetEditMode(0, TLEM_CHECK), 0);   // never in column 0
    EXPECT_EQ(Send(TLM_SETEDITPARAM, 0, 3), 0);   // column 0 has no edit mode
}

// The mouse runs the column actions: a click on a check box's icon toggles
// it, a double click opens the column's editor.
TEST_F(EditTest, ClicksRunTheColumnActions) {
    const uint32_t n = Insert(0, L"row");
    AddColumn(150);
    AddColumn(150);
    AddColumn(150);
    SetExStyle(TLX_CELLSELECT);
    ASSERT_EQ(SetEditMode(1, TLEM_CHECK, TLEF_ICONCLICK), 1);
    // The three columns take 450 pixels of a window 400 wide, so column 2 is partly cut off until
    // it is selected.
    ASSERT_EQ(SetEditMode(2, TLEM_EDIT, TLEF_DBLCLICK), 1);
    SetState(n, 1, 0x1000, 0xF000);
    SetCellText(n, 2, L"edit me");
    CellLayout box;
    ASSERT_TRUE(LayoutCell(S(), n, 1, box));
    ASSERT_TRUE(box.hasIcon);
    const int y = box.top + S().ItemHeight / 2;
    ::PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(box.iconX + 2, y));
    ::PostMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(box.iconX + 2, y));
    Pump();
    EXPECT_EQ(CellStateOf(n, 1) & 0xF000, 0x2000u);
    EXPECT_EQ(Last(TLN_CHECKCHANGED).action, 0x10001u);

    // The first click selects the cell and scrolls it into view.
    CellLayout cell;
    ASSERT_TRUE(LayoutCell(S(), n, 2, cell));
    ::PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.textLeft + 4, y));
    ::PostMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(cell.textLeft + 4, y));
    Pump();
    ASSERT_EQ(S().SelectedColumn, 2u);
    ASSERT_TRUE(LayoutCell(S(), n, 2, cell));
    ::PostMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(cell.textLeft + 4, y));
    ::PostMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(cell.textLeft + 4, y));
    Pump();
    EXPECT_EQ(S().Edit.Item, n);
    EXPECT_EQ(S().Edit.Column, 2u);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(WindowText(Editor()), L"edit me");
    Key(Editor(), VK_ESCAPE);
    Check();
}

// ---------------------------------------------------------------------------
// Asking the parent

TEST_F(EditTest, TheParentsRequestAnswerShapesTheEditor) {
    const uint32_t n = Insert(0, L"two");
    TLEDITREQUESTW seen = {};
    parent->onNotify = [&seen](NMHDR* nm) -> LRESULT {
        if (nm->code != static_cast<UINT>(TLN_EDITREQUEST)) return 0;
        auto* req = reinterpret_cast<TLEDITREQUESTW*>(nm);
        // Copied inside the callback, because the record belongs to the sender and needn't outlive
        // the call. It is copied before the answer is filled in, so `seen` shows what the control
        // asked.
        seen = *req;
        // The control reads the list after the callback has returned, so the array must not be on
        // the callback's stack.
        static wchar_t list[] = L"one;two;three";
        req->listText = list;
        // The answer holds the editor flags in its low bits and the list separator from bit 8 up:
        // ';' (0x3B) adds 0x3B00.
        return TLER_COMBO | TLER_DROPLIST | (L';' << 8);
    };
    EXPECT_EQ(Send(TVM_EDITLABELW, 0xF5A5A500, L(n)), 1);
    EXPECT_EQ(seen.trigger, static_cast<UINT>(VK_RETURN));
    EXPECT_EQ(seen.entryCount, 255);
    EXPECT_EQ(tltest::Num(seen.item.hItem), n);
    HWND e = Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ClassOf(e), L"ComboBox");
    EXPECT_EQ(::SendMessageW(e, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(::SendMessageW(e, CB_GETCURSEL, 0, 0), 1);   // the item's text
    Key(e, VK_ESCAPE);

    // A typed character: an edit box with the character in it.
    parent->onNotify = [](NMHDR* nm) -> LRESULT { return nm->code == static_cast<UINT>(TLN_EDITREQUEST) ? 1 : 0; };
    Send(TVM_SELECTITEM, TVGN_CARET, L(n));
    Send(WM_CHAR, L'q', 1);
    e = Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ClassOf(e), L"Edit");
    EXPECT_EQ(WindowText(e), L"q");
    Key(e, VK_RETURN);
    EXPECT_EQ(Text(n), L"q");
}

// ---------------------------------------------------------------------------
// What the edit survives

TEST_F(EditTest, RemovingAnEarlierColumnCancelsTheEdit) {
    const uint32_t n = Insert(0, L"name");
    CellSelected(n, L"cell");
    HWND e = EditLabel(n, 1);
    ASSERT_NE(e, nullptr);
    ::SetWindowTextW(e, L"typed");
    // The edited cell is in column 1. Removing column 0 shifts the numbering, so the control
    // cancels instead of letting the text land in whatever column then has that number.
    ASSERT_EQ(Send(TLM_REMOVECOLUMN, 0), 1);
    EXPECT_EQ(S().Edit.Item, 0u);
    EXPECT_FALSE(::IsWindowVisible(e));
    Key(e, VK_RETURN);   // too late: nothing is stored
    EXPECT_EQ(Text(n), L"name");
    EXPECT_EQ(Last(TVN_ENDLABELEDITW).maskNew & TLIF_EDITCANCELLED, static_cast<UINT>(TLIF_EDITCANCELLED));
    Check();
}

TEST_F(EditTest, AColumnRemovedWhileTheEditStartsStopsIt) {
    const uint32_t n = Insert(0, L"name");
    CellSelected(n, L"cell");
    parent->onNotify = [this](NMHDR* nm) -> LRESULT {
        // The edited column goes while the control waits for the answer. The answer is 0, which
        // would allow the edit, so the control must check the column again afterwards.
        if (nm->code == TVN_BEGINLABELEDITW) Send(TLM_REMOVECOLUMN, 1);
        return 0;
    };
    EXPECT_EQ(EditLabel(n, 1), nullptr);
    parent->onNotify = nullptr;
    EXPECT_EQ(S().Edit.Item, 0u);
    Check();
}

TEST_F(EditTest, AnEditTheParentStartsWhileItsColumnGoesIsDropped) {
    const uint32_t n = Insert(0, L"name");
    CellSelected(n, L"cell");
    ASSERT_NE(EditLabel(n, 1), nullptr);
    bool restarted = false;
    parent->onNotify = [&](NMHDR* nm) -> LRESULT {
        // Removing the column ends the running edit, and the parent answers by editing the same
        // cell again. The guard keeps the end of that second edit from starting a third.
        if (nm->code == TVN_ENDLABELEDITW && !restarted) {
            restarted = true;
            EditLabel(n, 1);
        }
        return 0;
    };
    ASSERT_EQ(Send(TLM_REMOVECOLUMN, 1), 1);
    parent->onNotify = nullptr;
    // Without this check the test would also pass if the end notification were never sent.
    EXPECT_TRUE(restarted);
    EXPECT_EQ(S().Edit.Item, 0u);
    Check();
}

TEST_F(EditTest, DeletingTheEditedItemAbandonsTheEdit) {
    const uint32_t n = Insert(0, L"name");
    HWND e = EditLabel(n);
    ASSERT_NE(e, nullptr);
    Send(TVM_DELETEITEM, 0, L(n));
    EXPECT_EQ(S().Edit.Item, 0u);
    EXPECT_FALSE(::IsWindowVisible(e));
    // Enter reaches an editor whose item no longer exists; Check then verifies the control.
    Key(e, VK_RETURN);
    Check();
}

TEST_F(EditTest, AParentThatDeletesOrDestroysFromTheNotificationsLeavesNoEditor) {
    // Three notifications, each with a deletion and a destruction, make six passes, each with a
    // fresh control.
    for (const UINT code : {static_cast<UINT>(TVN_BEGINLABELEDITW), static_cast<UINT>(TVN_ENDLABELEDITW),
                            static_cast<UINT>(TLN_EDITREQUEST)}) {
        for (const bool destroy : {false, true}) {
            SCOPED_TRACE(testing::Message() << (destroy ? "destroy on " : "delete on ") << static_cast<int>(code));
            Make(kTree);
            const uint32_t n = Insert(0, L"name");
            HWND control = tree;
            parent->onNotify = [&, code, destroy](NMHDR* nm) -> LRESULT {
                if (nm->code == static_cast<UINT>(TLN_EDITREQUEST) && code != static_cast<UINT>(TLN_EDITREQUEST)) {
                    return 0;
                }
                if (nm->code == code) {
                    if (destroy) ::DestroyWindow(control);
                    else ::SendMessageW(control, TVM_DELETEITEM, 0, L(n));
                    // The request is answered with 1, so the control is told to open an editor for
                    // an item or a window that has just gone.
                    return code == static_cast<UINT>(TLN_EDITREQUEST) ? 1 : 0;
                }
                return 0;
            };
            HWND e = nullptr;
            if (code == static_cast<UINT>(TLN_EDITREQUEST)) {
                Send(TVM_EDITLABELW, 0xF5A5A500, L(n));
            } else {
                e = EditLabel(n);
                if (code == static_cast<UINT>(TVN_ENDLABELEDITW)) {
                    ASSERT_NE(e, nullptr);
                    Key(e, VK_RETURN);
                }
            }
            parent->onNotify = nullptr;
            if (destroy) {
                EXPECT_FALSE(::IsWindow(control));
                // The parent has no child left at all, so an editor created as a child of the
                // parent would show up too.
                EXPECT_EQ(::GetWindow(parent->hwnd(), GW_CHILD), nullptr);   // no editor left behind
                // The handle is dead by now. Clearing it keeps later code from using a destroyed
                // window.
                tree = nullptr;
                continue;
            }
            // After a mere deletion a hidden editor window may remain; what counts is that it
            // isn't visible and that no edit is running.
            if (HWND editor = Editor()) {
                EXPECT_FALSE(::IsWindowVisible(editor));
            }
            EXPECT_EQ(S().Edit.Item, 0u);
            Check();
        }
    }
}

}  // namespace
