#!/usr/bin/env bash
# Writes the two tables of Unicode's characters that the escaping of text from outside needs,
# from the Unicode Character Database's DerivedGeneralCategory.txt (Debian's unicode-data
# package installs it): the code point ranges of general category Cf (format characters) and of
# the combining marks (Mn, Mc, Me). It writes them in the form each reader takes:
#   src/status/UnicodeTables.cpp, the exe's tables;
#   the lines of packaging/intune/Quiventhalmor-Common.ps1 between its "# Begin: written by
#   scripts/unicode-tables.sh" and "# End: written by scripts/unicode-tables.sh" lines, where the
#   Intune scripts also find the exe's own further hidden ranges (HiddenRanges in
#   src/status/VisibleText.cpp) and how many combining marks in a row it shows
#   (CombiningMarksShown in src/status/VisibleText.h), copied from there.
# So the exe and the scripts escape the same characters, and each fact stands in one source.
# Run it again when Unicode adds characters or the exe's list changes:
#   scripts/unicode-tables.sh [DerivedGeneralCategory.txt]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
data=${1:-/usr/share/unicode/extracted/DerivedGeneralCategory.txt}
out="$root/src/status/UnicodeTables.cpp"
common="$root/packaging/intune/Quiventhalmor-Common.ps1"
readonly BEGIN='# Begin: written by scripts/unicode-tables.sh; do not change by hand.'
readonly END='# End: written by scripts/unicode-tables.sh.'

die() {
  echo "unicode-tables.sh: $*" >&2
  exit 1
}
[ -r "$data" ] || die "no $data (apt-get install unicode-data)"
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

# Prints the "{0xFIRST, 0xLAST}," lines of standard input as a PowerShell array of first and
# last code points named NAME, four ranges a line.
powershell_array() {  # name
  echo "\$$1 = @("
  tr -d '{},' | awk '
    { line = line (n++ % 4 ? ",  " : "    ") $1 ", " $2 }
    n % 4 == 0 { print line; line = "" }
    END { if (line != "") print line }'
  echo ')'
}

cpp_ranges_of() {  # table-name file
  sed -n "/ $1\\[\\] = {/,/^};/p" "$2" | grep -o '{0x[0-9A-Fa-f]*, 0x[0-9A-Fa-f]*}' | sed 's/$/,/'
}

hidden=$(cpp_ranges_of HiddenRanges "$root/src/status/VisibleText.cpp")
[ -n "$hidden" ] || die "src/status/VisibleText.cpp holds no HiddenRanges table"
shown=$(sed -n 's/^inline constexpr std::size_t CombiningMarksShown = \([0-9]*\);$/\1/p' \
  "$root/src/status/VisibleText.h")
[ -n "$shown" ] || die "src/status/VisibleText.h holds no CombiningMarksShown"
for marker in "$BEGIN" "$END"; do
  count=$(grep -cxF -- "$marker" "$common" || true)
  [ "$count" -eq 1 ] || die "$common holds the line '$marker' $count times, not once"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
  cat <<HEAD
// Written by scripts/unicode-tables.sh from $version; do not change by hand.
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
} | clang-format --assume-filename="$out" >"$work/UnicodeTables.cpp"

{
  echo "# From $version and src/status/VisibleText.cpp and .h."
  powershell_array HiddenRanges <<<"$hidden"
  ranges Cf | powershell_array FormatCharacters
  ranges 'Mn|Mc|Me' | powershell_array CombiningMarks
  echo "\$CombiningMarksShown = $shown"
} >"$work/region"
awk -v begin="$BEGIN" -v end="$END" -v region="$work/region" '
  $0 == begin { print; while ((getline line < region) > 0) print line; skip = 1; next }
  $0 == end { skip = 0 }
  !skip { print }' "$common" >"$work/common"

cat "$work/UnicodeTables.cpp" >"$out"
cat "$work/common" >"$common"
echo "unicode-tables.sh: $out and $common from $version"
