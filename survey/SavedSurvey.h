// A saved survey: JSON lines as the console writes them with --format
// jsonl (best with --fields all), after an optional first line that
// describes the survey. Read back line by line, and replayed into a row
// sink as the survey itself gave its rows, so that a saved survey is shown,
// totalled, sorted, copied and exported as a survey is, without the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "EntryRecord.h"
#include "RowSink.h"

namespace Survey {

// The first line: {"Survey":{...}} with these members (all optional).
struct SavedDescription {
    bool present = false;
    std::wstring program;      // "Ostrevin 1.0.0"
    std::wstring root;         // the path as typed
    std::wstring infoClass;    // "FileBothDirectoryInformation"
    std::wstring started;      // ISO 8601 UTC
    bool complete = true;      // false: the survey was stopped or had errors
    unsigned long long entries = 0;
    unsigned long long directories = 0;
    unsigned long long errors = 0;
};

struct SavedEntry {
    std::wstring path;
    size_t depth = 0;
    std::wstring cells[6];   // the six column texts
    bool directory = false;  // from the exact attributes, else from the attributes' text
    bool hasRecord = false;  // the line had a "raw" object with values
    EntryRecord record;      // its values (the name is not kept)
};

class SavedSurveyReader {
public:
    // bytes: the whole file, UTF-8; it must outlive the reader.
    explicit SavedSurveyReader(std::string_view bytes);

    const SavedDescription& description() const { return m_description; }
    // The next entry; false at the end of the file or at its first bad
    // line, which error() then describes ("line 12: ...").
    bool Next(SavedEntry& entry);
    const std::wstring& error() const { return m_error; }
    size_t lineNumber() const { return m_line; }

private:
    bool Fail(const wchar_t* why);

    std::string_view m_bytes;
    size_t m_at = 0;
    size_t m_line = 0;
    std::wstring m_error;
    // Whether the entry at each depth so far was a directory: an entry at
    // depth d needs a directory at depth d - 1.
    std::vector<bool> m_directoryAt;
    bool m_failed = false;
    SavedDescription m_description;
};

// A saved survey's file, mapped into memory as it is read (a survey of
// millions of entries is not copied).
class SavedSurveyFile {
public:
    SavedSurveyFile() = default;
    ~SavedSurveyFile();
    SavedSurveyFile(const SavedSurveyFile&) = delete;
    SavedSurveyFile& operator=(const SavedSurveyFile&) = delete;

    // 0, or the system's error code.
    DWORD Open(const std::wstring& path);
    std::string_view bytes() const { return m_bytes; }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = nullptr;
    std::string_view m_bytes;
};

// Counts of a replay, as a survey's totals count them.
struct ReplayCounts {
    unsigned long long entries = 0;      // below the surveyed folder
    unsigned long long directories = 0;
    unsigned long long bytes = 0;        // of the files' sizes
};

// Gives the rows of the saved survey to sink as a survey walk gives them:
// the first entry (the surveyed folder's own row) under parent, then each
// entry under its directory, each directory's ListingComplete (unless the
// file ended early, the survey was not complete and the directory was
// still being listed at its end) and DirectoryDone. Stops at the first bad
// line (reader.error()) or when the sink cannot take a row (false).
bool ReplaySavedSurvey(SavedSurveyReader& reader, RowSink& sink, RowId parent, ReplayCounts& counts);

// Appends the first line of a saved survey for description (ending in a
// line feed), UTF-8.
void AppendDescriptionLine(std::string& out, const SavedDescription& description);

}  // namespace Survey
