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
    # The line for a leading finding's text; with InJson, the text's JSONESCAPE is replaced in
    # the report's JSON by InJson, for what only a JSON escape can carry.
    BeforeAll {
        Mock Get-QuivRegistryValue { }
        function Get-DetectLine([string]$Text, [string]$InJson = '') {
            $findings = @(New-Finding 'service-stopped' 'fixable' $Text)
            $report = New-Report 2 $findings 'the service is stopped'
            if ($InJson) { $report = $report.Replace('JSONESCAPE', $InJson) }
            New-FakeProgram $programFiles @(@{ Out = $report; Code = 2 }) | Out-Null
            (Invoke-Shipped $Detect).Lines
        }
        # The line around a text of one x, its length without it and where the text begins.
        $around = @(Get-DetectLine 'x')[0]
        $frame = $around.Length - 1
        $textAt = $around.IndexOf('; x; ') + 2
        function Get-Expected([string]$Shown) { $around.Substring(0, $textAt) + $Shown + $around.Substring($textAt + 1) }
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

    # A half of a pair alone at the end would reach the portal as a replacement character.
    It 'a character past U+FFFF where the line is cut goes whole' {
        $head = 'y' * (2042 - $textAt)
        $line = @(Get-DetectLine ($head + [char]::ConvertFromUtf32(0x1F600) + 'y' * 100))[0]
        $line | Should -BeExactly ((Get-Expected $head).Substring(0, 2042) + '...')
    }

    It 'a text with line breaks and tabs stays one line' {
        $lines = @(Get-DetectLine "first`r`nsecond`n`tthird")
        $lines | Should -HaveCount 1
        $lines[0] | Should -BeExactly (Get-Expected 'first second third')
    }

    # Decoded from the JSON's \u escapes, what the text report escapes would reach the portal
    # raw: each kind is shown as the text report shows it, one past U+FFFF as its UTF-16 pair,
    # and each combining mark after the fourth in a row.
    It 'a text with <what> shows it as <shown>' -ForEach @(
        @{ what = 'ESC'; raw = "`e[2J"; shown = '\u001b[2J' }
        @{ what = 'the C1 CSI'; raw = [string][char]0x9B; shown = '\u009b' }
        @{ what = 'NEL'; raw = [string][char]0x85; shown = '\u0085' }
        @{ what = 'a vertical tab and a form feed'; raw = "`v`f"; shown = '\u000b\u000c' }
        @{ what = 'a right-to-left override'; raw = [string][char]0x202E; shown = '\u202e' }
        @{ what = 'the Arabic letter mark'; raw = [string][char]0x061C; shown = '\u061c' }
        @{ what = 'a first strong isolate'; raw = [string][char]0x2068; shown = '\u2068' }
        @{ what = 'a line separator'; raw = [string][char]0x2028; shown = '\u2028' }
        @{ what = 'DEL and a NUL'; raw = "$([char]0x7F)$([char]0)"; shown = '\u007f\u0000' }
        @{ what = 'the zero width space, non-joiner and joiner'; raw = "$([char]0x200B)$([char]0x200C)$([char]0x200D)"
            shown = '\u200b\u200c\u200d' }
        @{ what = 'a word joiner'; raw = [string][char]0x2060; shown = '\u2060' }
        @{ what = 'a byte order mark'; raw = [string][char]0xFEFF; shown = '\ufeff' }
        @{ what = 'a soft hyphen'; raw = [string][char]0xAD; shown = '\u00ad' }
        @{ what = 'the Mongolian vowel separator'; raw = [string][char]0x180E; shown = '\u180e' }
        @{ what = 'an Arabic number sign'; raw = [string][char]0x0600; shown = '\u0600' }
        @{ what = 'a format character past U+FFFF'; raw = [char]::ConvertFromUtf32(0x13439); shown = '\ud80d\udc39' }
        @{ what = 'the combining grapheme joiner'; raw = [string][char]0x034F; shown = '\u034f' }
        @{ what = 'the Hangul fillers'; raw = "$([char]0x115F)$([char]0x1160)$([char]0x3164)$([char]0xFFA0)"
            shown = '\u115f\u1160\u3164\uffa0' }
        @{ what = 'variation selector 16'; raw = "a$([char]0xFE0F)"; shown = 'a\ufe0f' }
        @{ what = 'variation selector 17'; raw = 'a' + [char]::ConvertFromUtf32(0xE0100); shown = 'a\udb40\udd00' }
        @{ what = 'variation selector 256'; raw = 'a' + [char]::ConvertFromUtf32(0xE01EF); shown = 'a\udb40\uddef' }
        @{ what = 'the language tag'; raw = [char]::ConvertFromUtf32(0xE0001); shown = '\udb40\udc01' }
        @{ what = 'the tag LATIN CAPITAL A'; raw = [char]::ConvertFromUtf32(0xE0041); shown = '\udb40\udc41' }
        @{ what = 'the cancel tag'; raw = [char]::ConvertFromUtf32(0xE007F); shown = '\udb40\udc7f' }
        @{ what = 'an unassigned tag'; raw = [char]::ConvertFromUtf32(0xE0000); shown = '\udb40\udc00' }
        @{ what = 'six combining marks'; raw = 'e' + [string][char]0x301 * 6; shown = 'e' + [string][char]0x301 * 4 + '\u0301\u0301' }
        @{ what = 'six combining marks past U+FFFF'; raw = 'e' + [char]::ConvertFromUtf32(0x1D165) * 6
            shown = 'e' + [char]::ConvertFromUtf32(0x1D165) * 4 + '\ud834\udd65\ud834\udd65' }
        @{ what = 'five marks, the fifth a hidden one, then one more'
            raw = 'e' + [string][char]0x301 * 4 + [char]0x034F + [char]0x301; shown = 'e' + [string][char]0x301 * 4 + '\u034f\u0301' }
        @{ what = 'two runs of four with a zero width space between'
            raw = 'e' + [string][char]0x301 * 4 + [char]0x200B + [string][char]0x301 * 4
            shown = 'e' + [string][char]0x301 * 4 + '\u200b' + [string][char]0x301 * 4 }
        @{ what = 'a surrogate alone, from a JSON escape'; raw = 'JSONESCAPE'; inJson = '\ud800'; shown = [string][char]0xFFFD }
    ) {
        $line = @(Get-DetectLine "before${raw}after" $inJson)[0]
        $line | Should -BeExactly (Get-Expected "before${shown}after")
    }

    It 'a text with <what> comes through as it is' -ForEach @(
        @{ what = 'plain text'; text = 'Service stopped: start it with sc start (error 1058).' }
        @{ what = 'German umlauts'; text = 'Aktive Stunden für Prüfung: Größe ÄÖÜ äöü ß' }
        @{ what = 'CJK'; text = '活动时间 アクティブ時間 사용 시간' }
        @{ what = 'an emoji'; text = 'ok ' + [char]::ConvertFromUtf32(0x1F600) }
        @{ what = 'Vietnamese, two marks on one letter'; text = "Ti$([char]0x65)$([char]0x323)$([char]0x302)ng" }
        @{ what = 'four combining marks'; text = 'e' + [string][char]0x301 * 4 + 'x' }
    ) {
        @(Get-DetectLine $text)[0] | Should -BeExactly (Get-Expected $text)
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
