// What the dialog remembers between runs, per user, under a key of
// HKEY_CURRENT_USER: the window's placement, the result view's columns and
// their widths and the last surveyed paths. Every value is checked as it is read:
// a value of the wrong type or size, or out of its range, reads as absent.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EntryRecord.h"

namespace Settings {

// The key the program keeps its settings in, under HKEY_CURRENT_USER.
inline constexpr wchar_t kProgramKey[] = L"Software\\Ostrevin";

// The most threads a survey may be told to read with.
inline constexpr unsigned kMostSurveyThreads = 8;

// The most recent paths kept.
inline constexpr size_t kRecentPaths = 10;

// The window's rectangle when neither minimised nor maximised (screen
// coordinates), and whether it was maximised.
struct WindowPlacement {
    RECT normal{};
    bool maximized = false;
};

class CStore {
public:
    // keyPath under HKEY_CURRENT_USER; an empty path remembers nothing.
    explicit CStore(std::wstring keyPath = {}) : m_keyPath(std::move(keyPath)) {}

    bool Enabled() const { return !m_keyPath.empty(); }

    std::optional<WindowPlacement> ReadPlacement() const;
    void WritePlacement(const WindowPlacement& placement) const;

    // Widths in pixels at 96 DPI, one per column; empty when absent, of
    // another count than `columns`, or holding a width out of range.
    std::vector<int> ReadColumnWidths(size_t columns) const;
    void WriteColumnWidths(const std::vector<int>& widths) const;

    // The result view's columns shown, a bit for each: fallback when
    // absent, or when it has a bit outside valid or lacks bit 0 (the tree
    // column).
    uint32_t ReadShownColumns(uint32_t valid, uint32_t fallback) const;
    void WriteShownColumns(uint32_t shown) const;

    // The most recent first; at most kRecentPaths, no empty or repeated one.
    std::vector<std::wstring> ReadRecentPaths() const;
    void WriteRecentPaths(const std::vector<std::wstring>& paths) const;

    // The survey's thread count chosen in the dialog: 0 (automatic, also
    // when absent or out of range) or 1 to kMostSurveyThreads.
    unsigned ReadSurveyThreads() const;
    void WriteSurveyThreads(unsigned threads) const;

    // The information class chosen in the dialog, kept by its short name
    // ("both", "idboth", "idextd"); the default when absent or unknown.
    Survey::InfoClass ReadInfoClass() const;
    void WriteInfoClass(Survey::InfoClass infoClass) const;

private:
    bool Read(const wchar_t* name, DWORD type, std::vector<BYTE>& data) const;
    void Write(const wchar_t* name, DWORD type, const void* data, DWORD size) const;

    std::wstring m_keyPath;
};

// `path` put first in `recent`, an earlier copy (in any letter case)
// removed, the list cut to kRecentPaths.
void AddRecentPath(std::vector<std::wstring>& recent, const std::wstring& path);

// `window` moved and cut to fit the work area of the screen nearest to it,
// and made at least `minimum` large where the screen allows.
RECT FitToScreens(RECT window, SIZE minimum);

}  // namespace Settings
