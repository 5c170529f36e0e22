// Copy and export of a TreeList's rows: field quoting, rows read through the
// control's messages, CSV and TSV files read back, failed writes, the
// clipboard, and the result view's commands in the real dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "OstrevinDlg.h"
#include "ResultView.h"
#include "AllocationFault.h"
#include "RowExport.h"
#include "RowReader.h"
#include "TestSupport.h"
#include "TreeList.h"
#include "resource.h"

using testsupport::ClipboardText;
using testsupport::DialogCatcher;
using testsupport::EndModal;
using testsupport::RunInNextModalLoop;

namespace {

using Fields = std::vector<std::wstring>;

// ---------------------------------------------------------------------------
// A small TreeList of our own

class View {
public:
    // With the given column headers (none: a control without columns).
    explicit View(const std::vector<std::wstring>& columns, DWORD exStyle = 0) {
        // Runs for every View, before the control's window is created: CreateWindowExW finds no
        // window class that is not yet registered.
        RegisterTreeListClass(::GetModuleHandleW(nullptr));
        // The parent lacks WS_VISIBLE, so nothing shows on the screen although the tree itself has
        // the style.
        m_parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
        m_tree = ::CreateWindowExW(0, WC_TREELISTW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, 600, 400,
                                   m_parent, nullptr, nullptr, nullptr);
        // The index goes along as wParam, so the columns keep the order of the vector. An empty
        // vector sends nothing and leaves the control without columns.
        for (size_t i = 0; i < columns.size(); ++i) {
            TLCOLINFOW info{};
            info.mask = TLCI_TEXT | TLCI_WIDTH;
            info.cx = 80;
            // The structure's pointer is not const because the same structure serves for reading
            // too. The text only has to live until SendMessageW returns.
            info.pszText = const_cast<LPWSTR>(columns[i].c_str());
            ::SendMessageW(m_tree, TLM_ADDCOLUMNW, i, reinterpret_cast<LPARAM>(&info));
        }
        // The style is passed as mask and as value, so only these bits change and the control's
        // other extended styles stay.
        if (exStyle) ::SendMessageW(m_tree, TVM_SETEXTENDEDSTYLE, exStyle, exStyle);
    }
    // Destroying the parent destroys its child, the tree, with it.
    ~View() { ::DestroyWindow(m_parent); }
    // A copy would hold the same window and destroy it a second time.
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    HWND tree() const { return m_tree; }

    // A row under parent with its own text and the cells of columns 1, 2, ...
    HTREEITEM Add(HTREEITEM parent, const std::wstring& text, const Fields& cells = {}) {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        // Rows stay in the order of the Add calls, which the expected lists in the tests rely on.
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<LPWSTR>(text.c_str());
        auto item = reinterpret_cast<HTREEITEM>(::SendMessageW(m_tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        // Column 0 is the item's own text, so cells[0] goes to column 1. With {L"", L"dir"} column
        // 1 gets an empty text and column 2 gets "dir"; columns past the end of cells are never
        // set.
        for (size_t c = 0; c < cells.size(); ++c) {
            TVITEMW cell{};
            cell.mask = TVIF_TEXT | TLIF_COLUMN;
            cell.hItem = item;
            // With TLIF_COLUMN in the mask, cChildren carries the column number instead of a child
            // count.
            cell.cChildren = static_cast<int>(c + 1);
            cell.pszText = const_cast<LPWSTR>(cells[c].c_str());
            ::SendMessageW(m_tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&cell));
        }
        return item;
    }
    void Expand(HTREEITEM item) { ::SendMessageW(m_tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item)); }

private:
    HWND m_parent;
    HWND m_tree;
};

std::vector<Fields> Rows(HWND tree, RowScope scope) {
    std::vector<Fields> rows;
    // The visit returns true each time, so the walk is never cut short from here.
    CRowReader(tree).ForEachRow(scope, [&rows](const Fields& fields) {
        rows.push_back(fields);
        return true;
    });
    return rows;
}

// A scratch folder in the temp folder, removed with everything in it.
class Folder {
public:
    explicit Folder(const std::wstring& name = L"files") {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its path with a backslash, so none is added. The process id keeps test
        // programs running side by side apart; within one program, two Folders alive at once need
        // different names, or the second would wipe the first.
        m_path = std::wstring(temp) + L"ostrevin-export-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + name;
        std::error_code ignored;
        // Leftovers of an earlier run under the same name go first. The error_code overloads
        // report failure without throwing, which matters most in the destructor.
        std::filesystem::remove_all(m_path, ignored);
        std::filesystem::create_directory(m_path, ignored);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::wstring& path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

    // The names in the folder, sorted.
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().wstring());
        // A directory iterator promises no order. The sort goes by character code, so capitals
        // come before small letters: "rows.TSV" before "rows.csv".
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::wstring m_path;
};

std::string ReadBytes(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A text instead of an exception: a test can compare against it to show that a file is absent,
    // and any check on the real contents fails with a readable message.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(::GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    ::CloseHandle(file);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS empties a file that is already there, so the old bytes never remain behind
    // shorter new ones.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::wstring FromUtf8(const std::string& bytes) {
    // One character per byte is always room enough: one to three bytes of UTF-8 give one UTF-16
    // unit, four bytes give two. The resize then cuts to the count really written, so the two
    // bytes C3 BC end as one character.
    std::wstring text(bytes.size(), L'\0');
    text.resize(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                          text.data(), static_cast<int>(text.size()))));
    return text;
}

