// What /status concludes, apart from how it gets there: the verdicts in their one order
// of weight, each with its exit code and its words; the findings that weigh on them; and
// the report they add up to. The rules that make findings include this, never the reverse.
#pragma once

#include <string>
#include <vector>

#include "status/StatusFindings.h"

// Lightest first: the verdict is the heaviest weight among the findings. A policy that
// overrides the active hours outweighs a cause the service fixes (starting the service
// would not help); a known "not in effect" outweighs what could not be read; and that
// outweighs a deadline.
enum class TVerdict { InEffect, Deadline, Unchecked, NotInEffect, PolicyOverride };

// One row a verdict: the only place that maps verdicts to exit codes and words.
struct TVerdictRow {
  TVerdict Verdict;
  int ExitCode;
  const char* Word;        // "verdict" in the JSON report
  const char* WeightWord;  // "weight" of a finding in the JSON report
  const char* Head;        // the verdict line: "Verdict: <Head>: <cause> (exit code N)."
  const char* Advice;      // what the person at the dialog can do
};

const TVerdictRow& RowOf(TVerdict verdict);
bool Heavier(TVerdict a, TVerdict b);

// One thing /status found, the source of one line. A finding with the weight InEffect
// informs and never moves the verdict.
struct TFinding {
  const char* Code = "";  // stable, for scripts: the administrators' guide lists each
  TVerdict Weight = TVerdict::InEffect;
  std::string Key;  // below HKLM; empty where the finding comes from the service manager
  std::vector<std::pair<std::string, TValueRead>> Values;  // what it comes from, as read
  std::string Text;                                        // the line, in English
  std::string Cause;  // the verdict line's words when this finding leads it
  // When this finding leads: the verdict's own words in place of its row's Head and Advice,
  // for a cause whose row would say the wrong thing (empty: the row's).
  std::string Head = {};
  std::string Advice = {};
};

struct TStatusReport {
  std::vector<TFinding> Findings;
  TVerdict Verdict = TVerdict::InEffect;
  std::string Cause;  // the leading finding's words
  std::string Head;   // the verdict's head: the leading finding's, else its row's
  std::string Advice = {};

  int ExitCode() const { return RowOf(Verdict).ExitCode; }
  std::string VerdictLine() const;
  // Each finding's line, then the verdict line, each ended by CR LF.
  std::string Text() const;
  // The verdict and what to do first, then the findings with a blank line between them.
  std::string DialogText() const;
};

// The verdict is the heaviest weight; the cause is the first finding of that weight.
TStatusReport ReportOf(std::vector<TFinding> findings);
