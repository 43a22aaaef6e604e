// /install refuses a program file that anyone but SYSTEM, Administrators and TrustedInstaller
// can replace, or put a file beside, or move out of its path: the service runs it as
// LocalSystem, and the installing account is not trusted. The table holds Windows' default
// permissions of the places an exe is put.
//
// Where the rows come from. Microsoft publishes no table of the default permissions of
// these folders; none of its own text was found. The rows of C:\, Program Files and
// Program Files (x86) are those the DISA Windows 10 STIG lists as the defaults, V-220717
// (WN10-00-000095) "Permissions for system files and directories must conform to minimum
// requirements": C:\ "Administrators - Full control - This folder, subfolders and files,
// SYSTEM - Full control - ..., Users - Read & execute - ..., Authenticated Users - Modify -
// Subfolders and files only, Authenticated Users - Create folders / append data - This
// folder only"; \Program Files and \Program Files (x86) "TrustedInstaller - Full control -
// This folder and subfolders, SYSTEM - Modify - This folder only, SYSTEM - Full control -
// Subfolders and files only, Administrators - Modify - This folder only, Administrators -
// Full control - Subfolders and files only, Users - Read & execute - This folder,
// subfolders and files, CREATOR OWNER - Full control - Subfolders and files only, ALL
// APPLICATION PACKAGES - Read & execute - ...". A folder made in them, and the exe in it,
// carry what those entries pass on. For C:\Users\Public and a user's Downloads neither
// Microsoft nor the STIG gives a list: the rows take the reading that claims no
// protection, that what the Public folders are for (every user of the machine puts files
// there) and what a profile is (its user has full control) holds.
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "ProgramProcess.h"
#include "Quiventhalmor.h"
#include "SimFixture.h"
#include "backends/sim/SimSecurity.h"
#include "os/WinValues.h"
#include "platform/ProgramLocation.h"

namespace {

using TArgs = std::vector<std::string>;
using TDacl = std::vector<Os::TAccessEntry>;

// The ACE flags and masks as icacls names them.
constexpr std::uint8_t OI = 0x01, CI = 0x02, IO = 0x08, I = 0x10;
constexpr std::uint32_t F = 0x001F01FF, M = 0x001301BF, RX = 0x001200A9, AD = 0x00100004;
constexpr std::uint32_t GA = Win::GenericAll, GRGE = Win::GenericRead | Win::GenericExecute;
constexpr std::uint32_t W = Win::FileWriteData | Win::FileAppendData;

const std::string Admin = "S-1-5-21-1004336348-1177238915-682003330-1001";  // runs /install
const std::string Anna = "S-1-5-21-1004336348-1177238915-682003330-1002";   // a standard user
const std::string Guests = "S-1-5-32-546";
const std::string WineUser = "S-1-5-21-0-0-0-1000";
const std::string Anonymous = "S-1-5-7";

Os::TAccessEntry Allow(const std::string& sid, std::uint32_t mask, std::uint8_t flags = 0) {
  return {Win::AccessAllowedAceType, flags, mask, sid};
}
Os::TAccessEntry Deny(const std::string& sid, std::uint32_t mask, std::uint8_t flags = 0) {
  return {Win::AccessDeniedAceType, flags, mask, sid};
}
Os::TFileSecurity Descriptor(const std::string& owner, TDacl dacl) {
  return {owner, true, std::move(dacl)};
}

// C:\ as Windows 10 sets it up.
Os::TFileSecurity SystemDrive() {
  return Descriptor(
      Sim::SidTrustedInstaller,
      {Allow(Sim::SidAdministrators, F, OI | CI), Allow(Sim::SidSystem, F, OI | CI),
       Allow(Sim::SidUsers, RX, OI | CI), Allow(Sim::SidAuthenticatedUsers, M, OI | CI | IO),
       Allow(Sim::SidAuthenticatedUsers, AD)});
}

// \Program Files and \Program Files (x86), alike.
Os::TFileSecurity ProgramFiles() {
  return Descriptor(
      Sim::SidTrustedInstaller,
      {Allow(Sim::SidTrustedInstaller, F), Allow(Sim::SidTrustedInstaller, GA, CI | IO),
       Allow(Sim::SidSystem, M), Allow(Sim::SidSystem, GA, OI | CI | IO),
       Allow(Sim::SidAdministrators, M), Allow(Sim::SidAdministrators, GA, OI | CI | IO),
       Allow(Sim::SidUsers, RX), Allow(Sim::SidUsers, GRGE, OI | CI | IO),
       Allow(Sim::SidCreatorOwner, GA, OI | CI | IO), Allow(Sim::SidAllApplicationPackages, RX),
       Allow(Sim::SidAllApplicationPackages, GRGE, OI | CI | IO)});
}

// A folder an administrator made in Program Files, as the installer does: the entries it
// inherits, the creator's own in place of CREATOR OWNER. The exe inherits the same for a file.
Os::TFileSecurity InProgramFiles(bool folder) {
  TDacl dacl = {Allow(Sim::SidTrustedInstaller, F, I), Allow(Sim::SidSystem, F, I),
                Allow(Sim::SidAdministrators, F, I), Allow(Sim::SidUsers, RX, I),
                Allow(Sim::SidAllApplicationPackages, RX, I)};
  if (folder)
    for (const auto& extra : {Allow(Sim::SidTrustedInstaller, F, I | CI | IO),
                              Allow(Sim::SidSystem, F, I | OI | CI | IO),
                              Allow(Sim::SidAdministrators, F, I | OI | CI | IO),
                              Allow(Sim::SidUsers, GRGE, I | OI | CI | IO),
                              Allow(Sim::SidCreatorOwner, F, I | OI | CI | IO)})
      dacl.push_back(extra);
  return Descriptor(Sim::SidAdministrators, dacl);
}

// A folder made in C:\, and what lies in it: Authenticated Users may change it.
Os::TFileSecurity UnderSystemDrive(bool folder) {
  const std::uint8_t flags = folder ? I | OI | CI : I;
  TDacl dacl = {Allow(Sim::SidAdministrators, F, flags), Allow(Sim::SidSystem, F, flags),
                Allow(Sim::SidUsers, RX, flags), Allow(Sim::SidAuthenticatedUsers, M, I)};
  if (folder) dacl.push_back(Allow(Sim::SidAuthenticatedUsers, M, I | OI | CI | IO));
  return Descriptor(Sim::SidAdministrators, dacl);
}

// The same folder after an administrator has tightened it: inheritance cut, and only
// SYSTEM and Administrators may change anything.
Os::TFileSecurity Tightened(std::uint8_t flags) {
  return Descriptor(Sim::SidAdministrators,
                    {Allow(Sim::SidSystem, F, flags), Allow(Sim::SidAdministrators, F, flags),
                     Allow(Sim::SidUsers, RX, flags)});
}

Os::TFileSecurity UsersFolder() {
  return Descriptor(Sim::SidSystem,
                    {Allow(Sim::SidSystem, F, OI | CI), Allow(Sim::SidAdministrators, F, OI | CI),
                     Allow(Sim::SidUsers, RX), Allow(Sim::SidEveryone, RX)});
}

Os::TFileSecurity PublicFolder(std::uint8_t flags) {
  return Descriptor(Sim::SidSystem,
                    {Allow(Sim::SidSystem, F, flags), Allow(Sim::SidAdministrators, F, flags),
                     Allow(Sim::SidInteractive, M, flags)});
}

// A profile's folder: its user has full control, and owns what it made.
Os::TFileSecurity Profile(const std::string& user, std::uint8_t flags) {
  return Descriptor(user, {Allow(Sim::SidSystem, F, flags), Allow(Sim::SidAdministrators, F, flags),
                           Allow(user, F, flags)});
}

// Every file and folder under Wine, as GetNamedSecurityInfoW gives it there.
Os::TFileSecurity Wine() {
  return Descriptor(WineUser,
                    {Allow(Sim::SidSystem, F), Allow(WineUser, F), Allow(Sim::SidEveryone, RX)});
}

using TChain = std::vector<std::pair<std::string, Os::TFileSecurity>>;

// The list of user profiles as Windows 10 keeps it: the folders as REG_EXPAND_SZ where
// Windows writes them with a variable, the accounts' own as it found them.
void PlantProfileList() {
  const std::string list = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
  constexpr std::uint32_t expand = 2;  // REG_EXPAND_SZ
  Sim::PlantValue(Sim::TView::Bits64, list, "ProfilesDirectory",
                  Sim::Text("%SystemDrive%\\Users", expand));
  Sim::PlantValue(Sim::TView::Bits64, list, "Public",
                  Sim::Text("%SystemDrive%\\Users\\Public", expand));
  Sim::PlantValue(Sim::TView::Bits64, list, "Default",
                  Sim::Text("%SystemDrive%\\Users\\Default", expand));
  Sim::PlantValue(Sim::TView::Bits64, list + "\\S-1-5-18", "ProfileImagePath",
                  Sim::Text("%systemroot%\\system32\\config\\systemprofile", expand));
  for (const auto& [sid, folder] :
       {std::pair{Admin, "C:\\Users\\admin"}, {Anna, "C:\\Users\\anna"}})
    Sim::PlantValue(Sim::TView::Bits64, list + "\\" + sid, "ProfileImagePath",
                    Sim::Text(folder, expand));
}

// The service registered with imagePath, running, its hours stored, at 9:30, and /status's
// output going into a pipe.
void PlantRunningService(const std::string& imagePath) {
  Os::TServiceConfig config;
  config.Name = "QuiventhalmorService";
  config.StartType = Win::ServiceAutoStart;
  config.BinaryPathName = imagePath;
  Sim::PlantService(config);
  Sim::SetServiceState("QuiventhalmorService", Win::ServiceRunning);
  Sim::PlantValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursStart", Sim::Dword(9));
  Sim::PlantValue(Sim::TView::Bits64, SettingsKey, "ActiveHoursEnd", Sim::Dword(21));
  Sim::SetLocal(2026, 12, 18, 9, 30);
  Sim::SetStandardOutput(Sim::TOutput::Pipe);
}

// The report's lines without their CR LF.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.size() - 1));
  return lines;
}

