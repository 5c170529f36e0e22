#include "BackgroundSurvey.h"

#include <process.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>

#include "SurveyEngine.h"

namespace Survey {

namespace background {

// A batch is handed to the owner once it holds this many calls, or this
// many milliseconds after the last.
constexpr size_t kBatchCalls = 512;
constexpr ULONGLONG kBatchMs = 10;
// The walk's number of the row its rows go under.
constexpr uintptr_t kTopNumber = 1;

// Batches kept for the walk to fill again once handed on; more are freed.
constexpr size_t kSpareBatches = 4;

// One call of the walk. Its texts lie in its batch's store from textStart:
// the path and the five cells after the name, each followed by a zero (the
// name is the path's end); a report's text.
struct Call {
    enum class Kind : unsigned char { Add, Complete, Done, Report };
    Kind kind = Kind::Add;
    bool directory = false;
    bool hasRecord = false;
    uintptr_t parent = 0;
    uintptr_t row = 0;
    size_t depth = 0;
    long long sizeBytes = -1;
    long long onDiskBytes = -1;
    unsigned long attributes = 0;
    unsigned long eaSize = 0;
    size_t nameLength = 0;
    size_t textStart = 0;
    size_t lengths[6] = {};  // the path's, then cells 1 to 5; a report's text's
    EntryRecord record;      // its name not kept (the path has it)
};

// Records row's values in call and appends its texts to store.
void Keep(Call& call, std::wstring& store, const SurveyRow& row) {
    call.depth = row.depth;
    call.directory = row.directory;
    call.sizeBytes = row.sizeBytes;
    call.onDiskBytes = row.onDiskBytes;
    call.attributes = row.attributes;
    call.eaSize = row.eaSize;
    call.hasRecord = row.record != nullptr;
    if (call.hasRecord) {
        call.record = *row.record;
        call.record.name = {};
    }
    call.nameLength = row.cells[0].size();
    call.textStart = store.size();
    call.lengths[0] = row.path.size();
    store.append(row.path);
    store += L'\0';
    for (int i = 1; i < 6; ++i) {
        call.lengths[i] = row.cells[i].size();
        store.append(row.cells[i]);
        store += L'\0';
    }
}

// The row call recorded, its texts in store.
SurveyRow View(const Call& call, std::wstring_view store) {
    SurveyRow row;
    row.path = store.substr(call.textStart, call.lengths[0]);
    row.cells[0] = row.path.substr(row.path.size() - std::min(call.nameLength, row.path.size()));
    size_t at = call.textStart + call.lengths[0] + 1;
    for (int i = 1; i < 6; ++i) {
        row.cells[i] = store.substr(at, call.lengths[i]);
        at += call.lengths[i] + 1;
    }
    row.depth = call.depth;
    row.directory = call.directory;
    row.sizeBytes = call.sizeBytes;
    row.onDiskBytes = call.onDiskBytes;
    row.attributes = call.attributes;
    row.eaSize = call.eaSize;
    if (call.hasRecord) row.record = &call.record;
    return row;
}

// The texts of call as they lie in store.
std::wstring_view TextsOf(const Call& call, std::wstring_view store) {
    size_t length = call.lengths[0] + 1;
    if (call.kind == Call::Kind::Add)
        for (int i = 1; i < 6; ++i) length += call.lengths[i] + 1;
    return store.substr(call.textStart, length);
}

struct Batch {
    std::vector<Call> calls;
    std::wstring texts;       // the calls' texts, one after another
    size_t next = 0;          // the calls before it are handed on
    SurveyTotals totals;      // the walk's, after the batch's last call
    std::wstring directory;   // the directory the walk was reading
    bool last = false;        // the walk has ended

    // Empties the batch, keeping its memory.
    void Clear() {
        calls.clear();
        texts.clear();
        next = 0;
        totals = SurveyTotals{};
        directory.clear();
        last = false;
    }
};

// A directory begun and not yet done, on the owner's side: the walk's row
// number, the sink's row and the call that added it, with its own texts.
struct Open {
    uintptr_t number;
    RowId row;
    Call added;
    std::wstring texts;
};

struct Shared {
    KernelIf::CKernelIf* table = nullptr;
    unsigned threads = 1;
    InfoClass infoClass = InfoClass::Both;
    std::wstring path;

    std::mutex lock;
    std::condition_variable room;   // the owner took calls, or the survey stops
    std::deque<Batch> ready;
    std::vector<Batch> spare;       // handed on, to be filled again
    size_t queuedCalls = 0;
    std::atomic<bool> stop{false};
    HANDLE event = nullptr;         // set when a batch is ready

