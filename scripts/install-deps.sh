#!/usr/bin/env bash
# Installs what building and testing Quiventhalmor needs on a Debian 12 machine.
# Quick when everything is there already: it only asks apt for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-format libfuzzer-14-dev libclang-rt-14-dev valgrind shellcheck
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 wine32:i386
  xvfb xdotool imagemagick
  faketime libfaketime:i386
  wixl msitools osslsigncode openssl zip unzip
  nlohmann-json3-dev jq python3-yaml python3-jsonschema
  # The release: the Intune packages' encryption, signing through a PKCS#11 token (OpenSSL's
  # engine; SoftHSM2 for the tests), and the SPDX licence and exception lists the SBOM's
  # expressions are checked against.
  python3-cryptography libengine-pkcs11-openssl softhsm2 node-spdx-license-ids node-spdx-exceptions
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# wine32 is an i386 package: the architecture must be known to dpkg first.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every Debian package is installed"
else
  echo "install-deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# PowerShell 7 and Pester, for the tests of the Intune scripts (scripts/test-powershell.sh),
# from NuGet: the .NET SDK's `dotnet` installs pwsh as a global tool and restores Pester.
# Without a registry that answers, one line says so and the PowerShell tests report
# themselves as skipped with that line, instead of failing the machine's set-up.
# shellcheck source=scripts/lib/powershell.sh
source "$(dirname "$0")/lib/powershell.sh"
powershell_path
rm -f "$PESTER_UNAVAILABLE"
powershell_unavailable() {  # why
  echo "install-deps: $1: the PowerShell tests will be skipped"
  mkdir -p "$PESTER_PACKAGES"
  echo "$1" >"$PESTER_UNAVAILABLE"
}
if ! command -v dotnet >/dev/null; then
  powershell_unavailable "no .NET SDK (dotnet), which installs pwsh and Pester"
elif ! pwsh_installed && ! { dotnet tool uninstall --global PowerShell >/dev/null 2>&1 || true
  dotnet tool install --global PowerShell --version "$PWSH_VERSION" >/dev/null; }; then
  powershell_unavailable "no NuGet registry reachable: PowerShell $PWSH_VERSION could not be installed"
elif [ ! -f "$PESTER_MODULE" ] && ! pester_restore >/dev/null; then
  powershell_unavailable "no NuGet registry reachable: Pester $PESTER_VERSION could not be restored"
else
  echo "install-deps: PowerShell $PWSH_VERSION and Pester $PESTER_VERSION are installed"
fi

# Microsoft's SBOM tool, a .NET global tool from NuGet, which the package test runs on the
# release's SPDX document; without it that one check reports itself as skipped.
readonly SBOM_TOOL_VERSION=4.1.13
if ! command -v dotnet >/dev/null; then
  echo "install-deps: no .NET SDK (dotnet): Microsoft's SBOM tool not installed, its check will be skipped"
elif dotnet tool list --global | grep -qi "^microsoft.sbom.dotnettool *$SBOM_TOOL_VERSION"; then
  echo "install-deps: Microsoft's SBOM tool $SBOM_TOOL_VERSION is installed"
elif dotnet tool install --global Microsoft.Sbom.DotNetTool --version "$SBOM_TOOL_VERSION" >/dev/null; then
  echo "install-deps: installed Microsoft's SBOM tool $SBOM_TOOL_VERSION"
else
  echo "install-deps: no NuGet registry reachable: Microsoft's SBOM tool not installed, its check will be skipped"
fi
