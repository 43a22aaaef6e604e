// The rows of the boundary's contract: one a promise of os/Os.h, in the words of
// its line there, tried through the boundary alone. Each row leaves the system as it found
// it: its keys below one scratch key, its service under a scratch name, both removed again.
#include "OsContract.h"

#include <array>
#include <cstring>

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

}  // namespace

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = {
      {"RegistryKeys", RegistryKeys},
      {"FailedOpenLeavesNoOldKey", FailedOpenLeavesNoOldKey},
      {"ValuesRoundTrip", ValuesRoundTrip},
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
      {"ProcessAndTexts", ProcessAndTexts},
      {"SubKeysEnvironmentAndVolumes", SubKeysEnvironmentAndVolumes},
  };
  return rows;
}

}  // namespace Contract
