// A survey in the real dialog while it runs: progress, a view that can be
// resized, "Stop" and Escape, closing mid-survey, and a second run. The
// directory query is slowed down so that the survey lasts long enough to
// be acted on from a timer that fires inside it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "KernelIf.h"

using namespace apptest;
using testsupport::DialogCatcher;
using testsupport::WindowText;

namespace {

// Twelve folders make kRows 1 + 12 * 3 + 1 = 38. The root's own row is in that number but not in
// the summary's count of entries, which is why the first test expects 37 there.
constexpr int kDirectories = 12;
constexpr size_t kRows = 1 + kDirectories * 3 + 1;  // the root row, each directory with two files, one file

decltype(KernelIf::CKernelIf::NtQueryDirectoryFile) g_realQuery = nullptr;

// Stands in the query slot of the dialog's function table. It passes its arguments and the result
// through unchanged, so only the time differs: 25 ms more for each call.
LONG NTAPI SlowQuery(HANDLE file, HANDLE event, KernelIf::PIO_APC_ROUTINE_T routine, PVOID context,
                     KernelIf::IO_STATUS_BLOCK_T* status, PVOID buffer, ULONG length, ULONG infoClass,
                     BOOLEAN single, KernelIf::UNICODE_STRING_T* name, BOOLEAN restart) {
    ::Sleep(25);
    return g_realQuery(file, event, routine, context, status, buffer, length, infoClass, single, name, restart);
}

class SlowDlg : public TestDlg {
protected:
    KernelIf::CKernelIf* CreateKernelIf() override {
        KernelIf::CKernelIf* table = TestDlg::CreateKernelIf();
        // The real function has to be saved before the slot is overwritten. This also needs an
        // unpatched table from the base class for each dialog: if the slot already held SlowQuery,
        // it would become its own target and recurse without end.
        g_realQuery = table->NtQueryDirectoryFile;
        table->NtQueryDirectoryFile = SlowQuery;
        return table;
    }
};

struct SlowTree : TempTree {
    SlowTree() : TempTree(TempFolder(L"ostrevin-slow")) {
        for (int d = 0; d < kDirectories; ++d) {
            const std::wstring dir = L"\\dir " + std::to_wstring(d);
            Dir(dir);
            File(dir + L"\\a.txt", 1);
            File(dir + L"\\b.txt", 2);
        }
        // The files add up to 12 * (1 + 2) + 1536 = 1572 bytes, the sum behind the size in the
        // summary the first test expects.
        File(L"\\top.txt", 1536);
    }
};

// Calls a function from a thread timer every 40 ms while it lives: inside
// a survey the timer fires only if the survey lets the dialog's messages
// through.
std::function<void()> g_onTick;
// A timer without a window is delivered when its own thread dispatches messages, so the function
// runs on the dialog's thread and may touch the controls and the test's locals without a lock.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    // KillTimer does not take back a timer message that is already queued, so a late tick can find
    // the function cleared.
    if (g_onTick) g_onTick();
}
// The function is held in one global, so only one Ticker may live at a time. Its scope also bounds
// the references its lambda captures.
struct Ticker {
    UINT_PTR id;
    explicit Ticker(std::function<void()> onTick) {
        g_onTick = std::move(onTick);
        id = ::SetTimer(nullptr, 0, 40, Tick);
    }
    ~Ticker() {
        ::KillTimer(nullptr, id);
        g_onTick = nullptr;
    }
};

std::wstring Status(HWND dlg) { return WindowText(::GetDlgItem(dlg, IDC_SURVEY_STATUS)); }
std::wstring ButtonText(HWND dlg) { return WindowText(::GetDlgItem(dlg, IDC_RUN_QUERY)); }

// A backward search that starts at position 0 can match only there, so this compares the beginning
// and does not scan the rest of the text.
bool StartsWith(const std::wstring& text, const std::wstring& start) { return text.rfind(start, 0) == 0; }

HTREEITEM RootRow(HWND tree) { return NextItem(tree, TVI_ROOT, TVGN_CHILD); }

size_t RowCount(HWND tree) { return static_cast<size_t>(::SendMessageW(tree, TVM_GETCOUNT, 0, 0)); }

}  // namespace

