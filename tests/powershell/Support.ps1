# This file holds what the Pester tests of packaging/intune share, and every test file
# dot-sources it: the shipped scripts' paths, stubs for the Windows-only commands they call, a
# stand-in for Quiventhalmor.exe that prints a given report and ends with a given code,
# reports in the shape of /status /json, and a runner that keeps a script's every output
# stream apart from its exit code.

$Repo = (Resolve-Path (Join-Path $PSScriptRoot '../..')).Path
# The scripts as they ship: scripts/test-powershell.sh splices them once into QUIV_INTUNE_DIR;
# a run without it (Invoke-Pester by hand) splices them here.
$Splice = Join-Path $Repo 'scripts/splice-intune.sh'
$Shipped = $env:QUIV_INTUNE_DIR
if (-not $Shipped) {
    $Shipped = Join-Path ([IO.Path]::GetTempPath()) "quiv-intune-$PID"
    bash $Splice $Shipped
    if ($LASTEXITCODE -ne 0) { throw "scripts/splice-intune.sh $Shipped failed" }
}
$Detect = Join-Path $Shipped 'Detect-Quiventhalmor.ps1'
$Remediate = Join-Path $Shipped 'Remediate-Quiventhalmor.ps1'
$StatusCmd = Join-Path $Shipped 'Status-Quiventhalmor.cmd'
$ServiceName = 'QuiventhalmorService'
$SettingsKey = 'SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
$ServiceKey = "SYSTEM\CurrentControlSet\Services\$ServiceName"

# Each command that exists only on Windows, and each of the scripts' own registry functions
# (which call .NET's Windows registry), is defined here with its parameters, because Mock can
# replace only a command that exists. Called without a mock, it fails loudly instead of
# touching anything.
$WindowsOnly = [ordered]@{
    'Get-Service' = '[string]$Name'; 'Set-Service' = '[string]$Name, [string]$StartupType'
    'Start-Service' = '[string]$Name'; 'Stop-Service' = '[string]$Name, [switch]$Force'; 'Resume-Service' = '[string]$Name'
    'Get-Acl' = '[string]$LiteralPath'; 'Get-AuthenticodeSignature' = '[string]$LiteralPath'
}
$shipped = [System.Management.Automation.Language.Parser]::ParseFile($Remediate, [ref]$null, [ref]$null)
foreach ($function in $shipped.FindAll({
            $args[0] -is [System.Management.Automation.Language.FunctionDefinitionAst] -and
            ($args[0].Name -like '*-QuivRegistry*' -or $args[0].Name -in 'Get-QuivProfileFolders', 'Get-QuivDriveType') }, $true)) {
    $WindowsOnly[$function.Name] = ($function.Parameters | ForEach-Object { $_.Extent.Text }) -join ', '
}
foreach ($name in $WindowsOnly.Keys) {
    if ($name -notlike '*-Quiv*' -and (Get-Command $name -ErrorAction SilentlyContinue)) { continue }
    $body = "param($($WindowsOnly[$name])) throw '$name is not mocked'"
    Set-Item "function:global:$name" ([scriptblock]::Create($body))
}

# Points every Program Files variable at the stand-in's folder below TestDrive, the only one
# the scripts may find, and returns it.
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

# The stand-in is a shell script named Quiventhalmor.exe in FOLDER/Quiventhalmor. Its run n
# prints out-n to standard output and err-n to standard error and ends with code-n; a run past
# the last given repeats the last. It keeps each run's arguments, one line each, in calls.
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

# Makes the stand-in in FOLDER/Quiventhalmor and returns its path. Each of Runs is a hashtable
# with Out (text, or $null for none), Code, and optionally Err.
function New-FakeProgram([string]$Folder, [object[]]$Runs) {
    $dir = Join-Path $Folder 'Quiventhalmor'
    New-Item -ItemType Directory -Force -Path $dir | Out-Null
    Get-ChildItem -Path $dir | Remove-Item -Force
    New-FakeProgramAt (Join-Path $dir 'Quiventhalmor.exe') $Runs
}

# Returns the arguments of each run of the stand-in at EXE.
function Get-FakeCalls([string]$Exe) {
    $calls = Join-Path (Split-Path $Exe) 'calls'
    if (Test-Path $calls) { @(Get-Content $calls) } else { @() }
}

