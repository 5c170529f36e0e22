// A saved survey opened in the dialog shows what the survey of the same
// tree showed, without the disk; a damaged one shows what it holds up to
// its first bad line and says where it stopped.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CompareView.h"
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

namespace {

// The view's item with the given name below parent (null: none).
HTREEITEM ChildNamed(HWND view, HTREEITEM parent, const std::wstring& name) {
    for (HTREEITEM item = NextItem(view, parent, TVGN_CHILD); item; item = NextItem(view, item, TVGN_NEXT))
        if (CellText(view, item, 0) == name) return item;
    return nullptr;
}

// Chooses the entry `fromEnd` places from the end of the rows' menu, by keys.
void ChooseFromRowMenu(HWND view, int fromEnd) {
    for (int i = 0; i < fromEnd; ++i) ::PostMessageW(nullptr, WM_KEYDOWN, VK_UP, 0);
    ::PostMessageW(nullptr, WM_KEYDOWN, VK_RETURN, 0);
    ::SendMessageW(view, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view), MAKELPARAM(-1, -1));
}

void SetTimes(const std::wstring& path, long long write) {
    HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const FILETIME t{static_cast<DWORD>(write), static_cast<DWORD>(write >> 32)};
    EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &t));
    ::CloseHandle(h);
}

}  // namespace

