// Two properties of Unicode's characters that /status's escaping needs, taken from the Unicode
// Character Database by scripts/unicode-tables.sh (UnicodeTables.cpp says which version).
#pragma once

// Returns true iff c is a format character (general category Cf): invisible, yet it changes
// how the text around it is shown, joined or ordered.
bool IsFormatCharacter(char32_t c);

// Returns true iff c is a combining mark (general category Mn, Mc or Me), drawn onto the
// character before it.
bool IsCombiningMark(char32_t c);
