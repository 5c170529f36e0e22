// A real survey under the running system: NtQueryDirectoryFile and the
// Win32 file calls over a tree made in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "DirectorySurvey.h"
#include "KernelIf.h"
#include "RecordingTree.h"

using namespace surveytest;

namespace {

void WriteFile(const std::wstring& path, size_t bytes) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "cannot create the test file";
    std::string data(bytes, 'x');
    DWORD written = 0;
    if (bytes) ::WriteFile(h, data.data(), static_cast<DWORD>(bytes), &written, nullptr);
    ::CloseHandle(h);
    ASSERT_EQ(written, bytes);
}

class RealTree : public ::testing::Test {
protected:
    std::wstring root;
    KernelIf::CKernelIf kernelIf;
    RecordingTree tree;
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey{&kernelIf, tree.sink(),
                                    [this](const std::wstring& text) { reports.push_back(text); }};

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        root = std::wstring(temp) + L"ostrevin-survey-" + std::to_wstring(::GetCurrentProcessId());
        testsupport::RemoveTree(root);
        ASSERT_TRUE(::CreateDirectoryW(root.c_str(), nullptr));
    }
    void TearDown() override { testsupport::RemoveTree(root); }

    HTREEITEM Run(const std::wstring& path) {
        HTREEITEM item = ItemOf(survey.InsertTreeItem(path.c_str(), RowOf(TVI_ROOT)));
        survey.QueryDirectory(path, RowOf(item));
        return item;
    }
    std::vector<std::wstring> SortedChildNames(HTREEITEM parent) const {
        std::vector<std::wstring> names = tree.ChildNames(parent);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RealTree, EveryEntryIsListedWithItsTextsAndEveryDirectoryExpanded) {
    const std::wstring longName = L"A long file name.text";
    WriteFile(root + L"\\empty.dat", 0);
    WriteFile(root + L"\\b1023.dat", 1023);
    WriteFile(root + L"\\b1024.dat", 1024);
    WriteFile(root + L"\\b1536.dat", 1536);
    WriteFile(root + L"\\" + longName, 10);
    WriteFile(root + L"\\.hidden", 3);
    ASSERT_TRUE(::CreateDirectoryW((root + L"\\emptydir").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((root + L"\\nested").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((root + L"\\nested\\inner").c_str(), nullptr));
    WriteFile(root + L"\\nested\\mid.txt", 2048);
    WriteFile(root + L"\\nested\\inner\\deep.txt", 5);

    HTREEITEM top = Run(root);
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(SortedChildNames(top), (std::vector<std::wstring>{L".hidden", longName, L"b1023.dat", L"b1024.dat",
                                                               L"b1536.dat", L"empty.dat", L"emptydir", L"nested"}));

    const std::wstring archive = L"FA=32(0x20): \n Archive";
    const std::wstring directory = L"FA=16(0x10): \n Directory";
    const struct {
        std::wstring name;
        const wchar_t* size;
        std::wstring attributes;
    } rows[] = {
        {L"empty.dat", L"0 bytes", archive},      {L"b1023.dat", L"1023 bytes", archive},
        {L"b1024.dat", L"1.00 KB", archive},      {L"b1536.dat", L"1.50 KB", archive},
        {longName, L"10 bytes", archive},         {L".hidden", L"3 bytes", L"FA=34(0x22): \n Hidden,\n Archive"},
        {L"emptydir", L" - ", directory},         {L"nested", L" - ", directory},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const TreeRow& row = tree.row(tree.Child(top, r.name));
        EXPECT_EQ(row.cells[2], r.size);
        EXPECT_EQ(row.cells[3], r.size);
        EXPECT_EQ(row.cells[4], r.attributes);
        EXPECT_EQ(row.cells[5], L"EaInformationLength=0(0)");
    }

    // A name that is already 8.3 has no short name; a long one shows the
    // one the file system made for it.
    EXPECT_EQ(tree.row(tree.Child(top, L"b1536.dat")).cells[1], L"");
    wchar_t shortPath[MAX_PATH] = {};
    ASSERT_NE(::GetShortPathNameW((root + L"\\" + longName).c_str(), shortPath, MAX_PATH), 0u);
    const std::wstring shortName = std::wstring(shortPath).substr(std::wstring(shortPath).rfind(L'\\') + 1);
    EXPECT_NE(shortName, longName);
    EXPECT_EQ(tree.row(tree.Child(top, longName)).cells[1], shortName);

    HTREEITEM emptyDir = tree.Child(top, L"emptydir");
    HTREEITEM nested = tree.Child(top, L"nested");
    HTREEITEM inner = tree.Child(nested, L"inner");
    EXPECT_TRUE(tree.row(emptyDir).children.empty());
    EXPECT_EQ(SortedChildNames(nested), (std::vector<std::wstring>{L"inner", L"mid.txt"}));
    EXPECT_EQ(tree.ChildNames(inner), std::vector<std::wstring>{L"deep.txt"});
    EXPECT_EQ(tree.row(tree.Child(nested, L"mid.txt")).cells[2], L"2.00 KB");
    for (HTREEITEM dir : {top, emptyDir, nested, inner}) EXPECT_EQ(tree.row(dir).expandCount, 1);
}

TEST_F(RealTree, PathsThatAreNotDirectoriesAreReported) {
    WriteFile(root + L"\\plain.txt", 4);
    for (const std::wstring& path : {root + L"\\missing", std::wstring()}) {
        reports.clear();
        ::SetLastError(0);
        HANDLE h = ::CreateFileW(path.c_str(), FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_EQ(h, INVALID_HANDLE_VALUE);
        const DWORD error = ::GetLastError();
        HTREEITEM item = Run(path);
        EXPECT_EQ(reports, std::vector<std::wstring>{L"Unable to open named directory. Error=" + std::to_wstring(error) +
                                                      L"(" + std::to_wstring(error) + L")\n"});
        EXPECT_TRUE(tree.row(item).children.empty());
    }

    reports.clear();
    HTREEITEM file = Run(root + L"\\plain.txt");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(L"Error getting directory info. Error=-", 0), 0u) << reports[0];
    EXPECT_TRUE(tree.row(file).children.empty());
    EXPECT_EQ(tree.row(file).expandCount, 0);
}

// The full path of every row, as the console and the export see it.
class PathSink : public Survey::RowSink {
public:
    std::vector<std::wstring> paths;
    Survey::RowId AddRow(Survey::RowId, const Survey::SurveyRow& row) override {
        paths.emplace_back(row.path);
        return static_cast<Survey::RowId>(paths.size());
    }
    void ListingComplete(Survey::RowId) override {}
    void DirectoryDone(Survey::RowId, const Survey::SurveyRow&) override {}
};

// A root given relative to the current folder ("Z:" is drive Z:'s current
// folder, "..\sub" a sibling's path) lists that folder, and its rows' paths
// are the entries' own full paths, not the drive root's.
TEST(RealRelativeRoot, EntriesOfARelativeRootHaveTheirFullPaths) {
#ifndef SURVEY_LINK_TREE
    GTEST_SKIP() << "the build could not make the tree";
#else
    std::wstring sub = std::wstring(SURVEY_LINK_TREE) + L"\\sub";
    std::replace(sub.begin(), sub.end(), L'/', L'\\');
    wchar_t before[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(::SetCurrentDirectoryW(sub.c_str()));
    for (const wchar_t* root : {L"Z:", L"..\\sub"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(root)));
        KernelIf::CKernelIf kernelIf;
        PathSink sink;
        std::vector<std::wstring> reports;
        Survey::CDirectorySurvey survey(&kernelIf, sink, [&](const std::wstring& text) { reports.push_back(text); });
        survey.QueryDirectory(root, RowOf(TVI_ROOT));
        EXPECT_TRUE(reports.empty());
        std::sort(sink.paths.begin(), sink.paths.end());
        // "up" leads to the folder above, which holds "sub" again (not
        // walked: it is the surveyed folder).
        EXPECT_EQ(sink.paths,
                  (std::vector<std::wstring>{sub + L"\\file.txt", sub + L"\\up", sub + L"\\up\\sub"}));
    }
    ::SetCurrentDirectoryW(before);
#endif
}

// SURVEY_LINK_TREE holds "sub\file.txt" and "sub\up", a link to the folder
// itself.
TEST(RealLink, ALinkBackToAnAncestorIsListedButNotWalked) {
#ifndef SURVEY_LINK_TREE
    GTEST_SKIP() << "the build could not make the link";
#else
    KernelIf::CKernelIf kernelIf;
    RecordingTree tree;
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey(&kernelIf, tree.sink(), [&](const std::wstring& text) { reports.push_back(text); });
    survey.QueryDirectory(SURVEY_LINK_TREE, RowOf(TVI_ROOT));

    EXPECT_TRUE(reports.empty());
    HTREEITEM sub = tree.Child(TVI_ROOT, L"sub");
    HTREEITEM up = tree.Child(sub, L"up");
    ASSERT_TRUE(up);
    EXPECT_NE(tree.row(up).cells[4].find(L"\n Reparse Point"), std::wstring::npos);
    EXPECT_TRUE(tree.row(up).children.empty());
    EXPECT_EQ(tree.row(up).expandCount, 0);
    EXPECT_EQ(tree.row(sub).expandCount, 1);
#endif
}

// SURVEY_ODD_TREE holds directories named as another system may name them
// ("dir.", "sp ", "con", ...), each with "inside.txt", and "dir.\sp \deep.txt".
// The query lists them; every one is walked. Wine lists names holding "*"
// or "?" but refuses to open them even by the native open (invalid name,
// 123); the walker tests cover those names through the fake volume.
TEST(RealOddNames, EveryDirectoryTheQueryListsIsWalked) {
    KernelIf::CKernelIf kernelIf;
    RecordingTree tree;
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey(&kernelIf, tree.sink(), [&](const std::wstring& text) { reports.push_back(text); });
    survey.QueryDirectory(SURVEY_ODD_TREE, RowOf(TVI_ROOT));

    size_t wildcards = 0;
    const std::vector<std::wstring> names = tree.ChildNames(TVI_ROOT);
    for (const std::wstring& name : names) {
        if (name.find_first_of(L"*?") != std::wstring::npos) {
            ++wildcards;
            continue;
        }
        HTREEITEM dir = tree.Child(TVI_ROOT, name);
        EXPECT_TRUE(tree.Child(dir, L"inside.txt")) << "nothing read in \"" << testing::PrintToString(name) << "\"";
        EXPECT_EQ(tree.row(dir).expandCount, 1);
    }
    EXPECT_EQ(names.size(), 8u);
    EXPECT_EQ(reports, std::vector<std::wstring>(wildcards, L"Unable to open named directory. Error=123(7b)\n"));
    HTREEITEM dot = tree.Child(TVI_ROOT, L"dir.");
    ASSERT_TRUE(dot);
    EXPECT_TRUE(tree.Child(tree.Child(dot, L"sp "), L"deep.txt"));
    for (const wchar_t* name : {L"sp ", L"con", L"nul", L"aux.txt"}) EXPECT_TRUE(tree.Child(TVI_ROOT, name)) << name;
    EXPECT_TRUE(tree.Child(TVI_ROOT, std::wstring(251, L'n') + L".dir"));
}

// The stack addresses the native opens of a survey are made from.
uintptr_t g_lowestOpen = UINTPTR_MAX;
uintptr_t g_highestOpen = 0;
decltype(KernelIf::CKernelIf::ZwOpenFile) g_realOpen = nullptr;

LONG NTAPI ProbingOpen(PHANDLE handle, ACCESS_MASK access, PVOID attributes, KernelIf::IO_STATUS_BLOCK_T* io,
                       ULONG share, ULONG options) {
    volatile char probe = 0;
    const auto at = reinterpret_cast<uintptr_t>(&probe);
    g_lowestOpen = std::min(g_lowestOpen, at);
    g_highestOpen = std::max(g_highestOpen, at);
    return g_realOpen(handle, access, attributes, io, share, options);
}

// SURVEY_DEEP_TREE is a chain of folders "d" made on the host, as deep as
// Wine can open (its host's path limit is 4,096 bytes), with the file "b"
// at the bottom. It is walked to the bottom, and every level is opened from
// the same stack depth: the walk keeps its levels on the heap.
TEST(RealDeepTree, TheDeepestTreeTheSystemTakesIsWalkedOnAFlatStack) {
    const size_t levels = SURVEY_DEEP_LEVELS;
    KernelIf::CKernelIf kernelIf;
    g_realOpen = kernelIf.ZwOpenFile;
    kernelIf.ZwOpenFile = ProbingOpen;
    RecordingTree tree;
    std::vector<std::wstring> reports;
    Survey::CDirectorySurvey survey(&kernelIf, tree.sink(), [&](const std::wstring& text) { reports.push_back(text); });
    survey.QueryDirectory(SURVEY_DEEP_TREE, RowOf(TVI_ROOT));

    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(tree.itemCount(), levels + 1);
    HTREEITEM item = TVI_ROOT;
    for (size_t level = 0; level < levels; ++level) item = tree.Child(item, L"d");
    EXPECT_TRUE(tree.Child(item, L"b")) << levels << " levels";
    EXPECT_EQ(g_highestOpen - g_lowestOpen, 0u) << "stack bytes per level: "
                                                << double(g_highestOpen - g_lowestOpen) / double(levels);
}

}  // namespace
