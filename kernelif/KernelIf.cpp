/*
 * Builds and tears down a table of native Windows entry points that are looked up at run time.
 * Each of the four modules has a list pairing member pointers with export names; the constructor
 * walks it with a Binder, which asks the ModuleLoader for addresses, and the destructor walks it
 * again with a Clearer, which nulls the same slots. The processor counts and the boot time are
 * read through slots of the finished table, so those steps come after the binding. A missing
 * module or name leaves null slots instead of raising an error, so callers test a slot before
 * using it.
 */
#include "KernelIf.h"

#include <cstring>
#include <vector>

namespace KernelIf {

// A failed load comes back as null, which the constructor stores and Binder turns into null slots.
HMODULE ModuleLoader::Load(const wchar_t* module) { return ::LoadLibraryW(module); }
FARPROC ModuleLoader::Find(HMODULE module, const char* name) { return ::GetProcAddress(module, name); }
void ModuleLoader::Free(HMODULE module) { ::FreeLibrary(module); }

// The function-local static is built on first use. It finishes construction before a CKernelIf
// that asked for it, so it is destroyed after even a static CKernelIf, whose destructor still
// calls Free.
ModuleLoader& ModuleLoader::System() {
    static ModuleLoader loader;
    return loader;
}

// The entry points of each module, in lookup order.
template <class Visit> void CKernelIf::ForEachNtdllEntry(Visit visit) {
    // Inside the class these unqualified names mean the member pointers, not Windows functions of
    // the same name. The string is matched by GetProcAddress at run time, with case, so a misspelt
    // name still compiles and shows up as a null slot. A new entry needs both a member in the
    // header and a line here; without the line its slot is neither bound nor cleared.
    visit(RtlInitUnicodeString, "RtlInitUnicodeString");
    visit(RtlCreateQueryDebugBuffer, "RtlCreateQueryDebugBuffer");
    visit(RtlQueryProcessDebugInformation, "RtlQueryProcessDebugInformation");
    visit(RtlDestroyQueryDebugBuffer, "RtlDestroyQueryDebugBuffer");
    visit(NtQuerySystemInformation, "NtQuerySystemInformation");
    visit(NtSetSystemInformation, "NtSetSystemInformation");
    visit(NtOpenProcess, "NtOpenProcess");
    visit(NtQueryInformationProcess, "NtQueryInformationProcess");
    visit(NtSetInformationProcess, "NtSetInformationProcess");
    visit(NtOpenThread, "NtOpenThread");
    visit(NtQueryInformationThread, "NtQueryInformationThread");
    visit(NtSetInformationThread, "NtSetInformationThread");
    visit(NtSuspendThread, "NtSuspendThread");
    visit(NtResumeThread, "NtResumeThread");
    visit(NtTerminateThread, "NtTerminateThread");
    visit(NtQueryVirtualMemory, "NtQueryVirtualMemory");
    visit(NtReadVirtualMemory, "NtReadVirtualMemory");
    visit(ZwOpenSection, "ZwOpenSection");
    visit(ZwMapViewOfSection, "ZwMapViewOfSection");
    visit(ZwUnMapViewOfSection, "ZwUnMapViewOfSection");
    visit(ZwQuerySection, "ZwQuerySection");
    visit(ZwOpenFile, "ZwOpenFile");
    visit(NtQueryInformationFile, "NtQueryInformationFile");
    visit(NtQueryDirectoryFile, "NtQueryDirectoryFile");
    visit(NtDeviceIoControlFile, "NtDeviceIoControlFile");
    visit(NtSetObjectInformation, "NtSetObjectInformation");
    visit(NtQueryObject, "NtQueryObject");
    visit(NtQuerySymbolicLinkObject, "NtQuerySymbolicLinkObject");
    visit(NtCreateTimer, "NtCreateTimer");
    visit(NtOpenTimer, "NtOpenTimer");
    visit(NtCancelTimer, "NtCancelTimer");
    visit(NtSetTimer, "NtSetTimer");
    visit(NtQueryTimer, "NtQueryTimer");
    visit(NtCreateEvent, "NtCreateEvent");
    visit(NtOpenEvent, "NtOpenEvent");
    visit(NtSetEvent, "NtSetEvent");
    visit(NtPulseEvent, "NtPulseEvent");
    visit(NtResetEvent, "NtResetEvent");
    visit(NtClearEvent, "NtClearEvent");
    visit(NtQueryEvent, "NtQueryEvent");
    visit(NtCreateSemaphore, "NtCreateSemaphore");
    visit(NtOpenSemaphore, "NtOpenSemaphore");
    visit(NtReleaseSemaphore, "NtReleaseSemaphore");
    visit(NtQuerySemaphore, "NtQuerySemaphore");
    visit(NtCreateMutant, "NtCreateMutant");
    visit(NtOpenMutant, "NtOpenMutant");
    visit(NtReleaseMutant, "NtReleaseMutant");
    visit(NtQueryMutant, "NtQueryMutant");
    visit(NtCreateIoCompletion, "NtCreateIoCompletion");
    visit(NtOpenIoCompletion, "NtOpenIoCompletion");
    visit(NtSetIoCompletion, "NtSetIoCompletion");
    visit(NtRemoveIoCompletion, "NtRemoveIoCompletion");
    visit(NtQueryIoCompletion, "NtQueryIoCompletion");
    visit(NtCreateEventPair, "NtCreateEventPair");
    visit(NtOpenEventPair, "NtOpenEventPair");
    visit(NtWaitLowEventPair, "NtWaitLowEventPair");
    visit(NtWaitHighEventPair, "NtWaitHighEventPair");
    visit(NtSetLowWaitHighEventPair, "NtSetLowWaitHighEventPair");
    visit(NtSetHighWaitLowEventPair, "NtSetHighWaitLowEventPair");
    visit(NtSetLowEventPair, "NtSetLowEventPair");
    visit(NtSetHighEventPair, "NtSetHighEventPair");
    visit(NtCreatePort, "NtCreatePort");
    visit(NtCreateWaitablePort, "NtCreateWaitablePort");
    visit(NtConnectPort, "NtConnectPort");
    visit(NtSecureConnectPort, "NtSecureConnectPort");
    visit(NtListenPort, "NtListenPort");
    visit(NtAcceptConnectPort, "NtAcceptConnectPort");
    visit(NtCompleteConnectPort, "NtCompleteConnectPort");
    visit(NtRequestPort, "NtRequestPort");
    visit(NtRequestWaitReplyPort, "NtRequestWaitReplyPort");
    visit(NtReplyPort, "NtReplyPort");
    visit(NtReplyWaitReplyPort, "NtReplyWaitReplyPort");
    visit(NtReplyWaitReceivePort, "NtReplyWaitReceivePort");
    visit(NtReplyWaitReceivePortEx, "NtReplyWaitReceivePortEx");
    visit(NtReadRequestData, "NtReadRequestData");
    visit(NtWriteRequestData, "NtWriteRequestData");
    visit(NtQueryInformationPort, "NtQueryInformationPort");
    visit(NtImpersonateClientOfPort, "NtImpersonateClientOfPort");
    visit(NtQueryKey, "NtQueryKey");
}
template <class Visit> void CKernelIf::ForEachKernel32Entry(Visit visit) {
    // These come from kernel32 and must stay in this list even though the header declares
    // IsWow64Process among the ntdll members: the list, not the place of declaration, decides
    // which module is searched.
    visit(GetLogicalProcessorInformation, "GetLogicalProcessorInformation");
    visit(GetThreadId, "GetThreadId");
    visit(IsWow64Process, "IsWow64Process");
}
template <class Visit> void CKernelIf::ForEachWtsapi32Entry(Visit visit) {
    visit(WTSOpenServerW, "WTSOpenServerW");
    visit(WTSEnumerateSessionsW, "WTSEnumerateSessionsW");
    visit(WTSQuerySessionInformationW, "WTSQuerySessionInformationW");
    visit(WTSFreeMemory, "WTSFreeMemory");
    visit(WTSCloseServer, "WTSCloseServer");
    visit(WTSSendMessageW, "WTSSendMessageW");
    visit(WTSDisconnectSession, "WTSDisconnectSession");
    visit(WTSLogoffSession, "WTSLogoffSession");
}
template <class Visit> void CKernelIf::ForEachIphlpapiEntry(Visit visit) {
    visit(GetExtendedTcpTable, "GetExtendedTcpTable");
    visit(GetExtendedUdpTable, "GetExtendedUdpTable");
    visit(AllocateAndGetTcpExTableFromStack, "AllocateAndGetTcpExTableFromStack");
    visit(AllocateAndGetUdpExTableFromStack, "AllocateAndGetUdpExTableFromStack");
    visit(GetTcpTable, "GetTcpTable");
    visit(GetUdpTable, "GetUdpTable");
}

namespace {

// Fills every pointer of one module: looked up when the module is loaded,
// null otherwise.
struct Binder {
    // Held by reference, which is enough because a Binder lives just for one walk of a list.
    ModuleLoader& loader;
    HMODULE module;
    template <class F> void operator()(F& slot, const char* name) const {
        // F is deduced from the member, so one template serves every signature; nothing checks
        // that the export really has that signature. The step through void* keeps compilers from
        // warning about a cast between unrelated function types.
        slot = module ? reinterpret_cast<F>(reinterpret_cast<void*>(loader.Find(module, name))) : nullptr;
    }
};

// Takes the same two arguments as Binder so that it can walk the same lists; the name is ignored.
struct Clearer {
    template <class F> void operator()(F& slot, const char*) const { slot = nullptr; }
};

}  // namespace

CKernelIf::CKernelIf() : CKernelIf(ModuleLoader::System()) {}

// The loader is kept by reference and used again in the destructor, so it must outlive this
// object.
CKernelIf::CKernelIf(ModuleLoader& loader) : m_loader(loader) {
    m_hNtdll = m_loader.Load(L"ntdll.dll");
    ForEachNtdllEntry(Binder{m_loader, m_hNtdll});

    m_hKernel32 = m_loader.Load(L"kernel32.dll");
    ForEachKernel32Entry(Binder{m_loader, m_hKernel32});

    m_hWtsapi32 = m_loader.Load(L"Wtsapi32.dll");
    ForEachWtsapi32Entry(Binder{m_loader, m_hWtsapi32});

    m_VersionInfo = OSVERSIONINFOEXW{};
    // GetVersionExW reads this size to tell the extended structure from the shorter one, and fails
    // if it is not set.
    m_VersionInfo.dwOSVersionInfoSize = sizeof(m_VersionInfo);
    if (::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&m_VersionInfo))) {
        m_bVersion5OrLater = m_VersionInfo.dwMajorVersion >= 5;
    } else {
        // Zeroes the structure again so that a failed call leaves no half-set fields, the size
        // included.
        m_VersionInfo = OSVERSIONINFOEXW{};
        m_bVersion5OrLater = false;
    }

    m_hIphlpapi = m_loader.Load(L"IPHLPAPI.dll");
    ForEachIphlpapiEntry(Binder{m_loader, m_hIphlpapi});

    // The result is ignored: construction goes on without the privilege.
    EnableDebugPrivilege();
    // Needs the ntdll and kernel32 slots, which it tests for null.
    CountProcessors();

    if (NtQuerySystemInformation) {
        // Information class 3: the time-of-day information, whose first
        // 64-bit field is the boot time.
        alignas(8) unsigned char answer[32] = {};
        // A status of zero or more is success and a negative one an error. On an error, or with a
        // null slot, m_llBootTime keeps its initial 0, meaning unknown.
        if (NtQuerySystemInformation(3, answer, sizeof(answer), nullptr) >= 0) {
            std::memcpy(&m_llBootTime, answer, sizeof(m_llBootTime));
        }
    }
}

