// The characters /status must never show raw from outside, as its promise lists them, kept
// apart from the program's own list (src/status/VisibleText.cpp) so that the two are
// checked against each other: C0 controls, DEL, C1 controls, the bidi marks and controls,
// and the line and paragraph separators.
#pragma once

#include <cstddef>
#include <string>

namespace TestNames {

constexpr bool MustBeEscaped(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F ||
         c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x2028 || c == 0x2029;
}

// Whether well-formed UTF-8 holds a character MustBeEscaped names at an index for which
// allowed(text, i) is false (allowed: the caller's own line breaks).
template <class TAllowed>
bool AnyHidden(const std::string& text, TAllowed allowed) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (MustBeEscaped(c) && !allowed(text, i)) return true;
    i += length;
  }
  return false;
}

}  // namespace TestNames
