# The remediation script against a stand-in for the exe, with the service and registry calls
# mocked: what it mends for each fixable cause (which value it deletes, under which key and
# view, which service it sets and starts), that it changes nothing for 0, 1, 3 and 4, and
# that it ends with 0 only when its own change brought "in effect".
BeforeDiscovery { . (Join-Path $PSScriptRoot 'Support.ps1') }
BeforeAll {
    . (Join-Path $PSScriptRoot 'Support.ps1')
    $programFiles = Use-FakeProgramFiles
    Use-SafeLocation
    $inEffect = @{ Out = (New-Report 0); Code = 0 }
    $unusable = 'Stored active hours: the service stops on this value and does not repair it.'

    # Sets the stand-in's runs and runs the script with every Windows call mocked.
    function Invoke-Remediation([object[]]$Runs) {
        $script:exe = New-FakeProgram $programFiles $Runs
        Invoke-Shipped $Remediate
    }
    function Assert-Untouched {
        Should -Invoke Remove-QuivRegistryValue -Times 0 -Exactly -Scope It
        Should -Invoke Set-QuivRegistryValue -Times 0 -Exactly -Scope It
        Should -Invoke Set-Service -Times 0 -Exactly -Scope It
        Should -Invoke Start-Service -Times 0 -Exactly -Scope It
        Should -Invoke Stop-Service -Times 0 -Exactly -Scope It
        Should -Invoke Resume-Service -Times 0 -Exactly -Scope It
    }
}