// A survey compared in the dialog with a survey saved before the test
// changed the tree: each row says how it changed in the "Change" column
// and in its name's colour, the entries that are gone come back as red
// rows where they were, a changed row's tooltip gives each field's old and
// new value, "differences only" hides the rows left alone, and the next
// survey shows no comparison.
TEST(SavedSurvey, ComparingWithAnOlderSurveyMarksEachChangeTheTestMade) {
    TempTree tree(TempFolder(L"ostrevin-compare-view"));
    const std::wstring& r = tree.root();
    tree.File(L"\\keep.txt", 10);
    tree.File(L"\\grow.txt", 10);
    tree.File(L"\\touch.txt", 10);
    tree.File(L"\\attr.txt", 10);
    tree.File(L"\\gone.txt", 10);
    tree.File(L"\\rename.txt", 10);
    tree.Dir(L"\\sub");
    tree.File(L"\\sub\\inner.txt", 10);
    SetTimes(r + L"\\touch.txt", 133958015990000000);
    const std::wstring file = TempFolder(L"ostrevin-compare-view") + L".jsonl";
    // What the test makes beside the tree's own files goes with the test.
    struct Remove {
        std::wstring path;
        ~Remove() { ::DeleteFileW(path.c_str()); }
    } const renamed{r + L"\\renamed.txt"}, saved{file};
    WriteAll(file, SavedSurveyOf(r));

    {
        HANDLE h = ::CreateFileW((r + L"\\grow.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ::SetFilePointer(h, 500, nullptr, FILE_BEGIN);
        ::SetEndOfFile(h);
        ::CloseHandle(h);
    }
    SetTimes(r + L"\\touch.txt", 134419144411234567);
    ASSERT_TRUE(::SetFileAttributesW((r + L"\\attr.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(::DeleteFileW((r + L"\\gone.txt").c_str()));
    ASSERT_TRUE(::MoveFileW((r + L"\\rename.txt").c_str(), (r + L"\\renamed.txt").c_str()));
    ASSERT_TRUE(::DeleteFileW((r + L"\\sub\\inner.txt").c_str()));
    ASSERT_TRUE(::RemoveDirectoryW((r + L"\\sub").c_str()));
    tree.File(L"\\new.txt", 1);

    TestDlg dlg;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = dlg.m_TreeList.m_hWnd;
        RunQuery(hwnd, r);
        const LRESULT columns = ::SendMessageW(view, TLM_GETCOLTOTAL, 0, 0);
        // "Compare with survey…", the last entry of the rows' menu.
        dlg.surveyFile = file;
        ChooseFromRowMenu(view, 1);
        ASSERT_EQ(::SendMessageW(view, TLM_GETCOLTOTAL, 0, 0), columns + 1);
        const int change = static_cast<int>(columns);
        EXPECT_EQ(CellText(view, nullptr, change), L"");
        EXPECT_EQ(WindowText(::GetDlgItem(hwnd, IDC_SURVEY_STATUS)),
                  L"Compared with " + file.substr(file.rfind(L'\\') + 1) + L":\n2 added, 4 removed, 0 moved, 3 changed");

        const HTREEITEM top = NextItem(view, TVI_ROOT, TVGN_CHILD);
        const struct {
            const wchar_t* name;
            const wchar_t* change;   // the start of the "Change" cell
            const wchar_t* field;    // a field it names
            COLORREF color;          // of the name; -1: none
        } rows[] = {
            {L"keep.txt", L"", L"", static_cast<COLORREF>(-1)},
            {L"grow.txt", L"changed: ", L"EndOfFile", kChangedColor},
            {L"touch.txt", L"changed: ", L"LastWriteTime", kChangedColor},
            {L"attr.txt", L"changed: ", L"FileAttributes", kChangedColor},
            {L"renamed.txt", L"added", L"", kAddedColor},
            {L"new.txt", L"added", L"", kAddedColor},
            {L"gone.txt", L"removed", L"", kRemovedColor},
            {L"rename.txt", L"removed", L"", kRemovedColor},
            {L"sub", L"removed", L"", kRemovedColor},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
            const HTREEITEM item = ChildNamed(view, top, row.name);
            ASSERT_NE(item, nullptr);
            const std::wstring text = CellText(view, item, change);
            EXPECT_EQ(text.rfind(row.change, 0), 0u) << testing::PrintToString(text);
            if (!*row.change) {
                EXPECT_EQ(text, L"");
            }
            EXPECT_NE(text.find(row.field), std::wstring::npos) << testing::PrintToString(text);
            EXPECT_EQ(static_cast<COLORREF>(::SendMessageW(view, TLM_GETCELLTEXTCOLOR,
                                                           reinterpret_cast<WPARAM>(item), 0)),
                      row.color);
        }
        const HTREEITEM inner = ChildNamed(view, ChildNamed(view, top, L"sub"), L"inner.txt");
        ASSERT_NE(inner, nullptr) << "a removed folder's entries are rows below it";
        EXPECT_EQ(CellText(view, inner, change), L"removed");

        // The tooltip the dialog gives the control for a changed row.
        NMTREEVIEWW tip{};
        tip.hdr.hwndFrom = view;
        tip.hdr.idFrom = ::GetDlgCtrlID(view);
        tip.hdr.code = static_cast<UINT>(TLN_GETTOOLTIP);
        tip.itemNew.hItem = ChildNamed(view, top, L"grow.txt");
        EXPECT_EQ(::SendMessageW(hwnd, WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip)), 1);
        ASSERT_NE(tip.itemNew.pszText, nullptr);
        EXPECT_NE(std::wstring(tip.itemNew.pszText).find(L"EndOfFile: 10 \u2192 500"), std::wstring::npos)
            << testing::PrintToString(std::wstring(tip.itemNew.pszText));
        tip.itemNew.pszText = nullptr;
        tip.itemNew.hItem = ChildNamed(view, top, L"keep.txt");
        EXPECT_EQ(::SendMessageW(hwnd, WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip)), 0);

        const auto bits = [&](const wchar_t* name) {
            return ::SendMessageW(view, TLM_GETITEMVIEW, 0, reinterpret_cast<LPARAM>(ChildNamed(view, top, name)));
        };
        ChooseFromRowMenu(view, 2);   // "Differences only", above "Clear comparison"
        EXPECT_EQ(bits(L"keep.txt"), TLIV_HIDDEN);
        EXPECT_EQ(bits(L"grow.txt"), 0);
        EXPECT_EQ(bits(L"sub"), 0);
        EXPECT_EQ(::SendMessageW(view, TLM_GETITEMVIEW, 0, reinterpret_cast<LPARAM>(top)), TLIV_GREYED);
        ChooseFromRowMenu(view, 2);
        EXPECT_EQ(bits(L"keep.txt"), 0);

        ChooseFromRowMenu(view, 1);   // "Clear comparison"
        EXPECT_EQ(::SendMessageW(view, TLM_GETCOLTOTAL, 0, 0), columns);
        EXPECT_EQ(ChildNamed(view, top, L"gone.txt"), nullptr);
        EXPECT_EQ(::SendMessageW(view, TLM_GETCELLTEXTCOLOR, reinterpret_cast<WPARAM>(ChildNamed(view, top, L"new.txt")), 0),
                  -1);
        dlg.surveyFile = file;
        ChooseFromRowMenu(view, 1);   // compared again, then left for the next survey to clear

        RunQuery(hwnd, r);
        EXPECT_EQ(::SendMessageW(view, TLM_GETCOLTOTAL, 0, 0), columns);
        EXPECT_EQ(ChildNamed(view, NextItem(view, TVI_ROOT, TVGN_CHILD), L"gone.txt"), nullptr);
    });
}
