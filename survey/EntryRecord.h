// The records of the directory query's information classes that the
// survey can ask for, decoded into one form: every field a record holds,
// read byte by byte, so that a record's layout on 32-bit and 64-bit builds
// and its place in the answer do not matter.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace Survey {

enum class InfoClass : ULONG {
    Both = 3,      // FileBothDirectoryInformation: short name, no file id
    IdBoth = 37,   // FileIdBothDirectoryInformation: short name and a 64-bit file id
    IdExtd = 60,   // FileIdExtdDirectoryInformation: 128-bit file id and reparse tag, no short name
};

// The class's name as the native headers spell it.
const wchar_t* InfoClassName(InfoClass infoClass);
// The classes a survey can ask for, the default first.
inline constexpr InfoClass kInfoClasses[] = {InfoClass::Both, InfoClass::IdBoth, InfoClass::IdExtd};
// The class's short name on command lines and in settings: "both",
// "idboth", "idextd".
const wchar_t* InfoClassKeyword(InfoClass infoClass);
// The class named by a short name (matched exactly); false for none.
bool ParseInfoClass(std::wstring_view keyword, InfoClass& infoClass);
// The byte offset of the name in a record of the class: its fixed part.
ULONG NameOffset(InfoClass infoClass);

struct EntryRecord {
    ULONG nextEntryOffset = 0;   // 0 in the last record of an answer
    ULONG fileIndex = 0;
    LONGLONG creationTime = 0;   // FILETIME units, UTC
    LONGLONG lastAccessTime = 0;
    LONGLONG lastWriteTime = 0;
    LONGLONG changeTime = 0;
    LONGLONG endOfFile = 0;
    LONGLONG allocationSize = 0;
    ULONG attributes = 0;
    // The record's EA size field; in the classes without a tag field of
    // their own it holds a reparse point's tag instead.
    ULONG eaSize = 0;
    bool hasReparseTag = false;   // the class has a tag field
    ULONG reparseTag = 0;
    // The file id, least significant byte first: 0, 8 or 16 bytes.
    size_t fileIdBytes = 0;
    unsigned char fileId[16] = {};
    std::wstring_view name;        // inside the answer
    wchar_t shortName[12] = {};    // none where the class has none
    size_t shortNameLength = 0;

    std::wstring_view ShortName() const { return {shortName, shortNameLength}; }
};

// What is wrong with the record at byte `at` of an answer of `answerBytes`
// bytes, if anything (null: it lies wholly inside the answer and is sound).
// Nothing outside the record is read before the record is known to lie
// inside the answer.
const wchar_t* CheckEntryRecord(InfoClass infoClass, const BYTE* answer, ULONG answerBytes, ULONG at);

// Checks the record at byte `at` of an answer of `answerBytes` bytes and
// decodes it into record. Nothing outside the record is read before the
// record is known to lie inside the answer. Returns null, or what is
// wrong with the record (its next record is then not to be trusted).
const wchar_t* DecodeEntryRecord(InfoClass infoClass, const BYTE* answer, ULONG answerBytes, ULONG at,
                                 EntryRecord& record);

// Decodes a record already checked (by DecodeEntryRecord, or by a walk
// that checks records its own way): every field, the name in place.
void DecodeCheckedRecord(InfoClass infoClass, const BYTE* at, EntryRecord& record);

// Appends a FILETIME count as local time to the second,
// "2026-12-16 18:07:21"; nothing for 0 (no time kept).
void AppendLocalTime(std::wstring& text, LONGLONG fileTime);
// Appends a FILETIME count as ISO 8601 UTC with its 100 ns digits,
// "2026-12-16T17:07:21.1234567Z"; nothing for 0 or a time the system
// cannot convert.
void AppendUtcTime(std::wstring& text, LONGLONG fileTime);
// Appends a file id as hexadecimal digits, most significant first, all of
// its bytes ("0x" and 16 or 32 digits); nothing for a record without one.
void AppendFileId(std::wstring& text, const EntryRecord& record);

}  // namespace Survey
