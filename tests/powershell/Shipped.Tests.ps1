# The scripts as they ship, made by scripts/splice-intune.sh, and their sources: each is
# ASCII, parses with PowerShell's own parser and uses no syntax that Windows PowerShell 5.1
# (Intune's default host) lacks. The functions the two share stand once, in
# Quiventhalmor-Common.ps1, and the splice puts them into each shipped script, or refuses.
BeforeDiscovery {
    . (Join-Path $PSScriptRoot 'Support.ps1')
    $scripts = @(
        @{ name = 'Detect-Quiventhalmor.ps1 as shipped'; path = $Detect }
        @{ name = 'Remediate-Quiventhalmor.ps1 as shipped'; path = $Remediate }
        @{ name = 'Quiventhalmor-Common.ps1'; path = (Join-Path $Repo 'packaging/intune/Quiventhalmor-Common.ps1') }
    )
    $spliced = @(@{ name = 'Detect-Quiventhalmor.ps1'; path = $Detect }, @{ name = 'Remediate-Quiventhalmor.ps1'; path = $Remediate })
}
BeforeAll {
    . (Join-Path $PSScriptRoot 'Support.ps1')
    $Language = 'System.Management.Automation.Language'

    # "line N: what" for each parse error and each construct that came with PowerShell 6 or 7.
    function Find-NewSyntax([string]$Text) {
        $tokens = $null
        $errors = $null
        $ast = [System.Management.Automation.Language.Parser]::ParseInput($Text, [ref]$tokens, [ref]$errors)
        foreach ($e in $errors) { "line $($e.Extent.StartLineNumber): parse error: $($e.Message)" }
        $rules = @(
            @{ what = '?? (null-coalescing)'; node = 'BinaryExpressionAst'; if = { $_.Operator -eq 'QuestionQuestion' } }
            @{ what = '??= (null-coalescing assignment)'; node = 'AssignmentStatementAst'
                if = { $_.Operator -eq 'QuestionQuestionEquals' } }
            @{ what = '?. (null-conditional member)'; node = 'MemberExpressionAst'; if = { $_.NullConditional } }
            @{ what = '?[] (null-conditional index)'; node = 'IndexExpressionAst'; if = { $_.NullConditional } }
            @{ what = '? : (ternary)'; node = 'TernaryExpressionAst'; if = { $true } }
            @{ what = '&& or || between pipelines'; node = 'PipelineChainAst'; if = { $true } }
            @{ what = '-Parallel'; node = 'CommandParameterAst'; if = { $_.ParameterName -eq 'Parallel' } }
        )
        foreach ($rule in $rules) {
            $type = [type]"$Language.$($rule.node)"
            foreach ($node in @($ast.FindAll({ $args[0] -is $type }, $true) | Where-Object $rule.if)) {
                "line $($node.Extent.StartLineNumber): $($rule.what)"
            }
        }
    }

    function Get-Shared([string]$Path) {
        $ast = [System.Management.Automation.Language.Parser]::ParseFile($Path, [ref]$null, [ref]$null)
        $shared = @{}
        foreach ($f in $ast.FindAll({ $args[0] -is "$Language.FunctionDefinitionAst" }, $false)) {
            $shared["function $($f.Name)"] = $f.Extent.Text
        }
        $settings = $ast.EndBlock.Statements | Where-Object { $_ -is "$Language.AssignmentStatementAst" }
        foreach ($a in $settings) { $shared["setting $($a.Left.Extent.Text)"] = $a.Extent.Text }
        $shared
    }
}

Describe 'Windows PowerShell 5.1 syntax (checked by parsing: 5.1 itself cannot run here)' {
    It '<name> parses and uses nothing that 5.1 lacks' -ForEach $scripts {
        $found = @(Find-NewSyntax (Get-Content -Raw -LiteralPath $path))
        $found | Should -BeNullOrEmpty -Because "$name must run in Windows PowerShell 5.1"
    }

    # 5.1 reads a script without a byte order mark in the ANSI code page: a UTF-8 character
    # such as a dash would come out as two or three others, inside a string too.
    It '<name> is ASCII only' -ForEach $scripts {
        $lines = @(Get-Content -LiteralPath $path -Encoding UTF8)
        $found = @(for ($i = 0; $i -lt $lines.Count; $i++) { if ($lines[$i] -match '[^\x00-\x7F]') { "line $($i + 1)" } })
        $found | Should -BeNullOrEmpty -Because "$name must read the same in Windows PowerShell 5.1"
    }

    It 'finds <what> on the line it is on' -ForEach @(
        @{ what = '??'; code = '$a = $b ?? 1' }
        @{ what = '??='; code = '$a ??= 1' }
        @{ what = '?.'; code = '${a}?.Length' }
        @{ what = '?. before a call'; code = '${a}?.ToString()' }
        @{ what = '?[]'; code = '${a}?[0]' }
        @{ what = '? :'; code = '$a = $b ? 1 : 2' }
        @{ what = '&&'; code = 'Get-Date && Get-Date' }
        @{ what = '||'; code = 'Get-Date || Get-Date' }
        @{ what = '-Parallel'; code = '1..2 | ForEach-Object -Parallel { $_ }' }
        @{ what = 'a parse error'; code = 'if ($a) {' }
    ) {
        $found = @(Find-NewSyntax "`$x = 1`n# a comment`n$code`n")
        $found | Should -HaveCount 1
        $found[0] | Should -BeLike 'line 3: *'
    }

    It 'passes what 5.1 has: <what>' -ForEach @(
        @{ what = 'a variable ending in ?'; code = '$a? = 1; $a?.Length' }
        @{ what = '-and, -or, if/else'; code = 'if ($a -and $b -or $c) { 1 } else { 2 }' }
        @{ what = 'a question mark in a string or as Where-Object'; code = '"a ?? b"; 1..3 | ? { $_ }' }
    ) {
        Find-NewSyntax $code | Should -BeNullOrEmpty
    }
}

