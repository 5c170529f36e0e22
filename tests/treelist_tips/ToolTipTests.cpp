// Tooltips: which texts get a tip, where it lies and what it shows; the
// parent's tips and their delay; the timer that hides a tip the mouse has
// left (the test sends the ticks); what the tip window passes on; what
// hides a tip; which tooltip window the control destroys.
#include "ChildWindows.h"
#include "Layout.h"
#include "Memory.h"
#include "PaintTestSupport.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace painttest;
using tltest::H;
using tltest::L;

namespace {

// The base style for the trees in these tests; single tests add TVS_INFOTIP or TVS_NOTOOLTIPS to
// it.
constexpr DWORD kTree = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;

// What the parent saw of one TLN_GETTOOLTIP or TVN_GETINFOTIPW.
struct TipRequest {
    // The fields keep these zeros when a test fills in part of a request: the info tip test sets
    // just item, param, text and textMax.
    UINT mask = 0;
    uint32_t item = 0;
    UINT state = 0, stateMask = 0;
    std::wstring text;
    int textMax = 0;
    // Comes from the cChildren member of the notification, which carries the column here.
    int column = 0;
    LPARAM param = 0;
    POINT pt = {};
};

// Tests look at a tip from two sides: the control's own record in S().ToolTip and the real tooltip
// window. The two can disagree for good reason, since a tip that waits for its delay has an item
// in the record and no visible window.
class TipTest : public PaintFixture {
protected:
    // The base set-up runs first because it makes the parent window that is shown here.
    void SetUp() override {
        PaintFixture::SetUp();
        // A tracking tip is only shown over a shown window.
        ::ShowWindow(parent->hwnd(), SW_SHOWNA);
    }

