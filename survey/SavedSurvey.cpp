#include "SavedSurvey.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "Fields.h"
#include "TextRowSink.h"

namespace Survey {

namespace {

// One value of a line's object as written: a string (its bytes between
// the quotes, escapes undone later), a number or a literal, or an object.
struct Token {
    enum Kind { String, Number, Literal, Object } kind = Literal;
    std::string_view text;
    bool escaped = false;   // a string with a backslash in it
};

// A parser of one line, without copies: an object whose values are
// strings, numbers, true, false, null or objects of those (one level).
// Strict: anything else fails.
class LineParser {
public:
    explicit LineParser(std::string_view line) : m_s(line) {}

    // Calls member(key, value) for each member of the object at the
    // parser's place; for an object value the callback may parse it (by
    // ParseObject) or leave it, and it is skipped. A false from member
    // ends the parse with a failure.
    template <typename Member>
    bool ParseObject(Member&& member) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            SkipSpace();
            Token key;
            if (!ParseString(key) || !Take(':')) return false;
            SkipSpace();
            Token value;
            if (m_at < m_s.size() && m_s[m_at] == '{') {
                if (m_depth > 0) return false;
                value.kind = Token::Object;
                const size_t at = m_at;
                ++m_depth;
                const bool ok = member(key.text, value) && (m_at != at || SkipObject());
                --m_depth;
                if (!ok) return false;
                continue;
            }
            if (!ParseScalar(value) || !member(key.text, value)) return false;
        } while (Take(','));
        return Take('}');
    }

