// Where the rows of a survey go. The walker builds each row's texts once
// and hands them to a sink: the program's tree-list sink turns them into
// the tree-list's messages, the text sink into lines of CSV, TSV or JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Survey {

// One row with its six column texts, in column order. Every view ends
// where a terminating zero follows it (the tree-list reads them as C texts).
// A row as its sink names it: the walker only hands it back as a parent.
// kNoRow is no row (a sink that could not add one answers it).
enum class RowId : std::uintptr_t {};
inline constexpr RowId kNoRow{};

// The captions of the six columns, in column order.
inline constexpr const wchar_t* kColumnCaptions[6] = {L"FileName",     L"ShortName",  L"Complete Size",
                                                      L"On Disk Size", L"Attributes", L"Extended Attributes"};

struct SurveyRow {
    std::wstring_view path;        // the entry's full path
    size_t depth = 0;              // 0 for the surveyed directory's own row, 1 for its entries
    bool directory = false;        // its entries follow (a directory's texts are final all the same)
    std::wstring_view cells[6];    // name, short name, size, on-disk size, attributes, extended attributes
    // The exact values behind the texts: the size and the bytes on disk
    // (-1 for a directory, or a size that could not be read), the
    // attribute bits and the extended-attribute length (a reparse point's
    // tag). The surveyed directory's own row has none.
    long long sizeBytes = -1;
    long long onDiskBytes = -1;
    unsigned long attributes = 0;
    unsigned long eaSize = 0;
};

// The walker calls, for each row in the order of the walk: AddRow; for a
// directory, the rows of its entries, ListingComplete when its listing was
// read to the end (not when it failed or the survey stopped), then
// DirectoryDone.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Adds row as the last child of parent; the result names it as a parent
    // in later calls (kNoRow: it could not be added, and the walk stops).
    virtual RowId AddRow(RowId parent, const SurveyRow& row) = 0;
    virtual void ListingComplete(RowId parent) = 0;
    virtual void DirectoryDone(RowId row, const SurveyRow& texts) = 0;
};

}  // namespace Survey
