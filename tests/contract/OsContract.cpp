// The rows of the boundary's contract: one a promise of os/Os.h, in the words of
// its line there, tried through the boundary alone. Each row leaves the system as it found
// it: its keys below one scratch key, its service under a scratch name, both removed again.
#include "OsContract.h"

#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "os/Os.h"
#include "os/WinValues.h"

namespace Contract {

namespace {

constexpr std::uint32_t Hklm = Win::HkeyLocalMachine;
constexpr const char* Scratch = "SOFTWARE\\Quiventhalmor Contract";
constexpr const char* ScratchChild = "SOFTWARE\\Quiventhalmor Contract\\Child";
constexpr const char* ScratchService = "QuiventhalmorContractProbe";
// No predefined key has this value: a root the registry cannot open.
constexpr std::uint32_t NoRootKey = 0x80000077;

constexpr std::uint32_t ReadWrite = Win::KeyRead | Win::KeyWrite | Win::KeyWow64_64Key;

void RemoveScratch() {
  (void)Os::DeleteRegistryKey(Hklm, ScratchChild, Win::KeyWow64_64Key);  // may be missing
  (void)Os::DeleteRegistryKey(Hklm, Scratch, Win::KeyWow64_64Key);       // likewise
}

// The scratch key, made afresh; the row fails when it cannot be made.
Os::TRegKey FreshScratch(TCheck& c) {
  RemoveScratch();
  Os::TRegKey key;
  c.ExpectCode(Os::CreateRegistryKey(Hklm, Scratch, ReadWrite, key), Win::ErrorSuccess,
               "the scratch key is made");
  return key;
}

std::uint32_t SetDword(const Os::TRegKey& key, const char* name, std::uint32_t value) {
  return Os::SetRegistryValue(key, name, Win::RegDword, &value, sizeof value);
}

void RegistryKeys(TCheck& c) {
  RemoveScratch();
  Os::TRegKey key;
  c.ExpectCode(Os::OpenRegistryKey(Hklm, ScratchChild, ReadWrite, key), Win::ErrorFileNotFound,
               "OpenRegistryKey of a missing key");
  c.Expect(!key, "OpenRegistryKey of a missing key leaves the owner empty");
  c.ExpectCode(Os::CreateRegistryKey(Hklm, ScratchChild, ReadWrite, key), Win::ErrorSuccess,
               "CreateRegistryKey makes the key and its missing parent");
  c.Expect(static_cast<bool>(key), "CreateRegistryKey gives the key");
  Os::TRegKey parent;
  c.ExpectCode(Os::OpenRegistryKey(Hklm, Scratch, ReadWrite, parent), Win::ErrorSuccess,
               "the missing parent was made with it");
  parent.Reset();
  Os::TRegKey again;
  c.ExpectCode(Os::OpenRegistryKey(Hklm, ScratchChild, ReadWrite, again), Win::ErrorSuccess,
               "OpenRegistryKey of the key just made");
  c.ExpectCode(Os::DeleteRegistryKey(Hklm, ScratchChild, Win::KeyWow64_64Key), Win::ErrorSuccess,
               "DeleteRegistryKey of a key without subkeys");
  c.ExpectCode(Os::DeleteRegistryKey(Hklm, ScratchChild, Win::KeyWow64_64Key),
               Win::ErrorFileNotFound, "DeleteRegistryKey of a missing key");
  key.Reset();
  again.Reset();
  RemoveScratch();
}

// "key holds the opened key on Win::ErrorSuccess and nothing otherwise, never a key it
// held before": for both calls that give a key.
void FailedOpenLeavesNoOldKey(TCheck& c) {
  Os::TRegKey key = FreshScratch(c);
  c.ExpectCode(Os::CreateRegistryKey(Hklm, ScratchChild, ReadWrite, key), Win::ErrorSuccess,
               "CreateRegistryKey into an owner that holds a key");
  c.Expect(Os::CreateRegistryKey(NoRootKey, Scratch, ReadWrite, key) != Win::ErrorSuccess,
           "CreateRegistryKey below a root that is none fails");
  c.Expect(!key, "after a failed CreateRegistryKey the owner holds nothing");
  c.ExpectCode(Os::CreateRegistryKey(Hklm, Scratch, ReadWrite, key), Win::ErrorSuccess,
               "CreateRegistryKey of an existing key opens it");
  c.ExpectCode(
      Os::OpenRegistryKey(Hklm, "SOFTWARE\\Quiventhalmor Contract\\Missing", ReadWrite, key),
      Win::ErrorFileNotFound, "OpenRegistryKey of a missing key");
  c.Expect(!key, "after a failed OpenRegistryKey the owner holds nothing");
  RemoveScratch();
}

// "a key it creates is volatile ... An existing key is opened as it is", and Windows keeps a
// stable key out of a volatile one.
void VolatileKeys(TCheck& c) {
  const Os::TRegKey scratch = FreshScratch(c);
  Os::TRegKey key;
  c.ExpectCode(Os::CreateVolatileRegistryKey(Hklm, ScratchChild, ReadWrite, key), Win::ErrorSuccess,
               "CreateVolatileRegistryKey makes the key");
  c.ExpectCode(SetDword(key, "Number", 7), Win::ErrorSuccess, "a value in the volatile key");
  Os::TRegKey stable;
  c.ExpectCode(Os::CreateRegistryKey(Hklm, "SOFTWARE\\Quiventhalmor Contract\\Child\\Stable",
                                     ReadWrite, stable),
               Win::ErrorChildMustBeVolatile, "no stable key below a volatile one");
  c.Expect(!stable, "the refused key is not given");
  Os::TRegKey again;
  c.ExpectCode(Os::CreateVolatileRegistryKey(Hklm, ScratchChild, ReadWrite, again),
               Win::ErrorSuccess, "CreateVolatileRegistryKey of an existing key opens it");
  std::uint32_t type = 0;
  std::uint32_t value = 0;
  std::uint32_t size = sizeof value;
  c.ExpectCode(Os::QueryRegistryValue(again, "Number", type, &value, size), Win::ErrorSuccess,
               "the value is there through the key opened again");
  c.ExpectCode(value, 7, "as it was written");
  Os::TRegKey stableParent;
  c.ExpectCode(Os::CreateVolatileRegistryKey(Hklm, Scratch, ReadWrite, stableParent),
               Win::ErrorSuccess, "CreateVolatileRegistryKey of an existing stable key opens it");
  key.Reset();
  again.Reset();
  RemoveScratch();
}

// "on Win::ErrorSuccess, exitCode is empty while the process runs ...;
// Win::ErrorInvalidParameter when no process has the id (0 included)".
void ProcessExit(TCheck& c) {
  std::optional<std::uint32_t> exitCode = 5;
  c.ExpectCode(Os::QueryProcessExit(Os::CurrentProcessId(), exitCode), Win::ErrorSuccess,
               "QueryProcessExit of this process");
  c.Expect(!exitCode, "this process runs: no exit code");
  exitCode = 5;
  c.ExpectCode(Os::QueryProcessExit(0, exitCode), Win::ErrorInvalidParameter,
               "QueryProcessExit of id 0");
  c.Expect(!exitCode, "no exit code after a failure");
}

void ValuesRoundTrip(TCheck& c) {
  const Os::TRegKey key = FreshScratch(c);
  c.ExpectCode(SetDword(key, "Number", 0x15), Win::ErrorSuccess, "SetRegistryValue of a DWORD");
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  c.ExpectCode(Os::QueryRegistryValue(key, "Number", type, nullptr, size), Win::ErrorSuccess,
               "QueryRegistryValue without data");
  c.ExpectCode(type, Win::RegDword, "the type, asked without data");
  c.ExpectCode(size, 4, "the size, asked without data");
  std::uint32_t value = 0;
  size = sizeof value;
  c.ExpectCode(Os::QueryRegistryValue(key, "Number", type, &value, size), Win::ErrorSuccess,
               "QueryRegistryValue with data");
  c.ExpectCode(value, 0x15, "the bytes as they were stored");
  std::array<std::uint8_t, 2> small{};
  size = small.size();
  c.ExpectCode(Os::QueryRegistryValue(key, "Number", type, small.data(), size), Win::ErrorMoreData,
               "a buffer too small");
  c.ExpectCode(size, 4, "the value's size, also with ErrorMoreData");
  size = sizeof value;
  c.ExpectCode(Os::QueryRegistryValue(key, "Missing", type, &value, size), Win::ErrorFileNotFound,
               "a missing value");
  RemoveScratch();
}

void TextsRoundTrip(TCheck& c) {
  const Os::TRegKey key = FreshScratch(c);
  const std::string text = "C:\\Program Files\\Qu\xc3\xbc\\x.exe";  // ü as UTF-8
  c.ExpectCode(Os::SetRegistryText(key, "Text", Win::RegSz, text), Win::ErrorSuccess,
               "SetRegistryText");
  std::string read;
  c.ExpectCode(Os::QueryRegistryText(key, "Text", read), Win::ErrorSuccess, "QueryRegistryText");
  c.Expect(read == text,
           "QueryRegistryText gives the UTF-8 text back without its NUL: [" + read + "]");
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  c.ExpectCode(Os::QueryRegistryValue(key, "Text", type, nullptr, size), Win::ErrorSuccess,
               "QueryRegistryValue of the text without data");
  c.ExpectCode(type, Win::RegSz, "its type");
  c.ExpectCode(size, 2 * 27, "its size: the wide form with its NUL");
  c.ExpectCode(SetDword(key, "Number", 1), Win::ErrorSuccess, "a DWORD beside it");
  read = "left over";
  c.ExpectCode(Os::QueryRegistryText(key, "Number", read), Win::ErrorInvalidDataType,
               "QueryRegistryText of a DWORD");
  c.Expect(read.empty(), "the text is left empty for a value of another type");
  c.ExpectCode(Os::QueryRegistryText(key, "Missing", read), Win::ErrorFileNotFound,
               "QueryRegistryText of a missing value");
  RemoveScratch();
}

// "the key needs KEY_SET_VALUE. On failure the value is as it was."
void ReadOnlyKeyChangesNothing(TCheck& c) {
  {
    const Os::TRegKey key = FreshScratch(c);
    c.ExpectCode(SetDword(key, "Number", 7), Win::ErrorSuccess, "the value to keep");
  }
  Os::TRegKey reader;
  c.ExpectCode(Os::OpenRegistryKey(Hklm, Scratch, Win::KeyQueryValue | Win::KeyWow64_64Key, reader),
               Win::ErrorSuccess, "OpenRegistryKey for reading");
  c.ExpectCode(SetDword(reader, "Number", 8), Win::ErrorAccessDenied,
               "SetRegistryValue through a key without KEY_SET_VALUE");
  c.ExpectCode(Os::SetRegistryText(reader, "Number", Win::RegSz, "x"), Win::ErrorAccessDenied,
               "SetRegistryText through a key without KEY_SET_VALUE");
  std::uint32_t type = 0;
  std::uint32_t value = 0;
  std::uint32_t size = sizeof value;
  c.ExpectCode(Os::QueryRegistryValue(reader, "Number", type, &value, size), Win::ErrorSuccess,
               "the value read back");
  c.Expect(type == Win::RegDword && value == 7, "the value is as it was");
  reader.Reset();
  RemoveScratch();
}

void Signals(TCheck& c) {
  const Os::TSignal signal = Os::CreateSignal();
  c.Expect(static_cast<bool>(signal), "CreateSignal gives a signal");
  c.Expect(!Os::WaitForSignal(signal, 0), "a signal not set: false");
  c.Expect(!Os::WaitForSignal(signal, 20), "a signal not set within 20 ms: false");
  Os::SetSignal(signal);
  c.Expect(Os::WaitForSignal(signal, 0), "a set signal: true");
  c.Expect(Os::WaitForSignal(signal, 0), "once set it stays set");
  const Os::TSignal none;
  Os::SetSignal(none);  // nothing happens
  c.Expect(!Os::WaitForSignal(none, 0), "an empty owner: false");
}

struct TThreadRun {
  Os::TSignal Ran;
  std::uint32_t SeenId = 0;
};

void RunThread(void* arg) {
  auto* run = static_cast<TThreadRun*>(arg);
  run->SeenId = Os::CurrentThreadId();
  Os::SetSignal(run->Ran);
}

void Threads(TCheck& c) {
  TThreadRun run{Os::CreateSignal()};
  std::uint32_t id = 0;
  const Os::TThreadHandle thread = Os::CreateSuspendedThread(RunThread, &run, id);
  c.Expect(static_cast<bool>(thread), "CreateSuspendedThread gives a thread");
  c.Expect(id != 0, "and its id");
  c.Expect(!Os::WaitForSignal(run.Ran, 50), "a suspended thread does not run");
  c.Expect(Os::ResumeThread(thread), "ResumeThread");
  Os::WaitForThread(thread);
  c.Expect(Os::WaitForSignal(run.Ran, 0), "the thread ran once resumed, and WaitForThread waited");
  c.ExpectCode(run.SeenId, id, "CurrentThreadId on the thread is the id it was given");
  c.Expect(Os::CurrentThreadId() != 0 && Os::CurrentThreadId() != id,
           "CurrentThreadId here is another, never 0");
  Os::WaitForThread(Os::TThreadHandle());  // returns at once
}

void RequestQueue(TCheck& c) {
  TThreadRun never{Os::CreateSignal()};
  std::uint32_t idle = 0;
  const Os::TThreadHandle suspended = Os::CreateSuspendedThread(RunThread, &never, idle);
  c.Expect(!Os::PostRequest(idle, 1), "PostRequest to a thread without a queue: false");
  c.ExpectCode(Os::LastError(), Win::ErrorInvalidThreadId, "its last error");
  Os::PrepareRequestQueue();
  c.Expect(Os::PostRequest(Os::CurrentThreadId(), 7), "PostRequest to a prepared queue");
  c.Expect(Os::PostRequest(Os::CurrentThreadId(), 8), "a second request");
  Os::WaitForRequest();  // returns: the queue holds something
  std::uint32_t code = 0;
  c.Expect(Os::TakeRequest(code) && code == 7, "TakeRequest gives the oldest first");
  c.Expect(Os::TakeRequest(code) && code == 8, "then the next");
  code = 99;
  c.Expect(!Os::TakeRequest(code), "TakeRequest of an empty queue: false");
  c.ExpectCode(code, 99, "the code as it was");
}

Os::TServiceConfig ProbeConfig() {
  Os::TServiceConfig config;
  config.Name = ScratchService;
  config.DisplayName = "Quiventhalmor contract probe";
  config.DesiredAccess = Win::ServiceAllAccess;
  config.ServiceType = Win::ServiceWin32OwnProcess;
  config.StartType = Win::ServiceDemandStart;
  config.ErrorControl = Win::ServiceErrorNormal;
  config.BinaryPathName = "\"" + Os::GetModuleFileName() + "\" /probe";
  return config;
}

void Services(TCheck& c) {
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerAllAccess);
  c.Expect(static_cast<bool>(manager), "OpenSCManager");
  c.Expect(!Os::OpenService(manager, ScratchService, Win::ServiceQueryStatus),
           "OpenService of an unknown name: empty");
  c.ExpectCode(Os::LastError(), Win::ErrorServiceDoesNotExist, "its last error");
  Os::TServiceHandle service = Os::CreateService(manager, ProbeConfig());
  c.Expect(static_cast<bool>(service), "CreateService");
  c.Expect(!Os::CreateService(manager, ProbeConfig()), "CreateService of an existing name: empty");
  c.ExpectCode(Os::LastError(), Win::ErrorServiceExists, "its last error");
  Os::TServiceStatus status;
  c.Expect(Os::QueryServiceStatus(service, status), "QueryServiceStatus");
  c.ExpectCode(status.CurrentState, Win::ServiceStopped, "a new service is stopped");
  c.ExpectCode(status.ProcessId, 0, "a stopped service has no process");
  Os::TServiceConfig config;
  c.Expect(Os::QueryServiceConfig(service, config), "QueryServiceConfig");
  c.ExpectCode(config.StartType, Win::ServiceDemandStart, "the start type as registered");
  c.Expect(config.BinaryPathName == ProbeConfig().BinaryPathName,
           "the binary path as registered: [" + config.BinaryPathName + "]");
  c.Expect(Os::SetServiceDescription(service, "probe"), "SetServiceDescription");
  c.Expect(Os::DeleteService(service), "DeleteService");
  service.Reset();
}

// "Marks the service for deletion, which happens once every handle to it is closed ... A
// service already marked is Win::ErrorServiceMarkedForDelete."
void DeletionWaitsForTheLastHandle(TCheck& c) {
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerAllAccess);
  Os::TServiceHandle service = Os::CreateService(manager, ProbeConfig());
  c.Expect(static_cast<bool>(service), "CreateService");
  c.Expect(Os::DeleteService(service), "DeleteService marks it");
  Os::TServiceHandle again = Os::OpenService(manager, ScratchService, Win::ServiceAllAccess);
  c.Expect(static_cast<bool>(again), "OpenService while a handle is open still finds it");
  c.Expect(!Os::DeleteService(again), "DeleteService of a marked service: false");
  c.ExpectCode(Os::LastError(), Win::ErrorServiceMarkedForDelete, "its last error");
  service.Reset();
  c.Expect(static_cast<bool>(Os::OpenService(manager, ScratchService, Win::ServiceQueryStatus)),
           "with one handle left it is still there");
  again.Reset();
  c.Expect(!Os::OpenService(manager, ScratchService, Win::ServiceQueryStatus),
           "once the last handle is closed it is gone");
  c.ExpectCode(Os::LastError(), Win::ErrorServiceDoesNotExist, "its last error");
}

