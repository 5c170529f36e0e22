// The native directory entry record (information class 3,
// FileBothDirectoryInformation) as NtQueryDirectoryFile writes it, and the
// statuses and attribute bits the survey reads.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace Survey {

struct FILE_BOTH_DIR_INFORMATION {
    ULONG NextEntryOffset;      // 0 in the last record of an answer
    ULONG FileIndex;
    LONGLONG CreationTime;
    LONGLONG LastAccessTime;
    LONGLONG LastWriteTime;
    LONGLONG ChangeTime;
    LONGLONG EndOfFile;
    LONGLONG AllocationSize;
    ULONG FileAttributes;
    ULONG FileNameLength;       // bytes
    ULONG EaSize;               // the reparse tag for reparse points
    BYTE ShortNameLength;       // bytes, 0 when there is no short name
    BYTE Reserved;
    WCHAR ShortName[12];
    WCHAR FileName[1];          // FileNameLength bytes, not terminated
};

// The documented layout; the same on 32-bit and 64-bit builds.
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, FileIndex) == 4);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, CreationTime) == 8);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, ChangeTime) == 32);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, EndOfFile) == 40);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, AllocationSize) == 48);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, FileAttributes) == 56);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, FileNameLength) == 60);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, EaSize) == 64);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, ShortNameLength) == 68);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, ShortName) == 70);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, FileName) == 94);

constexpr ULONG kFileBothDirectoryInformation = 3;

// A listing is asked with a buffer of kFirstBufferSize bytes at first,
// doubled while an answer does not fit; a buffer of kNoGrowthFrom bytes or
// more is not doubled again (the largest used is 1,048,576 bytes).
constexpr ULONG kFirstBufferSize = 4096;
constexpr ULONG kNoGrowthFrom = 1000000;

constexpr LONG kStatusNoMoreFiles = static_cast<LONG>(0x80000006);
constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005);
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr LONG kStatusNoSuchFile = static_cast<LONG>(0xC000000F);
// How a file system refuses an information class it does not offer.
constexpr LONG kStatusInvalidInfoClass = static_cast<LONG>(0xC0000003);
constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);
constexpr LONG kStatusNotSupported = static_cast<LONG>(0xC00000BB);

inline std::wstring_view RecordName(const FILE_BOTH_DIR_INFORMATION& record) {
    return {record.FileName, record.FileNameLength / sizeof(WCHAR)};
}

}  // namespace Survey