TEST(SurveyRun, ShowsProgressAndTakesResizingWhileItRunsThenASummary) {
    SlowTree disk;
    SlowDlg dlg;
    DialogCatcher catcher;
    // Sets keep each distinct text once, however many ticks saw it. Comparing one with a
    // single-element set proves both that a tick came and that no tick saw another text.
    std::set<std::wstring> progress, buttons, titles;
    LONG widthSeen = 0;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        HWND tree = dlg.m_TreeList.m_hWnd;
        {
            const Ticker ticker([&] {
                progress.insert(Status(hwnd));
                buttons.insert(ButtonText(hwnd));
                titles.insert(WindowText(hwnd));
                // Zero means not yet resized, so only the first tick resizes. SetWindowPos has the
                // dialog handle its new size before it returns, so the width read next is already
                // the one laid out in mid-survey.
                if (widthSeen == 0) {
                    ::SetWindowPos(hwnd, nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER);
                    RECT rc;
                    ::GetWindowRect(tree, &rc);
                    widthSeen = rc.right - rc.left;
                }
            });
            RunQuery(hwnd, disk.root());
        }
        RECT client;
        ::GetClientRect(hwnd, &client);
        // The view keeps a margin of 11 pixels at the left and at the right, so its width is the
        // client width less 22.
        EXPECT_EQ(widthSeen, client.right - 22) << "the view follows the dialog's size during the survey";
        EXPECT_EQ(ButtonText(hwnd), L"Run Query");
        EXPECT_EQ(WindowText(hwnd), L"Ostrevin");
        const std::wstring summary = Status(hwnd);
        // The 1572 bytes of the tree are 1.535 KB, which the summary shows as 1.53. The text after
        // the comma is left unchecked.
        EXPECT_TRUE(StartsWith(summary, L"Complete: 37 entries, 12 directories, 0 errors\n1.53 KB in files, "))
            << testing::PrintToString(summary);
        EXPECT_EQ(RowCount(tree), kRows);
        EXPECT_TRUE(IsExpanded(tree, RootRow(tree)));
    });
    EXPECT_TRUE(catcher.boxes().empty());
    EXPECT_EQ(buttons, std::set<std::wstring>{L"Stop"});
    EXPECT_EQ(titles, std::set<std::wstring>{L"Ostrevin"});
    size_t counting = 0;
    // The ticker's block has ended before the summary was written, so only texts from the running
    // survey are in the set, and a "Complete: " among them would be a failure.
    for (const std::wstring& text : progress) {
        EXPECT_TRUE(StartsWith(text, L"Surveying: ")) << testing::PrintToString(text);
        EXPECT_NE(text.find(L"\nReading " + disk.root()), std::wstring::npos) << testing::PrintToString(text);
        ++counting;
    }
    EXPECT_GE(counting, 2u) << "the progress changes while the survey runs";
}

