// System error texts and the EOSError raised for a failed system call.
#pragma once

#include <cstdint>
#include <string>

// The system's text for a code, without the trailing periods, blanks and line breaks.
std::string SysErrorMessage(std::uint32_t code);

// Returns "Systemfehler.  Code: N.", CR LF and the system's text for the code; for code 0,
// which names no error, it returns a text of its own.
std::string OSErrorText(std::uint32_t code);

[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(std::uint32_t code);

// The file name of a path, without its folders.
std::string ExtractFileName(const std::string& path);