    // The tooltip window in use, which is null for a tree created with TVS_NOTOOLTIPS, so Visible
    // tests it before asking Windows about it.
    HWND Tip() const { return S().ToolTip.Window; }
    bool Visible() const { return Tip() && ::IsWindowVisible(Tip()); }
    // Screen coordinates of the whole window, with its borders and margins. Tests therefore
    // compare one tip with another, where these extras cancel out, and not with a text size.
    RECT TipRect() const {
        RECT r = {};
        ::GetWindowRect(Tip(), &r);
        return r;
    }
    // The text the control hands the tooltip (TTN_GETDISPINFOW).
    std::wstring Shown() const {
        // Plays the part of the tooltip window, which asks for its text by this notification. The
        // answer thus comes from the control itself and not from a copy kept in the window.
        NMTTDISPINFOW nm = {};
        nm.hdr.hwndFrom = Tip();
        nm.hdr.idFrom = reinterpret_cast<UINT_PTR>(tree);
        nm.hdr.code = TTN_GETDISPINFOW;
        Send(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
        // A null pointer is given a text of its own so that it cannot pass for an empty one.
        return nm.lpszText ? nm.lpszText : L"<null>";
    }
    // Whether the tip shows its text in `font` (the tooltip keeps a copy of the font it is given).
    bool TipFontIs(HFONT font) const {
        // Comparing handles would fail because of the copy, so the fonts are compared by height,
        // weight, italic and face name. The weight is what tells the bold font from the normal
        // one.
        const auto tipFont = reinterpret_cast<HFONT>(::SendMessageW(Tip(), WM_GETFONT, 0, 0));
        LOGFONTW a = {}, b = {};
        // GetObjectW fails on a null font handle, which counts as a different font.
        if (!::GetObjectW(tipFont, sizeof(a), &a) || !::GetObjectW(font, sizeof(b), &b)) return false;
        return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
               std::wstring(a.lfFaceName) == b.lfFaceName;
    }

    // A point on the text of (n, c).
    POINT LabelPoint(uint32_t n, uint32_t c) const {
        // Column 0 has the indentation and the button before its text, so its place comes from the
        // item's layout; the other columns use the cell's layout.
        int left, top;
        if (c == 0) {
            ItemLayout lay;
            EXPECT_TRUE(LayoutItem(S(), n, lay));
            left = lay.textLeft;
            top = lay.top;
        } else {
            CellLayout lay;
            EXPECT_TRUE(LayoutCell(S(), n, c, lay));
            left = lay.textLeft;
            top = lay.top;
        }
        // Three pixels into the text and halfway down the row: with a row 18 pixels high whose top
        // is 40, y is 49.
        return {left + 3, top + S().ItemHeight / 2};
    }
    // The cursor goes to client point p and the control gets the move.
    void Hover(POINT p) const {
        // The conversion works on a copy because the message needs p in client coordinates while
        // SetCursorPos needs the screen's. The real cursor has to move too: a timer tick carries
        // no position, so what it decides depends on where the cursor is.
        POINT screen = p;
        ::ClientToScreen(tree, &screen);
        ::SetCursorPos(screen.x, screen.y);
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    }
    void HoverText(uint32_t n, uint32_t c) const { Hover(LabelPoint(n, c)); }
    // The cursor leaves the control without a mouse message reaching it.
    void CursorAway() const {
        // Forty pixels right of the client area. The control learns of this at the next tick.
        POINT screen = {S().ClientWidth + 40, 10};
        ::ClientToScreen(tree, &screen);
        ::SetCursorPos(screen.x, screen.y);
    }
    // One tick of the tooltip timer.
    void Tick() const { Send(WM_TIMER, kToolTipTimer, 0); }
    // Whether the tooltip timer runs (stops it).
    bool TimerWasRunning() const { return ::KillTimer(tree, kToolTipTimer) != 0; }

    // The text part of (n, c) by TVM_GETITEMRECT, client coordinates.
    RECT TextPart(uint32_t n, uint32_t c) const {
        // The rectangle is both input and output: it brings the item number in and is overwritten
        // with the answer.
        RECT rc = {};
        std::memcpy(&rc, &n, sizeof(n));   // the item goes in the first 32 bits
        // The column travels in the bits from 24 up, so column 2 gives 0x02000081.
        EXPECT_EQ(Send(TVM_GETITEMRECT, 0x81 | (static_cast<WPARAM>(c) << 24), reinterpret_cast<LPARAM>(&rc)), 1);
        return rc;
    }
    // Takes the point by value, so the caller's client coordinates stay as they were.
    POINT ScreenOf(POINT p) const {
        ::ClientToScreen(tree, &p);
        return p;
    }
    // The tip is shown for (n, c) with `text`, at the text part's top-left corner.
    void ExpectTip(uint32_t n, uint32_t c, const std::wstring& text) const {
        // The record is checked first, then the window, then the text handed out. A delay of 0
        // means the tip is no longer waiting. It suits tips placed by the control; a parent that
        // moves its tip needs its own position checks.
        EXPECT_EQ(S().ToolTip.Item, n);
        EXPECT_EQ(S().ToolTip.Column, c);
        EXPECT_EQ(S().ToolTip.Delay, 0u);
        EXPECT_TRUE(Visible());
        EXPECT_EQ(Shown(), text);
        // The control records the tip's corner in screen coordinates, so the client corner of the
        // text part is converted before comparing.
        const RECT part = TextPart(n, c);
        const POINT corner = ScreenOf({part.left, part.top});
        EXPECT_EQ(S().ToolTip.X, corner.x);
        EXPECT_EQ(S().ToolTip.Y, corner.y);
    }
    // Both halves are needed: item 0 says that no tip is shown or waiting, and the window check
    // catches one left on screen after the record was cleared.
    void ExpectNoTip() const {
        EXPECT_EQ(S().ToolTip.Item, 0u);
        EXPECT_FALSE(Visible());
    }
    // Gives the item an lParam, by which a test can see that a notification carries the data of
    // the right item.
    uint32_t InsertWithParam(LPCWSTR text, LPARAM param, uint32_t parentItem = 0) {
        TVINSERTSTRUCTW insert = Insertion(parentItem, TVI_LAST, TVIF_TEXT | TVIF_PARAM);
        insert.item.pszText = const_cast<LPWSTR>(text);
        insert.item.lParam = param;
        return InsertItem(insert);
    }
    void SetWidth(uint32_t c, int width) const { Send(TLM_SETCOLWIDTH, c, width); }
};

// Copies the text into a string of its own, because the notification's pointers need not stay
// valid after the handler returns. The column is read from cChildren and the tip's position from
// ptDrag.
TipRequest ReadRequest(const NMTREEVIEWW& nm) {
    TipRequest r;
    r.mask = nm.itemNew.mask;
    r.item = tltest::Num(nm.itemNew.hItem);
    r.state = nm.itemNew.state;
    r.stateMask = nm.itemNew.stateMask;
    r.text = nm.itemNew.pszText ? nm.itemNew.pszText : L"<null>";
    r.textMax = nm.itemNew.cchTextMax;
    r.column = nm.itemNew.cChildren;
    r.param = nm.itemNew.lParam;
    r.pt = nm.ptDrag;
    return r;
}

// ---------------------------------------------------------------------------
// When a tip is shown, where and with what

TEST_F(TipTest, ATextWiderThanItsTextPartLessFourPixelsGetsATipOverIt) {
    Create(kTree, 700, 200);
    AddColumn(200);
    AddColumn(200);
    AddColumn(100);
    const std::wstring text = L"Quarterly report, final version";
    const uint32_t n = Insert(0, text.c_str());
    SetCellText(n, 1, text.c_str());
    ItemLayout item;
    CellLayout cell;
    ASSERT_TRUE(LayoutItem(S(), n, item));
    ASSERT_TRUE(LayoutCell(S(), n, 1, cell));
    // The narrowest case takes 20 pixels off the text width; with more than 40 to start from,
    // enough is left for the hover point three pixels into the text.
    ASSERT_GT(item.textWidth, 40);

    // slack: the text part's width minus the text's.
    struct Case {
        uint32_t column;
        // Negative when the column cuts the text off, positive when there is room to spare.
        int slack;
        bool tip;
    };
    // The limit lies between 4 and 5 in both kinds of column: a text with four spare pixels still
    // gets a tip, one with five does not.
    const Case cases[] = {{0, -20, true}, {0, 4, true}, {0, 5, false}, {0, 40, false},
                          {1, -20, true}, {1, 4, true}, {1, 5, false}, {1, 40, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "column " << k.column << ", slack " << k.slack);
        // Column 0's last pixel is its grid line.
        if (k.column == 0) SetWidth(0, item.textWidth + k.slack + TextPartLeft(item.textLeft) + 1);
        else SetWidth(1, cell.textWidth + k.slack);
        const RECT part = TextPart(n, k.column);
        // Makes sure the widths set above really produce the slack that the case is about;
        // otherwise a pass at 4 or 5 would prove nothing about the limit.
        ASSERT_EQ(part.right - part.left, (k.column ? cell.textWidth : item.textWidth) + k.slack);

        // Leaving the row first drops the tip of the previous case, so that the next hover is
        // judged with the new width.
        Hover({10, S().HeaderHeight + 3 * S().ItemHeight});   // below the rows: no tip
        ExpectNoTip();
        HoverText(n, k.column);
        if (k.tip) {
            ExpectTip(n, k.column, text);
            EXPECT_TRUE(TipFontIs(S().Font));
        } else {
            ExpectNoTip();
        }
        Check();
    }
}

TEST_F(TipTest, AnItemRunningPastTheWindowsRightEdgeGetsATip) {
    const std::wstring text = L"A name that runs on and on";
    // The same text and columns are used in both windows, so the window's right edge is what makes
    // the difference.
    for (const int clientWidth : {500, 120}) {
        SCOPED_TRACE(testing::Message() << "client width " << clientWidth);
        Create(kTree, clientWidth, 200);
        AddColumn(400);   // wide enough for the text
        AddColumn(100);
        const uint32_t n = Insert(0, text.c_str());
        ItemLayout lay;
        ASSERT_TRUE(LayoutItem(S(), n, lay));
        // Proves that the column leaves at least the five spare pixels a text needs to go without
        // a tip, so the column cannot be the reason for one.
        ASSERT_LT(lay.textLeft + lay.textWidth + 5, 400);
        HoverText(n, 0);
        // The margin of four pixels holds against the window edge as well: a text ending at 200
        // needs a client width above 204 to have no tip.
        if (lay.textLeft + lay.textWidth + 4 < clientWidth) {
            ExpectNoTip();
        } else {
            ExpectTip(n, 0, text);
        }
    }
}

TEST_F(TipTest, MovingToAnotherCutCellOfTheRowMovesTheTipAtOnce) {
    Create(kTree, 600, 200);
    AddColumn(60);
    AddColumn(70);
    AddColumn(70);
    const uint32_t n = Insert(0, L"A long name that does not fit");
    // The item is bold and the first cell is made normal again below, so the tip has to change its
    // font along with its text when it moves.
    SetState(n, 0, TVIS_BOLD, TVIS_BOLD);
    SetCellText(n, 1, L"Second cell, cut off as well");
    SetCellText(n, 2, L"Third cell, also too long");
    SetState(n, 1, 0, TVIS_BOLD);   // a new cell took the item's bold

    HoverText(n, 0);
    ExpectTip(n, 0, L"A long name that does not fit");
    EXPECT_TRUE(TipFontIs(S().BoldFont));
    EXPECT_FALSE(TipFontIs(S().Font));
    // Kept to compare with the next tips: the distance between two tip windows must equal the
    // distance between their text parts, whatever margin the tooltip adds.
    const RECT first = TipRect();

    HoverText(n, 1);
    ExpectTip(n, 1, L"Second cell, cut off as well");
    EXPECT_TRUE(TipFontIs(S().Font));
    const RECT second = TipRect();
    EXPECT_EQ(second.left - first.left, TextPart(n, 1).left - TextPart(n, 0).left);
    // Both cells are in one row, so the tip moves sideways and not up or down.
    EXPECT_EQ(second.top, first.top);

    HoverText(n, 2);
    ExpectTip(n, 2, L"Third cell, also too long");
    EXPECT_EQ(TipRect().left - second.left, TextPart(n, 2).left - TextPart(n, 1).left);
    Check();
}

TEST_F(TipTest, TheNextTickHidesATipTheMouseHasLeft) {
    Create(kTree, 300, 200);
    AddColumn(80);
    AddColumn(80);
    const uint32_t cut = Insert(0, L"A long name that does not fit");
    const uint32_t fits = Insert(0, L"Short");
    // Where the cursor goes without a mouse message reaching the control.
    const std::vector<std::function<void()>> leaves = {
        [&] { CursorAway(); },
        [&] { ::SetCursorPos(ScreenOf(LabelPoint(fits, 0)).x, ScreenOf(LabelPoint(fits, 0)).y); },
    };
    for (size_t k = 0; k < leaves.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "leaving by way " << k);
        HoverText(cut, 0);
        ExpectTip(cut, 0, L"A long name that does not fit");
        // A tick by itself must not hide the tip; the cursor has to have left the cell.
        Tick();   // the mouse is still there
        ExpectTip(cut, 0, L"A long name that does not fit");

        leaves[k]();
        EXPECT_TRUE(Visible()) << "no message came yet";
        Tick();
        ExpectNoTip();
        // The timer has nothing left to watch once the tip is gone, so it must have been stopped
        // by the control.
        EXPECT_FALSE(TimerWasRunning());
        Check();
    }
}

TEST_F(TipTest, TheTextsOfSeveralLinesAreShownWholeOneLineALine) {
    Create(kTree, 700, 200);
    AddColumn(300);
    AddColumn(300);
    AddColumn(40);
    // Wide columns: only the line feeds make these texts count as cut off.
    const std::wstring one = L"WWWWWW";
    // Two and three copies of the same line, so that width and height can be compared with those
    // of a single line.
    const std::wstring two = one + L"\n" + one;
    const std::wstring three = two + L"\n" + one;
    const uint32_t a = Insert(0, L"Name\nsecond line");
    const uint32_t b = Insert(0, L"Other");
    SetCellText(a, 1, two.c_str());
    SetCellText(b, 1, three.c_str());
    SetCellText(a, 2, one.c_str());   // cut off by its column

    HoverText(a, 0);
    ExpectTip(a, 0, L"Name\nsecond line");

    HoverText(a, 2);
    ExpectTip(a, 2, one);
    // The tip of one line is the measure for the two below. Its text has no line feed, so it gets
    // a tip because its column is 40 pixels wide.
    const RECT r1 = TipRect();
    HoverText(a, 1);
    ExpectTip(a, 1, two);
    const RECT r2 = TipRect();
    HoverText(b, 1);
    ExpectTip(b, 1, three);
    const RECT r3 = TipRect();
    // Each line feed starts a line: as wide as one line (no glyph for the
    // line feed, no joined lines), one line height more per line.
    EXPECT_EQ(r2.right - r2.left, r1.right - r1.left);
    EXPECT_EQ(r3.right - r3.left, r1.right - r1.left);
    // Subtracting cancels the tooltip's margins and leaves the height of one line. Tips 20 and 36
    // pixels high give 16, and the third must then be 52.
    const int lineHeight = (r2.bottom - r2.top) - (r1.bottom - r1.top);
    // Without this, three tips of equal height would pass the comparison that follows, as 0 equals
    // 0.
    EXPECT_GT(lineHeight, 5);
    EXPECT_EQ((r3.bottom - r3.top) - (r2.bottom - r2.top), lineHeight);
}

// A cell draws its line breaks as spaces, yet once painted its tip shows
// the text with its breaks: CR LF and LF each start a line, in the tree
// column and in a cell.
TEST_F(TipTest, APaintedCellsTipKeepsItsLineBreaks) {
    Create(kTree, 700, 200);
    AddColumn(300);
    AddColumn(300);
    AddColumn(40);
    const std::wstring one = L"WWWWWW";
    const std::wstring crlf = one + L"\r\n" + one;
    const std::wstring lf = one + L"\n" + one;
    const uint32_t a = Insert(0, crlf.c_str());
    SetCellText(a, 1, lf.c_str());
    const uint32_t b = Insert(0, L"Short");
    SetCellText(b, 2, one.c_str());   // one line, cut off by its column
    // Has to come before the hovers: the test is about texts that have already been through
    // drawing.
    Paint();

    HoverText(b, 2);
    ExpectTip(b, 2, one);
    // The size of a tip with a single line. Lines joined by a space would make the tip wider than
    // this, and a lost break would leave it no higher.
    const RECT single = TipRect();
    for (const uint32_t c : {0u, 1u}) {
        SCOPED_TRACE(c);
        HoverText(a, c);
        ExpectTip(a, c, c == 0 ? crlf : lf);
        const RECT r = TipRect();
        EXPECT_EQ(r.right - r.left, single.right - single.left) << "as wide as one of its lines";
        EXPECT_GT(r.bottom - r.top, single.bottom - single.top + 5) << "two lines high";
    }
}

TEST_F(TipTest, CallbackTextsAreAskedForAndMeasuredEachTime) {
    Create(kTree, 300, 200);
    AddColumn(100);
    AddColumn(100);
    // The answer depends on the item's lParam: 1 gets a text that is too wide for the column, 2
    // one that fits.
    AnswerTextsWith([](LPARAM p) -> std::wstring { return p == 1 ? L"A callback text wider than its column" : L"Fits"; });
    const uint32_t wide = tltest::TreeListFixture::InsertCallback(1);
    const uint32_t narrow = tltest::TreeListFixture::InsertCallback(2);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Emptying the record makes the second round prove that the text is asked for again and
        // not remembered from the first.
        parent->Clear();
        HoverText(wide, 0);
        ExpectTip(wide, 0, L"A callback text wider than its column");
        const auto asked = parent->Of(TVN_GETDISPINFOW);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().itemNew, wide);
        HoverText(narrow, 0);
        ExpectNoTip();
    }
}

