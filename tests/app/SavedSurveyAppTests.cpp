// A saved survey opened in the dialog shows what the survey of the same
// tree showed, without the disk; a damaged one shows what it holds up to
// its first bad line and says where it stopped.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "DirectorySurvey.h"
#include "Fields.h"
#include "KernelIf.h"
#include "TextRowSink.h"

using namespace apptest;
using testsupport::WindowText;

namespace {

// Every row of the view in tree order, collapsed or not: its depth and
// its eleven cells.
std::vector<std::vector<std::wstring>> AllRows(HWND view) {
    std::vector<std::vector<std::wstring>> rows;
    const auto walk = [&](auto&& self, HTREEITEM parent, int depth) -> void {
        for (HTREEITEM item = NextItem(view, parent, TVGN_CHILD); item; item = NextItem(view, item, TVGN_NEXT)) {
            std::vector<std::wstring> row{std::to_wstring(depth)};
            for (int c = 0; c < 11; ++c) row.push_back(CellText(view, item, c));
            rows.push_back(std::move(row));
            self(self, item, depth + 1);
        }
    };
    walk(walk, TVI_ROOT, 0);
    return rows;
}

// The tree saved as the console saves it with --format jsonl --fields all.
std::string SavedSurveyOf(const std::wstring& root) {
    std::string out;
    Survey::TextRowSink sink(
        Survey::TextFormat::Jsonl,
        [&out](const char* bytes, size_t count) {
            out.append(bytes, count);
            return true;
        },
        Survey::AllFields(false));
    KernelIf::CKernelIf kernelIf;
    Survey::CDirectorySurvey survey(&kernelIf, sink, [](const std::wstring&) {});
    survey.QueryDirectory(root, survey.InsertTreeItem(root.c_str(), Survey::kNoRow));
    return out;
}

void WriteAll(const std::wstring& file, const std::string& bytes) {
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(h);
}

}  // namespace

TEST(SavedSurvey, AnOpenedSurveyShowsWhatTheSurveyShowedAndADamagedOneWhereItStopped) {
    TempTree tree(TempFolder(L"ostrevin-saved"));
    tree.File(L"\\a.txt", 300);
    tree.Dir(L"\\docs");
    tree.File(L"\\docs\\b.doc", 5000);
    tree.Dir(L"\\docs\\old");
    tree.File(L"\\docs\\old\\c.doc", 70000);
    tree.Dir(L"\\empty");
    tree.File(L"\\z.bin", 12);
    const std::wstring file = TempFolder(L"ostrevin-saved") + L".jsonl";
    const std::string saved = SavedSurveyOf(tree.root());
    WriteAll(file, saved);

    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        const HWND status = ::GetDlgItem(hwnd, IDC_SURVEY_STATUS);
        RunQuery(hwnd, tree.root());
        const std::vector<std::vector<std::wstring>> surveyed = AllRows(view);
        ASSERT_EQ(surveyed.size(), 8u);

        dlg.OpenSavedSurvey(file);
        EXPECT_EQ(AllRows(view), surveyed);
        const std::wstring name = file.substr(file.find_last_of(L'\\') + 1);
        EXPECT_EQ(WindowText(hwnd), L"Ostrevin - " + name);
        EXPECT_EQ(WindowText(status).rfind(L"Saved survey: 7 entries, 3 directories\n", 0), 0u) << WindowText(status);

        // Dropped from the file manager, it opens the same way.
        ::SendMessageW(view, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));   // an empty view first
        ASSERT_TRUE(AllRows(view).empty());
        ::SendMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({file})), 0);
        EXPECT_EQ(AllRows(view), surveyed);

        // Cut inside its last line: every row before it, and the line named.
        WriteAll(file, saved.substr(0, saved.size() - 10));
        dlg.OpenSavedSurvey(file);
        std::vector<std::vector<std::wstring>> shown = AllRows(view);
        ASSERT_EQ(shown.size(), 7u);
        EXPECT_EQ(WindowText(status).rfind(L"Saved survey, read up to its line 8: the file ends inside a line", 0),
                  0u)
            << WindowText(status);
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i][1], surveyed[i][1]) << i;

        // A survey afterwards is the disk's again, under the program's title.
        RunQuery(hwnd, tree.root());
        EXPECT_EQ(AllRows(view), surveyed);
        EXPECT_EQ(WindowText(hwnd), L"Ostrevin");
    });

    // Named on the command line, it is opened once the dialog is up.
    TestDlg started;
    started.m_startFolder = file;
    WriteAll(file, saved);
    RunDialog(started, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        PumpDialog(hwnd);
        EXPECT_EQ(AllRows(::GetDlgItem(hwnd, IDC_TREELIST)).size(), 8u);
        EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_DIRECTORY)), L"") << "nothing to survey";
    });
    ::DeleteFileW(file.c_str());
}
