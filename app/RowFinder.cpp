/*
 * Answers name and attribute queries from facts stored as the survey reports each row, and uses
 * the same answers to filter the view. Facts sit in a vector indexed by the item's number, and
 * names lie end to end in one buffer that the facts point into. Find walks the view for the order
 * of the rows and tests each against the facts. ApplyFilter turns the matches into marks that
 * FilterBits hands to the view, and ClearFilter undoes the expansions and puts back the selection
 * and scroll position. A row must be added before its listing is reported complete, and that
 * before the directory is reported done.
 */
#include "RowFinder.h"

#include <algorithm>
#include <array>

#include "TreeList.h"
#include "TreeListSink.h"

namespace {

constexpr uint8_t kKnown = 0x01;       // the survey added the row
constexpr uint8_t kDirectory = 0x02;
constexpr uint8_t kListed = 0x04;      // its listing was read to the end
constexpr uint8_t kUnreadable = 0x08;  // a directory done without its listing read

// An item handle serves as a plain index into m_facts and m_marks; only its low 32 bits are kept,
// and 0 stands for no item.
uint32_t Number(HTREEITEM item) { return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(item)); }

// Upper case of every UTF-16 unit as the system maps it, made once: names
// compare as the file system compares them, ignoring case.
const std::array<wchar_t, 0x10000>& UpperCase() {
    static const std::array<wchar_t, 0x10000> table = [] {
        std::array<wchar_t, 0x10000> t{};
        // Each entry starts as its own index, so once the system has mapped the buffer in place,
        // t[c] is the upper case of c: t[L'a'] becomes L'A'. Unit 0 is left out of that call and
        // stays 0.
        for (size_t c = 0; c < t.size(); ++c) t[c] = static_cast<wchar_t>(c);
        ::CharUpperBuffW(t.data() + 1, static_cast<DWORD>(t.size() - 1));
        return t;
    }();
    return table;
}