// A deep path is shortened in the middle to the status line's width: the
// progress never wraps beyond its two lines, and the end of the path, the
// folder being read, stays in sight.
TEST(SurveyRun, ADeepPathIsShortenedToTheStatusLine) {
    TempTree disk(TempFolder(L"ostrevin-deep"));
    std::wstring deep;
    for (int level = 0; level < 4; ++level)
        deep += L"\\a folder name too long for the status line " + std::to_wstring(level);
    std::vector<std::wstring> directories{disk.root()};
    // Cuts the path before each later backslash and at its end. Each level is 45 characters long,
    // so the prefixes made are 45, 90, 135 and 180 long, and a parent exists before its child. The
    // scan starts at 1 because position 0 is itself a backslash.
    for (size_t at = 1; at <= deep.size(); ++at) {
        if (at == deep.size() || deep[at] == L'\\') directories.push_back(disk.Dir(deep.substr(0, at)));
    }
    // Sixteen folders at the deepest level keep the survey among long paths for many slowed calls,
    // so that the ticks can catch several different shortened texts.
    for (int leaf = 0; leaf < 16; ++leaf) {
        const std::wstring rel = deep + L"\\leaf " + std::to_wstring(leaf);
        directories.push_back(disk.Dir(rel));
        disk.File(rel + L"\\f.txt", 1);
    }
    SlowDlg dlg;
    DialogCatcher catcher;
    std::set<std::wstring> progress;
    int wrapped = 0;
    RunDialog(dlg, [&](HWND hwnd) {
        const DialogEnder ender{hwnd};
        HWND status = ::GetDlgItem(hwnd, IDC_SURVEY_STATUS);
        const Ticker ticker([&] {
            const std::wstring text = Status(hwnd);
            progress.insert(text);
            // The text as the static lays it out: word-wrapped to its width.
            RECT client, needed;
            ::GetClientRect(status, &client);
            // DT_CALCRECT takes the width to wrap at from the rectangle passed in and extends its
            // bottom to fit the text, so it has to start as the control's client area.
            needed = client;
            HDC dc = ::GetDC(status);
            // A fresh device context holds the system's default font. Without the control's own
            // font the measured line breaks would not be those on the screen.
            const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(status, WM_GETFONT, 0, 0)));
            TEXTMETRICW metrics;
            ::GetTextMetricsW(dc, &metrics);
            ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                        DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            ::SelectObject(dc, old);
            ::ReleaseDC(status, dc);
            if (needed.bottom - needed.top > 2 * metrics.tmHeight) ++wrapped;
        });
        RunQuery(hwnd, disk.root());
    });
    EXPECT_TRUE(catcher.boxes().empty());
    EXPECT_EQ(wrapped, 0) << "a progress text took more than two lines";
    // What a shortened text keeps in front: the root up to and including its first backslash, then
    // the ellipsis, as in "Reading C:\…".
    const std::wstring head = L"Reading " + disk.root().substr(0, disk.root().find(L'\\') + 1) + L"\u2026";
    size_t shortened = 0;
    for (const std::wstring& text : progress) {
        // The ticker outlives RunQuery here, so a text from outside the survey may be in the set
        // and is passed over.
        if (!StartsWith(text, L"Surveying: ")) continue;
        const std::wstring reading = text.substr(text.find(L'\n') + 1);
        // The root and other short paths fit the line whole and have no ellipsis; only the cut
        // ones are checked and counted.
        if (reading.find(L'\u2026') == std::wstring::npos) continue;
        ++shortened;
        // This has to be an ASSERT, as the substr below would throw on a text shorter than the
        // head.
        ASSERT_TRUE(StartsWith(reading, head)) << testing::PrintToString(reading);
        const std::wstring end = reading.substr(head.size());
        EXPECT_EQ(end[0], L'\\') << "cut at a backslash: " << testing::PrintToString(reading);
        bool ofADirectory = false;
        // The kept end must be a true suffix of a folder's full path, and shorter than it. For
        // example "\leaf 1" matches the folder "leaf 1" but not "leaf 11".
        for (const std::wstring& dir : directories)
            ofADirectory |= dir.size() > end.size() && dir.compare(dir.size() - end.size(), end.size(), end) == 0;
        EXPECT_TRUE(ofADirectory) << "the end of a directory read: " << testing::PrintToString(reading);
    }
    EXPECT_GE(shortened, 2u);
}

TEST(SurveyRun, StopAndEscapeKeepTheRowsSoFarUnexpandedAndRunQueryWorksAgain) {
    const struct {
        const char* how;
        // The click is sent and takes effect inside the tick. The Escape key is posted, because
        // dialog keys are recognised as a message loop takes them from the queue; a sent key would
        // go straight to the edit box.
        std::function<void(HWND)> stop;
    } cases[] = {
        {"Stop", [](HWND dlg) { ::SendMessageW(::GetDlgItem(dlg, IDC_RUN_QUERY), BM_CLICK, 0, 0); }},
        {"Escape", [](HWND dlg) { ::PostMessageW(::GetDlgItem(dlg, IDC_DIRECTORY), WM_KEYDOWN, VK_ESCAPE, 0); }},
    };
    SlowTree disk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        SlowDlg dlg;
        DialogCatcher catcher;
        RunDialog(dlg, [&](HWND hwnd) {
            const DialogEnder ender{hwnd};
            HWND tree = dlg.m_TreeList.m_hWnd;
            int ticks = 0;
            {
                const Ticker ticker([&] {
                    // The fourth tick comes about 160 ms into the survey: late enough for some
                    // rows to have arrived, early enough for the listing to be unfinished. The
                    // equality makes the stop happen once, although ticks may go on.
                    if (++ticks == 4) c.stop(hwnd);
                });
                RunQuery(hwnd, disk.root());
            }
            // Escape could also close a dialog, and the checks below need its controls, hence an
            // ASSERT.
            ASSERT_TRUE(::IsWindowVisible(hwnd)) << "the dialog stays open";
            EXPECT_EQ(ButtonText(hwnd), L"Run Query");
            EXPECT_TRUE(StartsWith(Status(hwnd), L"Stopped, the listing is incomplete: "))
                << testing::PrintToString(Status(hwnd));
            const size_t kept = RowCount(tree);
            EXPECT_GT(kept, 1u);
            EXPECT_LT(kept, kRows);
            HTREEITEM root = RootRow(tree);
            EXPECT_FALSE(IsExpanded(tree, root)) << "a cut listing is not expanded";
            // Every row kept is whole; only listings read to the end are expanded.
            for (HTREEITEM row : Children(tree, root)) {
                EXPECT_NE(CellText(tree, row, 4), L"");
                EXPECT_NE(CellText(tree, row, 5), L"");
                if (IsExpanded(tree, row)) {
                    // A folder of this tree holds exactly a.txt and b.txt, so an expanded row with
                    // fewer children would be a listing shown as finished too early.
                    EXPECT_EQ(Children(tree, row).size(), 2u);
                }
            }

            // Runs without a ticker, so nothing stops it. The exact row count shows that the rows
            // kept from the stopped survey were replaced and not added to.
            RunQuery(hwnd, disk.root());
            EXPECT_EQ(RowCount(tree), kRows);
            EXPECT_TRUE(IsExpanded(tree, RootRow(tree)));
            EXPECT_TRUE(StartsWith(Status(hwnd), L"Complete: ")) << testing::PrintToString(Status(hwnd));
        });
        EXPECT_TRUE(catcher.boxes().empty());
    }
}

