// Where the rows of a survey go. The walker builds each row's texts once
// and hands them to a sink: the program's tree-list sink turns them into
// the tree-list's messages, the text sink into lines of CSV, TSV or JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Survey {

struct EntryRecord;

// One row with its six column texts, in column order. Every view ends
// where a terminating zero follows it (the tree-list reads them as C texts).
// A row as its sink names it: the walker only hands it back as a parent.
// kNoRow is no row (a sink that could not add one answers it).
enum class RowId : std::uintptr_t {};
inline constexpr RowId kNoRow{};

// The captions of the six columns, in column order.
inline constexpr const wchar_t* kColumnCaptions[6] = {L"FileName",     L"ShortName",  L"Complete Size",
                                                      L"On Disk Size", L"Attributes", L"Extended Attributes"};

// The captions of the totals of a subtree, which follow the six where a
// survey counts them.
inline constexpr const wchar_t* kTotalCaptions[4] = {L"Total Size", L"Total On Disk", L"Files", L"Folders"};

// What lies below a directory: the sizes and the bytes on disk of every
// file below it summed exactly, and how many files and folders there are.
// A file's own are its sizes, with no counts. A lower bound is the sum of
// what was read where a listing below was cut (by a stop, an unreadable
// directory or a loop): the real totals are at least these.
struct SubtreeTotals {
    long long bytes = 0;
    long long onDisk = 0;
    unsigned long long files = 0;
    unsigned long long folders = 0;
    bool lowerBound = false;
};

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
    // Where a survey counts totals (a TotalingSink): the row's totals and
    // their texts, in the order of kTotalCaptions. Null and empty otherwise,
    // and for a directory until its subtree is done.
    const SubtreeTotals* totals = nullptr;
    std::wstring_view totalCells[4];
    // Every field of the entry's record, as the query returned it; null
    // for the surveyed directory's own row.
    const EntryRecord* record = nullptr;
};

// A row below a directory whose subtree is done, with its bytes on disk
// (its subtree's, for a folder): its share of the directory's.
struct ChildShare {
    RowId row;
    long long onDisk;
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
    // Where a survey counts totals: after a directory's DirectoryDone, the
    // row with its totals (texts.totals), and the rows directly below it
    // with their bytes on disk; the surveyed directory's own row comes last.
    virtual void SubtreeDone(RowId, const SurveyRow& /*texts*/, const std::vector<ChildShare>& /*children*/) {}
};

}  // namespace Survey
