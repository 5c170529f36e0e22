#include "DirectorySurvey.h"

#include <algorithm>
#include <new>

#include "Formatting.h"
#include "KernelIf.h"
#include "SparseReport.h"
#include "SurveyEngine.h"

namespace Survey {

namespace {

// Folders that nothing tells apart from those above them walked inside one
// another before the next is reported instead of walked.
constexpr unsigned kMaxUnidentifiedDepth = 128;

// A file index of 0 or all ones tells nothing apart.
bool UsableIndex(ULONGLONG index) { return index != 0 && index != ~0ULL; }

// Records handled between two calls of the pace callback (and one call
// whenever a directory is entered).
constexpr unsigned kPaceEvery = 64;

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

}  // namespace

CDirectorySurvey::CDirectorySurvey(KernelIf::CKernelIf* kernelIf, RowSink& sink, ErrorReport report,
                                   FileServices& files)
    : m_pKernelIf(kernelIf), m_sink(sink), m_report(std::move(report)), m_files(files) {}

void CDirectorySurvey::QueryDirectory(std::wstring path, RowId parent) {
    const size_t baseDepth = m_levels.size();
    if (baseDepth == 0) {
        m_totals = SurveyTotals{};
        m_stopping = false;
        m_unidentifiedLevels = 0;
        m_indexesUnreliable = false;
        m_identityFailureReported = false;
        if (m_engine) m_engine->SetInfoClass(m_infoClass);
    }
    Guarded(baseDepth, [&] {
        // The paths of the rows are built from the full path: a drive-relative
        // root ("Z:") or one with ".." would otherwise give its entries paths
        // of other folders.
        m_path = m_files.FullPath(path);
        // Some systems end the current folder with a backslash; the rows'
        // paths keep the typed path's ending (a typed backslash gives two).
        if (m_path.size() > 3 && m_path.back() == L'\\' && !path.empty() && path.back() != L'\\')
            m_path.pop_back();
        EnterDirectory(parent, std::nullopt, INVALID_HANDLE_VALUE);
        if (m_levels.size() == baseDepth && baseDepth == 0) m_totals.rootUnreadable = true;
        Walk(baseDepth);
    });
}

void CDirectorySurvey::AddEntryRow(const std::wstring& path, const FILE_BOTH_DIR_INFORMATION& record,
                                   RowId parent) {
    const size_t baseDepth = m_levels.size();
    Guarded(baseDepth, [&] {
        m_path = path;
        DecodeCheckedRecord(InfoClass::Both, reinterpret_cast<const BYTE*>(&record), m_entry);
        BeginEntry(path.size(), INVALID_HANDLE_VALUE, m_entry, parent);
        Walk(baseDepth);
    });
}

// Runs step, a part of the walk. When memory runs out in it, the walk stops
// as a stopped walk does (the open levels are left, their rows finished as
// far as they were read) and the user is told; when even that runs out of
// memory, the levels are closed without another row.
template <class Step>
void CDirectorySurvey::Guarded(size_t baseDepth, Step step) {
    try {
        step();
        return;
    } catch (const std::bad_alloc&) {
    }
    m_stopping = m_totals.stopped = m_totals.outOfMemory = true;
    try {
        Walk(baseDepth);
    } catch (const std::bad_alloc&) {
        CloseLevels(baseDepth);
    }
    try {
        Report(L"Out of memory: the survey stopped. The rows read so far are kept, the listing is incomplete.\n");
    } catch (const std::bad_alloc&) {
    }
}

// Closes the levels above baseDepth without finishing their rows.
void CDirectorySurvey::CloseLevels(size_t baseDepth) {
    while (m_levels.size() > baseDepth) {
        Level& level = m_levels.back();
        CloseLevel(level);
        if (level.unidentified) --m_unidentifiedLevels;
        m_path.resize(std::min(m_path.size(), level.pathLength));
        m_levels.pop_back();
    }
    std::erase_if(m_onPath, [baseDepth](const auto& entry) { return entry.second >= baseDepth; });
}

RowId CDirectorySurvey::InsertTreeItem(const wchar_t* text, RowId parent) {
    SurveyRow row;
    row.path = text;
    row.depth = m_levels.size();
    row.directory = true;
    row.cells[0] = text;
    return m_sink.AddRow(parent, row);
}

std::wstring_view CDirectorySurvey::CurrentDirectory() const {
    if (m_levels.empty()) return {};
    return std::wstring_view(m_path).substr(0, m_levels.back().pathLength);
}

// false once the pace callback asks the walk to stop.
bool CDirectorySurvey::Paced() {
    if (!m_pace || --m_paceCountdown != 0) return true;
    m_paceCountdown = kPaceEvery;
    return m_pace();
}

// Handles records of the deepest level until the levels above baseDepth
// are all done; entering a subdirectory pushes a level, finishing one pops
// it and goes on with its parent's next record.
void CDirectorySurvey::Walk(size_t baseDepth) {
    while (m_levels.size() > baseDepth) {
        Level& level = m_levels.back();
        if (!m_stopping && !Paced()) m_stopping = m_totals.stopped = true;
        // A stopping walk leaves every level as it is: a listing still
        // being read counts as cut and its row is not expanded.
        const EntryRecord* record = m_stopping ? nullptr : NextRecord(level);
        if (!record) {
            LeaveDirectory();
            continue;
        }
        BeginEntry(level.pathLength, level.handle, *record, level.parent);  // may push: level is not used after
    }
}

// m_path is the directory's path; listing is the open directory whose
// listing named it (INVALID_HANDLE_VALUE: none, it is opened by its path).
void CDirectorySurvey::EnterDirectory(RowId parent, std::optional<RowTexts> row, HANDLE listing) {
    const size_t nameStart = row ? row->listingPathLength + 1 : m_path.size();
    Level& level = m_levels.emplace_back();
    level.pathLength = m_path.size();
    level.parent = parent;
    level.link = row && row->link;
    level.row = std::move(row);
    m_paceCountdown = 1;
    if (!StartListing(level, listing, nameStart)) LeaveDirectory();
}

// Opens the entry whose name starts at nameStart in m_path: by that exact
// name in the listing directory when there is one, else by its path.
HANDLE CDirectorySurvey::OpenEntry(HANDLE listing, size_t nameStart, DWORD flags, DWORD* error) {
    if (listing != INVALID_HANDLE_VALUE && m_pKernelIf && m_pKernelIf->ZwOpenFile)
        return OpenInDirectory(*m_pKernelIf, listing, std::wstring_view(m_path).substr(nameStart), flags, error);
    HANDLE handle = m_files.Open(m_path.c_str(), flags);
    if (handle == INVALID_HANDLE_VALUE) *error = m_files.LastError();
    return handle;
}

// Opens the level's directory for its listing: with an engine, takes the
// handle a worker opened (with its error when the open failed), or opens
// it here and gives the handle to a listing of the engine.
HANDLE CDirectorySurvey::OpenListing(Level& level, HANDLE listing, size_t nameStart, DWORD* error) {
    if (m_engine && listing != INVALID_HANDLE_VALUE && m_levels.size() >= 2) {
        Level& parent = m_levels[m_levels.size() - 2];
        HANDLE handle = INVALID_HANDLE_VALUE;
        level.listing = m_engine->Claim(parent.listing, parent.subdirectories++, &handle, error);
        if (level.listing) return handle;
    }
    HANDLE handle = OpenEntry(listing, nameStart, FILE_FLAG_BACKUP_SEMANTICS, error);
    if (m_engine && handle != INVALID_HANDLE_VALUE) level.listing = m_engine->Live(handle, m_path);
    return handle;
}

// Closes the level's directory (with an engine, its listing lets the
// handle go once no worker needs it either).
void CDirectorySurvey::CloseLevel(Level& level) {
    if (level.listing) m_engine->Release(level.listing);
    else if (level.handle != INVALID_HANDLE_VALUE) m_files.Close(level.handle);
    level.handle = INVALID_HANDLE_VALUE;
}

// Opens the directory and reads its first answer, growing the buffer while
// the answer does not fit. false: reported (or already on the current path)
// and nothing to list.
bool CDirectorySurvey::StartListing(Level& level, HANDLE listing, size_t nameStart) {
    DWORD error = 0;
    level.handle = OpenListing(level, listing, nameStart, &error);
    if (level.handle == INVALID_HANDLE_VALUE) {
        std::wstring text = L"Unable to open named directory. Error=";
        AppendDecimalAndHex(text, error);
        text += L'\n';
        Report(text);
        return false;
    }
    // A directory already open further up (a reparse point leading back to
    // an ancestor) keeps its row but is not walked again.
    if (IsOnPath(level)) return false;
    for (;;) {
        if (!GrowBuffer(level)) return false;
        const LONG status = Query(level, true);
        if (status == kStatusInfoLengthMismatch || status == kStatusBufferOverflow) continue;
        // An empty folder without "." and ".." (the root of a FAT or exFAT
        // volume) answers its first query with one of these: a complete,
        // empty listing.
        if (status == kStatusNoMoreFiles || status == kStatusNoSuchFile) {
            level.state = ListingState::Complete;
            return true;
        }
        if (status < 0) {
            ReportQueryFailure(status);
            return false;
        }
        level.state = ListingState::Reading;
        level.emptyAnswers = level.answerBytes == 0 ? 1 : 0;
        return true;
    }
}

// Doubles the level's buffer (the first is kFirstBufferSize bytes), up to
// the largest; false, reported, when it cannot grow.
bool CDirectorySurvey::GrowBuffer(Level& level) {
    const ULONG size = level.bufferSize ? level.bufferSize * 2 : kFirstBufferSize;
    level.buffer.reset();  // the smaller buffer goes before the larger one is taken
    level.bufferSize = 0;
    if (size / 2 >= kNoGrowthFrom) {
        Report(L"Insufficient Memory to read directory.");
        return false;
    }
    level.buffer.reset(new (std::nothrow) BYTE[size]);
    if (!level.buffer) {
        Report(L"Insufficient Memory to read directory.");
        return false;
    }
    level.bufferSize = size;
    return true;
}

// Whether level (the deepest) is a directory that is already open further
// up the current path; if not, it joins the path. The file index is read
// for every directory; the volume serial numbers, slow to read on some
// systems, only when an open directory has the same index.
//
// Some file systems give no index that tells folders apart (none, 0, all
// ones, or one value for every folder, seen when a folder that is no link
// has its parent's): from then on a link is compared with the folders
// above it by the path it resolves to, and folders nested more than
// kMaxUnidentifiedDepth deep in such folders are reported and not walked,
// since they may lead back up in a way no path shows.
bool CDirectorySurvey::IsOnPath(Level& level) {
    const size_t depth = m_levels.size() - 1;
    DWORD error = 0;
    const bool usable = ReadKey(level, &error);
    if (error != 0 && !m_identityFailureReported) {
        // Said once a survey: a file system that cannot tell one folder's
        // identity usually cannot tell any, and a report for each would
        // bury the others.
        m_identityFailureReported = true;
        std::wstring text = L"Unable to read the folder's file index. Error=";
        AppendDecimalAndHex(text, error);
        text += L"; a loop through folders without one is found only after " + std::to_wstring(kMaxUnidentifiedDepth) +
                L" nested folders.\n";
        Report(text);
    }
    if (usable && !m_indexesUnreliable) {
        const Level* parent = depth > 0 ? &m_levels[depth - 1] : nullptr;
        if (parent && !level.link && parent->onPath && parent->key == level.key) m_indexesUnreliable = true;
        else return KnownOnPath(level);
    }
    if (level.link && LeadsBackUp(level)) return true;
    if (m_unidentifiedLevels >= kMaxUnidentifiedDepth) {
        Report(L"Not walked: nothing tells this folder apart from the " + std::to_wstring(kMaxUnidentifiedDepth) +
               L" folders above it (the file system gives no file index), so it may lead back to one of them.\n");
        return true;
    }
    level.unidentified = true;
    ++m_unidentifiedLevels;
    return false;
}

// IsOnPath for a level with a usable key.
bool CDirectorySurvey::KnownOnPath(Level& level) {
    auto [first, last] = m_onPath.equal_range(level.key);
    for (auto it = first; it != last; ++it)
        if (SameDirectory(m_levels[it->second], level)) return true;
    m_onPath.emplace(level.key, m_levels.size() - 1);
    level.onPath = true;
    return false;
}

// Whether the link level resolves to the same path as a folder above it.
bool CDirectorySurvey::LeadsBackUp(Level& level) {
    const auto finalPath = [this](Level& l) -> const std::wstring& {
        if (!l.finalPath) l.finalPath = m_files.FinalPath(l.handle);
        return *l.finalPath;
    };
    const std::wstring& target = finalPath(level);
    if (target.empty()) return false;
    for (size_t i = 0; i + 1 < m_levels.size(); ++i) {
        Level& above = m_levels[i];
        if (above.handle == INVALID_HANDLE_VALUE) continue;
        const std::wstring& path = finalPath(above);
        if (path.size() == target.size() &&
            ::CompareStringOrdinal(path.data(), static_cast<int>(path.size()), target.data(),
                                   static_cast<int>(target.size()), TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

// The key is the file index from FileInternalInformation when the native
// table offers it, else the index of the full identity. Whether the key
// tells folders apart; *error is set when neither could be read.
bool CDirectorySurvey::ReadKey(Level& level, DWORD* error) {
    constexpr ULONG kFileInternalInformation = 6;
    if (m_pKernelIf && m_pKernelIf->NtQueryInformationFile) {
        KernelIf::IO_STATUS_BLOCK_T status{};
        LARGE_INTEGER index{};
        if (m_pKernelIf->NtQueryInformationFile(level.handle, &status, &index, sizeof index,
                                                kFileInternalInformation) >= 0) {
            level.key = static_cast<ULONGLONG>(index.QuadPart);
            return UsableIndex(level.key);
        }
    }
    FileIdentity identity;
    if (!m_files.Identify(level.handle, &identity)) {
        *error = m_files.LastError();
        if (*error == 0) *error = ERROR_INVALID_FUNCTION;
        return false;
    }
    level.identity = identity;
    level.key = identity.fileIndex;
    return UsableIndex(level.key) || identity.fileIndexHigh != 0;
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
// fails, or the answer holds a record that does not fit it.
const EntryRecord* CDirectorySurvey::NextRecord(Level& level) {
    while (level.next >= level.answerBytes) {
        if (level.state != ListingState::Reading) return nullptr;
        const LONG status = Query(level, false);
        if (status == kStatusNoMoreFiles) {
            level.state = ListingState::Complete;
            return nullptr;
        }
        if (status == kStatusInfoLengthMismatch || status == kStatusBufferOverflow) {
            if (!GrowBuffer(level)) {
                level.state = ListingState::Failed;
                return nullptr;
            }
            continue;
        }
        if (status < 0) {
            ReportQueryFailure(status);
            level.state = ListingState::Failed;
            return nullptr;
        }
        // A success without a record is asked once more; a second one ends
        // the listing (a driver that answers so would otherwise be asked
        // forever).
        if (level.answerBytes == 0 && ++level.emptyAnswers > 1) {
            level.state = ListingState::Complete;
            return nullptr;
        }
        if (level.answerBytes != 0) level.emptyAnswers = 0;
    }
    const wchar_t* fault = DecodeEntryRecord(m_infoClass, level.buffer.get(), level.answerBytes, level.next, m_entry);
    if (fault) {
        std::wstring text = L"Error getting directory info. Invalid record at offset ";
        text += std::to_wstring(level.next);
        text += L" of ";
        text += std::to_wstring(level.answerBytes);
        text += L" bytes: ";
        text += fault;
        text += L".\n";
        Report(text);
        level.state = ListingState::Failed;
        level.next = level.answerBytes;
        return nullptr;
    }
    level.next = m_entry.nextEntryOffset == 0 ? level.answerBytes : level.next + m_entry.nextEntryOffset;
    return &m_entry;
}

// Ends the deepest level: expands its row when the listing is complete,
// closes the directory and finishes the directory's own row.
void CDirectorySurvey::LeaveDirectory() {
    Level& level = m_levels.back();
    if (level.state == ListingState::Complete) m_sink.ListingComplete(level.parent);
    CloseLevel(level);
    if (level.onPath) {
        auto [first, last] = m_onPath.equal_range(level.key);
        for (auto it = first; it != last; ++it)
            if (it->second == m_levels.size() - 1) {
                m_onPath.erase(it);
                break;
            }
    }
    if (level.unidentified) --m_unidentifiedLevels;
    std::optional<RowTexts> row = std::move(level.row);
    m_path.resize(level.pathLength);
    m_levels.pop_back();
    if (row) {
        m_sink.DirectoryDone(row->item, RowOf(*row, true));
        m_path.resize(row->listingPathLength);
    }
}

void CDirectorySurvey::BeginEntry(size_t listingPathLength, HANDLE listing, const EntryRecord& record,
                                  RowId parent) {
    const std::wstring_view name = record.name;
    if (name == L"." || name == L"..") return;

    // The full path, unchanged: a path ending in a backslash gives two.
    m_path.resize(listingPathLength);
    m_path += L'\\';
    m_path += name;

    // The texts are built in m_row, whose buffers serve row after row; a
    // directory's row moves into its level while the directory is walked.
    // Every text is final before the row is added, a directory's too.
    RowTexts& row = m_row;
    row.listingPathLength = listingPathLength;
    const std::wstring_view shortName = record.ShortName();
    shortName.copy(row.shortName, shortName.size());
    row.shortName[shortName.size()] = L'\0';
    const DWORD attributes = record.attributes;
    row.attributeText.clear();
    AppendAttributeText(row.attributeText, attributes);
    // For a reparse point the file system puts the reparse tag where the
    // extended-attribute length would be, unless the class has a field of
    // its own for the tag: the column shows the tag either way.
    const bool reparsePoint = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const ULONG extended = reparsePoint && record.hasReparseTag ? record.reparseTag : record.eaSize;
    row.extended = reparsePoint ? L"ReparseTag=" : L"EaInformationLength=";
    AppendDecimalAndHex(row.extended, extended);
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    row.link = reparsePoint;
    row.size.clear();
    if (directory) row.size = L" - ";
    else AppendSizeText(row.size, record.endOfFile);
    row.onDisk = row.size;
    row.attributes = attributes;
    row.eaSize = extended;
    row.sizeBytes = row.onDiskBytes = directory ? -1 : record.endOfFile;
    if (attributes & FILE_ATTRIBUTE_SPARSE_FILE) {
        const auto open = [&](DWORD flags) {
            DWORD error = 0;
            return OpenEntry(listing, listingPathLength + 1, flags, &error);
        };
        AppendSparseRanges(m_files, open, attributes, row.size, row.onDisk, &row.sizeBytes, &row.onDiskBytes);
    }

    row.record = record;
    row.record.name = {};   // the answer's buffer is reused; the path has the name
    row.item = m_sink.AddRow(parent, RowOf(row, directory));
    // A sink that cannot take the row (a tree-list out of memory) ends the
    // walk as running out of memory does: its entries would have no parent.
    if (row.item == kNoRow) throw std::bad_alloc();
    ++m_totals.entries;
    if (directory) ++m_totals.directories;
    else m_totals.bytes += record.endOfFile;
    if (directory) {
        EnterDirectory(row.item, std::move(row), listing);
        return;
    }
    m_path.resize(listingPathLength);
}

// The row whose full path is m_path.
SurveyRow CDirectorySurvey::RowOf(const RowTexts& row, bool directory) const {
    SurveyRow out;
    out.path = m_path;
    out.depth = m_levels.size();
    out.directory = directory;
    out.cells[0] = out.path.substr(row.listingPathLength + 1);
    out.cells[1] = row.shortName;
    out.cells[2] = row.size;
    out.cells[3] = row.onDisk;
    out.cells[4] = row.attributeText;
    out.cells[5] = row.extended;
    out.sizeBytes = row.sizeBytes;
    out.onDiskBytes = row.onDiskBytes;
    out.attributes = row.attributes;
    out.eaSize = row.eaSize;
    out.record = &row.record;
    return out;
}

LONG CDirectorySurvey::Query(Level& level, bool restartScan) {
    level.answerBytes = 0;
    level.next = 0;
    ListingAnswer answer;
    if (m_engine && m_engine->NextAnswer(level.listing, &answer)) {
        // A worker asked this query with a buffer of the same size: its
        // buffer becomes the level's.
        if (answer.bufferSize == level.bufferSize) level.buffer.swap(answer.buffer);
        else std::copy_n(answer.buffer.get(), std::min(answer.bufferSize, level.bufferSize), level.buffer.get());
        if (answer.status >= 0) level.answerBytes = std::min(answer.bytes, level.bufferSize);
        return answer.status;
    }
    if (!m_pKernelIf || !m_pKernelIf->NtQueryDirectoryFile) return -1;
    KernelIf::IO_STATUS_BLOCK_T status{};
    const LONG result = m_pKernelIf->NtQueryDirectoryFile(
        level.handle, nullptr, nullptr, nullptr, &status, level.buffer.get(), level.bufferSize,
        static_cast<ULONG>(m_infoClass), FALSE, nullptr, restartScan ? TRUE : FALSE);
    // An answer is never taken to be longer than the buffer it was written to.
    if (result >= 0) level.answerBytes = static_cast<ULONG>(std::min<ULONG_PTR>(status.Information, level.bufferSize));
    if (m_engine && result >= 0) m_engine->Discover(level.listing, level.buffer.get(), level.answerBytes);
    return result;
}

// A class other than the default that the file system refuses is named,
// so that the user knows to choose another one: the survey never falls
// back to a class that was not asked for.
void CDirectorySurvey::ReportQueryFailure(LONG status) {
    if (m_infoClass != InfoClass::Both &&
        (status == kStatusInvalidInfoClass || status == kStatusNotSupported || status == kStatusInvalidParameter)) {
        std::wstring text = L"The file system does not answer the directory query with ";
        text += InfoClassName(m_infoClass);
        text += L" here; choose another information class. Error=";
        AppendDecimalAndHex(text, static_cast<ULONG>(status));
        text += L'\n';
        Report(text);
        return;
    }
    std::wstring text = L"Error getting directory info. Error=";
    AppendDecimalAndHex(text, static_cast<ULONG>(status));
    text += L'\n';
    Report(text);
}

void CDirectorySurvey::Report(const std::wstring& text) {
    ++m_totals.errors;
    m_report(text);
}

}  // namespace Survey
