// The survey engine over a real tree: whatever the number of threads, and
// however long chosen directories take to answer, the sink gets the same
// calls in the same order, with the reports among them where a single
// walk makes them; a stop leaves a prefix of the complete survey.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DirectorySurvey.h"
#include "KernelIf.h"
#include "SurveyEngine.h"
#include "TestSupport.h"

namespace {

constexpr LONG kStatusAccessDenied = static_cast<LONG>(0xC0000022);

// The seams: the native open and query of the table, wrapped. A directory
// named "locked..." cannot be opened; one named "cut..." fails its second
// query; the queries of directories the seed picks wait a while first.
struct Seams {
    std::mutex lock;
    std::map<HANDLE, std::wstring> names;   // directories opened through the native open, by handle
    std::map<HANDLE, unsigned> queries;     // queries asked of each
    unsigned seed = 0;                      // 0: no delays
    unsigned delayMs = 0;                   // the longest delay
    KernelIf::PFN_NtQueryDirectoryFile query = nullptr;
    Survey::NativeOpenFile open = nullptr;
};
Seams g_seams;

unsigned Mix(unsigned seed, const std::wstring& name, unsigned call) {
    unsigned h = seed * 2654435761u ^ call * 40503u;
    for (wchar_t c : name) h = (h ^ c) * 16777619u;
    return h ^ (h >> 15);
}

LONG NTAPI SeamOpen(PHANDLE handle, ACCESS_MASK access, PVOID attributes, KernelIf::IO_STATUS_BLOCK_T* io,
                    ULONG share, ULONG options) {
    const auto* object = static_cast<KernelIf::OBJECT_ATTRIBUTES_T*>(attributes);
    const std::wstring name(object->ObjectName->Buffer, object->ObjectName->Length / sizeof(wchar_t));
    if (name.rfind(L"locked", 0) == 0) return kStatusAccessDenied;
    const LONG status = g_seams.open(handle, access, attributes, io, share, options);
    if (status >= 0) {
        std::lock_guard<std::mutex> held(g_seams.lock);
        g_seams.names[*handle] = name;
        g_seams.queries[*handle] = 0;
    }
    return status;
}

LONG NTAPI SeamQuery(HANDLE handle, HANDLE event, KernelIf::PIO_APC_ROUTINE_T apc, PVOID context,
                     KernelIf::IO_STATUS_BLOCK_T* io, PVOID buffer, ULONG length, ULONG infoClass,
                     BOOLEAN single, KernelIf::UNICODE_STRING_T* mask, BOOLEAN restart) {
    std::wstring name;
    unsigned call = 0;
    unsigned seed = 0, delayMs = 0;
    {
        std::lock_guard<std::mutex> held(g_seams.lock);
        auto it = g_seams.names.find(handle);
        if (it != g_seams.names.end()) name = it->second;
        call = g_seams.queries[handle]++;
        seed = g_seams.seed;
        delayMs = g_seams.delayMs;
    }
    // Chosen directories (about a third) wait before each answer.
    if (seed && Mix(seed, name, 0) % 3 == 0) ::Sleep(Mix(seed, name, call + 1) % (delayMs + 1));
    if (name.rfind(L"cut", 0) == 0 && call == 1) return kStatusAccessDenied;
    return g_seams.query(handle, event, apc, context, io, buffer, length, infoClass, single, mask, restart);
}

// Every call the survey makes of its sink and every report, in order, as text.
class LogSink : public Survey::RowSink {
public:
    explicit LogSink(std::vector<std::wstring>& log) : m_log(log) {}
    Survey::RowId AddRow(Survey::RowId parent, const Survey::SurveyRow& row) override {
        const auto id = static_cast<Survey::RowId>(++m_next);
        std::wstring line = L"add " + Id(parent) + L" " + Id(id) + L" " + std::to_wstring(row.depth) +
                            (row.directory ? L" dir " : L" file ") + std::wstring(row.path);
        for (const auto& cell : row.cells) line += L"|" + std::wstring(cell);
        line += L"|" + std::to_wstring(row.sizeBytes) + L"|" + std::to_wstring(row.attributes);
        m_log.push_back(std::move(line));
        return id;
    }
    void ListingComplete(Survey::RowId parent) override { m_log.push_back(L"complete " + Id(parent)); }
    void DirectoryDone(Survey::RowId row, const Survey::SurveyRow& texts) override {
        m_log.push_back(L"done " + Id(row) + L" " + std::wstring(texts.path) + L"|" + std::wstring(texts.cells[2]));
    }

private:
    static std::wstring Id(Survey::RowId id) { return std::to_wstring(static_cast<uintptr_t>(id)); }
    std::vector<std::wstring>& m_log;
    uintptr_t m_next = 1;
};

void WriteFile(const std::wstring& path, size_t bytes) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string data(bytes, 'x');
    DWORD written = 0;
    if (bytes) ::WriteFile(h, data.data(), static_cast<DWORD>(bytes), &written, nullptr);
    ::CloseHandle(h);
}

