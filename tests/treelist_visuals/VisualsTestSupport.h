// Test support for the visual resources and the columns: a fake of the
// visual-style library's theme functions, a watch that tells whether the
// control destroyed an image list, and column helpers.
#pragma once

#include "TreeListTestSupport.h"

#include <memory>
#include <string>
#include <vector>

struct IImageList;

namespace tltest {

// Whether a theme is active depends on the machine (and on the Wine
// prefix). While a FakeThemes lives, the control's binding of the
// visual-style library answers OpenThemeData with made-up handles (none for
// the classes in `refused`), counts opens and closes, and draws nothing; or,
// with `bound` false, it lacks OpenThemeData altogether. The real entry
// points come back afterwards.
class FakeThemes {
public:
    explicit FakeThemes(std::vector<std::wstring> refused = {}, bool bound = true);
    ~FakeThemes();
    FakeThemes(const FakeThemes&) = delete;
    FakeThemes& operator=(const FakeThemes&) = delete;

    static HTHEME HandleOf(const std::wstring& className);
    // Opens per class name, and closes per handle, since construction.
    int Opens(const std::wstring& className) const;
    int Closes(HTHEME theme) const;
};

// A control fixture whose controls see the themes a test chooses. The
// fixture's controls are destroyed before the real entry points return.
class ThemeFixture : public TreeListFixture {
protected:
    void TearDown() override;
    // Installs the fakes; controls created afterwards use them.
    void UseThemes(std::vector<std::wstring> refused = {}, bool bound = true);
    // No theme for anything: the classic forms.
    void UseClassic() { UseThemes({L"TREEVIEW", L"BUTTON"}); }
    FakeThemes& Themes() { return *themes; }

private:
    std::unique_ptr<FakeThemes> themes;
};

// Holds a reference of its own on an image list, so that a test can ask
// whether the control has destroyed the list (given up its reference).
class ListWatch {
public:
    explicit ListWatch(HIMAGELIST list);
    ~ListWatch();
    ListWatch(const ListWatch&) = delete;
    ListWatch& operator=(const ListWatch&) = delete;
    // Gives up the watch's reference; true when that freed the list, that is,
    // when the control had already destroyed it.
    bool DestroyedByControl();

private:
    IImageList* m_ref = nullptr;
};

// An image list of `count` images of cx x cy pixels.
HIMAGELIST MakeImageList(int cx, int cy, int count = 1);

// TLM_ADDCOLUMNW with a fixed width (cx) or, for weight > 0, a weight.
int AddColumn(HWND tree, WPARAM position, LPCWSTR text, int cx, int weight = 0, UINT extraMask = 0, int fmt = 0,
              int minWidth = 0);
// The header item's text of a column.
std::wstring HeaderText(HWND tree, int column);
// The column edges ColumnX[0 .. ColumnCount].
std::vector<int> Edges(const TreeListState& s);
// Widths (Width) of the columns.
std::vector<int> Widths(const TreeListState& s);

}  // namespace tltest
