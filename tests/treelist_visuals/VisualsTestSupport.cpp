/*
 * Swaps entries in the control's process-wide visual-style table for fakes that record their
 * calls, and puts the saved table back afterwards. The fakes are plain callbacks without a context
 * pointer, so their records live in file-level variables and just one FakeThemes may exist at a
 * time. ThemeFixture keeps to that and to the order of tear-down. The rest watches image-list
 * lifetimes through a COM reference, builds image lists, and adds or reads columns.
 */
#include "VisualsTestSupport.h"

#include "SharedVisuals.h"

#include <initguid.h>
#include <commoncontrols.h>

#include <map>

namespace tltest {

namespace {

VisualStyleApi g_real;
std::vector<std::wstring> g_refused;
std::map<std::wstring, int> g_opens;
std::map<HTHEME, int> g_closes;
// The position in this list gives a class its fake handle.
const std::vector<std::wstring> kClasses = {L"TREEVIEW", L"BUTTON", L"EDIT"};

HTHEME WINAPI FakeOpen(HWND, LPCWSTR classList) {
    const std::wstring name = classList;
    // Counted before the refusal check, so Opens() includes attempts that got no theme.
    ++g_opens[name];
    for (const std::wstring& refused : g_refused) {
        if (refused == name) return nullptr;
    }
    return FakeThemes::HandleOf(name);
}

HRESULT WINAPI FakeClose(HTHEME theme) {
    ++g_closes[theme];
    return S_OK;
}

HRESULT WINAPI FakeDraw(HTHEME, HDC, int, int, const RECT*, const RECT*) { return S_OK; }

}  // namespace

// Needs a control to have been created already, since the saved table must hold the real entry
// points.
FakeThemes::FakeThemes(std::vector<std::wstring> refused, bool bound) {
    VisualStyleApi& styles = VisualStyles();
    // The binding is made by the first control; the fixture has made one.
    EXPECT_NE(styles.Library, nullptr);
    g_real = styles;
    g_refused = std::move(refused);
    // Counts are cleared here and not in the destructor, so each instance starts from zero.
    g_opens.clear();
    g_closes.clear();
    styles.OpenThemeData = bound ? FakeOpen : nullptr;
    styles.CloseThemeData = FakeClose;
    styles.DrawThemeBackground = FakeDraw;
}

FakeThemes::~FakeThemes() { VisualStyles() = g_real; }

// TREEVIEW, BUTTON and EDIT map to 0x7E000, 0x7E001 and 0x7E002. Other names share 0x7E0FF, so
// closes of those cannot be told apart.
HTHEME FakeThemes::HandleOf(const std::wstring& className) {
    for (size_t i = 0; i < kClasses.size(); ++i) {
        if (kClasses[i] == className) return reinterpret_cast<HTHEME>(static_cast<ULONG_PTR>(0x7E000 + i));
    }
    return reinterpret_cast<HTHEME>(static_cast<ULONG_PTR>(0x7E0FF));
}

int FakeThemes::Opens(const std::wstring& className) const {
    auto it = g_opens.find(className);
    // Looks up with find, so that asking about a class never opened adds no entry.
    return it == g_opens.end() ? 0 : it->second;
}

int FakeThemes::Closes(HTHEME theme) const {
    auto it = g_closes.find(theme);
    return it == g_closes.end() ? 0 : it->second;
}

void ThemeFixture::TearDown() {
    // Controls go while the fakes are still installed, so a theme they close on the way out
    // reaches FakeClose and the made-up handle never reaches the real library.
    TreeListFixture::TearDown();
    themes.reset();
}

void ThemeFixture::UseThemes(std::vector<std::wstring> refused, bool bound) {
    // The old instance must be gone before the new one is built. Otherwise the new one would save
    // the fakes as the real table, and the originals would be lost.
    themes.reset();
    themes = std::make_unique<FakeThemes>(std::move(refused), bound);
}

ListWatch::ListWatch(HIMAGELIST list) {
    // Not in every import library: looked up at run time.
    using QueryInterface = HRESULT(WINAPI*)(HIMAGELIST, REFIID, void**);
    const auto query = reinterpret_cast<QueryInterface>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"comctl32.dll"), "HIMAGELIST_QueryInterface")));
    EXPECT_NE(query, nullptr);
    if (query) {
        // A successful query adds a reference; on failure m_ref stays null and
        // DestroyedByControl() answers false.
        EXPECT_EQ(query(list, IID_IImageList, reinterpret_cast<void**>(&m_ref)), S_OK);
    }
}

ListWatch::~ListWatch() {
    if (m_ref) m_ref->Release();
}

bool ListWatch::DestroyedByControl() {
    if (!m_ref) return false;
    // Release returns the references left: 0 when the control had already given up its own, 1
    // while it still holds it. The watch is then spent, and a second call answers false.
    const ULONG left = m_ref->Release();
    m_ref = nullptr;
    return left == 0;
}

HIMAGELIST MakeImageList(int cx, int cy, int count) {
    HIMAGELIST list = ::ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, count, 0);
    HDC screen = ::GetDC(nullptr);
    // One strip holds all images, as ImageList_Add derives their number from the bitmap's width:
    // 48 pixels at cx 16 make 3. The pixels are left unset because only sizes matter.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, cx * count, cy);
    ::ReleaseDC(nullptr, screen);
    ::ImageList_Add(list, bitmap, nullptr);
    ::DeleteObject(bitmap);
    return list;
}

int AddColumn(HWND tree, WPARAM position, LPCWSTR text, int cx, int weight, UINT extraMask, int fmt, int minWidth) {
    TLCOLINFOW info = {};
    info.mask = TLCI_TEXT | TLCI_FORMAT | extraMask;
    info.pszText = const_cast<LPWSTR>(text);
    info.fmt = fmt;
    // Width and weight share the cx field and the mask bit tells them apart, so the `cx` argument
    // is ignored when a weight is given.
    if (weight > 0) {
        info.mask |= TLCI_WEIGHT;
        info.cx = weight;
    } else {
        info.mask |= TLCI_WIDTH;
        info.cx = cx;
    }
    // The minimum width travels in iOrder. Zero leaves it out, while a negative value is still
    // sent.
    if (minWidth) {
        info.mask |= TLCI_MINWIDTH;
        info.iOrder = minWidth;
    }
    return static_cast<int>(::SendMessageW(tree, TLM_ADDCOLUMNW, position, reinterpret_cast<LPARAM>(&info)));
}

std::wstring HeaderText(HWND tree, int column) {
    wchar_t buffer[64] = {};
    HDITEMW hd = {};
    hd.mask = HDI_TEXT;
    hd.pszText = buffer;
    hd.cchTextMax = 64;
    HWND header = reinterpret_cast<HWND>(::SendMessageW(tree, TLM_GETHEADERWINDOW, 0, 0));
    // The marker separates a failed read from a column whose header text is empty.
    if (!::SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&hd))) return L"<none>";
    return buffer;
}

// There is one edge more than there are columns: 3 columns give 4 values.
std::vector<int> Edges(const TreeListState& s) { return {s.ColumnX, s.ColumnX + s.ColumnCount + 1}; }

std::vector<int> Widths(const TreeListState& s) {
    std::vector<int> widths;
    for (uint32_t c = 0; c < s.ColumnCount; ++c) widths.push_back(s.Columns[c].Width);
    return widths;
}

}  // namespace tltest
