/*
 * Drives a tree-list control with a seeded stream of random messages and checks its answers
 * against a model of the tree kept beside it. Step picks an operation by weight; where the outcome
 * can be predicted, the operation works it out from the model and reports a mismatch through Fail,
 * which ends the run. The control's notifications return through ParentProc to OnNotify, where a
 * hostile parent may change the control in mid-operation; m_acted then tells the operation to drop
 * its prediction. Step closes by checking windows and invariants and reloading the model from the
 * control, so the next prediction starts from the real state.
 */
#include "RandomDriver.h"

#include "Invariants.h"
#include "TreeList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <vector>

namespace tlrandom {

namespace {

constexpr wchar_t kParentClass[] = L"TreeListRandomParent";
constexpr uint32_t kTextLimit = 0xFFFF;     // the longest text an item keeps
constexpr int kMaxNesting = 3;              // calls back from inside calls back

HTREEITEM H(ULONG_PTR v) { return reinterpret_cast<HTREEITEM>(v); }
// A 32-bit code as the system headers make it: sign-extended on 64 bits.
HTREEITEM Code(uint32_t v) { return H(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(v)))); }
// Keeps the low 32 bits only, so on 64 bits two different handles can give the same number. The
// operations therefore also compare the whole pointer with the number before they treat a target
// as a live item.
uint32_t Num(HTREEITEM h) { return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(h)); }

// The tree as the driver expects it to be.
struct Node {
    // 0 marks a top-level item; it is then listed in m_roots instead of in another node's
    // children.
    uint32_t parent = 0;
    std::vector<uint32_t> children;
    // TVIS_ bits as TVM_GETITEMSTATE reports them. For a new item ModelInsert stores a prediction,
    // of which only TVIS_EXPANDED is compared, since that bit decides which rows are shown.
    UINT state = 0;
    UINT view = 0;            // TLIV_ bits
};

class Driver;
// The window procedure and the sort and filter callbacks are plain functions and find the driver
// here. Two drivers must not live at once: the second would take over the first one's
// notifications, and its destructor would clear the pointer.
Driver* g_driver = nullptr;
// Kept outside the driver so that it can still be read when a run breaks off inside an operation.
// The longest text, with two ten-digit numbers and the hostile mark, takes 54 characters and fits
// easily.
char g_position[160] = "";

// Plays both sides: it sends the operations and, as the parent window, answers the notifications
// they cause. Both roles draw from the same generator, so a seed repeats a run only while the
// number and order of the draws stay the same; one more Rand call anywhere changes everything that
// follows it.
class Driver {
public:
    explicit Driver(const RunOptions& options);
    ~Driver();
    RunResult Run();

    // These four are public because the free callback functions further down forward to them.
    LRESULT OnNotify(NMHDR* header);
    int Compare(LPARAM a, LPARAM b);
    int CompareItems(HTREEITEM a, HTREEITEM b);
    UINT FilterBits(HTREEITEM item);

private:
    // ---- helpers
    LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessageW(m_tree, msg, wp, lp); }
    // A number in [0, n). For n = 0 it answers 0 without drawing, so the size of an empty list may
    // be passed, but the result must not be used as an index then.
    uint32_t Rand(uint32_t n) { return n ? static_cast<uint32_t>(m_rng() % n) : 0; }
    // Rand(100) gives 0 to 99, so Chance(15) holds for 0 to 14, which is 15 cases in 100.
    bool Chance(uint32_t percent) { return Rand(100) < percent; }
    void Fail(const std::string& what);
    uint32_t LiveItem();
    HTREEITEM AnyHandle();
    std::wstring RandomText();
    uint32_t ColumnTotal() const { return static_cast<uint32_t>(Send(TLM_GETCOLTOTAL)); }
    // Goes up to one past the first invalid column: with a total of 3 the result is 0 to 4, and 3
    // and 4 try how the control treats columns it does not have.
    uint32_t RandomColumn() { return Rand(ColumnTotal() + 2); }
    // Asked of the window each time, because OpStyles switches the bit during a run.
    bool SingleExpand() const { return (::GetWindowLongW(m_tree, GWL_STYLE) & TVS_SINGLEEXPAND) != 0; }
    // Selecting may expand items: single-expand, or scrolling the selection into view.
    bool SelectionMayExpand() const {
        return (::GetWindowLongW(m_tree, GWL_STYLE) & (TVS_SINGLEEXPAND | TVS_SHOWSELALWAYS)) != 0;
    }
    bool MultiSelect() const { return (Send(TVM_GETEXTENDEDSTYLE) & TVS_EX_MULTISELECT) != 0; }

    // ---- the reference model
    std::vector<uint32_t>& ChildrenOf(uint32_t parent) { return parent ? m_nodes[parent].children : m_roots; }
    // Ask this before using m_nodes[n] or ChildrenOf(n) with a number that may be dead: the map's
    // [] would quietly add an empty node for it, and the next comparison would then miss that item
    // in the control.
    bool Live(uint32_t n) const { return m_nodes.count(n) != 0; }
    void ModelInsert(uint32_t n, uint32_t parent, uint32_t prev, UINT state);
    void ModelErase(uint32_t n);
    void ModelFromControl();
    std::vector<uint32_t> ModelRows() const;
    void CompareWithControl(bool orderMatters);
    uint32_t SelectedTotal() const;

    // ---- operations
    void Step();
    void OpInsert();
    void OpDelete();
    void OpSetItem();
    void OpGetItem();
    void OpExpand();
    void OpSelect();
    void OpCells();
    void OpInsertMark();
    void OpSort();
    void OpScroll();
    void OpResize();
    void OpColumns();
    void OpStyles();
    void OpRead();
    void OpMouse();
    void OpKeys();
    void OpEditSetup();
    void OpEdit();
    void OpTips();
    void OpHide();
    void CheckText(uint32_t n, uint32_t column, const std::wstring& expected);
    void CheckWindows();
    POINT RandomPoint();
    void Recreate();

    // ---- the hostile parent
    void CallBack(uint32_t notified);
    void FillDispInfo(NMTVDISPINFOW* di);
    LRESULT AnswerEditRequest(TLEDITREQUESTW* request);

    RunOptions m_options;
    std::mt19937 m_rng;
    HWND m_parent = nullptr;
    // After the hostile parent destroyed the control this keeps the old handle, so that Step can
    // ask whether the window is really gone. Run sets it to null once it has destroyed the control
    // itself.
    HWND m_tree = nullptr;
    // An ordered map, so that LiveItem's pick by position depends only on the item numbers and a
    // seed finds the same item again.
    std::map<uint32_t, Node> m_nodes;
    std::vector<uint32_t> m_roots;
    std::vector<uint32_t> m_handedOut;   // every number insertion returned, live or not
    // Counts from 1. It is part of the failure text, so the operation can be found again from the
    // seed and this number.
    uint32_t m_op = 0;
    // Points at string literals. An operation may set it again as it goes, for example from
    // "mouse" to "click" to "drag", so a failure names the step it came from.
    const char* m_opName = "";
    // Raised only around a CallBack, in OnNotify and in Compare. At kMaxNesting the parent stops
    // acting, which bounds the recursion of control and parent calling each other.
    int m_depth = 0;                     // notifications being handled
    // Step clears it before each operation. Once set, the model no longer tells what the control
    // should hold, so the operations return before they compare.
    bool m_acted = false;                // the hostile parent did something during this operation
    uint32_t m_callbacks = 0;
    // Empty while the run is good. The first failure fills it, and both Step and Run stop on it.
    std::string m_failure;
    // FillDispInfo hands out a pointer into this text, so it is a member that stays unchanged and
    // outlives the notification.
    std::wstring m_ownText;
    uint32_t m_insertMark = 0;           // the insert mark item, 0 once the control deleted it
    bool m_destroyed = false;            // the hostile parent destroyed the control
    HWND m_decoy = nullptr;              // a tooltip of the driver's, lent to the control now and then
    bool m_committing = false;           // an edit is being committed with the text below
    std::wstring m_typed;                // the text put into the editor before a commit
    std::wstring m_committed;            // the text TVN_ENDLABELEDITW carried
    // Tells OpEdit that m_committed belongs to this commit. Without it the text of an earlier edit
    // would be compared when the Return key did not end the edit.
    bool m_sawEnd = false;
};

// Keeps a modifier key (VK_SHIFT, VK_CONTROL) down for its lifetime: the
// control reads them with GetAsyncKeyState, which only input changes.
class HeldKey {
public:
    // The key goes down here and up in the destructor, exactly once each, which is why copying is
    // forbidden.
    explicit HeldKey(WORD vk) : m_vk(vk) { Send(0); }
    ~HeldKey() { Send(KEYEVENTF_KEYUP); }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

private:
    // SendInput changes the keyboard state of the whole session, so a key without its
    // KEYEVENTF_KEYUP would stay down for later operations and for other programs too.
    void Send(DWORD flags) const {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = m_vk;
        in.ki.dwFlags = flags;
        ::SendInput(1, &in, sizeof(in));
        // The key messages themselves go to the focus window's queue: dropped.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
    }
    WORD m_vk;
};

// The choice lists the edit setups use: separated, NUL-separated, pointers.
const wchar_t kBarList[] = L"red|green|blue";
// The literal's own terminator follows the written \0 after "three", so the list ends in two NULs,
// the usual end mark of such lists.
const wchar_t kNulList[] = L"one\0two\0three\0";
LPCWSTR const kPointerList[] = {L"alpha", L"beta", L"gamma", nullptr};

