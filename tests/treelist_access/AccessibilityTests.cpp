// Accessibility of the tree-list, read the way a screen reader reads it:
// the object from AccessibleObjectFromWindow, its children by enumeration,
// their names, values, descriptions and states, the default action, the
// selection calls, the window events of a table of operations, calls on
// deleted items and on an object whose window is gone.
#include "TreeListTestSupport.h"

#include <oleacc.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace tltest;

namespace {

// Takes the base interface, so one deleter serves the IAccessible, IUnknown and IEnumVARIANT
// pointers alike. unique_ptr does not call it for null.
struct Releaser {
    void operator()(IUnknown* p) const { p->Release(); }
};
using AccPtr = std::unique_ptr<IAccessible, Releaser>;

// Accessibility calls take a child as a VT_I4 variant; id 0 is CHILDID_SELF, the control itself.
VARIANT Child(LONG id) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

using TextGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);

// A text of child `id` (0: the control); "<none>" for no text.
std::wstring Text(IAccessible* acc, TextGetter getter, LONG id) {
    BSTR text = nullptr;
    const HRESULT hr = (acc->*getter)(Child(id), &text);
    std::wstring result = (SUCCEEDED(hr) && text) ? std::wstring(text, ::SysStringLen(text)) : L"<none>";
    ::SysFreeString(text);
    return result;
}

std::wstring Name(IAccessible* acc, LONG id) { return Text(acc, &IAccessible::get_accName, id); }
std::wstring Value(IAccessible* acc, LONG id) { return Text(acc, &IAccessible::get_accValue, id); }
std::wstring Description(IAccessible* acc, LONG id) { return Text(acc, &IAccessible::get_accDescription, id); }
std::wstring DefaultAction(IAccessible* acc, LONG id) { return Text(acc, &IAccessible::get_accDefaultAction, id); }
// Gives -1 when the call fails or the role is not a number, since the interface also allows a role
// to be a string.
LONG Role(IAccessible* acc, LONG id) {
    VARIANT v;
    return SUCCEEDED(acc->get_accRole(Child(id), &v)) && v.vt == VT_I4 ? v.lVal : -1;
}
// On failure the result is -1, which has every bit set. Masked with kShownStates it gives all
// shown bits at once, a combination that no comparison in these tests expects.
LONG States(IAccessible* acc, LONG id) {
    VARIANT v;
    return SUCCEEDED(acc->get_accState(Child(id), &v)) && v.vt == VT_I4 ? v.lVal : -1;
}

// The state bits the tests look at (the always-present selectable and
// focusable apart).
constexpr LONG kShownStates = STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED | STATE_SYSTEM_EXPANDED |
                              STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_OFFSCREEN | STATE_SYSTEM_INVISIBLE |
                              STATE_SYSTEM_CHECKED;
// The bits an item carries even when nothing else applies to it; a collapsed folder adds
// STATE_SYSTEM_COLLAPSED to them.
constexpr LONG kItemBase = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;

// Records the window events of one window, delivered while messages are pumped.
struct EventLog {
    // The hook callback receives no user pointer, so the log has to be static. A test sets the
    // window and clears the events before it acts.
    static inline HWND window = nullptr;
    static inline std::vector<std::pair<DWORD, LONG>> events;
    static void CALLBACK Hook(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
        // Other windows, and other objects of the same window such as its scroll bars or the
        // caret, are dropped here.
        if (hwnd == window && object == OBJID_CLIENT) events.emplace_back(event, child);
    }
};

// Hooks set with WINEVENT_OUTOFCONTEXT deliver while the thread that set them retrieves messages,
// so a test has to pump before it reads EventLog, and before it unhooks.
void Pump() {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
}

// Adds COM and a known tree to the base fixture. Item numbers such as `docs` address the control
// by message, ids such as `docsId` address the same items through the accessible object, and the
// two are not interchangeable.
class AccessFixture : public TreeListFixture {
protected:
    void SetUp() override {
        // COM has to be ready before an accessible object is asked for. S_FALSE, given when the
        // thread is already initialized, passes too and is balanced by the same CoUninitialize.
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        TreeListFixture::SetUp();
    }
    void TearDown() override {
        // The control goes first, while COM is still available. Accessible objects held by the
        // test body are already released by then, because its locals end before TearDown.
        TreeListFixture::TearDown();
        ::CoUninitialize();
    }

    // Reports failure by an exception because gtest's fatal assertions need a function returning
    // void.
    AccPtr Acc() const {
        IAccessible* acc = nullptr;
        const HRESULT hr = ::AccessibleObjectFromWindow(tree, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                        reinterpret_cast<void**>(&acc));
        // Nothing of a test can go on without the object.
        if (hr != S_OK || !acc) throw std::runtime_error("no accessible object: " + std::to_string(hr));
        // Owned before the role is checked, so the exception below still releases the object.
        AccPtr owned(acc);
        // For a window that supplies no object of its own, the system makes a standard one; the
        // outline role tells the control's object from a generic client object.
        if (Role(acc, CHILDID_SELF) != ROLE_SYSTEM_OUTLINE) throw std::runtime_error("not the control's own object");
        return owned;
    }

