// The registry calls of the boundary, checked as Windows checks them: the root, the view,
// the rights each handle holds, and what a standard user may do below HKLM.
#include <algorithm>
#include <cstring>

#include "backends/sim/SimAccessRights.h"
#include "backends/sim/SimWorld.h"
#include "os/WinValues.h"

namespace Sim {

namespace {

using namespace Win;

constexpr std::uint32_t ViewFlags = KeyWow64_64Key | KeyWow64_32Key;

// A 64-bit process, as the shipped x64 program: without a view flag it sees the 64-bit view.
TView ViewOfAccess(std::uint32_t access) {
  return (access & KeyWow64_32Key) != 0 ? TView::Bits32 : TView::Bits64;
}

// The texts as the single-byte read gives them. The simulated system's code page is 1252,
// one byte per character: UTF-16 units up to 0xFF stand for themselves (ASCII and the
// Latin-1 letters), any other becomes '?', as a character the code page lacks does.
std::vector<std::uint8_t> AsAnsi(const TValue& value) {
  if (value.Type != RegSz && value.Type != RegExpandSz && value.Type != RegMultiSz)
    return value.Data;
  std::vector<std::uint8_t> ansi;
  for (std::size_t i = 0; i + 1 < value.Data.size(); i += 2) {
    const unsigned unit = value.Data[i] | static_cast<unsigned>(value.Data[i + 1]) << 8u;
    ansi.push_back(unit <= 0xFF ? static_cast<std::uint8_t>(unit) : '?');
  }
  return ansi;
}

// RegCreateKeyEx (TCall::CreateKey, TCall::CreateVolatileKey) and RegOpenKeyEx
// (TCall::OpenKey) alike: the root, the view and the rights asked for; only the first makes a
// missing key, volatile for TCall::CreateVolatileKey.
std::uint32_t OpenOrCreate(TWorld& w, TCall call, std::uint32_t rootKey, const std::string& subKey,
                           std::uint32_t access, Os::TRegKey& key) {
  Record(w, call, subKey, access);
  if (rootKey != HkeyLocalMachine) return ErrorInvalidHandle;
  if (const auto fault = TakeInjectedCode(w, call, subKey)) return fault;
  const TView view = ViewOfAccess(access);
  const std::string path = KeyPath(subKey);
  const bool exists = FindKey(w, view, path) != nullptr;
  if (!exists && call == TCall::OpenKey) return ErrorFileNotFound;
  const bool makesVolatile = call == TCall::CreateVolatileKey;
  const bool elevated = w.Process.Elevated;
  // The view flags are no right.
  const std::uint32_t granted = MappedAccess(access & ~ViewFlags, KeyRights, elevated);
  if (!Grants(KeyRights, granted, elevated)) return ErrorAccessDenied;
  // RegCreateKeyEx, hKey: "The calling process must have KEY_CREATE_SUB_KEY access to the
  // key. ... Access for key creation is checked against the security descriptor of the
  // registry key, not the access mask specified when the handle was obtained." A standard
  // user, who may only read below HKLM, creates nothing there, whatever the mask asks.
  if (!exists && !elevated) return ErrorAccessDenied;
  // The key's own list for an existing key; for a missing one, KEY_CREATE_SUB_KEY in the list
  // of the nearest key above it, where the first missing key is made.
  if (exists) {
    if (const auto refused = KeyListRefusal(w, view, path, granted)) return refused;
  } else {
    std::string parent = path;
    do {
      const std::size_t up = parent.rfind('\\');
      parent.erase(up == std::string::npos ? 0 : up);
    } while (!parent.empty() && FindKey(w, view, parent) == nullptr);
    if (const auto refused = KeyListRefusal(w, view, parent, KeyCreateSubKey)) return refused;
    // Error 1021, "Cannot create a stable subkey under a volatile parent key."
    if (!makesVolatile && w.Registry.Volatile.count({view, parent}) != 0)
      return ErrorChildMustBeVolatile;
    // RegCreateKeyExW, dwOptions, REG_OPTION_VOLATILE: "All keys created by the function are
    // volatile."
    if (makesVolatile)
      for (std::string made = path; made.size() > parent.size();) {
        w.Registry.Volatile.insert({view, made});
        const std::size_t up = made.rfind('\\');
        made.erase(up == std::string::npos ? 0 : up);
      }
  }
  if (!exists) CreatePath(w, view, path);
  const Os::Handle handle = NewHandle(w);
  w.Registry.OpenKeys[handle] = {view, path, granted};
  key.Reset(handle);
  return ErrorSuccess;
}

// The key behind a handle that holds right, or the error Windows gives.
std::uint32_t KeyOfHandle(TWorld& w, const Os::TRegKey& handle, std::uint32_t right, TKey*& key) {
  const auto it = w.Registry.OpenKeys.find(handle.Get());
  key = it == w.Registry.OpenKeys.end() ? nullptr : FindKey(w, it->second.View, it->second.Path);
  if (key == nullptr) return ErrorInvalidHandle;
  if ((it->second.Granted & right) != right) return ErrorAccessDenied;
  return ErrorSuccess;
}

}  // namespace

std::uint32_t ValueToRead(TWorld& w, TCall call, const Os::TRegKey& key, const std::string& name,
                          const TValue*& value) {
  Record(w, call, name);
  if (const auto fault = TakeInjectedCode(w, call, name)) return fault;
  TKey* found = nullptr;
  if (const auto refused = KeyOfHandle(w, key, KeyQueryValue, found)) return refused;
  const auto it = found->find(Upper(name));
  if (it == found->end()) return ErrorFileNotFound;
  value = &it->second.second;
  return ErrorSuccess;
}

}  // namespace Sim

