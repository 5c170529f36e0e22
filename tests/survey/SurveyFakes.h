// A fake volume for the survey: the file services and the native directory
// query over directories and files described in the test, with scripted
// answers and failures, recording every call.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DirectoryRecord.h"
#include "FileServices.h"
#include "KernelIf.h"

namespace surveytest {

struct FakeEntry {
    std::wstring name;
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    long long endOfFile = 0;
    std::wstring shortName;
    ULONG eaSize = 0;
    // What the classes with more fields answer: the reparse tag of the
    // class that has a field for it (it then gives no EA size for a reparse
    // point), and the file id (the 64-bit class takes its first 8 bytes);
    // times are 0.
    ULONG reparseTag = 0;
    unsigned char fileId[16] = {};
};

struct FakeDirectory {
    std::vector<FakeEntry> entries;
    size_t perAnswer = SIZE_MAX;       // most records in one answer
    ULONG needsBuffer = 0;             // smaller buffers get tooSmallStatus
    LONG tooSmallStatus = Survey::kStatusInfoLengthMismatch;
    bool alwaysEmpty = false;          // every answer a success without a record
    int failOnCall = 0;                // this query on a handle (1 = the first) ...
    LONG failStatus = 0;               // ... answers this status
    // Its file index (FileInternalInformation) and full identity; none:
    // one of its open handle, unless identityUnreadable (both reads fail).
    std::optional<Survey::FileIdentity> identity;
    bool identityUnreadable = false;
    // The path it resolves to (a link's target); none: its own path.
    std::wstring finalPath;
};

struct FakeFile {
    long long size = 0;                // read from the handle
    DWORD sizeError = 0;               // reading the size fails with this error
    DWORD compressedSizeError = 0;     // reading the compressed size fails with this error
    long long compressedSize = 0;
    std::vector<FILE_ALLOCATED_RANGE_BUFFER> ranges;  // in file order
    size_t rangesPerAnswer = SIZE_MAX; // most ranges in one answer
    int failOnRequest = 0;             // this request (1 = the first) fails ...
    DWORD failError = 0;               // ... with this error
};

struct QueryCall {
    std::wstring path;
    HANDLE event;
    void* apcRoutine;
    void* apcContext;
    ULONG length;
    ULONG informationClass;
    BOOLEAN returnSingleEntry;
    void* fileName;
    BOOLEAN restartScan;
    LONG status;
};

struct OpenCall {
    std::wstring path;
    DWORD flags;                       // the native open's options read back as CreateFileW flags
    bool relative = false;             // the native open of a name in an open directory
};

class FakeVolume : public Survey::FileServices {
public:
    FakeVolume();
    ~FakeVolume() override;

    std::map<std::wstring, FakeDirectory> directories;  // by full path
    std::map<std::wstring, FakeFile> files;             // by full path
    std::map<std::wstring, DWORD> openErrors;           // paths whose open fails
    std::map<std::wstring, std::wstring> fullPaths;     // how paths resolve; others stay as they are

    // Paths are kept in the records below only while this is true (a very
    // deep walk would otherwise keep every prefix of its path).
    bool keepPaths = true;

    // Classes of the directory query the volume refuses, with the status.
    std::map<ULONG, LONG> refusedClasses;

    // Calls seen, in order.
    std::vector<OpenCall> opens;
    std::vector<QueryCall> queries;
    std::vector<FILE_ALLOCATED_RANGE_BUFFER> rangeRequests;
    int openHandles() const { return static_cast<int>(m_open.size()); }
    int badCloses = 0;                // closes of handles that are not open

    // The native table with the fake directory query and file information
    // query in it.
    KernelIf::CKernelIf& kernelIf() { return m_kernelIf; }

    // The directory at path, depth components below a path opened by
    // name; the default looks it up in `directories`. (Without keepPaths
    // only the depth of a relative open is known, not its path.)
    virtual std::optional<FakeDirectory> Directory(const std::wstring& path, size_t depth);

    std::wstring FullPath(const std::wstring& path) override;
    HANDLE Open(const wchar_t* path, DWORD flags) override;
    long long Size(HANDLE file) override;
    long long CompressedSize(HANDLE file) override;
    bool QueryAllocatedRanges(HANDLE file, const FILE_ALLOCATED_RANGE_BUFFER& from,
                              FILE_ALLOCATED_RANGE_BUFFER* answer, DWORD answerBytes,
                              DWORD* bytesReturned) override;
    bool Identify(HANDLE file, Survey::FileIdentity* identity) override;
    std::wstring FinalPath(HANDLE file) override;
    void Close(HANDLE file) override;
    DWORD LastError() override { return m_lastError; }

    // The fake directory query (the table holds it from the start).
    static LONG NTAPI QueryDirectoryFile(HANDLE, HANDLE, KernelIf::PIO_APC_ROUTINE_T, PVOID,
                                         KernelIf::IO_STATUS_BLOCK_T*, PVOID, ULONG, ULONG, BOOLEAN,
                                         KernelIf::UNICODE_STRING_T*, BOOLEAN);

    static LONG NTAPI QueryInformationFile(HANDLE, KernelIf::IO_STATUS_BLOCK_T*, PVOID, ULONG, ULONG);

    // The fake native open: a name relative to an open directory's handle.
    static LONG NTAPI OpenFile(PHANDLE, ACCESS_MASK, PVOID, KernelIf::IO_STATUS_BLOCK_T*, ULONG, ULONG);

private:
    struct OpenObject {
        std::wstring path;
        size_t depth = 0;
        std::optional<FakeDirectory> directory;  // else a file
        size_t cursor = 0;
        int calls = 0;
    };
    HANDLE OpenAt(const std::wstring& path, size_t depth, DWORD flags, bool relative);
    static std::optional<Survey::FileIdentity> IdentityOf(HANDLE handle, const OpenObject& object);
    LONG Query(OpenObject& object, KernelIf::IO_STATUS_BLOCK_T* status, BYTE* buffer, ULONG length,
               ULONG informationClass, BOOLEAN restartScan);

    KernelIf::CKernelIf m_kernelIf;
    std::map<HANDLE, OpenObject> m_open;
    uintptr_t m_nextHandle = 0x1000;
    DWORD m_lastError = 0;
};

// Writes one record of the information class (FileBothDirectoryInformation
// by default) for entry at buffer (8-byte aligned), at the class's
// documented offsets; returns its size rounded up to 8 bytes, and the end
// of its name in *end.
ULONG WriteRecord(const FakeEntry& entry, BYTE* buffer, ULONG informationClass = 3, ULONG* end = nullptr);

}  // namespace surveytest
