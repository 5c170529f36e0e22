// Text forms of the numbers the survey shows: byte counts in the size cells
// and the allocated-range lines of sparse files, and the decimal and
// hexadecimal pieces of the "%d(%x)" texts.
#pragma once

#include <string>

namespace Survey {

// "%d bytes" below 1 KB, otherwise "%d.%02d KB|MB|GB" in steps of 1024.
// The two decimals are the remainder one unit below scaled to 0..99 and
// truncated, never rounded; there is no unit above GB.
std::wstring FormatSizeText(long long value);
void AppendSizeText(std::wstring& text, long long value);

// The whole count in three-digit groups separated by commas, every group
// (the leading one too) zero-padded to three digits, right-aligned in 14
// characters; 0 or less reads "0".
std::wstring FormatDigitGroups(long long value);

// Appends n as "%d" writes it.
void AppendDecimal(std::wstring& text, long long n);

// Appends value as "%x" writes it: lowercase hexadecimal, no prefix.
void AppendHex(std::wstring& text, unsigned long value);

// Appends value as "%d(%x)" writes it: signed decimal, then lowercase
// hexadecimal of the same 32 bits in parentheses.
void AppendDecimalAndHex(std::wstring& text, unsigned long value);

}  // namespace Survey
