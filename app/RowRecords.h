// Every field of every row's record, kept as the survey adds the rows: the
// columns of times and ids are drawn from here whenever they are shown, and
// a survey is saved and compared with every field from here.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EntryRecord.h"
#include "Fields.h"
#include "RowSink.h"

class CRowRecords {
public:
    // Forgets every row (the view was emptied).
    void ClearRows();
    // Keeps the fields of row's record (a row without one keeps nothing).
    void AddRow(HTREEITEM item, const Survey::SurveyRow& row);
    // Fills record with the fields of item's row, its name and short name
    // empty; false for a row that had no record (the surveyed folder's own).
    bool Get(HTREEITEM item, Survey::EntryRecord& record) const;
    // Orders two rows by a field of their records as numbers (a time by
    // its FILETIME count, the file id by its bytes, most significant
    // first); a row without a record comes first.
    int Compare(HTREEITEM a, HTREEITEM b, Survey::FieldId field) const;

    // The path the survey's entries hang from: the path of an entry of the
    // surveyed folder without its name and the backslash before it (the
    // folder's full path, as the survey wrote the entries' paths). Empty
    // until such an entry was added.
    const std::wstring& entryBase() const { return m_entryBase; }

private:
    // 72 bytes a row; the file ids, which the default class has none of,
    // are kept apart, only once a row has one.
    struct Fields {
        LONGLONG creationTime;
        LONGLONG lastAccessTime;
        LONGLONG lastWriteTime;
        LONGLONG changeTime;
        LONGLONG endOfFile;
        LONGLONG allocationSize;
        ULONG fileIndex;
        ULONG attributes;
        ULONG eaSize;
        ULONG reparseTag;
        uint8_t known;          // 0: no record kept for the item
        uint8_t hasReparseTag;
        uint8_t fileIdBytes;
    };
    struct FileId {
        unsigned char bytes[16];
    };

    const Fields* FieldsOf(HTREEITEM item) const;

    std::vector<Fields> m_fields;  // by item number
    std::vector<FileId> m_ids;     // by item number, once an id was kept
    std::wstring m_entryBase;
    bool m_entryBaseKnown = false;
};
