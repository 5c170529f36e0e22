// A survey on a thread of its own: the walk (with its engine's workers)
// runs there and records every call it makes of its sink, and every error
// report, in batches; the thread that owns the real sink (the dialog's,
// with the tree-list) hands them on in the walk's order when it has time,
// and never waits on the disk. The walk names rows by numbers of its own,
// which the owner's side turns into the real sink's rows.
//
// The recorded calls are bounded: the walk waits while kQueuedCallsMost
// calls wait for the owner. A batch keeps its calls' texts in one store of
// its own, and batches handed on go back to the walk to be filled again,
// so recording a row takes no memory of its own once the first batches
// are made. A stopped survey hands on nothing more: the owner's side
// finishes the directories it had begun as a stopped walk does (each
// DirectoryDone, no ListingComplete), so the rows are a prefix of the
// complete survey's. The walk's thread then ends on its own; it shares
// nothing with the owner but a reference-counted state.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "DirectorySurvey.h"

namespace KernelIf { class CKernelIf; }

namespace Survey {

inline constexpr size_t kQueuedCallsMost = 65536;

namespace background { struct Shared; struct Batch; struct Open; }

class CBackgroundSurvey {
public:
    // Starts surveying path, its rows under parent (a row of the owner's
    // sink), with threads threads, asking the query for infoClass. table
    // must live as long as the process (a walk left inside a call may use
    // it after this object is gone).
    CBackgroundSurvey(KernelIf::CKernelIf* table, unsigned threads, std::wstring path, RowId parent,
                      InfoClass infoClass = InfoClass::Both);
    ~CBackgroundSurvey();  // stops the walk and leaves its thread to end on its own
    CBackgroundSurvey(const CBackgroundSurvey&) = delete;
    CBackgroundSurvey& operator=(const CBackgroundSurvey&) = delete;

    // Signalled when recorded calls wait or the walk has ended.
    HANDLE ReadyEvent() const;

    // Hands the recorded calls on to sink, and reports to report, in the
    // walk's order, batch by batch, for about budgetMs; it returns after a
    // report too (the report may have shown a box in which the user
    // stopped the survey). true once everything is handed on and the walk
    // has ended.
    bool Deliver(RowSink& sink, const ErrorReport& report, DWORD budgetMs);

    // Stops: the walk is told to stop, nothing more is handed on, and the
    // directories begun get their DirectoryDone. outOfMemory: the owner's
    // sink could take no more rows.
    // sink may be null (its window is gone): nothing is handed on.
    void Stop(RowSink* sink, bool outOfMemory = false);
    // Whether recorded calls wait to be handed on.
    bool Pending() const;

    // What has been handed on: the walk's totals as of the last batch (the
    // final ones once everything is), and the directory it was reading.
    const SurveyTotals& Totals() const { return m_totals; }
    std::wstring_view CurrentDirectory() const { return m_directory; }
    bool Over() const { return m_over; }

private:
    bool DeliverCall(RowSink& sink, const background::Batch& batch, size_t index, const ErrorReport& report);

    std::shared_ptr<background::Shared> m_shared;
    RowId m_parent;
    // The directories begun and not yet done, outermost first.
    std::vector<background::Open> m_open;
    SurveyTotals m_totals;
    std::wstring m_directory;
    bool m_over = false;
};

}  // namespace Survey
