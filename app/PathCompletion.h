// Completion of the path box: the system's autocompletion (a list that
// drops down under the box as one types) fed with the recently surveyed
// paths and the folders inside the folder typed so far.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>
#include <vector>

// The list the autocompletion reads. It is told the folder typed so far
// (IACList::Expand, with the text up to its last backslash) and then lists
// the recent paths and the full paths of that folder's subfolders.
class CPathCompletion final : public IEnumString, public IACList {
public:
    CPathCompletion() = default;

    void SetRecentPaths(std::vector<std::wstring> paths) { m_recent = std::move(paths); }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IEnumString
    STDMETHODIMP Next(ULONG count, LPOLESTR* strings, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumString** copy) override;
    // IACList
    STDMETHODIMP Expand(PCWSTR folder) override;

private:
    ~CPathCompletion() = default;

    LONG m_references = 1;
    std::vector<std::wstring> m_recent;
    std::vector<std::wstring> m_folders;   // subfolders of the folder expanded last
    size_t m_next = 0;                     // into the recent paths, then the folders
};

// Attaches the system's autocompletion to `edit`, fed by `source`, with
// suggestions dropping down and the first completion appended as one types.
// Returns the autocompletion object (to Release when the box goes), or null
// when the system has none.
IUnknown* AttachPathCompletion(HWND edit, CPathCompletion* source);