Describe 'One body for the shared functions' {
    BeforeAll {
        $sources = Join-Path $Repo 'packaging/intune'
        function Get-Functions([string]$Path) {
            $ast = [System.Management.Automation.Language.Parser]::ParseFile($Path, [ref]$null, [ref]$null)
            @($ast.FindAll({ $args[0] -is [System.Management.Automation.Language.FunctionDefinitionAst] }, $true) |
                    ForEach-Object Name)
        }
        # A copy of the sources with one file changed, and the splice run on it.
        function Invoke-Splice([string]$Name, [scriptblock]$Change) {
            $copy = Join-Path $TestDrive 'sources'
            $out = Join-Path $TestDrive 'out'
            Remove-Item -Recurse -Force -LiteralPath $copy, $out -ErrorAction SilentlyContinue
            Copy-Item -Recurse -LiteralPath $sources -Destination $copy
            $file = Join-Path $copy $Name
            Set-Content -LiteralPath $file -Value (& $Change (Get-Content -Raw -LiteralPath $file)) -NoNewline
            $env:QUIV_INTUNE_SOURCE = $copy
            try { $said = @(bash $Splice $out 2>&1) } finally { Remove-Item Env:QUIV_INTUNE_SOURCE }
            [pscustomobject]@{ Code = $LASTEXITCODE; Said = ($said -join ' '); Out = $out }
        }
    }

    It 'no function stands in more than one source' {
        $all = @(Get-ChildItem -LiteralPath $sources -Filter '*.ps1' | ForEach-Object { Get-Functions $_.FullName })
        @($all | Group-Object | Where-Object Count -gt 1 | ForEach-Object Name) | Should -BeNullOrEmpty
        $all | Should -Contain 'Assert-QuivProgramSafe'
    }

    It '<name> as shipped defines every function of the scripts that it calls' -ForEach $spliced {
        $ast = [System.Management.Automation.Language.Parser]::ParseFile($path, [ref]$null, [ref]$null)
        $defined = @(Get-Functions $path)
        $called = @($ast.FindAll({ $args[0] -is [System.Management.Automation.Language.CommandAst] }, $true) |
                ForEach-Object { $_.GetCommandName() } | Where-Object { $_ -like '*-Quiv*' } | Sort-Object -Unique)
        $called | Should -Not -BeNullOrEmpty
        @($called | Where-Object { $defined -notcontains $_ }) | Should -BeNullOrEmpty
        @($defined | Group-Object | Where-Object Count -gt 1) | Should -BeNullOrEmpty
    }

    It 'the splice refuses <what>, writing nothing' -ForEach @(
        @{ what = 'a script without the line'; name = 'Detect-Quiventhalmor.ps1'; says = '*holds the line*0 times*'
            change = { param($t) $t.Replace("# Quiventhalmor-Common.ps1 goes here.`n", '') } }
        @{ what = 'a script with the line twice'; name = 'Remediate-Quiventhalmor.ps1'; says = '*holds the line*2 times*'
            change = { param($t) $t + "# Quiventhalmor-Common.ps1 goes here.`n" } }
        @{ what = 'a script larger than Intune takes'; name = 'Quiventhalmor-Common.ps1'; says = '*more than Intune''s 204800*'
            change = { param($t) $t + ('#' * 100 + "`n") * 2000 } }
    ) {
        $run = Invoke-Splice $name $change
        $run.Code | Should -Be 1
        $run.Said | Should -BeLike $says
        @(Get-ChildItem -LiteralPath $run.Out -Filter '*.ps1' -ErrorAction SilentlyContinue) | Should -BeNullOrEmpty
    }

    It 'the splice of the sources as they are: both scripts and the cmd recipe' {
        $run = Invoke-Splice 'Detect-Quiventhalmor.ps1' { param($t) $t }
        $run.Code | Should -Be 0
        @(Get-ChildItem -LiteralPath $run.Out | ForEach-Object Name | Sort-Object) |
            Should -Be @('Detect-Quiventhalmor.ps1', 'Remediate-Quiventhalmor.ps1', 'Status-Quiventhalmor.cmd')
        (Get-FileHash (Join-Path $run.Out 'Status-Quiventhalmor.cmd')).Hash |
            Should -Be (Get-FileHash (Join-Path $sources 'Status-Quiventhalmor.cmd')).Hash
    }
}