// While g_driver is null, during the driver's constructor and destructor, notifications fall
// through to DefWindowProcW and nobody answers or acts on them.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY && g_driver) return g_driver->OnNotify(reinterpret_cast<NMHDR*>(lp));
    // A right click outside the control can land on the caption, where the
    // default answer is the system menu's modal loop.
    if (msg == WM_CONTEXTMENU) return 0;
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// Both sort callbacks end in Driver::Compare, once with the items' lParam values and once with
// their handles. The caller's data in the last argument is ignored.
int CALLBACK CompareParams(LPARAM a, LPARAM b, LPARAM) { return g_driver->Compare(a, b); }
int CALLBACK CompareItemsFn(HWND, HTREEITEM a, HTREEITEM b, LPARAM, LPARAM, LPARAM) {
    return g_driver->CompareItems(a, b);
}
UINT CALLBACK FilterFn(HWND, HTREEITEM item, LPARAM, LPARAM) { return g_driver->FilterBits(item); }
// Sorted insertion: called with the control busy, so it only answers.
int CALLBACK CompareInsertion(HWND, HTREEITEM, LPCWSTR probe, LPCWSTR text, LPARAM probeParam, LPARAM param) {
    // Here the answer depends on param alone, from -2 to 2: param 6 gives 6 % 5 - 2 = -1 and param
    // 9 gives 2, whatever the probe is. The control has to find a place for the item even though
    // no order fits such answers.
    if (param % 3 == 0) return static_cast<int>(param % 5) - 2;   // inconsistent on purpose
    // Positive when `text` sorts after `probe`. Equal texts are told apart by their params, so 0
    // is answered only when both agree.
    const int byText = lstrcmpiW(text, probe);
    return byText ? byText : static_cast<int>(param - probeParam);
}

Driver::Driver(const RunOptions& options) : m_options(options), m_rng(options.seed) {
    // The class is registered once per process and shared by later drivers. A failed registration
    // leaves the flag false, so the next driver tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kParentClass;
        registered = ::RegisterClassW(&wc) != 0;
    }
    m_parent = ::CreateWindowExW(0, kParentClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 700, 500,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    // A failed creation is not reported here; Run finds the null handle and returns it as its
    // failure.
    m_tree = ::CreateWindowExW(0, WC_TREELISTW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES |
                               TVS_LINESATROOT | TVS_EDITLABELS, 0, 0, 300, 200, m_parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(7)), ::GetModuleHandleW(nullptr),
                               nullptr);
    m_ownText.assign(600, L'p');
    m_decoy = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 10, 10, m_parent, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    // Shown without being activated, so a run does not take the focus from another window.
    if (options.shown) ::ShowWindow(m_parent, SW_SHOWNA);
    // Set last, so that the notifications sent while the windows are made and shown do not reach a
    // half-built driver.
    g_driver = this;
}

// g_driver goes first, so the notifications of the destruction are no longer answered. The control
// is destroyed only when neither Run nor the hostile parent did it, and the parent window goes
// last because it would take its child along.
Driver::~Driver() {
    g_driver = nullptr;
    if (m_tree && !m_destroyed) ::DestroyWindow(m_tree);
    if (m_decoy) ::DestroyWindow(m_decoy);
    if (m_parent) ::DestroyWindow(m_parent);
}

// A new control after the hostile parent destroyed the old one.
void Driver::Recreate() {
    // m_destroyed is still set while the window is made, so OnNotify drops what the new control
    // sends before m_tree holds its handle. The styles are the constructor's again; whatever
    // OpStyles had switched is lost with the old window.
    m_tree = ::CreateWindowExW(0, WC_TREELISTW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES |
                               TVS_LINESATROOT | TVS_EDITLABELS, 0, 0, 300, 200, m_parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(7)), ::GetModuleHandleW(nullptr),
                               nullptr);
    m_destroyed = false;
    // Item numbers belong to one control, so the model, the handed-out numbers and the insert mark
    // all go; a number kept from the old control could name a different item in the new one.
    m_nodes.clear();
    m_roots.clear();
    m_handedOut.clear();
    m_insertMark = 0;
    if (!m_tree) Fail("the control could not be made again");
}

// Keeps the first failure, as later ones are often just its consequences. A text begins like "seed
// 7 (hostile parent), operation 12 (sort): " and so holds what is needed to repeat the run.
void Driver::Fail(const std::string& what) {
    if (!m_failure.empty()) return;
    std::ostringstream text;
    text << "seed " << m_options.seed << (m_options.hostile ? " (hostile parent)" : "") << ", operation " << m_op
         << " (" << m_opName << "): " << what;
    m_failure = text.str();
}

// Answers 0 when the model is empty, and callers send that on as a null handle. During a call back
// the model is the one from before the operation, so the item may already be deleted in the
// control.
uint32_t Driver::LiveItem() {
    if (m_nodes.empty()) return 0;
    auto it = m_nodes.begin();
    std::advance(it, Rand(static_cast<uint32_t>(m_nodes.size())));
    return it->first;
}

// Live items most of the time; otherwise deleted numbers, numbers beyond
// the tables and every special code.
HTREEITEM Driver::AnyHandle() {
    static const uint32_t kCodes[] = {0,          0xFFFF0000, 0xFFFF0001, 0xFFFF0002, 0xFFFF0003, 0xFFFF0004,
                                      0xFFFF0005, 0xFFFF0006, 0xFFFF0007, 0xFFFF0008, 0xFFE00000, 0xFFE00003,
                                      0xFFEFFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000};
    // Out of 100: 65 live items, 10 numbers handed out earlier, 10 numbers from 1 to 3000 and 15
    // codes. With an empty model the first share falls through to the handed-out numbers, and if
    // there are none either, to the plain numbers.
    const uint32_t pick = Rand(100);
    if (pick < 65 && !m_nodes.empty()) return H(LiveItem());
    if (pick < 75 && !m_handedOut.empty()) return H(m_handedOut[Rand(static_cast<uint32_t>(m_handedOut.size()))]);
    if (pick < 85) return H(Rand(3000) + 1);
    return Code(kCodes[Rand(std::size(kCodes))]);
}

// Empty, short, long, at the lent buffer's size and beyond the item limit.
std::wstring Driver::RandomText() {
    static const size_t kLengths[] = {0, 1, 3, 8, 258, 259, 260, 1000, kTextLimit, kTextLimit + 1, kTextLimit + 40};
    const uint32_t pick = Rand(100);
    // Seven texts in ten have 0 to 11 characters. The others take a length from the table, where
    // the last two, 65536 and 65575, are cut to 65535 by an item.
    size_t length = pick < 70 ? Rand(12) : kLengths[Rand(std::size(kLengths))];
    std::wstring text(length, L'a');
    // The 15 characters hold no NUL, so a text read back as a terminated string has its full
    // length and can be compared directly.
    for (auto& c : text) c = static_cast<wchar_t>(L"aBcDeFgH_xyZ019"[Rand(15)]);
    return text;
}

// ---------------------------------------------------------------------------
// The reference model

void Driver::ModelInsert(uint32_t n, uint32_t parent, uint32_t prev, UINT state) {
    // prev = 0 puts the item first; otherwise prev must be a child of `parent`, since the position
    // is one past where it is found. With the children 4, 9 and prev = 4 the result is 4, n, 9.
    std::vector<uint32_t>& siblings = ChildrenOf(parent);
    auto at = prev ? std::find(siblings.begin(), siblings.end(), prev) + 1 : siblings.begin();
    siblings.insert(at, n);
    Node& node = m_nodes[n];
    node.parent = parent;
    node.state = state;
}

void Driver::ModelErase(uint32_t n) {
    // Works on a copy, because each recursive call removes its item from the list being walked.
    // Children go before their parent, whose node is still needed to find the sibling list. The
    // item must be live.
    const std::vector<uint32_t> children = m_nodes[n].children;
    for (uint32_t c : children) ModelErase(c);
    std::vector<uint32_t>& siblings = ChildrenOf(m_nodes[n].parent);
    siblings.erase(std::find(siblings.begin(), siblings.end(), n));
    m_nodes.erase(n);
}

// Reads the whole tree back from the control through its messages.
void Driver::ModelFromControl() {
    m_nodes.clear();
    m_roots.clear();
    const auto total = static_cast<uint32_t>(Send(TVM_GETCOUNT));
    // The stack holds parents whose children are still to be read, and 0 stands for the top level.
    // Pending parents may be taken in any order, as siblings are appended in the order of their
    // own chain.
    std::vector<uint32_t> stack{0};
    uint32_t seen = 0;
    while (!stack.empty()) {
        const uint32_t parent = stack.back();
        stack.pop_back();
        uint32_t c = static_cast<uint32_t>(Send(TVM_GETNEXTITEM, TVGN_CHILD, parent ? parent : Num(TVI_ROOT)));
        for (; c; c = static_cast<uint32_t>(Send(TVM_GETNEXTITEM, TVGN_NEXT, c))) {
            // A sibling chain that runs in a circle would never end; counting against TVM_GETCOUNT
            // turns it into a failure. Fewer items than the count are noticed only later, in
            // CompareWithControl.
            if (++seen > total) return Fail("the sibling chains hold more items than TVM_GETCOUNT");
            ChildrenOf(parent).push_back(c);
            Node& node = m_nodes[c];
            node.parent = parent;
            node.state = static_cast<UINT>(Send(TVM_GETITEMSTATE, c));
            node.view = static_cast<UINT>(Send(TLM_GETITEMVIEW, 0, c));
            stack.push_back(c);
        }
    }
}

std::vector<uint32_t> Driver::ModelRows() const {
    std::vector<uint32_t> rows;
    // Lists are pushed in reverse so that the first child is popped first. With roots 1, 5 and an
    // expanded 1 holding 2, 3 the stack goes 5, 1 and then 5, 3, 2, which gives the rows 1, 2, 3,
    // 5.
    std::vector<uint32_t> stack(m_roots.rbegin(), m_roots.rend());
    while (!stack.empty()) {
        const uint32_t n = stack.back();
        stack.pop_back();
        const Node& node = m_nodes.at(n);
        // Skipped before its children are pushed, so a hidden item takes its whole subtree out of
        // the rows, expanded or not.
        if (node.view & TLIV_HIDDEN) continue;
        rows.push_back(n);
        if (node.state & TVIS_EXPANDED) stack.insert(stack.end(), node.children.rbegin(), node.children.rend());
    }
    return rows;
}

