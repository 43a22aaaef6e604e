# The shipped scripts as text: each is ASCII, parses with PowerShell's own parser and uses
# no syntax that Windows PowerShell 5.1 (Intune's default host) lacks; and the two, which
# Intune takes as one file each, carry the same text of every function and setting they share.
BeforeDiscovery {
    . (Join-Path $PSScriptRoot 'Support.ps1')
    $scripts = @(@{ name = 'Detect-Quiventhalmor.ps1'; path = $Detect }, @{ name = 'Remediate-Quiventhalmor.ps1'; path = $Remediate })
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

Describe 'Windows PowerShell 5.1 syntax' {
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

Describe 'The two scripts share their parts word for word' {
    It 'each function and setting in both is the same text: <_>' -ForEach @(
        'function Get-QuivRegistryValue', 'function Find-QuivProgram', 'function Get-QuivReport',
        'function Write-QuivLine', 'setting $ErrorActionPreference', 'setting $ServiceName', 'setting $MaxLine',
        'setting $SignerThumbprint', 'function Get-QuivExeName', 'function Resolve-QuivFinalPath',
        'function Get-QuivProfileFolders', 'function Get-QuivDriveType', 'function Get-QuivProfileProblem', 'function Get-QuivPrincipalName',
        'function Get-QuivAccessMask', 'function Get-QuivRuleSid', 'function Get-QuivRightHolder', 'function Get-QuivLevels',
        'function Get-QuivLocationProblem', 'function Assert-QuivSigner', 'function Assert-QuivProgramSafe'
    ) {
        $detect = Get-Shared $Detect
        $remediate = Get-Shared $Remediate
        $detect[$_] | Should -Not -BeNullOrEmpty
        $remediate[$_] | Should -Be $detect[$_]
    }
}