// A folder on a file system of 64 KiB of its own, mounted for these tests
// where they may mount one (as root); empty when there is none.
std::wstring FullDiskFolder() {
    const std::wstring folder = std::wstring(L"Z:") + OSTREVIN_FULL_DISK;
    ULARGE_INTEGER total{};
    // The size limit, 1,048,576 bytes, lets the 64 KiB disk (65,536) through and turns away an
    // ordinary disk found at the same path, which the tests could not fill with their few rows.
    if (!::GetDiskFreeSpaceExW((folder + L"\\").c_str(), nullptr, &total, nullptr) || total.QuadPart > (1u << 20))
        return {};
    return folder;
}

// A message box's text for a failure: what failed, then a reason, then the
// error number.
void ExpectFailureText(const std::wstring& text, const std::wstring& what, const std::wstring& number) {
    // rfind with position 0 looks at the start only, so this asks whether the text begins with
    // what and a space.
    EXPECT_EQ(text.rfind(what + L" ", 0), 0u) << testing::PrintToString(text);
    const std::wstring end = L" Error=" + number + L"\n";
    // The size test comes first so that the subtraction cannot wrap below zero. It also demands a
    // reason of at least two characters: with what "X." (2) and an end of 12, the text needs 17,
    // of which one is the space after what.
    EXPECT_TRUE(text.size() > what.size() + 2 + end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
        << "a reason, then the number: " << testing::PrintToString(text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Fields and lines

TEST(RowText, QuotesFieldsThatWouldBreakTheirCellOrLine) {
    struct Case { const wchar_t* field; wchar_t separator; const wchar_t* written; };
    // A field is quoted when it holds the separator in use, a quote mark, a CR or an LF, and quote
    // marks inside are doubled. The same text therefore appears with both separators: "a,b" is
    // quoted for a comma and left alone for a tab. A lone quote mark becomes four: two for itself
    // and one on each side.
    const Case cases[] = {
        {L"plain name.txt", L'\t', L"plain name.txt"},
        {L"", L'\t', L""},
        {L" - ", L',', L" - "},
        {L"a\tb", L'\t', L"\"a\tb\""},
        {L"a\tb", L',', L"a\tb"},
        {L"a,b", L',', L"\"a,b\""},
        {L"a,b", L'\t', L"a,b"},
        {L"say \"hi\"", L'\t', L"\"say \"\"hi\"\"\""},
        {L"\"", L',', L"\"\"\"\""},
        {L"FA=34(0x22): \n Hidden,\n Archive", L'\t', L"\"FA=34(0x22): \n Hidden,\n Archive\""},
        {L"line\r\nbreak", L',', L"\"line\r\nbreak\""},
        {L"carriage\rreturn", L'\t', L"\"carriage\rreturn\""},
        {L"\u00dcn\u00efc\u00f8d\u00e9 \u540d\u524d", L',', L"\u00dcn\u00efc\u00f8d\u00e9 \u540d\u524d"},
    };
    for (const Case& c : cases) {
        // The line starts with something in it to show that AppendField adds to the text and
        // writes no separator of its own.
        std::wstring line = L"x";
        RowText::AppendField(line, c.field, c.separator);
        EXPECT_EQ(line, std::wstring(L"x") + c.written) << testing::PrintToString(std::wstring(c.field));
    }
    std::wstring text;
    // Both lines go into one text, so AppendLine must append as well. The empty second field
    // leaves two tabs side by side, and a line of a single field gets no separator, just its CR
    // LF.
    RowText::AppendLine(text, {L"a", L"", L"b c", L"d\te"}, L'\t');
    RowText::AppendLine(text, {L"only"}, L',');
    EXPECT_EQ(text, L"a\t\tb c\t\"d\te\"\r\nonly\r\n");
}

// ---------------------------------------------------------------------------
// Rows read through the control's messages

TEST(RowReader, ReadsEveryRowWithItsPathAndCellsCollapsedOnesIncluded) {
    View view({L"Name", L"Size", L"Kind"});
    HTREEITEM root = view.Add(TVI_ROOT, L"C:\\data", {L"", L"dir"});
    HTREEITEM docs = view.Add(root, L"docs", {L"-", L"dir"});
    view.Add(docs, L"a.txt", {L"1 KB"});                    // no cell in column 2
    HTREEITEM deep = view.Add(docs, L"deep", {L"-", L"dir"});
    view.Add(deep, L"z.bin", {L"2 KB", L"file"});
    view.Add(root, L"last.txt", {L"3 KB", L"file"});
    view.Add(TVI_ROOT, L"second root", {});
    view.Expand(root);   // docs and deep stay collapsed

    // The path is a field of its own in front of the control's columns, so three columns give four
    // fields.
    EXPECT_EQ(CRowReader(view.tree()).HeaderFields(), (Fields{L"Path", L"Name", L"Size", L"Kind"}));
    // Each path is the texts from the top row down, joined by backslashes; a top row's path is its
    // text alone. The order is depth first, so everything under docs comes before last.txt. Cells
    // never set come as empty texts, which keeps every row at four fields.
    const std::vector<Fields> expected = {
        {L"C:\\data", L"C:\\data", L"", L"dir"},
        {L"C:\\data\\docs", L"docs", L"-", L"dir"},
        {L"C:\\data\\docs\\a.txt", L"a.txt", L"1 KB", L""},
        {L"C:\\data\\docs\\deep", L"deep", L"-", L"dir"},
        {L"C:\\data\\docs\\deep\\z.bin", L"z.bin", L"2 KB", L"file"},
        {L"C:\\data\\last.txt", L"last.txt", L"3 KB", L"file"},
        {L"second root", L"second root", L"", L""},
    };
    EXPECT_EQ(Rows(view.tree(), RowScope::All), expected);

    // A visit that says stop ends the walk.
    int visits = 0;
    // The visit answers true, true, false. ForEachRow passes the stop on as its own false, and the
    // count stays at 3 of the 7 rows.
    EXPECT_FALSE(CRowReader(view.tree()).ForEachRow(RowScope::All, [&visits](const Fields&) { return ++visits < 3; }));
    EXPECT_EQ(visits, 3);
}

TEST(RowReader, ReadsLongTextsWholeAndControlsWithoutColumns) {
    View view({});
    // Far longer than a buffer of MAX_PATH (260) characters, so a reader that cut texts at a fixed
    // size would be noticed. The path of this row is longer still, 5004 characters.
    const std::wstring longName(5000, L'n');
    HTREEITEM top = view.Add(TVI_ROOT, L"top");
    view.Add(top, longName);
    // Even without columns a row has its item text, so the header keeps an empty name in that
    // place and has as many fields as the rows.
    EXPECT_EQ(CRowReader(view.tree()).HeaderFields(), (Fields{L"Path", L""}));
    const std::vector<Fields> expected = {{L"top", L"top"}, {L"top\\" + longName, longName}};
    EXPECT_EQ(Rows(view.tree(), RowScope::All), expected);
}

TEST(RowReader, SelectedRowsAloneOrWithTheirSubtreesEachOnce) {
    struct Case { DWORD exStyle; const char* name; };
    // The first part runs for both kinds of control; the part with several selected rows needs
    // TVS_EX_MULTISELECT.
    for (const Case& c : {Case{0, "single"}, Case{TVS_EX_MULTISELECT, "multiple"}}) {
        SCOPED_TRACE(c.name);
        View view({L"Name", L"Size"}, c.exStyle | TLX_CELLSELECT);
        HTREEITEM root = view.Add(TVI_ROOT, L"R", {L"r"});
        HTREEITEM a = view.Add(root, L"a", {L"1"});
        HTREEITEM a1 = view.Add(a, L"a1", {L"2"});
        view.Add(a1, L"a11", {L"3"});
        HTREEITEM b = view.Add(root, L"b", {L"4"});
        view.Add(b, L"b1", {L"5"});

        // Nothing has been chosen yet, and a fresh control must not pass off any row, such as the
        // first, as selected.
        EXPECT_FALSE(CRowReader(view.tree()).HasSelection());
        EXPECT_TRUE(Rows(view.tree(), RowScope::Selected).empty());

        // A cell of a collapsed parent's row: the row counts, whatever the column.
        ASSERT_EQ(::SendMessageW(view.tree(), TLM_CHOOSECELL, 1, reinterpret_cast<LPARAM>(a)), 1);
        EXPECT_TRUE(CRowReader(view.tree()).HasSelection());
        // The path starts at the root although the root is not selected.
        EXPECT_EQ(Rows(view.tree(), RowScope::Selected), (std::vector<Fields>{{L"R\\a", L"a", L"1"}}));
        EXPECT_EQ(Rows(view.tree(), RowScope::SelectedWithSubtrees),
                  (std::vector<Fields>{{L"R\\a", L"a", L"1"}, {L"R\\a\\a1", L"a1", L"2"}, {L"R\\a\\a1\\a11", L"a11", L"3"}}));
        // A control with single selection cannot hold the three rows selected below.
        if (!c.exStyle) continue;

        // a, a1 inside it and b: a1 comes once, with a's subtree.
        for (HTREEITEM more : {a1, b}) {
            TVITEMW tv{};
            tv.mask = TVIF_STATE;
            tv.hItem = more;
            // Only the selected bit is in the mask, so each message adds its row to the selection
            // and leaves a selected. Choosing a cell again could move the selection instead.
            tv.state = tv.stateMask = TVIS_SELECTED;
            ::SendMessageW(view.tree(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        }
        EXPECT_EQ(Rows(view.tree(), RowScope::Selected),
                  (std::vector<Fields>{{L"R\\a", L"a", L"1"}, {L"R\\a\\a1", L"a1", L"2"}, {L"R\\b", L"b", L"4"}}));
        // Five rows. Walking the subtree of each selected row on its own would give seven, with a1
        // and a11 twice, so a selected row inside another one's subtree must be passed over.
        EXPECT_EQ(Rows(view.tree(), RowScope::SelectedWithSubtrees),
                  (std::vector<Fields>{{L"R\\a", L"a", L"1"}, {L"R\\a\\a1", L"a1", L"2"}, {L"R\\a\\a1\\a11", L"a11", L"3"},
                                       {L"R\\b", L"b", L"4"}, {L"R\\b\\b1", L"b1", L"5"}}));
    }
}

// ---------------------------------------------------------------------------
// Files

namespace {

// A view with texts that need care in a file: non-ASCII names, quotes,
// commas, tabs and line breaks.
class AwkwardView : public View {
public:
    // Three rows in all, the number the progress report is checked against. The comma matters to
    // CSV alone, the tab to TSV alone, and the line feed to both.
    AwkwardView() : View({L"FileName", L"Note"}) {
        HTREEITEM root = Add(TVI_ROOT, L"D:\\\u00fcber", {L"r\u00e9sum\u00e9, 2"});
        Add(root, L"\u540d\u524d.txt", {L"say \"hi\""});
        Add(root, L"tab\there", {L"two\nlines"});
    }
};

}  // namespace

TEST(ExportRows, WritesCsvOrTsvByExtensionAsUtf8WithAByteOrderMark) {
    AwkwardView view;
    Folder folder;
    struct Case { const wchar_t* name; const wchar_t* text; };
    // The capitals in "rows.TSV" show that the extension is matched without regard to case, and
    // "rows" that a name without an extension is written as CSV. CSV quotes a field with a line
    // break and keeps the break; TSV writes it as a backslash and a letter, so backslashes have to
    // be doubled to stay distinct.
    const Case cases[] = {
        {L"rows.csv",
         L"Path,FileName,Note\r\n"
         L"D:\\\u00fcber,D:\\\u00fcber,\"r\u00e9sum\u00e9, 2\"\r\n"
         L"D:\\\u00fcber\\\u540d\u524d.txt,\u540d\u524d.txt,\"say \"\"hi\"\"\"\r\n"
         L"D:\\\u00fcber\\tab\there,tab\there,\"two\nlines\"\r\n"},
        // One line a row: tab, CR, LF and backslash escaped, quotes as they are.
        {L"rows.TSV",
         L"Path\tFileName\tNote\r\n"
         L"D:\\\\\u00fcber\tD:\\\\\u00fcber\tr\u00e9sum\u00e9, 2\r\n"
         L"D:\\\\\u00fcber\\\\\u540d\u524d.txt\t\u540d\u524d.txt\tsay \"hi\"\r\n"
         L"D:\\\\\u00fcber\\\\tab\\there\ttab\\there\ttwo\\nlines\r\n"},
        {L"rows", L"Path,FileName,Note\r\n"
                  L"D:\\\u00fcber,D:\\\u00fcber,\"r\u00e9sum\u00e9, 2\"\r\n"
                  L"D:\\\u00fcber\\\u540d\u524d.txt,\u540d\u524d.txt,\"say \"\"hi\"\"\"\r\n"
                  L"D:\\\u00fcber\\tab\there,tab\there,\"two\nlines\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        std::vector<std::pair<size_t, size_t>> progress;
        const DWORD error = RowExport::ExportRows(view.tree(), folder / c.name, [&](size_t done, size_t total) {
            progress.emplace_back(done, total);
            return true;
        });
        EXPECT_EQ(error, 0u);
        const std::string bytes = ReadBytes(folder / c.name);
        // The test stops here on a shorter file, since substr(3) below throws when fewer than
        // three bytes are there.
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_EQ(FromUtf8(bytes.substr(3)), c.text);
        // Three rows bring just one report, the closing one with done equal to total.
        EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{3, 3}}));
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"rows", L"rows.TSV", L"rows.csv"}))
        << "no temporary file is left";
}

TEST(ExportRows, AFailedWriteLeavesNoFileAndTheTargetAsItWas) {
    AwkwardView view;
    Folder folder;
    // Three ways to fail: a target that is read-only, one that is a folder, and one whose parent
    // folder does not exist.
    WriteBytes(folder / L"locked.csv", "old");
    ::SetFileAttributesW((folder / L"locked.csv").c_str(), FILE_ATTRIBUTE_READONLY);
    ::CreateDirectoryW((folder / L"a folder.csv").c_str(), nullptr);
    struct Case { const wchar_t* name; };
    for (const Case& c : {Case{L"locked.csv"}, Case{L"a folder.csv"}, Case{L"missing\\rows.csv"}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        EXPECT_NE(RowExport::ExportRows(view.tree(), folder / c.name, nullptr), 0u);
        // The same list is expected in each round: no temporary file stays behind and the folder
        // "missing" is not created.
        EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"a folder.csv", L"locked.csv"}));
    }
    // The read-only attribute comes off right after this check so that the Folder can remove the
    // file; a plain delete refuses read-only files.
    EXPECT_EQ(ReadBytes(folder / L"locked.csv"), "old");
    ::SetFileAttributesW((folder / L"locked.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(::GetFileAttributesW((folder / L"a folder.csv").c_str()) & FILE_ATTRIBUTE_DIRECTORY);

    // A stopped export is a failure too.
    EXPECT_EQ(RowExport::ExportRows(view.tree(), folder / L"stopped.csv", [](size_t, size_t) { return false; }),
              static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"a folder.csv", L"locked.csv"}));
}

