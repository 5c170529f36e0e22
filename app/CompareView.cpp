/*
 * Writes a comparison into the tree-list control and reads the view back as survey entries.
 * ViewEntries walks the rows, giving one per call. Show resolves each difference to a row through
 * PathIndex, gathers the findings in m_marks, and only then writes texts and colours; Clear undoes
 * this from the same containers, so they must list the rows Show marked or inserted.
 * ShowDifferencesOnly filters by m_marks and m_context through FilterBits, and can be turned on
 * only between Show and Clear.
 */
#include "CompareView.h"

#include <algorithm>
#include <map>
#include <memory>

#include "RowRecords.h"
#include "ViewColumns.h"
#include "TreeList.h"
#include "TreeListSink.h"

using Survey::Difference;

namespace {

HTREEITEM Next(const TreeListCaller& view, HTREEITEM item, UINT code) {
    return reinterpret_cast<HTREEITEM>(view.Send(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

std::wstring TextOf(const TreeListCaller& view, HTREEITEM item) {
    wchar_t text[32768];
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = static_cast<int>(std::size(text));
    text[0] = 0;
    view.Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    // Read through pszText and not the buffer, as a tree view may point it at text of its own; the
    // buffer starts empty in case the call fails.
    return tv.pszText ? tv.pszText : L"";
}

void SetCell(const TreeListCaller& view, HTREEITEM item, int column, const std::wstring& text) {
    TVITEMW cell{};
    cell.mask = TVIF_TEXT | TLIF_COLUMN;
    cell.hItem = item;
    cell.pszText = const_cast<wchar_t*>(text.c_str());
    cell.cChildren = column;
    view.Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&cell));
}

void SetTextColor(const TreeListCaller& view, HTREEITEM item, int column, LPARAM color) {
    // Handle and column share one WPARAM, the column from bit 24 up: they stay apart only while
    // the handle's value is below 1 << 24 (16777216).
    const auto n = static_cast<WPARAM>(reinterpret_cast<ULONG_PTR>(item));
    view.Send(TLM_SETCELLTEXTCOLOR, n | (static_cast<WPARAM>(column) << 24), color);
}

COLORREF ColorOf(Difference::Kind kind) {
    switch (kind) {
    case Difference::Kind::Added: return kAddedColor;
    case Difference::Kind::Removed: return kRemovedColor;
    case Difference::Kind::Moved: return kMovedColor;
    case Difference::Kind::Changed: break;
    }
    return kChangedColor;
}

// Finds rows by their path below the surveyed folder, one name at a time;
// a folder's children are read once, when a path first goes through it.
class PathIndex {
public:
    PathIndex(const TreeListCaller& view, HTREEITEM top) : m_view(view), m_top(top) {}

    // For "\sub\a.txt" the loop looks up "sub" under the top row, then "a.txt" under that row. An
    // empty path gives the top row itself; a name not found ends the loop with null.
    HTREEITEM Find(std::wstring_view below) {
        HTREEITEM item = m_top;
        size_t at = 0;
        while (item && at < below.size()) {
            if (below[at] == L'\\') ++at;
            const size_t end = std::min(below.find(L'\\', at), below.size());
            item = Child(item, below.substr(at, end - at));
            at = end;
        }
        return item;
    }
    // A row inserted after its parent's children were read would be missed without this. When they
    // are first read here, the new row is already among them and emplace changes nothing.
    void Add(HTREEITEM parent, std::wstring name, HTREEITEM item) { ChildrenOf(parent).emplace(std::move(name), item); }

private:
    using Children = std::map<std::wstring, HTREEITEM, std::less<>>;
    Children& ChildrenOf(HTREEITEM parent) {
        auto [it, added] = m_children.try_emplace(parent);
        if (added)
            for (HTREEITEM c = Next(m_view, parent, TVGN_CHILD); c; c = Next(m_view, c, TVGN_NEXT))
                it->second.emplace(TextOf(m_view, c), c);
        return it->second;
    }
    HTREEITEM Child(HTREEITEM parent, std::wstring_view name) {
        Children& children = ChildrenOf(parent);
        const auto it = children.find(name);
        return it == children.end() ? nullptr : it->second;
    }

    const TreeListCaller& m_view;
    HTREEITEM m_top;
    std::unordered_map<HTREEITEM, Children> m_children;
};

// The position of the "Change" column, -1 when there is none.
int ChangeColumn(const TreeListCaller& view) {
    for (auto c = static_cast<int>(view.Send(TLM_GETCOLTOTAL, 0, 0)) - 1; c > 0; --c) {
        wchar_t caption[32] = {};
        TLCOLINFOW info{};
        info.mask = TLCI_TEXT;
        info.pszText = caption;
        info.cchTextMax = static_cast<int>(std::size(caption));
        view.Send(TLM_GETCOLINFOW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&info));
        if (std::wstring_view(caption) == kChangeCaption) return c;
    }
    return -1;
}

std::wstring_view Below(const Difference& d) {
    return std::wstring_view(d.path).substr(std::min(d.below, d.path.size()));
}

}  // namespace

