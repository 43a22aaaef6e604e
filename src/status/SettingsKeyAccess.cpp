#include "status/SettingsKeyAccess.h"

#include <algorithm>
#include <cstdio>

#include "constants/WindowsUpdateNames.h"
#include "os/WinValues.h"

namespace {

// "LocalSystem Account": "Its token includes the NT AUTHORITY\SYSTEM and BUILTIN\Administrators
// SIDs". Everyone and Authenticated Users are in every such token, and SERVICE (S-1-5-6) in a
// service's. An entry for any of them applies to the service.
const std::vector<std::string> LocalSystemSids = {"S-1-5-18", "S-1-5-32-544", "S-1-1-0", "S-1-5-11",
                                                  "S-1-5-6"};

// What the service's own open asks for (WuNames::SettingsWriteAccess without the view flag),
// and what creating the key asks of its parent. RegCreateKeyEx, hKey: "The calling process
// must have KEY_CREATE_SUB_KEY access to the key."
constexpr std::uint32_t OpenRights = Win::KeyRead | Win::KeyWrite;
constexpr std::uint32_t CreateRights = Win::KeyCreateSubKey;

// "Registry Key Security and Access Rights" gives no mapping of the generic rights: the
// composites their names suggest, so that a denied generic right denies what it names.
std::uint32_t Mapped(std::uint32_t mask) {
  std::uint32_t mapped =
      mask & ~(Win::GenericRead | Win::GenericWrite | Win::GenericExecute | Win::GenericAll);
  if ((mask & (Win::GenericRead | Win::GenericExecute)) != 0) mapped |= Win::KeyRead;
  if ((mask & Win::GenericWrite) != 0) mapped |= Win::KeyWrite;
  if ((mask & Win::GenericAll) != 0) mapped |= Win::KeyAllAccess;
  return mapped;
}

std::string Hex(std::uint32_t mask) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08X", mask);
  return text;
}

// The rights in the words of the page that names them.
std::string RightsNamed(std::uint32_t rights) {
  const std::pair<std::uint32_t, const char*> names[] = {
      {Win::KeyQueryValue, "KEY_QUERY_VALUE"},
      {Win::KeySetValue, "KEY_SET_VALUE"},
      {Win::KeyCreateSubKey, "KEY_CREATE_SUB_KEY"},
      {Win::KeyEnumerateSubKeys, "KEY_ENUMERATE_SUB_KEYS"},
      {Win::KeyNotify, "KEY_NOTIFY"},
      {Win::ReadControl, "READ_CONTROL"}};
  std::string text;
  for (const auto& [bit, name] : names)
    if ((rights & bit) != 0) text += (text.empty() ? "" : ", ") + std::string(name);
  return text.empty() ? Hex(rights) : text;
}

std::string EntryText(const Os::TAccessEntry& e, int index) {
  const char* kind = e.Type == Win::AccessDeniedAceType ? "deny" : "allow";
  return "entry " + std::to_string(index + 1) + ", " + kind + " " + Hex(e.Mask) + " to " +
         (e.Sid.empty() ? "a SID in another layout" : e.Sid);
}

}  // namespace

TKeyAccessReading ProbeSettingsAccess(const char* settingsKey) {
  TKeyAccessReading reading;
  reading.Path = settingsKey;
  for (;;) {
    reading.Error = Os::GetRegistryKeySecurity(Win::HkeyLocalMachine, reading.Path,
                                               Win::KeyWow64_64Key, reading.Security);
    const std::size_t up = reading.Path.rfind('\\');
    if (reading.Error != Win::ErrorFileNotFound) return reading;
    // Nothing of the path there at all: HKLM itself, which is no key of anyone's making.
    if (up == std::string::npos) return {};
    reading.Path.erase(up);
    reading.KeyExists = false;
  }
}