// Memory runs out at any allocation of an export or a copy: the export
// fails with ERROR_NOT_ENOUGH_MEMORY, no file appears under the name and
// the temporary one is gone; the copy fails the same way and leaves the
// clipboard as it was; nothing crashes, and a run with memory enough works.
TEST(ExportRows, RunningOutOfMemoryAnywhereFailsCleanly) {
    // The root row gets selected next, since the copy runs take their rows from the selection.
    AwkwardView view;
    ::SendMessageW(view.tree(), TVM_SELECTITEM, TVGN_CARET,
                   ::SendMessageW(view.tree(), TVM_GETNEXTITEM, TVGN_ROOT, 0));
    Folder folder;
    const std::wstring target = folder / L"rows.csv";
    using testsupport::g_allocationFault;
    for (const bool copy : {false, true}) {
        long allocations = 0;
        // Each round fails one allocation later than the last. If a whole run makes 20, rounds 1
        // to 20 each lose one and round 21 never reaches its fault, which ends the loop.
        for (long failAt = 1;; ++failAt) {
            SCOPED_TRACE(testing::Message() << (copy ? "copy" : "export") << ", allocation " << failAt);
            if (copy) {
                // Renewed in each round and done before the fault is armed, so these allocations
                // neither count nor fail.
                ASSERT_EQ(RowExport::PutOnClipboard(nullptr, L"before"), 0u);
            }
            g_allocationFault = testsupport::AllocationFault{true, false, 0, failAt};
            const DWORD error = copy ? RowExport::CopySelectedRows(nullptr, view.tree(), true)
                                     : RowExport::ExportRows(view.tree(), target, nullptr);
            // The count is saved and the fault disarmed before any check runs, because the checks
            // and their messages allocate memory too.
            allocations = g_allocationFault.count;
            g_allocationFault.armed = false;
            if (failAt > allocations) {  // nothing failed: the whole run
                EXPECT_EQ(error, 0u);
                // "Path" is the first field of the header line, so it opens any copied text.
                EXPECT_EQ(copy ? ClipboardText().substr(0, 4) : folder.Names().front(), copy ? L"Path" : L"rows.csv");
                break;
            }
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
            if (copy) {
                EXPECT_EQ(ClipboardText(), L"before");
            } else {
                // Checked after each failed round, so a temporary file left by one round cannot
                // hide behind the next.
                EXPECT_TRUE(folder.Names().empty());
            }
        }
        // Guards the test itself: if allocations went uncounted, the first round would already
        // pass as a whole run and no failure would have been tried.
        EXPECT_GT(allocations, 5) << (copy ? "copy" : "export");
    }
}