class ProgramLocation : public SimTest {
 protected:
  static int Install(const std::string& exe, const TChain& chain) {
    Sim::SetModuleFileName(exe);
    for (const auto& [path, security] : chain) Sim::SetFileSecurity(path, security);
    return ProgramMain({"Quiventhalmor.exe", "/install", "/silent"});
  }
  static std::string Refusal(const std::string& reason) {
    return "Service \"QuiventhalmorService\" konnte nicht installiert werden; Fehler: \"" + reason +
           "\"";
  }
};

TEST_F(ProgramLocation, DefaultPermissionsDecideWhetherTheServiceIsRegistered) {
  const std::string pf = "C:\\Program Files";
  const std::string tools = "C:\\Tools";
  const std::string downloads = "C:\\Users\\anna\\Downloads";
  const std::string pub = "C:\\Users\\Public\\Downloads";
  const std::string own = "C:\\Users\\admin\\Downloads";
  const struct {
    const char* Name;
    std::string Exe;
    TChain Chain;
    std::string User;                     // the account that runs /install
    std::string Reason;                   // empty: registered
    std::string System = Sim::SidSystem;  // the SID LocalSystem's token carries
  } cases[] = {
      {"Program Files",
       pf + "\\Quiventhalmor\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {pf, ProgramFiles()},
        {pf + "\\Quiventhalmor", InProgramFiles(true)},
        {pf + "\\Quiventhalmor\\Quiventhalmor.exe", InProgramFiles(false)}},
       Admin,
       ""},
      {"Program Files (x86)",
       "C:\\Program Files (x86)\\Quiventhalmor\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {"C:\\Program Files (x86)", ProgramFiles()},
        {"C:\\Program Files (x86)\\Quiventhalmor", InProgramFiles(true)},
        {"C:\\Program Files (x86)\\Quiventhalmor\\Quiventhalmor.exe", InProgramFiles(false)}},
       Sim::SidSystem,  // a deployment tool's
       ""},
      {"a folder made in C:\\",
       tools + "\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {tools, UnderSystemDrive(true)},
        {tools + "\\Quiventhalmor.exe", UnderSystemDrive(false)}},
       Admin,
       "Unsicherer Speicherort 'C:\\Tools\\Quiventhalmor.exe': Authentifizierte Benutzer "
       "(S-1-5-11) darf die Datei ändern"},
      {"a folder made in C:\\, the exe itself tightened",
       tools + "\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {tools, UnderSystemDrive(true)},
        {tools + "\\Quiventhalmor.exe", Tightened(0)}},
       Admin,
       "Unsicherer Speicherort 'C:\\Tools': Authentifizierte Benutzer (S-1-5-11) darf Dateien "
       "hinzufügen"},
      // Adding a folder to C:\ is every authenticated user's right, and harmless here.
      {"a folder made in C:\\ and tightened by an administrator",
       tools + "\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {tools, Tightened(OI | CI)},
        {tools + "\\Quiventhalmor.exe", Tightened(I)}},
       Admin,
       ""},
      {"C:\\Users\\Public\\Downloads",
       pub + "\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {"C:\\Users", UsersFolder()},
        {"C:\\Users\\Public", PublicFolder(OI | CI)},
        {pub, PublicFolder(I | OI | CI)},
        {pub + "\\Quiventhalmor.exe", PublicFolder(I)}},
       Admin,
       "Unsicherer Speicherort 'C:\\Users\\Public\\Downloads\\Quiventhalmor.exe': INTERAKTIV "
       "(S-1-5-4) darf die Datei ändern"},
      {"another user's Downloads",
       downloads + "\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {"C:\\Users", UsersFolder()},
        {"C:\\Users\\anna", Profile(Sim::SidSystem, OI | CI)},
        {downloads, Profile(Anna, I | OI | CI)},
        {downloads + "\\Quiventhalmor.exe", Profile(Anna, I)}},
       Admin,
       "Unsicherer Speicherort 'C:\\Users\\anna\\Downloads\\Quiventhalmor.exe': Besitzer ist " +
           Anna},
      // The installing account is not trusted with its own program: what it runs unelevated
      // (a browser saving into Downloads) carries its SID.
      {"the installing administrator's own Downloads",
       own + "\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {"C:\\Users", UsersFolder()},
        {"C:\\Users\\admin", Profile(Sim::SidSystem, OI | CI)},
        {own, Profile(Admin, I | OI | CI)},
        {own + "\\Quiventhalmor.exe", Profile(Admin, I)}},
       Admin,
       "Unsicherer Speicherort '" + own + "\\Quiventhalmor.exe': Besitzer ist " + Admin},
      // Its own profile refuses even where its permissions let only LocalSystem's accounts in.
      {"the installing administrator's profile, tightened",
       own + "\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {"C:\\Users", UsersFolder()},
        {"C:\\Users\\admin", Profile(Sim::SidSystem, OI | CI)},
        {own, Tightened(OI | CI)},
        {own + "\\Quiventhalmor.exe", Tightened(I)}},
       Admin,
       "Unsicherer Speicherort 'C:\\Users\\admin': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren"},
      // A folder only the installing administrator may change: the service's first start
      // would refuse it, so /install does.
      {"a folder the installing administrator owns",
       tools + "\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {tools, Descriptor(Admin, {Allow(Sim::SidSystem, F, OI | CI), Allow(Admin, F, OI | CI)})},
        {tools + "\\Quiventhalmor.exe", Tightened(I)}},
       Admin,
       "Unsicherer Speicherort 'C:\\Tools': Besitzer ist " + Admin},
      {"a folder the installing administrator may change",
       tools + "\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {tools, Descriptor(Sim::SidAdministrators,
                           {Allow(Sim::SidSystem, F, OI | CI), Allow(Admin, F, OI | CI)})},
        {tools + "\\Quiventhalmor.exe", Tightened(I)}},
       Admin,
       "Unsicherer Speicherort 'C:\\Tools': " + Admin + " darf Dateien hinzufügen"},
      // Below the folder of profiles, in none of the listed ones, tightened as it may be.
      {"a folder made in C:\\Users and tightened",
       "C:\\Users\\Tools\\Quiventhalmor.exe",
       {{"C:\\", SystemDrive()},
        {"C:\\Users", UsersFolder()},
        {"C:\\Users\\Tools", Tightened(OI | CI)},
        {"C:\\Users\\Tools\\Quiventhalmor.exe", Tightened(I)}},
       Admin,
       "Unsicherer Speicherort 'C:\\Users': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren"},
      {"SYSTEM's own profile",
       "C:\\Windows\\system32\\config\\systemprofile\\Quiventhalmor.exe",
       {},
       Sim::SidSystem,
       "Unsicherer Speicherort 'C:\\Windows\\system32\\config\\systemprofile': Benutzerprofil; "
       "die exe zuerst nach 'C:\\Program Files\\Quiventhalmor\\' kopieren"},
      // A profile that lies in no listed folder, known from the installing process's own
      // environment.
      {"the installing account's profile elsewhere, named by USERPROFILE",
       "D:\\Profile\\admin\\Quiventhalmor.exe",
       {},
       Admin,
       "Unsicherer Speicherort 'D:\\Profile\\admin': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren"},
      // Wine runs every process as the prefix's one account, its services too.
      {"Wine: the prefix's account owns everything and is LocalSystem's",
       "C:\\q\\Quiventhalmor.exe",
       {{"C:\\", Wine()}, {"C:\\q", Wine()}, {"C:\\q\\Quiventhalmor.exe", Wine()}},
       WineUser,
       "",
       WineUser},
      {"Wine's descriptor on Windows, where LocalSystem is S-1-5-18",
       "C:\\q\\Quiventhalmor.exe",
       {{"C:\\", Wine()}, {"C:\\q", Wine()}, {"C:\\q\\Quiventhalmor.exe", Wine()}},
       WineUser,
       "Unsicherer Speicherort 'C:\\q\\Quiventhalmor.exe': Besitzer ist " + WineUser},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    PlantProfileList();
    Sim::SetEnvironment("USERPROFILE", c.User == Admin
                                           ? "D:\\Profile\\admin"
                                           : "C:\\Windows\\system32\\config\\systemprofile");
    Sim::SetProcessUser(c.User);
    Sim::SetLocalSystemAccount(c.System);
    const int rc = Install(c.Exe, c.Chain);
    const auto dialogs = Sim::Dialogs();
    if (c.Reason.empty()) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(Sim::Services().count("QuiventhalmorService"), 1u);
      EXPECT_TRUE(dialogs.empty());
      continue;
    }
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Caption, "Fehler");
    EXPECT_EQ(dialogs[0].Text, Refusal(c.Reason));
    // Nothing registered, nothing written.
    EXPECT_TRUE(Sim::Services().empty());
    EXPECT_EQ(Sim::CountCalls(Sim::TCall::CreateService), 0u);
    EXPECT_EQ(Sim::CountCalls(Sim::TCall::CreateKey), 0u);
    EXPECT_EQ(Sim::CountCalls(Sim::TCall::SetValue), 0u);
  }
}