TEST_F(TipTest, InfoTipsShowTheWholeTextAsTheParentLeavesOrChangesIt) {
    Create(kTree | TVS_INFOTIP, 400, 200);
    AddColumn(300);
    AddColumn(50);
    // Longer than the buffer of 1024 characters offered to the parent, so it must arrive cut to
    // 1023 characters and a terminating null.
    const std::wstring longText(1500, L'x');
    const uint32_t shortItem = InsertWithParam(L"Short", 77);
    const uint32_t longItem = InsertWithParam(longText.c_str(), 78);

    struct Case {
        uint32_t item;
        const wchar_t* answer;   // null: the parent leaves the text
        std::wstring tip;        // empty: no tip
        std::wstring offered;
    };
    // The short text fits its column and still gets a tip, so the rule about cut texts does not
    // apply to info tips. An empty answer is how the parent suppresses the tip.
    const Case cases[] = {
        {shortItem, nullptr, L"Short", L"Short"},
        {shortItem, L"About Short", L"About Short", L"Short"},
        {shortItem, L"", L"", L"Short"},
        {longItem, nullptr, longText.substr(0, 1023), longText.substr(0, 1023)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "item " << k.item << " answer " << (k.answer ? "given" : "none"));
        std::vector<TipRequest> requests;
        parent->onNotify = [&](NMHDR* h) -> LRESULT {
            if (h->code != TVN_GETINFOTIPW) return 0;
            auto* nm = reinterpret_cast<NMTVGETINFOTIPW*>(h);
            TipRequest r;
            r.item = tltest::Num(nm->hItem);
            r.param = nm->lParam;
            r.text = nm->pszText;
            r.textMax = nm->cchTextMax;
            requests.push_back(r);
            // Writes into the control's buffer; lstrcpynW stops at cchTextMax, terminating null
            // included.
            if (k.answer) lstrcpynW(nm->pszText, k.answer, nm->cchTextMax);
            return 0;
        };
        // There are two items, so this point lies below the rows. Coming back from there makes the
        // hover a new arrival, which must ask the parent exactly once.
        Hover({10, S().HeaderHeight + 5 * S().ItemHeight});
        HoverText(k.item, 0);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].item, k.item);
        EXPECT_EQ(requests[0].param, k.item == shortItem ? 77 : 78);
        EXPECT_EQ(requests[0].text, k.offered);
        EXPECT_EQ(requests[0].textMax, 1024);
        if (k.tip.empty()) ExpectNoTip();
        else ExpectTip(k.item, 0, k.tip);
    }
}