    // Appends the column: the current total is also the index just past the last one.
    void AddColumn(LPCWSTR header, int width) const {
        TLCOLINFOW info = {};
        info.mask = TLCI_TEXT | TLCI_WIDTH;
        info.pszText = const_cast<LPWSTR>(header);
        info.cx = width;
        Send(TLM_ADDCOLUMNW, static_cast<WPARAM>(Send(TLM_GETCOLTOTAL)), reinterpret_cast<LPARAM>(&info));
    }

    // Three columns and a tree of three levels:
    //   docs (Size "4 KB", Kind "folder") > a.txt ("1 KB", "text"), sub > deep
    //   zip ("", "archive") -- its size cell is empty
    // sub's text is a callback text the parent answers with "sub".
    void BuildTree() {
        // The columns come before the cells, since SetCellText below addresses columns 1 and 2.
        AddColumn(L"Name", 120);
        AddColumn(L"Size", 80);
        AddColumn(L"Kind", 80);
        docs = Insert(0, L"docs");
        a = Insert(docs, L"a.txt");
        // The 7 is the lParam by which SubText recognizes this item.
        sub = InsertCallback(7, docs);
        deep = Insert(sub, L"deep");
        zip = Insert(0, L"zip");
        SetCellText(docs, 1, L"4 KB");
        SetCellText(docs, 2, L"folder");
        SetCellText(a, 1, L"1 KB");
        SetCellText(a, 2, L"text");
        SetCellText(zip, 2, L"archive");
        // Has to be in place before a client reads names, or the callback text of `sub` would go
        // unanswered.
        AnswerTextsWith(SubText);
        // Drops what building the tree caused, so the tests can compare the whole log.
        parent->Clear();
    }

    // A request with any other lParam gives "?", which then shows up as a wrong name in the
    // comparison.
    static std::wstring SubText(LPARAM p) { return p == 7 ? L"sub" : L"?"; }

    // BuildTree, then the object, and the ids of the top-level rows.
    AccPtr BuildAndOpen() {
        BuildTree();
        // Nothing is expanded yet, so docs and zip are the only rows and their names can be read
        // without asking the parent for a text.
        AccPtr acc = Acc();
        docsId = IdNamed(acc.get(), L"docs");
        zipId = IdNamed(acc.get(), L"zip");
        return acc;
    }

    // The child ids of the rows, in row order, as a client enumerates them.
    static std::vector<LONG> ChildIds(IAccessible* acc) {
        long count = 0;
        EXPECT_EQ(acc->get_accChildCount(&count), S_OK);
        // Sized from the announced count. `got` says how many entries were really filled, and only
        // those are read.
        std::vector<VARIANT> children(static_cast<size_t>(count));
        LONG got = 0;
        EXPECT_TRUE(SUCCEEDED(::AccessibleChildren(acc, 0, count, children.data(), &got)));
        std::vector<LONG> ids;
        for (LONG k = 0; k < got; ++k) {
            // Rows must come as plain numbers, not as objects of their own; lVal means nothing for
            // another type.
            EXPECT_EQ(children[k].vt, VT_I4);
            ids.push_back(children[k].lVal);
        }
        return ids;
    }

    // The id of the row whose name is `name`; 0 when there is none.
    static LONG IdNamed(IAccessible* acc, const std::wstring& name) {
        // The first match wins, so a name should occur once among the rows. Items under a
        // collapsed parent are not enumerated and give 0.
        for (LONG id : ChildIds(acc)) {
            if (Name(acc, id) == name) return id;
        }
        return 0;
    }

    static std::vector<std::wstring> Names(IAccessible* acc) {
        std::vector<std::wstring> names;
        for (LONG id : ChildIds(acc)) names.push_back(Name(acc, id));
        return names;
    }

    // Item numbers for messages, set by BuildTree.
    uint32_t docs = 0, a = 0, sub = 0, deep = 0, zip = 0;
    // Child ids for the accessible object. BuildAndOpen sets them; a test that calls only
    // BuildTree has to fill them itself if it needs them.
    LONG docsId = 0, zipId = 0;
};

}  // namespace

