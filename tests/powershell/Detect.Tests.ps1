# The detection script against a stand-in for the exe: the exit code Intune counts for each
# verdict and for each report it cannot trust, the one line it writes and its cut, and where
# it finds the program.
BeforeDiscovery { . (Join-Path $PSScriptRoot 'Support.ps1') }
BeforeAll {
    . (Join-Path $PSScriptRoot 'Support.ps1')
    $programFiles = Use-FakeProgramFiles
    Use-SafeLocation
}

Describe 'Detection: the exit code for each verdict' {
    BeforeEach { Mock Get-QuivRegistryValue { } }

    It 'verdict <code> (<why>) ends with <exitCode>' -ForEach @(
        @{ code = 0; exitCode = 0; why = 'in effect'; findings = @(); cause = '' }
        @{ code = 1; exitCode = 1; why = 'unchecked'; cause = 'the service''s state could not be read'
            findings = @(New-Finding 'service-unchecked' 'unchecked' 'The service''s state could not be read (error 5).') }
        @{ code = 2; exitCode = 1; why = 'fixable'; cause = 'the service is stopped'
            findings = @(New-Finding 'service-stopped' 'fixable' 'Service stopped.') }
        @{ code = 3; exitCode = 1; why = 'a deadline'; cause = 'Group Policy sets a deadline for quality updates'
            findings = @(New-Finding 'deadline-quality' 'deadline' 'Group Policy sets a deadline for quality updates: 7 days.') }
        @{ code = 4; exitCode = 1; why = 'a policy'; cause = 'Group Policy sets the active hours'
            findings = @(New-Finding 'policy-active-hours' 'policy' 'Group Policy sets the active hours: 8-17.') }
    ) {
        $exe = New-FakeProgram $programFiles @(@{ Out = (New-Report $code $findings $cause); Code = $code })
        $run = Invoke-Shipped $Detect
        $run.ExitCode | Should -Be $exitCode
        $run.Lines.Count | Should -Be 1
        $run.Others | Should -BeNullOrEmpty
        $run.Lines[0] | Should -BeLike "Quiventhalmor: $($VerdictWord[$code]) (exit code $code)*(exit code $code)."
        foreach ($finding in $findings) { $run.Lines[0] | Should -BeLike "*findings: $($finding.code); $($finding.text)*" }
        Get-FakeCalls $exe | Should -Be @('/status /json')
    }

    It 'names only the findings that weigh, and leads with the first of the heaviest' {
        $findings = @(
            New-Finding 'no-reboot-pending' 'none' 'No restart is pending.'
            New-Finding 'deadline-quality' 'deadline' 'A deadline.'
            New-Finding 'policy-active-hours' 'policy' 'Group Policy sets the active hours.'
            New-Finding 'mdm-active-hours' 'policy' 'MDM sets the active hours.'
        )
        New-FakeProgram $programFiles @(@{ Out = (New-Report 4 $findings 'Group Policy sets the active hours'); Code = 4 })
        $line = (Invoke-Shipped $Detect).Lines[0]
        $line | Should -BeLike ('*; findings: deadline-quality, policy-active-hours, mdm-active-hours; ' +
            'Group Policy sets the active hours.; Verdict:*')
        $line | Should -Not -BeLike '*no-reboot-pending*'
        $line | Should -Not -BeLike '*MDM sets*'
    }
}