TEST_F(TipTest, TheTextBufferGrowsInStepsOf256AndAFailedGrowthShowsNoTip) {
    Create(kTree, 300, 200);
    AddColumn(100);
    AddColumn(100);
    const uint32_t n = Insert(0, L"Row");
    struct Case {
        size_t length;
        uint32_t capacity;
    };
    // The capacity is the length plus the terminating null, rounded up to a multiple of 256: 255 +
    // 1 fits in 256, 256 + 1 needs 512, and 1500 + 1 = 1501 needs 1536. The lengths rise, so a
    // buffer left over from an earlier case is never larger than expected.
    const Case cases[] = {{255, 256}, {256, 512}, {300, 512}, {600, 768}, {1500, 1536}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "length " << k.length);
        // Each length gets a different letter, for example v for 255 and w for 256, so a text left
        // from the previous case would be noticed.
        const std::wstring text(k.length, static_cast<wchar_t>(L'a' + k.length % 26));
        SetCellText(n, 1, text.c_str());
        HoverText(n, 0);   // another cell first
        HoverText(n, 1);
        ExpectTip(n, 1, text);
        EXPECT_EQ(S().ToolTip.TextCapacity, k.capacity);
    }

    // A copy of the characters, since the comparison after the failed growth needs the text as it
    // was before.
    const std::wstring before = S().ToolTip.Text;
    // Set while memory can still be had: 2001 characters need more than the present 1536, so the
    // growth falls to the hover below.
    SetCellText(n, 1, std::wstring(2000, L'z').c_str());
    HoverText(n, 0);
    // Allocations fail from construction to the end of the block. The destructor lifts the limit
    // even if the block is left early, so later tests are not starved.
    struct Budget {
        Budget() { g_treeListAllocBudget = 0; }
        ~Budget() { g_treeListAllocBudget = -1; }
    };
    {
        const Budget none;
        HoverText(n, 1);
    }
    ExpectNoTip();
    // A failed growth leaves the old buffer and its contents in place instead of freeing them
    // first.
    EXPECT_EQ(S().ToolTip.TextCapacity, 1536u);
    EXPECT_EQ(std::wstring(S().ToolTip.Text), before);
    // The mouse has not been anywhere else in between, so the failed attempt must not have marked
    // this cell as dealt with.
    HoverText(n, 1);   // with memory again
    ExpectTip(n, 1, std::wstring(2000, L'z'));
    Check();
}

