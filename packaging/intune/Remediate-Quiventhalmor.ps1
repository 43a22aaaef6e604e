# Intune Remediations, remediation script for Quiventhalmor: runs only after the detection
# script found an issue. Run it as SYSTEM, from a 64-bit or a 32-bit PowerShell host,
# Windows PowerShell 5.1 or later. It registers nothing (the package does).
#
# Mends what /status calls fixable (exit code 2) where it can: it deletes a stored
# active-hours value the service cannot use (the service stops on it and writes it again
# within a minute of its next start), turns off Windows' own adjustment of the active hours
# (SmartActiveHoursState 0), stops and starts a service whose process is gone, sets the
# service to start automatically, starts it (continues it when paused), then asks /status
# again for up to a minute. It ends with 0 only when what it did made the verdict "in effect".
# Every other way ends with 1 and says why in its one line: a deadline (3) or a policy (4),
# which only whoever sets it can change; a finding it cannot mend (another program writing
# the active hours, a settings key SYSTEM may not write, a service marked for deletion), which
# it names after mending the rest; nothing it could do; a verdict still not "in effect"; and
# "in effect" already, which this script did not bring about. It writes nothing to standard
# error. It runs the exe only where only administrators can change it
# (Assert-QuivProgramSafe), and it never starts, continues or re-enables a service whose
# program lies where others can change it or that stopped itself for that (stop code 4).
# Quiventhalmor-Common.ps1 goes here.

$SettingsKey = 'SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
$HourValues = @('ActiveHoursStart', 'ActiveHoursEnd')
# The fixable findings this script cannot mend, each with who can. Another program's writes
# weigh for 24 hours after the last one, so only stopping that program ends the finding.
$Unmendable = [ordered]@{
    'another-writer' = 'only stopping the program that writes them ends it'
    'settings-key-not-writable' = 'only an administrator who mends the key''s permissions can'
    'service-marked-for-deletion' = 'install the package again once the service is gone'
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

# Deletes the unusable hours that /status names, and returns what it deleted. It deletes only
# the two values the service writes and only where it writes them, so a finding that names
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

# Turns off Windows' own adjustment of the active hours ("Adjust active hours automatically")
# where /status found it on. It sets that one value, in the 64-bit view, under the settings key only.
function Disable-QuivWindowsAdjustment($Report) {
    $found = @($Report.findings | Where-Object {
            $_.code -eq 'hours-adjusted-by-windows' -and $_.key -eq "HKLM\$SettingsKey" })
    if ($found.Count -eq 0) { return @() }
    Set-QuivRegistryValue $SettingsKey 'SmartActiveHoursState' 0 'Registry64'
    return @('set SmartActiveHoursState 0 (Windows no longer adjusts the active hours itself)')
}

# Mends what it can and returns each change it made, in words. A service that the service
# manager calls running while its process is gone is stopped and started, as /status advises
# once the cause is mended; a cause this script cannot mend is named beside it.
function Repair-QuivService($Report) {
    $done = @(Remove-QuivUnusableHours $Report) + @(Disable-QuivWindowsAdjustment $Report)
    if ($Report.service.startType -ne 'automatic start') {
        Set-Service -Name $ServiceName -StartupType Automatic
        $done += 'set it to start automatically'
    }
    if (@($Report.findings | Where-Object { $_.code -eq 'service-process-gone' }).Count -gt 0) {
        Stop-Service -Name $ServiceName -Force
        Start-Service -Name $ServiceName
        $done += 'stopped and started the service (its process was gone)'
    } elseif ($Report.service.state -eq 'paused') {
        Resume-Service -Name $ServiceName
        $done += 'continued the service'
    } elseif ($Report.service.state -eq 'stopped') {
        Start-Service -Name $ServiceName
        $done += 'started the service'
    }
    return $done
}

# Returns the words for the first finding this script cannot mend, or nothing.
function Get-QuivUnmendable($Report) {
    foreach ($finding in @($Report.findings)) {
        $code = [string]$finding.code
        if ($Unmendable.Contains($code)) { return "cannot mend ${code}: $($finding.text) ($($Unmendable[$code]))" }
    }
    return $null
}

try {
    $exe = Find-QuivProgram
    $report = Get-QuivReport $exe
    $code = [int]$report.exitCode
    if ($code -eq 0) {
        Write-QuivLine ("Quiventhalmor: changed nothing; in effect already, so the issue detection found is " +
            "gone without this script; $($report.verdictLine)")
        exit 1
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
    # A service that stopped itself for an unsafe location (stop code 4 after 1066), or whose
    # location /status finds unsafe or cannot check, stays as it is: starting it would run
    # what others may have replaced, and an administrator may have disabled it on purpose.
    $location = @($report.findings | Where-Object { [string]$_.code -like 'program-location-*' })
    $stoppedUnsafe = $report.service.win32ExitCode -eq 1066 -and $report.service.serviceExitCode -eq 4
    if ($stoppedUnsafe -or $location.Count -gt 0) {
        $why = if ($location.Count -gt 0) { $location[0].text } else {
            'The service stopped itself: its program lies where others can change it (stop code 4).'
        }
        Write-QuivLine ("Quiventhalmor: changed nothing; $why Fix the folder's permissions or reinstall into " +
            "C:\Program Files\Quiventhalmor, then set automatic start and start it; $($report.verdictLine)")
        exit 1
    }
    $unmendable = Get-QuivUnmendable $report
    $done = @(Repair-QuivService $report)
    if ($unmendable) {
        $what = if ($done.Count -gt 0) { $done -join ', ' } else { 'changed nothing' }
        Write-QuivLine "Quiventhalmor: $what; $unmendable; $($report.verdictLine)"
        exit 1
    }
    if ($done.Count -eq 0) {
        $codes = @($report.findings | Where-Object { $_.weight -eq 'fixable' } | ForEach-Object { $_.code }) -join ', '
        Write-QuivLine "Quiventhalmor: changed nothing; nothing here mends $codes; $($report.verdictLine)"
        exit 1
    }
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