// The value of a row is its level, counted from 1. The description joins the cells that have text
// as "header: text", so zip, whose Size is empty, reads "Kind: archive", and a row without cell
// texts has no description at all.
TEST_F(AccessFixture, OutlineOfRowsWithNamesLevelsAndHeaderedDescriptions) {
    BuildTree();
    AccPtr acc = Acc();
    ASSERT_TRUE(acc);
    EXPECT_EQ(Role(acc.get(), CHILDID_SELF), ROLE_SYSTEM_OUTLINE);
    EXPECT_EQ(Names(acc.get()), (std::vector<std::wstring>{L"docs", L"zip"}));

    Expand(docs);
    // `sub` becomes a row by the expansion of docs, and its own expansion adds deep, which makes
    // five rows on three levels.
    Expand(sub);
    struct Row { const wchar_t* name; const wchar_t* value; const wchar_t* description; };
    const Row rows[] = {
        {L"docs", L"1", L"Size: 4 KB, Kind: folder"},
        {L"a.txt", L"2", L"Size: 1 KB, Kind: text"},
        {L"sub", L"2", L"<none>"},
        {L"deep", L"3", L"<none>"},
        {L"zip", L"1", L"Kind: archive"},
    };
    const std::vector<LONG> ids = ChildIds(acc.get());
    // Has to be fatal, because the loop indexes both lists with the same k.
    ASSERT_EQ(ids.size(), std::size(rows));
    for (size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Role(acc.get(), ids[k]), ROLE_SYSTEM_OUTLINEITEM);
        EXPECT_EQ(Name(acc.get(), ids[k]), rows[k].name);
        EXPECT_EQ(Value(acc.get(), ids[k]), rows[k].value);
        EXPECT_EQ(Description(acc.get(), ids[k]), rows[k].description);
    }
    // The callback text was asked from the parent, as painting asks it.
    EXPECT_FALSE(parent->Of(TVN_GETDISPINFOW).empty());

    // Ids belong to items, not rows: collapsing moves zip up a row, not its id.
    Expand(docs, TVE_COLLAPSE);
    // Of the five rows, docs at index 0 and zip at index 4 remain, with the ids they had before.
    EXPECT_EQ(ChildIds(acc.get()), (std::vector<LONG>{ids[0], ids[4]}));
    Check();
}

// The text before the control names it only while it has none of its own. The "&" marking the
// access key is dropped and the colon stays.
TEST_F(AccessFixture, ControlIsNamedByItsTextOrElseByTheLabelBeforeIt) {
    HWND label = ::CreateWindowExW(0, L"Static", L"&Results:", WS_CHILD | WS_VISIBLE, 0, 0, 50, 10, parent->hwnd(),
                                   nullptr, nullptr, nullptr);
    // The control made by SetUp precedes the label among the siblings, so it is replaced by one
    // created after it.
    Create();   // after the label among the siblings
    EXPECT_EQ(Name(Acc().get(), CHILDID_SELF), L"Results:");
    ::SetWindowTextW(tree, L"Files");
    EXPECT_EQ(Name(Acc().get(), CHILDID_SELF), L"Files");
    ::DestroyWindow(label);
}

TEST_F(AccessFixture, StatesFollowKeyboardSelectionExpansionChecksAndThePage) {
    BuildTree();
    // A page of two rows below the header.
    RECT client, window;
    ::GetClientRect(tree, &client);
    ::GetWindowRect(tree, &window);
    // SetClientRows leaves the header out, so the height is worked out here. With a header of 20,
    // rows of 18 and a frame of 4 pixels it is 20 + 36 + 4 = 60.
    const int height = S().HeaderHeight + 2 * S().ItemHeight + (window.bottom - window.top) - client.bottom;
    ::SetWindowPos(tree, nullptr, 0, 0, window.right - window.left, height, SWP_NOMOVE | SWP_NOZORDER);
    // The off-screen expectations below rest on a page of exactly two rows.
    ASSERT_EQ(S().FullPageRows, 2);
    AccPtr acc = Acc();
    const std::vector<LONG> ids = ChildIds(acc.get());
    ASSERT_EQ(ids.size(), 2u);
    docsId = ids[0];
    zipId = ids[1];
    EXPECT_EQ(States(acc.get(), docsId), kItemBase | STATE_SYSTEM_COLLAPSED);
    // An item without children is neither collapsed nor expanded.
    EXPECT_EQ(States(acc.get(), zipId), kItemBase);

    ::SetFocus(tree);
    // The focused state needs both the caret on the item and the keyboard focus in the control,
    // hence SetFocus before this line.
    Send(TVM_SELECTITEM, TVGN_CARET, L(docs));
    Send(WM_KEYDOWN, VK_RIGHT, 1);   // expands docs
    EXPECT_EQ(States(acc.get(), docsId) & kShownStates,
              STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED | STATE_SYSTEM_EXPANDED);
    // zip is now the fourth row, below a page of two.
    EXPECT_EQ(States(acc.get(), zipId) & kShownStates, STATE_SYSTEM_OFFSCREEN);
    Send(WM_KEYDOWN, VK_DOWN, 1);
    // The caret has moved on to a.txt, so docs loses selection and focus and keeps only its
    // expansion.
    EXPECT_EQ(States(acc.get(), docsId) & kShownStates, STATE_SYSTEM_EXPANDED);
    // Can be looked up only now, while docs is expanded; the id remains usable after the collapse.
    const LONG aId = IdNamed(acc.get(), L"a.txt");
    EXPECT_EQ(States(acc.get(), aId) & kShownStates, STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED);
    Send(WM_KEYDOWN, VK_LEFT, 1);    // to the parent
    Send(WM_KEYDOWN, VK_LEFT, 1);    // collapses it
    // An item inside a collapsed parent still answers, as invisible and off screen, unlike a
    // deleted item, whose id is refused.
    EXPECT_EQ(States(acc.get(), aId) & kShownStates, STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN);
    // With docs collapsed, zip is the second row again and fits the page of two.
    EXPECT_EQ(States(acc.get(), zipId) & kShownStates, 0);

    TVITEMW tv = {};
    tv.mask = TVIF_HANDLE | TVIF_STATE;
    tv.hItem = H(zip);
    tv.stateMask = TVIS_STATEIMAGEMASK;
    // State image 2 is the checked box and image 1 the unchecked one. The macro shifts the index
    // into bits 12 to 15, so 2 becomes 0x2000.
    tv.state = INDEXTOSTATEIMAGEMASK(2);
    Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    EXPECT_EQ(States(acc.get(), zipId) & kShownStates, STATE_SYSTEM_CHECKED);
    Check();
}

