// The row sinks and the walker's pace: the text lines of a row in each
// format, and a walk that is paced or stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DirectorySurvey.h"
#include "EntryRecord.h"
#include "Fields.h"
#include "RecordingTree.h"
#include "SurveyFakes.h"
#include "TextRowSink.h"

using namespace surveytest;

namespace {

std::string Lines(Survey::TextFormat format, const Survey::SurveyRow& row, bool header) {
    std::string out;
    {
        // The inner block ends the sink's life before out is returned, so whatever it passes on up
        // to and including its destruction is in the result.
        Survey::TextRowSink sink(format, [&out](const char* bytes, size_t count) {
            out.append(bytes, count);
            return true;
        });
        if (header) sink.WriteHeader();
        // A text sink must also return a real row id, since kNoRow stands for no row.
        EXPECT_NE(sink.AddRow(Survey::kNoRow, row), Survey::kNoRow);
    }
    return out;
}

}  // namespace

TEST(TextRowSink, QuotesAndEscapesEveryFormatsSpecialCharacters) {
    const std::wstring path = L"C:\\d\\a, \"b\"\t\u00e9\U0001F600";
    Survey::SurveyRow row;
    row.path = path;
    row.depth = 12;
    // Skips the five characters of "C:\d\", leaving the name; the cell is a view into path, which
    // must stay alive until the row is written.
    row.cells[0] = std::wstring_view(path).substr(5);
    row.cells[1] = L"";
    row.cells[2] = L"1.50 KB";
    row.cells[3] = L"line\r\none";
    row.cells[4] = L"FA=33(0x21): \n Read Only,\n Archive";
    const wchar_t odd[] = {L'x', 0x1, 0xD800, L'\\', 0};
    row.cells[5] = odd;

    struct Case { Survey::TextFormat format; std::string expected; };
    const std::string name = "a, \"b\"\t\xc3\xa9\xf0\x9f\x98\x80";
    // CSV quotes a field only when it holds a comma, a quote or a line break, and doubles the
    // quotes inside. So "1.50 KB" and the field with the control character stay bare, and the
    // empty short name is nothing between two commas.
    const Case cases[] = {
        {Survey::TextFormat::Csv,
         "Path,Depth,FileName,ShortName,Complete Size,On Disk Size,Attributes,Extended Attributes\n"
         "\"C:\\d\\a, \"\"b\"\"\t\xc3\xa9\xf0\x9f\x98\x80\",12,\"a, \"\"b\"\"\t\xc3\xa9\xf0\x9f\x98\x80\",,1.50 KB,"
         "\"line\r\none\",\"FA=33(0x21): \n Read Only,\n Archive\",x\x01\xef\xbf\xbd\\\n"},
        // One physical line a record: tab, CR, LF and backslash escaped.
        {Survey::TextFormat::Tsv,
         "Path\tDepth\tFileName\tShortName\tComplete Size\tOn Disk Size\tAttributes\tExtended Attributes\n"
         "C:\\\\d\\\\a, \"b\"\\t\xc3\xa9\xf0\x9f\x98\x80\t12\ta, \"b\"\\t\xc3\xa9\xf0\x9f\x98\x80\t\t1.50 KB\t"
         "line\\r\\none\tFA=33(0x21): \\n Read Only,\\n Archive\tx\x01\xef\xbf\xbd\\\\\n"},
        {Survey::TextFormat::Jsonl,
         "{\"Path\":\"C:\\\\d\\\\a, \\\"b\\\"\\t\xc3\xa9\xf0\x9f\x98\x80\",\"Depth\":12,"
         "\"FileName\":\"a, \\\"b\\\"\\t\xc3\xa9\xf0\x9f\x98\x80\",\"ShortName\":\"\",\"Complete Size\":\"1.50 KB\","
         "\"On Disk Size\":\"line\\r\\none\",\"Attributes\":\"FA=33(0x21): \\n Read Only,\\n Archive\","
         "\"Extended Attributes\":\"x\\u0001\\ud800\\\\\"}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        // The header is asked for in all three formats, but the expected JSON text has none, since
        // each object names its own fields.
        EXPECT_EQ(Lines(c.format, row, true), c.expected);
    }
}

// The record's exact values as JSON numbers and strings, and in CSV, for
// the classes' ways of keeping a reparse tag and a file id: the tag where
// the EA size would be (the EA size then unknown, null) or in a field of
// its own; no file id, or 8 or 16 bytes of it.
TEST(TextRowSink, ExactValuesOfEachClassesRecord) {
    Survey::EntryRecord record;
    record.endOfFile = 0x7FFFFFFFFFFFFFFF;
    record.allocationSize = 4096;
    record.attributes = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    // With the reparse attribute set and no tag field, this number is the tag: it is written as
    // ReparseTag 2684354572 and EaSize is null.
    record.eaSize = 0xA000000C;
    record.fileIndex = 0xFFFFFFFF;
    record.lastWriteTime = 134419144411234567;
    // Bytes 1 to 16 in memory order. The text puts the last byte first, so an 8-byte id reads
    // 0x0807060504030201 and shows both the order and the length used.
    for (int i = 0; i < 16; ++i) record.fileId[i] = static_cast<unsigned char>(i + 1);
    Survey::SurveyRow row;
    row.path = L"C:\\l";
    row.depth = 1;
    row.record = &record;
    // Values are written in the order of this list; in JSON the exact ones are gathered in "raw",
    // while Depth stays outside it. CreationTime is left unset in the record and is expected as
    // null, or as an empty CSV field.
    const std::vector<Survey::FieldId> fields = {
        Survey::FieldId::Depth,          Survey::FieldId::EndOfFile,     Survey::FieldId::AllocationSize,
        Survey::FieldId::FileAttributes, Survey::FieldId::EaSize,        Survey::FieldId::ReparseTag,
        Survey::FieldId::CreationTime,   Survey::FieldId::LastWriteTime, Survey::FieldId::FileIndex,
        Survey::FieldId::FileId};
    // Takes row and fields by reference, and row points to the record, so each call writes the
    // record as the loop below has just changed it.
    const auto lines = [&](Survey::TextFormat format) {
        std::string out;
        Survey::TextRowSink sink(format, [&out](const char* bytes, size_t count) {
            out.append(bytes, count);
            return true;
        }, fields);
        sink.AddRow(Survey::kNoRow, row);
        return out;
    };
    struct Case {
        bool tagField;
        size_t idBytes;
        ULONG tag;
        std::string json, csv;
    };
    // The attributes 0x400 and 0x10 add up to 1040. In the last case the tag has its own field, so
    // the number in eaSize is written as the EA size and the tag is 0x80000017, or 2147483671.
    const Case cases[] = {
        {false, 0, 0,
         "{\"Depth\":1,\"raw\":{\"EndOfFile\":9223372036854775807,\"AllocationSize\":4096,\"FileAttributes\":1040,"
         "\"EaSize\":null,\"ReparseTag\":2684354572,\"CreationTime\":null,"
         "\"LastWriteTime\":\"2026-12-16T17:07:21.1234567Z\",\"FileIndex\":4294967295,\"FileId\":null}}\n",
         "1,9223372036854775807,4096,1040,,2684354572,,2026-12-16T17:07:21.1234567Z,4294967295,\n"},
        {false, 8, 0, "", "1,9223372036854775807,4096,1040,,2684354572,,2026-12-16T17:07:21.1234567Z,4294967295,"
                          "0x0807060504030201\n"},
        {true, 16, 0x80000017, "",
         "1,9223372036854775807,4096,1040,2684354572,2147483671,,2026-12-16T17:07:21.1234567Z,4294967295,"
         "0x100f0e0d0c0b0a090807060504030201\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idBytes);
        record.hasReparseTag = c.tagField;
        record.reparseTag = c.tag;
        record.fileIdBytes = c.idBytes;
        // An empty json means that only the CSV line is compared in that case.
        if (!c.json.empty()) {
            EXPECT_EQ(lines(Survey::TextFormat::Jsonl), c.json);
        }
        EXPECT_EQ(lines(Survey::TextFormat::Csv), c.csv);
    }
    // Without a record (the surveyed folder's own row) every exact value is
    // null, and a list of texts alone writes no "raw".
    row.record = nullptr;
    // Depth is still 1 because it comes from the row, not from the record.
    EXPECT_EQ(lines(Survey::TextFormat::Jsonl),
              "{\"Depth\":1,\"raw\":{\"EndOfFile\":null,\"AllocationSize\":null,\"FileAttributes\":null,"
              "\"EaSize\":null,\"ReparseTag\":null,\"CreationTime\":null,\"LastWriteTime\":null,"
              "\"FileIndex\":null,\"FileId\":null}}\n");
}

// A field list is names separated by commas, each once, matched ignoring
// case; "all" is every field but the totals.
TEST(FieldList, NamesEachOnceOrAll) {
    std::vector<Survey::FieldId> fields;
    std::wstring bad;
    ASSERT_TRUE(Survey::ParseFieldList(L"path,Complete Size,FILEID,Total On Disk", fields, bad));
    // The fields keep the order in which they were asked for, and a name may contain spaces.
    EXPECT_EQ(fields, (std::vector<Survey::FieldId>{Survey::FieldId::Path, Survey::FieldId::CompleteSize,
                                                    Survey::FieldId::FileId, Survey::FieldId::TotalOnDisk}));
    ASSERT_TRUE(Survey::ParseFieldList(L"ALL", fields, bad));
    // The second parse replaces the four fields of the first rather than adding to them.
    EXPECT_EQ(fields.size(), 19u);
    EXPECT_EQ(fields.front(), Survey::FieldId::Path);
    EXPECT_EQ(fields.back(), Survey::FieldId::FileId);
    // The second text of each pair is the name reported as wrong: an unknown one, the repeat as it
    // was typed, an empty one for an empty list or a trailing comma, and "all" when it is not
    // alone.
    for (const auto& [list, wrong] : {std::pair{L"Path,Size", L"Size"}, std::pair{L"Depth,depth", L"depth"},
                                      std::pair{L"", L""}, std::pair{L"Path,", L""}, std::pair{L"all,Path", L"all"}}) {
        EXPECT_FALSE(Survey::ParseFieldList(list, fields, bad)) << testing::PrintToString(list);
        EXPECT_EQ(bad, wrong);
    }
}

// The reason of a failure, for a message of one line: the system's sentence
// without its line break, then the number; no sentence, only the number.
TEST(TextRowSink, AFailureIsToldWithTheSystemsReasonAndItsNumber) {
    std::wstring full = L"Unable to write to x.";
    Survey::AppendSystemError(full, ERROR_DISK_FULL);
    const std::wstring number = L" Error=112(70)";
    // The first 22 characters are the message's 21 and one space. The sentence itself depends on
    // the system's language, so only its surroundings are checked: a character other than a space
    // at index 22, no line break, and the number at the end, 112 being 70 in hexadecimal.
    ASSERT_GT(full.size(), 22 + number.size()) << "a sentence follows";
    EXPECT_EQ(full.substr(0, 22), L"Unable to write to x. ");
    EXPECT_NE(full[22], L' ');
    EXPECT_EQ(full.substr(full.size() - number.size()), number);
    EXPECT_EQ(full.find_first_of(L"\r\n"), std::wstring::npos);

    std::wstring unknown = L"x.";
    Survey::AppendSystemError(unknown, 0x20001234);   // a code of an application's own: no sentence
    EXPECT_EQ(unknown, L"x. Error=536875572(20001234)");
}

TEST(TextRowSink, AFailedWriteIsKept) {
    int writes = 0;
    // Only the first call fails; a second would succeed. A sink that tried again would therefore
    // raise the count to 2 and be caught by the last check.
    Survey::TextRowSink sink(Survey::TextFormat::Csv, [&writes](const char*, size_t) { return ++writes > 1; });
    sink.WriteHeader();
    EXPECT_FALSE(sink.Flush());
    EXPECT_TRUE(sink.failed());
    sink.WriteHeader();
    EXPECT_FALSE(sink.Flush());
    EXPECT_EQ(writes, 1) << "nothing more is written after a failure";
}

namespace {

FakeEntry Entry(const std::wstring& name, DWORD attributes) {
    FakeEntry e;
    e.name = name;
    e.attributes = attributes;
    // Directories get the 100 bytes too, so a walk that added their sizes would miss the expected
    // total of 400 for four files.
    e.endOfFile = 100;
    return e;
}

// Turns the messages into short lines that can be compared. A set gives only its item and column,
// not its text, so equal transcripts mean the same order, items and names, not the same cell
// texts.
std::vector<std::wstring> Transcript(const RecordingTree& tree) {
    std::vector<std::wstring> lines;
    for (const TreeMessage& m : tree.messages()) {
        const std::wstring item = std::to_wstring(reinterpret_cast<uintptr_t>(m.item));
        if (m.message == TVM_INSERTITEMW) lines.push_back(L"insert " + item + L": " + m.text);
        else if (m.message == TVM_SETITEMW) lines.push_back(L"set " + item + L"." + std::to_wstring(m.column));
        else lines.push_back(L"expand " + item);
    }
    return lines;
}

}  // namespace

class PacedWalk : public ::testing::Test {
protected:
    FakeVolume volume;
    RecordingTree tree;
    std::vector<std::wstring> reports;

    void SetUp() override {
        const DWORD dir = FILE_ATTRIBUTE_DIRECTORY;
        // The subdirectory a comes before the file f, so a walk stopped somewhere below a has not
        // yet reached f. In full there are six entries: the directories a and b, and the files f,
        // x, y and z.
        volume.directories[L"P:\\r"].entries = {Entry(L"a", dir), Entry(L"f", FILE_ATTRIBUTE_ARCHIVE)};
        volume.directories[L"P:\\r\\a"].entries = {Entry(L"x", 0), Entry(L"y", 0), Entry(L"b", dir)};
        volume.directories[L"P:\\r\\a\\b"].entries = {Entry(L"z", 0)};
    }
    // Surveys P:\r under a row of its own; pace answers each call of the
    // pace callback (none when empty).
    Survey::SurveyTotals Walk(std::function<bool()> pace) {
        // Item numbers restart at 1 here, which is what lets the transcripts of two walks be
        // compared.
        tree.Clear();
        Survey::CDirectorySurvey survey(&volume.kernelIf(), tree.sink(),
                                        [this](const std::wstring& text) { reports.push_back(text); }, volume);
        if (pace) survey.SetPace(pace);
        // The folder's own row is inserted first, while the argument is evaluated, so it is item 1
        // and the entries follow from 2.
        survey.QueryDirectory(L"P:\\r", survey.InsertTreeItem(L"P:\\r", RowOf(TVI_ROOT)));
        // Checked after each walk, so a stopped one must close its directory handles as well.
        EXPECT_EQ(volume.openHandles(), 0);
        return survey.Totals();
    }
};

TEST_F(PacedWalk, APacedWalkSendsWhatAnUnpacedOneSends) {
    const Survey::SurveyTotals unpaced = Walk(nullptr);
    // Taken before the second walk, which clears the tree.
    const std::vector<std::wstring> expected = Transcript(tree);
    int calls = 0;
    // The condition holds on every call, so this pace counts the calls without stopping the walk.
    const Survey::SurveyTotals paced = Walk([&calls] { return ++calls > 0; });
    EXPECT_EQ(Transcript(tree), expected);
    // The three are r, a and b.
    EXPECT_EQ(calls, 3) << "once in each directory of so few records";
    for (const Survey::SurveyTotals& t : {unpaced, paced}) {
        EXPECT_EQ(t.entries, 6u);
        EXPECT_EQ(t.directories, 2u);
        EXPECT_EQ(t.bytes, 400);
        EXPECT_EQ(t.errors, 0u);
        EXPECT_FALSE(t.stopped);
    }
}

// Stopped on entering b: every row begun is finished, no cut listing is
// expanded, and nothing more is read.
TEST_F(PacedWalk, AStoppedWalkFinishesItsRowsAndExpandsNoCutListing) {
    int calls = 0;
    // The calls for r and a return true; the third, for b, returns false and stops the walk.
    const Survey::SurveyTotals totals = Walk([&calls] { return ++calls < 3; });
    // The rows of x, y and b each get their four sets, then a, whose own sets wait until its
    // contents are through. Neither f nor z is inserted, and no expand appears.
    const std::vector<std::wstring> expected = {
        L"insert 1: P:\\r", L"insert 2: a",
        L"insert 3: x",     L"set 3.5", L"set 3.2", L"set 3.3", L"set 3.4",
        L"insert 4: y",     L"set 4.5", L"set 4.2", L"set 4.3", L"set 4.4",
        L"insert 5: b",     L"set 5.5", L"set 5.2", L"set 5.3", L"set 5.4",
        L"set 2.5",         L"set 2.2", L"set 2.3", L"set 2.4",
    };
    EXPECT_EQ(Transcript(tree), expected);
    EXPECT_TRUE(totals.stopped);
    // The four are a, x, y and b. b also counts as a directory, because it had been entered when
    // the walk stopped.
    EXPECT_EQ(totals.entries, 4u);
    EXPECT_EQ(totals.directories, 2u);
    // A stop asked for by the pace is not reported as a failure.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(volume.queries.back().path, L"P:\\r\\a\\b") << "b's first answer was read, nothing after it";
}
