#include "FileServices.h"

namespace Survey {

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

bool FileServices::Identify(HANDLE file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info)) return false;
    identity->volumeSerial = info.dwVolumeSerialNumber;
    identity->fileIndex = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

void FileServices::Close(HANDLE file) { ::CloseHandle(file); }

DWORD FileServices::LastError() { return ::GetLastError(); }

FileServices& FileServices::System() {
    static FileServices system;
    return system;
}

}  // namespace Survey