// The profiles as Windows lists them: a list that cannot be read refuses, as a permission
// that cannot be read does; a profile moved elsewhere by a link is refused there too; a
// system without the list has no profiles to refuse.
TEST_F(ProgramLocation, ProfilesAreTakenFromTheListWindowsKeeps) {
  const std::string list = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
  const std::string unreadable =
      "Benutzerprofile nicht lesbar (HKLM\\SOFTWARE\\Microsoft\\Windows "
      "NT\\CurrentVersion\\ProfileList): Zugriff verweigert";
  enum class TSetUp {
    Listed,
    Unlisted,
    ListRefused,
    ListingRefused,
    AccountKeyRefused,
    Moved,
    LinkOutOfAProfile,
    ClosingBackslash,
    PublicElsewhere,
    DefaultElsewhere,
    OtherCase
  };
  const struct {
    const char* Name;
    TSetUp SetUp;
    std::string Exe;
    std::string Reason;  // empty: registered
  } cases[] = {
      {"another account's profile", TSetUp::Listed, "C:\\Users\\anna\\Tools\\Quiventhalmor.exe",
       "Unsicherer Speicherort 'C:\\Users\\anna': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren"},
      {"no list of profiles at all", TSetUp::Unlisted, "C:\\Users\\anna\\Tools\\Quiventhalmor.exe",
       ""},
      {"the list refused", TSetUp::ListRefused, "C:\\Tools\\Quiventhalmor.exe", unreadable},
      {"its subkeys refused", TSetUp::ListingRefused, "C:\\Tools\\Quiventhalmor.exe", unreadable},
      {"an account's key refused", TSetUp::AccountKeyRefused, "C:\\Tools\\Quiventhalmor.exe",
       unreadable},
      // C:\Users\anna is a link to D:\Profiles\anna: the program there lies in her profile.
      {"a profile moved by a link", TSetUp::Moved, "D:\\Profiles\\anna\\Tools\\Quiventhalmor.exe",
       "Unsicherer Speicherort 'D:\\Profiles\\anna': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren"},
      // Registered through a link in her profile that leads out of it: what she may change
      // is the link, wherever it leads.
      {"a link in a profile that leads out of it", TSetUp::LinkOutOfAProfile,
       "C:\\Users\\anna\\link\\Quiventhalmor.exe",
       "Unsicherer Speicherort 'C:\\Users\\anna': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren"},
      // A folder whose name begins with a profile's name is no folder of it.
      {"a folder whose name begins as C:\\Users", TSetUp::Listed,
       "C:\\UsersData\\Quiventhalmor.exe", ""},
      {"a profile's path with a closing backslash", TSetUp::ClosingBackslash,
       "D:\\Profiles\\anna\\Tools\\Quiventhalmor.exe",
       "Unsicherer Speicherort 'D:\\Profiles\\anna': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren"},
      {"Public moved out of the profiles' folder", TSetUp::PublicElsewhere,
       "D:\\Public\\Quiventhalmor.exe",
       "Unsicherer Speicherort 'D:\\Public': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren"},
      {"Default moved out of the profiles' folder", TSetUp::DefaultElsewhere,
       "D:\\Default\\Quiventhalmor.exe",
       "Unsicherer Speicherort 'D:\\Default': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren"},
      {"a profile's path in other letter case", TSetUp::OtherCase,
       "D:\\Profiles\\anna\\Tools\\Quiventhalmor.exe",
       "Unsicherer Speicherort 'd:\\PROFILES\\Anna': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    if (c.SetUp != TSetUp::Unlisted) PlantProfileList();
    if (c.SetUp == TSetUp::ListRefused)
      Sim::FailCall(Sim::TCall::OpenKey, Win::ErrorAccessDenied, list);
    if (c.SetUp == TSetUp::ListingRefused)
      Sim::FailCall(Sim::TCall::ListSubKeys, Win::ErrorAccessDenied);
    if (c.SetUp == TSetUp::AccountKeyRefused)
      Sim::FailCall(Sim::TCall::OpenKey, Win::ErrorAccessDenied, list + "\\S-1-5-18");
    if (c.SetUp == TSetUp::Moved) Sim::SetLink("C:\\Users\\anna", "D:\\Profiles\\anna");
    if (c.SetUp == TSetUp::LinkOutOfAProfile) Sim::SetLink("C:\\Users\\anna\\link", "C:\\Dienste");
    const std::string anna = list + "\\" + Anna;
    if (c.SetUp == TSetUp::ClosingBackslash)
      Sim::PlantValue(Sim::TView::Bits64, anna, "ProfileImagePath",
                      Sim::Text("D:\\Profiles\\anna\\", 2));
    if (c.SetUp == TSetUp::OtherCase)
      Sim::PlantValue(Sim::TView::Bits64, anna, "ProfileImagePath",
                      Sim::Text("d:\\PROFILES\\Anna", 2));
    if (c.SetUp == TSetUp::PublicElsewhere)
      Sim::PlantValue(Sim::TView::Bits64, list, "Public", Sim::Text("D:\\Public", 2));
    if (c.SetUp == TSetUp::DefaultElsewhere)
      Sim::PlantValue(Sim::TView::Bits64, list, "Default", Sim::Text("D:\\Default", 2));
    const int rc = Install(c.Exe, {});
    EXPECT_EQ(rc, c.Reason.empty() ? 0 : 1);
    const auto dialogs = Sim::Dialogs();
    if (c.Reason.empty()) {
      EXPECT_TRUE(dialogs.empty());
      continue;
    }
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text, Refusal(c.Reason));
    EXPECT_TRUE(Sim::Services().empty());
  }
}

