// The columns chosen from the header's menu: the record's fields shown for
// a real tree whose sizes and times the test sets, sorted by their values,
// exported with exact values (hidden columns left out), and remembered.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "ViewColumns.h"

using namespace apptest;

namespace {

HWND HeaderOf(HWND view) { return ::FindWindowExW(view, nullptr, WC_HEADERW, nullptr); }

std::vector<std::wstring> Captions(HWND view) {
    std::vector<std::wstring> captions;
    for (LRESULT c = 0, n = ::SendMessageW(view, TLM_GETCOLTOTAL, 0, 0); c < n; ++c) {
        wchar_t text[64] = {};
        TLCOLINFOW info{};
        info.mask = TLCI_TEXT;
        info.pszText = text;
        info.cchTextMax = 64;
        ::SendMessageW(view, TLM_GETCOLINFOW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&info));
        captions.emplace_back(text);
    }
    return captions;
}

int PositionOf(HWND view, const std::wstring& caption) {
    const std::vector<std::wstring> captions = Captions(view);
    for (size_t c = 0; c < captions.size(); ++c)
        if (captions[c] == caption) return static_cast<int>(c);
    return -1;
}

// A right click on the header, as the mouse gives it.
void RightClickHeader(HWND view) {
    const HWND header = HeaderOf(view);
    ::SendMessageW(header, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 5));
    ::SendMessageW(header, WM_RBUTTONUP, 0, MAKELPARAM(10, 5));
}

// Picks entry n (1 = the first; separators are not counted) of the menu the
// next right click on the header opens, by keys the menu reads from the queue.
void PickFromHeaderMenu(HWND view, int n) {
    for (int i = 0; i < n; ++i) ::PostMessageW(nullptr, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(nullptr, WM_KEYDOWN, VK_RETURN, 0);
    RightClickHeader(view);
}

// The entry of a column in the header's menu: after "Listing order" and
// "Folders first", the columns in the order of their ids.
int MenuEntryOf(ViewColumn column) { return 3 + static_cast<int>(column); }

// The text the view shows in a cell of a column of the record: what the
// dialog answers the control's request for it.
std::wstring ShownText(HWND dialog, HWND view, HTREEITEM item, int position) {
    wchar_t text[260] = L"unanswered";
    NMTVDISPINFOW info{};
    info.hdr.hwndFrom = view;
    info.hdr.idFrom = IDC_TREELIST;
    info.hdr.code = TVN_GETDISPINFOW;
    info.item.mask = TVIF_TEXT | TLIF_COLUMN;
    info.item.hItem = item;
    info.item.cChildren = position;
    info.item.pszText = text;
    info.item.cchTextMax = 260;
    ::SendMessageW(dialog, WM_NOTIFY, IDC_TREELIST, reinterpret_cast<LPARAM>(&info));
    return text;
}

HTREEITEM RowNamed(HWND view, HTREEITEM parent, const std::wstring& name) {
    for (HTREEITEM item : Children(view, parent))
        if (CellText(view, item, 0) == name) return item;
    return nullptr;
}

std::vector<std::wstring> Names(HWND view, HTREEITEM parent) {
    std::vector<std::wstring> names;
    for (HTREEITEM item : Children(view, parent)) names.push_back(CellText(view, item, 0));
    return names;
}

// A click on the header item of column c, as the header tells the view of
// it (the columns reach past the window's right edge).
void ClickHeader(HWND view, int c) {
    NMHEADERW click{};
    click.hdr.hwndFrom = HeaderOf(view);
    click.hdr.idFrom = 1;
    click.hdr.code = HDN_ITEMCLICKW;
    click.iItem = c;
    ::SendMessageW(view, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&click));
}

// 2021-03-04 05:06:07 UTC and 100 ns units after it.
LONGLONG TimeAt(LONGLONG ticks) {
    const SYSTEMTIME base = {2021, 3, 4, 4, 5, 6, 7, 0};
    FILETIME ft;
    ::SystemTimeToFileTime(&base, &ft);
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) + ticks;
}