// Walks a tree-list in the tree's order, both ways, by its messages.
class TreeWalk {
public:
    explicit TreeWalk(HWND tree) : m_tree(tree) {}
    HTREEITEM First() const { return Get(TVGN_ROOT, nullptr); }
    HTREEITEM Last() const { return Deepest(Get(TLGN_LASTCHILD, TVI_ROOT)); }
    HTREEITEM Next(HTREEITEM item) const { return Get(TLGN_NEXTINTREE, item); }
    // The reverse of Next: the row before an item is the last row in the subtree of its previous
    // sibling, or the parent when the item is a first child. With A holding A1 and A2, followed by
    // B, the row before B is A2 and the row before A1 is A.
    HTREEITEM Previous(HTREEITEM item) const {
        if (HTREEITEM before = Get(TVGN_PREVIOUS, item)) return Deepest(before);
        return Get(TVGN_PARENT, item);
    }
    HTREEITEM Parent(HTREEITEM item) const { return Get(TVGN_PARENT, item); }

private:
    HTREEITEM Get(UINT code, HTREEITEM item) const {
        return reinterpret_cast<HTREEITEM>(m_tree.Send(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    // The last item of item's subtree.
    HTREEITEM Deepest(HTREEITEM item) const {
        while (HTREEITEM last = item ? Get(TLGN_LASTCHILD, item) : nullptr) item = last;
        return item;
    }
    TreeListCaller m_tree;
};

}  // namespace

// ---------------------------------------------------------------------------
// Name patterns

CNamePattern::CNamePattern(std::wstring_view pattern, bool matchCase, bool wholeName)
    : m_pattern(pattern), m_matchCase(matchCase), m_wholeName(wholeName) {
    m_wildcards = m_pattern.find_first_of(L"*?") != std::wstring::npos;
    // "*.*" has to be caught here, because as an ordinary wildcard it would demand a dot and
    // refuse a name such as "README".
    m_everything = m_pattern == L"*" || m_pattern == L"*.*";
    // The pattern is folded once, so the comparisons only have to fold the units of the name.
    if (!m_matchCase) {
        for (wchar_t& c : m_pattern) c = Fold(c);
    }
}

wchar_t CNamePattern::Fold(wchar_t c) const { return m_matchCase ? c : UpperCase()[c]; }

bool CNamePattern::Matches(std::wstring_view name) const {
    if (m_everything) return true;
    if (m_wildcards) return Wildcard(name);
    if (m_wholeName && name.size() != m_pattern.size()) return false;
    // This keeps the subtraction below from wrapping round when the name is shorter than the
    // pattern.
    if (name.size() < m_pattern.size()) return false;
    // The last offset at which the pattern still fits: a name of 8 units and a pattern of 3 give
    // offsets 0 to 5. A whole-name search tries only offset 0.
    const size_t last = m_wholeName ? 0 : name.size() - m_pattern.size();
    for (size_t at = 0; at <= last; ++at) {
        size_t k = 0;
        while (k < m_pattern.size() && Fold(name[at + k]) == m_pattern[k]) ++k;
        if (k == m_pattern.size()) return true;
    }
    return false;
}

// The whole name against a pattern of * and ?: each * is tried at the
// shortest run first, and on a mismatch the last * takes one more unit.
bool CNamePattern::Wildcard(std::wstring_view name) const {
    const std::wstring& p = m_pattern;
    size_t pi = 0, ni = 0;
    size_t star = std::wstring::npos, resume = 0;
    while (ni < name.size()) {
        if (pi < p.size() && p[pi] == L'*') {
            star = pi++;
            resume = ni;
        } else if (pi < p.size() && (p[pi] == L'?' || p[pi] == Fold(name[ni]))) {
            ++pi;
            ++ni;
        } else if (star != std::wstring::npos) {
            // Back to just after the last *, which now swallows one more unit. For "*b" against
            // "abb", the first b is matched too early with a unit left over, so resume moves on to
            // 2 and the second b ends the match.
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == L'*') ++pi;
    // Trailing stars may match nothing; anything else left in the pattern means that the name was
    // too short.
    return pi == p.size();
}

// ---------------------------------------------------------------------------
// The rows' facts

void CRowFinder::ClearRows() {
    m_facts.clear();
    m_names.clear();
    m_marks.clear();
    m_filtering = false;
    m_stopping = false;
    m_selectedBefore = m_topBefore = nullptr;
    m_expandedByFilter.clear();
}

// Makes room for the item, growing by at least half so that adding rows one by one stays cheap:
// with 1000 entries, number 1000 grows the vector to 1500. The pointer holds only until the next
// growth. Entries created in between lack kKnown, so FactsOf does not report them.
CRowFinder::Facts* CRowFinder::FactsFor(HTREEITEM item) {
    const uint32_t n = Number(item);
    if (!n) return nullptr;
    if (n >= m_facts.size()) m_facts.resize(std::max<size_t>(n + 1, m_facts.size() * 3 / 2));
    return &m_facts[n];
}

const CRowFinder::Facts* CRowFinder::FactsOf(HTREEITEM item) const {
    const uint32_t n = Number(item);
    return n < m_facts.size() && (m_facts[n].flags & kKnown) ? &m_facts[n] : nullptr;
}

void CRowFinder::AddRow(HTREEITEM item, const Survey::SurveyRow& row) {
    Facts* facts = FactsFor(item);
    if (!facts) return;
    // The length is stored in 16 bits, so a longer name is cut to 0xFFFF units.
    const std::wstring_view name = row.cells[0].substr(0, 0xFFFF);
    facts->nameStart = static_cast<uint32_t>(m_names.size());
    facts->nameLength = static_cast<uint16_t>(name.size());
    m_names.insert(m_names.end(), name.begin(), name.end());
    // The flags are assigned, not added to, so a kListed set before this call would be lost.
    facts->flags = kKnown | (row.directory ? kDirectory : 0);
    facts->attributes = static_cast<uint32_t>(row.attributes);
    facts->eaSize = static_cast<uint32_t>(row.eaSize);
}

void CRowFinder::ListingComplete(HTREEITEM item) {
    if (Facts* facts = FactsFor(item)) facts->flags |= kListed;
}

// A directory done without its listing read to the end could not be read,
// unless the survey was stopping or it is a link, which the survey does
// not follow back to a folder it is walking.
void CRowFinder::DirectoryDone(HTREEITEM item) {
    Facts* facts = FactsFor(item);
    if (!facts || m_stopping || !(facts->flags & kKnown) || !(facts->flags & kDirectory)) return;
    if (!(facts->flags & kListed) && !(facts->attributes & FILE_ATTRIBUTE_REPARSE_POINT)) facts->flags |= kUnreadable;
}

bool CRowFinder::Matches(HTREEITEM item, const RowQuery& query) const {
    const Facts* facts = FactsOf(item);
    if (!facts) return false;
    const RowConditions& c = query.conditions;
    // Every requested bit must be present: asking for hidden and system (0x6) refuses a row that
    // is only hidden (0x2). Asking for no bits lets any row through.
    if ((facts->attributes & c.attributes) != c.attributes) return false;
    if (c.extendedAttributes && (facts->eaSize == 0 || (facts->attributes & FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    if (c.unreadable && !(facts->flags & kUnreadable)) return false;
    return query.name.Matches(std::wstring_view(m_names.data() + facts->nameStart, facts->nameLength));
}

// ---------------------------------------------------------------------------
// Finding

bool CRowFinder::Shown(HTREEITEM item) const {
    if (!m_filtering) return true;
    const uint32_t n = Number(item);
    // A row numbered past the marks counts as hidden, as it does in FilterBits, so Find does not
    // land on a row added after the filter was applied.
    return n < m_marks.size() && m_marks[n] != kHidden;
}

HTREEITEM CRowFinder::Find(HWND tree, HTREEITEM from, bool backward, const RowQuery& query, bool* wrapped) const {
    *wrapped = false;
    if (query.empty()) return nullptr;
    const TreeWalk walk(tree);
    auto step = [&](HTREEITEM item) { return backward ? walk.Previous(item) : walk.Next(item); };
    auto start = [&] { return backward ? walk.Last() : walk.First(); };
    HTREEITEM item = from ? step(from) : start();
    // From B in the rows A, B, C, the search tries C, wraps, tries A and lastly B itself. With a
    // null start the first pass has already covered the whole tree, so there is no second one.
    for (bool round = false;;) {
        if (!item) {
            // Past the end: once round from the other end, up to `from`.
            if (round || !from) return nullptr;
            round = true;
            item = start();
            if (!item) return nullptr;
        }
        if (round && item == from) {
            // Only `from` itself is left: a match still, after the wrap.
            *wrapped = Matches(item, query) && Shown(item);
            return *wrapped ? item : nullptr;
        }
        if (Matches(item, query) && Shown(item)) {
            *wrapped = round;
            return item;
        }
        item = step(item);
    }
}

// ---------------------------------------------------------------------------
// Filtering

UINT CALLBACK CRowFinder::FilterBits(HWND, HTREEITEM item, LPARAM, LPARAM self) {
    const auto& marks = reinterpret_cast<const CRowFinder*>(self)->m_marks;
    const uint32_t n = Number(item);
    const uint8_t mark = n < marks.size() ? marks[n] : static_cast<uint8_t>(kHidden);
    return mark == kMatch ? 0 : mark == kContext ? TLIV_GREYED : TLIV_HIDDEN;
}

size_t CRowFinder::ApplyFilter(HWND tree, const RowQuery& query) {
    const TreeListCaller view(tree);
    // Saved only when no filter is on, so replacing one filter by another keeps the view as it was
    // before the first.
    if (!m_filtering) {
        m_selectedBefore = reinterpret_cast<HTREEITEM>(view.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
        m_topBefore = reinterpret_cast<HTREEITEM>(view.Send(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    }
    // The matches by the facts, then their ancestors, each once: a walk up
    // stops at an ancestor already marked.
    m_marks.assign(m_facts.size(), kHidden);
    size_t matches = 0;
    std::vector<HTREEITEM> toExpand;
    const TreeWalk walk(tree);
    for (uint32_t n = 1; n < m_facts.size(); ++n) {
        const auto item = reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(n));
        if (!Matches(item, query)) continue;
        ++matches;
        // This may overwrite kContext: an ancestor marked on behalf of a row with a lower number
        // becomes a match in its own right when its turn comes.
        m_marks[n] = kMatch;
        for (HTREEITEM a = walk.Parent(item); a; a = walk.Parent(a)) {
            const uint32_t an = Number(a);
            // An ancestor may be a row that has no facts, such as the surveyed folder's own, and
            // so its number may lie past the end of the marks.
            if (an >= m_marks.size()) m_marks.resize(an + 1, kHidden);
            // Whatever is marked had its own ancestors marked in the same walk, so the chain above
            // is already complete.
            if (m_marks[an] != kHidden) break;
            m_marks[an] = kContext;
            if (!(view.Send(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED) & TVIS_EXPANDED))
                toExpand.push_back(a);
        }
    }
    m_filtering = true;
    TLFILTER filter = {FilterBits, reinterpret_cast<LPARAM>(this)};
    view.Send(TLM_FILTERITEMS, 0, reinterpret_cast<LPARAM>(&filter));
    // Ancestors nearer the top first, so that each opens onto shown rows.
    for (auto it = toExpand.rbegin(); it != toExpand.rend(); ++it) {
        // Only rows that the view did expand are noted, so ClearFilter collapses nothing the user
        // had opened. The list grows over successive filters; a row still open from an earlier one
        // is not collected again.
        if (view.Send(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(*it))) m_expandedByFilter.push_back(*it);
    }
    return matches;
}

void CRowFinder::ClearFilter(HWND tree) {
    if (!m_filtering) return;
    const TreeListCaller view(tree);
    for (auto it = m_expandedByFilter.rbegin(); it != m_expandedByFilter.rend(); ++it)
        view.Send(TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(*it));
    m_expandedByFilter.clear();
    view.Send(TLM_FILTERITEMS, 0, 0);
    m_filtering = false;
    m_marks.clear();
    // The selection is restored before the first visible row, so that the latter has the last word
    // on the scroll position.
    if (m_selectedBefore) view.Send(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(m_selectedBefore));
    if (m_topBefore) view.Send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(m_topBefore));
    m_selectedBefore = m_topBefore = nullptr;
}
