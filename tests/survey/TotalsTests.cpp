// Directory totals: what the totaling sink sums below each directory of a
// walk, how a cut listing makes its totals lower bounds, the shares it
// hands on, and the console's lines with totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "DirectorySurvey.h"
#include "DirectoryTotals.h"
#include "Formatting.h"
#include "SurveyFakes.h"
#include "TextRowSink.h"

using namespace surveytest;

namespace {

FakeEntry File(const std::wstring& name, long long size, DWORD attributes = FILE_ATTRIBUTE_ARCHIVE) {
    FakeEntry e;
    e.name = name;
    e.attributes = attributes;
    e.endOfFile = size;
    return e;
}

FakeEntry Dir(const std::wstring& name) { return File(name, 0, FILE_ATTRIBUTE_DIRECTORY); }

// Keeps what reaches the sink behind the totaling sink: the totals texts of
// every row by path, and the shares handed on by directory.
class TotalsRecorder : public Survey::RowSink {
public:
    struct Done {
        std::vector<std::wstring> texts;   // the four totals texts
        Survey::SubtreeTotals totals;
        std::vector<std::pair<std::wstring, long long>> children;  // path, bytes on disk
    };
    std::map<std::wstring, std::vector<std::wstring>> fileTotals;
    std::map<std::wstring, Done> done;
    std::vector<std::wstring> order;  // paths in the order their totals came

    Survey::RowId AddRow(Survey::RowId, const Survey::SurveyRow& row) override {
        m_paths.emplace_back(row.path);
        if (!row.directory) {
            EXPECT_NE(row.totals, nullptr) << "a file's row carries its own sizes";
            fileTotals[m_paths.back()] = Texts(row);
            order.push_back(m_paths.back());
        } else {
            EXPECT_EQ(row.totals, nullptr) << "a directory's totals are not known yet";
        }
        return static_cast<Survey::RowId>(m_paths.size());
    }
    void ListingComplete(Survey::RowId) override {}
    void DirectoryDone(Survey::RowId row, const Survey::SurveyRow&) override { m_doneSeen.push_back(row); }
    void SubtreeDone(Survey::RowId row, const Survey::SurveyRow& texts,
                     const std::vector<Survey::ChildShare>& children) override {
        const std::wstring path(texts.path);
        EXPECT_TRUE(texts.depth == 0 || (!m_doneSeen.empty() && m_doneSeen.back() == row))
            << "SubtreeDone follows the directory's DirectoryDone";
        Done& d = done[path];
        d.texts = Texts(texts);
        d.totals = *texts.totals;
        for (const Survey::ChildShare& c : children)
            d.children.emplace_back(m_paths[static_cast<size_t>(c.row) - 1], c.onDisk);
        order.push_back(path);
    }

private:
    static std::vector<std::wstring> Texts(const Survey::SurveyRow& row) {
        return {std::wstring(row.totalCells[0]), std::wstring(row.totalCells[1]), std::wstring(row.totalCells[2]),
                std::wstring(row.totalCells[3])};
    }
    std::vector<std::wstring> m_paths;
    std::vector<Survey::RowId> m_doneSeen;
};

std::wstring Size(long long bytes) { return Survey::FormatSizeText(bytes); }
std::wstring AtLeast(const std::wstring& text) { return L"\u2265 " + text; }

}  // namespace

class Totals : public ::testing::Test {
protected:
    FakeVolume volume;
    TotalsRecorder recorder;
    Survey::TotalingSink totaling{recorder};
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey{&volume.kernelIf(), totaling,
                                    [this](const std::wstring& text) { reports.push_back(text); }, volume};

    // A tree with a sparse file (bytes on disk below its size), a folder
    // two deep, and an unreadable folder when `locked`.
    void Build(bool locked) {
        volume.directories[L"T:\\top"].entries = {File(L"a.txt", 100), Dir(L"sub"), Dir(L"locked"),
                                                 File(L"sparse.dat", 1 << 20, FILE_ATTRIBUTE_SPARSE_FILE),
                                                 File(L"e.txt", 5)};
        volume.directories[L"T:\\top\\sub"].entries = {File(L"b.bin", 2000), Dir(L"deep")};
        volume.directories[L"T:\\top\\sub\\deep"].entries = {File(L"c", 3000)};
        volume.directories[L"T:\\top\\locked"].entries = {File(L"never", 7)};
        FakeFile& sparse = volume.files[L"T:\\top\\sparse.dat"];
        sparse.size = 1 << 20;
        sparse.compressedSize = 4096;
        if (locked) volume.openErrors[L"T:\\top\\locked"] = ERROR_ACCESS_DENIED;
    }