uint32_t Driver::SelectedTotal() const {
    uint32_t count = 0;
    for (uint32_t n = static_cast<uint32_t>(Send(TVM_GETNEXTITEM, TVGN_NEXTSELECTED, Num(TVI_ROOT))); n;
         n = static_cast<uint32_t>(Send(TVM_GETNEXTITEM, TVGN_NEXTSELECTED, n))) {
        // Ends the walk if the chain of selected items runs in a circle. The count is then at
        // least 2, which callers take as "not a single selection".
        if (++count > m_nodes.size() + 1) break;
    }
    return count;
}

// The control against the model: the items, each sibling order (or, after
// a sort, each set of children), the rows in display order.
void Driver::CompareWithControl(bool orderMatters) {
    // The prediction has to be copied and its rows worked out first, because ModelFromControl
    // overwrites the model. Afterwards the model holds what the control reported, so a caller must
    // not go on with its predicted nodes.
    const std::map<uint32_t, Node> expected = m_nodes;
    const std::vector<uint32_t> expectedRoots = m_roots;
    const std::vector<uint32_t> expectedRows = ModelRows();
    ModelFromControl();
    if (!m_failure.empty()) return;
    // With equal counts, finding each expected item below also proves that the control holds no
    // additional one.
    if (Send(TVM_GETCOUNT) != static_cast<LRESULT>(expected.size())) {
        return Fail("item count " + std::to_string(Send(TVM_GETCOUNT)) + ", expected " +
                    std::to_string(expected.size()));
    }
    // Takes the lists by value, since they are sorted here when only the set of children counts.
    auto same = [orderMatters](std::vector<uint32_t> a, std::vector<uint32_t> b) {
        if (!orderMatters) {
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
        }
        return a == b;
    };
    if (!same(m_roots, expectedRoots)) return Fail("top-level items differ from the expected order");
    for (const auto& [n, node] : expected) {
        auto it = m_nodes.find(n);
        if (it == m_nodes.end()) return Fail("item " + std::to_string(n) + " is missing");
        if (it->second.parent != node.parent) return Fail("item " + std::to_string(n) + " has another parent");
        if (!same(it->second.children, node.children)) {
            return Fail("children of item " + std::to_string(n) + " differ from the expected order");
        }
        if (orderMatters && ((it->second.state ^ node.state) & TVIS_EXPANDED)) {
            return Fail("expanded bit of item " + std::to_string(n) + " differs");
        }
        if (it->second.view != node.view) return Fail("hidden or greyed bits of item " + std::to_string(n) + " differ");
    }
    // After a sort the model does not know the new order, so no row can be predicted.
    if (!orderMatters) return;
    const auto total = static_cast<uint32_t>(Send(TLM_GETROWTOTAL));
    if (total != expectedRows.size()) {
        return Fail("row total " + std::to_string(total) + ", expected " + std::to_string(expectedRows.size()));
    }
    for (uint32_t r = 0; r < total; ++r) {
        if (static_cast<uint32_t>(Send(TLM_ROWTOITEM, 0, r)) != expectedRows[r]) {
            return Fail("row " + std::to_string(r) + " holds another item");
        }
        // Both directions are asked, as an item's row and a row's item could each be wrong while
        // the other is right.
        if (Send(TLM_ITEMTOROW, 0, expectedRows[r]) != static_cast<LRESULT>(r)) {
            return Fail("TLM_ITEMTOROW disagrees with row " + std::to_string(r));
        }
    }
}

void Driver::CheckText(uint32_t n, uint32_t column, const std::wstring& expected) {
    // Room for the longest text, its terminator and one more character, so that the read itself
    // never shortens what the item holds.
    std::vector<wchar_t> buffer(kTextLimit + 2, L'#');
    TVITEMW tv = {};
    // In the cell form cChildren carries the column number; column 0 is read through the plain
    // form.
    tv.mask = TVIF_TEXT | (column ? TLIF_COLUMN : 0);
    tv.hItem = H(n);
    tv.cChildren = static_cast<int>(column);
    tv.pszText = buffer.data();
    tv.cchTextMax = static_cast<int>(buffer.size());
    if (!Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return Fail("the text just set cannot be read");
    // An item keeps at most 65535 characters: of a text of 65575 the first 65535 must come back.
    const std::wstring want = expected.substr(0, kTextLimit);
    if (std::wstring(buffer.data()) != want) {
        return Fail("item " + std::to_string(n) + " column " + std::to_string(column) + " reads another text (length " +
                    std::to_string(wcslen(buffer.data())) + ", expected " + std::to_string(want.size()) + ")");
    }
}

// ---------------------------------------------------------------------------
// Operations

void Driver::OpInsert() {
    m_opName = "insert";
    static const uint32_t kPlacements[] = {0xFFFF0000, 0xFFFF0001, 0xFFFF0002, 0xFFFF0003, 0xFFFF0004,
                                           0xFFFF0005, 0xFFFF0006, 0xFFFF0007, 0xFFE00000, 0xFFE00002,
                                           0xFFE00009, 0xFFEFFFFF};
    TVINSERTSTRUCTW insert = {};
    insert.hParent = Chance(30) ? Code(0xFFFF0000) : Chance(10) ? AnyHandle() : H(Chance(15) ? 0 : LiveItem());
    const uint32_t p = Rand(100);
    if (p < 55) insert.hInsertAfter = Code(kPlacements[Rand(std::size(kPlacements))]);
    else if (p < 75) insert.hInsertAfter = m_nodes.empty() ? TVI_LAST : H(LiveItem());
    else insert.hInsertAfter = AnyHandle();
    // A sibling of the new item now and then, so that "after this item" is tried.
    if (Chance(20)) {
        // Only a live parent is looked up, anything else counts as the top level, so that
        // ChildrenOf does not add a node for a dead number.
        const uint32_t parentNumber = Live(Num(insert.hParent)) ? Num(insert.hParent) : 0;
        const std::vector<uint32_t>& siblings = ChildrenOf(parentNumber);
        if (!siblings.empty()) insert.hInsertAfter = H(siblings[Rand(static_cast<uint32_t>(siblings.size()))]);
    }
    TVITEMW& tv = insert.item;
    // Each of the six flags is set half of the time; the line below raises the text to three in
    // four.
    tv.mask = Rand(0x80) & (TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_STATE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN);
    if (Chance(50)) tv.mask |= TVIF_TEXT;
    const std::wstring text = RandomText();
    const bool callbackText = Chance(15);
    tv.pszText = callbackText ? LPSTR_TEXTCALLBACKW : const_cast<LPWSTR>(text.c_str());
    tv.state = (Chance(20) ? TVIS_SELECTED : 0) | (Chance(40) ? TVIS_EXPANDED : 0) | (Rand(4) << 12) |
               (Chance(10) ? TVIS_BOLD : 0);
    tv.stateMask = Chance(70) ? 0xFFFFFFFF : Rand(0x10000);
    tv.iImage = static_cast<int>(Rand(5)) - 2;
    tv.iSelectedImage = static_cast<int>(Rand(5)) - 2;
    tv.cChildren = static_cast<int>(Rand(4)) - 1;
    tv.lParam = static_cast<LPARAM>(Rand(1000));
    // This placement takes its comparison function from hItem, so the field must be filled
    // whenever the code is used.
    if (Num(insert.hInsertAfter) == 0xFFFF0007) tv.hItem = reinterpret_cast<HTREEITEM>(&CompareInsertion);

    // Where the new item should go (sorted placements: only its parent).
    uint32_t given = Num(insert.hParent) == Num(TVI_ROOT) ? 0 : Num(insert.hParent);
    const bool valid = given == 0 || Live(given);
    uint32_t parent = given;
    uint32_t prev = 0;
    bool sorted = false;
    const uint32_t a32 = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(insert.hInsertAfter));
    // On 64 bits a placement code counts only when it is sign-extended, with the upper half all
    // ones. The same low half under another upper half is not a code and is expected to append.
    const bool code64 = sizeof(ULONG_PTR) == 4 || (reinterpret_cast<ULONG_PTR>(insert.hInsertAfter) >> 32) == 0xFFFFFFFF;
    if (valid) {
        const std::vector<uint32_t>* siblings = &ChildrenOf(parent);
        auto lastOf = [](const std::vector<uint32_t>& v) { return v.empty() ? 0u : v.back(); };
        // From here on `parent` and `prev` describe the expected place, and prev = 0 means first.
        // This code appends to the top level even when another parent was given.
        if (code64 && a32 == 0xFFFF0000) {
            parent = 0;
            prev = lastOf(m_roots);
        } else if (code64 && a32 == 0xFFFF0001) {
            prev = 0;
        } else if (code64 && (a32 == 0xFFFF0003 || a32 == 0xFFFF0007)) {
            sorted = true;
        } else if (code64 && a32 == 0xFFFF0005) {
            // The given item is itself the neighbour: the new one becomes its next sibling, under
            // the same parent. Without a given item it goes to the end of the top level.
            prev = given ? given : lastOf(m_roots);
            if (given) parent = m_nodes[given].parent;
        } else if (code64 && a32 == 0xFFFF0006) {
            // The new item goes in front of the given one. Among the siblings 3, 7, 9 a given 7
            // yields prev = 3 and a given 3 yields prev = 0. Without a given item it becomes the
            // first at the top.
            if (given) {
                parent = m_nodes[given].parent;
                const std::vector<uint32_t>& s = ChildrenOf(parent);
                auto it = std::find(s.begin(), s.end(), given);
                prev = it == s.begin() ? 0 : *(it - 1);
            }
        } else if (code64 && a32 >= 0xFFE00000 && a32 <= 0xFFEFFFFF) {
            const uint32_t index = a32 - 0xFFE00000;
            // The low part is a position, limited to the number of children. With the children 5,
            // 8, 11 the code 0xFFE00002 gives prev = 8, so the item comes third, and 0xFFEFFFFF
            // gives prev = 11.
            prev = index == 0 || siblings->empty() ? 0 : (*siblings)[std::min<size_t>(index, siblings->size()) - 1];
        } else if (Live(a32) && reinterpret_cast<ULONG_PTR>(insert.hInsertAfter) == a32 && m_nodes[a32].parent == parent) {
            prev = a32;
        } else {
            // Also the place for codes without a branch of their own, for dead handles and for
            // live items under another parent: all of them append.
            prev = lastOf(*siblings);
        }
    }
    // Inserting a selected item can expand others under these styles, which the model cannot
    // foresee. The order is then not compared.
    const bool quietSelection =
        !((tv.mask & TVIF_STATE) && (tv.state & tv.stateMask & TVIS_SELECTED)) || !SelectionMayExpand();

    const auto n = static_cast<uint32_t>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!valid) {
        if (n) Fail("insertion under a bad parent succeeded");
        return;
    }
    if (!n) {
        // With a hostile parent the insertion may fail rightly, for instance when the parent item
        // was deleted in the meantime.
        if (!m_acted) Fail("insertion under a valid parent failed");
        return;
    }
    m_handedOut.push_back(n);
    if (m_acted || !quietSelection) return;
    if (sorted) {
        // The sorted position is checked by the sorting tests; here only the parent.
        ModelFromControl();
        if (!Live(n) || m_nodes[n].parent != parent) Fail("sorted insertion under another parent");
        return;
    }
    UINT state = (tv.mask & TVIF_STATE) ? (tv.state & tv.stateMask) : 0;
    // Under single expansion a new item is expected not to keep the expanded bit it was given.
    if (SingleExpand()) state &= ~TVIS_EXPANDED;
    ModelInsert(n, parent, prev, state);
    CompareWithControl(true);
    if (m_failure.empty() && (tv.mask & TVIF_TEXT) && !callbackText) CheckText(n, 0, text);
}