FILETIME FileTimeOf(LONGLONG t) {
    return {static_cast<DWORD>(t), static_cast<DWORD>(static_cast<ULONGLONG>(t) >> 32)};
}

void SetTimes(const std::wstring& path, LONGLONG written, LONGLONG accessed) {
    HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const FILETIME w = FileTimeOf(written), a = FileTimeOf(accessed);
    EXPECT_TRUE(::SetFileTime(h, nullptr, &a, &w));
    ::CloseHandle(h);
}

std::wstring LocalText(LONGLONG t) {
    SYSTEMTIME utc, local;
    const FILETIME ft = FileTimeOf(t);
    ::FileTimeToSystemTime(&ft, &utc);
    ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
                  local.wMinute, local.wSecond);
    return text;
}

std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
    ::CloseHandle(h);
    return bytes;
}

// The lines of a UTF-8 file after its byte-order mark, without their CR LF.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

}  // namespace

// Chosen from the header's menu, the columns of the record show the times
// and sizes the test gave the files, sort by their values, go into the
// export with their exact values while a hidden column goes out of it, and
// the choice is there again in the next dialog.
TEST(Columns, ChosenFromTheHeaderShownSortedExportedAndRemembered) {
    const std::wstring keyPath = L"Software\\Ostrevin tests\\columns";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, keyPath.c_str());
    TempTree tree(TempFolder(L"ostrevin-columns"));
    struct File {
        const wchar_t* name;
        DWORD size;
        LONGLONG written;   // 100 ns after the base time
    };
    const File files[] = {{L"a.bin", 5000, 1234567}, {L"b.bin", 70, 86400LL * 10000000 * 30}, {L"c.bin", 123456, 1}};
    const LONGLONG accessed = TimeAt(86400LL * 10000000 * 100 + 5);
    for (const File& f : files) SetTimes(tree.File(std::wstring(L"\\") + f.name, f.size), TimeAt(f.written), accessed);
    const std::wstring exported = TempFolder(L"ostrevin-columns") + L".csv";

    const std::vector<std::wstring> defaultCaptions = {
        L"FileName", L"ShortName",  L"Complete Size", L"On Disk Size", L"Attributes", L"Extended Attributes",
        L"Total Size", L"Total On Disk", L"Files", L"Folders", L"% of Parent"};
    std::vector<std::wstring> menu = {L"Listing order", L"Folders first", L"-"};
    menu.insert(menu.end(), defaultCaptions.begin(), defaultCaptions.end());
    menu.insert(menu.end(), {L"Created", L"Modified", L"Accessed", L"Changed", L"Size (bytes)", L"Allocation (bytes)",
                             L"File Index", L"File ID"});

    TestDlg dlg;
    dlg.RememberIn(keyPath);
    dlg.exportFile = exported;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        ASSERT_EQ(Captions(view), defaultCaptions);
        RunQuery(hwnd, tree.root());
        const HTREEITEM root = NextItem(view, TVI_ROOT, TVGN_CHILD);
        EXPECT_EQ(MenuOpenedBy([&] { RightClickHeader(view); }), menu);

        for (ViewColumn c : {ViewColumn::Modified, ViewColumn::Accessed, ViewColumn::SizeBytes, ViewColumn::Created})
            PickFromHeaderMenu(view, MenuEntryOf(c));
        PickFromHeaderMenu(view, MenuEntryOf(ViewColumn::Attributes));   // hidden
        PickFromHeaderMenu(view, MenuEntryOf(ViewColumn::FileName));     // stays
        std::vector<std::wstring> captions = defaultCaptions;
        captions.erase(captions.begin() + 4);
        captions.insert(captions.end(), {L"Created", L"Modified", L"Accessed", L"Size (bytes)"});
        ASSERT_EQ(Captions(view), captions);

        const int created = PositionOf(view, L"Created"), modified = PositionOf(view, L"Modified");
        const int accessedAt = PositionOf(view, L"Accessed"), size = PositionOf(view, L"Size (bytes)");
        for (const File& f : files) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(f.name)));
            const HTREEITEM row = RowNamed(view, root, f.name);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(ShownText(hwnd, view, row, modified), LocalText(TimeAt(f.written)));
            EXPECT_EQ(ShownText(hwnd, view, row, accessedAt), LocalText(accessed));
            EXPECT_EQ(ShownText(hwnd, view, row, size), std::to_wstring(f.size));
            WIN32_FILE_ATTRIBUTE_DATA data{};
            ASSERT_TRUE(::GetFileAttributesExW((tree.root() + L"\\" + f.name).c_str(), GetFileExInfoStandard, &data));
            const LONGLONG creation = (static_cast<LONGLONG>(data.ftCreationTime.dwHighDateTime) << 32) |
                                      data.ftCreationTime.dwLowDateTime;
            EXPECT_EQ(ShownText(hwnd, view, row, created), LocalText(creation));
        }
        EXPECT_EQ(ShownText(hwnd, view, root, modified), L"") << "the surveyed folder's row has no record";

        // By size, then by the time written (c, a, b): by their values.
        ClickHeader(view, size);
        EXPECT_EQ(Names(view, root), (std::vector<std::wstring>{L"b.bin", L"a.bin", L"c.bin"}));
        ClickHeader(view, modified);
        EXPECT_EQ(Names(view, root), (std::vector<std::wstring>{L"c.bin", L"a.bin", L"b.bin"}));

        // The export: the columns shown in the view's order, the record's
        // with their exact values.
        ::SendMessageW(view, TLM_CHOOSECELL, 0, reinterpret_cast<LPARAM>(root));
        for (int i = 0; i < 3; ++i) ::PostMessageW(nullptr, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(nullptr, WM_KEYDOWN, VK_RETURN, 0);
        ::SendMessageW(view, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view), MAKELPARAM(-1, -1));
        const std::vector<std::string> lines = Lines(ReadFileBytes(exported));
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0],
                  "Path,FileName,ShortName,Complete Size,On Disk Size,Extended Attributes,Total Size,Total On Disk,"
                  "Files,Folders,% of Parent,Created,Modified,Accessed,Size (bytes)");
        // In the view's order: the folder, then c, a and b.
        const std::string a = lines[3];
        EXPECT_NE(a.find("\\a.bin,"), std::string::npos) << a;
        EXPECT_EQ(a.substr(a.size() - std::string(",2021-03-04T05:06:07.1234567Z,2021-06-12T05:06:07.0000005Z,5000").size()),
                  ",2021-03-04T05:06:07.1234567Z,2021-06-12T05:06:07.0000005Z,5000")
            << a;
        EXPECT_EQ(a.find("Archive"), std::string::npos) << "the hidden attributes are not exported";

        // Shown again, a hidden column of texts has them all back.
        PickFromHeaderMenu(view, MenuEntryOf(ViewColumn::Attributes));
        const int attributes = PositionOf(view, L"Attributes");
        EXPECT_EQ(attributes, 4);
        EXPECT_NE(CellText(view, RowNamed(view, root, L"a.bin"), attributes).find(L"Archive"), std::wstring::npos);
        PickFromHeaderMenu(view, MenuEntryOf(ViewColumn::Attributes));
        ::SendMessageW(view, TLM_SETCOLWIDTH, PositionOf(view, L"Modified"), 222);
    });
    ::DeleteFileW(exported.c_str());

    TestDlg again;
    again.RememberIn(keyPath);
    RunDialog(again, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        const HWND view = ::GetDlgItem(hwnd, IDC_TREELIST);
        std::vector<std::wstring> captions = defaultCaptions;
        captions.erase(captions.begin() + 4);
        captions.insert(captions.end(), {L"Created", L"Modified", L"Accessed", L"Size (bytes)"});
        EXPECT_EQ(Captions(view), captions);
        EXPECT_EQ(::SendMessageW(view, TLM_GETCOLWIDTH, PositionOf(view, L"Modified"), 0), 222);
    });
    ::RegDeleteTreeW(HKEY_CURRENT_USER, keyPath.c_str());
}
