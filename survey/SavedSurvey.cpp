#include "SavedSurvey.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Fields.h"
#include "TextRowSink.h"

namespace Survey {

namespace {

// One value of a line's object: a string (unescaped), a number or a
// literal as written, or an object of such values (one level deep).
struct JsonValue {
    enum Kind { String, Number, Literal, Object } kind = Literal;
    std::wstring text;
    std::vector<std::pair<std::wstring, JsonValue>> members;

    const JsonValue* Member(std::wstring_view name) const {
        for (const auto& [key, value] : members)
            if (key == name) return &value;
        return nullptr;
    }
};

// A parser of one line: an object whose values are strings, numbers,
// true, false, null or objects of those. Strict: anything else fails.
class LineParser {
public:
    explicit LineParser(std::string_view line) : m_s(line) {}

    bool ParseLine(JsonValue& object) {
        SkipSpace();
        if (!ParseObject(object, 0)) return false;
        SkipSpace();
        return m_at == m_s.size();
    }

private:
    void SkipSpace() {
        while (m_at < m_s.size() && (m_s[m_at] == ' ' || m_s[m_at] == '\t' || m_s[m_at] == '\r')) ++m_at;
    }
    bool Take(char c) {
        SkipSpace();
        if (m_at >= m_s.size() || m_s[m_at] != c) return false;
        ++m_at;
        return true;
    }

    bool ParseObject(JsonValue& object, int depth) {
        object.kind = JsonValue::Object;
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::wstring key;
            SkipSpace();
            if (!ParseString(key) || !Take(':')) return false;
            JsonValue value;
            if (!ParseValue(value, depth)) return false;
            object.members.emplace_back(std::move(key), std::move(value));
        } while (Take(','));
        return Take('}');
    }

    bool ParseValue(JsonValue& value, int depth) {
        SkipSpace();
        if (m_at >= m_s.size()) return false;
        const char c = m_s[m_at];
        if (c == '{') return depth < 1 && ParseObject(value, depth + 1);
        if (c == '"') {
            value.kind = JsonValue::String;
            return ParseString(value.text);
        }
        const size_t start = m_at;
        while (m_at < m_s.size() && m_s[m_at] != '\0' && std::strchr("+-.0123456789eEtruefalsn", m_s[m_at])) ++m_at;
        const std::string_view word = m_s.substr(start, m_at - start);
        if (word.empty()) return false;
        value.text.assign(word.begin(), word.end());
        if (word == "true" || word == "false" || word == "null") {
            value.kind = JsonValue::Literal;
            return true;
        }
        value.kind = JsonValue::Number;
        return word.find_first_not_of("-0123456789") == std::string_view::npos;
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A string, its UTF-8 turned into UTF-16 and its escapes undone; a
    // \u escape may name a lone surrogate, as a file name may hold one.
    bool ParseString(std::wstring& out) {
        if (m_at >= m_s.size() || m_s[m_at] != '"') return false;
        ++m_at;
        out.clear();
        size_t plain = m_at;
        const auto flush = [&]() {
            if (m_at == plain) return true;
            const int length = static_cast<int>(m_at - plain);
            const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, m_s.data() + plain, length, nullptr, 0);
            if (n <= 0) return false;
            const size_t was = out.size();
            out.resize(was + static_cast<size_t>(n));
            ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, m_s.data() + plain, length, &out[was], n);
            return true;
        };
        while (m_at < m_s.size()) {
            const char c = m_s[m_at];
            if (c == '"') {
                if (!flush()) return false;
                ++m_at;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                ++m_at;
                continue;
            }
            if (!flush() || m_at + 1 >= m_s.size()) return false;
            const char e = m_s[m_at + 1];
            m_at += 2;
            switch (e) {
            case '"': out += L'"'; break;
            case '\\': out += L'\\'; break;
            case '/': out += L'/'; break;
            case 'b': out += L'\b'; break;
            case 'f': out += L'\f'; break;
            case 'n': out += L'\n'; break;
            case 'r': out += L'\r'; break;
            case 't': out += L'\t'; break;
            case 'u': {
                if (m_at + 4 > m_s.size()) return false;
                unsigned unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = HexDigit(m_s[m_at + i]);
                    if (d < 0) return false;
                    unit = unit * 16 + static_cast<unsigned>(d);
                }
                m_at += 4;
                out += static_cast<wchar_t>(unit);
                break;
            }
            default: return false;
            }
            plain = m_at;
        }
        return false;
    }

    std::string_view m_s;
    size_t m_at = 0;
};