void MakeDir(const std::wstring& path) { ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << path.c_str(); }

class EngineTree : public ::testing::Test {
protected:
    static std::wstring root;
    static KernelIf::CKernelIf* table;

    // A tree of four levels, four folders wide, with files of growing
    // sizes; a folder of 2,000 long names (answers that fill the first
    // buffer and make it grow, more of them than a worker holds for the
    // walk at once, so it pauses and goes on); an unreadable folder and one
    // whose listing fails after its first answer, each at two depths.
    static void SetUpTestSuite() {
        table = new KernelIf::CKernelIf;
        g_seams.query = table->NtQueryDirectoryFile;
        g_seams.open = table->ZwOpenFile;
        table->NtQueryDirectoryFile = SeamQuery;
        table->ZwOpenFile = SeamOpen;
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        root = std::wstring(temp) + L"ostrevin-engine-" + std::to_wstring(::GetCurrentProcessId());
        testsupport::RemoveTree(root);
        MakeDir(root);
        Fill(root, 0);
        MakeDir(root + L"\\wide");
        for (int i = 0; i < 2000; ++i)
            WriteFile(root + L"\\wide\\a file with a name long enough to fill answers " + std::to_wstring(i), i);
        for (const std::wstring& at : {root, root + L"\\d1\\d2"}) {
            MakeDir(at + L"\\locked");
            WriteFile(at + L"\\locked\\never.txt", 1);
            MakeDir(at + L"\\cut");
            for (int i = 0; i < 120; ++i)
                WriteFile(at + L"\\cut\\entry number " + std::to_wstring(i) + L" of a listing cut short", i);
            MakeDir(at + L"\\cut\\below");
        }
    }
    static void Fill(const std::wstring& at, int depth) {
        for (int i = 0; i < 3; ++i) WriteFile(at + L"\\f" + std::to_wstring(i) + L".dat", depth * 1000 + i);
        if (depth == 3) return;
        for (int i = 0; i < 4; ++i) {
            const std::wstring sub = at + L"\\d" + std::to_wstring(i);
            MakeDir(sub);
            Fill(sub, depth + 1);
        }
        MakeDir(at + L"\\empty");
    }
    static void TearDownTestSuite() {
        testsupport::RemoveTree(root);
        delete table;
        table = nullptr;
    }
    void SetUp() override {
        g_seams.seed = 0;
        g_seams.delayMs = 0;
    }

    // The survey of path with threads threads (0: no engine at all);
    // stopAfter >= 0 stops it at that call of the pace callback.
    std::vector<std::wstring> Run(const std::wstring& path, unsigned threads, int stopAfter = -1) {
        std::vector<std::wstring> log;
        LogSink sink(log);
        Survey::CDirectorySurvey survey(table, sink, [&log](const std::wstring& text) { log.push_back(L"report " + text); });
        Survey::CSurveyEngine engine(table, threads ? threads : 1);
        if (threads) survey.SetEngine(&engine);
        int paces = 0;
        if (stopAfter >= 0) survey.SetPace([&] { return paces++ < stopAfter; });
        survey.QueryDirectory(path, static_cast<Survey::RowId>(1));
        engine.Join();
        if (survey.Totals().stopped) log.push_back(L"stopped");
        return log;
    }
};
std::wstring EngineTree::root;
KernelIf::CKernelIf* EngineTree::table = nullptr;