    ~Shared() {
        if (event) ::CloseHandle(event);
    }
};

// The walk's sink: records each call in the batch being filled.
class RecordingSink : public RowSink {
public:
    explicit RecordingSink(Shared& shared) : m_shared(shared) {}

    RowId AddRow(RowId parent, const SurveyRow& row) override {
        // A stopped survey's walk unwinds as one whose sink is full: it
        // opens nothing more.
        if (m_shared.stop) return kNoRow;
        Call& call = Next(Call::Kind::Add);
        call.parent = static_cast<uintptr_t>(parent);
        call.row = ++m_rows;
        background::Keep(call, m_batch.texts, row);
        return static_cast<RowId>(call.row);
    }
    void ListingComplete(RowId parent) override { Next(Call::Kind::Complete).parent = static_cast<uintptr_t>(parent); }
    void DirectoryDone(RowId row, const SurveyRow&) override { Next(Call::Kind::Done).row = static_cast<uintptr_t>(row); }
    void Report(const std::wstring& text) {
        Call& call = Next(Call::Kind::Report);
        call.textStart = m_batch.texts.size();
        call.lengths[0] = text.size();
        m_batch.texts.append(text);
        m_batch.texts += L'\0';
    }

    // Hands the batch to the owner when it is due (always when last),
    // waiting while too many calls wait already, and takes a batch handed
    // on before to fill next. The owner is woken only when no batch waited.
    void Publish(const CDirectorySurvey& survey, bool last) {
        if (!last && m_batch.calls.size() < kBatchCalls && ::GetTickCount64() - m_published < kBatchMs) return;
        m_published = ::GetTickCount64();
        m_batch.totals = survey.Totals();
        m_batch.directory = survey.CurrentDirectory();
        m_batch.last = last;
        std::unique_lock<std::mutex> held(m_shared.lock);
        m_shared.room.wait(held, [this] { return m_shared.stop || m_shared.queuedCalls < kQueuedCallsMost; });
        if (m_shared.stop && !last) {
            m_batch.Clear();
            return;
        }
        const bool woken = m_shared.ready.empty();
        m_shared.queuedCalls += m_batch.calls.size();
        m_shared.ready.push_back(std::move(m_batch));
        const bool reused = !m_shared.spare.empty();
        if (reused) {
            m_batch = std::move(m_shared.spare.back());
            m_shared.spare.pop_back();
        }
        if (woken) ::SetEvent(m_shared.event);
        held.unlock();
        if (!reused) {
            m_batch = Batch{};
            m_batch.calls.reserve(kBatchCalls);
        }
    }

private:
    Call& Next(Call::Kind kind) {
        Call& call = m_batch.calls.emplace_back();
        call.kind = kind;
        return call;
    }

