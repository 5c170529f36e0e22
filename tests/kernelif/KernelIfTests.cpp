/*
 * Exercises CKernelIf, a table of function pointers taken from four system modules, mostly against
 * the real Windows libraries. A loader given to the constructor forwards to the real one while
 * recording each lookup and release, and can pretend that a module or name does not exist. The
 * tests then read the table's public members and the loader's records. Processor counting is
 * tested apart, by putting a fake function into one of the table's pointers and counting again.
 * The loader must outlive the table, which still calls it during destruction.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "KernelIf.h"

using KernelIf::CKernelIf;

namespace {

// Serves the real modules, but can make a whole module or single names
// absent, and records every lookup in order.
class FakeLoader : public KernelIf::ModuleLoader {
public:
    std::set<std::wstring> absentModules;
    std::set<std::string> absentNames;
    std::map<std::wstring, std::vector<std::string>> lookups;  // module -> names in order
    std::vector<std::wstring> freed;

    // Only a successful load gets an entry in names_; a module listed as absent never reaches the
    // real loader.
    HMODULE Load(const wchar_t* module) override {
        if (absentModules.count(module)) return nullptr;
        HMODULE h = ModuleLoader::Load(module);
        if (h) names_[h] = module;
        return h;
    }
    // The name is recorded before the absent check, so a lookup made to fail still shows up in the
    // list.
    FARPROC Find(HMODULE module, const char* name) override {
        lookups[names_[module]].push_back(name);
        if (absentNames.count(name)) return nullptr;
        return ModuleLoader::Find(module, name);
    }
    void Free(HMODULE module) override {
        freed.push_back(names_[module]);
        ModuleLoader::Free(module);
    }

private:
    // Find and Free receive only a handle, so this maps it back to the name given to Load.
    std::map<HMODULE, std::wstring> names_;
};

// Order matters: the test compares the whole vector, so a swapped, missing, extra or repeated
// lookup fails it. A name added to the ntdll lookups has to be added here at the same position.
const std::vector<std::string> kNtdllNames = {
    "RtlInitUnicodeString", "RtlCreateQueryDebugBuffer", "RtlQueryProcessDebugInformation",
    "RtlDestroyQueryDebugBuffer", "NtQuerySystemInformation", "NtSetSystemInformation",
    "NtOpenProcess", "NtQueryInformationProcess", "NtSetInformationProcess", "NtOpenThread",
    "NtQueryInformationThread", "NtSetInformationThread", "NtSuspendThread", "NtResumeThread",
    "NtTerminateThread", "NtQueryVirtualMemory", "NtReadVirtualMemory", "ZwOpenSection",
    "ZwMapViewOfSection", "ZwUnMapViewOfSection", "ZwQuerySection", "ZwOpenFile",
    "NtQueryInformationFile", "NtQueryDirectoryFile", "NtDeviceIoControlFile", "NtSetObjectInformation",
    "NtQueryObject",
    "NtQuerySymbolicLinkObject", "NtCreateTimer", "NtOpenTimer", "NtCancelTimer", "NtSetTimer",
    "NtQueryTimer", "NtCreateEvent", "NtOpenEvent", "NtSetEvent", "NtPulseEvent", "NtResetEvent",
    "NtClearEvent", "NtQueryEvent", "NtCreateSemaphore", "NtOpenSemaphore", "NtReleaseSemaphore",
    "NtQuerySemaphore", "NtCreateMutant", "NtOpenMutant", "NtReleaseMutant", "NtQueryMutant",
    "NtCreateIoCompletion", "NtOpenIoCompletion", "NtSetIoCompletion", "NtRemoveIoCompletion",
    "NtQueryIoCompletion", "NtCreateEventPair", "NtOpenEventPair", "NtWaitLowEventPair",
    "NtWaitHighEventPair", "NtSetLowWaitHighEventPair", "NtSetHighWaitLowEventPair",
    "NtSetLowEventPair", "NtSetHighEventPair", "NtCreatePort", "NtCreateWaitablePort",
    "NtConnectPort", "NtSecureConnectPort", "NtListenPort", "NtAcceptConnectPort",
    "NtCompleteConnectPort", "NtRequestPort", "NtRequestWaitReplyPort", "NtReplyPort",
    "NtReplyWaitReplyPort", "NtReplyWaitReceivePort", "NtReplyWaitReceivePortEx",
    "NtReadRequestData", "NtWriteRequestData", "NtQueryInformationPort",
    "NtImpersonateClientOfPort", "NtQueryKey"};

}  // namespace

TEST(KernelIfTable, LooksUpEveryNameOfEachModuleInOrder) {
    FakeLoader loader;
    CKernelIf table(loader);
    EXPECT_EQ(loader.lookups[L"ntdll.dll"], kNtdllNames);
    EXPECT_EQ(loader.lookups[L"kernel32.dll"],
              (std::vector<std::string>{"GetLogicalProcessorInformation", "GetThreadId", "IsWow64Process"}));
    EXPECT_EQ(loader.lookups[L"Wtsapi32.dll"],
              (std::vector<std::string>{"WTSOpenServerW", "WTSEnumerateSessionsW",
                                        "WTSQuerySessionInformationW", "WTSFreeMemory", "WTSCloseServer",
                                        "WTSSendMessageW", "WTSDisconnectSession", "WTSLogoffSession"}));
    EXPECT_EQ(loader.lookups[L"IPHLPAPI.dll"],
              (std::vector<std::string>{"GetExtendedTcpTable", "GetExtendedUdpTable",
                                        "AllocateAndGetTcpExTableFromStack",
                                        "AllocateAndGetUdpExTableFromStack", "GetTcpTable", "GetUdpTable"}));
    // The lists above hold the names asked for, whether or not Windows exports them; these three
    // pointers must also resolve.
    EXPECT_NE(table.NtQueryDirectoryFile, nullptr);
    EXPECT_NE(table.NtQuerySystemInformation, nullptr);
    EXPECT_NE(table.IsWow64Process, nullptr);
}

TEST(KernelIfTable, AbsentModuleLeavesOnlyItsPointersNull) {
    FakeLoader loader;
    loader.absentModules = {L"ntdll.dll"};
    CKernelIf table(loader);
    EXPECT_EQ(table.m_hNtdll, nullptr);
    EXPECT_EQ(table.NtQueryDirectoryFile, nullptr);
    EXPECT_EQ(table.RtlInitUnicodeString, nullptr);
    EXPECT_EQ(table.NtQueryKey, nullptr);
    // operator[] makes an empty list for a module with no recorded lookups.
    EXPECT_TRUE(loader.lookups[L"ntdll.dll"].empty());
    // kernel32 still filled; IsWow64Process sits among the ntdll members but
    // comes from kernel32.
    EXPECT_NE(table.IsWow64Process, nullptr);
    EXPECT_NE(table.GetThreadId, nullptr);
    // Without the system-information query the logical count is 1 and the
    // boot time unknown.
    EXPECT_EQ(table.m_dwLogicalProcessors, 1u);
    EXPECT_EQ(table.m_llBootTime, 0);
}

TEST(KernelIfTable, AbsentNameIsNullAndTheOthersAreFilled) {
    FakeLoader loader;
    loader.absentNames = {"NtQueryDirectoryFile", "GetThreadId"};
    CKernelIf table(loader);
    EXPECT_EQ(table.NtQueryDirectoryFile, nullptr);
    EXPECT_EQ(table.GetThreadId, nullptr);
    // NtQueryInformationFile is looked up just before the missing name and NtQueryObject after it,
    // so a failed lookup must neither undo nor end the pass.
    EXPECT_NE(table.NtQueryInformationFile, nullptr);
    EXPECT_NE(table.NtQueryObject, nullptr);
    EXPECT_NE(table.GetLogicalProcessorInformation, nullptr);
}

TEST(KernelIfTable, DestructionFreesModulesInOrderAndClearsPointers) {
    FakeLoader loader;
    // On the heap, so that the table can be destroyed while the loader is still there to be
    // inspected.
    auto* table = new CKernelIf(loader);
    EXPECT_NE(table->m_llBootTime, 0);
    EXPECT_TRUE(table->m_bVersion5OrLater);
    EXPECT_EQ(table->m_VersionInfo.dwOSVersionInfoSize, sizeof(OSVERSIONINFOEXW));
    delete table;
    EXPECT_EQ(loader.freed, (std::vector<std::wstring>{L"ntdll.dll", L"kernel32.dll", L"Wtsapi32.dll",
                                                       L"IPHLPAPI.dll"}));
}

TEST(KernelIfTable, ProcessorCountsAreClampedToOneThroughThirtyTwo) {
    struct Case { DWORD given, stored; };
    // Above 32 the result falls back to 1 instead of stopping at the limit: 32 stays 32, but 33
    // and 40 both give 1. Zero is raised to 1.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{32, 32}, Case{33, 1}, Case{40, 1}}) {
        EXPECT_EQ(CKernelIf::ClampProcessorCount(c.given), c.stored) << c.given;
    }
}

namespace {
DWORD g_fakeCores = 0;
// Follows the usual two-call protocol: a null or too small buffer gets the needed byte count and
// ERROR_INSUFFICIENT_BUFFER, and a second call fills the records. With 4 cores there are 8
// records, of which those at indexes 0, 2, 4 and 6 are cores. The core count is a global because
// this signature has no parameter to carry it.
BOOL WINAPI FakeProcessorInformation(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION buffer, PDWORD length) {
    // One core record and one cache record per core.
    DWORD needed = static_cast<DWORD>(2 * g_fakeCores * sizeof(*buffer));
    if (!buffer || *length < needed) {
        *length = needed;
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    for (DWORD i = 0; i < 2 * g_fakeCores; ++i) {
        buffer[i] = {};
        buffer[i].Relationship = (i % 2) ? RelationCache : RelationProcessorCore;
    }
    *length = needed;
    return TRUE;
}
}  // namespace

TEST(KernelIfTable, CoresAreCountedFromProcessorCoreRecordsAndClamped) {
    CKernelIf table;
    table.GetLogicalProcessorInformation = FakeProcessorInformation;
    for (DWORD cores : {1u, 4u, 32u, 40u}) {
        g_fakeCores = cores;
        table.CountProcessors();
        // 40 cores exceed the limit of 32, so 1 is stored. Counting the cache records too would
        // already give 2 for a single core.
        EXPECT_EQ(table.m_dwProcessorCores, cores <= 32 ? cores : 1u) << cores;
    }
    // Without the function, the core count takes the value of the logical processor count.
    table.GetLogicalProcessorInformation = nullptr;
    table.CountProcessors();
    EXPECT_EQ(table.m_dwProcessorCores, table.m_dwLogicalProcessors);
}

TEST(KernelIfTable, DebugPrivilegeCanBeEnabled) {
    CKernelIf table;
    EXPECT_TRUE(table.EnableDebugPrivilege());
}