TEST_F(AccessFixture, DefaultActionExpandsThroughTheNotificationsAndTheParentMayRefuse) {
    AccPtr acc = BuildAndOpen();
    EXPECT_EQ(DefaultAction(acc.get(), zipId), L"<none>");
    // zip has no children, so it has no default action to name or to carry out.
    EXPECT_EQ(acc->accDoDefaultAction(Child(zipId)), DISP_E_MEMBERNOTFOUND);

    EXPECT_EQ(DefaultAction(acc.get(), docsId), L"Expand");
    // A nonzero answer to TVN_ITEMEXPANDINGW refuses the expansion; other codes get 0.
    parent->onNotify = [](NMHDR* nm) { return LRESULT{nm->code == TVN_ITEMEXPANDINGW}; };
    EXPECT_EQ(acc->accDoDefaultAction(Child(docsId)), S_FALSE);
    EXPECT_EQ(State(docs) & TVIS_EXPANDED, 0u);
    // A refused expansion ends at the question: no TVN_ITEMEXPANDEDW follows.
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{static_cast<UINT>(TVN_ITEMEXPANDINGW)}));

    // Replaces the refusing callback and restores the answer for `sub`, whose name is read further
    // down.
    AnswerTextsWith(SubText);
    parent->Clear();
    EXPECT_EQ(acc->accDoDefaultAction(Child(docsId)), S_OK);
    EXPECT_NE(State(docs) & TVIS_EXPANDED, 0u);
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{static_cast<UINT>(TVN_ITEMEXPANDINGW),
                                                   static_cast<UINT>(TVN_ITEMEXPANDEDW)}));
    // Guards the access to element 0 in the next line.
    ASSERT_FALSE(parent->notifications.empty());
    EXPECT_EQ(parent->notifications[0].action, static_cast<UINT>(TVE_EXPAND));
    EXPECT_EQ(DefaultAction(acc.get(), docsId), L"Collapse");
    // Read after the log has been compared, because asking for the name of `sub` adds a
    // TVN_GETDISPINFOW to it.
    EXPECT_EQ(Names(acc.get()), (std::vector<std::wstring>{L"docs", L"a.txt", L"sub", L"zip"}));
    Check();
}

TEST_F(AccessFixture, NavigationHitTestingAndLocationFollowTheRows) {
    BuildTree();
    Expand(docs);
    AccPtr acc = Acc();
    const std::vector<LONG> ids = ChildIds(acc.get());
    ASSERT_EQ(ids.size(), 4u);

    // Gives 0 when there is nowhere to go. That value is CHILDID_SELF, so it cannot be mistaken
    // for a row.
    auto navigate = [&](long direction, LONG from) {
        VARIANT v;
        const HRESULT hr = acc->accNavigate(direction, Child(from), &v);
        return hr == S_OK && v.vt == VT_I4 ? v.lVal : 0;
    };
    EXPECT_EQ(navigate(NAVDIR_FIRSTCHILD, CHILDID_SELF), ids.front());
    EXPECT_EQ(navigate(NAVDIR_LASTCHILD, CHILDID_SELF), ids.back());
    // The rows form one flat list here: next and down agree, as do previous and up, even where the
    // level changes, as between sub and zip.
    for (size_t k = 0; k + 1 < ids.size(); ++k) {
        EXPECT_EQ(navigate(NAVDIR_NEXT, ids[k]), ids[k + 1]);
        EXPECT_EQ(navigate(NAVDIR_DOWN, ids[k]), ids[k + 1]);
        EXPECT_EQ(navigate(NAVDIR_PREVIOUS, ids[k + 1]), ids[k]);
        EXPECT_EQ(navigate(NAVDIR_UP, ids[k + 1]), ids[k]);
    }
    EXPECT_EQ(navigate(NAVDIR_NEXT, ids.back()), 0);
    EXPECT_EQ(navigate(NAVDIR_PREVIOUS, ids.front()), 0);

    // The third row, sub: its whole row on screen, and a point in it hits it.
    RECT rc = {};
    // TVM_GETITEMRECT reads the item handle from the start of the rectangle it will fill. On
    // 64-bit Windows the handle covers left and top, so top has to be 0, as the initializer made
    // it. The wParam 0 asks for the whole row.
    rc.left = static_cast<LONG>(sub);
    ASSERT_TRUE(Send(TVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc)));
    ::MapWindowPoints(tree, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    long x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(acc->accLocation(&x, &y, &w, &h, Child(ids[2])), S_OK);
    // accLocation gives a width and a height in screen coordinates, so they are turned into right
    // and bottom before the comparison with the mapped rectangle.
    const RECT location = {x, y, x + w, y + h};
    EXPECT_TRUE(::EqualRect(&location, &rc)) << x << "," << y << " " << w << "x" << h;
    VARIANT hit;
    ASSERT_EQ(acc->accHitTest(rc.left + 60, rc.top + 2, &hit), S_OK);
    EXPECT_EQ(hit.vt, VT_I4);
    EXPECT_EQ(hit.lVal, ids[2]);
    // rc belongs to row index 2, so four rows further down is index 6, while the last row is index
    // 3. A point in the empty area hits the control itself.
    ASSERT_EQ(acc->accHitTest(rc.left + 60, rc.top + 4 * S().ItemHeight, &hit), S_OK);
    EXPECT_EQ(hit.lVal, CHILDID_SELF) << "below the last row";
    Check();
}

