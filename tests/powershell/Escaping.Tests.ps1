# The scripts' one line escapes what the exe's report escapes. Their tables are the exe's own
# (scripts/unicode-tables.sh copies them), and the pattern made of them, which .NET matches on
# UTF-16 code units, takes each code point at the edges of every range as the exe's rule does,
# past U+FFFF too, alone and after four combining marks. Detect.Tests.ps1 has the rows of each
# kind through the shipped detection script.
BeforeAll {
    . (Join-Path $PSScriptRoot 'Support.ps1')
    $Language = 'System.Management.Automation.Language'

    # The escaping as the shipped detection script holds it, defined here to be called alone.
    $wanted = @('function ConvertTo-QuivPattern', 'function ConvertTo-QuivVisible',
        '$HiddenRanges', '$FormatCharacters', '$CombiningMarks', '$CombiningMarksShown')
    $ast = [System.Management.Automation.Language.Parser]::ParseFile($Detect, [ref]$null, [ref]$null)
    $found = @{}
    foreach ($statement in $ast.EndBlock.Statements) {
        $name = if ($statement -is "$Language.FunctionDefinitionAst") { "function $($statement.Name)" }
        elseif ($statement -is "$Language.AssignmentStatementAst") { $statement.Left.Extent.Text }
        if ($wanted -contains $name) { $found[$name] = $statement.Extent.Text }
    }
    . ([scriptblock]::Create(($wanted | ForEach-Object { $found[$_] }) -join "`n"))

    # The first and the last code point of each range of the C++ table Name in File, in turn.
    function Get-CppRanges([string]$File, [string]$Name) {
        $text = Get-Content -Raw -LiteralPath (Join-Path $Repo $File)
        $body = [regex]::Match($text, " $Name\[\] = \{(.*?)\n\};", 'Singleline').Groups[1].Value
        foreach ($m in [regex]::Matches($body, '\{0x([0-9A-Fa-f]+), 0x([0-9A-Fa-f]+)\}')) {
            [Convert]::ToInt32($m.Groups[1].Value, 16)
            [Convert]::ToInt32($m.Groups[2].Value, 16)
        }
    }
    $exe = @{
        HiddenRanges = @(Get-CppRanges 'src/status/VisibleText.cpp' 'HiddenRanges')
        FormatCharacters = @(Get-CppRanges 'src/status/UnicodeTables.cpp' 'FormatCharacters')
        CombiningMarks = @(Get-CppRanges 'src/status/UnicodeTables.cpp' 'CombiningMarks')
    }
    $header = Get-Content -Raw -LiteralPath (Join-Path $Repo 'src/status/VisibleText.h')
    $exe.CombiningMarksShown = [int][regex]::Match($header, 'CombiningMarksShown = (\d+);').Groups[1].Value

    function Test-InRanges([int[]]$Ranges, [int]$Code) {
        for ($i = 0; $i -lt $Ranges.Count; $i += 2) { if ($Code -ge $Ranges[$i] -and $Code -le $Ranges[$i + 1]) { return $true } }
        return $false
    }
    # Code as the exe shows it after Before: escaped as its UTF-16 code units when hidden, or
    # when a mark and Before is a full run of marks.
    function Get-ExeShown([int]$Code, [bool]$AfterRun) {
        $text = [char]::ConvertFromUtf32($Code)
        $hidden = (Test-InRanges $exe.HiddenRanges $Code) -or (Test-InRanges $exe.FormatCharacters $Code)
        if (-not $hidden -and -not ($AfterRun -and (Test-InRanges $exe.CombiningMarks $Code))) { return $text }
        -join @(foreach ($unit in $text.ToCharArray()) { '\u{0:x4}' -f [int]$unit })
    }
    # Each code point just before, at the start, at the end and just after each range of every
    # table; never a surrogate, nor x, which parts them.
    $edges = @(foreach ($ranges in $exe.HiddenRanges, $exe.FormatCharacters, $exe.CombiningMarks) {
            for ($i = 0; $i -lt $ranges.Count; $i += 2) { $ranges[$i] - 1; $ranges[$i]; $ranges[$i + 1]; $ranges[$i + 1] + 1 }
        }) | Where-Object { $_ -ge 0 -and $_ -le 0x10FFFF -and ($_ -lt 0xD800 -or $_ -gt 0xDFFF) -and $_ -ne 0x78 } |
        Sort-Object -Unique
}

Describe 'Escaping: the scripts escape what the exe escapes' {
    It 'the scripts'' <name> equals the exe''s' -ForEach @(
        @{ name = 'HiddenRanges' }, @{ name = 'FormatCharacters' }, @{ name = 'CombiningMarks' }, @{ name = 'CombiningMarksShown' }
    ) {
        $exe[$name] | Should -Not -BeNullOrEmpty
        (Get-Variable -Name $name -ValueOnly) | Should -Be $exe[$name]
    }

    It 'every code point at the edge of a range is shown as the exe shows it, <where>' -ForEach @(
        @{ where = 'after a letter'; run = '' }
        @{ where = 'after four combining marks'; run = [string][char]0x301 * 4 }
    ) {
        $text = -join @(foreach ($code in $edges) { 'x' + $run + [char]::ConvertFromUtf32($code) })
        $shown = @((ConvertTo-QuivVisible $text).Split('x') | Select-Object -Skip 1)
        $shown | Should -HaveCount $edges.Count
        $wrong = @(for ($i = 0; $i -lt $edges.Count; $i++) {
                $expected = $run + (Get-ExeShown $edges[$i] ([bool]$run))
                if ($shown[$i] -cne $expected) { 'U+{0:X4} shown as {1}, not {2}' -f $edges[$i], $shown[$i], $expected }
            })
        $wrong | Should -BeNullOrEmpty
    }

    It 'a surrogate without its partner becomes U+FFFD: <what>' -ForEach @(
        @{ what = 'a high one'; text = "a$([char]0xD800)b"; shown = "a$([char]0xFFFD)b" }
        @{ what = 'a low one'; text = "a$([char]0xDC41)b"; shown = "a$([char]0xFFFD)b" }
        @{ what = 'a low one before a high one'; text = "a$([char]0xDC41)$([char]0xDB40)b"; shown = "a$([char]0xFFFD)$([char]0xFFFD)b" }
        @{ what = 'a high one at the end'; text = "a$([char]0xDB40)"; shown = "a$([char]0xFFFD)" }
    ) {
        ConvertTo-QuivVisible $text | Should -BeExactly $shown
    }
}