// ---------------------------------------------------------------------------
// The parent's tips

TEST_F(TipTest, TheParentIsAskedFirstAndItsZeroLeavesTheControlsOwnRule) {
    Create(kTree, 600, 200);
    AddColumn(250);
    AddColumn(60);
    AddColumn(100);
    SetExStyle(TLX_PARENTTIPS);
    const uint32_t n = InsertWithParam(L"Alpha", 41);
    SetCellText(n, 1, L"A cell text cut off by its column");
    // Makes the cell's state differ from the item's, which shows whose state the request carries.
    SetState(n, 1, TVIS_BOLD, TVIS_BOLD);
    std::vector<TipRequest> requests;
    // Returning 0 declines, after which the control decides by its own rule for cut texts.
    parent->onNotify = [&](NMHDR* h) -> LRESULT {
        if (h->code == static_cast<UINT>(TLN_GETTOOLTIP)) requests.push_back(ReadRequest(*reinterpret_cast<NMTREEVIEWW*>(h)));
        return 0;
    };
    struct Case {
        uint32_t column;
        std::wstring text;   // offered to the parent
        int textMax;
        UINT state;
        bool tip;            // the control's own rule
    };
    const std::wstring cellText = L"A cell text cut off by its column";
    // The length offered leaves out the terminating null, so it is 5 for Alpha. A column without a
    // cell is still asked about, with an empty text and a state of 0.
    const Case cases[] = {
        {0, L"Alpha", 5, S().ItemTables[0].Items[n]->State, false},
        {1, cellText, static_cast<int>(cellText.size()), CellOf(S(), n, 1)->State, true},
        {2, L"", 0, 0, false},   // no cell
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "column " << k.column);
        requests.clear();
        HoverText(n, k.column);
        ASSERT_EQ(requests.size(), 1u);
        const TipRequest& r = requests[0];
        EXPECT_EQ(r.mask, 0x801Cu);
        EXPECT_EQ(r.item, n);
        EXPECT_EQ(r.state, k.state);
        EXPECT_EQ(r.stateMask, 0xFFFFFFFFu);
        EXPECT_EQ(r.text, k.text);
        EXPECT_EQ(r.textMax, k.textMax);
        EXPECT_EQ(r.column, static_cast<int>(k.column));
        // The lParam belongs to the item and is the same for each of its columns.
        EXPECT_EQ(r.param, 41);
        const RECT part = TextPart(n, k.column);
        // The parent is given the position in client coordinates, so no conversion to the screen
        // is made here.
        EXPECT_EQ(r.pt.x, part.left);
        EXPECT_EQ(r.pt.y, part.top);
        if (k.tip) ExpectTip(n, k.column, cellText);
        else ExpectNoTip();
    }
}