    void Run() {
        survey.QueryDirectory(L"T:\\top", survey.InsertTreeItem(L"T:\\top", Survey::kNoRow));
        totaling.End();
    }
};

// Every folder's totals are the exact sums of the files below it, counted
// by the test from the tree it built; a file shows its own sizes, with the
// sparse file's bytes on disk as its allocation; each directory hands on
// its rows' bytes on disk for their shares, folders by their totals.
TEST_F(Totals, EveryFolderSumsTheFilesBelowItAndHandsOnItsRowsShares) {
    Build(false);
    Run();
    EXPECT_TRUE(reports.empty());

    EXPECT_EQ(recorder.fileTotals[L"T:\\top\\a.txt"], (std::vector<std::wstring>{Size(100), Size(100), L"", L""}));
    EXPECT_EQ(recorder.fileTotals[L"T:\\top\\sparse.dat"],
              (std::vector<std::wstring>{Size(1 << 20), Size(4096), L"", L""}));

    const long long deepBytes = 3000, subBytes = 2000 + deepBytes, lockedBytes = 7;
    const auto& deep = recorder.done[L"T:\\top\\sub\\deep"];
    EXPECT_EQ(deep.texts, (std::vector<std::wstring>{Size(deepBytes), Size(deepBytes), L"1", L"0"}));
    const auto& sub = recorder.done[L"T:\\top\\sub"];
    EXPECT_EQ(sub.texts, (std::vector<std::wstring>{Size(subBytes), Size(subBytes), L"2", L"1"}));
    EXPECT_EQ(sub.children, (std::vector<std::pair<std::wstring, long long>>{{L"T:\\top\\sub\\b.bin", 2000},
                                                                              {L"T:\\top\\sub\\deep", deepBytes}}));

    const auto& top = recorder.done[L"T:\\top"];
    const long long bytes = 100 + subBytes + lockedBytes + (1 << 20) + 5;
    const long long onDisk = 100 + subBytes + lockedBytes + 4096 + 5;
    EXPECT_EQ(top.totals.bytes, bytes);
    EXPECT_EQ(top.totals.onDisk, onDisk);
    EXPECT_EQ(top.totals.files, 6u);
    EXPECT_EQ(top.totals.folders, 3u);
    EXPECT_FALSE(top.totals.lowerBound);
    EXPECT_EQ(top.texts, (std::vector<std::wstring>{Size(bytes), Size(onDisk), L"6", L"3"}));
    EXPECT_EQ(top.children.size(), 5u);
    // Depth first: a folder's totals come after everything below it, and
    // the surveyed directory's last.
    EXPECT_EQ(recorder.order.back(), L"T:\\top");
    const auto at = [&](const std::wstring& path) {
        return std::find(recorder.order.begin(), recorder.order.end(), path) - recorder.order.begin();
    };
    EXPECT_LT(at(L"T:\\top\\sub\\deep\\c"), at(L"T:\\top\\sub\\deep"));
    EXPECT_LT(at(L"T:\\top\\sub\\deep"), at(L"T:\\top\\sub"));
}

