// Everything the program needs of the operating system, and nothing else. Exactly one
// backend defines these functions: win32/ against the real API, sim/ in memory for tests.
// The build picks the backend at link time; no code above this line knows which it got.
//
// Conventions, as Win32's own: registry calls return the Win32 error code; calls that
// give a handle give an empty owner on failure and leave the code for LastError(); calls
// that answer true or false leave it there too when they answer false, unless their line
// says otherwise. Every call that returns something is [[nodiscard]]: the value is either
// the only word of a failure or the only point of the call. A caller that means to ignore
// one casts it to void and says why.
//
// Out-parameters are non-const references, after the inputs; what one holds after a
// failure is said at its call. A buffer the caller owns is a pointer with its size, as
// the API takes it. Owned handles come back as their owners (os/Handle.h) and
// are the caller's from then on; a plain Handle is never the caller's to close.
//
// Every call may be made from any thread, unless its line ties it to one: each Win32 call
// below is, and the simulated backend takes one lock around each. LastError() and the
// request queue belong to the calling thread.
//
// Texts are UTF-8 here; the Win32 backend converts them to and from the wide forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/Handle.h"

namespace Os {

// ---- Errors ---------------------------------------------------------------------

// The calling thread's last error code (GetLastError): read it right after the failed
// call, before another call on the same thread replaces it.
[[nodiscard]] std::uint32_t LastError();

// The system's message text for a code, as the system gives it (FormatMessage);
// empty when the system knows no text for it.
[[nodiscard]] std::string SystemErrorText(std::uint32_t code);

// ---- Clock ----------------------------------------------------------------------

struct TSystemTime {
  std::uint16_t Year = 0;
  std::uint16_t Month = 0;
  std::uint16_t DayOfWeek = 0;
  std::uint16_t Day = 0;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint16_t Milliseconds = 0;
};

// Local wall-clock time, with the system's time zone and daylight-saving rule applied.
// Cannot fail.
[[nodiscard]] TSystemTime GetLocalTime();

// Blocks the calling thread for ms milliseconds. Cannot fail.
void Sleep(std::uint32_t ms);

// ---- Registry -------------------------------------------------------------------

// Opens subKey below the predefined root key (Win::HkeyLocalMachine), creating it and
// any missing parent if needed: non-volatile, default security, no class. key holds the
// opened key on Win::ErrorSuccess and nothing otherwise, never a key it held before.
[[nodiscard]] std::uint32_t CreateRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                              std::uint32_t access, TRegKey& key);

// Opens subKey below the predefined root key as CreateRegistryKey does, except that a key it
// creates is volatile (RegCreateKeyEx with REG_OPTION_VOLATILE): Microsoft, RegCreateKeyExW,
// dwOptions: "All keys created by the function are volatile. The information is stored in
// memory and is not preserved when the corresponding registry hive is unloaded. For
// HKEY_LOCAL_MACHINE, this occurs only when the system initiates a full shutdown using
// functions such as InitiateSystemShutdown." An existing key is opened as it is ("This option
// is ignored if the key already exists"). A missing parent is made volatile too.
[[nodiscard]] std::uint32_t CreateVolatileRegistryKey(std::uint32_t rootKey,
                                                      const std::string& subKey,
                                                      std::uint32_t access, TRegKey& key);

// With data null only type and size are asked for. size is in and out, in bytes: the
// buffer's size going in, the value's size coming out, also with Win::ErrorMoreData when
// the buffer is too small (its bytes are undefined then). With data, a text (REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ) comes in the system's ANSI code page and fits or not by
// its size there, as the single-byte read gives it. The key needs KEY_QUERY_VALUE.
[[nodiscard]] std::uint32_t QueryRegistryValue(const TRegKey& key, const std::string& name,
                                               std::uint32_t& type, void* data,
                                               std::uint32_t& size);

// Stores size bytes from data under name as they stand, of the given type, replacing what
// was there; the key needs KEY_SET_VALUE. On failure the value is as it was.
[[nodiscard]] std::uint32_t SetRegistryValue(const TRegKey& key, const std::string& name,
                                             std::uint32_t type, const void* data,
                                             std::uint32_t size);