TEST_F(TipTest, ADelayedParentTipAppearsAfterItsTicksOnlyWhileTheMouseStays) {
    Create(kTree, 600, 200);
    AddColumn(250);
    AddColumn(150);
    SetExStyle(TLX_PARENTTIPS);
    const uint32_t now = Insert(0, L"Shown at once");
    const uint32_t later = Insert(0, L"Shown later");
    SetCellText(later, 1, L"one");
    // An immediate tip for `now`, one after 1200 ms for `later`, both at (5, 7).
    parent->onNotify = [&](NMHDR* h) -> LRESULT {
        if (h->code != static_cast<UINT>(TLN_GETTOOLTIP)) return 0;
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(h);
        const bool delayed = tltest::Num(nm->itemNew.hItem) == later;
        // The parent answers by putting its own pointer into the notification. Literals outlive
        // the call, which matters for the delayed tip, whose text is checked three ticks later.
        nm->itemNew.pszText = const_cast<LPWSTR>(delayed ? L"Later, from the parent" : L"At once, from the parent");
        nm->ptDrag = {5, 7};
        if (delayed) {
            // The delay goes into lParam, and the mask bit says that it is there. The immediate
            // tip leaves the bit unset.
            nm->itemNew.mask |= TLIF_TIPDELAY;
            nm->itemNew.lParam = 1200;
        }
        return 1;
    };
    // The parent gives the position in client coordinates and the control records it in screen
    // coordinates.
    const POINT at = ScreenOf({5, 7});
    for (const bool stays : {true, false}) {
        SCOPED_TRACE(stays ? "the mouse stays" : "the mouse leaves");
        HoverText(now, 0);
        EXPECT_EQ(S().ToolTip.Item, now);
        EXPECT_TRUE(Visible());
        EXPECT_EQ(Shown(), L"At once, from the parent");
        EXPECT_EQ(S().ToolTip.X, at.x);
        EXPECT_EQ(S().ToolTip.Y, at.y);

        HoverText(later, 1);
        EXPECT_EQ(S().ToolTip.Item, later);
        EXPECT_EQ(S().ToolTip.Column, 1u);
        // The delay is counted in timer ticks: 1200 ms become 3.
        EXPECT_EQ(S().ToolTip.Delay, 3u);
        EXPECT_FALSE(Visible()) << "the other cell's tip does not stay while this one waits";
        Tick();
        Tick();
        // Two ticks bring the count from 3 to 1, still one short of showing the tip.
        EXPECT_EQ(S().ToolTip.Delay, 1u);
        EXPECT_FALSE(Visible());
        // The cursor leaves just before the tick that would show the tip, so this tick has to look
        // at the cursor before showing anything.
        if (!stays) CursorAway();
        Tick();
        if (stays) {
            EXPECT_EQ(S().ToolTip.Item, later);
            EXPECT_EQ(S().ToolTip.Delay, 0u);
            EXPECT_TRUE(Visible());
            EXPECT_EQ(Shown(), L"Later, from the parent");
            EXPECT_EQ(S().ToolTip.X, at.x);
            EXPECT_EQ(S().ToolTip.Y, at.y);
            // A tip shown after its delay still goes when the mouse leaves.
            CursorAway();
            Tick();
        }
        // Both rounds end the same way, whether the tip was shown and left or never appeared, and
        // the second round starts with no tip pending.
        ExpectNoTip();
        EXPECT_FALSE(TimerWasRunning());
    }
}

// ---------------------------------------------------------------------------
// The tip window

