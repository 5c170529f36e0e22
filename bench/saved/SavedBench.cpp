// Saved surveys: reading, opening and comparing a saved survey of
// 1,000,000 entries (1,000 directories of 999 files, every field), written
// to a temporary file as the console writes it.
//
//   saved_bench            1,000,000 entries
//   saved_bench N          about N entries
//
// Reading is the reader alone; opening is what the program does with the
// file: every entry replayed into the result view, folders totalled;
// comparing is the console's --compare of that survey and a second one with
// a file in every hundred grown and one in every thousand renamed, against
// the time reading both takes.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchClock.h"
#include "DirectoryTotals.h"
#include "EntryRecord.h"
#include "Fields.h"
#include "Formatting.h"
#include "ResultView.h"
#include "SavedSurvey.h"
#include "SurveyCompare.h"
#include "TextRowSink.h"
#include "TreeList.h"
#include "TreeListSink.h"

namespace {

// Times four uses of a saved survey: counting its lines, reading it, replaying it into a TreeList
// and comparing it with a changed copy. MakeSurvey builds each survey in memory and WriteFileBytes
// puts it on disk before the first measurement starts. Each measurement then opens the files anew,
// so its time includes the opening. The reading times of both files are kept until the end, where
// they are the yardstick for the comparison.
constexpr int kFilesPerDirectory = 999;

// The saved survey's lines; with changed, a file in every hundred grown
// and one in every thousand renamed.
std::string MakeSurvey(int directories, bool changed) {
    std::string out;
    Survey::SavedDescription description;
    description.program = L"saved_bench";
    description.root = L"S:\\synthetic";
    description.infoClass = L"FileBothDirectoryInformation";
    Survey::AppendDescriptionLine(out, description);
    Survey::TextRowSink sink(
        Survey::TextFormat::Jsonl,
        [&out](const char* bytes, size_t count) {
            out.append(bytes, count);
            return true;
        },
        Survey::AllFields(false));
    Survey::EntryRecord record;
    record.creationTime = 134419144411234567;
    record.lastAccessTime = record.lastWriteTime = record.changeTime = record.creationTime + 10000000;
    std::wstring path, size, attributes;
    // Works on the shared path, size and record, so the caller sets path and the record's sizes
    // before each call. nameAt is where the entry's own name starts in path; it is ignored at
    // depth 0, where the whole path is the name.
    const auto add = [&](size_t depth, bool directory, size_t nameAt) {
        Survey::SurveyRow row;
        row.path = path;
        row.depth = depth;
        row.directory = directory;
        row.cells[0] = depth ? std::wstring_view(path).substr(nameAt) : std::wstring_view(path);
        size.clear();
        if (directory) size = L" - ";
        else Survey::AppendSizeText(size, record.endOfFile);
        row.cells[2] = row.cells[3] = size;
        row.cells[4] = directory ? L"FA=16(0x10): \n Directory" : L"FA=32(0x20): \n Archive";
        row.cells[5] = L"EaInformationLength=0(0)";
        // The one record serves files and directories in turn, so its attributes are set again for
        // each row.
        record.attributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        row.record = depth ? &record : nullptr;
        sink.AddRow(Survey::kNoRow, row);
    };
    path = L"S:\\synthetic";
    add(0, true, 0);
    for (int d = 0; d < directories; ++d) {
        path = L"S:\\synthetic\\dir" + std::to_wstring(d);
        // Clears the sizes left by the last file of the previous directory.
        record.endOfFile = record.allocationSize = 0;
        // The name starts at 13, the length of "S:\synthetic\"; a longer root here needs another
        // number.
        add(1, true, 13);
        const size_t nameAt = path.size() + 1;
        for (int f = 0; f < kFilesPerDirectory; ++f) {
            // f stays below 999, so this picks exactly one file in each directory, number 7. The
            // grown files are 3, 103 and so on up to 903, so no file is both renamed and grown.
            const bool renamed = changed && f % 1000 == 7;
            // Cuts the previous file's name and its backslash, leaving the directory's path. For
            // dir0 that is 17 characters with nameAt 18, so the backslash put back next falls just
            // before nameAt.
            path.resize(nameAt - 1);
            path += renamed ? L"\\renamed " : L"\\file number ";
            path += std::to_wstring(f) + L".dat";
            record.endOfFile = 1000 + f * 37 + (changed && f % 100 == 3 ? 1 : 0);
            // Rounds up to whole 4096-byte units: file 3 has 1000 + 111 = 1111 bytes (1112 when
            // grown) and is given 4096; file 998 has 37926 and is given 40960.
            record.allocationSize = (record.endOfFile + 4095) / 4096 * 4096;
            add(2, false, nameAt);
        }
    }
    return out;
}

// Replaces a file left by an earlier run. True only if every byte was written: WriteFile takes a
// 32-bit count, and the comparison with the full size makes a longer survey count as failed.
bool WriteFileBytes(const std::wstring& name, const std::string& bytes) {
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    ::CloseHandle(h);
    return ok;
}

// The reader alone over a file: seconds, and the entries read.
double Read(const std::wstring& name, size_t* entries) {
    const double start = Now();
    Survey::SavedSurveyFile file;
    // Open gives a value that tests true on failure, hence the test without a negation.
    if (file.Open(name)) return -1;
    Survey::SavedSurveyReader reader(file.bytes());
    Survey::SavedEntry entry;
    *entries = 0;
    while (reader.Next(entry)) ++*entries;
    return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const long long wanted = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const long long perDirectory = kFilesPerDirectory + 1;
    // Rounds down to whole directories, but at least one: 2500 gives 2, while 500, 0 or text that
    // is no number gives 1.
    const int directories = static_cast<int>(wanted / perDirectory > 0 ? wanted / perDirectory : 1);
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring oldName = std::wstring(temp) + L"ostrevin-saved-bench-old.jsonl";
    const std::wstring newName = std::wstring(temp) + L"ostrevin-saved-bench-new.jsonl";
    {
        // Both surveys are held in memory only within this block, so they are freed before
        // anything is timed.
        const std::string before = MakeSurvey(directories, false);
        const std::string after = MakeSurvey(directories, true);
        if (!WriteFileBytes(oldName, before) || !WriteFileBytes(newName, after)) {
            std::printf("could not write the saved surveys\n");
            return 1;
        }
        // The 1 added is the root's own row: 1,000 directories make 1,000,001 entries.
        std::printf("saved survey: %d entries, %.1f MB\n", directories * (kFilesPerDirectory + 1) + 1,
                    before.size() / 1048576.0);
    }

    {
        // The floor: the file's lines found, nothing parsed.
        const double start = Now();
        Survey::SavedSurveyFile file;
        if (file.Open(oldName)) return 1;
        size_t lines = 0;
        for (const char c : file.bytes()) lines += c == '\n';
        std::printf("  the lines alone (mapped, counted): %zu in %.2f s\n", lines, Now() - start);
    }
    size_t entries = 0;
    const double reading = Read(oldName, &entries);
    std::printf("  reading: %zu entries in %.2f s (%.0f entries/s)\n", entries, reading, entries / reading);

    // Opening: the rows replayed into the result view, folders totalled,
    // as the program opens a saved survey.
    RegisterTreeListClass(::GetModuleHandleW(nullptr));
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 600, nullptr, nullptr,
                                    nullptr, nullptr);
    HWND tree = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREELISTW, L"",
                                  WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                      TVS_FULLROWSELECT,
                                  0, 0, 1000, 600, parent, nullptr, nullptr, nullptr);
    SetUpResultView(tree);
    ::ShowWindow(parent, SW_SHOWNOACTIVATE);
    ::UpdateWindow(parent);
    {
        const double start = Now();
        Survey::SavedSurveyFile file;
        if (file.Open(oldName)) return 1;
        Survey::SavedSurveyReader reader(file.bytes());
        TreeListSink sink(tree);
        // Rows pass from the reader through the totalling sink to the tree's sink, so the tree
        // must be set up before this.
        Survey::TotalingSink totaling(sink);
        Survey::ReplayCounts counts;
        {
            // The inner block ends the pause before the clock is read, so the time includes
            // whatever resuming the drawing costs.
            const DrawingPause pause(tree);
            Survey::ReplaySavedSurvey(reader, totaling, RowOf(TVI_ROOT), counts);
            // Called once the last row has been replayed, and still within the drawing pause.
            totaling.End();
        }
        const double opening = Now() - start;
        std::printf("  opening into the result view, folders totalled: %lld rows in %.2f s (%.0f rows/s)\n",
                    static_cast<long long>(::SendMessageW(tree, TVM_GETCOUNT, 0, 0)), opening,
                    counts.entries / opening);
    }
    ::DestroyWindow(parent);

    size_t newEntries = 0;
    // Read by itself first, so that the comparison can be set against the plain reading of both
    // files.
    const double readingNew = Read(newName, &newEntries);
    {
        const double start = Now();
        Survey::SavedSurveyFile before, after;
        if (before.Open(oldName) || after.Open(newName)) return 1;
        Survey::SavedSurveyReader older(before.bytes()), newer(after.bytes());
        Survey::SurveyComparer comparer;
        size_t differences = 0;
        // The old survey has to be read in full before the new one is compared with it.
        comparer.ReadOld(older);
        const double oldRead = Now() - start;
        // The differences are only counted, so no time goes into writing them out.
        comparer.CompareNew(newer, [&differences](const Survey::Difference&) { ++differences; });
        const double comparing = Now() - start;
        std::printf("  comparing: the old survey read and kept in %.2f s, the new one compared in %.2f s\n", oldRead,
                    comparing - oldRead);
        // With 1.2 s and 1.3 s of reading, a comparison of 3.0 s prints as 1.20 x.
        std::printf("  comparing with a changed copy: %zu differences in %.2f s, %.2f x the %.2f s of reading both\n",
                    differences, comparing, comparing / (reading + readingNew), reading + readingNew);
    }
    ::DeleteFileW(oldName.c_str());
    ::DeleteFileW(newName.c_str());
    return 0;
}
