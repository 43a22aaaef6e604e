// Error codes and their system texts. No logic here, only the Windows form of the
// boundary. The text comes back as the system words it; the layer above trims it.
#include "backends/win32/LocalMemory.h"
#include "backends/win32/Text.h"
#include "backends/win32/Win32Include.h"
#include "os/Os.h"

namespace Os {

std::uint32_t LastError() { return GetLastError(); }

std::string SystemErrorText(std::uint32_t code) {
  // The system allocates the buffer at the size the text needs: some texts are long, and
  // a fixed buffer that is too small gets nothing at all, not even a cut text.
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const Backend::TLocalMemory<wchar_t> owner(buffer);
  if (length == 0 || buffer == nullptr) return {};
  return Backend::Narrow(std::wstring_view(buffer, length));
}

}  // namespace Os
