// Kernel: handles and waits, threads, locks, files and paths, memory,
// modules, processes, time and errors, and the C run-time names that
// Linux lacks. Text is 8-bit (code page 1252); paths take "\" and "/".
#ifndef PELLORA_W32KERNEL_H
#define PELLORA_W32KERNEL_H

#include "w32types.h"

#include <stdarg.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------- types

typedef int HFILE;
// The DWORD returned here becomes the thread's exit code, the value GetExitCodeThread reports. A
// POSIX thread routine returns void * instead, so the two kinds of routine cannot be swapped by a
// cast.
typedef DWORD(WINAPI *PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

typedef union _LARGE_INTEGER {
    // The halves are reached through u, as in li.u.LowPart. They overlay QuadPart on a
    // little-endian machine: QuadPart 0x100000002 reads as LowPart 2 and HighPart 1. Only HighPart
    // is signed, so -1 reads as 0xFFFFFFFF and -1.
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

// The unsigned twin, for sizes and for joining the two words of a FILETIME. Filling both halves
// and reading QuadPart avoids shifting a 32-bit value by 32.
typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// A recursive lock private to one process. The record is opaque: only
// the functions below touch it. It must not be moved or copied while
// initialised.
typedef struct _CRITICAL_SECTION {
    void *impl;                 // the lock, or null before InitializeCriticalSection
    LONG RecursionCount;        // kept for debuggers; the lock's own count rules
    DWORD OwningThread;         // thread id of the holder, 0 when free
    // Eight LONGLONGs give 64 bytes with the alignment of a 64-bit integer. Whatever lock is built
    // here must fit both, and changing the count changes the size of each structure that embeds a
    // CRITICAL_SECTION.
    LONGLONG opaque[8];         // room for the lock itself
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    // The two words form one 64-bit file position, OffsetHigh * 2^32 + Offset. Set both: a stale
    // OffsetHigh of 1 moves the transfer 4 GiB further on.
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // The high word comes first here, the reverse of LARGE_INTEGER, so the pair cannot be copied
    // across as a block. A 5 GiB file (0x140000000 bytes) has nFileSizeHigh 1 and nFileSizeLow
    // 0x40000000.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    // The bare name of the entry, without its folder. A caller must join it to the folder it
    // searched before opening the file.
    CHAR cFileName[MAX_PATH];
    // An 8.3 name needs at most 12 characters and a terminator, which fit in these 14 bytes.
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATA, WIN32_FIND_DATAA, *PWIN32_FIND_DATA, *LPWIN32_FIND_DATA;

#define OFS_MAXPATHNAME MAX_PATH
// szPathName holds a whole path of up to MAX_PATH characters (the 16-bit
// record's 128-character limit does not apply).
typedef struct _OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *POFSTRUCT, *LPOFSTRUCT;

// Figures in bytes, measured in 64 bits and clamped to 0x7FFFFFFF so that
// code storing them in 32-bit fields never sees them wrap.
typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;         // percent in use
    // Because of the clamp, do not work out use by subtraction. With 16 GiB fitted and 8 GiB free,
    // both figures read 2147483647 and their difference is 0; dwMemoryLoad is the field to read
    // for the share in use.
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

typedef struct _STARTUPINFOA {
    // The caller sets this to sizeof(STARTUPINFO) and clears the rest before CreateProcess, so
    // that unused fields do not hold stray values.
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    // The STARTF_ bits say which other fields count: STARTF_USESHOWWINDOW goes with wShowWindow,
    // STARTF_USESTDHANDLES with the three hStd handles.
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFO, STARTUPINFOA, *LPSTARTUPINFO, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
    // The caller owns both handles and closes each with CloseHandle, even when it needs only one.
    // The two ids below are plain numbers and are not closed.
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _OSVERSIONINFOA {
    // Set to sizeof(OSVERSIONINFO) before GetVersionEx; the size tells the callee which form of
    // the record it was given.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    // One of the VER_PLATFORM_ values below.
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFO, OSVERSIONINFOA, *LPOSVERSIONINFO, *LPOSVERSIONINFOA;

// ------------------------------------------------------------ constants

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
// This can also be the true low word of a large file's size. When GetFileSize returns it,
// GetLastError tells the cases apart: NO_ERROR means the size is real.
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
// As with INVALID_FILE_SIZE, a position whose low word is 0xFFFFFFFF looks the same as failure, so
// call SetLastError(NO_ERROR) before the move and check GetLastError after it.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
// Every bit is set, so a bit test on a failed result succeeds: INVALID_FILE_ATTRIBUTES &
// FILE_ATTRIBUTE_DIRECTORY is nonzero, and a missing path would pass for a folder. Compare with
// this value first.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
// HFILE is an int while HANDLE is as wide as a pointer, so test HFILE results against this and
// HANDLE results against INVALID_HANDLE_VALUE.
#define HFILE_ERROR ((HFILE)-1)

// A base, not just a code: when waiting for any one of several handles, the result less
// WAIT_OBJECT_0 is the index of the handle that ended the wait. A result of 2 means lpHandles[2].
#define WAIT_OBJECT_0 0x00000000u
// An index is added to this base too. With at most 64 handles the ranges stay apart: 0 to 63 for
// signalled, 128 to 191 for abandoned, then 258 for WAIT_TIMEOUT.
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STATUS_PENDING 0x00000103u
// The same number as STATUS_PENDING, since 0x103 is 259. A thread or process that really exits
// with 259 looks as if it were still running, so a wait with a timeout of 0 is the surer test.
#define STILL_ACTIVE 259u
#define MAXIMUM_WAIT_OBJECTS 64

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
// Works out to 0x001F03FF: 0x000F0000 and 0x00100000 for the shared rights, and 0x3FF for the
// thread's own.
#define THREAD_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3FF)
#define THREAD_SUSPEND_RESUME 0x0002
#define THREAD_SET_INFORMATION 0x0020
#define THREAD_QUERY_INFORMATION 0x0040
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFF)
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1)
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define SEMAPHORE_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define EVENT_MODIFY_STATE 0x0002

// Thread creation and priorities
#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
// The two extremes, -15 and 15, stand apart from the ordinary steps of -2 to 2; the numbers
// between are not named levels.
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
// Lies far outside the priority range because -1, a common failure value, is a real priority here
// (THREAD_PRIORITY_BELOW_NORMAL).
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
#define TLS_OUT_OF_INDEXES ((DWORD)0xFFFFFFFF)
#define TLS_MINIMUM_AVAILABLE 64

// Process creation
#define DEBUG_PROCESS 0x00000001
// These bits share dwCreationFlags with CREATE_SUSPENDED, whose 0x4 fills the gap between this 0x2
// and the 0x8 of DETACHED_PROCESS. A new flag must not reuse a bit from either group.
#define DEBUG_ONLY_THIS_PROCESS 0x00000002
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define REALTIME_PRIORITY_CLASS 0x00000100
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_SEPARATE_WOW_VDM 0x00000800
#define CREATE_DEFAULT_ERROR_MODE 0x04000000
#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100

// Files
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
// The dispositions are numbers, not bits: pass exactly one. Joining CREATE_NEW and CREATE_ALWAYS
// with | would give 3, which is OPEN_EXISTING.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
// Meaningful only on its own; it says that no other attribute is set.
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
// The FILE_FLAG_ values use the top bits so that they can be joined with the FILE_ATTRIBUTE_ bits
// in the single dwFlagsAndAttributes argument of CreateFile.
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
// The three origins have the same numbers as SEEK_SET, SEEK_CUR and SEEK_END on Linux.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003
// Selectors for GetStdHandle, not handles. As a DWORD, -10 is 0xFFFFFFF6, so compare with the
// macro and not with a plain negative number held in a wider type.
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

// OpenFile
#define OF_READ 0x00000000
// The access mode is a number in the low two bits. OF_READ is 0, so it cannot be found with &;
// mask with 3 and compare.
#define OF_WRITE 0x00000001
#define OF_READWRITE 0x00000002
#define OF_SHARE_COMPAT 0x00000000
// The share modes are values of one field, not separate bits: OF_SHARE_DENY_READ (0x30) contains
// both 0x10 and 0x20. Mask the style with 0x70 and compare, or a deny-read request is taken for an
// exclusive one.
#define OF_SHARE_EXCLUSIVE 0x00000010
#define OF_SHARE_DENY_WRITE 0x00000020
#define OF_SHARE_DENY_READ 0x00000030
#define OF_SHARE_DENY_NONE 0x00000040
#define OF_PARSE 0x00000100
#define OF_DELETE 0x00000200
#define OF_VERIFY 0x00000400
#define OF_CANCEL 0x00000800
#define OF_CREATE 0x00001000
#define OF_PROMPT 0x00002000
#define OF_EXIST 0x00004000
#define OF_REOPEN 0x00008000

// Drives
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

// File mappings
#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
// The SEC_ bits are joined to one PAGE_ value in the flProtect argument of CreateFileMapping.
#define SEC_FILE 0x00800000
#define SEC_IMAGE 0x01000000
#define SEC_RESERVE 0x04000000
#define SEC_COMMIT 0x08000000
#define SEC_NOCACHE 0x10000000
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
// Works out to 0x000F001F, which includes the FILE_MAP_COPY bit. Code that tests for copy-on-write
// by that bit alone would therefore also match a request for all access.
#define FILE_MAP_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | 0x001F)

// Global and local memory
#define GMEM_FIXED 0x0000
// A moveable block is known by a handle, and GlobalLock turns it into a pointer. GMEM_FIXED is 0,
// so it is the absence of this bit and cannot be tested with &.
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
// Masks the lock count out of a GlobalFlags result: 0x4003 means GMEM_DISCARDED with a lock count
// of 3.
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_DISCARDED 0x4000
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// Error modes
#define SEM_FAILCRITICALERRORS 0x0001
// The SEM_ bits together form one mode. SetErrorMode replaces the whole mode and returns the
// previous one, so keep the result to restore it later.
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000

// FormatMessage
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
// The low byte of dwFlags is a line width rather than a set of flags, which is why the named flags
// start at 0x100.
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
// The sublanguage goes in the bits from 10 up and the primary language below them.
// MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT) is (1 << 10) | 9, which is 0x0409 or 1033.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
#define LANG_SYSTEM_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)

// Versions
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

// Error numbers (GetLastError)
#define NO_ERROR 0L
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_BLOCK 9L
#define ERROR_BAD_ENVIRONMENT 10L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_ACCESS 12L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_DRIVE 15L
#define ERROR_CURRENT_DIRECTORY 16L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_NOT_READY 21L
#define ERROR_SEEK 25L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
// A full disk has two numbers, this 39 and ERROR_DISK_FULL (112). Code that handles that case
// should test for both.
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_CANNOT_MAKE 82L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_OPEN_FAILED 110L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_SEM_TIMEOUT 121L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_BUSY 170L
// Can accompany success: CreateMutex, CreateEvent and CreateSemaphore return a valid handle to the
// existing object when the name is taken, and only GetLastError shows that it was not new.
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_FILE_TOO_LARGE 223L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_DIRECTORY 267L
#define ERROR_NOT_OWNER 288L
#define ERROR_TOO_MANY_POSTS 298L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_OPERATION_ABORTED 995L
// Not a failure: an overlapped transfer that returns FALSE with this number is still running, so
// its buffer and OVERLAPPED must stay alive until it ends.
#define ERROR_IO_PENDING 997L
#define ERROR_NOACCESS 998L
#define ERROR_CANCELLED 1223L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_TIMEOUT 1460L
#define ERROR_NOT_LOCKED 158L
#define ERROR_FILE_INVALID 1006L
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#define ERROR_CANT_RESOLVE_FILENAME 1921L

// ------------------------------------------------------- handles, waits

BOOL WINAPI CloseHandle(HANDLE hObject);
// With DUPLICATE_SAME_ACCESS, dwDesiredAccess is ignored. Duplicating the pseudo handle from
// GetCurrentThread is the way to get a real one that other threads can use.
BOOL WINAPI DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess,
                            LPHANDLE lpTarget, DWORD dwDesiredAccess, BOOL bInheritHandle,
                            DWORD dwOptions);
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// nCount is at most MAXIMUM_WAIT_OBJECTS. When bWaitAll is set, success does not single out a
// handle, so the index reading of the result applies only when it is FALSE.
DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds);

// --------------------------------------------------------------- threads

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId);
void WINAPI ExitThread(DWORD dwExitCode);
HANDLE WINAPI GetCurrentThread(void);   // the pseudo handle (HANDLE)-2
DWORD WINAPI GetCurrentThreadId(void);
HANDLE WINAPI GetCurrentProcess(void);  // the pseudo handle (HANDLE)-1
DWORD WINAPI GetCurrentProcessId(void);
BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
int WINAPI GetThreadPriority(HANDLE hThread);
DWORD WINAPI SuspendThread(HANDLE hThread);   // previous suspend count, or (DWORD)-1
// Returns the suspend count as it was before the call, so 1 means the thread now runs. A thread
// made with CREATE_SUSPENDED starts with a count of 1.
DWORD WINAPI ResumeThread(HANDLE hThread);
DWORD WINAPI TlsAlloc(void);
BOOL WINAPI TlsFree(DWORD dwTlsIndex);
// A null result is ambiguous: it is the initial value of a slot as well as the sign of failure.
LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex);
BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);
void WINAPI Sleep(DWORD dwMilliseconds);

