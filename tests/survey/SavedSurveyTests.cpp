// Saved surveys: lines written by the text sink read back and replayed
// into another text sink give the same bytes; a damaged file is read up to
// its first bad line, which the reader names; two surveys compare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DirectoryTotals.h"
#include "EntryRecord.h"
#include "Fields.h"
#include "SavedSurvey.h"
#include "SurveyCompare.h"
#include "TextRowSink.h"

namespace {

// A sink that records the calls a replay makes, by path.
class CallLog : public Survey::RowSink {
public:
    // A row's id is its place in paths counted from 1: the first row gets 1 and is found at
    // paths[0]. That leaves 0 for "no parent", as the expected "under 0" shows. The path is copied
    // because the row holds only a view of it.
    Survey::RowId AddRow(Survey::RowId parent, const Survey::SurveyRow& row) override {
        calls.push_back("add " + Narrow(row.path) + " under " + std::to_string(static_cast<uintptr_t>(parent)));
        paths.push_back(std::wstring(row.path));
        return static_cast<Survey::RowId>(paths.size());
    }
    void ListingComplete(Survey::RowId parent) override { calls.push_back("complete " + PathOf(parent)); }
    void DirectoryDone(Survey::RowId row, const Survey::SurveyRow& texts) override {
        // Adds " ?" when the texts carry a path other than the one the row was added with, so a
        // mix-up shows in the compared list. The row must be an id that AddRow gave out, since it
        // is used as an index without a check.
        calls.push_back("done " + PathOf(row) + (texts.path == paths[static_cast<size_t>(row) - 1] ? "" : " ?"));
    }

    std::vector<std::string> calls;

private:
    // Cuts each wide character to one byte, which loses anything beyond that range. It serves only
    // for comparison, so expected strings with such characters must be cut the same way.
    static std::string Narrow(std::wstring_view w) { return std::string(w.begin(), w.end()); }
    std::string PathOf(Survey::RowId row) { return Narrow(paths[static_cast<size_t>(row) - 1]); }
    std::vector<std::wstring> paths;
};

// One line of a saved survey. Depth 0 is the surveyed folder itself, and Write ignores the record
// of such an entry.
struct Entry {
    std::wstring path;
    size_t depth;
    bool directory;
    Survey::EntryRecord record;
};

// Lines as the console writes them with --format jsonl --fields all.
std::string Write(const std::vector<Entry>& entries) {
    std::string out;
    Survey::TextRowSink sink(
        Survey::TextFormat::Jsonl,
        [&out](const char* bytes, size_t count) {
            out.append(bytes, count);
            return true;
        },
        Survey::AllFields(false));
    for (const Entry& e : entries) {
        Survey::SurveyRow row;
        row.path = e.path;
        row.depth = e.depth;
        row.directory = e.directory;
        // The name is what follows the last backslash. Without one, npos + 1 wraps to 0 and the
        // whole path is taken. The view points into e.path, which outlives the AddRow call.
        const std::wstring_view name = std::wstring_view(e.path).substr(e.path.find_last_of(L'\\') + 1);
        row.cells[0] = e.depth == 0 ? std::wstring_view(e.path) : name;
        // The text follows the directory flag alone, not the record's attributes, so entries that
        // were read back can be written again with identical cells. The line break in it has to
        // pass through the JSON escaping and back.
        row.cells[4] = e.directory ? L"FA=16(0x10): \n Directory" : L"FA=32(0x20): \n Archive";
        row.cells[5] = L"EaInformationLength=0(0)";
        // The surveyed folder's row has no record, so its exact values are written as null.
        if (e.depth > 0) row.record = &e.record;
        sink.AddRow(Survey::kNoRow, row);
    }
    return out;
}

Survey::EntryRecord Record(ULONG attributes, long long size) {
    Survey::EntryRecord r;
    r.attributes = attributes;
    r.endOfFile = size;
    // Rounds up to whole blocks of 4096: 2365 gives 6460 / 4096 = 1 block, so 4096, and 0 stays 0.
    // Sizes above 2^40 are kept as they are, because adding 4095 to the largest 64-bit size would
    // overflow.
    r.allocationSize = size > (1LL << 40) ? size : (size + 4095) / 4096 * 4096;
    r.creationTime = 134419144411234567;
    // One tick of 100 nanoseconds after the creation time, so the two differ only in the seventh
    // decimal of the second, and a reader or writer that rounds would be noticed.
    r.lastWriteTime = 134419144411234568;
    r.lastAccessTime = 1;
    r.changeTime = 0x7FFFFFFFFFFFFFF;
    // The largest 32-bit value, which comes back right only when it is handled as unsigned.
    r.fileIndex = 0xFFFFFFFF;
    return r;
}

std::vector<Entry> Tree() {
    Survey::EntryRecord link = Record(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0);
    link.hasReparseTag = true;
    link.reparseTag = 0xA000000C;
    link.eaSize = 12;
    link.fileIdBytes = 16;
    // Sixteen different bytes, F0 to FF, so that a dropped, swapped or sign-extended byte changes
    // the text of the id.
    for (int i = 0; i < 16; ++i) link.fileId[i] = static_cast<unsigned char>(0xF0 + i);
    Survey::EntryRecord odd = Record(FILE_ATTRIBUTE_ARCHIVE, 0x7FFFFFFFFFFFFFFF);
    odd.fileIdBytes = 8;
    // Sets only the highest bit of the 8-byte id, whose byte 0 is the lowest, so the number does
    // not fit a signed 64-bit integer.
    odd.fileId[7] = 0x80;
    // A name with a lone surrogate, a quote and control characters.
    const std::wstring oddName = std::wstring(L"C:\\r\\a") + static_cast<wchar_t>(0xDC00) + L"\"\n\t";
    // Each directory stands directly before its contents, the order in which depths alone tell the
    // parent. Tests rely on the positions: the third entry is the directory e at depth 2, and the
    // last is the odd name, which one test removes.
    return {
        {L"C:\\r", 0, true, {}},
        {L"C:\\r\\d", 1, true, Record(FILE_ATTRIBUTE_DIRECTORY, 0)},
        {L"C:\\r\\d\\e", 2, true, Record(FILE_ATTRIBUTE_DIRECTORY, 0)},
        {L"C:\\r\\d\\e\\f.txt", 3, false, Record(FILE_ATTRIBUTE_ARCHIVE, 2365)},
        {L"C:\\r\\d\\g \U0001F600.bin", 2, false, Record(FILE_ATTRIBUTE_ARCHIVE, 0)},
        {L"C:\\r\\link", 1, true, link},
        {oddName, 1, false, odd},
    };
}

}  // namespace

