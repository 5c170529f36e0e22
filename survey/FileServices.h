// The file-system calls the survey makes besides the native directory
// query. The default is the real Win32 call; tests put a fake in its place.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstddef>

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
    // The size read from the handle (GetFileSize, both halves).
    virtual long long Size(HANDLE file);
    // GetCompressedFileSizeW of the path, both halves.
    virtual long long CompressedSize(const wchar_t* path);
    // FSCTL_QUERY_ALLOCATED_RANGES, synchronous.
    virtual bool QueryAllocatedRanges(HANDLE file, const FILE_ALLOCATED_RANGE_BUFFER& from,
                                      FILE_ALLOCATED_RANGE_BUFFER* answer, DWORD answerBytes,
                                      DWORD* bytesReturned);
    // Volume serial number and file index of the open file.
    virtual bool Identify(HANDLE file, FileIdentity* identity);
    virtual void Close(HANDLE file);
    // The error number of the last failed call above.
    virtual DWORD LastError();

    static FileServices& System();
};

// Enables the backup privilege for the process, which lets the survey's
// opens with backup semantics pass the access checks the privilege covers.
// A failure is not reported: the survey then has the user's own rights.
void EnableBackupPrivilege();

}  // namespace Survey
