// Records of each information class built byte by byte at their documented
// offsets, decoded back, and the texts of times and file ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EntryRecord.h"

using Survey::DecodeEntryRecord;
using Survey::EntryRecord;
using Survey::InfoClass;

namespace {

// A record's fields as the test writes them.
struct Fields {
    ULONG fileIndex;
    LONGLONG times[4];
    LONGLONG endOfFile, allocationSize;
    ULONG attributes, eaSize, reparseTag;
    unsigned char fileId[16];
    std::wstring name, shortName;
};

// The documented offsets of each class, written out here on their own.
struct ClassOffsets {
    InfoClass infoClass;
    ULONG shortNameLength, shortName, reparseTag, fileId, fileIdBytes, name;
};

const ClassOffsets kClasses[] = {
    {InfoClass::Both, 68, 70, 0, 0, 0, 94},
    {InfoClass::IdBoth, 68, 70, 0, 96, 8, 104},
    {InfoClass::IdExtd, 0, 0, 68, 72, 16, 88},
};

template <typename T>
void Put(std::vector<BYTE>& answer, size_t at, T value) {
    std::memcpy(answer.data() + at, &value, sizeof value);
}

// Appends a record of the class at the answer's end (which the caller keeps
// on 8 bytes) and returns where it starts; its next-entry offset is left 0.
size_t AppendRecord(std::vector<BYTE>& answer, const ClassOffsets& c, const Fields& f) {
    const size_t at = answer.size();
    const ULONG nameBytes = static_cast<ULONG>(f.name.size() * sizeof(wchar_t));
    answer.resize(at + c.name + nameBytes, 0xCC);   // filler where nothing is written
    Put<ULONG>(answer, at, 0);
    Put(answer, at + 4, f.fileIndex);
    for (int i = 0; i < 4; ++i) Put(answer, at + 8 + 8 * i, f.times[i]);
    Put(answer, at + 40, f.endOfFile);
    Put(answer, at + 48, f.allocationSize);
    Put(answer, at + 56, f.attributes);
    Put(answer, at + 60, nameBytes);
    Put(answer, at + 64, f.eaSize);
    if (c.shortNameLength) {
        answer[at + c.shortNameLength] = static_cast<BYTE>(f.shortName.size() * sizeof(wchar_t));
        std::memcpy(answer.data() + at + c.shortName, f.shortName.data(), f.shortName.size() * sizeof(wchar_t));
    }
    if (c.reparseTag) Put(answer, at + c.reparseTag, f.reparseTag);
    if (c.fileIdBytes) std::memcpy(answer.data() + at + c.fileId, f.fileId, c.fileIdBytes);
    std::memcpy(answer.data() + at + c.name, f.name.data(), nameBytes);
    return at;
}

const Fields kFirst{7,
                    {134419144411234567, 134129520000000000, 1, 0x7FFFFFFFFFFFFFFF},
                    0x123456789AB,
                    0x123456790000,
                    FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_ARCHIVE,
                    0x10028,
                    0xA000000C,
                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                    L"a name.txt",
                    L"ANAME~1.TXT"};
const Fields kSecond{0xFFFFFFFF, {-1, 0, 0, 0}, 0, 0, FILE_ATTRIBUTE_DIRECTORY, 0, 0, {0xFE}, L"d", L""};

void ExpectFields(const EntryRecord& r, const ClassOffsets& c, const Fields& f) {
    EXPECT_EQ(r.fileIndex, f.fileIndex);
    EXPECT_EQ(r.creationTime, f.times[0]);
    EXPECT_EQ(r.lastAccessTime, f.times[1]);
    EXPECT_EQ(r.lastWriteTime, f.times[2]);
    EXPECT_EQ(r.changeTime, f.times[3]);
    EXPECT_EQ(r.endOfFile, f.endOfFile);
    EXPECT_EQ(r.allocationSize, f.allocationSize);
    EXPECT_EQ(r.attributes, f.attributes);
    EXPECT_EQ(r.eaSize, f.eaSize);
    EXPECT_EQ(r.hasReparseTag, c.reparseTag != 0);
    EXPECT_EQ(r.reparseTag, c.reparseTag ? f.reparseTag : 0u);
    ASSERT_EQ(r.fileIdBytes, c.fileIdBytes);
    EXPECT_EQ(std::memcmp(r.fileId, f.fileId, c.fileIdBytes), 0);
    EXPECT_EQ(r.name, f.name);
    EXPECT_EQ(r.ShortName(), c.shortNameLength ? f.shortName : L"");
}

}  // namespace

// Two records in one answer, the second after every padding a driver may
// leave (0 to 3 spare 8-byte blocks), in each class: every field comes back
// and the walk from the first to the second follows the next-entry offset.
TEST(EntryRecord, EveryFieldOfEveryClassComesBackWhateverThePaddingBetweenRecords) {
    for (const ClassOffsets& c : kClasses) {
        for (size_t spare = 0; spare < 4; ++spare) {
            SCOPED_TRACE(std::wstring(Survey::InfoClassName(c.infoClass)) + L" spare " + std::to_wstring(spare));
            std::vector<BYTE> answer;
            const size_t first = AppendRecord(answer, c, kFirst);
            answer.resize((answer.size() + 7) / 8 * 8 + 8 * spare, 0xCC);
            const size_t second = AppendRecord(answer, c, kSecond);
            Put<ULONG>(answer, first, static_cast<ULONG>(second - first));
            const ULONG bytes = static_cast<ULONG>(answer.size());

            EntryRecord record;
            ASSERT_EQ(DecodeEntryRecord(c.infoClass, answer.data(), bytes, 0, record), nullptr);
            ExpectFields(record, c, kFirst);
            ASSERT_EQ(record.nextEntryOffset, second);
            ASSERT_EQ(DecodeEntryRecord(c.infoClass, answer.data(), bytes, record.nextEntryOffset, record), nullptr);
            ExpectFields(record, c, kSecond);
            EXPECT_EQ(record.nextEntryOffset, 0u);
        }
    }
}