// "Sets the service's start type and changes nothing else of its registration; the handle
// needs Win::ServiceChangeConfig."
void ServiceStartType(TCheck& c) {
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerAllAccess);
  Os::TServiceHandle service = Os::CreateService(manager, ProbeConfig());
  c.Expect(static_cast<bool>(service), "CreateService");
  c.Expect(Os::SetServiceStartType(service, Win::ServiceAutoStart), "SetServiceStartType auto");
  Os::TServiceConfig config;
  c.Expect(Os::QueryServiceConfig(service, config), "QueryServiceConfig");
  c.ExpectCode(config.StartType, Win::ServiceAutoStart, "the start type now");
  c.Expect(config.BinaryPathName == ProbeConfig().BinaryPathName &&
               config.ErrorControl == ProbeConfig().ErrorControl,
           "the rest as registered: [" + config.BinaryPathName + "]");
  const Os::TServiceHandle readOnly =
      Os::OpenService(manager, ScratchService, Win::ServiceQueryConfig);
  c.Expect(!Os::SetServiceStartType(readOnly, Win::ServiceDemandStart),
           "SetServiceStartType through a handle without SERVICE_CHANGE_CONFIG: false");
  c.ExpectCode(Os::LastError(), Win::ErrorAccessDenied, "its last error");
  c.Expect(Os::SetServiceStartType(service, Win::ServiceDemandStart), "SetServiceStartType demand");
  c.Expect(Os::QueryServiceConfig(service, config), "QueryServiceConfig again");
  c.ExpectCode(config.StartType, Win::ServiceDemandStart, "the start type back");
  c.Expect(Os::DeleteService(service), "DeleteService");
}

