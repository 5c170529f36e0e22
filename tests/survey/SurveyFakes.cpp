/*
 * Answers the survey's file calls and native directory queries from the directories and files a
 * test puts in a FakeVolume. An open copies the directory's description or keeps the file's path
 * under a new handle, and later calls find their answers through that handle until Close drops it.
 * The native functions have no object parameter, so they reach the volume through one global
 * pointer set by the constructor; one volume can be in use at a time. Native opens and path opens
 * meet in OpenAt, and native directory queries go through Query, which builds its records with
 * WriteRecord.
 */
#include "SurveyFakes.h"

#include <algorithm>
#include <cstring>

namespace surveytest {

namespace {
FakeVolume* g_volume = nullptr;

// Where each class keeps what differs between them, as documented (0: the
// class has no such field); the fields up to offset 68 are common.
struct ClassLayout {
    ULONG informationClass, shortNameLength, shortName, reparseTag, fileId, fileIdBytes, name;
};
constexpr ClassLayout kLayouts[] = {
    {3, 68, 70, 0, 0, 0, 94},      // FileBothDirectoryInformation
    {37, 68, 70, 0, 96, 8, 104},   // FileIdBothDirectoryInformation
    {60, 0, 0, 68, 72, 16, 88},    // FileIdExtdDirectoryInformation
};

const ClassLayout* LayoutOf(ULONG informationClass) {
    for (const ClassLayout& layout : kLayouts)
        if (layout.informationClass == informationClass) return &layout;
    return nullptr;
}

// Copies bytewise, so the target needs no alignment for T. T sets how many bytes are written, so
// it must match the width of the field.
template <typename T>
void Put(BYTE* at, T value) {
    std::memcpy(at, &value, sizeof value);
}
}  // namespace

ULONG WriteRecord(const FakeEntry& entry, BYTE* buffer, ULONG informationClass, ULONG* end) {
    const ClassLayout& c = *LayoutOf(informationClass);
    const ULONG nameBytes = static_cast<ULONG>(entry.name.size() * sizeof(WCHAR));
    // Rounds up to 8 bytes so that the next record starts aligned: a 10-character name in class 3
    // ends at 94 + 20 = 114, and the record takes 120.
    const ULONG size = (c.name + nameBytes + 7) & ~7u;
    // Zeroing gives the times, the padding and the link to a next record their 0; Query fills in
    // the link when another record follows.
    std::memset(buffer, 0, size);
    Put(buffer + 40, entry.endOfFile);
    Put(buffer + 48, entry.endOfFile);
    Put<ULONG>(buffer + 56, entry.attributes);
    Put(buffer + 60, nameBytes);
    // A class with a tag field of its own gives a reparse point's tag there
    // and its EA size (none) where the others give the tag.
    const bool tagField = c.reparseTag && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    Put<ULONG>(buffer + 64, tagField ? 0 : entry.eaSize);
    if (c.shortNameLength) {
        // The field holds 12 characters, so the copy stops there, while the length byte states the
        // whole name: 13 characters give a length of 26 with 24 bytes copied.
        const size_t shortChars = std::min<size_t>(entry.shortName.size(), 12);
        buffer[c.shortNameLength] = static_cast<BYTE>(entry.shortName.size() * sizeof(WCHAR));
        std::memcpy(buffer + c.shortName, entry.shortName.data(), shortChars * sizeof(WCHAR));
    }
    if (c.reparseTag) Put(buffer + c.reparseTag, entry.reparseTag);
    if (c.fileIdBytes) std::memcpy(buffer + c.fileId, entry.fileId, c.fileIdBytes);
    std::memcpy(buffer + c.name, entry.name.data(), nameBytes);
    if (end) *end = c.name + nameBytes;
    return size;
}

FakeVolume::FakeVolume() {
    g_volume = this;
    m_kernelIf.NtQueryDirectoryFile = QueryDirectoryFile;
    m_kernelIf.NtQueryInformationFile = QueryInformationFile;
    m_kernelIf.ZwOpenFile = OpenFile;
}

FakeVolume::~FakeVolume() { g_volume = nullptr; }

// Returns a copy, so each open handle has its own: a later change to `directories` does not reach
// a handle already open.
std::optional<FakeDirectory> FakeVolume::Directory(const std::wstring& path, size_t) {
    auto it = directories.find(path);
    if (it == directories.end()) return std::nullopt;
    return it->second;
}

std::wstring FakeVolume::FullPath(const std::wstring& path) {
    auto it = fullPaths.find(path);
    return it == fullPaths.end() ? path : it->second;
}

HANDLE FakeVolume::Open(const wchar_t* path, DWORD flags) { return OpenAt(path, 0, flags, false); }

HANDLE FakeVolume::OpenAt(const std::wstring& path, size_t depth, DWORD flags, bool relative) {
    if (keepPaths) opens.push_back({path, flags, relative});
    auto error = openErrors.find(path);
    if (error != openErrors.end()) {
        m_lastError = error->second;
        return INVALID_HANDLE_VALUE;
    }
    OpenObject object;
    object.directory = Directory(path, depth);
    if (!object.directory && !files.count(path)) {
        m_lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    object.depth = depth;
    // A file keeps its path even without keepPaths, since Size, CompressedSize and
    // QueryAllocatedRanges look it up by path.
    if (keepPaths || !object.directory) object.path = path;
    // Values count up from 0x1004 and are not reused, so a closed handle stays unknown and a
    // second Close of it is counted.
    HANDLE handle = reinterpret_cast<HANDLE>(m_nextHandle += 4);
    m_open.emplace(handle, std::move(object));
    return handle;
}

long long FakeVolume::Size(HANDLE file) {
    const FakeFile& fake = files.at(m_open.at(file).path);
    if (fake.sizeError) m_lastError = fake.sizeError;
    return fake.sizeError ? -1 : fake.size;
}

long long FakeVolume::CompressedSize(HANDLE file) {
    const FakeFile& fake = files.at(m_open.at(file).path);
    if (fake.compressedSizeError) m_lastError = fake.compressedSizeError;
    return fake.compressedSizeError ? -1 : fake.compressedSize;
}

bool FakeVolume::QueryAllocatedRanges(HANDLE file, const FILE_ALLOCATED_RANGE_BUFFER& from,
                                      FILE_ALLOCATED_RANGE_BUFFER* answer, DWORD answerBytes,
                                      DWORD* bytesReturned) {
    rangeRequests.push_back(from);
    FakeFile& fake = files.at(m_open.at(file).path);
    *bytesReturned = 0;
    // The request was added above, so the count includes it and 1 means the first. It runs over
    // the whole volume, not per handle, and a failOnRequest of 0 never matches.
    if (static_cast<int>(rangeRequests.size()) == fake.failOnRequest) {
        m_lastError = fake.failError;
        return false;
    }
    const size_t room = std::min<size_t>(answerBytes / sizeof *answer, fake.rangesPerAnswer);
    const long long end = from.FileOffset.QuadPart + from.Length.QuadPart;
    size_t count = 0;
    for (const FILE_ALLOCATED_RANGE_BUFFER& range : fake.ranges) {
        const long long rangeEnd = range.FileOffset.QuadPart + range.Length.QuadPart;
        // Both intervals are half-open, so a request that starts where a range ends does not get
        // that range again. A range that overlaps is returned whole, not clipped to the request.
        if (rangeEnd <= from.FileOffset.QuadPart || range.FileOffset.QuadPart >= end) continue;
        // Tested when a further matching range turns up, so an answer that is exactly full is
        // still a success. On ERROR_MORE_DATA the ranges copied so far and their byte count stand.
        if (count == room) {
            m_lastError = ERROR_MORE_DATA;
            return false;
        }
        answer[count++] = range;
        *bytesReturned = static_cast<DWORD>(count * sizeof *answer);
    }
    return true;
}

// A directory's given identity, else one of its open handle (distinct for
// every open folder, as on a volume with file indexes).
std::optional<Survey::FileIdentity> FakeVolume::IdentityOf(HANDLE handle, const OpenObject& object) {
    if (!object.directory || object.directory->identityUnreadable) return std::nullopt;
    if (object.directory->identity) return object.directory->identity;
    // The handle's value makes it unique per open, so the same folder opened twice gets two
    // identities; a test that needs them equal must set `identity`.
    return Survey::FileIdentity{0x5EED, reinterpret_cast<ULONG_PTR>(handle), 0};
}

bool FakeVolume::Identify(HANDLE file, Survey::FileIdentity* identity) {
    const auto known = IdentityOf(file, m_open.at(file));
    if (!known) {
        m_lastError = ERROR_INVALID_FUNCTION;
        return false;
    }
    *identity = *known;
    return true;
}

std::wstring FakeVolume::FinalPath(HANDLE file) {
    const OpenObject& object = m_open.at(file);
    return object.directory && !object.directory->finalPath.empty() ? object.directory->finalPath : object.path;
}

void FakeVolume::Close(HANDLE file) {
    if (!m_open.erase(file)) ++badCloses;
}

LONG NTAPI FakeVolume::QueryDirectoryFile(HANDLE handle, HANDLE event, KernelIf::PIO_APC_ROUTINE_T apc,
                                          PVOID apcContext, KernelIf::IO_STATUS_BLOCK_T* status,
                                          PVOID buffer, ULONG length, ULONG informationClass,
                                          BOOLEAN single, KernelIf::UNICODE_STRING_T* fileName,
                                          BOOLEAN restartScan) {
    FakeVolume& volume = *g_volume;
    auto it = volume.m_open.find(handle);
    QueryCall call{it == volume.m_open.end() ? L"" : it->second.path,
                   event, reinterpret_cast<void*>(apc), apcContext, length, informationClass,
                   single, fileName, restartScan, 0};
    // The order decides what a test sees: a call refused in one of these branches does not reach
    // Query, so it neither counts toward failOnCall nor moves the cursor.
    if (it == volume.m_open.end()) call.status = static_cast<LONG>(0xC0000008);  // invalid handle
    else if (auto refused = volume.refusedClasses.find(informationClass); refused != volume.refusedClasses.end())
        call.status = refused->second;
    else if (!LayoutOf(informationClass)) call.status = static_cast<LONG>(0xC0000003);  // invalid info class
    else call.status = volume.Query(it->second, status, static_cast<BYTE*>(buffer), length, informationClass, restartScan);
    volume.queries.push_back(call);
    return call.status;
}

LONG NTAPI FakeVolume::QueryInformationFile(HANDLE handle, KernelIf::IO_STATUS_BLOCK_T* status, PVOID buffer,
                                            ULONG length, ULONG informationClass) {
    const OpenObject& object = g_volume->m_open.at(handle);
    status->Information = 0;
    const ULONG kFileInternalInformation = 6;
    const auto identity = IdentityOf(handle, object);
    if (informationClass != kFileInternalInformation || length < 8 || !identity)
        return static_cast<LONG>(0xC000000D);  // invalid parameter
    const ULONGLONG index = identity->fileIndex;
    std::memcpy(buffer, &index, 8);
    status->Information = 8;
    return 0;
}

namespace {

// The native status of a failed open's Win32 error, as the system reports it.
LONG StatusOfError(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED: return static_cast<LONG>(0xC0000022);
    case ERROR_PATH_NOT_FOUND: return static_cast<LONG>(0xC000003A);
    case ERROR_FILE_NOT_FOUND: return static_cast<LONG>(0xC0000034);
    default: return static_cast<LONG>(0xC0000001);  // unsuccessful
    }
}

}  // namespace

LONG NTAPI FakeVolume::OpenFile(PHANDLE handle, ACCESS_MASK access, PVOID attributes,
                                KernelIf::IO_STATUS_BLOCK_T* status, ULONG share, ULONG options) {
    FakeVolume& volume = *g_volume;
    const auto& object = *static_cast<const KernelIf::OBJECT_ATTRIBUTES_T*>(attributes);
    if (object.Length != sizeof object || access != FILE_GENERIC_READ ||
        share != (FILE_SHARE_READ | FILE_SHARE_WRITE) || !(options & 0x20) || !object.ObjectName)
        return static_cast<LONG>(0xC000000D);  // invalid parameter: not the open the survey makes
    auto parent = volume.m_open.find(object.RootDirectory);
    if (parent == volume.m_open.end()) return static_cast<LONG>(0xC0000008);  // invalid handle
    // The native length is in bytes and the buffer need not end in a null, so the count is passed:
    // 20 bytes are 10 characters.
    const std::wstring name(object.ObjectName->Buffer, object.ObjectName->Length / sizeof(WCHAR));
    // Without keepPaths the open gets an empty path, and Directory has the depth alone to go by.
    const std::wstring path = volume.keepPaths ? parent->second.path + L'\\' + name : std::wstring();
    DWORD flags = 0;
    if (options & 0x4000) flags |= FILE_FLAG_BACKUP_SEMANTICS;
    if (options & 0x200000) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    *handle = volume.OpenAt(path, parent->second.depth + 1, flags, true);
    status->Information = 0;
    return *handle == INVALID_HANDLE_VALUE ? StatusOfError(volume.m_lastError) : 0;
}

LONG FakeVolume::Query(OpenObject& object, KernelIf::IO_STATUS_BLOCK_T* status, BYTE* buffer,
                       ULONG length, ULONG informationClass, BOOLEAN restartScan) {
    status->Information = 0;
    if (!object.directory) return static_cast<LONG>(0xC0000103);  // not a directory
    const FakeDirectory& dir = *object.directory;
    // Counted per handle before the other checks, so a query refused for its buffer size counts
    // too. The first is 1, so a failOnCall of 0 never matches.
    if (++object.calls == dir.failOnCall) return dir.failStatus;
    if (length < dir.needsBuffer) return dir.tooSmallStatus;
    if (dir.alwaysEmpty) return 0;
    if (restartScan) object.cursor = 0;
    if (object.cursor == dir.entries.size()) return Survey::kStatusNoMoreFiles;
    ULONG used = 0;
    ULONG last = 0;
    ULONG end = 0;  // the end of the last record, without its padding
    size_t written = 0;
    // A record's size is known once it is written, so it is built here and copied if it fits. The
    // array must hold the longest record: with the name at 104, up to 460 characters.
    BYTE scratch[1024];
    while (object.cursor < dir.entries.size() && written < dir.perAnswer) {
        ULONG recordEnd = 0;
        const ULONG size = WriteRecord(dir.entries[object.cursor], scratch, informationClass, &recordEnd);
        if (used + size > length) break;  // stop at the first record that does not fit
        std::memcpy(buffer + used, scratch, size);
        // Links the previous record to this one by the distance between their starts; the last
        // record keeps its 0.
        if (written) Put<ULONG>(buffer + last, used - last);
        last = used;
        end = used + recordEnd;
        used += size;
        ++written;
        ++object.cursor;
    }
    // Leaves out the last record's padding: a single 10-character name in class 3 reports 114
    // bytes, though 120 were written.
    status->Information = end;
    return 0;
}

}  // namespace surveytest
