#include "service/PolicyEvents.h"

#include "os/WinValues.h"
#include "platform/Service.h"
#include "policies/PolicyStoreReader.h"

namespace {

const std::string Head = "Policy check: ";
const std::string Tail =
    "The service goes on setting the active hours; Quiventhalmor.exe /status shows all it checks.";

std::string Warning(const TPolicyVerdict& v) {
  return Head + v.VerdictLine + "\r\nCause: " + v.Line + "\r\nKey: HKLM\\" + v.Key + "\r\n" + Tail;
}

std::string BackInEffect(const TPolicyVerdict& v, const TPolicyVerdict& before) {
  return Head + v.VerdictLine +
         "\r\nNo policy, deadline or adjustment by Windows weighs against the active hours any "
         "more; before: " +
         before.Cause + " (exit code " + std::to_string(RowOf(before.Verdict).ExitCode) + ").\r\n" +
         Tail;
}

}  // namespace

std::optional<TPolicyEvents::TEntry> TPolicyEvents::Next(const TPolicyVerdict& now) {
  const std::optional<TPolicyVerdict> before = std::move(FLast);
  FLast = now;
  const bool holds = now.Verdict == TVerdict::InEffect;
  if (!before) {
    if (holds) return std::nullopt;
    return TEntry{Win::EventlogWarningType, WarningId, Warning(now)};
  }
  if (now.SameAs(*before)) return std::nullopt;
  if (holds)
    return TEntry{Win::EventlogInformationType, BackInEffectId, BackInEffect(now, *before)};
  return TEntry{Win::EventlogWarningType, WarningId, Warning(now)};
}

void TPolicyEvents::AfterUpdate(TService& service) {
  // Only allocation can fail in here: the reads record what they could not read. Such a
  // failure costs this check and nothing else; the next update checks again.
  try {
    if (const auto entry = Next(JudgePolicies(ReadPolicyStores())))
      service.WriteEventLog(entry->Text, entry->Type, 0, entry->Id);
  } catch (...) {
  }
}
