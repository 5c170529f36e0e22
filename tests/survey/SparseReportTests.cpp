// The allocated-range report of sparse files through the fake file
// services, and its place in a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DirectorySurvey.h"
#include "RecordingTree.h"
#include "Formatting.h"
#include "SparseReport.h"
#include "SurveyFakes.h"

using namespace surveytest;

namespace {

const wchar_t kPath[] = L"S:\\data\\sparse.bin";
const DWORD kSparse = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SPARSE_FILE;

FILE_ALLOCATED_RANGE_BUFFER Range(long long offset, long long length) {
    FILE_ALLOCATED_RANGE_BUFFER r;
    r.FileOffset.QuadPart = offset;
    r.Length.QuadPart = length;
    return r;
}

// The expected text of one range. Its numbers come from FormatDigitGroups, so tests built on Line
// check which lines appear and in what order; the layout of the digits is pinned by the literal
// text in the first test.
std::wstring Line(long long offset, long long length) {
    return L" SparseOnDiskBlock_Offset: " + Survey::FormatDigitGroups(offset) + L"  Length: " +
           Survey::FormatDigitGroups(length) + L"\n";
}

// n ranges of 4096 bytes, one every 8192 bytes.
FakeFile ManyRanges(size_t n) {
    // Each range is followed by a hole of the same length, so the file also ends in one: 900
    // ranges give a size of 7,372,800 bytes with 3,686,400 on disk.
    FakeFile f;
    f.size = static_cast<long long>(n) * 8192;
    f.compressedSize = static_cast<long long>(n) * 4096;
    for (size_t i = 0; i < n; ++i) f.ranges.push_back(Range(static_cast<long long>(i) * 8192, 4096));
    return f;
}

struct Report {
    // Both texts start with a marker, so a test can tell a text left alone from one that was
    // emptied or filled.
    std::wstring size = L"before";
    std::wstring onDisk = L"before";
};

class SparseTest : public ::testing::Test {
protected:
    FakeVolume volume;

    Report Run(DWORD attributes = kSparse) {
        Report r;
        Survey::AppendSparseRanges(volume, [this](DWORD flags) { return volume.Open(kPath, flags); }, attributes,
                                   r.size, r.onDisk);
        return r;
    }
    // Runs after every test of the fixture, failed ones too: each handle the report opened must be
    // closed by then, and none closed twice.
    void TearDown() override {
        EXPECT_EQ(volume.openHandles(), 0);
        EXPECT_EQ(volume.badCloses, 0);
    }
};

}  // namespace

TEST_F(SparseTest, NoRangeOneRangeAndTheSizesReadFromTheFile) {
    FakeFile& f = volume.files[kPath];
    f.size = 1048576;
    f.compressedSize = 0;
    Report hole = Run();
    EXPECT_EQ(hole.size, L"1.00 MB");
    EXPECT_EQ(hole.onDisk, L"0 bytes\n");

    f.compressedSize = 65536;
    f.ranges = {Range(0, 65536)};
    Report one = Run();
    EXPECT_EQ(one.size, L"1.00 MB");
    // The numbers are blank-padded in front and zero-filled within a group of three, so 65536
    // reads 065,536.
    EXPECT_EQ(one.onDisk, L"64.00 KB\n SparseOnDiskBlock_Offset:              0  Length:        065,536\n");
    // Requests pile up over both runs: the first, for the file without ranges, also asked once, so
    // index 1 is the second run's.
    ASSERT_EQ(volume.rangeRequests.size(), 2u);
    EXPECT_EQ(volume.rangeRequests[1].FileOffset.QuadPart, 0);
    EXPECT_EQ(volume.rangeRequests[1].Length.QuadPart, 1048576);
    EXPECT_EQ(volume.opens.back().flags, static_cast<DWORD>(FILE_FLAG_BACKUP_SEMANTICS));
}

