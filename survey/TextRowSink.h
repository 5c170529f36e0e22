// The text sink: every row as one line of CSV, TSV or JSON (one object a
// line), in UTF-8, with the full path, the depth and the six column texts.
// A row is written when it is added (a directory's before its entries) and
// the sink keeps nothing of it, so its memory does not grow with the tree.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "RowSink.h"

namespace Survey {

enum class TextFormat { Csv, Tsv, Jsonl };

// The names of the fields of a line, in order: the CSV and TSV header and
// the JSON keys.
extern const wchar_t* const kTextFieldNames[8];

class TextRowSink : public RowSink {
public:
    // Writes bytes out; false when they could not be written.
    using Output = std::function<bool(const char* bytes, size_t count)>;

    TextRowSink(TextFormat format, Output output);
    ~TextRowSink() override;

    // The header line of CSV and TSV (JSON lines have none).
    void WriteHeader();
    // Hands what is buffered to the output; false once any write failed.
    bool Flush();
    bool failed() const { return m_failed; }

    HTREEITEM AddRow(HTREEITEM parent, const SurveyRow& row) override;
    void ListingComplete(HTREEITEM) override {}
    void DirectoryDone(HTREEITEM, const SurveyRow&) override {}

private:
    void Field(std::wstring_view text, bool first);
    void JsonString(std::wstring_view text);
    void EndLine();

    TextFormat m_format;
    Output m_output;
    std::string m_buffer;
    std::wstring m_field;   // the field being quoted
    bool m_failed = false;
};

// Appends text to out in UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf8(std::string& out, std::wstring_view text);

// Appends one CSV or TSV field, quoted when it holds the separator, a
// quote, CR or LF (quotes inside doubled), so that a spreadsheet keeps it
// in one cell with its lines.
void AppendField(std::wstring& line, std::wstring_view field, wchar_t separator);

}  // namespace Survey