TEST(SavedSurvey, LinesReadBackAndWrittenAgainAreTheSameBytes) {
    Survey::SavedDescription description;
    description.program = L"Ostrevin 1.0.0";
    description.root = L"C:\\r\\";
    description.infoClass = L"FileIdExtdDirectoryInformation";
    description.started = L"2026-12-16T17:07:21.1234567Z";
    description.complete = false;
    // The surveyed folder is not counted: seven entries in Tree() less the root make 6, and the
    // directories are d, e and link.
    description.entries = 6;
    description.directories = 3;
    description.errors = 1;
    std::string file;
    Survey::AppendDescriptionLine(file, description);
    const std::string lines = Write(Tree());
    file += lines;

    Survey::SavedSurveyReader reader(file);
    // The description is there as soon as the reader is constructed, before the first call of
    // Next.
    ASSERT_TRUE(reader.description().present);
    EXPECT_EQ(reader.description().root, description.root);
    EXPECT_EQ(reader.description().infoClass, description.infoClass);
    EXPECT_EQ(reader.description().started, description.started);
    EXPECT_FALSE(reader.description().complete);
    EXPECT_EQ(reader.description().entries, 6u);
    EXPECT_EQ(reader.description().errors, 1u);
    std::vector<Entry> back;
    Survey::SavedEntry entry;
    while (reader.Next(entry)) back.push_back({entry.path, entry.depth, entry.directory, entry.record});
    // Next returns false both at the end of the file and at a bad line; only the empty error text
    // tells that the whole file was read.
    EXPECT_EQ(reader.error(), L"");
    ASSERT_EQ(back.size(), Tree().size());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].directory, Tree()[i].directory) << i;
    // Since Write puts out every field but the totals, this one comparison of bytes covers the
    // paths, depths and exact values of the records.
    EXPECT_EQ(Write(back), lines);

    std::string again;
    Survey::SavedSurveyReader second(file);
    Survey::SavedEntry first;
    // The description is written again only after an entry has been read, so it must outlast the
    // reading of entries.
    ASSERT_TRUE(second.Next(first));
    Survey::AppendDescriptionLine(again, second.description());
    EXPECT_EQ(again + lines, file);
}

