// UTF-8 <-> UTF-16 conversion for the Win32 backend. No logic here, only the Windows
// form of the boundary's texts.
#include "backends/win32/Text.h"

#include "backends/win32/Win32Include.h"

namespace Os::Backend {

// The sizes go in and out as int because the API counts in int. Invalid UTF-8 or
// lone surrogates become U+FFFD rather than failing: a text is never lost whole for
// one bad character.
std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int inLength = static_cast<int>(text.size());
  const int outLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), inLength, nullptr, 0);
  if (outLength <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(outLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), inLength, wide.data(), outLength);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int inLength = static_cast<int>(text.size());
  const int outLength =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), inLength, nullptr, 0, nullptr, nullptr);
  if (outLength <= 0) return {};
  std::string narrow(static_cast<std::size_t>(outLength), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), inLength, narrow.data(), outLength, nullptr,
                      nullptr);
  return narrow;
}

std::wstring WideList(const std::vector<std::string>& texts) {
  std::wstring list;
  for (const std::string& text : texts) {
    list += Widen(text);
    list.push_back(L'\0');
  }
  if (texts.empty()) list.push_back(L'\0');
  list.push_back(L'\0');
  return list;
}

}  // namespace Os::Backend