void Driver::OpDelete() {
    m_opName = "delete";
    const uint32_t pick = Rand(100);
    // Deleting everything is kept rare here, or the tree would seldom grow; AnyHandle can still
    // produce the root code or a null handle.
    const HTREEITEM target = pick < 2 ? Code(0xFFFF0000) : AnyHandle();
    // 0x88 deletes only the children of the item; the modes 0 to 2 delete the item with its
    // subtree.
    const WPARAM mode = Chance(25) ? 0x88 : Rand(3);
    const uint32_t n = Num(target);
    const bool live = Live(n) && reinterpret_cast<ULONG_PTR>(target) == n;
    // A null handle counts as the root, but only while there are items. On an empty tree it falls
    // into the bad-handle branch, and both ways expect the answer 0.
    const bool all = reinterpret_cast<ULONG_PTR>(target) == reinterpret_cast<ULONG_PTR>(TVI_ROOT) ||
                     (n == 0 && reinterpret_cast<ULONG_PTR>(target) == 0 && !m_nodes.empty());
    const bool hadChildren = live && !m_nodes[n].children.empty();
    const LRESULT result = Send(TVM_DELETEITEM, mode, reinterpret_cast<LPARAM>(target));
    if (m_acted) return;
    if (all) {
        if (result != (m_nodes.empty() ? 0 : 1)) Fail("deleting everything gave a wrong result");
        m_nodes.clear();
        m_roots.clear();
    } else if (!live) {
        if (result) return Fail("deleting a bad handle succeeded");
    } else if (mode == 0x88) {
        if (result != (hadChildren ? 1 : 0)) return Fail("deleting the children gave a wrong result");
        const std::vector<uint32_t> children = m_nodes[n].children;
        for (uint32_t c : children) ModelErase(c);
    } else {
        if (result != 1) return Fail("deleting a live item failed");
        ModelErase(n);
    }
    CompareWithControl(true);
}

void Driver::OpSetItem() {
    m_opName = "set item";
    TVITEMW tv = {};
    const bool cellForm = Chance(40);
    const uint32_t column = cellForm ? RandomColumn() : 0;
    tv.mask = Rand(0x80) & (TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_STATE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN);
    if (cellForm) tv.mask |= TLIF_COLUMN;
    tv.hItem = Chance(85) ? H(LiveItem()) : AnyHandle();
    tv.cChildren = cellForm ? static_cast<int>(column) : static_cast<int>(Rand(4)) - 1;
    const std::wstring text = RandomText();
    const bool callbackText = Chance(15);
    tv.pszText = callbackText ? LPSTR_TEXTCALLBACKW : const_cast<LPWSTR>(text.c_str());
    tv.state = Rand(0x10000);
    tv.stateMask = Chance(50) ? (TVIS_SELECTED | TVIS_EXPANDED | TVIS_STATEIMAGEMASK) & Rand(0x10000) : Rand(0x10000);
    tv.iImage = static_cast<int>(Rand(5)) - 2;
    tv.iSelectedImage = static_cast<int>(Rand(5)) - 2;
    tv.lParam = static_cast<LPARAM>(Rand(1000));
    const uint32_t n = Num(tv.hItem);
    const bool live = Live(n) && reinterpret_cast<ULONG_PTR>(tv.hItem) == n;
    // Column 0 is the tree column and is valid even when the control counts no columns.
    const bool validColumn = column == 0 || column < ColumnTotal();
    const LRESULT result = Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    if (m_acted) return;
    if (!live || !validColumn) {
        if (result) Fail("setting a bad item or column succeeded");
        return;
    }
    // Only the text is checked here. A new state can move the selection or expand items, and Step
    // takes those changes into the model when it reads the control back.
    if (result && (tv.mask & TVIF_TEXT) && !callbackText) CheckText(n, column, text);
}

void Driver::OpGetItem() {
    m_opName = "get item";
    TVITEMW tv = {};
    const bool cellForm = Chance(40);
    const uint32_t column = cellForm ? RandomColumn() : 0;
    tv.mask = Rand(0x80) | (cellForm ? TLIF_COLUMN : 0) | (Chance(10) ? TLIF_DIRECTTEXT : 0) | TVIF_TEXT;
    tv.hItem = Chance(80) ? H(LiveItem()) : AnyHandle();
    tv.cChildren = static_cast<int>(column);
    tv.stateMask = Rand(2) ? 0xFFFFFFFF : Rand(0x10000);
    static const int kCapacities[] = {-1, 0, 1, 2, 4, 259, 260, 70000};
    const int capacity = kCapacities[Rand(std::size(kCapacities))];
    constexpr wchar_t kGuard = 0xBEEF;
    constexpr int kGuardUnits = 8;
    // Eight guard characters follow the capacity. With a capacity of 4 the buffer has 12
    // characters, and 4 to 11 must be untouched afterwards; with -1 or 0 the whole buffer is
    // guard.
    std::vector<wchar_t> buffer(std::max(capacity, 0) + kGuardUnits, kGuard);
    tv.pszText = buffer.data();
    tv.cchTextMax = capacity;
    const LRESULT result = Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    if (!result) return;
    // A direct read returns a pointer instead of filling the buffer, so the guard checks do not
    // apply. A length other than 0 includes the terminator: "abc" must report 4.
    if (tv.mask & TLIF_DIRECTTEXT) {
        if (!tv.pszText) return Fail("a direct text read gave no pointer");
        const int length = static_cast<int>(wcslen(tv.pszText));
        if (tv.cchTextMax && length + 1 != tv.cchTextMax) Fail("a direct text read gave a wrong length");
        return;
    }
    for (int k = std::max(capacity, 0); k < static_cast<int>(buffer.size()); ++k) {
        if (buffer[k] != kGuard) return Fail("a text read wrote past cchTextMax");
    }
    if (capacity >= 1 && std::find(buffer.begin(), buffer.begin() + capacity, L'\0') == buffer.begin() + capacity) {
        Fail("a text read left the buffer unterminated");
    }
}

void Driver::OpExpand() {
    m_opName = "expand";
    static const WPARAM kCodes[] = {0,      1,      2,      3,      4,      TVE_COLLAPSE | TVE_COLLAPSERESET,
                                    TVE_EXPAND | TVE_EXPANDPARTIAL, TVE_TOGGLE | TVE_EXPANDPARTIAL, 0x4001, 0x8003};
    const WPARAM code = kCodes[Rand(std::size(kCodes))];
    const HTREEITEM target = Chance(85) ? H(LiveItem()) : AnyHandle();
    const uint32_t n = Num(target);
    const bool live = Live(n) && reinterpret_cast<ULONG_PTR>(target) == n;
    const bool quiet = !SelectionMayExpand();
    const LRESULT result = Send(TVM_EXPAND, code, reinterpret_cast<LPARAM>(target));
    if (m_acted || !quiet) return;
    // The low four bits are the action, the rest are flags: 0x8003 is a toggle, 0x4001 a collapse,
    // and 0 and 4 must be refused.
    const UINT action = code & 0xF;
    if (!live || action < 1 || action > 3) {
        if (result) Fail("a bad expansion succeeded");
        return;
    }
    if (!result) return Fail("an expansion with a quiet parent failed");
    Node& node = m_nodes[n];
    const bool expanded = node.state & TVIS_EXPANDED;
    const bool partial = node.state & TVIS_EXPANDPARTIAL;
    // A toggle of an item that is expanded only in part leaves it expanded; any other toggle flips
    // the bit.
    if (action == TVE_COLLAPSE) node.state &= ~TVIS_EXPANDED;
    else if (action == TVE_EXPAND) node.state |= TVIS_EXPANDED;
    else if (!(expanded && partial)) node.state ^= TVIS_EXPANDED;
    // Only a plain collapse with the reset flag deletes the children; a toggle with the same flag
    // keeps them.
    if (action == TVE_COLLAPSE && (code & TVE_COLLAPSERESET)) {
        const std::vector<uint32_t> children = node.children;
        for (uint32_t c : children) ModelErase(c);
    }
    CompareWithControl(true);
}

