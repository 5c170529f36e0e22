// The run-time table of native entry points. Nothing native is linked
// directly: the table loads four system modules by name and keeps a
// pointer to each entry point, null where the running system lacks it.
#pragma once

#include <windows.h>

namespace KernelIf {

// Signed on purpose: success and informational codes are zero or more, errors are negative, so a
// test for >= 0 means success.
typedef LONG NTSTATUS_T;

// Filled in by the system when a file request completes; for an asynchronous request it must stay
// valid until then.
typedef struct _IO_STATUS_BLOCK_T {
    union {
        NTSTATUS_T Status;
        PVOID Pointer;
    };
    // Depends on the request; for reads and directory queries it is the number of bytes returned.
    ULONG_PTR Information;
} IO_STATUS_BLOCK_T;

// A counted string: the length fields rule, and the text need not end with a null character.
typedef struct _UNICODE_STRING_T {
    // In bytes, not characters, without any terminator: L"abc" has Length 6, and
    // RtlInitUnicodeString sets MaximumLength to 8 to include the terminator.
    USHORT Length;
    USHORT MaximumLength;
    // Points at text owned elsewhere, which must outlive the structure's use.
    PWSTR Buffer;
} UNICODE_STRING_T;

// The object attributes of the native opens: a name, relative to
// RootDirectory when that is set.
typedef struct _OBJECT_ATTRIBUTES_T {
    // Must be the size of this structure, or the native open rejects it.
    ULONG Length;
    HANDLE RootDirectory;
    UNICODE_STRING_T* ObjectName;
    // OBJ_ flags, for example OBJ_CASE_INSENSITIVE for names compared without case.
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
} OBJECT_ATTRIBUTES_T;

// Completion callback of an asynchronous request. It runs on the requesting thread while that
// thread waits alertably.
typedef VOID(NTAPI* PIO_APC_ROUTINE_T)(PVOID apcContext, IO_STATUS_BLOCK_T* ioStatusBlock, ULONG reserved);

// The directory query, with the system's signature.
typedef NTSTATUS_T(NTAPI* PFN_NtQueryDirectoryFile)(
    HANDLE fileHandle, HANDLE event, PIO_APC_ROUTINE_T apcRoutine, PVOID apcContext,
    IO_STATUS_BLOCK_T* ioStatusBlock, PVOID fileInformation, ULONG length,
    ULONG fileInformationClass, BOOLEAN returnSingleEntry, UNICODE_STRING_T* fileName,
    BOOLEAN restartScan);

// How modules and names are found; the default is LoadLibraryW,
// GetProcAddress and FreeLibrary. Tests replace it to make a module or a
// name absent.
class ModuleLoader {
public:
    // Virtual so that a replacement loader can be destroyed through this base type.
    virtual ~ModuleLoader() = default;
    // Returns null when the module cannot be loaded; CKernelIf then leaves that module's pointers
    // null.
    virtual HMODULE Load(const wchar_t* module);
    // Called by CKernelIf just for modules that loaded. Returns null for an unknown name, which
    // becomes a null slot.
    virtual FARPROC Find(HMODULE module, const char* name);
    // Called once for each successful Load, from the CKernelIf destructor.
    virtual void Free(HMODULE module);
    // The shared default loader, used by the CKernelIf constructor that takes no argument.
    static ModuleLoader& System();
};

// Generic pointer type for entry points the program never calls.
typedef FARPROC PFN_Native;

// Owns one reference to each loaded module for its whole life, so the pointers are valid only
// while the object exists. The members are named after the exports they hold and are called like
// functions, after a null test.
class CKernelIf {
public:
    // Same as the other constructor, with ModuleLoader::System() as the loader.
    CKernelIf();
    // Loads the modules, binds the pointers, asks for the debug privilege and gathers the machine
    // facts. Missing modules or names are not reported; they show as null members. The loader must
    // outlive the object.
    explicit CKernelIf(ModuleLoader& loader);
    virtual ~CKernelIf();
    // A copy would hold the same module handles and free them a second time.
    CKernelIf(const CKernelIf&) = delete;
    CKernelIf& operator=(const CKernelIf&) = delete;

