// The Win32 backend's reading of file security, as the program's check sees it: for each
// path given, its owner and every entry of its access list, and the same of the link the
// path names, if it names one ("link=PATH none" if not), then the account the client
// runs as, what the check makes of the first path as the program LocalSystem would run, and where
// that path really leads (the path /install would register). One
// key=value line each, for the script beside this file.
#include <cstdio>
#include <string>

#include "os/Os.h"
#include "platform/ProgramLocation.h"

namespace {

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }

// " owner=SID dacl=type/flags/mask/SID,...", or "dacl=null" for a null list.
std::string Described(const Os::TFileSecurity& security) {
  std::string entries;
  for (const Os::TAccessEntry& entry : security.Dacl)
    entries += (entries.empty() ? "" : ",") + std::to_string(entry.Type) + "/" + Hex(entry.Flags) +
               "/" + Hex(entry.Mask) + "/" + entry.Sid;
  return " owner=" + security.Owner + " dacl=" + (security.HasDacl ? entries : "null");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Print("usage=SecurityReader program [path...]");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    Os::TFileSecurity security;
    const std::uint32_t code = Os::GetFileSecurity(argv[i], security);
    if (code != 0) {
      Print(std::string("path=") + argv[i] + " error=" + std::to_string(code));
      continue;
    }
    Print(std::string("path=") + argv[i] + Described(security));
    bool isLink = false;
    const std::uint32_t linkCode = Os::GetLinkSecurity(argv[i], isLink, security);
    Print(std::string("link=") + argv[i] +
          (linkCode != 0 ? " error=" + std::to_string(linkCode)
           : isLink      ? Described(security)
                         : std::string(" none")));
  }
  std::string user;
  const std::uint32_t code = Os::GetProcessUserSid(user);
  Print("user=" + (code == 0 ? user : "error " + std::to_string(code)));
  const auto problem = FindLocationProblem(argv[1]);
  Print("problem=" + (problem ? EnglishReason(*problem) : "none"));
  Print("final=" + FinalProgramPath(argv[1]));
  return 0;
}
