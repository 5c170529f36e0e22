// Comparing two saved surveys: which entries were added, removed, moved
// (the same file id at another path, where both surveys carry file ids)
// or changed, and in which fields. Entries are matched by their path below
// the surveyed folder, so surveys of one tree taken under different roots
// (another drive letter, another machine) compare.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "SavedSurvey.h"

namespace Survey {

struct Difference {
    enum class Kind { Added, Removed, Moved, Changed };
    Kind kind = Kind::Changed;
    std::wstring path;       // in the new survey (in the old one for a removal)
    size_t below = 0;        // where the path below the surveyed folder starts in path
    std::wstring field;      // a changed field's name; "Path" for a move
    std::wstring oldValue;   // the field's values (a move: the old path)
    std::wstring newValue;
};

// "added", "removed", "moved", "changed".
const wchar_t* KindName(Difference::Kind kind);

class SurveyComparer {
public:
    // Reads the old survey whole; false (with reader.error()) when a line
    // of it is bad.
    bool ReadOld(SavedSurveyReader& reader);
    // Reads the new survey and reports each difference, in the new
    // survey's order, then the removals in the old survey's order; false
    // at a bad line of it. Moves are reported where the entry now is.
    bool CompareNew(SavedSurveyReader& reader, const std::function<void(const Difference&)>& report);
    // The same with the new survey's entries from next (false: no more),
    // the surveyed folder's own first, each directory before its entries.
    void CompareNew(const std::function<bool(SavedEntry&)>& next, const std::function<void(const Difference&)>& report);

private:
    // An old entry keeps what is compared, and no more, so that a survey of
    // millions of entries is kept in little memory: its path (in m_paths),
    // its exact values, and its short name and texts only where they are
    // compared (texts of an entry without exact values; a short name that
    // the record's room does not hold).
    struct Old {
        EntryRecord record;          // its name empty; the short name in it unless texts says otherwise
        size_t path = 0;             // where its path starts in m_paths
        size_t pathLength = 0;
        size_t texts = kNoTexts;     // its cells 1 to 5 in m_texts
        bool hasRecord = false;
        bool matched = false;
    };
    static constexpr size_t kNoTexts = static_cast<size_t>(-1);

    std::wstring_view PathOf(const Old& old) const { return std::wstring_view(m_paths).substr(old.path, old.pathLength); }
    // The fields compared: the short name, then the exact values where
    // both entries have them (the file id only for moves), else the texts
    // of sizes, attributes and extended attributes.
    void ChangedFields(const Old& before, const SavedEntry& after,
                       const std::function<void(const wchar_t* field, std::wstring_view oldValue,
                                                std::wstring_view newValue)>& changed) const;

    std::deque<Old> m_old;                                      // in the old survey's order (never copied as it grows)
    std::wstring m_paths;                                       // the old entries' paths, one after another
    std::vector<std::array<std::wstring, 5>> m_texts;           // cells 1 to 5 of the entries that need them
    // The old entries by their path below the root, open-addressed: each
    // slot holds an entry's number + 1, or 0; at least twice as many slots
    // as entries, a power of two.
    std::vector<size_t> m_byPath;
    size_t SlotOf(std::wstring_view below) const;
    using FileIdKey = std::pair<size_t, std::array<unsigned char, 16>>;  // the id's length and bytes
    std::vector<std::pair<FileIdKey, size_t>> m_byFileId;       // sorted: each id with its entry
    size_t m_oldRootLength = 0;
};

}  // namespace Survey