CKernelIf::~CKernelIf() {
    // Gives back the reference taken by Load, and skips modules that never loaded. The slots are
    // nulled afterwards because their addresses may no longer be valid once the module is
    // released.
    if (m_hNtdll) m_loader.Free(m_hNtdll);
    m_hNtdll = nullptr;
    ForEachNtdllEntry(Clearer{});
    if (m_hKernel32) m_loader.Free(m_hKernel32);
    m_hKernel32 = nullptr;
    ForEachKernel32Entry(Clearer{});
    if (m_hWtsapi32) m_loader.Free(m_hWtsapi32);
    m_hWtsapi32 = nullptr;
    ForEachWtsapi32Entry(Clearer{});
    if (m_hIphlpapi) m_loader.Free(m_hIphlpapi);
    m_hIphlpapi = nullptr;
    ForEachIphlpapiEntry(Clearer{});
}

// Asks for SeDebugPrivilege in the token of the current process, so the change affects the whole
// process and not just this object. Returns false if the token cannot be opened, the name has no
// LUID or the adjusting call fails.
bool CKernelIf::EnableDebugPrivilege() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &token)) return false;

    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Receives the earlier state, which is then dropped. One privilege takes 16 bytes, so 400 is
    // ample; with too small a buffer the call would fail and change nothing.
    std::vector<unsigned char> previous(400);
    bool adjusted = false;
    // Privileges are identified by a LUID that can differ between systems, so it is looked up by
    // name; null means the local system.
    if (::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid)) {
        DWORD returned = 0;
        adjusted = ::AdjustTokenPrivileges(token, FALSE, &privileges, static_cast<DWORD>(previous.size()),
                                           reinterpret_cast<TOKEN_PRIVILEGES*>(previous.data()),
                                           &returned) != FALSE;
    }
    ::CloseHandle(token);
    return adjusted;
}