TEST(SurveyRun, ClosingOrEnterDuringASurveyStopsItAndEndsTheDialog) {
    const struct {
        const char* how;
        std::function<void(HWND)> end;
        // What RunDialog must return. The two values differ, so the result tells which way of
        // closing took effect.
        INT_PTR result;
    } cases[] = {
        {"close", [](HWND dlg) { ::PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"Enter", [](HWND dlg) { ::PostMessageW(::GetDlgItem(dlg, IDC_DIRECTORY), WM_KEYDOWN, VK_RETURN, 0); },
         IDOK},
    };
    SlowTree disk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        SlowDlg dlg;
        DialogCatcher catcher;
        size_t rowsWhenEnded = 0;
        // There is no DialogEnder in this callback: the dialog has to end by the case's own
        // action, or the result would prove nothing.
        const INT_PTR result = RunDialog(dlg, [&](HWND hwnd) {
            int ticks = 0;
            const Ticker ticker([&] {
                if (++ticks == 3) c.end(hwnd);
            });
            // Returns once the survey has stopped; the dialog then ends.
            RunQuery(hwnd, disk.root());
            // Counted while the dialog's window still exists; after RunDialog has returned there
            // is no tree to ask.
            rowsWhenEnded = RowCount(dlg.m_TreeList.m_hWnd);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_GT(rowsWhenEnded, 1u);
        EXPECT_LT(rowsWhenEnded, kRows) << "the survey stopped";
        EXPECT_TRUE(catcher.boxes().empty());
    }
}

namespace {

// One query call of the survey (the fourth) waits two seconds, as a
// sleeping disk or a far share would make it.
std::atomic<int> g_queryCalls{0};
// Written on the thread that makes the query and read by the ticks, the prober and AwaitStall,
// hence atomic.
std::atomic<bool> g_inStall{false};
decltype(KernelIf::CKernelIf::NtQueryDirectoryFile) g_stalledReal = nullptr;

LONG NTAPI StallingQuery(HANDLE file, HANDLE event, KernelIf::PIO_APC_ROUTINE_T routine, PVOID context,
                         KernelIf::IO_STATUS_BLOCK_T* status, PVOID buffer, ULONG length, ULONG infoClass,
                         BOOLEAN single, KernelIf::UNICODE_STRING_T* name, BOOLEAN restart) {
    // The atomic increment gives each call its own number, so exactly one call stalls even when
    // two workers query at once.
    if (++g_queryCalls == 4) {
        g_inStall = true;
        ::Sleep(2000);
        // Cleared before the real query runs, so a false flag does not yet mean that the call has
        // returned. AwaitStall waits a further 100 ms for that.
        g_inStall = false;
    }
    return g_stalledReal(file, event, routine, context, status, buffer, length, infoClass, single, name, restart);
}

class StallingDlg : public TestDlg {
protected:
    KernelIf::CKernelIf* CreateKernelIf() override {
        KernelIf::CKernelIf* table = TestDlg::CreateKernelIf();
        g_stalledReal = table->NtQueryDirectoryFile;
        table->NtQueryDirectoryFile = StallingQuery;
        // Starts the count afresh for each dialog. Otherwise only the first one in a test's loop
        // would reach a fourth call and stall.
        g_queryCalls = 0;
        return table;
    }
};

// Until the stalled call is over: the tree it reads is removed after.
void AwaitStall() {
    while (g_inStall) ::Sleep(10);
    ::Sleep(100);
}

}  // namespace

// While a worker waits in the stalled call the dialog answers every message
// within 100 ms, and the survey ends complete.
TEST(SurveyRun, TheWindowAnswersWhileAQueryCallWaits) {
    SlowTree disk;
    // These are positions in the thread box, where 0 is "Automatic", so 1 and 2 select one and two
    // workers. With a single worker nothing else of the survey can proceed during the stall.
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        StallingDlg dlg;
        DialogCatcher catcher;
        std::atomic<bool> surveying{true};
        std::atomic<int> unanswered{0};
        // Needs no atomic: only the prober changes it, and it is read after the join.
        int answered = 0;
        RunDialog(dlg, [&](HWND hwnd) {
            const DialogEnder ender{hwnd};
            ::SendDlgItemMessageW(hwnd, IDC_THREADS, CB_SETCURSEL, threads, 0);
            // The question must come from another thread, since a message sent from the dialog's
            // own thread would call the window procedure directly and be answered even if no
            // messages were being pumped.
            std::thread prober([&] {
                while (surveying) {
                    DWORD_PTR result = 0;
                    if (g_inStall) {
                        if (::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 100, &result)) ++answered;
                        else ++unanswered;
                    }
                    ::Sleep(20);
                }
            });
            RunQuery(hwnd, disk.root());
            // The flag has to fall before the join, or the prober would loop for ever. The join in
            // turn must come before the callback returns, as the thread uses its locals and the
            // window.
            surveying = false;
            prober.join();
            EXPECT_EQ(RowCount(dlg.m_TreeList.m_hWnd), kRows);
            EXPECT_TRUE(StartsWith(Status(hwnd), L"Complete: ")) << testing::PrintToString(Status(hwnd));
        });
        // With 20 ms between questions, two seconds allow at most about 100 of them; more than 20
        // leaves room for coarse timers and slow replies.
        EXPECT_GT(answered, 20) << "asked while the call waited";
        EXPECT_EQ(unanswered, 0);
        EXPECT_TRUE(catcher.boxes().empty());
    }
}