    bool AtEnd() {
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
    bool SkipObject() {
        return ParseObject([](std::string_view, const Token&) { return true; });
    }

    bool ParseScalar(Token& value) {
        if (m_at >= m_s.size()) return false;
        if (m_s[m_at] == '"') return ParseString(value);
        const size_t start = m_at;
        while (m_at < m_s.size() && ((m_s[m_at] >= '0' && m_s[m_at] <= '9') || m_s[m_at] == '-' ||
                                     (m_s[m_at] >= 'a' && m_s[m_at] <= 'z')))
            ++m_at;
        value.text = m_s.substr(start, m_at - start);
        if (value.text == "true" || value.text == "false" || value.text == "null") {
            value.kind = Token::Literal;
            return true;
        }
        value.kind = Token::Number;
        return !value.text.empty() && value.text.find_first_not_of("-0123456789") == std::string_view::npos;
    }

    // The bytes of a string; its escapes are only checked for their form.
    bool ParseString(Token& value) {
        if (m_at >= m_s.size() || m_s[m_at] != '"') return false;
        const size_t start = ++m_at;
        value.kind = Token::String;
        value.escaped = false;
        while (m_at < m_s.size()) {
            const unsigned char c = static_cast<unsigned char>(m_s[m_at]);
            if (c == '"') {
                value.text = m_s.substr(start, m_at - start);
                ++m_at;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                value.escaped = true;
                ++m_at;
                if (m_at >= m_s.size() || !std::strchr("\"\\/bfnrtu", m_s[m_at]) || m_s[m_at] == '\0') return false;
            }
            ++m_at;
        }
        return false;
    }

    std::string_view m_s;
    size_t m_at = 0;
    int m_depth = 0;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends UTF-8 bytes as UTF-16; false when they are not UTF-8.
bool AppendWide(std::wstring& out, std::string_view bytes) {
    if (bytes.empty()) return true;
    const int length = static_cast<int>(bytes.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (n <= 0) return false;
    const size_t was = out.size();
    out.resize(was + static_cast<size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, &out[was], n);
    return true;
}

// A string's text: UTF-8 turned into UTF-16 and its escapes undone; a \u
// escape may name a lone surrogate, as a file name may hold one.
bool DecodeString(const Token& token, std::wstring& out) {
    out.clear();
    if (token.kind != Token::String) return false;
    const std::string_view s = token.text;
    if (!token.escaped) {
        // Most texts are ASCII: widened as they are.
        out.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            if (static_cast<unsigned char>(s[i]) >= 0x80) {
                out.clear();
                return AppendWide(out, s);
            }
            out[i] = static_cast<wchar_t>(s[i]);
        }
        return true;
    }
    size_t plain = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') continue;
        if (!AppendWide(out, s.substr(plain, i - plain))) return false;
        const char e = s[++i];
        switch (e) {
        case 'b': out += L'\b'; break;
        case 'f': out += L'\f'; break;
        case 'n': out += L'\n'; break;
        case 'r': out += L'\r'; break;
        case 't': out += L'\t'; break;
        case 'u': {
            if (i + 4 >= s.size()) return false;
            unsigned unit = 0;
            for (int k = 1; k <= 4; ++k) {
                const int d = HexDigit(s[i + k]);
                if (d < 0) return false;
                unit = unit * 16 + static_cast<unsigned>(d);
            }
            i += 4;
            out += static_cast<wchar_t>(unit);
            break;
        }
        default: out += static_cast<wchar_t>(e); break;   // " \ /
        }
        plain = i + 1;
    }
    return AppendWide(out, s.substr(plain));
}

bool ToNumber(const Token& value, long long& number) {
    const std::string_view t = value.text;
    if (value.kind != Token::Number || t.empty() || t.size() > 20) return false;
    const bool negative = t[0] == '-';
    if (t.size() == (negative ? 1u : 0u)) return false;
    unsigned long long magnitude = 0;
    for (size_t i = negative ? 1 : 0; i < t.size(); ++i) {
        const unsigned digit = static_cast<unsigned>(t[i] - '0');
        if (digit > 9 || magnitude > (0xFFFFFFFFFFFFFFFFULL - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    if (negative ? magnitude > 0x8000000000000000ULL : magnitude > 0x7FFFFFFFFFFFFFFFULL) return false;
    number = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// A 32-bit field: 0 to 4294967295.
bool ToUlong(const Token& value, ULONG& number) {
    long long n = 0;
    if (!ToNumber(value, n) || n < 0 || n > 0xFFFFFFFFLL) return false;
    number = static_cast<ULONG>(n);
    return true;
}

// Days from 1601-01-01 to a date of the proleptic Gregorian calendar.
long long DaysSince1601(int year, unsigned month, unsigned day) {
    // Days from 0000-03-01, with the year starting in March.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const unsigned yearOfEra = static_cast<unsigned>(y - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = static_cast<long long>(era) * 146097 + dayOfEra;
    return days - 584694;   // 1601-01-01 counted the same way
}

// "2026-12-16T17:07:21.1234567Z" back to its FILETIME count.
bool ToFileTime(const Token& value, LONGLONG& time) {
    const std::string_view t = value.text;
    if (value.kind != Token::String || t.size() != 28 || t[4] != '-' || t[7] != '-' || t[10] != 'T' ||
        t[13] != ':' || t[16] != ':' || t[19] != '.' || t[27] != 'Z')
        return false;
    const auto digits = [&t](size_t at, size_t count, long long& out) {
        out = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    long long year, month, day, hour, minute, second, fraction;
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour) ||
        !digits(14, 2, minute) || !digits(17, 2, second) || !digits(20, 7, fraction))
        return false;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
        return false;
    const long long days = DaysSince1601(static_cast<int>(year), static_cast<unsigned>(month),
                                         static_cast<unsigned>(day));
    time = ((days * 86400 + hour * 3600 + minute * 60 + second) * 10000000) + fraction;
    return true;
}

// "0x" and 16 or 32 hexadecimal digits, most significant first.
bool ToFileId(const Token& value, EntryRecord& record) {
    const std::string_view t = value.text;
    if (value.kind != Token::String || (t.size() != 18 && t.size() != 34) || t.substr(0, 2) != "0x") return false;
    record.fileIdBytes = (t.size() - 2) / 2;
    for (size_t i = 0; i < record.fileIdBytes; ++i) {
        const size_t at = 2 + 2 * (record.fileIdBytes - 1 - i);
        const int high = HexDigit(t[at]), low = HexDigit(t[at + 1]);
        if (high < 0 || low < 0) return false;
        record.fileId[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// The exact values of a "raw" object into record; false when one is there
// but not of its kind. A missing or null value stays as it is.
bool ReadRaw(LineParser& parser, EntryRecord& record, bool& any) {
    bool eaSizeGiven = false;
    const bool parsed = parser.ParseObject([&](std::string_view key, const Token& value) {
        if (value.kind == Token::Literal && value.text == "null") return true;
        const auto is = [&key](FieldId field) {
            const wchar_t* name = FieldName(field);
            size_t i = 0;
            for (; i < key.size() && name[i]; ++i)
                if (static_cast<wchar_t>(key[i]) != name[i]) return false;
            return i == key.size() && !name[i];
        };
        bool ok = true;
        if (is(FieldId::EndOfFile)) ok = ToNumber(value, record.endOfFile);
        else if (is(FieldId::AllocationSize)) ok = ToNumber(value, record.allocationSize);
        else if (is(FieldId::FileAttributes)) ok = ToUlong(value, record.attributes);
        else if (is(FieldId::EaSize)) ok = eaSizeGiven = ToUlong(value, record.eaSize);
        else if (is(FieldId::ReparseTag)) ok = ToUlong(value, record.reparseTag);
        else if (is(FieldId::CreationTime)) ok = ToFileTime(value, record.creationTime);
        else if (is(FieldId::LastAccessTime)) ok = ToFileTime(value, record.lastAccessTime);
        else if (is(FieldId::LastWriteTime)) ok = ToFileTime(value, record.lastWriteTime);
        else if (is(FieldId::ChangeTime)) ok = ToFileTime(value, record.changeTime);
        else if (is(FieldId::FileIndex)) ok = ToUlong(value, record.fileIndex);
        else if (is(FieldId::FileId)) ok = ToFileId(value, record);
        else return true;   // a field of a later version
        any = true;
        return ok;
    });
    if (!parsed) return false;
    // The tag has a field of its own when the EA size and the tag were both
    // written for a reparse point.
    const bool reparse = (record.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    record.hasReparseTag = reparse && eaSizeGiven;
    if (reparse && !record.hasReparseTag) record.eaSize = record.reparseTag;
    return true;
}

// The attribute bits at the start of an attributes text, "FA=16(0x10): ...".
bool AttributesOfText(std::wstring_view text, ULONG& attributes) {
    if (text.substr(0, 3) != L"FA=") return false;
    unsigned long long value = 0;
    size_t i = 3;
    for (; i < text.size() && i < 14 && text[i] >= L'0' && text[i] <= L'9'; ++i) value = value * 10 + (text[i] - L'0');
    if (i == 3 || value > 0xFFFFFFFFULL) return false;
    attributes = static_cast<ULONG>(value);
    return true;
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
    if (first.find("{\"Survey\":") != 0) return;
    SavedDescription d;
    LineParser parser(first);
    const bool parsed = parser.ParseObject([&](std::string_view key, const Token& value) {
        if (key != "Survey" || value.kind != Token::Object) return true;
        return parser.ParseObject([&](std::string_view member, const Token& v) {
            const auto count = [&v](unsigned long long& into) {
                long long n = 0;
                if (ToNumber(v, n) && n >= 0) into = static_cast<unsigned long long>(n);
            };
            if (member == "Program") DecodeString(v, d.program);
            else if (member == "Root") DecodeString(v, d.root);
            else if (member == "Class") DecodeString(v, d.infoClass);
            else if (member == "Started") DecodeString(v, d.started);
            else if (member == "Complete" && v.kind == Token::Literal) d.complete = v.text == "true";
            else if (member == "Entries") count(d.entries);
            else if (member == "Directories") count(d.directories);
            else if (member == "Errors") count(d.errors);
            return true;
        });
    });
    if (!parsed || !parser.AtEnd()) return;
    m_description = std::move(d);
    m_description.present = true;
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

    // The members the reader knows, each once; others are passed over.
    enum : unsigned { kPath = 1, kDepth = 2, kCells = 4, kRaw = 0x100 };
    unsigned seen = 0;
    long long d = 0;
    const wchar_t* why = nullptr;   // what is wrong with a value
    entry.record = EntryRecord{};
    entry.hasRecord = false;
    LineParser parser(text);
    const bool parsed = parser.ParseObject([&](std::string_view key, const Token& value) {
        unsigned bit = 0;
        if (key == "Path") {
            bit = kPath;
            if (!DecodeString(value, entry.path) || entry.path.empty()) why = L"no \"Path\"";
        } else if (key == "Depth") {
            bit = kDepth;
            if (!ToNumber(value, d) || d < 0) why = L"no \"Depth\" of 0 or more";
        } else if (key == "raw") {
            bit = kRaw;
            if (value.kind != Token::Object) why = L"\"raw\" is not an object";
            else if (!ReadRaw(parser, entry.record, entry.hasRecord)) why = L"a value in \"raw\" is out of its range";
        } else {
            for (int i = 0; i < 6 && !bit; ++i) {
                const wchar_t* caption = kColumnCaptions[i];
                size_t k = 0;
                while (k < key.size() && caption[k] && static_cast<wchar_t>(key[k]) == caption[k]) ++k;
                if (k != key.size() || caption[k]) continue;
                bit = kCells << i;
                if (!DecodeString(value, entry.cells[i])) why = L"a text is not a string of UTF-8";
            }
        }
        if (seen & bit) why = L"a field comes twice";
        seen |= bit;
        return why == nullptr;
    });
    // A last line without its line feed that does not read is a file cut
    // short, whatever the cut left of the value it fell in.
    const bool whole = parsed && parser.AtEnd();
    if (lastLine && (!whole || why)) return Fail(L"the file ends inside a line (it was cut short)");
    if (why) return Fail(why);
    if (!whole) return Fail(L"not a JSON object of strings, numbers and one object");
    if (!(seen & kPath)) return Fail(L"no \"Path\"");
    if (!(seen & kDepth)) return Fail(L"no \"Depth\" of 0 or more");
    for (int i = 0; i < 6; ++i)
        if (!(seen & (kCells << i))) return Fail((std::wstring(L"no \"") + kColumnCaptions[i] + L"\"").c_str());
    // The first entry is the surveyed folder's (depth 0), and only it; an
    // entry lies one below a directory already read.
    if ((m_directoryAt.empty()) != (d == 0)) return Fail(L"the depth is not that of the first entry's");
    if (d > 0 && (static_cast<size_t>(d) > m_directoryAt.size() || !m_directoryAt[static_cast<size_t>(d) - 1]))
        return Fail(L"the depth jumps: the entry above it is not a directory");

    entry.depth = static_cast<size_t>(d);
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
