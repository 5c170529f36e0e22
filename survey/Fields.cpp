/*
 * Maps fields to names and back, builds field lists and reads a record's raw values as numbers or
 * text. All of it leans on the order of FieldId: ranges of enumerators choose the name table and
 * the kind of field. ParseFieldList searches through FieldName, so the names shown are the names
 * accepted. AppendRawField asks RawNumber about everything but the file id, which keeps the two
 * agreed on missing values.
 */
#include "Fields.h"

#include <algorithm>
#include <iterator>

#include "Formatting.h"
#include "RowSink.h"

namespace Survey {

namespace {

// In the order of FieldId from EndOfFile on. The assertion below catches a missing name but not a
// swapped one.
const wchar_t* const kRawNames[] = {L"EndOfFile",    L"AllocationSize", L"FileAttributes", L"EaSize",
                                    L"ReparseTag",   L"CreationTime",   L"LastAccessTime", L"LastWriteTime",
                                    L"ChangeTime",   L"FileIndex",      L"FileId"};
static_assert(std::size(kRawNames) == kFieldCount - static_cast<int>(FieldId::EndOfFile));

bool SameName(std::wstring_view a, const wchar_t* b) {
    // The view's length is passed because it need not end in a null; -1 says that b does. An
    // ordinal comparison does not vary with the user's locale.
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

const wchar_t* FieldName(FieldId field) {
    const int f = static_cast<int>(field);
    if (field == FieldId::Path) return L"Path";
    if (field == FieldId::Depth) return L"Depth";
    // The ranges are tested in ascending order, so each index counts from its own group's start:
    // ShortName (3) less FileName (2) gives caption 1.
    if (f < static_cast<int>(FieldId::TotalSize)) return kColumnCaptions[f - static_cast<int>(FieldId::FileName)];
    if (f < static_cast<int>(FieldId::EndOfFile)) return kTotalCaptions[f - static_cast<int>(FieldId::TotalSize)];
    return kRawNames[f - static_cast<int>(FieldId::EndOfFile)];
}

std::vector<FieldId> DefaultFields(bool totals) {
    std::vector<FieldId> fields;
    // Stops before the first unwanted group: 8 fields without totals, 12 with them.
    for (int f = 0; f < static_cast<int>(totals ? FieldId::EndOfFile : FieldId::TotalSize); ++f)
        fields.push_back(static_cast<FieldId>(f));
    return fields;
}

std::vector<FieldId> AllFields(bool totals) {
    std::vector<FieldId> fields;
    for (int f = 0; f < kFieldCount; ++f)
        if (totals || !IsTotalField(static_cast<FieldId>(f))) fields.push_back(static_cast<FieldId>(f));
    return fields;
}

bool ParseFieldList(std::wstring_view list, std::vector<FieldId>& fields, std::wstring& bad) {
    fields.clear();
    // Recognised only as the whole list; inside a longer list it is looked up like any other name.
    if (SameName(list, L"all")) {
        fields = AllFields(false);
        return true;
    }
    size_t at = 0;
    while (true) {
        const size_t comma = list.find(L',', at);
        const std::wstring_view name = list.substr(at, comma == std::wstring_view::npos ? list.npos : comma - at);
        int found = -1;
        for (int f = 0; f < kFieldCount && found < 0; ++f)
            if (SameName(name, FieldName(static_cast<FieldId>(f)))) found = f;
        // On failure, fields keeps the names accepted before the bad one.
        if (found < 0 || std::find(fields.begin(), fields.end(), static_cast<FieldId>(found)) != fields.end()) {
            bad = name;
            return false;
        }
        fields.push_back(static_cast<FieldId>(found));
        if (comma == std::wstring_view::npos) return true;
        at = comma + 1;
    }
}

bool RawNumber(FieldId field, const EntryRecord* record, long long& value) {
    if (!record || !IsRawField(field) || field == FieldId::FileId) return false;
    const bool reparse = (record->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    switch (field) {
    case FieldId::EndOfFile: value = record->endOfFile; return true;
    case FieldId::AllocationSize: value = record->allocationSize; return true;
    case FieldId::FileAttributes: value = record->attributes; return true;
    // Sets value even when it answers false, so callers must go by the result.
    case FieldId::EaSize: value = record->eaSize; return !reparse || record->hasReparseTag;
    case FieldId::ReparseTag:
        // An entry that is no reparse point has the tag 0, which counts as a value.
        value = !reparse ? 0 : record->hasReparseTag ? record->reparseTag : record->eaSize;
        return true;
    case FieldId::CreationTime: value = record->creationTime; break;
    case FieldId::LastAccessTime: value = record->lastAccessTime; break;
    case FieldId::LastWriteTime: value = record->lastWriteTime; break;
    case FieldId::ChangeTime: value = record->changeTime; break;
    case FieldId::FileIndex: value = record->fileIndex; return true;
    default: return false;
    }
    // A time of 0 is none (every positive count converts).
    return value > 0;
}

bool AppendRawField(std::wstring& text, FieldId field, const EntryRecord* record) {
    if (field == FieldId::FileId) {
        const size_t before = text.size();
        if (record) AppendFileId(text, *record);
        // AppendFileId writes nothing for a record without an id, so growth of the text is the
        // answer.
        return text.size() > before;
    }
    long long value = 0;
    if (!RawNumber(field, record, value)) return false;
    // Relies on the four times being neighbours in FieldId.
    if (field >= FieldId::CreationTime && field <= FieldId::ChangeTime) AppendUtcTime(text, value);
    else AppendDecimal(text, value);
    return true;
}

}  // namespace Survey
