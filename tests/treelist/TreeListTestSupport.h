// Test support for the tree-list: a parent window that records every
// notification in order and can answer or call back into the control from
// inside one, and a fixture that creates a TreeList of a given size and
// style.
#pragma once

#include "Invariants.h"
#include "TreeList.h"
#include "TreeListState.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tltest {

// One WM_NOTIFY as the parent saw it.
struct Notification {
    UINT code = 0;
    UINT action = 0;
    uint32_t itemOld = 0, itemNew = 0;
    UINT maskOld = 0, maskNew = 0;
    UINT stateOld = 0, stateNew = 0;
    int columnOld = 0, columnNew = 0;   // cChildren
    LPARAM paramOld = 0, paramNew = 0;
    POINT ptDrag = {};
    // The text of an edit notification (begin, end, set), when it had one.
    bool hasText = false;
    std::wstring textNew;
};

class TestParent {
public:
    TestParent();
    ~TestParent();
    TestParent(const TestParent&) = delete;
    TestParent& operator=(const TestParent&) = delete;

    HWND hwnd() const { return m_hwnd; }

    // Every notification received, in order.
    std::vector<Notification> notifications;
    // Called for every notification after it is recorded; its result is
    // the parent's answer. Null: answer 0.
    std::function<LRESULT(NMHDR*)> onNotify;
    // Called for every other message; true when it answered (*result).
    std::function<bool(UINT msg, WPARAM, LPARAM, LRESULT* result)> onMessage;

    std::vector<UINT> Codes() const;
    // The notifications with this code.
    std::vector<Notification> Of(UINT code) const;
    void Clear() { notifications.clear(); }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    HWND m_hwnd = nullptr;
};

inline uint32_t Num(HTREEITEM h) { return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(h)); }
inline HTREEITEM H(uint32_t n) { return reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(n)); }
inline LPARAM L(uint32_t n) { return static_cast<LPARAM>(n); }

class TreeListFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the control (replacing one made before) as a child of the
    // test parent, with the given client size in pixels.
    HWND Create(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, int width = 300,
                int height = 200);
    // Destroys the control and makes a new one; returns the tree-list
    // blocks live in between, for tests that the control frees everything.
    long Recreate();
    // Destroys the control.
    void DestroyTree();
    // Makes the client area exactly `rows` rows high.
    void SetClientRows(int rows);
    // Gives the control `widths.size()` columns of these widths directly in
    // its state (the columns' own messages belong to the column code).
    void FakeColumns(const std::vector<int>& widths);

    LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessageW(tree, msg, wp, lp); }
    uint32_t Insert(uint32_t parentItem, LPCWSTR text, HTREEITEM after = TVI_LAST);
    uint32_t InsertItem(const TVINSERTSTRUCTW& insert) const;
    // An insertion record: under `parentItem` (0: the top level), after `after`, with `mask`.
    static TVINSERTSTRUCTW Insertion(uint32_t parentItem = 0, HTREEITEM after = TVI_LAST, UINT mask = 0);
    // Inserts an item whose text is a callback text, with this lParam.
    uint32_t InsertCallback(LPARAM param, uint32_t parentItem = 0, HTREEITEM after = TVI_LAST);
    // Makes the parent answer text requests with text(the item's lParam).
    void AnswerTextsWith(std::wstring (*text)(LPARAM));
    // Inserts `count` children "prefix0", "prefix1", ... and returns their numbers.
    std::vector<uint32_t> InsertChildren(uint32_t parentItem, int count, const std::wstring& prefix = L"c");
    bool Expand(uint32_t item, UINT code = TVE_EXPAND) const { return Send(TVM_EXPAND, code, L(item)) != 0; }
    uint32_t Next(uint32_t item, UINT code) const { return static_cast<uint32_t>(Send(TVM_GETNEXTITEM, code, L(item))); }
    std::wstring Text(uint32_t item) const;
    // Sets the text of the item's cell in `column` (1 and up); the control's answer.
    LRESULT SetCellText(uint32_t item, int column, LPCWSTR text) const;
    UINT State(uint32_t item) const { return static_cast<UINT>(Send(TVM_GETITEMSTATE, item)); }
    // The children of an item (0: the top-level items) in sibling order.
    std::vector<uint32_t> Children(uint32_t item) const;
    // The items of the rows in display order.
    std::vector<uint32_t> Rows() const;
    TreeListState& S() const { return *StateOf(tree); }

    // The invariant checker; tests call it after every operation they drive.
    void Check() const { EXPECT_EQ(CheckTreeListInvariants(tree), L""); }

    TestParent* parent = nullptr;
    HWND tree = nullptr;
};

}  // namespace tltest