// A file name of 250 characters, near the file system's limit of 255 for
// one name: the export is written beside it under a short temporary name,
// made new and then put in place of the file already under the long name.
TEST(ExportRows, ANameNearTheLengthLimitIsWrittenAndReplaced) {
    AwkwardView view;
    Folder folder;
    // An export under a short name gives the bytes to compare with. It is deleted again so that
    // the long name is the only one in the folder.
    ASSERT_EQ(RowExport::ExportRows(view.tree(), folder / L"short.csv", nullptr), 0u);
    const std::string expected = ReadBytes(folder / L"short.csv");
    ASSERT_TRUE(::DeleteFileW((folder / L"short.csv").c_str()));

    // 246 letters and the four characters of ".csv" make the 250.
    const std::wstring name = std::wstring(246, L'n') + L".csv";
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        if (existing) {
            // The file from the first round is overwritten with other bytes, so the comparison
            // below can only succeed if the export really replaced it.
            WriteBytes(folder / name, "old");
            ASSERT_EQ(ReadBytes(folder / name), "old");
        }
        EXPECT_EQ(RowExport::ExportRows(view.tree(), folder / name, nullptr), 0u);
        EXPECT_EQ(ReadBytes(folder / name), expected);
        EXPECT_EQ(folder.Names(), std::vector<std::wstring>{name}) << "no temporary file is left";
    }
}

