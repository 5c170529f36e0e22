/*
 * Turns survey rows into UTF-8 lines and hands them to an output callback in large pieces. AddRow
 * or SubtreeDone passes a row to WriteRow, which escapes each field for the format and appends it
 * to m_buffer; EndLine closes the line and flushes once enough has gathered. The first failed
 * write sets m_failed for good, and later text is dropped. The free functions do the escaping and
 * encoding and also word system errors.
 */
#include "TextRowSink.h"

#include <windows.h>

#include <algorithm>

#include "EntryRecord.h"
#include "Formatting.h"

namespace Survey {

namespace {

// Output is handed on in pieces of about this size.
constexpr size_t kFlushAt = 64 * 1024;

}  // namespace

void AppendUtf8(std::string& out, std::wstring_view text) {
    // At most three bytes for each UTF-16 unit (a surrogate pair, two units,
    // takes four).
    const size_t start = out.size();
    // Room for the worst case is made first so that the loop can write through a raw pointer; the
    // last resize cuts off what was not used.
    out.resize(start + text.size() * 3);
    char* p = out.data() + start;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned long c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as
            // F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<size_t>(p - out.data()));
}

void AppendField(std::wstring& line, std::wstring_view field, wchar_t separator) {
    bool plain = true;
    for (const wchar_t c : field) {
        if (c == separator || c == L'"' || c == L'\r' || c == L'\n') {
            plain = false;
            break;
        }
    }
    if (plain) {
        line += field;
        return;
    }
    line += L'"';
    // Each pass copies up to and including a quote, adds the second one and cuts that part off the
    // view: a"b gives a"" here and b after the loop.
    for (size_t quote; (quote = field.find(L'"')) != std::wstring_view::npos; field.remove_prefix(quote + 1)) {
        line += field.substr(0, quote + 1);
        line += L'"';
    }
    line += field;
    line += L'"';
}

void AppendEscapedTsvField(std::wstring& line, std::wstring_view field) {
    for (const wchar_t c : field) {
        switch (c) {
        case L'\t': line += L"\\t"; break;
        case L'\r': line += L"\\r"; break;
        case L'\n': line += L"\\n"; break;
        // Without this escape a literal backslash followed by t would read back as a tab.
        case L'\\': line += L"\\\\"; break;
        default: line += c;
        }
    }
}

void AppendSystemError(std::wstring& text, unsigned long error) {
    wchar_t* sentence = nullptr;
    // The system allocates the sentence and stores its address through the cast pointer, hence the
    // LocalFree below. Inserts are ignored because no arguments are passed for placeholders such
    // as %1.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&sentence), 0, nullptr);
    if (length && sentence) {
        std::wstring_view reason(sentence, length);
        // The system's sentences end with a line break.
        while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
            reason.remove_suffix(1);
        if (!reason.empty()) {
            text += L' ';
            text += reason;
        }
    }
    if (sentence) ::LocalFree(sentence);
    text += L" Error=";
    AppendDecimalAndHex(text, error);
}

// m_totals and m_raw are computed from m_fields, since the parameter has been moved from by then;
// m_fields must stay declared before them.
TextRowSink::TextRowSink(TextFormat format, Output output, std::vector<FieldId> fields)
    : m_format(format),
      m_fields(std::move(fields)),
      m_totals(std::any_of(m_fields.begin(), m_fields.end(), IsTotalField)),
      m_raw(std::any_of(m_fields.begin(), m_fields.end(), IsRawField)),
      m_output(std::move(output)) {}

// What is still buffered goes out here, so whatever the output uses must outlive the sink. The
// result is lost: a caller that needs it calls Flush first.
TextRowSink::~TextRowSink() { Flush(); }

void TextRowSink::WriteHeader() {
    if (m_format == TextFormat::Jsonl) return;
    for (size_t i = 0; i < m_fields.size(); ++i) Field(FieldName(m_fields[i]), i == 0);
    EndLine();
}

// The buffer is emptied even when the write fails, so memory stays bounded while rows keep coming;
// after a failure the output is not called again.
bool TextRowSink::Flush() {
    if (!m_buffer.empty() && !m_failed) m_failed = !m_output(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return !m_failed;
}

RowId TextRowSink::AddRow(RowId, const SurveyRow& row) {
    if (!m_totals || !row.directory) WriteRow(row);
    // Any value but null serves as the row's name: nothing reads it back.
    return RowId{1};
}

void TextRowSink::SubtreeDone(RowId, const SurveyRow& texts, const std::vector<ChildShare>&) {
    if (m_totals) WriteRow(texts);
}

// The value of a field that is not raw: a text of the row, or its depth.
std::wstring_view TextRowSink::TextOf(const SurveyRow& row, FieldId field) {
    switch (field) {
    case FieldId::Path: return row.path;
    case FieldId::Depth:
        // The view returned points into m_depth and holds until the depth is next asked for.
        m_depth.clear();
        AppendDecimal(m_depth, static_cast<long long>(row.depth));
        return m_depth;
    default: break;
    }
    // Cells are found by distance from the first field of their group, so the order of FieldId
    // must match that of totalCells and cells. WriteRow keeps raw fields away from here.
    if (IsTotalField(field)) return row.totalCells[static_cast<int>(field) - static_cast<int>(FieldId::TotalSize)];
    return row.cells[static_cast<int>(field) - static_cast<int>(FieldId::FileName)];
}

void TextRowSink::WriteRow(const SurveyRow& row) {
    if (m_format != TextFormat::Jsonl) {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const FieldId field = m_fields[i];
            m_value.clear();
            if (IsRawField(field)) AppendRawField(m_value, field, row.record);
            Field(IsRawField(field) ? std::wstring_view(m_value) : TextOf(row, field), i == 0);
        }
        EndLine();
        return;
    }
    // The texts as members of the line's object (the depth a number), then
    // the exact values in "raw", null where the entry has none.
    char separator = '{';
    // separator is the opening brace until a member has been written and a comma from then on.
    for (const FieldId field : m_fields) {
        if (IsRawField(field)) continue;
        m_buffer += separator;
        separator = ',';
        JsonString(FieldName(field));
        m_buffer += ':';
        if (field == FieldId::Depth) AppendUtf8(m_buffer, TextOf(row, field));
        else JsonString(TextOf(row, field));
    }
    if (m_raw) {
        m_buffer += separator;
        m_buffer += "\"raw\":";
        // The brace now opens the nested object; m_raw guarantees at least one raw field, so the
        // loop does write it.
        separator = '{';
        for (const FieldId field : m_fields) {
            if (!IsRawField(field)) continue;
            m_buffer += separator;
            separator = ',';
            JsonString(FieldName(field));
            m_buffer += ':';
            m_value.clear();
            if (!AppendRawField(m_value, field, row.record)) m_buffer += "null";
            else if (IsNumberField(field)) AppendUtf8(m_buffer, m_value);
            else JsonString(m_value);
        }
        m_buffer += '}';
    }
    // Only an empty field list leaves the brace unwritten here; the line is then {}.
    if (separator == '{') m_buffer += '{';
    m_buffer += '}';
    EndLine();
}

// A CSV field quoted where it must be, or a TSV field escaped.
void TextRowSink::Field(std::wstring_view text, bool first) {
    m_field.clear();
    if (m_format == TextFormat::Csv) {
        if (!first) m_field += L',';
        AppendField(m_field, text, L',');
    } else {
        if (!first) m_field += L'\t';
        AppendEscapedTsvField(m_field, text);
    }
    AppendUtf8(m_buffer, m_field);
}

void AppendJsonString(std::string& out, std::wstring_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    size_t plain = 0;  // start of the run of characters that need no escape
    // One step past the end lets the last run go out through the same code: for a"b, i = 1 writes
    // a and the escape, i = 3 writes b and ends the loop.
    for (size_t i = 0; i <= text.size(); ++i) {
        const wchar_t c = i < text.size() ? text[i] : 0;
        // A surrogate is written as itself only in a pair; a lone one (a
        // file name may hold one) is escaped, so that it reads back exactly.
        bool lone = false;
        if (i < text.size() && c >= 0xD800 && c <= 0xDFFF) {
            const bool high = c <= 0xDBFF;
            if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Both units stay in the current run, and AppendUtf8 joins them.
                ++i;
                continue;
            }
            lone = true;
        }
        if (i < text.size() && !lone && c >= 0x20 && c != L'"' && c != L'\\') continue;
        AppendUtf8(out, text.substr(plain, i - plain));
        plain = i + 1;
        if (i == text.size()) break;
        switch (c) {
        case L'"': out += "\\\""; break;
        case L'\\': out += "\\\\"; break;
        case L'\n': out += "\\n"; break;
        case L'\r': out += "\\r"; break;
        case L'\t': out += "\\t"; break;
        default:
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
        }
    }
    out += '"';
}

void TextRowSink::JsonString(std::wstring_view text) { AppendJsonString(m_buffer, text); }

void TextRowSink::EndLine() {
    m_buffer += '\n';
    // Checked only at line ends, so the buffer may pass kFlushAt by up to a line. A failure is
    // kept in m_failed.
    if (m_buffer.size() >= kFlushAt) Flush();
}

}  // namespace Survey
