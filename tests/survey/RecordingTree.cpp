/*
 * Plays the tree-list window with a hidden popup whose window procedure picks out three tree-view
 * messages and hands them to the object that created the window. Handle copies each one into a
 * TreeMessage, chooses the answer, and, while recording is on, applies it to m_rows and then
 * appends it to m_messages. The lookups read only m_rows, so they show the tree as the recorded
 * messages built it. Clear starts the numbering and both records afresh but keeps the window and
 * its sink.
 */
#include "RecordingTree.h"

namespace surveytest {

namespace {
const wchar_t kClassName[] = L"SurveyRecordingTree";
const char kAnsiClassName[] = "SurveyRecordingTreeA";
}

RecordingTree::RecordingTree(bool ansi) {
    // Registration fails harmlessly when the class already exists.
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (ansi) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = instance;
        wc.lpszClassName = kAnsiClassName;
        ::RegisterClassA(&wc);
        m_hwnd = ::CreateWindowExA(0, kAnsiClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, this);
    } else {
        WNDCLASSW wc{};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = instance;
        wc.lpszClassName = kClassName;
        ::RegisterClassW(&wc);
        m_hwnd = ::CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, this);
    }
    // The top level is an ordinary entry keyed by TVI_ROOT, so top rows are found through the same
    // lookups as any others.
    m_rows[TVI_ROOT];
    m_sink = std::make_unique<TreeListSink>(m_hwnd);
}

// The window goes first, while the members still exist, because messages sent during destruction
// still reach this object through WndProc.
RecordingTree::~RecordingTree() { ::DestroyWindow(m_hwnd); }

LRESULT CALLBACK RecordingTree::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // lpCreateParams sits at the same place in the ANSI form.
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // The pointer is null until WM_NCCREATE has stored it, so a message that comes earlier falls
    // through to the default procedure.
    auto* self = reinterpret_cast<RecordingTree*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && (message == TVM_INSERTITEMW || message == TVM_SETITEMW || message == TVM_EXPAND))
        return self->Handle(message, wParam, lParam);
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT RecordingTree::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    TreeMessage m;
    m.message = message;
    m.wParam = wParam;
    m.visible = ::IsWindowVisible(m_hwnd) != FALSE;
    // Sets and expands are answered with 1, success; an insert replaces this with the new item's
    // number.
    LRESULT result = 1;
    if (message == TVM_INSERTITEMW) {
        const auto* insert = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
        // The number is taken before the recording check, so items keep distinct handles and
        // itemCount() keeps counting while recording is off.
        m.item = reinterpret_cast<HTREEITEM>(m_next++);
        m.parent = insert->hParent;
        m.insertAfter = insert->hInsertAfter;
        m.mask = insert->item.mask;
        m.stateMask = insert->item.stateMask;
        m.cchTextMax = insert->item.cchTextMax;
        m.text = insert->item.pszText ? insert->item.pszText : L"";
        result = reinterpret_cast<LRESULT>(m.item);
    } else if (message == TVM_SETITEMW) {
        const auto* cell = reinterpret_cast<const TVITEMW*>(lParam);
        m.item = cell->hItem;
        m.mask = cell->mask;
        m.stateMask = cell->stateMask;
        m.cchTextMax = cell->cchTextMax;
        m.column = cell->cChildren;
        m.text = cell->pszText ? cell->pszText : L"";
    } else {
        m.item = reinterpret_cast<HTREEITEM>(lParam);
    }
    if (!recording) return result;

    if (message == TVM_INSERTITEMW) {
        // A null parent is filed under TVI_ROOT, while the logged message keeps the null as it was
        // sent.
        HTREEITEM parent = m.parent ? m.parent : TVI_ROOT;
        TreeRow& row = m_rows[m.item];
        row.parent = parent;
        row.cells[0] = m.text;
        // This may add an entry for the parent; the row reference above would survive it, since a
        // std::map does not move its elements.
        m_rows[parent].children.push_back(m.item);
    } else if (message == TVM_SETITEMW && m.column >= 1 && m.column <= 5) {
        // The range check keeps the index inside cells[6] and leaves cell 0 to the insert; a set
        // of any other column appears only in the log.
        m_rows[m.item].cells[m.column] = m.text;
    } else if (message == TVM_EXPAND) {
        m_rows[m.item].expandCount++;
    }
    m_messages.push_back(std::move(m));
    return result;
}

const TreeRow& RecordingTree::row(HTREEITEM item) const {
    // Unknown items share this one empty row, so a lookup adds nothing to the map and can still
    // return a reference.
    static const TreeRow none;
    auto it = m_rows.find(item);
    return it == m_rows.end() ? none : it->second;
}

// Compares names exactly, case included, and returns the first match in the order of insertion.
HTREEITEM RecordingTree::Child(HTREEITEM parent, const std::wstring& name) const {
    for (HTREEITEM child : row(parent).children)
        if (row(child).cells[0] == name) return child;
    return nullptr;
}

std::vector<std::wstring> RecordingTree::ChildNames(HTREEITEM parent) const {
    std::vector<std::wstring> names;
    for (HTREEITEM child : row(parent).children) names.push_back(row(child).cells[0]);
    return names;
}

void RecordingTree::Clear() {
    // Numbers start at 1 again, so handles kept from before the call may come to name other rows.
    m_next = 1;
    m_messages.clear();
    m_rows.clear();
    m_rows[TVI_ROOT];
}

}  // namespace surveytest
