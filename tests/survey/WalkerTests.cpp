// The walker and the row builder against the fake volume and the recording
// tree: rows, their texts and the exact message traffic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DirectorySurvey.h"
#include "EntryRecord.h"
#include "RecordingTree.h"
#include "SurveyFakes.h"
#include "TreeList.h"

using namespace surveytest;

namespace {

const LONG kAccessDenied = static_cast<LONG>(0xC0000022);

FakeEntry File(const std::wstring& name, long long size = 0, DWORD attributes = FILE_ATTRIBUTE_ARCHIVE) {
    FakeEntry e;
    e.name = name;
    e.endOfFile = size;
    e.attributes = attributes;
    return e;
}

FakeEntry Dir(const std::wstring& name, DWORD attributes = FILE_ATTRIBUTE_DIRECTORY) {
    FakeEntry e;
    e.name = name;
    e.attributes = attributes;
    return e;
}

std::wstring Num(HTREEITEM item) {
    return item == TVI_ROOT ? L"root" : std::to_wstring(reinterpret_cast<uintptr_t>(item));
}

// The messages as lines: "insert 3 under 1: name", "set 3.2: text", "expand 1".
std::vector<std::wstring> Transcript(const RecordingTree& tree) {
    std::vector<std::wstring> lines;
    for (const TreeMessage& m : tree.messages()) {
        if (m.message == TVM_INSERTITEMW)
            lines.push_back(L"insert " + Num(m.item) + L" under " + Num(m.parent) + L": " + m.text);
        else if (m.message == TVM_SETITEMW)
            lines.push_back(L"set " + Num(m.item) + L"." + std::to_wstring(m.column) + L": " + m.text);
        else
            lines.push_back(L"expand " + Num(m.item));
    }
    return lines;
}

// The four column lines that end a plain file's row.
std::vector<std::wstring> FileColumns(int item, const std::wstring& size, const std::wstring& attributes,
                                      const std::wstring& extended = L"EaInformationLength=0(0)") {
    const std::wstring n = std::to_wstring(item);
    return {L"set " + n + L".5: " + extended, L"set " + n + L".2: " + size, L"set " + n + L".3: " + size,
            L"set " + n + L".4: " + attributes};
}

void Append(std::vector<std::wstring>& to, const std::vector<std::wstring>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

}  // namespace

class WalkerTest : public ::testing::Test {
protected:
    FakeVolume volume;
    RecordingTree tree;
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey{&volume.kernelIf(), tree.sink(),
                                    [this](const std::wstring& text) { reports.push_back(text); }, volume};

    // Surveys path under a root row of its own, with the view's drawing
    // paused, as "Run Query" does.
    HTREEITEM Run(const std::wstring& path) {
        HTREEITEM root = ItemOf(survey.InsertTreeItem(path.c_str(), RowOf(TVI_ROOT)));
        const DrawingPause pause(tree.hwnd());
        survey.QueryDirectory(path, RowOf(root));
        return root;
    }

