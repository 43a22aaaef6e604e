#include "status/VisibleText.h"

#include "status/UnicodeTables.h"

namespace {

constexpr const char* Hex = "0123456789abcdef";
constexpr const char* ReplacementCharacter = "\xEF\xBF\xBD";

struct TRange {
  char32_t First, Last;
};

// C0, DEL and C1; LINE and PARAGRAPH SEPARATOR; and the characters that show as nothing
// though they are no format characters: U+034F, the Hangul fillers, the variation
// selectors, and the unassigned code points of the tag block beside its Cf ones.
constexpr TRange HiddenRanges[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x034F, 0x034F}, {0x115F, 0x1160},   {0x2028, 0x2029},
    {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFFA0, 0xFFA0}, {0xE0000, 0xE007F}, {0xE0100, 0xE01EF},
};

std::string FourHexDigits(char32_t value) {
  std::string out = "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += Hex[(value >> shift) & 0xF];
  return out;
}

}  // namespace

std::size_t Utf8SequenceAt(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

char32_t Utf8CodePoint(const std::string& text, std::size_t i, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (length == 1) return lead;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k)
    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return code;
}

bool IsHiddenCharacter(char32_t codePoint) {
  if (IsFormatCharacter(codePoint)) return true;
  for (const TRange& range : HiddenRanges)
    if (codePoint >= range.First && codePoint <= range.Last) return true;
  return false;
}

std::string UnicodeEscape(char32_t codePoint) {
  if (codePoint <= 0xFFFF) return FourHexDigits(codePoint);
  const char32_t above = codePoint - 0x10000;
  return FourHexDigits(0xD800 + (above >> 10)) + FourHexDigits(0xDC00 + (above & 0x3FF));
}

std::size_t AppendVisible(const std::string& text, std::size_t i, std::string& out,
                          TVisibleRun& run) {
  const std::size_t length = Utf8SequenceAt(text, i);
  if (length == 0) {
    run.Marks = 0;
    out += ReplacementCharacter;
    return i + 1;
  }
  const char32_t code = Utf8CodePoint(text, i, length);
  run.Marks = IsCombiningMark(code) ? run.Marks + 1 : 0;
  if (IsHiddenCharacter(code) || run.Marks > CombiningMarksShown)
    out += UnicodeEscape(code);
  else
    out.append(text, i, length);
  return i + length;
}

std::string Visible(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  TVisibleRun run;
  for (std::size_t i = 0; i < text.size();) i = AppendVisible(text, i, out, run);
  return out;
}