// A text value (Win::RegSz or Win::RegExpandSz), stored in the wide form with its NUL,
// which is how the readers of such values expect it. The key needs KEY_SET_VALUE.
[[nodiscard]] std::uint32_t SetRegistryText(const TRegKey& key, const std::string& name,
                                            std::uint32_t type, const std::string& text);

// Deletes subKey, which must have no subkeys, below the predefined root key. view is
// Win::KeyWow64_64Key, Win::KeyWow64_32Key or 0, as RegDeleteKeyEx takes it. A missing
// key is Win::ErrorFileNotFound.
[[nodiscard]] std::uint32_t DeleteRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                              std::uint32_t view);

// Opens an existing key below the predefined root key and never creates one: a missing
// key is ErrorFileNotFound, a key the caller may not open with access ErrorAccessDenied.
// key holds the opened key on Win::ErrorSuccess and nothing otherwise.
[[nodiscard]] std::uint32_t OpenRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                            std::uint32_t access, TRegKey& key);

// The names of the key's direct subkeys (RegEnumKeyExW), in the order the registry gives
// them. Returns the Win32 error code; names is empty on failure. The key needs
// KEY_ENUMERATE_SUB_KEYS.
[[nodiscard]] std::uint32_t ListRegistrySubKeys(const TRegKey& key,
                                                std::vector<std::string>& names);

// The text with each %NAME% of a variable set in the process's environment replaced by its
// value (ExpandEnvironmentStringsW); a name that is not set stays as it is written.
// Returns the Win32 error code; expanded is empty on failure.
[[nodiscard]] std::uint32_t ExpandEnvironmentText(const std::string& text, std::string& expanded);

// ---- Event log ------------------------------------------------------------------

// Registers source on the local computer; empty on failure.
[[nodiscard]] TEventSource RegisterEventSource(const std::string& source);

// One entry with one insertion string and no raw data or user SID; false when the log
// did not take it.
[[nodiscard]] bool ReportEvent(const TEventSource& source, std::uint16_t type,
                               std::uint16_t category, std::uint32_t eventId,
                               const std::string& text);

// ---- Threads and the service thread's request queue -----------------------------

using TThreadProc = void (*)(void* arg);

// Creates a thread that does not run until ResumeThread; empty on failure, and threadId
// is written only on success. arg stays the caller's and must outlive the thread.
[[nodiscard]] TThreadHandle CreateSuspendedThread(TThreadProc proc, void* arg,
                                                  std::uint32_t& threadId);
// Lets a suspended thread run; false when it could not.
[[nodiscard]] bool ResumeThread(const TThreadHandle& thread);
// The calling thread's id, never 0. Cannot fail.
[[nodiscard]] std::uint32_t CurrentThreadId();
// Blocks until the thread has ended; returns at once for an empty owner.
void WaitForThread(const TThreadHandle& thread);

// A one-way signal between threads (a manual-reset event): once set it stays set.
// CreateSignal gives an empty owner on failure.
[[nodiscard]] TSignal CreateSignal();
// Sets the signal and wakes every waiter; nothing happens for an empty owner.
void SetSignal(const TSignal& signal);
// True when the signal was set within ms milliseconds; false also for an empty owner.
[[nodiscard]] bool WaitForSignal(const TSignal& signal, std::uint32_t ms);

// Called once on a thread before it takes requests: after this, posts to it land.
// Only the thread that takes the requests calls it.
void PrepareRequestQueue();

// Appends a control code to the queue of thread threadId; false when that thread has no
// queue (it never prepared one, or it has ended). Safe from any thread.
[[nodiscard]] bool PostRequest(std::uint32_t threadId, std::uint32_t code);

// Takes the oldest request of the calling thread's queue without blocking; false, with
// code as it was, when none waits. Anything else waiting in the queue is dispatched on
// the way, as the system wants. Only on the thread that prepared the queue.
[[nodiscard]] bool TakeRequest(std::uint32_t& code);

// Blocks the calling thread until its queue holds something. Only on the thread that
// prepared the queue.
void WaitForRequest();

// ---- Service control manager ----------------------------------------------------

struct TServiceConfig {
  std::string Name;
  std::string DisplayName;
  std::uint32_t DesiredAccess = 0;
  std::uint32_t ServiceType = 0;
  std::uint32_t StartType = 0;
  std::uint32_t ErrorControl = 0;
  std::string BinaryPathName;
  std::string LoadOrderGroup;             // passed as a text, empty or not
  std::vector<std::string> Dependencies;  // passed as a double-NUL list, empty or not
  std::optional<std::string> Account;     // nullopt passes a null pointer
  std::string Password;                   // passed as a text, empty or not
};

