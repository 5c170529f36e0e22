// The survey engine: a pool of worker threads that open and list the
// directories of a survey ahead of the walk, several at once, while the
// walk itself (CDirectorySurvey) stays the one place that decides what is
// a row, in what order, and what is reported. The walk takes each
// directory's open handle and recorded answers from the engine as it
// reaches the directory, so rows, sink calls and error reports come out
// exactly as a walk that reads every directory itself would give them.
//
// A directory is read ahead once a listing read before it names it: the
// worker (or the walk, for a directory it reads itself) looks through
// every answer for subdirectories and queues them. A worker opens a
// queued directory relative to its parent's open handle, by the exact
// name of the listing, and asks the same queries with the same buffer
// sizes as the walk would. A directory the walk reaches before any worker
// has taken it is read by the walk itself.
//
// Memory is bounded: at most kListingsAhead listings are being read or
// held by workers and not yet emitted by the walk (left by it), and a
// worker pauses a listing while kListingBytesAhead bytes of its answers
// wait for the walk. Subdirectories named in waiting answers are queued
// as small records (path and name) only.
//
// The threads wake one another as seldom as they can, since a wait costs
// more than reading a small listing: the walk waits for a listing until
// it is read to its end or half of what a worker may hold of it waits,
// and after a small one a little longer, for more to be ready with it;
// paused workers go on once half of what they held is taken, or once the
// walk has left a quarter of the listings ahead.
//
// The workers share a reference-counted state with the engine: stopping
// or destroying the engine cancels every queued and unfinished listing,
// and a worker still inside a call finishes it on its own, closes what it
// opened and ends without touching anything else.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

#include "EntryRecord.h"
#include "FileServices.h"

namespace KernelIf { class CKernelIf; }

namespace Survey {

// The most threads a survey reads with.
inline constexpr unsigned kMaxSurveyThreads = 8;
// Listings read ahead by workers and not yet emitted by the walk, at most.
inline constexpr unsigned kListingsAhead = 128;
// Bytes of one listing's answers a worker holds for the walk before it waits.
inline constexpr size_t kListingBytesAhead = 256 * 1024;

// Whether the volume that holds path reports a seek penalty (a spinning
// disk), asked through the table's native device control. false when it
// cannot be asked or does not answer.
bool VolumeHasSeekPenalty(const KernelIf::CKernelIf* table, const std::wstring& path);

// The threads a survey of path reads with unless told otherwise: the
// logical processors, at most kMaxSurveyThreads, and 1 on a volume with a
// seek penalty, where reading directories at once is slower than one by one.
unsigned DefaultSurveyThreads(const KernelIf::CKernelIf* table, const std::wstring& path);

// A count given by the user, held between 1 and kMaxSurveyThreads.
unsigned ClampSurveyThreads(long long threads);

namespace engine {
struct Shared;
struct Listing;
}  // namespace engine

// One answer of a directory query as a worker got it.
struct ListingAnswer {
    LONG status = 0;
    ULONG bytes = 0;                 // the answer's length (0 unless the status is a success)
    ULONG bufferSize = 0;            // the size of the buffer it was asked with
    std::unique_ptr<BYTE[]> buffer;  // that buffer
};

class CSurveyEngine {
public:
    using ListingRef = std::shared_ptr<engine::Listing>;

    // threads is the survey's thread count: 1 reads everything in the
    // walk (no worker), n > 1 starts n - 1 workers beside the walk's own
    // thread. The table's entry points are copied: the table may go before
    // the workers do. files must outlive every worker (FileServices::System()
    // does; a test with other services calls Join before they go).
    CSurveyEngine(const KernelIf::CKernelIf* table, unsigned threads, FileServices& files = FileServices::System());
    ~CSurveyEngine();  // cancels and abandons workers still in a call
    CSurveyEngine(const CSurveyEngine&) = delete;
    CSurveyEngine& operator=(const CSurveyEngine&) = delete;

    unsigned Threads() const { return m_threads; }
    // Cancels everything and waits until every worker has ended.
    void Join();

    // The walk's side, called from one thread.
    //
    // The information class the workers' queries ask for: the walk's,
    // given before its survey starts.
    void SetInfoClass(InfoClass infoClass);
    //
    // A directory the walk opened itself: handle becomes the listing's,
    // closed when the walk and every worker that opens below it are done.
    ListingRef Live(HANDLE handle, std::wstring path);
    // The subdirectory with the given number (counting the directory
    // entries of its listing from 0, "." and ".." not counted) of parent:
    // the listing a worker opened (its handle, or INVALID_HANDLE_VALUE and
    // the error of the open), waiting while a worker is opening it. null
    // when no worker has taken it: the walk opens it itself.
    ListingRef Claim(const ListingRef& parent, unsigned number, HANDLE* handle, DWORD* error);
    // The next answer a worker read for listing, waiting for it; false
    // when no worker reads it or the worker asks no more (the walk then
    // asks the handle itself, which goes on where the worker stopped).
    bool NextAnswer(const ListingRef& listing, ListingAnswer* answer);
    // An answer the walk read itself: its subdirectories are queued.
    void Discover(const ListingRef& listing, const BYTE* buffer, ULONG bytes);
    // The walk has left listing: whatever is read ahead below it goes.
    void Release(ListingRef& listing);

private:
    std::shared_ptr<engine::Shared> m_shared;
    unsigned m_threads;
    HANDLE m_workers[kMaxSurveyThreads] = {};
    unsigned m_workerCount = 0;
};

}  // namespace Survey
