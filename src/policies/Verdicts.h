// What a finding weighs and what the verdicts are: the verdicts in their one order of weight,
// each with its exit code and its words, the findings that weigh on them, and how a list of
// findings is weighed. The policy rules, the service's hourly check and /status's report all
// weigh by these; the rules that make findings include this, never the reverse.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "policies/RegistryReadings.h"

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

// The weighing of a list of findings: the verdict is the heaviest weight; the cause, head and
// advice are the first finding's of that weight (its row's head and advice where it has none).
struct TWeighing {
  TVerdict Verdict = TVerdict::InEffect;
  const TFinding* Leading = nullptr;  // into the list weighed; null when in effect
  std::string Cause, Head, Advice;
};

TWeighing Weigh(const std::vector<TFinding>& findings);

// "Verdict: <head>: <cause> (exit code N).", the one wording of a verdict line.
std::string VerdictLine(TVerdict verdict, const std::string& head, const std::string& cause);