// The rows do not fit on the disk: no file appears under the name, one
// already there keeps its bytes, the temporary file is gone, and the error
// says the disk is full.
TEST(ExportRows, AFullDiskLeavesNoFileUnderTheName) {
    const std::wstring disk = FullDiskFolder();
    if (disk.empty()) GTEST_SKIP() << "no small file system is mounted (the tests need the right to mount one)";
    View view({L"Name"});
    HTREEITEM root = view.Add(TVI_ROOT, L"root");
    // Every row holds its name twice, in the path and in the column, at 47 characters and more
    // each. That is at least 188,000 bytes for a disk of 65,536.
    for (int i = 0; i < 2000; ++i) view.Add(root, L"a name long enough to fill the small disk soon " + std::to_wstring(i));
    // This disk is not a Folder that cleans up after itself, so the test deletes the file at its
    // end.
    WriteBytes(disk + L"\\kept.csv", "old");
    auto names = [&disk] {
        std::vector<std::wstring> found;
        for (const auto& entry : std::filesystem::directory_iterator(disk)) found.push_back(entry.path().filename().wstring());
        return found;
    };
    // The first name is new and must not appear; the second exists and must keep its three bytes.
    for (const wchar_t* name : {L"new.tsv", L"kept.csv"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        EXPECT_EQ(RowExport::ExportRows(view.tree(), disk + L"\\" + name, nullptr), static_cast<DWORD>(ERROR_DISK_FULL));
        EXPECT_EQ(names(), std::vector<std::wstring>{L"kept.csv"});
        EXPECT_EQ(ReadBytes(disk + L"\\kept.csv"), "old");
    }
    ::DeleteFileW((disk + L"\\kept.csv").c_str());
}

TEST(Clipboard, HoldsTheTextPutOnIt) {
    View view({L"Name"});
    // CR LF, a bare LF, a tab, quote marks and a non-ASCII letter must all come back unchanged.
    const std::wstring text = L"Path\tName\r\n\u00fc\t\"a\nb\"\r\n";
    ASSERT_EQ(RowExport::PutOnClipboard(view.tree(), text), 0u);
    EXPECT_EQ(ClipboardText(), text);
}

// ---------------------------------------------------------------------------
// The commands of the result view in the real dialog

namespace {

CWinApp g_app;  // the framework's application object for these tests

// The dialog, with the export file given by the test when it says so.
class TestDlg : public COstrevinDlg {
public:
    std::wstring exportFile;   // empty: the system's save dialog

protected:
    bool PickExportFile(std::wstring* fileName) override {
        // Falls back to the real dialog, which the test of the save dialog depends on.
        if (exportFile.empty()) return COstrevinDlg::PickExportFile(fileName);
        *fileName = exportFile;
        // True stands for a file having been chosen, so the export goes on as after a confirmed
        // dialog.
        return true;
    }
};

// Runs the dialog; body runs inside its loop, which ends when body returns.
void RunDialog(TestDlg& dlg, const std::function<void(HWND)>& body) {
    g_app.m_pMainWnd = &dlg;
    // Has to be set up before DoModal, which returns only when the dialog has ended. An ASSERT
    // that fails in body returns from body alone, so EndModal still runs and the dialog does not
    // hang.
    RunInNextModalLoop([&dlg, &body] {
        body(dlg.m_hWnd);
        EndModal(dlg.m_hWnd, IDCANCEL);
    });
    dlg.DoModal();
    // The dialog belongs to the caller and soon goes out of scope, so the application object must
    // not keep pointing to it.
    g_app.m_pMainWnd = nullptr;
}

// Lets the dialog handle what was posted, as its modal loop does.
void PumpDialog(HWND dlg) {
    MSG m;
    // Takes the messages of all the thread's windows and stops when the queue is empty, without
    // waiting for more.
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        // A message that IsDialogMessageW has handled must not be dispatched again, or its key
        // would count twice.
        if (!::IsDialogMessageW(dlg, &m)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
    }
}

HTREEITEM NextItem(HWND tree, HTREEITEM item, UINT code) {
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM ChildNamed(HWND tree, HTREEITEM parent, const std::wstring& name) {
    // Looks at the direct children only and returns the first exact match, or null when there is
    // none.
    for (HTREEITEM c = NextItem(tree, parent, TVGN_CHILD); c; c = NextItem(tree, c, TVGN_NEXT)) {
        wchar_t text[256] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = c;
        tv.pszText = text;
        tv.cchTextMax = 256;
        ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        if (name == text) return c;
    }
    return nullptr;
}

// Picks the n-th entry of the context menu the next WM_CONTEXTMENU opens
// (1 = "Copy"; the separator is skipped), by keys the menu reads from the
// queue.
void PickMenuEntry(int n) {
    // Call this before the menu is opened by a sent message: that SendMessageW returns only once
    // the menu has closed, so the keys must already be waiting. For n = 2 they are Down, Down,
    // Enter.
    for (int i = 0; i < n; ++i) ::PostMessageW(nullptr, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(nullptr, WM_KEYDOWN, VK_RETURN, 0);
}

// A tree on disk: root\sub\a.txt (5 bytes) and root\sub\inner\b.txt.
class SurveyedFolder : public Folder {
public:
    SurveyedFolder() {
        ::CreateDirectoryW((*this / L"sub").c_str(), nullptr);
        ::CreateDirectoryW((*this / L"sub\\inner").c_str(), nullptr);
        // CreateDirectoryW makes one level at a time, hence "sub" before "sub\inner". The second
        // file is empty so that one folder has a total of zero.
        WriteBytes(*this / L"sub\\a.txt", "hello");
        WriteBytes(*this / L"sub\\inner\\b.txt", "");
    }
};

// Surveys folder in the dialog; the result view.
HWND SurveyInto(HWND dlg, const std::wstring& path) {
    ::SetDlgItemTextW(dlg, IDC_DIRECTORY, path.c_str());
    ::SendMessageW(::GetDlgItem(dlg, IDC_RUN_QUERY), BM_CLICK, 0, 0);
    // The click is sent, not posted, so the button's handler has returned by now and callers read
    // the view at once.
    return ::GetDlgItem(dlg, IDC_TREELIST);
}

// Twelve fields: the path and the view's eleven columns. The names need no quoting or escaping, so
// the line serves for the clipboard and for a TSV file alike.
const std::wstring kHeader =
    L"Path\tFileName\tShortName\tComplete Size\tOn Disk Size\tAttributes\tExtended Attributes\tTotal Size\t"
    L"Total On Disk\tFiles\tFolders\t% of Parent\r\n";

}  // namespace

TEST(ResultViewCommands, CopyAndCopyWithSubtreeFromTheContextMenu) {
    SurveyedFolder folder;
    TestDlg dlg;
    DialogCatcher catcher;
    std::wstring copied, copiedWithSubtree, copiedByRightClick;
    RunDialog(dlg, [&](HWND hwnd) {
        HWND tree = SurveyInto(hwnd, folder.path());
        HTREEITEM sub = ChildNamed(tree, NextItem(tree, TVI_ROOT, TVGN_CHILD), L"sub");
        ASSERT_NE(sub, nullptr);
        ::SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(sub));
        ::SendMessageW(tree, TLM_CHOOSECELL, 2, reinterpret_cast<LPARAM>(sub));

        // The position -1, -1 is what WM_CONTEXTMENU carries when it comes from the keyboard, so
        // the selected row counts and not a point under the mouse.
        PickMenuEntry(1);
        ::SendMessageW(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), MAKELPARAM(-1, -1));
        copied = ClipboardText();
        PickMenuEntry(2);
        ::SendMessageW(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), MAKELPARAM(-1, -1));
        copiedWithSubtree = ClipboardText();

        // A right click on the root row selects it and opens the menu there.
        RECT rc{};
        HTREEITEM root = NextItem(tree, TVI_ROOT, TVGN_CHILD);
        // TVM_GETITEMRECT expects the item's handle at the start of the rectangle it is to fill.
        // TRUE asks for the rectangle of the text alone.
        std::memcpy(&rc, &root, sizeof root);
        ASSERT_TRUE(::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc)));
        // A point just inside the text and halfway down the row, in the tree's own coordinates as
        // mouse messages need them.
        const LPARAM at = MAKELPARAM(rc.left + 2, (rc.top + rc.bottom) / 2);
        ::PostMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, at);
        ::PostMessageW(tree, WM_RBUTTONUP, 0, at);
        // Queued behind the two mouse messages. PumpDialog takes them in that order, so the button
        // opens the menu first and the menu's loop then reads the keys.
        PickMenuEntry(1);
        PumpDialog(hwnd);
        copiedByRightClick = ClipboardText();
    });
    EXPECT_TRUE(catcher.boxes().empty());
    // A folder's row, then its totals and share: "sub" holds all 5 bytes
    // of the tree, "inner" none.
    const std::wstring dir = L"\t\t - \t - \t\"FA=16(0x10): \n Directory\"\tEaInformationLength=0(0)\t";
    const std::wstring sub = folder.path() + L"\\sub";
    // The totals of sub: 5 bytes, two files (a.txt and b.txt), one folder (inner), and 5 of the
    // root's 5 bytes as 100.0 %.
    const std::wstring subRow = sub + L"\tsub" + dir + L"5 bytes\t5 bytes\t2\t1\t100.0 %\r\n";
    EXPECT_EQ(copied, kHeader + subRow);
    // The root row counts both folders, sub and inner. It has no parent, so its share stays empty.
    EXPECT_EQ(copiedByRightClick,
              kHeader + folder.path() + L"\t" + folder.path() + L"\t\t\t\t\t\t5 bytes\t5 bytes\t2\t2\t\r\n");
    // The rows below sub come along although it is collapsed. inner has 0 of 5 bytes, 0.0 %, while
    // b.txt has an empty share: its parent's total is 0 and there is nothing to divide by.
    EXPECT_EQ(copiedWithSubtree,
              kHeader + subRow +
              sub + L"\\a.txt\ta.txt\t\t5 bytes\t5 bytes\t\"FA=32(0x20): \n Archive\"\tEaInformationLength=0(0)\t"
                    L"5 bytes\t5 bytes\t\t\t100.0 %\r\n" +
              sub + L"\\inner\tinner" + dir + L"0 bytes\t0 bytes\t1\t0\t0.0 %\r\n" +
              sub + L"\\inner\\b.txt\tb.txt\t\t0 bytes\t0 bytes\t\"FA=32(0x20): \n Archive\"\tEaInformationLength=0(0)\t"
                    L"0 bytes\t0 bytes\t\t\t\r\n");
}

