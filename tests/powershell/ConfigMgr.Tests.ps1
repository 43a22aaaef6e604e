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
