# The Configuration Manager discovery script, as the administrators' guide prints it, run
# against a stand-in for the exe: its one output is the exit code of /status, which the
# configuration item's compliance rule compares.
BeforeAll {
    . (Join-Path $PSScriptRoot 'Support.ps1')
    $guide = Get-Content -Raw -LiteralPath (Join-Path $Repo 'docs/administrators.md')
    $line = [regex]::Match($guide, '(?s)discovery script\s+`([^`]+)`').Groups[1].Value
    $programFiles = Join-Path $TestDrive 'Program Files'
    $env:ProgramW6432 = $programFiles
}

Describe 'The Configuration Manager line of the guide' {
    It 'is in the guide, and is PowerShell' {
        $line | Should -BeLike '& "$env:ProgramW6432\Quiventhalmor\Quiventhalmor.exe" /status*'
        $errors = $null
        [System.Management.Automation.Language.Parser]::ParseInput($line, [ref]$null, [ref]$errors) | Out-Null
        $errors | Should -BeNullOrEmpty
    }

    It 'gives <code> alone for a report that ends with <code>' -ForEach @(0, 1, 2, 3, 4 | ForEach-Object { @{ code = $_ } }) {
        $exe = New-FakeProgram $programFiles @(@{ Out = "A finding.`r`nVerdict: ... (exit code $code).`r`n"; Code = $code })
        $out = @(& ([scriptblock]::Create($line)))
        $out | Should -Be @($code)
        Get-FakeCalls $exe | Should -Be @('/status')
    }
}

# The remediation script of the same configuration item, as the guide prints it: it registers
# and starts the service as often as it runs; /install's 1 is done for a registration of this
# same file and a failure for any other.
Describe 'The Configuration Manager remediation line of the guide' {
    BeforeAll {
        $fix = [regex]::Match($guide, '(?s)remediation script \(with[^`]*`([^`]+)`').Groups[1].Value
        $script = Join-Path $TestDrive 'remediate.ps1'
        Set-Content -LiteralPath $script -Value $fix
        $lineExe = "$env:ProgramW6432\Quiventhalmor\Quiventhalmor.exe"
    }
    BeforeEach { Mock Start-Service { } }

    It 'is in the guide, and is PowerShell' {
        $fix | Should -BeLike '$exe = "$env:ProgramW6432\Quiventhalmor\Quiventhalmor.exe"; & $exe /install /silent*'
        $errors = $null
        [System.Management.Automation.Language.Parser]::ParseInput($fix, [ref]$null, [ref]$errors) | Out-Null
        $errors | Should -BeNullOrEmpty
    }

    It '/install ending with <install>, registered <registered>: ends with <code>, starts the service <starts> time(s)' -ForEach @(
        @{ install = 0; registered = 'from this file'; image = 'same'; code = 0; starts = 1 }
        @{ install = 1; registered = 'from this file already'; image = 'same'; code = 0; starts = 1 }
        @{ install = 1; registered = 'from this file, in other letter case'; image = 'upper'; code = 0; starts = 1 }
        @{ install = 1; registered = 'from another file'; image = 'other'; code = 1; starts = 0 }
        @{ install = 1; registered = 'not at all'; image = 'none'; code = 1; starts = 0 }
    ) {
        $exe = New-FakeProgram $programFiles @(@{ Out = ''; Code = $install })
        $registeredImage = switch ($image) {
            'same' { "`"$lineExe`"" }
            'upper' { "`"$($lineExe.ToUpperInvariant())`"" }
            'other' { '"D:\Copy\Quiventhalmor.exe"' }
            default { $null }
        }
        Mock Get-ItemProperty { if ($registeredImage) { [pscustomobject]@{ ImagePath = $registeredImage } } } -ParameterFilter {
            $Path -eq 'HKLM:\SYSTEM\CurrentControlSet\Services\QuiventhalmorService'
        }
        $run = Invoke-Shipped $script
        $run.ExitCode | Should -Be $code
        Get-FakeCalls $exe | Should -Be @('/install /silent')
        Should -Invoke Start-Service -Times $starts -Exactly -ParameterFilter { $Name -eq 'QuiventhalmorService' }
    }

    It 'a start that fails ends it with 1' {
        New-FakeProgram $programFiles @(@{ Out = ''; Code = 0 }) | Out-Null
        Mock Start-Service { throw 'Service QuiventhalmorService cannot be started.' }
        (Invoke-Shipped $script).ExitCode | Should -Be 1
    }
}