# Runs a shipped script in this session, so that the caller's mocks apply to it, and returns
# Lines (what it wrote as output), Others (anything on another stream: errors, warnings, host
# output) and its ExitCode.
function Invoke-Shipped([string]$Script) {
    $global:LASTEXITCODE = $null
    $all = @(& $Script *>&1)
    [pscustomobject]@{
        Lines = @($all | Where-Object { $_ -is [string] })
        Others = @($all | Where-Object { $_ -isnot [string] })
        ExitCode = $LASTEXITCODE
    }
}

# New-Security returns the security of a file or folder as Get-Acl gives it, made from a
# short form of SDDL: "O:owner"
# (none when empty), then "D:NO_ACCESS_CONTROL" for no DACL at all, or entries in order,
# "(type;flags;rights;object GUID;inherited object GUID;SID)" with an optional ";(condition)"
# before the closing parenthesis. Types: A, D, OA, OD, XA, XD, ZA (callback object grant), AU
# (audit), AL (alarm), or a number such as 0x11; flags: OI, CI, NP, IO, ID; rights: hex, or FA
# FR FW FX GA GR GW GX SD WD WO (winnt.h's values); SIDs: SY BA BU AU WD AN CO OW, TI for
# TrustedInstaller, or S-1-... The object offers what the scripts read of a
# FileSystemSecurity, GetSecurityDescriptorBinaryForm: a self-relative descriptor laid out as
# Windows keeps it (MS-DTYP 2.4.6), each entry with its header, mask, for the object kinds
# their flags and GUIDs, the SID, and for a callback kind with a condition the condition's
# bytes after the SID ("artx" and the text), each entry a multiple of four bytes long.
$TestSids = @{
    SY = 'S-1-5-18'; BA = 'S-1-5-32-544'; BU = 'S-1-5-32-545'; AU = 'S-1-5-11'; WD = 'S-1-1-0'; AN = 'S-1-5-7'
    CO = 'S-1-3-0'; OW = 'S-1-3-4'; TI = 'S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464'
}
$TestRights = @{
    FA = '1F01FF'; FR = '120089'; FW = '120116'; FX = '1200A0'; GA = '10000000'; GR = '80000000'; GW = '40000000'
    GX = '20000000'; SD = '10000'; WD = '40000'; WO = '80000'
}
$TestAceTypes = @{ A = 0; D = 1; AU = 2; AL = 3; OA = 5; OD = 6; XA = 9; XD = 10; ZA = 11 }
function Resolve-TestSid([string]$Sid) { if ($TestSids.ContainsKey($Sid)) { $TestSids[$Sid] } else { $Sid } }

function ConvertTo-TestNumber([int64]$Value, [int]$Size) { for ($i = 0; $i -lt $Size; $i++) { [byte](($Value -shr (8 * $i)) -band 255) } }

function ConvertTo-SidBytes([string]$Sid) {
    $parts = $Sid.Split('-')
    $subs = @($parts | Select-Object -Skip 3)
    [byte][int]$parts[1]
    [byte]$subs.Count
    $authority = [int64]$parts[2]
    for ($i = 5; $i -ge 0; $i--) { [byte](($authority -shr (8 * $i)) -band 255) }
    foreach ($sub in $subs) { ConvertTo-TestNumber ([int64]$sub) 4 }
}

function ConvertTo-AceBytes([string]$Type, [string]$Flags, [string]$Rights, [string]$Object, [string]$Inherited, [string]$Sid, [string]$Condition) {
    $number = if ($Type.StartsWith('0x')) { [Convert]::ToInt32($Type.Substring(2), 16) } else { $TestAceTypes[$Type] }
    $flagBits = 0
    foreach ($pair in @([regex]::Matches($Flags, '..') | ForEach-Object Value)) {
        $flagBits = $flagBits -bor @{ OI = 1; CI = 2; NP = 4; IO = 8; ID = 16 }[$pair]
    }
    [int64]$mask = 0
    if ($Rights.StartsWith('0x')) { $mask = [Convert]::ToInt64($Rights.Substring(2), 16) } else {
        for ($i = 0; $i -lt $Rights.Length; $i += 2) { $mask = $mask -bor [Convert]::ToInt64($TestRights[$Rights.Substring($i, 2)], 16) }
    }
    $body = @(ConvertTo-TestNumber $mask 4)
    if (@(5, 6, 7, 8, 11, 12, 15, 16) -contains $number) {
        $objectFlags = $(if ($Object) { 1 } else { 0 }) + $(if ($Inherited) { 2 } else { 0 })
        $body += ConvertTo-TestNumber $objectFlags 4
        if ($Object) { $body += ([guid]$Object).ToByteArray() }
        if ($Inherited) { $body += ([guid]$Inherited).ToByteArray() }
    }
    $body += ConvertTo-SidBytes (Resolve-TestSid $Sid)
    if ($Condition) { $body += [byte[]][char[]]'artx' + [Text.Encoding]::Unicode.GetBytes($Condition) }
    while (($body.Count + 4) % 4) { $body += [byte]0 }
    [byte]$number
    [byte]$flagBits
    ConvertTo-TestNumber ($body.Count + 4) 2
    $body
}

