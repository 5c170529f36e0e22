/*
 * Wraps the Windows calls that open, measure and identify files, and opens names relative to a
 * directory handle through the native interface. Most FileServices failures leave their reason in
 * the thread's last error, so LastError must be asked before another call replaces it.
 * OpenInDirectory reports through its error argument instead, translating native statuses with
 * ErrorOfStatus. Both ways of opening answer INVALID_HANDLE_VALUE on failure, and the caller
 * closes the handles it gets.
 */
#include "FileServices.h"

#include <cstring>

#include "KernelIf.h"

namespace Survey {

namespace {

// The FileCompressionInfo answer of GetFileInformationByHandleEx.
constexpr int kFileCompressionInfo = 8;
struct FileCompressionInfoRecord {
    LARGE_INTEGER CompressedFileSize;
    WORD CompressionFormat;
    UCHAR CompressionUnitShift;
    UCHAR ChunkShift;
    UCHAR ClusterShift;
    UCHAR Reserved[3];
};
// The system fills this structure byte for byte, so its size must match the system's own.
static_assert(sizeof(FileCompressionInfoRecord) == 16);

// Options of the native open.
constexpr ULONG kFileSynchronousIoNonalert = 0x20;
constexpr ULONG kFileOpenForBackupIntent = 0x4000;
constexpr ULONG kFileOpenReparsePoint = 0x200000;

// The FileIdInfo answer of GetFileInformationByHandleEx.
constexpr int kFileIdInfo = 18;
struct FileIdInfoRecord {
    ULONGLONG VolumeSerialNumber;
    BYTE FileId[16];
};
static_assert(sizeof(FileIdInfoRecord) == 24);

}  // namespace

// Deletion is not shared: while the handle is open, others cannot open the file for deleting or
// renaming.
HANDLE FileServices::Open(const wchar_t* path, DWORD flags) {
    return ::CreateFileW(path, FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

std::wstring FileServices::FullPath(const std::wstring& path) {
    if (path.empty()) return path;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        // On success the length leaves out the terminating zero, so it is below the buffer's size;
        // otherwise it is the size needed. A path of 300 characters answers 301 to the first call
        // with 260, then 300 to the second.
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // the size asked for, with its terminating zero
    }
}

long long FileServices::Size(HANDLE file) {
    DWORD high = 0;
    ::SetLastError(NO_ERROR);
    DWORD low = ::GetFileSize(file, &high);
    // All ones in the low half is a size too, unless an error is set.
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return -1;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. A high half of 1
    // and a low half of 0 give 4,294,967,296.
    return static_cast<long long>((static_cast<ULONGLONG>(high) << 32) | low);
}

// GetCompressedFileSizeW asks the file system the same question of a file
// it opens by path; asking the open handle needs no path, so that names a
// Win32 path cannot express are answered too.
long long FileServices::CompressedSize(HANDLE file) {
    FileCompressionInfoRecord info;
    if (::GetFileInformationByHandleEx(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileCompressionInfo), &info,
                                       sizeof info))
        return info.CompressedFileSize.QuadPart;
    // Where the file system does not answer the query, the plain size stands in, or -1 if that
    // fails too.
    return Size(file);
}

bool FileServices::QueryAllocatedRanges(HANDLE file, const FILE_ALLOCATED_RANGE_BUFFER& from,
                                        FILE_ALLOCATED_RANGE_BUFFER* answer, DWORD answerBytes,
                                        DWORD* bytesReturned) {
    FILE_ALLOCATED_RANGE_BUFFER input = from;
    // Also false with ERROR_MORE_DATA when the ranges do not all fit; the answer then holds the
    // first of them, and bytesReturned says how much was filled.
    return ::DeviceIoControl(file, FSCTL_QUERY_ALLOCATED_RANGES, &input, sizeof input, answer,
                             answerBytes, bytesReturned, nullptr) != FALSE;
}

// The file-id class first, for the whole 128-bit index some file systems
// use; systems before Windows 8 refuse it and get the older call.
bool FileServices::Identify(HANDLE file, FileIdentity* identity) {
    FileIdInfoRecord id;
    if (::GetFileInformationByHandleEx(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileIdInfo), &id, sizeof id)) {
        identity->volumeSerial = id.VolumeSerialNumber;
        // The 16 bytes are split into two halves, the low one first.
        std::memcpy(&identity->fileIndex, id.FileId, 8);
        std::memcpy(&identity->fileIndexHigh, id.FileId + 8, 8);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info)) return false;
    // This call gives a 32-bit serial where the newer one gives 64 bits, so identities from the
    // two calls need not match for the same file.
    identity->volumeSerial = info.dwVolumeSerialNumber;
    identity->fileIndex = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity->fileIndexHigh = 0;
    return true;
}