std::function<bool(Survey::SavedEntry&)> ViewEntries(HWND tree, HTREEITEM top, const CViewColumns& columns,
                                                     const CRowRecords& records) {
    // The rows still to give, each with the length of its parent's path.
    struct Walk {
        TreeListCaller view;
        const CViewColumns& columns;
        const CRowRecords& records;
        // The number is the row's depth, 0 for top; the walk takes its next row from the back.
        std::vector<std::pair<HTREEITEM, size_t>> pending;
        std::vector<std::wstring> paths;  // by depth: the path of each folder on the way down
    };
    // Shared, since std::function copies its target: copies of the returned function continue one
    // walk. The columns and records are kept by reference and must outlive it.
    auto walk = std::make_shared<Walk>(Walk{TreeListCaller(tree), columns, records, {{top, 0}}, {}});
    return [walk](Survey::SavedEntry& entry) {
        Walk& w = *walk;
        while (!w.pending.empty()) {
            const auto [item, depth] = w.pending.back();
            w.pending.pop_back();
            entry = Survey::SavedEntry{};
            entry.depth = depth;
            entry.hasRecord = w.records.Get(item, entry.record);
            // Skipped before its children are pushed, so the rows under it are left out too. Top
            // passes even without a record, as the paths below it start from its text.
            if (depth > 0 && !entry.hasRecord) continue;
            const std::wstring name = TextOf(w.view, item);
            // The parent's path is still at depth - 1: rows given since the parent lie deeper than
            // it and write only at their own depth.
            entry.path = depth == 0 ? name : w.paths[depth - 1] + L'\\' + name;
            entry.cells[0] = name;
            const HWND tree = w.view.window();
            entry.cells[1] = w.columns.TextOf(tree, item, ViewColumn::ShortName);
            // Only top gets here without a record; its further texts come from the view instead.
            if (!entry.hasRecord)
                for (int c = 2; c < 6; ++c) entry.cells[c] = w.columns.TextOf(tree, item, static_cast<ViewColumn>(c));
            entry.directory = depth == 0 || (entry.record.attributes & FILE_ATTRIBUTE_DIRECTORY);
            if (entry.directory) {
                w.paths.resize(depth + 1);
                w.paths[depth] = entry.path;
                // Pushed last first, so that the first child comes next.
                const size_t before = w.pending.size();
                for (HTREEITEM c = Next(w.view, item, TVGN_CHILD); c; c = Next(w.view, c, TVGN_NEXT))
                    w.pending.emplace_back(c, depth + 1);
                std::reverse(w.pending.begin() + static_cast<std::ptrdiff_t>(before), w.pending.end());
            }
            return true;
        }
        return false;
    };
}

CCompareView::Mark& CCompareView::MarkOf(HTREEITEM item, Difference::Kind kind) {
    auto [it, added] = m_marks.try_emplace(item);
    // An existing mark keeps its kind, so a Changed difference does not turn a moved row into a
    // changed one. Show sets Moved outright, so the two may come in either order.
    if (added) it->second.kind = kind;
    return it->second;
}

// The "Change" column's text and the tooltip of a row's mark.
void CCompareView::Describe(Mark& mark) {
    const std::wstring changed = mark.fields.empty() ? L"" : L"changed: " + mark.fields;
    switch (mark.kind) {
    case Difference::Kind::Added:
        mark.change = L"added";
        mark.tip = L"Added: not in the older survey";
        return;
    case Difference::Kind::Removed:
        mark.change = L"removed";
        mark.tip = L"Removed: in the older survey only";
        return;
    case Difference::Kind::Moved:
        mark.change = changed.empty() ? L"moved" : L"moved; " + changed;
        mark.tip = L"Moved from " + mark.movedFrom;
        break;
    case Difference::Kind::Changed:
        mark.change = changed;
        break;
    }
    // Appends to the tip, so it must run once per mark. A moved entry whose EndOfFile changed
    // reads "moved; changed: EndOfFile" in the column.
    if (!mark.fields.empty()) mark.tip += (mark.tip.empty() ? L"Changed:" : L"\nChanged:") + mark.fieldLines;
}