// An unreadable folder, and a stop, leave totals that are lower bounds,
// marked as such all the way up; the folders beside them stay exact.
TEST_F(Totals, ACutListingMakesItsTotalsAndThoseAboveLowerBounds) {
    Build(true);
    Run();
    ASSERT_EQ(reports.size(), 1u);
    const auto& locked = recorder.done[L"T:\\top\\locked"];
    EXPECT_TRUE(locked.totals.lowerBound);
    EXPECT_EQ(locked.texts, (std::vector<std::wstring>{AtLeast(Size(0)), AtLeast(Size(0)), L"\u2265 0", L"\u2265 0"}));
    EXPECT_FALSE(recorder.done[L"T:\\top\\sub"].totals.lowerBound);
    const auto& top = recorder.done[L"T:\\top"];
    EXPECT_TRUE(top.totals.lowerBound);
    EXPECT_EQ(top.texts[0], AtLeast(Size(100 + 5000 + (1 << 20) + 5)));
    EXPECT_EQ(top.texts[2], L"\u2265 5");

    // Stopped at the first record: nothing below is complete.
    TotalsRecorder stoppedRecorder;
    Survey::TotalingSink stoppedTotals(stoppedRecorder);
    Survey::CDirectorySurvey stopped(&volume.kernelIf(), stoppedTotals, [](const std::wstring&) {}, volume);
    stopped.SetPace([] { return false; });
    stopped.QueryDirectory(L"T:\\top", stopped.InsertTreeItem(L"T:\\top", Survey::kNoRow));
    stoppedTotals.End();
    EXPECT_TRUE(stoppedRecorder.done[L"T:\\top"].totals.lowerBound);
    EXPECT_EQ(stoppedRecorder.done[L"T:\\top"].texts[2].rfind(L"\u2265 ", 0), 0u);
}

TEST(TotalTexts, SharesAreTruncatedTenthsOfAPercentAndBoundsAreMarked) {
    const struct {
        long long part, whole;
        const wchar_t* text;
    } shares[] = {
        {1, 3, L"33.3 %"},     {2, 3, L"66.6 %"},  {5, 5, L"100.0 %"}, {0, 9, L"0.0 %"},
        {7, 0, L""},           {-1, 9, L""},       {1, 2000, L"0.0 %"},
        {(1LL << 62) - 1, 1LL << 62, L"99.9 %"},
    };
    for (const auto& c : shares) {
        std::wstring text;
        Survey::AppendShare(text, c.part, c.whole);
        EXPECT_EQ(text, c.text) << c.part << "/" << c.whole;
    }
    std::wstring bound;
    Survey::AppendTotalSize(bound, 1342177280, true);
    EXPECT_EQ(bound, L"\u2265 1.25 GB");
    std::wstring count;
    Survey::AppendTotalCount(count, 5000000000ULL, false);
    EXPECT_EQ(count, L"5000000000");
}

// The console's lines with totals: four more fields, and a directory's
// line after its entries; without them, the lines are those of today.
TEST_F(Totals, TextLinesCarryTheTotalsAndADirectoryFollowsItsEntries) {
    Build(false);
    std::string out;
    Survey::TextRowSink text(Survey::TextFormat::Csv, [&out](const char* bytes, size_t count) {
        out.append(bytes, count);
        return true;
    }, true);
    Survey::TotalingSink lines(text);
    Survey::CDirectorySurvey walk(&volume.kernelIf(), lines, [](const std::wstring&) {}, volume);
    text.WriteHeader();
    walk.QueryDirectory(L"T:\\top\\sub", walk.InsertTreeItem(L"T:\\top\\sub", Survey::kNoRow));
    lines.End();
    text.Flush();
    EXPECT_EQ(out,
              "Path,Depth,FileName,ShortName,Complete Size,On Disk Size,Attributes,Extended Attributes,"
              "Total Size,Total On Disk,Files,Folders\n"
              "T:\\top\\sub\\b.bin,1,b.bin,,1.95 KB,1.95 KB,\"FA=32(0x20): \n Archive\",EaInformationLength=0(0),"
              "1.95 KB,1.95 KB,,\n"
              "T:\\top\\sub\\deep\\c,2,c,,2.92 KB,2.92 KB,\"FA=32(0x20): \n Archive\",EaInformationLength=0(0),"
              "2.92 KB,2.92 KB,,\n"
              "T:\\top\\sub\\deep,1,deep,, - , - ,\"FA=16(0x10): \n Directory\",EaInformationLength=0(0),"
              "2.92 KB,2.92 KB,1,0\n"
              "T:\\top\\sub,0,T:\\top\\sub,,,,,,4.88 KB,4.88 KB,2,1\n");
}
