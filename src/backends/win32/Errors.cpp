// Error codes and their system texts. No logic here, only the Windows form of the
// boundary; the text comes back as the system words it, trimming is done above.
#include "backends/win32/LocalMemory.h"
#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
#include "os/Os.h"

namespace Os {

std::uint32_t LastError() { return GetLastError(); }

std::string SystemErrorText(std::uint32_t code) {
  // The system sizes the buffer itself: some texts are long, and a fixed buffer that
  // is too small gives nothing at all rather than a cut text.
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const Backend::TLocalMemory<wchar_t> owner(buffer);
  if (length == 0 || buffer == nullptr) return {};
  return Backend::Narrow(std::wstring_view(buffer, length));
}

}  // namespace Os