TEST_F(AccessFixture, SelectTakesFocusAndSelectionAndEditsAMultipleSelection) {
    AccPtr acc = BuildAndOpen();
    VARIANT v;

    // Adding to a selection makes sense only under TVS_EX_MULTISELECT, which is switched on
    // further down.
    EXPECT_EQ(acc->accSelect(SELFLAG_ADDSELECTION, Child(zipId)), E_INVALIDARG) << "single selection";
    EXPECT_EQ(acc->accSelect(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION, Child(zipId)), S_OK);
    EXPECT_EQ(::GetFocus(), tree);
    EXPECT_EQ(Next(0, TVGN_CARET), zip);
    ASSERT_EQ(acc->get_accFocus(&v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, zipId);
    // A single selected item comes back as a plain id. With two selected, the same call gives an
    // enumerator instead.
    ASSERT_EQ(acc->get_accSelection(&v), S_OK);
    EXPECT_EQ(v.lVal, zipId);

    Send(TVM_SETEXTENDEDSTYLE, TVS_EX_MULTISELECT, TVS_EX_MULTISELECT);
    EXPECT_EQ(acc->accSelect(SELFLAG_ADDSELECTION, Child(docsId)), S_OK);
    EXPECT_EQ(State(docs) & TVIS_SELECTED, TVIS_SELECTED);
    // zip was selected before multiple selection was turned on and must still be.
    EXPECT_EQ(State(zip) & TVIS_SELECTED, TVIS_SELECTED);
    ASSERT_EQ(acc->get_accSelection(&v), S_OK);
    ASSERT_EQ(v.vt, VT_UNKNOWN);
    {
        // The variant holds a reference that the caller must release. The block ends both
        // references before the test goes on with new selections.
        std::unique_ptr<IUnknown, Releaser> unknown(v.punkVal);
        IEnumVARIANT* list = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&list)), S_OK);
        std::unique_ptr<IEnumVARIANT, Releaser> owned(list);
        VARIANT got[3];
        ULONG count = 0;
        // Asks for three where two exist: S_FALSE says that fewer came than were asked for, which
        // proves there is no third.
        EXPECT_EQ(list->Next(3, got, &count), S_FALSE);
        ASSERT_EQ(count, 2u);
        // The order is that of the rows, not of selecting: zip was selected first, yet docs comes
        // first.
        EXPECT_EQ(got[0].lVal, docsId);
        EXPECT_EQ(got[1].lVal, zipId);
    }
    EXPECT_EQ(acc->accSelect(SELFLAG_REMOVESELECTION, Child(docsId)), S_OK);
    EXPECT_EQ(State(docs) & TVIS_SELECTED, 0u);
    EXPECT_EQ(State(zip) & TVIS_SELECTED, TVIS_SELECTED);
    // Selects both again, so the next call has something to take away: taking the selection must
    // leave docs alone and drop zip.
    EXPECT_EQ(acc->accSelect(SELFLAG_ADDSELECTION, Child(docsId)), S_OK);
    EXPECT_EQ(acc->accSelect(SELFLAG_TAKESELECTION, Child(docsId)), S_OK);
    EXPECT_EQ(State(docs) & TVIS_SELECTED, TVIS_SELECTED);
    EXPECT_EQ(State(zip) & TVIS_SELECTED, 0u);
    // Adding and removing at once contradict each other, so the call is refused and changes
    // nothing for the checks that follow.
    EXPECT_EQ(acc->accSelect(SELFLAG_ADDSELECTION | SELFLAG_REMOVESELECTION, Child(zipId)), E_INVALIDARG);
    Check();
}

