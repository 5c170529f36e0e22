#include "DirectorySurvey.h"

#include <new>

#include "Formatting.h"
#include "KernelIf.h"
#include "SparseReport.h"
#include "TreeList.h"

namespace Survey {

namespace {

constexpr ULONG kFirstBufferSize = 4096;
// A buffer of this size or more is not doubled again (the largest used is
// 1,048,576 bytes).
constexpr ULONG kNoGrowthFrom = 1000000;

struct AttributeLabel {
    DWORD bit;
    const wchar_t* label;
};

// In the order they are tested and appended.
constexpr AttributeLabel kAttributeLabels[] = {
    {0x1, L"\n Read Only"},       {0x2, L"\n Hidden"},
    {0x4, L"\n System"},          {0x10, L"\n Directory"},
    {0x20, L"\n Archive"},        {0x40, L"\n Device"},
    {0x80, L"\n Normal"},         {0x100, L"\n Temporary"},
    {0x200, L"\n Sparse"},        {0x400, L"\n Reparse Point"},
    {0x800, L"\n Compressed"},    {0x1000, L"\n Offline"},
    {0x2000, L"\n Not Content Indexed"}, {0x4000, L"\n Encrypted"},
    {0x8000, L"\n Integrity Stream"},    {0x10000, L"\n Virtual"},
    {0x20000, L"\n No Scrub Data"},
};

void AppendAttributeText(std::wstring& text, DWORD attributes) {
    text += L"FA=";
    AppendDecimal(text, static_cast<LONG>(attributes));
    text += L"(0x";
    AppendHex(text, attributes);
    text += L"): ";
    bool labelled = false;
    for (const AttributeLabel& a : kAttributeLabels) {
        if (!(attributes & a.bit)) continue;
        if (labelled) text += L',';
        text += a.label;
        labelled = true;
    }
}

// Keeps a visible tree-list from drawing while a survey adds its rows (a
// scroll bar drawn anew for every row costs milliseconds on some systems)
// and has the whole view drawn once at the end. A hidden tree-list is left
// alone: turning drawing back on would show it.
class DrawingPause {
public:
    explicit DrawingPause(HWND tree) {
        if (!(::GetWindowLongW(tree, GWL_STYLE) & WS_VISIBLE)) return;
        m_tree = tree;
        ::SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    }
    ~DrawingPause() {
        if (!m_tree) return;
        ::SendMessageW(m_tree, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(m_tree, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
    DrawingPause(const DrawingPause&) = delete;
    DrawingPause& operator=(const DrawingPause&) = delete;

private:
    HWND m_tree = nullptr;
};

}  // namespace

CDirectorySurvey::CDirectorySurvey(KernelIf::CKernelIf* kernelIf, HWND treeList, ErrorReport report,
                                   FileServices& files)
    : m_pKernelIf(kernelIf), m_hTreeList(treeList), m_report(std::move(report)), m_files(files) {
    // A tree-list of this thread with a Unicode window procedure gets its
    // messages by a direct call of that procedure: a row takes up to six
    // messages, and the system's dispatch of a sent message costs more than
    // the control's own work on some systems.
    if (::GetWindowThreadProcessId(treeList, nullptr) == ::GetCurrentThreadId() && ::IsWindowUnicode(treeList))
        m_treeProc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(treeList, GWLP_WNDPROC));
}

LRESULT CDirectorySurvey::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_treeProc) return m_treeProc(m_hTreeList, message, wParam, lParam);
    return ::SendMessageW(m_hTreeList, message, wParam, lParam);
}

void CDirectorySurvey::QueryDirectory(std::wstring path, HTREEITEM parent) {
    const DrawingPause pause(m_hTreeList);
    const size_t baseDepth = m_levels.size();
    m_path = std::move(path);
    EnterDirectory(parent, std::nullopt);
    Walk(baseDepth);
}

void CDirectorySurvey::AddEntryRow(const std::wstring& path, const FILE_BOTH_DIR_INFORMATION& record,
                                   HTREEITEM parent) {
    const DrawingPause pause(m_hTreeList);
    const size_t baseDepth = m_levels.size();
    m_path = path;
    BeginEntry(path.size(), record, parent);
    Walk(baseDepth);
}

HTREEITEM CDirectorySurvey::InsertTreeItem(const wchar_t* text, HTREEITEM parent) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<wchar_t*>(text);
    return reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Handles records of the deepest level until the levels above baseDepth
// are all done; entering a subdirectory pushes a level, finishing one pops
// it and goes on with its parent's next record.
void CDirectorySurvey::Walk(size_t baseDepth) {
    while (m_levels.size() > baseDepth) {
        Level& level = m_levels.back();
        const FILE_BOTH_DIR_INFORMATION* record = NextRecord(level);
        if (!record) {
            LeaveDirectory();
            continue;
        }
        BeginEntry(level.pathLength, *record, level.parent);  // may push: level is not used after
    }
}

// m_path is the directory's path.
void CDirectorySurvey::EnterDirectory(HTREEITEM parent, std::optional<RowTexts> row) {
    Level& level = m_levels.emplace_back();
    level.pathLength = m_path.size();
    level.parent = parent;
    level.row = std::move(row);
    if (StartListing(level)) level.state = ListingState::Reading;
    else LeaveDirectory();
}

// Opens the directory and reads its first answer, growing the buffer while
// the answer does not fit. false: reported (or already on the current path)
// and nothing to list.
bool CDirectorySurvey::StartListing(Level& level) {
    level.handle = m_files.Open(m_path.c_str(), FILE_FLAG_BACKUP_SEMANTICS);
    if (level.handle == INVALID_HANDLE_VALUE) {
        std::wstring text = L"Unable to open named directory. Error=";
        AppendDecimalAndHex(text, m_files.LastError());
        text += L'\n';
        m_report(text);
        return false;
    }
    // A directory already open further up (a reparse point leading back to
    // an ancestor) keeps its row but is not walked again.
    if (IsOnPath(level)) return false;
    for (ULONG size = kFirstBufferSize;; size *= 2) {
        level.buffer.reset();  // the smaller buffer goes before the larger one is taken
        level.buffer.reset(new (std::nothrow) BYTE[size]);
        if (!level.buffer) {
            m_report(L"Insufficient Memory to read directory.");
            return false;
        }
        level.bufferSize = size;
        const LONG status = Query(level, true);
        if (status == kStatusInfoLengthMismatch) {
            if (size >= kNoGrowthFrom) {
                m_report(L"Insufficient Memory to read directory.");
                return false;
            }
            continue;
        }
        if (status < 0) {
            ReportQueryFailure(status);
            return false;
        }
        return true;
    }
}

// Whether level (the deepest) is a directory that is already open further
// up the current path; if not, it joins the path. The file index is read
// for every directory; the volume serial numbers, slow to read on some
// systems, only when an open directory has the same index.
bool CDirectorySurvey::IsOnPath(Level& level) {
    if (!ReadKey(level)) return false;  // nothing to tell it by: walked
    auto [first, last] = m_onPath.equal_range(level.key);
    for (auto it = first; it != last; ++it)
        if (SameDirectory(m_levels[it->second], level)) return true;
    m_onPath.emplace(level.key, m_levels.size() - 1);
    level.onPath = true;
    return false;
}

// The key is the file index from FileInternalInformation when the native
// table offers it, else the index of the full identity.
bool CDirectorySurvey::ReadKey(Level& level) {
    constexpr ULONG kFileInternalInformation = 6;
    if (m_pKernelIf && m_pKernelIf->NtQueryInformationFile) {
        KernelIf::IO_STATUS_BLOCK_T status{};
        LARGE_INTEGER index{};
        if (m_pKernelIf->NtQueryInformationFile(level.handle, &status, &index, sizeof index,
                                                kFileInternalInformation) >= 0) {
            level.key = static_cast<ULONGLONG>(index.QuadPart);
            return true;
        }
    }
    FileIdentity identity;
    if (!m_files.Identify(level.handle, &identity)) return false;
    level.identity = identity;
    level.key = identity.fileIndex;
    return true;
}

// Two open directories with the same key: the same directory when their
// volume serial numbers and full indexes agree too (or, when those cannot
// be read, on the key alone).
bool CDirectorySurvey::SameDirectory(Level& a, Level& b) {
    for (Level* level : {&a, &b}) {
        if (level->identity) continue;
        FileIdentity identity;
        if (!m_files.Identify(level->handle, &identity)) return true;
        level->identity = identity;
    }
    return *a.identity == *b.identity;
}

// The next record of the listing, asking for the next answer when the
// current one is used up; null when the query reports no more entries or
// fails.
const FILE_BOTH_DIR_INFORMATION* CDirectorySurvey::NextRecord(Level& level) {
    while (level.next >= level.answerBytes) {
        if (level.state != ListingState::Reading) return nullptr;
        const LONG status = Query(level, false);
        if (status == kStatusNoMoreFiles) {
            level.state = ListingState::Complete;
            return nullptr;
        }
        if (status < 0) {
            ReportQueryFailure(status);
            level.state = ListingState::Failed;
            return nullptr;
        }
    }
    const auto* record = reinterpret_cast<const FILE_BOTH_DIR_INFORMATION*>(level.buffer.get() + level.next);
    const ULONGLONG next = record->NextEntryOffset == 0
                               ? level.answerBytes
                               : static_cast<ULONGLONG>(level.next) + record->NextEntryOffset;
    level.next = next < level.answerBytes ? static_cast<ULONG>(next) : level.answerBytes;
    return record;
}

// Ends the deepest level: expands its row when the listing is complete,
// closes the directory and finishes the directory's own row.
void CDirectorySurvey::LeaveDirectory() {
    Level& level = m_levels.back();
    if (level.state == ListingState::Complete)
        Send(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(level.parent));
    if (level.handle != INVALID_HANDLE_VALUE) m_files.Close(level.handle);
    if (level.onPath) {
        auto [first, last] = m_onPath.equal_range(level.key);
        for (auto it = first; it != last; ++it)
            if (it->second == m_levels.size() - 1) {
                m_onPath.erase(it);
                break;
            }
    }
    std::optional<RowTexts> row = std::move(level.row);
    m_path.resize(level.pathLength);
    m_levels.pop_back();
    if (row) FinishRow(*row);
}

void CDirectorySurvey::BeginEntry(size_t listingPathLength, const FILE_BOTH_DIR_INFORMATION& record,
                                  HTREEITEM parent) {
    const std::wstring_view name = RecordName(record);
    if (name == L"." || name == L"..") return;

    // The full path, unchanged: a path ending in a backslash gives two.
    m_path.resize(listingPathLength);
    m_path += L'\\';
    m_path += name;

    // The texts are built in m_row, whose buffers serve row after row; a
    // directory's row moves into its level while the directory is walked.
    RowTexts& row = m_row;
    row.listingPathLength = listingPathLength;
    row.attributes = record.FileAttributes;
    row.eaSize = record.EaSize;
    row.item = InsertTreeItem(m_path.c_str() + listingPathLength + 1, parent);
    if (record.ShortNameLength != 0) {
        const std::wstring_view shortName = RecordShortName(record);
        wchar_t text[13];
        shortName.copy(text, shortName.size());
        text[shortName.size()] = L'\0';
        SetColumn(row.item, 1, text);
    }
    row.attributeText.clear();
    AppendAttributeText(row.attributeText, record.FileAttributes);
    row.size.clear();
    if (record.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        row.size = L" - ";
        row.onDisk = row.size;
        EnterDirectory(row.item, std::move(row));
        return;
    }
    AppendSizeText(row.size, record.EndOfFile);
    row.onDisk = row.size;
    FinishRow(row);
}

// m_path is the entry's full path. Runs the sparse report and sets the
// row's columns 5, 2, 3 and 4.
void CDirectorySurvey::FinishRow(RowTexts& row) {
    if (row.attributes & FILE_ATTRIBUTE_SPARSE_FILE)
        AppendSparseRanges(m_files, m_path.c_str(), row.attributes, row.size, row.onDisk);
    // For a reparse point the file system puts the reparse tag where the
    // extended-attribute length would be.
    m_extended = (row.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? L"ReparseTag=" : L"EaInformationLength=";
    AppendDecimalAndHex(m_extended, row.eaSize);
    SetColumn(row.item, 5, m_extended.c_str());
    SetColumn(row.item, 2, row.size.c_str());
    SetColumn(row.item, 3, row.onDisk.c_str());
    SetColumn(row.item, 4, row.attributeText.c_str());
    m_path.resize(row.listingPathLength);
}

LONG CDirectorySurvey::Query(Level& level, bool restartScan) {
    level.answerBytes = 0;
    level.next = 0;
    if (!m_pKernelIf || !m_pKernelIf->NtQueryDirectoryFile) return -1;
    KernelIf::IO_STATUS_BLOCK_T status{};
    const LONG result = m_pKernelIf->NtQueryDirectoryFile(
        level.handle, nullptr, nullptr, nullptr, &status, level.buffer.get(), level.bufferSize,
        kFileBothDirectoryInformation, FALSE, nullptr, restartScan ? TRUE : FALSE);
    if (result >= 0) level.answerBytes = static_cast<ULONG>(status.Information);
    return result;
}

void CDirectorySurvey::ReportQueryFailure(LONG status) {
    std::wstring text = L"Error getting directory info. Error=";
    AppendDecimalAndHex(text, static_cast<ULONG>(status));
    text += L'\n';
    m_report(text);
}

void CDirectorySurvey::SetColumn(HTREEITEM item, int column, const wchar_t* text) {
    TVITEMW cell{};
    cell.mask = TVIF_TEXT | TLIF_COLUMN;
    cell.hItem = item;
    cell.stateMask = 0;
    cell.pszText = const_cast<wchar_t*>(text);
    cell.cchTextMax = 256;
    cell.cChildren = column;
    Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&cell));
}

}  // namespace Survey
