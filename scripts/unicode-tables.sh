#!/usr/bin/env bash
# Writes src/status/UnicodeTables.cpp from the Unicode Character Database's
# DerivedGeneralCategory.txt (Debian's unicode-data package installs it): the code point ranges
# of general category Cf (format characters) and of the combining marks (Mn, Mc, Me). The
# program's list of what /status escapes takes these two facts from there and nowhere else.
# Run it again when Unicode adds characters: scripts/unicode-tables.sh [DerivedGeneralCategory.txt]
set -euo pipefail

data=${1:-/usr/share/unicode/extracted/DerivedGeneralCategory.txt}
out="$(dirname "$0")/../src/status/UnicodeTables.cpp"
[ -r "$data" ] || { echo "unicode-tables.sh: no $data (apt-get install unicode-data)" >&2; exit 1; }
version=$(head -n 1 "$data" | sed 's/^# *//')

# Prints the ranges of the categories named by the regex, merged where they touch, one
# "{0xFIRST, 0xLAST}," a line.
ranges() {  # category-regex
  local range category first last
  sed -n 's/^\([0-9A-F.]*\) *; *\([A-Za-z]*\) .*/\1 \2/p' "$data" |
    while read -r range category; do
      [[ $category =~ ^($1)$ ]] || continue
      first=${range%%..*}
      last=${range##*..}
      echo "$((16#$first)) $((16#$last))"
    done | sort -n -k1,1 | awk '
    NR == 1 { a = $1; b = $2; next }
    $1 == b + 1 { b = $2; next }
    { printf "    {0x%04X, 0x%04X},\n", a, b; a = $1; b = $2 }
    END { if (NR) printf "    {0x%04X, 0x%04X},\n", a, b }'
}

{
  cat <<HEAD
// Written by scripts/unicode-tables.sh from $version: change that, not this.
#include "status/UnicodeTables.h"

#include <algorithm>
#include <iterator>

namespace {

struct TRange {
  char32_t First, Last;
};

// General category Cf.
constexpr TRange FormatCharacters[] = {
HEAD
  ranges Cf
  cat <<MID
};

// General categories Mn, Mc and Me.
constexpr TRange CombiningMarks[] = {
MID
  ranges 'Mn|Mc|Me'
  cat <<'TAIL'
};

template <std::size_t N>
bool InRanges(const TRange (&ranges)[N], char32_t c) {
  const auto* after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                       [](char32_t v, const TRange& r) { return v < r.First; });
  return after != std::begin(ranges) && c <= std::prev(after)->Last;
}

}  // namespace

bool IsFormatCharacter(char32_t c) { return InRanges(FormatCharacters, c); }

bool IsCombiningMark(char32_t c) { return InRanges(CombiningMarks, c); }
TAIL
} >"$out"
clang-format -i "$out"
echo "unicode-tables.sh: $out from $version"