// "Stop" and closing, while a worker waits in the stalled call, take effect
// within 100 ms; the rows kept are whole and the cut listing unexpanded.
TEST(SurveyRun, StopAndClosingTakeEffectWhileAQueryCallWaits) {
    const struct {
        const char* how;
        std::function<void(HWND)> end;
        INT_PTR result;
    } cases[] = {
        {"Stop", [](HWND dlg) { ::SendMessageW(::GetDlgItem(dlg, IDC_RUN_QUERY), BM_CLICK, 0, 0); }, IDCANCEL},
        {"close", [](HWND dlg) { ::SendMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
    };
    SlowTree disk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        StallingDlg dlg;
        DialogCatcher catcher;
        ULONGLONG asked = 0, ended = 0;
        bool stoppedInStall = false;
        const INT_PTR result = RunDialog(dlg, [&](HWND hwnd) {
            const DialogEnder ender{hwnd};
            {
                const Ticker ticker([&] {
                    // Zero in asked means that nothing has been asked yet, so the action runs
                    // once, and only while the query is stalled.
                    if (asked == 0 && g_inStall) {
                        ::Sleep(200);  // well inside the call
                        // Checked again after the wait: 200 ms of a 2000 ms stall have passed, so
                        // the call should still be waiting. If it were not, the quick reaction
                        // measured would prove nothing.
                        stoppedInStall = g_inStall;
                        // Taken before the action, which is sent and handled at once, so its own
                        // time counts towards the 100 ms.
                        asked = ::GetTickCount64();
                        c.end(hwnd);
                    }
                });
                RunQuery(hwnd, disk.root());
                ended = ::GetTickCount64();
            }
            // After closing, the window may be gone or hidden; the checks below are for the dialog
            // that "Stop" leaves open.
            if (!::IsWindow(hwnd) || !::IsWindowVisible(hwnd)) return;
            EXPECT_EQ(ButtonText(hwnd), L"Run Query");
            EXPECT_TRUE(StartsWith(Status(hwnd), L"Stopped, the listing is incomplete: "));
            HWND tree = dlg.m_TreeList.m_hWnd;
            EXPECT_FALSE(IsExpanded(tree, RootRow(tree)));
            for (HTREEITEM row : Children(tree, RootRow(tree))) EXPECT_NE(CellText(tree, row, 4), L"");
        });
        // Without a stall asked would stay 0, and the difference below would be the whole time
        // since the system started.
        ASSERT_NE(asked, 0u) << "the call stalled during the survey";
        EXPECT_TRUE(stoppedInStall);
        EXPECT_LE(ended - asked, 100u);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(catcher.boxes().empty());
        // The worker may still have some 1.8 seconds to sleep. Going on at once would let the next
        // case take this old stall for its own, since both share g_inStall and the call counter.
        AwaitStall();
    }
}
