#include "SurveyCompare.h"

#include <algorithm>

#include "Fields.h"

namespace Survey {

namespace {

// The path below the surveyed folder ("" for the folder itself).
std::wstring_view Below(std::wstring_view path, size_t rootLength) {
    return rootLength <= path.size() ? path.substr(rootLength) : path;
}

// An entry's file id as a key: the count of its bytes (0: none) and them.
std::pair<size_t, std::array<unsigned char, 16>> IdOf(const SavedEntry& entry) {
    std::pair<size_t, std::array<unsigned char, 16>> key{};
    if (!entry.hasRecord) return key;
    key.first = std::min(entry.record.fileIdBytes, key.second.size());
    std::copy_n(entry.record.fileId, key.first, key.second.begin());
    return key;
}

}  // namespace

const wchar_t* KindName(Difference::Kind kind) {
    switch (kind) {
    case Difference::Kind::Added: return L"added";
    case Difference::Kind::Removed: return L"removed";
    case Difference::Kind::Moved: return L"moved";
    case Difference::Kind::Changed: break;
    }
    return L"changed";
}

void SurveyComparer::ChangedFields(
    const Old& before, const SavedEntry& after,
    const std::function<void(const wchar_t*, std::wstring_view, std::wstring_view)>& changed) const {
    const std::wstring_view shortName =
        before.texts != kNoTexts ? std::wstring_view(m_texts[before.texts][0]) : before.record.ShortName();
    if (shortName != after.cells[1]) changed(FieldName(FieldId::ShortName), shortName, after.cells[1]);
    if (before.hasRecord && after.hasRecord) {
        // Compared as numbers; only a change is written out.
        for (int f = static_cast<int>(FieldId::EndOfFile); f < static_cast<int>(FieldId::FileId); ++f) {
            const FieldId field = static_cast<FieldId>(f);
            long long x = 0, y = 0;
            const bool hasA = RawNumber(field, &before.record, x);
            const bool hasB = RawNumber(field, &after.record, y);
            if (hasA == hasB && x == y) continue;
            std::wstring a, b;
            AppendRawField(a, field, &before.record);
            AppendRawField(b, field, &after.record);
            changed(FieldName(field), a, b);
        }
        return;
    }
    static const std::wstring kNone;
    for (int i = 2; i < 6; ++i) {
        const std::wstring& text = before.texts != kNoTexts ? m_texts[before.texts][i - 1] : kNone;
        if (text != after.cells[i]) changed(kColumnCaptions[i], text, after.cells[i]);
    }
}

// The slot of the old entry with the path below the root, or the empty slot
// where it would go.
size_t SurveyComparer::SlotOf(std::wstring_view below) const {
    const size_t mask = m_byPath.size() - 1;
    for (size_t slot = std::hash<std::wstring_view>{}(below) & mask;; slot = (slot + 1) & mask) {
        const size_t entry = m_byPath[slot];
        if (entry == 0 || Below(PathOf(m_old[entry - 1]), m_oldRootLength) == below) return slot;
    }
}

bool SurveyComparer::ReadOld(SavedSurveyReader& reader) {
    SavedEntry entry;
    while (reader.Next(entry)) {
        if (m_old.empty()) m_oldRootLength = entry.path.size();
        if (const auto id = IdOf(entry); id.first) m_byFileId.push_back({id, m_old.size()});
        // Only what ChangedFields reads is kept, copied: the reader's
        // buffers serve the next line.
        Old& old = m_old.emplace_back();
        old.path = m_paths.size();
        old.pathLength = entry.path.size();
        m_paths += entry.path;
        old.hasRecord = entry.hasRecord;
        old.record = entry.record;
        old.record.name = {};
        const std::wstring& shortName = entry.cells[1];
        if (entry.hasRecord && shortName.size() <= std::size(old.record.shortName)) {
            shortName.copy(old.record.shortName, shortName.size());
            old.record.shortNameLength = shortName.size();
        } else {
            old.texts = m_texts.size();
            auto& texts = m_texts.emplace_back();
            for (int i = 1; i < 6; ++i)
                if (i == 1 || !entry.hasRecord) texts[i - 1] = entry.cells[i];
        }
    }
    // The ids in order (an id's entries in the survey's order), for moves.
    std::sort(m_byFileId.begin(), m_byFileId.end());
    // The paths are viewed once they are all in place.
    size_t slots = 16;
    while (slots < 2 * m_old.size()) slots *= 2;
    m_byPath.assign(slots, 0);
    for (size_t i = 0; i < m_old.size(); ++i) {
        // A path that came before keeps its first entry.
        size_t& slot = m_byPath[SlotOf(Below(PathOf(m_old[i]), m_oldRootLength))];
        if (!slot) slot = i + 1;
    }
    return reader.error().empty();
}

bool SurveyComparer::CompareNew(SavedSurveyReader& reader, const std::function<void(const Difference&)>& report) {
    bool bad = false;
    CompareNew(
        [&](SavedEntry& entry) {
            if (reader.Next(entry)) return true;
            bad = !reader.error().empty();
            return false;
        },
        // Every difference is reported once the new survey is read: none
        // of a survey with a bad line.
        [&](const Difference& d) {
            if (!bad) report(d);
        });
    return !bad;
}

void SurveyComparer::CompareNew(const std::function<bool(SavedEntry&)>& next,
                                const std::function<void(const Difference&)>& report) {
    // The differences in the new survey's order; an entry whose path the
    // old survey lacks waits as an addition until every path of the new
    // survey is known, and becomes a move when its file id was at a path
    // that is gone.
    struct Pending {
        Difference difference;
        FileIdKey fileId;      // of an addition
        SavedEntry entry;      // of an addition with a file id
    };
    std::vector<Pending> pending;
    size_t rootLength = 0;
    const auto changes = [this, &pending, &rootLength](const Old& before, const SavedEntry& after) {
        ChangedFields(before, after, [&](const wchar_t* field, std::wstring_view a, std::wstring_view b) {
            pending.push_back({{Difference::Kind::Changed, after.path, rootLength, field, std::wstring(a),
                                std::wstring(b)},
                               {}, {}});
        });
    };
    SavedEntry entry;
    bool first = true;
    while (next(entry)) {
        if (first) rootLength = entry.path.size();
        first = false;
        const size_t old = m_byPath.empty() ? 0 : m_byPath[SlotOf(Below(entry.path, rootLength))];
        if (old) {
            m_old[old - 1].matched = true;
            changes(m_old[old - 1], entry);
            continue;
        }
        Pending added{{Difference::Kind::Added, entry.path, rootLength, L"", L"", L""}, IdOf(entry), {}};
        if (added.fileId.first) added.entry = std::move(entry);
        pending.push_back(std::move(added));
    }
    for (Pending& p : pending) {
        if (p.difference.kind != Difference::Kind::Added) {
            report(p.difference);
            continue;
        }
        // The first entry of the old survey with the id whose path is gone
        // (hard links share an id).
        Old* from = nullptr;
        if (p.fileId.first) {
            for (auto it = std::lower_bound(m_byFileId.begin(), m_byFileId.end(), std::make_pair(p.fileId, size_t{0}));
                 it != m_byFileId.end() && it->first == p.fileId && !from; ++it)
                if (!m_old[it->second].matched) from = &m_old[it->second];
        }
        if (!from) {
            report(p.difference);
            continue;
        }
        from->matched = true;
        report({Difference::Kind::Moved, p.difference.path, rootLength, FieldName(FieldId::Path),
                std::wstring(PathOf(*from)), p.difference.path});
        ChangedFields(*from, p.entry, [&](const wchar_t* field, std::wstring_view a, std::wstring_view b) {
            report({Difference::Kind::Changed, p.difference.path, rootLength, field, std::wstring(a),
                    std::wstring(b)});
        });
    }
    for (const Old& old : m_old)
        if (!old.matched) report({Difference::Kind::Removed, std::wstring(PathOf(old)), m_oldRootLength, L"", L"", L""});
}

}  // namespace Survey
