/*
 * Gives the tree-list tests a real parent window that logs WM_NOTIFY traffic and a fixture that
 * creates the control inside it and drives it by messages. A notification reaches WindowProc, is
 * copied into a Notification, joins the log and only then goes to the test's callback, whose
 * result travels back to the control. The parent must exist before the control and outlive it, so
 * SetUp and TearDown work in opposite orders. Create empties the log as its last step, so a test
 * begins with its own notifications. Item numbers are 32-bit values converted to handles and back,
 * and 0 means no item or, as a parent, the top level.
 */
#include "TreeListTestSupport.h"

#include "Memory.h"
#include "Tables.h"

namespace tltest {

namespace {

constexpr wchar_t kParentClass[] = L"TreeListTestParent";

// Decides whether WindowProc may read lParam as NMTREEVIEWW. A code left out, such as NM_SETFOCUS,
// is logged by its code alone, because its record may be no longer than the NMHDR and reading on
// would run past it.
bool IsTreeViewRecord(UINT code) {
    switch (code) {
        case TVN_SELCHANGINGW:
        case TVN_SELCHANGEDW:
        case TVN_ITEMEXPANDINGW:
        case TVN_ITEMEXPANDEDW:
        case TVN_DELETEITEMW:
        case TVN_SINGLEEXPAND:
        case TVN_BEGINDRAGW:
        case static_cast<UINT>(TLN_CHECKCHANGED):
        case static_cast<UINT>(TLN_VALUECYCLED):
        case NM_CLICK:
        case NM_DBLCLK:
        case NM_RCLICK:
        case NM_RDBLCLK:
            return true;
        default:
            return false;
    }
}

// Copies the fields whatever the mask says, so a test should look at the mask before it relies on
// a field. The column travels in cChildren, as it does in SetCellText.
void Copy(const TVITEMW& tv, uint32_t& item, UINT& mask, UINT& state, int& column, LPARAM& param) {
    item = Num(tv.hItem);
    mask = tv.mask;
    state = tv.state;
    column = tv.cChildren;
    param = tv.lParam;
}

}  // namespace

TestParent::TestParent() {
    // The class is registered once per process and shared by later parents; a failed attempt
    // leaves the flag false, so the next parent tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kParentClass;
        registered = ::RegisterClassW(&wc) != 0;
    }
    // The object pointer is stored after this call returns, so messages sent during creation find
    // no object and take the default path in WindowProc.
    m_hwnd = ::CreateWindowExW(0, kParentClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800, 600,
                               nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// The pointer is cleared first, so messages sent by DestroyWindow no longer reach an object that
// is being destroyed.
TestParent::~TestParent() {
    ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_hwnd);
}

std::vector<UINT> TestParent::Codes() const {
    std::vector<UINT> codes;
    for (const Notification& n : notifications) codes.push_back(n.code);
    return codes;
}

std::vector<Notification> TestParent::Of(UINT code) const {
    std::vector<Notification> found;
    for (const Notification& n : notifications) {
        if (n.code == code) found.push_back(n);
    }
    return found;
}

LRESULT CALLBACK TestParent::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TestParent*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    if (msg != WM_NOTIFY) {
        LRESULT result = 0;
        // The callback's result counts only when it returns true; otherwise the message still gets
        // its default handling.
        if (self->onMessage && self->onMessage(msg, wp, lp, &result)) return result;
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    auto* header = reinterpret_cast<NMHDR*>(lp);
    // Values are copied out because the sender's record need not live beyond this call, while
    // tests read the log afterwards.
    Notification n;
    n.code = header->code;
    if (IsTreeViewRecord(n.code)) {
        const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lp);
        n.action = nm->action;
        n.ptDrag = nm->ptDrag;
        Copy(nm->itemOld, n.itemOld, n.maskOld, n.stateOld, n.columnOld, n.paramOld);
        Copy(nm->itemNew, n.itemNew, n.maskNew, n.stateNew, n.columnNew, n.paramNew);
    } else if (n.code == TVN_GETDISPINFOW || n.code == TVN_BEGINLABELEDITW || n.code == TVN_ENDLABELEDITW ||
               n.code == TVN_SETDISPINFOW) {
        // These records carry a single item. It goes into the "new" fields, and the "old" ones
        // keep their zeros.
        const auto* nm = reinterpret_cast<const NMTVDISPINFOW*>(lp);
        Copy(nm->item, n.itemNew, n.maskNew, n.stateNew, n.columnNew, n.paramNew);
        // The texts the control hands over (a request's buffer is still unfilled).
        if (n.code != TVN_GETDISPINFOW) {
            // A null text, which an edit notification carries when the edit was cancelled, stays
            // distinct from an empty one: both leave textNew empty, but only the empty one sets
            // hasText.
            n.hasText = nm->item.pszText != nullptr;
            if (n.hasText) n.textNew = nm->item.pszText;
        }
    }
    // Logging comes before the callback, so notifications the callback provokes land behind the
    // one that caused them.
    self->notifications.push_back(n);
    return self->onNotify ? self->onNotify(header) : 0;
}