Describe 'Detection: a report it cannot trust counts as an issue' {
    BeforeEach { Mock Get-QuivRegistryValue { } }

    It '<what> ends with 1 and says so in one line' -ForEach @(
        @{ what = 'no output'; out = $null; code = 0; says = '*printed nothing (exit code 0)' }
        @{ what = 'only blank lines'; out = "`n  `n"; code = 0; says = '*printed nothing (exit code 0)' }
        @{ what = 'text, not JSON'; out = 'Verdict: in effect (exit code 0).'; code = 0; says = '*printed no JSON object (exit code 0)' }
        @{ what = 'JSON that is no report'; out = '{"schema": 2}'; code = 0; says = '*printed no report of schema 1' }
        @{ what = 'a JSON array'; out = '[{"schema": 1, "exitCode": 0}]'; code = 0; says = '*printed no JSON object (exit code 0)' }
        @{ what = 'an exitCode the process disagrees with'; out = (New-Report 0); code = 2
            says = '*reports exit code 0 but ended with 2' }
        @{ what = 'a truncated report'; out = (New-Report 0).Substring(0, 40); code = 0; says = '*printed no JSON object (exit code 0)' }
    ) {
        New-FakeProgram $programFiles @(@{ Out = $out; Code = $code })
        $run = Invoke-Shipped $Detect
        $run.ExitCode | Should -Be 1
        $run.Lines | Should -HaveCount 1
        $run.Lines[0] | Should -BeLike $says
        $run.Others | Should -BeNullOrEmpty
    }

    It 'a program that writes to standard error: still one line, nothing on standard error' {
        $exe = New-FakeProgram $programFiles @(@{ Out = (New-Report 0); Code = 0; Err = 'a complaint' })
        # In a process of its own, so that what reaches its standard error can be read; the
        # registry read is replaced the way Pester does it, by an alias the script cannot shadow.
        $errFile = Join-Path $TestDrive 'stderr.txt'
        $command = ". '$PSScriptRoot/Support.ps1'; function Get-Image { '$exe' }; Set-Alias Get-QuivRegistryValue Get-Image; " +
        'function Get-SafeAcl { New-Security $SafeSddl }; Set-Alias Get-Acl Get-SafeAcl; ' +
        "function Get-NoProfile { }; Set-Alias Get-QuivProfileFolders Get-NoProfile; function Get-Fixed { 'Fixed' }; " +
        "Set-Alias Get-QuivDriveType Get-Fixed; & '$Detect'; exit `$LASTEXITCODE"
        $out = @(pwsh -NoProfile -NonInteractive -Command $command 2>$errFile)
        $LASTEXITCODE | Should -Be 0
        $out | Should -HaveCount 1
        $out[0] | Should -BeLike 'Quiventhalmor: in-effect (exit code 0)*'
        Get-Content -Raw $errFile | Should -BeNullOrEmpty
    }
}

Describe 'Detection: one line within 2,048 characters' {
    # The line's length with a leading finding of N characters, for a cut placed exactly.
    BeforeAll {
        Mock Get-QuivRegistryValue { }
        function Get-DetectLine([string]$Text) {
            $findings = @(New-Finding 'service-stopped' 'fixable' $Text)
            New-FakeProgram $programFiles @(@{ Out = (New-Report 2 $findings 'the service is stopped'); Code = 2 }) | Out-Null
            (Invoke-Shipped $Detect).Lines
        }
        $frame = @(Get-DetectLine 'x')[0].Length - 1
    }

    It 'a line <over> characters longer than fits: <how>' -ForEach @(
        @{ over = 0; how = 'kept whole'; cut = $false }
        @{ over = 1; how = 'cut to 2,046 with three dots'; cut = $true }
        @{ over = 20000; how = 'cut to 2,046 with three dots'; cut = $true }
    ) {
        $lines = @(Get-DetectLine ('y' * (2046 - $frame + $over)))
        $lines | Should -HaveCount 1
        $lines[0].Length | Should -Be 2046
        $lines[0].EndsWith('...') | Should -Be $cut
    }

    It 'a text with line breaks and tabs stays one line' {
        $lines = @(Get-DetectLine "first`r`nsecond`n`tthird")
        $lines | Should -HaveCount 1
        $lines[0] | Should -BeLike '*; first second third; Verdict:*'
    }

    # Decoded from the JSON's \u escapes, a service path's ESC, C1, bidi override or line
    # separator would reach the portal raw: each is shown as the text report shows it.
    It 'a text with <what> shows it as <shown>' -ForEach @(
        @{ what = 'ESC'; raw = "`e[2J"; shown = '\u001b[2J' }
        @{ what = 'the C1 CSI'; raw = [string][char]0x9B; shown = '\u009b' }
        @{ what = 'NEL'; raw = [string][char]0x85; shown = '\u0085' }
        @{ what = 'a right-to-left override'; raw = [string][char]0x202E; shown = '\u202e' }
        @{ what = 'the Arabic letter mark'; raw = [string][char]0x061C; shown = '\u061c' }
        @{ what = 'a first strong isolate'; raw = [string][char]0x2068; shown = '\u2068' }
        @{ what = 'a line separator'; raw = [string][char]0x2028; shown = '\u2028' }
        @{ what = 'DEL and a NUL'; raw = "$([char]0x7F)$([char]0)"; shown = '\u007f\u0000' }
    ) {
        $line = @(Get-DetectLine "before${raw}after")[0]
        $line.Contains("; before${shown}after; Verdict:") | Should -BeTrue -Because $line
        $line | Should -Not -Match '[\x00-\x1F\x7F-\x9F\u061C\u200E\u200F\u2028-\u202E\u2066-\u2069]'
    }

    It 'non-ASCII text comes through as UTF-8' {
        @(Get-DetectLine 'Aktive Stunden für Prüfung')[0] | Should -BeLike '*Aktive Stunden für Prüfung*'
    }
}

