// What the simulated process shows and writes: dialogs on the desktop, standard output and
// error, and the system's own texts (a German system's).
#pragma once

#include <string>
#include <vector>

#include "os/Os.h"

namespace Sim {

struct TDialog {
  std::string Caption;
  std::string Text;
  Os::TDialogKind Kind = Os::TDialogKind::Error;
};

// Where standard output leads: None is no handle at all, and Console is a character device
// (the NUL device or a console).
enum class TOutput { None, Console, File, Pipe };

// ---- Knobs -------------------------------------------------------------------------

std::vector<TDialog> Dialogs();
void SetInteractiveDesktop(bool interactive);
std::string StandardError();

void SetStandardOutput(TOutput output);
// Returns what was written to standard output, wherever it led.
std::string StandardOutput();

// ---- State -------------------------------------------------------------------------

struct TDisplay {
  bool InteractiveDesktop = true;
  std::vector<TDialog> Dialogs;
  TOutput Output = TOutput::None;
  std::string StandardOutput;
  std::string StandardError;
};

}  // namespace Sim