void TreeListFixture::SetUp() {
    ASSERT_EQ(RegisterTreeListClass(::GetModuleHandleW(nullptr)), 1);
    parent = new TestParent();
    Create();
}

// The parent's callback is still set while the control goes, so it also sees the delete
// notifications of this step, when the locals of the test body no longer exist. A test that loses
// its control by other means has to null `tree` first.
void TreeListFixture::TearDown() {
    if (tree) ::DestroyWindow(tree);
    tree = nullptr;
    delete parent;
    parent = nullptr;
}

long TreeListFixture::Recreate() {
    DestroyTree();
    // Read while this fixture has no control, so it is the baseline to which the count must return
    // after the new control is destroyed.
    const long live = g_treeListLiveBlocks;
    Create();
    return live;
}

void TreeListFixture::DestroyTree() {
    ::DestroyWindow(tree);
    tree = nullptr;
}

HWND TreeListFixture::Create(DWORD style, int width, int height) {
    if (tree) ::DestroyWindow(tree);
    // The child id 1004 is what the parent sees as wParam when the control forwards WM_DRAWITEM; a
    // window test expects that number.
    tree = ::CreateWindowExW(0, WC_TREELISTW, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height,
                             parent->hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(1004)),
                             ::GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(tree, nullptr);
    // Scroll bars appearing may change the client area: size it again.
    for (int k = 0; k < 3; ++k) {
        RECT client, window;
        ::GetClientRect(tree, &client);
        ::GetWindowRect(tree, &window);
        // The client rectangle starts at 0, so right and bottom are its size. With a width of 300
        // and a 17-pixel scroll bar, right is 283, dx is 17 and the window grows by 17. The next
        // round checks whether that changed the bars again.
        const int dx = width - client.right;
        const int dy = height - client.bottom;
        if (!dx && !dy) break;
        ::SetWindowPos(tree, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                       SWP_NOMOVE | SWP_NOZORDER);
    }
    parent->Clear();
    return tree;
}

void TreeListFixture::SetClientRows(int rows) {
    RECT client, window;
    ::GetClientRect(tree, &client);
    ::GetWindowRect(tree, &window);
    // With rows of 20 pixels, 5 rows and a client height of 200, dy is 100 - 200 = -100.
    // HeaderHeight is not added, so this suits a control without a header.
    const int dy = rows * S().ItemHeight - client.bottom;
    ::SetWindowPos(tree, nullptr, 0, 0, window.right - window.left, window.bottom - window.top + dy,
                   SWP_NOMOVE | SWP_NOZORDER);
    // A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(S().FullPageRows, rows);
}

