// The Windows numbers the simulation checks, gives back or reads, spelt here from
// Microsoft's pages and nowhere taken from the program (SimWindows.h says why). The names
// are the SDK's with their words run together, in a namespace of their own, so that a
// line of the simulation never reads like a line of the program.
#pragma once

#include <cstdint>

namespace Sim::Number {

// System Error Codes (0-499, 1000-1299, 1300-1699).
inline constexpr std::uint32_t ErrorSuccess = 0;
inline constexpr std::uint32_t ErrorFileNotFound = 2;
inline constexpr std::uint32_t ErrorAccessDenied = 5;
inline constexpr std::uint32_t ErrorInvalidHandle = 6;
inline constexpr std::uint32_t ErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t ErrorInvalidParameter = 87;
inline constexpr std::uint32_t ErrorChildMustBeVolatile = 1021;
inline constexpr std::uint32_t ErrorInvalidName = 123;
inline constexpr std::uint32_t ErrorMoreData = 234;
inline constexpr std::uint32_t ErrorServiceDoesNotExist = 1060;
inline constexpr std::uint32_t ErrorFailedServiceControllerConnect = 1063;
inline constexpr std::uint32_t ErrorServiceMarkedForDelete = 1072;
inline constexpr std::uint32_t ErrorServiceExists = 1073;
inline constexpr std::uint32_t ErrorInvalidThreadId = 1444;
inline constexpr std::uint32_t ErrorInvalidDataType = 1804;

// "GetDriveTypeW function": the kinds of drive it answers with.
inline constexpr std::uint32_t DriveNoRootDir = 1;
inline constexpr std::uint32_t DriveFixed = 3;

// ACCESS_MASK: the standard and generic rights ("Standard Access Rights",
// "Generic Access Rights", "Requesting Access Rights to an Object").
inline constexpr std::uint32_t Delete = 0x00010000;
inline constexpr std::uint32_t ReadControl = 0x00020000;
inline constexpr std::uint32_t StandardRightsRead = ReadControl;
inline constexpr std::uint32_t StandardRightsWrite = ReadControl;
inline constexpr std::uint32_t StandardRightsExecute = ReadControl;
inline constexpr std::uint32_t MaximumAllowed = 0x02000000;
inline constexpr std::uint32_t GenericAll = 0x10000000;
inline constexpr std::uint32_t GenericExecute = 0x20000000;
inline constexpr std::uint32_t GenericWrite = 0x40000000;
inline constexpr std::uint32_t GenericRead = 0x80000000;

// "Registry Key Security and Access Rights".
inline constexpr std::uint32_t HkeyLocalMachine = 0x80000002;
inline constexpr std::uint32_t KeyQueryValue = 0x0001;
inline constexpr std::uint32_t KeySetValue = 0x0002;
inline constexpr std::uint32_t KeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t KeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t KeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t KeyWow64_32Key = 0x0200;
// The composites as the page gives them: KEY_READ combines STANDARD_RIGHTS_READ,
// KEY_QUERY_VALUE, KEY_ENUMERATE_SUB_KEYS and KEY_NOTIFY; KEY_WRITE STANDARD_RIGHTS_WRITE,
// KEY_SET_VALUE and KEY_CREATE_SUB_KEY; KEY_EXECUTE is "Equivalent to KEY_READ"; KEY_ALL_ACCESS
// combines STANDARD_RIGHTS_REQUIRED with every right of a key.
inline constexpr std::uint32_t KeyRead = 0x20019;
inline constexpr std::uint32_t KeyWrite = 0x20006;
inline constexpr std::uint32_t KeyExecute = KeyRead;
inline constexpr std::uint32_t KeyAllAccess = 0xF003F;

// "Registry Value Types".
inline constexpr std::uint32_t RegSz = 1;
inline constexpr std::uint32_t RegExpandSz = 2;
inline constexpr std::uint32_t RegDword = 4;
inline constexpr std::uint32_t RegMultiSz = 7;

// "Service Security and Access Rights": the service control manager.
inline constexpr std::uint32_t ScManagerConnect = 0x0001;
inline constexpr std::uint32_t ScManagerCreateService = 0x0002;
inline constexpr std::uint32_t ScManagerEnumerateService = 0x0004;
inline constexpr std::uint32_t ScManagerLock = 0x0008;
inline constexpr std::uint32_t ScManagerQueryLockStatus = 0x0010;
inline constexpr std::uint32_t ScManagerModifyBootConfig = 0x0020;
// SC_MANAGER_ALL_ACCESS "Includes STANDARD_RIGHTS_REQUIRED, in addition to all access rights
// in this table", and so does SERVICE_ALL_ACCESS below.
inline constexpr std::uint32_t ScManagerAllAccess = 0xF003F;

// The same page: a service.
inline constexpr std::uint32_t ServiceQueryConfig = 0x0001;
inline constexpr std::uint32_t ServiceChangeConfig = 0x0002;
inline constexpr std::uint32_t ServiceQueryStatus = 0x0004;
inline constexpr std::uint32_t ServiceEnumerateDependents = 0x0008;
inline constexpr std::uint32_t ServiceStart = 0x0010;
inline constexpr std::uint32_t ServiceStop = 0x0020;
inline constexpr std::uint32_t ServicePauseContinue = 0x0040;
inline constexpr std::uint32_t ServiceInterrogate = 0x0080;
inline constexpr std::uint32_t ServiceUserDefinedControl = 0x0100;
inline constexpr std::uint32_t ServiceAllAccess = 0xF01FF;

// "ChangeServiceConfigW function", dwStartType: the start types, and the value that keeps one.
inline constexpr std::uint32_t ServiceBootStart = 0;
inline constexpr std::uint32_t ServiceSystemStart = 1;
inline constexpr std::uint32_t ServiceDisabled = 4;
inline constexpr std::uint32_t ServiceNoChange = 0xFFFFFFFF;
inline constexpr std::uint32_t ServiceKernelDriver = 0x1;
inline constexpr std::uint32_t ServiceFileSystemDriver = 0x2;

// SC_ACTION: Type.
inline constexpr std::uint32_t ScActionRestart = 1;

// ACE_HEADER: AceType and AceFlags; "File Security and Access Rights".
inline constexpr std::uint8_t AccessAllowedAceType = 0;
inline constexpr std::uint8_t AccessDeniedAceType = 1;
inline constexpr std::uint8_t InheritOnlyAce = 0x08;
inline constexpr std::uint8_t ObjectInheritAce = 0x01;
inline constexpr std::uint8_t ContainerInheritAce = 0x02;
inline constexpr std::uint32_t FileAllAccess = 0x001F01FF;
inline constexpr std::uint32_t FileGenericReadExecute = 0x001200A9;  // icacls' RX

// SERVICE_STATUS: dwCurrentState.
inline constexpr std::uint32_t ServiceStopped = 1;

}  // namespace Sim::Number