// "... and so is a change of its configuration."
void ConfigurationOfAMarkedService(TCheck& c) {
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerAllAccess);
  Os::TServiceHandle service = Os::CreateService(manager, ProbeConfig());
  c.Expect(static_cast<bool>(service), "CreateService");
  c.Expect(Os::DeleteService(service), "DeleteService marks it");
  c.Expect(!Os::SetServiceDescription(service, "probe"),
           "SetServiceDescription of a marked service: false");
  c.ExpectCode(Os::LastError(), Win::ErrorServiceMarkedForDelete, "its last error");
}

void KeySecurity(TCheck& c) {
  const Os::TRegKey key = FreshScratch(c);
  Os::TFileSecurity security;
  security.Owner = "left over";
  c.ExpectCode(Os::GetRegistryKeySecurity(Hklm, Scratch, Win::KeyWow64_64Key, security),
               Win::ErrorSuccess, "GetRegistryKeySecurity of a present key");
  c.Expect(security.Owner.rfind("S-1-", 0) == 0,
           "its owner in text form: [" + security.Owner + "]");
  security.Owner = "left over";
  c.ExpectCode(Os::GetRegistryKeySecurity(Hklm, ScratchChild, Win::KeyWow64_64Key, security),
               Win::ErrorFileNotFound, "GetRegistryKeySecurity of a missing key");
  c.Expect(security.Owner.empty() && !security.HasDacl && security.Dacl.empty(),
           "a failure leaves security empty");
  c.Expect(Os::GetRegistryKeySecurity(NoRootKey, Scratch, Win::KeyWow64_64Key, security) !=
               Win::ErrorSuccess,
           "GetRegistryKeySecurity below no predefined key fails");
  RemoveScratch();
}