namespace {

// Without this, text left by an earlier copy could pass for the result of a copy that never took
// place.
void EmptyTheClipboard() {
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
}

// SendInput goes the way of real keys: to the window with the focus, and with the state of Ctrl
// and Shift kept by the system. Posted key messages do not set that state.
void KeyEvent(WORD vk, DWORD flags) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = flags;
    ::SendInput(1, &in, sizeof(in));
}

// Catches the save dialog when it opens, types fileName into its name box
// and confirms it.
class SaveDialogAnswer {
public:
    explicit SaveDialogAnswer(std::wstring fileName) : m_fileName(std::move(fileName)) {
        // A hook procedure gets no pointer to an object, so it finds this one through the static
        // member, set before the hook can run. Only one SaveDialogAnswer may exist at a time.
        s_answer = this;
        m_hook = ::SetWindowsHookExW(WH_CBT, Hook, nullptr, ::GetCurrentThreadId());
    }
    ~SaveDialogAnswer() {
        ::UnhookWindowsHookEx(m_hook);
        s_answer = nullptr;
    }
    SaveDialogAnswer(const SaveDialogAnswer&) = delete;
    SaveDialogAnswer& operator=(const SaveDialogAnswer&) = delete;
    std::wstring caption;   // of the dialog answered

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
        const auto dialog = reinterpret_cast<HWND>(wp);
        // An empty caption means not answered yet, so a second activation does not type and
        // confirm again. Asking for an owner passes over a dialog that was opened without one.
        if (code == HCBT_ACTIVATE && s_answer && s_answer->caption.empty() &&
            testsupport::ClassName(dialog) == L"#32770" && ::GetWindow(dialog, GW_OWNER)) {
            // Also marks the dialog as answered. IDOK is then posted rather than sent, so it is
            // handled after the activation, not in the middle of it.
            s_answer->caption = testsupport::WindowText(dialog);
            // The name box: the explorer style's combo box, or the older edit box.
            HWND name = ::GetDlgItem(dialog, 0x47C);
            if (!name) name = ::GetDlgItem(dialog, 0x480);
            ::SetWindowTextW(name, s_answer->m_fileName.c_str());
            ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        }
        return ::CallNextHookEx(nullptr, code, wp, lp);
    }
    static SaveDialogAnswer* s_answer;
    std::wstring m_fileName;
    HHOOK m_hook;
};
SaveDialogAnswer* SaveDialogAnswer::s_answer = nullptr;

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    // Splits at CR LF only, so a bare LF inside a field stays in its line. In "a\r\nb\r\n" the
    // starts are 0, 3 and 6; 6 is the length, so the last line end gives no empty line.
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

}  // namespace

