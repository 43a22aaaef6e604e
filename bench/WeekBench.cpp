// A week of the worker loop on the simulated Windows with the clock jumping at random
// (fixed seed): forward and back by an hour, twelve hours, a day or a few minutes, the
// time zone changing, and the daylight-saving change that falls into the week. Prints
// how long the present moment stayed outside the stored window after a jump; asserts
// nothing. Time is counted in passes of the loop, each as long as its sleep: a jump is
// taken to come at the start of a sleep, the worst moment for it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "FreshWorld.h"
#include "StoredWindow.h"
#include "WorkerLoopHarness.h"
#include "os/WinValues.h"

namespace {

constexpr std::int64_t Minute = 60000;
constexpr std::int64_t Hour = 60 * Minute;
constexpr std::int64_t Week = 7 * 24 * Hour;
constexpr std::uint64_t Seed = 20261218;

struct TKind {
  const char* Name;
  std::function<void(std::mt19937_64&)> Apply;
};

std::vector<TKind> JumpKinds() {
  const auto move = [](std::int64_t ms) { return [ms](std::mt19937_64&) { Sim::AdvanceMs(ms); }; };
  return {
      {"forward 1 h", move(Hour)},
      {"back 1 h", move(-Hour)},
      {"forward 12 h", move(12 * Hour)},
      {"back 12 h", move(-12 * Hour)},
      {"forward 1 day", move(24 * Hour)},
      {"back 1 day", move(-24 * Hour)},
      {"some minutes either way",
       [](std::mt19937_64& random) {
         Sim::AdvanceMs(std::uniform_int_distribution<std::int64_t>(-180, 180)(random) * Minute);
       }},
      {"seconds back",
       [](std::mt19937_64& random) {
         Sim::AdvanceMs(-std::uniform_int_distribution<std::int64_t>(1000, 59999)(random));
       }},
      // Sets the scene for the clock's own jump a minute later, in spring or in autumn.
      {"to a minute before a daylight-saving change",
       [](std::mt19937_64& random) {
         const bool spring = std::uniform_int_distribution<int>(0, 1)(random) == 0;
         Sim::SetTimeZone(Sim::CentralEurope());
         Sim::SetUtc(2026, spring ? 3 : 10, spring ? 29 : 25, 0, 59);
       }},
      {"time zone change",
       [](std::mt19937_64& random) {
         const int biases[] = {-300, -60, 0, 330, 540, 600};
         if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
           Sim::SetTimeZone(Sim::CentralEurope());
           return;
         }
         Sim::TTimeZone zone;
         zone.BiasMinutes = biases[std::uniform_int_distribution<int>(0, 5)(random)];
         Sim::SetTimeZone(zone);
       }},
  };
}

struct TTally {
  int Jumps = 0;
  int LeftOutside = 0;  // jumps after which the present hour lay outside the window at all
  std::int64_t WorstMs = 0;
};

struct TWeek {
  std::mt19937_64 Random{Seed};
  std::vector<TKind> Kinds = JumpKinds();
  std::map<std::string, TTally> Tallies;
  std::int64_t Slept = 0;
  std::int64_t NextJumpAt = 0;
  std::int64_t Local = 0;
  std::int64_t Passes = 0;
  std::int64_t PassesOutside = 0;
  std::int64_t Stretch = 0;
  std::int64_t WorstStretch = 0;
  TTally* Current = nullptr;  // the latest jump's
  std::int64_t OutsideSinceJump = 0;

  std::int64_t NextGap() {
    // Mostly hours apart, now and then only a few passes after the last one.
    if (std::uniform_int_distribution<int>(0, 9)(Random) == 0)
      return std::uniform_int_distribution<std::int64_t>(1, 20)(Random) * 100;
    return std::uniform_int_distribution<std::int64_t>(10 * Minute, 4 * Hour)(Random);
  }

  void Pass(std::uint32_t ms) {
    Slept += ms;
    ++Passes;
    const char* scripted = nullptr;
    if (Slept >= NextJumpAt) {
      const auto& kind =
          Kinds[std::uniform_int_distribution<std::size_t>(0, Kinds.size() - 1)(Random)];
      kind.Apply(Random);
      scripted = kind.Name;
      NextJumpAt = Slept + NextGap();
    }
    const std::int64_t now = Sim::LocalMs();
    if (scripted != nullptr || now - Local != ms) {
      // From here on, time outside is this jump's.
      Current = &Tallies[scripted != nullptr ? scripted : "daylight saving (by the clock)"];
      ++Current->Jumps;
      OutsideSinceJump = 0;
    }
    Local = now;
    if (PresentHourInStoredWindow()) {
      Stretch = 0;
    } else {
      ++PassesOutside;
      Stretch += ms;
      WorstStretch = std::max(WorstStretch, Stretch);
      if (Current != nullptr) {
        if (OutsideSinceJump == 0) ++Current->LeftOutside;
        OutsideSinceJump += ms;
        Current->WorstMs = std::max(Current->WorstMs, OutsideSinceJump);
      }
    }
    if (Slept >= Week) ServiceController(Win::ServiceControlStop);
  }

  void Print(double seconds) const {
    std::printf("Quiventhalmor, one week of the worker loop on the simulated Windows\n");
    std::printf("  from 2026-03-26 00:00 in Central Europe, random jumps with seed %llu\n",
                static_cast<unsigned long long>(Seed));
    std::printf("  %lld passes of %u ms, %zu updates, %.1f s to run (%.0f passes/s)\n\n",
                static_cast<long long>(Passes), TQuiventhalmorService::PollInterval,
                Sim::CountCalls(Sim::TCall::CreateKey), seconds,
                static_cast<double>(Passes) / seconds);
    std::printf("  %-44s %6s %13s %20s\n", "jump", "count", "left outside", "worst time outside");
    std::int64_t worst = 0;
    for (const auto& [name, t] : Tallies) {
      std::printf("  %-44s %6d %13d %17lld ms\n", name.c_str(), t.Jumps, t.LeftOutside,
                  static_cast<long long>(t.WorstMs));
      worst = std::max(worst, t.WorstMs);
    }
    std::printf("\n  worst time outside the stored window after one jump: %lld ms\n",
                static_cast<long long>(worst));
    std::printf("  longest stretch outside, jumps in a row included:   %lld ms\n",
                static_cast<long long>(WorstStretch));
    std::printf("  passes outside: %lld of %lld\n", static_cast<long long>(PassesOutside),
                static_cast<long long>(Passes));
  }
};

}  // namespace

int main() {
  const TFreshWorld world(2026, 3, 26, 0, 0);  // the week holds the change to daylight saving
  TWorkerLoopHarness loop;

  TWeek week;
  week.NextJumpAt = week.NextGap();
  week.Local = Sim::LocalMs();
  Sim::OnSleep([&week](std::uint32_t ms) { week.Pass(ms); });
  const auto started = std::chrono::steady_clock::now();
  loop.Run();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  week.Print(took.count());
  return 0;
}