// "Null DACLs and Empty DACLs" (learn.microsoft.com/windows/win32/secauthz/null-dacls-and-
// empty-dacls): "A null DACL grants full access to any user that requests it".
void NullKeyDaclGrantsEveryRight(TCheck& c) {
  { const Os::TRegKey made = FreshScratch(c); }
  c.Expect(PlantNullKeyDacl(Scratch), "a null access list is set on the scratch key");
  Os::TFileSecurity security;
  security.HasDacl = true;
  c.ExpectCode(Os::GetRegistryKeySecurity(Hklm, Scratch, Win::KeyWow64_64Key, security),
               Win::ErrorSuccess, "GetRegistryKeySecurity of the key");
  c.Expect(!security.HasDacl && security.Dacl.empty(), "it reads back as no access list");
  Os::TRegKey key;
  c.ExpectCode(Os::OpenRegistryKey(Hklm, Scratch, Win::KeyAllAccess | Win::KeyWow64_64Key, key),
               Win::ErrorSuccess, "an open for KEY_ALL_ACCESS is granted");
  RemoveScratch();
}

// ListRegistrySubKeys: "The key needs KEY_ENUMERATE_SUB_KEYS"; ExpandEnvironmentText: "a name
// that is not set stays as it is written"; GetVolumePath: the volume's root with its
// backslash.
void SubKeysEnvironmentAndVolumes(TCheck& c) {
  Os::TRegKey scratch = FreshScratch(c);
  Os::TRegKey child;
  c.ExpectCode(Os::CreateRegistryKey(Hklm, ScratchChild, ReadWrite, child), Win::ErrorSuccess,
               "the child key is made");
  std::vector<std::string> names = {"left over"};
  c.ExpectCode(Os::ListRegistrySubKeys(scratch, names), Win::ErrorSuccess, "ListRegistrySubKeys");
  c.Expect(names.size() == 1 && Os::EqualsOrdinalIgnoreCase(names[0], "Child"),
           "its one subkey, Child");
  c.ExpectCode(Os::ListRegistrySubKeys(child, names), Win::ErrorSuccess,
               "ListRegistrySubKeys of a key without subkeys");
  c.Expect(names.empty(), "none");
  Os::TRegKey queryOnly;
  c.ExpectCode(
      Os::OpenRegistryKey(Hklm, Scratch, Win::KeyQueryValue | Win::KeyWow64_64Key, queryOnly),
      Win::ErrorSuccess, "opened for values only");
  c.ExpectCode(Os::ListRegistrySubKeys(queryOnly, names), Win::ErrorAccessDenied,
               "ListRegistrySubKeys without KEY_ENUMERATE_SUB_KEYS");
  scratch.Reset();
  child.Reset();
  queryOnly.Reset();
  RemoveScratch();
  std::string expanded;
  c.ExpectCode(Os::ExpandEnvironmentText("%SystemDrive%\\x %QuivNoSuchVariable%", expanded),
               Win::ErrorSuccess, "ExpandEnvironmentText");
  c.Expect(expanded.size() > 1 && expanded.substr(1) == ":\\x %QuivNoSuchVariable%",
           "SystemDrive expanded, an unset name kept: [" + expanded + "]");
  const std::string module = Os::GetModuleFileName();
  std::string volume = "left over";
  c.ExpectCode(Os::GetVolumePath(module, volume), Win::ErrorSuccess, "GetVolumePath");
  c.Expect(volume == module.substr(0, 3),
           "the program's volume is its drive's root: [" + volume + "] of [" + module + "]");
  // Windows fails with no error code for it (which the boundary makes 123), Wine 8 with 87:
  // a failure either way, never a success.
  c.Expect(Os::GetVolumePath("", volume) != Win::ErrorSuccess, "GetVolumePath of no path fails");
  c.Expect(volume.empty(), "and gives nothing");
}

