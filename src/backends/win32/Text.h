// UTF-8 <-> UTF-16 at the boundary: above it every text is UTF-8, and Windows wants wide
// texts. No logic here, only the Windows form of the boundary's texts. Os::Backend::
// holds the Win32 backend's own helpers; Win:: (WinValues.h) holds Windows' numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Os::Backend {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// Returns the texts as a multi-string: each text ends in a NUL, and the list ends in one
// more; an empty list is the two NULs alone.
std::wstring WideList(const std::vector<std::string>& texts);

}  // namespace Os::Backend