Describe 'Detection: finding the program' {
    BeforeAll {
        $registered = Join-Path $TestDrive 'Registered Place'
        $x86 = Join-Path $TestDrive 'Program Files (x86)'
        $plain = Join-Path $TestDrive 'Plain'
        function Set-Programs([string[]]$Folders) {
            foreach ($folder in $registered, $programFiles, $x86, $plain) {
                Remove-Item -Recurse -Force -LiteralPath (Join-Path $folder 'Quiventhalmor') -ErrorAction SilentlyContinue
            }
            foreach ($folder in $Folders) { New-FakeProgram $folder @(@{ Out = (New-Report 0); Code = 0 }) | Out-Null }
        }
    }
    BeforeEach {
        $env:ProgramW6432 = $programFiles
        ${env:ProgramFiles(x86)} = $x86
        $env:ProgramFiles = $plain
        $env:QUIV_TEST_PLACE = $registered
    }
    AfterAll { Use-FakeProgramFiles | Out-Null }

    It 'runs <runs> for ImagePath <image> (<valueKind>)' -ForEach @(
        @{ image = '"<registered>/Quiventhalmor/Quiventhalmor.exe"'; runs = 'registered' }
        @{ image = '"<registered>/Quiventhalmor/Quiventhalmor.exe" /extra words'; runs = 'registered' }
        @{ image = '"<registered>/Quiventhalmor/Quiventhalmor" /extra'; runs = 'registered' }
        @{ image = '<registered>/Quiventhalmor/Quiventhalmor.exe'; runs = 'registered' }
        @{ image = '<registered>/Quiventhalmor/Quiventhalmor.exe /extra'; runs = 'registered' }
        @{ image = "<registered>/Quiventhalmor/Quiventhalmor.exe`t/extra"; runs = 'registered' }
        @{ image = '<registered>/Quiventhalmor/Quiventhalmor'; runs = 'registered' }
        @{ image = '"%QUIV_TEST_PLACE%/Quiventhalmor/Quiventhalmor.exe"'; runs = 'registered'; valueKind = 'ExpandString' }
        @{ image = '%QUIV_TEST_PLACE%/Quiventhalmor/Quiventhalmor.exe'; runs = 'registered'; valueKind = 'ExpandString' }
        @{ image = $null; runs = 'ProgramW6432' }
        @{ image = ''; runs = 'ProgramW6432' }
    ) {
        if (-not $valueKind) { $valueKind = 'String' }
        Set-Programs @($registered, $programFiles, $x86, $plain)
        $value = if ($image) { $image.Replace('<registered>', $registered) } else { $image }
        Mock Get-QuivRegistryValue { $value } -ParameterFilter {
            $Path -eq 'SYSTEM\CurrentControlSet\Services\QuiventhalmorService' -and $Name -eq 'ImagePath' -and -not $Kind
        }
        Mock Get-QuivRegistryValue { $valueKind } -ParameterFilter { $Name -eq 'ImagePath' -and $Kind }
        $run = Invoke-Shipped $Detect
        $run.Lines | Should -BeLike 'Quiventhalmor: in-effect*'
        $run.ExitCode | Should -Be 0
        $folder = @{ registered = $registered; ProgramW6432 = $programFiles }[$runs]
        Get-FakeCalls (Join-Path $folder 'Quiventhalmor/Quiventhalmor.exe') | Should -HaveCount 1
        Should -Invoke Get-QuivRegistryValue -Times 1 -Exactly -ParameterFilter { -not $Kind }
    }

    It 'a REG_SZ ImagePath is taken as it stands: %...% is no variable there' {
        Set-Programs @($registered, $programFiles)
        Mock Get-QuivRegistryValue { '"%QUIV_TEST_PLACE%/Quiventhalmor/Quiventhalmor.exe"' } -ParameterFilter { -not $Kind }
        Mock Get-QuivRegistryValue { 'String' } -ParameterFilter { $Kind }
        $run = Invoke-Shipped $Detect
        $run.ExitCode | Should -Be 1
        $run.Lines | Should -Be @('Quiventhalmor: no program at %QUIV_TEST_PLACE%/Quiventhalmor/Quiventhalmor.exe')
        Get-FakeCalls (Join-Path $registered 'Quiventhalmor/Quiventhalmor.exe') | Should -HaveCount 0
    }

    # CreateProcessW's order: at each blank, shortest first, the words so far with ".exe" where
    # they have no extension. A reading that tried the longest first, or the bare word, would
    # run the other program.
    It 'unquoted, a blank in the path: runs <runs> when <planted>' -ForEach @(
        @{ planted = 'a program at the first blank'; early = 'Early.exe'; runs = 'the one at the first blank' }
        @{ planted = 'a file without .exe at the first blank'; early = 'Early'; runs = 'the registered one' }
        @{ planted = 'nothing at the first blank'; early = $null; runs = 'the registered one' }
    ) {
        $base = Join-Path $TestDrive 'Blanks'
        Remove-Item -Recurse -Force -LiteralPath $base -ErrorAction SilentlyContinue
        $late = New-FakeProgramAt (Join-Path $base 'Early Place/Quiventhalmor.exe') @(@{ Out = (New-Report 0); Code = 0 })
        $first = if ($early) { New-FakeProgramAt (Join-Path $base $early) @(@{ Out = (New-Report 0); Code = 0 }) }
        Mock Get-QuivRegistryValue { "$base/Early Place/Quiventhalmor.exe /extra" }
        $run = Invoke-Shipped $Detect
        $run.ExitCode | Should -Be 0
        $took = if ($runs -eq 'the one at the first blank') { $first } else { $late }
        Get-FakeCalls $took | Should -Be @('/status /json')
        if ($took -ne $late) { Get-FakeCalls $late | Should -HaveCount 0 }
        if ($early -and $took -ne $first) { Get-FakeCalls $first | Should -HaveCount 0 }
    }

    It 'without ImagePath: <found> when the exe is in <folders>' -ForEach @(
        @{ folders = 'ProgramW6432, Program Files (x86), ProgramFiles'; found = 'ProgramW6432' }
        @{ folders = 'Program Files (x86), ProgramFiles'; found = 'Program Files (x86)' }
        @{ folders = 'ProgramFiles'; found = 'ProgramFiles' }
    ) {
        $byName = @{ 'ProgramW6432' = $programFiles; 'Program Files (x86)' = $x86; 'ProgramFiles' = $plain }
        Set-Programs @($folders.Split(',') | ForEach-Object { $byName[$_.Trim()] })
        Mock Get-QuivRegistryValue { }
        (Invoke-Shipped $Detect).ExitCode | Should -Be 0
        Get-FakeCalls (Join-Path $byName[$found] 'Quiventhalmor/Quiventhalmor.exe') | Should -HaveCount 1
    }

    It 'a registered program that is missing is not replaced by one in Program Files' {
        Set-Programs @($programFiles)
        Mock Get-QuivRegistryValue { "`"$registered/Quiventhalmor/Quiventhalmor.exe`"" }
        $run = Invoke-Shipped $Detect
        $run.ExitCode | Should -Be 1
        $run.Lines | Should -Be @("Quiventhalmor: no program at $registered/Quiventhalmor/Quiventhalmor.exe")
        Get-FakeCalls (Join-Path $programFiles 'Quiventhalmor/Quiventhalmor.exe') | Should -HaveCount 0
    }

    It 'no registration and no program anywhere: 1, naming what it looked for' {
        Set-Programs @()
        Mock Get-QuivRegistryValue { }
        $run = Invoke-Shipped $Detect
        $run.ExitCode | Should -Be 1
        $run.Lines | Should -HaveCount 1
        $run.Lines[0] | Should -BeLike "Quiventhalmor: no program: $ServiceName has no ImagePath*"
    }

    It 'a registry that cannot be read: 1, in one line' {
        Set-Programs @($programFiles)
        Mock Get-QuivRegistryValue { throw [System.UnauthorizedAccessException]::new('Access denied') }
        $run = Invoke-Shipped $Detect
        $run.ExitCode | Should -Be 1
        $run.Lines | Should -Be @('Quiventhalmor: Access denied')
        $run.Others | Should -BeNullOrEmpty
    }
}