void DispatcherOutsideTheServiceManager(TCheck& c) {
  c.Expect(!Os::StartServiceCtrlDispatcher(ScratchService, [](const std::vector<std::string>&) {}),
           "StartServiceCtrlDispatcher in a process the service manager did not start: false");
  c.ExpectCode(Os::LastError(), Win::ErrorFailedServiceControllerConnect, "its last error");
}

void ProcessAndTexts(TCheck& c) {
  const std::string module = Os::GetModuleFileName();
  c.Expect(
      module.size() > 4 && Os::EqualsOrdinalIgnoreCase(module.substr(module.size() - 4), ".EXE"),
      "GetModuleFileName names the program file: [" + module + "]");
  std::string sid = "left over";
  c.ExpectCode(Os::GetProcessUserSid(sid), Win::ErrorSuccess, "GetProcessUserSid");
  c.Expect(sid.rfind("S-1-", 0) == 0, "the SID in text form: [" + sid + "]");
  std::string system = "left over";
  c.ExpectCode(Os::GetLocalSystemSid(system), Win::ErrorSuccess, "GetLocalSystemSid");
  // Wine runs the services as the prefix's one account, which is this process's.
  c.Expect(system == "S-1-5-18" || system == sid,
           "LocalSystem's SID is S-1-5-18, or under Wine the prefix's account: [" + system + "]");
  c.Expect(Os::EqualsOrdinalIgnoreCase("Quiventhalmor.EXE", "quiventhalmor.exe"),
           "EqualsOrdinalIgnoreCase ignores the case of letters");
  c.Expect(Os::EqualsOrdinalIgnoreCase("Pr\xc3\xbc"
                                       "fung",
                                       "PR\xc3\x9c"
                                       "FUNG"),
           "and of letters beyond ASCII (\xc3\xbc and \xc3\x9c)");
  c.Expect(!Os::EqualsOrdinalIgnoreCase("Quiventhalmor.exe", "Quiventhalmor.ex"),
           "texts that differ are not equal");
  // Ordinal: no character is ignored, none expanded.
  c.Expect(!Os::EqualsOrdinalIgnoreCase("stat\xe2\x80\xaeus", "STATUS"),
           "a bidi override (U+202E) inside is not ignored");
  c.Expect(!Os::EqualsOrdinalIgnoreCase("sta\xe2\x80\x8btus", "status"),
           "a zero-width space (U+200B) inside is not ignored");
  c.Expect(!Os::EqualsOrdinalIgnoreCase("Stra\xc3\x9f"
                                        "e",
                                        "STRASSE"),
           "\xc3\x9f is not SS");
  c.Expect(!Os::SystemErrorText(Win::ErrorFileNotFound).empty(),
           "SystemErrorText of a code the system knows");
  c.Expect(Os::SystemErrorText(0x20004711).empty(),
           "SystemErrorText of a code nobody defined: empty");
  const Os::TSystemTime now = Os::GetLocalTime();
  c.Expect(now.Year >= 2000 && now.Month >= 1 && now.Month <= 12 && now.Day >= 1 && now.Day <= 31 &&
               now.Hour < 24 && now.Minute < 60 && now.DayOfWeek < 7,
           "GetLocalTime gives a date and time");
}

