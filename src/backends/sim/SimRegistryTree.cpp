// The simulated registry's tree, the values tests build and the knobs that plant and read
// them. The calls the program makes are SimRegistry.cpp's.
#include "backends/sim/SimNumbers.h"
#include "backends/sim/SimWorld.h"

namespace Sim {

int ViewIndex(TView view) { return view == TView::Bits64 ? 0 : 1; }

std::string TrimmedPath(const std::string& path) {
  std::size_t from = 0;
  std::size_t to = path.size();
  while (from < to && path[from] == '\\') ++from;
  while (to > from && path[to - 1] == '\\') --to;
  return path.substr(from, to - from);
}

TKey& CreatePath(TWorld& w, TView view, const std::string& path) {
  auto& keys = w.Registry.Keys[ViewIndex(view)];
  const std::string trimmed = TrimmedPath(path);
  std::size_t at = 0;
  TKey* key = nullptr;
  do {
    at = trimmed.find('\\', at + 1);
    const std::string part = trimmed.substr(0, at);
    auto& entry = keys[Upper(part)];
    if (entry.Name.empty()) entry.Name = part;
    key = &entry;
  } while (at != std::string::npos);
  return *key;
}

TKey* FindKey(TWorld& w, TView view, const std::string& path) {
  auto& keys = w.Registry.Keys[ViewIndex(view)];
  const auto it = keys.find(Upper(TrimmedPath(path)));
  return it == keys.end() ? nullptr : &it->second;
}

TValue Dword(std::uint32_t value) {
  TValue v;
  v.Type = Number::RegDword;
  for (int i = 0; i < 4; ++i) v.Data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return v;
}

namespace {

void AppendUnit(TValue& v, std::uint32_t unit) {
  v.Data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  v.Data.push_back(static_cast<std::uint8_t>(unit >> 8 & 0xFF));
}

// The UTF-8 text as UTF-16LE units; a byte that starts no sequence, or a sequence cut short,
// becomes U+FFFD, as MultiByteToWideChar makes it.
void AppendUtf16(TValue& v, const std::string& text) {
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

}  // namespace

TValue Text(const std::string& text, std::uint32_t type) {
  TValue v;
  v.Type = type;
  AppendUtf16(v, text);
  AppendUnit(v, 0);
  return v;
}

TValue MultiText(const std::vector<std::string>& texts) {
  TValue v;
  v.Type = Number::RegMultiSz;
  for (const std::string& text : texts) {
    const TValue one = Text(text);
    v.Data.insert(v.Data.end(), one.Data.begin(), one.Data.end());
  }
  v.Data.push_back(0);
  v.Data.push_back(0);
  return v;
}

void PlantKey(TView view, const std::string& key) { CreatePath(*TLockedWorld(), view, key); }

void PlantValue(TView view, const std::string& key, const std::string& name, const TValue& value) {
  CreatePath(*TLockedWorld(), view, key).Values[Upper(name)] = {name, value};
}

std::optional<TValue> GetValue(TView view, const std::string& key, const std::string& name) {
  TLockedWorld w;
  const TKey* found = FindKey(*w, view, key);
  if (found == nullptr) return std::nullopt;
  const auto it = found->Values.find(Upper(name));
  if (it == found->Values.end()) return std::nullopt;
  return it->second.second;
}

bool KeyExists(TView view, const std::string& key) {
  return FindKey(*TLockedWorld(), view, key) != nullptr;
}

std::optional<std::uint32_t> DwordValue(TView view, const std::string& key,
                                        const std::string& name) {
  const auto value = GetValue(view, key, name);
  if (!value || value->Type != Number::RegDword || value->Data.size() != 4) return std::nullopt;
  std::uint32_t number = 0;
  for (int i = 3; i >= 0; --i) number = number << 8 | value->Data[static_cast<std::size_t>(i)];
  return number;
}

std::map<std::string, TValue> Values(TView view, const std::string& key) {
  TLockedWorld w;
  std::map<std::string, TValue> result;
  if (const TKey* found = FindKey(*w, view, key))
    for (const auto& [upper, entry] : found->Values) result[entry.first] = entry.second;
  return result;
}

void OnKeyOpened(std::function<void()> hook) {
  TLockedWorld()->Registry.KeyOpenedHook = std::move(hook);
}

}  // namespace Sim