// ------------------------------------------------------------------ locks

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// The lock is recursive, so each successful enter, including one made by TryEnterCriticalSection,
// needs its own LeaveCriticalSection on the same thread.
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

HANDLE WINAPI CreateMutex(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
HANDLE WINAPI OpenMutex(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL WINAPI ReleaseMutex(HANDLE hMutex);
HANDLE WINAPI CreateSemaphore(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                              LONG lMaximumCount, LPCSTR lpName);
HANDLE WINAPI OpenSemaphore(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);
// bManualReset chooses how the event is cleared: when TRUE it stays set until ResetEvent, when
// FALSE a single satisfied wait clears it.
HANDLE WINAPI CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                          BOOL bInitialState, LPCSTR lpName);
HANDLE WINAPI OpenEvent(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL WINAPI SetEvent(HANDLE hEvent);
BOOL WINAPI ResetEvent(HANDLE hEvent);
// Wakes only threads already waiting at that moment; one that arrives just afterwards keeps
// waiting. Use SetEvent when the signal must not be missed.
BOOL WINAPI PulseEvent(HANDLE hEvent);

// This and InterlockedDecrement answer the new value, so a reference count falling from 1 answers
// 0. The exchange functions below answer the old value.
LONG WINAPI InterlockedIncrement(LONG volatile *lpAddend);
LONG WINAPI InterlockedDecrement(LONG volatile *lpAddend);
LONG WINAPI InterlockedExchange(LONG volatile *lpTarget, LONG lValue);
LONG WINAPI InterlockedExchangeAdd(LONG volatile *lpAddend, LONG lValue);
// The new value comes before the expected one. InterlockedCompareExchange(&x, 5, 0) stores 5 only
// if x is 0; if x is 3 it stays 3 and 3 is returned. The swap took place when the result equals
// lComparand.
LONG WINAPI InterlockedCompareExchange(LONG volatile *lpDestination, LONG lExchange, LONG lComparand);

// ------------------------------------------------------- files and paths

HANDLE WINAPI CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                         LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                         DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// At the end of a file a plain read succeeds with a count of 0, so a read loop must check the
// count as well as the result.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// With a null lpDistanceToMoveHigh the distance is a signed 32-bit number: 3 GiB (0xC0000000)
// would count as -1073741824, a move backwards. Pass the high word, or use SetFilePointerEx, for
// larger moves.
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                            DWORD dwMoveMethod);
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                             PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod);
// Cuts or extends the file at the current file pointer, so move the pointer first.
BOOL WINAPI SetEndOfFile(HANDLE hFile);
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
BOOL WINAPI FlushFileBuffers(HANDLE hFile);
DWORD WINAPI GetFileType(HANDLE hFile);
HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime);
BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME *lpCreationTime,
                        const FILETIME *lpLastAccessTime, const FILETIME *lpLastWriteTime);
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME *lpFileTime, LPFILETIME lpLocalFileTime);
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME *lpLocalFileTime, LPFILETIME lpFileTime);
BOOL WINAPI FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime);
LONG WINAPI CompareFileTime(const FILETIME *lpFileTime1, const FILETIME *lpFileTime2);

