# shellcheck shell=bash
# Where PowerShell 7 and Pester come from and go to, for scripts/install-deps.sh (which
# installs them) and scripts/test-powershell.sh (which runs the Pester tests of the Intune
# scripts with them). Sourced, never run; it sets no shell options of its own.
#
#   PWSH_VERSION, PESTER_VERSION  what is installed: pwsh as a .NET global tool, Pester as a
#                                 NuGet package (7.7 may want a newer .NET than the SDK here)
#   PWSH_TOOLS                    the folder of .NET global tools, where pwsh lands
#   PESTER_PACKAGES               the NuGet packages folder Pester is restored into
#   PESTER_MODULE                 the module file inside it
#   PESTER_UNAVAILABLE            a file with one line, written when installing failed: why
#   powershell_path               puts PWSH_TOOLS on PATH, quiets the .NET CLI
#   pwsh_installed                whether pwsh PWSH_VERSION is the installed global tool
#   pester_restore                restores Pester through a tiny project of one PackageDownload

# shellcheck disable=SC2034 # for the scripts that source this
{
  PWSH_VERSION=7.6.9
  PESTER_VERSION=5.7.1
  PWSH_TOOLS="$HOME/.dotnet/tools"
  PESTER_PACKAGES="${QUIV_PESTER_PACKAGES:-$HOME/.cache/quiventhalmor/nuget}"
  PESTER_MODULE="$PESTER_PACKAGES/pester/$PESTER_VERSION/tools/Pester.psd1"
  PESTER_UNAVAILABLE="$PESTER_PACKAGES/unavailable.txt"
}

powershell_path() {
  case ":$PATH:" in *":$PWSH_TOOLS:"*) ;; *) export PATH="$PATH:$PWSH_TOOLS" ;; esac
  export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
  export POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off
}

pwsh_installed() {
  dotnet tool list --global 2>/dev/null | grep -qiE "^powershell +${PWSH_VERSION//./\\.} "
}

# The project is made where the packages go, so that restoring leaves nothing in the tree.
# It targets the SDK's own framework: a restore needs one, and nothing is built.
pester_restore() {
  local project="$PESTER_PACKAGES/restore/PesterDownload.csproj"
  mkdir -p "${project%/*}"
  cat >"$project" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>net\$(BundledNETCoreAppTargetFrameworkVersion)</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageDownload Include="Pester" Version="[$PESTER_VERSION]" />
  </ItemGroup>
</Project>
PROJECT
  dotnet restore "$project" --packages "$PESTER_PACKAGES" && [ -f "$PESTER_MODULE" ]
}
