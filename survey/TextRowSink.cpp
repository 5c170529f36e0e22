#include "TextRowSink.h"

namespace Survey {

namespace {

// Output is handed on in pieces of about this size.
constexpr size_t kFlushAt = 64 * 1024;

bool NeedsQuotes(std::wstring_view text, wchar_t separator) {
    return text.find_first_of(std::wstring{separator, L'"', L'\n', L'\r'}) != std::wstring_view::npos;
}

}  // namespace

const wchar_t* const kTextFieldNames[8] = {L"Path",         L"Depth",        L"FileName",   L"ShortName",
                                           L"Complete Size", L"On Disk Size", L"Attributes", L"Extended Attributes"};

void AppendUtf8(std::string& out, std::wstring_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned long c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

TextRowSink::TextRowSink(TextFormat format, Output output) : m_format(format), m_output(std::move(output)) {}

TextRowSink::~TextRowSink() { Flush(); }

void TextRowSink::WriteHeader() {
    if (m_format == TextFormat::Jsonl) return;
    for (int i = 0; i < 8; ++i) Field(kTextFieldNames[i], i == 0);
    EndLine();
}

bool TextRowSink::Flush() {
    if (!m_buffer.empty() && !m_failed) m_failed = !m_output(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return !m_failed;
}

HTREEITEM TextRowSink::AddRow(HTREEITEM, const SurveyRow& row) {
    const std::wstring depth = std::to_wstring(row.depth);
    if (m_format == TextFormat::Jsonl) {
        m_buffer += "{\"Path\":";
        JsonString(row.path);
        m_buffer += ",\"Depth\":";
        AppendUtf8(m_buffer, depth);
        for (int i = 0; i < 6; ++i) {
            m_buffer += ',';
            JsonString(kTextFieldNames[i + 2]);
            m_buffer += ':';
            JsonString(row.cells[i]);
        }
        m_buffer += '}';
    } else {
        Field(row.path, true);
        Field(depth, false);
        for (const std::wstring_view& cell : row.cells) Field(cell, false);
    }
    EndLine();
    // Any value but null serves as the row's name: nothing reads it back.
    return reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(1));
}

// A CSV or TSV field; one holding the separator, a quote or a line break is
// quoted, its quotes doubled, so that it reads back as one field with its
// lines kept.
void TextRowSink::Field(std::wstring_view text, bool first) {
    const wchar_t separator = m_format == TextFormat::Csv ? L',' : L'\t';
    if (!first) m_buffer += static_cast<char>(separator);
    if (!NeedsQuotes(text, separator)) {
        AppendUtf8(m_buffer, text);
        return;
    }
    m_buffer += '"';
    for (size_t start = 0;;) {
        const size_t quote = text.find(L'"', start);
        AppendUtf8(m_buffer, text.substr(start, quote == std::wstring_view::npos ? quote : quote + 1 - start));
        if (quote == std::wstring_view::npos) break;
        m_buffer += '"';
        start = quote + 1;
    }
    m_buffer += '"';
}

void TextRowSink::JsonString(std::wstring_view text) {
    m_buffer += '"';
    size_t plain = 0;  // start of the run of characters that need no escape
    for (size_t i = 0; i <= text.size(); ++i) {
        const wchar_t c = i < text.size() ? text[i] : 0;
        if (i < text.size() && c >= 0x20 && c != L'"' && c != L'\\') continue;
        AppendUtf8(m_buffer, text.substr(plain, i - plain));
        plain = i + 1;
        if (i == text.size()) break;
        switch (c) {
        case L'"': m_buffer += "\\\""; break;
        case L'\\': m_buffer += "\\\\"; break;
        case L'\n': m_buffer += "\\n"; break;
        case L'\r': m_buffer += "\\r"; break;
        case L'\t': m_buffer += "\\t"; break;
        default: {
            static const char hex[] = "0123456789abcdef";
            m_buffer += "\\u00";
            m_buffer += hex[c >> 4];
            m_buffer += hex[c & 0xF];
        }
        }
    }
    m_buffer += '"';
}

void TextRowSink::EndLine() {
    m_buffer += '\n';
    if (m_buffer.size() >= kFlushAt) Flush();
}

}  // namespace Survey
