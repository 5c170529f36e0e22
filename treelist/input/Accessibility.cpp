// Accessibility: the IAccessible the control answers WM_GETOBJECT with, the
// child ids of the items and the window events of their changes.
//
// The object is an outline; its children are the items of the rows, in row
// order, each a simple element addressed by a child id. An item gets its id
// when a client first meets it (through enumeration, navigation, hit
// testing, the focus or the selection, or an event that names it), so that
// items no client has met cost nothing but a flag bit. Ids count up from 1
// and are never used for two items at once: a client holding the id of a
// deleted item gets E_INVALIDARG, never another item.
//
// Every call runs like a message: it counts as an entry into the record and
// takes the lock, and whatever it asks the parent (callback texts, the
// expansion's notifications) goes through the usual helpers, after which
// items are looked up again by number. Once the window is gone the object
// answers RPC_E_DISCONNECTED.
#include "Accessibility.h"

#include "AccessEvents.h"
#include "Layout.h"
#include "Mouse.h"
#include "Notify.h"
#include "Rows.h"
#include "Selection.h"
#include "Record.h"

#include <oleacc.h>

#include <climits>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

uint32_t ItemOfRow(const TreeListState& s, uint32_t row) { return row < s.RowCount ? s.RowTable[row] : 0; }

constexpr uint32_t kNoTarget = 0xFFFFFFFF;

// The item a VARIANT names: 0 for the control itself, kNoTarget for
// anything else (a deleted item's id, a wrong type).
uint32_t TargetOf(const TreeListState& s, const VARIANT& child) {
    if (child.vt != VT_I4) return kNoTarget;
    if (child.lVal == CHILDID_SELF) return 0;
    const uint32_t n = AccessItemOfId(s, child.lVal);
    return n ? n : kNoTarget;
}

HRESULT ReturnText(const std::wstring& text, BSTR* out) {
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

void SetChildId(VARIANT* out, LONG id) {
    out->vt = VT_I4;
    out->lVal = id;
}

std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// The label of a control without a text: the static control right before
// it among its siblings (hidden ones passed over), its mnemonic marks
// removed.
std::wstring LabelOf(HWND window) {
    const auto hidden = [](HWND w) { return !(::GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); };
    HWND previous = ::GetWindow(window, GW_HWNDPREV);
    while (previous && hidden(previous)) previous = ::GetWindow(previous, GW_HWNDPREV);
    WCHAR className[16] = {};
    if (!previous || !::GetClassNameW(previous, className, 16) || ::lstrcmpiW(className, L"Static") != 0) return {};
    std::wstring label;
    const std::wstring text = WindowText(previous);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        label += text[i];
    }
    return label;
}

// The text of item n (column 0) or of its cell in `column`, a callback text
// asked from the parent as painting asks it. False when the item (or the
// cell) went away meanwhile.
bool TextOf(TreeListState& s, uint32_t n, uint32_t column, std::wstring& text) {
    const TreeListItem* item = ItemOf(s, n);
    if (!item) return false;
    bool callback = (item->Callbacks & kCallbackText) != 0;
    if (column != 0) {
        const TreeListSubItem* cell = s.ItemTables[column].Cells[n].Record();
        callback = cell && (cell->Callbacks & kCallbackText);
    }
    if (callback) {
        DispInfo info;
        if (!RequestDispInfo(s, n, column, TVIF_TEXT, false, &info)) return ItemOf(s, n) != nullptr;
        text.assign(info.text, static_cast<size_t>(info.textLength));
        return true;
    }
    if (column == 0) {
        text.assign(item->Text ? item->Text : L"", item->TextLength);
    } else {
        int length = 0;
        const WCHAR* stored = CellTextOf(s, n, column, &length);
        text.assign(stored ? stored : L"", static_cast<size_t>(length));
    }
    return true;
}

std::wstring HeaderText(const TreeListState& s, uint32_t column) {
    WCHAR buffer[kDispTextSize] = {};
    HDITEMW hd = {};
    hd.mask = HDI_TEXT;
    hd.pszText = buffer;
    hd.cchTextMax = kDispTextSize;
    if (!s.HeaderWindow || !::SendMessageW(s.HeaderWindow, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&hd))) {
        return {};
    }
    return buffer;
}

