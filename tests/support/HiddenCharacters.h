// The characters /status must never show raw from outside, as its promise lists them, kept
// apart from the program's own list (src/status/VisibleText.cpp) so that the two are checked
// against each other: C0 controls, DEL, C1 controls, the bidi marks and controls, the line and
// paragraph separators, the zero-width and other invisible characters by name, and every
// format character (general category Cf). Which characters are Cf is Unicode's fact, kept in
// one place, the table scripts/unicode-tables.sh writes, and asked of it here; so is which
// ones are combining marks, of which no more than a few may stand in a row.
#pragma once

#include <cstddef>
#include <string>

#include "status/UnicodeTables.h"
#include "status/VisibleText.h"

namespace TestNames {

inline bool MustBeEscaped(char32_t c) {
  const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  return c < 0x20 || c == 0x7F || in(0x80, 0x9F) || c == 0x061C || in(0x200B, 0x200F) ||
         in(0x202A, 0x202E) || in(0x2066, 0x2069) || c == 0x2028 || c == 0x2029 ||
         in(0x2060, 0x2064) || c == 0xFEFF || c == 0x00AD || c == 0x034F || c == 0x180E ||
         c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || in(0xFE00, 0xFE0F) ||
         in(0xE0100, 0xE01EF) || in(0xE0000, 0xE007F) || IsFormatCharacter(c);
}

// Whether well-formed UTF-8 holds a character MustBeEscaped names, or a combining mark after
// CombiningMarksShown others in a row, at an index for which allowed(text, i) is false
// (allowed: the caller's own line breaks).
template <class TAllowed>
bool AnyHidden(const std::string& text, TAllowed allowed) {
  std::size_t marks = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    marks = IsCombiningMark(c) ? marks + 1 : 0;
    if ((MustBeEscaped(c) || marks > CombiningMarksShown) && !allowed(text, i)) return true;
    i += length;
  }
  return false;
}

}  // namespace TestNames
