// The Windows numbers the program passes and compares, spelt once so that the logic
// needs no <windows.h>. The values are Windows' own; the names avoid its macros. Win::
// holds numbers only; the Win32 backend's own helpers are Os::Backend::, another thing.
#pragma once

#include <cstdint>

namespace Win {

// Win32 error codes.
inline constexpr std::uint32_t ErrorSuccess = 0;
inline constexpr std::uint32_t ErrorFileNotFound = 2;
inline constexpr std::uint32_t ErrorAccessDenied = 5;
inline constexpr std::uint32_t ErrorInvalidHandle = 6;
inline constexpr std::uint32_t ErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t ErrorInvalidParameter = 87;
inline constexpr std::uint32_t ErrorInvalidName = 123;
inline constexpr std::uint32_t ErrorInvalidLevel = 124;
inline constexpr std::uint32_t ErrorMoreData = 234;
inline constexpr std::uint32_t ErrorChildMustBeVolatile = 1021;
inline constexpr std::uint32_t ErrorServiceDoesNotExist = 1060;
inline constexpr std::uint32_t ErrorFailedServiceControllerConnect = 1063;
inline constexpr std::uint32_t ErrorServiceSpecificError = 1066;
inline constexpr std::uint32_t ErrorProcessAborted = 1067;
inline constexpr std::uint32_t ErrorServiceExists = 1073;
inline constexpr std::uint32_t ErrorServiceMarkedForDelete = 1072;
inline constexpr std::uint32_t ErrorServiceNeverStarted = 1077;
inline constexpr std::uint32_t ErrorInvalidThreadId = 1444;
inline constexpr std::uint32_t ErrorInvalidDataType = 1804;

// Registry.
inline constexpr std::uint32_t HkeyLocalMachine = 0x80000002;
inline constexpr std::uint32_t RegNone = 0;
inline constexpr std::uint32_t RegSz = 1;
inline constexpr std::uint32_t RegExpandSz = 2;
inline constexpr std::uint32_t RegBinary = 3;
inline constexpr std::uint32_t RegDword = 4;
inline constexpr std::uint32_t RegDwordBigEndian = 5;
inline constexpr std::uint32_t RegMultiSz = 7;
inline constexpr std::uint32_t RegQword = 11;
inline constexpr std::uint32_t KeyQueryValue = 0x0001;
inline constexpr std::uint32_t KeySetValue = 0x0002;
inline constexpr std::uint32_t KeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t KeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t KeyNotify = 0x0010;
inline constexpr std::uint32_t KeyAllAccess = 0xF003F;
inline constexpr std::uint32_t KeyRead = 0x20019;
inline constexpr std::uint32_t KeyWrite = 0x20006;
inline constexpr std::uint32_t KeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t KeyWow64_32Key = 0x0200;

// Event log.
inline constexpr std::uint16_t EventlogErrorType = 1;
inline constexpr std::uint16_t EventlogWarningType = 2;
inline constexpr std::uint16_t EventlogInformationType = 4;

// Service control manager.
inline constexpr std::uint32_t ScManagerAllAccess = 0xF003F;
inline constexpr std::uint32_t ScManagerConnect = 0x0001;
inline constexpr std::uint32_t ScManagerEnumerateService = 0x0004;
inline constexpr std::uint32_t ServiceAllAccess = 0xF01FF;
inline constexpr std::uint32_t ServiceQueryConfig = 0x0001;
inline constexpr std::uint32_t ServiceChangeConfig = 0x0002;
inline constexpr std::uint32_t ServiceQueryStatus = 0x0004;
inline constexpr std::uint32_t ServiceStart = 0x0010;
inline constexpr std::uint32_t ServiceInterrogate = 0x0080;
inline constexpr std::uint32_t ServiceUserDefinedControl = 0x0100;
inline constexpr std::uint32_t ReadControl = 0x20000;
inline constexpr std::uint32_t ServiceWin32OwnProcess = 0x10;
inline constexpr std::uint32_t ServiceBootStart = 0;
inline constexpr std::uint32_t ServiceSystemStart = 1;
inline constexpr std::uint32_t ServiceAutoStart = 2;
inline constexpr std::uint32_t ServiceDemandStart = 3;
inline constexpr std::uint32_t ServiceDisabled = 4;
inline constexpr std::uint32_t ServiceErrorNormal = 1;

inline constexpr std::uint32_t ServiceStopped = 1;
inline constexpr std::uint32_t ServiceStartPending = 2;
inline constexpr std::uint32_t ServiceStopPending = 3;
inline constexpr std::uint32_t ServiceRunning = 4;
inline constexpr std::uint32_t ServiceContinuePending = 5;
inline constexpr std::uint32_t ServicePausePending = 6;
inline constexpr std::uint32_t ServicePaused = 7;

inline constexpr std::uint32_t ServiceControlStop = 1;
inline constexpr std::uint32_t ServiceControlPause = 2;
inline constexpr std::uint32_t ServiceControlContinue = 3;
inline constexpr std::uint32_t ServiceControlInterrogate = 4;
inline constexpr std::uint32_t ServiceControlShutdown = 5;

inline constexpr std::uint32_t ServiceAcceptStop = 1;
inline constexpr std::uint32_t ServiceAcceptPauseContinue = 2;
inline constexpr std::uint32_t ServiceAcceptShutdown = 4;

// Failure actions (SC_ACTION_TYPE).
inline constexpr std::uint32_t ScActionNone = 0;
inline constexpr std::uint32_t ScActionRestart = 1;

// Access control entries: header types and flags, and the rights of files and folders
// (winnt.h). A folder's FILE_ADD_FILE is a file's FILE_WRITE_DATA, its
// FILE_ADD_SUBDIRECTORY a file's FILE_APPEND_DATA: the same bits.
inline constexpr std::uint8_t AccessAllowedAceType = 0;
inline constexpr std::uint8_t AccessDeniedAceType = 1;
inline constexpr std::uint8_t AccessAllowedObjectAceType = 5;
inline constexpr std::uint8_t AccessAllowedCallbackAceType = 9;
inline constexpr std::uint8_t AccessAllowedCallbackObjectAceType = 11;
inline constexpr std::uint8_t InheritOnlyAce = 0x08;
inline constexpr std::uint32_t FileWriteData = 0x0002;   // FILE_ADD_FILE on a folder
inline constexpr std::uint32_t FileAppendData = 0x0004;  // FILE_ADD_SUBDIRECTORY on a folder
inline constexpr std::uint32_t FileDeleteChild = 0x0040;
inline constexpr std::uint32_t FileWriteAttributes = 0x0100;
inline constexpr std::uint32_t Delete = 0x00010000;
inline constexpr std::uint32_t WriteDac = 0x00040000;
inline constexpr std::uint32_t WriteOwner = 0x00080000;
inline constexpr std::uint32_t FileAllAccess = 0x001F01FF;
inline constexpr std::uint32_t FileGenericWrite = 0x00120116;
inline constexpr std::uint32_t FileGenericRead = 0x00120089;
inline constexpr std::uint32_t FileGenericExecute = 0x001200A0;
inline constexpr std::uint32_t GenericAll = 0x10000000;
inline constexpr std::uint32_t GenericExecute = 0x20000000;
inline constexpr std::uint32_t GenericWrite = 0x40000000;
inline constexpr std::uint32_t GenericRead = 0x80000000;

// The kinds of drive GetDriveTypeW tells apart (winbase.h).
inline constexpr std::uint32_t DriveUnknown = 0;
inline constexpr std::uint32_t DriveNoRootDir = 1;
inline constexpr std::uint32_t DriveRemovable = 2;
inline constexpr std::uint32_t DriveFixed = 3;
inline constexpr std::uint32_t DriveRemote = 4;
inline constexpr std::uint32_t DriveCdrom = 5;
inline constexpr std::uint32_t DriveRamdisk = 6;

// The thread message that carries a control request to the service thread.
inline constexpr std::uint32_t WmUser = 0x0400;
inline constexpr std::uint32_t CmServiceControlCode = WmUser + 1;

// The numbers below the program never passes itself: the simulated Windows checks them or
// answers with them, as Windows does. SdkNumbers.cpp holds them to the SDK like the rest.

// ACCESS_MASK: "Standard Access Rights", "Generic Access Rights", "Requesting Access Rights
// to an Object".
inline constexpr std::uint32_t StandardRightsRead = ReadControl;
inline constexpr std::uint32_t StandardRightsWrite = ReadControl;
inline constexpr std::uint32_t StandardRightsExecute = ReadControl;
inline constexpr std::uint32_t MaximumAllowed = 0x02000000;
// "Registry Key Security and Access Rights": KEY_EXECUTE is "Equivalent to KEY_READ".
inline constexpr std::uint32_t KeyExecute = KeyRead;
// "Service Security and Access Rights": the service control manager's rights, then a
// service's.
inline constexpr std::uint32_t ScManagerCreateService = 0x0002;
inline constexpr std::uint32_t ScManagerLock = 0x0008;
inline constexpr std::uint32_t ScManagerQueryLockStatus = 0x0010;
inline constexpr std::uint32_t ScManagerModifyBootConfig = 0x0020;
inline constexpr std::uint32_t ServiceEnumerateDependents = 0x0008;
inline constexpr std::uint32_t ServiceStop = 0x0020;
inline constexpr std::uint32_t ServicePauseContinue = 0x0040;
// "ChangeServiceConfigW function": the value of dwStartType that keeps the start type, and
// the driver types of dwServiceType.
inline constexpr std::uint32_t ServiceNoChange = 0xFFFFFFFF;
inline constexpr std::uint32_t ServiceKernelDriver = 0x1;
inline constexpr std::uint32_t ServiceFileSystemDriver = 0x2;
// ACE_HEADER: AceFlags; "File Security and Access Rights": icacls' RX.
inline constexpr std::uint8_t ObjectInheritAce = 0x01;
inline constexpr std::uint8_t ContainerInheritAce = 0x02;
inline constexpr std::uint32_t FileGenericReadExecute = 0x001200A9;

}  // namespace Win