DWORD WINAPI GetFileAttributes(LPCSTR lpFileName);
BOOL WINAPI SetFileAttributes(LPCSTR lpFileName, DWORD dwFileAttributes);
BOOL WINAPI DeleteFile(LPCSTR lpFileName);
BOOL WINAPI MoveFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
BOOL WINAPI MoveFileEx(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
BOOL WINAPI CopyFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
BOOL WINAPI CreateDirectory(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL WINAPI RemoveDirectory(LPCSTR lpPathName);
// The result has two meanings: the length without the terminator when the path fits, or the size
// needed with it when it does not. For a 20-character path, a 30-byte buffer answers 20 and a
// 10-byte one answers 21.
DWORD WINAPI GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer);
BOOL WINAPI SetCurrentDirectory(LPCSTR lpPathName);
// On success lpFilePart points into lpBuffer, so it lasts only as long as that buffer.
DWORD WINAPI GetFullPathName(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR *lpFilePart);

// Already delivers the first entry, so handle it before calling FindNextFile. Failure is
// INVALID_HANDLE_VALUE, not null, and the handle is closed with FindClose rather than CloseHandle.
HANDLE WINAPI FindFirstFile(LPCSTR lpFileName, LPWIN32_FIND_DATA lpFindFileData);
BOOL WINAPI FindNextFile(HANDLE hFindFile, LPWIN32_FIND_DATA lpFindFileData);
BOOL WINAPI FindClose(HANDLE hFindFile);

HFILE WINAPI OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle);
HFILE WINAPI _lopen(LPCSTR lpPathName, int iReadWrite);
HFILE WINAPI _lcreat(LPCSTR lpPathName, int iAttribute);
HFILE WINAPI _lclose(HFILE hFile);
// The result is unsigned, so failure arrives as (UINT)HFILE_ERROR, 0xFFFFFFFF; a test for less
// than 0 never succeeds.
UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
UINT WINAPI _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes);
LONG WINAPI _llseek(HFILE hFile, LONG lOffset, int iOrigin);

