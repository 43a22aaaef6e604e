// The report /status gives: its findings weighed (policies/Verdicts.h) into one verdict, as
// text for a console or a script and as a dialog's text.
#pragma once

#include <string>
#include <vector>

#include "policies/Verdicts.h"

struct TStatusReport {
  std::vector<TFinding> Findings;
  TVerdict Verdict = TVerdict::InEffect;
  std::string Cause;  // the leading finding's words
  std::string Head;   // the verdict's head: the leading finding's, else its row's
  std::string Advice = {};

  int ExitCode() const { return RowOf(Verdict).ExitCode; }
  std::string VerdictLine() const;  // as the findings hold it: JSON escapes it itself
  // Each finding's line, then the verdict line, each shown through Visible
  // (status/VisibleText.h) and ended by CR LF.
  std::string Text() const;
  // The verdict and what to do first, then the findings with a blank line between them,
  // each shown through Visible.
  std::string DialogText() const;
};

// The verdict is the heaviest weight; the cause is the first finding of that weight.
TStatusReport ReportOf(std::vector<TFinding> findings);
