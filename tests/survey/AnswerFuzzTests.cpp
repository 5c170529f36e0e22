// The walk against a driver that answers anything: random statuses, answer
// lengths, next-entry offsets, name lengths, truncated records and empty
// answers, seed after seed. The bytes of the buffer past each answer are
// poisoned, so a name read past the answer shows in the rows (a name that
// runs into the padding or the next record inside the answer is the
// driver's to answer for).
// OSTREVIN_FUZZ_SEEDS=first-last runs other seeds (scripts/fuzz-survey.sh
// runs many under Wine's heap checks).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>

#include "DirectorySurvey.h"
#include "KernelIf.h"
#include "TestSupport.h"

namespace {

constexpr wchar_t kPoison = 0xDEAD;
constexpr int kMaxDepth = 3;
constexpr int kMaxQueriesPerDirectory = 3;
constexpr ULONG kNameOffset = offsetof(Survey::FILE_BOTH_DIR_INFORMATION, FileName);

struct OpenDirectory {
    int depth = 0;
    int queries = 0;
};

// The driver of one seed: its open handles and its random answers.
struct Driver {
    std::mt19937 random;
    std::set<HANDLE> open;
    std::map<HANDLE, OpenDirectory> directories;
    uintptr_t nextHandle = 0x100;
    long badCloses = 0;
    unsigned long long answers = 0;

    uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(random() % n) : 0; }

    HANDLE Open(int depth) {
        const auto handle = reinterpret_cast<HANDLE>(nextHandle += 4);
        open.insert(handle);
        directories[handle].depth = depth;
        return handle;
    }

    // A record at buffer+at (room bytes left), mostly well formed, sometimes
    // not; its size without padding.
    ULONG WriteRecord(BYTE* buffer, ULONG at, ULONG room) {
        if (room < kNameOffset) return 0;
        auto* record = reinterpret_cast<Survey::FILE_BOTH_DIR_INFORMATION*>(buffer + at);
        std::memset(record, 0, kNameOffset);
        const bool directory = Below(3) == 0;
        record->FileAttributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        if (Below(8) == 0) record->FileAttributes = random();
        record->EndOfFile = Below(100000);
        ULONG nameChars = 1 + Below(12);
        const ULONG maxChars = (room - kNameOffset) / 2;
        if (nameChars > maxChars) nameChars = maxChars;
        record->FileNameLength = nameChars * 2;
        for (ULONG i = 0; i < nameChars; ++i) record->FileName[i] = static_cast<WCHAR>(L'a' + Below(26));
        record->ShortNameLength = static_cast<BYTE>(2 * Below(7));
        switch (Below(12)) {  // the faults
        case 0: record->FileNameLength = Below(0x20000); break;
        case 1: record->FileNameLength |= 1; break;
        case 2: record->ShortNameLength = static_cast<BYTE>(Below(256)); break;
        case 3: record->FileNameLength = 0; break;
        case 4: record->FileName[0] = Below(2) ? L'\\' : L'\0'; break;
        default: break;
        }
        return kNameOffset + nameChars * 2;
    }

    LONG Answer(HANDLE handle, KernelIf::IO_STATUS_BLOCK_T* status, BYTE* buffer, ULONG length) {
        ++answers;
        status->Information = 0;
        auto it = directories.find(handle);
        if (it == directories.end()) return static_cast<LONG>(0xC0000008);  // invalid handle
        std::memset(buffer, 0, length);
        if (++it->second.queries > kMaxQueriesPerDirectory) return Survey::kStatusNoMoreFiles;
        switch (Below(10)) {
        case 0: return Survey::kStatusNoMoreFiles;
        case 1: return Below(2) ? Survey::kStatusInfoLengthMismatch : Survey::kStatusBufferOverflow;
        case 2: return static_cast<LONG>(0xC0000000u | Below(0x300));
        case 3: return Below(2) ? Survey::kStatusNoSuchFile : 0;  // an empty success
        default: break;
        }
        ULONG at = 0;
        ULONG last = 0;
        ULONG end = 0;
        const unsigned records = 1 + Below(4);
        for (unsigned r = 0; r < records && at < length; ++r) {
            const ULONG size = WriteRecord(buffer, at, length - at);
            if (!size) break;
            if (r) reinterpret_cast<Survey::FILE_BOTH_DIR_INFORMATION*>(buffer + last)->NextEntryOffset = at - last;
            last = at;
            end = at + size;
            at = (end + 7) & ~7u;
        }
        switch (Below(8)) {  // the faults of the answer as a whole
        case 0:
            reinterpret_cast<Survey::FILE_BOTH_DIR_INFORMATION*>(buffer + last)->NextEntryOffset = random();
            break;
        case 1: end = Below(end + 1); break;                 // truncated
        case 2: end = Below(2) ? length + Below(500) : 0; break;  // longer than the buffer, or nothing
        case 3:
            if (last) reinterpret_cast<Survey::FILE_BOTH_DIR_INFORMATION*>(buffer)->NextEntryOffset = Below(last + 8);
            break;
        default: break;
        }
        for (ULONG i = (end + 1) & ~1u; i + 1 < length; i += 2) reinterpret_cast<wchar_t*>(buffer)[i / 2] = kPoison;
        status->Information = end;
        return 0;
    }
};