DWORD WINAPI GetTempPath(DWORD nBufferLength, LPSTR lpBuffer);
UINT WINAPI GetTempFileName(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
// Free space is the product of three DWORDs and must be worked out in 64 bits: 8 sectors * 512
// bytes * 2000000 clusters is 8192000000, which wraps to 3897032704 in 32.
BOOL WINAPI GetDiskFreeSpace(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                             LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters);
UINT WINAPI GetDriveType(LPCSTR lpRootPathName);

// Failure is null here, unlike CreateFile. Passing INVALID_HANDLE_VALUE as hFile asks for shared
// memory with no file behind it, and the size must then be given.
HANDLE WINAPI CreateFileMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                                DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress);
BOOL WINAPI FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush);

// ---------------------------------------------------------------- memory

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The size comes before the flags, the reverse of GlobalAlloc; both are integers, so the compiler
// accepts a swap. On failure the result is null and the old block remains, so keep hMem until the
// result is checked.
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
LPVOID WINAPI GlobalLock(HGLOBAL hMem);
// FALSE is also the normal answer when the last lock goes; GetLastError is NO_ERROR in that case.
BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
UINT WINAPI GlobalFlags(HGLOBAL hMem);
HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);
// Null means success; a failed call hands back hMem.
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL WINAPI LocalFree(HLOCAL hMem);
LPVOID WINAPI LocalLock(HLOCAL hMem);
BOOL WINAPI LocalUnlock(HLOCAL hMem);