// The description of item n: "header: text" for each cell of columns 1 and
// up that shows a text, in column order, joined by ", "; the focused cell
// of a cell selection leads. False when the item went away meanwhile.
bool DescriptionOf(TreeListState& s, uint32_t n, std::wstring& out) {
    std::vector<uint32_t> columns;
    const auto [focusItem, focusColumn] = AccessFocusOf(s);
    const uint32_t lead = (focusItem == n && HasExStyle(s, TLX_CELLSELECT)) ? focusColumn : 0;
    if (lead) columns.push_back(lead);
    for (uint32_t c = 1; c < s.ColumnCount; ++c) {
        if (c != lead) columns.push_back(c);
    }
    out.clear();
    for (const uint32_t c : columns) {
        std::wstring text;
        if (!TextOf(s, n, c, text)) return false;
        if (c >= s.ColumnCount || text.empty()) continue;
        if (!out.empty()) out += L", ";
        const std::wstring header = HeaderText(s, c);
        if (!header.empty()) out += header + L": ";
        out += text;
    }
    return true;
}

LONG ItemStates(const TreeListState& s, uint32_t n) {
    const TreeListItem* item = ItemOf(s, n);
    LONG states = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    if (item->State & TVIS_SELECTED) states |= STATE_SYSTEM_SELECTED;
    if (s.HasFocus && AccessFocusOf(s).first == n) states |= STATE_SYSTEM_FOCUSED;
    if (item->Flags & kFlagHasChildren) {
        states |= (item->State & TVIS_EXPANDED) ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED;
    }
    if (!item->Row) states |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    else if (PageRowOf(s, n) < 0) states |= STATE_SYSTEM_OFFSCREEN;
    if (IsCheckedState(s, item->State)) states |= STATE_SYSTEM_CHECKED;
    return states;
}

LONG ControlStates(const TreeListState& s) {
    LONG states = STATE_SYSTEM_FOCUSABLE;
    if (::GetFocus() == s.Window) states |= STATE_SYSTEM_FOCUSED;
    if (!::IsWindowVisible(s.Window)) states |= STATE_SYSTEM_INVISIBLE;
    if (!s.Enabled) states |= STATE_SYSTEM_UNAVAILABLE;
    return states;
}

// A list of child ids, enumerated (the selection, a copy of an enumeration).
class ChildIdList final : public IEnumVARIANT {
public:
    explicit ChildIdList(std::vector<LONG> ids, ULONG next = 0) : m_ids(std::move(ids)), m_next(next) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
            *out = static_cast<IEnumVARIANT*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = ::InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        if (!out || (count > 1 && !fetched)) return E_INVALIDARG;
        ULONG k = 0;
        for (; k < count && m_next < m_ids.size(); ++k) SetChildId(&out[k], m_ids[m_next++]);
        if (fetched) *fetched = k;
        return k == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const size_t left = m_ids.size() - m_next;
        m_next += static_cast<ULONG>(count < left ? count : left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_next = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
        if (!out) return E_POINTER;
        *out = new (std::nothrow) ChildIdList(m_ids, m_next);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    LONG m_refs = 1;
    std::vector<LONG> m_ids;
    ULONG m_next;
};

}  // namespace

// ---------------------------------------------------------------------------
// The object

struct TreeListAccessible final : public IAccessible, public IEnumVARIANT {
    explicit TreeListAccessible(TreeListState* s) : m_state(s), m_window(s->Window) {}

