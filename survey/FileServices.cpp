#include "FileServices.h"

#include <cstring>

namespace Survey {

namespace {

// The FileIdInfo answer of GetFileInformationByHandleEx.
constexpr int kFileIdInfo = 18;
struct FileIdInfoRecord {
    ULONGLONG VolumeSerialNumber;
    BYTE FileId[16];
};
static_assert(sizeof(FileIdInfoRecord) == 24);

}  // namespace

HANDLE FileServices::Open(const wchar_t* path, DWORD flags) {
    return ::CreateFileW(path, FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

long long FileServices::Size(HANDLE file) {
    DWORD high = 0;
    DWORD low = ::GetFileSize(file, &high);
    return static_cast<long long>((static_cast<ULONGLONG>(high) << 32) | low);
}

long long FileServices::CompressedSize(const wchar_t* path) {
    DWORD high = 0;
    DWORD low = ::GetCompressedFileSizeW(path, &high);
    return static_cast<long long>((static_cast<ULONGLONG>(high) << 32) | low);
}

bool FileServices::QueryAllocatedRanges(HANDLE file, const FILE_ALLOCATED_RANGE_BUFFER& from,
                                        FILE_ALLOCATED_RANGE_BUFFER* answer, DWORD answerBytes,
                                        DWORD* bytesReturned) {
    FILE_ALLOCATED_RANGE_BUFFER input = from;
    return ::DeviceIoControl(file, FSCTL_QUERY_ALLOCATED_RANGES, &input, sizeof input, answer,
                             answerBytes, bytesReturned, nullptr) != FALSE;
}

// The file-id class first, for the whole 128-bit index some file systems
// use; systems before Windows 8 refuse it and get the older call.
bool FileServices::Identify(HANDLE file, FileIdentity* identity) {
    FileIdInfoRecord id;
    if (::GetFileInformationByHandleEx(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileIdInfo), &id, sizeof id)) {
        identity->volumeSerial = id.VolumeSerialNumber;
        std::memcpy(&identity->fileIndex, id.FileId, 8);
        std::memcpy(&identity->fileIndexHigh, id.FileId + 8, 8);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info)) return false;
    identity->volumeSerial = info.dwVolumeSerialNumber;
    identity->fileIndex = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity->fileIndexHigh = 0;
    return true;
}

void FileServices::Close(HANDLE file) { ::CloseHandle(file); }

DWORD FileServices::LastError() { return ::GetLastError(); }

FileServices& FileServices::System() {
    static FileServices system;
    return system;
}

void EnableBackupPrivilege() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
    TOKEN_PRIVILEGES privileges{};
    ::LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &privileges.Privileges[0].Luid);
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    ::CloseHandle(token);
}

}  // namespace Survey
