#include <gtest/gtest.h>

#include <vector>

#include "os/Handle.h"

namespace {

std::vector<Os::Handle> Closed;

struct TCountingTraits {
  static void Close(Os::Handle h) noexcept { Closed.push_back(h); }
};
using TCounted = Os::TOwnedHandle<TCountingTraits>;

Os::Handle H(std::uintptr_t n) { return reinterpret_cast<Os::Handle>(n); }

TEST(OwnedHandle, ClosesExactlyOnceAcrossMovesAndResets) {
  Closed.clear();
  {
    TCounted a(H(1));
    TCounted b(H(2));
    b = std::move(a);  // closes 2, takes 1
    EXPECT_EQ(Closed, std::vector<Os::Handle>{H(2)});
    TCounted c(std::move(b));
    EXPECT_FALSE(b);
    TCounted& alias = c;
    c = std::move(alias);  // a self-move keeps the handle
    EXPECT_EQ(c.Get(), H(1));
    c.Reset(H(3));
    EXPECT_EQ(Closed, (std::vector<Os::Handle>{H(2), H(1)}));
    TCounted d(H(4));
    EXPECT_EQ(d.Take(), H(4));  // given up, never closed
  }
  EXPECT_EQ(Closed, (std::vector<Os::Handle>{H(2), H(1), H(3)}));
}

TEST(OwnedHandle, ResetWithTheHandleItHoldsKeepsItOpen) {
  Closed.clear();
  {
    TCounted a(H(5));
    a.Reset(a.Get());
    EXPECT_TRUE(Closed.empty());
    EXPECT_EQ(a.Get(), H(5));
    TCounted empty;
    empty.Reset(nullptr);  // nothing held, nothing given: nothing to close
    EXPECT_TRUE(Closed.empty());
  }
  EXPECT_EQ(Closed, std::vector<Os::Handle>{H(5)});  // once, by the destructor
}

}  // namespace
