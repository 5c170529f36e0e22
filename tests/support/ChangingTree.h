// A real folder that changes while a survey reads it: on a thread of its
// own, a bounded loop of seeded random changes, files and folders created,
// deleted and renamed, a folder replaced by a file and a file by a folder.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace testsupport {

class ChangingTree {
public:
    // Makes the starting tree under root (which must not exist): folders of
    // files and subfolders, a few hundred entries.
    ChangingTree(std::wstring root, uint32_t seed);
    ~ChangingTree();  // stops the changes and removes the tree
    ChangingTree(const ChangingTree&) = delete;
    ChangingTree& operator=(const ChangingTree&) = delete;

    const std::wstring& root() const { return m_root; }
    // Starts the changes; at most maxChanges are made.
    void Start(unsigned maxChanges = 20000);
    // Stops the changes and waits for the thread; the number made.
    unsigned Stop();
    unsigned changes() const { return m_changes.load(); }

private:
    static DWORD WINAPI Run(void* self);
    void Change();
    std::wstring Slot(unsigned folder, int sub, unsigned entry) const;

    std::wstring m_root;
    uint32_t m_state;
    unsigned m_maxChanges = 0;
    HANDLE m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_changes{0};
};

}  // namespace testsupport