    void Disconnect() { m_state = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
            *out = static_cast<IAccessible*>(this);
        } else if (riid == IID_IEnumVARIANT) {
            *out = static_cast<IEnumVARIANT*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = ::InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    // IDispatch: clients of IAccessible call its methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!m_state) return RPC_E_DISCONNECTED;
        return ::AccessibleObjectFromWindow(m_window, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                            reinterpret_cast<void**>(out));
    }

    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!count) return E_POINTER;
        return Call([&](TreeListState& s) {
            *count = static_cast<long>(s.RowCount);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The items are simple elements: no object of their own.
        return OnTarget(child, [](TreeListState&, uint32_t n) { return n ? S_FALSE : E_INVALIDARG; });
    }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return OnTarget(child, [&](TreeListState& s, uint32_t n) {
            if (n == 0) {
                std::wstring name = WindowText(s.Window);
                if (name.empty()) name = LabelOf(s.Window);
                return name.empty() ? S_FALSE : ReturnText(name, out);
            }
            std::wstring text;
            if (!TextOf(s, n, 0, text)) return E_INVALIDARG;
            return ReturnText(text, out);
        });
    }

    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return OnTarget(child, [&](TreeListState& s, uint32_t n) {
            if (n == 0) return DISP_E_MEMBERNOTFOUND;
            return ReturnText(std::to_wstring(ItemOf(s, n)->Level + 1), out);
        });
    }

    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return OnTarget(child, [&](TreeListState& s, uint32_t n) {
            if (n == 0) return S_FALSE;
            std::wstring text;
            if (!DescriptionOf(s, n, text)) return E_INVALIDARG;
            return text.empty() ? S_FALSE : ReturnText(text, out);
        });
    }

    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        return OnTarget(child, [&](TreeListState&, uint32_t n) {
            SetChildId(out, n ? ROLE_SYSTEM_OUTLINEITEM : ROLE_SYSTEM_OUTLINE);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        return OnTarget(child, [&](TreeListState& s, uint32_t n) {
            SetChildId(out, n ? ItemStates(s, n) : ControlStates(s));
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override { return NoText(child, out); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        if (!file || !topic) return E_POINTER;
        *topic = -1;
        return NoText(child, file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override { return NoText(child, out); }

    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        return Call([&](TreeListState& s) {
            if (::GetFocus() != s.Window) return S_FALSE;
            const uint32_t n = AccessFocusOf(s).first;
            SetChildId(out, n ? AccessChildId(s, n) : CHILDID_SELF);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        return Call([&](TreeListState& s) {
            std::vector<LONG> ids;
            if (s.SelectedCount == 1 && IsSelected(s, s.SelectedItem)) {
                ids.push_back(AccessChildId(s, s.SelectedItem));
            } else if (s.SelectedCount) {
                for (uint32_t n = s.FirstRootItem; n; n = NextInTree(s, n)) {
                    if (IsSelected(s, n)) ids.push_back(AccessChildId(s, n));
                }
            }
            if (ids.empty()) return S_FALSE;
            if (ids.size() == 1) {
                SetChildId(out, ids[0]);
                return S_OK;
            }
            auto* list = new (std::nothrow) ChildIdList(std::move(ids));
            if (!list) return E_OUTOFMEMORY;
            out->vt = VT_UNKNOWN;
            out->punkVal = list;
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return OnTarget(child, [&](TreeListState& s, uint32_t n) {
            const TreeListItem* item = ItemOf(s, n);
            if (!item || !(item->Flags & kFlagHasChildren)) return S_FALSE;
            return ReturnText((item->State & TVIS_EXPANDED) ? L"Collapse" : L"Expand", out);
        });
    }

    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        constexpr long kKnown = SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION | SELFLAG_REMOVESELECTION;
        constexpr long kSelection = SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION | SELFLAG_REMOVESELECTION;
        const long selection = flags & kSelection;
        if ((flags & ~kKnown) || (selection & (selection - 1))) return E_INVALIDARG;
        return OnTarget(child, [&](TreeListState& s, uint32_t n) { return Select(s, n, flags); });
    }

    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        return OnTarget(child, [&](TreeListState& s, uint32_t n) {
            RECT rc = {};
            if (n == 0) {
                ::GetClientRect(s.Window, &rc);
            } else {
                const TreeListItem* item = ItemOf(s, n);
                if (!item->Row) return S_FALSE;
                // The row as TVM_GETITEMRECT gives a whole row, also off the page.
                rc = RowBox(s, static_cast<int>(item->Row) - 1);
            }
            ::MapWindowPoints(s.Window, nullptr, reinterpret_cast<POINT*>(&rc), 2);
            *left = rc.left;
            *top = rc.top;
            *width = rc.right - rc.left;
            *height = rc.bottom - rc.top;
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        if (direction < NAVDIR_UP || direction > NAVDIR_LASTCHILD) return E_INVALIDARG;
        bool delegate = false;
        const HRESULT hr = OnTarget(start, [&](TreeListState& s, uint32_t n) {
            uint32_t to = 0;
            if (n == 0) {
                if (direction == NAVDIR_FIRSTCHILD) to = ItemOfRow(s, 0);
                else if (direction == NAVDIR_LASTCHILD) to = s.RowCount ? ItemOfRow(s, s.RowCount - 1) : 0;
                else delegate = true;
            } else if (const UINT row = ItemOf(s, n)->Row) {
                if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) to = ItemOfRow(s, row);
                else if ((direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) && row > 1) to = ItemOfRow(s, row - 2);
            }
            if (!to) return S_FALSE;
            SetChildId(out, AccessChildId(s, to));
            return S_OK;
        });
        if (!delegate) return hr;
        // Among the windows around the control, the system's own object of
        // its client area knows the way.
        IAccessible* standard = nullptr;
        if (FAILED(::CreateStdAccessibleObject(m_window, OBJID_CLIENT, IID_IAccessible,
                                               reinterpret_cast<void**>(&standard)))) {
            return S_FALSE;
        }
        const HRESULT result = standard->accNavigate(direction, start, out);
        standard->Release();
        return result;
    }

    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        return Call([&](TreeListState& s) {
            POINT pt = {x, y};
            ::ScreenToClient(s.Window, &pt);
            RECT client;
            ::GetClientRect(s.Window, &client);
            if (!::PtInRect(&client, pt)) return S_FALSE;
            const uint32_t n = pt.y >= s.HeaderHeight ? HitTest(s, pt.x, pt.y).item : 0;
            SetChildId(out, n ? AccessChildId(s, n) : CHILDID_SELF);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return OnTarget(child, [](TreeListState& s, uint32_t n) {
            const TreeListItem* item = ItemOf(s, n);
            if (!item || !(item->Flags & kFlagHasChildren)) return DISP_E_MEMBERNOTFOUND;
            // What the keyboard's expanding and collapsing keys do, with the
            // parent's say in TVN_ITEMEXPANDING.
            switch (ToggleExpansion(s, n, 0)) {
                case 0: return S_OK;
                case 1: return S_FALSE;
                default: return E_INVALIDARG;
            }
        });
    }

    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR) override { return NotSettable(child); }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR) override { return NotSettable(child); }

    // IEnumVARIANT: the child ids of the rows, in row order.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        if (!out || (count > 1 && !fetched)) return E_INVALIDARG;
        if (fetched) *fetched = 0;
        return Call([&](TreeListState& s) {
            ULONG k = 0;
            for (; k < count && m_nextRow < s.RowCount; ++k) {
                ::VariantInit(&out[k]);
                SetChildId(&out[k], AccessChildId(s, ItemOfRow(s, m_nextRow++)));
            }
            if (fetched) *fetched = k;
            return k == count ? S_OK : S_FALSE;
        });
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        return Call([&](TreeListState& s) {
            const uint32_t left = m_nextRow < s.RowCount ? s.RowCount - m_nextRow : 0;
            m_nextRow += count < left ? count : left;
            return count <= left ? S_OK : S_FALSE;
        });
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_nextRow = 0;
        return m_state ? S_OK : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Call([&](TreeListState& s) {
            std::vector<LONG> ids;
            for (uint32_t row = m_nextRow; row < s.RowCount; ++row) ids.push_back(AccessChildId(s, ItemOfRow(s, row)));
            *out = new (std::nothrow) ChildIdList(std::move(ids));
            return *out ? S_OK : E_OUTOFMEMORY;
        });
    }

private:
    ~TreeListAccessible() = default;

    // Runs `body` on the record like a message: refused while the record is
    // held (a call from inside the control's own work) or sorting.
    template <class Body>
    HRESULT Call(Body&& body) {
        if (!m_state) return RPC_E_DISCONNECTED;
        TreeListState& s = *m_state;
        if (s.Lock.Held || s.Busy) return E_FAIL;
        AddRef();   // the window may let the object go meanwhile
        EnterRecord(s);
        s.Lock.Acquire();
        HRESULT hr = body(s);
        s.Lock.Release();
        if (s.Detached) hr = RPC_E_DISCONNECTED;
        LeaveRecord(&s);
        Release();
        return hr;
    }

    // Runs `body` with the item `child` names (0: the control); a child id
    // that names no item is refused.
    template <class Body>
    HRESULT OnTarget(const VARIANT& child, Body&& body) {
        return Call([&](TreeListState& s) {
            const uint32_t n = TargetOf(s, child);
            return n == kNoTarget ? E_INVALIDARG : body(s, n);
        });
    }

    HRESULT NoText(const VARIANT& child, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return OnTarget(child, [](TreeListState&, uint32_t) { return S_FALSE; });
    }

    HRESULT NotSettable(const VARIANT& child) {
        return OnTarget(child, [](TreeListState&, uint32_t) { return E_NOTIMPL; });
    }

    // accSelect on item n: the focus first (the window's focus, then the
    // caret or, under single selection, the selection), then the selection.
    HRESULT Select(TreeListState& s, uint32_t n, long flags) {
        if (n == 0) return E_INVALIDARG;
        const bool multi = HasExStyle(s, TVS_EX_MULTISELECT);
        if ((flags & (SELFLAG_ADDSELECTION | SELFLAG_REMOVESELECTION)) && !multi) return E_INVALIDARG;
        if (flags & SELFLAG_TAKEFOCUS) {
            if (::GetFocus() != s.Window) {
                LockRelease unlocked(s);
                ::SetFocus(s.Window);
            }
            if (!ItemOf(s, n)) return E_INVALIDARG;
            if (!multi) {
                SelectCell(s, n, 0, TVC_UNKNOWN);
            } else {
                LockRelease unlocked(s);
                ::SendMessageW(s.Window, TLM_MOVECARET, 0, static_cast<LPARAM>(n));
            }
            if (!ItemOf(s, n)) return E_INVALIDARG;
        }
        if (flags & SELFLAG_TAKESELECTION) {
            SelectCell(s, n, 0, multi ? TLSEL_REPLACE : 0);
        } else if ((flags & SELFLAG_ADDSELECTION) && !IsSelected(s, n)) {
            if (n == s.SelectedItem) SelectCell(s, n, s.SelectedColumn, 0);
            else ToggleSelection(s, n, TVC_UNKNOWN);
        } else if ((flags & SELFLAG_REMOVESELECTION) && IsSelected(s, n)) {
            if (n == s.SelectedItem) SelectCell(s, n, s.SelectedColumn, TLSEL_TOGGLEOFF);
            else ToggleSelection(s, n, TVC_UNKNOWN);
        }
        return ItemOf(s, n) ? S_OK : E_INVALIDARG;
    }

    LONG m_refs = 1;
    TreeListState* m_state;       // null once the window is gone
    HWND m_window;
    uint32_t m_nextRow = 0;       // the enumeration's position
};

// ---------------------------------------------------------------------------
// Child ids and events


void DisconnectAccessible(TreeListState& s) {
    if (!s.Access.Object) return;
    s.Access.Object->Disconnect();
    s.Access.Object->Release();
    s.Access.Object = nullptr;
}


// ---------------------------------------------------------------------------
// Message handler

IAccessible* ClientAccessible(TreeListState& s) {
    if (!s.Access.Object) s.Access.Object = new (std::nothrow) TreeListAccessible(&s);
    return s.Access.Object ? static_cast<IAccessible*>(s.Access.Object) : nullptr;
}
