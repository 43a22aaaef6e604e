// TLocalMemory owns memory that the system hands out with LocalAlloc (FormatMessage's
// buffer), and frees it with LocalFree however the scope is left.
#pragma once

#include <memory>

#include "backends/win32/Win32Include.h"

namespace Os::Backend {

struct TLocalFree {
  void operator()(void* memory) const noexcept { LocalFree(memory); }
};

template <class T>
using TLocalMemory = std::unique_ptr<T, TLocalFree>;

}  // namespace Os::Backend
