// The directory survey: lists a directory tree through the native directory
// query and hands one row per entry, with its six column texts, to a row
// sink (the program's tree-list sink, or the console's text sink), which
// names each row by an id of its own.
//
// Each subdirectory, and each sparse file whose ranges are read, is opened
// by the exact name its listing gave, relative to the open handle of the
// directory listed, so a name that a Win32 path would rewrite ("dir.",
// "sp ", "con") is walked as the query named it. The surveyed directory is
// opened by its path.
//
// The walk is depth first and iterative: every directory level being read
// (its handle, query buffer and the texts of its row) lives on the heap, so
// the depth of a tree is limited by memory only, not by the thread's stack.
// A pace callback, called between records, lets the caller keep its window
// alive and stop the walk; a stopped walk finishes the rows it has begun
// and expands no directory whose listing it cut. Running out of memory (or
// a sink that cannot take a row) stops the walk the same way and is
// reported; the rows already added stay.
// One survey runs at a time on an object: its calls are not reentrant.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "DirectoryRecord.h"
#include "EntryRecord.h"
#include "FileServices.h"
#include "RowSink.h"
#include "SurveyEngine.h"

namespace KernelIf { class CKernelIf; }

namespace Survey {

// Shows one error text of the survey (the dialog shows a message box with
// the caption "Ostrevin Error"); the survey goes on when it returns.
using ErrorReport = std::function<void(const std::wstring& text)>;

// Called between records; false stops the walk.
using Pace = std::function<bool()>;

// What a survey has done so far.
struct SurveyTotals {
    unsigned long long entries = 0;      // rows of entries (the surveyed directory's own row not counted)
    unsigned long long directories = 0;  // of them, directories
    unsigned long long errors = 0;       // error texts reported
    long long bytes = 0;                 // the sizes of the files, as listed
    bool stopped = false;                // the pace callback, or running out of memory, stopped the walk
    bool outOfMemory = false;            // memory ran out: the walk stopped and said so
    bool rootUnreadable = false;         // the surveyed directory itself could not be listed
};

class CDirectorySurvey {
public:
    // kernelIf may be null (the directory query is then missing). The rows
    // go to sink, which must outlive the survey.
    CDirectorySurvey(KernelIf::CKernelIf* kernelIf, RowSink& sink, ErrorReport report,
                     FileServices& files = FileServices::System());
    CDirectorySurvey(const CDirectorySurvey&) = delete;
    CDirectorySurvey& operator=(const CDirectorySurvey&) = delete;

    // Lists the directory at path under the row parent, walking every
    // subdirectory, and expands parent when the listing is complete.
    void QueryDirectory(std::wstring path, RowId parent);

    void SetPace(Pace pace) { m_pace = std::move(pace); }
    // Reads directories ahead with engine's workers (null, or an engine of
    // one thread: every directory is read by the walk). The rows, their
    // order and the reports are the same either way. engine must outlive
    // the surveys.
    void SetEngine(CSurveyEngine* engine) { m_engine = engine && engine->Threads() > 1 ? engine : nullptr; }
    // The information class the query asks for (FileBothDirectoryInformation
    // unless chosen otherwise); a volume that refuses it is reported by name.
    void SetInfoClass(InfoClass infoClass) { m_infoClass = infoClass; }
    InfoClass infoClass() const { return m_infoClass; }
    const SurveyTotals& Totals() const { return m_totals; }
    // The path of the directory being read; empty between surveys.
    std::wstring_view CurrentDirectory() const;

    // Adds the row of one entry of the directory at path under parent
    // ("." and ".." get none); a directory entry is walked under its row.
    void AddEntryRow(const std::wstring& path, const FILE_BOTH_DIR_INFORMATION& record,
                     RowId parent);

