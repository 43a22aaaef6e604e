# shellcheck shell=bash
# The identities of a release package, shared by scripts/package.sh (which gives them) and
# packaging/test-packages.sh (which checks them). Sourced, never run.

# One upgrade code for all versions and both architectures; it also names the product and
# package codes.
readonly QUIV_UPGRADE_CODE=A35849FF-DFBD-49AD-B39C-7A58870A33C6

# A name-based (version 5) UUID: the same name always gets the same code, without a table of
# GUIDs to keep by hand.
uuid5() { # namespace-uuid name
  local namespace=${1//-/} hex variant
  hex=$( {
    # shellcheck disable=SC2001 # each pair of hex digits becomes one \xHH escape
    printf '%b' "$(sed 's/../\\x&/g' <<<"$namespace")"
    printf '%s' "$2"
  } | sha1sum | cut -c1-32)
  variant=$(((16#${hex:16:1} & 3) | 8))
  printf '%s-%s-5%s-%x%s-%s\n' "${hex:0:8}" "${hex:8:4}" "${hex:13:3}" "$variant" \
    "${hex:17:3}" "${hex:20:12}" | tr a-f A-F
}

# The same version and architecture always get the same product code, so rebuilding a release
# gives the same product and a new version a new one.
quiv_product_code() { # version arch
  uuid5 "$QUIV_UPGRADE_CODE" "Quiventhalmor $1 $2"
}

# The package code (the summary information's revision number) names one package's bytes:
# Windows Installer takes two packages with one code for the same one. It follows from what
# the package holds, so a rebuild of the same commit gets the same code and another exe
# (another build, or the same one signed) another; so does another package source or
# packaging script (tables changed without a new exe or version), another licence, other
# notices or other Add/Remove Programs links.
quiv_package_code() { # version arch exe notices [source-url]
  local digest top
  top=$(dirname "${BASH_SOURCE[0]}")/../..
  local -a files=("$3" "$4" "$top/packaging/Quiventhalmor.wxs" "$top/scripts/package.sh" "$top/LICENSE")
  local file
  for file in "${files[@]}"; do [ -f "$file" ] || return 1; done
  digest=$(cat "${files[@]}" | sha256sum | cut -d' ' -f1)
  uuid5 "$QUIV_UPGRADE_CODE" "Quiventhalmor package $1 $2 $digest${5:+ $5}"
}