bool ToNumber(const JsonValue& value, long long& number) {
    if (value.kind != JsonValue::Number || value.text.empty() || value.text.size() > 20) return false;
    const bool negative = value.text[0] == L'-';
    unsigned long long magnitude = 0;
    for (size_t i = negative ? 1 : 0; i < value.text.size(); ++i) {
        const unsigned digit = static_cast<unsigned>(value.text[i] - L'0');
        if (digit > 9 || magnitude > (0xFFFFFFFFFFFFFFFFULL - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    if (value.text.size() == (negative ? 1u : 0u)) return false;
    if (negative ? magnitude > 0x8000000000000000ULL : magnitude > 0x7FFFFFFFFFFFFFFFULL) return false;
    number = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// A 32-bit field: 0 to 4294967295.
bool ToUlong(const JsonValue& value, ULONG& number) {
    long long n = 0;
    if (!ToNumber(value, n) || n < 0 || n > 0xFFFFFFFFLL) return false;
    number = static_cast<ULONG>(n);
    return true;
}

// "2026-12-16T17:07:21.1234567Z" back to its FILETIME count.
bool ToFileTime(const JsonValue& value, LONGLONG& time) {
    if (value.kind != JsonValue::String) return false;
    const std::wstring& t = value.text;
    unsigned year, month, day, hour, minute, second;
    unsigned long long fraction;
    wchar_t zulu = 0;
    if (t.size() != 28 || std::swscanf(t.c_str(), L"%4u-%2u-%2uT%2u:%2u:%2u.%7llu%lc", &year, &month, &day, &hour,
                                       &minute, &second, &fraction, &zulu) != 8 || zulu != L'Z')
        return false;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    FILETIME ft;
    if (!::SystemTimeToFileTime(&st, &ft)) return false;
    time = static_cast<LONGLONG>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) +
           static_cast<LONGLONG>(fraction);
    return true;
}

// "0x" and 16 or 32 hexadecimal digits, most significant first.
bool ToFileId(const JsonValue& value, EntryRecord& record) {
    const std::wstring& t = value.text;
    if (value.kind != JsonValue::String || (t.size() != 18 && t.size() != 34) || t.compare(0, 2, L"0x") != 0)
        return false;
    record.fileIdBytes = (t.size() - 2) / 2;
    for (size_t i = 0; i < record.fileIdBytes; ++i) {
        unsigned byte = 0;
        for (size_t j = 0; j < 2; ++j) {
            const wchar_t c = t[2 + 2 * (record.fileIdBytes - 1 - i) + j];
            const unsigned d = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : 16;
            if (d > 15) return false;
            byte = byte * 16 + d;
        }
        record.fileId[i] = static_cast<unsigned char>(byte);
    }
    return true;
}

// The exact values of a "raw" object into record; false when one is there
// but not of its kind. A missing or null value stays as it is.
bool ReadRaw(const JsonValue& raw, EntryRecord& record, bool& any) {
    for (const auto& [key, value] : raw.members) {
        if (value.kind == JsonValue::Literal && value.text == L"null") continue;
        bool ok = true;
        if (key == FieldName(FieldId::EndOfFile)) ok = ToNumber(value, record.endOfFile);
        else if (key == FieldName(FieldId::AllocationSize)) ok = ToNumber(value, record.allocationSize);
        else if (key == FieldName(FieldId::FileAttributes)) ok = ToUlong(value, record.attributes);
        else if (key == FieldName(FieldId::EaSize)) ok = ToUlong(value, record.eaSize);
        else if (key == FieldName(FieldId::ReparseTag)) ok = ToUlong(value, record.reparseTag);
        else if (key == FieldName(FieldId::CreationTime)) ok = ToFileTime(value, record.creationTime);
        else if (key == FieldName(FieldId::LastAccessTime)) ok = ToFileTime(value, record.lastAccessTime);
        else if (key == FieldName(FieldId::LastWriteTime)) ok = ToFileTime(value, record.lastWriteTime);
        else if (key == FieldName(FieldId::ChangeTime)) ok = ToFileTime(value, record.changeTime);
        else if (key == FieldName(FieldId::FileIndex)) ok = ToUlong(value, record.fileIndex);
        else if (key == FieldName(FieldId::FileId)) ok = ToFileId(value, record);
        else continue;   // a field of a later version
        if (!ok) return false;
        any = true;
    }
    // The tag has a field of its own when the EA size and the tag were both
    // written for a reparse point.
    const bool reparse = (record.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const JsonValue* ea = raw.Member(FieldName(FieldId::EaSize));
    record.hasReparseTag = reparse && ea && ea->kind == JsonValue::Number;
    if (reparse && !record.hasReparseTag) record.eaSize = record.reparseTag;
    return true;
}

// The attribute bits at the start of an attributes text, "FA=16(0x10): ...".
bool AttributesOfText(std::wstring_view text, ULONG& attributes) {
    unsigned long value = 0;
    return std::swscanf(std::wstring(text.substr(0, 32)).c_str(), L"FA=%lu(", &value) == 1 &&
           (attributes = static_cast<ULONG>(value), true);
}

void AppendJsonMember(std::string& out, const wchar_t* key, std::wstring_view value, bool first) {
    if (!first) out += ',';
    AppendJsonString(out, key);
    out += ':';
    AppendJsonString(out, value);
}

}  // namespace

SavedSurveyReader::SavedSurveyReader(std::string_view bytes) : m_bytes(bytes) {
    // A byte-order mark is skipped.
    if (m_bytes.substr(0, 3) == "\xEF\xBB\xBF") m_at = 3;
    // The description, when the first line is one.
    const size_t end = m_bytes.find('\n', m_at);
    const std::string_view first = m_bytes.substr(m_at, end == std::string_view::npos ? end : end - m_at);
    JsonValue line;
    if (!LineParser(first).ParseLine(line)) return;
    const JsonValue* survey = line.Member(L"Survey");
    if (!survey || survey->kind != JsonValue::Object) return;
    m_description.present = true;
    const auto text = [&](const wchar_t* key, std::wstring& into) {
        if (const JsonValue* v = survey->Member(key); v && v->kind == JsonValue::String) into = v->text;
    };
    const auto count = [&](const wchar_t* key, unsigned long long& into) {
        long long n = 0;
        if (const JsonValue* v = survey->Member(key); v && ToNumber(*v, n) && n >= 0)
            into = static_cast<unsigned long long>(n);
    };
    text(L"Program", m_description.program);
    text(L"Root", m_description.root);
    text(L"Class", m_description.infoClass);
    text(L"Started", m_description.started);
    if (const JsonValue* v = survey->Member(L"Complete"); v && v->kind == JsonValue::Literal)
        m_description.complete = v->text == L"true";
    count(L"Entries", m_description.entries);
    count(L"Directories", m_description.directories);
    count(L"Errors", m_description.errors);
    m_at = end == std::string_view::npos ? m_bytes.size() : end + 1;
    m_line = 1;
}

bool SavedSurveyReader::Fail(const wchar_t* why) {
    m_failed = true;
    m_error = L"line " + std::to_wstring(m_line) + L": " + why;
    return false;
}

bool SavedSurveyReader::Next(SavedEntry& entry) {
    if (m_failed) return false;
    // Empty lines (a file's last line feed, CR LF endings) are passed over.
    std::string_view text;
    bool lastLine = false;   // no line feed after it
    do {
        if (m_at >= m_bytes.size()) return false;
        const size_t end = m_bytes.find('\n', m_at);
        lastLine = end == std::string_view::npos;
        text = m_bytes.substr(m_at, lastLine ? end : end - m_at);
        m_at = lastLine ? m_bytes.size() : end + 1;
        ++m_line;
    } while (text.find_first_not_of(" \t\r") == std::string_view::npos);

    JsonValue line;
    if (!LineParser(text).ParseLine(line))
        return Fail(lastLine ? L"the file ends inside a line (it was cut short)"
                             : L"not a JSON object of strings, numbers and one object");
    const JsonValue* path = line.Member(FieldName(FieldId::Path));
    const JsonValue* depth = line.Member(FieldName(FieldId::Depth));
    long long d = 0;
    if (!path || path->kind != JsonValue::String || path->text.empty()) return Fail(L"no \"Path\"");
    if (!depth || !ToNumber(*depth, d) || d < 0) return Fail(L"no \"Depth\" of 0 or more");
    for (int i = 0; i < 6; ++i) {
        const JsonValue* cell = line.Member(kColumnCaptions[i]);
        if (!cell || cell->kind != JsonValue::String)
            return Fail((std::wstring(L"no \"") + kColumnCaptions[i] + L"\"").c_str());
        entry.cells[i] = cell->text;
    }
    // The first entry is the surveyed folder's (depth 0), and only it; an
    // entry lies one below a directory already read.
    if ((m_directoryAt.empty()) != (d == 0)) return Fail(L"the depth is not that of the first entry's");
    if (d > 0 && (static_cast<size_t>(d) > m_directoryAt.size() || !m_directoryAt[static_cast<size_t>(d) - 1]))
        return Fail(L"the depth jumps: the entry above it is not a directory");

    entry.path = path->text;
    entry.depth = static_cast<size_t>(d);
    entry.record = EntryRecord{};
    entry.hasRecord = false;
    if (const JsonValue* raw = line.Member(L"raw")) {
        if (raw->kind != JsonValue::Object) return Fail(L"\"raw\" is not an object");
        if (!ReadRaw(*raw, entry.record, entry.hasRecord)) return Fail(L"a value in \"raw\" is out of its range");
    }
    ULONG attributes = entry.record.attributes;
    if (!entry.hasRecord) AttributesOfText(entry.cells[4], attributes);
    entry.directory = d == 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    m_directoryAt.resize(entry.depth);
    m_directoryAt.push_back(entry.directory);
    return true;
}

bool ReplaySavedSurvey(SavedSurveyReader& reader, RowSink& sink, RowId parent, ReplayCounts& counts) {
    // The directories being replayed, outermost first, each with its row
    // and the texts its DirectoryDone gives back.
    struct Open {
        RowId row;
        SavedEntry entry;
    };
    std::vector<Open> open;
    const auto rowOf = [](const SavedEntry& e, size_t depth) {
        SurveyRow row;
        row.path = e.path;
        row.depth = depth;
        row.directory = e.directory;
        for (int i = 0; i < 6; ++i) row.cells[i] = e.cells[i];
        if (e.hasRecord) {
            row.record = &e.record;
            row.attributes = e.record.attributes;
            row.eaSize = e.record.eaSize;
            if (!e.directory) row.sizeBytes = row.onDiskBytes = e.record.endOfFile;
        }
        return row;
    };
    const auto close = [&](bool complete) {
        Open& last = open.back();
        if (complete) sink.ListingComplete(last.row);
        if (open.size() > 1) sink.DirectoryDone(last.row, rowOf(last.entry, open.size() - 1));
        open.pop_back();
    };
    SavedEntry entry;
    while (reader.Next(entry)) {
        while (!open.empty() && open.size() > entry.depth) close(true);
        const RowId into = open.empty() ? parent : open.back().row;
        const RowId row = sink.AddRow(into, rowOf(entry, entry.depth));
        if (row == kNoRow) return false;
        if (entry.depth > 0) {
            ++counts.entries;
            if (entry.directory) ++counts.directories;
            else if (entry.hasRecord && entry.record.endOfFile > 0)
                counts.bytes += static_cast<unsigned long long>(entry.record.endOfFile);
        }
        if (entry.directory) open.push_back({row, std::move(entry)});
    }
    // A file read to its end closes every directory as complete, unless
    // the survey was stopped: then the directories open at its end were
    // being listed when it stopped.
    const bool complete = reader.error().empty() && reader.description().complete;
    while (!open.empty()) close(complete);
    return reader.error().empty();
}

SavedSurveyFile::~SavedSurveyFile() {
    if (!m_bytes.empty()) ::UnmapViewOfFile(m_bytes.data());
    if (m_mapping) ::CloseHandle(m_mapping);
    if (m_file != INVALID_HANDLE_VALUE) ::CloseHandle(m_file);
}

DWORD SavedSurveyFile::Open(const std::wstring& path) {
    m_file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) return ::GetLastError();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(m_file, &size)) return ::GetLastError();
    if (size.QuadPart == 0) return 0;   // nothing to map
    // The whole file must fit this process's address space.
    if (static_cast<unsigned long long>(size.QuadPart) > static_cast<size_t>(-1) / 2) return ERROR_NOT_ENOUGH_MEMORY;
    m_mapping = ::CreateFileMappingW(m_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!m_mapping) return ::GetLastError();
    const void* view = ::MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) return ::GetLastError();
    m_bytes = std::string_view(static_cast<const char*>(view), static_cast<size_t>(size.QuadPart));
    return 0;
}

void AppendDescriptionLine(std::string& out, const SavedDescription& d) {
    out += "{\"Survey\":{";
    AppendJsonMember(out, L"Program", d.program, true);
    AppendJsonMember(out, L"Root", d.root, false);
    AppendJsonMember(out, L"Class", d.infoClass, false);
    AppendJsonMember(out, L"Started", d.started, false);
    out += ",\"Complete\":";
    out += d.complete ? "true" : "false";
    for (const auto& [key, value] : {std::pair{"Entries", d.entries}, std::pair{"Directories", d.directories},
                                     std::pair{"Errors", d.errors}}) {
        out += ",\"";
        out += key;
        out += "\":";
        out += std::to_string(value);
    }
    out += "}}\n";
}

}  // namespace Survey