struct TServiceStatus {
  std::uint32_t ServiceType = 0;
  std::uint32_t CurrentState = 0;
  std::uint32_t ControlsAccepted = 0;
  std::uint32_t Win32ExitCode = 0;
  std::uint32_t ServiceSpecificExitCode = 0;
  std::uint32_t CheckPoint = 0;
  std::uint32_t WaitHint = 0;
  std::uint32_t ProcessId = 0;  // the service's process; 0 while it has none
};

// The local service control manager, opened with access; empty on failure.
[[nodiscard]] TServiceHandle OpenSCManager(std::uint32_t access);
// Registers config.Name and opens it with config.DesiredAccess; empty on failure (an
// existing name is Win::ErrorServiceExists). The manager needs SC_MANAGER_CREATE_SERVICE.
[[nodiscard]] TServiceHandle CreateService(const TServiceHandle& manager,
                                           const TServiceConfig& config);
// Opens a registered service with access; empty on failure (an unknown name is
// Win::ErrorServiceDoesNotExist).
[[nodiscard]] TServiceHandle OpenService(const TServiceHandle& manager, const std::string& name,
                                         std::uint32_t access);
// Marks the service for deletion, which happens once every handle to it is closed and it
// is not running; until then it can still be opened. The handle needs DELETE. A service
// already marked is Win::ErrorServiceMarkedForDelete, and so is a change of its
// configuration (SetServiceDescription and the other ChangeServiceConfig2 calls).
[[nodiscard]] bool DeleteService(const TServiceHandle& service);

// The text the Services console shows for the service (ChangeServiceConfig2 with
// SERVICE_CONFIG_DESCRIPTION); the handle needs SERVICE_CHANGE_CONFIG.
[[nodiscard]] bool SetServiceDescription(const TServiceHandle& service,
                                         const std::string& description);

// The service's present status (QueryServiceStatusEx); needs Win::ServiceQueryStatus.
// status is written only on success.
[[nodiscard]] bool QueryServiceStatus(const TServiceHandle& service, TServiceStatus& status);

// Whether the process with the id still runs (OpenProcess with
// PROCESS_QUERY_LIMITED_INFORMATION, then GetExitCodeProcess). Returns the Win32 error code
// of the open: on Win::ErrorSuccess, exitCode is empty while the process runs and holds the
// code it ended with once it has ended; Win::ErrorInvalidParameter when no process has the id
// (0 included); Win::ErrorAccessDenied when the caller may not open it. The handle it opens is
// closed before this returns.
[[nodiscard]] std::uint32_t QueryProcessExit(std::uint32_t processId,
                                             std::optional<std::uint32_t>& exitCode);

// The service's registration as the service control manager keeps it (QueryServiceConfigW):
// fills ServiceType, StartType, ErrorControl, BinaryPathName, LoadOrderGroup, Dependencies,
// Account and DisplayName; needs Win::ServiceQueryConfig. config is written only on
// success, and its other fields never.
[[nodiscard]] bool QueryServiceConfig(const TServiceHandle& service, TServiceConfig& config);

// The service's main routine gets the start arguments, the service name first.
using TServiceMain = void (*)(const std::vector<std::string>& args);
using TControlHandler = void (*)(std::uint32_t code);

// Connects the process to the service control manager with a one-entry table and
// returns when the service has stopped; false at once when the process was not
// started by the service control manager (Win::ErrorFailedServiceControllerConnect).
// Called from the main thread; main then runs on a thread of the system's.
[[nodiscard]] bool StartServiceCtrlDispatcher(const std::string& name, TServiceMain main);

// Called from the main routine, first. The status handle needs no closing, so it is a
// plain value; null on failure. handler runs on the dispatcher's thread (the main thread),
// not on the thread that registered it.
[[nodiscard]] Handle RegisterServiceCtrlHandler(const std::string& name, TControlHandler handler);
// Reports the service's status to the service control manager; false when it refused it
// (a handle not from RegisterServiceCtrlHandler, a state it does not allow).
[[nodiscard]] bool SetServiceStatus(Handle statusHandle, const TServiceStatus& status);

