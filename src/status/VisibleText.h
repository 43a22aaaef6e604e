// Text that comes from outside the program (a service path, a registry string, a name or a
// message of the system) shown so that it cannot pass for the report's own lines or
// reorder them: the characters a terminal or a renderer acts on instead of showing are
// written as "\u001b" and the like, and bytes that are no UTF-8 as U+FFFD.
#pragma once

#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence at text[i] (1 for ASCII), or 0 if there is
// none (overlong forms, surrogates and code points past U+10FFFF are not well-formed).
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i);

// The code point of the well-formed sequence of `length` bytes at text[i].
char32_t Utf8CodePoint(const std::string& text, std::size_t i, std::size_t length);

// C0 controls, DEL, C1 controls (U+0080-U+009F), the bidirectional controls (U+200E,
// U+200F, U+061C, U+202A-U+202E, U+2066-U+2069) and the line and paragraph separators
// (U+2028, U+2029): a terminal moves, clears or recolours on the first three (ESC, and
// U+009B, the one-character CSI), a renderer reorders on the bidi controls, and a parser of
// lines may break on the separators.
bool IsHiddenControl(char32_t codePoint);

// "\u" and four lowercase hex digits: the form both the text report and JSON use.
std::string UnicodeEscape(char32_t codePoint);

// Appends the character at text[i] as Visible shows it; returns the index after it.
std::size_t AppendVisible(const std::string& text, std::size_t i, std::string& out);

// The text with every hidden control as UnicodeEscape and every byte that is no UTF-8 as
// U+FFFD. Line breaks are controls too: whoever joins lines adds its own after this.
std::string Visible(const std::string& text);