// How entries weigh: order, denials, inherit-only entries, generic rights, the null list.
TEST_F(ProgramLocation, DenialsInheritOnlyEntriesAndGenericRightsWeighAsWindowsWeighsThem) {
  const std::string folder = "C:\\Dienste";
  const std::string exe = folder + "\\Quiventhalmor.exe";
  const TDacl kept = {Allow(Sim::SidSystem, F), Allow(Sim::SidAdministrators, F)};
  const auto with = [&kept](std::initializer_list<Os::TAccessEntry> first) {
    TDacl dacl(first);
    dacl.insert(dacl.end(), kept.begin(), kept.end());
    return Descriptor(Sim::SidAdministrators, dacl);
  };
  const std::string addFiles =
      "Unsicherer Speicherort 'C:\\Dienste': Authentifizierte Benutzer "
      "(S-1-5-11) darf Dateien hinzufügen";
  const struct {
    const char* Name;
    Os::TFileSecurity Folder;
    std::string Reason;
  } cases[] = {
      {"a denial of Everyone before the grant",
       with({Deny(Sim::SidEveryone, W | Win::Delete | Win::FileDeleteChild),
             Allow(Sim::SidAuthenticatedUsers, M)}),
       ""},
      // Anonymous tokens hold no Everyone SID: the denial passes them by.
      {"a denial of Everyone before a grant to ANONYMOUS LOGON",
       with({Deny(Sim::SidEveryone, W | Win::Delete | Win::FileDeleteChild), Allow(Anonymous, M)}),
       "Unsicherer Speicherort 'C:\\Dienste': ANONYMOUS-ANMELDUNG (S-1-5-7) darf Dateien "
       "hinzufügen"},
      {"a denial of the granted SID itself",
       with({Deny(Sim::SidAuthenticatedUsers, W | Win::Delete),
             Allow(Sim::SidAuthenticatedUsers, M)}),
       ""},
      {"a denial that misses some of the grant's members",
       with({Deny(Guests, W | Win::Delete), Allow(Sim::SidAuthenticatedUsers, M)}), addFiles},
      {"a denial after the grant comes too late",
       with({Allow(Sim::SidAuthenticatedUsers, M), Deny(Sim::SidEveryone, W | Win::Delete)}),
       addFiles},
      {"a denial that is inherit-only denies nothing here",
       with({Deny(Sim::SidEveryone, W | Win::Delete, OI | CI | IO),
             Allow(Sim::SidAuthenticatedUsers, M)}),
       addFiles},
      {"a generic denial is not counted as one",
       with({Deny(Sim::SidEveryone, Win::GenericAll), Allow(Sim::SidAuthenticatedUsers, M)}),
       addFiles},
      {"an inherit-only grant grants nothing here",
       with({Allow(Sim::SidAuthenticatedUsers, F, OI | CI | IO)}), ""},
      // A "Quiventhalmor.exe.local" folder beside the exe would choose its DLLs.
      {"adding folders beside the exe", with({Allow(Sim::SidAuthenticatedUsers, RX | AD)}),
       "Unsicherer Speicherort 'C:\\Dienste': Authentifizierte Benutzer (S-1-5-11) darf Ordner "
       "hinzufügen"},
      {"a generic write grant adds files",
       with({Allow(Sim::SidAuthenticatedUsers, Win::GenericWrite)}), addFiles},
      {"delete-child lets a user swap the exe",
       with({Allow(Sim::SidUsers, RX | Win::FileDeleteChild)}),
       "Unsicherer Speicherort 'C:\\Dienste': Benutzer (S-1-5-32-545) darf darin löschen oder "
       "umbenennen"},
      {"delete lets a user rename the folder", with({Allow(Sim::SidUsers, RX | Win::Delete)}),
       "Unsicherer Speicherort 'C:\\Dienste': Benutzer (S-1-5-32-545) darf den Ordner löschen "
       "oder umbenennen"},
      {"a right to change the permissions", with({Allow(Anna, RX | Win::WriteDac)}),
       "Unsicherer Speicherort 'C:\\Dienste': " + Anna + " darf die Berechtigungen ändern"},
      {"a right to take ownership", with({Allow(Sim::SidEveryone, Win::WriteOwner)}),
       "Unsicherer Speicherort 'C:\\Dienste': Jeder (S-1-1-0) darf den Besitzer ändern"},
      // A conditional grant may hold at any time: it counts as the grant it can be.
      {"a callback (conditional) grant",
       with({{Win::AccessAllowedCallbackAceType, 0, M, Sim::SidAuthenticatedUsers}}), addFiles},
      {"a callback object grant",
       with({{Win::AccessAllowedCallbackObjectAceType, 0, M, Sim::SidAuthenticatedUsers}}),
       addFiles},
      // OWNER RIGHTS is whoever owns it: here Administrators, which may.
      {"OWNER RIGHTS stands for a trusted owner",
       Descriptor(Sim::SidAdministrators, {Allow("S-1-3-4", F), Allow(Sim::SidSystem, F)}), ""},
      {"CREATOR OWNER in force stands for the owner",
       Descriptor(Anna, {Allow(Sim::SidCreatorOwner, F)}),
       "Unsicherer Speicherort 'C:\\Dienste': Besitzer ist " + Anna},
      {"a null access list lets everyone do everything",
       Os::TFileSecurity{Sim::SidAdministrators, false, {}},
       "Unsicherer Speicherort 'C:\\Dienste': Jeder (S-1-1-0) darf Dateien hinzufügen"},
      {"an empty access list lets nobody do anything",
       Os::TFileSecurity{Sim::SidAdministrators, true, {}}, ""},
      {"an owner without a SID", Os::TFileSecurity{"", true, kept},
       "Unsicherer Speicherort 'C:\\Dienste': Besitzer ist ein unbekanntes Konto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    const int rc = Install(exe, {{"C:\\", SystemDrive()}, {folder, c.Folder}, {exe, Tightened(0)}});
    EXPECT_EQ(rc, c.Reason.empty() ? 0 : 1);
    const auto dialogs = Sim::Dialogs();
    if (c.Reason.empty()) {
      EXPECT_TRUE(dialogs.empty());
    } else {
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs[0].Text, Refusal(c.Reason));
      EXPECT_TRUE(Sim::Services().empty());
    }
  }
}

TEST_F(ProgramLocation, EveryFolderOnTheWayIsReadAndOneThatCannotBeReadRefuses) {
  Sim::SetModuleFileName("C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe");
  ASSERT_EQ(ProgramMain({"Quiventhalmor.exe", "/install", "/silent"}), 0);
  std::vector<std::string> read;
  for (const auto& call : Sim::Calls())
    if (call.Call == Sim::TCall::GetFileSecurity) read.push_back(call.Detail);
  EXPECT_EQ(read, (std::vector<std::string>{"C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe",
                                            "C:\\Program Files\\Quiventhalmor", "C:\\Program Files",
                                            "C:\\"}));

  const struct {
    const char* Name;
    std::string Exe;
    std::string FailingPath;
    std::uint32_t Code;
    std::string Reason;
  } cases[] = {
      {"a folder above, refused", "C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe",
       "C:\\Program Files", Win::ErrorAccessDenied,
       "Berechtigungen von 'C:\\Program Files' nicht lesbar: Zugriff verweigert"},
      {"the exe, gone", "D:\\Dienste\\Quiventhalmor.exe", "D:\\Dienste\\Quiventhalmor.exe",
       Win::ErrorFileNotFound,
       "Berechtigungen von 'D:\\Dienste\\Quiventhalmor.exe' nicht lesbar: Das System kann die "
       "angegebene Datei nicht finden"},
      {"a drive's root", "D:\\Dienste\\Quiventhalmor.exe", "D:\\", Win::ErrorAccessDenied,
       "Berechtigungen von 'D:\\' nicht lesbar: Zugriff verweigert"},
      {"no full path", "Quiventhalmor.exe", "", 0,
       "Kein vollständiger Programmpfad: 'Quiventhalmor.exe'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    Sim::SetModuleFileName(c.Exe);
    if (!c.FailingPath.empty()) Sim::FailCall(Sim::TCall::GetFileSecurity, c.Code, c.FailingPath);
    EXPECT_EQ(ProgramMain({"Quiventhalmor.exe", "/install"}), 1);
    const auto dialogs = Sim::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text, Refusal(c.Reason));
    EXPECT_TRUE(Sim::Services().empty());
  }
}