void TreeListFixture::FakeColumns(const std::vector<int>& widths) {
    TreeListState& s = S();
    s.ColumnCount = static_cast<uint32_t>(widths.size());
    // Cell tables are made from column 1 on; column 0 gets none here.
    for (uint32_t c = 1; c < s.ColumnCount; ++c) {
        ASSERT_TRUE(CreateCellTable(s, s.ItemTables[c]));
    }
    s.ColumnX[0] = 0;
    // Running sum of left edges: widths 100, 50, 50 give 0, 100, 150, 200. The entry after the
    // last edge is then set one past the client width.
    for (uint32_t c = 0; c < s.ColumnCount; ++c) s.ColumnX[c + 1] = s.ColumnX[c] + widths[c];
    s.ColumnX[s.ColumnCount + 1] = s.ClientWidth + 1;
}

uint32_t TreeListFixture::InsertItem(const TVINSERTSTRUCTW& insert) const {
    return static_cast<uint32_t>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Only the mask is set here, so the caller has to fill in the fields that the mask names.
TVINSERTSTRUCTW TreeListFixture::Insertion(uint32_t parentItem, HTREEITEM after, UINT mask) {
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parentItem ? H(parentItem) : TVI_ROOT;
    insert.hInsertAfter = after;
    insert.item.mask = mask;
    return insert;
}

uint32_t TreeListFixture::Insert(uint32_t parentItem, LPCWSTR text, HTREEITEM after) {
    TVINSERTSTRUCTW insert = Insertion(parentItem, after, TVIF_TEXT);
    insert.item.pszText = const_cast<LPWSTR>(text);
    return InsertItem(insert);
}

uint32_t TreeListFixture::InsertCallback(LPARAM param, uint32_t parentItem, HTREEITEM after) {
    TVINSERTSTRUCTW insert = Insertion(parentItem, after, TVIF_TEXT | TVIF_PARAM);
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    insert.item.lParam = param;
    return InsertItem(insert);
}

// Replaces any callback set before and answers 0 to the other notifications, so a refusal
// installed earlier ends here. lstrcpynW cuts the text to cchTextMax, terminator included.
void TreeListFixture::AnswerTextsWith(std::wstring (*text)(LPARAM)) {
    parent->onNotify = [text](NMHDR* nm) {
        if (nm->code == TVN_GETDISPINFOW) {
            auto* di = reinterpret_cast<NMTVDISPINFOW*>(nm);
            lstrcpynW(di->item.pszText, text(di->item.lParam).c_str(), di->item.cchTextMax);
        }
        return LRESULT{0};
    };
}

std::vector<uint32_t> TreeListFixture::InsertChildren(uint32_t parentItem, int count, const std::wstring& prefix) {
    std::vector<uint32_t> items;
    for (int k = 0; k < count; ++k) items.push_back(Insert(parentItem, (prefix + std::to_wstring(k)).c_str()));
    return items;
}

std::wstring TreeListFixture::Text(uint32_t item) const {
    wchar_t buffer[512] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = H(item);
    tv.pszText = buffer;
    tv.cchTextMax = 512;
    if (!Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return L"<none>";
    return buffer;
}

LRESULT TreeListFixture::SetCellText(uint32_t item, int column, LPCWSTR text) const {
    TVITEMW cell = {};
    cell.mask = TLIF_COLUMN | TVIF_TEXT;
    cell.hItem = H(item);
    cell.cChildren = column;
    cell.pszText = const_cast<LPWSTR>(text);
    return Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&cell));
}

std::vector<uint32_t> TreeListFixture::Children(uint32_t item) const {
    std::vector<uint32_t> children;
    for (uint32_t c = Next(item ? item : Num(TVI_ROOT), TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) children.push_back(c);
    return children;
}

std::vector<uint32_t> TreeListFixture::Rows() const {
    std::vector<uint32_t> rows;
    // The total is read once, so the rows must not change while the loop runs.
    const auto total = static_cast<uint32_t>(Send(TLM_GETROWTOTAL));
    for (uint32_t r = 0; r < total; ++r) rows.push_back(static_cast<uint32_t>(Send(TLM_ROWTOITEM, 0, r)));
    return rows;
}

}  // namespace tltest