TEST_F(TipTest, MouseMessagesOnTheTipActOnTheCellBeneath) {
    Create(kTree, 300, 200);
    AddColumn(90);
    AddColumn(90);
    AddColumn(90);
    const uint32_t n = Insert(0, L"A parent item with a long name");
    // The child makes the item expandable, so that a double click has a visible effect.
    Insert(n, L"child");
    SetCellText(n, 1, L"A cell text that is long");
    for (const uint32_t c : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "column " << c);
        // The double click toggles the item: the round for column 0 expands it and the round for
        // column 1 collapses it again.
        const bool expandedBefore = (State(n) & TVIS_EXPANDED) != 0;
        HoverText(n, c);
        ASSERT_TRUE(Visible());
        const POINT click = LabelPoint(n, c);
        // The message to the tip needs the point in the tip's own client coordinates, so it goes
        // from the tree to the screen and from there to the tip.
        POINT onTip = ScreenOf(click);
        ::ScreenToClient(Tip(), &onTip);
        const LPARAM pos = MAKELPARAM(onTip.x, onTip.y);

        ::SendMessageW(Tip(), WM_MOUSEMOVE, 0, pos);   // the same cell: the tip stays
        ExpectTip(n, c, c ? L"A cell text that is long" : L"A parent item with a long name");
        parent->Clear();
        ::SendMessageW(Tip(), WM_LBUTTONDBLCLK, MK_LBUTTON, pos);
        ::SendMessageW(Tip(), WM_LBUTTONUP, 0, pos);
        const auto doubles = parent->Of(NM_DBLCLK);
        ASSERT_EQ(doubles.size(), 1u);
        EXPECT_EQ(doubles[0].itemNew, n);
        EXPECT_EQ(doubles[0].columnNew, static_cast<int>(c));
        // The control must report the point in its own client coordinates, which shows that the
        // position was converted back on the way from the tip.
        EXPECT_EQ(doubles[0].ptDrag.x, click.x);
        EXPECT_EQ(doubles[0].ptDrag.y, click.y);
        EXPECT_NE((State(n) & TVIS_EXPANDED) != 0, expandedBefore);
        EXPECT_EQ(Send(TVM_GETNEXTITEM, TVGN_CARET), static_cast<LRESULT>(n));
        Check();
    }
    // The tip never keeps the focus.
    ::SetFocus(tree);
    ::SetFocus(Tip());
    // Giving the focus to the tip must end with the tree having it, or keys would go to a window
    // that cannot use them.
    EXPECT_EQ(::GetFocus(), tree);
}

TEST_F(TipTest, TheCellBeingEditedShowsNoTip) {
    Create(kTree, 300, 200);
    AddColumn(80);
    AddColumn(80);
    const uint32_t n = Insert(0, L"A long name that does not fit");
    SetCellText(n, 1, L"A long cell text that does not fit");
    const std::wstring texts[] = {L"A long name that does not fit", L"A long cell text that does not fit"};
    for (const uint32_t c : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "edited column " << c);
        HoverText(n, c);
        ExpectTip(n, c, texts[c]);
        // Writes the edit state directly instead of starting an edit, so the test covers the tip's
        // rule alone, with no edit window involved.
        S().Edit.Item = n;
        S().Edit.Column = c;
        HoverText(n, c);   // the tip shown before the edit began goes
        ExpectNoTip();
        // 1 - c is the other of the two columns. The rule goes by item and column together, so
        // editing one cell does not silence the row.
        HoverText(n, 1 - c);   // the other cell of the row keeps its tip
        ExpectTip(n, 1 - c, texts[1 - c]);
        HoverText(n, c);
        ExpectNoTip();
        // Item 0 means that nothing is being edited. It is set by hand because there is no real
        // edit that could end.
        S().Edit.Item = 0;
        S().Edit.Column = 0;
    }
}

TEST_F(TipTest, TheToolTipsStyleMakesTheTipWindowOrHidesTheTip) {
    // SetWindowLongW replaces the whole style, so the child and visible bits must be passed along
    // with the tree's own.
    const DWORD style = WS_CHILD | WS_VISIBLE | kTree;
    Create(kTree | TVS_NOTOOLTIPS, 300, 200);
    AddColumn(80);
    AddColumn(80);
    const uint32_t n = Insert(0, L"A long name that does not fit");
    // No tooltip window exists as long as the style forbids tips.
    EXPECT_EQ(Send(TVM_GETTOOLTIPS), 0);
    HoverText(n, 0);
    EXPECT_EQ(S().ToolTip.Item, 0u);

    ::SetWindowLongW(tree, GWL_STYLE, static_cast<LONG>(style));
    // Clearing the style bit must have made the window by now, without waiting for the first
    // hover.
    const HWND own = reinterpret_cast<HWND>(Send(TVM_GETTOOLTIPS));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own, S().ToolTip.Own);
    wchar_t name[64] = {};
    ::GetClassNameW(own, name, 64);
    EXPECT_STREQ(name, TOOLTIPS_CLASSW);
    EXPECT_EQ(::GetWindowLongPtrW(own, GWLP_ID), 2);
    HoverText(n, 0);
    ExpectTip(n, 0, L"A long name that does not fit");

    ::SetWindowLongW(tree, GWL_STYLE, static_cast<LONG>(style | TVS_NOTOOLTIPS));
    ExpectNoTip();
    // Forbidding tips hides the tip but keeps its window, so the handle stays the same.
    EXPECT_EQ(reinterpret_cast<HWND>(Send(TVM_GETTOOLTIPS)), own);
    HoverText(n, 0);
    EXPECT_EQ(S().ToolTip.Item, 0u);

    // With no tooltip in use, tips wanted again take the control's own
    // window back instead of making a second one.
    EXPECT_EQ(reinterpret_cast<HWND>(Send(TVM_SETTOOLTIPS, 0)), own);
    ::SetWindowLongW(tree, GWL_STYLE, static_cast<LONG>(style));
    // The same handle as before shows that no second window was made, which would have left the
    // first without a user.
    EXPECT_EQ(reinterpret_cast<HWND>(Send(TVM_GETTOOLTIPS)), own);
    EXPECT_EQ(S().ToolTip.Own, own);
    HoverText(n, 0);
    ExpectTip(n, 0, L"A long name that does not fit");
}