void Driver::OpSelect() {
    m_opName = "select";
    const HTREEITEM target = Chance(80) ? H(LiveItem()) : AnyHandle();
    const uint32_t n = Num(target);
    const bool live = Live(n) && reinterpret_cast<ULONG_PTR>(target) == n;
    switch (Rand(6)) {
        case 0: {
            static const WPARAM kCodes[] = {TVGN_CARET, TVGN_CARET, TVGN_FIRSTVISIBLE, TVGN_DROPHILITE, 0, 4};
            const WPARAM code = kCodes[Rand(std::size(kCodes))];
            // Predictable when at most the selected item carries the selected bit
            // (multiple selection, while it was on, may have left others).
            const auto selected = static_cast<uint32_t>(Send(TVM_GETNEXTITEM, TVGN_CARET));
            const uint32_t total = SelectedTotal();
            // Reads the state before sending. The result is predictable only without multiple
            // selection and single expansion, and when either nothing is selected or the one
            // selected item is also the caret.
            const bool single =
                !MultiSelect() && !SingleExpand() &&
                (total == 0 || (total == 1 && Send(TVM_GETNEXTITEM, TVGN_NEXTSELECTED, reinterpret_cast<LPARAM>(TVI_ROOT)) ==
                                                  static_cast<LRESULT>(selected)));
            const LRESULT result = Send(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(target));
            if (code != TVGN_CARET || m_acted || !single || !live) return;
            if (result != 1) return Fail("selecting a live item with a quiet parent failed");
            const auto now = static_cast<uint32_t>(Send(TVM_GETNEXTITEM, TVGN_CARET));
            if (now != n) {
                return Fail("item " + std::to_string(now) + " is selected instead of " + std::to_string(n) +
                            " (before: " + std::to_string(selected) + ")");
            }
            if (SelectedTotal() != 1) Fail("single selection does not leave exactly one item selected");
            return;
        }
        // The remaining cases compare nothing themselves; the window and invariant checks at the
        // end of Step judge what they left behind.
        case 1: Send(TLM_CHOOSECELL, RandomColumn(), reinterpret_cast<LPARAM>(target)); return;
        case 2:
            Send(TLM_MOVECARET, Chance(20) ? static_cast<WPARAM>(-1) : RandomColumn(),
                 Chance(20) ? -1 : reinterpret_cast<LPARAM>(target));
            return;
        case 3: Send(TLM_MARKITEMS, Rand(4), reinterpret_cast<LPARAM>(Chance(20) ? TVI_ROOT : target)); return;
        case 4: Send(TLM_SETDROPTARGET, RandomColumn(), Chance(20) ? 0 : reinterpret_cast<LPARAM>(target)); return;
        default: {
            m_opName = "ensure visible";
            Send(TVM_ENSUREVISIBLE, RandomColumn(), reinterpret_cast<LPARAM>(target));
            return;
        }
    }
}

void Driver::OpCells() {
    m_opName = "cell colour";
    const uint32_t column = RandomColumn();
    const uint32_t n = Chance(85) ? LiveItem() : Num(AnyHandle());
    const UINT msg = Chance(50) ? TLM_SETCELLTEXTCOLOR : TLM_SETCELLBKCOLOR;
    const COLORREF color = Chance(25) ? CLR_NONE : RGB(Rand(256), Rand(256), Rand(256));
    // The item goes into the low 24 bits and the column into the top 8: item 0x12 in column 3 is
    // sent as 0x03000012. The reading messages take the two separately.
    Send(msg, (n & 0xFFFFFF) | (static_cast<WPARAM>(column & 0xFF) << 24), static_cast<LPARAM>(color));
    const LRESULT now = Send(msg == TLM_SETCELLTEXTCOLOR ? TLM_GETCELLTEXTCOLOR : TLM_GETCELLBKCOLOR, n, column);
    // A number above 0xFFFFFF is cut by the packing, so the colour went to another item and cannot
    // be expected back.
    if (m_acted || !Live(n) || n > 0xFFFFFF || (column && column >= ColumnTotal())) return;
    if (static_cast<COLORREF>(now) != color) Fail("a cell colour reads back differently");
}

void Driver::OpInsertMark() {
    m_opName = "insert mark";
    const LPARAM target = Chance(30) ? 0 : reinterpret_cast<LPARAM>(Chance(85) ? H(LiveItem()) : AnyHandle());
    // Removing the old mark takes its subtree along: a target inside it is gone.
    bool inOldMark = false;
    // Walks from the target up to the top level; number 0 is never live and ends the loop. The
    // mark counts whether it is the target itself or one of its ancestors.
    for (uint32_t n = static_cast<uint32_t>(target); Live(n); n = m_nodes[n].parent) inOldMark |= n == m_insertMark;
    const bool live = static_cast<ULONG_PTR>(target) < 0x10000 && Live(static_cast<uint32_t>(target));
    const auto mark = static_cast<uint32_t>(Send(TVM_SETINSERTMARK, Rand(2), target));
    if (mark) {
        m_insertMark = mark;
        m_handedOut.push_back(mark);
    }
    // No mark is an error only for a live target outside the old mark's subtree and with a parent
    // that did not interfere.
    if (!m_acted && live && !inOldMark && !mark) Fail("the insert mark next to a live item was not made");
}

void Driver::OpSort() {
    m_opName = "sort";
    const WPARAM recurse = Rand(2);
    const HTREEITEM target = Chance(30) ? TVI_ROOT : Chance(85) ? H(LiveItem()) : AnyHandle();
    LRESULT result;
    switch (Rand(3)) {
        case 0: result = Send(TVM_SORTCHILDREN, recurse, reinterpret_cast<LPARAM>(target)); break;
        case 1: {
            TVSORTCB sort = {target, CompareParams, static_cast<LPARAM>(Rand(4))};
            result = Send(TVM_SORTCHILDRENCB, recurse, reinterpret_cast<LPARAM>(&sort));
            break;
        }
        default: {
            TLSORTCB sort = {target, CompareItemsFn, static_cast<LPARAM>(Rand(4))};
            result = Send(TLM_SORTBYFUNCTION, recurse, reinterpret_cast<LPARAM>(&sort));
            break;
        }
    }
    const uint32_t n = Num(target);
    const bool valid = target == TVI_ROOT || (Live(n) && reinterpret_cast<ULONG_PTR>(target) == n);
    if (m_acted) return;
    // Even with comparison functions that contradict themselves a valid target must answer 1. The
    // order they lead to cannot be predicted, so only the sets of children are compared.
    if (result != (valid ? 1 : 0)) return Fail("sorting gave a wrong result");
    CompareWithControl(false);
}

void Driver::OpScroll() {
    m_opName = "scroll";
    switch (Rand(3)) {
        case 0: Send(WM_VSCROLL, MAKEWPARAM(Rand(9), Rand(400))); break;
        case 1: Send(WM_HSCROLL, MAKEWPARAM(Rand(9), Rand(2000))); break;
        // The delta runs from -480 to 480, four notches of 120 either way. The cast to WORD keeps
        // a negative one in 16 bits: -120 is sent as 0xFF88.
        default: Send(WM_MOUSEWHEEL, MAKEWPARAM(Chance(10) ? MK_SHIFT : 0, static_cast<WORD>(static_cast<int>(Rand(961)) - 480))); break;
    }
}

void Driver::OpResize() {
    m_opName = "resize";
    ::SetWindowPos(m_tree, nullptr, 0, 0, static_cast<int>(Rand(650)), static_cast<int>(Rand(480)),
                   SWP_NOMOVE | SWP_NOZORDER);
}

void Driver::OpColumns() {
    m_opName = "columns";
    const uint32_t total = ColumnTotal();
    if (Chance(55)) {
        TLCOLINFOW info = {};
        info.mask = TLCI_TEXT | (Chance(50) ? TLCI_WIDTH : TLCI_WEIGHT) | (Chance(20) ? TLCI_MINWIDTH : 0);
        info.pszText = const_cast<LPWSTR>(L"Column");
        info.cx = static_cast<int>(Rand(200));
        info.iOrder = static_cast<int>(Rand(60)) - 10;
        const LRESULT at = Send(TLM_ADDCOLUMNW, Rand(total + 3), reinterpret_cast<LPARAM>(&info));
        // Positions beyond the end are sent on purpose and must still add the column; only a full
        // set of columns may refuse it.
        if (!m_acted && total < TL_MAX_COLUMNS && at < 0) Fail("adding a column failed");
    } else {
        const uint32_t column = Rand(total + 2);
        const LRESULT result = Send(TLM_REMOVECOLUMN, column);
        if (!m_acted && column >= total && result) Fail("removing a column that does not exist succeeded");
    }
}

void Driver::OpStyles() {
    m_opName = "styles";
    if (Chance(50)) {
        static const DWORD kBits[] = {TVS_EX_MULTISELECT, TLX_CELLSELECT,  TLX_CHECKBIT,   TLX_ROWMARK,
                                      TLX_NOHEADER,       TLX_GRID,        TLX_ONECHECK,   TLX_CLICKEDIT,
                                      TLX_ARROWEXIT,      TLX_NOCLICKCARET, TLX_PARENTTIPS, TLX_NOTYPESEARCH,
                                      TLX_CTRLHOMEEND};
        const DWORD bit = kBits[Rand(std::size(kBits))];
        // wParam names the bit to change and lParam its new value, so the other extended styles
        // keep theirs.
        Send(TVM_SETEXTENDEDSTYLE, bit, Chance(50) ? bit : 0);
    } else {
        static const DWORD kBits[] = {TVS_SINGLEEXPAND, TVS_CHECKBOXES,    TVS_SHOWSELALWAYS, TVS_NOSCROLL,
                                      TVS_EDITLABELS,   TVS_NOTOOLTIPS,    TVS_TRACKSELECT,   TVS_FULLROWSELECT,
                                      TVS_DISABLEDRAGDROP, TVS_INFOTIP};
        const DWORD bit = kBits[Rand(std::size(kBits))];
        // One bit of the current style is changed, so that WS_CHILD, WS_VISIBLE and the styles set
        // earlier survive.
        const LONG style = ::GetWindowLongW(m_tree, GWL_STYLE);
        ::SetWindowLongW(m_tree, GWL_STYLE, Chance(50) ? (style | bit) : (style & ~static_cast<LONG>(bit)));
    }
}

