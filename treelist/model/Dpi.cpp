// The window's DPI and system metrics at a DPI, with the entry points of
// newer systems looked up at run time.
#include "Dpi.h"

namespace {

// A member stays null where user32 lacks the export, so callers test it before calling.
struct DpiApi {
    UINT(WINAPI* GetDpiForWindow)(HWND);
    int(WINAPI* GetSystemMetricsForDpi)(int, UINT);
};

// The lookup runs once, on first use, and later calls share its result.
const DpiApi& Api() {
    static const DpiApi api = [] {
        DpiApi a = {};
        if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll")) {
            a.GetDpiForWindow = reinterpret_cast<decltype(a.GetDpiForWindow)>(
                reinterpret_cast<void*>(::GetProcAddress(user32, "GetDpiForWindow")));
            a.GetSystemMetricsForDpi = reinterpret_cast<decltype(a.GetSystemMetricsForDpi)>(
                reinterpret_cast<void*>(::GetProcAddress(user32, "GetSystemMetricsForDpi")));
        }
        return a;
    }();
    return api;
}

}  // namespace

UINT ScreenDpi() {
    HDC dc = ::GetDC(nullptr);
    const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) ::ReleaseDC(nullptr, dc);
    // The fallback also keeps the divisor in SystemMetricForDpi from being zero.
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT WindowDpi(HWND window) {
    if (Api().GetDpiForWindow && window) {
        // A result of 0 means the window was not valid, and the screen's DPI stands in.
        if (const UINT dpi = Api().GetDpiForWindow(window)) return dpi;
    }
    return ScreenDpi();
}

int SystemMetricForDpi(int index, UINT dpi) {
    if (Api().GetSystemMetricsForDpi) return Api().GetSystemMetricsForDpi(index, dpi);
    // A metric of 17 on a 96 DPI screen, asked for at 120, gives 21.
    return ::MulDiv(::GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(ScreenDpi()));
}

UINT TreeListWindowDpi(HWND window) { return WindowDpi(window); }