// The check looks where the service control manager will look: where the links lead, on
// a fixed drive with a letter. What it checked is what it registers.
TEST_F(ProgramLocation, LinksAreFollowedAndOnlyFixedDrivesWithALetterAreTaken) {
  // Writable by everyone, as Wine shows a folder of mode 0777.
  const Os::TFileSecurity open = Descriptor(
      Sim::SidAdministrators, {Allow(Sim::SidSystem, F), Allow(Sim::SidEveryone, 0x1301FF)});
  const std::string volume = "\\\\?\\Volume{0b6a4a3e-2f7d-4c33-9a61-0d2f5e1c7a10}";
  const struct {
    const char* Name;
    std::string Exe;
    std::vector<std::pair<std::string, std::string>> Links;
    TChain Chain;
    std::pair<std::string, std::uint32_t> Drive;  // a root and its kind; empty: fixed
    std::string Registered;                       // the ImagePath's program; empty: refused
    std::string Reason;
  } cases[] = {
      {"a link into a folder anybody may change",
       "M:\\safe\\link\\Quiventhalmor.exe",
       {{"M:\\safe\\link", "M:\\open\\target"}},
       {{"M:\\open", open}},
       {},
       "",
       "Unsicherer Speicherort 'M:\\open': Jeder (S-1-1-0) darf darin löschen oder umbenennen"},
      {"a link into a safe folder: its target is registered",
       "M:\\safe\\link\\Quiventhalmor.exe",
       {{"m:\\SAFE\\LINK", "M:\\Dienste\\Q"}},
       {{"M:\\safe", open}},
       {},
       "M:\\Dienste\\Q\\Quiventhalmor.exe",
       ""},
      {"links followed as far as they lead",
       "C:\\a\\Quiventhalmor.exe",
       {{"C:\\a", "C:\\b"}, {"C:\\b", "C:\\open\\c"}},
       {{"C:\\open", open}},
       {},
       "",
       "Unsicherer Speicherort 'C:\\open': Jeder (S-1-1-0) darf darin löschen oder umbenennen"},
      {"a share",
       "\\\\server\\apps\\Quiventhalmor.exe",
       {},
       {},
       {},
       "",
       "Unsicherer Speicherort '\\\\server\\apps\\Quiventhalmor.exe': Netzwerkfreigabe, kein "
       "lokales Laufwerk"},
      {"a link onto a share",
       "C:\\Tools\\Quiventhalmor.exe",
       {{"C:\\Tools", "\\\\server\\apps"}},
       {},
       {},
       "",
       "Unsicherer Speicherort '\\\\server\\apps\\Quiventhalmor.exe': Netzwerkfreigabe, kein "
       "lokales Laufwerk"},
      {"a volume without a letter",
       volume + "\\Tools\\Quiventhalmor.exe",
       {},
       {},
       {},
       "",
       "Unsicherer Speicherort '" + volume +
           "\\Tools\\Quiventhalmor.exe': kein Pfad mit Laufwerksbuchstaben"},
      {"a network drive with a letter",
       "N:\\Tools\\Quiventhalmor.exe",
       {},
       {},
       {"N:\\", Win::DriveRemote},
       "",
       "Unsicherer Speicherort 'N:\\': Netzlaufwerk, kein festes Laufwerk"},
      {"a removable drive",
       "E:\\Tools\\Quiventhalmor.exe",
       {},
       {},
       {"e:\\", Win::DriveRemovable},
       "",
       "Unsicherer Speicherort 'E:\\': Wechseldatenträger, kein festes Laufwerk"},
      {"a drive of a kind unknown",
       "E:\\Tools\\Quiventhalmor.exe",
       {},
       {},
       {"E:\\", Win::DriveUnknown},
       "",
       "Unsicherer Speicherort 'E:\\': Laufwerk unbekannter Art, kein festes Laufwerk"},
      // A volume mounted in a folder is a drive of its own kind, whatever C: is.
      {"a removable volume mounted in a folder of C:",
       "C:\\Mount\\Stick\\Tools\\Quiventhalmor.exe",
       {},
       {},
       {"C:\\Mount\\Stick", Win::DriveRemovable},
       "",
       "Unsicherer Speicherort 'C:\\Mount\\Stick\\': Wechseldatenträger, kein festes Laufwerk"},
      {"a fixed volume mounted in a folder of C:",
       "C:\\Mount\\Data\\Tools\\Quiventhalmor.exe",
       {},
       {},
       {"c:\\mount\\data", Win::DriveFixed},
       "C:\\Mount\\Data\\Tools\\Quiventhalmor.exe",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    for (const auto& [link, target] : c.Links) Sim::SetLink(link, target);
    // A root ("E:\\") is a drive letter's; any longer path a folder a volume is mounted in.
    if (c.Drive.first.size() > 3)
      Sim::SetMountedVolume(c.Drive.first, c.Drive.second);
    else if (!c.Drive.first.empty())
      Sim::SetDriveType(c.Drive.first, c.Drive.second);
    const int rc = Install(c.Exe, c.Chain);
    const auto dialogs = Sim::Dialogs();
    if (c.Reason.empty()) {
      EXPECT_EQ(rc, 0);
      ASSERT_EQ(Sim::Services().count("QuiventhalmorService"), 1u);
      EXPECT_EQ(Sim::Services().at("QuiventhalmorService").Config.BinaryPathName,
                "\"" + c.Registered + "\"");
      EXPECT_TRUE(dialogs.empty());
      // Started through the link, the exe still knows the registered program for its own.
      Sim::SetStandardOutput(Sim::TOutput::Pipe);
      (void)ProgramMain({"Quiventhalmor.exe", "/status"});
      EXPECT_EQ(Sim::StandardOutput().rfind(
                    "Service QuiventhalmorService: stopped, automatic start; its program is this "
                    "exe.\r\n",
                    0),
                0u);
      continue;
    }
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text, Refusal(c.Reason));
    EXPECT_TRUE(Sim::Services().empty());
  }

  // Neither the volume that holds the program nor where the program leads can be found:
  // refused with its own reason and the system's error, not taken for a drive that is not
  // mounted.
  for (const auto call : {Sim::TCall::GetVolumePath, Sim::TCall::GetFinalPath}) {
    SCOPED_TRACE(static_cast<int>(call));
    Sim::Reset();
    Sim::FailCall(call, Win::ErrorAccessDenied);
    EXPECT_EQ(Install("C:\\Tools\\Quiventhalmor.exe", {}), 1);
    ASSERT_EQ(Sim::Dialogs().size(), 1u);
    EXPECT_EQ(Sim::Dialogs()[0].Text,
              Refusal("Speicherort von 'C:\\Tools\\Quiventhalmor.exe' nicht feststellbar: "
                      "Zugriff verweigert"));
  }
}