    // Every record is formed as the control expects, and nothing is left open.
    void TearDown() override {
        for (const TreeMessage& m : tree.messages()) {
            if (m.message == TVM_INSERTITEMW) {
                EXPECT_EQ(m.insertAfter, TVI_LAST);
                EXPECT_EQ(m.mask, static_cast<UINT>(TVIF_TEXT));
            } else if (m.message == TVM_SETITEMW) {
                EXPECT_EQ(m.mask, static_cast<UINT>(TVIF_TEXT | TLIF_COLUMN));
                EXPECT_EQ(m.stateMask, 0u);
                EXPECT_EQ(m.cchTextMax, 256);
            } else {
                EXPECT_EQ(m.wParam, static_cast<WPARAM>(TVE_EXPAND));
            }
        }
        for (const QueryCall& q : volume.queries) {
            EXPECT_EQ(q.event, nullptr);
            EXPECT_EQ(q.apcRoutine, nullptr);
            EXPECT_EQ(q.apcContext, nullptr);
            EXPECT_EQ(q.informationClass, static_cast<ULONG>(survey.infoClass()));
            EXPECT_FALSE(q.returnSingleEntry);
            EXPECT_EQ(q.fileName, nullptr);
        }
        EXPECT_EQ(volume.openHandles(), 0);
        EXPECT_EQ(volume.badCloses, 0);
    }
};

TEST_F(WalkerTest, EntryRowsCarryTheirSixTextsInMessageOrder) {
    FakeEntry shortEight = File(L"report.text", 1536);
    shortEight.shortName = L"REPORT~1";
    FakeEntry shortTwelve = File(L"longer name.text", 1023, 0);
    shortTwelve.shortName = L"LONGER~1.TEX";
    FakeEntry everyLabel = File(L"every", 0, 0x7FDEF);  // all labelled bits but directory and sparse
    everyLabel.eaSize = 0xA000000C;                    // a reparse point: the tag, not an EA length
    FakeEntry withEa = File(L"ea", 1048576, 0x21);
    withEa.eaSize = 300;
    volume.directories[L"C:\\top"].entries = {Dir(L"."), Dir(L".."), File(L"..."), shortEight, shortTwelve,
                                             File(L"eight", 4096, 0x8), everyLabel, withEa};

    Run(L"C:\\top");

    std::vector<std::wstring> expected = {L"insert 1 under root: C:\\top", L"insert 2 under 1: ..."};
    Append(expected, FileColumns(2, L"0 bytes", L"FA=32(0x20): \n Archive"));
    Append(expected, {L"insert 3 under 1: report.text", L"set 3.1: REPORT~1"});
    Append(expected, FileColumns(3, L"1.50 KB", L"FA=32(0x20): \n Archive"));
    Append(expected, {L"insert 4 under 1: longer name.text", L"set 4.1: LONGER~1.TEX"});
    Append(expected, FileColumns(4, L"1023 bytes", L"FA=0(0x0): "));
    Append(expected, {L"insert 5 under 1: eight"});
    Append(expected, FileColumns(5, L"4.00 KB", L"FA=8(0x8): "));
    Append(expected, {L"insert 6 under 1: every"});
    Append(expected, FileColumns(6, L"0 bytes",
                    L"FA=523759(0x7fdef): \n Read Only,\n Hidden,\n System,\n Archive,\n Device,\n Normal,"
                    L"\n Temporary,\n Reparse Point,\n Compressed,\n Offline,\n Not Content Indexed,"
                    L"\n Encrypted,\n Integrity Stream,\n Virtual,\n No Scrub Data",
                    L"ReparseTag=-1610612724(a000000c)"));
    Append(expected, {L"insert 7 under 1: ea"});
    Append(expected, FileColumns(7, L"1.00 MB", L"FA=33(0x21): \n Read Only,\n Archive", L"EaInformationLength=300(12c)"));
    Append(expected, {L"expand 1"});
    EXPECT_EQ(Transcript(tree), expected);
    EXPECT_TRUE(reports.empty());
}

TEST_F(WalkerTest, SubdirectoriesAreWalkedDepthFirstBeforeTheirOwnColumns) {
    // The path is used as typed: one ending in a backslash gives two.
    volume.directories[L"X:\\"].entries = {Dir(L"sub"), File(L"after", 5)};
    volume.directories[L"X:\\\\sub"].entries = {Dir(L"."), Dir(L".."), Dir(L"inner"), File(L"f", 2048)};
    volume.directories[L"X:\\\\sub\\inner"].entries = {Dir(L"."), Dir(L"..")};

    Run(L"X:\\");

    std::vector<std::wstring> expected = {L"insert 1 under root: X:\\", L"insert 2 under 1: sub",
                                          L"insert 3 under 2: inner", L"expand 3"};
    Append(expected, FileColumns(3, L" - ", L"FA=16(0x10): \n Directory"));
    Append(expected, {L"insert 4 under 2: f"});
    Append(expected, FileColumns(4, L"2.00 KB", L"FA=32(0x20): \n Archive"));
    Append(expected, {L"expand 2"});
    Append(expected, FileColumns(2, L" - ", L"FA=16(0x10): \n Directory"));
    Append(expected, {L"insert 5 under 1: after"});
    Append(expected, FileColumns(5, L"5 bytes", L"FA=32(0x20): \n Archive"));
    Append(expected, {L"expand 1"});
    EXPECT_EQ(Transcript(tree), expected);

    std::vector<std::wstring> opened;
    for (const OpenCall& o : volume.opens) {
        opened.push_back(o.path);
        EXPECT_EQ(o.flags, static_cast<DWORD>(FILE_FLAG_BACKUP_SEMANTICS));
    }
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"X:\\", L"X:\\\\sub", L"X:\\\\sub\\inner"}));
}

// The survey calls a Unicode tree window's procedure directly and sends
// messages to any other; both ways give the same traffic.
TEST_F(WalkerTest, ATreeWindowReachedBySentMessagesGetsTheSameTraffic) {
    volume.directories[L"T:\\r"].entries = {Dir(L"d"), File(L"a", 1536, 0x21)};
    volume.directories[L"T:\\r\\d"].entries = {File(L"b", 3)};
    RecordingTree ansiTree(true);
    ASSERT_FALSE(::IsWindowUnicode(ansiTree.hwnd()));
    Survey::CDirectorySurvey sent(&volume.kernelIf(), ansiTree.sink(), [](const std::wstring&) {}, volume);
    sent.QueryDirectory(L"T:\\r", RowOf(TVI_ROOT));
    survey.QueryDirectory(L"T:\\r", RowOf(TVI_ROOT));
    EXPECT_EQ(Transcript(tree).size(), 17u);
    EXPECT_EQ(Transcript(ansiTree), Transcript(tree));
}

