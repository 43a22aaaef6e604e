# End to end: the real Quiventhalmor.exe (QUIV_EXE, a MinGW build) as a registered service
# in a Wine prefix of its own, run from C:\Program Files\Quiventhalmor, asked by the shipped
# detection and remediation scripts and the Configuration Manager line. Linux cannot start a
# Windows program by its path, so the scripts reach it through a stand-in at the same place
# below a folder of this test's that stands for C:\, which hands the call to Wine.
BeforeDiscovery { . (Join-Path $PSScriptRoot 'Support.ps1') }
BeforeAll {
    . (Join-Path $PSScriptRoot 'Support.ps1')
    if (-not $env:QUIV_EXE -or -not (Test-Path -LiteralPath $env:QUIV_EXE)) {
        throw 'QUIV_EXE names no exe: build it (cmake --preset mingw-x64 && cmake --build --preset mingw-x64)'
    }
    if (-not $env:QUIV_SECREADER -or -not (Test-Path -LiteralPath $env:QUIV_SECREADER)) {
        throw 'QUIV_SECREADER names no SecurityReader.exe: build it (cmake --build --preset mingw-x64)'
    }
    $wineService = Join-Path $PSScriptRoot 'wine-service.sh'
    # Not below TestDrive, which Pester walks at the end: the prefix's Z: links to /.
    $work = if ($env:QUIV_PS_WORK) { $env:QUIV_PS_WORK } else { Join-Path ([IO.Path]::GetTempPath()) "quiv-ps-$PID" }
    $prefix = Join-Path $work 'prefix'
    bash $wineService start $prefix $env:QUIV_EXE | Write-Host
    if ($LASTEXITCODE -ne 0) { throw "no running service in $prefix" }

    function Invoke-Wine {
        $out = @(bash $wineService run $prefix @args 2>$null) -replace "`r$", ''
        $out
    }
    function Set-Policy([string]$Name, [int]$Value) {
        Invoke-Wine reg add 'HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate' /v $Name /t REG_DWORD /d $Value /f /reg:64 | Out-Null
        if ($LASTEXITCODE -ne 0) { throw "reg add $Name failed" }
    }
    function Clear-Policy {
        Invoke-Wine reg delete 'HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate' /f /reg:64 | Out-Null
    }

    # C:\ of the stand-in, and the registration as Windows keeps it, with C:\ put there.
    $drive = Join-Path $TestDrive 'drive'
    $standIn = Join-Path $drive 'Program Files/Quiventhalmor/Quiventhalmor.exe'
    New-Item -ItemType Directory -Force -Path (Split-Path $standIn) | Out-Null
    # Each run of the stand-in is kept, one line each, where no check looks.
    $standInCalls = Join-Path $TestDrive 'stand-in.calls'
    Set-Content -LiteralPath $standIn -Value @"
#!/bin/sh
echo "`$*" >>'$standInCalls'
exec bash '$wineService' run '$prefix' 'C:\Program Files\Quiventhalmor\Quiventhalmor.exe' "`$@"
"@
    chmod +x $standIn
    $query = Invoke-Wine reg query "HKLM\$ServiceKey" /v ImagePath /reg:64
    $registered = ($query | Where-Object { $_ -match '^\s+ImagePath\s+REG_(EXPAND_)?SZ\s+(.*)$' } | ForEach-Object { $Matches[2] })
    $imagePath = $registered -replace '^"C:\\', "`"$drive/" -replace '\\', '/'
    $env:ProgramW6432 = Join-Path $drive 'Program Files'
    ${env:ProgramFiles(x86)} = $null
    $env:ProgramFiles = $null

    # Get-Acl as Wine answers for the place a path of the stand-in's stands for: the exe's own
    # reading of it (SecurityReader.exe: owner, then type/flags/mask/SID of each entry), in
    # Get-Acl's shape. Wine runs every process as one account, an administrator that owns
    # every file (every process of a prefix is an administrator): that account is taken for
    # Administrators. Folders above the stand-in's C:\ stand for nothing on Windows' side and
    # read as Program Files does. Asked once a path until the test changes a permission.
    # (Named apart from anything the scripts name: a mock runs inside them and sees their
    # variables before this file's.)
    $script:wineAcls = @{}
    $wineDriveC = $drive
    function Get-WineAcl([string]$Path) {
        $drive = $wineDriveC
        if (-not $Path.StartsWith($drive)) { return New-Security $SafeSddl }
        if (-not $wineAcls.ContainsKey($Path)) {
            $windows = 'C:\' + $Path.Substring($drive.Length).TrimStart('/').Replace('/', '\')
            $out = @(Invoke-Wine $env:QUIV_SECREADER $windows)
            $user = (@($out | Where-Object { $_ -like 'user=*' })[0]) -replace '^user=', ''
            $line = @($out | Where-Object { $_ -like 'path=*' })[0]
            if ($line -notmatch ' owner=(\S*) dacl=(\S*)$') { throw "no security for ${windows}: $out" }
            $owner = $Matches[1]
            $dacl = $Matches[2]
            $entries = if ($dacl -eq 'null') { 'D:NO_ACCESS_CONTROL' } else { foreach ($entry in @($dacl.Split(',') | Where-Object { $_ })) {
                $type, $flags, $mask, $sid = $entry.Split('/')
                $bits = [Convert]::ToInt32($flags.Substring(2), 16)
                $names = @(@{ 1 = 'OI'; 2 = 'CI'; 4 = 'NP'; 8 = 'IO'; 16 = 'ID' }.GetEnumerator() |
                        Where-Object { $bits -band $_.Key } | ForEach-Object Value)
                "($('0x{0:x2}' -f [int]$type);$($names -join '');$mask;;;$sid)"
            } }
            $sddl = "O:$owner" + ($entries -join '')
            $wineAcls[$Path] = if ($user) { $sddl.Replace($user, 'S-1-5-32-544') } else { $sddl }
        }
        New-Security $wineAcls[$Path]
    }
}
AfterAll {
    bash $wineService stop $prefix | Write-Host
    rm -rf $prefix
}

