/*
 * Turns directory query records of three layouts into one EntryRecord, and writes times and file
 * ids as text. A Layout per class gives the offsets that differ, and both checking and decoding
 * read through it. CheckEntryRecord must pass before DecodeCheckedRecord, which tests no bounds;
 * DecodeEntryRecord runs the two in that order. The decoded name points into the answer, so the
 * answer's buffer must stay unchanged while the name is in use.
 */
#include "EntryRecord.h"

#include <cstdio>
#include <cstring>

namespace Survey {

namespace {

// Where each class keeps the fields that differ between them; the fields
// before offset 60 are the same in all of them.
struct Layout {
    ULONG shortNameLength;   // 0: the class has no short name
    ULONG shortName;
    ULONG reparseTag;        // 0: the class has no tag field
    ULONG fileId;            // 0: the class has no file id
    ULONG fileIdBytes;
    ULONG name;
};

// The short name's 24 bytes start at 70, so the name follows at 94.
constexpr Layout kBoth{68, 70, 0, 0, 0, 94};
// The file id needs 8-byte alignment, so it starts at 96 instead of 94; its 8 bytes put the name
// at 104.
constexpr Layout kIdBoth{68, 70, 0, 96, 8, 104};
// A 4-byte tag at 68 and a 16-byte id at 72 put the name at 88.
constexpr Layout kIdExtd{0, 0, 68, 72, 16, 88};

const Layout& LayoutOf(InfoClass infoClass) {
    switch (infoClass) {
    case InfoClass::IdBoth: return kIdBoth;
    case InfoClass::IdExtd: return kIdExtd;
    case InfoClass::Both: break;
    }
    return kBoth;
}

// Copying the bytes avoids any demand on the address's alignment, which a cast pointer would make.
template <typename T>
T Read(const BYTE* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

const wchar_t* InfoClassName(InfoClass infoClass) {
    switch (infoClass) {
    case InfoClass::IdBoth: return L"FileIdBothDirectoryInformation";
    case InfoClass::IdExtd: return L"FileIdExtdDirectoryInformation";
    case InfoClass::Both: break;
    }
    return L"FileBothDirectoryInformation";
}

const wchar_t* InfoClassKeyword(InfoClass infoClass) {
    switch (infoClass) {
    case InfoClass::IdBoth: return L"idboth";
    case InfoClass::IdExtd: return L"idextd";
    case InfoClass::Both: break;
    }
    return L"both";
}

// Leaves infoClass untouched when no keyword matches.
bool ParseInfoClass(std::wstring_view keyword, InfoClass& infoClass) {
    for (const InfoClass known : kInfoClasses)
        if (keyword == InfoClassKeyword(known)) {
            infoClass = known;
            return true;
        }
    return false;
}

ULONG NameOffset(InfoClass infoClass) { return LayoutOf(infoClass).name; }

const wchar_t* CheckEntryRecord(InfoClass infoClass, const BYTE* answer, ULONG answerBytes, ULONG at) {
    const Layout& layout = LayoutOf(infoClass);
    if (at % 8 != 0) return L"it is not aligned on 8 bytes";
    // The first test keeps the unsigned subtraction from wrapping. With 200 bytes and a record at
    // 120, 80 remain, too few for the 94 of kBoth.
    if (at > answerBytes || answerBytes - at < layout.name) return L"its header runs past the answer";
    const ULONG room = answerBytes - at;
    const BYTE* p = answer + at;
    const ULONG nameBytes = Read<ULONG>(p + 60);
    if (nameBytes == 0 || nameBytes % 2 != 0) return L"its name length is zero or odd";
    // Comparing against what is left after the header avoids a sum that could wrap; once this
    // passes, layout.name + nameBytes below is at most room.
    if (nameBytes > room - layout.name) return L"its name runs past the answer";
    if (layout.shortNameLength) {
        // This length is a single byte, unlike the name's, and may be at most 24, the size of
        // EntryRecord::shortName.
        const ULONG shortNameBytes = p[layout.shortNameLength];
        if (shortNameBytes > sizeof EntryRecord::shortName || shortNameBytes % 2 != 0)
            return L"its short name length is out of range";
    }
    // The name is read in place: records start on 8 bytes and every
    // class's name on an even offset.
    const std::wstring_view name(reinterpret_cast<const wchar_t*>(p + layout.name), nameBytes / sizeof(wchar_t));
    // The explicit length 2 makes the null character part of the set; without it the literal would
    // end at the backslash.
    if (name.find_first_of(std::wstring_view(L"\\\0", 2)) != std::wstring_view::npos)
        return L"its name holds a backslash or a null character";
    // Relative to this record, with 0 for the last one. In kBoth a 10-byte name ends at 104, so
    // the next record may start at 104 at the earliest. Its alignment is tested when that record
    // is checked in turn.
    const ULONG next = Read<ULONG>(p);
    if (next != 0 && next < layout.name + nameBytes) return L"the next record overlaps it";
    if (next != 0 && next >= room) return L"the next record lies past the answer";
    return nullptr;
}

const wchar_t* DecodeEntryRecord(InfoClass infoClass, const BYTE* answer, ULONG answerBytes, ULONG at,
                                 EntryRecord& record) {
    const wchar_t* fault = CheckEntryRecord(infoClass, answer, answerBytes, at);
    if (!fault) DecodeCheckedRecord(infoClass, answer + at, record);
    return fault;
}

void DecodeCheckedRecord(InfoClass infoClass, const BYTE* p, EntryRecord& record) {
    const Layout& layout = LayoutOf(infoClass);
    record.nextEntryOffset = Read<ULONG>(p);
    record.fileIndex = Read<ULONG>(p + 4);
    record.creationTime = Read<LONGLONG>(p + 8);
    record.lastAccessTime = Read<LONGLONG>(p + 16);
    record.lastWriteTime = Read<LONGLONG>(p + 24);
    record.changeTime = Read<LONGLONG>(p + 32);
    record.endOfFile = Read<LONGLONG>(p + 40);
    record.allocationSize = Read<LONGLONG>(p + 48);
    record.attributes = Read<ULONG>(p + 56);
    record.eaSize = Read<ULONG>(p + 64);
    // Says that the class has the field, not that this entry is a reparse point.
    record.hasReparseTag = layout.reparseTag != 0;
    record.reparseTag = layout.reparseTag ? Read<ULONG>(p + layout.reparseTag) : 0;
    record.fileIdBytes = layout.fileIdBytes;
    // Clears what an earlier decode into the same record left; an 8-byte id leaves the upper half
    // zero.
    std::memset(record.fileId, 0, sizeof record.fileId);
    if (layout.fileIdBytes) std::memcpy(record.fileId, p + layout.fileId, layout.fileIdBytes);
    const ULONG nameBytes = Read<ULONG>(p + 60);
    record.name = std::wstring_view(reinterpret_cast<const wchar_t*>(p + layout.name), nameBytes / sizeof(wchar_t));
    const ULONG shortNameBytes = layout.shortNameLength ? p[layout.shortNameLength] : 0;
    record.shortNameLength = shortNameBytes / sizeof(wchar_t);
    // Copies only the bytes in use and adds no terminator, so a reused record may hold old
    // characters behind them. Read it through ShortName().
    if (shortNameBytes) std::memcpy(record.shortName, p + layout.shortName, shortNameBytes);
}

void AppendLocalTime(std::wstring& text, LONGLONG fileTime) {
    if (fileTime == 0) return;
    FILETIME utc;
    utc.dwLowDateTime = static_cast<DWORD>(fileTime);
    utc.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(fileTime) >> 32);
    SYSTEMTIME system, local;
    // The zone's rules at that date, daylight saving time included.
    if (!::FileTimeToSystemTime(&utc, &system) || !::SystemTimeToTzSpecificLocalTime(nullptr, &system, &local))
        return;
    wchar_t buffer[32];
    const int n = std::swprintf(buffer, 32, L"%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
                                local.wHour, local.wMinute, local.wSecond);
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
}

void AppendUtcTime(std::wstring& text, LONGLONG fileTime) {
    if (fileTime <= 0) return;
    FILETIME utc;
    utc.dwLowDateTime = static_cast<DWORD>(fileTime);
    utc.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(fileTime) >> 32);
    SYSTEMTIME system;
    if (!::FileTimeToSystemTime(&utc, &system)) return;
    wchar_t buffer[40];
    // SYSTEMTIME stops at milliseconds, so the fraction comes from the count itself: 10,000,000
    // units make a second, and a remainder of 42 is written ".0000042".
    const int n = std::swprintf(buffer, 40, L"%04u-%02u-%02uT%02u:%02u:%02u.%07lldZ", system.wYear, system.wMonth,
                                system.wDay, system.wHour, system.wMinute, system.wSecond,
                                static_cast<long long>(fileTime % 10000000));
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
}

void AppendFileId(std::wstring& text, const EntryRecord& record) {
    if (record.fileIdBytes == 0) return;
    static const wchar_t kDigits[] = L"0123456789abcdef";
    text += L"0x";
    // Walks from the last byte to the first, because the id is stored least significant byte
    // first: bytes 34 12 at the start become the final digits "1234". The test before the
    // decrement lets the unsigned index stop at 0.
    for (size_t i = record.fileIdBytes; i-- > 0;) {
        text += kDigits[record.fileId[i] >> 4];
        text += kDigits[record.fileId[i] & 15];
    }
}

}  // namespace Survey