TEST_F(AccessFixture, CellSelectionFocusNamesTheItemAndLeadsWithTheFocusedCell) {
    // The client reads both rows here, which is how it comes to know docsId, the id expected in
    // the event.
    AccPtr acc = BuildAndOpen();
    Send(TVM_SETEXTENDEDSTYLE, TLX_CELLSELECT, TLX_CELLSELECT);
    ::SetFocus(tree);
    // Happens before the hook is set, so the log holds only what the move to the other cell
    // raises.
    Send(TVM_SELECTITEM, TVGN_CARET, L(docs));
    EventLog::window = tree;
    EventLog::events.clear();
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, EventLog::Hook,
                                           ::GetCurrentProcessId(), ::GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    // The item stays the same and only the column changes to 2. A focus event is still due, since
    // otherwise a screen reader would not announce the new cell.
    Send(TLM_CHOOSECELL, 2, L(docs));
    // Delivery happens in here, so the hook has to be removed afterwards and not before.
    Pump();
    ::UnhookWinEvent(hook);
    EXPECT_EQ(EventLog::events, (std::vector<std::pair<DWORD, LONG>>{{EVENT_OBJECT_FOCUS, docsId}}));
    // Kind is column 2, the focused one, and so comes before Size. Without cell selection the same
    // row reads "Size: 4 KB, Kind: folder".
    EXPECT_EQ(Description(acc.get(), docsId), L"Kind: folder, Size: 4 KB");
    EXPECT_EQ(Name(acc.get(), docsId), L"docs");
}

TEST_F(AccessFixture, EventsOfATableOfOperationsCarryTheItemsChildIds) {
    BuildTree();
    Expand(docs);
    AccPtr acc = Acc();
    // A client that has read the rows knows every shown item.
    std::map<LONG, std::wstring> names = {{CHILDID_SELF, L"(control)"}};
    // Names are kept as first read, so an event can still be matched to its item after a rename or
    // a deletion.
    for (LONG id : ChildIds(acc.get())) names[id] = Name(acc.get(), id);
    ::SetFocus(tree);
    // Takes pending messages off the queue before the hook is set and the table starts.
    Pump();

    EventLog::window = tree;
    // The range runs from create to help change and so takes in the focus, selection, state, name
    // and reorder events compared below.
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_HELPCHANGE, nullptr, EventLog::Hook,
                                           ::GetCurrentProcessId(), ::GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    using Events = std::vector<std::pair<DWORD, std::wstring>>;
    struct Operation {
        const char* what;
        std::function<void()> run;
        // Compared in full and in order, so an extra event fails the test as surely as a missing
        // one.
        Events expected;
    };
    // Sends only the bits in `mask`; the item's other state bits must stay as they are.
    auto setState = [this](uint32_t n, UINT mask, UINT state) {
        TVITEMW tv = {};
        tv.mask = TVIF_HANDLE | TVIF_STATE;
        tv.hItem = H(n);
        tv.stateMask = mask;
        tv.state = state;
        Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    };
    // The entries run in order on one tree, each starting from what the one before left. Down puts
    // the caret on a.txt, so the two Left keys first move to docs and then collapse it. That is
    // why `sub` is hidden in the next entry and why an insertion under docs later raises nothing.
    const Operation operations[] = {
        {"select by message", [&] { Send(TVM_SELECTITEM, TVGN_CARET, L(docs)); },
         {{EVENT_OBJECT_SELECTION, L"docs"}, {EVENT_OBJECT_FOCUS, L"docs"}}},
        {"Down key", [&] { Send(WM_KEYDOWN, VK_DOWN, 1); },
         {{EVENT_OBJECT_SELECTION, L"a.txt"}, {EVENT_OBJECT_FOCUS, L"a.txt"}}},
        // The outline's children are the rows: an expansion or a collapse
        // that shows or hides rows reorders them; one out of sight does not.
        {"expand", [&] { Expand(sub); },
         {{EVENT_OBJECT_STATECHANGE, L"sub"}, {EVENT_OBJECT_REORDER, L"(control)"}}},
        {"collapse by key", [&] { Send(WM_KEYDOWN, VK_LEFT, 1); Send(WM_KEYDOWN, VK_LEFT, 1); },
         {{EVENT_OBJECT_SELECTION, L"docs"}, {EVENT_OBJECT_FOCUS, L"docs"}, {EVENT_OBJECT_STATECHANGE, L"docs"},
          {EVENT_OBJECT_REORDER, L"(control)"}}},
        {"collapse a hidden item", [&] { Send(TVM_EXPAND, TVE_COLLAPSE, L(sub)); },
         {{EVENT_OBJECT_STATECHANGE, L"sub"}}},
        {"check", [&] { setState(zip, TVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2)); },
         {{EVENT_OBJECT_STATECHANGE, L"zip"}}},
        {"rename", [&] {
             // The expected event still says "zip", because the map holds the name read before the
             // change. The deletion further down is matched by the same old name.
             TVITEMW tv = {};
             tv.mask = TVIF_HANDLE | TVIF_TEXT;
             tv.hItem = H(zip);
             tv.pszText = const_cast<LPWSTR>(L"zip2");
             Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
         },
         {{EVENT_OBJECT_NAMECHANGE, L"zip"}}},
        {"insert a row", [&] { Insert(0, L"new"); }, {{EVENT_OBJECT_REORDER, L"(control)"}}},
        {"insert under a collapsed item", [&] { Insert(docs, L"hidden"); }, {}},
        {"sort", [&] { Send(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(TVI_ROOT)); },
         {{EVENT_OBJECT_REORDER, L"(control)"}}},
        {"delete", [&] { Send(TVM_DELETEITEM, 0, L(zip)); },
         {{EVENT_OBJECT_DESTROY, L"zip"}, {EVENT_OBJECT_REORDER, L"(control)"}}},
        {"unselect", [&] { Send(TVM_SELECTITEM, TVGN_CARET, 0); }, {{EVENT_OBJECT_SELECTIONREMOVE, L"docs"}}},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.what);
        // Cleared for each entry, so events are charged to the operation that raised them.
        EventLog::events.clear();
        op.run();
        Pump();
        Events seen;
        for (const auto& [event, id] : EventLog::events) {
            // An id the client never read is printed with its number, so a mismatch shows which id
            // was sent. The lookup comes first because names[id] would insert an empty entry.
            seen.emplace_back(event, names.count(id) ? names[id] : L"(unknown " + std::to_wstring(id) + L")");
        }
        EXPECT_EQ(seen, op.expected);
        Check();
    }

    // Under multiple selection each item added or removed is named, if the
    // client has met it: "later" it has not.
    Send(TVM_SETEXTENDEDSTYLE, TVS_EX_MULTISELECT, TVS_EX_MULTISELECT);
    // docs is selected before the log is cleared, so marking it again below changes nothing and
    // raises no event for it.
    Send(TVM_SELECTITEM, TVGN_CARET, L(docs));
    // emplace leaves known ids alone and adds "new", which the table inserted. Reading its name
    // here is what makes the client acquainted with it.
    for (LONG id : ChildIds(acc.get())) names.emplace(id, Name(acc.get(), id));
    // Inserted after the last reading of the rows, so no client has been given an id for it.
    Insert(0, L"later");
    // Delivers the events of the selection and the insertion, so that the clearing below removes
    // them.
    Pump();
    EventLog::events.clear();
    Send(TLM_MARKITEMS, 0, reinterpret_cast<LPARAM>(TVI_ROOT));   // every top-level item
    Send(TLM_MARKITEMS, 2, L(docs));                              // and none again
    Pump();
    ::UnhookWinEvent(hook);
    Events seen;
    for (const auto& [event, id] : EventLog::events) seen.emplace_back(event, names.count(id) ? names[id] : L"?");
    // "later" was marked and unmarked as well, but it appears in neither event.
    EXPECT_EQ(seen, (Events{{EVENT_OBJECT_SELECTIONADD, L"new"}, {EVENT_OBJECT_SELECTIONREMOVE, L"new"}}));
}