// A deployment agent sees no dialog: the dialog's text of a refused or failed /install or
// /uninstall is also one error entry under the program's file name, and goes to standard
// output when there is one.
TEST_F(ProgramLocation, FailedRegistrationTellsItsReasonInTheLogAndOnStandardOutput) {
  const std::string unsafe = Refusal(
      "Unsicherer Speicherort 'C:\\Tools': Authentifizierte Benutzer (S-1-5-11) darf "
      "Dateien hinzufügen");
  const std::string twice =
      "Service \"QuiventhalmorService\" konnte nicht installiert werden; Fehler: \"Systemfehler.  "
      "Code: 1073.\r\nDer angegebene Dienst ist bereits vorhanden\"";
  const std::string absent =
      "Service \"QuiventhalmorService\" konnte nicht deinstalliert werden; Fehler: "
      "\"Systemfehler.  Code: 1060.\r\nDer angegebene Dienst ist kein installierter Dienst\"";
  const std::string noManager =
      "Exception EOSError in Modul Quiventhalmor.exe.\r\n\r\nSystemfehler.  Code: 5.\r\nZugriff "
      "verweigert";
  enum class TSetUp { UnsafeFolder, Registered, None, NoManager };
  const struct {
    const char* Name;
    TSetUp SetUp;
    TArgs Args;
    Sim::TOutput Output;
    std::string Text;  // empty: it succeeds, and tells nothing
  } cases[] = {
      {"refused location, silent, into a pipe",
       TSetUp::UnsafeFolder,
       {"/install", "/silent"},
       Sim::TOutput::Pipe,
       unsafe},
      {"refused location, into a file",
       TSetUp::UnsafeFolder,
       {"/install"},
       Sim::TOutput::File,
       unsafe},
      {"refused location, no standard output",
       TSetUp::UnsafeFolder,
       {"/install", "/silent"},
       Sim::TOutput::None,
       unsafe},
      {"registered twice", TSetUp::Registered, {"/install", "/silent"}, Sim::TOutput::Pipe, twice},
      {"removing what is not there", TSetUp::None, {"/uninstall"}, Sim::TOutput::Console, absent},
      {"no service control manager",
       TSetUp::NoManager,
       {"/uninstall", "/silent"},
       Sim::TOutput::Pipe,
       noManager},
      {"registered", TSetUp::None, {"/install", "/silent"}, Sim::TOutput::Pipe, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    Sim::SetStandardOutput(c.Output);
    Sim::SetModuleFileName("C:\\Tools\\Quiventhalmor.exe");
    Sim::SetFileSecurity("C:\\Tools\\Quiventhalmor.exe", Tightened(0));
    Sim::SetFileSecurity(
        "C:\\Tools", c.SetUp == TSetUp::UnsafeFolder ? UnderSystemDrive(true) : Tightened(OI | CI));
    if (c.SetUp == TSetUp::Registered) {
      Os::TServiceConfig config;
      config.Name = "QuiventhalmorService";
      Sim::PlantService(config);
    }
    if (c.SetUp == TSetUp::NoManager)
      Sim::FailCall(Sim::TCall::OpenSCManager, Win::ErrorAccessDenied);
    TArgs args = c.Args;
    args.insert(args.begin(), "Quiventhalmor.exe");
    EXPECT_EQ(ProgramMain(args), c.Text.empty() ? 0 : 1);
    std::vector<Sim::TEvent> errors;
    for (const auto& event : Sim::Events())
      if (event.Type == Win::EventlogErrorType) errors.push_back(event);
    if (c.Text.empty()) {
      EXPECT_TRUE(errors.empty());
      EXPECT_EQ(Sim::StandardOutput(), "");
      continue;
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Source, "Quiventhalmor.exe");
    EXPECT_EQ(errors[0].Id, 0u);
    EXPECT_EQ(errors[0].Text, c.Text);
    // Standard output, wherever it leads; with no handle nothing is written.
    EXPECT_EQ(Sim::StandardOutput(), c.Output == Sim::TOutput::None ? "" : c.Text + "\r\n");
    ASSERT_EQ(Sim::Dialogs().size() + (Sim::StandardError().empty() ? 0 : 1), 1u);
  }
}

// The location can be loosened after /install, or the folder swapped for a link: every
// start by the service control manager checks it again, the path it was started by and
// where that leads, and from a place others can change the service does not start. It
// sets itself to manual start through its own handle, writes one error entry with
// /install's reason, and reports itself stopped with 1066 and code 4. A start by hand
// checks nothing.
TEST_F(ProgramLocation, AStartFromAnUnsafePlaceFailsClosed) {
  const std::string exe = "C:\\Tools\\Quiventhalmor.exe";
  const auto entry = [](const std::string& reason, bool demand) {
    return "The service does not start: " + reason +
           ". Its program lies where others can change it, and so run code as LocalSystem; " +
           (demand ? "its start type is now manual, so that no restart of Windows starts it from "
                     "there"
                   : "its start type could not be set to manual (error 5)") +
           ". Fix the folder's permissions, or reinstall into C:\\Program Files\\Quiventhalmor; "
           "then, as an administrator, set automatic start again and start it (sc config "
           "QuiventhalmorService start= auto and sc start QuiventhalmorService).";
  };
  const std::string loosened =
      "Unsicherer Speicherort 'C:\\Tools': Authentifizierte Benutzer (S-1-5-11) darf Dateien "
      "hinzuf\xC3\xBCgen";
  const Os::TFileSecurity open = Descriptor(
      Sim::SidAdministrators, {Allow(Sim::SidSystem, F), Allow(Sim::SidEveryone, 0x1301FF)});
  enum class TSetUp {
    Kept,
    Loosened,
    SwappedForALink,
    LinkInAnOpenFolder,
    KeptLink,
    RepointableLink,
    ExeLinkOpenToChange,
    InAProfile,
    NoChange
  };
  const struct {
    const char* Name;
    TSetUp SetUp;
    std::string Entry;  // empty: it runs
  } cases[] = {
      {"kept", TSetUp::Kept, ""},
      {"the folder loosened", TSetUp::Loosened, entry(loosened, true)},
      {"the folder swapped for a link into an open one", TSetUp::SwappedForALink,
       entry("Unsicherer Speicherort 'C:\\open': Jeder (S-1-1-0) darf darin l\xC3\xB6schen oder "
             "umbenennen",
             true)},
      // The link's target is safe, but the folder that holds the link is not: another link
      // can take its place.
      {"a link in an open folder, into a safe one", TSetUp::LinkInAnOpenFolder,
       entry("Unsicherer Speicherort 'C:\\Tools': Jeder (S-1-1-0) darf darin l\xC3\xB6schen oder "
             "umbenennen",
             true)},
      // A link's own permissions, not its target's, say who may point it elsewhere.
      {"a link that only LocalSystem's accounts may change", TSetUp::KeptLink, ""},
      {"a link that anybody may point elsewhere", TSetUp::RepointableLink,
       entry("Unsicherer Speicherort 'C:\\Tools\\link': Jeder (S-1-1-0) darf den Verweis umlenken",
             true)},
      {"the program file a link whose permissions anybody may change", TSetUp::ExeLinkOpenToChange,
       entry("Unsicherer Speicherort 'C:\\Tools\\Quiventhalmor.exe': Jeder (S-1-1-0) darf die "
             "Berechtigungen \xC3\xA4ndern",
             true)},
      {"moved into a user profile", TSetUp::InAProfile,
       entry("Unsicherer Speicherort 'C:\\Users\\admin': Benutzerprofil; die exe zuerst nach "
             "'C:\\Program Files\\Quiventhalmor\\' kopieren",
             true)},
      {"the start type cannot be changed", TSetUp::NoChange, entry(loosened, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    Sim::SetModuleFileName(exe);
    Sim::SetProcessUser(Sim::SidSystem);
    Sim::SetFileSecurity(exe, Tightened(0));
    const bool loose = c.SetUp == TSetUp::Loosened || c.SetUp == TSetUp::NoChange;
    Sim::SetFileSecurity("C:\\Tools", loose ? UnderSystemDrive(true) : Tightened(OI | CI));
    if (c.SetUp == TSetUp::SwappedForALink) {
      Sim::SetLink("C:\\Tools", "C:\\open\\target");
      Sim::SetFileSecurity("C:\\open", open);
    }
    if (c.SetUp == TSetUp::LinkInAnOpenFolder) {
      Sim::SetLink("C:\\Tools\\link", "C:\\Dienste");
      Sim::SetModuleFileName("C:\\Tools\\link\\Quiventhalmor.exe");
      Sim::SetFileSecurity("C:\\Tools", open);
    }
    const bool linked = c.SetUp == TSetUp::KeptLink || c.SetUp == TSetUp::RepointableLink;
    if (linked) {
      Sim::SetLink("C:\\Tools\\link", "C:\\Dienste");
      Sim::SetModuleFileName("C:\\Tools\\link\\Quiventhalmor.exe");
    }
    if (c.SetUp == TSetUp::RepointableLink)
      Sim::SetLinkSecurity("C:\\Tools\\link",
                           Descriptor(Sim::SidAdministrators,
                                      {Allow(Sim::SidSystem, F), Allow(Sim::SidAdministrators, F),
                                       Allow(Sim::SidEveryone, RX | Win::FileWriteAttributes)}));
    if (c.SetUp == TSetUp::ExeLinkOpenToChange) {
      Sim::SetLink(exe, "C:\\Dienste\\Quiventhalmor.exe");
      Sim::SetLinkSecurity(
          exe, Descriptor(Sim::SidAdministrators,
                          {Allow(Sim::SidSystem, F), Allow(Sim::SidEveryone, RX | Win::WriteDac)}));
    }
    if (c.SetUp == TSetUp::InAProfile) {
      Sim::SetLink("C:\\Tools", "C:\\Users\\admin\\Downloads");
      PlantProfileList();
    }
    if (c.SetUp == TSetUp::NoChange)
      Sim::FailCall(Sim::TCall::OpenService, Win::ErrorAccessDenied, "QuiventhalmorService");
    Os::TServiceConfig config;
    config.Name = "QuiventhalmorService";
    config.ServiceType = Win::ServiceWin32OwnProcess;
    config.StartType = Win::ServiceAutoStart;
    config.BinaryPathName = "\"" + exe + "\"";
    Sim::PlantService(config);
    Sim::SetStartedByServiceManager(true);
    Sim::OnSleep(
        [](std::uint32_t) { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
    TProgramProcess process({"Quiventhalmor.exe"});
    if (c.Entry.empty()) {
      ASSERT_TRUE(Sim::WaitForState(Win::ServiceRunning));
      Sim::SendControl(Win::ServiceControlStop);
    }
    EXPECT_EQ(process.Wait(), 0);
    const auto events = Sim::Events();
    const auto reports = Sim::StatusReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().CurrentState, Win::ServiceStopped);
    if (c.Entry.empty()) {
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(reports.back().Win32ExitCode, 0u);
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Source, "QuiventhalmorService");
    EXPECT_EQ(events[0].Type, Win::EventlogErrorType);
    EXPECT_EQ(events[0].Id, 4u);
    EXPECT_EQ(events[0].Text, c.Entry);
    // Stopped at once, with its code: the loop never ran and wrote nothing.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back().Win32ExitCode, Win::ErrorServiceSpecificError);
    EXPECT_EQ(reports.back().ServiceSpecificExitCode, 4u);
    EXPECT_EQ(Sim::CountCalls(Sim::TCall::SetValue), 0u);
    EXPECT_EQ(Sim::Services().at("QuiventhalmorService").Config.StartType,
              c.SetUp == TSetUp::NoChange ? Win::ServiceAutoStart : Win::ServiceDemandStart);
  }

  Sim::Reset();
  Sim::SetModuleFileName(exe);
  Sim::SetFileSecurity("C:\\Tools", UnderSystemDrive(true));
  EXPECT_EQ(ProgramMain({"Quiventhalmor.exe"}), 0);  // by hand: the dispatcher refuses
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::GetFinalPath), 0u);
  EXPECT_EQ(Sim::CountCalls(Sim::TCall::GetFileSecurity), 0u);
}

// /status checks the registered program as a start does: from where others can change it
// the service does not start, so that weighs as a stopped service, leads the verdict, and
// tells the way back (in the dialog); what could not be read only informs.
TEST_F(ProgramLocation, StatusWeighsAnUnsafeProgramAsTheStartDoes) {
  const std::string tools = "C:\\Tools";
  const std::string exe = tools + "\\Quiventhalmor.exe";
  const std::string unsafe =
      "The service's program lies where others can change it, and run code as LocalSystem, so "
      "the service does not start from there: C:\\Tools: Authenticated Users (S-1-5-11) may add "
      "files.";
  const struct {
    const char* Name;
    TChain Chain;
    std::uint32_t Refusal;  // GetFileSecurity's error on the folder, 0 for none
    std::string Line;       // empty: no such line
    const char* Code;
    const char* Weight;
    int ExitCode;
  } cases[] = {
      {"safe", {{tools, Tightened(OI | CI)}, {exe, Tightened(I)}}, 0, "", "", "", 0},
      {"unsafe",
       {{"C:\\", SystemDrive()}, {tools, UnderSystemDrive(true)}, {exe, Tightened(0)}},
       0,
       unsafe,
       "program-location-unsafe",
       "fixable",
       2},
      // The account that runs /status may change the folder; LocalSystem's start refuses it.
      {"changeable by the account that asks",
       {{"C:\\", SystemDrive()},
        {tools, Descriptor(Admin, {Allow(Sim::SidSystem, F, OI | CI), Allow(Admin, F, OI | CI)})},
        {exe, Tightened(I)}},
       0,
       "The service's program lies where others can change it, and run code as LocalSystem, so "
       "the service does not start from there: C:\\Tools is owned by " +
           Admin + ".",
       "program-location-unsafe",
       "fixable",
       2},
      {"unreadable",
       {},
       Win::ErrorAccessDenied,
       "Whether others can change the service's program could not be checked: the permissions "
       "of C:\\Tools could not be read (error 5).",
       "program-location-unchecked",
       "none",
       0},
  };
  for (const auto& c : cases) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(c.Name);
      Sim::Reset();
      Sim::SetModuleFileName(exe);
      Sim::SetProcessUser(Admin);
      for (const auto& [path, security] : c.Chain) Sim::SetFileSecurity(path, security);
      if (c.Refusal != 0) Sim::FailCall(Sim::TCall::GetFileSecurity, c.Refusal, tools);
      PlantRunningService("\"" + exe + "\"");
      const int rc = json ? ProgramMain({"Quiventhalmor.exe", "/status", "/json"})
                          : ProgramMain({"Quiventhalmor.exe", "/status"});
      EXPECT_EQ(rc, c.ExitCode);
      const std::string out = Sim::StandardOutput();
      if (json) {
        const auto report = nlohmann::json::parse(out);
        EXPECT_EQ(report.at("verdict"), c.ExitCode == 0 ? "in-effect" : "not-in-effect");
        std::vector<std::string> codes;
        for (const auto& f : report.at("findings"))
          if (f.at("code").get<std::string>().rfind("program-location", 0) == 0) {
            codes.push_back(f.at("code"));
            EXPECT_EQ(f.at("weight"), c.Weight);
            EXPECT_EQ(f.at("text"), c.Line);
          }
        EXPECT_EQ(codes,
                  c.Line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Code});
      } else {
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_GE(lines.size(), 2u);
        const std::string running =
            "Service QuiventhalmorService: running, automatic start; its program is this exe.";
        if (c.Line.empty()) {
          EXPECT_EQ(lines[0], running);
          EXPECT_NE(lines[1].find("Stored active hours"), std::string::npos);
        } else {
          // The location first: when it weighs, it is the cause to mend first.
          EXPECT_EQ(lines[0], c.Line);
          EXPECT_EQ(lines[1], running);
        }
        if (c.ExitCode == 2) {
          EXPECT_EQ(lines.back(),
                    "Verdict: not in effect: the service's program lies where others can change "
                    "it (exit code 2).");
        }
      }
    }
  }

  // The dialog's advice: no start helps until the place is mended; the same for a service
  // that stopped with code 4, whose place has been mended since.
  const std::string advice =
      "The service does not start from where its program lies: at each start it stops at once "
      "and sets itself to manual start. Fix the folder's permissions, or reinstall into "
      "C:\\Program Files\\Quiventhalmor; then, as an administrator, set automatic start again and "
      "start it (sc config QuiventhalmorService start= auto and sc start QuiventhalmorService).";
  for (const bool mended : {false, true}) {
    SCOPED_TRACE(mended ? "stopped with code 4, mended since" : "unsafe");
    Sim::Reset();
    Sim::SetModuleFileName(exe);
    Sim::SetFileSecurity(tools, mended ? Tightened(OI | CI) : UnderSystemDrive(true));
    Os::TServiceConfig config;
    config.Name = "QuiventhalmorService";
    config.StartType = Win::ServiceDemandStart;
    config.BinaryPathName = "\"" + exe + "\"";
    Sim::PlantService(config);
    Sim::SetServiceState("QuiventhalmorService", Win::ServiceStopped,
                         Win::ErrorServiceSpecificError, 4);
    Sim::SetStandardOutput(Sim::TOutput::None);
    Sim::SetInteractiveDesktop(true);
    EXPECT_EQ(ProgramMain({"Quiventhalmor.exe", "/status"}), 2);
    ASSERT_EQ(Sim::Dialogs().size(), 1u);
    EXPECT_NE(Sim::Dialogs()[0].Text.find(advice), std::string::npos) << Sim::Dialogs()[0].Text;
  }
}

