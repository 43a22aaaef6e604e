// An assertion that stays in the shipped program: a failed check raises EAssertionFailed
// naming the source file (without its folder) and the line of the check.
#pragma once

[[noreturn]] void AssertionFailed(const char* file, int line);

#define QUIV_ASSERT(condition) ((condition) ? void(0) : ::AssertionFailed(__FILE__, __LINE__))
