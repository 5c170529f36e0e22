#include "SurveyEngine.h"

#include <process.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "DirectoryRecord.h"
#include "EntryRecord.h"
#include "KernelIf.h"

namespace Survey {

namespace {

// The storage query for the seek penalty of a volume.
constexpr ULONG kIoctlStorageQueryProperty = 0x2D1400;
constexpr ULONG kStorageDeviceSeekPenaltyProperty = 7;
constexpr ULONG kPropertyStandardQuery = 0;
struct StoragePropertyQuery {
    ULONG propertyId;
    ULONG queryType;
    BYTE additionalParameters[1];
};
struct SeekPenaltyDescriptor {
    ULONG version;
    ULONG size;
    BOOLEAN incursSeekPenalty;
};

}  // namespace

bool VolumeHasSeekPenalty(const KernelIf::CKernelIf* table, const std::wstring& path) {
    if (!table || !table->NtDeviceIoControlFile || path.empty()) return false;
    std::wstring volume(path.size() + 2, L'\0');
    if (!::GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return false;
    volume.resize(wcslen(volume.c_str()));
    // "C:\" is asked as the device "\\.\C:"; a volume named otherwise
    // (a share, a mounted folder) by its path without the last backslash.
    if (!volume.empty() && volume.back() == L'\\') volume.pop_back();
    if (volume.size() == 2 && volume[1] == L':') volume = L"\\\\.\\" + volume;
    HANDLE device = ::CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (device == INVALID_HANDLE_VALUE) return false;
    StoragePropertyQuery query{kStorageDeviceSeekPenaltyProperty, kPropertyStandardQuery, {0}};
    SeekPenaltyDescriptor answer{};
    KernelIf::IO_STATUS_BLOCK_T io{};
    const LONG status = table->NtDeviceIoControlFile(device, nullptr, nullptr, nullptr, &io,
                                                     kIoctlStorageQueryProperty, &query, sizeof query, &answer,
                                                     sizeof answer);
    ::CloseHandle(device);
    return status >= 0 && io.Information >= sizeof answer && answer.incursSeekPenalty;
}

unsigned ClampSurveyThreads(long long threads) {
    return static_cast<unsigned>(std::clamp<long long>(threads, 1, kMaxSurveyThreads));
}

unsigned DefaultSurveyThreads(const KernelIf::CKernelIf* table, const std::wstring& path) {
    const unsigned logical = ClampSurveyThreads(table ? table->m_dwLogicalProcessors : 1);
    if (logical > 1 && VolumeHasSeekPenalty(table, path)) return 1;
    return logical;
}

namespace engine {

// An open handle, closed when the last listing that needs it lets it go.
struct OpenHandle {
    OpenHandle(HANDLE h, FileServices& f) : handle(h), files(f) {}
    ~OpenHandle() {
        if (handle != INVALID_HANDLE_VALUE) files.Close(handle);
    }
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;
    HANDLE handle;
    FileServices& files;
};

enum class State { Queued, Opening, Reading, Finished };

// Workers paused by the cap on listings ahead go on once the walk has
// left this many fewer than the cap: they are not woken for each one.
constexpr unsigned kAheadResume = kListingsAhead * 3 / 4;
// A walk that has waited for a small listing (one read to its end) waits
// a little longer, until this many more are ready, the workers can read
// no further, or kWakeWait has passed: it then waits once for many small
// listings instead of once for each, and a wait costs more than reading
// a small listing.
constexpr unsigned kWakeBatch = 16;
constexpr auto kWakeWait = std::chrono::milliseconds(10);

// One directory of the survey, as the engine knows it.
struct Listing {
    std::wstring path;                        // its full path
    size_t nameStart = 0;                     // where its name starts in path
    unsigned number = 0;                      // its number among its parent's subdirectories
    std::shared_ptr<OpenHandle> parent;       // the parent's handle, until this one is open
    std::shared_ptr<OpenHandle> handle;       // its own, once open
    DWORD openError = 0;
    State state = State::Queued;
    bool live = false;                        // the walk reads it itself
    bool cancelled = false;
    bool counted = false;                     // counted in Shared::ahead
    bool claimed = false;                     // the walk has taken it
    bool readyCounted = false;                // counted in Shared::readyListings
    bool paused = false;                      // its worker waits for the walk to take answers
    std::deque<ListingAnswer> answers;        // read by a worker, not yet taken by the walk
    size_t heldBytes = 0;                     // the sizes of their buffers
    std::deque<std::shared_ptr<Listing>> children;  // subdirectories found, not yet claimed, in order
    unsigned found = 0;                       // subdirectories found so far
    bool scanEnded = false;                   // a faulty record ended the listing: nothing more is found
};

struct Shared {
    Shared(const KernelIf::CKernelIf* table, FileServices& f)
        : files(f),
          query(table ? table->NtQueryDirectoryFile : nullptr),
          openFile(table ? table->ZwOpenFile : nullptr) {}

    FileServices& files;
    const KernelIf::PFN_NtQueryDirectoryFile query;
    const NativeOpenFile openFile;

    std::mutex lock;
    std::condition_variable workReady;    // a listing queued, room to read ahead, a stop
    std::condition_variable room;         // a paused listing's answers taken, or it is cancelled, or a stop
    std::condition_variable walkWaits;    // the listing the walk waits for is ready (and others with it)
    std::vector<std::shared_ptr<Listing>> queue;  // taken from the back
    unsigned ahead = 0;
    bool aheadFull = false;               // ahead reached the cap: workers wait until it is down to kAheadResume
    unsigned idleWorkers = 0;             // workers waiting for a listing to read
    unsigned busyWorkers = 0;             // workers opening or reading one
    unsigned readyListings = 0;           // listings ready (Ready) and not yet claimed by the walk
    const Listing* awaited = nullptr;     // the listing the walk waits for, until it is woken
    bool batching = false;                // the walk waits for more listings than awaited
    bool stopping = false;
    InfoClass infoClass = InfoClass::Both;  // the walk's, set between surveys

    // Whether the walk can go on with listing: it is read to its end, or
    // half of the answers a worker may hold wait.
    static bool Ready(const Listing& listing) {
        return listing.state == State::Finished || listing.heldBytes >= kListingBytesAhead / 2;
    }
    // Whether enough is ready for a walk that has waited to go on.
    bool BatchReady() const {
        return readyListings >= kWakeBatch || aheadFull || (busyWorkers == 0 && queue.empty());
    }
    void Cancel(Listing& listing);
    void Found(Listing& listing, const BYTE* buffer, ULONG bytes);
    void MarkReady(Listing& listing);
    void WakeWalk();
    void WaitFor(const Listing& listing, bool batch, std::unique_lock<std::mutex>& held);
    void Work();
    void Read(Listing& listing, std::unique_lock<std::mutex>& held);
};

// Counts listing as ready for the walk once it is; called with the lock held.
void Shared::MarkReady(Listing& listing) {
    if (listing.readyCounted || listing.claimed || listing.cancelled || !Ready(listing)) return;
    listing.readyCounted = true;
    ++readyListings;
}

// Wakes the walk when what it waits for is there; called with the lock
// held after anything that may make it so.
void Shared::WakeWalk() {
    if (!awaited || !Ready(*awaited) || (batching && !BatchReady())) return;
    awaited = nullptr;
    walkWaits.notify_one();
}

// The walk's wait for listing, with the lock held; batch: for more
// listings with it, when it is a small one.
void Shared::WaitFor(const Listing& listing, bool batch, std::unique_lock<std::mutex>& held) {
    if (Ready(listing)) return;
    awaited = &listing;
    batching = false;
    walkWaits.wait(held, [&] { return Ready(listing); });
    if (batch && listing.state == State::Finished && !BatchReady()) {
        awaited = &listing;
        batching = true;
        walkWaits.wait_for(held, kWakeWait, [this] { return BatchReady(); });
    }
    awaited = nullptr;
    batching = false;
}

// Cancels listing and everything found below it; called with the lock held.
void Shared::Cancel(Listing& listing) {
    // A worker paused on this listing goes on to end it.
    if (listing.paused) {
        listing.paused = false;
        room.notify_all();
    }
    listing.cancelled = true;
    listing.parent.reset();
    listing.answers.clear();
    listing.heldBytes = 0;
    if (listing.readyCounted) {
        listing.readyCounted = false;
        --readyListings;
    }
    for (auto& child : listing.children) Cancel(*child);
    listing.children.clear();
    if (listing.counted) {
        listing.counted = false;
        --ahead;
        if (aheadFull && ahead <= kAheadResume) {
            aheadFull = false;
            if (idleWorkers) workReady.notify_all();
        }
    }
}

// Queues the subdirectories an answer of listing names, in the order of
// the walk: records up to the first faulty one (where the walk stops
// reading the listing), "." and ".." left out. Called with the lock held.
void Shared::Found(Listing& listing, const BYTE* buffer, ULONG bytes) {
    if (listing.scanEnded || listing.cancelled) return;
    std::vector<std::shared_ptr<Listing>> found;
    for (ULONG at = 0; at < bytes;) {
        if (CheckEntryRecord(infoClass, buffer, bytes, at)) {
            listing.scanEnded = true;
            break;
        }
        EntryRecord record;
        DecodeCheckedRecord(infoClass, buffer + at, record);
        const std::wstring_view name = record.name;
        if ((record.attributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") {
            auto child = std::make_shared<Listing>();
            child->path.reserve(listing.path.size() + 1 + name.size());
            child->path = listing.path;
            child->path += L'\\';
            child->nameStart = child->path.size();
            child->path += name;
            child->number = listing.found++;
            child->parent = listing.handle;
            listing.children.push_back(child);
            found.push_back(std::move(child));
        }
        if (record.nextEntryOffset == 0) break;
        at += record.nextEntryOffset;
    }
    if (found.empty()) return;
    // Taken from the back: the first subdirectory goes last, so workers
    // read in the order the walk reaches them, deeper listings first.
    queue.insert(queue.end(), found.rbegin(), found.rend());
    if (!idleWorkers || aheadFull) return;
    if (found.size() == 1) workReady.notify_one();
    else workReady.notify_all();
}

void Shared::Work() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        if (queue.empty() || aheadFull) {
            // Nothing more to read for now: a walk waiting for more
            // listings than its own goes on.
            WakeWalk();
            ++idleWorkers;
            workReady.wait(held, [this] { return stopping || (!queue.empty() && !aheadFull); });
            --idleWorkers;
        }
        if (stopping) return;
        std::shared_ptr<Listing> listing = std::move(queue.back());
        queue.pop_back();
        if (listing->cancelled || listing->state != State::Queued) continue;
        listing->state = State::Opening;
        listing->counted = true;
        if (++ahead >= kListingsAhead) aheadFull = true;
        ++busyWorkers;
        std::shared_ptr<OpenHandle> parent = std::move(listing->parent);
        held.unlock();
        DWORD error = 0;
        HANDLE handle = INVALID_HANDLE_VALUE;
        const std::wstring_view name = std::wstring_view(listing->path).substr(listing->nameStart);
        if (openFile && parent) {
            handle = OpenInDirectory(openFile, parent->handle, name, FILE_FLAG_BACKUP_SEMANTICS, &error);
        } else {
            handle = files.Open(listing->path.c_str(), FILE_FLAG_BACKUP_SEMANTICS);
            if (handle == INVALID_HANDLE_VALUE) error = files.LastError();
        }
        parent.reset();
        auto opened = handle == INVALID_HANDLE_VALUE ? nullptr : std::make_shared<OpenHandle>(handle, files);
        held.lock();
        listing->handle = std::move(opened);
        listing->openError = error;
        listing->state = listing->handle ? State::Reading : State::Finished;
        if (listing->handle) Read(*listing, held);
        listing->state = State::Finished;
        --busyWorkers;
        MarkReady(*listing);
        WakeWalk();
    }
}

// Asks listing's queries as the walk would, until the walk would ask no
// more, the listing is cancelled or the engine stops; the answers wait in
// the listing for the walk. Called with the lock held; it is released
// around each query.
void Shared::Read(Listing& listing, std::unique_lock<std::mutex>& held) {
    ULONG size = kFirstBufferSize;
    bool first = true;         // no answer has fitted yet: the scan restarts
    unsigned emptyAnswers = 0;
    for (;;) {
        if (listing.heldBytes >= kListingBytesAhead) {
            listing.paused = true;
            room.wait(held, [&] { return stopping || listing.cancelled || !listing.paused; });
        }
        if (stopping || listing.cancelled || !query) return;
        const HANDLE handle = listing.handle->handle;
        const auto infoClassAsked = static_cast<ULONG>(infoClass);
        held.unlock();
        ListingAnswer answer;
        answer.bufferSize = size;
        answer.buffer.reset(new (std::nothrow) BYTE[size]);
        if (!answer.buffer) {
            // The walk reads on by itself and reports what it cannot do.
            held.lock();
            return;
        }
        KernelIf::IO_STATUS_BLOCK_T io{};
        answer.status = query(handle, nullptr, nullptr, nullptr, &io, answer.buffer.get(), size,
                              infoClassAsked, FALSE, nullptr, first ? TRUE : FALSE);
        if (answer.status >= 0) answer.bytes = static_cast<ULONG>(std::min<ULONG_PTR>(io.Information, size));
        const LONG status = answer.status;
        const ULONG bytes = answer.bytes;
        held.lock();
        if (stopping || listing.cancelled) return;
        if (status >= 0) Found(listing, answer.buffer.get(), bytes);
        listing.heldBytes += size;
        listing.answers.push_back(std::move(answer));
        if (Ready(listing)) {
            MarkReady(listing);
            WakeWalk();
        }
        if (status == kStatusInfoLengthMismatch || status == kStatusBufferOverflow) {
            if (size >= kNoGrowthFrom) return;
            size *= 2;
            continue;
        }
        if (status < 0 || listing.scanEnded) return;
        if (first) {
            first = false;
            emptyAnswers = bytes == 0 ? 1 : 0;
            continue;
        }
        if (bytes == 0 && ++emptyAnswers > 1) return;
        if (bytes != 0) emptyAnswers = 0;
    }
}

unsigned __stdcall WorkerMain(void* argument) {
    // The worker's own reference keeps the state alive until it ends.
    std::unique_ptr<std::shared_ptr<Shared>> shared(static_cast<std::shared_ptr<Shared>*>(argument));
    (*shared)->Work();
    return 0;
}

}  // namespace engine

CSurveyEngine::CSurveyEngine(const KernelIf::CKernelIf* table, unsigned threads, FileServices& files)
    : m_shared(std::make_shared<engine::Shared>(table, files)), m_threads(ClampSurveyThreads(threads)) {
    for (unsigned i = 1; i < m_threads; ++i) {
        auto* reference = new (std::nothrow) std::shared_ptr<engine::Shared>(m_shared);
        if (!reference) break;
        const uintptr_t thread = ::_beginthreadex(nullptr, 0, engine::WorkerMain, reference, 0, nullptr);
        if (thread == 0) {
            delete reference;
            break;
        }
        m_workers[m_workerCount++] = reinterpret_cast<HANDLE>(thread);
    }
}

CSurveyEngine::~CSurveyEngine() {
    {
        std::lock_guard<std::mutex> held(m_shared->lock);
        m_shared->stopping = true;
        for (auto& listing : m_shared->queue) m_shared->Cancel(*listing);
        m_shared->queue.clear();
        m_shared->workReady.notify_all();
        m_shared->room.notify_all();
    }
    for (unsigned i = 0; i < m_workerCount; ++i) ::CloseHandle(m_workers[i]);
}

void CSurveyEngine::Join() {
    {
        std::lock_guard<std::mutex> held(m_shared->lock);
        m_shared->stopping = true;
        m_shared->workReady.notify_all();
        m_shared->room.notify_all();
    }
    for (unsigned i = 0; i < m_workerCount; ++i) ::WaitForSingleObject(m_workers[i], INFINITE);
}

CSurveyEngine::ListingRef CSurveyEngine::Live(HANDLE handle, std::wstring path) {
    auto listing = std::make_shared<engine::Listing>();
    listing->path = std::move(path);
    listing->handle = std::make_shared<engine::OpenHandle>(handle, m_shared->files);
    listing->state = engine::State::Finished;
    listing->live = true;
    return listing;
}

CSurveyEngine::ListingRef CSurveyEngine::Claim(const ListingRef& parent, unsigned number, HANDLE* handle,
                                               DWORD* error) {
    if (!parent || m_workerCount == 0) return nullptr;
    std::unique_lock<std::mutex> held(m_shared->lock);
    auto& children = parent->children;
    while (!children.empty() && children.front()->number < number) {
        m_shared->Cancel(*children.front());
        children.pop_front();
    }
    if (children.empty() || children.front()->number != number) return nullptr;
    ListingRef listing = std::move(children.front());
    children.pop_front();
    if (listing->state == engine::State::Queued) {
        // No worker has it: the walk opens and reads it itself.
        m_shared->Cancel(*listing);
        return nullptr;
    }
    listing->claimed = true;
    if (listing->readyCounted) {
        listing->readyCounted = false;
        --m_shared->readyListings;
    }
    m_shared->WaitFor(*listing, true, held);
    *handle = listing->handle ? listing->handle->handle : INVALID_HANDLE_VALUE;
    *error = listing->openError;
    return listing;
}

bool CSurveyEngine::NextAnswer(const ListingRef& listing, ListingAnswer* answer) {
    if (!listing || listing->live) return false;
    std::unique_lock<std::mutex> held(m_shared->lock);
    if (listing->answers.empty()) m_shared->WaitFor(*listing, false, held);
    if (listing->answers.empty()) {
        // The worker asks no more: the walk goes on by itself and finds
        // the subdirectories of what it reads.
        listing->live = true;
        return false;
    }
    *answer = std::move(listing->answers.front());
    listing->answers.pop_front();
    // A worker paused on this listing is woken once half of what it held
    // is taken, not for every answer.
    listing->heldBytes -= answer->bufferSize;
    if (listing->paused && listing->heldBytes <= kListingBytesAhead / 2) {
        listing->paused = false;
        m_shared->room.notify_all();
    }
    return true;
}

void CSurveyEngine::SetInfoClass(InfoClass infoClass) {
    std::lock_guard<std::mutex> held(m_shared->lock);
    m_shared->infoClass = infoClass;
}

void CSurveyEngine::Discover(const ListingRef& listing, const BYTE* buffer, ULONG bytes) {
    if (!listing || m_workerCount == 0) return;
    std::lock_guard<std::mutex> held(m_shared->lock);
    m_shared->Found(*listing, buffer, bytes);
}

void CSurveyEngine::Release(ListingRef& listing) {
    if (!listing) return;
    {
        std::lock_guard<std::mutex> held(m_shared->lock);
        m_shared->Cancel(*listing);
    }
    listing.reset();
}

}  // namespace Survey