void Driver::OpRead() {
    m_opName = "read";
    const HTREEITEM target = Chance(70) ? H(LiveItem()) : AnyHandle();
    switch (Rand(4)) {
        case 0: Send(TVM_GETNEXTITEM, Rand(21), reinterpret_cast<LPARAM>(target)); break;
        case 1: {
            RECT rect = {};
            const uint32_t number = Num(target);
            // TVM_GETITEMRECT finds the item handle in the first bytes of the rectangle it fills.
            // Only four bytes are copied; the zeroed rest forms the upper half of a 64-bit handle.
            std::memcpy(&rect, &number, sizeof(number));
            Send(TVM_GETITEMRECT, Chance(50) ? Rand(2) : (0x80 | (RandomColumn() << 24)), reinterpret_cast<LPARAM>(&rect));
            break;
        }
        case 2: Send(TLM_QUERYVISIBILITY, RandomColumn(), reinterpret_cast<LPARAM>(target)); break;
        default: Send(TLM_ROWTOITEM, 0, Rand(400)); break;
    }
}

// A point over a row's item or cells most of the time, anywhere (outside
// the client area too) otherwise.
POINT Driver::RandomPoint() {
    RECT client = {};
    ::GetClientRect(m_tree, &client);
    if (Chance(75) && !m_nodes.empty()) {
        RECT rect = {};
        const uint32_t number = LiveItem();
        std::memcpy(&rect, &number, sizeof(number));
        const WPARAM part = Chance(50) ? Rand(2) : (0x80 | Rand(2) | (RandomColumn() << 24));
        if (Send(TVM_GETITEMRECT, part, reinterpret_cast<LPARAM>(&rect))) {
            // The range starts 40 pixels left of the rectangle and ends 20 right of it: for 100 to
            // 150 the width is 110 and x lies from 60 to 169. When the control gives no rectangle,
            // the point below is used.
            const int width = std::max<int>(rect.right - rect.left, 1) + 60;
            return {rect.left - 40 + static_cast<int>(Rand(static_cast<uint32_t>(width))),
                    rect.top + static_cast<int>(Rand(static_cast<uint32_t>(std::max<int>(rect.bottom - rect.top, 1))))};
        }
    }
    // Reaches 20 pixels beyond each side: a client width of 300 gives x from -20 to 319.
    return {static_cast<int>(Rand(static_cast<uint32_t>(client.right + 40))) - 20,
            static_cast<int>(Rand(static_cast<uint32_t>(client.bottom + 40))) - 20};
}

void Driver::OpMouse() {
    m_opName = "mouse";
    static const UINT kMessages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                     WM_RBUTTONUP,   WM_RBUTTONDBLCLK, WM_MOUSEMOVE, WM_MOUSEMOVE};
    const POINT p = RandomPoint();
    // Coordinates can be negative; MAKELPARAM keeps their low 16 bits, as in a real mouse message.
    const LPARAM at = MAKELPARAM(p.x, p.y);
    const WPARAM keys = (Chance(20) ? MK_SHIFT : 0) | (Chance(20) ? MK_CONTROL : 0);
    if (Chance(30)) {
        // A whole click, sometimes a drag: press, move, release.
        m_opName = "click";
        const bool right = Chance(25);
        Send(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, keys | (right ? MK_RBUTTON : MK_LBUTTON), at);
        if (Chance(30)) {
            m_opName = "drag";
            Send(WM_MOUSEMOVE, keys | (right ? MK_RBUTTON : MK_LBUTTON), MAKELPARAM(p.x + 1, p.y));
        }
        Send(right ? WM_RBUTTONUP : WM_LBUTTONUP, keys, at);
        return;
    }
    // Single messages come without their partner, so the control also gets releases without a
    // press and presses that are never released.
    const UINT msg = kMessages[Rand(std::size(kMessages))];
    const WPARAM buttons = msg == WM_MOUSEMOVE ? Rand(4) : 0;
    Send(msg, keys | buttons, at);
}

