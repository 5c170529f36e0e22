// The result view of the real dialog read by a screen reader's calls after
// a survey: each row an outline item named by its entry, valued by its
// level, described by the other columns under their headers.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <string>
#include <vector>

#include "OstrevinDlg.h"
#include "TestSupport.h"
#include "resource.h"

using testsupport::DialogCatcher;
using testsupport::EndModal;
using testsupport::RunInNextModalLoop;

namespace {

// root > sub > data.bin (1536 bytes)
class SmallDiskTree {
public:
    SmallDiskTree() {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // The process id in the name keeps two runs at the same time in separate folders.
        root_ = std::wstring(temp) + L"ostrevin-access-" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(root_.c_str(), nullptr);
        ::CreateDirectoryW((root_ + L"\\sub").c_str(), nullptr);
        HANDLE h = ::CreateFileW(File().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // 1536 bytes are one and a half times 1024, which the size columns are expected to show as
        // "1.50 KB".
        const std::vector<char> data(1536, 'x');
        DWORD written = 0;
        ::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
        ::CloseHandle(h);
    }
    // RemoveDirectoryW takes only empty directories, so the file goes first, then "sub", then the
    // root.
    ~SmallDiskTree() {
        ::DeleteFileW(File().c_str());
        ::RemoveDirectoryW((root_ + L"\\sub").c_str());
        ::RemoveDirectoryW(root_.c_str());
    }
    const std::wstring& root() const { return root_; }

private:
    std::wstring File() const { return root_ + L"\\sub\\data.bin"; }
    std::wstring root_;
};

using TextGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);

std::wstring Text(IAccessible* acc, TextGetter getter, const VARIANT& child) {
    BSTR text = nullptr;
    const HRESULT hr = (acc->*getter)(child, &text);
    std::wstring result = (hr == S_OK && text) ? std::wstring(text, ::SysStringLen(text)) : L"<none>";
    ::SysFreeString(text);
    return result;
}

struct Row {
    std::wstring name, value, description;
    LONG states = 0;
};

// Reads a row through its parent object: the rows have no IAccessible of their own here but are
// addressed by a VT_I4 child id.
Row ReadRow(IAccessible* acc, LONG id) {
    VARIANT child;
    ::VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    Row row;
    row.name = Text(acc, &IAccessible::get_accName, child);
    row.value = Text(acc, &IAccessible::get_accValue, child);
    row.description = Text(acc, &IAccessible::get_accDescription, child);
    VARIANT state;
    // The state is taken over only on S_OK, since `state` is not initialised; otherwise the row
    // keeps 0.
    if (acc->get_accState(child, &state) == S_OK) row.states = state.lVal;
    return row;
}

}  // namespace

TEST(ResultView, AScreenReaderHearsEachSurveyedRowWithItsColumns) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    SmallDiskTree disk;
    COstrevinDlg dlg;
    DialogCatcher catcher;
    std::vector<Row> rows;
    std::wstring viewName;
    // Queued before DoModal, which blocks until the dialog ends, so the work runs inside the
    // dialog's own loop. The body only gathers data and makes no assertion that could return
    // early, so it always gets to EndModal; the checks follow once the dialog has closed.
    RunInNextModalLoop([&] {
        HWND hwnd = dlg.m_hWnd;
        ::SetDlgItemTextW(hwnd, IDC_DIRECTORY, disk.root().c_str());
        ::SendMessageW(::GetDlgItem(hwnd, IDC_RUN_QUERY), BM_CLICK, 0, 0);
        HWND tree = ::GetDlgItem(hwnd, IDC_TREELIST);
        IAccessible* acc = nullptr;
        if (::AccessibleObjectFromWindow(tree, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                         reinterpret_cast<void**>(&acc)) == S_OK && acc) {
            VARIANT self;
            ::VariantInit(&self);
            self.vt = VT_I4;
            // CHILDID_SELF asks for the name of the view itself rather than of one of its rows.
            self.lVal = CHILDID_SELF;
            viewName = Text(acc, &IAccessible::get_accName, self);
            long count = 0;
            acc->get_accChildCount(&count);
            std::vector<VARIANT> children(static_cast<size_t>(count));
            LONG got = 0;
            ::AccessibleChildren(acc, 0, count, children.data(), &got);
            // Goes by the number of children really delivered, which can be lower than the count
            // asked for.
            for (LONG k = 0; k < got; ++k) rows.push_back(ReadRow(acc, children[k].lVal));
            acc->Release();
        }
        EndModal(hwnd, IDCANCEL);
    });
    AfxGetApp()->m_pMainWnd = &dlg;
    dlg.DoModal();
    // `dlg` is a local object, so the application must not keep its address beyond this test.
    AfxGetApp()->m_pMainWnd = nullptr;
    ::CoUninitialize();
    EXPECT_TRUE(catcher.boxes().empty());

    EXPECT_EQ(viewName, L"Directory entries");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, disk.root());
    // Levels count from 1: the surveyed folder is 1, "sub" 2 and "data.bin" 3.
    EXPECT_EQ(rows[0].value, L"1");
    EXPECT_EQ(rows[1].name, L"sub");
    EXPECT_EQ(rows[1].value, L"2");
    // Columns are joined as "header: text" in column order. No ShortName part is expected here,
    // and the file's description below also lacks Files and Folders.
    EXPECT_EQ(rows[1].description,
              L"Complete Size:  - , On Disk Size:  - , Attributes: FA=16(0x10): \n Directory, "
              L"Extended Attributes: EaInformationLength=0(0), Total Size: 1.50 KB, Total On Disk: 1.50 KB, "
              L"Files: 1, Folders: 0, % of Parent: 100.0 %");
    EXPECT_EQ(rows[1].states & (STATE_SYSTEM_EXPANDED | STATE_SYSTEM_COLLAPSED), STATE_SYSTEM_EXPANDED);
    EXPECT_EQ(rows[2].name, L"data.bin");
    EXPECT_EQ(rows[2].value, L"3");
    EXPECT_EQ(rows[2].description,
              L"Complete Size: 1.50 KB, On Disk Size: 1.50 KB, Attributes: FA=32(0x20): \n Archive, "
              L"Extended Attributes: EaInformationLength=0(0), Total Size: 1.50 KB, Total On Disk: 1.50 KB, "
              L"% of Parent: 100.0 %");
    // A file has nothing to open or close, so neither the expanded nor the collapsed bit may be
    // set.
    EXPECT_EQ(rows[2].states & (STATE_SYSTEM_EXPANDED | STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_SELECTABLE),
              STATE_SYSTEM_SELECTABLE);
}