// Each way a record can lie about itself is refused, in every class,
// before anything outside the answer is read.
TEST(EntryRecord, ARecordThatDoesNotFitItsAnswerIsRefused) {
    struct Case {
        const char* what;
        ULONG at;                        // where the record is decoded from
        long long answerBytes;           // -1: the record's own size
        ULONG nameLength;                // written into the record
        ULONG next;
        int shortNameLength;             // -1: as built
        const wchar_t* name;
        const wchar_t* fault;
    };
    const Case cases[] = {
        {"misaligned", 4, -1, 8, 0, -1, L"abcd", L"it is not aligned on 8 bytes"},
        {"header cut", 0, 60, 8, 0, -1, L"abcd", L"its header runs past the answer"},
        {"start past the end", 16, 8, 8, 0, -1, L"abcd", L"its header runs past the answer"},
        {"no name", 0, -1, 0, 0, -1, L"abcd", L"its name length is zero or odd"},
        {"odd name", 0, -1, 7, 0, -1, L"abcd", L"its name length is zero or odd"},
        {"name past", 0, -1, 10, 0, -1, L"abcd", L"its name runs past the answer"},
        {"short name", 0, -1, 8, 0, 26, L"abcd", L"its short name length is out of range"},
        {"odd short name", 0, -1, 8, 0, 3, L"abcd", L"its short name length is out of range"},
        {"backslash", 0, -1, 8, 0, -1, L"a\\cd", L"its name holds a backslash or a null character"},
        {"overlap", 0, -1, 8, 16, -1, L"abcd", L"the next record overlaps it"},
        {"next past", 0, -1, 8, 400, -1, L"abcd", L"the next record lies past the answer"},
    };
    for (const ClassOffsets& c : kClasses) {
        for (const Case& k : cases) {
            if (k.shortNameLength >= 0 && !c.shortNameLength) continue;
            SCOPED_TRACE(std::string(k.what) + " in class " + std::to_string(static_cast<ULONG>(c.infoClass)));
            Fields f = kFirst;
            f.name = k.name;
            std::vector<BYTE> answer(k.at, 0);
            const size_t at = AppendRecord(answer, c, f);
            Put(answer, at + 60, k.nameLength);
            Put(answer, at, k.next);
            if (k.shortNameLength >= 0) answer[at + c.shortNameLength] = static_cast<BYTE>(k.shortNameLength);
            const ULONG bytes = k.answerBytes < 0 ? static_cast<ULONG>(answer.size()) : static_cast<ULONG>(k.answerBytes);
            EntryRecord record;
            const wchar_t* fault = DecodeEntryRecord(c.infoClass, answer.data(), bytes, k.at, record);
            ASSERT_NE(fault, nullptr);
            EXPECT_STREQ(fault, k.fault);
        }
    }
}

TEST(EntryRecord, TimesAndFileIdsAsTexts) {
    std::wstring text;
    Survey::AppendUtcTime(text, 134419144411234567);
    EXPECT_EQ(text, L"2026-12-16T17:07:21.1234567Z");
    for (LONGLONG none : {0LL, -1LL}) {
        text.clear();
        Survey::AppendUtcTime(text, none);
        Survey::AppendLocalTime(text, none);
        EXPECT_EQ(text, L"");
    }

    // The local time is UTC less the zone's bias, standard or daylight
    // as the zone has it in January.
    TIME_ZONE_INFORMATION zone{};
    ::GetTimeZoneInformation(&zone);
    const LONGLONG minute = 600000000;
    const LONGLONG noonUtc = 134129520000000000;   // 2026-01-15 12:00:00 UTC
    text.clear();
    Survey::AppendLocalTime(text, noonUtc);
    std::vector<std::wstring> expected;
    for (LONG bias : {zone.Bias + zone.StandardBias, zone.Bias + zone.DaylightBias}) {
        std::wstring utc;
        Survey::AppendUtcTime(utc, noonUtc - bias * minute);
        expected.push_back(utc.substr(0, 10) + L" " + utc.substr(11, 8));
    }
    EXPECT_TRUE(text == expected[0] || text == expected[1]) << text;

    EntryRecord record;
    text.clear();
    Survey::AppendFileId(text, record);
    EXPECT_EQ(text, L"");
    for (int i = 0; i < 16; ++i) record.fileId[i] = static_cast<unsigned char>(i * 17);
    record.fileIdBytes = 8;
    Survey::AppendFileId(text, record);
    EXPECT_EQ(text, L"0x7766554433221100");
    text.clear();
    record.fileIdBytes = 16;
    Survey::AppendFileId(text, record);
    EXPECT_EQ(text, L"0xffeeddccbbaa99887766554433221100");
}