function New-Security([string]$Sddl) {
    $owner = if ($Sddl -match "^O:([^(D ]*)") { Resolve-TestSid $Matches[1] } else { "" }
    $pattern = '\(([A-Z]+|0x[0-9a-fA-F]+);([A-Z]*);([^;]+);([^;]*);([^;]*);([^;)]+)(?:;\(([^)]*)\))?\)'
    $aces = @()
    $count = 0
    foreach ($m in [regex]::Matches($Sddl, $pattern)) {
        $g = $m.Groups
        $aces += ConvertTo-AceBytes $g[1].Value $g[2].Value $g[3].Value $g[4].Value $g[5].Value $g[6].Value $g[7].Value
        $count++
    }
    $ownerBytes = @(if ($owner) { ConvertTo-SidBytes $owner })
    $hasDacl = -not $Sddl.Contains('D:NO_ACCESS_CONTROL')
    # SE_SELF_RELATIVE, and SE_DACL_PRESENT with a DACL.
    $control = 32768 + $(if ($hasDacl) { 4 } else { 0 })
    $daclAt = if ($hasDacl) { 20 + $ownerBytes.Count } else { 0 }
    $bytes = @([byte]1, [byte]0) + @(ConvertTo-TestNumber $control 2) + @(ConvertTo-TestNumber $(if ($owner) { 20 } else { 0 }) 4) +
    @(ConvertTo-TestNumber 0 4) + @(ConvertTo-TestNumber 0 4) + @(ConvertTo-TestNumber $daclAt 4) + $ownerBytes
    if ($hasDacl) {
        $bytes += @([byte]2, [byte]0) + @(ConvertTo-TestNumber (8 + $aces.Count) 2) + @(ConvertTo-TestNumber $count 2) + @([byte]0, [byte]0) + $aces
    }
    $security = [pscustomobject]@{ Sddl = $Sddl; Bytes = [byte[]]$bytes }
    $security | Add-Member ScriptMethod GetSecurityDescriptorBinaryForm { , $this.Bytes }
    $security
}

# What Program Files has on Windows: SYSTEM, Administrators and TrustedInstaller in full,
# Users may read and run.
$SafeSddl = 'O:TI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;FA;;;TI)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)'

# Makes every path safe, on a fixed drive and in no profile, for a test about something else.
function Use-SafeLocation {
    Mock Get-Acl { New-Security $SafeSddl }
    Mock Get-QuivProfileFolders { }
    Mock Get-QuivDriveType { 'Fixed' }
}

# Makes New-FakeProgram's stand-in at exactly EXE, anywhere, for a program part read from an
# ImagePath, and returns EXE. Its calls file lies beside it.
function New-FakeProgramAt([string]$Exe, [object[]]$Runs) {
    $dir = Split-Path -Parent $Exe
    New-Item -ItemType Directory -Force -Path $dir | Out-Null
    Set-Content -LiteralPath $Exe -Value $FakeBody -NoNewline
    chmod +x $Exe
    for ($i = 0; $i -lt $Runs.Count; $i++) {
        $n = $i + 1
        Set-Content -LiteralPath (Join-Path $dir "code-$n") -Value $Runs[$i].Code
        if ($null -ne $Runs[$i].Out) { Set-Content -LiteralPath (Join-Path $dir "out-$n") -Value $Runs[$i].Out -NoNewline }
        if ($Runs[$i].Err) { Set-Content -LiteralPath (Join-Path $dir "err-$n") -Value $Runs[$i].Err }
    }
    $Exe
}
