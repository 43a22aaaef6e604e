#include "platform/SysUtils.h"

#include "os/Os.h"
#include "platform/Exceptions.h"

std::string SysErrorMessage(std::uint32_t code) {
  std::string text = Os::SystemErrorText(code);
  while (!text.empty() &&
         (text.back() == '.' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

std::string OSErrorText(std::uint32_t code) {
  if (code == 0) return "Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen";
  return "Systemfehler.  Code: " + std::to_string(code) + ".\r\n" + SysErrorMessage(code);
}

void RaiseLastOSError() { RaiseLastOSError(Os::LastError()); }

void RaiseLastOSError(std::uint32_t code) { throw EOSError(OSErrorText(code), code); }

std::string ExtractFileName(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