TEST_F(AccessFixture, CallsOnADeletedItemFailWithoutTouchingIt) {
    BuildTree();
    Expand(docs);
    AccPtr acc = Acc();
    // Taken while the item still exists; from here on it plays the id that a client has kept too
    // long.
    const LONG aId = IdNamed(acc.get(), L"a.txt");
    ASSERT_NE(aId, 0);
    Send(TVM_DELETEITEM, 0, L(a));
    // Deleting everything and inserting again hands out item number a
    // again: the old id still names nothing.
    Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // Inserts until item number `a` is in use again. The limit of 1000 ends the loop if that never
    // happens, and the assertion below then stops the test.
    for (int k = 0; k < 1000 && !ItemOf(S(), a); ++k) Insert(0, L"again");
    ASSERT_NE(ItemOf(S(), a), nullptr);
    const VARIANT gone = Child(aId);
    BSTR text = nullptr;
    VARIANT v;
    // One variable receives all four location values, since only the result code matters.
    long l = 0;
    IDispatch* dispatch = nullptr;
    struct Call { const char* what; std::function<HRESULT()> call; };
    // Each call is given the stale id and must refuse it with E_INVALIDARG, instead of answering
    // for the new item that now has the old number.
    const Call calls[] = {
        {"name", [&] { return acc->get_accName(gone, &text); }},
        {"value", [&] { return acc->get_accValue(gone, &text); }},
        {"description", [&] { return acc->get_accDescription(gone, &text); }},
        {"role", [&] { return acc->get_accRole(gone, &v); }},
        {"state", [&] { return acc->get_accState(gone, &v); }},
        {"help", [&] { return acc->get_accHelp(gone, &text); }},
        {"shortcut", [&] { return acc->get_accKeyboardShortcut(gone, &text); }},
        {"default action", [&] { return acc->get_accDefaultAction(gone, &text); }},
        {"do default action", [&] { return acc->accDoDefaultAction(gone); }},
        {"select", [&] { return acc->accSelect(SELFLAG_TAKESELECTION, gone); }},
        {"location", [&] { return acc->accLocation(&l, &l, &l, &l, gone); }},
        {"navigate", [&] { return acc->accNavigate(NAVDIR_NEXT, gone, &v); }},
        {"child", [&] { return acc->get_accChild(gone, &dispatch); }},
    };
    for (const Call& c : calls) EXPECT_EQ(c.call(), E_INVALIDARG) << c.what;
    Check();
}