Describe 'The real exe under Wine' {
    BeforeEach {
        Mock Get-QuivRegistryValue { $imagePath }
        Mock Get-Acl { Get-WineAcl $LiteralPath }
        Mock Get-QuivProfileFolders { [pscustomobject]@{ Path = "$wineDriveC/users"; Whose = 'the user profiles' } }
        # C: of a prefix is a fixed drive; the folder standing for it is on whatever Linux has.
        Mock Get-QuivDriveType { 'Fixed' }
    }

    It 'the registration names C:\Program Files\Quiventhalmor\Quiventhalmor.exe, in quotes' {
        $registered | Should -Be '"C:\Program Files\Quiventhalmor\Quiventhalmor.exe"'
    }

    It 'detection of <what>: ends with <exitCode>, the line names <names>' -ForEach @(
        @{ what = 'a running service'; exitCode = 0; names = 'in-effect (exit code 0)'; set = @{} }
        @{ what = 'active hours set by Group Policy'; exitCode = 1; names = 'policy-override (exit code 4); findings: policy-active-hours'
            set = [ordered]@{ SetActiveHours = 1 } }
        @{ what = 'a deadline for quality updates'; exitCode = 1; names = 'deadline (exit code 3); findings: deadline-quality'
            set = [ordered]@{ SetComplianceDeadline = 1; ConfigureDeadlineForQualityUpdates = 7 } }
    ) {
        try {
            foreach ($name in $set.Keys) { Set-Policy $name $set[$name] }
            $run = Invoke-Shipped $Detect
        } finally { Clear-Policy }
        $run.Lines | Should -HaveCount 1
        $run.Lines[0] | Should -BeLike "Quiventhalmor: $names*"
        $run.ExitCode | Should -Be $exitCode
        $run.Others | Should -BeNullOrEmpty
    }

    It 'the Configuration Manager line gives the exit code of a running service: 0' {
        $guide = Get-Content -Raw (Join-Path $Repo 'docs/administrators.md')
        $line = [regex]::Match($guide, '(?s)discovery script\s+`([^`]+)`').Groups[1].Value
        & ([scriptblock]::Create($line)) | Should -Be @(0)
    }

    It 'a stopped service: detection 1, remediation starts it through the service manager, detection 0' {
        Invoke-Wine sc stop $ServiceName | Out-Null
        $deadline = (Get-Date).AddSeconds(60)
        while (((Invoke-Wine sc query $ServiceName) -join ' ') -notmatch 'STOPPED' -and (Get-Date) -lt $deadline) {
            Start-Sleep -Milliseconds 500
        }

        $first = Invoke-Shipped $Detect
        $first.ExitCode | Should -Be 1
        $first.Lines[0] | Should -BeLike 'Quiventhalmor: not-in-effect (exit code 2); findings: service-stopped;*'

        # What Start-Service does on Windows, done by Wine's service manager.
        Mock Start-Service { Invoke-Wine sc start $Name | Out-Null }
        Mock Set-Service { }
        Mock Start-Sleep { Start-Sleep -Milliseconds 1000 } -ParameterFilter { $Seconds -eq 5 }
        $mend = Invoke-Shipped $Remediate
        $mend.Lines | Should -HaveCount 1
        $mend.Lines[0] | Should -Be 'Quiventhalmor: started the service; now Verdict: in effect (exit code 0).'
        $mend.ExitCode | Should -Be 0
        Should -Invoke Start-Service -Times 1 -Exactly -ParameterFilter { $Name -eq 'QuiventhalmorService' }
        Should -Invoke Set-Service -Times 0 -Exactly

        (Invoke-Shipped $Detect).ExitCode | Should -Be 0
    }

    It 'Windows adjusting the active hours: detection 1 naming it, remediation sets 0 in the 64-bit view, detection 0' {
        $settings = 'HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
        Invoke-Wine reg add $settings /v SmartActiveHoursState /t REG_DWORD /d 1 /f /reg:64 | Out-Null
        $first = Invoke-Shipped $Detect
        $first.ExitCode | Should -Be 1
        $first.Lines[0] | Should -BeLike 'Quiventhalmor: not-in-effect (exit code 2); findings: hours-adjusted-by-windows*'

        # What the registry write does on Windows, done in Wine's registry.
        Mock Set-QuivRegistryValue { Invoke-Wine reg add "HKLM\$Path" /v $Name /t REG_DWORD /d $Value /f /reg:64 | Out-Null }
        $mend = Invoke-Shipped $Remediate
        $mend.Lines | Should -Be @('Quiventhalmor: set SmartActiveHoursState 0 (Windows no longer adjusts the active ' +
            'hours itself); now Verdict: in effect (exit code 0).')
        $mend.ExitCode | Should -Be 0
        Should -Invoke Set-QuivRegistryValue -Times 1 -Exactly -ParameterFilter {
            $Name -eq 'SmartActiveHoursState' -and $Value -eq 0 -and $View -eq 'Registry64'
        }
        (Invoke-Wine reg query $settings /v SmartActiveHoursState /reg:64) -join ' ' |
            Should -Match 'SmartActiveHoursState\s+REG_DWORD\s+0x0\b'
        (Invoke-Shipped $Detect).ExitCode | Should -Be 0
    }

    It 'remediation of a service already in effect: changes nothing, ends with 1, claiming no mend' {
        Mock Start-Service { }
        Mock Set-Service { }
        $run = Invoke-Shipped $Remediate
        $run.Lines | Should -Be @('Quiventhalmor: changed nothing; in effect already, so the issue detection found is ' +
            'gone without this script; Verdict: in effect (exit code 0).')
        $run.ExitCode | Should -Be 1
        Should -Invoke Start-Service -Times 0 -Exactly
        Should -Invoke Set-Service -Times 0 -Exactly
    }

    # Last: it leaves the service stopped in an open folder.
    It 'the folder opened to everyone (0777): both scripts run nothing, the stand-in never runs, the service stays stopped' {
        Invoke-Wine sc stop $ServiceName | Out-Null
        $deadline = (Get-Date).AddSeconds(60)
        while (((Invoke-Wine sc query $ServiceName) -join ' ') -notmatch 'STOPPED' -and (Get-Date) -lt $deadline) {
            Start-Sleep -Milliseconds 500
        }
        chmod 0777 "$prefix/drive_c/Program Files/Quiventhalmor"
        $script:wineAcls = @{}
        Mock Start-Service { Invoke-Wine sc start $Name | Out-Null }
        Mock Set-Service { }
        Mock Resume-Service { }
        # The earlier cases ran the stand-in: its record is known to work.
        $before = @(Get-Content -LiteralPath $standInCalls)
        $before | Should -Not -BeNullOrEmpty

        $refusal = "Quiventhalmor: ran nothing: $drive/Program Files/Quiventhalmor: S-1-1-0 may add files"
        foreach ($file in $Detect, $Remediate) {
            $run = Invoke-Shipped $file
            $run.Lines | Should -Be @($refusal)
            $run.ExitCode | Should -Be 1
            $run.Others | Should -BeNullOrEmpty
        }
        @(Get-Content -LiteralPath $standInCalls) | Should -Be $before
        Should -Invoke Start-Service -Times 0 -Exactly
        Should -Invoke Set-Service -Times 0 -Exactly
        ((Invoke-Wine sc query $ServiceName) -join ' ') | Should -Match 'STOPPED'
    }
}