// Sets the service's start type and changes nothing else of its registration
// (ChangeServiceConfigW with SERVICE_NO_CHANGE for the rest); the handle needs
// Win::ServiceChangeConfig. False with LastError set; a service marked for deletion is
// Win::ErrorServiceMarkedForDelete.
[[nodiscard]] bool SetServiceStartType(const TServiceHandle& service, std::uint32_t startType);

// ---- Service hardening ----------------------------------------------------------

// The only privileges the service's token keeps (ChangeServiceConfig2 with
// SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO); names such as "SeChangeNotifyPrivilege".
// False with LastError set on failure; the handle needs Win::ServiceChangeConfig.
[[nodiscard]] bool SetServiceRequiredPrivileges(const TServiceHandle& service,
                                                const std::vector<std::string>& privileges);

struct TFailureAction {
  std::uint32_t Type = 0;     // Win::ScActionNone, Win::ScActionRestart, ...
  std::uint32_t DelayMs = 0;  // wait before the action
};

struct TFailureActions {
  std::uint32_t ResetPeriodSeconds = 0;  // without a failure this long, the count starts anew
  std::vector<TFailureAction> Actions;   // the first failure takes the first, and so on
};

// What the service control manager does when the service's process ends without a
// stopped report (SERVICE_CONFIG_FAILURE_ACTIONS; no reboot message, no command). False
// with LastError set; the handle needs Win::ServiceChangeConfig, and Win::ServiceStart
// as well when an action restarts the service.
[[nodiscard]] bool SetServiceFailureActions(const TServiceHandle& service,
                                            const TFailureActions& actions);

// ---- File security --------------------------------------------------------------

// One entry of an access list as the system keeps it: Type and Flags are the ACE
// header's (Win::AccessAllowedAceType, Win::InheritOnlyAce, ...), Mask its access mask
// with any generic bits as stored, Sid in its text form ("S-1-5-18"); an entry whose
// layout names no plain SID has an empty Sid.
struct TAccessEntry {
  std::uint8_t Type = 0;
  std::uint8_t Flags = 0;
  std::uint32_t Mask = 0;
  std::string Sid;
};

// A file's, folder's or registry key's owner and access list. HasDacl false is a null access list,
// which lets everyone do everything; an empty list lets nobody do anything.
struct TFileSecurity {
  std::string Owner;  // text form; empty when the object has no owner
  bool HasDacl = false;
  std::vector<TAccessEntry> Dacl;
};

// Reads the owner and access list of the file or folder at path (GetNamedSecurityInfoW,
// SE_FILE_OBJECT). Returns the Win32 error code; on failure security is left empty.
// The security descriptor the system allocates is freed before this returns.
[[nodiscard]] std::uint32_t GetFileSecurity(const std::string& path, TFileSecurity& security);

// Reads the owner and access list of the link (symbolic link, junction or mount point) that
// the last part of path names, the link's own and not its target's: CreateFileW with
// READ_CONTROL and FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, then
// GetSecurityInfo on that handle. isLink is false, and security empty, when path names no
// link (its attributes have no FILE_ATTRIBUTE_REPARSE_POINT). Returns the Win32 error code;
// on failure isLink is false and security empty. The handle is closed before this returns.
[[nodiscard]] std::uint32_t GetLinkSecurity(const std::string& path, bool& isLink,
                                            TFileSecurity& security);

// Reads the owner and access list of the registry key subKey below the predefined root key,
// in the same shape as a file's, from the view (Win::KeyWow64_64Key or Win::KeyWow64_32Key):
// RegOpenKeyEx with READ_CONTROL, then RegGetKeySecurity. Returns the Win32 error code: a
// missing key is ErrorFileNotFound; on failure security is left empty. The key it opens is
// closed before this returns.
[[nodiscard]] std::uint32_t GetRegistryKeySecurity(std::uint32_t rootKey, const std::string& subKey,
                                                   std::uint32_t view, TFileSecurity& security);

// The SID, in text form, of the account the process runs as (its token's user).
// Returns the Win32 error code; sid is empty on failure.
[[nodiscard]] std::uint32_t GetProcessUserSid(std::string& sid);