TEST_F(SparseTest, AReparsePointIsOpenedAsItself) {
    volume.files[kPath] = FakeFile{};
    Run(kSparse | FILE_ATTRIBUTE_REPARSE_POINT);
    ASSERT_EQ(volume.opens.size(), 1u);
    EXPECT_EQ(volume.opens[0].flags, static_cast<DWORD>(FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
}

TEST_F(SparseTest, AFileThatCannotBeOpenedKeepsItsTexts) {
    volume.openErrors[kPath] = ERROR_ACCESS_DENIED;
    Report r = Run();
    EXPECT_EQ(r.size, L"before");
    EXPECT_EQ(r.onDisk, L"before");
    EXPECT_TRUE(volume.rangeRequests.empty());
}

// A size that cannot be read is said so in its cell, never shown as the
// all-ones value it would read as ("3.99 GB"); without the file's size no
// range is asked for.
TEST_F(SparseTest, SizesThatCannotBeReadAreReportedInTheirCells) {
    FakeFile& f = volume.files[kPath];
    f.size = 8192;
    f.compressedSize = 4096;
    f.ranges = {Range(0, 4096)};
    f.compressedSizeError = ERROR_INVALID_FUNCTION;
    Report onDisk = Run();
    EXPECT_EQ(onDisk.size, L"8.00 KB");
    // With position 0, rfind can match at the start alone, so this is a prefix test. The range
    // line still follows, as asking for ranges needs the file's size but not its size on disk.
    EXPECT_EQ(onDisk.onDisk.rfind(L"Unable to read size. Error=1(1)\n SparseOnDiskBlock_Offset:", 0), 0u);

    // The first run left a request behind; without clearing, the emptiness check at the end would
    // fail.
    volume.rangeRequests.clear();
    f.sizeError = ERROR_ACCESS_DENIED;
    f.compressedSizeError = 0;
    Report size = Run();
    EXPECT_EQ(size.size, L"Unable to read size. Error=5(5)");
    EXPECT_EQ(size.onDisk, L"4.00 KB\n");
    EXPECT_TRUE(volume.rangeRequests.empty());
}

// Answers that say more data follows are continued right after their last
// range, up to the size read from the open file.
TEST_F(SparseTest, MoreRangesThanOneAnswerAreReadInSeveralRequests) {
    FakeFile f = ManyRanges(900);
    // 900 ranges at 256 an answer take four requests: three full answers that report more data,
    // then the remaining 132.
    f.rangesPerAnswer = 256;
    volume.files[kPath] = f;
    Report r = Run();
    std::wstring expected = Survey::FormatSizeText(f.compressedSize) + L"\n";
    for (const auto& range : f.ranges) expected += Line(range.FileOffset.QuadPart, range.Length.QuadPart);
    EXPECT_EQ(r.onDisk, expected);
    ASSERT_EQ(volume.rangeRequests.size(), 4u);
    for (size_t i = 1; i < 4; ++i) {
        // Request i starts where range i * 256 - 1 ends. For i = 1 that is range 255, at
        // 2,088,960, so the request starts at 2,093,056 and asks for the 5,279,744 bytes up to the
        // end.
        const long long from = static_cast<long long>(i * 256 - 1) * 8192 + 4096;
        EXPECT_EQ(volume.rangeRequests[i].FileOffset.QuadPart, from);
        EXPECT_EQ(volume.rangeRequests[i].Length.QuadPart, f.size - from);
    }
}

TEST_F(SparseTest, AFailingRequestEndsTheReportWithItsError) {
    const struct {
        int failOnRequest;
        // With 100 ranges an answer, a failure on the third request comes after 200 lines, which
        // must stay in the text ahead of the error.
        size_t linesBefore;
    } cases[] = {{1, 0}, {3, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failOnRequest);
        // The fake numbers requests by the length of this list. Left uncleared, the second case
        // would start at request 2 and fail after 100 lines.
        volume.rangeRequests.clear();
        FakeFile f = ManyRanges(300);
        f.rangesPerAnswer = 100;
        f.failOnRequest = c.failOnRequest;
        f.failError = ERROR_INVALID_FUNCTION;
        volume.files[kPath] = f;
        Report r = Run();
        std::wstring expected = Survey::FormatSizeText(f.compressedSize) + L"\n";
        for (size_t i = 0; i < c.linesBefore; ++i)
            expected += Line(f.ranges[i].FileOffset.QuadPart, f.ranges[i].Length.QuadPart);
        expected += L"Unable to read sparse info. Error=1(1)\n";
        EXPECT_EQ(r.onDisk, expected);
    }
}

// The report keeps every whole line that fits in a cell and no more.
TEST_F(SparseTest, TheReportStopsAtTheLastWholeLineThatFitsInACell) {
    FakeFile f = ManyRanges(1200);
    volume.files[kPath] = f;
    Report r = Run();
    const std::wstring first = Survey::FormatSizeText(f.compressedSize) + L"\n";
    const size_t lineLength = Line(0, 4096).size();
    // Whole lines that fit after the first line; the division drops a partial one. It counts on
    // all range lines being as long as the one for offset 0.
    const size_t lines = (Survey::kCellTextLimit - first.size()) / lineLength;
    ASSERT_LT(lines, f.ranges.size());
    std::wstring expected = first;
    for (size_t i = 0; i < lines; ++i) expected += Line(f.ranges[i].FileOffset.QuadPart, 4096);
    EXPECT_EQ(r.onDisk, expected);
    EXPECT_GT(r.onDisk.size() + lineLength, Survey::kCellTextLimit);
}

// In a row: the report runs after the "Sparse" label and its texts fill the
// two size cells; the stale directory entry size is not shown.
TEST(SparseRow, TheReportFillsBothSizeCells) {
    FakeVolume volume;
    RecordingTree tree;
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey(&volume.kernelIf(), tree.sink(),
                                    [&](const std::wstring& text) { reports.push_back(text); }, volume);
    FakeEntry entry;
    entry.name = L"sparse.bin";
    entry.attributes = kSparse;
    // Differs from the size read from the file, so a cell filled from the directory entry would
    // show 4.88 KB instead of 8.00 KB.
    entry.endOfFile = 5000;
    volume.directories[L"S:\\data"].entries = {entry};
    FakeFile& f = volume.files[kPath];
    f.size = 8192;
    f.compressedSize = 4096;
    f.ranges = {Range(4096, 4096)};
    survey.QueryDirectory(L"S:\\data", RowOf(TVI_ROOT));
    const TreeRow& row = tree.row(tree.Child(TVI_ROOT, L"sparse.bin"));
    EXPECT_EQ(row.cells[2], L"8.00 KB");
    EXPECT_EQ(row.cells[3], L"4.00 KB\n" + Line(4096, 4096));
    EXPECT_EQ(row.cells[4], L"FA=544(0x220): \n Archive,\n Sparse");
    EXPECT_TRUE(reports.empty());
    // Opened by its name in the open directory, not by a path.
    ASSERT_FALSE(volume.opens.empty());
    EXPECT_TRUE(volume.opens.back().relative);
    EXPECT_EQ(volume.opens.back().path, kPath);
    EXPECT_EQ(volume.openHandles(), 0);
}
