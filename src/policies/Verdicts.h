// The verdicts in their one order of weight, each with its exit code and words; the findings
// that weigh on them; and how a list of findings is weighed. The policy rules, the service's
// hourly check and the report of /status all weigh by these. The rules that make findings
// include this header, never the reverse.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "policies/RegistryReadings.h"

// The verdicts, lightest first; a report's verdict is the heaviest weight among its findings.
// A policy that overrides the active hours outweighs a cause the service fixes, because
// starting the service would not help. A known "not in effect" outweighs what could not be
// read, and that outweighs a deadline.
enum class TVerdict { InEffect, Deadline, Unchecked, NotInEffect, PolicyOverride };

// One row per verdict. These rows are the only place that maps verdicts to exit codes and words.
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
  const char* Code = "";  // stable for scripts; the administrators' guide lists every code
  TVerdict Weight = TVerdict::InEffect;
  std::string Key;  // below HKLM; empty where the finding comes from the service manager
  std::vector<std::pair<std::string, TValueRead>> Values;  // what it comes from, as read
  std::string Text;                                        // the line, in English
  std::string Cause;  // the verdict line's words when this finding leads it
  // The words that replace the verdict row's Head and Advice when this finding leads, for a
  // cause that the row's words would misstate. Empty strings keep the row's words.
  std::string Head = {};
  std::string Advice = {};
};

// The weighing of a list of findings. The verdict is the heaviest weight. The cause, head and
// advice are those of the first finding of that weight; where that finding has no head or
// advice of its own, the verdict row's stand instead.
struct TWeighing {
  TVerdict Verdict = TVerdict::InEffect;
  const TFinding* Leading = nullptr;  // points into the list weighed; null when in effect
  std::string Cause, Head, Advice;
};

TWeighing Weigh(const std::vector<TFinding>& findings);

// Returns the verdict line in its one wording: "Verdict: <head>: <cause> (exit code N)."
std::string VerdictLine(TVerdict verdict, const std::string& head, const std::string& cause);
