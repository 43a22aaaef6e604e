// This file holds every number of os/WinValues.h to the SDK's own macro of <windows.h>.
// The numbers are spelt by hand, so that the logic and the simulated Windows need no Windows
// header; here the Windows builds check each one against the header that Windows' own
// programs are built with. A number that differs stops the build here, naming both
// spellings. The file makes no code; it is compiled for each Windows architecture, whose
// headers may differ.
#include <string_view>
#include <type_traits>
#include <utility>

#include "backends/win32/Win32Include.h"
#include "os/WinValues.h"

namespace {

// Returns a macro's value as a number. The SDK's macros come as DWORD, LONG, long, int and
// an enumerator (SC_ACTION_TYPE); they are compared by value, so that a sign or a width
// that differs fails as a wrong digit does.
template <class T>
constexpr auto SdkValue(T value) {
  if constexpr (std::is_enum_v<T>)
    return static_cast<std::underlying_type_t<T>>(value);
  else
    return value;
}

// Returns the last hexadecimal literal of a macro's text. It serves a macro that casts a
// number to a pointer, a cast that no constant expression may undo.
constexpr unsigned long long LastHexNumber(std::string_view text) {
  const std::size_t at = text.rfind("0x");
  unsigned long long number = 0;
  for (std::size_t i = at + 2; i < text.size(); ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) break;
    number = number * 16 + static_cast<unsigned>(digit);
  }
  return number;
}

}  // namespace

