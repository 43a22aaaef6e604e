// msgtext.exe: what Event Viewer shows for an entry of a module's message table. It loads
// the module as a data file, as Event Viewer does with a source's EventMessageFile, and
// formats the message with the entry's insertion strings.
//
//   msgtext.exe <module> <message id> [insertion string...]
//
// Prints "id=<id> text=<the formatted text, escaped>" or "id=<id> error=<code>".
// Exit codes: 0 formatted, 1 the system refused (load or format), 2 bad usage.
#include <cwchar>
#include <string>

#include "ClientCommon.h"

namespace {

struct TModuleFree {
  void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};
using TModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, TModuleFree>;

int Refused(const std::string& id, DWORD code) {
  client::WriteLine("id=" + id + " error=" + std::to_string(code));
  return 1;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = client::Arguments();
  if (args.size() < 3) {
    client::WriteLine("usage: msgtext.exe <module> <message id> [insertion string...]");
    return 2;
  }
  wchar_t* end = nullptr;
  const unsigned long id = std::wcstoul(args[2].c_str(), &end, 0);
  if (end == args[2].c_str() || *end != L'\0') {
    client::WriteLine("bad message id");
    return 2;
  }
  const std::string idText = std::to_string(id);
  const TModule module(LoadLibraryExW(args[1].c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return Refused(idText, GetLastError());

  // The insertion strings as an array of pointers: FORMAT_MESSAGE_ARGUMENT_ARRAY, the form
  // in which the event log hands over an entry's strings.
  std::vector<DWORD_PTR> inserts;
  for (std::size_t i = 3; i < args.size(); ++i)
    inserts.push_back(reinterpret_cast<DWORD_PTR>(args[i].c_str()));
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      module.get(), static_cast<DWORD>(id), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
      reinterpret_cast<va_list*>(inserts.data()));
  const client::TLocalMemory<wchar_t> owner(buffer);
  if (length == 0 || buffer == nullptr) return Refused(idText, GetLastError());
  client::WriteLine("id=" + idText + " text=" + client::Escape(client::Narrow({buffer, length})));
  return 0;
}