Driver* g_driver = nullptr;

LONG NTAPI FuzzQuery(HANDLE handle, HANDLE, KernelIf::PIO_APC_ROUTINE_T, PVOID, KernelIf::IO_STATUS_BLOCK_T* status,
                     PVOID buffer, ULONG length, ULONG, BOOLEAN, KernelIf::UNICODE_STRING_T*, BOOLEAN) {
    return g_driver->Answer(handle, status, static_cast<BYTE*>(buffer), length);
}

LONG NTAPI FuzzOpen(PHANDLE handle, ACCESS_MASK, PVOID attributes, KernelIf::IO_STATUS_BLOCK_T*, ULONG, ULONG) {
    const auto& object = *static_cast<const KernelIf::OBJECT_ATTRIBUTES_T*>(attributes);
    auto parent = g_driver->directories.find(object.RootDirectory);
    if (parent == g_driver->directories.end()) return static_cast<LONG>(0xC0000008);
    if (parent->second.depth >= kMaxDepth || g_driver->Below(5) == 0) return static_cast<LONG>(0xC0000022);
    *handle = g_driver->Open(parent->second.depth + 1);
    return 0;
}

LONG NTAPI NoInformation(HANDLE, KernelIf::IO_STATUS_BLOCK_T*, PVOID, ULONG, ULONG) {
    return static_cast<LONG>(0xC000000D);
}

class FuzzFiles : public Survey::FileServices {
public:
    HANDLE Open(const wchar_t*, DWORD) override { return g_driver->Open(0); }
    long long Size(HANDLE) override { return 1; }
    long long CompressedSize(HANDLE) override { return 1; }
    bool QueryAllocatedRanges(HANDLE, const FILE_ALLOCATED_RANGE_BUFFER&, FILE_ALLOCATED_RANGE_BUFFER*, DWORD,
                              DWORD* bytes) override {
        *bytes = 0;
        return true;
    }
    bool Identify(HANDLE, Survey::FileIdentity*) override { return false; }
    std::wstring FinalPath(HANDLE) override { return {}; }
    void Close(HANDLE file) override {
        if (!g_driver->open.erase(file)) ++g_driver->badCloses;
        g_driver->directories.erase(file);
    }
    DWORD LastError() override { return ERROR_ACCESS_DENIED; }
};

// Counts rows and checks each as it comes: no name holds the poison.
class CheckingSink : public Survey::RowSink {
public:
    unsigned long long rows = 0;
    unsigned long long poisoned = 0;
    Survey::RowId AddRow(Survey::RowId, const Survey::SurveyRow& row) override {
        if (row.cells[0].find(kPoison) != std::wstring_view::npos || row.cells[1].find(kPoison) != std::wstring_view::npos)
            ++poisoned;
        return static_cast<Survey::RowId>(++rows);
    }
    void ListingComplete(Survey::RowId) override {}
    void DirectoryDone(Survey::RowId, const Survey::SurveyRow&) override {}
};

}  // namespace

// Whatever the driver answers: the walk ends, reads no byte past an answer,
// closes every handle it opened and only those, and counts the rows it
// added; every fault it meets is reported.
TEST(AnswerFuzz, TheWalkSurvivesAnyAnswer) {
    const auto [first, last] = testsupport::SeedsFromEnvironment("OSTREVIN_FUZZ_SEEDS", 1, 2000);
    unsigned long long answers = 0, rows = 0, reports = 0;
    for (uint32_t seed = first; seed <= last; ++seed) {
        Driver driver;
        driver.random.seed(seed);
        g_driver = &driver;
        KernelIf::CKernelIf table;
        table.NtQueryDirectoryFile = FuzzQuery;
        table.ZwOpenFile = FuzzOpen;
        table.NtQueryInformationFile = NoInformation;
        FuzzFiles files;
        CheckingSink sink;
        unsigned long long seedReports = 0;
        {
            Survey::CDirectorySurvey survey(&table, sink, [&](const std::wstring&) { ++seedReports; }, files);
            survey.QueryDirectory(L"X:\\fuzz", Survey::kNoRow);
            EXPECT_EQ(survey.Totals().entries, sink.rows) << "seed " << seed;
            EXPECT_EQ(survey.Totals().errors, seedReports) << "seed " << seed;
        }
        EXPECT_EQ(sink.poisoned, 0u) << "seed " << seed;
        EXPECT_TRUE(driver.open.empty()) << "seed " << seed;
        EXPECT_EQ(driver.badCloses, 0) << "seed " << seed;
        answers += driver.answers;
        rows += sink.rows;
        reports += seedReports;
        g_driver = nullptr;
        if (HasFailure()) break;
    }
    std::printf("fuzz seeds %u-%u: %llu answers, %llu rows, %llu reports\n", first, last, answers, rows, reports);
    EXPECT_GT(rows, 0u);
    EXPECT_GT(reports, 0u);
}