// --------------------------------------------------------------- modules

// The executable's path (GetModuleFileName(NULL, ...)); its folder is the
// program folder.
DWORD WINAPI GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
HMODULE WINAPI GetModuleHandle(LPCSTR lpModuleName);
HMODULE WINAPI LoadLibrary(LPCSTR lpLibFileName);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// lpProcName is a name, or an ordinal as MAKEINTRESOURCE(n).
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// ------------------------------------------------------------- processes

BOOL WINAPI CreateProcess(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                          LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                          BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                          LPCSTR lpCurrentDirectory, LPSTARTUPINFO lpStartupInfo,
                          LPPROCESS_INFORMATION lpProcessInformation);
HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
void WINAPI ExitProcess(UINT uExitCode);
LPSTR WINAPI GetCommandLine(void);

// ------------------------------------------------------ time and errors

DWORD WINAPI GetTickCount(void);
void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// Divide a difference of two counts by the frequency, multiplying first to keep the fraction:
// 5000000 ticks at 10000000 per second is 5000000 * 1000 / 10000000, or 500 ms.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency);

// Read it straight after the call that failed, since later calls may replace the number.
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD dwErrCode);
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is really the address of an LPSTR, cast to fit;
// the caller frees the text with LocalFree.
DWORD WINAPI FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                           LPSTR lpBuffer, DWORD nSize, va_list *Arguments);
DWORD WINAPI GetVersion(void);
BOOL WINAPI GetVersionEx(LPOSVERSIONINFO lpVersionInformation);
UINT WINAPI SetErrorMode(UINT uMode);
void WINAPI OutputDebugString(LPCSTR lpOutputString);
BOOL WINAPI Beep(DWORD dwFreq, DWORD dwDuration);