std::wstring FileServices::FinalPath(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // Asks for the path in its device form, which also exists for volumes without a drive
        // letter.
        const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);  // the room asked for, the terminating zero included
    }
}

void FileServices::Close(HANDLE file) { ::CloseHandle(file); }

DWORD FileServices::LastError() { return ::GetLastError(); }

FileServices& FileServices::System() {
    // Constructed on the first call and shared by all callers.
    static FileServices system;
    return system;
}

HANDLE OpenInDirectory(const KernelIf::CKernelIf& table, HANDLE directory, std::wstring_view name,
                       DWORD flags, DWORD* error) {
    return OpenInDirectory(table.ZwOpenFile, directory, name, flags, error);
}

HANDLE OpenInDirectory(NativeOpenFile openFile, HANDLE directory, std::wstring_view name, DWORD flags,
                       DWORD* error) {
    if (!openFile) {
        *error = ERROR_PROC_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // The length field is 16 bits wide and counts bytes, so the longest name is 32,767 characters.
    if (name.size() * sizeof(wchar_t) > 0xFFFE) {  // more than a counted string holds
        *error = ERROR_FILENAME_EXCED_RANGE;
        return INVALID_HANDLE_VALUE;
    }
    KernelIf::UNICODE_STRING_T objectName;
    // In bytes, so "abc" gives 6. The string is counted, and the name needs no terminating zero.
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    objectName.Buffer = const_cast<wchar_t*>(name.data());
    KernelIf::OBJECT_ATTRIBUTES_T attributes{};
    attributes.Length = sizeof attributes;
    // The name is resolved from this open directory and skips Win32 path parsing, which would for
    // instance strip a trailing dot.
    attributes.RootDirectory = directory;
    attributes.ObjectName = &objectName;
    // Makes reads on the handle wait for completion. The native open requires SYNCHRONIZE access
    // for this option, which FILE_GENERIC_READ includes.
    ULONG options = kFileSynchronousIoNonalert;
    // Only these two Win32 flags are translated; others passed in flags have no effect here.
    if (flags & FILE_FLAG_BACKUP_SEMANTICS) options |= kFileOpenForBackupIntent;
    if (flags & FILE_FLAG_OPEN_REPARSE_POINT) options |= kFileOpenReparsePoint;
    KernelIf::IO_STATUS_BLOCK_T io{};
    HANDLE handle = nullptr;
    const LONG status = openFile(&handle, FILE_GENERIC_READ, &attributes, &io,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, options);
    // Error and warning statuses have the top bit set and are negative; success and informational
    // ones are not.
    if (status < 0) {
        *error = ErrorOfStatus(status);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

DWORD ErrorOfStatus(LONG status) {
    using Convert = ULONG(NTAPI*)(LONG);
    // Looked up once, on first use; a failed lookup is kept as well.
    static const Convert convert = [] {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll ? reinterpret_cast<Convert>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                     : nullptr;
    }();
    // The fallback is the same code that RtlNtStatusToDosError gives for a status it cannot map.
    return convert ? convert(status) : ERROR_MR_MID_NOT_FOUND;
}

// Lets later opens with backup semantics read what the account's own permissions would deny. It
// only switches on a privilege the process token already holds, reports no failure, and does not
// affect handles opened before.
void EnableBackupPrivilege() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
    TOKEN_PRIVILEGES privileges{};
    ::LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &privileges.Privileges[0].Luid);
    // TOKEN_PRIVILEGES has room for exactly one entry, so no larger buffer is needed.
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    ::CloseHandle(token);
}

}  // namespace Survey