void Driver::OpKeys() {
    m_opName = "keys";
    static const UINT kKeys[] = {VK_UP,   VK_DOWN, VK_LEFT,  VK_RIGHT, VK_HOME,  VK_END, VK_PRIOR,
                                 VK_NEXT, VK_SPACE, VK_BACK, VK_RETURN, VK_ESCAPE, 'A',   VK_F2};
    if (Chance(35)) {
        m_opName = "type";
        // One time in ten the repeat count is 0 to 3 instead of 1, so a character can arrive with
        // a count of none.
        const UINT repeat = Chance(10) ? Rand(4) : 1;
        Send(WM_CHAR, L"aBcDeFgH_xyZ019 "[Rand(16)], static_cast<LPARAM>(repeat));
        return;
    }
    const UINT key = kKeys[Rand(std::size(kKeys))];
    // Shift and Ctrl through real input, now and then.
    const bool shift = Chance(15);
    const bool ctrl = Chance(10);
    // On the heap because each key is optional; they must be deleted after both key messages, or
    // the control would no longer see them held.
    HeldKey* held[2] = {shift ? new HeldKey(VK_SHIFT) : nullptr, ctrl ? new HeldKey(VK_CONTROL) : nullptr};
    Send(WM_KEYDOWN, key, 1);
    Send(WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    delete held[1];
    delete held[0];
}

// The column edit setups: every mode with random flags and lists.
void Driver::OpEditSetup() {
    m_opName = "edit setup";
    const uint32_t column = Rand(ColumnTotal() + 1);
    const UINT mode = Rand(8);
    const UINT flags = Rand(256);
    LPARAM list = 0;
    WPARAM separator = 0;
    switch (Rand(4)) {
        case 0:
            list = reinterpret_cast<LPARAM>(kBarList);
            separator = L'|';
            break;
        case 1: list = reinterpret_cast<LPARAM>(kNulList); break;
        case 2: list = reinterpret_cast<LPARAM>(kPointerList); break;
        default: break;
    }
    // The pointer flag must match the list: an array of pointers read as text, or text read as
    // pointers, would lead the control to wrong memory. It is forced on for this list and off for
    // the others and for no list.
    if (list == reinterpret_cast<LPARAM>(kPointerList)) {
        Send(TLM_SETEDITMODE, (flags | TLEF_PTRLIST) | (mode << 8) | (column << 11) | (Rand(5) << 25), list);
    } else {
        // Flags take bits 0 to 7, mode starts at bit 8, column at 11 and separator at 17. Mode 1,
        // column 2 and '|' (0x7C) make 0xF81100 before the flags and the part at bit 25.
        Send(TLM_SETEDITMODE, (flags & ~TLEF_PTRLIST) | (mode << 8) | (column << 11) | (separator << 17) |
                                  (Rand(5) << 25), list);
    }
    if (Chance(40)) Send(TLM_SETEDITPARAM, column, static_cast<LPARAM>(Rand(6)) - 1);
}

void Driver::OpEdit() {
    m_opName = "edit";
    HWND editor = reinterpret_cast<HWND>(Send(TVM_GETEDITCONTROL));
    const bool running = editor && ::IsWindowVisible(editor);
    // Cases 3 to 8 need an open editor, so without a visible one the draw stops at 2.
    switch (running ? Rand(9) : Rand(3)) {
        case 0: {
            m_opName = "start edit";
            const WPARAM w = RandomColumn() | (static_cast<WPARAM>(Rand(0x3FFFF)) << 8) |
                             (static_cast<WPARAM>(Rand(4)) << 26) | (static_cast<WPARAM>(Rand(4)) << 29) |
                             (Chance(30) ? 0x80000000u : 0);
            Send(TVM_EDITLABELW, w, reinterpret_cast<LPARAM>(Chance(85) ? H(LiveItem()) : AnyHandle()));
            return;
        }
        case 1:
            m_opName = "request edit";
            Send(TVM_EDITLABELW, 0xF5A5A500 | RandomColumn(), reinterpret_cast<LPARAM>(H(LiveItem())));
            return;
        case 2:
            m_opName = "end edit";
            Send(TVM_ENDEDITLABELNOW, Rand(2));
            return;
        case 3: {
            m_opName = "type into the editor";
            m_typed = RandomText().substr(0, 40);
            ::SetWindowTextW(editor, m_typed.c_str());
            if (Chance(50)) ::SendMessageW(editor, WM_CHAR, L'k', 1);
            return;
        }
        case 4: {
            m_opName = "commit";
            wchar_t text[2100] = {};
            ::GetWindowTextW(editor, text, 2100);
            // Taken from the editor just before the commit, because it may hold something else
            // than what was last typed: a choice from a list, or an added 'k'.
            m_typed = text;
            // While this is set OnNotify records the text of TVN_ENDLABELEDITW. It must be cleared
            // again right after the key, or later edits would be recorded as part of this one.
            m_committing = true;
            m_sawEnd = false;
            const bool quiet = !m_options.hostile;
            ::SendMessageW(editor, WM_KEYDOWN, VK_RETURN, 1);
            m_committing = false;
            // A quiet parent hears exactly what the editor held.
            if (quiet && m_sawEnd && m_committed != m_typed) Fail("the end of the edit carried another text");
            return;
        }
        case 5:
            m_opName = "cancel";
            ::SendMessageW(editor, WM_KEYDOWN, VK_ESCAPE, 1);
            return;
        case 6: {
            m_opName = "arrow in the editor";
            static const UINT kArrows[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};
            ::SendMessageW(editor, EM_SETSEL, Chance(50) ? 0 : 0xFFFF, Chance(50) ? 0 : 0xFFFF);
            ::SendMessageW(editor, WM_KEYDOWN, kArrows[Rand(4)], 1);
            return;
        }
        case 7:
            // A combo box of three entries gets the choices 0 to 3, so the last one is out of
            // range.
            m_opName = "combo choice";
            ::SendMessageW(editor, CB_SETCURSEL, Rand(4), 0);
            return;
        default:
            m_opName = "clipboard";
            // WM_PASTE directly follows WM_COPY, so this sends one or the other to the control
            // itself.
            Send(WM_COPY + Rand(2));
            return;
    }
}

// Tooltip ticks with the cursor anywhere, and a tooltip of the driver's
// lent to the control and taken back.
void Driver::OpTips() {
    m_opName = "tip tick";
    POINT p = RandomPoint();
    if (Chance(60)) Send(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    ::ClientToScreen(m_tree, &p);
    ::SetCursorPos(p.x, p.y);
    // The tick is sent directly instead of waiting for the timer, after the real cursor was put
    // over the chosen point.
    Send(WM_TIMER, 14610);
    if (Chance(5)) {
        m_opName = "swap tooltips";
        // The control gives back its own tooltip, which is returned to it after one tick.
        // CheckWindows then makes sure that the lent one is still alive.
        const auto previous = reinterpret_cast<HWND>(Send(TVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(m_decoy)));
        Send(WM_TIMER, 14610);
        Send(TVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(previous));
    }
}

// After every operation: the control's windows are its own.
void Driver::CheckWindows() {
    if (m_decoy && !::IsWindow(m_decoy)) Fail("the control destroyed a window it did not make");
    const auto editor = reinterpret_cast<HWND>(Send(TVM_GETEDITCONTROL));
    if (editor && ::GetParent(editor) != m_tree) Fail("the editor is not the control's child");
    // Every editor the control let go of is gone: its only children are
    // the header and the editor it reports.
    const auto header = reinterpret_cast<HWND>(Send(TLM_GETHEADERWINDOW));
    for (HWND child = ::GetWindow(m_tree, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (child != editor && child != header) Fail("the control left a child window behind");
    }
}

void Driver::Step() {
    m_acted = false;
    // Written before the operation starts, so that a crash or hang inside it can be placed.
    std::snprintf(g_position, sizeof g_position, "seed %u%s, operation %u", m_options.seed,
                  m_options.hostile ? " (hostile parent)" : "", m_op);
    const uint32_t size = static_cast<uint32_t>(m_nodes.size());
    // Keeps the tree at a useful size: below 40 items about 22 percent of the steps insert (40 of
    // 183), above 250 about 3 percent (5 of 148).
    const uint32_t insertWeight = size < 40 ? 40 : size > 250 ? 5 : 22;
    // The bounds below add up to insertWeight + 143. With 100 items the draw is 0 to 164: 0 to 21
    // insert, 22 to 31 delete, and the last 8 go to OpHide. A new operation has to raise the 143
    // by its own share.
    const uint32_t pick = Rand(143 + insertWeight);
    if (pick < insertWeight) OpInsert();
    else if (pick < insertWeight + 10) OpDelete();
    else if (pick < insertWeight + 22) OpSetItem();
    else if (pick < insertWeight + 30) OpGetItem();
    else if (pick < insertWeight + 44) OpExpand();
    else if (pick < insertWeight + 58) OpSelect();
    else if (pick < insertWeight + 63) OpCells();
    else if (pick < insertWeight + 67) OpInsertMark();
    else if (pick < insertWeight + 73) OpSort();
    else if (pick < insertWeight + 79) OpScroll();
    else if (pick < insertWeight + 82) OpResize();
    else if (pick < insertWeight + 86) OpColumns();
    else if (pick < insertWeight + 91) OpStyles();
    else if (pick < insertWeight + 95) OpRead();
    else if (pick < insertWeight + 107) OpMouse();
    else if (pick < insertWeight + 117) OpKeys();
    else if (pick < insertWeight + 120) OpEditSetup();
    else if (pick < insertWeight + 130) OpEdit();
    else if (pick < insertWeight + 135) OpTips();
    else OpHide();
    if (!m_failure.empty()) return;
    // Comes before the other checks, as they all send messages to m_tree, which is a dead handle
    // here.
    if (m_destroyed) {
        // The hostile parent destroyed the control: nothing of it may be left.
        if (::IsWindow(m_tree)) return Fail("the control survived its destruction");
        if (::GetWindow(m_parent, GW_CHILD)) return Fail("a window of the destroyed control is left");
        return Recreate();
    }
    CheckWindows();
    if (!m_failure.empty()) return;
    const std::wstring broken = CheckTreeListInvariants(m_tree);
    if (!broken.empty()) return Fail("invariant broken: " + std::string(broken.begin(), broken.end()));
    // Done after each good step, as many operations change the control without predicting the
    // result or give up because the parent acted. Without it their changes would show up as
    // failures of later operations.
    ModelFromControl();
}

RunResult Driver::Run() {
    RunResult result;
    if (!m_tree) {
        result.failure = "the control could not be created";
        return result;
    }
    for (m_op = 1; m_op <= m_options.operations && m_failure.empty(); ++m_op) Step();
    // The loop leaves m_op one too high: after 100 good operations it is 101, and after a failure
    // in operation 12 it is 13, so 12 is reported.
    result.operations = m_op - 1;
    result.callbacks = m_callbacks;
    if (m_failure.empty()) {
        m_opName = "destroy";
        // Destroyed here and not only in the destructor, so that the parent still hears and
        // answers the notifications of the destruction.
        if (!::DestroyWindow(m_tree)) Fail("the control could not be destroyed");
        m_tree = nullptr;
    }
    result.failure = m_failure;
    return result;
}

// ---------------------------------------------------------------------------
// The parent

int Driver::Compare(LPARAM a, LPARAM b) {
    // The hostile parent may act in the middle of a sort, even delete items or the whole control.
    // m_acted is then set, and OpSort gives up its checks.
    if (m_options.hostile && m_depth < kMaxNesting && Chance(3)) {
        ++m_depth;
        CallBack(LiveItem());
        --m_depth;
    }
    if (Chance(10)) return static_cast<int>(Rand(3)) - 1;   // an inconsistent order now and then
    return a < b ? -1 : a > b ? 1 : 0;
}

int Driver::CompareItems(HTREEITEM a, HTREEITEM b) {
    return Compare(static_cast<LPARAM>(Num(a)), static_cast<LPARAM>(Num(b)));
}

// The parent's answer to a text request: its own text, of any length up to
// the buffer's, sometimes unterminated within it, or a pointer to a text of
// its own.
void Driver::FillDispInfo(NMTVDISPINFOW* di) {
    TVITEMW& tv = di->item;
    if ((tv.mask & TVIF_TEXT) && tv.pszText && tv.cchTextMax > 0) {
        const uint32_t pick = Rand(10);
        if (pick == 0) {
            // Replaces the pointer instead of filling the buffer, so the control has to read the
            // text from where the pointer now leads.
            tv.pszText = const_cast<LPWSTR>(m_ownText.c_str());
        } else {
            // One time in ten all cchTextMax characters are written and no terminator. Otherwise
            // the length is at most cchTextMax - 1, which leaves room for the zero set below.
            const int length = pick == 1 ? tv.cchTextMax : static_cast<int>(Rand(static_cast<uint32_t>(tv.cchTextMax)));
            for (int k = 0; k < length; ++k) tv.pszText[k] = static_cast<wchar_t>(L"qWeRtY"[Rand(6)]);
            if (length < tv.cchTextMax) tv.pszText[length] = 0;
        }
    }
    tv.iImage = static_cast<int>(Rand(4)) - 1;
    tv.iSelectedImage = static_cast<int>(Rand(4)) - 1;
    if (tv.mask & TVIF_CHILDREN) tv.cChildren = static_cast<int>(Rand(4)) - 1;
}

// The parent's answer to an edit request: no edit, an edit box, or a combo
// box with a list of the record's kinds, sometimes handed over to be freed.
LRESULT Driver::AnswerEditRequest(TLEDITREQUESTW* request) {
    // A quiet parent only allows or refuses the edit; the list answers below come from a hostile
    // one.
    if (!m_options.hostile) return Chance(50) ? 1 : 0;
    const uint32_t pick = Rand(5);
    if (pick == 0) return 0;
    LRESULT answer = Chance(30) ? static_cast<LRESULT>(TLER_FULLCELL) : 1;
    if (pick >= 3) {
        answer |= TLER_COMBO | (Chance(50) ? TLER_DROPLIST : 0) | (Chance(20) ? TLER_OPENLIST : 0);
        if (Chance(50)) {
            request->listArray = const_cast<LPWSTR*>(kPointerList);
            // Gives a count of -1 to 4 for an array of three texts and a closing null, so it may
            // be negative, too small or too large.
            request->entryCount = static_cast<int>(Rand(6)) - 1;
        } else {
            static const wchar_t kList[] = L"x;yy;zzz";
            const size_t bytes = sizeof(kList);
            if (Chance(50)) {
                // Handed over: the control frees it with LocalFree.
                auto* copy = static_cast<LPWSTR>(::LocalAlloc(LMEM_FIXED, bytes));
                if (copy) {
                    std::memcpy(copy, kList, bytes);
                    request->listText = copy;
                    // Set only for the block from LocalAlloc; with the static list it would make
                    // the control free memory that was never allocated. If the allocation failed,
                    // no list is given.
                    answer |= TLER_FREELIST;
                }
            } else {
                request->listText = const_cast<LPWSTR>(kList);
            }
            // The separator travels in the bits from 8 up: ';' is 0x3B and adds 0x3B00 to the
            // answer.
            answer |= static_cast<LRESULT>(L';') << 8;
        }
        if (Chance(30)) request->dropWidth = static_cast<int>(Rand(300));
        if (Chance(20)) request->item.pszText = const_cast<LPWSTR>(L"yy");
    }
    return answer;
}

LRESULT Driver::OnNotify(NMHDR* header) {
    // Drops messages of other windows and everything after the hostile parent destroyed the
    // control, including what that destruction itself sends.
    if (header->hwndFrom != m_tree || m_destroyed) return 0;
    uint32_t notified = 0;
    LRESULT requested = 0;
    switch (header->code) {
        case TVN_GETDISPINFOW: {
            auto* di = reinterpret_cast<NMTVDISPINFOW*>(header);
            notified = Num(di->item.hItem);
            FillDispInfo(di);
            break;
        }
        case TVN_BEGINLABELEDITW:
        case TVN_ENDLABELEDITW:
        case TVN_SETDISPINFOW: {
            const auto* di = reinterpret_cast<NMTVDISPINFOW*>(header);
            notified = Num(di->item.hItem);
            if (header->code == TVN_ENDLABELEDITW && m_committing) {
                m_sawEnd = true;
                // An edit that ends without a text carries a null pointer, which is recorded as an
                // empty string.
                m_committed = di->item.pszText ? di->item.pszText : L"";
            }
            break;
        }
        case static_cast<UINT>(TLN_EDITREQUEST): {
            auto* request = reinterpret_cast<TLEDITREQUESTW*>(header);
            notified = Num(request->item.hItem);
            requested = AnswerEditRequest(request);
            break;
        }
        // These carry no item in the form the default branch reads, so they must not get there;
        // `notified` stays 0 and a call back picks an item itself.
        case static_cast<UINT>(NM_SETFOCUS):
        case static_cast<UINT>(NM_KILLFOCUS):
        case static_cast<UINT>(NM_RETURN):
        case TVN_KEYDOWN:
            break;
        default: {
            const auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
            // Takes whichever of the two records names an item, the new one first.
            notified = Num(nm->itemNew.hItem) ? Num(nm->itemNew.hItem) : Num(nm->itemOld.hItem);
            if (header->code == TVN_DELETEITEMW && Num(nm->itemOld.hItem) == m_insertMark) m_insertMark = 0;
            break;
        }
    }
    // A quiet parent, or one nested too deeply, gives just the plain answer and leaves m_acted
    // alone.
    if (!m_options.hostile || m_depth >= kMaxNesting) return requested;
    LRESULT answer = requested;
    if (Chance(15)) {
        answer = static_cast<LRESULT>(Rand(3) + 1);   // refuse a change, or ask to skip single-expand steps
        m_acted = true;
    }
    // Independent of the changed answer above, so both can happen in one notification. The call
    // back comes after the record was read, as the items it names may be gone afterwards.
    if (Chance(25)) {
        ++m_depth;
        CallBack(notified);
        --m_depth;
    }
    return answer;
}

// One call back into the control from inside a notification or comparison.
void Driver::CallBack(uint32_t notified) {
    // Nothing done here is entered in the model. The flag makes the running operation drop its
    // comparison, and Step reads the result back from the control.
    m_acted = true;
    ++m_callbacks;
    const uint32_t target = notified && Chance(70) ? notified : LiveItem();
    // m_destroyed is set before the window goes, so the notifications of the destruction are
    // ignored and cannot start further call backs. The control must then find its way out of the
    // message it was handling.
    if (Chance(2)) {
        // The parent destroys the control from inside its notification.
        m_destroyed = true;
        ::DestroyWindow(m_tree);
        return;
    }
    // Five of the 17 numbers are handled here and return; the others go on to the second switch,
    // which draws again.
    switch (Rand(17)) {
        case 12: Send(TVM_EDITLABELW, Rand(3), target); return;
        case 13: Send(TVM_ENDEDITLABELNOW, Rand(2)); return;
        case 14: {
            const LONG style = ::GetWindowLongW(m_tree, GWL_STYLE);
            static const DWORD kBits[] = {TVS_EDITLABELS, TVS_NOTOOLTIPS, TVS_CHECKBOXES, TVS_TRACKSELECT};
            const DWORD bit = kBits[Rand(std::size(kBits))];
            ::SetWindowLongW(m_tree, GWL_STYLE, style ^ static_cast<LONG>(bit));
            return;
        }
        case 15:
            Send(TVM_SETEXTENDEDSTYLE, TLX_CELLSELECT | TVS_EX_MULTISELECT,
                 (Chance(50) ? TLX_CELLSELECT : 0) | (Chance(50) ? TVS_EX_MULTISELECT : 0));
            return;
        case 16: Send(WM_MOUSEMOVE, 0, MAKELPARAM(Rand(300), Rand(200))); return;
        default: break;
    }
    switch (Rand(12)) {
        case 0: {
            wchar_t buffer[64];
            TVITEMW tv = {};
            tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
            tv.hItem = H(target);
            tv.pszText = buffer;
            tv.cchTextMax = 64;
            tv.stateMask = 0xFFFFFFFF;
            Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
            Send(TVM_GETNEXTITEM, Rand(20), target);
            break;
        }
        case 1: {
            TVINSERTSTRUCTW insert = {};
            insert.hParent = Chance(50) ? H(target) : TVI_ROOT;
            insert.hInsertAfter = Chance(20) ? TVI_SORT : TVI_FIRST;
            insert.item.mask = TVIF_TEXT | (Chance(30) ? TVIF_STATE : 0);
            insert.item.pszText = Chance(20) ? LPSTR_TEXTCALLBACKW : const_cast<LPWSTR>(L"nested");
            // The same bits serve as state and mask, so when TVIF_STATE is in the mask the new
            // item asks to be both selected and expanded.
            insert.item.state = insert.item.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
            Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
            break;
        }
        case 2:
        case 3: Send(TVM_DELETEITEM, Chance(20) ? 0x88 : 0, target); break;
        case 4: Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)); break;
        case 5: Send(TVM_SELECTITEM, TVGN_CARET, Chance(20) ? 0 : LiveItem()); break;
        case 6: Send(TVM_SORTCHILDREN, Rand(2), reinterpret_cast<LPARAM>(TVI_ROOT)); break;
        case 7: Send(TVM_EXPAND, Chance(30) ? (TVE_COLLAPSE | TVE_COLLAPSERESET) : TVE_TOGGLE, target); break;
        case 8: {
            // A busy control refuses and keeps the old mark; a removed mark is seen as its deletion.
            const auto mark = static_cast<uint32_t>(Send(TVM_SETINSERTMARK, Rand(2), Chance(30) ? 0 : target));
            // A 0 can mean a refusal with the old mark still in place, so m_insertMark is left to
            // the deletion notification.
            if (mark) m_insertMark = mark;
            break;
        }
        case 9: {
            TVITEMW tv = {};
            tv.mask = TVIF_TEXT | TVIF_STATE;
            tv.hItem = H(target);
            tv.pszText = const_cast<LPWSTR>(L"renamed by the parent");
            tv.state = Rand(2) ? TVIS_SELECTED : TVIS_EXPANDED;
            tv.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
            Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
            break;
        }
        case 10: Send(TLM_MARKITEMS, Rand(4), reinterpret_cast<LPARAM>(TVI_ROOT)); break;
        case 11: Send(TLM_SETITEMVIEW, Rand(4), target); break;
        case 12: Send(TLM_FILTERITEMS); break;
        default: Send(TLM_REMOVECOLUMN, Rand(4)); break;
    }
}

// The filter's answer for one item; a hostile parent also tries to change
// the control from inside the call, which the control must refuse.
UINT Driver::FilterBits(HTREEITEM item) {
    if (m_options.hostile && Chance(20)) {
        // Each of the three messages must answer 0. m_acted stays unset, because a refused message
        // changes nothing and OpHide can still compare the rows.
        if (Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)) ||
            Send(TLM_SETITEMVIEW, TLIV_HIDDEN, reinterpret_cast<LPARAM>(item)) != 0 || Send(TLM_FILTERITEMS) != 0) {
            Fail("a message sent from inside the filter was answered");
        }
    }
    return Rand(4);
}

