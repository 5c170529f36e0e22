/*
 * Serves one list of strings to the system's autocompletion through COM: the recent paths first,
 * then the subfolders found by the last Expand. A single position, m_next, runs across both
 * vectors, so Next, Skip, Reset, Clone and Expand all depend on it. Expand refills the folders and
 * rewinds. AttachPathCompletion creates the system object and hands it the list.
 */
#include "PathCompletion.h"

#include <shldisp.h>
#include <shlguid.h>

#include <algorithm>
#include <cstring>
#include <new>

STDMETHODIMP CPathCompletion::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IEnumString)) {
        *object = static_cast<IEnumString*>(this);
    } else if (::IsEqualIID(iid, IID_IACList)) {
        *object = static_cast<IACList*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Both interfaces share one count, so a Release through either pointer balances this.
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CPathCompletion::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_references)); }

STDMETHODIMP_(ULONG) CPathCompletion::Release() {
    // The result is kept in a local because the members are gone after the delete.
    const LONG left = ::InterlockedDecrement(&m_references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP CPathCompletion::Next(ULONG count, LPOLESTR* strings, ULONG* fetched) {
    if (!strings || (count > 1 && !fetched)) return E_POINTER;
    ULONG given = 0;
    while (given < count && m_next < m_recent.size() + m_folders.size()) {
        // With 2 recent paths and 3 folders, position 3 is past the recent ones and gives
        // m_folders[1].
        const std::wstring& text = m_next < m_recent.size() ? m_recent[m_next] : m_folders[m_next - m_recent.size()];
        const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        // The caller frees each string with CoTaskMemFree, hence this allocator. If it fails, the
        // strings already given still count and the result is S_FALSE.
        auto* copy = static_cast<LPOLESTR>(::CoTaskMemAlloc(bytes));
        if (!copy) break;
        std::memcpy(copy, text.c_str(), bytes);
        strings[given++] = copy;
        ++m_next;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

STDMETHODIMP CPathCompletion::Skip(ULONG count) {
    const size_t total = m_recent.size() + m_folders.size();
    m_next = std::min<size_t>(total, m_next + count);
    return m_next < total ? S_OK : S_FALSE;
}

STDMETHODIMP CPathCompletion::Reset() {
    m_next = 0;
    return S_OK;
}

STDMETHODIMP CPathCompletion::Clone(IEnumString** copy) {
    if (!copy) return E_POINTER;
    auto* clone = new (std::nothrow) CPathCompletion;
    if (!clone) return E_OUTOFMEMORY;
    // The clone starts with a count of 1, which belongs to the caller, and goes on from the same
    // position.
    clone->m_recent = m_recent;
    clone->m_folders = m_folders;
    clone->m_next = m_next;
    *copy = clone;
    return S_OK;
}

STDMETHODIMP CPathCompletion::Expand(PCWSTR folder) {
    m_folders.clear();
    // The old position could lie beyond the new, shorter list.
    m_next = 0;
    if (!folder || !*folder) return S_OK;
    std::wstring prefix = folder;
    // "C:\Data" becomes "C:\Data\", which serves both the search "C:\Data\*" and results such as
    // "C:\Data\Sub".
    if (prefix.back() != L'\\') prefix += L'\\';
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW((prefix + L'*').c_str(), FindExInfoBasic, &found,
                                       FindExSearchLimitToDirectories, nullptr, 0);
    // A folder that can't be read is no error: the recent paths are still offered.
    if (search == INVALID_HANDLE_VALUE) return S_OK;
    do {
        // The search's limit to folders is only a hint: files are skipped here.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!std::wcscmp(found.cFileName, L".") || !std::wcscmp(found.cFileName, L"..")) continue;
        m_folders.push_back(prefix + found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return S_OK;
}

IUnknown* AttachPathCompletion(HWND edit, CPathCompletion* source) {
    IAutoComplete2* completion = nullptr;
    // COM must already be initialised on the calling thread.
    if (FAILED(::CoCreateInstance(CLSID_AutoComplete, nullptr, CLSCTX_INPROC_SERVER, IID_IAutoComplete2,
                                  reinterpret_cast<void**>(&completion))))
        return nullptr;
    // Only IEnumString is passed; the autocompletion asks it for IACList through QueryInterface.
    if (FAILED(completion->Init(edit, static_cast<IEnumString*>(source), nullptr, nullptr))) {
        completion->Release();
        return nullptr;
    }
    completion->SetOptions(ACO_AUTOSUGGEST | ACO_AUTOAPPEND | ACO_UPDOWNKEYDROPSLIST);
    return completion;
}
