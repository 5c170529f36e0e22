// The find bar above the result view: a name pattern with "Match case" and
// "Whole name", "Next" and "Previous" in the tree's order across every row,
// the attributes a row must have, and "Filter", which shows only the
// matching rows and, greyed, their ancestors. What happened is told in the
// bar's note, never in a message box.
#include <windows.h>
#include <commctrl.h>

#include <iterator>
#include <string>

#include "OstrevinDlg.h"
#include "TreeList.h"
#include "resource.h"

namespace {

constexpr int kFindBarControls[] = {IDC_FIND_LABEL,    IDC_FIND_TEXT,       IDC_FIND_MATCHCASE,
                                    IDC_FIND_WHOLENAME, IDC_FIND_NEXT,      IDC_FIND_PREVIOUS,
                                    IDC_FIND_ATTRIBUTES, IDC_FIND_FILTER,   IDC_FIND_NOTE,
                                    IDC_FIND_CLOSE};

// The notes of the bar.
constexpr wchar_t kNotFound[] = L"Not found";
constexpr wchar_t kWrappedToTop[] = L"Passed the end, continued from the top";
constexpr wchar_t kWrappedToBottom[] = L"Passed the top, continued from the bottom";
constexpr wchar_t kNothingAsked[] = L"Type a name or choose attributes";

// The attribute menu's commands: 1 + the index of the label, then these.
enum : UINT { kExtendedAttributes = 100, kUnreadable, kClearConditions };

// The menu's texts carry a mnemonic each, so that a key picks a label.
constexpr const wchar_t* kAttributeMenuTexts[std::size(kQueryAttributes)] = {
    L"&Read only", L"&Hidden",  L"S&ystem",   L"&Directory",           L"&Archive",   L"&Temporary",
    L"&Sparse",    L"Re&parse point", L"&Compressed", L"&Offline", L"&Not content indexed", L"&Encrypted",
};

bool Checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

}  // namespace

bool COstrevinDlg::FocusInFindBar() const {
    const HWND focus = ::GetFocus();
    if (!m_findBarOpen || !focus || ::GetParent(focus) != m_hWnd) return false;
    const int id = ::GetDlgCtrlID(focus);
    return id >= IDC_FIND_LABEL && id <= IDC_FIND_CLOSE;
}

void COstrevinDlg::OpenFindBar() {
    if (!m_findBarOpen) {
        m_findBarOpen = true;
        for (int id : kFindBarControls) ::ShowWindow(GetDlgItem(id), SW_SHOWNA);
        RECT client;
        GetClientRect(&client);
        OnSize(SIZE_RESTORED, client.right, client.bottom);
    }
    const HWND text = GetDlgItem(IDC_FIND_TEXT);
    ::SetFocus(text);
    ::SendMessageW(text, EM_SETSEL, 0, -1);
}

// The bar goes, the filter stays: the view's menu says that it is on.
void COstrevinDlg::CloseFindBar() {
    if (!m_findBarOpen) return;
    m_findBarOpen = false;
    for (int id : kFindBarControls) ::ShowWindow(GetDlgItem(id), SW_HIDE);
    RECT client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.right, client.bottom);
    ::SetFocus(m_TreeList.m_hWnd);
}

void COstrevinDlg::OnFindClose() { CloseFindBar(); }

bool COstrevinDlg::OnFindKey(UINT key) {
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    if (key == 'F' && control && ::GetKeyState(VK_MENU) >= 0) {
        OpenFindBar();
        return true;
    }
    if (key != VK_F3 || control) return false;
    if (!m_findBarOpen) OpenFindBar();
    FindStep(::GetKeyState(VK_SHIFT) < 0);
    return true;
}

RowQuery COstrevinDlg::FindQuery() const {
    RowQuery query;
    query.name = CNamePattern(GetDlgItemText(IDC_FIND_TEXT), Checked(m_hWnd, IDC_FIND_MATCHCASE),
                              Checked(m_hWnd, IDC_FIND_WHOLENAME));
    query.conditions = m_findConditions;
    return query;
}

void COstrevinDlg::ShowFindNote(const std::wstring& note) { SetDlgItemText(IDC_FIND_NOTE, note.c_str()); }

// Enter and "Next": with a filter on, a pattern changed since it was
// applied is applied first.
void COstrevinDlg::OnFindNext() {
    if (m_rowFinder.filtering() && GetDlgItemText(IDC_FIND_TEXT) != m_filteredText) {
        UpdateFilter();
        return;
    }
    FindStep(false);
}

void COstrevinDlg::OnFindPrevious() { FindStep(true); }