size_t Count(const std::vector<std::wstring>& log, const wchar_t* prefix) {
    return std::count_if(log.begin(), log.end(), [&](const std::wstring& line) { return line.rfind(prefix, 0) == 0; });
}

TEST_F(EngineTree, AnyThreadCountGivesTheSingleWalksCallsAndReports) {
    const std::vector<std::wstring> single = Run(root, 0);
    // The fixture is what it should be: rows, both kinds of failure at
    // both depths, and the growing buffer's folder read whole.
    ASSERT_GT(Count(single, L"add "), 700u);
    ASSERT_EQ(Count(single, L"report Unable to open named directory. Error=5"), 2u);
    ASSERT_EQ(Count(single, L"report Error getting directory info."), 2u);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(Run(root, threads), single);
    }
}

TEST_F(EngineTree, TheOrderDoesNotDependOnHowLongQueriesTake) {
    const std::vector<std::wstring> single = Run(root, 0);
    for (unsigned seed : {1u, 7u, 1234u}) {
        g_seams.seed = seed;
        g_seams.delayMs = 4;
        for (unsigned threads : {2u, 8u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", threads " << threads);
            EXPECT_EQ(Run(root, threads), single);
        }
    }
}

TEST_F(EngineTree, AStopLeavesAPrefixOfTheCompleteSurveyWithItsCutListingsUnexpanded) {
    const std::vector<std::wstring> complete = Run(root, 0);
    std::vector<std::wstring> adds;
    for (const auto& line : complete)
        if (line.rfind(L"add ", 0) == 0) adds.push_back(line);
    g_seams.seed = 99;
    g_seams.delayMs = 3;
    unsigned seed = 5;
    for (int round = 0; round < 6; ++round) {
        seed = seed * 1103515245u + 12345u;
        const int stopAfter = static_cast<int>(seed % 40);
        SCOPED_TRACE(stopAfter);
        const std::vector<std::wstring> single = Run(root, 0, stopAfter);
        const std::vector<std::wstring> parallel = Run(root, 3, stopAfter);
        EXPECT_EQ(parallel, single);
        ASSERT_EQ(parallel.back(), L"stopped");
        // Its rows are the first rows of the complete survey...
        std::vector<std::wstring> stoppedAdds;
        for (const auto& line : parallel)
            if (line.rfind(L"add ", 0) == 0) stoppedAdds.push_back(line);
        ASSERT_LT(stoppedAdds.size(), adds.size());
        EXPECT_TRUE(std::equal(stoppedAdds.begin(), stoppedAdds.end(), adds.begin()));
        // ...every directory begun is done, and the listings still being
        // read when it stopped (the surveyed one at least) are not complete.
        EXPECT_EQ(Count(parallel, L"done "), static_cast<size_t>(std::count_if(stoppedAdds.begin(), stoppedAdds.end(), [](const std::wstring& l) {
                      return l.find(L" dir ") != std::wstring::npos;
                  })));
        EXPECT_EQ(std::find(parallel.begin(), parallel.end(), L"complete 1"), parallel.end());
    }
}

#ifdef SURVEY_LINK_TREE
// A link back to its parent is shown and not walked, with the workers
// having read into it ahead.
TEST_F(EngineTree, ALinkBackUpIsNotWalkedWithAnyThreadCount) {
    const std::vector<std::wstring> single = Run(SURVEY_LINK_TREE, 0);
    ASSERT_EQ(Count(single, L"add "), 3u);
    for (unsigned threads : {2u, 8u}) EXPECT_EQ(Run(SURVEY_LINK_TREE, threads), single);
}
#endif

