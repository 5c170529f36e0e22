/*
 * Keeps per-user settings as values of one registry key and adjusts the recent list and window
 * rectangle for use. The typed readers go through CStore::Read, which checks the type and a size
 * cap, then judge the exact size or range themselves and fall back to an empty result or default.
 * The writers pass raw bytes to CStore::Write, which reports no failure. The store caches nothing,
 * so each call opens the key anew. AddRecentPath and FitToScreens work only on their arguments,
 * apart from the monitor query.
 */
#include "Settings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Settings {

namespace {

// These names are part of the stored format: after a rename, values already saved would read as
// absent.
constexpr wchar_t kPlacementValue[] = L"WindowPlacement";
constexpr wchar_t kColumnWidthsValue[] = L"ColumnWidths";
constexpr wchar_t kRecentPathsValue[] = L"RecentPaths";
constexpr wchar_t kSurveyThreadsValue[] = L"SurveyThreads";
constexpr wchar_t kInfoClassValue[] = L"InformationClass";
constexpr wchar_t kShownColumnsValue[] = L"ShownColumns";

// The placement as stored: five 32-bit numbers, the same on every
// architecture.
struct StoredPlacement {
    // Copied to and from the registry as raw bytes, so the order and width of the fields are the
    // format.
    int32_t left, top, right, bottom;
    int32_t maximized;   // 0 or 1
};

// A coordinate beyond this is no screen's: the value is foreign.
constexpr int32_t kFarthest = 1 << 20;
// The widest column taken from the store, in pixels at 96 DPI.
constexpr int32_t kWidestColumn = 8192;
// The longest path and the largest list read back.
constexpr size_t kLongestPath = 32767;
// Counts characters: each path with its null, then the list's closing null, so 10 * 32768 + 1 =
// 327681.
constexpr size_t kLargestList = kRecentPaths * (kLongestPath + 1) + 1;

// Ordinal comparison ignoring case, so the user's locale has no say. Nothing is normalised:
// C:\Data equals c:\data, but not C:\Data\.
bool SamePath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

}  // namespace

// The content of data counts only when this returns true.
bool CStore::Read(const wchar_t* name, DWORD type, std::vector<BYTE>& data) const {
    if (!Enabled()) return false;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD storedType = 0, size = 0;
    // The first query passes no buffer and fetches only type and size, so an oversized value is
    // refused before memory is allocated for it.
    bool read = ::RegQueryValueExW(key, name, nullptr, &storedType, nullptr, &size) == ERROR_SUCCESS &&
                storedType == type && size <= kLargestList * sizeof(wchar_t);
    if (read) {
        data.resize(size);
        // The value may change between the two queries, hence the second check of type and size.
        // One that has grown no longer fits the buffer and fails the call.
        read = ::RegQueryValueExW(key, name, nullptr, &storedType, data.data(), &size) == ERROR_SUCCESS &&
               storedType == type && size <= data.size();
        // Trims to the bytes actually delivered, as the callers compare data.size() with the size
        // they expect.
        data.resize(size);
    }
    ::RegCloseKey(key);
    return read;
}

void CStore::Write(const wchar_t* name, DWORD type, const void* data, DWORD size) const {
    if (!Enabled()) return;
    HKEY key = nullptr;
    // Opens the key or creates it when missing. On failure the setting is just not remembered.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
}

std::optional<WindowPlacement> CStore::ReadPlacement() const {
    std::vector<BYTE> data;
    if (!Read(kPlacementValue, REG_BINARY, data) || data.size() != sizeof(StoredPlacement)) return std::nullopt;
    StoredPlacement stored;
    std::memcpy(&stored, data.data(), sizeof stored);
    // Besides rejecting foreign values, the bounds keep right - left below 2^21, so later
    // arithmetic on the rectangle cannot overflow.
    const auto inRange = [](int32_t v) { return v > -kFarthest && v < kFarthest; };
    if (!inRange(stored.left) || !inRange(stored.top) || !inRange(stored.right) || !inRange(stored.bottom) ||
        stored.right <= stored.left || stored.bottom <= stored.top || (stored.maximized != 0 && stored.maximized != 1))
        return std::nullopt;
    WindowPlacement placement;
    placement.normal = {stored.left, stored.top, stored.right, stored.bottom};
    placement.maximized = stored.maximized == 1;
    return placement;
}

void CStore::WritePlacement(const WindowPlacement& placement) const {
    const StoredPlacement stored{placement.normal.left, placement.normal.top, placement.normal.right,
                                 placement.normal.bottom, placement.maximized ? 1 : 0};
    Write(kPlacementValue, REG_BINARY, &stored, sizeof stored);
}

std::vector<int> CStore::ReadColumnWidths(size_t columns) const {
    std::vector<BYTE> data;
    // The count must match exactly: six columns need 24 bytes.
    if (!Read(kColumnWidthsValue, REG_BINARY, data) || data.size() != columns * sizeof(int32_t)) return {};
    std::vector<int> widths(columns);
    for (size_t c = 0; c < columns; ++c) {
        int32_t width;
        std::memcpy(&width, data.data() + c * sizeof width, sizeof width);
        // One bad width rejects the whole set, so the caller never gets a partly restored layout.
        if (width < 0 || width > kWidestColumn) return {};
        widths[c] = width;
    }
    return widths;
}