    bool EnableDebugPrivilege();
    // Run by the constructor. It reads the bound pointers, so it has a use only once they are set.
    void CountProcessors();
    // A count outside 1..32 is taken as 1 (33 or more processors count as 1).
    static DWORD ClampProcessorCount(DWORD count);

    // "kernel32.dll"
    HMODULE m_hKernel32 = nullptr;
    // Used by CountProcessors for the core count; when null, the core count equals the logical
    // one.
    BOOL(WINAPI* GetLogicalProcessorInformation)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION, PDWORD) = nullptr;

    // "ntdll.dll", in lookup order (IsWow64Process, from kernel32, sits
    // between NtQueryInformationProcess and NtSetInformationProcess).
    HMODULE m_hNtdll = nullptr;
    VOID(NTAPI* RtlInitUnicodeString)(UNICODE_STRING_T*, PCWSTR) = nullptr;
    // The three debug-buffer calls belong together: create a buffer, let
    // RtlQueryProcessDebugInformation fill it for a process id, then release it with
    // RtlDestroyQueryDebugBuffer.
    PVOID(NTAPI* RtlCreateQueryDebugBuffer)(ULONG, BOOLEAN) = nullptr;
    NTSTATUS_T(NTAPI* RtlQueryProcessDebugInformation)(ULONG, ULONG, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* RtlDestroyQueryDebugBuffer)(PVOID) = nullptr;
    // Used by the constructor for the boot time; CountProcessors also takes its presence as the
    // condition for asking for the processor count.
    NTSTATUS_T(NTAPI* NtQuerySystemInformation)(ULONG, PVOID, ULONG, PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtSetSystemInformation)(ULONG, PVOID, ULONG) = nullptr;
    // The two PVOID arguments are the object attributes and the client id naming the process;
    // NtOpenThread takes them the same way.
    NTSTATUS_T(NTAPI* NtOpenProcess)(PHANDLE, ACCESS_MASK, PVOID, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtQueryInformationProcess)(HANDLE, ULONG, PVOID, ULONG, PULONG) = nullptr;
    // Bound from kernel32 and not ntdll, so it can be present or null independently of its
    // neighbours.
    BOOL(WINAPI* IsWow64Process)(HANDLE, PBOOL) = nullptr;
    NTSTATUS_T(NTAPI* NtSetInformationProcess)(HANDLE, ULONG, PVOID, ULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtOpenThread)(PHANDLE, ACCESS_MASK, PVOID, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtQueryInformationThread)(HANDLE, ULONG, PVOID, ULONG, PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtSetInformationThread)(HANDLE, ULONG, PVOID, ULONG) = nullptr;
    // The PULONG receives the previous suspend count. Suspensions add up, so a thread suspended
    // twice runs again after two NtResumeThread calls.
    NTSTATUS_T(NTAPI* NtSuspendThread)(HANDLE, PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtResumeThread)(HANDLE, PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtTerminateThread)(HANDLE, NTSTATUS_T) = nullptr;
    NTSTATUS_T(NTAPI* NtQueryVirtualMemory)(HANDLE, PVOID, ULONG, PVOID, SIZE_T, PSIZE_T) = nullptr;
    NTSTATUS_T(NTAPI* NtReadVirtualMemory)(HANDLE, PVOID, PVOID, SIZE_T, PSIZE_T) = nullptr;
    NTSTATUS_T(NTAPI* ZwOpenSection)(PHANDLE, ACCESS_MASK, PVOID) = nullptr;
    // Maps a section opened with ZwOpenSection. The PVOID* is both input, the wished base address
    // or null, and output, the address chosen.
    NTSTATUS_T(NTAPI* ZwMapViewOfSection)(HANDLE, HANDLE, PVOID*, ULONG_PTR, SIZE_T, PLARGE_INTEGER,
                                          PSIZE_T, ULONG, ULONG, ULONG) = nullptr;
    NTSTATUS_T(NTAPI* ZwUnMapViewOfSection)(HANDLE, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* ZwQuerySection)(HANDLE, ULONG, PVOID, SIZE_T, PSIZE_T) = nullptr;
    NTSTATUS_T(NTAPI* ZwOpenFile)(PHANDLE, ACCESS_MASK, PVOID, IO_STATUS_BLOCK_T*, ULONG, ULONG) = nullptr;
    // The last ULONG picks the information class, the one before it gives the buffer length in
    // bytes.
    NTSTATUS_T(NTAPI* NtQueryInformationFile)(HANDLE, IO_STATUS_BLOCK_T*, PVOID, ULONG, ULONG) = nullptr;
    // Uses the named type above, so code holding such a pointer can share the exact signature.
    PFN_NtQueryDirectoryFile NtQueryDirectoryFile = nullptr;
    // The ULONG after the status block is the control code; then come the input buffer with its
    // size and the output buffer with its size.
    NTSTATUS_T(NTAPI* NtDeviceIoControlFile)(HANDLE, HANDLE, PIO_APC_ROUTINE_T, PVOID, IO_STATUS_BLOCK_T*, ULONG, PVOID,
                                             ULONG, PVOID, ULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtSetObjectInformation)(HANDLE, ULONG, PVOID, ULONG) = nullptr;
    // The last argument receives the size needed, so a caller can enlarge its buffer and ask
    // again.
    NTSTATUS_T(NTAPI* NtQueryObject)(HANDLE, ULONG, PVOID, ULONG, PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtQuerySymbolicLinkObject)(HANDLE, UNICODE_STRING_T*, PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtCreateTimer)(PHANDLE, ACCESS_MASK, PVOID, ULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtOpenTimer)(PHANDLE, ACCESS_MASK, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtCancelTimer)(HANDLE, PBOOLEAN) = nullptr;
    // Due time in 100-ns units: negative is relative to now, positive an absolute time. So
    // -10,000,000 means one second from now.
    NTSTATUS_T(NTAPI* NtSetTimer)(HANDLE, PLARGE_INTEGER, PVOID, PVOID, BOOLEAN, LONG, PBOOLEAN) = nullptr;
    NTSTATUS_T(NTAPI* NtQueryTimer)(HANDLE, ULONG, PVOID, ULONG, PULONG) = nullptr;
    // The ULONG is the event type and the BOOLEAN the initial state.
    NTSTATUS_T(NTAPI* NtCreateEvent)(PHANDLE, ACCESS_MASK, PVOID, ULONG, BOOLEAN) = nullptr;
    NTSTATUS_T(NTAPI* NtOpenEvent)(PHANDLE, ACCESS_MASK, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtSetEvent)(HANDLE, PLONG) = nullptr;
    NTSTATUS_T(NTAPI* NtPulseEvent)(HANDLE, PLONG) = nullptr;
    NTSTATUS_T(NTAPI* NtResetEvent)(HANDLE, PLONG) = nullptr;
    // Resets the event like NtResetEvent, but does not report the previous state.
    NTSTATUS_T(NTAPI* NtClearEvent)(HANDLE) = nullptr;
    NTSTATUS_T(NTAPI* NtQueryEvent)(HANDLE, ULONG, PVOID, ULONG, PULONG) = nullptr;
    // The two LONGs are the initial count and the maximum count, in that order.
    NTSTATUS_T(NTAPI* NtCreateSemaphore)(PHANDLE, ACCESS_MASK, PVOID, LONG, LONG) = nullptr;
    NTSTATUS_T(NTAPI* NtOpenSemaphore)(PHANDLE, ACCESS_MASK, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtReleaseSemaphore)(HANDLE, LONG, PLONG) = nullptr;
    NTSTATUS_T(NTAPI* NtQuerySemaphore)(HANDLE, ULONG, PVOID, ULONG, PULONG) = nullptr;
    // The BOOLEAN makes the calling thread the first owner.
    NTSTATUS_T(NTAPI* NtCreateMutant)(PHANDLE, ACCESS_MASK, PVOID, BOOLEAN) = nullptr;
    NTSTATUS_T(NTAPI* NtOpenMutant)(PHANDLE, ACCESS_MASK, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtReleaseMutant)(HANDLE, PLONG) = nullptr;
    NTSTATUS_T(NTAPI* NtQueryMutant)(HANDLE, ULONG, PVOID, ULONG, PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtCreateIoCompletion)(PHANDLE, ACCESS_MASK, PVOID, ULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtOpenIoCompletion)(PHANDLE, ACCESS_MASK, PVOID) = nullptr;
    // Queues a packet; the key and context given here come back from NtRemoveIoCompletion through
    // its two PULONG_PTR arguments, with the status and information in the status block.
    NTSTATUS_T(NTAPI* NtSetIoCompletion)(HANDLE, ULONG_PTR, ULONG_PTR, NTSTATUS_T, ULONG_PTR) = nullptr;
    NTSTATUS_T(NTAPI* NtRemoveIoCompletion)(HANDLE, PULONG_PTR, PULONG_PTR, IO_STATUS_BLOCK_T*,
                                            PLARGE_INTEGER) = nullptr;
    NTSTATUS_T(NTAPI* NtQueryIoCompletion)(HANDLE, ULONG, PVOID, ULONG, PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtCreateEventPair)(PHANDLE, ACCESS_MASK, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtOpenEventPair)(PHANDLE, ACCESS_MASK, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtWaitLowEventPair)(HANDLE) = nullptr;
    NTSTATUS_T(NTAPI* NtWaitHighEventPair)(HANDLE) = nullptr;
    // Sets one half of the pair and waits on the other in a single call, for two threads that hand
    // work back and forth.
    NTSTATUS_T(NTAPI* NtSetLowWaitHighEventPair)(HANDLE) = nullptr;
    NTSTATUS_T(NTAPI* NtSetHighWaitLowEventPair)(HANDLE) = nullptr;
    NTSTATUS_T(NTAPI* NtSetLowEventPair)(HANDLE) = nullptr;
    NTSTATUS_T(NTAPI* NtSetHighEventPair)(HANDLE) = nullptr;
    // Start of the local procedure call group. A server creates a port, listens, accepts and
    // completes a connection; a client connects and then exchanges messages.
    NTSTATUS_T(NTAPI* NtCreatePort)(PHANDLE, PVOID, ULONG, ULONG, ULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtCreateWaitablePort)(PHANDLE, PVOID, ULONG, ULONG, ULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtConnectPort)(PHANDLE, UNICODE_STRING_T*, PVOID, PVOID, PVOID, PULONG, PVOID,
                                     PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtSecureConnectPort)(PHANDLE, UNICODE_STRING_T*, PVOID, PVOID, PVOID, PVOID,
                                           PULONG, PVOID, PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtListenPort)(HANDLE, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtAcceptConnectPort)(PHANDLE, PVOID, PVOID, BOOLEAN, PVOID, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtCompleteConnectPort)(HANDLE) = nullptr;
    NTSTATUS_T(NTAPI* NtRequestPort)(HANDLE, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtRequestWaitReplyPort)(HANDLE, PVOID, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtReplyPort)(HANDLE, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtReplyWaitReplyPort)(HANDLE, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtReplyWaitReceivePort)(HANDLE, PVOID*, PVOID, PVOID) = nullptr;
    // Like NtReplyWaitReceivePort, with a timeout as the last argument.
    NTSTATUS_T(NTAPI* NtReplyWaitReceivePortEx)(HANDLE, PVOID*, PVOID, PVOID, PLARGE_INTEGER) = nullptr;
    NTSTATUS_T(NTAPI* NtReadRequestData)(HANDLE, PVOID, ULONG, PVOID, SIZE_T, PSIZE_T) = nullptr;
    NTSTATUS_T(NTAPI* NtWriteRequestData)(HANDLE, PVOID, ULONG, PVOID, SIZE_T, PSIZE_T) = nullptr;
    NTSTATUS_T(NTAPI* NtQueryInformationPort)(HANDLE, ULONG, PVOID, ULONG, PULONG) = nullptr;
    NTSTATUS_T(NTAPI* NtImpersonateClientOfPort)(HANDLE, PVOID) = nullptr;
    NTSTATUS_T(NTAPI* NtQueryKey)(HANDLE, ULONG, PVOID, ULONG, PULONG) = nullptr;

