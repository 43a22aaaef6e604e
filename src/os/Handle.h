// Move-only owner of one OS handle. Each handle kind supplies a traits type whose
// Close() the owning backend implements, so the logic never closes anything by hand.
#pragma once

#include <utility>

namespace Os {

using Handle = void*;

template <class Traits>
class TOwnedHandle {
 public:
  TOwnedHandle() noexcept = default;
  explicit TOwnedHandle(Handle h) noexcept : FHandle(h) {}
  TOwnedHandle(const TOwnedHandle&) = delete;
  TOwnedHandle& operator=(const TOwnedHandle&) = delete;
  TOwnedHandle(TOwnedHandle&& other) noexcept : FHandle(other.Take()) {}
  TOwnedHandle& operator=(TOwnedHandle&& other) noexcept {
    if (this != &other) Reset(other.Take());
    return *this;
  }
  ~TOwnedHandle() { Reset(); }

  Handle Get() const noexcept { return FHandle; }
  explicit operator bool() const noexcept { return FHandle != nullptr; }

  // Gives the handle up without closing it.
  [[nodiscard]] Handle Take() noexcept { return std::exchange(FHandle, nullptr); }

  // Closes the handle held before, unless it is h itself: handing an owner the handle it
  // already holds must not close it under it, or the destructor closes it a second time
  // and may close a handle the system has since given to someone else.
  void Reset(Handle h = nullptr) noexcept {
    if (h == FHandle) return;
    Handle old = std::exchange(FHandle, h);
    if (old != nullptr) Traits::Close(old);
  }

 private:
  Handle FHandle = nullptr;
};

// One traits type per handle kind; the backend defines Close for each.
struct TRegKeyTraits {
  static void Close(Handle h) noexcept;
};  // RegCloseKey
struct TServiceHandleTraits {
  static void Close(Handle h) noexcept;
};  // CloseServiceHandle
struct TEventSourceTraits {
  static void Close(Handle h) noexcept;
};  // DeregisterEventSource
struct TThreadHandleTraits {
  static void Close(Handle h) noexcept;
};  // CloseHandle
struct TSignalTraits {
  static void Close(Handle h) noexcept;
};  // CloseHandle

using TRegKey = TOwnedHandle<TRegKeyTraits>;
using TServiceHandle = TOwnedHandle<TServiceHandleTraits>;
using TEventSource = TOwnedHandle<TEventSourceTraits>;
using TThreadHandle = TOwnedHandle<TThreadHandleTraits>;
using TSignal = TOwnedHandle<TSignalTraits>;

}  // namespace Os
