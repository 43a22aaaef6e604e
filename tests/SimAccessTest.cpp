// The simulated Windows grants and refuses access where Windows does: a test of the
// program cannot pass on a call that Windows would turn down, nor fail on one it allows.
// Each row is a short run of calls as a standard user or an elevated process, and the
// error its last call gives (0 for success).
#include <gtest/gtest.h>

#include <functional>

#include "FreshWorld.h"
#include "backends/sim/SimWindows.h"
#include "os/WinValues.h"

namespace {

using namespace Win;

constexpr const char* Present = "SOFTWARE\\Quiventhalmor\\Present";
constexpr const char* Missing = "SOFTWARE\\Quiventhalmor\\Missing";
constexpr const char* Empty = "SOFTWARE\\Quiventhalmor\\Empty";
constexpr const char* Service = "QuiventhalmorService";

std::uint32_t ErrorOf(bool succeeded) { return succeeded ? ErrorSuccess : Os::LastError(); }

std::uint32_t Create(const char* key, std::uint32_t access) {
  Os::TRegKey opened;
  return Os::CreateRegistryKey(HkeyLocalMachine, key, access, opened);
}

std::uint32_t Open(const char* key, std::uint32_t access, Os::TRegKey& opened) {
  return Os::OpenRegistryKey(HkeyLocalMachine, key, access, opened);
}

// Opens the present key with access, then reads a value through it.
std::uint32_t OpenAndRead(std::uint32_t access) {
  Os::TRegKey key;
  if (const auto error = Open(Present, access, key)) return error;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  return Os::QueryRegistryValue(key, "Value", type, nullptr, size);
}

// Opens (or creates) the present key with access, then writes a value through it.
std::uint32_t OpenAndWrite(std::uint32_t access, bool create) {
  Os::TRegKey key;
  const auto error = create ? Os::CreateRegistryKey(HkeyLocalMachine, Present, access, key)
                            : Open(Present, access, key);
  if (error != ErrorSuccess) return error;
  return Os::SetRegistryText(key, "Value", RegSz, "x");
}

std::uint32_t CreateServiceWith(std::uint32_t managerAccess) {
  const Os::TServiceHandle manager = Os::OpenSCManager(managerAccess);
  if (!manager) return Os::LastError();
  Os::TServiceConfig config;
  config.Name = "Another";
  config.DesiredAccess = ServiceAllAccess;
  return ErrorOf(static_cast<bool>(Os::CreateService(manager, config)));
}

std::uint32_t OpenServiceWith(std::uint32_t managerAccess, std::uint32_t access) {
  const Os::TServiceHandle manager = Os::OpenSCManager(managerAccess);
  if (!manager) return Os::LastError();
  return ErrorOf(static_cast<bool>(Os::OpenService(manager, Service, access)));
}

// Opens the service with access and makes one call through the handle.
std::uint32_t UseService(std::uint32_t access,
                         const std::function<bool(const Os::TServiceHandle&)>& use) {
  const Os::TServiceHandle manager = Os::OpenSCManager(ScManagerConnect);
  const Os::TServiceHandle service = Os::OpenService(manager, Service, access);
  if (!service) return Os::LastError();
  return ErrorOf(use(service));
}

bool Remove(const Os::TServiceHandle& service) { return Os::DeleteService(service); }

bool Describe(const Os::TServiceHandle& service) { return Os::SetServiceDescription(service, "x"); }

bool QueryStatus(const Os::TServiceHandle& service) {
  Os::TServiceStatus status;
  return Os::QueryServiceStatus(service, status);
}

bool QueryConfig(const Os::TServiceHandle& service) {
  Os::TServiceConfig config;
  return Os::QueryServiceConfig(service, config);
}

const std::string SidAdministratorsText = "S-1-5-32-544";

// The present key (or another) with a list that denies Everyone the rights, then grants all.
void DenyOn(const char* key, std::uint32_t rights, std::uint8_t flags = 0) {
  Sim::SetKeySecurity(Sim::TView::Bits64, key,
                      {SidAdministratorsText,
                       true,
                       {{AccessDeniedAceType, flags, rights, Sim::SidEveryone},
                        {AccessAllowedAceType, 0, KeyAllAccess, Sim::SidEveryone}}});
}

struct TAccessCase {
  const char* Name;
  bool Elevated;
  std::function<std::uint32_t()> Calls;
  std::uint32_t Error;
};

TEST(SimAccess, GrantsAndRefusesWhereWindowsDoes) {
  constexpr std::uint32_t View = KeyWow64_64Key;
  const TAccessCase cases[] = {
      // Key creation is checked against the parent's security descriptor, not the mask.
      {"a standard user creates no key, even asking only to read", false,
       [] { return Create(Missing, KeyRead | View); }, ErrorAccessDenied},
      {"a standard user's create opens a present key for reading", false,
       [] { return Create(Empty, KeyRead | View); }, ErrorSuccess},
      {"a standard user may not create for writing", false,
       [] { return Create(Present, KeyWrite | View); }, ErrorAccessDenied},
      {"an administrator creates the key", true, [] { return Create(Missing, KeyRead | View); },
       ErrorSuccess},
      // Generic rights and MAXIMUM_ALLOWED on a key.
      {"GENERIC_READ reads a key as a standard user", false,
       [] { return OpenAndRead(GenericRead | View); }, ErrorSuccess},
      {"GENERIC_WRITE is refused to a standard user", false,
       [] { return OpenAndRead(GenericWrite | View); }, ErrorAccessDenied},
      {"GENERIC_WRITE writes a key", true, [] { return OpenAndWrite(GenericWrite | View, true); },
       ErrorSuccess},
      {"GENERIC_READ does not write a key", true,
       [] { return OpenAndWrite(GenericRead | View, false); }, ErrorAccessDenied},
      {"MAXIMUM_ALLOWED reads a key as a standard user", false,
       [] { return OpenAndRead(MaximumAllowed | View); }, ErrorSuccess},
      {"MAXIMUM_ALLOWED does not write a key as a standard user", false,
       [] { return OpenAndWrite(MaximumAllowed | View, false); }, ErrorAccessDenied},
      {"MAXIMUM_ALLOWED writes a key as an administrator", true,
       [] { return OpenAndWrite(MaximumAllowed | View, false); }, ErrorSuccess},
      // CreateService needs SC_MANAGER_CREATE_SERVICE on the manager's handle.
      {"CreateService through a handle only connected", true,
       [] { return CreateServiceWith(ScManagerConnect); }, ErrorAccessDenied},
      {"CreateService through a handle with SC_MANAGER_CREATE_SERVICE", true,
       [] { return CreateServiceWith(ScManagerCreateService); }, ErrorSuccess},
      {"CreateService through a handle with GENERIC_WRITE", true,
       [] { return CreateServiceWith(GenericWrite); }, ErrorSuccess},
      {"CreateService through a standard user's MAXIMUM_ALLOWED handle", false,
       [] { return CreateServiceWith(MaximumAllowed); }, ErrorAccessDenied},
      // DeleteService needs DELETE on the service's handle.
      {"DeleteService through a handle that may only query", true,
       [] { return UseService(ServiceQueryStatus, Remove); }, ErrorAccessDenied},
      {"DeleteService through a handle with DELETE", true,
       [] { return UseService(Delete, Remove); }, ErrorSuccess},
      {"DeleteService through a handle with MAXIMUM_ALLOWED", true,
       [] { return UseService(MaximumAllowed, Remove); }, ErrorSuccess},
      {"DeleteService through the manager's handle", true,
       [] {
         const Os::TServiceHandle manager = Os::OpenSCManager(ScManagerAllAccess);
         return ErrorOf(Os::DeleteService(manager));
       },
       ErrorInvalidHandle},
      // Every OpenSCManager handle holds SC_MANAGER_CONNECT.
      {"OpenService through a handle opened for enumerating only", true,
       [] { return OpenServiceWith(ScManagerEnumerateService, ServiceQueryStatus); }, ErrorSuccess},
      {"OpenService through a handle opened with no right at all", false,
       [] { return OpenServiceWith(0, ServiceQueryStatus); }, ErrorSuccess},
      // Generic rights and MAXIMUM_ALLOWED with the service control manager.
      {"GENERIC_READ opens the manager as a standard user", false,
       [] { return OpenServiceWith(GenericRead, ServiceQueryStatus); }, ErrorSuccess},
      {"GENERIC_WRITE is refused on the manager to a standard user", false,
       [] { return OpenServiceWith(GenericWrite, ServiceQueryStatus); }, ErrorAccessDenied},
      {"GENERIC_READ queries a service as a standard user", false,
       [] { return UseService(GenericRead, QueryStatus); }, ErrorSuccess},
      {"GENERIC_READ queries a service's configuration", true,
       [] { return UseService(GenericRead, QueryConfig); }, ErrorSuccess},
      {"GENERIC_EXECUTE is refused on a service to a standard user", false,
       [] { return UseService(GenericExecute, QueryStatus); }, ErrorAccessDenied},
      {"GENERIC_ALL changes a service's configuration", true,
       [] { return UseService(GenericAll, Describe); }, ErrorSuccess},
      {"GENERIC_READ does not change a service's configuration", true,
       [] { return UseService(GenericRead, Describe); }, ErrorAccessDenied},
      {"MAXIMUM_ALLOWED queries a service as a standard user", false,
       [] { return UseService(MaximumAllowed, QueryStatus); }, ErrorSuccess},
      {"MAXIMUM_ALLOWED does not delete a service as a standard user", false,
       [] { return UseService(MaximumAllowed, Remove); }, ErrorAccessDenied},
      // A key's own access list, checked on top of what a standard user may: an entry that
      // denies one right asked for refuses the open, even an administrator's.
      {"a list denying Everyone KEY_SET_VALUE refuses an open for writing", true,
       [] {
         DenyOn(Present, KeySetValue);
         return OpenAndWrite(KeyRead | KeyWrite | View, true);
       },
       ErrorAccessDenied},
      {"the same list lets the key be opened for reading", true,
       [] {
         DenyOn(Present, KeySetValue);
         return OpenAndRead(KeyRead | View);
       },
       ErrorSuccess},
      {"a generic right denied is the rights it maps to", true,
       [] {
         DenyOn(Present, GenericWrite);
         return OpenAndWrite(KeySetValue | View, false);
       },
       ErrorAccessDenied},
      {"an inherit-only entry does not apply to the key itself", true,
       [] {
         DenyOn(Present, KeySetValue, InheritOnlyAce);
         return OpenAndWrite(KeyRead | KeyWrite | View, true);
       },
       ErrorSuccess},
      {"a list that grants too little refuses what it leaves out", true,
       [] {
         Sim::SetKeySecurity(
             Sim::TView::Bits64, Present,
             {SidAdministratorsText, true, {{AccessAllowedAceType, 0, KeyRead, Sim::SidEveryone}}});
         return OpenAndWrite(KeyRead | KeyWrite | View, true);
       },
       ErrorAccessDenied},
      {"creating a key asks its parent's list for KEY_CREATE_SUB_KEY", true,
       [] {
         DenyOn("SOFTWARE\\Quiventhalmor", KeyCreateSubKey);
         return Create(Missing, KeyRead | View);
       },
       ErrorAccessDenied},
      {"an entry for another account does not apply", true,
       [] {
         Sim::SetKeySecurity(Sim::TView::Bits64, Present,
                             {SidAdministratorsText,
                              true,
                              {{AccessDeniedAceType, 0, KeySetValue, Sim::SidInteractive},
                               {AccessAllowedAceType, 0, KeyAllAccess, Sim::SidEveryone}}});
         return OpenAndWrite(KeyRead | KeyWrite | View, true);
       },
       ErrorSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFreshWorld world;
    Sim::PlantValue(Sim::TView::Bits64, Present, "Value", Sim::Dword(1));
    Sim::PlantKey(Sim::TView::Bits64, Empty);
    Os::TServiceConfig config;
    config.Name = Service;
    Sim::PlantService(config);
    Sim::SetElevated(c.Elevated);
    EXPECT_EQ(c.Calls(), c.Error);
  }
}

// What a refused call leaves: a standard user's create makes no key, and a refused
// DeleteService keeps the service.
TEST(SimAccess, ARefusedCallChangesNothing) {
  TFreshWorld world;
  Os::TServiceConfig config;
  config.Name = Service;
  Sim::PlantService(config);
  Sim::SetElevated(false);
  EXPECT_EQ(Create(Missing, KeyRead | KeyWow64_64Key), ErrorAccessDenied);
  EXPECT_FALSE(Sim::KeyExists(Sim::TView::Bits64, Missing));
  EXPECT_FALSE(Sim::KeyExists(Sim::TView::Bits64, "SOFTWARE\\Quiventhalmor"));
  Sim::SetElevated(true);
  EXPECT_EQ(UseService(ServiceQueryStatus | ServiceQueryConfig, Remove), ErrorAccessDenied);
  EXPECT_EQ(Sim::Services().count(Service), 1u);
}

}  // namespace
