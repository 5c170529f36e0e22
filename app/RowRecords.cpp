#include "RowRecords.h"

#include <algorithm>
#include <cstring>

namespace {

size_t NumberOf(HTREEITEM item) { return static_cast<size_t>(reinterpret_cast<ULONG_PTR>(item)); }

// Grows a table by half again at least, so that a million rows added one by
// one are not copied a million times.
template <class T>
void MakeRoom(std::vector<T>& table, size_t n) {
    if (n >= table.size()) table.resize(std::max(n + 1, table.size() + table.size() / 2));
}

}  // namespace

void CRowRecords::ClearRows() {
    m_fields.clear();
    m_fields.shrink_to_fit();
    m_ids.clear();
    m_ids.shrink_to_fit();
}

void CRowRecords::AddRow(HTREEITEM item, const Survey::SurveyRow& row) {
    const size_t n = NumberOf(item);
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
        MakeRoom(m_ids, n);
        std::memcpy(m_ids[n].bytes, r.fileId, f.fileIdBytes);
    }
}

bool CRowRecords::Get(HTREEITEM item, Survey::EntryRecord& record) const {
    const size_t n = NumberOf(item);
    if (n >= m_fields.size() || !m_fields[n].known) return false;
    const Fields& f = m_fields[n];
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