// The calls a survey of the same tree makes: each directory's listing
// complete and done when the entries after it leave it; the surveyed
// folder's own row gets no DirectoryDone, as in a survey. A stopped
// survey's directories open at the end of the file are not complete.
TEST(SavedSurvey, AReplayMakesTheCallsOfTheSurvey) {
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete);
        Survey::SavedDescription description;
        description.complete = complete;
        std::string file;
        Survey::AppendDescriptionLine(file, description);
        std::vector<Entry> tree = Tree();
        // Without the odd-named file the last entry is link, a directory, so it and the surveyed
        // folder are still open when the file ends.
        tree.pop_back();
        file += Write(tree);
        Survey::SavedSurveyReader reader(file);
        CallLog log;
        Survey::ReplayCounts counts;
        ASSERT_TRUE(Survey::ReplaySavedSurvey(reader, log, Survey::kNoRow, counts));
        // The entry after f.txt (depth 3) has depth 2, which closes e: its two calls come before
        // that entry is added.
        std::vector<std::string> expected = {
            "add C:\\r under 0",      "add C:\\r\\d under 1",        "add C:\\r\\d\\e under 2",
            "add C:\\r\\d\\e\\f.txt under 3", "complete C:\\r\\d\\e",       "done C:\\r\\d\\e",
        };
        // The name with a character outside the basic plane, as bytes.
        const std::wstring emoji = L"C:\\r\\d\\g \U0001F600.bin";
        expected.push_back("add " + std::string(emoji.begin(), emoji.end()) + " under 2");
        // The link at depth 1 closes d in the same way, and becomes a child of row 1 rather than
        // of row 2.
        for (const char* line : {"complete C:\\r\\d", "done C:\\r\\d", "add C:\\r\\link under 1"})
            expected.push_back(line);
        if (complete) {
            // The file's end closes what is open from the inside out: link gets both calls, the
            // surveyed folder only its completed listing.
            for (const char* line : {"complete C:\\r\\link", "done C:\\r\\link", "complete C:\\r"})
                expected.push_back(line);
        } else {
            // In a stopped survey link is still done, so its row gets its texts, but neither open
            // listing is called complete.
            expected.push_back("done C:\\r\\link");
        }
        EXPECT_EQ(log.calls, expected);
        // Six lines less the surveyed folder's make 5 entries; the only file with a size is f.txt
        // with 2365 bytes.
        EXPECT_EQ(counts.entries, 5u);
        EXPECT_EQ(counts.directories, 3u);
        EXPECT_EQ(counts.bytes, 2365u);
    }
}

