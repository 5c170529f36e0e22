#include "SurveyCompare.h"

#include "Fields.h"

namespace Survey {

namespace {

// The path below the surveyed folder ("" for the folder itself).
std::wstring_view Below(const std::wstring& path, size_t rootLength) {
    const std::wstring_view view(path);
    return rootLength <= view.size() ? view.substr(rootLength) : view;
}

std::wstring FileIdKey(const SavedEntry& entry) {
    std::wstring key;
    if (entry.hasRecord) AppendFileId(key, entry.record);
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
    const SavedEntry& before, const SavedEntry& after,
    const std::function<void(const wchar_t*, std::wstring_view, std::wstring_view)>& changed) {
    if (before.cells[1] != after.cells[1]) changed(FieldName(FieldId::ShortName), before.cells[1], after.cells[1]);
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
    for (int i = 2; i < 6; ++i)
        if (before.cells[i] != after.cells[i]) changed(kColumnCaptions[i], before.cells[i], after.cells[i]);
}

bool SurveyComparer::ReadOld(SavedSurveyReader& reader) {
    SavedEntry entry;
    while (reader.Next(entry)) {
        if (m_old.empty()) m_oldRootLength = entry.path.size();
        const std::wstring id = FileIdKey(entry);
        if (!id.empty()) m_byFileId.emplace(id, m_old.size());
        // Only what ChangedFields reads is kept, copied: the reader's
        // buffers serve the next line.
        Old& old = m_old.emplace_back();
        old.entry.path = entry.path;
        old.entry.depth = entry.depth;
        old.entry.directory = entry.directory;
        old.entry.hasRecord = entry.hasRecord;
        old.entry.record = entry.record;
        old.entry.record.name = {};
        for (int i = 1; i < 6; ++i)
            if (i == 1 || !entry.hasRecord) old.entry.cells[i] = entry.cells[i];
        m_byPath.emplace(Below(m_old.back().entry.path, m_oldRootLength), m_old.size() - 1);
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
        std::wstring fileId;   // of an addition
        SavedEntry entry;      // of an addition with a file id
    };
    std::vector<Pending> pending;
    size_t rootLength = 0;
    const auto changes = [&pending, &rootLength](const SavedEntry& before, const SavedEntry& after) {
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
        const auto old = m_byPath.find(Below(entry.path, rootLength));
        if (old != m_byPath.end()) {
            m_old[old->second].matched = true;
            changes(m_old[old->second].entry, entry);
            continue;
        }
        Pending added{{Difference::Kind::Added, entry.path, rootLength, L"", L"", L""}, FileIdKey(entry), {}};
        if (!added.fileId.empty()) added.entry = std::move(entry);
        pending.push_back(std::move(added));
    }
    for (Pending& p : pending) {
        if (p.difference.kind != Difference::Kind::Added) {
            report(p.difference);
            continue;
        }
        const auto moved = p.fileId.empty() ? m_byFileId.end() : m_byFileId.find(p.fileId);
        if (moved == m_byFileId.end() || m_old[moved->second].matched) {
            report(p.difference);
            continue;
        }
        Old& from = m_old[moved->second];
        from.matched = true;
        report({Difference::Kind::Moved, p.difference.path, rootLength, FieldName(FieldId::Path), from.entry.path,
                p.difference.path});
        ChangedFields(from.entry, p.entry, [&](const wchar_t* field, std::wstring_view a, std::wstring_view b) {
            report({Difference::Kind::Changed, p.difference.path, rootLength, field, std::wstring(a),
                    std::wstring(b)});
        });
    }
    for (const Old& old : m_old)
        if (!old.matched) report({Difference::Kind::Removed, old.entry.path, m_oldRootLength, L"", L"", L""});
}

}  // namespace Survey
