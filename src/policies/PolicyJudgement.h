// What the service watches while it runs: the verdict of the policy and deadline rules of
// /status alone, from the policy stores and Windows' own switch for adjusting the active hours.
// The service's own state and the stored hours are not part of it, because the running service
// is what sets them.
#pragma once

#include <string>

#include "policies/PolicyRules.h"
#include "policies/Verdicts.h"

struct TPolicyVerdict {
  TVerdict Verdict = TVerdict::InEffect;
  std::string VerdictLine;  // "Verdict: ... (exit code N).", as /status words it
  std::string Cause;        // the leading finding's words in that line, empty when in effect
  std::string Line;         // the leading finding's own line, as /status writes it
  std::string Key;          // below HKLM, where the leading finding was read

  // Returns true iff both are the same verdict for the same cause from the same key. A changed
  // number inside the line (a deadline of 5 days made 7) leaves the cause the same.
  bool SameAs(const TPolicyVerdict& other) const {
    return Verdict == other.Verdict && Cause == other.Cause && Key == other.Key;
  }
};

// Weighs the policy stores as read (ReadPolicyStores) by the rules /status weighs them by. A
// store or value that could not be read is a finding of the verdict Unchecked, never an error:
// nothing here raises except a failed allocation.
TPolicyVerdict JudgePolicies(const TPolicyStores& stores);