    Shared& m_shared;
    Batch m_batch;
    uintptr_t m_rows = kTopNumber;
    ULONGLONG m_published = ::GetTickCount64();
};

unsigned __stdcall WalkMain(void* argument) {
    std::unique_ptr<std::shared_ptr<Shared>> reference(static_cast<std::shared_ptr<Shared>*>(argument));
    Shared& shared = **reference;
    try {
        RecordingSink sink(shared);
        CDirectorySurvey survey(shared.table, sink, [&sink](const std::wstring& text) { sink.Report(text); });
        CSurveyEngine engine(shared.table, shared.threads);
        survey.SetEngine(&engine);
        survey.SetInfoClass(shared.infoClass);
        survey.SetPace([&] {
            sink.Publish(survey, false);
            return !shared.stop;
        });
        survey.QueryDirectory(shared.path, static_cast<RowId>(kTopNumber));
        sink.Publish(survey, true);
    } catch (const std::bad_alloc&) {
        // Not even the last batch could be made: the owner's side sees
        // the walk end without it.
        std::lock_guard<std::mutex> held(shared.lock);
        Batch last;
        last.last = true;
        last.totals.stopped = last.totals.outOfMemory = true;
        shared.ready.push_back(std::move(last));
        ::SetEvent(shared.event);
    }
    return 0;
}

}  // namespace background

using background::Call;

CBackgroundSurvey::CBackgroundSurvey(KernelIf::CKernelIf* table, unsigned threads, std::wstring path, RowId parent,
                                     InfoClass infoClass)
    : m_shared(std::make_shared<background::Shared>()), m_parent(parent) {
    m_shared->table = table;
    m_shared->threads = threads;
    m_shared->infoClass = infoClass;
    m_shared->path = std::move(path);
    m_shared->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto* reference = new std::shared_ptr<background::Shared>(m_shared);
    const uintptr_t thread = ::_beginthreadex(nullptr, 0, background::WalkMain, reference, 0, nullptr);
    if (thread == 0) {
        delete reference;
        throw std::bad_alloc();
    }
    ::CloseHandle(reinterpret_cast<HANDLE>(thread));
}

CBackgroundSurvey::~CBackgroundSurvey() {
    m_shared->stop = true;
    std::lock_guard<std::mutex> held(m_shared->lock);
    m_shared->room.notify_all();
}

HANDLE CBackgroundSurvey::ReadyEvent() const { return m_shared->event; }

bool CBackgroundSurvey::Deliver(RowSink& sink, const ErrorReport& report, DWORD budgetMs) {
    const ULONGLONG start = ::GetTickCount64();
    while (!m_over && ::GetTickCount64() - start < budgetMs) {
        background::Batch batch;
        {
            std::lock_guard<std::mutex> held(m_shared->lock);
            if (m_shared->ready.empty()) break;
            batch = std::move(m_shared->ready.front());
            m_shared->ready.pop_front();
        }
        const size_t first = batch.next;
        bool reported = false;
        while (batch.next < batch.calls.size()) {
            const size_t index = batch.next++;
            if (!DeliverCall(sink, batch, index, report)) {
                Stop(&sink, true);
                report(L"Out of memory: the survey stopped. The rows read so far are kept, the listing is incomplete.\n");
                return true;
            }
            // The report may have shown a box: the rest waits at the front,
            // for the next turn.
            if (batch.calls[index].kind == Call::Kind::Report && batch.next < batch.calls.size()) {
                reported = true;
                break;
            }
        }
        std::lock_guard<std::mutex> held(m_shared->lock);
        // Stopped from inside a report: nothing more is handed on.
        if (m_over) return true;
        m_shared->queuedCalls -= batch.next - first;
        m_shared->room.notify_all();
        if (reported) {
            m_shared->ready.push_front(std::move(batch));
            return false;
        }
        m_totals = batch.totals;
        m_directory.swap(batch.directory);
        m_over = batch.last;
        const bool endsInReport = !batch.calls.empty() && batch.calls.back().kind == Call::Kind::Report;
        if (m_shared->spare.size() < background::kSpareBatches) {
            batch.Clear();
            m_shared->spare.push_back(std::move(batch));
        }
        if (endsInReport) return m_over;
    }
    return m_over;
}

// Hands the batch's call at index on; false when the sink could not take a row.
bool CBackgroundSurvey::DeliverCall(RowSink& sink, const background::Batch& batch, size_t index,
                                    const ErrorReport& report) {
    const Call& call = batch.calls[index];
    const auto rowOf = [this](uintptr_t number) {
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
            if (it->number == number) return it->row;
        return number == background::kTopNumber ? m_parent : kNoRow;
    };
    switch (call.kind) {
    case Call::Kind::Add: {
        const RowId row = sink.AddRow(rowOf(call.parent), background::View(call, batch.texts));
        if (row == kNoRow) return false;
        if (call.depth > 0) {
            ++m_totals.entries;
            if (call.directory) ++m_totals.directories;
            else if (call.sizeBytes > 0) m_totals.bytes += call.sizeBytes;
        }
        if (call.directory) {
            background::Open& open =
                m_open.emplace_back(background::Open{call.row, row, call, std::wstring(TextsOf(call, batch.texts))});
            open.added.textStart = 0;
        }
        return true;
    }
    case Call::Kind::Complete: sink.ListingComplete(rowOf(call.parent)); return true;
    case Call::Kind::Done:
        if (!m_open.empty() && m_open.back().number == call.row) {
            const background::Open open = std::move(m_open.back());
            m_open.pop_back();
            sink.DirectoryDone(open.row, background::View(open.added, open.texts));
        }
        return true;
    case Call::Kind::Report:
        ++m_totals.errors;
        report(std::wstring(batch.texts, call.textStart, call.lengths[0]));
        return true;
    }
    return true;
}

bool CBackgroundSurvey::Pending() const {
    std::lock_guard<std::mutex> held(m_shared->lock);
    return !m_shared->ready.empty();
}

void CBackgroundSurvey::Stop(RowSink* sink, bool outOfMemory) {
    {
        std::lock_guard<std::mutex> held(m_shared->lock);
        m_shared->stop = true;
        m_shared->ready.clear();
        m_shared->queuedCalls = 0;
        m_shared->room.notify_all();
    }
    if (m_over) return;
    while (!m_open.empty()) {
        const background::Open open = std::move(m_open.back());
        m_open.pop_back();
        if (sink) sink->DirectoryDone(open.row, background::View(open.added, open.texts));
    }
    m_totals.stopped = true;
    if (outOfMemory) m_totals.outOfMemory = true;
    m_over = true;
}

}  // namespace Survey
