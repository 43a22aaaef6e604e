# What the Pester tests of packaging/intune share: the shipped scripts' paths, stubs for the
# Windows-only commands they call, a stand-in for Quiventhalmor.exe that prints a given
# report and ends with a given code, reports in the shape of /status /json, and a runner
# that keeps a script's every output stream apart from its exit code. Dot-sourced.

$Repo = (Resolve-Path (Join-Path $PSScriptRoot '../..')).Path
$Detect = Join-Path $Repo 'packaging/intune/Detect-Quiventhalmor.ps1'
$Remediate = Join-Path $Repo 'packaging/intune/Remediate-Quiventhalmor.ps1'
$StatusCmd = Join-Path $Repo 'packaging/intune/Status-Quiventhalmor.cmd'
$ServiceName = 'QuiventhalmorService'
$SettingsKey = 'SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
$ServiceKey = "SYSTEM\CurrentControlSet\Services\$ServiceName"

# Commands that exist only on Windows, and the scripts' own registry functions (which call
# .NET's Windows registry): each must be there, with its parameters, for Mock to replace it,
# and one that a test forgot to mock fails loudly instead of touching anything.
$WindowsOnly = [ordered]@{
    'Get-Service' = '[string]$Name'; 'Set-Service' = '[string]$Name, [string]$StartupType'
    'Start-Service' = '[string]$Name'; 'Resume-Service' = '[string]$Name'
}
$shipped = [System.Management.Automation.Language.Parser]::ParseFile($Remediate, [ref]$null, [ref]$null)
foreach ($function in $shipped.FindAll({
            $args[0] -is [System.Management.Automation.Language.FunctionDefinitionAst] -and
            $args[0].Name -like '*-QuivRegistryValue' }, $true)) {
    $WindowsOnly[$function.Name] = ($function.Parameters | ForEach-Object { $_.Extent.Text }) -join ', '
}
foreach ($name in $WindowsOnly.Keys) {
    if ($name -like '*-Service' -and (Get-Command $name -ErrorAction SilentlyContinue)) { continue }
    $body = "param($($WindowsOnly[$name])) throw '$name is not mocked'"
    Set-Item "function:global:$name" ([scriptblock]::Create($body))
}

# The only Program Files folder the scripts may find: the stand-in's, below TestDrive.
function Use-FakeProgramFiles {
    $folder = Join-Path $TestDrive 'Program Files'
    $env:ProgramW6432 = $folder
    ${env:ProgramFiles(x86)} = $null
    $env:ProgramFiles = $null
    $folder
}

# The verdicts as /status names them, by exit code.
$VerdictWord = @{ 0 = 'in-effect'; 1 = 'unchecked'; 2 = 'not-in-effect'; 3 = 'deadline'; 4 = 'policy-override' }
$VerdictHead = @{
    0 = 'in effect'; 1 = 'could not be checked'; 2 = 'not in effect'
    3 = 'in effect, but a deadline can force a restart'; 4 = 'not in effect because of a policy'
}

function New-Finding([string]$Code, [string]$Weight, [string]$Text, $Key = $null, [object[]]$Values = @()) {
    [ordered]@{ code = $Code; weight = $Weight; key = $Key; values = @($Values); text = $Text }
}

function New-HoursValue([string]$Name, [string]$Type, [int]$Size) {
    [ordered]@{ name = $Name; type = $Type; size = $Size; data = $null }
}

# A report as /status /json writes it (src/status/StatusJson.cpp).
function New-Report([int]$ExitCode, [object[]]$Findings = @(), [string]$Cause = '',
    [string]$State = 'running', [string]$StartType = 'automatic start', $Registered = $true) {
    $line = "Verdict: $($VerdictHead[$ExitCode])" + $(if ($Cause) { ": $Cause" } else { '' }) +
    " (exit code $ExitCode)."
    $report = [ordered]@{
        schema = 1; verdict = $VerdictWord[$ExitCode]; exitCode = $ExitCode; verdictLine = $line
        service = [ordered]@{
            name = $ServiceName; registered = $Registered; state = $State; startType = $StartType
            program = 'C:\Program Files\Quiventhalmor\Quiventhalmor.exe'; programIsThisExe = $true
            win32ExitCode = 0; serviceExitCode = 0
        }
        activeHours = [ordered]@{ key = "HKLM\$SettingsKey"; values = @() }
        findings = @(@(New-Finding 'service-running' 'none' "Service ${ServiceName}: $State.") + $Findings)
    }
    $report | ConvertTo-Json -Depth 8
}

# The stand-in: a shell script named Quiventhalmor.exe in FOLDER/Quiventhalmor. Run n prints
# out-n to standard output and err-n to standard error and ends with code-n; a run past the
# last given repeats the last. Each run's arguments are kept, one line each, in calls.
$FakeBody = @'
#!/bin/sh
dir=$(dirname "$0")
echo "$*" >>"$dir/calls"
n=$(wc -l <"$dir/calls")
while [ "$n" -gt 1 ] && [ ! -e "$dir/code-$n" ]; do n=$((n - 1)); done
[ ! -e "$dir/out-$n" ] || cat "$dir/out-$n"
[ ! -e "$dir/err-$n" ] || cat "$dir/err-$n" >&2
exit "$(cat "$dir/code-$n")"
'@

# Runs: hashtables with Out (text, or $null for none), Code, and optionally Err.
function New-FakeProgram([string]$Folder, [object[]]$Runs) {
    $dir = Join-Path $Folder 'Quiventhalmor'
    New-Item -ItemType Directory -Force -Path $dir | Out-Null
    Get-ChildItem -Path $dir | Remove-Item -Force
    $exe = Join-Path $dir 'Quiventhalmor.exe'
    Set-Content -LiteralPath $exe -Value $FakeBody -NoNewline
    chmod +x $exe
    for ($i = 0; $i -lt $Runs.Count; $i++) {
        $run = $Runs[$i]
        $n = $i + 1
        Set-Content -LiteralPath (Join-Path $dir "code-$n") -Value $run.Code
        if ($null -ne $run.Out) { Set-Content -LiteralPath (Join-Path $dir "out-$n") -Value $run.Out -NoNewline }
        if ($run.Err) { Set-Content -LiteralPath (Join-Path $dir "err-$n") -Value $run.Err }
    }
    return $exe
}

# The arguments of each run of the stand-in beside EXE.
function Get-FakeCalls([string]$Exe) {
    $calls = Join-Path (Split-Path $Exe) 'calls'
    if (Test-Path $calls) { @(Get-Content $calls) } else { @() }
}

# Runs a shipped script in this session, so that the caller's mocks apply to it. Lines: what
# it wrote as output; Others: anything on another stream (errors, warnings, host output).
function Invoke-Shipped([string]$Script) {
    $global:LASTEXITCODE = $null
    $all = @(& $Script *>&1)
    [pscustomobject]@{
        Lines = @($all | Where-Object { $_ -is [string] })
        Others = @($all | Where-Object { $_ -isnot [string] })
        ExitCode = $LASTEXITCODE
    }
}