#define QUIV_SDK_SAYS(name, macro)                          \
  static_assert(std::cmp_equal(Win::name, SdkValue(macro)), \
                "Win::" #name " differs from the SDK's " #macro)
#define QUIV_STRINGIZE(text) #text
#define QUIV_SPELLING(macro) QUIV_STRINGIZE(macro)

// The SDK writes "#define HKEY_LOCAL_MACHINE ((HKEY) (ULONG_PTR)((LONG)0x80000002))", so the
// check reads the number inside the casts from the macro's own text. The backend casts it
// the same way, through LONG, so that it is sign-extended on x64 as the macro's is.
static_assert(LastHexNumber(QUIV_SPELLING(HKEY_LOCAL_MACHINE)) == Win::HkeyLocalMachine,
              "Win::HkeyLocalMachine differs from the SDK's HKEY_LOCAL_MACHINE");

QUIV_SDK_SAYS(ErrorSuccess, ERROR_SUCCESS);
QUIV_SDK_SAYS(ErrorFileNotFound, ERROR_FILE_NOT_FOUND);
QUIV_SDK_SAYS(ErrorAccessDenied, ERROR_ACCESS_DENIED);
QUIV_SDK_SAYS(ErrorInvalidHandle, ERROR_INVALID_HANDLE);
QUIV_SDK_SAYS(ErrorNotEnoughMemory, ERROR_NOT_ENOUGH_MEMORY);
QUIV_SDK_SAYS(ErrorInvalidParameter, ERROR_INVALID_PARAMETER);
QUIV_SDK_SAYS(ErrorInvalidLevel, ERROR_INVALID_LEVEL);
QUIV_SDK_SAYS(ErrorMoreData, ERROR_MORE_DATA);
QUIV_SDK_SAYS(ErrorChildMustBeVolatile, ERROR_CHILD_MUST_BE_VOLATILE);
QUIV_SDK_SAYS(ErrorServiceDoesNotExist, ERROR_SERVICE_DOES_NOT_EXIST);
QUIV_SDK_SAYS(ErrorInvalidName, ERROR_INVALID_NAME);
QUIV_SDK_SAYS(ErrorProcessAborted, ERROR_PROCESS_ABORTED);
QUIV_SDK_SAYS(ErrorServiceNeverStarted, ERROR_SERVICE_NEVER_STARTED);
QUIV_SDK_SAYS(ErrorFailedServiceControllerConnect, ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
QUIV_SDK_SAYS(ErrorServiceSpecificError, ERROR_SERVICE_SPECIFIC_ERROR);
QUIV_SDK_SAYS(ErrorServiceExists, ERROR_SERVICE_EXISTS);
QUIV_SDK_SAYS(ErrorServiceMarkedForDelete, ERROR_SERVICE_MARKED_FOR_DELETE);
QUIV_SDK_SAYS(ErrorInvalidThreadId, ERROR_INVALID_THREAD_ID);
QUIV_SDK_SAYS(ErrorInvalidDataType, ERROR_INVALID_DATATYPE);
QUIV_SDK_SAYS(RegNone, REG_NONE);
QUIV_SDK_SAYS(RegSz, REG_SZ);
QUIV_SDK_SAYS(RegExpandSz, REG_EXPAND_SZ);
QUIV_SDK_SAYS(RegBinary, REG_BINARY);
QUIV_SDK_SAYS(RegDword, REG_DWORD);
QUIV_SDK_SAYS(RegDwordBigEndian, REG_DWORD_BIG_ENDIAN);
QUIV_SDK_SAYS(RegMultiSz, REG_MULTI_SZ);
QUIV_SDK_SAYS(RegQword, REG_QWORD);
QUIV_SDK_SAYS(KeyQueryValue, KEY_QUERY_VALUE);
QUIV_SDK_SAYS(KeyCreateSubKey, KEY_CREATE_SUB_KEY);
QUIV_SDK_SAYS(KeyEnumerateSubKeys, KEY_ENUMERATE_SUB_KEYS);
QUIV_SDK_SAYS(KeyNotify, KEY_NOTIFY);
QUIV_SDK_SAYS(KeyAllAccess, KEY_ALL_ACCESS);
QUIV_SDK_SAYS(KeySetValue, KEY_SET_VALUE);
QUIV_SDK_SAYS(KeyRead, KEY_READ);
QUIV_SDK_SAYS(KeyWrite, KEY_WRITE);
QUIV_SDK_SAYS(KeyWow64_64Key, KEY_WOW64_64KEY);
QUIV_SDK_SAYS(KeyWow64_32Key, KEY_WOW64_32KEY);
QUIV_SDK_SAYS(EventlogErrorType, EVENTLOG_ERROR_TYPE);
QUIV_SDK_SAYS(EventlogWarningType, EVENTLOG_WARNING_TYPE);
QUIV_SDK_SAYS(EventlogInformationType, EVENTLOG_INFORMATION_TYPE);
QUIV_SDK_SAYS(ScManagerAllAccess, SC_MANAGER_ALL_ACCESS);
QUIV_SDK_SAYS(ScManagerConnect, SC_MANAGER_CONNECT);
QUIV_SDK_SAYS(ScManagerEnumerateService, SC_MANAGER_ENUMERATE_SERVICE);
QUIV_SDK_SAYS(ServiceAllAccess, SERVICE_ALL_ACCESS);
QUIV_SDK_SAYS(ServiceQueryConfig, SERVICE_QUERY_CONFIG);
QUIV_SDK_SAYS(ServiceChangeConfig, SERVICE_CHANGE_CONFIG);
QUIV_SDK_SAYS(ServiceQueryStatus, SERVICE_QUERY_STATUS);
QUIV_SDK_SAYS(ServiceStart, SERVICE_START);
QUIV_SDK_SAYS(ServiceInterrogate, SERVICE_INTERROGATE);
QUIV_SDK_SAYS(ServiceUserDefinedControl, SERVICE_USER_DEFINED_CONTROL);
QUIV_SDK_SAYS(ReadControl, READ_CONTROL);
QUIV_SDK_SAYS(ServiceWin32OwnProcess, SERVICE_WIN32_OWN_PROCESS);
QUIV_SDK_SAYS(ServiceBootStart, SERVICE_BOOT_START);
QUIV_SDK_SAYS(ServiceSystemStart, SERVICE_SYSTEM_START);
QUIV_SDK_SAYS(ServiceAutoStart, SERVICE_AUTO_START);
QUIV_SDK_SAYS(ServiceDemandStart, SERVICE_DEMAND_START);
QUIV_SDK_SAYS(ServiceDisabled, SERVICE_DISABLED);
QUIV_SDK_SAYS(ServiceErrorNormal, SERVICE_ERROR_NORMAL);
QUIV_SDK_SAYS(ServiceStopped, SERVICE_STOPPED);
QUIV_SDK_SAYS(ServiceStartPending, SERVICE_START_PENDING);
QUIV_SDK_SAYS(ServiceStopPending, SERVICE_STOP_PENDING);
QUIV_SDK_SAYS(ServiceRunning, SERVICE_RUNNING);
QUIV_SDK_SAYS(ServiceContinuePending, SERVICE_CONTINUE_PENDING);
QUIV_SDK_SAYS(ServicePausePending, SERVICE_PAUSE_PENDING);
QUIV_SDK_SAYS(ServicePaused, SERVICE_PAUSED);
QUIV_SDK_SAYS(ServiceControlStop, SERVICE_CONTROL_STOP);
QUIV_SDK_SAYS(ServiceControlPause, SERVICE_CONTROL_PAUSE);
QUIV_SDK_SAYS(ServiceControlContinue, SERVICE_CONTROL_CONTINUE);
QUIV_SDK_SAYS(ServiceControlInterrogate, SERVICE_CONTROL_INTERROGATE);
QUIV_SDK_SAYS(ServiceControlShutdown, SERVICE_CONTROL_SHUTDOWN);
QUIV_SDK_SAYS(ServiceAcceptStop, SERVICE_ACCEPT_STOP);
QUIV_SDK_SAYS(ServiceAcceptPauseContinue, SERVICE_ACCEPT_PAUSE_CONTINUE);
QUIV_SDK_SAYS(ServiceAcceptShutdown, SERVICE_ACCEPT_SHUTDOWN);
QUIV_SDK_SAYS(ScActionNone, SC_ACTION_NONE);
QUIV_SDK_SAYS(ScActionRestart, SC_ACTION_RESTART);
QUIV_SDK_SAYS(AccessAllowedAceType, ACCESS_ALLOWED_ACE_TYPE);
QUIV_SDK_SAYS(AccessDeniedAceType, ACCESS_DENIED_ACE_TYPE);
QUIV_SDK_SAYS(AccessAllowedObjectAceType, ACCESS_ALLOWED_OBJECT_ACE_TYPE);
QUIV_SDK_SAYS(AccessAllowedCallbackAceType, ACCESS_ALLOWED_CALLBACK_ACE_TYPE);
QUIV_SDK_SAYS(AccessAllowedCallbackObjectAceType, ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE);
QUIV_SDK_SAYS(InheritOnlyAce, INHERIT_ONLY_ACE);
QUIV_SDK_SAYS(FileWriteData, FILE_WRITE_DATA);
QUIV_SDK_SAYS(FileAppendData, FILE_APPEND_DATA);
QUIV_SDK_SAYS(FileDeleteChild, FILE_DELETE_CHILD);
QUIV_SDK_SAYS(FileWriteAttributes, FILE_WRITE_ATTRIBUTES);
QUIV_SDK_SAYS(Delete, DELETE);
QUIV_SDK_SAYS(WriteDac, WRITE_DAC);
QUIV_SDK_SAYS(WriteOwner, WRITE_OWNER);
QUIV_SDK_SAYS(FileAllAccess, FILE_ALL_ACCESS);
QUIV_SDK_SAYS(FileGenericWrite, FILE_GENERIC_WRITE);
QUIV_SDK_SAYS(FileGenericRead, FILE_GENERIC_READ);
QUIV_SDK_SAYS(FileGenericExecute, FILE_GENERIC_EXECUTE);
QUIV_SDK_SAYS(GenericAll, GENERIC_ALL);
QUIV_SDK_SAYS(GenericExecute, GENERIC_EXECUTE);
QUIV_SDK_SAYS(GenericWrite, GENERIC_WRITE);
QUIV_SDK_SAYS(GenericRead, GENERIC_READ);
QUIV_SDK_SAYS(DriveUnknown, DRIVE_UNKNOWN);
QUIV_SDK_SAYS(DriveNoRootDir, DRIVE_NO_ROOT_DIR);
QUIV_SDK_SAYS(DriveRemovable, DRIVE_REMOVABLE);
QUIV_SDK_SAYS(DriveFixed, DRIVE_FIXED);
QUIV_SDK_SAYS(DriveRemote, DRIVE_REMOTE);
QUIV_SDK_SAYS(DriveCdrom, DRIVE_CDROM);
QUIV_SDK_SAYS(DriveRamdisk, DRIVE_RAMDISK);
QUIV_SDK_SAYS(WmUser, WM_USER);
// The program's own thread message, the first that WM_USER leaves to applications.
QUIV_SDK_SAYS(CmServiceControlCode, WM_USER + 1);
QUIV_SDK_SAYS(StandardRightsRead, STANDARD_RIGHTS_READ);
QUIV_SDK_SAYS(StandardRightsWrite, STANDARD_RIGHTS_WRITE);
QUIV_SDK_SAYS(StandardRightsExecute, STANDARD_RIGHTS_EXECUTE);
QUIV_SDK_SAYS(MaximumAllowed, MAXIMUM_ALLOWED);
QUIV_SDK_SAYS(KeyExecute, KEY_EXECUTE);
QUIV_SDK_SAYS(ScManagerCreateService, SC_MANAGER_CREATE_SERVICE);
QUIV_SDK_SAYS(ScManagerLock, SC_MANAGER_LOCK);
QUIV_SDK_SAYS(ScManagerQueryLockStatus, SC_MANAGER_QUERY_LOCK_STATUS);
QUIV_SDK_SAYS(ScManagerModifyBootConfig, SC_MANAGER_MODIFY_BOOT_CONFIG);
QUIV_SDK_SAYS(ServiceEnumerateDependents, SERVICE_ENUMERATE_DEPENDENTS);
QUIV_SDK_SAYS(ServiceStop, SERVICE_STOP);
QUIV_SDK_SAYS(ServicePauseContinue, SERVICE_PAUSE_CONTINUE);
QUIV_SDK_SAYS(ServiceNoChange, SERVICE_NO_CHANGE);
QUIV_SDK_SAYS(ServiceKernelDriver, SERVICE_KERNEL_DRIVER);
QUIV_SDK_SAYS(ServiceFileSystemDriver, SERVICE_FILE_SYSTEM_DRIVER);
QUIV_SDK_SAYS(ObjectInheritAce, OBJECT_INHERIT_ACE);
QUIV_SDK_SAYS(ContainerInheritAce, CONTAINER_INHERIT_ACE);
// icacls' RX: read and execute together, as the SDK has no single macro for it.
QUIV_SDK_SAYS(FileGenericReadExecute, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
