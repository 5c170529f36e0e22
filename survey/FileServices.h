// The file-system calls the survey makes besides the native directory
// query. The default is the real Win32 call; tests put a fake in its place.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "KernelIf.h"

namespace Survey {

// The 16-byte range record of FSCTL_QUERY_ALLOCATED_RANGES.
static_assert(sizeof(FILE_ALLOCATED_RANGE_BUFFER) == 16);
static_assert(offsetof(FILE_ALLOCATED_RANGE_BUFFER, Length) == 8);

// What tells two open directories apart: the volume's serial number and
// the file's index on it (up to 128 bits).
struct FileIdentity {
    ULONGLONG volumeSerial = 0;
    ULONGLONG fileIndex = 0;
    ULONGLONG fileIndexHigh = 0;
    bool operator==(const FileIdentity&) const = default;
};

class FileServices {
public:
    virtual ~FileServices() = default;

    // CreateFileW for reading (FILE_GENERIC_READ, sharing read and write,
    // OPEN_EXISTING) with the given flags; INVALID_HANDLE_VALUE on failure.
    virtual HANDLE Open(const wchar_t* path, DWORD flags);
    // The full path of a path as the system resolves it (GetFullPathNameW:
    // "Z:" is the current folder of drive Z:, "dir\.." its parent); the path
    // itself when it cannot be resolved.
    virtual std::wstring FullPath(const std::wstring& path);
    // The size read from the handle (GetFileSize, both halves); -1, with
    // the error for LastError, when it cannot be read.
    virtual long long Size(HANDLE file);
    // The compressed size of the open file (for a sparse file, the bytes
    // its allocated ranges take), as GetCompressedFileSizeW reads it; the
    // file's size where the file system keeps no such figure; -1 as Size.
    virtual long long CompressedSize(HANDLE file);
    // FSCTL_QUERY_ALLOCATED_RANGES, synchronous.
    virtual bool QueryAllocatedRanges(HANDLE file, const FILE_ALLOCATED_RANGE_BUFFER& from,
                                      FILE_ALLOCATED_RANGE_BUFFER* answer, DWORD answerBytes,
                                      DWORD* bytesReturned);
    // Volume serial number and file index of the open file.
    virtual bool Identify(HANDLE file, FileIdentity* identity);
    // The path the system resolved the open file to, every link followed
    // (GetFinalPathNameByHandleW); empty when it cannot be read.
    virtual std::wstring FinalPath(HANDLE file);
    virtual void Close(HANDLE file);
    // The error number of the last failed call above.
    virtual DWORD LastError();

    static FileServices& System();
};

// Opens name, one component exactly as a directory's listing gives it, in
// the open directory `directory`, through the table's native open relative
// to the directory's handle, so that no Win32 path rule (trailing dots and
// spaces dropped, device names such as "con") rewrites it. Access, sharing
// and flags are those of FileServices::Open. On failure the result is
// INVALID_HANDLE_VALUE and *error the Win32 error number of the status;
// without the native open in the table, ERROR_PROC_NOT_FOUND.
HANDLE OpenInDirectory(const KernelIf::CKernelIf& table, HANDLE directory, std::wstring_view name,
                       DWORD flags, DWORD* error);

// The same with the native open given as it is.
using NativeOpenFile = decltype(KernelIf::CKernelIf::ZwOpenFile);
HANDLE OpenInDirectory(NativeOpenFile openFile, HANDLE directory, std::wstring_view name, DWORD flags,
                       DWORD* error);

// The Win32 error number of a native status (RtlNtStatusToDosError).
DWORD ErrorOfStatus(LONG status);

// Enables the backup privilege for the process, which lets the survey's
// opens with backup semantics pass the access checks the privilege covers.
// A failure is not reported: the survey then has the user's own rights.
void EnableBackupPrivilege();

}  // namespace Survey