// "view is Win::KeyWow64_64Key, Win::KeyWow64_32Key or 0, as RegDeleteKeyEx takes it": below
// SOFTWARE the two views are two keys, so what one holds the other does not show, and a
// delete in one leaves the other's.
void RegistryViewsAreApart(TCheck& c) {
  constexpr std::uint32_t ReadWrite32 = Win::KeyRead | Win::KeyWrite | Win::KeyWow64_32Key;
  const auto removeBoth = [] {
    RemoveScratch();
    (void)Os::DeleteRegistryKey(Hklm, Scratch, Win::KeyWow64_32Key);  // may be missing
  };
  removeBoth();
  Os::TRegKey key;
  c.ExpectCode(Os::CreateRegistryKey(Hklm, Scratch, ReadWrite32, key), Win::ErrorSuccess,
               "CreateRegistryKey in the 32-bit view");
  c.ExpectCode(SetDword(key, "View", 32), Win::ErrorSuccess, "a value in the 32-bit view");
  c.ExpectCode(Os::OpenRegistryKey(Hklm, Scratch, ReadWrite, key), Win::ErrorFileNotFound,
               "the 64-bit view does not show the 32-bit view's key");
  c.ExpectCode(Os::CreateRegistryKey(Hklm, Scratch, ReadWrite, key), Win::ErrorSuccess,
               "CreateRegistryKey in the 64-bit view");
  c.ExpectCode(SetDword(key, "View", 64), Win::ErrorSuccess, "a value in the 64-bit view");
  for (const auto& [access, wanted] : {std::pair{ReadWrite32, 32u}, std::pair{ReadWrite, 64u}}) {
    const std::string view = std::to_string(wanted) + "-bit view";
    std::uint32_t type = 0;
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    c.ExpectCode(Os::OpenRegistryKey(Hklm, Scratch, access, key), Win::ErrorSuccess,
                 "OpenRegistryKey in the " + view);
    c.ExpectCode(Os::QueryRegistryValue(key, "View", type, &value, size), Win::ErrorSuccess,
                 "the value of the " + view);
    c.ExpectCode(value, wanted, "the " + view + " reads what was written through it");
  }
  key.Reset();
  c.ExpectCode(Os::DeleteRegistryKey(Hklm, Scratch, Win::KeyWow64_32Key), Win::ErrorSuccess,
               "DeleteRegistryKey in the 32-bit view");
  c.ExpectCode(Os::OpenRegistryKey(Hklm, Scratch, ReadWrite32, key), Win::ErrorFileNotFound,
               "the 32-bit view's key is gone");
  c.ExpectCode(Os::OpenRegistryKey(Hklm, Scratch, ReadWrite, key), Win::ErrorSuccess,
               "the 64-bit view's key stays");
  key.Reset();
  removeBoth();
}

// Local time as milliseconds since 1 January 1970 (Howard Hinnant's days_from_civil), so
// that two readings on either side of midnight subtract.
std::int64_t LocalMilliseconds(const Os::TSystemTime& t) {
  const int month = t.Month;
  const int year = t.Year - (month <= 2 ? 1 : 0);
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = year - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + t.Day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = std::int64_t{era} * 146097 + dayOfEra - 719468;
  return ((days * 24 + t.Hour) * 60 + t.Minute) * 60'000 + t.Second * 1000 + t.Milliseconds;
}

// "Blocks the calling thread for ms milliseconds", and a wait for a signal that is not set
// lasts its limit: the clock has moved on by it afterwards. Only a lower bound, which a slow
// machine keeps as well. Microsoft, Sleep: "If dwMilliseconds is greater than one tick but
// less than two, the wait can be anywhere between one and two ticks, and so on", and the
// local time moves by ticks, too (15.625 ms by default): two ticks' leeway, and a little.
void WaitsMoveTheClock(TCheck& c) {
  constexpr std::uint32_t Limit = 400;
  constexpr std::int64_t AtLeast = Limit - 40;
  const Os::TSignal signal = Os::CreateSignal();
  const std::int64_t before = LocalMilliseconds(Os::GetLocalTime());
  c.Expect(!Os::WaitForSignal(signal, Limit), "a signal not set within its limit: false");
  const std::int64_t waited = LocalMilliseconds(Os::GetLocalTime());
  c.Expect(waited - before >= AtLeast, "the wait lasted its limit of " + std::to_string(Limit) +
                                           " ms: the clock moved " +
                                           std::to_string(waited - before) + " ms");
  Os::Sleep(Limit);
  const std::int64_t slept = LocalMilliseconds(Os::GetLocalTime());
  c.Expect(slept - waited >= AtLeast, "Sleep(" + std::to_string(Limit) +
                                          ") blocked as long: the clock moved " +
                                          std::to_string(slept - waited) + " ms");
  Os::Sleep(0);  // returns
}

// One entry through a source of the program's own name. Nothing reads it back here: the
// boundary has no call that reads the log (Wine keeps its entries in a debug trace, which
// the event-log tests under Wine read).
void EventLog(TCheck& c) {
  const Os::TEventSource source = Os::RegisterEventSource("Quiventhalmor Contract");
  c.Expect(static_cast<bool>(source), "RegisterEventSource");
  c.Expect(Os::ReportEvent(source, Win::EventlogInformationType, 0, 1, "contract row"),
           "ReportEvent takes an entry");
}

// "false when the log did not take it": with no source there is no log to take it.
void EventLogWithoutASource(TCheck& c) {
  c.Expect(!Os::ReportEvent(Os::TEventSource(), Win::EventlogInformationType, 0, 1, "nowhere"),
           "ReportEvent through no source: false");
}