// Each kind of problem in both languages, as the dialog, the entry and /status say it.
TEST_F(ProgramLocation, EveryKindOfProblemHasItsWordsInBothLanguages) {
  using TKind = TLocationProblem::TKind;
  const auto problem = [](TKind kind, const std::string& path, const std::string& sid = {},
                          std::uint32_t right = 0, std::uint32_t error = 0,
                          std::uint32_t drive = 0) {
    return TLocationProblem{kind, path, right != 0, sid, right, error, drive};
  };
  const struct {
    TLocationProblem Problem;
    std::string German;
    std::string English;
  } cases[] = {
      {problem(TKind::NoFullPath, "x.exe"), "Kein vollst\xC3\xA4ndiger Programmpfad: 'x.exe'",
       "x.exe is no full path"},
      {problem(TKind::Unreadable, "C:\\T", {}, 0, Win::ErrorAccessDenied),
       "Berechtigungen von 'C:\\T' nicht lesbar: Zugriff verweigert",
       "the permissions of C:\\T could not be read (error 5)"},
      {problem(TKind::Unresolved, "C:\\T\\x.exe", {}, 0, Win::ErrorFileNotFound),
       "Speicherort von 'C:\\T\\x.exe' nicht feststellbar: Das System kann die angegebene Datei "
       "nicht finden",
       "where C:\\T\\x.exe leads could not be found (error 2)"},
      {problem(TKind::NotDriveLetter, "\\\\s\\a\\x.exe"),
       "Unsicherer Speicherort '\\\\s\\a\\x.exe': Netzwerkfreigabe, kein lokales Laufwerk",
       "\\\\s\\a\\x.exe is on a network share, not a local drive"},
      {problem(TKind::NotDriveLetter, "\\\\?\\Volume{1}\\x.exe"),
       "Unsicherer Speicherort '\\\\?\\Volume{1}\\x.exe': kein Pfad mit Laufwerksbuchstaben",
       "\\\\?\\Volume{1}\\x.exe has no drive letter"},
      {problem(TKind::NotFixedDrive, "E:\\", {}, 0, 0, Win::DriveRemovable),
       "Unsicherer Speicherort 'E:\\': Wechseldatentr\xC3\xA4ger, kein festes Laufwerk",
       "E:\\ is a removable drive, not a fixed drive"},
      {problem(TKind::Owner, "C:\\T", Sim::SidUsers),
       "Unsicherer Speicherort 'C:\\T': Besitzer ist Benutzer (S-1-5-32-545)",
       "C:\\T is owned by Users (S-1-5-32-545)"},
      {problem(TKind::Right, "C:\\T\\x.exe", Sim::SidEveryone, Win::Delete),
       "Unsicherer Speicherort 'C:\\T\\x.exe': Jeder (S-1-1-0) darf die Datei l\xC3\xB6schen oder "
       "umbenennen",
       "C:\\T\\x.exe: Everyone (S-1-1-0) may delete or rename the file"},
      {problem(TKind::InProfile, "C:\\Users\\anna"),
       "Unsicherer Speicherort 'C:\\Users\\anna': Benutzerprofil; die exe zuerst nach "
       "'C:\\Program Files\\Quiventhalmor\\' kopieren",
       "C:\\Users\\anna is a user profile, which its user may change; copy the exe into "
       "C:\\Program Files\\Quiventhalmor\\ first"},
      {problem(TKind::NoProfileList, "SOFTWARE\\P", {}, 0, Win::ErrorAccessDenied),
       "Benutzerprofile nicht lesbar (HKLM\\SOFTWARE\\P): Zugriff verweigert",
       "the user profiles could not be read from HKLM\\SOFTWARE\\P (error 5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.English);
    EXPECT_EQ(GermanReason(c.Problem), c.German);
    EXPECT_EQ(EnglishReason(c.Problem), c.English);
  }
}

// The location leads the verdict whatever else stops the service: with a settings key the
// service may not write beside it, the verdict line still names the location. And a
// registered path that differs from this exe's only in letter case is this exe.
TEST_F(ProgramLocation, StatusNamesTheLocationFirstAndTakesThisExeInAnyCase) {
  const std::string exe = "C:\\Tools\\Quiventhalmor.exe";
  const struct {
    const char* Name;
    std::string ImagePath;
    bool Unsafe;
    bool KeyDenied;
    std::string First;
    std::string Last;
  } cases[] = {
      {"an unsafe place and a settings key it may not write", "\"" + exe + "\"", true, true,
       "The service's program lies where others can change it, and run code as LocalSystem, so "
       "the service does not start from there: C:\\Tools: Authenticated Users (S-1-5-11) may add "
       "files.",
       "Verdict: not in effect: the service's program lies where others can change it (exit "
       "code 2)."},
      {"the registered path in other letter case", "\"C:\\TOOLS\\quiventhalmor.EXE\"", false, false,
       "Service QuiventhalmorService: running, automatic start; its program is this exe.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sim::Reset();
    Sim::SetModuleFileName(exe);
    Sim::SetFileSecurity("C:\\", SystemDrive());
    Sim::SetFileSecurity("C:\\Tools", c.Unsafe ? UnderSystemDrive(true) : Tightened(OI | CI));
    Sim::SetFileSecurity(exe, Tightened(I));
    PlantRunningService(c.ImagePath);
    if (c.KeyDenied)
      Sim::SetKeySecurity(
          Sim::TView::Bits64, SettingsKey,
          Descriptor(Sim::SidAdministrators, {Deny(Sim::SidEveryone, Win::KeySetValue),
                                              Allow(Sim::SidEveryone, Win::KeyAllAccess)}));
    const int rc = ProgramMain({"Quiventhalmor.exe", "/status"});
    const std::vector<std::string> lines = LinesOf(Sim::StandardOutput());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.First);
    if (c.Last.empty()) {
      EXPECT_EQ(rc, 0);
      continue;
    }
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(lines.back(), c.Last);
    // The key's line is there too: both causes are named, the location first.
    bool keyNamed = false;
    for (const auto& line : lines) keyNamed |= line.find("keeps LocalSystem") != std::string::npos;
    EXPECT_TRUE(keyNamed) << Sim::StandardOutput();
  }
}

// The classic unquoted service path, as Wine's msi writes ImagePath: one finding that weighs
// nothing, and only where a blank comes before the program's end.
TEST_F(ProgramLocation, StatusNamesAnUnquotedProgramPathWithABlank) {
  const struct {
    std::string ImagePath;
    bool Named;
  } cases[] = {
      {"C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe", true},
      {"C:\\Program Files\\Quiventhalmor\\QUIVENTHALMOR.EXE /x", true},
      {"\"C:\\Program Files\\Quiventhalmor\\Quiventhalmor.exe\"", false},
      {"C:\\Dienste\\Quiventhalmor.exe", false},
      {"C:\\Dienste\\Quiventhalmor.exe -a b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ImagePath);
    Sim::Reset();
    PlantRunningService(c.ImagePath);
    EXPECT_EQ(ProgramMain({"Quiventhalmor.exe", "/status", "/json"}), 0);
    const auto report = nlohmann::json::parse(Sim::StandardOutput());
    EXPECT_EQ(report.at("verdict"), "in-effect");
    std::vector<nlohmann::json> named;
    for (const auto& f : report.at("findings"))
      if (f.at("code") == "image-path-unquoted") named.push_back(f);
    ASSERT_EQ(named.size(), c.Named ? 1u : 0u);
    if (!c.Named) continue;
    EXPECT_EQ(named[0].at("weight"), "none");
    EXPECT_EQ(named[0].at("text"),
              "The service's program path has a blank and no quotes, so Windows may start "
              "another program at a blank first: " +
                  c.ImagePath + ".");
  }
}

}  // namespace