    // "kernel32.dll"
    DWORD(WINAPI* GetThreadId)(HANDLE) = nullptr;

    // "Wtsapi32.dll"
    HMODULE m_hWtsapi32 = nullptr;
    // The handle is passed as the first argument of the session calls and is given back with
    // WTSCloseServer.
    HANDLE(WINAPI* WTSOpenServerW)(LPWSTR) = nullptr;
    // The array returned through PVOID* is allocated by the library and must be released with
    // WTSFreeMemory; so must the string from WTSQuerySessionInformationW.
    BOOL(WINAPI* WTSEnumerateSessionsW)(HANDLE, DWORD, DWORD, PVOID*, PDWORD) = nullptr;
    BOOL(WINAPI* WTSQuerySessionInformationW)(HANDLE, DWORD, int, LPWSTR*, PDWORD) = nullptr;
    VOID(WINAPI* WTSFreeMemory)(PVOID) = nullptr;
    VOID(WINAPI* WTSCloseServer)(HANDLE) = nullptr;
    // The DWORD after each string is its length in bytes, not characters. The final BOOL chooses
    // whether to wait for the user's answer.
    BOOL(WINAPI* WTSSendMessageW)(HANDLE, DWORD, LPWSTR, DWORD, LPWSTR, DWORD, DWORD, DWORD, PDWORD,
                                  BOOL) = nullptr;
    // The last BOOL chooses whether to wait until the operation is complete.
    BOOL(WINAPI* WTSDisconnectSession)(HANDLE, DWORD, BOOL) = nullptr;
    BOOL(WINAPI* WTSLogoffSession)(HANDLE, DWORD, BOOL) = nullptr;

