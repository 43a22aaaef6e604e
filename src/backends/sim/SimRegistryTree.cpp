// The simulated registry's tree and the knobs that plant and read it. The calls the program
// makes are SimRegistry.cpp's; the texts' wide form is SimRegistryText.cpp's.
#include "backends/sim/SimWorld.h"
#include "os/WinValues.h"

namespace Sim {

std::string KeyPath(const std::string& path) {
  const std::size_t from = path.find_first_not_of('\\');
  if (from == std::string::npos) return {};
  return Upper(path.substr(from, path.find_last_not_of('\\') + 1 - from));
}

TKey& CreatePath(TWorld& w, TView view, const std::string& path) {
  auto& keys = w.Registry.Keys[view];
  const std::string full = KeyPath(path);
  for (std::size_t at = full.find('\\', 1); at != std::string::npos; at = full.find('\\', at + 1))
    keys[full.substr(0, at)];
  return keys[full];
}

TKey* FindKey(TWorld& w, TView view, const std::string& path) {
  auto& keys = w.Registry.Keys[view];
  const auto it = keys.find(path);
  return it == keys.end() ? nullptr : &it->second;
}

TValue Dword(std::uint32_t value) {
  TValue v{Win::RegDword, {}};
  for (int i = 0; i < 4; ++i) v.Data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return v;
}

void PlantKey(TView view, const std::string& key) { CreatePath(*TLockedWorld(), view, key); }

void PlantValue(TView view, const std::string& key, const std::string& name, const TValue& value) {
  CreatePath(*TLockedWorld(), view, key)[Upper(name)] = {name, value};
}

std::optional<TValue> GetValue(TView view, const std::string& key, const std::string& name) {
  TLockedWorld w;
  const TKey* found = FindKey(*w, view, KeyPath(key));
  if (found == nullptr) return std::nullopt;
  const auto it = found->find(Upper(name));
  if (it == found->end()) return std::nullopt;
  return it->second.second;
}

bool KeyExists(TView view, const std::string& key) {
  return FindKey(*TLockedWorld(), view, KeyPath(key)) != nullptr;
}

std::optional<std::uint32_t> DwordValue(TView view, const std::string& key,
                                        const std::string& name) {
  const auto value = GetValue(view, key, name);
  if (!value || value->Type != Win::RegDword || value->Data.size() != 4) return std::nullopt;
  std::uint32_t number = 0;
  for (int i = 3; i >= 0; --i) number = number << 8 | value->Data[static_cast<std::size_t>(i)];
  return number;
}

std::map<std::string, TValue> Values(TView view, const std::string& key) {
  TLockedWorld w;
  std::map<std::string, TValue> result;
  if (const TKey* found = FindKey(*w, view, KeyPath(key)))
    for (const auto& [upper, entry] : *found) result[entry.first] = entry.second;
  return result;
}

void RestartWindows() {
  TLockedWorld w;
  for (const auto& [view, path] : w->Registry.Volatile) w->Registry.Keys[view].erase(path);
  w->Registry.Volatile.clear();
}

void OnKeyOpened(std::function<void()> hook) {
  TLockedWorld()->Registry.KeyOpenedHook = std::move(hook);
}

}  // namespace Sim
