// The command line as both programs read it: the console survey's
// arguments and the dialog's start folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

TEST(CommandLine, SplitsAtWhitespaceOutsideQuotesAndKeepsEveryBackslash) {
    const struct {
        const wchar_t* line;
        // Without the program's name, which is dropped whether quoted or not.
        std::vector<std::wstring> arguments;
    } cases[] = {
        {L"prog", {}},
        {L"\"C:\\Program Files\\Ostrevin.exe\"", {}},
        {L"\"C:\\Program Files\\Ostrevin.exe\" \"D:\\\"", {L"D:\\"}},
        {L"prog \"C:\\dir\\\" --format tsv", {L"C:\\dir\\", L"--format", L"tsv"}},
        {L"prog\t a \t\tb  ", {L"a", L"b"}},
        {L"prog \"a b\"c\" d\"", {L"a bc d"}},
        {L"prog C:\\x\\\\ y", {L"C:\\x\\\\", L"y"}},
        {L"prog \"\" x", {L"", L"x"}},
        {L"prog \"open", {L"open"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments);
    }
}

TEST(CommandLine, TheStartFolderIsTheFirstArgument) {
    EXPECT_EQ(StartFolder(L"\"C:\\Ostrevin.exe\" \"E:\\\" ignored"), L"E:\\");
    // No argument and an empty quoted one give the same empty result.
    EXPECT_EQ(StartFolder(L"\"C:\\Ostrevin.exe\""), L"");
    EXPECT_EQ(StartFolder(L"Ostrevin.exe \"\""), L"");
}
