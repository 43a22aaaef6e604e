// The simulated registry's wide read of a text value: UTF-16LE as stored, given as UTF-8.
#include "backends/sim/SimWorld.h"

namespace {

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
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

std::uint32_t Os::QueryRegistryText(const TRegKey& key, const std::string& name,
                                    std::string& text) {
  using namespace Sim::Number;
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::QueryValueRead, name);
  text.clear();
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::QueryValueRead, name)) return fault;
  Sim::TKey* found = nullptr;
  if (const auto refused = Sim::KeyOfHandle(*w, key, KeyQueryValue, found)) return refused;
  const auto value = found->Values.find(Sim::Upper(name));
  if (value == found->Values.end()) return ErrorFileNotFound;
  const Sim::TValue& stored = value->second.second;
  if (stored.Type != RegSz && stored.Type != RegExpandSz) return ErrorInvalidDataType;
  text = Utf8OfUtf16(stored.Data);
  return ErrorSuccess;
}
