/*
 * Keeps a copy of each row's record in a table indexed by the item's number, and answers lookups
 * and comparisons from it. AddRow fills that table and puts file ids in a second one. Compare and
 * Get both go through FieldsOf, which tells whether a row has a record at all. ClearRows empties
 * both tables and lets the next survey set the entry base anew.
 */
#include "RowRecords.h"

#include <algorithm>
#include <cstring>

namespace {

size_t NumberOf(HTREEITEM item) { return static_cast<size_t>(reinterpret_cast<ULONG_PTR>(item)); }

// Grows a table by half again at least, so that a million rows added one by
// one are not copied a million times.
template <class T>
void MakeRoom(std::vector<T>& table, size_t n) {
    // A table of 100 grows to 150 for item 100, but to 401 for item 400. The new elements are
    // zeroed, so gaps read as rows without a record.
    if (n >= table.size()) table.resize(std::max(n + 1, table.size() + table.size() / 2));
}

}  // namespace

void CRowRecords::ClearRows() {
    m_fields.clear();
    m_fields.shrink_to_fit();
    m_ids.clear();
    m_ids.shrink_to_fit();
    m_entryBase.clear();
    m_entryBaseKnown = false;
}

void CRowRecords::AddRow(HTREEITEM item, const Survey::SurveyRow& row) {
    // For C:\Data\a.txt, 13 characters with a name of 5, the first 7 are kept: C:\Data. The size
    // test keeps the subtraction from wrapping around.
    if (row.depth == 1 && !m_entryBaseKnown && row.path.size() > row.cells[0].size()) {
        m_entryBase = row.path.substr(0, row.path.size() - row.cells[0].size() - 1);
        m_entryBaseKnown = true;
    }
    const size_t n = NumberOf(item);
    // TVI_ROOT is a huge value as a number; as an index it would ask for an enormous table.
    if (!row.record || n == 0 || item == TVI_ROOT) return;
    const Survey::EntryRecord& r = *row.record;
    MakeRoom(m_fields, n);
    Fields& f = m_fields[n];
    f.creationTime = r.creationTime;
    f.lastAccessTime = r.lastAccessTime;
    f.lastWriteTime = r.lastWriteTime;
    f.changeTime = r.changeTime;
    f.endOfFile = r.endOfFile;
    f.allocationSize = r.allocationSize;
    f.fileIndex = r.fileIndex;
    f.attributes = r.attributes;
    f.eaSize = r.eaSize;
    f.reparseTag = r.reparseTag;
    f.known = 1;
    f.hasReparseTag = r.hasReparseTag;
    f.fileIdBytes = static_cast<uint8_t>(std::min<size_t>(r.fileIdBytes, sizeof(FileId::bytes)));
    if (f.fileIdBytes) {
        // Rows without ids do not grow this table, so it can be shorter than m_fields; fileIdBytes
        // tells whether an entry may be read.
        MakeRoom(m_ids, n);
        std::memcpy(m_ids[n].bytes, r.fileId, f.fileIdBytes);
    }
}

const CRowRecords::Fields* CRowRecords::FieldsOf(HTREEITEM item) const {
    const size_t n = NumberOf(item);
    return n < m_fields.size() && m_fields[n].known ? &m_fields[n] : nullptr;
}

int CRowRecords::Compare(HTREEITEM a, HTREEITEM b, Survey::FieldId field) const {
    const Fields* x = FieldsOf(a);
    const Fields* y = FieldsOf(b);
    if (!x || !y) return (x != nullptr) - (y != nullptr);
    const auto order = [](auto p, auto q) { return p < q ? -1 : (q < p ? 1 : 0); };
    using Survey::FieldId;
    switch (field) {
    case FieldId::CreationTime: return order(x->creationTime, y->creationTime);
    case FieldId::LastAccessTime: return order(x->lastAccessTime, y->lastAccessTime);
    case FieldId::LastWriteTime: return order(x->lastWriteTime, y->lastWriteTime);
    case FieldId::ChangeTime: return order(x->changeTime, y->changeTime);
    case FieldId::EndOfFile: return order(x->endOfFile, y->endOfFile);
    case FieldId::AllocationSize: return order(x->allocationSize, y->allocationSize);
    case FieldId::FileIndex: return order(x->fileIndex, y->fileIndex);
    case FieldId::FileId: {
        // Shorter ids (none at all first) before longer ones, then by their
        // bytes from the most significant.
        if (x->fileIdBytes != y->fileIdBytes || x->fileIdBytes == 0) return order(x->fileIdBytes, y->fileIdBytes);
        // Both ids have bytes here, so AddRow has made room for both in m_ids.
        const unsigned char* p = m_ids[NumberOf(a)].bytes;
        const unsigned char* q = m_ids[NumberOf(b)].bytes;
        // The last byte weighs most: of the ids 01 02 and 02 01 the first is the greater.
        for (size_t i = x->fileIdBytes; i-- > 0;)
            if (p[i] != q[i]) return order(p[i], q[i]);
        return 0;
    }
    default: return 0;
    }
}

// On false, record is left as it was, so a caller that reuses one must clear it itself.
bool CRowRecords::Get(HTREEITEM item, Survey::EntryRecord& record) const {
    const Fields* found = FieldsOf(item);
    if (!found) return false;
    const size_t n = NumberOf(item);
    const Fields& f = *found;
    record = Survey::EntryRecord{};
    record.creationTime = f.creationTime;
    record.lastAccessTime = f.lastAccessTime;
    record.lastWriteTime = f.lastWriteTime;
    record.changeTime = f.changeTime;
    record.endOfFile = f.endOfFile;
    record.allocationSize = f.allocationSize;
    record.fileIndex = f.fileIndex;
    record.attributes = f.attributes;
    record.eaSize = f.eaSize;
    record.reparseTag = f.reparseTag;
    record.hasReparseTag = f.hasReparseTag != 0;
    record.fileIdBytes = f.fileIdBytes;
    if (f.fileIdBytes && n < m_ids.size()) std::memcpy(record.fileId, m_ids[n].bytes, f.fileIdBytes);
    return true;
}