// "How DACLs Control Access to an Object": "If the object does not have a discretionary access
// control list (DACL), the system grants access"; "The system examines each ACE in sequence
// until one of the following events occurs: An access-denied ACE explicitly denies any of the
// requested access rights to one of the trustees listed in the thread's access token. One or
// more access-allowed ACEs for trustees listed in the thread's access token explicitly grant
// all the requested access rights. All ACEs have been checked and there is still at least one
// requested access right that has not been explicitly allowed, in which case, access is
// implicitly denied." Entries only inherited by keys below do not apply to the key itself.
TAccessAnswer AnswerOf(const Os::TFileSecurity& security, const std::vector<std::string>& sids,
                       std::uint32_t wanted) {
  TAccessAnswer answer;
  if (!security.HasDacl) {
    answer.Granted = true;
    return answer;
  }
  std::uint32_t granted = 0;
  for (std::size_t i = 0; i < security.Dacl.size(); ++i) {
    const Os::TAccessEntry& e = security.Dacl[i];
    if ((e.Flags & Win::InheritOnlyAce) != 0) continue;
    if (std::find(sids.begin(), sids.end(), e.Sid) == sids.end()) continue;
    const std::uint32_t mask = Mapped(e.Mask) & wanted & ~granted;
    if (e.Type == Win::AccessDeniedAceType && mask != 0) {
      answer.DenyingEntry = static_cast<int>(i);
      answer.Missing = mask;
      return answer;
    }
    if (e.Type == Win::AccessAllowedAceType) granted |= mask;
    if (granted == wanted) {
      answer.Granted = true;
      return answer;
    }
  }
  answer.Missing = wanted & ~granted;
  return answer;
}

void SettingsAccessUnchecked(const TStatusReadings& f, std::vector<TFinding>& out) {
  const TKeyAccessReading& r = f.SettingsAccess;
  if (r.Path.empty() || r.Error == Win::ErrorSuccess) return;
  out.push_back({"settings-key-unchecked",
                 TVerdict::InEffect,
                 r.Path,
                 {},
                 "Whether the service may write the settings key could not be checked: the "
                 "access list of HKLM\\" +
                     r.Path + " (64-bit view) could not be read (error " + std::to_string(r.Error) +
                     ").",
                 ""});
}

void SettingsAccessFinding(const TStatusReadings& f, std::vector<TFinding>& out) {
  const TKeyAccessReading& r = f.SettingsAccess;
  if (r.Path.empty() || r.Error != Win::ErrorSuccess) return;
  const std::string key = "HKLM\\" + r.Path + " (64-bit view)";
  const TAccessAnswer answer =
      AnswerOf(r.Security, LocalSystemSids, r.KeyExists ? OpenRights : CreateRights);
  if (answer.Granted) return;
  const std::string what =
      r.KeyExists ? "open it to set values in it" : "create the settings key in it";
  const std::string why =
      answer.DenyingEntry >= 0
          ? EntryText(r.Security.Dacl[static_cast<std::size_t>(answer.DenyingEntry)],
                      answer.DenyingEntry) +
                " denies " + RightsNamed(answer.Missing)
          : "no entry allows " + RightsNamed(answer.Missing);
  TFinding finding{
      "settings-key-not-writable",
      TVerdict::NotInEffect,
      r.Path,
      {},
      "The access list of " + key +
          " keeps LocalSystem, as which the service runs, "
          "from being able to " +
          what + ": " + why +
          ". The service cannot write the active hours and its process ends at its "
          "first update, without a stop report. As an administrator, remove that "
          "entry or give SYSTEM Full Control of the key (regedit, the key's "
          "Permissions), then start the service.",
      std::string("LocalSystem may not ") +
          (r.KeyExists ? "set values in the settings key" : "create the settings key")};
  finding.Advice =
      "Starting the service does not help: it cannot write the settings key, and its process "
      "ends. As an administrator, mend the key's permissions as the line below says, then start "
      "the service.";
  out.push_back(std::move(finding));
}