// Names a Win32 path would rewrite come out the same with workers opening
// them; a tree as deep as a path allows is walked whole.
TEST_F(EngineTree, OddNamesAndDeepTreesAreWalked) {
    const std::vector<std::wstring> single = Run(SURVEY_ODD_TREE, 0);
    ASSERT_GT(Count(single, L"complete "), 2u);
    EXPECT_EQ(Run(SURVEY_ODD_TREE, 3), single);

    const std::vector<std::wstring> deep = Run(SURVEY_DEEP_TREE, 3);
    EXPECT_EQ(Count(deep, L"add "), SURVEY_DEEP_LEVELS + 1u);
    EXPECT_EQ(Count(deep, L"complete "), SURVEY_DEEP_LEVELS + 1u);
    EXPECT_EQ(Count(deep, L"report "), 0u);
    EXPECT_NE(deep[SURVEY_DEEP_LEVELS].find(L" file "), std::wstring::npos) << deep[SURVEY_DEEP_LEVELS];
    EXPECT_NE(deep[SURVEY_DEEP_LEVELS].find(L"\\d\\b|b|"), std::wstring::npos) << deep[SURVEY_DEEP_LEVELS];
}

// A worker inside a slow query when the engine goes finishes on its own
// and closes what it opened.
TEST_F(EngineTree, WorkersLeftInACallFinishAndCloseTheirHandles) {
    Run(root, 3);  // the handles a survey keeps for good (the system's) are open already
    DWORD before = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &before));
    g_seams.seed = 3;
    g_seams.delayMs = 300;
    {
        std::vector<std::wstring> log;
        LogSink sink(log);
        Survey::CDirectorySurvey survey(table, sink, [](const std::wstring&) {});
        Survey::CSurveyEngine engine(table, 8);
        survey.SetEngine(&engine);
        int paces = 0;
        survey.SetPace([&] { return paces++ < 3; });
        survey.QueryDirectory(root, static_cast<Survey::RowId>(1));
        ASSERT_TRUE(survey.Totals().stopped);
    }  // the engine goes without waiting for its workers
    DWORD after = 0;
    for (int i = 0; i < 100; ++i) {
        ::GetProcessHandleCount(::GetCurrentProcess(), &after);
        if (after <= before) break;
        ::Sleep(50);
    }
    EXPECT_LE(after, before);
}

// The default thread count: the logical processors up to eight, and one
// where the volume reports a seek penalty.
LONG g_penaltyStatus = 0;
BOOLEAN g_penalty = FALSE;
ULONG g_askedCode = 0;
LONG NTAPI PenaltyControl(HANDLE, HANDLE, KernelIf::PIO_APC_ROUTINE_T, PVOID, KernelIf::IO_STATUS_BLOCK_T* io,
                          ULONG code, PVOID in, ULONG inLength, PVOID out, ULONG outLength) {
    g_askedCode = code;
    if (g_penaltyStatus < 0) return g_penaltyStatus;
    const ULONG* query = static_cast<const ULONG*>(in);
    if (inLength < 8 || query[0] != 7 || outLength < 9) return kStatusAccessDenied;
    auto* answer = static_cast<BYTE*>(out);
    std::fill(answer, answer + outLength, 0);
    answer[8] = g_penalty;
    io->Information = 12;
    return 0;
}

TEST(SurveyThreads, DefaultFollowsProcessorsAndTheSeekPenalty) {
    KernelIf::CKernelIf table;
    table.NtDeviceIoControlFile = PenaltyControl;
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const struct {
        DWORD logical;
        LONG status;
        BOOLEAN penalty;
        unsigned threads;
    } cases[] = {
        {4, 0, FALSE, 4},  {16, 0, FALSE, 8}, {1, 0, FALSE, 1},
        {4, 0, TRUE, 1},   {16, 0, TRUE, 1},
        {4, kStatusAccessDenied, TRUE, 4},  // no answer: no penalty known
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.logical << " " << c.status << " " << int(c.penalty));
        table.m_dwLogicalProcessors = c.logical;
        g_penaltyStatus = c.status;
        g_penalty = c.penalty;
        EXPECT_EQ(Survey::DefaultSurveyThreads(&table, temp), c.threads);
    }
    EXPECT_EQ(g_askedCode, 0x2D1400u);
    table.NtDeviceIoControlFile = nullptr;
    table.m_dwLogicalProcessors = 4;
    EXPECT_EQ(Survey::DefaultSurveyThreads(&table, temp), 4u);
}

}  // namespace
