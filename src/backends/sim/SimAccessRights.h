// The rights a handle holds, as Windows grants them: generic rights and MAXIMUM_ALLOWED
// mapped to an object's own rights, and a standard user's process kept to what the
// default security descriptors let it have. SimAccessRights.cpp quotes the pages.
#pragma once

#include <cstdint>

namespace Sim {

// One kind of object: what each generic right stands for with it (its generic mapping), and
// what a standard user's process may have of it. An elevated process may have all of it.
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

// The access asked for with its generic rights mapped and MAXIMUM_ALLOWED given as all the
// caller may have: what the handle holds, if it is granted.
std::uint32_t MappedAccess(std::uint32_t access, const TObjectRights& object, bool elevated);

// Whether the caller may have that mapped access: an elevated process gets what it asks for.
bool Grants(const TObjectRights& object, std::uint32_t mapped, bool elevated);

}  // namespace Sim
