// From findings to what /status says: one line per finding, each weighing on the verdict,
// then the verdict's own line. The exit code is the verdict's number, for scripts.
#pragma once

#include <string>
#include <vector>

#include "status/StatusFindings.h"

enum class TVerdict {
  InEffect = 0,
  Unchecked = 1,    // something the verdict depends on could not be read
  NotInEffect = 2,  // Windows does not go by the service's active hours now
  Deadline = 3,     // in effect, but a deadline policy can restart regardless of them
};

struct TStatusLine {
  std::string Text;
  TVerdict Weight = TVerdict::InEffect;
};

// The verdict is the heaviest weight among the lines: a known "not in effect" outweighs what
// could not be read, and that outweighs a deadline.
struct TStatusReport {
  std::vector<TStatusLine> Lines;  // the verdict's line last
  TVerdict Verdict = TVerdict::InEffect;

  // The lines, each ended by CR LF as Windows programs and scripts expect.
  std::string Text() const;
  int ExitCode() const { return static_cast<int>(Verdict); }
};

TStatusReport JudgeStatus(const TStatusFindings& findings);
