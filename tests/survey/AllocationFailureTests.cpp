// The survey when memory runs out: every allocation the walk makes is made
// to fail in turn (once, and from then on).
#include <gtest/gtest.h>

#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "AllocationFault.h"
#include "DirectorySurvey.h"
#include "SurveyFakes.h"

using namespace surveytest;

using testsupport::g_allocationFault;


namespace {

constexpr size_t kMaxRows = 64;

// Keeps what it is told in fixed storage, so that it allocates nothing
// while the fault is armed: the rows' depths and names' first letters, in
// order, and how each directory ended.
class FixedSink : public Survey::RowSink {
public:
    size_t rows = 0;
    size_t done = 0;
    size_t complete = 0;
    wchar_t names[kMaxRows] = {};
    size_t depths[kMaxRows] = {};

    Survey::RowId AddRow(Survey::RowId, const Survey::SurveyRow& row) override {
        if (rows < kMaxRows) {
            names[rows] = row.cells[0].empty() ? L'?' : row.cells[0][0];
            depths[rows] = row.depth;
        }
        return static_cast<Survey::RowId>(++rows);
    }
    void ListingComplete(Survey::RowId) override { ++complete; }
    void DirectoryDone(Survey::RowId, const Survey::SurveyRow&) override { ++done; }
};

FakeEntry Entry(const std::wstring& name, DWORD attributes) {
    FakeEntry e;
    e.name = name;
    e.attributes = attributes;
    e.endOfFile = 10;
    return e;
}

// A few levels with files beside the directories.
void MakeTree(FakeVolume& volume) {
    const DWORD dir = FILE_ATTRIBUTE_DIRECTORY;
    volume.directories[L"M:\\t"].entries = {Entry(L"a", dir), Entry(L"b.txt", 0), Entry(L"c", dir)};
    volume.directories[L"M:\\t\\a"].entries = {Entry(L"d", dir), Entry(L"e.txt", 0)};
    volume.directories[L"M:\\t\\a\\d"].entries = {Entry(L"f.txt", 0), Entry(L"g.txt", 0)};
    volume.directories[L"M:\\t\\c"].entries = {Entry(L"h.txt", 0)};
}

struct Outcome {
    FixedSink sink;
    Survey::SurveyTotals totals;
    std::vector<std::wstring> reports;
    int openHandles = 0;
    int badCloses = 0;
    long allocations = 0;
};

// Surveys the tree with allocation failAt failing (0: none).
void RunSurvey(long failAt, bool persistent, Outcome& out) {
    FakeVolume volume;
    MakeTree(volume);
    out.reports.reserve(4);
    {
        Survey::CDirectorySurvey survey(&volume.kernelIf(), out.sink, [&out](const std::wstring& text) {
            if (out.reports.size() < out.reports.capacity()) out.reports.push_back(text);
        }, volume);
        g_allocationFault = testsupport::AllocationFault{true, persistent, 0, failAt};
        survey.QueryDirectory(L"M:\\t", Survey::kNoRow);
        out.allocations = g_allocationFault.count;
        g_allocationFault.armed = false;
        out.totals = survey.Totals();
    }
    out.openHandles = volume.openHandles();
    out.badCloses = volume.badCloses;
}

}  // namespace

// Whichever allocation fails, once or for good: nothing crashes or stays
// open, the rows added are the first rows of the whole survey, the totals
// count exactly them, no directory is expanded that was not read to its
// end, and a survey that lost an allocation says that memory ran out.
TEST(SurveyOutOfMemory, EveryAllocationOfTheWalkMayFail) {
    Outcome whole;
    RunSurvey(0, false, whole);
    ASSERT_EQ(whole.sink.rows, 8u);
    ASSERT_EQ(whole.sink.complete, 4u);
    ASSERT_FALSE(whole.totals.stopped);
    ASSERT_GT(whole.allocations, 10);

    for (const bool persistent : {false, true}) {
        for (long failAt = 1; failAt <= whole.allocations; ++failAt) {
            SCOPED_TRACE(testing::Message() << "allocation " << failAt << (persistent ? " and on" : " alone"));
            Outcome out;
            RunSurvey(failAt, persistent, out);
            EXPECT_EQ(out.openHandles, 0);
            EXPECT_EQ(out.badCloses, 0);
            EXPECT_EQ(out.totals.entries, out.sink.rows);
            EXPECT_LE(out.sink.done, out.sink.rows);
            if (out.totals.outOfMemory) {
                EXPECT_TRUE(out.totals.stopped);
                EXPECT_LT(out.sink.complete, whole.sink.complete);
                ASSERT_LE(out.sink.rows, whole.sink.rows);
                for (size_t i = 0; i < out.sink.rows; ++i) {
                    EXPECT_EQ(out.sink.names[i], whole.sink.names[i]) << "row " << i;
                    EXPECT_EQ(out.sink.depths[i], whole.sink.depths[i]) << "row " << i;
                }
                // A report that itself ran out of memory is lost, not
                // half-shown.
                if (!persistent) {
                    ASSERT_FALSE(out.reports.empty());
                    EXPECT_EQ(out.reports.back().rfind(L"Out of memory: the survey stopped.", 0), 0u);
                }
            } else {
                // The failed allocation was one the walk can do without: a
                // query buffer, reported as too little memory to read that
                // directory, whose siblings are read all the same.
                EXPECT_FALSE(out.totals.stopped);
                EXPECT_EQ(out.totals.errors, out.reports.size());
                for (const std::wstring& text : out.reports)
                    EXPECT_EQ(text, L"Insufficient Memory to read directory.");
            }
        }
    }
}

// A sink that cannot take a row (a tree-list out of memory answers an
// insertion with null) stops the walk: the rows below it would have no
// parent.
TEST(SurveyOutOfMemory, ARowTheSinkRefusesStopsTheWalk) {
    class RefusingSink : public FixedSink {
    public:
        Survey::RowId AddRow(Survey::RowId parent, const Survey::SurveyRow& row) override {
            return rows == 3 ? Survey::kNoRow : FixedSink::AddRow(parent, row);
        }
    } sink;
    FakeVolume volume;
    MakeTree(volume);
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey(&volume.kernelIf(), sink, [&](const std::wstring& text) { reports.push_back(text); },
                                    volume);
    survey.QueryDirectory(L"M:\\t", Survey::kNoRow);
    EXPECT_EQ(sink.rows, 3u);
    EXPECT_EQ(survey.Totals().entries, 3u);
    EXPECT_TRUE(survey.Totals().outOfMemory);
    EXPECT_EQ(sink.complete, 0u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(L"Out of memory", 0), 0u);
    EXPECT_EQ(volume.openHandles(), 0);
}
