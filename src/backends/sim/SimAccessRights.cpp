// Generic rights, MAXIMUM_ALLOWED and the rights of a standard user, by kind of object.
#include "backends/sim/SimAccessRights.h"

#include "os/WinValues.h"

namespace Sim {

using namespace Win;

// "Securable objects use an access mask format in which the four high-order bits specify
// generic access rights. Each type of securable object maps these bits to a set of its
// standard and object-specific access rights." (Generic Access Rights)

// "Registry Key Security and Access Rights" lists KEY_READ ("Combines the
// STANDARD_RIGHTS_READ, KEY_QUERY_VALUE, KEY_ENUMERATE_SUB_KEYS, and KEY_NOTIFY values"),
// KEY_WRITE, KEY_EXECUTE ("Equivalent to KEY_READ") and KEY_ALL_ACCESS, but no table of
// generic rights: the page is silent on the mapping. The simulation takes the one those
// names suggest (GENERIC_READ is KEY_READ, and so on), which refuses nothing that the
// composite rights themselves would be granted.
//
// The keys' default security descriptor decides what a standard user may have below
// HKEY_LOCAL_MACHINE\SOFTWARE, and no page of Microsoft's states it. The simulation grants
// reading and nothing more, the narrowest reading, so that a call that would need more
// fails here.
const TObjectRights KeyRights = {KeyRead, KeyWrite, KeyExecute, KeyAllAccess, KeyRead};

// "Service Security and Access Rights", the generic access rights for the SCM:
//   GENERIC_READ     STANDARD_RIGHTS_READ, SC_MANAGER_ENUMERATE_SERVICE,
//                    SC_MANAGER_QUERY_LOCK_STATUS
//   GENERIC_WRITE    STANDARD_RIGHTS_WRITE, SC_MANAGER_CREATE_SERVICE,
//                    SC_MANAGER_MODIFY_BOOT_CONFIG
//   GENERIC_EXECUTE  STANDARD_RIGHTS_EXECUTE, SC_MANAGER_CONNECT, SC_MANAGER_LOCK
//   GENERIC_ALL      SC_MANAGER_ALL_ACCESS
// and, among the rights it grants by default, those of "Local authenticated users (including
// LocalService and NetworkService)": SC_MANAGER_CONNECT, SC_MANAGER_ENUMERATE_SERVICE,
// SC_MANAGER_QUERY_LOCK_STATUS, STANDARD_RIGHTS_READ. "Only processes with Administrator
// privileges are able to open handles to the SCM that can be used by the CreateService and
// LockServiceDatabase functions."
const TObjectRights ManagerRights = {
    StandardRightsRead | ScManagerEnumerateService | ScManagerQueryLockStatus,
    StandardRightsWrite | ScManagerCreateService | ScManagerModifyBootConfig,
    StandardRightsExecute | ScManagerConnect | ScManagerLock, ScManagerAllAccess,
    ScManagerConnect | ScManagerEnumerateService | ScManagerQueryLockStatus | StandardRightsRead};

// The same page, the generic access rights for a service:
//   GENERIC_READ     STANDARD_RIGHTS_READ, SERVICE_QUERY_CONFIG, SERVICE_QUERY_STATUS,
//                    SERVICE_INTERROGATE, SERVICE_ENUMERATE_DEPENDENTS
//   GENERIC_WRITE    STANDARD_RIGHTS_WRITE, SERVICE_CHANGE_CONFIG
//   GENERIC_EXECUTE  STANDARD_RIGHTS_EXECUTE, SERVICE_START, SERVICE_STOP,
//                    SERVICE_PAUSE_CONTINUE, SERVICE_USER_DEFINED_CONTROL
// (The page does not list GENERIC_ALL; SERVICE_ALL_ACCESS "Includes STANDARD_RIGHTS_REQUIRED
// in addition to all access rights in this table".) A service's security descriptor decides
// what a user may have of it. Of the default descriptor the Platform SDK's "Service
// Security" says "All users have SERVICE_QUERY_CONFIG, SERVICE_QUERY_STATUS,
// SERVICE_ENUMERATE_DEPENDENTS, SERVICE_INTERROGATE, and SERVICE_USER_DEFINED_CONTROL
// access", and the simulation adds reading the descriptor itself (READ_CONTROL).
const TObjectRights ServiceRights = {StandardRightsRead | ServiceQueryConfig | ServiceQueryStatus |
                                         ServiceInterrogate | ServiceEnumerateDependents,
                                     StandardRightsWrite | ServiceChangeConfig,
                                     StandardRightsExecute | ServiceStart | ServiceStop |
                                         ServicePauseContinue | ServiceUserDefinedControl,
                                     ServiceAllAccess,
                                     ServiceQueryConfig | ServiceQueryStatus |
                                         ServiceEnumerateDependents | ServiceInterrogate |
                                         ServiceUserDefinedControl | ReadControl};

std::uint32_t MappedAccess(std::uint32_t access, const TObjectRights& object, bool elevated) {
  // "Use generic access rights to specify the type of access needed when opening a handle
  // to an object. ... Alternatively, use the MAXIMUM_ALLOWED constant to request that the
  // object be opened with all the access rights that are valid for the caller."
  // (Requesting Access Rights to an Object)
  std::uint32_t mapped =
      access & ~(GenericRead | GenericWrite | GenericExecute | GenericAll | MaximumAllowed);
  if ((access & GenericRead) != 0) mapped |= object.Read;
  if ((access & GenericWrite) != 0) mapped |= object.Write;
  if ((access & GenericExecute) != 0) mapped |= object.Execute;
  if ((access & GenericAll) != 0) mapped |= object.All;
  if ((access & MaximumAllowed) != 0) mapped |= elevated ? object.All : object.OfStandardUser;
  return mapped;
}

bool Grants(const TObjectRights& object, std::uint32_t mapped, bool elevated) {
  return elevated || (mapped & ~object.OfStandardUser) == 0;
}

}  // namespace Sim
