/*
 * Builds a small folder tree on disk and lets a worker thread disturb it with pseudo-random
 * changes. Slot turns a few numbers into a path, and both the constructor and Change use it, so
 * many changes hit names that were created. Start launches Run, which calls Change until Stop is
 * called or the limit is reached; the threads meet through the atomic stop flag and counter. The
 * seed fixes the sequence of changes, but how many happen before Stop depends on timing.
 */
#include "ChangingTree.h"

#include "TestSupport.h"

#include <string>

namespace testsupport {

namespace {

constexpr unsigned kFolders = 12;
constexpr unsigned kSubfolders = 3;
constexpr unsigned kEntries = 8;

void MakeFile(const std::wstring& path) {
    // CREATE_NEW fails on an existing name, so a file or folder already there is left alone.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(h, "data", 4, &written, nullptr);
    ::CloseHandle(h);
}

void MakeFolder(const std::wstring& path) {
    if (!::CreateDirectoryW(path.c_str(), nullptr)) return;
    for (unsigned i = 0; i < kEntries / 2; ++i) MakeFile(path + L"\\f" + std::to_wstring(i) + L".txt");
}

}  // namespace

ChangingTree::ChangingTree(std::wstring root, uint32_t seed) : m_root(std::move(root)), m_state(seed * 2654435761u + 1) {
    RemoveTree(m_root);
    ::CreateDirectoryW(m_root.c_str(), nullptr);
    // Each folder holds 4 f files, 3 subfolders with 4 files each and 5 e files, so 12 folders
    // make 300 entries, themselves included.
    for (unsigned folder = 0; folder < kFolders; ++folder) {
        MakeFolder(Slot(folder, -1, 0));
        for (unsigned sub = 0; sub < kSubfolders; ++sub) MakeFolder(Slot(folder, static_cast<int>(sub), 0));
        for (unsigned entry = kSubfolders; entry < kEntries; ++entry) MakeFile(Slot(folder, -1, entry));
    }
}

ChangingTree::~ChangingTree() {
    // The thread must end first, or it could create entries again while they are being removed.
    Stop();
    RemoveTree(m_root);
}

// Folder "dN" (sub < 0) or the entry "dN\eM" named by entry; subfolders
// are the entries below kSubfolders, and their own entries "dN\eS\eM".
std::wstring ChangingTree::Slot(unsigned folder, int sub, unsigned entry) const {
    std::wstring path = m_root + L"\\d" + std::to_wstring(folder);
    if (sub < 0) return entry == 0 ? path : path + L"\\e" + std::to_wstring(entry);
    path += L"\\e" + std::to_wstring(sub);
    return entry == 0 ? path : path + L"\\e" + std::to_wstring(entry);
}

void ChangingTree::Start(unsigned maxChanges) {
    m_maxChanges = maxChanges;
    m_stop = false;
    m_thread = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

unsigned ChangingTree::Stop() {
    m_stop = true;
    if (m_thread) {
        ::WaitForSingleObject(m_thread, INFINITE);
        ::CloseHandle(m_thread);
        m_thread = nullptr;
    }
    return m_changes.load();
}

DWORD WINAPI ChangingTree::Run(void* self) {
    auto* tree = static_cast<ChangingTree*>(self);
    while (!tree->m_stop && tree->m_changes < tree->m_maxChanges) {
        tree->Change();
        ++tree->m_changes;
    }
    return 0;
}

// One random change at a random place; a change that does not fit what
// is there now fails quietly, as it would for any other program.
void ChangingTree::Change() {
    m_state = m_state * 1664525u + 1013904223u;
    const uint32_t r = m_state >> 8;
    const unsigned folder = r % kFolders;
    // Gives -1 to 2, where -1 means directly in dN. For r = 100000 the draws are folder 4, sub 0,
    // entry 2, other 7 and case 6, so d4\e0\e2 is to become a folder.
    const int sub = static_cast<int>((r / kFolders) % (kSubfolders + 1)) - 1;
    // Entry 0 would name the containing folder, so draws start at 1; dN and dN\e0 are thus never a
    // target themselves.
    const unsigned entry = 1 + (r / 64) % (kEntries - 1);
    const unsigned other = 1 + (r / 1024) % (kEntries - 1);
    const std::wstring path = Slot(folder, sub, entry);
    switch ((r / 16384) % 7) {
    case 0: MakeFile(path); break;
    case 1: ::DeleteFileW(path.c_str()); break;
    case 2: MakeFolder(path); break;
    case 3: RemoveTree(path); break;
    case 4: ::MoveFileW(path.c_str(), Slot(folder, sub, other).c_str()); break;
    case 5:  // a folder replaced by a file
        RemoveTree(path);
        MakeFile(path);
        break;
    default:  // a file replaced by a folder
        ::DeleteFileW(path.c_str());
        MakeFolder(path);
        break;
    }
}

}  // namespace testsupport
