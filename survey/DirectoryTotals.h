// Directory totals: a sink that sums what lies below every directory as
// the survey's rows pass through it to another sink, and hands each
// directory's totals on when its subtree is done.
#pragma once

#include <string>
#include <vector>

#include "RowSink.h"

namespace Survey {

// Appends a total's size text as sizes are written ("1.20 GB"), after
// "≥ " when it is a lower bound.
void AppendTotalSize(std::wstring& text, long long bytes, bool lowerBound);
// Appends a count in decimal, after "≥ " when it is a lower bound.
void AppendTotalCount(std::wstring& text, unsigned long long count, bool lowerBound);
// Appends part's share of whole in percent with one decimal ("37.5 %"),
// truncated; nothing when whole is not positive or part is unknown (-1).
void AppendShare(std::wstring& text, long long part, long long whole);

// Passes every call on to the next sink unchanged; a file's row goes with
// its own sizes as totals, and after each directory's DirectoryDone comes
// its SubtreeDone. Rows are taken in the walk's order (depth first).
// A listing not read to the end (no ListingComplete before its
// DirectoryDone) makes its directory's totals, and those of every
// directory above, lower bounds; so does a file whose size is unknown.
class TotalingSink : public RowSink {
public:
    explicit TotalingSink(RowSink& next) : m_next(next) {}

    // The surveyed directory's row when the caller added it itself (not
    // through this sink), with the text it shows; rows added under it are
    // summed into it. A directory row added while no directory is open
    // becomes the surveyed directory's row too.
    void Begin(RowId top, std::wstring_view path);
    // The survey is over: the surveyed directory's SubtreeDone (and that
    // of any directory left open).
    void End();

    RowId AddRow(RowId parent, const SurveyRow& row) override;
    void ListingComplete(RowId parent) override;
    void DirectoryDone(RowId row, const SurveyRow& texts) override;

private:
    struct Open {
        RowId row = kNoRow;
        SubtreeTotals totals;
        bool listingComplete = false;
        std::vector<ChildShare> children;
        // The surveyed directory's texts, kept for its SubtreeDone.
        std::wstring path;
        std::wstring name;
    };

    void CloseDeepest(const SurveyRow* texts);

    RowSink& m_next;
    std::vector<Open> m_open;   // the directories being walked, outermost first
    std::wstring m_texts[4];    // the texts of the totals being handed on
};

}  // namespace Survey