// ------------------------------------------------------ strings, numbers

int WINAPI lstrlen(LPCSTR lpString);
LPSTR WINAPI lstrcpy(LPSTR lpString1, LPCSTR lpString2);
// iMaxLength counts the terminator: with 5, "abcdefg" is copied as "abcd".
LPSTR WINAPI lstrcpyn(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
LPSTR WINAPI lstrcat(LPSTR lpString1, LPCSTR lpString2);
int WINAPI lstrcmp(LPCSTR lpString1, LPCSTR lpString2);
int WINAPI lstrcmpi(LPCSTR lpString1, LPCSTR lpString2);
// The product is held in 64 bits and the quotient is rounded to nearest, so MulDiv(5, 1, 2) is 3.
// A zero denominator or an overflowing result gives -1, which a true result can also be.
int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

// ------------------------------------------- C run-time names Linux lacks

#define _MAX_PATH MAX_PATH
// Room for a letter, a colon and the terminator.
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Both "\" and "/" separate; the drive part ("C:") is kept when present.
void _splitpath(const char *path, char *drive, char *dir, char *fname, char *ext);
void _makepath(char *path, const char *drive, const char *dir, const char *fname, const char *ext);
// An absolute path with "." and ".." removed; a null absPath is malloc'ed.
char *_fullpath(char *absPath, const char *relPath, size_t maxLength);
int stricmp(const char *a, const char *b);
int strnicmp(const char *a, const char *b, size_t n);
int _stricmp(const char *a, const char *b);
int _strnicmp(const char *a, const char *b, size_t n);
int strcmpi(const char *a, const char *b);
char *_strlwr(char *s);
char *_strupr(char *s);
char *strlwr(char *s);
char *strupr(char *s);
char *_getcwd(char *buffer, int maxlen);
int _chdir(const char *dirname);
int _mkdir(const char *dirname);
int _rmdir(const char *dirname);
int _unlink(const char *filename);
int _access(const char *path, int mode);
char *itoa(int value, char *str, int radix);
char *_itoa(int value, char *str, int radix);
// On 64-bit Linux long has 64 bits, so buffers sized for Win32's 32-bit long are too short. The
// lowest value takes 20 characters in decimal, 21 bytes with the terminator; radix 2 takes up to
// 65 bytes.
char *ltoa(long value, char *str, int radix);
char *_ltoa(long value, char *str, int radix);
char *_ultoa(unsigned long value, char *str, int radix);

// fopen with the Win32 C run-time's modes: the path follows the path
// policy; text mode (the default, or "t") writes CR LF for each "\n"
// and reads CR LF or LF as "\n"; "b" is binary. Use it for the
// program's own files (settings, queues, guides, logs, palettes).
FILE *CrtFopen(const char *path, const char *mode);

// strtok is not per thread on Linux: use strtok_r.

// The Win32 C run-time's rand: per thread, seeded 1, the linear
// congruential generator s = s * 214013 + 2531011, answering
// (s >> 16) & 0x7FFF. Use in place of rand/srand where the sequence
// matters.
#define CRT_RAND_MAX 0x7FFF
// From the initial seed of 1, s becomes 214013 + 2531011 = 2745024, and shifting that right by 16
// answers 41. Results stop at 32767, so wider ranges need more than one call.
int CrtRand(void);
// Affects only the calling thread; another thread keeps its own sequence, starting from 1 until it
// calls this itself.
void CrtSrand(unsigned int seed);

#ifdef __cplusplus
}
#endif

#endif
