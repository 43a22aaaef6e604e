// A REG_DWORD's four bytes, least significant first: every byte kept, both ways.
#include <gtest/gtest.h>

#include "SimFixture.h"
#include "os/WinValues.h"
#include "platform/DwordBytes.h"
#include "platform/Registry.h"

namespace {

TEST(DwordBytes, EveryByteIsKeptInRegistryOrder) {
  const struct {
    std::uint32_t Value;
    TDwordBytes Bytes;
  } cases[] = {
      {0x00000007, {7, 0, 0, 0}},
      // Above the low byte: what a source's TypesSupported lost when only that byte was packed.
      {0x00000107, {7, 1, 0, 0}},
      {0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {0x80000000, {0, 0, 0, 0x80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(DwordBytes(c.Value), c.Bytes);
    EXPECT_EQ(DwordOfBytes(c.Bytes), c.Value);
  }
}

// The registry wrapper's integers, which go through those bytes, on a simulated registry.
class RegistryIntegers : public SimTest {};

TEST_F(RegistryIntegers, GoInAndOutWhole) {
  TRegistry registry(Win::KeyRead | Win::KeySetValue);
  registry.RootKey = Win::HkeyLocalMachine;
  ASSERT_TRUE(registry.OpenKey("SOFTWARE\\Quiventhalmor\\Test"));
  for (const std::int32_t value : {0, 7, 263, -1, 0x7FFFFFFF, -2147483647 - 1}) {
    SCOPED_TRACE(value);
    registry.WriteInteger("V", value);
    EXPECT_EQ(Sim::DwordValue(Sim::TView::Bits64, "SOFTWARE\\Quiventhalmor\\Test", "V"),
              static_cast<std::uint32_t>(value));
    EXPECT_EQ(registry.ReadInteger("V"), value);
  }
}

}  // namespace
