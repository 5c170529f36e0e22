// A survey of a real tree that another thread changes while it is read:
// entries created, deleted and renamed, folders replaced by files and files
// by folders. Set OSTREVIN_CHANGE_SEEDS=first-last for a longer soak.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChangingTree.h"
#include "DirectorySurvey.h"
#include "KernelIf.h"
#include "RecordingTree.h"
#include "TestSupport.h"

using namespace surveytest;

namespace {

// Counts the handles the survey holds: opens by path through the file
// services, opens by name through the native table, closes of either.
long g_openHandles = 0;
decltype(KernelIf::CKernelIf::ZwOpenFile) g_realOpen = nullptr;

LONG NTAPI CountingOpen(PHANDLE handle, ACCESS_MASK access, PVOID attributes, KernelIf::IO_STATUS_BLOCK_T* io,
                        ULONG share, ULONG options) {
    const LONG status = g_realOpen(handle, access, attributes, io, share, options);
    if (status >= 0) ++g_openHandles;
    return status;
}

class CountingFiles : public Survey::FileServices {
public:
    HANDLE Open(const wchar_t* path, DWORD flags) override {
        HANDLE handle = FileServices::Open(path, flags);
        if (handle != INVALID_HANDLE_VALUE) ++g_openHandles;
        return handle;
    }
    void Close(HANDLE file) override {
        --g_openHandles;
        FileServices::Close(file);
    }
};

bool IsDirectoryRow(const TreeRow& row) { return row.cells[4].find(L"\n Directory") != std::wstring::npos; }

// Rows below item, and how many of them are directories.
void CountRows(const RecordingTree& tree, HTREEITEM item, unsigned long long& rows, unsigned long long& directories) {
    for (HTREEITEM child : tree.row(item).children) {
        ++rows;
        if (IsDirectoryRow(tree.row(child))) ++directories;
        CountRows(tree, child, rows, directories);
    }
}

}  // namespace

// No crash or hang, nothing left open; every error is an unreadable
// directory's report; the totals count exactly the rows added; a row's
// texts are all set; only directories read to their end are expanded.
TEST(ChangingTree, ASurveyOfATreeThatChangesStaysConsistent) {
    KernelIf::CKernelIf kernelIf;
    g_realOpen = kernelIf.ZwOpenFile;
    ASSERT_TRUE(g_realOpen);
    kernelIf.ZwOpenFile = CountingOpen;
    CountingFiles files;
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const testsupport::SeedRange seeds = testsupport::SeedsFromEnvironment("OSTREVIN_CHANGE_SEEDS", 1, 8);
    unsigned changesDuringSurveys = 0;
    for (uint32_t seed = seeds.first; seed <= seeds.last; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        testsupport::ChangingTree changing(std::wstring(temp) + L"ostrevin-changing-" +
                                               std::to_wstring(::GetCurrentProcessId()),
                                           seed);
        RecordingTree tree;
        std::vector<std::wstring> reports;
        Survey::CDirectorySurvey survey(&kernelIf, tree.sink(),
                                        [&](const std::wstring& text) { reports.push_back(text); }, files);
        // A pause at every pace call gives the changes time to land
        // between the survey's listings and opens.
        survey.SetPace([] {
            ::Sleep(1);
            return true;
        });
        changing.Start();
        HTREEITEM root = ItemOf(survey.InsertTreeItem(changing.root().c_str(), RowOf(TVI_ROOT)));
        survey.QueryDirectory(changing.root(), RowOf(root));
        changesDuringSurveys += changing.Stop();
        EXPECT_EQ(g_openHandles, 0);

        const Survey::SurveyTotals& totals = survey.Totals();
        unsigned long long rows = 0, directories = 0;
        CountRows(tree, root, rows, directories);
        EXPECT_EQ(totals.entries, rows);
        EXPECT_EQ(totals.directories, directories);
        EXPECT_EQ(totals.errors, reports.size());
        EXPECT_FALSE(totals.stopped);
        EXPECT_FALSE(totals.rootUnreadable);
        for (const std::wstring& text : reports)
            EXPECT_TRUE(text.rfind(L"Unable to open named directory. Error=", 0) == 0 ||
                        text.rfind(L"Error getting directory info. Error=", 0) == 0)
                << testing::PrintToString(text);
        for (size_t i = 1; i <= tree.itemCount(); ++i) {
            if (reinterpret_cast<HTREEITEM>(i) == root) continue;
            const TreeRow& row = tree.row(reinterpret_cast<HTREEITEM>(i));
            EXPECT_FALSE(row.cells[4].empty()) << testing::PrintToString(row.cells[0]);
            if (!IsDirectoryRow(row)) {
                EXPECT_EQ(row.expandCount, 0);
            }
            EXPECT_LE(row.expandCount, 1);
        }
    }
    EXPECT_GT(changesDuringSurveys, 0u);
}