Describe 'Remediation' {
    BeforeEach {
        Mock Get-QuivRegistryValue { }
        Mock Remove-QuivRegistryValue { }
        Mock Set-QuivRegistryValue { }
        Mock Set-Service { }
        Mock Start-Service { }
        Mock Stop-Service { }
        Mock Resume-Service { }
        Mock Start-Sleep { }
    }

    Context 'a fixable cause is mended, then /status asked again' {
        It 'an unusable <names>: deletes exactly <names> in the 64-bit view, then starts the service' -ForEach @(
            @{ names = 'ActiveHoursStart'; values = @(New-HoursValue 'ActiveHoursStart' 'REG_SZ' 8) }
            @{ names = 'ActiveHoursEnd'; values = @(New-HoursValue 'ActiveHoursEnd' 'REG_BINARY' 1048576) }
            @{ names = 'ActiveHoursStart, ActiveHoursEnd'
                values = @((New-HoursValue 'ActiveHoursStart' 'REG_QWORD' 8), (New-HoursValue 'ActiveHoursEnd' 'REG_MULTI_SZ' 6)) }
        ) {
            $finding = New-Finding 'hours-unusable' 'fixable' $unusable "HKLM\$SettingsKey" $values
            $before = New-Report 2 @($finding) 'a stored active-hours value cannot be used' -State 'stopped'
            $run = Invoke-Remediation @(@{ Out = $before; Code = 2 }, $inEffect)
            $run.ExitCode | Should -Be 0
            $run.Others | Should -BeNullOrEmpty
            $expected = @($names.Split(',') | ForEach-Object { $_.Trim() })
            foreach ($hour in 'ActiveHoursStart', 'ActiveHoursEnd') {
                $times = if ($expected -contains $hour) { 1 } else { 0 }
                Should -Invoke Remove-QuivRegistryValue -Times $times -Exactly -ParameterFilter {
                    $Path -eq 'SOFTWARE\Microsoft\WindowsUpdate\UX\Settings' -and $Name -eq $hour -and $View -eq 'Registry64'
                }
            }
            Should -Invoke Remove-QuivRegistryValue -Times $expected.Count -Exactly
            Should -Invoke Start-Service -Times 1 -Exactly -ParameterFilter { $Name -eq 'QuiventhalmorService' }
            Should -Invoke Set-Service -Times 0 -Exactly
            $run.Lines | Should -HaveCount 1
            $run.Lines[0] | Should -BeLike ("Quiventhalmor: deleted $($expected[0]) (*), *started the service; " +
                'now Verdict: in effect (exit code 0).')
            Get-FakeCalls $exe | Should -Be @('/status /json', '/status /json')
        }

        It 'deletes nothing that a finding names <where>' -ForEach @(
            @{ where = 'under another key'; key = 'HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX'; name = 'ActiveHoursStart' }
            @{ where = 'under no key'; key = $null; name = 'ActiveHoursStart' }
            @{ where = 'beside the two hours'; key = "HKLM\$SettingsKey"; name = 'IsExpedited' }
        ) {
            $finding = New-Finding 'hours-unusable' 'fixable' $unusable $key @(New-HoursValue $name 'REG_SZ' 4)
            $run = Invoke-Remediation @(@{ Out = (New-Report 2 @($finding) 'x' -State 'stopped'); Code = 2 }, $inEffect)
            Should -Invoke Remove-QuivRegistryValue -Times 0 -Exactly
            $run.Lines[0] | Should -Not -BeLike '*deleted*'
        }

        It 'Windows adjusts the active hours itself, named <where>: <does>' -ForEach @(
            @{ where = 'under the settings key'; key = "HKLM\$SettingsKey"; times = 1; does = 'sets SmartActiveHoursState 0 in the 64-bit view' }
            @{ where = 'under another key'; key = 'HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX'; times = 0; does = 'sets nothing' }
        ) {
            $finding = New-Finding 'hours-adjusted-by-windows' 'fixable' 'SmartActiveHoursState 1: Windows adjusts.' $key @(
                New-HoursValue 'SmartActiveHoursState' 'REG_DWORD' 4)
            $before = New-Report 2 @($finding) 'Windows adjusts the active hours itself'
            $run = Invoke-Remediation @(@{ Out = $before; Code = 2 }, $inEffect)
            Should -Invoke Set-QuivRegistryValue -Times $times -Exactly -ParameterFilter {
                $Path -eq 'SOFTWARE\Microsoft\WindowsUpdate\UX\Settings' -and $Name -eq 'SmartActiveHoursState' -and
                $Value -eq 0 -and $View -eq 'Registry64'
            }
            Should -Invoke Set-QuivRegistryValue -Times $times -Exactly
            Should -Invoke Remove-QuivRegistryValue -Times 0 -Exactly
            Should -Invoke Start-Service -Times 0 -Exactly
            $run.Lines | Should -HaveCount 1
            if ($times -eq 1) {
                $run.ExitCode | Should -Be 0
                $run.Lines[0] | Should -Be ('Quiventhalmor: set SmartActiveHoursState 0 (Windows no longer adjusts the ' +
                    'active hours itself); now Verdict: in effect (exit code 0).')
            } else {
                $run.Lines[0] | Should -Not -BeLike '*SmartActiveHoursState*'
            }
        }

        It '<state>, <startType>: <does>' -ForEach @(
            @{ state = 'stopped'; startType = 'automatic start'; set = 0; start = 1; resume = 0
                does = 'starts it'; code = 'service-stopped' }
            @{ state = 'stopped'; startType = 'disabled'; set = 1; start = 1; resume = 0
                does = 'sets automatic start, starts it'; code = 'service-stopped' }
            @{ state = 'paused'; startType = 'automatic start'; set = 0; start = 0; resume = 1
                does = 'continues it'; code = 'service-paused' }
            @{ state = 'running'; startType = 'manual start'; set = 1; start = 0; resume = 0
                does = 'sets automatic start only'; code = 'service-not-automatic' }
            @{ state = 'running'; startType = 'disabled'; set = 1; start = 0; resume = 0
                does = 'sets automatic start only'; code = 'service-not-automatic' }
        ) {
            $finding = New-Finding $code 'fixable' "Service: $state, $startType."
            $before = New-Report 2 @($finding) "the service is $state" -State $state -StartType $startType
            $run = Invoke-Remediation @(@{ Out = $before; Code = 2 }, $inEffect)
            $run.ExitCode | Should -Be 0
            Should -Invoke Set-Service -Times $set -Exactly -ParameterFilter {
                $Name -eq 'QuiventhalmorService' -and $StartupType -eq 'Automatic'
            }
            Should -Invoke Start-Service -Times $start -Exactly -ParameterFilter { $Name -eq 'QuiventhalmorService' }
            Should -Invoke Resume-Service -Times $resume -Exactly -ParameterFilter { $Name -eq 'QuiventhalmorService' }
            Should -Invoke Remove-QuivRegistryValue -Times 0 -Exactly
        }

        It 'a cause that stays: asks for a minute, then ends with 1 naming it' {
            $stopped = @{ Out = (New-Report 2 @() 'the service is stopped' -State 'stopped'); Code = 2 }
            $run = Invoke-Remediation @($stopped)
            $run.ExitCode | Should -Be 1
            (Get-FakeCalls $exe).Count | Should -Be 14
            Should -Invoke Start-Sleep -Times 13 -Exactly -ParameterFilter { $Seconds -eq 5 }
            $run.Lines | Should -Be @('Quiventhalmor: started the service; now Verdict: not in effect: the service is ' +
                'stopped (exit code 2).')
        }

        It 'stops asking once the cause is gone' {
            $stopped = @{ Out = (New-Report 2 @() 'the service is stopped' -State 'stopped'); Code = 2 }
            $run = Invoke-Remediation @($stopped, $stopped, $stopped, $inEffect)
            $run.ExitCode | Should -Be 0
            (Get-FakeCalls $exe).Count | Should -Be 4
        }

        It 'no report after the start: 1, the line says what was changed and what came' {
            $stopped = @{ Out = (New-Report 2 @() 'the service is stopped' -State 'stopped'); Code = 2 }
            $run = Invoke-Remediation @($stopped, @{ Out = $null; Code = 0 })
            $run.ExitCode | Should -Be 1
            $run.Lines | Should -Be @("Quiventhalmor: started the service; then $exe /status /json printed nothing (exit code 0)")
            Should -Invoke Start-Service -Times 1 -Exactly
        }

        It 'a service call that fails: 1, in one line, nothing on another stream' {
            Mock Start-Service { throw [System.InvalidOperationException]::new('Service QuiventhalmorService cannot be started.') }
            $run = Invoke-Remediation @(@{ Out = (New-Report 2 @() 'the service is stopped' -State 'stopped'); Code = 2 })
            $run.ExitCode | Should -Be 1
            $run.Lines | Should -Be @('Quiventhalmor: Service QuiventhalmorService cannot be started.')
            $run.Others | Should -BeNullOrEmpty
        }
    }

    Context 'changes nothing where it cannot help' {
        It 'verdict <code> (<why>): changes nothing, ends with <exitCode>' -ForEach @(
            @{ code = 0; exitCode = 1; why = 'in effect before it changed anything'; cause = ''; state = 'running'
                says = 'Quiventhalmor: changed nothing; in effect already, so the issue detection found is gone ' +
                'without this script; Verdict: in effect (exit code 0).' }
            @{ code = 1; exitCode = 1; why = 'unchecked'; cause = 'the service''s state could not be read'; state = $null
                says = 'Quiventhalmor: changed nothing, /status could not check; Verdict: could not be checked: ' +
                'the service''s state could not be read (exit code 1).' }
            @{ code = 3; exitCode = 1; why = 'a deadline'; cause = 'Group Policy sets a deadline for quality updates'
                state = 'stopped'; says = 'Quiventhalmor: changed nothing; Verdict: in effect, but a deadline can force a ' +
                'restart: Group Policy sets a deadline for quality updates (exit code 3). Only whoever sets that deadline ' +
                'can change it.' }
            @{ code = 4; exitCode = 1; why = 'a policy'; cause = 'Group Policy sets the active hours'; state = 'stopped'
                says = 'Quiventhalmor: changed nothing; Verdict: not in effect because of a policy: Group Policy sets the ' +
                'active hours (exit code 4). Only whoever sets that policy can change it.' }
        ) {
            # A stopped, manual service with an unusable value beside the deadline or policy:
            # everything remediation could mend is there, and it must mend none of it.
            $value = New-HoursValue 'ActiveHoursStart' 'REG_SZ' 8
            $findings = @((New-Finding 'hours-unusable' 'fixable' $unusable "HKLM\$SettingsKey" @($value)),
                (New-Finding 'hours-adjusted-by-windows' 'fixable' 'SmartActiveHoursState 1.' "HKLM\$SettingsKey"))
            $report = New-Report $code $findings $cause -State $state -StartType 'manual start'
            $run = Invoke-Remediation @(@{ Out = $report; Code = $code }, $inEffect)
            $run.ExitCode | Should -Be $exitCode
            $run.Lines | Should -Be @($says)
            $run.Others | Should -BeNullOrEmpty
            Assert-Untouched
            Get-FakeCalls $exe | Should -HaveCount 1
        }

        # The exe's own stop for an unsafe place (1066 with stop code 4), and a location /status
        # finds unsafe or cannot check: stopped, disabled, everything else mendable, and still
        # nothing is started, continued or re-enabled.
        It '<why>: changes nothing, ends with 1' -ForEach @(
            @{ why = 'stopped with stop code 4'; win32 = 1066; stop = 4; code = $null
                says = '*The service stopped itself: its program lies where others can change it (stop code 4).*' }
            @{ why = 'a location /status finds unsafe'; win32 = 0; stop = 0; code = 'program-location-unsafe'
                says = 'The service''s program lies where others can change it. Fix the folder''s permissions*' }
            @{ why = 'a location /status cannot check'; win32 = 0; stop = 0; code = 'program-location-unchecked'
                says = 'The service''s program lies where others can change it. Fix the folder''s permissions*' }
        ) {
            $findings = @(if ($code) { New-Finding $code 'fixable' 'The service''s program lies where others can change it.' })
            $report = (New-Report 2 $findings 'the service is stopped' -State 'stopped' -StartType 'disabled') |
                ConvertFrom-Json
            $report.service.win32ExitCode = $win32
            $report.service.serviceExitCode = $stop
            $run = Invoke-Remediation @(@{ Out = ($report | ConvertTo-Json -Depth 8); Code = 2 }, $inEffect)
            $run.ExitCode | Should -Be 1
            $run.Lines | Should -HaveCount 1
            $run.Lines[0] | Should -BeLike "Quiventhalmor: changed nothing; $says"
            $run.Lines[0] | Should -BeLike '*C:\Program Files\Quiventhalmor, then set automatic start and start it; Verdict:*'
            Assert-Untouched
            Get-FakeCalls $exe | Should -HaveCount 1
        }

        It 'a stop with 1066 and stop code 1 (an unusable value, not the location): mended as any stop' {
            $finding = New-Finding 'hours-unusable' 'fixable' $unusable "HKLM\$SettingsKey" @(New-HoursValue 'ActiveHoursStart' 'REG_SZ' 8)
            $report = (New-Report 2 @($finding) 'a stored active-hours value cannot be used' -State 'stopped') | ConvertFrom-Json
            $report.service.win32ExitCode = 1066
            $report.service.serviceExitCode = 1
            $run = Invoke-Remediation @(@{ Out = ($report | ConvertTo-Json -Depth 8); Code = 2 }, $inEffect)
            $run.ExitCode | Should -Be 0
            Should -Invoke Start-Service -Times 1 -Exactly -ParameterFilter { $Name -eq 'QuiventhalmorService' }
            $run.Lines[0] | Should -BeLike 'Quiventhalmor: deleted ActiveHoursStart (REG_SZ), started the service; now Verdict: in effect*'
        }

        It 'not registered: registers nothing, ends with 1' {
            $report = New-Report 2 @() 'the service is not registered' -Registered $false
            $run = Invoke-Remediation @(@{ Out = $report; Code = 2 })
            $run.ExitCode | Should -Be 1
            $run.Lines[0] | Should -BeLike 'Quiventhalmor: changed nothing, the service is not registered (deploy the package);*'
            Assert-Untouched
        }

        It 'a fixable cause that nothing here mends (<code>): changes nothing, asks no more, ends with 1' -ForEach @(
            @{ code = 'hours-outside' }, @{ code = 'service-pending' }
        ) {
            $report = New-Report 2 @(New-Finding $code 'fixable' 'The service will set them.') 'the hours lie outside'
            $run = Invoke-Remediation @(@{ Out = $report; Code = 2 }, $inEffect)
            $run.ExitCode | Should -Be 1
            $run.Lines | Should -Be @("Quiventhalmor: changed nothing; nothing here mends $code; Verdict: not in effect: " +
                'the hours lie outside (exit code 2).')
            Assert-Untouched
            Get-FakeCalls $exe | Should -HaveCount 1
        }

        It 'no report: ends with 1, nothing changed' {
            $run = Invoke-Remediation @(@{ Out = 'not JSON'; Code = 2 })
            $run.ExitCode | Should -Be 1
            $run.Lines | Should -HaveCount 1
            Assert-Untouched
        }
    }
    # The findings /status calls fixable that only someone else can end: the script mends what
    # else it can and still ends with 1, naming the finding and who can end it.
    Context 'ends with 1 for a finding it cannot mend' {
        It '<code><beside>: <does>, ends with 1 naming it' -ForEach @(
            @{ code = 'another-writer'; beside = ''; state = 'running'; start = 0; does = 'changes nothing'
                who = 'only stopping the program that writes them ends it' }
            @{ code = 'another-writer'; beside = ', the service stopped'; state = 'stopped'; start = 1; does = 'starts the service'
                who = 'only stopping the program that writes them ends it' }
            @{ code = 'settings-key-not-writable'; beside = ''; state = 'running'; start = 0; does = 'changes nothing'
                who = 'only an administrator who mends the key''s permissions can' }
            @{ code = 'service-marked-for-deletion'; beside = ''; state = 'running'; start = 0; does = 'changes nothing'
                who = 'install the package again once the service is gone' }
        ) {
            $text = "The finding $code."
            $findings = @(New-Finding $code 'fixable' $text)
            $report = New-Report 2 $findings "a cause named $code" -State $state
            $run = Invoke-Remediation @(@{ Out = $report; Code = 2 }, $inEffect)
            $run.ExitCode | Should -Be 1
            $run.Others | Should -BeNullOrEmpty
            $what = if ($start) { 'started the service' } else { 'changed nothing' }
            $run.Lines | Should -Be @("Quiventhalmor: $what; cannot mend ${code}: $text ($who); Verdict: not in effect: " +
                "a cause named $code (exit code 2).")
            Should -Invoke Start-Service -Times $start -Exactly
            Get-FakeCalls $exe | Should -HaveCount 1
        }

        It 'a service whose process is gone: stops and starts it, 0 once in effect' {
            $report = New-Report 2 @(New-Finding 'service-process-gone' 'fixable' 'No process runs the service.') 'no process'
            $run = Invoke-Remediation @(@{ Out = $report; Code = 2 }, $inEffect)
            $run.ExitCode | Should -Be 0
            Should -Invoke Stop-Service -Times 1 -Exactly -ParameterFilter { $Name -eq 'QuiventhalmorService' -and $Force }
            Should -Invoke Start-Service -Times 1 -Exactly -ParameterFilter { $Name -eq 'QuiventhalmorService' }
            $run.Lines | Should -Be @('Quiventhalmor: stopped and started the service (its process was gone); now Verdict: in effect (exit code 0).')
        }

        It 'a service whose process is gone beside a key SYSTEM may not write: restarts it, ends with 1 naming the key' {
            $findings = @((New-Finding 'settings-key-not-writable' 'fixable' 'SYSTEM may not write the key.'),
                (New-Finding 'service-process-gone' 'fixable' 'No process runs the service.'))
            $run = Invoke-Remediation @(@{ Out = (New-Report 2 $findings 'the key'); Code = 2 }, $inEffect)
            $run.ExitCode | Should -Be 1
            $run.Lines[0] | Should -BeLike ('Quiventhalmor: stopped and started the service (its process was gone); ' +
                'cannot mend settings-key-not-writable: SYSTEM may not write the key.*')
        }

        It 'a fixable cause mended but the verdict then not in effect: 1' {
            $stopped = New-Report 2 @(New-Finding 'service-stopped' 'fixable' 'Stopped.') 'the service is stopped' -State 'stopped'
            $deadline = New-Report 3 @(New-Finding 'deadline-quality' 'deadline' 'A deadline.') 'a deadline'
            $run = Invoke-Remediation @(@{ Out = $stopped; Code = 2 }, @{ Out = $deadline; Code = 3 })
            $run.ExitCode | Should -Be 1
            $run.Lines | Should -Be @('Quiventhalmor: started the service; now Verdict: in effect, but a deadline can force ' +
                'a restart: a deadline (exit code 3).')
        }
    }
}
