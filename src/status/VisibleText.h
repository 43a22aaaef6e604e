// Text that comes from outside the program (a service path, a registry string, a name or a
// message of the system) shown so that it cannot pass for the report's own lines, reorder
// them or hide in them: the characters a terminal or a renderer acts on instead of showing,
// or shows as nothing, are written as "\u001b" and the like, and bytes that are no UTF-8 as
// U+FFFD.
#pragma once

#include <cstddef>
#include <string>

// Returns the length of the well-formed UTF-8 sequence at text[i] (1 for ASCII), or 0 if
// there is none (overlong forms, surrogates and code points past U+10FFFF are not
// well-formed).
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i);

// Returns the code point of the well-formed sequence of `length` bytes at text[i].
char32_t Utf8CodePoint(const std::string& text, std::size_t i, std::size_t length);

// Returns true iff the report escapes c wherever it stands: C0 controls, DEL, C1 controls
// (U+0080-U+009F), every format character (general category Cf: the bidirectional controls,
// the zero-width characters, U+00AD, U+FEFF, U+180E, the tag characters among them), the
// line and paragraph separators (U+2028, U+2029), the Hangul fillers (U+115F, U+1160,
// U+3164, U+FFA0), U+034F COMBINING GRAPHEME JOINER, the variation selectors (U+FE00-U+FE0F,
// U+E0100-U+E01EF) and the whole tag block (U+E0000-U+E007F). A terminal moves, clears or
// recolours on the first three, a renderer reorders on the bidi controls, a parser of lines
// may break on the separators, and the rest show as nothing, so that two texts that differ
// look alike.
bool IsHiddenCharacter(char32_t codePoint);

// How many combining marks in a row are shown as they are. Vietnamese puts two on one letter,
// pointed and accented Hebrew up to four, and so do most Tibetan stacks; longer runs are
// drawn over the lines above and below ("Zalgo" text), so each mark after the fourth is
// escaped.
inline constexpr std::size_t CombiningMarksShown = 4;

// Returns "\u" and four lowercase hex digits, the form both the text report and JSON use;
// a code point past U+FFFF as its UTF-16 pair of such escapes, as JSON writes it.
std::string UnicodeEscape(char32_t codePoint);

// The combining marks just before where AppendVisible goes on.
struct TVisibleRun {
  std::size_t Marks = 0;
};

// Appends the character at text[i] as Visible shows it; returns the index after it. The run
// counts the combining marks before it and is moved on.
std::size_t AppendVisible(const std::string& text, std::size_t i, std::string& out,
                          TVisibleRun& run);

// Returns the text with every hidden character and every combining mark after the first
// CombiningMarksShown of a run as UnicodeEscape, and every byte that is no UTF-8 as U+FFFD.
// Line breaks are controls too: whoever joins lines adds its own after this.
std::string Visible(const std::string& text);