std::uint32_t Os::CreateRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                    std::uint32_t access, TRegKey& key) {
  // Whatever comes of the call, the owner no longer holds the key it held before. Closed
  // before the world's lock is taken, which closing takes itself.
  key.Reset();
  std::function<void()> hook;
  std::uint32_t result = 0;
  {
    Sim::TLockedWorld w;
    result = Sim::OpenOrCreate(*w, Sim::TCall::CreateKey, rootKey, subKey, access, key);
    hook = w->Registry.KeyOpenedHook;
  }
  if (result == Win::ErrorSuccess && hook) hook();
  return result;
}

std::uint32_t Os::CreateVolatileRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                            std::uint32_t access, TRegKey& key) {
  key.Reset();  // before the lock, which closing takes itself
  return Sim::OpenOrCreate(*Sim::TLockedWorld(), Sim::TCall::CreateVolatileKey, rootKey, subKey,
                           access, key);
}

std::uint32_t Os::OpenRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                  std::uint32_t access, TRegKey& key) {
  key.Reset();  // before the lock, which closing takes itself
  return Sim::OpenOrCreate(*Sim::TLockedWorld(), Sim::TCall::OpenKey, rootKey, subKey, access, key);
}

std::uint32_t Os::QueryRegistryValue(const TRegKey& key, const std::string& name,
                                     std::uint32_t& type, void* data, std::uint32_t& size) {
  using namespace Win;
  Sim::TLockedWorld w;
  const auto call = data == nullptr ? Sim::TCall::QueryValueExists : Sim::TCall::QueryValueRead;
  const Sim::TValue* value = nullptr;
  if (const auto refused = Sim::ValueToRead(*w, call, key, name, value)) return refused;
  const std::vector<std::uint8_t> given = data != nullptr ? Sim::AsAnsi(*value) : value->Data;
  const auto stored = static_cast<std::uint32_t>(given.size());
  const bool fits = size >= stored;
  type = value->Type;
  size = stored;
  if (data == nullptr) return ErrorSuccess;
  if (!fits) return ErrorMoreData;
  if (stored > 0) std::memcpy(data, given.data(), stored);
  return ErrorSuccess;
}

std::uint32_t Os::SetRegistryValue(const TRegKey& key, const std::string& name, std::uint32_t type,
                                   const void* data, std::uint32_t size) {
  using namespace Win;
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::SetValue, name);
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::SetValue, name)) return fault;
  Sim::TKey* found = nullptr;
  if (const auto refused = Sim::KeyOfHandle(*w, key, KeySetValue, found)) return refused;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  (*found)[Sim::Upper(name)] = {name, Sim::TValue{type, {bytes, bytes + size}}};
  return ErrorSuccess;
}

std::uint32_t Os::DeleteRegistryKey(std::uint32_t rootKey, const std::string& subKey,
                                    std::uint32_t view) {
  using namespace Win;
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::DeleteKey, subKey, view);
  if (rootKey != HkeyLocalMachine) return ErrorInvalidHandle;
  if ((view & ~Sim::ViewFlags) != 0) return ErrorInvalidParameter;
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::DeleteKey, subKey)) return fault;
  if (!w->Process.Elevated) return ErrorAccessDenied;  // HKLM lets a standard user only read
  auto& keys = w->Registry.Keys[Sim::ViewOfAccess(view)];
  const std::string path = Sim::KeyPath(subKey);
  const auto it = keys.find(path);
  if (path.empty() || it == keys.end()) return ErrorFileNotFound;
  // Windows deletes no key that still has subkeys, and says so as a refusal.
  const auto child = keys.lower_bound(path + "\\");
  if (child != keys.end() && child->first.rfind(path + "\\", 0) == 0) return ErrorAccessDenied;
  keys.erase(it);
  w->Registry.Volatile.erase({Sim::ViewOfAccess(view), path});
  return ErrorSuccess;
}

// RegEnumKeyExW, hKey: "The handle must have been opened with the KEY_ENUMERATE_SUB_KEYS
// access right." The names come as the simulation keeps them, in upper case.
std::uint32_t Os::ListRegistrySubKeys(const TRegKey& key, std::vector<std::string>& names) {
  using namespace Win;
  Sim::TLockedWorld w;
  Sim::Record(*w, Sim::TCall::ListSubKeys, {});
  names.clear();
  if (const auto fault = Sim::TakeInjectedCode(*w, Sim::TCall::ListSubKeys, {})) return fault;
  Sim::TKey* found = nullptr;
  if (const auto refused = Sim::KeyOfHandle(*w, key, KeyEnumerateSubKeys, found)) return refused;
  const Sim::TOpenKey& open = w->Registry.OpenKeys.at(key.Get());
  const std::string prefix = open.Path + "\\";
  const auto& keys = w->Registry.Keys[open.View];
  for (auto it = keys.lower_bound(prefix); it != keys.end() && it->first.rfind(prefix, 0) == 0;
       ++it)
    if (it->first.find('\\', prefix.size()) == std::string::npos)
      names.push_back(it->first.substr(prefix.size()));
  return ErrorSuccess;
}

void Os::TRegKeyTraits::Close(Handle h) noexcept {
  Sim::TLockedWorld w(Sim::Releasing);
  Sim::Record(*w, Sim::TCall::CloseKey, {});
  w->Registry.OpenKeys.erase(h);
}
