// UTF-8 <-> UTF-16 at the boundary: above it every text is UTF-8, Windows wants wide
// texts. No logic here, only the Windows form of the boundary's texts.
#pragma once

#include <string>
#include <string_view>

namespace Os::Win32 {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace Os::Win32
