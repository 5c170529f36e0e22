/*
 * Builds number texts by hand, taking digits lowest first into a small local buffer and then
 * emitting them in reading order. The Append functions only add to the caller's string, so longer
 * texts are chained from shorter ones.
 */
#include "Formatting.h"

namespace Survey {

void AppendDecimal(std::wstring& text, long long n) {
    wchar_t digits[24];
    wchar_t* end = digits + 24;
    wchar_t* p = end;
    // Work on the magnitude as unsigned so the most negative value is safe.
    unsigned long long m = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    do {
        *--p = static_cast<wchar_t>(L'0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (n < 0) *--p = L'-';
    text.append(p, end);
}

void AppendHex(std::wstring& text, unsigned long value) {
    // Eight digits hold any value because unsigned long is 32 bits on Windows.
    wchar_t digits[8];
    int n = 0;
    do {
        digits[n++] = L"0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0) text += digits[--n];
}

void AppendDecimalAndHex(std::wstring& text, unsigned long value) {
    // The cast makes the decimal signed: 0xFFFFFFFF gives "-1(ffffffff)".
    AppendDecimal(text, static_cast<long>(value));
    text += L'(';
    AppendHex(text, value);
    text += L')';
}

namespace {

// "%d.%02d <unit>": the whole number, then the remainder below it scaled
// from 0..1023 to 0..99.
void AppendUnits(std::wstring& text, long long whole, long long below, const wchar_t* unit) {
    AppendDecimal(text, whole);
    text += L'.';
    // The caller passes the full count in the next smaller unit, so the modulo leaves the part
    // beyond `whole`: 1536 bytes give 512 * 100 / 1024 = 50, "1.50 KB".
    long long hundredths = (below % 1024) * 100 / 1024;
    if (hundredths >= 0 && hundredths < 10) text += L'0';
    AppendDecimal(text, hundredths);
    text += unit;
}

}  // namespace

void AppendSizeText(std::wstring& text, long long value) {
    const long long k = value / 1024;
    if (k == 0) {
        AppendDecimal(text, value);
        text += L" bytes";
        return;
    }
    const long long m = k / 1024;
    if (m == 0) return AppendUnits(text, k, value, L" KB");
    const long long g = m / 1024;
    if (g == 0) return AppendUnits(text, m, k, L" MB");
    AppendUnits(text, g, m, L" GB");
}

std::wstring FormatSizeText(long long value) {
    std::wstring text;
    AppendSizeText(text, value);
    return text;
}

std::wstring FormatDigitGroups(long long value) {
    constexpr size_t kWidth = 14;
    if (value <= 0) return std::wstring(kWidth - 1, L' ') + L'0';
    // Build the groups from the lowest up, right to left.
    wchar_t text[32];
    // The largest value takes seven groups and six commas, 27 characters.
    wchar_t* end = text + 32;
    wchar_t* p = end;
    bool first = true;
    do {
        if (!first) *--p = L',';
        first = false;
        int group = static_cast<int>(value % 1000);
        for (int i = 0; i < 3; ++i) {
            *--p = static_cast<wchar_t>(L'0' + group % 10);
            group /= 10;
        }
        value /= 1000;
    } while (value != 0);
    const size_t length = static_cast<size_t>(end - p);
    std::wstring result;
    // From 1000000000 on, the four groups take 15 characters, so nothing is padded and the text
    // outgrows the column rather than being cut.
    if (length < kWidth) result.assign(kWidth - length, L' ');
    result.append(p, end);
    return result;
}

}  // namespace Survey