    // Adds a row of only the given text as the last child of parent (the
    // row of the surveyed directory itself, as the path).
    RowId InsertTreeItem(const wchar_t* text, RowId parent);

private:
    // The texts of a row, kept until its directory has been walked.
    struct RowTexts {
        RowId item = kNoRow;
        size_t listingPathLength = 0;  // length of the listing directory's path
        bool link = false;             // a reparse point
        wchar_t shortName[13] = {};
        std::wstring size;
        std::wstring onDisk;
        std::wstring attributeText;
        std::wstring extended;
        long long sizeBytes = -1;
        long long onDiskBytes = -1;
        unsigned long attributes = 0;
        unsigned long eaSize = 0;
        EntryRecord record;            // every field, its name not kept
    };

    enum class ListingState { Reading, Complete, Failed };

    // One directory being read.
    struct Level {
        size_t pathLength = 0;         // its path is m_path's first pathLength code units
        RowId parent = kNoRow;    // the row its entries go under
        HANDLE handle = INVALID_HANDLE_VALUE;
        std::unique_ptr<BYTE[]> buffer;
        ULONG bufferSize = 0;
        ULONG answerBytes = 0;         // bytes of the current answer
        ULONG next = 0;                // offset of the next record of the answer
        unsigned emptyAnswers = 0;     // successful answers without a record, in a row
        ListingState state = ListingState::Failed;
        bool link = false;             // the folder is a reparse point
        bool unidentified = false;     // no usable key: counted in m_unidentifiedLevels
        bool onPath = false;           // key is in m_onPath
        ULONGLONG key = 0;             // the file index, quick to read
        std::optional<FileIdentity> identity;  // read when a key matches
        std::optional<std::wstring> finalPath;  // read when a link without identity is compared
        std::optional<RowTexts> row;   // the directory's own row, finished when it is left
        CSurveyEngine::ListingRef listing;  // with an engine: the listing, which owns the handle
        unsigned subdirectories = 0;   // directory entries begun so far
    };

    template <class Step> void Guarded(size_t baseDepth, Step step);
    void CloseLevels(size_t baseDepth);
    void Walk(size_t baseDepth);
    void EnterDirectory(RowId parent, std::optional<RowTexts> row, HANDLE listing);
    HANDLE OpenEntry(HANDLE listing, size_t nameStart, DWORD flags, DWORD* error);
    bool StartListing(Level& level, HANDLE listing, size_t nameStart);
    HANDLE OpenListing(Level& level, HANDLE listing, size_t nameStart, DWORD* error);
    void CloseLevel(Level& level);
    bool GrowBuffer(Level& level);
    bool IsOnPath(Level& level);
    bool KnownOnPath(Level& level);
    bool LeadsBackUp(Level& level);
    bool ReadKey(Level& level, DWORD* error);
    bool SameDirectory(Level& a, Level& b);
    const EntryRecord* NextRecord(Level& level);
    void LeaveDirectory();
    void BeginEntry(size_t listingPathLength, HANDLE listing, const EntryRecord& record, RowId parent);
    SurveyRow RowOf(const RowTexts& row, bool directory) const;
    bool Paced();
    LONG Query(Level& level, bool restartScan);
    void ReportQueryFailure(LONG status);
    void Report(const std::wstring& text);

    KernelIf::CKernelIf* m_pKernelIf;
    RowSink& m_sink;
    ErrorReport m_report;
    FileServices& m_files;
    Pace m_pace;
    CSurveyEngine* m_engine = nullptr;
    InfoClass m_infoClass = InfoClass::Both;
    unsigned m_paceCountdown = 1;
    bool m_stopping = false;
    SurveyTotals m_totals;

    std::wstring m_path;               // the path of the entry being handled
    RowTexts m_row;                    // the texts of the row being built
    EntryRecord m_entry;               // the record NextRecord decoded, its name in the answer
    std::vector<Level> m_levels;       // the directories from the start down to the current one
    std::unordered_multimap<ULONGLONG, size_t> m_onPath;  // key -> depth of each open level
    unsigned m_unidentifiedLevels = 0; // open levels without a usable key
    bool m_identityFailureReported = false;  // a folder's identity could not be read (said once)
    bool m_indexesUnreliable = false;  // this survey's file system gives one index to different folders
};

}  // namespace Survey