TEST_F(AccessFixture, ParentDeletingTheItemWhileItsTextIsAskedFails) {
    BuildTree();
    Expand(docs);
    AccPtr acc = Acc();
    // Looked up while the parent still answers with "sub"; after the callback is replaced no row
    // would have that name.
    const LONG subId = IdNamed(acc.get(), L"sub");
    parent->onNotify = [this](NMHDR* nm) {
        // The item disappears in the middle of get_accName, so the object has to look it up again
        // after the parent returns instead of using what it had before.
        if (nm->code == TVN_GETDISPINFOW) ::SendMessageW(tree, TVM_DELETEITEM, 0, L(sub));
        return LRESULT{0};
    };
    BSTR text = nullptr;
    EXPECT_EQ(acc->get_accName(Child(subId), &text), E_INVALIDARG);
    // A failed call hands out no string, so there is nothing to free.
    EXPECT_EQ(text, nullptr);
    // Only a.txt is left under docs: the deletion really took place during the call.
    EXPECT_EQ(Children(docs), (std::vector<uint32_t>{a}));
    Check();
}

TEST_F(AccessFixture, ObjectOutlivingItsWindowAnswersDisconnected) {
    // The object is held by reference count, so it outlives the control and can still be called
    // safely once the window is gone.
    AccPtr acc = BuildAndOpen();
    // Destroyed by the parent in the middle of the default action.
    parent->onNotify = [this](NMHDR* nm) {
        // Acts only on this one code, so the delete notifications sent during the destruction do
        // not start another one.
        if (nm->code == TVN_ITEMEXPANDINGW) ::DestroyWindow(tree);
        return LRESULT{0};
    };
    // The window is gone when the notification returns, and the action has to notice that before
    // it goes on to expand.
    EXPECT_EQ(acc->accDoDefaultAction(Child(docsId)), RPC_E_DISCONNECTED);
    EXPECT_FALSE(::IsWindow(tree));
    // Create and TearDown destroy whatever `tree` names, so the dead handle must not stay in it.
    tree = nullptr;
    long count = 0;
    BSTR text = nullptr;
    VARIANT v;
    EXPECT_EQ(acc->get_accChildCount(&count), RPC_E_DISCONNECTED);
    // The control itself and its items give the same answer: with no window there is no id left to
    // judge, so the result is not E_INVALIDARG.
    EXPECT_EQ(acc->get_accName(Child(CHILDID_SELF), &text), RPC_E_DISCONNECTED);
    EXPECT_EQ(acc->get_accState(Child(docsId), &v), RPC_E_DISCONNECTED);
    EXPECT_EQ(acc->accNavigate(NAVDIR_FIRSTCHILD, Child(CHILDID_SELF), &v), RPC_E_DISCONNECTED);
    EXPECT_EQ(acc->accHitTest(1, 1, &v), RPC_E_DISCONNECTED);

    // And one destroyed plainly, from outside.
    Create();
    // Covers the other way to lose the window, with no call on the object in progress.
    AccPtr second = Acc();
    DestroyTree();
    EXPECT_EQ(second->get_accChildCount(&count), RPC_E_DISCONNECTED);
}


TEST_F(AccessFixture, HiddenRowsAreNotChildrenOfTheOutline) {
    BuildTree();
    Expand(docs);
    AccPtr acc = Acc();
    // Read before the item is hidden, since a hidden item is no longer among the enumerated
    // children.
    const LONG aId = IdNamed(acc.get(), L"a.txt");
    ASSERT_NE(aId, 0);
    Send(TLM_SETITEMVIEW, TLIV_HIDDEN, L(a));
    // Only a.txt leaves the list; its sibling `sub` and the other rows stay in their order.
    EXPECT_EQ(Names(acc.get()), (std::vector<std::wstring>{L"docs", L"sub", L"zip"}));
    // The item keeps its id, reported invisible, and navigation passes it by.
    EXPECT_TRUE(States(acc.get(), aId) & STATE_SYSTEM_INVISIBLE);
    VARIANT next;
    // a.txt would be the next row after docs, so reaching `sub` shows that the hidden one is
    // skipped.
    ASSERT_EQ(acc->accNavigate(NAVDIR_NEXT, Child(IdNamed(acc.get(), L"docs")), &next), S_OK);
    EXPECT_EQ(Name(acc.get(), next.lVal), L"sub");
    // Hiding a folder hides its subtree from the outline too.
    Send(TLM_SETITEMVIEW, 0, L(a));
    // a.txt was made visible again just before, so its absence from the next list is due to docs
    // alone, which is hidden although still expanded.
    Send(TLM_SETITEMVIEW, TLIV_HIDDEN, L(docs));
    EXPECT_EQ(Names(acc.get()), (std::vector<std::wstring>{L"zip"}));
    Check();
}