void COstrevinDlg::FindStep(bool backward) {
    if (m_surveying) return;
    const RowQuery query = FindQuery();
    if (query.empty()) {
        ShowFindNote(kNothingAsked);
        return;
    }
    const HWND view = m_TreeList.m_hWnd;
    const auto from = reinterpret_cast<HTREEITEM>(::SendMessageW(view, TVM_GETNEXTITEM, TVGN_CARET, 0));
    bool wrapped = false;
    const HTREEITEM found = m_rowFinder.Find(view, from, backward, query, &wrapped);
    if (!found) {
        ShowFindNote(kNotFound);
        return;
    }
    // Its ancestors are expanded and it is scrolled into view; the focus
    // stays in the bar, so that Enter goes on.
    ::SendMessageW(view, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(found));
    ::SendMessageW(view, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found));
    ShowFindNote(!wrapped ? L"" : backward ? kWrappedToBottom : kWrappedToTop);
}

void COstrevinDlg::OnFindOption() {
    if (m_rowFinder.filtering()) UpdateFilter();
}

void COstrevinDlg::OnFindFilter() { UpdateFilter(); }

void COstrevinDlg::UpdateFilter() {
    if (m_surveying) return;
    const HWND view = m_TreeList.m_hWnd;
    if (!Checked(m_hWnd, IDC_FIND_FILTER)) {
        m_rowFinder.ClearFilter(view);
        ShowFindNote(L"");
        return;
    }
    const RowQuery query = FindQuery();
    if (query.empty()) {
        m_rowFinder.ClearFilter(view);
        ::CheckDlgButton(m_hWnd, IDC_FIND_FILTER, BST_UNCHECKED);
        ShowFindNote(kNothingAsked);
        return;
    }
    const size_t matches = m_rowFinder.ApplyFilter(view, query);
    m_filteredText = GetDlgItemText(IDC_FIND_TEXT);
    ShowFindNote(matches == 0 ? std::wstring(kNotFound)
                              : std::to_wstring(matches) + (matches == 1 ? L" match shown" : L" matches shown"));
}

void COstrevinDlg::ResetFindBar() {
    m_rowFinder.ClearRows();
    ::CheckDlgButton(m_hWnd, IDC_FIND_FILTER, BST_UNCHECKED);
    ShowFindNote(L"");
}

// A menu of the attribute labels, "Extended attributes" and "Unreadable
// directory": the chosen one is turned on or off; a filter on follows.
void COstrevinDlg::OnFindAttributes() {
    HMENU menu = ::CreatePopupMenu();
    for (size_t i = 0; i < std::size(kQueryAttributes); ++i) {
        const bool on = (m_findConditions.attributes & kQueryAttributes[i].bit) != 0;
        ::AppendMenuW(menu, MF_STRING | (on ? MF_CHECKED : 0), static_cast<UINT>(i + 1), kAttributeMenuTexts[i]);
    }
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (m_findConditions.extendedAttributes ? MF_CHECKED : 0), kExtendedAttributes,
                  L"E&xtended attributes");
    ::AppendMenuW(menu, MF_STRING | (m_findConditions.unreadable ? MF_CHECKED : 0), kUnreadable,
                  L"&Unreadable directory");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (m_findConditions.any() ? 0 : MF_GRAYED), kClearConditions, L"C&lear");
    RECT button;
    ::GetWindowRect(GetDlgItem(IDC_FIND_ATTRIBUTES), &button);
    const auto command = static_cast<UINT>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON,
                                                            button.left, button.bottom, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    if (command >= 1 && command <= std::size(kQueryAttributes)) {
        m_findConditions.attributes ^= kQueryAttributes[command - 1].bit;
    } else if (command == kExtendedAttributes) {
        m_findConditions.extendedAttributes = !m_findConditions.extendedAttributes;
    } else if (command == kUnreadable) {
        m_findConditions.unreadable = !m_findConditions.unreadable;
    } else if (command == kClearConditions) {
        m_findConditions = {};
    } else {
        return;
    }
    // The button counts the conditions chosen.
    int count = m_findConditions.extendedAttributes + m_findConditions.unreadable;
    for (const AttributeLabel& label : kQueryAttributes) count += (m_findConditions.attributes & label.bit) != 0;
    const std::wstring caption = count ? L"Attributes (" + std::to_wstring(count) + L")..." : L"Attributes...";
    SetDlgItemText(IDC_FIND_ATTRIBUTES, caption.c_str());
    if (m_rowFinder.filtering()) UpdateFilter();
}