// A visible tree-list does not draw while the rows go in and is drawn
// whole afterwards; a hidden one stays hidden.
TEST_F(WalkerTest, AVisibleTreeDrawsOnceAfterTheSurveyAndAHiddenOneStaysHidden) {
    volume.directories[L"V:\\r"].entries = {File(L"a", 1), Dir(L"d")};
    volume.directories[L"V:\\r\\d"].entries = {File(L"b", 2)};
    Run(L"V:\\r");
    EXPECT_FALSE(::IsWindowVisible(tree.hwnd()));

    tree.Clear();
    ::ShowWindow(tree.hwnd(), SW_SHOWNOACTIVATE);
    ::ValidateRect(tree.hwnd(), nullptr);
    Run(L"V:\\r");
    // The root row goes in before the survey starts.
    const std::vector<TreeMessage>& messages = tree.messages();
    ASSERT_EQ(messages.size(), 18u);
    EXPECT_TRUE(messages[0].visible);
    for (size_t k = 1; k < messages.size(); ++k) EXPECT_FALSE(messages[k].visible) << k;
    EXPECT_TRUE(::IsWindowVisible(tree.hwnd()));
    EXPECT_TRUE(::GetUpdateRect(tree.hwnd(), nullptr, FALSE));
}

TEST_F(WalkerTest, AddEntryRowSkipsDotsAndWalksADirectoryRecord) {
    volume.directories[L"D:\\p\\q"].entries = {File(L"x", 1)};
    BYTE buffer[256];
    WriteRecord(Dir(L".."), buffer);
    survey.AddEntryRow(L"D:\\p", *reinterpret_cast<Survey::FILE_BOTH_DIR_INFORMATION*>(buffer), RowOf(TVI_ROOT));
    EXPECT_TRUE(tree.messages().empty());

    WriteRecord(Dir(L"q"), buffer);
    survey.AddEntryRow(L"D:\\p", *reinterpret_cast<Survey::FILE_BOTH_DIR_INFORMATION*>(buffer), RowOf(TVI_ROOT));
    std::vector<std::wstring> expected = {L"insert 1 under root: q", L"insert 2 under 1: x"};
    Append(expected, FileColumns(2, L"1 bytes", L"FA=32(0x20): \n Archive"));
    Append(expected, {L"expand 1"});
    Append(expected, FileColumns(1, L" - ", L"FA=16(0x10): \n Directory"));
    EXPECT_EQ(Transcript(tree), expected);
}

