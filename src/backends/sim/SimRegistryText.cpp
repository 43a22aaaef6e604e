// The simulated registry's texts in their wide form: UTF-16LE as stored, UTF-8 at the
// boundary, converted both ways as MultiByteToWideChar and WideCharToMultiByte do.
#include "backends/sim/SimWorld.h"
#include "os/WinValues.h"

namespace {

void AppendUnit(Sim::TValue& v, std::uint32_t unit) {
  v.Data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  v.Data.push_back(static_cast<std::uint8_t>(unit >> 8 & 0xFF));
}

// The UTF-8 text as UTF-16LE units; a byte that starts no sequence, or a sequence cut short,
// becomes U+FFFD, as MultiByteToWideChar makes it.
void AppendUtf16(Sim::TValue& v, const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = lead < 0x80       ? 1
                               : lead >> 5 == 6  ? 2
                               : lead >> 4 == 14 ? 3
                               : lead >> 3 == 30 ? 4
                                                 : 0;
    std::uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
    std::size_t n = 1;
    while (length > 1 && n < length && i + n < text.size() &&
           (static_cast<std::uint8_t>(text[i + n]) & 0xC0) == 0x80)
      c = c << 6 | (static_cast<std::uint8_t>(text[i + n++]) & 0x3F);
    if (length == 0 || n < length) c = 0xFFFD;
    i += length == 0 ? 1 : n;
    if (c >= 0x10000) {
      AppendUnit(v, 0xD800 + ((c - 0x10000) >> 10));
      AppendUnit(v, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      AppendUnit(v, c);
    }
  }
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  const int more = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;  // continuation bytes
  constexpr std::uint32_t Lead[] = {0x00, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(Lead[more] | c >> (6 * more));
  for (int i = more - 1; i >= 0; --i) out += static_cast<char>(0x80 | (c >> (6 * i) & 0x3F));
}

// Up to the first NUL; a lone surrogate becomes U+FFFD, as the Win32 backend makes it.
std::string Utf8OfUtf16(const std::vector<std::uint8_t>& data) {
  std::string out;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    std::uint32_t c = data[i] | static_cast<std::uint32_t>(data[i + 1]) << 8;
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < data.size()) {
      const std::uint32_t low = data[i + 2] | static_cast<std::uint32_t>(data[i + 3]) << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
  }
  return out;
}

}  // namespace

Sim::TValue Sim::Text(const std::string& text, std::uint32_t type) {
  TValue v{type, {}};
  AppendUtf16(v, text);
  AppendUnit(v, 0);
  return v;
}

Sim::TValue Sim::MultiText(const std::vector<std::string>& texts) {
  TValue v{Win::RegMultiSz, {}};
  for (const std::string& text : texts) AppendUtf16(v, text + '\0');
  AppendUnit(v, 0);
  return v;
}

std::uint32_t Os::SetRegistryText(const TRegKey& key, const std::string& name, std::uint32_t type,
                                  const std::string& text) {
  using namespace Win;
  // Only the two text types go this way; any other is the caller's mistake.
  if (type != RegSz && type != RegExpandSz) return ErrorInvalidParameter;
  const Sim::TValue value = Sim::Text(text, type);
  return Os::SetRegistryValue(key, name, type, value.Data.data(),
                              static_cast<std::uint32_t>(value.Data.size()));
}

std::uint32_t Os::QueryRegistryText(const TRegKey& key, const std::string& name,
                                    std::string& text) {
  using namespace Win;
  Sim::TLockedWorld w;
  text.clear();
  const Sim::TValue* value = nullptr;
  if (const auto refused = Sim::ValueToRead(*w, Sim::TCall::QueryValueRead, key, name, value))
    return refused;
  if (value->Type != RegSz && value->Type != RegExpandSz) return ErrorInvalidDataType;
  text = Utf8OfUtf16(value->Data);
  return ErrorSuccess;
}