TEST_F(TipTest, TheControlDestroysTheTooltipItMadeAndNoOther) {
    // Ownership follows who made the window, not which one is in use, so the outcome must be the
    // same in both rounds.
    for (const bool backAgain : {false, true}) {
        SCOPED_TRACE(backAgain ? "its own tooltip set back" : "its own tooltip swapped out");
        Create(kTree, 300, 200);
        AddColumn(80);
        AddColumn(80);
        const uint32_t n = Insert(0, L"A long name that does not fit");
        HoverText(n, 0);
        const HWND own = reinterpret_cast<HWND>(Send(TVM_GETTOOLTIPS));
        ASSERT_TRUE(::IsWindowVisible(own));
        // Owned by the parent window, so destroying the tree does not take it along by Windows'
        // own rules; the test destroys it at the end.
        const HWND other = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 10, 10, parent->hwnd(),
                                             nullptr, nullptr, nullptr);
        ASSERT_NE(other, nullptr);

        // Setting a tooltip returns the one used before, which here is the control's own.
        EXPECT_EQ(reinterpret_cast<HWND>(Send(TVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(other))), own);
        EXPECT_EQ(reinterpret_cast<HWND>(Send(TVM_GETTOOLTIPS)), other);
        EXPECT_FALSE(::IsWindowVisible(own)) << "a tip left in the old window could not be hidden any more";
        // The record is cleared with the swap, since the tip it described belongs to the window no
        // longer in use.
        EXPECT_EQ(S().ToolTip.Item, 0u);
        if (backAgain) {
            EXPECT_EQ(reinterpret_cast<HWND>(Send(TVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(own))), other);
            HoverText(n, 0);
            ExpectTip(n, 0, L"A long name that does not fit");
        }
        // In the first round the control's own tooltip is out of use at this point and must still
        // be destroyed.
        DestroyTree();
        EXPECT_FALSE(::IsWindow(own));
        EXPECT_TRUE(::IsWindow(other));
        ::DestroyWindow(other);
    }
}

// ---------------------------------------------------------------------------
// What hides a tip

TEST_F(TipTest, AScrollHidesTheTipAtOnce) {
    Create(kTree, 300, 200);
    AddColumn(150);
    AddColumn(150);
    AddColumn(150);
    std::vector<uint32_t> items;
    for (int k = 0; k < 40; ++k) {
        // Forty rows in a window 200 pixels high, and columns wider in total than its 300 pixels,
        // leave room to scroll both ways.
        items.push_back(Insert(0, (L"Item number " + std::to_wstring(k) + L" with a name too long for it").c_str()));
    }
    SetWidth(0, 100);
    struct Case {
        const char* name;
        std::function<void()> act;
        // Whether the action really changes the scroll position. Scrolling up at the top does not,
        // and then the tip stays.
        bool moves;
    };
    // The wheel turns down by a negative delta, which has to be passed as a 16-bit word: -120
    // becomes 0xFF88.
    const Case cases[] = {
        {"line down", [&] { Send(WM_VSCROLL, SB_LINEDOWN); }, true},
        {"line right", [&] { Send(WM_HSCROLL, SB_LINERIGHT); }, true},
        {"wheel", [&] { Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA))); }, true},
        {"ensure visible, a row below", [&] { Send(TVM_ENSUREVISIBLE, 0, L(items.back())); }, true},
        {"ensure visible, a column right", [&] { Send(TVM_ENSUREVISIBLE, 2, L(items[0])); }, true},
        {"line up at the top", [&] { Send(WM_VSCROLL, SB_LINEUP); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Returns to the top left corner, because the previous case has scrolled and item 0 must
        // be in view for the hover.
        Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0));
        Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0));
        HoverText(items[0], 0);
        ExpectTip(items[0], 0, L"Item number 0 with a name too long for it");
        const int top = S().TopRow;
        const int x = S().ScrollX;
        k.act();
        // Checks the case itself before the tip: an action expected to scroll that did not would
        // make the next check meaningless.
        EXPECT_EQ(S().TopRow != top || S().ScrollX != x, k.moves);
        if (k.moves) ExpectNoTip();
        else EXPECT_TRUE(Visible());
        Check();
    }
}

TEST_F(TipTest, DeletingTheTipsItemHidesTheTip) {
    Create(kTree, 300, 200);
    AddColumn(80);
    AddColumn(80);
    struct Case {
        const char* name;
        // With this set, the item is removed as part of its parent's branch, without being named
        // in the message.
        bool deleteParent;   // the tip's item goes with its parent
        bool hides;
    };
    const Case cases[] = {{"the item", false, true}, {"its parent", true, true}, {"another item", false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Empties the tree of the previous round's items.
        Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        const uint32_t top = Insert(0, L"Top");
        const uint32_t n = Insert(top, L"A long child name that does not fit");
        const uint32_t other = Insert(0, L"Another");
        // The child has no row to hover over until its parent is expanded.
        ASSERT_TRUE(Expand(top));
        HoverText(n, 0);
        ExpectTip(n, 0, L"A long child name that does not fit");
        // The other item lies below the child, so deleting it leaves the child's row and the tip's
        // position unchanged.
        const uint32_t victim = k.hides ? (k.deleteParent ? top : n) : other;
        ASSERT_EQ(Send(TVM_DELETEITEM, 0, L(victim)), 1);
        if (k.hides) ExpectNoTip();
        else ExpectTip(n, 0, L"A long child name that does not fit");
        Check();
    }
}

}  // namespace
