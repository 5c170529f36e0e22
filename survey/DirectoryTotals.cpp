/*
 * Sums file sizes, on-disk sizes and counts per directory while rows pass on to the next sink,
 * using a stack of open directories. AddRow pushes a directory or adds a file to the top of the
 * stack. DirectoryDone closes the top through CloseDeepest, which hands its totals on and adds
 * them to the directory beneath. This only works when rows arrive depth first.
 */
#include "DirectoryTotals.h"

#include "Formatting.h"

namespace Survey {

namespace {

constexpr wchar_t kAtLeast[] = L"\u2265 ";

}  // namespace

void AppendTotalSize(std::wstring& text, long long bytes, bool lowerBound) {
    if (lowerBound) text += kAtLeast;
    AppendSizeText(text, bytes);
}

void AppendTotalCount(std::wstring& text, unsigned long long count, bool lowerBound) {
    if (lowerBound) text += kAtLeast;
    text += std::to_wstring(count);
}

void AppendShare(std::wstring& text, long long part, long long whole) {
    if (whole <= 0 || part < 0) return;
    // A part larger than the whole is capped, so the share never exceeds "100.0 %".
    if (part > whole) part = whole;
    // Tenths of a percent without overflow: part <= whole < 2^63.
    const long double tenths = static_cast<long double>(part) * 1000 / static_cast<long double>(whole);
    // The cast drops the remainder: 2 of 3 gives 666 tenths, written as "66.6 %".
    const auto t = static_cast<long long>(tenths);
    text += std::to_wstring(t / 10);
    text += L'.';
    text += static_cast<wchar_t>(L'0' + t % 10);
    text += L" %";
}

void TotalingSink::Begin(RowId top, std::wstring_view path) {
    Open& open = m_open.emplace_back();
    open.row = top;
    open.path = path;
    open.name = path;
}

// Closes from the deepest outwards, so that each directory's totals reach its parent before the
// parent is handed on.
void TotalingSink::End() {
    while (!m_open.empty()) CloseDeepest(nullptr);
}

RowId TotalingSink::AddRow(RowId parent, const SurveyRow& row) {
    if (row.directory) {
        const RowId id = m_next.AddRow(parent, row);
        // A refused directory is not pushed, as there would be no row to report its totals for.
        if (id == kNoRow) return id;
        Open& open = m_open.emplace_back();
        open.row = id;
        // Only the outermost directory keeps its texts, because End closes it without any being
        // passed in.
        if (m_open.size() == 1) {
            open.path = row.path;
            open.name = row.cells[0];
        }
        return id;
    }
    // A local, so the pointer put into withTotals.totals is valid only during the call to
    // m_next.AddRow.
    SubtreeTotals own;
    own.bytes = row.sizeBytes;
    own.onDisk = row.onDiskBytes;
    for (std::wstring& text : m_texts) text.clear();
    if (own.bytes >= 0) AppendSizeText(m_texts[0], own.bytes);
    if (own.onDisk >= 0) AppendSizeText(m_texts[1], own.onDisk);
    SurveyRow withTotals = row;
    withTotals.totals = &own;
    for (int i = 0; i < 4; ++i) withTotals.totalCells[i] = m_texts[i];
    const RowId id = m_next.AddRow(parent, withTotals);
    if (id == kNoRow || m_open.empty()) return id;
    Open& into = m_open.back();
    // An unknown (negative) size adds nothing rather than lowering the sum; the file still counts
    // and the totals become a lower bound.
    into.totals.bytes += own.bytes > 0 ? own.bytes : 0;
    into.totals.onDisk += own.onDisk > 0 ? own.onDisk : 0;
    into.totals.files += 1;
    if (own.bytes < 0 || own.onDisk < 0) into.totals.lowerBound = true;
    into.children.push_back({id, own.onDisk});
    return id;
}

void TotalingSink::ListingComplete(RowId parent) {
    m_next.ListingComplete(parent);
    if (!m_open.empty() && m_open.back().row == parent) m_open.back().listingComplete = true;
}

void TotalingSink::DirectoryDone(RowId row, const SurveyRow& texts) {
    m_next.DirectoryDone(row, texts);
    if (!m_open.empty() && m_open.back().row == row) CloseDeepest(&texts);
}

// Hands the deepest open directory's totals on, with texts (or, for the
// surveyed directory's row, the texts kept for it), and adds them to the
// directory above it.
void TotalingSink::CloseDeepest(const SurveyRow* texts) {
    // Taken off the stack first, so that m_open.back() further down is the parent.
    Open open = std::move(m_open.back());
    m_open.pop_back();
    SubtreeTotals& totals = open.totals;
    if (!open.listingComplete) totals.lowerBound = true;
    for (std::wstring& text : m_texts) text.clear();
    AppendTotalSize(m_texts[0], totals.bytes, totals.lowerBound);
    AppendTotalSize(m_texts[1], totals.onDisk, totals.lowerBound);
    AppendTotalCount(m_texts[2], totals.files, totals.lowerBound);
    AppendTotalCount(m_texts[3], totals.folders, totals.lowerBound);
    SurveyRow withTotals;
    if (texts) {
        withTotals = *texts;
    } else {
        withTotals.path = open.path;
        // With this directory popped, the size counts the directories above it: 0 for the
        // outermost.
        withTotals.depth = m_open.size();
        withTotals.directory = true;
        withTotals.cells[0] = open.name;
    }
    withTotals.totals = &totals;
    for (int i = 0; i < 4; ++i) withTotals.totalCells[i] = m_texts[i];
    m_next.SubtreeDone(open.row, withTotals, open.children);
    if (m_open.empty()) return;
    Open& above = m_open.back();
    above.totals.bytes += totals.bytes;
    above.totals.onDisk += totals.onDisk;
    above.totals.files += totals.files;
    // The closed directory counts as well: one with 3 folders below it adds 4.
    above.totals.folders += totals.folders + 1;
    above.totals.lowerBound = above.totals.lowerBound || totals.lowerBound;
    above.children.push_back({open.row, totals.onDisk});
}

}  // namespace Survey