TEST(ResultViewCommands, CtrlCAndShiftF10ReachTheCommandsFromTheKeyboard) {
    SurveyedFolder folder;
    TestDlg dlg;
    DialogCatcher catcher;
    // These values remain if the body stops early, so the comparisons at the end fail.
    std::wstring copied = L"<not run>", copiedFromMenu = L"<not run>";
    RunDialog(dlg, [&](HWND hwnd) {
        HWND tree = SurveyInto(hwnd, folder.path());
        HTREEITEM sub = ChildNamed(tree, NextItem(tree, TVI_ROOT, TVGN_CHILD), L"sub");
        ASSERT_NE(sub, nullptr);
        ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(ChildNamed(tree, sub, L"a.txt")));
        ::SetForegroundWindow(hwnd);
        ::SetFocus(tree);
        EmptyTheClipboard();
        // Ctrl goes down first and up last so that it is held while C is pressed, and it must be
        // released or it would alter the keys that follow.
        KeyEvent(VK_CONTROL, 0);
        KeyEvent('C', 0);
        KeyEvent('C', KEYEVENTF_KEYUP);
        KeyEvent(VK_CONTROL, KEYEVENTF_KEYUP);
        PumpDialog(hwnd);
        copied = ClipboardText();

        // Shift+F10 opens the menu; "Copy" is picked from inside its loop.
        EmptyTheClipboard();
        // Posted messages are fetched ahead of keyboard input. Keys posted up front would be used
        // up before F10 opens the menu, so they are posted once its loop runs.
        RunInNextModalLoop([] { PickMenuEntry(1); });
        KeyEvent(VK_SHIFT, 0);
        KeyEvent(VK_F10, 0);
        KeyEvent(VK_F10, KEYEVENTF_KEYUP);
        KeyEvent(VK_SHIFT, KEYEVENTF_KEYUP);
        PumpDialog(hwnd);
        copiedFromMenu = ClipboardText();
    });
    EXPECT_TRUE(catcher.boxes().empty());
    const std::wstring expected = kHeader + folder.path() +
        L"\\sub\\a.txt\ta.txt\t\t5 bytes\t5 bytes\t\"FA=32(0x20): \n Archive\"\tEaInformationLength=0(0)\t5 bytes\t"
        L"5 bytes\t\t\t100.0 %\r\n";
    EXPECT_EQ(copied, expected);
    EXPECT_EQ(copiedFromMenu, expected);
}