// A damaged file gives its entries up to the first bad line, then stops
// and names the line and what is wrong with it; a file without a
// description is read from its first line.
TEST(SavedSurvey, ADamagedFileIsReadUpToItsFirstBadLine) {
    const std::string good = Write(Tree());
    const size_t third = good.find('\n', good.find('\n') + 1) + 1;   // after two lines
    const std::string head = good.substr(0, third);
    // Keeps its own line break, so it can be put after head, or after a garbage line, as a whole
    // line.
    const std::string line3 = good.substr(third, good.find('\n', third) + 1 - third);
    // Changes only the first occurrence in its own copy. The text must be there: find would
    // otherwise return npos and replace would throw.
    const auto replace = [](std::string s, const std::string& from, const std::string& to) {
        return s.replace(s.find(from), from.size(), to);
    };
    const struct {
        const char* what;
        std::string file;
        size_t entries;
        std::wstring error;
    } cases[] = {
        {"whole", good, Tree().size(), L""},
        {"cut inside a line", head + line3.substr(0, 40), 2, L"line 3: the file ends inside a line (it was cut short)"},
        {"not JSON", head + "garbage\n" + line3, 2, L"line 3: not a JSON object of strings, numbers and one object"},
        {"binary", head + std::string("\x00\xff{", 3) + "\n", 2,
         L"line 3: not a JSON object of strings, numbers and one object"},
        {"no depth", head + replace(line3, "\"Depth\":2,", ""), 2, L"line 3: no \"Depth\" of 0 or more"},
        {"no attributes", head + replace(line3, "\"Attributes\"", "\"Attributez\""), 2, L"line 3: no \"Attributes\""},
        {"depth jumps", head + replace(line3, "\"Depth\":2", "\"Depth\":3"), 2,
         L"line 3: the depth jumps: the entry above it is not a directory"},
        {"second root", head + replace(line3, "\"Depth\":2", "\"Depth\":0"), 2,
         L"line 3: the depth is not that of the first entry's"},
        {"bad size", head + replace(line3, "\"EndOfFile\":0", "\"EndOfFile\":9223372036854775808"), 2,
         L"line 3: a value in \"raw\" is out of its range"},
        {"bad time", head + replace(line3, "17:07:21.1234567Z", "17:07:21.123456Z"), 2,
         L"line 3: a value in \"raw\" is out of its range"},
        {"file first", good.substr(good.find('\n') + 1), 0, L"line 1: the depth is not that of the first entry's"},
        {"blank lines and CR LF", replace(head, "\n", "\r\n\n\n") + line3, 3, L""},
        {"empty", "", 0, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Survey::SavedSurveyReader reader(c.file);
        size_t read = 0;
        Survey::SavedEntry entry;
        while (reader.Next(entry)) ++read;
        EXPECT_EQ(read, c.entries);
        EXPECT_EQ(reader.error(), c.error);
        // Once Next has returned false it must go on doing so, at a plain end of file as well as
        // after a bad line.
        EXPECT_FALSE(reader.Next(entry)) << "nothing after the bad line";
    }
}

// Entries match by their path below the surveyed folder, so surveys taken
// under other roots compare; an entry whose file id turns up at a path that
// is new, while its old path is gone, is moved (with its changes), not
// removed and added; without ids it is both.
TEST(SurveyCompare, MovesByFileIdAdditionsRemovalsAndChangedFields) {
    // Sets just the lowest byte of an 8-byte id, so files with the same small number in both
    // surveys are one file.
    const auto withId = [](Survey::EntryRecord r, unsigned char id) {
        r.fileIdBytes = 8;
        r.fileId[0] = id;
        return r;
    };
    const Survey::EntryRecord folder = Record(FILE_ATTRIBUTE_DIRECTORY, 0);
    const std::vector<Entry> before = {
        {L"D:\\old", 0, true, {}},
        {L"D:\\old\\a.txt", 1, false, withId(Record(FILE_ATTRIBUTE_ARCHIVE, 10), 1)},
        {L"D:\\old\\b.txt", 1, false, withId(Record(FILE_ATTRIBUTE_ARCHIVE, 20), 2)},
        {L"D:\\old\\c.txt", 1, false, withId(Record(FILE_ATTRIBUTE_ARCHIVE, 30), 3)},
        {L"D:\\old\\d", 1, true, withId(folder, 4)},
    };
    // Has the id of b.txt, 2, but a size of 25 instead of 20. Both round up to 4096 on disk, so
    // EndOfFile is the only exact value that differs.
    Survey::EntryRecord grown = withId(Record(FILE_ATTRIBUTE_ARCHIVE, 25), 2);
    const std::vector<Entry> after = {
        {L"E:\\new\\root", 0, true, {}},
        {L"E:\\new\\root\\a.txt", 1, false, withId(Record(FILE_ATTRIBUTE_ARCHIVE, 10), 1)},
        {L"E:\\new\\root\\d", 1, true, withId(folder, 4)},
        {L"E:\\new\\root\\d\\b moved.txt", 2, false, grown},
        {L"E:\\new\\root\\e.txt", 1, false, withId(Record(FILE_ATTRIBUTE_ARCHIVE, 1), 9)},
    };
    const std::string oldFile = Write(before), newFile = Write(after);
    Survey::SavedSurveyReader older(oldFile), newer(newFile);
    Survey::SurveyComparer comparer;
    // The old survey is read in full first, because the new one is matched against it entry by
    // entry.
    ASSERT_TRUE(comparer.ReadOld(older));
    std::vector<std::wstring> seen;
    ASSERT_TRUE(comparer.CompareNew(newer, [&](const Survey::Difference& d) {
        seen.push_back(std::wstring(Survey::KindName(d.kind)) + L" " + d.path + L" " + d.field + L" " + d.oldValue +
                       L" -> " + d.newValue);
    }));
    // Differences come in the order of the new survey, with removals at the end. a.txt and d are
    // unchanged and give nothing, though their roots differ. Additions and removals have an empty
    // field and empty values, which leaves the three spaces before the arrow.
    EXPECT_EQ(seen, (std::vector<std::wstring>{
                        L"moved E:\\new\\root\\d\\b moved.txt Path D:\\old\\b.txt -> E:\\new\\root\\d\\b moved.txt",
                        L"changed E:\\new\\root\\d\\b moved.txt EndOfFile 20 -> 25",
                        L"added E:\\new\\root\\e.txt   -> ",
                        L"removed D:\\old\\c.txt   -> ",
                    }));
}