// The SID, in text form, that the token of a service running as LocalSystem carries as its
// user on this system: S-1-5-18 on Windows; under Wine, which runs every process of a prefix
// (its services included) as the prefix's one account, that account's. Returns the Win32
// error code; sid is empty on failure.
[[nodiscard]] std::uint32_t GetLocalSystemSid(std::string& sid);

// The path of the file or folder at path once every link, junction and mount point on the
// way is followed, as the system names the object it opens (CreateFileW with
// FILE_FLAG_BACKUP_SEMANTICS, then GetFinalPathNameByHandleW with FILE_NAME_NORMALIZED |
// VOLUME_NAME_DOS): "\\?\C:\...", "\\?\UNC\server\share\..." or, on a volume without
// a letter, "\\?\Volume{...}\...". Returns the Win32 error code; finalPath is empty on
// failure. The handle it opens is closed before this returns.
[[nodiscard]] std::uint32_t GetFinalPath(const std::string& path, std::string& finalPath);

// The kind of drive whose root directory is rootPath, with its backslash ("C:\")
// (GetDriveTypeW): Win::DriveFixed, Win::DriveRemovable, Win::DriveRemote, ... Cannot
// fail: a root the system does not know is Win::DriveNoRootDir.
[[nodiscard]] std::uint32_t GetDriveType(const std::string& rootPath);

// The root of the volume that holds path, with its backslash (GetVolumePathNameW): "C:\"
// for most paths, "C:\Mount\Data\" for one below a volume mounted in that folder; the boot
// volume's for a relative path. Returns the Win32 error code, never 0 for a failure (an
// empty path, which Windows fails without a code, is ERROR_INVALID_NAME); volumePath is
// empty on failure.
[[nodiscard]] std::uint32_t GetVolumePath(const std::string& path, std::string& volumePath);

// ---- Registry texts -------------------------------------------------------------

// A text value (REG_SZ or REG_EXPAND_SZ, unexpanded) read in the wide form and given as
// UTF-8 without its terminating NUL. Returns the Win32 error code: ErrorFileNotFound for
// a missing value, ErrorInvalidDataType (text left empty) for a value of another type.
// The key needs KEY_QUERY_VALUE.
[[nodiscard]] std::uint32_t QueryRegistryText(const TRegKey& key, const std::string& name,
                                              std::string& text);

// ---- Process, text and dialogs --------------------------------------------------

// The calling process's id (GetCurrentProcessId). Cannot fail.
[[nodiscard]] std::uint32_t CurrentProcessId();

// The program's own full file name; empty when the system could not give it.
[[nodiscard]] std::string GetModuleFileName();

// Equal code unit by code unit once both are upper-cased by the system's own table, with no
// locale's rules (CompareStringOrdinal with bIgnoreCase TRUE): the comparison for
// identifiers, in which no character is ignored. False also when they could not be compared.
[[nodiscard]] bool EqualsOrdinalIgnoreCase(const std::string& a, const std::string& b);

enum class TDialogKind { Error, Information, Warning };

// Whether a dialog shown now would reach a person at an interactive desktop; false when
// that cannot be told.
[[nodiscard]] bool HasInteractiveDesktop();

// A modal dialog with the single button OK; returns when it is answered or closed, or at
// once when it could not be shown (nobody would learn of that failure either).
void ShowDialog(const std::string& caption, const std::string& text, TDialogKind kind);

// Writes the text to standard error as far as it goes: with no standard error, or a broken
// one, there is nowhere left to say that it failed.
void WriteStandardError(const std::string& text);

// Whether the process has a standard output handle at all: a file, a pipe, or a character
// device such as NUL or a console. False only when there is none, as for a GUI program
// started from Explorer, or from cmd without a redirection.
[[nodiscard]] bool HasStandardOutput();

// Writes the text to standard output as it stands; false when it could not be written whole.
[[nodiscard]] bool WriteStandardOutput(const std::string& text);

// The orderly process exit: process-wide clean-up runs, the calling stack is not unwound.
// Never from more than one thread at once, since the process-wide clean-up runs on the
// calling thread while the others keep running.
[[noreturn]] void ExitProcess(int exitCode);

// The process ends here and now: every other thread stops where it is, and nothing runs
// after it (no static destructors, no exit handlers, no unwinding). For a thread that may
// still use what an orderly exit would free.
[[noreturn]] void EndProcessNow(int exitCode);

}  // namespace Os