void CStore::WriteColumnWidths(const std::vector<int>& widths) const {
    std::vector<int32_t> stored(widths.begin(), widths.end());
    Write(kColumnWidthsValue, REG_BINARY, stored.data(), static_cast<DWORD>(stored.size() * sizeof(int32_t)));
}

unsigned CStore::ReadSurveyThreads() const {
    std::vector<BYTE> data;
    if (!Read(kSurveyThreadsValue, REG_DWORD, data) || data.size() != sizeof(DWORD)) return 0;
    DWORD threads;
    std::memcpy(&threads, data.data(), sizeof threads);
    // Too large a number is not cut to the maximum: 9 reads as 0, not 8.
    return threads <= kMostSurveyThreads ? threads : 0;
}

void CStore::WriteSurveyThreads(unsigned threads) const {
    const DWORD stored = threads;
    Write(kSurveyThreadsValue, REG_DWORD, &stored, sizeof stored);
}

Survey::InfoClass CStore::ReadInfoClass() const {
    std::vector<BYTE> data;
    Survey::InfoClass infoClass = Survey::InfoClass::Both;
    if (!Read(kInfoClassValue, REG_SZ, data) || data.size() % sizeof(wchar_t) != 0) return infoClass;
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    // Registry strings may be stored with or without closing nulls, so they are copied as they
    // come and stripped below.
    std::memcpy(text.data(), data.data(), data.size());
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    Survey::ParseInfoClass(text, infoClass);
    return infoClass;
}

void CStore::WriteInfoClass(Survey::InfoClass infoClass) const {
    const std::wstring text = Survey::InfoClassKeyword(infoClass);
    // The + 1 stores the closing null too: "both" takes 10 bytes.
    Write(kInfoClassValue, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

uint32_t CStore::ReadShownColumns(uint32_t valid, uint32_t fallback) const {
    std::vector<BYTE> data;
    if (!Read(kShownColumnsValue, REG_DWORD, data) || data.size() != sizeof(DWORD)) return fallback;
    DWORD shown;
    std::memcpy(&shown, data.data(), sizeof shown);
    // With valid 0x3F, 0x05 is accepted, 0x41 fails for bit 6 and 0x3E for the missing bit 0.
    return (shown & ~valid) == 0 && (shown & 1) ? shown : fallback;
}

void CStore::WriteShownColumns(uint32_t shown) const {
    const DWORD stored = shown;
    Write(kShownColumnsValue, REG_DWORD, &stored, sizeof stored);
}

std::vector<std::wstring> CStore::ReadRecentPaths() const {
    std::vector<BYTE> data;
    if (!Read(kRecentPathsValue, REG_MULTI_SZ, data) || data.size() % sizeof(wchar_t) != 0) return {};
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), data.size());
    std::vector<std::wstring> paths;
    // Paths end at their null; the list ends at an empty one (or the data's end).
    for (size_t at = 0; at < text.size() && paths.size() < kRecentPaths;) {
        size_t end = text.find(L'\0', at);
        if (end == std::wstring::npos) end = text.size();
        // For A, null, B, null, null the paths end at 1 and 3; then at and end are both 4, which
        // closes the list.
        if (end == at) break;
        std::wstring path = text.substr(at, end - at);
        // A skipped path takes none of the kRecentPaths places, and of two equal paths the
        // earlier, more recent one stays.
        if (path.size() <= kLongestPath &&
            std::none_of(paths.begin(), paths.end(), [&](const std::wstring& p) { return SamePath(p, path); }))
            paths.push_back(std::move(path));
        at = end + 1;
    }
    return paths;
}

void CStore::WriteRecentPaths(const std::vector<std::wstring>& paths) const {
    std::wstring text;
    for (const std::wstring& path : paths) {
        // An empty path would read back as the end of the list and hide those after it.
        if (path.empty()) continue;
        text += path;
        text += L'\0';
    }
    text += L'\0';
    Write(kRecentPathsValue, REG_MULTI_SZ, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

void AddRecentPath(std::vector<std::wstring>& recent, const std::wstring& path) {
    if (path.empty()) return;
    // Erasing shifts the elements, so path must not refer to one inside recent.
    std::erase_if(recent, [&](const std::wstring& p) { return SamePath(p, path); });
    recent.insert(recent.begin(), path);
    if (recent.size() > kRecentPaths) recent.resize(kRecentPaths);
}

RECT FitToScreens(RECT window, SIZE minimum) {
    MONITORINFO info{};
    // GetMonitorInfoW requires cbSize to be set before the call.
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(::MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &info)) return window;
    const RECT& work = info.rcWork;
    const LONG workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    // The minimum is applied first and the work area last, so the screen wins: a minimum of 600 on
    // a work area 500 wide gives 500.
    const LONG width = std::min(std::max(window.right - window.left, minimum.cx), workWidth);
    const LONG height = std::min(std::max(window.bottom - window.top, minimum.cy), workHeight);
    // std::clamp needs its low bound not above the high one, which the cut width ensures. On a
    // work area from 0 to 1920, a window 800 wide at 1800 moves to 1120.
    const LONG left = std::clamp(window.left, work.left, work.right - width);
    const LONG top = std::clamp(window.top, work.top, work.bottom - height);
    return {left, top, left + width, top + height};
}

}  // namespace Settings
