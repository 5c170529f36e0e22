/*
 * Pins the exact texts of three number formatters through tables of value and expected text, each
 * walked by one loop. The expected texts are literals, so a change in rounding, padding or hex
 * case fails the row that shows it.
 */
#include <gtest/gtest.h>

#include "Formatting.h"

using Survey::FormatDigitGroups;
using Survey::FormatSizeText;

// The steps sit on both sides of each power of 1024. Decimals are cut, not rounded: 1048575 is
// 1023 KB and 1023 bytes over, and 1023 * 100 / 1024 gives 99.
TEST(FormatSizeText, WorkedExamplesAndUnitSteps) {
    const struct {
        long long value;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 bytes"},
        {1, L"1 bytes"},
        {1023, L"1023 bytes"},
        {1024, L"1.00 KB"},
        {1536, L"1.50 KB"},
        {4096, L"4.00 KB"},
        {1034, L"1.00 KB"},             // 10/1024 of a KB truncates to .00
        {1048575, L"1023.99 KB"},       // never rounded up into MB
        {1048576, L"1.00 MB"},
        {999999999, L"953.67 MB"},
        {1073741823, L"1023.99 MB"},
        {1073741824, L"1.00 GB"},
        {5905580032, L"5.50 GB"},
        {2199023255552, L"2048.00 GB"},  // no unit above GB
        {4611686018427387904, L"4294967296.00 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSizeText(c.value), c.text) << c.value;
}

TEST(FormatDigitGroups, ThreeDigitGroupsRightAlignedIn14) {
    const struct {
        long long value;
        // Blanks before the digits: 1000 gives 7 characters, so 7 blanks fill the 14. From
        // 1000000000 the text has 15 or more and is neither padded nor cut.
        size_t spaces;
        const wchar_t* digits;
    } cases[] = {
        {0, 13, L"0"},
        {-5, 13, L"0"},
        {5, 11, L"005"},
        {999, 11, L"999"},
        {1000, 7, L"001,000"},
        {1234, 7, L"001,234"},
        {65536, 7, L"065,536"},
        {1000000, 3, L"001,000,000"},
        {999999999, 3, L"999,999,999"},
        {1000000000, 0, L"001,000,000,000"},
        {4294967296, 0, L"004,294,967,296"},
        {123456789012, 0, L"123,456,789,012"},
        {9223372036854775807, 0, L"009,223,372,036,854,775,807"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDigitGroups(c.value), std::wstring(c.spaces, L' ') + c.digits) << c.value;
}

TEST(AppendDecimalAndHex, SignedDecimalThenHexOfTheSameBits) {
    const struct {
        unsigned long value;
        const wchar_t* text;
    } cases[] = {
        {0, L"0(0)"},
        {5, L"5(5)"},
        {0xFFFFFFFF, L"-1(ffffffff)"},
        {0xC0000022, L"-1073741790(c0000022)"},
        {0x7FFFFFFF, L"2147483647(7fffffff)"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, since the call appends and an earlier row's text would stay in
        // front.
        std::wstring text;
        Survey::AppendDecimalAndHex(text, c.value);
        EXPECT_EQ(text, c.text);
    }
}