// Keeps 1 to 32 as they are; 0 and 64 both become 1.
DWORD CKernelIf::ClampProcessorCount(DWORD count) { return count >= 1 && count <= 32 ? count : 1; }

// Finds the logical count first and uses it as the fallback for the core count, then stores both
// after clamping.
void CKernelIf::CountProcessors() {
    DWORD logical = 1;
    // Without this slot the logical count stays 1.
    if (NtQuerySystemInformation) {
        SYSTEM_INFO info{};
        ::GetSystemInfo(&info);
        logical = info.dwNumberOfProcessors;
    }

    DWORD cores = logical;
    if (GetLogicalProcessorInformation) {
        DWORD length = 0;
        // The call with no buffer is expected to fail and to put the needed size in length. The
        // global GetLastError must be read straight after it, before another call can overwrite
        // the code.
        if (!GetLogicalProcessorInformation(nullptr, &length) &&
            ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            std::vector<unsigned char> buffer(length);
            // If this second call fails, cores keeps the logical count set above.
            if (GetLogicalProcessorInformation(
                    reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION>(buffer.data()), &length)) {
                // Each record is 24 bytes on 32-bit systems (32 on 64-bit);
                // its relationship field 0 means one processor core.
                cores = 0;
                const size_t recordSize = sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
                // The bound admits whole records only. With 32-byte records and a length of 96,
                // off takes 0, 32 and 64, and stops at 96 because 128 exceeds the length.
                for (size_t off = 0; off + recordSize <= length; off += recordSize) {
                    auto* record = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION*>(buffer.data() + off);
                    // Records for caches, packages and NUMA nodes are skipped. A core with two
                    // hardware threads has one record, so four such cores give 4 here and 8
                    // logical processors.
                    if (record->Relationship == RelationProcessorCore) ++cores;
                }
            }
        }
    }

    // If no core record was found, the 0 becomes 1 here. The two counts are clamped separately, so
    // 24 cores with 48 logical processors are stored as 24 and 1.
    m_dwProcessorCores = ClampProcessorCount(cores);
    m_dwLogicalProcessors = ClampProcessorCount(logical);
}

}  // namespace KernelIf