    // "IPHLPAPI.dll"
    HMODULE m_hIphlpapi = nullptr;
    // The PDWORD holds the buffer size in bytes on entry and the size needed on return when the
    // buffer is too small. The table can grow between two calls, so a caller should be ready to
    // repeat.
    DWORD(WINAPI* GetExtendedTcpTable)(PVOID, PDWORD, BOOL, ULONG, int, ULONG) = nullptr;
    DWORD(WINAPI* GetExtendedUdpTable)(PVOID, PDWORD, BOOL, ULONG, int, ULONG) = nullptr;
    // Allocates the table from the heap given as the HANDLE, so the caller frees it with HeapFree
    // on that same heap.
    DWORD(WINAPI* AllocateAndGetTcpExTableFromStack)(PVOID*, BOOL, HANDLE, DWORD, DWORD) = nullptr;
    DWORD(WINAPI* AllocateAndGetUdpExTableFromStack)(PVOID*, BOOL, HANDLE, DWORD, DWORD) = nullptr;
    // Here the BOOL asks for a sorted table, and the size argument works as in
    // GetExtendedTcpTable.
    DWORD(WINAPI* GetTcpTable)(PVOID, PDWORD, BOOL) = nullptr;
    DWORD(WINAPI* GetUdpTable)(PVOID, PDWORD, BOOL) = nullptr;

    // Machine facts gathered during construction.
    bool m_bVersion5OrLater = false;     // the major version is 5 or more
    // All zero, the size field included, when the version could not be read.
    OSVERSIONINFOEXW m_VersionInfo{};
    // Holds 1 until CountProcessors has run, and also when the real count falls outside the range.
    DWORD m_dwLogicalProcessors = 1;     // 1..32
    DWORD m_dwProcessorCores = 1;        // 1..32
    LONGLONG m_llBootTime = 0;           // 100-ns units; 0 when unknown

private:
    // Private templates whose bodies are in KernelIf.cpp, so they can be instantiated just there.
    // Each calls visit(pointer, name) for every entry of its module; the constructor and
    // destructor share these lists, which keeps binding and clearing in step.
    template <class Visit> void ForEachNtdllEntry(Visit visit);
    template <class Visit> void ForEachKernel32Entry(Visit visit);
    template <class Visit> void ForEachWtsapi32Entry(Visit visit);
    template <class Visit> void ForEachIphlpapiEntry(Visit visit);
    // Not owned; the destructor needs it to free the modules.
    ModuleLoader& m_loader;
};

}  // namespace KernelIf