// A service's own side, in a process the service manager did not start: there is no
// service whose control handler it could register, and no status handle to report with.
void ServiceSideOutsideTheServiceManager(TCheck& c) {
  c.Expect(Os::RegisterServiceCtrlHandler(ScratchService, [](std::uint32_t) {}) == nullptr,
           "RegisterServiceCtrlHandler outside a dispatched service: null");
  Os::TServiceStatus stopped;
  stopped.ServiceType = Win::ServiceWin32OwnProcess;
  stopped.CurrentState = Win::ServiceStopped;
  c.Expect(!Os::SetServiceStatus(nullptr, stopped), "SetServiceStatus with a null handle: false");
  c.ExpectCode(Os::LastError(), Win::ErrorInvalidHandle, "its last error");
}

// "the handle needs Win::ServiceChangeConfig, and Win::ServiceStart as well when an action
// restarts the service." The reset period (seconds) and the delays (milliseconds) are read
// back by nothing here, under Wine or on Windows: the boundary has no call that reads them.
// Their units are pinned where the Win32 backend converts them, by the native test
// NativeFailureActions (os/NativeFailureActions.h).
Os::TFailureActions Actions(std::uint32_t type) { return {24 * 60 * 60, {{type, 60'000}}}; }

void FailureActions(TCheck& c) {
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerAllAccess);
  const Os::TServiceHandle service = Os::CreateService(manager, ProbeConfig());
  c.Expect(static_cast<bool>(service), "CreateService");
  c.Expect(Os::SetServiceFailureActions(service, Actions(Win::ScActionRestart)),
           "SetServiceFailureActions through a handle with every right");
  const Os::TServiceHandle reader =
      Os::OpenService(manager, ScratchService, Win::ServiceQueryStatus);
  c.Expect(!Os::SetServiceFailureActions(reader, Actions(Win::ScActionNone)),
           "SetServiceFailureActions without SERVICE_CHANGE_CONFIG: false");
  c.ExpectCode(Os::LastError(), Win::ErrorAccessDenied, "its last error");
  const Os::TServiceHandle changer =
      Os::OpenService(manager, ScratchService, Win::ServiceChangeConfig);
  c.Expect(Os::SetServiceFailureActions(changer, Actions(Win::ScActionNone)),
           "SetServiceFailureActions without a restart needs no SERVICE_START");
  c.Expect(Os::DeleteService(service), "DeleteService");
}

void RestartActionNeedsTheRightToStart(TCheck& c) {
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerAllAccess);
  const Os::TServiceHandle service = Os::CreateService(manager, ProbeConfig());
  c.Expect(static_cast<bool>(service), "CreateService");
  const Os::TServiceHandle changer =
      Os::OpenService(manager, ScratchService, Win::ServiceChangeConfig);
  c.Expect(!Os::SetServiceFailureActions(changer, Actions(Win::ScActionRestart)),
           "a restart action through a handle without SERVICE_START: false");
  c.ExpectCode(Os::LastError(), Win::ErrorAccessDenied, "its last error");
  c.Expect(Os::DeleteService(service), "DeleteService");
}

void RequiredPrivileges(TCheck& c) {
  const Os::TServiceHandle manager = Os::OpenSCManager(Win::ScManagerAllAccess);
  const Os::TServiceHandle service = Os::CreateService(manager, ProbeConfig());
  c.Expect(static_cast<bool>(service), "CreateService");
  c.Expect(Os::SetServiceRequiredPrivileges(service, {"SeChangeNotifyPrivilege"}),
           "SetServiceRequiredPrivileges through a handle with every right");
  const Os::TServiceHandle reader =
      Os::OpenService(manager, ScratchService, Win::ServiceQueryStatus);
  c.Expect(!Os::SetServiceRequiredPrivileges(reader, {"SeChangeNotifyPrivilege"}),
           "SetServiceRequiredPrivileges without SERVICE_CHANGE_CONFIG: false");
  c.ExpectCode(Os::LastError(), Win::ErrorAccessDenied, "its last error");
  c.Expect(Os::DeleteService(service), "DeleteService");
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// The program's own file, which exists wherever the rows run: its owner and access list in
// text form, its final name behind "\\?\", and the kind of drive of a root.
void TheProgramFile(TCheck& c) {
  const std::string module = Os::GetModuleFileName();
  Os::TFileSecurity security;
  c.ExpectCode(Os::GetFileSecurity(module, security), Win::ErrorSuccess, "GetFileSecurity");
  c.Expect(StartsWith(security.Owner, "S-1-"), "its owner in text form: [" + security.Owner + "]");
  c.Expect(security.HasDacl && !security.Dacl.empty(), "and an access list with entries");
  for (const Os::TAccessEntry& entry : security.Dacl)
    c.Expect(entry.Sid.empty() || StartsWith(entry.Sid, "S-1-"),
             "each entry's SID in text form: [" + entry.Sid + "]");
  std::string finalPath = "left over";
  bool isLink = true;
  Os::TFileSecurity own;
  c.ExpectCode(Os::GetLinkSecurity(module, isLink, own), Win::ErrorSuccess, "GetLinkSecurity");
  c.Expect(!isLink && own.Owner.empty() && own.Dacl.empty(),
           "the program file is no link, and no descriptor is given for it");
  c.ExpectCode(Os::GetFinalPath(module, finalPath), Win::ErrorSuccess, "GetFinalPath");
  const std::string name = module.substr(module.rfind('\\') + 1);
  c.Expect(StartsWith(finalPath, "\\\\?\\") && finalPath.size() > name.size() &&
               Os::EqualsOrdinalIgnoreCase(finalPath.substr(finalPath.size() - name.size()), name),
           "the final path behind \\\\?\\, ending in the file's name: [" + finalPath + "]");
  c.ExpectCode(Os::GetDriveType("C:\\"), Win::DriveFixed, "GetDriveType of the system drive");
  c.ExpectCode(Os::GetDriveType("\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\"),
               Win::DriveNoRootDir, "GetDriveType of a volume nobody has");
}

// A person at the desktop, where the rows run: under Wine on a display of its own, where
// contract.sh answers the dialog as a person would (dlgclient.exe presses OK).
void DialogAtTheDesktop(TCheck& c) {
  c.Expect(Os::HasInteractiveDesktop(), "HasInteractiveDesktop at the desktop");
  Os::ShowDialog("Quiventhalmor contract", "ShowDialog returns once OK is pressed",
                 Os::TDialogKind::Information);
}

// As the runners start the rows: standard output into a file, standard error likewise
// (contract.sh reads both lines back).
void StandardStreams(TCheck& c) {
  c.Expect(Os::HasStandardOutput(), "HasStandardOutput with the output in a file");
  c.Expect(Os::WriteStandardOutput("contract: standard output reached\n"),
           "WriteStandardOutput writes it whole");
  Os::WriteStandardError("contract: standard error reached\n");
}

void ExitProcessEndsWithItsCode(TCheck&) { Os::ExitProcess(43); }

struct TWaiter {
  Os::TSignal Waiting = Os::CreateSignal();
};

void WaitForARequestThatNeverComes(void* arg) {
  Os::PrepareRequestQueue();
  Os::SetSignal(static_cast<TWaiter*>(arg)->Waiting);
  Os::WaitForRequest();
}

// "every other thread stops where it is": one waits for what never comes, and the process
// ends all the same. A row that ends the process cannot report its failures in words from
// a process of its own, so a failure before the end changes the exit code.
void EndProcessNowStopsEveryThread(TCheck& c) {
  TWaiter waiter;
  std::uint32_t id = 0;
  const Os::TThreadHandle thread =
      Os::CreateSuspendedThread(WaitForARequestThatNeverComes, &waiter, id);
  c.Expect(Os::ResumeThread(thread), "ResumeThread");
  c.Expect(Os::WaitForSignal(waiter.Waiting, 10'000), "the other thread waits");
  Os::EndProcessNow(c.Failures().empty() ? 44 : 1);
}

}  // namespace

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = {
      {"RegistryKeys", RegistryKeys},
      {"FailedOpenLeavesNoOldKey", FailedOpenLeavesNoOldKey},
      {"ValuesRoundTrip", ValuesRoundTrip},
      {"VolatileKeys", VolatileKeys},
      {"ProcessExit", ProcessExit},
      {"TextsRoundTrip", TextsRoundTrip},
      {"ReadOnlyKeyChangesNothing", ReadOnlyKeyChangesNothing},
      {"Signals", Signals},
      {"Threads", Threads},
      {"RequestQueue", RequestQueue},
      {"Services", Services},
      {"DeletionWaitsForTheLastHandle", DeletionWaitsForTheLastHandle},
      {"ServiceStartType", ServiceStartType},
      {"ConfigurationOfAMarkedService", ConfigurationOfAMarkedService,
       "Wine 8 changes the description of a service marked for deletion. Microsoft's page of "
       "the service manager's side of ChangeServiceConfig2 (MS-SCMR, RChangeServiceConfig2W) "
       "gives 1072 ERROR_SERVICE_MARKED_FOR_DELETE: \"The RDeleteService has been called for "
       "the service record identified by the hService parameter.\""},
      {"DispatcherOutsideTheServiceManager", DispatcherOutsideTheServiceManager},
      {"KeySecurity", KeySecurity},
      {"NullKeyDaclGrantsEveryRight", NullKeyDaclGrantsEveryRight},
      {"ProcessAndTexts", ProcessAndTexts},
      {"RegistryViewsAreApart", RegistryViewsAreApart},
      {"WaitsMoveTheClock", WaitsMoveTheClock},
      {"EventLog", EventLog},
      {"EventLogWithoutASource", EventLogWithoutASource,
       "Wine 8's ReportEventW answers TRUE for a null handle as for any other. Microsoft "
       "names no error for a null handle (ReportEventW, hEventLog: \"A handle to the event "
       "log. The RegisterEventSource function returns this handle.\"), so the row holds the "
       "simulated log to the reading that claims the least: an entry through no source is "
       "not taken."},
      {"ServiceSideOutsideTheServiceManager", ServiceSideOutsideTheServiceManager},
      {"FailureActions", FailureActions},
      {"RestartActionNeedsTheRightToStart", RestartActionNeedsTheRightToStart,
       "Wine 8 takes a restart action through a handle without SERVICE_START. Microsoft, "
       "ChangeServiceConfig2W, hService: \"If the service controller handles the "
       "SC_ACTION_RESTART action, hService must have the SERVICE_START access right.\""},
      {"RequiredPrivileges", RequiredPrivileges,
       "Wine 8 refuses SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO with 124 ERROR_INVALID_LEVEL "
       "(e2e.hardening shows /install going on past it). Microsoft, ChangeServiceConfig2W, "
       "dwInfoLevel: \"SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO 6 The lpInfo parameter is a "
       "pointer to a SERVICE_REQUIRED_PRIVILEGES_INFO structure.\""},
      {"TheProgramFile", TheProgramFile},
      {"DialogAtTheDesktop", DialogAtTheDesktop},
      {"StandardStreams", StandardStreams},
      {"ExitProcessEndsWithItsCode", ExitProcessEndsWithItsCode, nullptr, 43},
      {"EndProcessNowStopsEveryThread", EndProcessNowStopsEveryThread, nullptr, 44},
      {"SubKeysEnvironmentAndVolumes", SubKeysEnvironmentAndVolumes},
  };
  return rows;
}

}  // namespace Contract
