// The text sink: every row as one line of CSV, TSV or JSON (one object a
// line), in UTF-8, with the fields chosen (by default the full path, the
// depth and the six column texts). A row is written when it is added (a
// directory's before its entries) and the sink keeps nothing of it, so its
// memory does not grow with the tree. With a total among the fields
// (behind a TotalingSink) a directory's line is written when its subtree
// is done, after its entries.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Fields.h"
#include "RowSink.h"

namespace Survey {

enum class TextFormat { Csv, Tsv, Jsonl };

class TextRowSink : public RowSink {
public:
    // Writes bytes out; false when they could not be written.
    using Output = std::function<bool(const char* bytes, size_t count)>;

    // The lines carry the fields given, in that order; with a total among
    // them, a directory's line waits for its subtree.
    TextRowSink(TextFormat format, Output output, std::vector<FieldId> fields);
    TextRowSink(TextFormat format, Output output, bool totals = false)
        : TextRowSink(format, std::move(output), DefaultFields(totals)) {}
    ~TextRowSink() override;

    // The header line of CSV and TSV (JSON lines have none).
    void WriteHeader();
    // Hands what is buffered to the output; false once any write failed.
    bool Flush();
    bool failed() const { return m_failed; }

    RowId AddRow(RowId parent, const SurveyRow& row) override;
    void ListingComplete(RowId) override {}
    void DirectoryDone(RowId, const SurveyRow&) override {}
    void SubtreeDone(RowId, const SurveyRow& texts, const std::vector<ChildShare>&) override;

private:
    void WriteRow(const SurveyRow& row);
    std::wstring_view TextOf(const SurveyRow& row, FieldId field);
    void Field(std::wstring_view text, bool first);
    void JsonString(std::wstring_view text);
    void EndLine();

    TextFormat m_format;
    std::vector<FieldId> m_fields;
    bool m_totals;   // a total among the fields
    bool m_raw;      // an exact value among them
    Output m_output;
    std::string m_buffer;
    std::wstring m_field;   // the field being quoted
    std::wstring m_value;   // an exact value's text
    std::wstring m_depth;
    bool m_failed = false;
};

// Appends text to out in UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf8(std::string& out, std::wstring_view text);

// Appends text as a JSON string: quotes, backslashes and control
// characters escaped, a lone surrogate as a \u escape, the rest UTF-8.
void AppendJsonString(std::string& out, std::wstring_view text);

// Appends one field quoted when it holds the separator, a quote, CR or LF
// (quotes inside doubled), so that a spreadsheet keeps it in one cell with
// its lines: the CSV field, and the clipboard's tab-separated field.
void AppendField(std::wstring& line, std::wstring_view field, wchar_t separator);

// Appends one TSV field of a file with tab, CR, LF and backslash written as
// \t, \r, \n and \\, so that a record is one physical line whose fields
// line-oriented tools split at tabs; undoing the four escapes gives the
// text back.
void AppendEscapedTsvField(std::wstring& line, std::wstring_view field);

// Appends why a write or an open failed, for the messages of the programs
// that write these texts: " ", the system's sentence for error (such as
// "There is not enough space on the disk."), when it has one, then
// " Error=" and the number in decimal and hexadecimal.
void AppendSystemError(std::wstring& text, unsigned long error);

}  // namespace Survey