// Hides, shows and greys items one at a time or through a filter, and
// reads the bits back.
void Driver::OpHide() {
    m_opName = "hide";
    const HTREEITEM target = Chance(85) ? H(LiveItem()) : AnyHandle();
    const uint32_t n = Num(target);
    const bool live = Live(n) && reinterpret_cast<ULONG_PTR>(target) == n;
    switch (Rand(4)) {
        case 0:
        case 1: {
            // Hiding is rarer than showing, so that rows stay to work on.
            const UINT bits = Chance(35) ? TLIV_HIDDEN | Rand(2) * TLIV_GREYED : Rand(2) * TLIV_GREYED;
            // Answers the bits the item had before, or -1 for a bad item, so one message checks
            // the last state and sets the next.
            const LRESULT before = Send(TLM_SETITEMVIEW, bits, reinterpret_cast<LPARAM>(target));
            if (!live) {
                if (before != -1) Fail("hiding a bad item did not answer -1");
                return;
            }
            if (m_acted) return;
            if (before != static_cast<LRESULT>(m_nodes[n].view)) return Fail("hiding gave other previous bits");
            // The prediction is entered by hand; the comparison at the end then shows whether the
            // rows follow the new bits.
            m_nodes[n].view = bits;
            break;
        }
        case 2: {
            const LRESULT bits = Send(TLM_GETITEMVIEW, 0, reinterpret_cast<LPARAM>(target));
            if (live ? bits != static_cast<LRESULT>(m_nodes[n].view) : bits != -1) Fail("the bits read back differ");
            return;
        }
        default: {
            m_opName = "filter";
            const bool clear = Chance(40);
            TLFILTER filter = {FilterFn, 0};
            const LRESULT rows = Send(TLM_FILTERITEMS, 0, clear ? 0 : reinterpret_cast<LPARAM>(&filter));
            // A failure may have been recorded inside FilterBits during the message, and it must
            // not be followed by comparisons.
            if (m_acted || !m_failure.empty()) return;
            if (rows != Send(TLM_GETROWTOTAL)) return Fail("the filter's result is not the row total");
            // The filter's answers are read back: the rows must follow them.
            for (auto& [item, node] : m_nodes) node.view = static_cast<UINT>(Send(TLM_GETITEMVIEW, 0, item));
            if (clear) {
                for (const auto& [item, node] : m_nodes) {
                    if (node.view) return Fail("clearing the filter left bits on item " + std::to_string(item));
                }
            }
            break;
        }
    }
    // The selection moves off a hidden row: the parent may act, and single
    // expansion may expand or collapse items.
    if (!m_acted && !SelectionMayExpand()) CompareWithControl(true);
}

}  // namespace

const char* CurrentPosition() { return g_position; }

// The driver lives for this call only; its windows are gone when the result is returned, while
// CurrentPosition still names the last operation begun.
RunResult RunRandomOperations(const RunOptions& options) {
    Driver driver(options);
    return driver.Run();
}

}  // namespace tlrandom
