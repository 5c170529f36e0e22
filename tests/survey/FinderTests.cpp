// The finder's name patterns and row conditions, without a window: what a
// query over the rows' facts takes and leaves.
#include <windows.h>

#include <gtest/gtest.h>

#include "RowFinder.h"

namespace {

HTREEITEM Item(ULONG_PTR n) { return reinterpret_cast<HTREEITEM>(n); }

TEST(NamePattern, TextWildcardsCaseAndWholeNames) {
    struct Case {
        const wchar_t* pattern;
        bool matchCase, wholeName;
        const wchar_t* name;
        bool matches;
    };
    const Case cases[] = {
        {L"vhd", false, false, L"disk.VHDX", true},       // text anywhere, case ignored
        {L"vhd", true, false, L"disk.VHDX", false},
        {L"disk.vhdx", false, true, L"DISK.VHDX", true},  // the whole name
        {L"disk", false, true, L"disk.vhdx", false},
        {L"*.vhdx", false, false, L"a.vhdx", true},       // wildcards match the whole name
        {L"*.vhdx", false, false, L"a.vhdx.bak", false},
        {L"?.txt", false, false, L"ab.txt", false},
        {L"?.txt", false, false, L"b.txt", true},
        {L"a*b*c", false, false, L"axxbyyc", true},       // a later * takes the rest after a false start
        {L"a*b*c", false, false, L"axxbyycd", false},
        {L"*ab", false, false, L"aab", true},
        {L"*.*", false, false, L"no-dot", true},          // "*.*" is every name, as on the platform
        {L"*", false, false, L"", true},
        {L"\u00e9t\u00e9", false, false, L"\u00c9T\u00c9.doc", true},   // case beyond ASCII
        {L"long-name", false, false, L"short", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.pattern) + L" / " + c.name));
        EXPECT_EQ(CNamePattern(c.pattern, c.matchCase, c.wholeName).Matches(c.name), c.matches);
    }
}

TEST(RowFinder, ConditionsAskForEveryChosenFactAndUnknownRowsMatchNothing) {
    CRowFinder finder;
    // 1: a sparse hidden file with extended attributes; 2: a reparse point
    // whose tag fills the extended-attribute field; 3: a folder whose
    // listing was read; 4: one whose listing was not; 5: one the survey
    // cut as it stopped.
    auto add = [&](ULONG_PTR n, const wchar_t* name, unsigned long attributes, unsigned long ea, bool folder) {
        Survey::SurveyRow row;
        row.cells[0] = name;
        row.attributes = attributes;
        row.eaSize = ea;
        row.directory = folder;
        finder.AddRow(Item(n), row);
    };
    add(1, L"data.bin", FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_HIDDEN, 40, false);
    add(2, L"link", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0xA000000C, true);
    add(3, L"read", FILE_ATTRIBUTE_DIRECTORY, 0, true);
    add(4, L"locked", FILE_ATTRIBUTE_DIRECTORY, 0, true);
    add(5, L"cut", FILE_ATTRIBUTE_DIRECTORY, 0, true);
    finder.ListingComplete(Item(3));
    for (ULONG_PTR n : {2, 3, 4}) finder.DirectoryDone(Item(n));
    finder.SurveyStopping();
    finder.DirectoryDone(Item(5));

    struct Case {
        RowConditions conditions;
        const wchar_t* pattern;
        std::vector<ULONG_PTR> matches;
    };
    const Case cases[] = {
        {{FILE_ATTRIBUTE_SPARSE_FILE, false, false}, L"", {1}},
        {{FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_HIDDEN, false, false}, L"", {1}},   // every bit
        {{FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_SYSTEM, false, false}, L"", {}},
        {{0, true, false}, L"", {1}},                 // a reparse tag is no extended attribute
        {{0, false, true}, L"", {4}},                 // and a link is no unreadable folder
        {{FILE_ATTRIBUTE_DIRECTORY, false, false}, L"l", {2, 4}},
        {{}, L"*", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        RowQuery query;
        query.conditions = c.conditions;
        query.name = CNamePattern(c.pattern, false, false);
        std::vector<ULONG_PTR> matches;
        for (ULONG_PTR n = 0; n <= 6; ++n)
            if (finder.Matches(Item(n), query)) matches.push_back(n);
        EXPECT_EQ(matches, c.matches) << testing::PrintToString(std::wstring(c.pattern));
    }
    finder.ClearRows();
    RowQuery any;
    any.name = CNamePattern(L"*", false, false);
    EXPECT_FALSE(finder.Matches(Item(1), any));
}

}  // namespace
