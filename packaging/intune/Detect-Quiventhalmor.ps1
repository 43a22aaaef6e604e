# Intune Remediations, detection script for Quiventhalmor. Run it as SYSTEM, from a 64-bit or
# a 32-bit PowerShell host, Windows PowerShell 5.1 or later.
#
# Ends with 0 only for the verdict "in effect" (exit code 0 of /status). Every other verdict
# (1 unchecked, 2 fixable, 3 deadline, 4 policy) and a report that is missing or cannot be
# read end with 1, "issue found": a PC whose protection a policy or a deadline has taken away
# counts as unprotected. Intune then runs the remediation script, which mends only 2.
# Writes exactly one line, nothing to standard error: the portal shows the last line of the
# output, at most 2,048 characters, and counts anything on standard error as a script error.
$ErrorActionPreference = 'Stop'
$ServiceName = 'QuiventhalmorService'
# Two characters below Intune's limit: the line's own CR LF counts as output too.
$MaxLine = 2046

# HKLM in the 64-bit view, where the service manager keeps the services, also from a 32-bit
# host. .NET, RegistryView: "If you request a 64-bit view on a 32-bit operating system, the
# returned keys will be in the 32-bit view." A REG_EXPAND_SZ comes back as stored.
function Get-QuivRegistryValue([string]$Path, [string]$Name) {
    $base = [Microsoft.Win32.RegistryKey]::OpenBaseKey('LocalMachine', 'Registry64')
    try {
        $key = $base.OpenSubKey($Path)
        if ($null -eq $key) { return $null }
        try { return $key.GetValue($Name, $null, 'DoNotExpandEnvironmentNames') } finally { $key.Close() }
    } finally { $base.Close() }
}

# The program the service manager starts: the registered ImagePath, expanded, its program
# part read as CreateProcessW reads a command line without quotes ("The system tries to
# interpret the possibilities in the following order": c:\program.exe, then c:\program
# files\sub.exe, ...). Microsoft does not say that the service manager reads ImagePath so;
# it is the reading that finds the program the service runs.
# Only without a registration the Program Files folders: the x64 package installs into the
# 64-bit one, the x86 package into Program Files (x86), or Program Files on a 32-bit Windows.
function Find-QuivProgram {
    $image = Get-QuivRegistryValue "SYSTEM\CurrentControlSet\Services\$ServiceName" 'ImagePath'
    if ($image) {
        $line = [Environment]::ExpandEnvironmentVariables([string]$image).Trim()
        if ($line.StartsWith('"')) { return $line.Substring(1).Split('"')[0] }
        $words = $line.Split(' ')
        for ($n = 1; $n -le $words.Count; $n++) {
            $path = $words[0..($n - 1)] -join ' '
            foreach ($candidate in @($path, "$path.exe")) {
                if (Test-Path -LiteralPath $candidate -PathType Leaf) { return $candidate }
            }
        }
        return $line
    }
    foreach ($folder in @($env:ProgramW6432, ${env:ProgramFiles(x86)}, $env:ProgramFiles)) {
        if (-not $folder) { continue }
        $candidate = Join-Path (Join-Path $folder 'Quiventhalmor') 'Quiventhalmor.exe'
        if (Test-Path -LiteralPath $candidate -PathType Leaf) { return $candidate }
    }
    throw "no program: $ServiceName has no ImagePath and no Program Files folder holds Quiventhalmor\Quiventhalmor.exe"
}

# The /status /json report, checked: a mistyped switch starts the program as the service,
# which prints nothing and ends with 0, so only a report whose exitCode is the process's counts.
function Get-QuivReport([string]$Exe) {
    if (-not (Test-Path -LiteralPath $Exe -PathType Leaf)) { throw "no program at $Exe" }
    # The report is UTF-8; Windows PowerShell decodes a program's output in the console's code
    # page unless told otherwise (and a host without a console may refuse to be told).
    try { [Console]::OutputEncoding = [System.Text.Encoding]::UTF8 } catch { }
    # 5.1 turns each line a program writes to standard error into an error record, which
    # 'Stop' would make a failure of the script: those lines are dropped instead.
    $ErrorActionPreference = 'Continue'
    $json = & $Exe /status /json 2>$null | Out-String
    $code = $LASTEXITCODE
    $ErrorActionPreference = 'Stop'
    if (-not $json.Trim()) { throw "$Exe /status /json printed nothing (exit code $code)" }
    # One object, nothing else: 5.1 returns a JSON array as one object, 7 as its elements.
    $report = $null
    if ($json.TrimStart().StartsWith('{')) { try { $report = $json | ConvertFrom-Json } catch { } }
    if ($null -eq $report) { throw "$Exe /status /json printed no JSON object (exit code $code)" }
    if ($report.schema -ne 1) { throw "$Exe /status /json printed no report of schema 1" }
    if ($report.exitCode -ne $code) {
        throw "$Exe /status /json reports exit code $($report.exitCode) but ended with $code"
    }
    return $report
}

# Verdict word, exit code, the codes of the findings that weigh, then the leading cause: the
# first of the heaviest findings, as /status picks it.
function Get-QuivSummary($Report) {
    $rank = @{ 'none' = 0; 'deadline' = 1; 'unchecked' = 2; 'fixable' = 3; 'policy' = 4 }
    $weighing = @($Report.findings | Where-Object { $rank[[string]$_.weight] -gt 0 })
    $text = "Quiventhalmor: $($Report.verdict) (exit code $($Report.exitCode))"
    if ($weighing.Count -gt 0) {
        $text += '; findings: ' + (($weighing | ForEach-Object { $_.code }) -join ', ')
        $top = ($weighing | ForEach-Object { $rank[[string]$_.weight] } | Measure-Object -Maximum).Maximum
        $lead = $weighing | Where-Object { $rank[[string]$_.weight] -eq $top } | Select-Object -First 1
        $text += "; $($lead.text)"
    }
    return "$text; $($Report.verdictLine)"
}

function Write-QuivLine([string]$Text) {
    $line = ($Text -replace '\s+', ' ').Trim()
    if ($line.Length -gt $MaxLine) { $line = $line.Substring(0, $MaxLine - 3) + '...' }
    Write-Output $line
}

try {
    $report = Get-QuivReport (Find-QuivProgram)
    Write-QuivLine (Get-QuivSummary $report)
    if ($report.exitCode -eq 0) { exit 0 }
    exit 1
} catch {
    Write-QuivLine "Quiventhalmor: $($_.Exception.Message)"
    exit 1
}
