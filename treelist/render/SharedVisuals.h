// The visual objects every tree-list window of the process shares: the
// visual-style library bound at run time, the dotted pen of tree lines and
// focus outlines, and the normal and bold fonts made from the icon-title
// font. AcquireTreeListVisuals / ReleaseTreeListVisuals (Visuals.h) count
// the windows that use them.
#pragma once

#include <windows.h>
#include <uxtheme.h>

// The entry points of "UxTheme.dll" the control uses, each null when the
// library or the name is missing. OpenThemeData, the buffered-paint
// functions and SetWindowTheme are tested before each use; CloseThemeData
// and DrawThemeBackground are called only with a handle OpenThemeData gave.
struct VisualStyleApi {
    HMODULE Library;
    decltype(&::SetWindowTheme) SetWindowTheme;
    decltype(&::EndBufferedPaint) EndBufferedPaint;
    decltype(&::BeginBufferedPaint) BeginBufferedPaint;
    decltype(&::BufferedPaintInit) BufferedPaintInit;
    decltype(&::BufferedPaintUnInit) BufferedPaintUnInit;
    decltype(&::OpenThemeData) OpenThemeData;
    decltype(&::CloseThemeData) CloseThemeData;
    decltype(&::DrawThemeBackground) DrawThemeBackground;
    decltype(&::GetThemeBackgroundContentRect) GetThemeBackgroundContentRect;
};

// The process's binding, made by the first control of the process (all
// null before). Tests may replace entries and put them back afterwards.
VisualStyleApi& VisualStyles();

// The shared objects; null while no control holds them (the fonts also
// until the first control takes its font metrics).
HPEN TreeListDottedPen();
HFONT TreeListNormalFont();
HFONT TreeListBoldFont();
// Makes the two shared fonts from the icon-title font unless they exist.
void MakeSharedFonts();
// The DPI the shared fonts were made for (the screen's when they were made).
UINT TreeListSharedFontDpi();
// A normal and a bold font from the icon-title font for `dpi`; the caller
// owns them.
void MakeIconTitleFonts(UINT dpi, HFONT& normal, HFONT& bold);

// The user count: -1 while no control exists.
LONG TreeListVisualUsers();
