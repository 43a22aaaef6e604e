// The rights a handle holds, as Windows grants them: generic rights and MAXIMUM_ALLOWED
// mapped to an object's own rights, and a standard user's process kept to what the
// default security descriptors let it have. SimAccessRights.cpp quotes the pages.
#pragma once

#include <cstdint>

namespace Sim {

// The rights of one kind of object: what each generic right stands for (its generic
// mapping), and what a standard user's process may have. An elevated process may have all.
struct TObjectRights {
  std::uint32_t Read;     // GENERIC_READ
  std::uint32_t Write;    // GENERIC_WRITE
  std::uint32_t Execute;  // GENERIC_EXECUTE
  std::uint32_t All;      // GENERIC_ALL
  std::uint32_t OfStandardUser;
};

extern const TObjectRights KeyRights;      // a key below HKEY_LOCAL_MACHINE
extern const TObjectRights ManagerRights;  // the service control manager
extern const TObjectRights ServiceRights;  // a service

// Returns what a handle opened with this access holds, if it is granted: the generic rights
// mapped to the object's own, and MAXIMUM_ALLOWED replaced by all the caller may have.
std::uint32_t MappedAccess(std::uint32_t access, const TObjectRights& object, bool elevated);

// Returns true iff the caller may have that mapped access; an elevated process gets
// whatever it asks for.
bool Grants(const TObjectRights& object, std::uint32_t mapped, bool elevated);

}  // namespace Sim