TEST(ResultViewCommands, ExportWritesTheFileChosenInTheSaveDialog) {
    SurveyedFolder folder;
    // A name of its own, because the surveyed folder already uses the default one.
    Folder target(L"target");
    TestDlg dlg;
    // dlg.exportFile stays empty here, so the command opens the system's dialog and this object
    // answers it.
    SaveDialogAnswer answer(target / L"survey.tsv");
    RunDialog(dlg, [&](HWND hwnd) {
        HWND tree = SurveyInto(hwnd, folder.path());
        PickMenuEntry(3);
        // WM_CONTEXTMENU takes screen coordinates, so the point inside the tree is converted
        // first.
        POINT at{5, 5};
        ::ClientToScreen(tree, &at);
        ::SendMessageW(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), MAKELPARAM(at.x, at.y));
    });
    // Shows that a dialog was really opened and answered; the caption would otherwise be empty.
    EXPECT_EQ(answer.caption, L"Export");
    const std::string bytes = ReadBytes(target / L"survey.tsv");
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const std::wstring text = FromUtf8(bytes.substr(3));
    const std::vector<std::wstring> lines = Lines(text);
    ASSERT_EQ(lines.size(), 6u) << testing::PrintToString(text);   // the header, the root and four entries
    EXPECT_EQ(lines[0] + L"\r\n", kHeader);
    // A TSV file: backslashes and line feeds escaped.
    std::wstring path;
    // Doubles each backslash as the TSV writer does, so that the temp folder's path can be
    // compared.
    for (const wchar_t c : folder.path()) path += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
    EXPECT_EQ(lines[1], path + L"\t" + path + L"\t\t\t\t\t\t5 bytes\t5 bytes\t2\t2\t");
    // The line feed in the attributes is written as a backslash and an n and the field has no
    // quotes, unlike the same field on the clipboard.
    EXPECT_EQ(lines[5], path + L"\\\\sub\\\\inner\\\\b.txt\tb.txt\t\t0 bytes\t0 bytes\tFA=32(0x20): \\n Archive\t"
                        L"EaInformationLength=0(0)\t0 bytes\t0 bytes\t\t\t");
    EXPECT_EQ(target.Names(), std::vector<std::wstring>{L"survey.tsv"});
}

namespace {

// Global because the hook procedure has no other way to hand its finding to the test.
bool g_progressShown = false;

LRESULT CALLBACK NoteProgressWindow(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE && testsupport::ClassName(reinterpret_cast<HWND>(wp)) == L"OstrevinExportProgress")
        g_progressShown = true;
    return ::CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

TEST(ResultViewCommands, ALargeExportShowsItsProgressAndAFailureIsReported) {
    Folder target;
    // error: the number of the failure told, empty when the export works;
    // a folder is refused before any row is written, a full disk fails on
    // writing them.
    struct Case { std::wstring file; std::wstring error; bool progressShown; };
    // The error text gives the number in decimal and then in hexadecimal: 5(5) is
    // ERROR_ACCESS_DENIED for the folder, and below 112(70) is ERROR_DISK_FULL.
    std::vector<Case> cases = {{target / L"large.csv", L"", true}, {target.path(), L"5(5)", false}};
    if (!FullDiskFolder().empty()) cases.push_back({FullDiskFolder() + L"\\large.csv", L"112(70)", true});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        TestDlg dlg;
        dlg.exportFile = c.file;
        // Made anew for each case, so that boxes() holds the messages of this case alone.
        DialogCatcher catcher;
        g_progressShown = false;
        HHOOK hook = ::SetWindowsHookExW(WH_CBT, NoteProgressWindow, nullptr, ::GetCurrentThreadId());
        bool enabledAfter = false;
        RunDialog(dlg, [&](HWND hwnd) {
            HWND tree = ::GetDlgItem(hwnd, IDC_TREELIST);
            TVINSERTSTRUCTW insert{};
            insert.hParent = TVI_ROOT;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT;
            insert.item.pszText = const_cast<LPWSTR>(L"row");
            ::SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
            // The rows go straight into the view without a survey. Redrawing is off meanwhile,
            // which saves a repaint for each of the 12000.
            for (int i = 0; i < 12000; ++i) ::SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
            ::SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
            PickMenuEntry(3);
            ::SendMessageW(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), MAKELPARAM(-1, -1));
            // Read after the menu command has returned: the dialog must accept input again and the
            // progress window must be gone, after a failure as well.
            enabledAfter = ::IsWindowEnabled(hwnd) && !::FindWindowW(L"OstrevinExportProgress", nullptr);
        });
        ::UnhookWindowsHookEx(hook);
        EXPECT_EQ(g_progressShown, c.progressShown);
        EXPECT_TRUE(enabledAfter);
        if (!c.error.empty()) {
            // The test stops here if there is no box, since the next checks read the first one.
            ASSERT_EQ(catcher.boxes().size(), 1u);
            EXPECT_EQ(catcher.boxes()[0].caption, L"Ostrevin Error");
            ExpectFailureText(catcher.boxes()[0].text, L"Unable to write the export file " + c.file + L".", c.error);
            if (c.progressShown) {
                EXPECT_EQ(ReadBytes(c.file), "<missing>");
            }
        } else {
            EXPECT_TRUE(catcher.boxes().empty());
            // The header and 12000 rows. The three bytes cut off are the byte order mark.
            EXPECT_EQ(Lines(FromUtf8(ReadBytes(c.file).substr(3))).size(), 12001u);
        }
    }
}
