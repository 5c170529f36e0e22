// Comparing two saved surveys: which entries were added, removed, moved
// (the same file id at another path, where both surveys carry file ids)
// or changed, and in which fields. Entries are matched by their path below
// the surveyed folder, so surveys of one tree taken under different roots
// (another drive letter, another machine) compare.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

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

    // The fields compared: the short name, then the exact values where
    // both entries have them (the file id only for moves), else the texts
    // of sizes, attributes and extended attributes.
    static void ChangedFields(const SavedEntry& before, const SavedEntry& after,
                              const std::function<void(const wchar_t* field, std::wstring_view oldValue,
                                                       std::wstring_view newValue)>& changed);

private:
    // An old entry keeps what is compared: its path, its short name, and
    // its exact values or, without them, its texts.
    struct Old {
        SavedEntry entry;
        bool matched = false;
    };
    std::deque<Old> m_old;                                      // in the old survey's order; never moved
    std::unordered_map<std::wstring_view, size_t> m_byPath;     // below the root, viewing m_old's paths
    std::unordered_map<std::wstring, size_t> m_byFileId;        // hexadecimal id
    size_t m_oldRootLength = 0;
};

}  // namespace Survey
