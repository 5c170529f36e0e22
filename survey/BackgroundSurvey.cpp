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

// One call of the walk, with copies of its texts: the path and the five
// cells after the name, each followed by a zero (the name is the path's
// end); a report's text.
struct Call {
    enum class Kind : unsigned char { Add, Complete, Done, Report };
    Kind kind = Kind::Add;
    bool directory = false;
    uintptr_t parent = 0;
    uintptr_t row = 0;
    size_t depth = 0;
    long long sizeBytes = -1;
    long long onDiskBytes = -1;
    unsigned long attributes = 0;
    unsigned long eaSize = 0;
    size_t nameLength = 0;
    size_t lengths[6] = {};  // the path's, then cells 1 to 5
    std::wstring texts;
    bool hasRecord = false;
    EntryRecord record;      // its name not kept (the path has it)

    void Keep(const SurveyRow& row) {
        depth = row.depth;
        directory = row.directory;
        sizeBytes = row.sizeBytes;
        onDiskBytes = row.onDiskBytes;
        attributes = row.attributes;
        eaSize = row.eaSize;
        hasRecord = row.record != nullptr;
        if (hasRecord) {
            record = *row.record;
            record.name = {};
        }
        nameLength = row.cells[0].size();
        size_t total = row.path.size() + 1;
        for (int i = 1; i < 6; ++i) total += row.cells[i].size() + 1;
        texts.reserve(total);
        lengths[0] = row.path.size();
        texts.append(row.path);
        texts += L'\0';
        for (int i = 1; i < 6; ++i) {
            lengths[i] = row.cells[i].size();
            texts.append(row.cells[i]);
            texts += L'\0';
        }
    }
    SurveyRow View() const {
        SurveyRow row;
        const std::wstring_view all(texts);
        row.path = all.substr(0, lengths[0]);
        row.cells[0] = row.path.substr(row.path.size() - std::min(nameLength, row.path.size()));
        size_t at = lengths[0] + 1;
        for (int i = 1; i < 6; ++i) {
            row.cells[i] = all.substr(at, lengths[i]);
            at += lengths[i] + 1;
        }
        row.depth = depth;
        row.directory = directory;
        row.sizeBytes = sizeBytes;
        row.onDiskBytes = onDiskBytes;
        row.attributes = attributes;
        row.eaSize = eaSize;
        if (hasRecord) row.record = &record;
        return row;
    }
};

struct Batch {
    std::vector<Call> calls;
    SurveyTotals totals;      // the walk's, after the batch's last call
    std::wstring directory;   // the directory the walk was reading
    bool last = false;        // the walk has ended
};

struct Shared {
    KernelIf::CKernelIf* table = nullptr;
    unsigned threads = 1;
    InfoClass infoClass = InfoClass::Both;
    std::wstring path;

    std::mutex lock;
    std::condition_variable room;   // the owner took calls, or the survey stops
    std::deque<Batch> ready;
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
        call.Keep(row);
        return static_cast<RowId>(call.row);
    }
    void ListingComplete(RowId parent) override { Next(Call::Kind::Complete).parent = static_cast<uintptr_t>(parent); }
    void DirectoryDone(RowId row, const SurveyRow&) override { Next(Call::Kind::Done).row = static_cast<uintptr_t>(row); }
    void Report(const std::wstring& text) { Next(Call::Kind::Report).texts = text; }

    // Hands the batch to the owner when it is due (always when last),
    // waiting while too many calls wait already.
    void Publish(const CDirectorySurvey& survey, bool last) {
        if (!last && m_batch.calls.size() < kBatchCalls && ::GetTickCount64() - m_published < kBatchMs) return;
        m_published = ::GetTickCount64();
        m_batch.totals = survey.Totals();
        m_batch.directory = survey.CurrentDirectory();
        m_batch.last = last;
        std::unique_lock<std::mutex> held(m_shared.lock);
        m_shared.room.wait(held, [this] { return m_shared.stop || m_shared.queuedCalls < kQueuedCallsMost; });
        if (m_shared.stop && !last) {
            m_batch.calls.clear();
            return;
        }
        m_shared.queuedCalls += m_batch.calls.size();
        m_shared.ready.push_back(std::move(m_batch));
        m_batch = Batch{};
        m_batch.calls.reserve(kBatchCalls);
        ::SetEvent(m_shared.event);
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
        bool reported = false;
        size_t handed = 0;
        for (Call& call : batch.calls) {
            ++handed;
            if (!DeliverCall(sink, call, report)) {
                Stop(&sink, true);
                report(L"Out of memory: the survey stopped. The rows read so far are kept, the listing is incomplete.\n");
                return true;
            }
            if (call.kind == Call::Kind::Report && handed < batch.calls.size()) {
                // The rest waits at the front, for the next turn.
                reported = true;
                batch.calls.erase(batch.calls.begin(), batch.calls.begin() + static_cast<std::ptrdiff_t>(handed));
                std::lock_guard<std::mutex> held(m_shared->lock);
                m_shared->queuedCalls -= handed;
                m_shared->ready.push_front(std::move(batch));
                break;
            }
        }
        if (reported) return false;
        {
            std::lock_guard<std::mutex> held(m_shared->lock);
            m_shared->queuedCalls -= batch.calls.size();
            m_shared->room.notify_all();
        }
        m_totals = batch.totals;
        m_directory = std::move(batch.directory);
        m_over = batch.last;
        if (batch.calls.size() && batch.calls.back().kind == Call::Kind::Report) return m_over;
    }
    return m_over;
}

// Hands one call on; false when the sink could not take a row.
bool CBackgroundSurvey::DeliverCall(RowSink& sink, Call& call, const ErrorReport& report) {
    const auto rowOf = [this](uintptr_t number) {
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
            if (it->number == number) return it->row;
        return number == background::kTopNumber ? m_parent : kNoRow;
    };
    switch (call.kind) {
    case Call::Kind::Add: {
        const RowId row = sink.AddRow(rowOf(call.parent), call.View());
        if (row == kNoRow) return false;
        if (call.depth > 0) {
            ++m_totals.entries;
            if (call.directory) ++m_totals.directories;
            else if (call.sizeBytes > 0) m_totals.bytes += call.sizeBytes;
        }
        if (call.directory) m_open.push_back({call.row, row, std::make_unique<Call>(std::move(call))});
        return true;
    }
    case Call::Kind::Complete: sink.ListingComplete(rowOf(call.parent)); return true;
    case Call::Kind::Done:
        if (!m_open.empty() && m_open.back().number == call.row) {
            const Open open = std::move(m_open.back());
            m_open.pop_back();
            sink.DirectoryDone(open.row, open.added->View());
        }
        return true;
    case Call::Kind::Report:
        ++m_totals.errors;
        report(call.texts);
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
        const Open open = std::move(m_open.back());
        m_open.pop_back();
        if (sink) sink->DirectoryDone(open.row, open.added->View());
    }
    m_totals.stopped = true;
    if (outOfMemory) m_totals.outOfMemory = true;
    m_over = true;
}

}  // namespace Survey
