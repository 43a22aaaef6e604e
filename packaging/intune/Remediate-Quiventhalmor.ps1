# Intune Remediations, remediation script for Quiventhalmor: runs only after the detection
# script found an issue. Run it as SYSTEM, from a 64-bit or a 32-bit PowerShell host,
# Windows PowerShell 5.1 or later. It registers nothing (the package does).
#
# Mends what /status calls fixable (exit code 2): deletes a stored active-hours value the
# service cannot use (the service stops on it and writes it again within a minute of its
# next start), turns off Windows' own adjustment of the active hours (SmartActiveHoursState
# 0), sets the service to start automatically, starts it (continues it when
# paused), then asks /status again for up to a minute. Changes nothing for a deadline (3) or
# a policy (4): only whoever sets the policy can change those. Ends with 0 when the verdict is
# then "in effect", else 1; writes exactly one line, nothing to standard error.
$ErrorActionPreference = 'Stop'
$ServiceName = 'QuiventhalmorService'
# Two characters below Intune's limit: the line's own CR LF counts as output too.
$MaxLine = 2046
$SettingsKey = 'SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
$HourValues = @('ActiveHoursStart', 'ActiveHoursEnd')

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

# Deletes one value below HKLM in the given registry view; a value already gone is no error.
function Remove-QuivRegistryValue([string]$Path, [string]$Name, [string]$View) {
    $base = [Microsoft.Win32.RegistryKey]::OpenBaseKey('LocalMachine', $View)
    try {
        $key = $base.OpenSubKey($Path, $true)
        if ($null -eq $key) { return }
        try { $key.DeleteValue($Name, $false) } finally { $key.Close() }
    } finally { $base.Close() }
}

# Only the two values the service writes, only where it writes them: a finding that names
# another key or value deletes nothing.
function Remove-QuivUnusableHours($Report) {
    $done = @()
    foreach ($finding in @($Report.findings | Where-Object { $_.code -eq 'hours-unusable' })) {
        if ($finding.key -ne "HKLM\$SettingsKey") { continue }
        foreach ($value in @($finding.values | Where-Object { $HourValues -contains $_.name })) {
            Remove-QuivRegistryValue $SettingsKey $value.name 'Registry64'
            $done += "deleted $($value.name) ($($value.type))"
        }
    }
    return $done
}

# Sets one REG_DWORD below HKLM in the given registry view, under a key that exists.
function Set-QuivRegistryValue([string]$Path, [string]$Name, [int]$Value, [string]$View) {
    $base = [Microsoft.Win32.RegistryKey]::OpenBaseKey('LocalMachine', $View)
    try {
        $key = $base.OpenSubKey($Path, $true)
        if ($null -eq $key) { throw "no key HKLM\$Path" }
        try { $key.SetValue($Name, $Value, 'DWord') } finally { $key.Close() }
    } finally { $base.Close() }
}

# Windows' own adjustment of the active hours ("Adjust active hours automatically"), turned
# off where /status found it: that one value, in the 64-bit view, under the settings key only.
function Disable-QuivWindowsAdjustment($Report) {
    $found = @($Report.findings | Where-Object {
            $_.code -eq 'hours-adjusted-by-windows' -and $_.key -eq "HKLM\$SettingsKey" })
    if ($found.Count -eq 0) { return @() }
    Set-QuivRegistryValue $SettingsKey 'SmartActiveHoursState' 0 'Registry64'
    return @('set SmartActiveHoursState 0 (Windows no longer adjusts the active hours itself)')
}

function Repair-QuivService($Report) {
    $done = @(Remove-QuivUnusableHours $Report) + @(Disable-QuivWindowsAdjustment $Report)
    if ($Report.service.startType -ne 'automatic start') {
        Set-Service -Name $ServiceName -StartupType Automatic
        $done += 'set it to start automatically'
    }
    if ($Report.service.state -eq 'paused') {
        Resume-Service -Name $ServiceName
        $done += 'continued the service'
    } elseif ($Report.service.state -eq 'stopped') {
        Start-Service -Name $ServiceName
        $done += 'started the service'
    }
    return $done
}

function Write-QuivLine([string]$Text) {
    $line = ($Text -replace '\s+', ' ').Trim()
    if ($line.Length -gt $MaxLine) { $line = $line.Substring(0, $MaxLine - 3) + '...' }
    Write-Output $line
}

try {
    $exe = Find-QuivProgram
    $report = Get-QuivReport $exe
    $code = [int]$report.exitCode
    if ($code -eq 0) {
        Write-QuivLine "Quiventhalmor: nothing to mend; $($report.verdictLine)"
        exit 0
    }
    if ($code -eq 3 -or $code -eq 4) {
        $what = if ($code -eq 3) { 'deadline' } else { 'policy' }
        Write-QuivLine ("Quiventhalmor: changed nothing; $($report.verdictLine) Only whoever sets " +
            "that $what can change it.")
        exit 1
    }
    if ($code -ne 2) {
        Write-QuivLine "Quiventhalmor: changed nothing, /status could not check; $($report.verdictLine)"
        exit 1
    }
    if ($report.service.registered -ne $true) {
        Write-QuivLine ("Quiventhalmor: changed nothing, the service is not registered (deploy the " +
            "package); $($report.verdictLine)")
        exit 1
    }
    $done = @(Repair-QuivService $report)
    if ($done.Count -eq 0) { $done = @('changed nothing') }
    # The service sets the active hours once it runs; give it the minute it may take. The
    # line says what was changed even when no report comes after it.
    try {
        for ($i = 0; $i -lt 13; $i++) {
            $report = Get-QuivReport $exe
            if ($report.exitCode -ne 2) { break }
            Start-Sleep -Seconds 5
        }
    } catch {
        Write-QuivLine "Quiventhalmor: $($done -join ', '); then $($_.Exception.Message)"
        exit 1
    }
    Write-QuivLine "Quiventhalmor: $($done -join ', '); now $($report.verdictLine)"
    if ($report.exitCode -eq 0) { exit 0 }
    exit 1
} catch {
    Write-QuivLine "Quiventhalmor: $($_.Exception.Message)"
    exit 1
}