CCompareView::Counts CCompareView::Show(HWND tree, HTREEITEM top, const std::vector<Difference>& differences) {
    // Comes first, so that the index never reads rows of the last comparison that are about to be
    // deleted.
    Clear(tree);
    const TreeListCaller view(tree);
    PathIndex index(view, top);
    Counts counts;
    for (const Difference& d : differences) {
        const std::wstring_view below = Below(d);
        if (d.kind == Difference::Kind::Removed) {
            // The old survey's order puts a removed folder before its
            // entries, so their parent row is there when they come.
            const size_t slash = below.rfind(L'\\');
            if (slash == std::wstring_view::npos) continue;
            // For "\sub\gone.txt" the slash is at 4: the parent is "\sub", the name "gone.txt".
            // For "\gone.txt" it is at 0, and the empty path finds the top row.
            const HTREEITEM parent = index.Find(below.substr(0, slash));
            if (!parent) continue;
            std::wstring name(below.substr(slash + 1));
            const HTREEITEM row = TreeListSink(tree).InsertItem(name.c_str(), parent);
            if (!row) continue;
            m_removedRows.push_back(row);
            index.Add(parent, std::move(name), row);
            MarkOf(row, d.kind);
            ++counts.removed;
            continue;
        }
        const HTREEITEM item = index.Find(below);
        if (!item) continue;
        Mark& mark = MarkOf(item, d.kind);
        if (d.kind == Difference::Kind::Added) {
            ++counts.added;
        } else if (d.kind == Difference::Kind::Moved) {
            mark.kind = d.kind;
            mark.movedFrom = d.oldValue;
            ++counts.moved;
        } else {
            // Each changed field comes as a difference of its own; the entry is counted at the
            // first, while fields is still empty. Two fields give one changed entry and the text
            // "A, B".
            if (mark.fields.empty()) ++counts.changed;
            mark.fields += mark.fields.empty() ? L"" : L", ";
            mark.fields += d.field;
            mark.fieldLines += L"\n" + d.field + L": " + d.oldValue + L" \u2192 " + d.newValue;
        }
    }
    for (auto& [item, mark] : m_marks) Describe(mark);

    TLCOLINFOW column{};
    column.mask = TLCI_TEXT | TLCI_WIDTH;
    column.pszText = const_cast<wchar_t*>(kChangeCaption);
    column.cx = 180;
    const auto position = static_cast<WPARAM>(view.Send(TLM_GETCOLTOTAL, 0, 0));
    const auto added = static_cast<int>(view.Send(TLM_ADDCOLUMNW, position, reinterpret_cast<LPARAM>(&column)));
    m_shown = true;
    for (const auto& [item, mark] : m_marks) {
        if (added > 0) SetCell(view, item, added, mark.change);
        SetTextColor(view, item, 0, static_cast<LPARAM>(ColorOf(mark.kind)));
        // An ancestor already in the set ends the climb: those above it were put in when it was.
        for (HTREEITEM a = Next(view, item, TVGN_PARENT); a && m_context.insert(a).second;
             a = Next(view, a, TVGN_PARENT)) {
        }
    }
    return counts;
}

void CCompareView::Clear(HWND tree) {
    if (!shown()) return;
    const TreeListCaller view(tree);
    // Done while all rows still exist: m_expanded may hold removed folders, which have to be
    // collapsed before they are deleted.
    ShowDifferencesOnly(tree, false);
    // The latest first: a removed folder's entries go before it.
    for (auto it = m_removedRows.rbegin(); it != m_removedRows.rend(); ++it) {
        // The mark goes with its row, so the loop that resets the colours meets no deleted item.
        m_marks.erase(*it);
        view.Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(*it));
    }
    for (const auto& [item, mark] : m_marks) SetTextColor(view, item, 0, -1);
    if (const int column = ChangeColumn(view); column > 0) view.Send(TLM_REMOVECOLUMN, static_cast<WPARAM>(column), 0);
    m_marks.clear();
    m_context.clear();
    m_removedRows.clear();
    m_shown = false;
}

const wchar_t* CCompareView::TipOf(HTREEITEM item) const {
    const auto it = m_marks.find(item);
    // Points into the mark's own string, so it is valid only until the next Show or Clear.
    return it == m_marks.end() ? nullptr : it->second.tip.c_str();
}

UINT CALLBACK CCompareView::FilterBits(HWND, HTREEITEM item, LPARAM, LPARAM self) {
    const auto& view = *reinterpret_cast<const CCompareView*>(self);
    // Marks are asked first: a changed folder with changed entries is in both sets and is shown
    // ungreyed.
    if (view.m_marks.count(item)) return 0;
    return view.m_context.count(item) ? TLIV_GREYED : TLIV_HIDDEN;
}

void CCompareView::ShowDifferencesOnly(HWND tree, bool on) {
    if (on == m_differencesOnly || (on && !shown())) return;
    const TreeListCaller view(tree);
    m_differencesOnly = on;
    if (!on) {
        // m_expanded has only the rows opened for the filter, so folders that were open before
        // stay open; the last opened is collapsed first.
        for (auto it = m_expanded.rbegin(); it != m_expanded.rend(); ++it)
            view.Send(TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(*it));
        m_expanded.clear();
        view.Send(TLM_FILTERITEMS, 0, 0);
        return;
    }
    TLFILTER filter = {FilterBits, reinterpret_cast<LPARAM>(this)};
    view.Send(TLM_FILTERITEMS, 0, reinterpret_cast<LPARAM>(&filter));
    // Rows already expanded, or that fail to expand, are not noted, so turning the filter off does
    // not collapse them.
    for (HTREEITEM a : m_context)
        if (!(view.Send(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED) & TVIS_EXPANDED) &&
            view.Send(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)))
            m_expanded.push_back(a);
}
