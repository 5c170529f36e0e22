// The process-wide visual objects and their user count.
#include "SharedVisuals.h"

#include "Dpi.h"
#include "Visuals.h"

namespace {

// Starts at -1: the first user counts it up to 0 and makes the objects.
LONG g_users = -1;
VisualStyleApi g_styles = {};
HPEN g_dottedPen = nullptr;
HFONT g_normalFont = nullptr;
HFONT g_boldFont = nullptr;
UINT g_fontDpi = kBaseDpi;        // the DPI the shared fonts were made for

template <class F>
void Resolve(F& entry, const char* name) {
    entry = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(g_styles.Library, name)));
}

HPEN MakeDottedPen() {
    // Every other pixel set, in the button-shadow colour of this moment.
    LOGBRUSH brush = {BS_SOLID, ::GetSysColor(COLOR_BTNSHADOW), 0};
    HPEN pen = ::ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr);
    return pen ? pen : ::CreatePen(PS_DOT, 1, RGB(0, 0, 0));
}

template <class H>
void DeleteShared(H& object) {
    if (object) ::DeleteObject(object);
    object = nullptr;
}

// Loads the library and resolves the nine entry points by name; a missing
// library leaves every entry null (no themes, no buffered painting).
void BindVisualStyles() {
    g_styles = {};
    g_styles.Library = ::LoadLibraryW(L"UxTheme.dll");
    if (!g_styles.Library) return;
    Resolve(g_styles.SetWindowTheme, "SetWindowTheme");
    Resolve(g_styles.EndBufferedPaint, "EndBufferedPaint");
    Resolve(g_styles.BeginBufferedPaint, "BeginBufferedPaint");
    Resolve(g_styles.BufferedPaintInit, "BufferedPaintInit");
    Resolve(g_styles.BufferedPaintUnInit, "BufferedPaintUnInit");
    Resolve(g_styles.OpenThemeData, "OpenThemeData");
    Resolve(g_styles.CloseThemeData, "CloseThemeData");
    Resolve(g_styles.DrawThemeBackground, "DrawThemeBackground");
    Resolve(g_styles.GetThemeBackgroundContentRect, "GetThemeBackgroundContentRect");
}

}  // namespace

VisualStyleApi& VisualStyles() { return g_styles; }

void AcquireTreeListVisuals() {
    if (::InterlockedIncrement(&g_users) > 0) return;
    g_dottedPen = MakeDottedPen();
    if (!g_styles.Library) BindVisualStyles();
    if (g_styles.BufferedPaintInit) g_styles.BufferedPaintInit();
}

void ReleaseTreeListVisuals() {
    if (::InterlockedDecrement(&g_users) >= 0) return;
    DeleteShared(g_normalFont);
    DeleteShared(g_boldFont);
    DeleteShared(g_dottedPen);
    // The library stays loaded for the life of the process.
    if (g_styles.BufferedPaintUnInit) g_styles.BufferedPaintUnInit();
}

void MakeSharedFonts() {
    if (g_normalFont) return;
    g_fontDpi = ScreenDpi();
    MakeIconTitleFonts(g_fontDpi, g_normalFont, g_boldFont);
}

void MakeIconTitleFonts(UINT dpi, HFONT& normal, HFONT& bold) {
    LOGFONTW font = {};
    ::SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(font), &font, 0);
    // The system gives the font for the screen's DPI.
    font.lfHeight = ::MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(ScreenDpi()));
    font.lfWeight = FW_NORMAL;
    normal = ::CreateFontIndirectW(&font);
    font.lfWeight = FW_BOLD;
    bold = ::CreateFontIndirectW(&font);
}

UINT TreeListSharedFontDpi() { return g_fontDpi; }

HPEN TreeListDottedPen() { return g_dottedPen; }
HFONT TreeListNormalFont() { return g_normalFont; }
HFONT TreeListBoldFont() { return g_boldFont; }
LONG TreeListVisualUsers() { return g_users; }

HTHEME TreeListOpenTheme(HWND window, LPCWSTR classList) {
    return g_styles.OpenThemeData ? g_styles.OpenThemeData(window, classList) : nullptr;
}

void TreeListCloseTheme(HTHEME theme) {
    if (theme && g_styles.CloseThemeData) g_styles.CloseThemeData(theme);
}
