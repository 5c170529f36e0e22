// The fields a survey's lines can carry, by name: the full path and the
// depth, the six column texts, the four totals of a subtree, and the exact
// values of the entry's record. The console's --fields takes these names,
// the CSV and TSV header shows them and JSON lines use them as keys (the
// exact values inside an object "raw").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "EntryRecord.h"

namespace Survey {

enum class FieldId : int {
    Path,
    Depth,
    FileName,            // the six column texts
    ShortName,
    CompleteSize,
    OnDiskSize,
    Attributes,
    ExtendedAttributes,
    TotalSize,           // the totals of a subtree (texts)
    TotalOnDisk,
    Files,
    Folders,
    EndOfFile,           // the record's exact values
    AllocationSize,
    FileAttributes,
    EaSize,
    ReparseTag,
    CreationTime,
    LastAccessTime,
    LastWriteTime,
    ChangeTime,
    FileIndex,
    FileId,
};
inline constexpr int kFieldCount = static_cast<int>(FieldId::FileId) + 1;

const wchar_t* FieldName(FieldId field);
inline bool IsTotalField(FieldId f) { return f >= FieldId::TotalSize && f <= FieldId::Folders; }
inline bool IsRawField(FieldId f) { return f >= FieldId::EndOfFile; }
// A raw field written as a JSON number (the others are strings).
inline bool IsNumberField(FieldId f) {
    return (IsRawField(f) && f <= FieldId::ReparseTag) || f == FieldId::FileIndex;
}

// The path, the depth and the six texts, then the totals where asked:
// the lines as they were before exact values existed.
std::vector<FieldId> DefaultFields(bool totals);
// Every field but the totals (or with them).
std::vector<FieldId> AllFields(bool totals);

// Reads a comma-separated list of field names (matched ignoring case), or
// "all" for AllFields(false). A name may come once. On failure answers
// false with the first name that is not a field, or that repeats one.
bool ParseFieldList(std::wstring_view list, std::vector<FieldId>& fields, std::wstring& bad);

// Appends a raw field's exact value: a number in decimal, a time in ISO
// 8601 UTC, a file id in hexadecimal. Answers false, appending nothing,
// where the entry has no such value: the surveyed folder's own row (no
// record), a time of 0, a class without file ids, the EA size of a
// reparse point whose record holds its tag there instead.
bool AppendRawField(std::wstring& text, FieldId field, const EntryRecord* record);
// A raw field's value as a number (a time as its FILETIME count), for
// every raw field but the file id: false where AppendRawField writes
// nothing. Two entries differ in a field exactly where these differ.
bool RawNumber(FieldId field, const EntryRecord* record, long long& value);

}  // namespace Survey