TEST_F(WalkerTest, AFailedListingIsReportedAndAddsNoRow) {
    const struct {
        const char* what;
        std::function<void(FakeVolume&)> setUp;
        const wchar_t* text;
    } cases[] = {
        {"open fails", [](FakeVolume& v) { v.openErrors[L"E:\\d"] = ERROR_ACCESS_DENIED; },
         L"Unable to open named directory. Error=5(5)\n"},
        {"no directory query", [](FakeVolume& v) { v.kernelIf().NtQueryDirectoryFile = nullptr; },
         L"Error getting directory info. Error=-1(ffffffff)\n"},
        {"first answer fails",
         [](FakeVolume& v) {
             v.directories[L"E:\\d"].failOnCall = 1;
             v.directories[L"E:\\d"].failStatus = kAccessDenied;
         },
         L"Error getting directory info. Error=-1073741790(c0000022)\n"},
        {"too large for the largest buffer",
         [](FakeVolume& v) { v.directories[L"E:\\d"].needsBuffer = 2000000; },
         L"Insufficient Memory to read directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Clear();
        reports.clear();
        volume.directories[L"E:\\d"] = FakeDirectory{{File(L"a"), File(L"b")}};
        volume.openErrors.clear();
        volume.kernelIf().NtQueryDirectoryFile = FakeVolume::QueryDirectoryFile;
        c.setUp(volume);

        HTREEITEM root = Run(L"E:\\d");
        EXPECT_EQ(reports, std::vector<std::wstring>{c.text});
        EXPECT_EQ(tree.messages().size(), 1u);  // the root row only: no entry, no expansion
        EXPECT_EQ(tree.row(root).expandCount, 0);
    }
}

// Every class is asked as chosen, and its records, whatever the length of
// their names (and so the padding before the next one), give the rows the
// default class gives, with the fields only that class has: the file ids
// of the two classes with ids, the tag in the field of its own, no short
// name in the class without one.
TEST_F(WalkerTest, EachInformationClassGivesTheSameRowsWithItsOwnFields) {
    std::vector<FakeEntry> entries;
    for (const wchar_t* name : {L"a", L"bb", L"ccc", L"dddd", L"eeeee"}) {
        FakeEntry e = File(name, 1000 + std::wcslen(name));
        e.shortName = L"SHORT~" + std::to_wstring(std::wcslen(name));
        for (unsigned char i = 0; i < 16; ++i) e.fileId[i] = static_cast<unsigned char>(name[0] + i);
        entries.push_back(e);
    }
    FakeEntry link = Dir(L"link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    link.eaSize = 0xA000000C;       // where the classes without a tag field put it
    link.reparseTag = 0xA000000C;   // the field of the class that has one
    entries.push_back(link);
    FakeEntry withEa = File(L"ea", 5);
    withEa.eaSize = 300;
    entries.push_back(withEa);
    volume.directories[L"C:\\t"].entries = entries;
    volume.directories[L"C:\\t"].perAnswer = 3;  // records of several answers
    volume.directories[L"C:\\t\\link"].entries = {File(L"inner", 7)};

    // Keeps every row's record on its way to the tree.
    struct RecordKeeper : Survey::RowSink {
        explicit RecordKeeper(Survey::RowSink& to) : next(to) {}
        Survey::RowId AddRow(Survey::RowId parent, const Survey::SurveyRow& row) override {
            if (row.record) records[std::wstring(row.cells[0])] = *row.record;
            return next.AddRow(parent, row);
        }
        void ListingComplete(Survey::RowId parent) override { next.ListingComplete(parent); }
        void DirectoryDone(Survey::RowId row, const Survey::SurveyRow& texts) override { next.DirectoryDone(row, texts); }
        Survey::RowSink& next;
        std::map<std::wstring, Survey::EntryRecord> records;
    };

    std::vector<std::wstring> bothTranscript;
    for (const Survey::InfoClass infoClass : Survey::kInfoClasses) {
        SCOPED_TRACE(Survey::InfoClassName(infoClass));
        tree.Clear();
        volume.queries.clear();
        survey.SetInfoClass(infoClass);  // what TearDown checks the queries against
        RecordKeeper keeper(tree.sink());
        Survey::CDirectorySurvey walk(&volume.kernelIf(), keeper,
                                      [this](const std::wstring& text) { reports.push_back(text); }, volume);
        walk.SetInfoClass(infoClass);
        const DrawingPause pause(tree.hwnd());
        walk.QueryDirectory(L"C:\\t", walk.InsertTreeItem(L"C:\\t", RowOf(TVI_ROOT)));
        EXPECT_TRUE(reports.empty());

        const size_t idBytes = infoClass == Survey::InfoClass::Both ? 0 : infoClass == Survey::InfoClass::IdBoth ? 8 : 16;
        ASSERT_EQ(keeper.records.size(), 8u);
        const Survey::EntryRecord& ccc = keeper.records[L"ccc"];
        EXPECT_EQ(ccc.endOfFile, 1003);
        EXPECT_EQ(ccc.fileIdBytes, idBytes);
        for (size_t i = 0; i < idBytes; ++i) EXPECT_EQ(ccc.fileId[i], L'c' + i);
        EXPECT_EQ(keeper.records[L"link"].hasReparseTag, infoClass == Survey::InfoClass::IdExtd);
        EXPECT_EQ(keeper.records[L"ea"].eaSize, 300u);
        ASSERT_FALSE(volume.queries.empty());  // TearDown checks each asked the class

        // The short names are the one text a class may lack.
        std::vector<std::wstring> lines = Transcript(tree);
        const bool shortNames = infoClass != Survey::InfoClass::IdExtd;
        const size_t shortNameLines = std::count_if(lines.begin(), lines.end(), [](const std::wstring& l) {
            return l.find(L".1: SHORT~") != std::wstring::npos;
        });
        EXPECT_EQ(shortNameLines, shortNames ? 5u : 0u);
        std::erase_if(lines, [](const std::wstring& l) { return l.find(L".1: SHORT~") != std::wstring::npos; });
        if (infoClass == Survey::InfoClass::Both) bothTranscript = lines;
        else EXPECT_EQ(lines, bothTranscript);
        EXPECT_NE(std::find(lines.begin(), lines.end(), L"set 7.5: ReparseTag=-1610612724(a000000c)"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), L"set 9.5: EaInformationLength=300(12c)"), lines.end());
    }
}

// A class the file system refuses is reported by its name, and no other
// class is asked instead; the default class keeps the query's own report.
TEST_F(WalkerTest, ARefusedClassIsNamedAndNothingElseIsAsked) {
    const struct {
        Survey::InfoClass infoClass;
        LONG status;
        const wchar_t* text;
    } cases[] = {
        {Survey::InfoClass::IdExtd, Survey::kStatusInvalidInfoClass,
         L"The file system does not answer the directory query with FileIdExtdDirectoryInformation here; choose "
         L"another information class. Error=-1073741821(c0000003)\n"},
        {Survey::InfoClass::IdBoth, Survey::kStatusNotSupported,
         L"The file system does not answer the directory query with FileIdBothDirectoryInformation here; choose "
         L"another information class. Error=-1073741637(c00000bb)\n"},
        {Survey::InfoClass::IdExtd, Survey::kStatusInvalidParameter,
         L"The file system does not answer the directory query with FileIdExtdDirectoryInformation here; choose "
         L"another information class. Error=-1073741811(c000000d)\n"},
        {Survey::InfoClass::Both, Survey::kStatusInvalidInfoClass,
         L"Error getting directory info. Error=-1073741821(c0000003)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Survey::InfoClassName(c.infoClass));
        tree.Clear();
        reports.clear();
        volume.queries.clear();
        volume.refusedClasses = {{static_cast<ULONG>(c.infoClass), c.status}};
        volume.directories[L"E:\\d"].entries = {File(L"a")};
        survey.SetInfoClass(c.infoClass);
        Run(L"E:\\d");
        EXPECT_EQ(reports, std::vector<std::wstring>{c.text});
        EXPECT_EQ(volume.queries.size(), 1u);
        EXPECT_EQ(tree.messages().size(), 1u);  // the root row only
    }
}

// An empty folder without "." and ".." (a FAT or exFAT volume's root)
// answers its first query with "no more files" or "no such file": a
// complete, empty listing, not an error. A driver that keeps answering
// with success and no bytes is asked once more, then taken at its word.
TEST_F(WalkerTest, AnEmptyAnswerIsACompleteListing) {
    const struct {
        const char* what;
        LONG firstStatus;  // 0: success with no bytes, every time
    } cases[] = {{"no more files", Survey::kStatusNoMoreFiles},
                 {"no such file", Survey::kStatusNoSuchFile},
                 {"empty successes", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Clear();
        volume.queries.clear();
        FakeDirectory& d = volume.directories[L"F:\\empty"];
        d = FakeDirectory{};
        if (c.firstStatus) {
            d.failOnCall = 1;
            d.failStatus = c.firstStatus;
        } else {
            d.alwaysEmpty = true;
        }
        HTREEITEM root = Run(L"F:\\empty");
        EXPECT_TRUE(reports.empty());
        EXPECT_TRUE(tree.row(root).children.empty());
        EXPECT_EQ(tree.row(root).expandCount, 1);
        EXPECT_EQ(volume.queries.size(), c.firstStatus ? 1u : 2u);
    }
}

// STATUS_BUFFER_OVERFLOW (one entry larger than the buffer) grows the
// buffer as a length mismatch does, in the first answer and in later ones.
TEST_F(WalkerTest, ABufferOverflowGrowsTheBuffer) {
    FakeDirectory& d = volume.directories[L"G:\\big"];
    d.entries = {File(L"one"), File(L"two"), File(L"three")};
    d.perAnswer = 1;
    d.needsBuffer = 9000;
    d.tooSmallStatus = Survey::kStatusBufferOverflow;
    HTREEITEM root = Run(L"G:\\big");
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(tree.ChildNames(root), (std::vector<std::wstring>{L"one", L"two", L"three"}));
    EXPECT_EQ(tree.row(root).expandCount, 1);
    std::vector<ULONG> lengths;
    for (const QueryCall& q : volume.queries) lengths.push_back(q.length);
    EXPECT_EQ(lengths, (std::vector<ULONG>{4096, 8192, 16384, 16384, 16384, 16384}));
}

TEST_F(WalkerTest, NoNativeTableReadsAsAMissingDirectoryQuery) {
    volume.directories[L"E:\\d"].entries = {File(L"a")};
    Survey::CDirectorySurvey withoutTable(nullptr, tree.sink(),
                                          [this](const std::wstring& text) { reports.push_back(text); }, volume);
    withoutTable.QueryDirectory(L"E:\\d", RowOf(TVI_ROOT));
    EXPECT_EQ(reports, std::vector<std::wstring>{L"Error getting directory info. Error=-1(ffffffff)\n"});
    EXPECT_TRUE(tree.messages().empty());
}

TEST_F(WalkerTest, TheBufferDoublesWhileTheAnswerDoesNotFit) {
    FakeDirectory& d = volume.directories[L"G:\\"];
    d.entries = {File(L"one"), File(L"two")};
    d.needsBuffer = 20000;
    Run(L"G:\\");
    std::vector<std::pair<ULONG, bool>> calls;
    for (const QueryCall& q : volume.queries) calls.push_back({q.length, q.restartScan != FALSE});
    EXPECT_EQ(calls, (std::vector<std::pair<ULONG, bool>>{
                         {4096, true}, {8192, true}, {16384, true}, {32768, true}, {32768, false}}));
    EXPECT_EQ(tree.ChildNames(reinterpret_cast<HTREEITEM>(1)), (std::vector<std::wstring>{L"one", L"two"}));

    // Past the largest buffer the directory is given up.
    tree.Clear();
    volume.queries.clear();
    d.needsBuffer = 2000000;
    Run(L"G:\\");
    std::vector<ULONG> lengths;
    for (const QueryCall& q : volume.queries) lengths.push_back(q.length);
    EXPECT_EQ(lengths, (std::vector<ULONG>{4096, 8192, 16384, 32768, 65536, 131072, 262144, 524288, 1048576}));
    EXPECT_EQ(reports, std::vector<std::wstring>{L"Insufficient Memory to read directory."});
}

// A listing is complete only when the query says there are no more files:
// full buffers (the file system stops at the first record that does not
// fit) and short batches (network redirectors) are both followed up.
TEST_F(WalkerTest, AListingSpreadOverSeveralAnswersShowsEveryEntryOnceInOrder) {
    const struct {
        size_t entries;
        size_t perAnswer;
    } cases[] = {{400, SIZE_MAX}, {10, 3}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perAnswer);
        tree.Clear();
        volume.queries.clear();
        FakeDirectory& d = volume.directories[L"H:\\many"];
        d = FakeDirectory{};
        d.perAnswer = c.perAnswer;
        std::vector<std::wstring> names;
        for (size_t i = 0; i < c.entries; ++i) {
            names.push_back(L"entry number " + std::to_wstring(i) + L" with a longer name");
            d.entries.push_back(File(names.back()));
        }
        HTREEITEM root = Run(L"H:\\many");
        EXPECT_EQ(tree.ChildNames(root), names);
        EXPECT_EQ(tree.row(root).expandCount, 1);
        ASSERT_GE(volume.queries.size(), 2u);
        EXPECT_TRUE(volume.queries.front().restartScan);
        for (size_t i = 1; i < volume.queries.size(); ++i) {
            EXPECT_FALSE(volume.queries[i].restartScan);
            EXPECT_EQ(volume.queries[i].length, 4096u);
        }
        EXPECT_EQ(volume.queries.back().status, Survey::kStatusNoMoreFiles);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(WalkerTest, AFailingFollowUpQueryKeepsTheRowsAlreadyAdded) {
    FakeDirectory& d = volume.directories[L"J:\\"];
    for (int i = 0; i < 10; ++i) d.entries.push_back(File(L"f" + std::to_wstring(i)));
    d.perAnswer = 4;
    d.failOnCall = 2;
    d.failStatus = static_cast<LONG>(0xC000009A);
    HTREEITEM root = Run(L"J:\\");
    EXPECT_EQ(tree.ChildNames(root), (std::vector<std::wstring>{L"f0", L"f1", L"f2", L"f3"}));
    EXPECT_EQ(reports, std::vector<std::wstring>{L"Error getting directory info. Error=-1073741670(c000009a)\n"});
    EXPECT_EQ(tree.row(root).expandCount, 0);
}

TEST_F(WalkerTest, AnInaccessibleSubdirectoryIsReportedOnceAndItsSiblingsAreWalked) {
    volume.directories[L"K:\\"].entries = {Dir(L"locked"), Dir(L"next"), File(L"last")};
    volume.directories[L"K:\\\\next"].entries = {File(L"n.txt")};
    volume.openErrors[L"K:\\\\locked"] = ERROR_ACCESS_DENIED;
    HTREEITEM root = Run(L"K:\\");
    EXPECT_EQ(reports, std::vector<std::wstring>{L"Unable to open named directory. Error=5(5)\n"});
    HTREEITEM locked = tree.Child(root, L"locked");
    HTREEITEM next = tree.Child(root, L"next");
    ASSERT_TRUE(locked && next);
    EXPECT_TRUE(tree.row(locked).children.empty());
    EXPECT_EQ(tree.row(locked).expandCount, 0);
    EXPECT_EQ(tree.row(locked).cells[2], L" - ");
    EXPECT_EQ(tree.row(locked).cells[4], L"FA=16(0x10): \n Directory");
    EXPECT_EQ(tree.ChildNames(next), std::vector<std::wstring>{L"n.txt"});
    EXPECT_EQ(tree.row(next).expandCount, 1);
    EXPECT_EQ(tree.ChildNames(root), (std::vector<std::wstring>{L"locked", L"next", L"last"}));
    EXPECT_EQ(tree.row(root).expandCount, 1);
}

// Every directory below the surveyed one is opened by the exact name its
// listing gave, relative to its parent's open handle: names that Win32 path
// rules would rewrite reach the file system unchanged. Only the surveyed
// directory is opened by its path.
TEST_F(WalkerTest, SubdirectoriesAreOpenedByTheirListedNamesInTheirParents) {
    const std::vector<std::wstring> odd = {L"dir.", L"sp ", L"con", L"nul", L"a*b?", std::wstring(255, L'x')};
    for (const std::wstring& name : odd) {
        volume.directories[L"O:\\t"].entries.push_back(Dir(name));
        volume.directories[L"O:\\t\\" + name].entries = {File(L"in.txt")};
    }
    volume.directories[L"O:\\t\\dir.\\sp "].entries = {File(L"deep.txt")};
    volume.directories[L"O:\\t\\dir."].entries.push_back(Dir(L"sp "));
    HTREEITEM root = Run(L"O:\\t");

    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(volume.opens.size(), odd.size() + 2);
    EXPECT_FALSE(volume.opens[0].relative);
    for (size_t i = 1; i < volume.opens.size(); ++i) {
        EXPECT_TRUE(volume.opens[i].relative) << volume.opens[i].path;
        EXPECT_EQ(volume.opens[i].flags, static_cast<DWORD>(FILE_FLAG_BACKUP_SEMANTICS));
    }
    for (const std::wstring& name : odd) {
        HTREEITEM dir = tree.Child(root, name);
        ASSERT_TRUE(dir);
        EXPECT_TRUE(tree.Child(dir, L"in.txt"));
    }
    EXPECT_TRUE(tree.Child(tree.Child(tree.Child(root, L"dir."), L"sp "), L"deep.txt"));
}

// A drive-relative root ("Q:") is resolved once, to the folder the system
// takes it for: the root is opened by that path, and its entries' paths
// and opens follow from it.
TEST_F(WalkerTest, ARelativeRootIsResolvedOnceToItsFullPath) {
    volume.fullPaths[L"Q:"] = L"Q:\\cwd";
    volume.directories[L"Q:\\cwd"].entries = {Dir(L"sub")};
    volume.directories[L"Q:\\cwd\\sub"].entries = {File(L"f.txt")};
    HTREEITEM root = Run(L"Q:");
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(volume.opens.size(), 2u);
    EXPECT_EQ(volume.opens[0].path, L"Q:\\cwd");
    EXPECT_EQ(volume.opens[1].path, L"Q:\\cwd\\sub");
    EXPECT_TRUE(tree.Child(tree.Child(root, L"sub"), L"f.txt"));
    EXPECT_EQ(tree.row(root).cells[0], L"Q:");  // the root row as typed
}

// A failed native open is reported with the Win32 error number of its
// status, as a failed open by path is.
TEST_F(WalkerTest, AFailedOpenByNameReportsTheWin32ErrorOfItsStatus) {
    volume.directories[L"P:"].entries = {Dir(L"gone"), Dir(L"denied")};
    volume.openErrors[L"P:\\denied"] = ERROR_ACCESS_DENIED;
    Run(L"P:");
    EXPECT_EQ(reports, (std::vector<std::wstring>{L"Unable to open named directory. Error=2(2)\n",
                                                  L"Unable to open named directory. Error=5(5)\n"}));
}

// A reparse point leading back to an ancestor keeps its row but is not
// walked again; the same directory reached twice side by side is walked
// both times, and so is a directory of another volume with the same index.
TEST_F(WalkerTest, AnAncestorReachedAgainIsNotDescendedInto) {
    const DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    FakeEntry back = Dir(L"back", link);
    back.eaSize = 0xA000000C;
    volume.directories[L"L:\\r"] = FakeDirectory{{Dir(L"a"), Dir(L"b", link), Dir(L"mount", link)}};
    volume.directories[L"L:\\r\\mount"] = FakeDirectory{{File(L"on another volume")}};
    volume.directories[L"L:\\r\\mount"].identity = Survey::FileIdentity{8, 1};
    volume.directories[L"L:\\r"].identity = Survey::FileIdentity{7, 1};
    volume.directories[L"L:\\r\\a"] = FakeDirectory{{back, File(L"file")}};
    volume.directories[L"L:\\r\\a"].identity = Survey::FileIdentity{7, 2};
    volume.directories[L"L:\\r\\a\\back"] = volume.directories[L"L:\\r"];
    volume.directories[L"L:\\r\\b"] = volume.directories[L"L:\\r\\a"];
    volume.directories[L"L:\\r\\b\\back"] = volume.directories[L"L:\\r"];

    HTREEITEM root = Run(L"L:\\r");
    EXPECT_TRUE(reports.empty());
    for (const wchar_t* name : {L"a", L"b"}) {
        HTREEITEM dir = tree.Child(root, name);
        ASSERT_TRUE(dir);
        EXPECT_EQ(tree.ChildNames(dir), (std::vector<std::wstring>{L"back", L"file"}));
        EXPECT_EQ(tree.row(dir).expandCount, 1);
        HTREEITEM loop = tree.Child(dir, L"back");
        EXPECT_TRUE(tree.row(loop).children.empty());
        EXPECT_EQ(tree.row(loop).expandCount, 0);
        EXPECT_EQ(tree.row(loop).cells[5], L"ReparseTag=-1610612724(a000000c)");
        EXPECT_EQ(tree.row(loop).cells[4], L"FA=1040(0x410): \n Directory,\n Reparse Point");
    }
    EXPECT_EQ(tree.ChildNames(tree.Child(root, L"mount")), std::vector<std::wstring>{L"on another volume"});
    EXPECT_EQ(tree.row(root).expandCount, 1);
}

// A file system whose file indexes tell nothing apart (0 for every folder,
// or a folder's index equal to its parent's) has every folder walked, not
// silently skipped as its own ancestor.
TEST_F(WalkerTest, IndexesThatTellNothingApartDoNotHideFolders) {
    const struct {
        const char* what;
        Survey::FileIdentity top, middle, bottom;
    } cases[] = {{"all zero", {7, 0}, {7, 0}, {7, 0}},
                 {"all ones", {7, ~0ULL}, {7, ~0ULL}, {7, ~0ULL}},
                 {"the parent's", {7, 5}, {7, 5}, {7, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Clear();
        volume.directories[L"N:\\t"] = FakeDirectory{{Dir(L"m")}};
        volume.directories[L"N:\\t"].identity = c.top;
        volume.directories[L"N:\\t\\m"] = FakeDirectory{{Dir(L"b")}};
        volume.directories[L"N:\\t\\m"].identity = c.middle;
        volume.directories[L"N:\\t\\m\\b"] = FakeDirectory{{File(L"f.txt")}};
        volume.directories[L"N:\\t\\m\\b"].identity = c.bottom;
        HTREEITEM root = Run(L"N:\\t");
        EXPECT_TRUE(reports.empty());
        EXPECT_TRUE(tree.Child(tree.Child(tree.Child(root, L"m"), L"b"), L"f.txt"));
    }
}

// Folders without an identity are walked inside one another up to a
// bound (links may lead back up); the next one is reported, never skipped
// in silence, and so is the first folder whose identity cannot be read.
class LinkLoopVolume : public FakeVolume {
public:
    std::optional<FakeDirectory> Directory(const std::wstring&, size_t) override {
        FakeDirectory d;
        d.identityUnreadable = true;
        d.entries = {Dir(L"up", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), File(L"f.txt")};
        return d;
    }
};

TEST(LinkLoop, NestedLinksWithoutAnIdentityStopAtABoundWithAReport) {
    LinkLoopVolume volume;
    volume.keepPaths = false;
    RecordingTree tree;
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey(&volume.kernelIf(), tree.sink(),
                                    [&](const std::wstring& text) { reports.push_back(text); }, volume);
    survey.QueryDirectory(L"U:\\r", RowOf(TVI_ROOT));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], L"Unable to read the folder's file index. Error=1(1); a loop through folders without one "
                          L"is found only after 128 nested folders.\n");
    EXPECT_EQ(reports[1].rfind(L"Not walked: nothing tells this folder apart from the 128 folders above it", 0), 0u);
    EXPECT_EQ(survey.Totals().errors, 2u);
    size_t depth = 0;
    for (HTREEITEM item = tree.Child(TVI_ROOT, L"up"); item; item = tree.Child(item, L"up")) ++depth;
    EXPECT_EQ(depth, 128u);  // the root and 127 links walked, the 128th listed only
    EXPECT_EQ(volume.openHandles(), 0);
}

// Without identities, a link that resolves to a folder above it keeps its
// row and is not walked again, as with them; a link elsewhere is walked.
class ResolvingLinkVolume : public FakeVolume {
public:
    std::optional<FakeDirectory> Directory(const std::wstring& path, size_t depth) override {
        FakeDirectory d;
        d.identityUnreadable = true;
        const DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (depth == 0) {
            d.entries = {Dir(L"sub"), Dir(L"elsewhere", link)};
        } else if (path == L"W:\\r\\sub") {
            d.entries = {Dir(L"back", link), File(L"f.txt")};
        } else if (path == L"W:\\r\\sub\\back") {
            d.finalPath = L"W:\\R";   // the root, as the system spells it
            d.entries = {Dir(L"sub")};
        } else if (path == L"W:\\r\\elsewhere") {
            d.finalPath = L"W:\\other";
            d.entries = {File(L"there.txt")};
        }
        return d;
    }
};

TEST(LinkLoop, ALinkResolvingToAFolderAboveIsNotWalkedWithoutIdentities) {
    ResolvingLinkVolume volume;
    RecordingTree tree;
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey(&volume.kernelIf(), tree.sink(),
                                    [&](const std::wstring& text) { reports.push_back(text); }, volume);
    survey.QueryDirectory(L"W:\\r", RowOf(TVI_ROOT));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(L"Unable to read the folder's file index.", 0), 0u);
    const HTREEITEM back = tree.Child(tree.Child(TVI_ROOT, L"sub"), L"back");
    ASSERT_TRUE(back);
    EXPECT_TRUE(tree.ChildNames(back).empty());
    EXPECT_EQ(tree.row(back).expandCount, 0);
    EXPECT_TRUE(tree.Child(tree.Child(TVI_ROOT, L"elsewhere"), L"there.txt"));
    EXPECT_EQ(volume.openHandles(), 0);
}

namespace {

// Every level of a 20,000-level tree: a directory "d" in each, a file at
// the bottom. Per-level state on the thread's stack would overflow it.
class DeepVolume : public FakeVolume {
public:
    static constexpr size_t kLevels = 20000;
    std::optional<FakeDirectory> Directory(const std::wstring&, size_t depth) override {
        FakeDirectory d;
        d.entries = {Dir(L"."), Dir(L".."), depth < kLevels ? Dir(L"d") : File(L"bottom", 1)};
        d.identity = Survey::FileIdentity{1, depth};
        return d;
    }
};

TEST(DeepWalk, TwentyThousandLevelsAreWalkedToTheBottom) {
    DeepVolume volume;
    volume.keepPaths = false;
    RecordingTree tree;
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey(&volume.kernelIf(), tree.sink(),
                                    [&](const std::wstring& text) { reports.push_back(text); }, volume);
    survey.QueryDirectory(L"M:", RowOf(TVI_ROOT));

    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(volume.openHandles(), 0);
    EXPECT_EQ(tree.itemCount(), DeepVolume::kLevels + 1);
    // Each row is the only child of the one before; every level expanded,
    // the deepest first.
    std::vector<HTREEITEM> expanded;
    HTREEITEM parent = TVI_ROOT;
    for (const TreeMessage& m : tree.messages()) {
        if (m.message == TVM_INSERTITEMW) {
            ASSERT_EQ(m.parent, parent);
            parent = m.item;
        } else if (m.message == TVM_EXPAND) {
            expanded.push_back(m.item);
        }
    }
    ASSERT_EQ(expanded.size(), DeepVolume::kLevels + 1);
    EXPECT_EQ(tree.row(parent).cells[0], L"bottom");
    EXPECT_EQ(expanded.front(), reinterpret_cast<HTREEITEM>(DeepVolume::kLevels));
    EXPECT_EQ(expanded.back(), TVI_ROOT);
}

}  // namespace
